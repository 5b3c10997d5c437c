#include "chargeur/memoire.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace taquin {
namespace {

constexpr std::size_t grande_page = std::size_t(2) << 20;

// En dessous, l'allocateur ordinaire fait aussi bien.
constexpr std::size_t octets_grandes_pages = std::size_t(4) << 20;

struct Zone {
    void* debut;
    std::size_t taille;
};

void liberer(void* info) {
    auto* zone = static_cast<Zone*>(info);
    ::munmap(zone->debut, zone->taille);
    delete zone;
}

// `taille` octets alignés sur une grande page, que le noyau est invité à servir en grandes
// pages ; nullptr si la mémoire manque.
Zone* reserver(std::size_t taille) {
    const std::size_t arrondie = (taille + grande_page - 1) / grande_page * grande_page;
    void* brute = ::mmap(nullptr, arrondie + grande_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (brute == MAP_FAILED) {
        return nullptr;
    }
    // On rend ce qui dépasse de part et d'autre de la zone alignée.
    const auto adresse = reinterpret_cast<std::uintptr_t>(brute);
    const std::uintptr_t alignee = (adresse + grande_page - 1) / grande_page * grande_page;
    if (alignee > adresse) {
        ::munmap(brute, alignee - adresse);
    }
    const std::size_t apres = (adresse + arrondie + grande_page) - (alignee + arrondie);
    if (apres > 0) {
        ::munmap(reinterpret_cast<void*>(alignee + arrondie), apres);
    }
    void* debut = reinterpret_cast<void*>(alignee);
#ifdef MADV_HUGEPAGE
    ::madvise(debut, arrondie, MADV_HUGEPAGE);  // sans grandes pages, de petites : pas d'erreur
#endif
    auto* zone = new (std::nothrow) Zone{debut, arrondie};
    if (zone == nullptr) {
        ::munmap(debut, arrondie);
    }
    return zone;
}

}  // namespace

QImage image_neuve(int largeur, int hauteur, QImage::Format format) {
    if (largeur <= 0 || hauteur <= 0 || format == QImage::Format_Invalid) {
        return {};
    }
    const int bits = QImage::toPixelFormat(format).bitsPerPixel();
    const qint64 pas = (qint64(largeur) * bits + 31) / 32 * 4;  // comme QImage : lignes de 32 bits
    const qint64 taille = pas * hauteur;
    if (bits < 8 || std::size_t(taille) < octets_grandes_pages || pas > qint64(INT32_MAX)) {
        return QImage(largeur, hauteur, format);
    }
    Zone* zone = reserver(std::size_t(taille));
    if (zone == nullptr) {
        return {};
    }
    QImage image(static_cast<uchar*>(zone->debut), largeur, hauteur, qsizetype(pas), format, liberer, zone);
    if (image.isNull()) {
        liberer(zone);
    }
    return image;
}

}  // namespace taquin
