// The objects of a drawing: lines, rectangles, circles, arcs, polylines, texts, dimensionings and groups.
// Objects are shared-owned (a part drawing may refer to elements of a main drawing). Groups may nest as deep
// as their input says, so nothing here recurses over the nesting: copying, releasing and walking a group
// use explicit stacks. Objects made in an arena (W_DrawingArena) keep it alive; a group made there keeps its
// member lists there too.
#pragma once

#include <cstdint>
#include <memory>
#include <memory_resource>
#include <vector>

#include "wrl/WArchive.h"
#include "wrl/WString.h"
#include "wui/WDrawingArena.h"
#include "wui/WDrawingTypes.h"

class W_Picture;
class W_DrawingGroupBase;

enum class W_DrawingObjectType : uint8_t {
    Line = 1,
    Rectangle = 2,
    Circle = 3,
    Arc = 4,
    PolyLine = 5,
    Text = 6,
    Dimensioning = 7,
    Group = 8,
    DimensioningGroup = 9,
};

// Arc and circle direction: counter-clockwise runs toward growing angles, clockwise toward falling ones.
enum AT_ArcDirection : int { AD_COUNTERCLOCKWISE = 0, AD_CLOCKWISE = 1 };

class IDrawingObject {
  public:
    virtual ~IDrawingObject() = default;
    virtual W_DrawingObjectType GetType() const = 0;
    bool IsGroup() const {
        const W_DrawingObjectType type = GetType();
        return type == W_DrawingObjectType::Group || type == W_DrawingObjectType::DimensioningGroup;
    }
    // A new, independent copy (a group is copied with everything it holds), on the heap or in an arena;
    // the arena form throws std::bad_alloc when the heap fails.
    virtual std::unique_ptr<IDrawingObject> CreateCopy() const = 0;
    virtual std::shared_ptr<IDrawingObject> CreateCopyIn(W_DrawingArena& arena) const = 0;

    // Leaf operations; a group's own part only (its members are walked by the callers).
    virtual void Move(int dx, int dy) = 0;
    // Widens `bounds` by the object's extent; `any` tells whether bounds already hold something.
    virtual void ExtendBounds(W_Rect& bounds, bool& any) const = 0;
    virtual void StoreFields(W_Archive& archive) const = 0;
    virtual bool LoadFields(W_Archive& archive) = 0;
};

using W_DrawingObjectPtr = std::shared_ptr<IDrawingObject>;
using W_DrawingObjectVector = std::pmr::vector<W_DrawingObjectPtr>;

// An ordered list of shared drawing objects, its storage on the heap or in an arena. Releasing it never
// recurses over nested groups.
class W_DrawingObjectList {
  public:
    W_DrawingObjectList() : items_(std::pmr::new_delete_resource()) {}
    explicit W_DrawingObjectList(std::pmr::memory_resource* storage) : items_(storage) {}
    W_DrawingObjectList(const W_DrawingObjectList&) = delete;
    W_DrawingObjectList& operator=(const W_DrawingObjectList&) = delete;
    W_DrawingObjectList(W_DrawingObjectList&& other) noexcept = default;
    W_DrawingObjectList& operator=(W_DrawingObjectList&& other) noexcept;
    ~W_DrawingObjectList() { RemoveAll(); }

    // Takes the object (null is ignored). Room for a few comes at once: most groups hold a handful.
    void AddTail(W_DrawingObjectPtr object) {
        if (!object) return;
        if (items_.capacity() == 0) items_.reserve(4);
        items_.push_back(std::move(object));
    }
    void AddTail(IDrawingObject* object) { AddTail(W_DrawingObjectPtr(object)); }
    int GetCount() const { return static_cast<int>(items_.size()); }
    bool IsEmpty() const { return items_.empty(); }
    IDrawingObject* GetAt(int index) const { return items_.at(index).get(); }
    const W_DrawingObjectPtr& GetShared(int index) const { return items_.at(index); }
    void RemoveAt(int index) { items_.erase(items_.begin() + index); }
    void RemoveAll();
    W_DrawingObjectVector& Items() { return items_; }
    const W_DrawingObjectVector& Items() const { return items_; }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

  private:
    W_DrawingObjectVector items_;
};

// Releases the objects without recursion: groups whose last owner this is give up their members first.
void W_ReleaseDrawingObjects(W_DrawingObjectVector& objects);

