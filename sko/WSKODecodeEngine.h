// The one walk over SKO records shared by the 8-bit and the Unicode decoder (internal header). Traits say
// the record length, the text type and what the Unicode variant does differently.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "sko/WSKORecords.h"
#include "wrl/WError.h"
#include "wui/IWorkerThread.h"
#include "wui/WDrawingObjects.h"

namespace SKO {

// A report of a fault met inside a drawing, for the active error handler.
void ReportToHandler(const char* text);
// The notice that the clear-rectangle action is no longer supported, its three texts as three details, to
// the active error handler.
void ReportClearRectNotice();
// The two size and kind rejections, into the caller's error object, followed by HandleErrors.
void RejectSize(W_Error& error, int length);
void RejectKind(W_Error& error, int kind);
// Clamped arithmetic on output units.
inline int AddClamped(int a, int b) {
    // The sum is formed in double, which holds any sum of two ints exactly, so nothing overflows
    // before the clamp. 2000000000 + 2000000000 would already be undefined behaviour in int.
    return W_ClampToInt(static_cast<double>(a) + b);
}
inline int SubClamped(int a, int b) {
    return W_ClampToInt(static_cast<double>(a) - b);
}
inline int AbsDiffClamped(int a, int b) {
    // Two ints can lie further apart than an int can hold: 2000000000 and -2000000000 differ by
    // 4000000000. The difference is therefore taken in double and clamped last.
    return W_ClampToInt(std::fabs(static_cast<double>(a) - b));
}
inline int Min(int a, int b) {
    return a < b ? a : b;
}

}  // namespace SKO

// Only static functions: the state of a run lives in the locals of Run and in the members of the
// decoder. Run reads the records and calls the decoder's Decode... hooks in record order. A hook
// that answers false ends the run at once, except the two picture hooks, whose answer is not
// looked at.
template <class Decoder, class Traits>
class W_SKODecodeEngine {
  public:
    using Text = typename Traits::Text;
    using Verm = typename Traits::Verm;
    using Fill = typename Traits::Fill;
    using Group = typename Traits::Group;
    static constexpr int L = Traits::kLength;

    // Finds the highest dimension level on each side of the drawing and notes whether a record
    // asks for reversal. It draws nothing. The levels come back in `levels` as magnitudes, one per
    // edge, which DimensionLine needs to number the lines from the outside inwards. An unknown
    // record kind is rejected here as well.
    static bool PrePass(Decoder& d, const unsigned char* buffer, int count, W_Rect& levels, W_Error& error) {
        levels.SetCoords(0, 0, 0, 0);
        bool groupOpen = false;
        int groupType = 0;
        bool visible = true;
        for (int i = 0; i < count; ++i) {
            const uint8_t* r = buffer + static_cast<size_t>(i) * L;
            switch (SKO::RecordKindOf(r)) {
                case SKO::kVermassung: {
                    Verm v;
                    v.Decode(r);
                    // The flag is only ever set here, never cleared, so the caller has to clear it
                    // beforehand, as Run does.
                    if (v.SetsReversal()) d.reversal_ = true;
                    break;
                }
                case SKO::kFuellung:
                    // A fill ends the open group, as it does in Run, so draw actions after it
                    // count for no level until the next group record.
                    groupOpen = false;
                    break;
                case SKO::kGruppe: {
                    Group g;
                    g.Decode(r);
                    groupOpen = true;
                    groupType = g.typ;
                    visible = SKO::IsGroupVisible(g.typ, g.flags, d.reversal_, Traits::kUnicode);
                    break;
                }
                case SKO::kDrawAction: {
                    // Lines of hidden groups must not count: they would raise the highest level
                    // and push the visible dimension lines outwards by an empty step.
                    if (!visible || !groupOpen || !SKO::IsDimensionGroup(groupType)) break;
                    int level = SKO::I16(r, 6);
                    bool vertical = SKO::I16(r, 8) == 90;
                    // The sign of the level picks the side: positive is right or bottom, negative
                    // is left or top. Vertical lines with the levels 1, 3 and -2 give Right 3 and
                    // Left 2. Level 0 takes the else branch and changes nothing, since the edges
                    // start at 0.
                    if (level > 0) {
                        if (vertical)
                            levels.SetRight(std::max(levels.Right(), level));
                        else
                            levels.SetBottom(std::max(levels.Bottom(), level));
                    } else {
                        if (vertical)
                            levels.SetLeft(std::max(levels.Left(), -level));
                        else
                            levels.SetTop(std::max(levels.Top(), -level));
                    }
                    break;
                }
                case SKO::kTextAction:
                    break;
                default:
                    SKO::RejectKind(error, SKO::RecordKindOf(r));
                    return false;
            }
        }
        return true;
    }

