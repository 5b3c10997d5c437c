#pragma once
// Des encres CMJN au RGB, celles d'un JPEG (ou d'un YCCK déjà mis en CMJN) ou d'un TIFF : par le
// profil ICC CMJN du fichier, que lcms2 met en sRGB, ou, sans profil utilisable, par la formule
// simple du lecteur JPEG de Qt (rouge = N × C / 255…) ; le lecteur TIFF garde alors celle de
// libtiff.
#include <QByteArray>
#include <QColorSpace>
#include <QtGlobal>

#include <future>

namespace taquin {

class Encres {
public:
    // `icc` : le profil du fichier (vide s'il n'en a pas) ; `inversees` : encres rangées inversées
    // (255 : pas d'encre), comme Photoshop les range sous son marqueur Adobe. La table de lcms2
    // (quelques dizaines de millisecondes) se calcule sur un autre fil si `ailleurs`, pendant que
    // le décodage avance.
    Encres(const QByteArray& icc, bool inversees, bool ailleurs);
    ~Encres();
    Encres(const Encres&) = delete;
    Encres& operator=(const Encres&) = delete;

    // Vrai si les encres passent par le profil ; attend la table la première fois.
    bool par_profil();

    // `n` pixels C, M, J, N en R, G, B (3 octets). Appelée après par_profil() : d'un seul fil à la
    // fois, ou de plusieurs une fois par_profil() rendu.
    void vers_rgb(const uchar* cmjn, uchar* rgb, int n) const;

    // L'espace des couleurs rendues : le sRGB, par le profil comme par la formule. Un profil RGB
    // égaré dans un JPEG CMJN ne dit rien de ses encres : il ne compte pas (Qt 6.4 le posait sur
    // les couleurs de la formule, Qt 6.8 non).
    QColorSpace espace();

private:
    QByteArray icc_;
    std::future<void*> a_venir_;
    void* transformation_ = nullptr;  // cmsHTRANSFORM ; nulle sans profil utilisable
};

}  // namespace taquin
