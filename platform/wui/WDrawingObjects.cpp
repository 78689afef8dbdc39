/*
 * Implements the drawing objects: moving, extent, archive fields, copying and release. Fixed-size
 * fields go through FieldsOut and FieldsIn in runs whose sizes and order must match between an
 * object's StoreFields and LoadFields, while strings and pictures go to the archive directly. A
 * group stores just its own fields; its two lists are left to the code that walks the tree.
 * Copying and releasing groups work through a pending vector instead of recursion, so deep nesting
 * does not use up the call stack. Moves saturate at the int range instead of wrapping.
 */
#include "wui/WDrawingObjects.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <numbers>

#include "wui/WPicture.h"

namespace {

// A double holds the sum of two ints exactly, so nothing overflows before the clamp: 2147483647 +
// 1 stays 2147483647.
int AddSat(int a, int b) {
    return W_ClampToInt(static_cast<double>(a) + static_cast<double>(b));
}

void MovePoint(W_Point& p, int dx, int dy) {
    p = W_Point(AddSat(p.X(), dx), AddSat(p.Y(), dy));
}

// The first point becomes a rectangle without extent, and later ones widen it. The caller must
// pass the same `any` along with the same `bounds`.
void Extend(W_Rect& bounds, bool& any, int x, int y) {
    if (!any) {
        bounds.SetCoords(x, y, x, y);
        any = true;
    } else {
        bounds.Include(x, y);
    }
}

// Bytes of the fields that several objects store.
constexpr size_t kColorBytes = 3;
// Three colour bytes and two 4-byte ints, width and style, make 11; a brush has one int and makes
// 7. These sums must follow what Pen() and Brush() write.
constexpr size_t kPenBytes = kColorBytes + 8;
constexpr size_t kBrushBytes = kColorBytes + 4;

// The fields of an object put down in room taken from the archive at once, `size` bytes at its cursor,
// instead of one store each. Fields past that room take more of it; Done() checks that the room was
// filled (what a miscounted writer leaves is zero).
class FieldsOut {
  public:
    // room_ points into the archive's own buffer, so nothing else may store to that archive until
    // this object is done: growth could move the buffer.
    FieldsOut(W_Archive& archive, size_t size)
        : archive_(archive), room_(archive.StoreRoom(size)), size_(size) {}
    FieldsOut(const FieldsOut&) = delete;
    FieldsOut& operator=(const FieldsOut&) = delete;
    ~FieldsOut() { assert(used_ == size_ && "fields room not filled"); }
    FieldsOut& Int(int32_t v) {
        W_LE::PutU32(At(4), static_cast<uint32_t>(v));
        return *this;
    }
    FieldsOut& Byte(uint8_t v) {
        *At(1) = v;
        return *this;
    }
    FieldsOut& Double(double v) {
        W_LE::PutF64(At(8), v);
        return *this;
    }
    FieldsOut& Color(const W_ColorValue& c) { return Byte(c.GetRed()).Byte(c.GetGreen()).Byte(c.GetBlue()); }
    FieldsOut& Pen(const W_DrawingPen& pen) {
        return Color(pen.GetColor()).Int(pen.GetWidth()).Int(pen.GetStyle());
    }
    FieldsOut& Brush(const W_DrawingBrush& brush) { return Color(brush.GetColor()).Int(brush.GetStyle()); }
    void Done() {
        // With asserts compiled out, a short writer still leaves defined bytes, and the run keeps
        // the length that was reserved.
        if (used_ < size_) std::memset(room_ + used_, 0, size_ - used_);
        assert(used_ == size_ && "fields room not filled");
        used_ = size_;
    }

  private:
    uint8_t* At(size_t count) {
        if (count > size_ - used_) {
            // More room right after what was taken before, wherever the archive's buffer now is.
            const size_t more = count - (size_ - used_);
            // The new bytes lie directly behind the old run, so stepping back by the old size
            // finds the start of the whole run. With size 10, 8 used and 4 wanted, 2 more are
            // taken, the size becomes 12 and the field begins at offset 8, across the seam.
            room_ = archive_.StoreRoom(more) - size_;
            size_ += more;
        }
        uint8_t* at = room_ + used_;
        used_ += count;
        return at;
    }