    // Decodes the whole buffer: checks the length, lets the decoder collect the levels, then walks
    // the records once and passes each to the decoder. True only when every step succeeded,
    // DecodeFinish included. After a false the hooks called so far have had their effect, and
    // neither an open group nor the drawing is closed.
    static bool Run(Decoder& d, const unsigned char* buffer, int length, W_Error& error,
                    IWorkerThread* worker) {
        // A missing or empty buffer gives false without any report; only a wrong length is
        // reported.
        if (!buffer || length == 0) return false;
        // The buffer must hold whole records. With this check every read of L bytes at an index
        // below `count` stays inside it.
        if (length < 0 || length % L != 0) {
            SKO::RejectSize(error, length);
            return false;
        }
        const int count = length / L;
        d.bounds_.SetCoords(0, 0, 0, 0);
        if (!d.DecodeStart()) return false;
        // The conversion factor is asked for once, after DecodeStart, and held in the decoder for
        // this run. The destructor clears it on every way out below, early returns included, so
        // that no later call works with the factor of a finished run.
        struct FactorOfTheRun {
            explicit FactorOfTheRun(Decoder& decoder) : d(decoder) {
                d.runFactor_ = d.GetMMToTargetConversionFactor();
            }
            ~FactorOfTheRun() { d.runFactor_.reset(); }
            Decoder& d;
        } factor(d);
        // Has to come before the levels are determined: PrePass only sets the flag, so a reversal
        // from an earlier run would otherwise stay in force.
        d.reversal_ = false;
        W_Rect levels;
        if (!d.DetermineNbrOfEbenen(buffer, count, levels, error)) return false;

        bool has901 = false;
        // Looks ahead through the whole buffer, because a group of type 901 to 904 may come after
        // dimension lines whose variant depends on it. In the 8-bit variant the flag stays false.
        if constexpr (Traits::kUnicode) {
            for (int i = 0; i < count && !has901; ++i) {
                const uint8_t* r = buffer + static_cast<size_t>(i) * L;
                int type = SKO::I16(r, 2);
                has901 = SKO::RecordKindOf(r) == SKO::kGruppe && type >= 901 && type <= 904;
            }
        }

        std::optional<Group> group;
        bool localVisible = true;
        // A reference, not a copy: in the Unicode variant it is the decoder's own member, so the
        // decoder sees the visibility of the current group.
        bool& visible = VisibilityOf(d, localVisible);
        std::optional<Fill> fill;
        // Records still belonging to the current fill; -1 means that no fill is being counted.
        int countdown = -1;
        W_ColorValue colour;
        W_LStringW number;     // the name of a type named by its number
        W_PointArray polygon;  // of the arc being drawn
        d.currentIndex_ = 0;

        int i = 0;
        while (i < count) {
            d.currentIndex_ = i;
            // Asked before every record, so a stop takes effect after the current one. The answer
            // is false, as for a failure, but nothing goes into `error` here.
            if (worker && worker->IsStopRequested()) return false;
            const uint8_t* r = buffer + static_cast<size_t>(i) * L;
            bool consumedNext = false;
            // Read anew for each record, so a hook that changes it affects the very next one.
            const bool decodeHidden = SplitOf(d);
            switch (SKO::RecordKindOf(r)) {
                case SKO::kVermassung: {
                    Verm v;
                    v.Decode(r);
                    int x = d.ToClient(v.x);
                    int y = d.ToClient(v.y);
                    // The far corner is converted as a whole instead of adding a converted width.
                    // Truncation would lose more otherwise: at factor 1, 0.6 + 0.6 gives 1, but
                    // 0.6 converted twice gives 0 + 0.
                    int x2 = d.ToClient(v.width + v.x);
                    int y2 = d.ToClient(v.height + v.y);
                    d.RegisterPoint(x, y);
                    d.RegisterPoint(x2, y2);
                    if (!d.DecodeVermassung(x, y, x2, y2, &v)) return false;
                    break;
                }
                case SKO::kFuellung: {
                    // Groups and fills do not nest: the open group is ended before the fill
                    // starts, and draw actions inside the fill have no group type until a new
                    // group record comes.
                    if (group) {
                        if (!d.DecodeGroupEnd(&*group)) return false;
                        group.reset();
                    }
                    Fill f;
                    f.Decode(r);
                    colour = f.lineColour;
                    if (!d.DecodeFuellungStart(
                            f.fillColour, f.lineColour,
                            Name(SKO::FillNameConstant(f.typ, Traits::kUnicode), f.typ, number), &f))
                        return false;
                    fill = f;
                    // The number of records after this one that belong to the fill. The fill
                    // record itself takes off one at the bottom of the loop: a count of 3 becomes
                    // 2 here, then 1, 0 and -1 after the three records, which all still see a
                    // value of 0 or more and so count as inside. A count of 0 ends the fill at
                    // once.
                    countdown = f.anzahlSaetze;
                    break;
                }
                case SKO::kGruppe: {
                    // The previous group is ended before the new one is announced, so the decoder
                    // sees starts and ends in pairs.
                    if (group) {
                        if (!d.DecodeGroupEnd(&*group)) return false;
                    }
                    Group g;
                    g.Decode(r);
                    group = g;
                    // Decides for all draw and text actions up to the next group record. The start
                    // and end hooks of a hidden group are called all the same.
                    visible = SKO::IsGroupVisible(g.typ, g.flags, d.reversal_, Traits::kUnicode);
                    colour = g.colour;
                    if (!d.DecodeGroupStart(
                            colour, Name(SKO::GroupNameConstant(g.typ, Traits::kUnicode), g.typ, number),
                            &*group))
                        return false;
                    break;
                }
                case SKO::kDrawAction: {
                    // A hidden action is skipped with break, not continue, so that it still counts
                    // towards the end of the fill below.
                    if (!visible && !decodeHidden) break;
                    TSKODrawAction a;
                    a.Decode(r);
                    const bool inFill = countdown >= 0;
                    if (group && SKO::IsDimensionGroup(group->typ)) {
                        // A positive result means the text record after the line was used for the
                        // dimension and must be stepped over, or it would be drawn a second time
                        // as plain text.
                        int result = DimensionLine(d, a, buffer, i, count, levels, group->typ, has901);
                        if (result < 0) return false;
                        consumedNext = result > 0;
                    } else if (!DrawAction(d, a, colour, inFill, group ? group->typ : 0, polygon)) {
                        return false;
                    }
                    break;
                }
                case SKO::kTextAction: {
                    if (!visible && !decodeHidden) break;
                    TSKOTextAction t;
                    t.Decode(r);
                    if (!TextAction(d, t, r, group ? std::optional<int>(group->typ) : std::nullopt, fill,
                                    countdown))
                        return false;
                    break;
                }
                default:
                    SKO::RejectKind(error, SKO::RecordKindOf(r));
                    return false;
            }
            const int next = i + (consumedNext ? 2 : 1);
            if (countdown >= 0) {
                --countdown;
                if (countdown < 0) {
                    const uint8_t* n = next < count ? buffer + static_cast<size_t>(next) * L : nullptr;
                    // When the last record of a fill is done and a hatch start follows, the fill
                    // stays open, because the hatch hooks are given it. TextAction then drops it
                    // at the hatch end. Without a hatch, or at the end of the buffer, it is ended
                    // here.
                    bool hatchFollows =
                        n && SKO::RecordKindOf(n) == SKO::kTextAction && SKO::I16(n, 2) == SKO::kHatchStart;
                    if (!hatchFollows && fill) {
                        if (!d.DecodeFuellungEnd(&*fill)) return false;
                        fill.reset();
                    }
                }
            }
            i = next;
        }
        // No record marks the end of a group, so the last one is still open after the loop.
        if (group) {
            if (!d.DecodeGroupEnd(&*group)) return false;
        }
        return d.DecodeFinish();
    }

