/*
 * Turns a drawing into SVG text and can write it to a file. Renderer derives the dimension spacing
 * and the thinnest stroke from the bounding rectangle, then walks the object tree: shapes go to
 * body_, clip paths to defs_ and dimensionings to dims_. Dimension lines are laid out after the
 * walk, because the margin on a side depends on the highest level found there. They are appended
 * behind the body and so lie on top of it. Coordinates stay in drawing units; the viewBox does the
 * scaling.
 */
#include "wui/WSvgWriter.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>

#include "wrl/WFile.h"
#include "wui/WPicture.h"

namespace {

// Numbers with a point whatever the locale.
std::string Num(double v) {
    char buffer[32];
    // Ten significant digits write any int exactly, while a fraction such as 1000.0 / 3 becomes
    // 333.3333333.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general, 10);
    return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}

std::string Colour(const W_ColorValue& c) {
    // Room for the hash sign, six hex digits and the terminating zero: red 255, green 128, blue 0
    // gives #ff8000.
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", c.GetRed(), c.GetGreen(), c.GetBlue());
    return buffer;
}

// Characters XML does not allow (control characters other than tab and line breaks, U+FFFE and U+FFFF)
// become U+FFFD, so that texts taken from outside bytes keep the SVG well-formed.
std::string Escape(const W_LStringW& text) {
    std::u16string units = text.Str();
    for (char16_t& unit : units) {
        bool allowed = unit >= 0x20 || unit == u'\t' || unit == u'\n' || unit == u'\r';
        if (!allowed || unit == 0xFFFE || unit == 0xFFFF) unit = 0xFFFD;
    }
    std::string out;
    // Working byte by byte is sound: the bytes of a multi-byte UTF-8 character are all 0x80 or
    // higher and cannot match the ASCII cases below.
    for (char ch : W_LStringW(std::move(units)).ToUtf8()) {
        switch (ch) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            // Quotes are replaced because the result is also used inside attributes delimited by
            // double quotes, such as data-name and font-family.
            case '"':
                out += "&quot;";
                break;
            default:
                out += ch;
        }
    }
    return out;
}

std::string Base64(const std::vector<uint8_t>& bytes) {
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    // Three bytes become four digits of six bits each, and a short last group is padded with '='.
    // The two bytes FF D8 make n 0xFFD800, whose digit values 63, 61 and 32 give "/9g=".
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t n = static_cast<uint32_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) n |= static_cast<uint32_t>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) n |= bytes[i + 2];
        out += digits[(n >> 18) & 63];
        out += digits[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? digits[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? digits[n & 63] : '=';
    }
    return out;
}

// Strokes are at least `hairline` drawing units wide, so thin pens stay visible at any size.
std::string Stroke(const W_DrawingPen& pen, double hairline) {
    if (pen.GetStyle() == W_DrawingPen::styleNone) return " stroke=\"none\"";
    // The dash lengths below grow with the widened stroke, not with the pen's own width: a dashed
    // pen of width 1 at a hairline of 2 is drawn 2 wide, with dashes of 16 and gaps of 8.
    double width = std::max(static_cast<double>(pen.GetWidth()), hairline);
    std::string s = " stroke=\"" + Colour(pen.GetColor()) + "\" stroke-width=\"" + Num(width) + "\"";
    // SVG uses a single dash value for both the dash and the gap.
    if (pen.GetStyle() == W_DrawingPen::styleDotted) s += " stroke-dasharray=\"" + Num(2 * width) + "\"";
    if (pen.GetStyle() == W_DrawingPen::styleDashed)
        s += " stroke-dasharray=\"" + Num(8 * width) + "," + Num(4 * width) + "\"";
    return s;
}

std::string FillOf(const W_DrawingBrush& brush) {
    // "none" has to be written out, since SVG fills shapes with black when no fill is given.
    return brush.Fills() ? " fill=\"" + Colour(brush.GetColor()) + "\"" : " fill=\"none\"";
}

std::string Points(const W_PointArray& points) {
    std::string s;
    for (const W_Point& p : points)
        s += Num(p.X()) + "," + Num(p.Y()) + " ";
    return s;
}