    W_Archive& archive_;
    uint8_t* room_;
    size_t size_;
    size_t used_ = 0;
};

// A run of fixed-size fields taken from the archive in one piece (false when it is not all there) and
// read in order.
class FieldsIn {
  public:
    // The same sizes as kPenBytes and kBrushBytes on the writing side; a change to one needs the
    // other.
    static constexpr size_t kColor = 3;
    static constexpr size_t kPen = kColor + 8;
    static constexpr size_t kBrush = kColor + 4;

    // Restarts reading at the front, so one FieldsIn can serve several runs. A run longer than the
    // buffer is refused before the archive is touched.
    bool Take(W_Archive& archive, size_t count) {
        used_ = 0;
        return count <= sizeof bytes_ && archive.LoadBytes(bytes_, count);
    }
    int32_t Int() { return W_LE::I32(At(4)); }
    uint8_t Byte() { return *At(1); }
    double Double() { return W_LE::F64(At(8)); }
    W_Point Point() {
        // Read into locals first, because C++ does not fix the order in which function arguments
        // are evaluated; reading inside the call could swap x and y. Color, Pen and Brush do the
        // same.
        const int x = Int();
        const int y = Int();
        return W_Point(x, y);
    }
    W_ColorValue Color() {
        const uint8_t r = Byte();
        const uint8_t g = Byte();
        const uint8_t b = Byte();
        return W_ColorValue(r, g, b);
    }
    W_DrawingPen Pen() {
        const W_ColorValue c = Color();
        const int32_t width = Int();
        const int32_t style = Int();
        return W_DrawingPen(c, width, style);
    }
    W_DrawingBrush Brush() {
        const W_ColorValue c = Color();
        const int32_t style = Int();
        return W_DrawingBrush(c, style);
    }
    // Every nonzero byte reads as clockwise, so a damaged byte cannot produce a value outside the
    // two directions.
    AT_ArcDirection Direction() { return Byte() ? AD_CLOCKWISE : AD_COUNTERCLOCKWISE; }

  private:
    // No bounds check here: the reads after a Take must not add up to more than its count.
    const uint8_t* At(size_t count) {
        const uint8_t* at = bytes_ + used_;
        used_ += count;
        return at;
    }

    uint8_t bytes_[64];
    size_t used_ = 0;
};

// fmod of an infinity is NaN, which would spread into every point of an arc, so such angles become
// 0.
double Finite(double v) {
    return std::isfinite(v) ? v : 0.0;
}

// W_ClampToInt(std::round(v)) without the library call: inside the int range the fraction v - trunc(v) is
// exact, and halves round away from zero.
int RoundToInt(double v) {
    // Written as a negated range so that NaN, which fails both comparisons, also takes the library
    // path. Inside the range the cast to int64_t is well defined.
    if (!(v > -2147483649.0 && v < 2147483648.0)) return W_ClampToInt(std::round(v));
    int64_t whole = static_cast<int64_t>(v);
    // The cast cuts toward zero: 2.5 gives 2 and fraction 0.5, so 3; -2.5 gives -2 and -0.5, so
    // -3.
    const double fraction = v - static_cast<double>(whole);
    if (fraction >= 0.5)
        ++whole;
    else if (fraction <= -0.5)
        --whole;
    // The range reaches just past the ints, so rounding can step outside: 2147483647.6 becomes
    // 2147483648 and is clamped back.
    return W_ClampToInt(static_cast<double>(whole));
}

}  // namespace

W_DrawingObjectList& W_DrawingObjectList::operator=(W_DrawingObjectList&& other) noexcept {
    // Without this test, assigning a list to itself would release its objects first.
    if (this != &other) {
        RemoveAll();
        items_ = std::move(other.items_);
        // A pmr vector keeps its own memory resource on move assignment. If the two differ, the
        // elements are moved one by one and emptied pointers stay behind in `other`.
        other.items_.clear();
    }
    return *this;
}

void W_DrawingObjectList::RemoveAll() {
    W_ReleaseDrawingObjects(items_);
}