  private:
    // A group or fill name: the type's constant one (handed on as it is, so that a builder can share it),
    // else the number, written into `number`.
    static const W_LStringW& Name(const W_LStringW* constant, int type, W_LStringW& number) {
        // The result refers either to the constant or to the caller's `number`, which the next
        // call may overwrite. It is good for the hook call it is made for, not for keeping.
        if (constant) return *constant;
        number = MakeString(type);
        return number;
    }
    static bool& VisibilityOf(Decoder& d, bool& local) {
        if constexpr (Traits::kUnicode)
            return d.visible_;
        else
            return local;
    }
    // Whether actions of hidden groups are decoded as well; in the 8-bit variant they never are.
    static bool SplitOf(Decoder& d) {
        if constexpr (Traits::kUnicode)
            return d.split_;
        else
            return false;
    }

    // 1: drawn and the text record consumed; 0: skipped; -1: the run ends.
    static int DimensionLine(Decoder& d, const TSKODrawAction& a, const unsigned char* buffer, int i,
                             int count, const W_Rect& levels, int groupType, bool has901) {
        // A dimension group may hold only lines as draw actions; anything else is reported and
        // ends the whole run, not just this record.
        if (a.code != SKO::kLine) {
            SKO::ReportToHandler("Vermaßungsfehler: keine Linie !!!");
            return -1;
        }
        // Style 0 draws no dimensions. This comes before the check for the text, so a missing text
        // is no fault then, and the 0 leaves a following text record to the next turn of the loop.
        if (d.options_.VermassungsStyle() == 0) return 0;
        const uint8_t* next = i + 1 < count ? buffer + static_cast<size_t>(i + 1) * L : nullptr;
        if (!next || SKO::RecordKindOf(next) != SKO::kTextAction) {
            SKO::ReportToHandler("Vermaßungsfehler: es folgt kein Text auf die Linie !!!");
            return -1;
        }
        int x1 = d.ToClient(a.x1), y1 = d.ToClient(a.y1), x2 = d.ToClient(a.x2), y2 = d.ToClient(a.y2);
        const bool vertical = a.IsVertical();
        // The smaller end and the absolute distance make the result independent of the direction
        // the line was drawn in: from y 500 to y 200 gives start 200 and length 300.
        int start = vertical ? SKO::Min(y1, y2) : SKO::Min(x1, x2);
        int length = vertical ? SKO::AbsDiffClamped(y2, y1) : SKO::AbsDiffClamped(x2, x1);
        Text text = d.GetMeasureText(Traits::ReadText(next));
        int w = a.ebene;
        int absW = std::abs(w);
        typename Decoder::AT_VermassungsPos position;
        int side;
        // The same sides as in PrePass, so that `side` is the highest level found on the side this
        // line belongs to.
        if (w > 0) {
            position = vertical ? Decoder::VP_RECHTS : Decoder::VP_UNTEN;
            side = vertical ? levels.Right() : levels.Bottom();
        } else {
            position = vertical ? Decoder::VP_LINKS : Decoder::VP_OBEN;
            side = vertical ? levels.Left() : levels.Top();
        }
        // Turns the numbering round so that the highest level becomes 1. With a highest level of
        // 3, level 3 gives 1 and level 1 gives 3. Only the low eight bits are kept, so a level
        // above the highest wraps: 3 - 5 + 1 = -1 becomes 255.
        int level = (side - absW + 1) & 0xFF;
        int variant = 1;
        if constexpr (Traits::kUnicode) {
            // Lines outside the groups 901 to 904 get variant 4, but only in a drawing that has
            // such a group somewhere; all others keep 1.
            if (!(groupType >= 901 && groupType <= 904) && has901) variant = 4;
        } else {
            (void)groupType;
            (void)has901;
        }
        if (!d.DecodeDrawingDimensioning(position, start, length, level, variant, text)) return -1;
        return 1;
    }