// Appends a path command with one point ("L10 20 "), piece by piece.
void AppendPoint(std::string& d, char command, const W_Point& p) {
    d += command;
    d += Num(p.X());
    d += ' ';
    d += Num(p.Y());
    d += ' ';
}

// A path through the outline elements in their order: each element continues the path when one of its
// ends meets the current point, and starts a new sub-path otherwise.
std::string OutlinePath(const W_DrawingObjectList& outline) {
    std::string d;
    bool open = false;
    W_Point current;
    // The points are taken by value, so that reversing them leaves the drawing's own objects
    // unchanged.
    auto segment = [&](std::vector<W_Point> points) {
        if (points.empty()) return;
        // After a line from (0,0) to (10,0), a line stored as (20,0) to (10,0) ends at the current
        // point; it is turned round and only "L20 0" is added. A segment that also starts at the
        // current point keeps its direction.
        if (open && points.back() == current && !(points.front() == current))
            std::reverse(points.begin(), points.end());
        // Ends must match exactly; even a gap of one unit starts a new sub-path.
        if (!open || !(points.front() == current)) AppendPoint(d, 'M', points.front());
        for (size_t i = 1; i < points.size(); ++i)
            AppendPoint(d, 'L', points[i]);
        current = points.back();
        open = true;
    };
    for (const W_DrawingObjectPtr& e : outline) {
        switch (e->GetType()) {
            case W_DrawingObjectType::Line: {
                auto& line = static_cast<const W_DrawingLine&>(*e);
                segment({line.GetStart(), line.GetEnd()});
                break;
            }
            case W_DrawingObjectType::Arc: {
                W_PointArray polygon;
                static_cast<const W_DrawingArc&>(*e).GetPolygon(polygon);
                segment(polygon.Points());
                break;
            }
            case W_DrawingObjectType::PolyLine:
                // A polyline forms a closed sub-path of its own. `open` is reset before it to
                // force a new "M", and again after it because "Z" moves the SVG position back to
                // the start, while `current` still holds the last point.
                open = false;
                segment(static_cast<const W_DrawingPolyLine&>(*e).GetPoints().Points());
                d += "Z ";
                open = false;
                break;
            case W_DrawingObjectType::Rectangle: {
                auto& r = static_cast<const W_DrawingRectangle&>(*e);
                open = false;
                // The sums are made in 64 bits because position plus size can exceed the int
                // range. For x 10, y 20, width 30 and height 40 the result is "M10 20 H40 V60 H10
                // Z".
                int64_t x2 = static_cast<int64_t>(r.GetX()) + r.GetWidth(),
                        y2 = static_cast<int64_t>(r.GetY()) + r.GetHeight();
                d += std::string("M") + Num(r.GetX()) + " " + Num(r.GetY()) + " H" +
                     Num(static_cast<double>(x2)) + " V" + Num(static_cast<double>(y2)) + " H" +
                     Num(r.GetX()) + " Z ";
                break;
            }
            case W_DrawingObjectType::Circle: {
                auto& c = static_cast<const W_DrawingCircle&>(*e);
                double r = c.GetRadius();
                open = false;
                // Two half circles are needed, as SVG omits an arc whose start and end coincide.
                // Centre (50,50) with radius 20 starts at (30,50), goes 40 to the right and then
                // 40 back.
                d += std::string("M") + Num(c.GetCenterX() - r) + " " + Num(c.GetCenterY()) + " a" + Num(r) +
                     " " + Num(r) + " 0 1 0 " + Num(2 * r) + " 0 a" + Num(r) + " " + Num(r) + " 0 1 0 " +
                     Num(-2 * r) + " 0 Z ";
                break;
            }
            // Other element types contribute nothing to an outline.
            default:
                break;
        }
    }
    return d;
}

void ExtendBounds(const W_DrawingObjectList& list, W_Rect& bounds, bool& any) {
    for (const W_DrawingObjectPtr& e : list)
        e->ExtendBounds(bounds, any);
}

