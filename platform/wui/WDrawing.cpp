/*
 * Stores a drawing's object tree in an archive, reads it back, prunes groups with nothing to show,
 * and measures or shifts the whole. StoreToArchive writes a head and hands over to the raw form,
 * which writes the drawing's own values and then the tree through StoreList; loading takes the
 * same path through LoadList and NewObject. Both tree routines keep a stack of open lists instead
 * of recursing, and they must agree on the order of what they write and read. A load builds its
 * objects in a new arena and swaps them in at the end.
 */
#include "wui/WDrawing.h"

#include <algorithm>
#include <new>

namespace {

constexpr uint32_t kSignature = 0x52445848u;  // "HXDR"
constexpr int32_t kVersion = 1;

// A new object of an archived type in the arena (throws std::bad_alloc when the heap fails); null for an
// unknown type.
std::shared_ptr<IDrawingObject> NewObject(uint8_t type, W_DrawingArena& arena) {
    // The byte comes straight from the archive. One that matches no case falls through to the null
    // return, which LoadList turns into an error.
    switch (static_cast<W_DrawingObjectType>(type)) {
        case W_DrawingObjectType::Line:
            return W_MakeInArena<W_DrawingLine>(arena);
        case W_DrawingObjectType::Rectangle:
            return W_MakeInArena<W_DrawingRectangle>(arena);
        case W_DrawingObjectType::Circle:
            return W_MakeInArena<W_DrawingCircle>(arena);
        case W_DrawingObjectType::Arc:
            return W_MakeInArena<W_DrawingArc>(arena);
        case W_DrawingObjectType::PolyLine:
            return W_MakeInArena<W_DrawingPolyLine>(arena);
        case W_DrawingObjectType::Text:
            return W_MakeInArena<W_DrawingText>(arena);
        case W_DrawingObjectType::Dimensioning:
            return W_MakeInArena<W_DrawingDimensioning>(arena);
        case W_DrawingObjectType::Group:
            // The arena is passed twice: once for the group object itself, once as the storage of
            // its member and clipping lists.
            return W_MakeInArena<W_DrawingGroup>(arena, W_LStringW(), true, &arena);
        case W_DrawingObjectType::DimensioningGroup:
            // The mask 0xFF is just a start value; the group's LoadFields overwrites it from the
            // archive.
            return W_MakeInArena<W_DrawingDimensioningGroup>(arena, 0xFF, W_LStringW(), true, &arena);
    }
    return nullptr;
}

// Each list is its count followed by its objects, and a group's two lists come directly after its
// fields. Roots holding a group (clipping path A, member B) and then C give: 2, group, 1, A, 1, B,
// C. Nesting costs entries of the stack vector, not call depth.
void StoreList(W_Archive& archive, const W_DrawingObjectList& roots) {
    struct Frame {
        const W_DrawingObjectList* list;
        size_t next;
        bool started;
    };
    std::vector<Frame> stack{{&roots, 0, false}};
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (!top.started) {
            archive.StoreUInt32(static_cast<uint32_t>(top.list->Items().size()));
            top.started = true;
        }
        if (top.next >= top.list->Items().size()) {
            stack.pop_back();
            continue;
        }
        // The index moves on before any push, because push_back may reallocate the stack and leave
        // `top` dangling.
        const IDrawingObject& object = *top.list->Items()[top.next++];
        archive.StoreUInt8(static_cast<uint8_t>(object.GetType()));
        object.StoreFields(archive);
        if (object.IsGroup()) {
            auto& group = static_cast<const W_DrawingGroupBase&>(object);
            // The members are pushed first and the clipping path second, so the clipping path is
            // on top and is written first. LoadList pushes in the same order.
            stack.push_back({&group.GetObjects(), 0, false});
            stack.push_back({&group.GetClippingPath(), 0, false});
        }
    }
}