    // `polygon` is the run's buffer for arc polygons.
    static bool DrawAction(Decoder& d, const TSKODrawAction& a, const W_ColorValue& colour, bool inFill,
                           int groupType, W_PointArray& polygon) {
        W_DrawingPen pen(colour, 1, (a.flags & 0x03) ? 3 : 1);
        switch (a.code) {
            case SKO::kLine: {
                // Lines with this flag are left out without registering their ends, so they do not
                // widen the bounds either. True lets the run go on.
                if (a.flags & 0x08) return true;
                int x1 = d.ToClient(a.x1), y1 = d.ToClient(a.y1), x2 = d.ToClient(a.x2),
                    y2 = d.ToClient(a.y2);
                d.RegisterPoint(x1, y1);
                d.RegisterPoint(x2, y2);
                return d.DecodeDrawActionLine(x1, y1, x2, y2, pen, inFill);
            }
            case SKO::kCircle: {
                int cx = d.ToClient(a.x3), cy = d.ToClient(a.y3), r = d.ToClient(a.radius);
                // Two opposite corners of the enclosing square are enough for the bounds. The
                // clamped sums keep a large radius near the limits of int from wrapping to the
                // other side.
                d.RegisterPoint(SKO::SubClamped(cx, r), SKO::SubClamped(cy, r));
                d.RegisterPoint(SKO::AddClamped(cx, r), SKO::AddClamped(cy, r));
                AT_ArcDirection dir = (a.flags & 0x20) ? AD_CLOCKWISE : AD_COUNTERCLOCKWISE;
                return d.DecodeDrawActionKreis(cx, cy, r, dir, pen, inFill);
            }
            case SKO::kArc: {
                int cx = d.ToClient(a.x3), cy = d.ToClient(a.y3), r = d.ToClient(a.radius);
                double start = a.startWinkel, end = a.endWinkel, param = a.bogenParameter;
                W_Point first(d.ToClient(a.x1), d.ToClient(a.y1));
                W_Point second(d.ToClient(a.x2), d.ToClient(a.y2));
                // In these two group types an arc is drawn as the straight line between its end
                // points, and only those two points are registered.
                if (groupType == 121 || groupType == 151) {
                    d.RegisterPoint(first);
                    d.RegisterPoint(second);
                    return d.DecodeDrawActionLine(first.X(), first.Y(), second.X(), second.Y(), pen, inFill);
                }
                AT_ArcDirection dir = d.DetermineArcDirection(cx, cy, r, first, second, start, end,
                                                              (a.flags & 0x04) != 0, (a.flags & 0x20) != 0);
                // The buffer is shared by all arcs of the run, so the points of the previous arc
                // have to go first.
                polygon.RemoveAll();
                W_DrawingArc::BuildPolygon(cx, cy, r, W_DrawingArc::DegToRad(start),
                                           W_DrawingArc::DegToRad(end), dir, param, polygon);
                // Registering the points of the polygon, not the full circle, keeps a short arc of
                // a large radius from blowing up the bounds.
                for (const W_Point& p : polygon)
                    d.RegisterPoint(p);
                return d.DecodeDrawActionBogen(cx, cy, r, start, end, dir, first, second, param, polygon, pen,
                                               inFill);
            }
            case SKO::kRectangle: {
                int x = d.ToClient(a.x1), y = d.ToClient(a.y1);
                // Width and height may be negative when the second corner lies left of or above
                // the first. The corner registered below is built from the converted size, so it
                // matches the rectangle handed to the decoder.
                int w = d.ToClient(a.x2 - a.x1), h = d.ToClient(a.y2 - a.y1);
                d.RegisterPoint(x, y);
                d.RegisterPoint(SKO::AddClamped(x, w), SKO::AddClamped(y, h));
                return d.DecodeDrawActionRect(x, y, w, h, pen, inFill);
            }
            case SKO::kTriangle: {
                int x1 = d.ToClient(a.x1), y1 = d.ToClient(a.y1), x2 = d.ToClient(a.x2),
                    y2 = d.ToClient(a.y2);
                int x3 = d.ToClient(a.x3), y3 = d.ToClient(a.y3);
                d.RegisterPoint(x1, y1);
                d.RegisterPoint(x2, y2);
                d.RegisterPoint(x3, y3);
                return d.DecodeDrawActionDreieck(x1, y1, x2, y2, x3, y3, pen, inFill);
            }
            case SKO::kClearRect: {
                SKO::ReportClearRectNotice();
                return true;
            }
            // Unknown action codes are passed over silently, unlike unknown record kinds, which
            // end the run.
            default:
                return true;
        }
    }

