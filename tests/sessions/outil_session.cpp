// outil_session : les autres programmes d'un bureau, pour les essais de bout en
// bout sous un vrai gestionnaire de fenêtres ou compositeur.
//
//   outil_session panneau HAUTEUR
//       Un panneau de bureau X11 (_NET_WM_WINDOW_TYPE_DOCK) de HAUTEUR pixels
//       en bas de l'écran, qui réserve sa bande (_NET_WM_STRUT_PARTIAL) : le
//       gestionnaire de fenêtres la retire de la zone de travail. Écrit « prêt »
//       une fois affiché, puis reste jusqu'à ce qu'on l'arrête.
//   outil_session glisser FICHIER
//       Une fenêtre « Source du glisser » qui, pressée à la souris et tirée,
//       commence un vrai glisser-déposer (QDrag) de FICHIER en text/uri-list,
//       comme un gestionnaire de fichiers. Écrit « prêt » une fois affichée, puis
//       « déposé » ou « refusé » quand le glisser finit, et reste jusqu'à ce qu'on
//       l'arrête : la cible lit le fichier après le dépôt, auprès de la source.
//   outil_session filets CAPTURE X Y L H LIGNES COLONNES
//       Le plateau résolu d'une photo sombre, cherché dans le rectangle (en
//       pixels de la capture) comme l'étendue de ses pixels sombres : y cherche
//       les filets clairs (pixels dont les trois composantes passent 200) hors de
//       la case vide, en haut à gauche. Un plateau mis à l'échelle sans défaut
//       n'en a aucun ; réussit s'il n'y en a pas.
//
// Statut : 0 si tout s'est passé comme dit, 1 sinon, 2 mauvais usage.

#include <QApplication>
#include <QDrag>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <cstdio>
#include <cstring>

// Après Qt : Xlib définit Bool et Status, que les en-têtes de Qt emploient.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

int panneau(int hauteur) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "outil_session : pas de serveur X\n");
        return 1;
    }
    const int ecran = DefaultScreen(d);
    const int largeur = DisplayWidth(d, ecran), haut = DisplayHeight(d, ecran);
    XSetWindowAttributes a{};
    a.background_pixel = 0x303030;
    const Window w =
        XCreateWindow(d, RootWindow(d, ecran), 0, haut - hauteur, static_cast<unsigned>(largeur),
                      static_cast<unsigned>(hauteur), 0, CopyFromParent, InputOutput, CopyFromParent, CWBackPixel, &a);
    XStoreName(d, w, "Panneau");
    const Atom type = XInternAtom(d, "_NET_WM_WINDOW_TYPE", False);
    const Atom dock = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DOCK", False);
    XChangeProperty(d, w, type, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&dock), 1);
    // gauche, droite, haut, bas, puis les débuts et fins de chaque bande.
    const long bande[12] = {0, 0, 0, hauteur, 0, 0, 0, 0, 0, 0, 0, largeur - 1};
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(bande), 12);
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_STRUT", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(bande), 4);
    XSelectInput(d, w, StructureNotifyMask);
    XMapWindow(d, w);
    for (XEvent e;;) {
        XNextEvent(d, &e);
        if (e.type == MapNotify) break;
    }
    std::puts("prêt");
    std::fflush(stdout);
    for (XEvent e;;)
        XNextEvent(d, &e);
}

class Source : public QLabel {
public:
    explicit Source(const QString& fichier) : fichier_(fichier) {
        setWindowTitle(QStringLiteral("Source du glisser"));
        setText(QStringLiteral("  glisser : %1  ").arg(fichier));
        setFixedSize(220, 120);
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, QColor(0x20, 0x80, 0x40));  // lancer_session.sh la cherche
        setPalette(p);
    }

protected:
    void mousePressEvent(QMouseEvent* e) override { depart_ = e->position().toPoint(); }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!(e->buttons() & Qt::LeftButton) || lance_) return;
        if ((e->position().toPoint() - depart_).manhattanLength() < QApplication::startDragDistance()) return;
        lance_ = true;
        auto* donnees = new QMimeData;
        donnees->setUrls({QUrl::fromLocalFile(fichier_)});
        auto* glisser = new QDrag(this);
        glisser->setMimeData(donnees);
        const Qt::DropAction fin = glisser->exec(Qt::CopyAction);
        std::puts(fin == Qt::CopyAction ? "déposé" : "refusé");
        std::fflush(stdout);
    }
    void showEvent(QShowEvent*) override {
        QTimer::singleShot(0, this, [] {
            std::puts("prêt");
            std::fflush(stdout);
        });
    }

private:
    QString fichier_;
    QPoint depart_;
    bool lance_ = false;
};

int filets(char** argv) {
    const QImage capture = QImage(QString::fromLocal8Bit(argv[2])).convertToFormat(QImage::Format_RGB32);
    if (capture.isNull()) return 2;
    const QRect zone(std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]));
    const int lignes = std::atoi(argv[7]), colonnes = std::atoi(argv[8]);
    if (!capture.rect().contains(zone) || lignes < 1 || colonnes < 1) return 2;
    // Le plateau : les pixels sombres de la zone (la photo et les bordures).
    const auto sombre = [](QRgb p) { return qRed(p) < 110 && qGreen(p) < 110 && qBlue(p) < 110; };
    const auto clair = [](QRgb p) { return qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) > 200; };
    QRect plateau;
    for (int y = zone.top(); y <= zone.bottom(); ++y)
        for (int x = zone.left(); x <= zone.right(); ++x)
            if (sombre(capture.pixel(x, y))) plateau |= QRect(x, y, 1, 1);
    if (plateau.width() < 4 * colonnes || plateau.height() < 4 * lignes) {
        std::printf("pas de plateau sombre dans la zone %dx%d en (%d, %d)\n", zone.width(), zone.height(), zone.x(),
                    zone.y());
        return 1;
    }
    // La case vide, et deux pixels autour pour le lissage de ses bords.
    const QRect vide(plateau.x(), plateau.y(), plateau.width() / colonnes + 2, plateau.height() / lignes + 2);
    int clairs = 0;
    QPoint premier;
    for (int y = plateau.top() + 1; y < plateau.bottom(); ++y)
        for (int x = plateau.left() + 1; x < plateau.right(); ++x)
            if (!vide.contains(x, y) && clair(capture.pixel(x, y)) && clairs++ == 0) premier = {x, y};
    std::printf("plateau %dx%d en (%d, %d) : %d pixels clairs hors de la case vide", plateau.width(), plateau.height(),
                plateau.x(), plateau.y(), clairs);
    if (clairs) std::printf(", le premier en (%d, %d)", premier.x(), premier.y());
    std::printf("\n");
    return clairs == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "panneau") == 0) return panneau(std::atoi(argv[2]));
    if (argc == 3 && std::strcmp(argv[1], "glisser") == 0) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        QApplication application(argc, argv);
        Source source(QString::fromLocal8Bit(argv[2]));
        source.move(700, 500);
        source.show();
        return QApplication::exec();
    }
    if (argc == 9 && std::strcmp(argv[1], "filets") == 0) return filets(argv);
    std::fprintf(stderr,
                 "usage : outil_session panneau HAUTEUR | glisser FICHIER | filets CAPTURE X Y L H LIGNES COLONNES\n");
    return 2;
}
