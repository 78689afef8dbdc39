// What the two drawing builders share: the hooks that turn decoded elements into drawing objects, the font,
// the brush and the stack of open drawing groups. `Base` is ISKODecoder or ISKODecoder_Unicode.
#pragma once

#include <memory>

#include "sko/WSKORecords.h"
#include "wui/WDrawing.h"
#include "wui/WDrawingObjects.h"

// Turns the decoder's hooks into a tree of drawing objects. Start hooks create a group, insert it
// and push it on groupStack_; the element hooks in between go through AddDrawingElement, which
// puts them into the group on top; end hooks pop it again. A subclass supplies AddOutsideGroups
// for elements met while no group is open, and has to call PrepareDrawing before a run so that
// nothing is left over from the one before. Base settles the record and text types, so the same
// code serves both text widths.
template <class Base>
class W_SKODrawingBuilder : public Base {
  public:
    using typename Base::AT_VermassungsPos;
    using FillRecord = typename Base::FillRecord;
    using GroupRecord = typename Base::GroupRecord;
    using TextType = typename Base::TextType;

    static W_LStringW StaticClassName() { return W_LStringW(u"W_SKO_To_SVG_Decoder"); }
    static W_LStringW StaticClassString() { return StaticClassName(); }
    W_LStringW ClassName() const override { return StaticClassName(); }

    const W_FontInfo& GetFont() const { return font_; }
    // Open drawing groups (for tests and subclasses).
    const W_DrawingGroupStack& GetGroupStack() const { return groupStack_; }

    // Output units per millimetre for metric, but per inch for the inch system, because ToClient
    // divides by 25.4 before it multiplies. So 12 mm becomes 120 units, and 25.4 mm becomes 1 inch
    // and then 100 units. The default branch only yields a number; PrepareDrawing is what refuses
    // an unknown system.
    double GetMMToTargetConversionFactor() override {
        switch (this->GetOptions().GetMeasureSystem()) {
            case 0:
                return 10.0;
            case 1:
                return 100.0;
            default:
                return 0.1;
        }
    }

    // Draws nothing, but must answer true, since false would end the run.
    bool DecodeVermassung(int, int, int, int, const typename Base::VermassungRecord*) override {
        return true;
    }

    bool DecodeGroupStart(const W_ColorValue& colour, const W_LStringW& name,
                          const GroupRecord* record) override {
        std::shared_ptr<W_DrawingGroupBase> group;
        // The record type decides the kind of group. A dimensioning group also gets a mask, which
        // depends on the text width as well as on the type.
        if (SKO::IsDimensionGroup(record->typ))
            group = std::make_shared<W_DrawingDimensioningGroup>(
                SKO::DimensionGroupMask(record->typ, Base::kUnicode), name, true);
        else
            group = std::make_shared<W_DrawingGroup>(name, true);
        group->pen = W_DrawingPen(colour, 1, 1);
        group->brush = W_DrawingBrush(1);
        OpenGroup(group);
        return true;
    }
    bool DecodeGroupEnd(const GroupRecord*) override {
        // Takes off the group that the matching start pushed. The group itself stays in the
        // drawing, as it was inserted when it was opened.
        groupStack_.Pop();
        return true;
    }
    bool DecodeFuellungStart(const W_ColorValue& fillColour, const W_ColorValue& lineColour,
                             const W_LStringW& name, const FillRecord* record) override {
        OpenFill(fillColour, lineColour, name, record->typ, true);
        return true;
    }
    bool DecodeFuellungEnd(const FillRecord*) override {
        groupStack_.Pop();
        return true;
    }
    // Outline elements that the hatchings of one run may copy in all. Each hatching start copies the outline
    // of the open fill, and a fill stays running across further starts, so without a bound a buffer of n
    // records could make about n*n/4 objects.
    static constexpr size_t kMaxHatchingCopies = 1000000;