    // `fill` and `countdown` are the variables of Run itself, because the hatch end changes both.
    // `groupType` is empty when no group is open, which the field numbers treat differently from a
    // group of another type.
    static bool TextAction(Decoder& d, const TSKOTextAction& t, const uint8_t* r,
                           std::optional<int> groupType, std::optional<Fill>& fill, int& countdown) {
        switch (t.sub) {
            case SKO::kText: {
                Text text;
                if (t.rolle == SKO::kSuppressedText) return true;
                if (t.rolle == SKO::kDimensionText) {
                    // Only dimension texts not consumed by DimensionLine get here. After the
                    // report `text` stays empty, and the decoder is still called with it at this
                    // position.
                    SKO::ReportToHandler("Vermassungstext muß als Vermassungumgesetzt werden");
                } else if (t.rolle == SKO::kFieldNumber && !Traits::kUnicode) {
                    // In the 8-bit variant a field number shows only when the option is on and it
                    // stands outside any group or in one of type 220. The Unicode variant treats
                    // it as ordinary text.
                    if (!((!groupType || *groupType == 220) && d.options_.ShowFeldnummer())) return true;
                    text = Traits::ReadText(r);
                } else {
                    text = Traits::ReadText(r);
                }
                int x = d.ToClient(t.x), y = d.ToClient(t.y);
                d.RegisterPoint(x, y);
                return d.DecodeText(x, y, text);
            }
            case SKO::kHatchStart:
                return d.DecodeSchraffurStart(fill ? &*fill : nullptr);
            case SKO::kHatchEnd: {
                // The hook still needs the fill, so it is dropped only afterwards. Resetting the
                // countdown as well keeps Run from counting on for a fill that is gone.
                bool ok = d.DecodeSchraffurEnd(fill ? &*fill : nullptr);
                fill.reset();
                countdown = -1;
                return ok;
            }
            case SKO::kJpeg:
            case SKO::kEmf:
                // The 8-bit variant skips pictures. The branch is resolved at compile time, so its
                // decoder does not need the two picture hooks.
                if constexpr (Traits::kUnicode) {
                    if (t.sub == SKO::kJpeg)
                        d.DecodeJPG(t.bildNr);
                    else
                        d.DecodeEMF(t.bildNr);
                }
                return true;
            default:
                return true;
        }
    }
};