class Renderer {
  public:
    explicit Renderer(const W_Drawing& drawing) : drawing_(drawing) {}

    std::string Run() {
        W_Rect outline;
        bool any = drawing_.GetBoundingRect(outline);
        // Without any extent the page is 100 by 100 units; if there are no dimensionings, the
        // margin of 60 on each side gives a viewBox of -60 -60 220 220.
        if (!any) outline = W_Rect(0, 0, 100, 100);
        body_.clear();
        double w = static_cast<double>(outline.Width()), h = static_cast<double>(outline.Height());
        // Both sizes follow the longer side: 3600 units give a spacing of 200 and a hairline of
        // 4.5, while small drawings stay at 60 and 1. They must be set before Walk, since Leaf
        // writes strokes with hairline_.
        spacing_ = std::max(60.0, std::max(w, h) / 18.0);
        hairline_ = std::max(1.0, std::max(w, h) / 800.0);
        Walk();
        std::array<int, 4> levels{0, 0, 0, 0};
        // Indexing by side stays within the four entries because Leaf has reduced it to 0 to 3.
        for (const auto& d : dims_)
            levels[d.side] = std::max(levels[d.side], d.level);
        std::string dims;
        for (const auto& d : dims_)
            dims += Dimension(d, outline);
        // One spacing is left free beyond the outermost dimension line. With a spacing of 60 and
        // level 2 on the left, that line lies 120 units outside the outline and the page edge 180.
        double margin = spacing_;
        double left = outline.Left() - margin - levels[W_DrawingDimensioning::posLeft] * spacing_;
        double top = outline.Top() - margin - levels[W_DrawingDimensioning::posTop] * spacing_;
        double right = outline.Right() + margin + levels[W_DrawingDimensioning::posRight] * spacing_;
        double bottom = outline.Bottom() + margin + levels[W_DrawingDimensioning::posBottom] * spacing_;
        // The lower limit of 1 keeps the scale below from dividing by zero. The longer side
        // becomes 1000, so a page of 220 by 440 units is shown as 500 by 1000.
        double vw = std::max(1.0, right - left), vh = std::max(1.0, bottom - top);
        double scale = 1000.0 / std::max(vw, vh);
        std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
        // The white rectangle covers the whole viewBox and comes first, because SVG has no
        // background of its own and later elements paint over earlier ones.
        out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Num(vw * scale) + "\" height=\"" +
               Num(vh * scale) + "\" viewBox=\"" + Num(left) + " " + Num(top) + " " + Num(vw) + " " +
               Num(vh) + "\">\n<rect x=\"" + Num(left) + "\" y=\"" + Num(top) + "\" width=\"" + Num(vw) +
               "\" height=\"" + Num(vh) + "\" fill=\"white\"/>\n";
        out += defs_.empty() ? "" : "<defs>\n" + defs_ + "</defs>\n";
        out += body_ + dims + "</svg>\n";
        return out;
    }

  private:
    // A dimensioning held back until the walk is over, with its side already reduced to 0 to 3 and
    // its level raised to at least 1.
    struct Dim {
        int side;
        int start, length, level;
        W_LStringW text;
    };

