// The largest size at which a picture plays on every grid: its tiles lay out
// within the 16-bit widths and can be moved within the 16-bit top edges.
#pragma once

#include <QSize>

namespace taquin {

// Whether a picture of this size lays out and plays on all seven grids.
bool taille_jouable(QSize pixels);
// The size itself when it plays, otherwise the largest smaller size with
// the same proportions that does.
QSize taille_a_jouer(QSize pixels);

}  // namespace taquin