namespace SKO {

// Millimetres to output units (see the decoders' ToClient).
inline int ToClientFloat(float millimetres, double factor, bool inch) {
    // Truncates towards zero: 2.9 gives 2 and -2.9 gives -2. The inch form below adds a half
    // first, so 2.9 gives 3 there.
    if (!inch) return W_ClampToInt(std::trunc(static_cast<double>(millimetres) * factor));
    // Divided in float and widened afterwards, while ToClientDouble divides in double. Near a
    // rounding edge the two can differ by one unit, so they are not interchangeable.
    float inches = millimetres / 25.4f;
    return W_ClampToInt(std::trunc(static_cast<double>(inches) * factor + 0.5));
}
inline int ToClientDouble(double millimetres, double factor, bool inch) {
    if (!inch) return W_ClampToInt(std::trunc(millimetres * factor));
    // 25.4f widened to double is not exactly 25.4. Writing the plain double constant could shift
    // results that lie on a rounding edge.
    return W_ClampToInt(std::trunc(millimetres / static_cast<double>(25.4f) * factor + 0.5));
}
// The inch form of a dimension text given in millimetres: three decimals.
W_LStringW MillimetreTextToInch(const W_LStringW& text);
// Arc direction: bit 2 XOR bit 5 XOR the reversal flag.
inline AT_ArcDirection ArcDirection(bool bit2, bool bit5, bool reversal) {
    // Clockwise when an odd number of the three is set: bit 2 alone gives clockwise, bit 2 with
    // bit 5 counterclockwise, and all three clockwise again.
    return (bit2 ^ bit5 ^ reversal) ? AD_CLOCKWISE : AD_COUNTERCLOCKWISE;
}
// The style-4 warning a decoder gives when it is constructed.
void WarnIfUntestedStyle(int style);

// The Decode chains between buffers, archives and files, on a decoder's Decode into an archive.
template <class D>
bool DecodeBufferToFile(D& d, const unsigned char* buffer, int length, const W_FileName& output,
                        W_Error& error, IWorkerThread* worker) {
    W_Archive archive;
    // Decoding goes into memory first, and the file is written only after it succeeded, so a
    // failed decode leaves an existing output file as it was.
    if (!d.Decode(buffer, length, archive, error, worker)) return false;
    return archive.WriteToFile(output, error);
}
int ArchiveLength(const W_Archive& archive);
bool ReadArchiveFile(const W_FileName& input, W_Archive& archive, W_Error& error);

// The text dumps of both variants.
void Dump(const unsigned char* buffer, int length, const W_FileName& output, bool unicode);
void DumpFile(const W_FileName& input, const W_FileName& output, bool unicode);

}  // namespace SKO