    // Pre-order walk with explicit stack; dimensioning groups above the level and hidden groups are skipped.
    void Walk() {
        // A list being walked, the index of its next element, and whether a group element must be
        // closed at its end; the drawing's top list has none to close.
        struct Frame {
            const W_DrawingObjectList* list;
            size_t next;
            bool closeGroup;
        };
        std::vector<Frame> stack{{&drawing_.GetObjects(), 0, false}};
        while (!stack.empty()) {
            Frame& top = stack.back();
            if (top.next >= top.list->Items().size()) {
                if (top.closeGroup) body_ += "</g>\n";
                stack.pop_back();
                continue;
            }
            // The index is advanced before the push_back below, which may move the frames and
            // invalidate `top`; `top` is not used after that.
            const IDrawingObject& e = *top.list->Items()[top.next++];
            if (!e.IsGroup()) {
                Leaf(e);
                continue;
            }
            auto& group = static_cast<const W_DrawingGroupBase&>(e);
            // Since no frame is pushed, everything inside a hidden group is left out, its
            // dimensionings included.
            if (!group.IsVisible()) continue;
            if (group.GetType() == W_DrawingObjectType::DimensioningGroup) {
                uint8_t mask = static_cast<const W_DrawingDimensioningGroup&>(group).GetMask();
                // The mask is compared as a number, not bit by bit: at level 2 the masks 0 to 2
                // are drawn and 3 is skipped, while level 0 hides all these groups.
                if (drawing_.GetDefaultDimensioningLevel() == 0 ||
                    mask > drawing_.GetDefaultDimensioningLevel())
                    continue;
            }
            // The opening tag is written here and the frame pushed next closes it, so neither may
            // happen without the other.
            OpenGroup(group);
            stack.push_back({&group.GetObjects(), 0, true});
        }
    }

    void OpenGroup(const W_DrawingGroupBase& group) {
        // The output order sets the layering: solid fill first, then the picture, then the group
        // with its contents on top.
        std::string clip;
        const W_DrawingObjectList& outline = group.GetClippingPath();
        if (!outline.IsEmpty()) {
            // The same path serves for filling and clipping, both with the even-odd rule, so a
            // circle inside a rectangle leaves a hole in each.
            std::string path = OutlinePath(outline);
            if (group.brush.Fills())
                body_ += "<path d=\"" + path + "\" fill=\"" + Colour(group.brush.GetColor()) +
                         "\" fill-rule=\"evenodd\" stroke=\"none\"/>\n";
            // The counter rises with each outline, which keeps the ids distinct within the
            // document: clip1, clip2 and so on.
            std::string id = "clip" + std::to_string(++clipCount_);
            defs_ +=
                "<clipPath id=\"" + id + "\"><path d=\"" + path + "\" clip-rule=\"evenodd\"/></clipPath>\n";
            clip = " clip-path=\"url(#" + id + ")\"";
        }
        if (const W_Picture* picture = group.GetFillPicture()) {
            W_Rect box;
            bool any = false;
            // The picture is stretched over the box of the outline, or of the group's contents
            // when there is no outline. If neither yields any bounds, no image is written.
            ExtendBounds(outline.IsEmpty() ? group.GetObjects() : outline, box, any);
            if (any)
                body_ += "<image x=\"" + Num(box.Left()) + "\" y=\"" + Num(box.Top()) + "\" width=\"" +
                         Num(static_cast<double>(box.Width())) + "\" height=\"" +
                         Num(static_cast<double>(box.Height())) + "\" preserveAspectRatio=\"none\"" + clip +
                         " href=\"data:" + picture->GetMediaType() + ";base64," +
                         Base64(picture->GetBytes()) + "\"/>\n";
        }
        // Hatchings (outline without solid brush) are drawn clipped to their outline.
        bool clipped = !outline.IsEmpty() && !group.brush.Fills();
        body_ += "<g data-name=\"" + Escape(group.GetName()) + "\"" + (clipped ? clip : "") + ">\n";
    }

