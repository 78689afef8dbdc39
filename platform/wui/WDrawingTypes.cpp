/*
 * Brings doubles into the int range before casting, since casting an out-of-range value is
 * undefined, and stretches a rectangle edge by edge around points.
 */
#include "wui/WDrawingTypes.h"

#include <climits>
#include <cmath>

int W_ClampToInt(double value) {
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(value);
}

void W_Rect::Include(int x, int y) {
    if (x < left_) left_ = x;
    if (y < top_) top_ = y;
    if (x > right_) right_ = x;
    if (y > bottom_) bottom_ = y;
}