void W_ReleaseDrawingObjects(W_DrawingObjectVector& objects) {
    // The objects waiting for release are held on the heap: storage in an arena could outlive the arena,
    // which the last of these objects may take with it.
    W_DrawingObjectVector pending(std::pmr::new_delete_resource());
    // Swapping pmr vectors is defined only for equal allocators; a list in an arena has its
    // pointers moved over one by one.
    if (objects.get_allocator() == pending.get_allocator()) {
        pending.swap(objects);
    } else {
        pending.reserve(objects.size());
        for (W_DrawingObjectPtr& object : objects)
            pending.push_back(std::move(object));
    }
    objects.clear();
    // Only groups whose last owner this is wait on the stack; everything else goes where it stands.
    auto lastOwnedGroup = [](const W_DrawingObjectPtr& object) {
        return object && object.use_count() == 1 && object->IsGroup();
    };
    while (!pending.empty()) {
        W_DrawingObjectPtr object = std::move(pending.back());
        pending.pop_back();
        // Leaving the iteration destroys `object`, which releases this reference.
        if (!lastOwnedGroup(object)) continue;
        auto* group = static_cast<W_DrawingGroupBase*>(object.get());
        for (auto* list : {&group->GetObjects().Items(), &group->GetClippingPathForChange().Items()}) {
            for (auto& member : *list) {
                // Groups that would die with this list are moved to `pending`; the clear below
                // drops the rest. The group's own destructor then finds empty lists and has
                // nothing to recurse into, however deep the tree was.
                if (lastOwnedGroup(member)) pending.push_back(std::move(member));
            }
            list->clear();
        }
    }
}

// Line.
void W_DrawingLine::Move(int dx, int dy) {
    MovePoint(p1_, dx, dy);
    MovePoint(p2_, dx, dy);
}
void W_DrawingLine::ExtendBounds(W_Rect& bounds, bool& any) const {
    Extend(bounds, any, p1_.X(), p1_.Y());
    Extend(bounds, any, p2_.X(), p2_.Y());
}
void W_DrawingLine::StoreFields(W_Archive& a) const {
    // Four 4-byte coordinates and the 11-byte pen make 27 bytes, which LoadFields takes in the
    // same order.
    FieldsOut(a, 16 + kPenBytes).Int(p1_.X()).Int(p1_.Y()).Int(p2_.X()).Int(p2_.Y()).Pen(pen_).Done();
}
bool W_DrawingLine::LoadFields(W_Archive& a) {
    FieldsIn in;
    if (!in.Take(a, 16 + FieldsIn::kPen)) return false;
    p1_ = in.Point();
    p2_ = in.Point();
    pen_ = in.Pen();
    return true;
}

// Rectangle.
void W_DrawingRectangle::Move(int dx, int dy) {
    x_ = AddSat(x_, dx);
    y_ = AddSat(y_, dy);
}
void W_DrawingRectangle::ExtendBounds(W_Rect& bounds, bool& any) const {
    Extend(bounds, any, x_, y_);
    // The opposite corner is a point like any other, so a negative width or height still gives a
    // proper extent.
    Extend(bounds, any, AddSat(x_, w_), AddSat(y_, h_));
}
void W_DrawingRectangle::StoreFields(W_Archive& a) const {
    FieldsOut(a, 16 + kPenBytes + kBrushBytes).Int(x_).Int(y_).Int(w_).Int(h_).Pen(pen_).Brush(brush_).Done();
}
bool W_DrawingRectangle::LoadFields(W_Archive& a) {
    FieldsIn in;
    if (!in.Take(a, 16 + FieldsIn::kPen + FieldsIn::kBrush)) return false;
    x_ = in.Int();
    y_ = in.Int();
    w_ = in.Int();
    h_ = in.Int();
    pen_ = in.Pen();
    brush_ = in.Brush();
    return true;
}