    void Leaf(const IDrawingObject& e) {
        switch (e.GetType()) {
            case W_DrawingObjectType::Line: {
                auto& l = static_cast<const W_DrawingLine&>(e);
                body_ += "<line x1=\"" + Num(l.GetStart().X()) + "\" y1=\"" + Num(l.GetStart().Y()) +
                         "\" x2=\"" + Num(l.GetEnd().X()) + "\" y2=\"" + Num(l.GetEnd().Y()) + "\"" +
                         Stroke(l.GetPen(), hairline_) + "/>\n";
                break;
            }
            case W_DrawingObjectType::Rectangle: {
                auto& r = static_cast<const W_DrawingRectangle&>(e);
                // SVG does not allow negative sizes, so the rectangle is turned to start at its
                // smaller edge: x 100 with width -40 becomes x 60 with width 40. Converting to
                // double before adding avoids int overflow.
                double x = std::min<double>(r.GetX(), static_cast<double>(r.GetX()) + r.GetWidth());
                double y = std::min<double>(r.GetY(), static_cast<double>(r.GetY()) + r.GetHeight());
                body_ += "<rect x=\"" + Num(x) + "\" y=\"" + Num(y) + "\" width=\"" +
                         Num(std::abs(static_cast<double>(r.GetWidth()))) + "\" height=\"" +
                         Num(std::abs(static_cast<double>(r.GetHeight()))) + "\"" +
                         Stroke(r.GetPen(), hairline_) + FillOf(r.GetBrush()) + "/>\n";
                break;
            }
            case W_DrawingObjectType::Circle: {
                auto& c = static_cast<const W_DrawingCircle&>(e);
                // A negative radius is invalid in SVG and is raised to 0, which draws nothing.
                body_ += "<circle cx=\"" + Num(c.GetCenterX()) + "\" cy=\"" + Num(c.GetCenterY()) +
                         "\" r=\"" + Num(std::max(0, c.GetRadius())) + "\"" + Stroke(c.GetPen(), hairline_) +
                         FillOf(c.GetBrush()) + "/>\n";
                break;
            }
            case W_DrawingObjectType::Arc: {
                auto& a = static_cast<const W_DrawingArc&>(e);
                // OutlinePath takes its arc points from the same method, so a drawn arc and a clip
                // edge along it coincide.
                W_PointArray polygon;
                a.GetPolygon(polygon);
                body_ += "<polyline points=\"" + Points(polygon) + "\"" + Stroke(a.GetPen(), hairline_) +
                         " fill=\"none\"/>\n";
                break;
            }
            case W_DrawingObjectType::PolyLine: {
                auto& p = static_cast<const W_DrawingPolyLine&>(e);
                // Drawn open and unfilled here, whereas OutlinePath closes the same object when it
                // is part of an outline.
                body_ += "<polyline points=\"" + Points(p.GetPoints()) + "\"" +
                         Stroke(p.GetPen(), hairline_) + " fill=\"none\"/>\n";
                break;
            }
            case W_DrawingObjectType::Text: {
                auto& t = static_cast<const W_DrawingText&>(e);
                if (t.GetText().IsEmpty()) break;
                body_ += "<text x=\"" + Num(t.GetX()) + "\" y=\"" + Num(t.GetY()) + "\" font-family=\"" +
                         Escape(t.GetFont().GetFontName()) + "\" font-size=\"" + Num(FontSize(t.GetFont())) +
                         "\">" + Escape(t.GetText()) + "</text>\n";
                break;
            }
            case W_DrawingObjectType::Dimensioning: {
                auto& d = static_cast<const W_DrawingDimensioning&>(e);
                // Masking with 3 maps every position to one of four sides, so 5 becomes 1. A level
                // of at least 1 keeps the line one spacing or more away from the outline.
                dims_.push_back({d.GetPosition() & 3, d.GetStart(), d.GetLength(),
                                 std::max<int>(1, d.GetLevel()), d.GetText()});
                break;
            }
            default:
                break;
        }
    }

    // A point is 1/72 inch, and the factors reckon with 100 or 254 drawing units to the inch: 10
    // points become about 13.9 or 35.3 units. Sizes below 1 point count as 1.
    double FontSize(const W_FontInfo& font) const {
        double points = std::max(1, font.GetPointSize());
        return drawing_.measureSystem == W_Drawing::msInch ? points * 100.0 / 72.0 : points * 254.0 / 72.0;
    }

