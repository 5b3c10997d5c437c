// Positions and sizes are kept in twips, 15 to a logical pixel; Qt's device
// pixel ratio takes care of screens with more pixels than that.
#pragma once

#include <cmath>

namespace taquin {

inline constexpr double twips_par_pixel = 15.0;

inline int en_pixels(double twips) { return static_cast<int>(std::lround(twips / twips_par_pixel)); }
inline float en_twips(int pixels) { return static_cast<float>(pixels * twips_par_pixel); }

}  // namespace taquin