// Circle.
void W_DrawingCircle::Move(int dx, int dy) {
    cx_ = AddSat(cx_, dx);
    cy_ = AddSat(cy_, dy);
}
void W_DrawingCircle::ExtendBounds(W_Rect& bounds, bool& any) const {
    // A negative radius counts as 0, which leaves the centre as the extent and makes the negation
    // below safe from overflow.
    int r = r_ < 0 ? 0 : r_;
    Extend(bounds, any, AddSat(cx_, -r), AddSat(cy_, -r));
    Extend(bounds, any, AddSat(cx_, r), AddSat(cy_, r));
}
void W_DrawingCircle::StoreFields(W_Archive& a) const {
    FieldsOut(a, 12 + kPenBytes + kBrushBytes + 1)
        .Int(cx_)
        .Int(cy_)
        .Int(r_)
        .Pen(pen_)
        .Brush(brush_)
        .Byte(static_cast<uint8_t>(dir_))
        .Done();
}
bool W_DrawingCircle::LoadFields(W_Archive& a) {
    FieldsIn in;
    if (!in.Take(a, 12 + FieldsIn::kPen + FieldsIn::kBrush + 1)) return false;
    cx_ = in.Int();
    cy_ = in.Int();
    r_ = in.Int();
    pen_ = in.Pen();
    brush_ = in.Brush();
    dir_ = in.Direction();
    return true;
}

// Arc.
double W_DrawingArc::DegToRad(double degrees) {
    return degrees * std::numbers::pi / 180.0;
}

// Appends the arc's points to whatever `points` already holds. Angles are in radians, and
// direction decides which way round from start to end the arc runs.
void W_DrawingArc::BuildPolygon(int cx, int cy, int radius, double startRadians, double endRadians,
                                AT_ArcDirection direction, double arcParameter, W_PointArray& points) {
    // Without a radius the arc shrinks to its centre, and the division by r further down is
    // avoided.
    if (radius <= 0) {
        points.AddTail(W_Point(cx, cy));
        return;
    }
    const double twoPi = 2.0 * std::numbers::pi;
    double start = std::fmod(Finite(startRadians), twoPi);
    double end = std::fmod(Finite(endRadians), twoPi);
    double sweep = direction == AD_CLOCKWISE ? start - end : end - start;
    sweep = std::fmod(sweep, twoPi);
    // fmod leaves the sweep between -2π and 2π, so one turn added is enough. Counterclockwise from
    // 3π/2 to π/2 gives -π, hence π. Equal angles give 0, hence a full circle.
    if (sweep <= 0.0) sweep += twoPi;
    if (direction == AD_CLOCKWISE) sweep = -sweep;

    double tolerance = std::isfinite(arcParameter) && arcParameter > 0.0 ? arcParameter : 1.0;
    double r = static_cast<double>(radius);
    // The limit stands when the step comes out as 0, as for a tolerance tiny against the radius.
    double segments = kMaxPolygonPoints - 1;
    if (tolerance < r) {
        // The widest angle whose chord stays within the tolerance of the curve. Radius 100 and
        // tolerance 1 give a step of about 0.283, so a full circle takes 23 segments.
        double step = 2.0 * std::acos(1.0 - tolerance / r);
        if (step > 0.0) segments = std::ceil(std::fabs(sweep) / step);
    } else {
        // A tolerance as large as the radius would allow almost anything, so the arc falls back to
        // quarter turns: 4 segments for a full circle.
        segments = std::ceil(std::fabs(sweep) / (std::numbers::pi / 2.0));
    }
    // The negated test also catches NaN. Both limits must be applied before the cast to int.
    if (!(segments >= 1.0)) segments = 1.0;
    if (segments > kMaxPolygonPoints - 1) segments = kMaxPolygonPoints - 1;
    int count = static_cast<int>(segments);
    points.Points().reserve(points.Points().size() + static_cast<size_t>(count) + 1);
    for (int i = 0; i <= count; ++i) {
        // Each angle is computed from i rather than summed up, so rounding errors do not build up.
        // The loop includes `count`, so both ends of the arc are points.
        double a = start + sweep * i / count;
        points.AddTail(W_Point(RoundToInt(cx + r * std::cos(a)), RoundToInt(cy + r * std::sin(a))));
    }
}