    std::string Dimension(const Dim& d, const W_Rect& outline) const {
        const bool vertical =
            d.side == W_DrawingDimensioning::posLeft || d.side == W_DrawingDimensioning::posRight;
        // `a` and `b` are the measured ends along the side. The start is converted first, so the
        // sum cannot overflow an int.
        double a = d.start, b = static_cast<double>(d.start) + d.length;
        double offset = d.level * spacing_;
        // `edge` is the side of the outline and `at` the position of the dimension line, which
        // moves outward by one spacing per level.
        double at = 0, edge = 0;
        switch (d.side) {
            case W_DrawingDimensioning::posLeft:
                at = outline.Left() - offset, edge = outline.Left();
                break;
            case W_DrawingDimensioning::posTop:
                at = outline.Top() - offset, edge = outline.Top();
                break;
            case W_DrawingDimensioning::posRight:
                at = outline.Right() + offset, edge = outline.Right();
                break;
            default:
                at = outline.Bottom() + offset, edge = outline.Bottom();
                break;
        }
        auto line = [&](double x1, double y1, double x2, double y2, const char* colour) {
            return "<line x1=\"" + Num(x1) + "\" y1=\"" + Num(y1) + "\" x2=\"" + Num(x2) + "\" y2=\"" +
                   Num(y2) + "\" stroke=\"" + colour + "\" stroke-width=\"" + Num(hairline_) + "\"/>\n";
        };
        // Lets the code below treat both directions alike: along 30 and across -60 gives (30,-60)
        // on a horizontal side and (-60,30) on a vertical one.
        auto point = [&](double along, double across) {
            return vertical ? std::pair<double, double>{across, along}
                            : std::pair<double, double>{along, across};
        };
        std::string s = "<g class=\"dimensioning\">\n";
        const double tick = spacing_ / 5;
        // Each end gets a grey line from the outline to the dimension line and a slanted tick
        // centred on their meeting point. At a spacing of 60 the tick reaches 12 units each way.
        for (double end : {a, b}) {
            auto [ex1, ey1] = point(end, edge);
            auto [ex2, ey2] = point(end, at);
            s += line(ex1, ey1, ex2, ey2, "#9a9a9a");
            auto [t1x, t1y] = point(end - tick, at + tick);
            auto [t2x, t2y] = point(end + tick, at - tick);
            s += line(t1x, t1y, t2x, t2y, "#000000");
        }
        auto [x1, y1] = point(a, at);
        auto [x2, y2] = point(b, at);
        s += line(x1, y1, x2, y2, "#000000");
        // The text is centred on the line and shifted toward smaller coordinates, so it stands
        // above a horizontal line and to the left of a vertical one. At a spacing of 60 the shift
        // is 9 and the font size 24.
        auto [tx, ty] = point((a + b) / 2, at - spacing_ * 0.15);
        // On vertical sides the text is rotated about its own anchor, which keeps it in place
        // while it reads upward.
        s += "<text x=\"" + Num(tx) + "\" y=\"" + Num(ty) + "\" font-family=\"Arial\" font-size=\"" +
             Num(spacing_ * 0.4) + "\" text-anchor=\"middle\"" +
             (vertical ? " transform=\"rotate(-90 " + Num(tx) + " " + Num(ty) + ")\"" : std::string()) + ">" +
             Escape(d.text) + "</text>\n</g>\n";
        return s;
    }

    // Held by reference, so the drawing must outlive the renderer.
    const W_Drawing& drawing_;
    // Run clears body_ but not defs_, dims_ or clipCount_, so a renderer serves for one run; ToSvg
    // creates a new one for each call.
    std::string body_, defs_;
    std::vector<Dim> dims_;
    int clipCount_ = 0;
    double spacing_ = 60;
    double hairline_ = 1;
};

}  // namespace

std::string W_SvgWriter::ToSvg(const W_Drawing& drawing) {
    return Renderer(drawing).Run();
}

bool W_SvgWriter::WriteToFile(const W_Drawing& drawing, const W_FileName& file, W_Error& error) {
    // The text is complete before the file is opened, so an exception during rendering leaves the
    // file untouched.
    std::string svg = ToSvg(drawing);
    W_BinaryFile out;
    if (out.Open(W_FSPathName(file), W_File::modeWrite | W_File::modeCreateAlways, W_File::shareNone,
                 error) != W_SUCCESS)
        return false;
    // The result is kept until after Close, so the file is closed whether or not the write
    // succeeded.
    bool ok = out.WriteData(svg.data(), svg.size(), error) == W_SUCCESS;
    out.Close();
    return ok;
}
