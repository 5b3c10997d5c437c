#include "lecteurs_integres.h"

#include <QImageReader>
#include <QIODevice>
#include <string_view>

namespace taquin {

namespace {

// Vrai pendant qu'un lecteur de Qt Gui est demandé pour le compte d'un LecteurIntegre : ce
// greffon se retire alors, et Qt prend son propre lecteur du format.
thread_local bool en_delegation = false;

class Delegation {
public:
    Delegation() { en_delegation = true; }
    ~Delegation() { en_delegation = false; }
    Delegation(const Delegation&) = delete;
    Delegation& operator=(const Delegation&) = delete;
};

// Le début d'un fichier de ce format, tel que le lecteur de Qt Gui le reconnaît.
bool signature_reconnue(const QByteArray& format, const QByteArray& debut) {
    const std::string_view d(debut.constData(), static_cast<std::size_t>(debut.size()));
    if (format == "png") return d.starts_with("\x89PNG\r\n\x1a\n");
    if (format == "bmp") return d.starts_with("BM");
    if (format == "pbm" || format == "pgm" || format == "ppm")
        return d.size() >= 2 && d[0] == 'P' && d[1] >= '1' && d[1] <= '6';
    if (format == "xbm") return d.find("#define") != std::string_view::npos;
    if (format == "xpm") return d.find("/* XPM") != std::string_view::npos;
    return false;
}

// Le lecteur que rend le greffon. Qt lui demande canRead() pendant qu'il tient le verrou de sa
// recherche de lecteurs : la signature se lit donc ici, et le lecteur de Qt Gui n'est demandé
// qu'à la lecture, verrou rendu.
class LecteurIntegre : public QImageIOHandler {
public:
    bool canRead() const override { return device() && signature_reconnue(format(), device()->peek(64)); }

    bool read(QImage* image) override {
        if (!canRead()) return false;
        QImageReader lecteur(device(), format());
        lecteur.setAutoDetectImageFormat(false);
        const Delegation delegation;
        return lecteur.read(image);
    }
};

}  // namespace

QImageIOPlugin::Capabilities LecteursIntegres::capabilities(QIODevice* device, const QByteArray& format) const {
    if (en_delegation) return {};
    if (!device) return CanRead;
    return device->isReadable() && signature_reconnue(format, device->peek(64)) ? CanRead : Capabilities{};
}

QImageIOHandler* LecteursIntegres::create(QIODevice* device, const QByteArray& format) const {
    auto* lecteur = new LecteurIntegre;
    lecteur->setDevice(device);
    lecteur->setFormat(format);
    return lecteur;
}

}  // namespace taquin
