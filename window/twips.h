// Positions et tailles sont gardées en twips, 15 par pixel logique ; le
// « device pixel ratio » de Qt s'occupe des écrans qui ont plus de pixels que cela.
#pragma once

#include <cmath>

namespace taquin {

inline constexpr double twips_par_pixel = 15.0;

inline int en_pixels(double twips) { return static_cast<int>(std::lround(twips / twips_par_pixel)); }
inline float en_twips(int pixels) { return static_cast<float>(pixels * twips_par_pixel); }

}  // namespace taquin