void W_DrawingArc::Move(int dx, int dy) {
    cx_ = AddSat(cx_, dx);
    cy_ = AddSat(cy_, dy);
}
void W_DrawingArc::ExtendBounds(W_Rect& bounds, bool& any) const {
    // Measured on the polygon, so that a short arc does not claim the extent of its full circle.
    W_PointArray polygon;
    GetPolygon(polygon);
    for (const W_Point& p : polygon)
        Extend(bounds, any, p.X(), p.Y());
}
void W_DrawingArc::StoreFields(W_Archive& a) const {
    FieldsOut(a, 12 + 16 + 1 + 8 + kPenBytes)
        .Int(cx_)
        .Int(cy_)
        .Int(r_)
        .Double(start_)
        .Double(end_)
        .Byte(static_cast<uint8_t>(dir_))
        .Double(param_)
        .Pen(pen_)
        .Done();
}
bool W_DrawingArc::LoadFields(W_Archive& a) {
    FieldsIn in;
    if (!in.Take(a, 12 + 16 + 1 + 8 + FieldsIn::kPen)) return false;
    cx_ = in.Int();
    cy_ = in.Int();
    r_ = in.Int();
    // Angles and the arc parameter are taken as they come, even NaN or infinite; BuildPolygon
    // replaces such values when it uses them.
    start_ = in.Double();
    end_ = in.Double();
    dir_ = in.Direction();
    param_ = in.Double();
    pen_ = in.Pen();
    return true;
}

// Polyline.
void W_DrawingPolyLine::Move(int dx, int dy) {
    for (W_Point& p : points_.Points())
        MovePoint(p, dx, dy);
}
void W_DrawingPolyLine::ExtendBounds(W_Rect& bounds, bool& any) const {
    for (const W_Point& p : points_)
        Extend(bounds, any, p.X(), p.Y());
}
void W_DrawingPolyLine::StoreFields(W_Archive& a) const {
    // The room for all points is taken at once: three points need 11 + 4 + 24 = 39 bytes.
    FieldsOut out(a, kPenBytes + 4 + 8 * static_cast<size_t>(points_.GetCount()));
    out.Pen(pen_).Int(static_cast<int32_t>(points_.GetCount()));
    for (const W_Point& p : points_)
        out.Int(p.X()).Int(p.Y());
    out.Done();
}
bool W_DrawingPolyLine::LoadFields(W_Archive& a) {
    FieldsIn in;
    if (!in.Take(a, FieldsIn::kPen + 4)) return false;
    pen_ = in.Pen();
    const uint32_t count = static_cast<uint32_t>(in.Int());
    // Checked before the reserve, so a damaged count cannot ask for huge memory. A negative count
    // reads as a large unsigned one and fails here too; dividing avoids the overflow that count *
    // 8 could have.
    if (count > a.Remaining() / 8) return false;
    points_.RemoveAll();
    points_.Points().reserve(count);
    // Up to eight points in one piece.
    for (uint32_t i = 0; i < count;) {
        // Eight points of 8 bytes fill the 64-byte buffer of FieldsIn exactly; 19 points arrive as
        // 8, 8 and 3.
        const uint32_t piece = std::min<uint32_t>(count - i, 8);
        if (!in.Take(a, 8 * piece)) return false;
        for (uint32_t k = 0; k < piece; ++k)
            points_.AddTail(in.Point());
        i += piece;
    }
    return true;
}

// Text.
void W_DrawingText::Move(int dx, int dy) {
    x_ = AddSat(x_, dx);
    y_ = AddSat(y_, dy);
}
void W_DrawingText::ExtendBounds(W_Rect& bounds, bool& any) const {
    // Just the anchor point counts; the width and height of the written text do not enter the
    // extent.
    Extend(bounds, any, x_, y_);
}
void W_DrawingText::StoreFields(W_Archive& a) const {
    a.StoreString(text_);
    // This temporary ends with the statement, before the next store may move the archive's buffer.
    FieldsOut(a, 16).Int(x_).Int(y_).Int(align_).Int(valign_).Done();
    a.StoreString(font_.GetFontName());
    a.StoreInt32(font_.GetPointSize());
}
bool W_DrawingText::LoadFields(W_Archive& a) {
    W_LStringW fontName;
    int32_t points = 0;
    FieldsIn in;
    if (!a.LoadString(text_) || !in.Take(a, 16)) return false;
    x_ = in.Int();
    y_ = in.Int();
    align_ = in.Int();
    valign_ = in.Int();
    if (!a.LoadString(fontName) || !a.LoadInt32(points)) return false;
    font_.SetFontName(fontName);
    font_.SetPointSize(points);
    return true;
}