// The copies of a leaf object: on the heap and in an arena.
template <class Derived>
class W_DrawingLeaf : public IDrawingObject {
  public:
    std::unique_ptr<IDrawingObject> CreateCopy() const override {
        return std::make_unique<Derived>(static_cast<const Derived&>(*this));
    }
    std::shared_ptr<IDrawingObject> CreateCopyIn(W_DrawingArena& arena) const override {
        return W_MakeInArena<Derived>(arena, static_cast<const Derived&>(*this));
    }
};

class W_DrawingLine : public W_DrawingLeaf<W_DrawingLine> {
  public:
    W_DrawingLine() = default;
    W_DrawingLine(int x1, int y1, int x2, int y2, const W_DrawingPen& pen)
        : p1_(x1, y1), p2_(x2, y2), pen_(pen) {}
    W_DrawingObjectType GetType() const override { return W_DrawingObjectType::Line; }
    void Move(int dx, int dy) override;
    void ExtendBounds(W_Rect& bounds, bool& any) const override;
    void StoreFields(W_Archive& archive) const override;
    bool LoadFields(W_Archive& archive) override;

    const W_Point& GetStart() const { return p1_; }
    const W_Point& GetEnd() const { return p2_; }
    const W_DrawingPen& GetPen() const { return pen_; }

  private:
    W_Point p1_, p2_;
    W_DrawingPen pen_;
};

class W_DrawingRectangle : public W_DrawingLeaf<W_DrawingRectangle> {
  public:
    W_DrawingRectangle() = default;
    W_DrawingRectangle(int x, int y, int width, int height, const W_DrawingPen& pen,
                       const W_DrawingBrush& brush)
        : x_(x), y_(y), w_(width), h_(height), pen_(pen), brush_(brush) {}
    W_DrawingObjectType GetType() const override { return W_DrawingObjectType::Rectangle; }
    void Move(int dx, int dy) override;
    void ExtendBounds(W_Rect& bounds, bool& any) const override;
    void StoreFields(W_Archive& archive) const override;
    bool LoadFields(W_Archive& archive) override;

    int GetX() const { return x_; }
    int GetY() const { return y_; }
    int GetWidth() const { return w_; }
    int GetHeight() const { return h_; }
    const W_DrawingPen& GetPen() const { return pen_; }
    const W_DrawingBrush& GetBrush() const { return brush_; }

  private:
    int x_ = 0, y_ = 0, w_ = 0, h_ = 0;
    W_DrawingPen pen_;
    W_DrawingBrush brush_;
};

class W_DrawingCircle : public W_DrawingLeaf<W_DrawingCircle> {
  public:
    W_DrawingCircle() = default;
    W_DrawingCircle(int cx, int cy, int radius, const W_DrawingPen& pen, const W_DrawingBrush& brush,
                    AT_ArcDirection direction)
        : cx_(cx), cy_(cy), r_(radius), pen_(pen), brush_(brush), dir_(direction) {}
    W_DrawingObjectType GetType() const override { return W_DrawingObjectType::Circle; }
    void Move(int dx, int dy) override;
    void ExtendBounds(W_Rect& bounds, bool& any) const override;
    void StoreFields(W_Archive& archive) const override;
    bool LoadFields(W_Archive& archive) override;

    int GetCenterX() const { return cx_; }
    int GetCenterY() const { return cy_; }
    int GetRadius() const { return r_; }
    AT_ArcDirection GetDirection() const { return dir_; }
    const W_DrawingPen& GetPen() const { return pen_; }
    const W_DrawingBrush& GetBrush() const { return brush_; }

  private:
    int cx_ = 0, cy_ = 0, r_ = 0;
    W_DrawingPen pen_;
    W_DrawingBrush brush_;
    AT_ArcDirection dir_ = AD_COUNTERCLOCKWISE;
};

// A circular arc from the start to the end angle (radians) in the given direction. The points of a point
// at angle a are (cx + r cos a, cy + r sin a). The arc parameter is the largest distance allowed between
// the arc and the chords of its polygon, in drawing units; 0, negative or not finite mean one unit.
class W_DrawingArc : public W_DrawingLeaf<W_DrawingArc> {
  public:
    // The polygon of an arc never has more than this many points.
    static constexpr int kMaxPolygonPoints = 1025;