    // A hatching repeats the outline of the fill it ends as its own clipping path and is placed beside it.
    bool DecodeSchraffurStart(const FillRecord* fill) override {
        // Without a fill no group is opened. DecodeSchraffurEnd makes the same test, so the stack
        // stays balanced.
        if (!fill) return true;
        auto hatch = std::make_shared<W_DrawingGroup>(W_LStringW(u"Schraffur"), true);
        // The outline has to be copied now, while the fill is still on top of the stack;
        // DecodeFuellungEnd below pops it.
        if (W_DrawingGroupBase* outline = groupStack_.Top()) {
            const size_t count = static_cast<size_t>(outline->GetClippingPath().GetCount());
            // An outline is copied whole or not at all, so a clipping path is never cut off
            // halfway. With 3 copies left, an outline of 4 elements is skipped and the 3 remain
            // for a smaller one. The hatching still opens, then with an empty clipping path.
            if (count <= hatchingCopiesLeft_) {
                hatchingCopiesLeft_ -= count;
                // Copies are needed because the originals remain in the fill's own clipping path.
                for (const W_DrawingObjectPtr& element : outline->GetClippingPath())
                    hatch->GetClippingPathForChange().AddTail(W_DrawingObjectPtr(element->CreateCopy()));
            } else if (!hatchingLimitReported_) {
                // One report per run is enough; PrepareDrawing resets the flag. The run continues
                // after it.
                hatchingLimitReported_ = true;
                W_Error report;
                report.AddTailDetailError(
                    u"hatching outlines beyond the limit of the drawing are not copied");
                WGetActiveErrorHandler().ReportError(report);
            }
        }
        // Closing the fill before the hatching is opened makes the two siblings; in the other
        // order the hatching would become a member of the fill. The call is virtual, so a subclass
        // that overrides the end of a fill is involved here too.
        if (!this->DecodeFuellungEnd(fill)) return false;
        hatch->brush = W_DrawingBrush(1);
        OpenGroup(hatch);
        return true;
    }
    bool DecodeSchraffurEnd(const FillRecord* fill) override {
        if (fill && !groupStack_.IsEmpty()) groupStack_.Pop();
        return true;
    }

    bool DecodeDrawActionLine(int x1, int y1, int x2, int y2, const W_DrawingPen& pen, bool inFill) override {
        AddDrawingElement(std::make_shared<W_DrawingLine>(x1, y1, x2, y2, pen), inFill);
        return true;
    }
    bool DecodeDrawActionRect(int x, int y, int width, int height, const W_DrawingPen& pen,
                              bool inFill) override {
        AddDrawingElement(std::make_shared<W_DrawingRectangle>(x, y, width, height, pen, brush_), inFill);
        return true;
    }
    bool DecodeDrawActionKreis(int cx, int cy, int radius, AT_ArcDirection direction, const W_DrawingPen& pen,
                               bool inFill) override {
        AddDrawingElement(std::make_shared<W_DrawingCircle>(cx, cy, radius, pen, brush_, direction), inFill);
        return true;
    }
    // The angles arrive in degrees while W_DrawingArc takes radians, so 90 becomes about 1.571.
    // The two points and the polygon are not used.
    bool DecodeDrawActionBogen(int cx, int cy, int radius, double startDegrees, double endDegrees,
                               AT_ArcDirection direction, const W_Point&, const W_Point&, double arcParameter,
                               const W_PointArray&, const W_DrawingPen& pen, bool inFill) override {
        AddDrawingElement(
            std::make_shared<W_DrawingArc>(cx, cy, radius, W_DrawingArc::DegToRad(startDegrees),
                                           W_DrawingArc::DegToRad(endDegrees), direction, arcParameter, pen),
            inFill);
        return true;
    }
    bool DecodeDrawActionDreieck(int x1, int y1, int x2, int y2, int x3, int y3, const W_DrawingPen& pen,
                                 bool inFill) override {
        auto outline = std::make_shared<W_DrawingPolyLine>(pen);
        outline->AddTail(W_Point(x1, y1));
        outline->AddTail(W_Point(x2, y2));
        outline->AddTail(W_Point(x3, y3));
        // The first corner is added again to close the outline, so a triangle is a polyline of
        // four points.
        outline->AddTail(W_Point(x1, y1));
        AddDrawingElement(outline, inFill);
        return true;
    }
    bool DecodeDrawingDimensioning(AT_VermassungsPos position, int start, int length, int level, int variant,
                                   const TextType& text) override {
        // Right is the starting value, so VP_RECHTS and any value outside the enumeration end up
        // there.
        int side = W_DrawingDimensioning::posRight;
        if (position == Base::VP_UNTEN)
            side = W_DrawingDimensioning::posBottom;
        else if (position == Base::VP_LINKS)
            side = W_DrawingDimensioning::posLeft;
        else if (position == Base::VP_OBEN)
            side = W_DrawingDimensioning::posTop;
        // Level and variant are narrowed to eight bits and so must lie in 0 to 255. The element is
        // added with false because a dimensioning must not become part of a clipping path, even
        // inside a fill.
        AddDrawingElement(
            std::make_shared<W_DrawingDimensioning>(side, start, length, static_cast<uint8_t>(level),
                                                    static_cast<uint8_t>(variant), ToW(text)),
            false);
        return true;
    }
    bool DecodeText(int x, int y, const TextType& text) override {
        AddDrawingElement(std::make_shared<W_DrawingText>(ToW(text), x, y, 0, 0, font_), false);
        return true;
    }

