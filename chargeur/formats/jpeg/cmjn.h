#pragma once
// Les JPEG en CMJN (ou en YCCK), ceux des logiciels d'impression : libjpeg en rend les quatre
// encres, lcms2 les met en sRGB selon le profil ICC CMJN du fichier. Les autres JPEG restent aux
// lecteurs de Qt (formats/qt/qt.h).
#include "chargeur/decodage.h"
#include "chargeur/demande.h"
#include "chargeur/source.h"

#include <QByteArray>

#include <optional>

namespace taquin {

// L'image d'un JPEG dont la trame a quatre composantes, réduite à l'échelle 1/2^k de libjpeg puis
// par blocs, orientée comme son EXIF le dit, en sRGB. Les encres passent par le profil ICC CMJN du
// fichier (valeurs inversées quand un marqueur Adobe est là, comme les range Photoshop) ; sans
// profil, ou avec un profil que lcms2 refuse, elles sont rendues par la formule simple du lecteur
// de Qt (rouge = K × C / 255…). std::nullopt pour tout autre JPEG, ou un en-tête illisible : les
// lecteurs de Qt le prennent alors.
std::optional<Decodage> decoder_jpeg_cmjn(const SourceOctets& source, const Politique& politique);

// L'orientation EXIF (1 à 8 ; 0 si aucune) que le lecteur JPEG de Qt lit dans `app1`, les
// segments APP1 du fichier mis bout à bout : seul un premier segment « Exif » compte.
int orientation_exif_jpeg(const QByteArray& app1);

}  // namespace taquin