// Reads what StoreList wrote. A group joins its parent before its own lists are read, so a failure
// leaves a partial tree in `roots`, which the caller has to drop. The list pointers on the stack
// stay valid while the parent's vector grows, as the lists sit inside the group objects and not in
// that vector.
bool LoadList(W_Archive& archive, W_DrawingObjectList& roots, W_DrawingArena& arena, W_Error& error) {
    struct Frame {
        W_DrawingObjectList* list;
        uint32_t remaining;
        bool started;
    };
    std::vector<Frame> stack{{&roots, 0, false}};
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (!top.started) {
            // Every object takes at least one byte, so a count beyond the bytes left is damage.
            if (!archive.LoadUInt32(top.remaining) || top.remaining > archive.Remaining()) {
                error.AddTailDetailError(u"drawing archive: damaged object count");
                return false;
            }
            top.started = true;
        }
        if (top.remaining == 0) {
            stack.pop_back();
            continue;
        }
        --top.remaining;
        W_DrawingObjectList* target = top.list;
        uint8_t type = 0;
        std::shared_ptr<IDrawingObject> object;
        // A type byte that cannot be read leaves `object` null as well, so an archive that ends
        // here gets the same report as an unknown type.
        if (archive.LoadUInt8(type)) object = NewObject(type, arena);
        if (!object) {
            error.AddTailDetailError(W_LStringW(u"drawing archive: unknown object type ") +
                                     MakeString(static_cast<int>(type)));
            return false;
        }
        if (!object->LoadFields(archive)) {
            error.AddTailDetailError(u"drawing archive: damaged object");
            return false;
        }
        target->AddTail(object);
        if (object->IsGroup()) {
            auto* group = static_cast<W_DrawingGroupBase*>(object.get());
            stack.push_back({&group->GetObjects(), 0, false});
            stack.push_back({&group->GetClippingPathForChange(), 0, false});
        }
    }
    return true;
}

}  // namespace

// When creation fails, arena_ stays empty, so this call answers null and the next one tries again.
W_DrawingArena* W_Drawing::Arena() {
    if (!arena_) arena_ = W_DrawingArena::Create();
    return arena_.get();
}

void W_Drawing::RemoveEmptyObjectsBefore(int end) {
    // Lists in pre-order, each with the end of its part to prune; pruning them in reverse order empties
    // members before their groups are tested.
    std::vector<std::pair<W_DrawingObjectList*, size_t>> lists{
        {&objects_, static_cast<size_t>(std::clamp(end, 0, GetCount()))}};
    // `lists` grows while it is walked, hence the index instead of an iterator. `items` refers to
    // the vector inside the drawing, which the growth does not touch.
    for (size_t i = 0; i < lists.size(); ++i) {
        const W_DrawingObjectVector& items = lists[i].first->Items();
        for (size_t k = 0; k < lists[i].second; ++k) {
            if (!items[k]->IsGroup()) continue;
            W_DrawingObjectList& members = static_cast<W_DrawingGroupBase&>(*items[k]).GetObjects();
            lists.emplace_back(&members, members.Items().size());
        }
    }
    auto isEmptyGroup = [](const W_DrawingObjectPtr& member) {
        return member->IsGroup() && static_cast<const W_DrawingGroupBase&>(*member).IsEmptyGroup();
    };
    // For a root group G1 that holds just an empty group G2, the lists are roots, G1's, G2's.
    // Backwards, G1 loses G2 first and then tests empty itself, so the roots lose G1. A freed
    // group's own list lies later in `lists` and is already done.
    for (auto it = lists.rbegin(); it != lists.rend(); ++it) {
        W_DrawingObjectVector& items = it->first->Items();
        const auto pruned = items.begin() + static_cast<std::ptrdiff_t>(it->second);
        if (std::none_of(items.begin(), pruned, isEmptyGroup)) continue;
        W_DrawingObjectVector removed(std::pmr::new_delete_resource());
        size_t kept = 0;
        for (size_t k = 0; k < items.size(); ++k) {
            // Kept objects close up in order, and `kept` never passes k, so an object is tested
            // before its slot is overwritten. With end 2 and objects E, L, E, M (E an empty group)
            // the result is L, E, M: the second E is beyond the end.
            if (k < it->second && isEmptyGroup(items[k]))
                removed.push_back(std::move(items[k]));
            else
                items[kept++] = std::move(items[k]);
        }
        items.resize(kept);
        W_ReleaseDrawingObjects(removed);
    }
}

// `any` runs through all the calls, so that the first point sets the rectangle; growing the zero
// rectangle instead would pull the origin into the extent.
bool W_Drawing::GetBoundingRect(W_Rect& bounds) const {
    bool any = false;
    bounds = W_Rect();
    W_WalkDrawingObjects(
        objects_, [&](const IDrawingObject& object, int) { object.ExtendBounds(bounds, any); },
        [](const W_DrawingGroupBase&) {});
    return any;
}