    W_DrawingArc() = default;
    W_DrawingArc(int cx, int cy, int radius, double startRadians, double endRadians,
                 AT_ArcDirection direction, double arcParameter, const W_DrawingPen& pen)
        : cx_(cx),
          cy_(cy),
          r_(radius),
          start_(startRadians),
          end_(endRadians),
          dir_(direction),
          param_(arcParameter),
          pen_(pen) {}
    W_DrawingObjectType GetType() const override { return W_DrawingObjectType::Arc; }
    void Move(int dx, int dy) override;
    void ExtendBounds(W_Rect& bounds, bool& any) const override;
    void StoreFields(W_Archive& archive) const override;
    bool LoadFields(W_Archive& archive) override;

    static double DegToRad(double degrees);
    // Appends the points of the arc, its first and last point included, to `points`. Equal start and end
    // angles give the full circle; a radius of 0 or less gives the centre alone. Not finite angles count
    // as 0. At most kMaxPolygonPoints points are appended.
    static void BuildPolygon(int cx, int cy, int radius, double startRadians, double endRadians,
                             AT_ArcDirection direction, double arcParameter, W_PointArray& points);
    void GetPolygon(W_PointArray& points) const {
        BuildPolygon(cx_, cy_, r_, start_, end_, dir_, param_, points);
    }

    int GetCenterX() const { return cx_; }
    int GetCenterY() const { return cy_; }
    int GetRadius() const { return r_; }
    double GetStartAngle() const { return start_; }
    double GetEndAngle() const { return end_; }
    AT_ArcDirection GetDirection() const { return dir_; }
    double GetArcParameter() const { return param_; }
    const W_DrawingPen& GetPen() const { return pen_; }

  private:
    int cx_ = 0, cy_ = 0, r_ = 0;
    double start_ = 0, end_ = 0;
    AT_ArcDirection dir_ = AD_COUNTERCLOCKWISE;
    double param_ = 0;
    W_DrawingPen pen_;
};

class W_DrawingPolyLine : public W_DrawingLeaf<W_DrawingPolyLine> {
  public:
    W_DrawingPolyLine() = default;
    explicit W_DrawingPolyLine(const W_DrawingPen& pen) : pen_(pen) {}
    W_DrawingObjectType GetType() const override { return W_DrawingObjectType::PolyLine; }
    void Move(int dx, int dy) override;
    void ExtendBounds(W_Rect& bounds, bool& any) const override;
    void StoreFields(W_Archive& archive) const override;
    bool LoadFields(W_Archive& archive) override;

    W_PointArray& GetPoints() { return points_; }
    const W_PointArray& GetPoints() const { return points_; }
    void AddTail(const W_Point& point) { points_.AddTail(point); }
    const W_DrawingPen& GetPen() const { return pen_; }

  private:
    W_DrawingPen pen_;
    W_PointArray points_;
};

// A text at a point; alignment 0 is left (horizontal) and the base line (vertical).
class W_DrawingText : public W_DrawingLeaf<W_DrawingText> {
  public:
    W_DrawingText() = default;
    W_DrawingText(const W_LStringW& text, int x, int y, int alignment, int verticalAlignment,
                  const W_FontInfo& font)
        : text_(text), x_(x), y_(y), align_(alignment), valign_(verticalAlignment), font_(font) {}
    W_DrawingObjectType GetType() const override { return W_DrawingObjectType::Text; }
    void Move(int dx, int dy) override;
    void ExtendBounds(W_Rect& bounds, bool& any) const override;
    void StoreFields(W_Archive& archive) const override;
    bool LoadFields(W_Archive& archive) override;

    const W_LStringW& GetText() const { return text_; }
    int GetX() const { return x_; }
    int GetY() const { return y_; }
    int GetAlignment() const { return align_; }
    int GetVerticalAlignment() const { return valign_; }
    const W_FontInfo& GetFont() const { return font_; }

  private:
    W_LStringW text_;
    int x_ = 0, y_ = 0;
    int align_ = 0, valign_ = 0;
    W_FontInfo font_;
};