// Dimensioning.
void W_DrawingDimensioning::Move(int dx, int dy) {
    // A dimensioning shifts along its own axis and keeps pos_: Move(5, 7) adds 7 to the start of a
    // vertical one and 5 to that of another.
    start_ = AddSat(start_, IsVertical() ? dy : dx);
}
void W_DrawingDimensioning::StoreFields(W_Archive& a) const {
    FieldsOut(a, 14).Int(pos_).Int(start_).Int(length_).Byte(level_).Byte(variant_).Done();
    a.StoreString(text_);
}
bool W_DrawingDimensioning::LoadFields(W_Archive& a) {
    FieldsIn in;
    if (!in.Take(a, 14)) return false;
    pos_ = in.Int();
    start_ = in.Int();
    length_ = in.Int();
    level_ = in.Byte();
    variant_ = in.Byte();
    return a.LoadString(text_);
}

// Groups.
W_DrawingGroupBase::W_DrawingGroupBase(const W_LStringW& name, bool visible,
                                       std::pmr::memory_resource* storage)
    : ownName_(name), name_(&ownName_), visible_(visible), objects_(storage), clip_(storage) {}

// name_ points at the caller's text instead of a copy, so that text must outlive the group and the
// copies made of it.
W_DrawingGroupBase::W_DrawingGroupBase(W_StaticText name, bool visible, std::pmr::memory_resource* storage)
    : name_(&name.text), visible_(visible), objects_(storage), clip_(storage) {}

// Deleting the picture through its unique_ptr needs the complete W_Picture, which is included
// here.
W_DrawingGroupBase::~W_DrawingGroupBase() = default;

void W_DrawingGroupBase::SetFillPicture(std::unique_ptr<W_Picture> picture) {
    picture_ = std::move(picture);
}

bool W_DrawingGroupBase::IsEmptyGroup() const {
    // A fill picture is something to show, a clipping path alone is not. Members are counted, not
    // looked into: a group of empty groups is not empty until they are removed.
    return objects_.IsEmpty() && !picture_;
}

void W_DrawingGroupBase::CopyOwnFieldsTo(W_DrawingGroupBase& target) const {
    target.pen = pen;
    target.brush = brush;
    target.lowDetailIgnore_ = lowDetailIgnore_;
    // The copy was built with its own string; for a static name it drops that and shares the
    // pointer. An own name must not be shared this way, since the copy would point into this
    // group.
    if (name_ != &ownName_) {
        target.ownName_.Empty();
        target.name_ = name_;
    }
    if (picture_) {
        target.picture_ = picture_->CreateCopy();
        if (!target.picture_) throw std::bad_alloc();  // a copy is whole or none
    }
}

// Fills `root` with copies of this group's lists, level by level through `pending`. Without an
// arena the copies are made on the heap.
void W_DrawingGroupBase::CopyMembersInto(W_DrawingGroupBase& root, W_DrawingArena* arena) const {
    std::vector<std::pair<const W_DrawingGroupBase*, W_DrawingGroupBase*>> pending{{this, &root}};
    while (!pending.empty()) {
        auto [from, to] = pending.back();
        pending.pop_back();
        for (int pass = 0; pass < 2; ++pass) {
            const W_DrawingObjectList& source = pass == 0 ? from->clip_ : from->objects_;
            W_DrawingObjectList& target = pass == 0 ? to->clip_ : to->objects_;
            target.Items().reserve(source.Items().size());
            for (const W_DrawingObjectPtr& member : source) {
                if (member->IsGroup()) {
                    auto* group = static_cast<const W_DrawingGroupBase*>(member.get());
                    std::shared_ptr<W_DrawingGroupBase> copy =
                        arena ? group->CreateShallowCopyIn(*arena) : group->CreateShallowCopy();
                    // The address is noted before the move below empties `copy`. It stays good
                    // because the target list then owns the group, which takes its place in the
                    // order now and gets its members later.
                    pending.emplace_back(group, copy.get());
                    target.AddTail(std::move(copy));
                } else {
                    target.AddTail(arena ? member->CreateCopyIn(*arena)
                                         : W_DrawingObjectPtr(member->CreateCopy()));
                }
            }
        }
    }
}