void W_Drawing::NormalizeGeo() {
    W_Rect bounds;
    if (!GetBoundingRect(bounds)) return;
    // Negated as a double because the negative of the smallest int does not fit an int. Left 10
    // and top -5 give dx -10 and dy 5.
    int dx = W_ClampToInt(-static_cast<double>(bounds.Left()));
    int dy = W_ClampToInt(-static_cast<double>(bounds.Top()));
    if (dx == 0 && dy == 0) return;
    W_WalkDrawingObjects(
        objects_,
        [&](const IDrawingObject& object, int) {
            auto& changeable = const_cast<IDrawingObject&>(object);
            changeable.Move(dx, dy);
            if (object.IsGroup()) {
                // The clipping path has to travel the same distance, or it would cut the moved
                // members at the old place.
                for (const W_DrawingObjectPtr& clip :
                     static_cast<const W_DrawingGroupBase&>(object).GetClippingPath())
                    clip->Move(dx, dy);
            }
        },
        [](const W_DrawingGroupBase&) {});
}

int W_Drawing::CountAllObjects() const {
    int count = 0;
    W_WalkDrawingObjects(
        objects_, [&](const IDrawingObject&, int) { ++count; }, [](const W_DrawingGroupBase&) {});
    return count;
}

bool W_Drawing::StoreToArchiveRaw(W_Error&, W_Archive& archive) const {
    archive.StoreVersion(kVersion);
    archive.StoreInt32(measureSystem);
    archive.StoreBool(changed);
    archive.StoreUInt8(dimensioningLevel_);
    StoreList(archive, objects_);
    return true;
}

bool W_Drawing::LoadFromArchiveRaw(W_Error& error, int32_t fileType, W_Archive& archive) {
    if (fileType != kFileType) {
        error.AddTailDetailError(W_LStringW(u"unknown drawing file type ") + MakeString(fileType));
        return false;
    }
    // The head goes into locals, so a failure further down leaves the drawing's own values
    // untouched.
    int32_t version = 0;
    int32_t system = 0;
    bool flag = false;
    uint8_t level = 0;
    if (!archive.LoadVersion(version, kVersion, kVersion, error)) return false;
    if (!archive.LoadInt32(system) || !archive.LoadBool(flag) || !archive.LoadUInt8(level)) {
        error.AddTailDetailError(u"drawing archive: damaged head");
        return false;
    }
    // The objects are read into storage of their own and replace the drawing's only when all are read.
    W_DrawingArena::Owner arena = W_DrawingArena::Create();
    if (!arena) {
        error.AddTailDetailError(u"drawing archive: no memory for the drawing");
        return false;
    }
    W_DrawingObjectList loaded;
    // NewObject and the loading of group pictures throw when memory runs out; here that becomes a
    // report and a false result.
    try {
        if (!LoadList(archive, loaded, *arena.get(), error)) return false;
    } catch (const std::bad_alloc&) {
        error.AddTailDetailError(u"drawing archive: no memory for the drawing's objects");
        return false;
    }
    // The old objects go while their arena still has its owner; after that the new arena moves in,
    // ahead of the objects that live in it.
    Clear();
    arena_ = std::move(arena);
    measureSystem = system;
    changed = flag;
    dimensioningLevel_ = level;
    objects_ = std::move(loaded);
    return true;
}

bool W_Drawing::StoreToArchive(W_Error& error, W_Archive& archive) const {
    archive.StoreUInt32(kSignature);
    archive.StoreInt32(GetFileType());
    return StoreToArchiveRaw(error, archive);
}

bool W_Drawing::LoadFromArchive(W_Error& error, W_Archive& archive) {
    uint32_t signature = 0;
    int32_t fileType = 0;
    if (!archive.LoadUInt32(signature) || signature != kSignature || !archive.LoadInt32(fileType)) {
        error.AddTailDetailError(u"not a drawing archive");
        return false;
    }
    return LoadFromArchiveRaw(error, fileType, archive);
}

// Measures by writing the whole drawing into a scratch archive, so it costs as much as a real
// store but cannot drift from the format.
size_t W_Drawing::GetArchiveSize() const {
    W_Archive scratch;
    StoreToArchive(NoError(), scratch);
    return scratch.Bufsize();
}

size_t W_Drawing::GetArchiveSizeRaw() const {
    W_Archive scratch;
    StoreToArchiveRaw(NoError(), scratch);
    return scratch.Bufsize();
}
