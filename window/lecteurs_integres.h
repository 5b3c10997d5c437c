// Les lecteurs d'images que Qt Gui porte en lui (BMP, PNG, PBM, PGM, PPM, XBM, XPM), déclarés à Qt
// comme un greffon d'images lié au jeu.
//
// Pourquoi : pour un fichier dont aucun greffon installé ne déclare le suffixe, les icônes .png du
// style, du thème et des dialogues, QImageReader demande d'abord à chaque greffon d'images s'il
// lit ce format, et les charge tous pour poser la question : libjpeg, libtiff, libwebp, libmng,
// lcms2 entrent alors dans le jeu sans avoir rien à lire. Un greffon qui déclare le suffixe est
// consulté seul. Celui-ci reconnaît le fichier à sa signature et le rend au lecteur de Qt Gui.
//
// Le jeu ne décode ainsi rien par une bibliothèque d'images : les fichiers du joueur vont au
// décodeur à part, la photographie et l'icône du jeu au lecteur BMP de Qt Gui, les icônes de Qt
// à ses lecteurs intégrés. Un fichier dont le contenu ne répond pas à son suffixe retombe dans
// la recherche de Qt parmi tous ses greffons, comme sans celui-ci.
//
// Le programme qui le lie l'importe par Q_IMPORT_PLUGIN(LecteursIntegres).
#pragma once

#include <QImageIOPlugin>

namespace taquin {

class LecteursIntegres : public QImageIOPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "lecteurs_integres.json")

public:
    Capabilities capabilities(QIODevice* device, const QByteArray& format) const override;
    QImageIOHandler* create(QIODevice* device, const QByteArray& format) const override;
};

}  // namespace taquin
