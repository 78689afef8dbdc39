#include "wui/WDrawingObjects.h"

#include <cmath>
#include <cstdint>
#include <new>
#include <numbers>

#include "wui/WPicture.h"

namespace {

int AddSat(int a, int b) {
    return W_ClampToInt(static_cast<double>(a) + static_cast<double>(b));
}

void MovePoint(W_Point& p, int dx, int dy) {
    p = W_Point(AddSat(p.X(), dx), AddSat(p.Y(), dy));
}

void Extend(W_Rect& bounds, bool& any, int x, int y) {
    if (!any) {
        bounds.SetCoords(x, y, x, y);
        any = true;
    } else {
        bounds.Include(x, y);
    }
}

// A few fields gathered and stored in one piece, little-endian as their single stores would put them: an
// object's coordinates or its pen cost one growth of the archive instead of one per field.
class Fields {
  public:
    explicit Fields(W_Archive& archive) : archive_(archive) {}
    Fields& U8(uint8_t v) {
        Need(1);
        bytes_[count_++] = v;
        return *this;
    }
    Fields& I32(int32_t v) {
        Need(4);
        W_LE::PutU32(bytes_ + count_, static_cast<uint32_t>(v));
        count_ += 4;
        return *this;
    }
    Fields& Color(const W_ColorValue& c) { return U8(c.GetRed()).U8(c.GetGreen()).U8(c.GetBlue()); }
    // Stores what was gathered.
    void Store() {
        archive_.StoreBytes(bytes_, count_);
        count_ = 0;
    }

  private:
    void Need(size_t more) {
        if (count_ + more > sizeof bytes_) Store();
    }

    W_Archive& archive_;
    uint8_t bytes_[32];  // a line's points and pen
    size_t count_ = 0;
};

bool LoadColor(W_Archive& a, W_ColorValue& c) {
    uint8_t r = 0, g = 0, b = 0;
    if (!a.LoadUInt8(r) || !a.LoadUInt8(g) || !a.LoadUInt8(b)) return false;
    c = W_ColorValue(r, g, b);
    return true;
}
Fields& AddPen(Fields& fields, const W_DrawingPen& pen) {
    return fields.Color(pen.GetColor()).I32(pen.GetWidth()).I32(pen.GetStyle());
}
void StorePen(W_Archive& a, const W_DrawingPen& pen) {
    Fields fields(a);
    AddPen(fields, pen).Store();
}
bool LoadPen(W_Archive& a, W_DrawingPen& pen) {
    W_ColorValue c;
    int32_t width = 0, style = 0;
    if (!LoadColor(a, c) || !a.LoadInt32(width) || !a.LoadInt32(style)) return false;
    pen = W_DrawingPen(c, width, style);
    return true;
}
void StoreBrush(W_Archive& a, const W_DrawingBrush& brush) {
    Fields(a).Color(brush.GetColor()).I32(brush.GetStyle()).Store();
}
bool LoadBrush(W_Archive& a, W_DrawingBrush& brush) {
    W_ColorValue c;
    int32_t style = 0;
    if (!LoadColor(a, c) || !a.LoadInt32(style)) return false;
    brush = W_DrawingBrush(c, style);
    return true;
}
bool LoadInts(W_Archive& a, std::initializer_list<int*> values) {
    for (int* v : values) {
        int32_t x = 0;
        if (!a.LoadInt32(x)) return false;
        *v = x;
    }
    return true;
}
void StoreInts(W_Archive& a, std::initializer_list<int> values) {
    Fields fields(a);
    for (int v : values)
        fields.I32(v);
    fields.Store();
}
bool LoadPoint(W_Archive& a, W_Point& p) {
    int x = 0, y = 0;
    if (!LoadInts(a, {&x, &y})) return false;
    p = W_Point(x, y);
    return true;
}
bool LoadDirection(W_Archive& a, AT_ArcDirection& dir) {
    uint8_t d = 0;
    if (!a.LoadUInt8(d)) return false;
    dir = d ? AD_CLOCKWISE : AD_COUNTERCLOCKWISE;
    return true;
}
double Finite(double v) {
    return std::isfinite(v) ? v : 0.0;
}

// W_ClampToInt(std::round(v)) without the library call: inside the int range the fraction v - trunc(v) is
// exact, and halves round away from zero.
int RoundToInt(double v) {
    if (!(v > -2147483649.0 && v < 2147483648.0)) return W_ClampToInt(std::round(v));
    int64_t whole = static_cast<int64_t>(v);
    const double fraction = v - static_cast<double>(whole);
    if (fraction >= 0.5)
        ++whole;
    else if (fraction <= -0.5)
        --whole;
    return W_ClampToInt(static_cast<double>(whole));
}

}  // namespace

