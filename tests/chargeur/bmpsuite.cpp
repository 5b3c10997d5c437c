/*
 * Reads the BMP conformance suite's tab-separated manifest and judges each listed file by loading
 * it through charger_image and comparing it with its reference images. entrees keeps the rows of
 * one subfolder. juger tries the references in order and stops at the first one that ressemble
 * accepts; if none matches, it joins every mismatch into precision. Both images are laid over
 * white before any comparison. Small helpers give GoogleTest readable case names and verdicts.
 */
#include "bmpsuite.h"

#include "chargeur/image.h"

#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <cctype>
#include <cstdlib>

namespace taquin::essai {
namespace {

// This is the per-channel tolerance that juger passes to ressemble.
constexpr int tolerance_canal = 16;

// Couleur posée sur le fond blanc des cases.
QRgb sur_blanc(QRgb c) {
    const int a = qAlpha(c);
    // Each channel is mixed with white by alpha, with rounding: v=0 at a=128 gives
    // (0+255·127+127)/255 = 127. A fully transparent pixel becomes white whatever its colour.
    const auto canal = [a](int v) { return (v * a + 255 * (255 - a) + 127) / 255; };
    return qRgb(canal(qRed(c)), canal(qGreen(c)), canal(qBlue(c)));
}

}  // namespace

void PrintTo(const EntreeManifeste& e, std::ostream* os) { *os << e.fichier.toStdString(); }

QString dossier_suite() { return QStringLiteral(TAQUIN_BMPSUITE); }

std::string suite_absente() {
    const QString manifeste = dossier_suite() + QStringLiteral("/manifest.tsv");
    // An empty string means the suite is present; callers test for emptiness.
    if (QFileInfo::exists(manifeste)) return {};
    return QStringLiteral(
               "suite BMP introuvable (« %1 » manque) : donnez son dossier par TAQUIN_BMPSUITE "
               "(cmake -DTAQUIN_BMPSUITE=…)")
        .arg(manifeste)
        .toStdString();
}

QList<EntreeManifeste> entrees(const QString& sous_dossier) {
    QList<EntreeManifeste> liste;
    QFile manifeste(dossier_suite() + QStringLiteral("/manifest.tsv"));
    // An unreadable manifest yields an empty list, so parameterised suites get no cases.
    if (!manifeste.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return liste;
    }
    QTextStream flux(&manifeste);
    flux.readLine();  // en-têtes de colonnes
    while (!flux.atEnd()) {
        const QStringList colonnes = flux.readLine().split(QLatin1Char('\t'));
        // The trailing slash stops a "g" filter from also matching a folder such as "gx/". Rows
        // without exactly two columns are ignored.
        if (colonnes.size() != 2 || !colonnes[0].startsWith(sous_dossier + QLatin1Char('/'))) {
            continue;
        }
        EntreeManifeste e;
        e.fichier = colonnes[0];
        // A "-" column leaves references empty; juger then gives faux with "aucune référence".
        if (colonnes[1] != QLatin1String("-")) {
            e.references = colonnes[1].split(QLatin1Char(','));
        }
        liste.append(e);
    }
    return liste;
}

bool ressemble(const QImage& image, const QImage& reference, int tolerance, QString* ecart) {
    // A size mismatch is reported before any pixel is compared.
    if (image.size() != reference.size()) {
        *ecart = QStringLiteral("%1×%2 au lieu de %3×%4")
                     .arg(image.width())
                     .arg(image.height())
                     .arg(reference.width())
                     .arg(reference.height());
        return false;
    }
    // Converting both images to ARGB32 lets each scanline be read as QRgb whatever the source
    // format.
    const QImage a = image.convertToFormat(QImage::Format_ARGB32);
    const QImage b = reference.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < a.height(); ++y) {
        const auto* la = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* lb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const QRgb pa = sur_blanc(la[x]);
            const QRgb pb = sur_blanc(lb[x]);
            // The first pixel off by more than the tolerance on any channel ends the scan; ecart
            // shows both colours as six hex digits, without alpha.
            if (std::abs(qRed(pa) - qRed(pb)) > tolerance || std::abs(qGreen(pa) - qGreen(pb)) > tolerance ||
                std::abs(qBlue(pa) - qBlue(pb)) > tolerance) {
                *ecart = QStringLiteral("pixel (%1, %2) : #%3 au lieu de #%4")
                             .arg(x)
                             .arg(y)
                             .arg(pa & 0xFFFFFF, 6, 16, QLatin1Char('0'))
                             .arg(pb & 0xFFFFFF, 6, 16, QLatin1Char('0'));
                return false;
            }
        }
    }
    return true;
}

// Any verdict other than juste or faux prints as "refusé".
const char* nom_verdict(Verdict v) { return v == Verdict::juste ? "juste" : v == Verdict::faux ? "FAUX" : "refusé"; }

void PrintTo(Verdict v, std::ostream* os) { *os << nom_verdict(v); }

Jugement juger(const EntreeManifeste& entree) {
    Jugement j;
    const ImageChargee chargee = charger_image(dossier_suite() + QLatin1Char('/') + entree.fichier);
    if (!chargee.ok()) {
        j.verdict = Verdict::refuse;
        j.precision = chargee.erreur;
        return j;
    }
    j.image = chargee.image;
    // The verdict stays faux unless some reference matches.
    j.verdict = Verdict::faux;
    QStringList ecarts;
    for (const QString& nom : entree.references) {
        const QImage reference(dossier_suite() + QStringLiteral("/ref/") + nom);
        // This default remains when the reference fails to load; otherwise ressemble overwrites it
        // on a mismatch.
        QString ecart = QStringLiteral("référence illisible");
        if (!reference.isNull() && ressemble(chargee.image, reference, tolerance_canal, &ecart)) {
            j.verdict = Verdict::juste;
            j.precision = nom;
            return j;
        }
        ecarts.append(nom + QStringLiteral(" : ") + ecart);
    }
    j.precision = ecarts.isEmpty() ? QStringLiteral("aucune référence") : ecarts.join(QStringLiteral(" ; "));
    return j;
}

std::string nom_de_test(const QString& fichier) {
    // completeBaseName drops only the last suffix. Every byte that is not alphanumeric becomes an
    // underscore, so "a.b-c.bmp" gives "a_b_c".
    std::string nom = QFileInfo(fichier).completeBaseName().toStdString();
    for (char& c : nom) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            c = '_';
        }
    }
    return nom;
}

}  // namespace taquin::essai