  protected:
    // The font size comes first, so that the remaining arguments can be forwarded unchanged to
    // whichever constructor Base has.
    template <class... Args>
    explicit W_SKODrawingBuilder(int fontPoints, Args&&... args) : Base(std::forward<Args>(args)...) {
        font_.SetFontName(u"Arial");
        font_.SetPointSize(fontPoints);
    }

    // Puts a new element where it belongs: into the innermost open group (a fill's outline both into its
    // clipping path and, as a copy, among its members), or, with no group open, where the builder says.
    virtual void AddDrawingElement(W_DrawingObjectPtr element, bool inFill) {
        W_DrawingGroupBase* top = groupStack_.Top();
        if (!top) {
            AddOutsideGroups(std::move(element));
        } else if (!inFill) {
            top->AddTail(std::move(element));
        } else {
            // The copy must be made before element is moved from, because afterwards the pointer
            // is empty. Two separate objects let the member and the clipping path be changed
            // independently.
            top->AddTail(W_DrawingObjectPtr(element->CreateCopy()));
            top->GetClippingPathForChange().AddTail(std::move(element));
        }
    }
    // Called when the stack is empty. It also receives the outermost groups themselves, since
    // OpenGroup inserts through AddDrawingElement.
    virtual void AddOutsideGroups(W_DrawingObjectPtr element) = 0;

    void OpenGroup(const std::shared_ptr<W_DrawingGroupBase>& group) {
        // Inserting comes before pushing: the other way round the group would be on top already
        // and would be added to itself. Passing false keeps a nested group out of the clipping
        // path of an enclosing fill.
        AddDrawingElement(group, false);
        groupStack_.Push(group);
    }
    // Pen and brush are set before the group is opened. With withBrush false the group keeps its
    // default brush. The group is returned so that a caller can still adjust it while it is open.
    std::shared_ptr<W_DrawingGroup> OpenFill(const W_ColorValue& fillColour, const W_ColorValue& lineColour,
                                             const W_LStringW& name, int fillType, bool withBrush) {
        auto group = std::make_shared<W_DrawingGroup>(name, true);
        // Only fills of type 170 are marked to be left out in low detail mode.
        if (fillType == 170) group->SetIgnoreInLowDetailMode(true);
        if (withBrush) group->brush = W_DrawingBrush(fillColour, 2);
        group->pen = W_DrawingPen(lineColour, 0, 1);
        OpenGroup(group);
        return group;
    }
    // The start of every run: no group is open, the drawing takes level, flag and measure system.
    bool PrepareDrawing(W_Drawing& drawing) {
        // A run that a hook ended with false can leave groups open, and these would swallow the
        // elements of the next run.
        groupStack_.Clear();
        // The allowance counts per run, not over the life of the builder.
        hatchingCopiesLeft_ = kMaxHatchingCopies;
        hatchingLimitReported_ = false;
        drawing.SetDefaultDimensioningLevel(
            SKO::DimensioningLevelForStyle(this->GetOptions().VermassungsStyle()));
        drawing.changed = false;
        switch (this->GetOptions().GetMeasureSystem()) {
            case 0:
                drawing.measureSystem = W_Drawing::msMetric;
                return true;
            case 1:
                drawing.measureSystem = W_Drawing::msInch;
                return true;
            // There is no W_Error parameter, so the active handler gets the report, and the caller
            // learns of the failure only from the return value. The dimensioning level has been
            // set by then.
            default: {
                W_Error report;
                report.AddTailDetailError(u"unknown measure system");
                WGetActiveErrorHandler().ReportError(report);
                return false;
            }
        }
    }
    static void ReportNoDrawing(W_Error& error) {
        error.AddTailDetailError(u"no drawing");
        error.HandleErrors();
    }
    // Stores a drawing into an archive sized for it.
    static void StoreDrawing(const W_Drawing& drawing, W_Archive& output, W_Error& error) {
        // The size is fixed before writing, so GetArchiveSize has to agree with what
        // StoreToArchive writes. The position is set to 0 so that storing starts at the beginning
        // of the archive.
        output.SetSize(drawing.GetArchiveSize());
        output.SetPosition(0);
        drawing.StoreToArchive(error, output);
    }

    W_FontInfo font_;
    W_DrawingBrush brush_;
    // The top is the innermost open group. Pushes and pops must pair up, or later elements land in
    // the wrong group.
    W_DrawingGroupStack groupStack_;
    size_t hatchingCopiesLeft_ = kMaxHatchingCopies;
    bool hatchingLimitReported_ = false;

  private:
    static W_LStringW ToW(const W_LStringA& text) { return text.ToW(); }
    // Overload for wide text: it returns a reference to its argument and so saves a copy, but the
    // result must not outlive that argument.
    static const W_LStringW& ToW(const W_LStringW& text) { return text; }
};