std::unique_ptr<IDrawingObject> W_DrawingGroupBase::CreateCopy() const {
    std::unique_ptr<W_DrawingGroupBase> root = CreateShallowCopy();
    CopyMembersInto(*root, nullptr);
    return root;
}

std::shared_ptr<IDrawingObject> W_DrawingGroupBase::CreateCopyIn(W_DrawingArena& arena) const {
    std::shared_ptr<W_DrawingGroupBase> root = CreateShallowCopyIn(arena);
    CopyMembersInto(*root, &arena);
    return root;
}

void W_DrawingGroupBase::StoreFields(W_Archive& a) const {
    // The name, then 21 bytes of fields, the last of which tells whether a picture follows.
    a.StoreString(*name_);
    FieldsOut(a, 2 + kPenBytes + kBrushBytes + 1)
        .Byte(visible_ ? 1 : 0)
        .Byte(lowDetailIgnore_ ? 1 : 0)
        .Pen(pen)
        .Brush(brush)
        .Byte(picture_ != nullptr ? 1 : 0)
        .Done();
    if (picture_) picture_->StoreToArchive(a);
}

bool W_DrawingGroupBase::LoadFields(W_Archive& a) {
    // The loaded name goes into ownName_, so a group made with a static name must be turned back
    // to its own string.
    name_ = &ownName_;
    FieldsIn in;
    if (!a.LoadString(ownName_) || !in.Take(a, 2 + FieldsIn::kPen + FieldsIn::kBrush + 1)) return false;
    visible_ = in.Byte() != 0;
    lowDetailIgnore_ = in.Byte() != 0;
    pen = in.Pen();
    brush = in.Brush();
    const bool hasPicture = in.Byte() != 0;
    // Dropped first, so that loading a group without a picture does not keep an earlier one.
    picture_.reset();
    if (hasPicture) {
        // The picture reader reports every kind of damage; a picture it could not make without a word is
        // one the heap refused, which the drawing's load reports as such.
        W_Error damage;
        picture_ = W_Picture::LoadFromArchive(a, damage);
        if (!picture_ && damage.IsEmpty()) throw std::bad_alloc();
        if (!picture_) return false;
    }
    return true;
}

std::unique_ptr<W_DrawingGroupBase> W_DrawingGroup::CreateShallowCopy() const {
    auto copy = std::make_unique<W_DrawingGroup>(GetName(), IsVisible());
    CopyOwnFieldsTo(*copy);
    return copy;
}

std::shared_ptr<W_DrawingGroupBase> W_DrawingGroup::CreateShallowCopyIn(W_DrawingArena& arena) const {
    auto copy = W_MakeInArena<W_DrawingGroup>(arena, GetName(), IsVisible(), &arena);
    CopyOwnFieldsTo(*copy);
    return copy;
}

std::shared_ptr<W_DrawingGroupBase> W_DrawingDimensioningGroup::CreateShallowCopyIn(
    W_DrawingArena& arena) const {
    // The mask goes in through the constructor, as CopyOwnFieldsTo knows just the fields of the
    // base.
    auto copy = W_MakeInArena<W_DrawingDimensioningGroup>(arena, mask_, GetName(), IsVisible(), &arena);
    CopyOwnFieldsTo(*copy);
    return copy;
}

std::unique_ptr<W_DrawingGroupBase> W_DrawingDimensioningGroup::CreateShallowCopy() const {
    auto copy = std::make_unique<W_DrawingDimensioningGroup>(mask_, GetName(), IsVisible());
    CopyOwnFieldsTo(*copy);
    return copy;
}

void W_DrawingDimensioningGroup::StoreFields(W_Archive& a) const {
    // The mask precedes the base fields; LoadFields reads it first and stops there if it is
    // missing.
    a.StoreUInt8(mask_);
    W_DrawingGroupBase::StoreFields(a);
}

bool W_DrawingDimensioningGroup::LoadFields(W_Archive& a) {
    return a.LoadUInt8(mask_) && W_DrawingGroupBase::LoadFields(a);
}