// A dimension beside the drawing's outline: on a side (left, top, right, bottom), from `start` along that
// side over `length`, on a level counted outward from the outline (1 nearest), with its text.
class W_DrawingDimensioning : public W_DrawingLeaf<W_DrawingDimensioning> {
  public:
    enum Position : int { posLeft = 0, posTop = 1, posRight = 2, posBottom = 3 };
    W_DrawingDimensioning() = default;
    W_DrawingDimensioning(int position, int start, int length, uint8_t level, uint8_t variant,
                          const W_LStringW& text)
        : pos_(position), start_(start), length_(length), level_(level), variant_(variant), text_(text) {}
    W_DrawingObjectType GetType() const override { return W_DrawingObjectType::Dimensioning; }
    void Move(int dx, int dy) override;
    // A dimensioning has no extent of its own: it is laid out beside the others.
    void ExtendBounds(W_Rect&, bool&) const override {}
    void StoreFields(W_Archive& archive) const override;
    bool LoadFields(W_Archive& archive) override;

    int GetPosition() const { return pos_; }
    bool IsVertical() const { return pos_ == posLeft || pos_ == posRight; }
    int GetStart() const { return start_; }
    int GetLength() const { return length_; }
    uint8_t GetLevel() const { return level_; }
    uint8_t GetVariant() const { return variant_; }
    const W_LStringW& GetText() const { return text_; }

  private:
    int pos_ = posLeft;
    int start_ = 0, length_ = 0;
    uint8_t level_ = 0, variant_ = 0;
    W_LStringW text_;
};

// A text that lives as long as the program (the name a builder gives every group of one type): groups
// that carry it share it instead of holding a copy each.
struct W_StaticText {
    const W_LStringW& text;
};

// The common part of groups: members, a clipping path (the outline of a fill), pen and brush (public, set
// directly), a name, the visibility flag, the low-detail flag and an optional fill picture. `storage` holds
// the member lists (an arena for a group made in one).
class W_DrawingGroupBase : public IDrawingObject {
  public:
    W_DrawingGroupBase(const W_LStringW& name, bool visible, std::pmr::memory_resource* storage);
    W_DrawingGroupBase(W_StaticText name, bool visible, std::pmr::memory_resource* storage);
    ~W_DrawingGroupBase() override;
    W_DrawingGroupBase(const W_DrawingGroupBase&) = delete;
    W_DrawingGroupBase& operator=(const W_DrawingGroupBase&) = delete;

    std::unique_ptr<IDrawingObject> CreateCopy() const override;
    std::shared_ptr<IDrawingObject> CreateCopyIn(W_DrawingArena& arena) const override;
    void Move(int, int) override {}
    void ExtendBounds(W_Rect&, bool&) const override {}
    void StoreFields(W_Archive& archive) const override;
    bool LoadFields(W_Archive& archive) override;

    void AddTail(W_DrawingObjectPtr object) { objects_.AddTail(std::move(object)); }
    void AddTail(IDrawingObject* object) { objects_.AddTail(object); }
    W_DrawingObjectList& GetObjects() { return objects_; }
    const W_DrawingObjectList& GetObjects() const { return objects_; }
    W_DrawingObjectList& GetClippingPathForChange() { return clip_; }
    const W_DrawingObjectList& GetClippingPath() const { return clip_; }

    const W_LStringW& GetName() const { return *name_; }
    bool IsVisible() const { return visible_; }
    void SetIgnoreInLowDetailMode(bool ignore) { lowDetailIgnore_ = ignore; }
    bool IsIgnoreInLowDetailMode() const { return lowDetailIgnore_; }

    // The fill picture: the group takes it; a later one replaces (and deletes) the earlier one.
    void SetFillPicture(std::unique_ptr<W_Picture> picture);
    const W_Picture* GetFillPicture() const { return picture_.get(); }

    // Does the group hold nothing to show (no member and no picture)?
    bool IsEmptyGroup() const;

    W_DrawingPen pen;
    W_DrawingBrush brush;

  protected:
    // A copy of the group's own fields without its members, on the heap or in an arena.
    virtual std::unique_ptr<W_DrawingGroupBase> CreateShallowCopy() const = 0;
    virtual std::shared_ptr<W_DrawingGroupBase> CreateShallowCopyIn(W_DrawingArena& arena) const = 0;
    void CopyOwnFieldsTo(W_DrawingGroupBase& target) const;

  private:
    // Copies the members below this group into `root`, a shallow copy of it, with an explicit stack.
    void CopyMembersInto(W_DrawingGroupBase& root, W_DrawingArena* arena) const;

