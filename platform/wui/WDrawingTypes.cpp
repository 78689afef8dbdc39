/*
 * Moves only the edges a point lies beyond, so W_Rect never shrinks.
 */
#include "wui/WDrawingTypes.h"

#include <climits>
#include <cmath>

void W_Rect::Include(int x, int y) {
    if (x < left_) left_ = x;
    if (y < top_) top_ = y;
    if (x > right_) right_ = x;
    if (y > bottom_) bottom_ = y;
}
