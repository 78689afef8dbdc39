// What the two drawing builders share: the hooks that turn decoded elements into drawing objects, the font,
// the brush and the stack of open drawing groups. `Base` is ISKODecoder or ISKODecoder_Unicode.
#pragma once

#include <algorithm>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

#include "sko/WSKORecords.h"
#include "wui/WDrawing.h"
#include "wui/WDrawingObjects.h"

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

    // A run that the heap cannot hold ends with false and a report into the caller's error object.
    bool DoDecode(const unsigned char* buffer, int length, W_Error& error, IWorkerThread* worker) override {
        bool ok = false;
        bool noMemory = false;
        try {
            ok = Base::DoDecode(buffer, length, error, worker);
        } catch (const std::bad_alloc&) {
            noMemory = true;
        }
        arena_ = nullptr;
        if (!noMemory) return ok;
        error.AddTailError(u"SKO drawing: no memory for the drawing's objects", 0);
        error.HandleErrors();
        return false;
    }

    bool DecodeGroupStart(const W_ColorValue& colour, const W_LStringW& name,
                          const GroupRecord* record) override {
        const W_LStringW* constant = SKO::GroupNameConstant(record->typ, Base::kUnicode);
        std::shared_ptr<W_DrawingGroupBase> group;
        if (SKO::IsDimensionGroup(record->typ))
            group = NewGroup<W_DrawingDimensioningGroup>(
                name, constant, SKO::DimensionGroupMask(record->typ, Base::kUnicode));
        else
            group = NewGroup<W_DrawingGroup>(name, constant);
        group->pen = W_DrawingPen(colour, 1, 1);
        group->brush = W_DrawingBrush(1);
        OpenGroup(std::move(group));
        return true;
    }
    bool DecodeGroupEnd(const GroupRecord*) override {
        CloseGroup();
        return true;
    }
    bool DecodeFuellungStart(const W_ColorValue& fillColour, const W_ColorValue& lineColour,
                             const W_LStringW& name, const FillRecord* record) override {
        OpenFill(fillColour, lineColour, name, record->typ, true);
        return true;
    }
    bool DecodeFuellungEnd(const FillRecord*) override {
        CloseGroup();
        return true;
    }
    // Outline elements that the hatchings of one run may copy in all. Each hatching start copies the outline
    // of the open fill, and a fill stays running across further starts, so without a bound a buffer of n
    // records could make about n*n/4 objects.
    static constexpr size_t kMaxHatchingCopies = 1000000;

    // A hatching repeats the outline of the fill it ends as its own clipping path and is placed beside it.
    bool DecodeSchraffurStart(const FillRecord* fill) override {
        if (!fill) return true;
        static const W_LStringW kHatchName(u"Schraffur");
        auto hatch = NewGroup<W_DrawingGroup>(kHatchName, &kHatchName);
        if (W_DrawingGroupBase* outline = groupStack_.Top()) {
            const size_t count = static_cast<size_t>(outline->GetClippingPath().GetCount());
            if (count <= hatchingCopiesLeft_) {
                hatchingCopiesLeft_ -= count;
                W_DrawingObjectList& clip = hatch->GetClippingPathForChange();
                clip.Items().reserve(count);
                for (const W_DrawingObjectPtr& element : outline->GetClippingPath())
                    clip.AddTail(Copy(*element));
            } else if (!hatchingLimitReported_) {
                hatchingLimitReported_ = true;
                W_Error report;
                report.AddTailDetailError(
                    u"hatching outlines beyond the limit of the drawing are not copied");
                WGetActiveErrorHandler().ReportError(report);
            }
        }
        if (!this->DecodeFuellungEnd(fill)) return false;
        hatch->brush = W_DrawingBrush(1);
        OpenGroup(std::move(hatch));
        return true;
    }
    bool DecodeSchraffurEnd(const FillRecord* fill) override {
        if (fill) CloseGroup();
        return true;
    }

    bool DecodeDrawActionLine(int x1, int y1, int x2, int y2, const W_DrawingPen& pen, bool inFill) override {
        AddDrawingElement(New<W_DrawingLine>(x1, y1, x2, y2, pen), inFill);
        return true;
    }
    bool DecodeDrawActionRect(int x, int y, int width, int height, const W_DrawingPen& pen,
                              bool inFill) override {
        AddDrawingElement(New<W_DrawingRectangle>(x, y, width, height, pen, brush_), inFill);
        return true;
    }
    bool DecodeDrawActionKreis(int cx, int cy, int radius, AT_ArcDirection direction, const W_DrawingPen& pen,
                               bool inFill) override {
        AddDrawingElement(New<W_DrawingCircle>(cx, cy, radius, pen, brush_, direction), inFill);
        return true;
    }
    bool DecodeDrawActionBogen(int cx, int cy, int radius, double startDegrees, double endDegrees,
                               AT_ArcDirection direction, const W_Point&, const W_Point&, double arcParameter,
                               const W_PointArray&, const W_DrawingPen& pen, bool inFill) override {
        AddDrawingElement(New<W_DrawingArc>(cx, cy, radius, W_DrawingArc::DegToRad(startDegrees),
                                            W_DrawingArc::DegToRad(endDegrees), direction, arcParameter, pen),
                          inFill);
        return true;
    }
    bool DecodeDrawActionDreieck(int x1, int y1, int x2, int y2, int x3, int y3, const W_DrawingPen& pen,
                                 bool inFill) override {
        auto outline = New<W_DrawingPolyLine>(pen);
        outline->AddTail(W_Point(x1, y1));
        outline->AddTail(W_Point(x2, y2));
        outline->AddTail(W_Point(x3, y3));
        outline->AddTail(W_Point(x1, y1));
        AddDrawingElement(std::move(outline), inFill);
        return true;
    }
    bool DecodeDrawingDimensioning(AT_VermassungsPos position, int start, int length, int level, int variant,
                                   const TextType& text) override {
        int side = W_DrawingDimensioning::posRight;
        if (position == Base::VP_UNTEN)
            side = W_DrawingDimensioning::posBottom;
        else if (position == Base::VP_LINKS)
            side = W_DrawingDimensioning::posLeft;
        else if (position == Base::VP_OBEN)
            side = W_DrawingDimensioning::posTop;
        AddDrawingElement(New<W_DrawingDimensioning>(side, start, length, static_cast<uint8_t>(level),
                                                     static_cast<uint8_t>(variant), ToW(text)),
                          false);
        return true;
    }
    bool DecodeText(int x, int y, const TextType& text) override {
        AddDrawingElement(New<W_DrawingText>(ToW(text), x, y, 0, 0, font_), false);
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

    // The lists an element was appended to: a group's members, or the drawings outside any group (in the
    // Unicode builder a part drawing as well).
    struct Placement {
        W_DrawingObjectList* lists[2] = {nullptr, nullptr};
        void Add(W_DrawingObjectList& list) { lists[lists[0] ? 1 : 0] = &list; }
    };

    // Puts a new element where it belongs: into the innermost open group (a fill's outline both into its
    // clipping path and, as a copy, among its members), or, with no group open, where the builder says.
    virtual void AddDrawingElement(W_DrawingObjectPtr element, bool inFill) {
        Placement placement;
        Place(std::move(element), inFill, placement);
    }
    // (Elements travel by reference below: a shared pointer passed by value is stored in two halves and
    // read back whole, which the processor cannot forward.)
    // Appends an element placed outside any group and notes where it went.
    virtual void AddOutsideGroups(W_DrawingObjectPtr&& element, Placement& placement) = 0;

    // A new drawing object: during a run in the arena of the run's drawing, else (a hook called on its own)
    // on the heap. Throws std::bad_alloc when the heap fails.
    template <class T, class... Args>
    std::shared_ptr<T> New(Args&&... args) {
        if (arena_) return W_MakeInArena<T>(*arena_, std::forward<Args>(args)...);
        return std::make_shared<T>(std::forward<Args>(args)...);
    }
    // A new group named `name`, which shares the storage of `constant` when it is that name.
    template <class G, class... Args>
    std::shared_ptr<G> NewGroup(const W_LStringW& name, const W_LStringW* constant, Args... leading) {
        std::pmr::memory_resource* storage = arena_;
        if (!storage) storage = std::pmr::new_delete_resource();
        if (constant == &name) return New<G>(leading..., W_StaticText{name}, true, storage);
        return New<G>(leading..., name, true, storage);
    }
    // A copy of an element, made as New makes elements.
    W_DrawingObjectPtr Copy(const IDrawingObject& element) {
        if (arena_) return element.CreateCopyIn(*arena_);
        return W_DrawingObjectPtr(element.CreateCopy());
    }

    void OpenGroup(std::shared_ptr<W_DrawingGroupBase>&& group) {
        OpenGroupState& state = open_.emplace_back();
        try {
            Place(W_DrawingObjectPtr(group), false, state.placement);
            groupStack_.Push(std::move(group));
        } catch (...) {
            open_.pop_back();
            throw;
        }
    }
    // Closes the innermost group. One that holds nothing to show (or only groups that hold nothing) is noted,
    // to be removed from where it was put when the run finishes.
    void CloseGroup() {
        if (groupStack_.IsEmpty()) return;
        NoteIfEmpty(open_.size() - 1);
        groupStack_.Pop();
        open_.pop_back();
    }
    void OpenFill(const W_ColorValue& fillColour, const W_ColorValue& lineColour, const W_LStringW& name,
                  int fillType, bool withBrush) {
        auto group = NewGroup<W_DrawingGroup>(name, SKO::FillNameConstant(fillType, Base::kUnicode));
        if (fillType == 170) group->SetIgnoreInLowDetailMode(true);
        if (withBrush) group->brush = W_DrawingBrush(fillColour, 2);
        group->pen = W_DrawingPen(lineColour, 0, 1);
        OpenGroup(std::move(group));
    }
    // The start of every run: no group is open, the drawing takes level, flag and measure system, and its
    // arena the run's objects. Empty groups that the drawing holds now are removed when the run finishes.
    bool PrepareDrawing(W_Drawing& drawing) {
        ResetGroups();
        hatchingCopiesLeft_ = kMaxHatchingCopies;
        hatchingLimitReported_ = false;
        drawing.SetDefaultDimensioningLevel(
            SKO::DimensioningLevelForStyle(this->GetOptions().VermassungsStyle()));
        drawing.changed = false;
        switch (this->GetOptions().GetMeasureSystem()) {
            case 0:
                drawing.measureSystem = W_Drawing::msMetric;
                break;
            case 1:
                drawing.measureSystem = W_Drawing::msInch;
                break;
            default: {
                W_Error report;
                report.AddTailDetailError(u"unknown measure system");
                WGetActiveErrorHandler().ReportError(report);
                return false;
            }
        }
        arena_ = drawing.Arena();
        if (!arena_) throw std::bad_alloc();
        NotePruned(drawing);
        return true;
    }
    // Another drawing of the run whose empty groups from before the run are removed when it finishes.
    void NotePruned(W_Drawing& drawing) {
        if (!drawing.IsEmpty()) before_.push_back({&drawing, drawing.GetCount()});
    }
    // The end of a successful run: the empty groups of the run leave every list they were put into, the
    // groups still open included; so do empty groups among what the pruned drawings held before the run.
    void RemoveEmptyGroups() {
        for (size_t i = open_.size(); i-- > 0;)
            NoteIfEmpty(i);
        for (const Before& b : before_)
            b.drawing->RemoveEmptyObjectsBefore(b.count);
        // Noted groups come inner before outer, and within one list in the list's order.
        std::unordered_map<W_DrawingObjectList*, std::vector<const IDrawingObject*>> removals;
        auto compact = [&removals](W_DrawingObjectList& list) {
            auto found = removals.find(&list);
            if (found == removals.end()) return;
            RemoveFromList(list, found->second);
            removals.erase(found);
        };
        for (const Candidate& candidate : empty_) {
            compact(candidate.group->GetObjects());
            if (!candidate.group->IsEmptyGroup()) continue;  // a picture came after it closed
            for (W_DrawingObjectList* list : candidate.placement.lists) {
                if (list) removals[list].push_back(candidate.group);
            }
        }
        while (!removals.empty())
            compact(*removals.begin()->first);
        ResetGroups();
    }
    void ResetGroups() {
        groupStack_.Clear();
        open_.clear();
        empty_.clear();
        before_.clear();
    }

    static void ReportNoDrawing(W_Error& error) {
        error.AddTailDetailError(u"no drawing");
        error.HandleErrors();
    }
    // Stores a drawing into an archive sized for it.
    static void StoreDrawing(const W_Drawing& drawing, W_Archive& output, W_Error& error) {
        output.SetSize(drawing.GetArchiveSize());
        output.SetPosition(0);
        drawing.StoreToArchive(error, output);
    }

    W_FontInfo font_;
    W_DrawingBrush brush_;
    W_DrawingGroupStack groupStack_;
    size_t hatchingCopiesLeft_ = kMaxHatchingCopies;
    bool hatchingLimitReported_ = false;
    W_DrawingArena* arena_ = nullptr;  // the run's drawing's, during a run

  private:
    struct OpenGroupState {
        Placement placement;
        size_t emptyMembers = 0;  // members noted as empty
    };
    struct Candidate {
        W_DrawingGroupBase* group;
        Placement placement;
    };
    struct Before {
        W_Drawing* drawing;
        int count;
    };

    void Place(W_DrawingObjectPtr&& element, bool inFill, Placement& placement) {
        W_DrawingGroupBase* top = groupStack_.Top();
        if (!top) {
            AddOutsideGroups(std::move(element), placement);
        } else if (!inFill) {
            top->AddTail(std::move(element));
            placement.Add(top->GetObjects());
        } else {
            top->AddTail(Copy(*element));
            top->GetClippingPathForChange().AddTail(std::move(element));
        }
    }
    // Notes open group `index` when it holds nothing to show but groups already noted.
    void NoteIfEmpty(size_t index) {
        W_DrawingGroupBase* group = groupStack_.At(static_cast<int>(index));
        const OpenGroupState& state = open_[index];
        if (group->GetFillPicture() ||
            static_cast<size_t>(group->GetObjects().GetCount()) != state.emptyMembers)
            return;
        empty_.push_back({group, state.placement});
        if (index > 0) ++open_[index - 1].emptyMembers;
    }
    // Removes `removed`, which stand in the list in this order, from the list.
    static void RemoveFromList(W_DrawingObjectList& list, const std::vector<const IDrawingObject*>& removed) {
        W_DrawingObjectVector& items = list.Items();
        W_DrawingObjectVector released(std::pmr::new_delete_resource());
        size_t next = 0;
        size_t kept = 0;
        for (size_t k = 0; k < items.size(); ++k) {
            if (next < removed.size() && items[k].get() == removed[next]) {
                released.push_back(std::move(items[k]));
                ++next;
            } else {
                items[kept++] = std::move(items[k]);
            }
        }
        items.resize(kept);
        if (next < removed.size()) {
            // Out of order after all: the rest by search.
            std::vector<const IDrawingObject*> rest(removed.begin() + static_cast<std::ptrdiff_t>(next),
                                                    removed.end());
            std::sort(rest.begin(), rest.end());
            auto gone = [&rest](const W_DrawingObjectPtr& item) {
                return std::binary_search(rest.begin(), rest.end(), item.get());
            };
            for (W_DrawingObjectPtr& item : items) {
                if (gone(item)) released.push_back(std::move(item));
            }
            items.erase(std::remove(items.begin(), items.end(), nullptr), items.end());
        }
        W_ReleaseDrawingObjects(released);
    }

    std::vector<OpenGroupState> open_;  // beside groupStack_
    std::vector<Candidate> empty_;
    std::vector<Before> before_;

    static W_LStringW ToW(const W_LStringA& text) { return text.ToW(); }
    // Overload for wide text: it returns a reference to its argument and so saves a copy, but the
    // result must not outlive that argument.
    static const W_LStringW& ToW(const W_LStringW& text) { return text; }
};