    W_LStringW ownName_;
    const W_LStringW* name_;  // ownName_ or a static text
    bool visible_ = true;
    bool lowDetailIgnore_ = false;
    std::unique_ptr<W_Picture> picture_;
    W_DrawingObjectList objects_;
    W_DrawingObjectList clip_;
};

class W_DrawingGroup : public W_DrawingGroupBase {
  public:
    W_DrawingGroup(const W_LStringW& name, bool visible,
                   std::pmr::memory_resource* storage = std::pmr::new_delete_resource())
        : W_DrawingGroupBase(name, visible, storage) {}
    W_DrawingGroup(W_StaticText name, bool visible,
                   std::pmr::memory_resource* storage = std::pmr::new_delete_resource())
        : W_DrawingGroupBase(name, visible, storage) {}
    W_DrawingObjectType GetType() const override { return W_DrawingObjectType::Group; }

  protected:
    std::unique_ptr<W_DrawingGroupBase> CreateShallowCopy() const override;
    std::shared_ptr<W_DrawingGroupBase> CreateShallowCopyIn(W_DrawingArena& arena) const override;
};

// A group of dimensionings, shown when its mask is at most the drawing's dimensioning level.
class W_DrawingDimensioningGroup : public W_DrawingGroupBase {
  public:
    W_DrawingDimensioningGroup(uint8_t mask, const W_LStringW& name, bool visible,
                               std::pmr::memory_resource* storage = std::pmr::new_delete_resource())
        : W_DrawingGroupBase(name, visible, storage), mask_(mask) {}
    W_DrawingDimensioningGroup(uint8_t mask, W_StaticText name, bool visible,
                               std::pmr::memory_resource* storage = std::pmr::new_delete_resource())
        : W_DrawingGroupBase(name, visible, storage), mask_(mask) {}
    W_DrawingObjectType GetType() const override { return W_DrawingObjectType::DimensioningGroup; }
    void StoreFields(W_Archive& archive) const override;
    bool LoadFields(W_Archive& archive) override;
    uint8_t GetMask() const { return mask_; }

  protected:
    std::unique_ptr<W_DrawingGroupBase> CreateShallowCopy() const override;
    std::shared_ptr<W_DrawingGroupBase> CreateShallowCopyIn(W_DrawingArena& arena) const override;

  private:
    uint8_t mask_ = 0xFF;
};

// The groups being filled, the innermost on top. Popping an empty stack does nothing.
class W_DrawingGroupStack {
  public:
    bool IsEmpty() const { return groups_.empty(); }
    int GetCount() const { return static_cast<int>(groups_.size()); }
    W_DrawingGroupBase* Top() const { return groups_.empty() ? nullptr : groups_.back().get(); }
    // The group at `index` from the bottom (0) up.
    W_DrawingGroupBase* At(int index) const { return groups_.at(static_cast<size_t>(index)).get(); }
    void Push(std::shared_ptr<W_DrawingGroupBase> group) {
        if (group) groups_.push_back(std::move(group));
    }
    void Pop() {
        if (!groups_.empty()) groups_.pop_back();
    }
    void Clear() { groups_.clear(); }

  private:
    std::vector<std::shared_ptr<W_DrawingGroupBase>> groups_;
};

// Visits every object below `roots` in drawing order without recursion: `visit(object, depth)` before a
// group's members, `leave(group)` after them. A group's clipping path is not walked.
template <class Visit, class Leave>
void W_WalkDrawingObjects(const W_DrawingObjectList& roots, Visit&& visit, Leave&& leave) {
    struct Frame {
        const W_DrawingObjectList* list;
        const W_DrawingGroupBase* group;
        size_t next;
    };
    std::vector<Frame> stack;
    stack.push_back({&roots, nullptr, 0});
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next >= top.list->Items().size()) {
            const W_DrawingGroupBase* done = top.group;
            stack.pop_back();
            if (done) leave(*done);
            continue;
        }
        IDrawingObject* object = top.list->Items()[top.next++].get();
        visit(*object, static_cast<int>(stack.size()) - 1);
        if (object->IsGroup()) {
            auto* group = static_cast<const W_DrawingGroupBase*>(object);
            stack.push_back({&group->GetObjects(), group, 0});
        }
    }
}
