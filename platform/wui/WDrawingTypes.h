// Value types of the drawing model: points, rectangles, colours, pens, brushes and fonts.
#pragma once

#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

#include "wrl/WString.h"

// Converts a floating-point value to int: NaN gives 0, values outside the int range give its nearest end,
// everything else is truncated toward zero.
inline int W_ClampToInt(double value) {
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(value);
}

class W_Point {
  public:
    W_Point() = default;
    W_Point(int x, int y) : x_(x), y_(y) {}
    int X() const { return x_; }
    int Y() const { return y_; }
    void SetX(int x) { x_ = x; }
    void SetY(int y) { y_ = y; }
    friend bool operator==(const W_Point&, const W_Point&) = default;

  private:
    int x_ = 0;
    int y_ = 0;
};

// A list of points.
class W_PointArray {
  public:
    int GetCount() const { return static_cast<int>(points_.size()); }
    bool IsEmpty() const { return points_.empty(); }
    const W_Point& GetAt(int index) const { return points_.at(index); }
    const W_Point& operator[](int index) const { return points_.at(index); }
    void AddTail(const W_Point& point) { points_.push_back(point); }
    void RemoveAll() { points_.clear(); }
    const std::vector<W_Point>& Points() const { return points_; }
    std::vector<W_Point>& Points() { return points_; }
    auto begin() const { return points_.begin(); }
    auto end() const { return points_.end(); }
    friend bool operator==(const W_PointArray&, const W_PointArray&) = default;

  private:
    std::vector<W_Point> points_;
};

// An axis-parallel rectangle given by its edges (y grows downward).
class W_Rect {
  public:
    W_Rect() = default;
    W_Rect(int left, int top, int right, int bottom)
        : left_(left), top_(top), right_(right), bottom_(bottom) {}
    void SetCoords(int left, int top, int right, int bottom) {
        left_ = left;
        top_ = top;
        right_ = right;
        bottom_ = bottom;
    }
    int Left() const { return left_; }
    int Top() const { return top_; }
    int Right() const { return right_; }
    int Bottom() const { return bottom_; }
    void SetLeft(int v) { left_ = v; }
    void SetTop(int v) { top_ = v; }
    void SetRight(int v) { right_ = v; }
    void SetBottom(int v) { bottom_ = v; }
    int64_t Width() const { return static_cast<int64_t>(right_) - left_; }
    int64_t Height() const { return static_cast<int64_t>(bottom_) - top_; }
    // Widens the rectangle to hold the point.
    void Include(int x, int y);
    friend bool operator==(const W_Rect&, const W_Rect&) = default;

  private:
    int left_ = 0;
    int top_ = 0;
    int right_ = 0;
    int bottom_ = 0;
};

// An RGB colour; the default is black.
class W_ColorValue {
  public:
    W_ColorValue() = default;
    W_ColorValue(uint8_t red, uint8_t green, uint8_t blue) : r_(red), g_(green), b_(blue) {}
    uint8_t GetRed() const { return r_; }
    uint8_t GetGreen() const { return g_; }
    uint8_t GetBlue() const { return b_; }
    void SetRed(uint8_t v) { r_ = v; }
    void SetGreen(uint8_t v) { g_ = v; }
    void SetBlue(uint8_t v) { b_ = v; }
    friend bool operator==(const W_ColorValue&, const W_ColorValue&) = default;

  private:
    uint8_t r_ = 0;
    uint8_t g_ = 0;
    uint8_t b_ = 0;
};

// A pen: colour, width in drawing units (0: the thinnest line the output can show) and style.
class W_DrawingPen {
  public:
    enum Style : int { styleNone = 0, styleSolid = 1, styleDotted = 2, styleDashed = 3 };
    W_DrawingPen() = default;
    W_DrawingPen(const W_ColorValue& colour, int width, int style)
        : colour_(colour), width_(width), style_(style) {}
    const W_ColorValue& GetColor() const { return colour_; }
    int GetWidth() const { return width_; }
    int GetStyle() const { return style_; }
    friend bool operator==(const W_DrawingPen&, const W_DrawingPen&) = default;

  private:
    W_ColorValue colour_;
    int width_ = 1;
    int style_ = styleSolid;
};

// A brush: style and colour. Only the solid style fills; the default brush is hollow.
class W_DrawingBrush {
  public:
    enum Style : int { styleNone = 0, styleHollow = 1, styleSolid = 2 };
    W_DrawingBrush() = default;
    explicit W_DrawingBrush(int style) : style_(style) {}
    W_DrawingBrush(const W_ColorValue& colour, int style) : colour_(colour), style_(style) {}
    const W_ColorValue& GetColor() const { return colour_; }
    int GetStyle() const { return style_; }
    bool Fills() const { return style_ == styleSolid; }
    friend bool operator==(const W_DrawingBrush&, const W_DrawingBrush&) = default;

  private:
    W_ColorValue colour_{255, 255, 255};
    int style_ = styleHollow;
};

// A font by name and size in points.
class W_FontInfo {
  public:
    void SetFontName(const W_LStringW& name) { name_ = name; }
    void SetPointSize(int points) { points_ = points; }
    const W_LStringW& GetFontName() const { return name_; }
    int GetPointSize() const { return points_; }
    friend bool operator==(const W_FontInfo&, const W_FontInfo&) = default;

  private:
    W_LStringW name_ = W_LStringW(u"Arial");
    int points_ = 10;
};
