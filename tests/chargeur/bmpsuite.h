#pragma once
// Accès à la suite de conformité BMP (../shared/bmpsuite, ou le dossier que donne
// TAQUIN_BMPSUITE) et jugement d'un fichier contre ses images de référence.
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <ostream>
#include <string>

namespace taquin::essai {

struct EntreeManifeste {
    QString fichier;         // relatif à la suite : « g/pal1.bmp »
    QStringList references;  // relatives à ref/ ; vide : pas d'image définie
};

void PrintTo(const EntreeManifeste& e, std::ostream* os);  // pour les noms de cas de GoogleTest

QString dossier_suite();

// Vide si la suite est là ; sinon, en français, pourquoi ses tests ne peuvent pas se faire.
std::string suite_absente();

// Si une suite absente est une erreur (intégration continue) plutôt qu'une raison de
// sauter ses tests.
inline constexpr bool suite_exigee = TAQUIN_BMPSUITE_EXIGEE;

// Les lignes du manifeste dont le fichier est dans `sous_dossier` (« g », « q », « b », « x »).
QList<EntreeManifeste> entrees(const QString& sous_dossier);

enum class Verdict { juste, faux, refuse };

const char* nom_verdict(Verdict v);
void PrintTo(Verdict v, std::ostream* os);  // pour les messages de GoogleTest

struct Jugement {
    Verdict verdict = Verdict::refuse;
    QString precision;  // message de refus, ou écart à la référence la plus proche
    QImage image;
};

// Charge le fichier par charger_image et le compare à chacune de ses références.
Jugement juger(const EntreeManifeste& entree);

// Vrai si les deux images, posées sur du blanc, ont même taille et diffèrent d'au plus
// `tolerance` sur chaque canal. Sinon `ecart` dit pourquoi.
bool ressemble(const QImage& image, const QImage& reference, int tolerance, QString* ecart);

// Nom de test GoogleTest tiré d'un nom de fichier : « pal8-0.bmp » → « pal8_0 ».
std::string nom_de_test(const QString& fichier);

}  // namespace taquin::essai