W_DrawingObjectList& W_DrawingObjectList::operator=(W_DrawingObjectList&& other) noexcept {
    if (this != &other) {
        RemoveAll();
        items_ = std::move(other.items_);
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
        if (!lastOwnedGroup(object)) continue;
        auto* group = static_cast<W_DrawingGroupBase*>(object.get());
        for (auto* list : {&group->GetObjects().Items(), &group->GetClippingPathForChange().Items()}) {
            for (auto& member : *list) {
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
    // Sketches are mostly lines: a line's points and pen go in as one piece.
    Fields fields(a);
    fields.I32(p1_.X()).I32(p1_.Y()).I32(p2_.X()).I32(p2_.Y());
    AddPen(fields, pen_).Store();
}
bool W_DrawingLine::LoadFields(W_Archive& a) {
    return LoadPoint(a, p1_) && LoadPoint(a, p2_) && LoadPen(a, pen_);
}

// Rectangle.
void W_DrawingRectangle::Move(int dx, int dy) {
    x_ = AddSat(x_, dx);
    y_ = AddSat(y_, dy);
}
void W_DrawingRectangle::ExtendBounds(W_Rect& bounds, bool& any) const {
    Extend(bounds, any, x_, y_);
    Extend(bounds, any, AddSat(x_, w_), AddSat(y_, h_));
}
void W_DrawingRectangle::StoreFields(W_Archive& a) const {
    StoreInts(a, {x_, y_, w_, h_});
    StorePen(a, pen_);
    StoreBrush(a, brush_);
}
bool W_DrawingRectangle::LoadFields(W_Archive& a) {
    return LoadInts(a, {&x_, &y_, &w_, &h_}) && LoadPen(a, pen_) && LoadBrush(a, brush_);
}

// Circle.
void W_DrawingCircle::Move(int dx, int dy) {
    cx_ = AddSat(cx_, dx);
    cy_ = AddSat(cy_, dy);
}
void W_DrawingCircle::ExtendBounds(W_Rect& bounds, bool& any) const {
    int r = r_ < 0 ? 0 : r_;
    Extend(bounds, any, AddSat(cx_, -r), AddSat(cy_, -r));
    Extend(bounds, any, AddSat(cx_, r), AddSat(cy_, r));
}
void W_DrawingCircle::StoreFields(W_Archive& a) const {
    StoreInts(a, {cx_, cy_, r_});
    StorePen(a, pen_);
    StoreBrush(a, brush_);
    a.StoreUInt8(static_cast<uint8_t>(dir_));
}
bool W_DrawingCircle::LoadFields(W_Archive& a) {
    return LoadInts(a, {&cx_, &cy_, &r_}) && LoadPen(a, pen_) && LoadBrush(a, brush_) &&
           LoadDirection(a, dir_);
}

// Arc.
double W_DrawingArc::DegToRad(double degrees) {
    return degrees * std::numbers::pi / 180.0;
}

void W_DrawingArc::BuildPolygon(int cx, int cy, int radius, double startRadians, double endRadians,
                                AT_ArcDirection direction, double arcParameter, W_PointArray& points) {
    if (radius <= 0) {
        points.AddTail(W_Point(cx, cy));
        return;
    }
    const double twoPi = 2.0 * std::numbers::pi;
    double start = std::fmod(Finite(startRadians), twoPi);
    double end = std::fmod(Finite(endRadians), twoPi);
    double sweep = direction == AD_CLOCKWISE ? start - end : end - start;
    sweep = std::fmod(sweep, twoPi);
    if (sweep <= 0.0) sweep += twoPi;
    if (direction == AD_CLOCKWISE) sweep = -sweep;

    double tolerance = std::isfinite(arcParameter) && arcParameter > 0.0 ? arcParameter : 1.0;
    double r = static_cast<double>(radius);
    double segments = kMaxPolygonPoints - 1;
    if (tolerance < r) {
        double step = 2.0 * std::acos(1.0 - tolerance / r);
        if (step > 0.0) segments = std::ceil(std::fabs(sweep) / step);
    } else {
        segments = std::ceil(std::fabs(sweep) / (std::numbers::pi / 2.0));
    }
    if (!(segments >= 1.0)) segments = 1.0;
    if (segments > kMaxPolygonPoints - 1) segments = kMaxPolygonPoints - 1;
    int count = static_cast<int>(segments);
    points.Points().reserve(points.Points().size() + static_cast<size_t>(count) + 1);
    for (int i = 0; i <= count; ++i) {
        double a = start + sweep * i / count;
        points.AddTail(W_Point(RoundToInt(cx + r * std::cos(a)), RoundToInt(cy + r * std::sin(a))));
    }
}

void W_DrawingArc::Move(int dx, int dy) {
    cx_ = AddSat(cx_, dx);
    cy_ = AddSat(cy_, dy);
}
void W_DrawingArc::ExtendBounds(W_Rect& bounds, bool& any) const {
    W_PointArray polygon;
    GetPolygon(polygon);
    for (const W_Point& p : polygon)
        Extend(bounds, any, p.X(), p.Y());
}
void W_DrawingArc::StoreFields(W_Archive& a) const {
    StoreInts(a, {cx_, cy_, r_});
    a.StoreDouble(start_);
    a.StoreDouble(end_);
    a.StoreUInt8(static_cast<uint8_t>(dir_));
    a.StoreDouble(param_);
    StorePen(a, pen_);
}
bool W_DrawingArc::LoadFields(W_Archive& a) {
    return LoadInts(a, {&cx_, &cy_, &r_}) && a.LoadDouble(start_) && a.LoadDouble(end_) &&
           LoadDirection(a, dir_) && a.LoadDouble(param_) && LoadPen(a, pen_);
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
    StorePen(a, pen_);
    a.StoreUInt32(static_cast<uint32_t>(points_.GetCount()));
    for (const W_Point& p : points_)
        StoreInts(a, {p.X(), p.Y()});
}
bool W_DrawingPolyLine::LoadFields(W_Archive& a) {
    uint32_t count = 0;
    if (!LoadPen(a, pen_) || !a.LoadUInt32(count) || count > a.Remaining() / 8) return false;
    points_.RemoveAll();
    points_.Points().reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        W_Point p;
        if (!LoadPoint(a, p)) return false;
        points_.AddTail(p);
    }
    return true;
}

// Text.
void W_DrawingText::Move(int dx, int dy) {
    x_ = AddSat(x_, dx);
    y_ = AddSat(y_, dy);
}
void W_DrawingText::ExtendBounds(W_Rect& bounds, bool& any) const {
    Extend(bounds, any, x_, y_);
}
void W_DrawingText::StoreFields(W_Archive& a) const {
    a.StoreString(text_);
    StoreInts(a, {x_, y_, align_, valign_});
    a.StoreString(font_.GetFontName());
    a.StoreInt32(font_.GetPointSize());
}
bool W_DrawingText::LoadFields(W_Archive& a) {
    W_LStringW fontName;
    int points = 0;
    if (!a.LoadString(text_) || !LoadInts(a, {&x_, &y_, &align_, &valign_}) || !a.LoadString(fontName) ||
        !LoadInts(a, {&points}))
        return false;
    font_.SetFontName(fontName);
    font_.SetPointSize(points);
    return true;
}

// Dimensioning.
void W_DrawingDimensioning::Move(int dx, int dy) {
    start_ = AddSat(start_, IsVertical() ? dy : dx);
}
void W_DrawingDimensioning::StoreFields(W_Archive& a) const {
    StoreInts(a, {pos_, start_, length_});
    a.StoreUInt8(level_);
    a.StoreUInt8(variant_);
    a.StoreString(text_);
}
bool W_DrawingDimensioning::LoadFields(W_Archive& a) {
    return LoadInts(a, {&pos_, &start_, &length_}) && a.LoadUInt8(level_) && a.LoadUInt8(variant_) &&
           a.LoadString(text_);
}

// Groups.
W_DrawingGroupBase::W_DrawingGroupBase(const W_LStringW& name, bool visible,
                                       std::pmr::memory_resource* storage)
    : ownName_(name), name_(&ownName_), visible_(visible), objects_(storage), clip_(storage) {}

W_DrawingGroupBase::W_DrawingGroupBase(W_StaticText name, bool visible, std::pmr::memory_resource* storage)
    : name_(&name.text), visible_(visible), objects_(storage), clip_(storage) {}

W_DrawingGroupBase::~W_DrawingGroupBase() = default;

void W_DrawingGroupBase::SetFillPicture(std::unique_ptr<W_Picture> picture) {
    picture_ = std::move(picture);
}

bool W_DrawingGroupBase::IsEmptyGroup() const {
    return objects_.IsEmpty() && !picture_;
}

void W_DrawingGroupBase::CopyOwnFieldsTo(W_DrawingGroupBase& target) const {
    target.pen = pen;
    target.brush = brush;
    target.lowDetailIgnore_ = lowDetailIgnore_;
    if (name_ != &ownName_) {
        target.ownName_.Empty();
        target.name_ = name_;
    }
    if (picture_) {
        target.picture_ = picture_->CreateCopy();
        if (!target.picture_) throw std::bad_alloc();  // a copy is whole or none
    }
}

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
    a.StoreString(*name_);
    a.StoreBool(visible_);
    a.StoreBool(lowDetailIgnore_);
    StorePen(a, pen);
    StoreBrush(a, brush);
    a.StoreBool(picture_ != nullptr);
    if (picture_) picture_->StoreToArchive(a);
}

bool W_DrawingGroupBase::LoadFields(W_Archive& a) {
    bool hasPicture = false;
    name_ = &ownName_;
    if (!a.LoadString(ownName_) || !a.LoadBool(visible_) || !a.LoadBool(lowDetailIgnore_) ||
        !LoadPen(a, pen) || !LoadBrush(a, brush) || !a.LoadBool(hasPicture))
        return false;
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
    a.StoreUInt8(mask_);
    W_DrawingGroupBase::StoreFields(a);
}

bool W_DrawingDimensioningGroup::LoadFields(W_Archive& a) {
    return a.LoadUInt8(mask_) && W_DrawingGroupBase::LoadFields(a);
}
