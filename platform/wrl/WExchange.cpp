// The exchange-item tree: ownership, lookup by name, copies, equality and the archive form.
//
// Trees come from outside (other modules, XML, archives) and may be arbitrarily deep, so nothing here
// recurses over the tree: destruction, copy, comparison, traversal and both archive directions run on an
// explicit stack.
#include "wrl/WExchange.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>

#include "wrl/WExchangeBuilder.h"

namespace {

// The format version of the tree's archive form.
constexpr int32_t kTreeArchiveVersion = 1;

// Item tags of the archive form.
enum : uint8_t { kTagClass = 1, kTagSequence = 2, kTagStringKeySequence = 3, kTagValue = 4 };

// The fewest bytes one item takes in the archive form (tag, empty name, value type, null flag).
constexpr size_t kMinItemBytes = 1 + 4 + 1 + 1;

bool IsKnownType(int type) {
    switch (type) {
        case X_TYPE_NONE:
        case X_TYPE_STRING:
        case X_TYPE_INT32:
        case X_TYPE_DOUBLE:
        case X_TYPE_BLOB:
        case X_TYPE_ID:
        case X_TYPE_BOOL:
            return true;
        default:
            return false;
    }
}

bool SameBytes(const W_RefBasis_SC<W_Archive>& a, const W_RefBasis_SC<W_Archive>& b) {
    static const W_Archive empty;
    const W_Archive& x = a.IsNull() ? empty : *a;
    const W_Archive& y = b.IsNull() ? empty : *b;
    return x == y;
}

}  // namespace

// Operations over whole trees, with access to the nodes' internals.
struct W_ExchangeTree {
    // The children in order, each once.
    template <class F>
    static void ForChildren(const W_ExchangeNode& node, F visit) {
        for (size_t s = node.head_; s < node.children_.size(); ++s)
            if (W_ExchangeItem* child = node.children_[s]) visit(child);
    }

    // Deletes detached items with everything below them. Each node's children are taken over before the
    // node is deleted, so no destructor has anything left to recurse into. Items of one arena mostly follow
    // each other, so their references are given back together.
    static void DestroyAll(std::vector<W_ExchangeItem*> work) {
        W_ExchangeArena* pending = nullptr;
        size_t pendingItems = 0;
        while (!work.empty()) {
            W_ExchangeItem* item = work.back();
            work.pop_back();
            if (W_ExchangeNode* node = item->GetExchangeNode()) {
                // Room in doubling steps, however many children come at once.
                const size_t more = node->children_.size() - node->head_;
                if (work.capacity() - work.size() < more)
                    work.reserve(std::max(2 * work.capacity(), work.size() + more));
                // Last child first onto the stack: the items end in child order, as they lie in memory.
                for (size_t s = node->children_.size(); s-- > node->head_;)
                    if (W_ExchangeItem* child = node->children_[s]) work.push_back(child);
                node->ForgetChildren();
            }
            W_ExchangeArena* arena = W_ExchangeArena::Of(*item);
            item->~W_ExchangeItem();
            if (arena) HX_ARENA_POISON(item, sizeof(W_ExchangeItem));
            if (!arena) {
                W_Heap::Free(item);
            } else if (arena == pending) {
                ++pendingItems;
            } else {
                if (pending) pending->Release(pendingItems);
                pending = arena;
                pendingItems = 1;
            }
        }
        if (pending) pending->Release(pendingItems);
    }

    static void Destroy(W_ExchangeItem* item) {
        if (item) DestroyAll({item});
    }

    // A copy of the item without its children, made in `arena`; null when memory runs out.
    static W_ExchangeItem* ShallowCopy(const W_ExchangeItem& source, W_ExchangeArena& arena) {
        W_ExchangeNode* node = nullptr;
        switch (source.GetKind()) {
            case W_ExchangeItem::Kind::Class:
                node = arena.Make<W_ExchangeItemClass>(W_ExchangeItem::NameOf(source));
                break;
            case W_ExchangeItem::Kind::Sequence:
                node = arena.Make<W_ExchangeItemSequence>(W_ExchangeItem::NameOf(source));
                break;
            case W_ExchangeItem::Kind::StringKeySequence:
                node = arena.Make<W_ExchangeStringKeySequence>(W_ExchangeItem::NameOf(source));
                break;
            case W_ExchangeItem::Kind::Value: {
                const W_ExchangeValue& value = *source.GetExchangeValue();
                W_ExchangeValue* copy =
                    arena.Make<W_ExchangeValue>(W_ExchangeItem::NameOf(value), value.GetDataType());
                if (copy && !copy->CopyPayloadFrom(value)) {
                    Destroy(copy);
                    return nullptr;
                }
                return copy;
            }
        }
        if (node) node->version_ = source.GetExchangeNode()->version_;
        return node;
    }

    // Copies the children of `source` (deeply, in document order, into `arena`) into `target`. False when
    // memory ran out; what was copied until then stays in `target`, found by name.
    static bool CopyChildren(const W_ExchangeNode& source, W_ExchangeNode& target, W_ExchangeArena& arena) {
        struct Open {
            const W_ExchangeNode* from;
            size_t next;  // the slot of the next child to copy
            W_ExchangeNode* to;
            size_t mark;
            bool mirror;  // `to` takes the rings and the index of `from`
        };
        std::vector<Open> open;
        auto start = [&open](const W_ExchangeNode& from, W_ExchangeNode& to) {
            // A node that takes the index of its source needs room for its children only.
            const bool mirror = CanMirror(from, to);
            if (mirror)
                to.children_.reserve(from.children_.size());
            else
                W_ExchangeBuilder::Reserve(to, static_cast<size_t>(from.GetCount()));
            open.push_back(Open{&from, from.head_, &to, W_ExchangeBuilder::Mark(to), mirror});
        };
        start(source, target);
        while (!open.empty()) {
            Open& top = open.back();
            const std::vector<W_ExchangeItem*>& children = top.from->children_;
            while (top.next < children.size() && !children[top.next])
                ++top.next;
            if (top.next == children.size()) {
                if (!top.mirror || !MirrorNames(*top.from, *top.to))
                    W_ExchangeBuilder::Finish(*top.to, top.mark);
                open.pop_back();
                continue;
            }
            const W_ExchangeItem* child = children[top.next++];
            W_ExchangeItem* copy = ShallowCopy(*child, arena);
            if (!copy) {
                for (const Open& o : open)
                    W_ExchangeBuilder::Finish(*o.to, o.mark);
                return false;
            }
            W_ExchangeBuilder::Append(*top.to, copy);
            if (const W_ExchangeNode* node = child->GetExchangeNode(); node && node->GetCount() > 0)
                start(*node, *copy->GetExchangeNode());
        }
        return true;
    }

    // Whether a copy of `from`'s children into `to`, which has none, may take over the rings and the index
    // of `from` as they are: its children come into the same slots when `from` has no empty ones.
    static bool CanMirror(const W_ExchangeNode& from, const W_ExchangeNode& to) {
        return from.byName_ && from.head_ == 0 && from.holes_ == 0 && to.children_.empty();
    }

    // Links the copied children of `to` as the children of `from` are linked, slot for slot, and takes a
    // copy of the index; no name is hashed or compared. False, with nothing linked, when `to` did not
    // take every child of `from` or a child of `from` is not linked (then the names are linked one by one).
    static bool MirrorNames(const W_ExchangeNode& from, W_ExchangeNode& to) {
        const std::vector<W_ExchangeItem*>& source = from.children_;
        std::vector<W_ExchangeItem*>& copies = to.children_;
        if (copies.size() != source.size()) return false;
        for (const W_ExchangeItem* child : source)
            if (!child->older_) return false;
        to.index_ = from.index_;
        to.names_ = from.names_;
        for (size_t s = 0; s < source.size(); ++s) {
            copies[s]->older_ = copies[source[s]->older_->slot_];
            copies[s]->newer_ = copies[source[s]->newer_->slot_];
        }
        return true;
    }

    // A deep copy whose items share storage; null when memory runs out.
    static std::unique_ptr<W_ExchangeItem> Clone(const W_ExchangeItem& source) {
        const W_ExchangeArenaHold arena(W_ExchangeArena::Create());
        if (!arena) return nullptr;
        W_ExchangeItem* root = ShallowCopy(source, *arena);
        if (!root) return nullptr;
        if (const W_ExchangeNode* node = source.GetExchangeNode()) {
            if (!CopyChildren(*node, *root->GetExchangeNode(), *arena)) {
                Destroy(root);
                return nullptr;
            }
        }
        return std::unique_ptr<W_ExchangeItem>(root);
    }

    // Calls visit(item) for the item and everything below it, parents before children, in child order.
    template <class F>
    static void ForEach(const W_ExchangeItem& root, F visit) {
        std::vector<const W_ExchangeItem*> work{&root};
        while (!work.empty()) {
            const W_ExchangeItem* item = work.back();
            work.pop_back();
            visit(*item);
            if (const W_ExchangeNode* node = item->GetExchangeNode()) {
                for (size_t s = node->children_.size(); s-- > node->head_;)
                    if (const W_ExchangeItem* child = node->children_[s]) work.push_back(child);
            }
        }
    }

    static size_t HeadSize(const W_ExchangeItem& item);
    static void StoreHead(const W_ExchangeItem& item, W_Archive& archive);
    static W_ExchangeItem* LoadHead(W_Archive& archive, W_ExchangeArena& arena, uint32_t& childCount,
                                    const char*& what);
};

// ---- W_ExchangeArena ----

namespace {
constexpr size_t kFirstArenaBlock = 4096;
// The largest block bounds what a read leaves unused in its last one.
constexpr size_t kLargestArenaBlock = size_t{64} << 10;

// Blocks of arenas that ended, kept by the thread that ended them for its next arenas: trees read, loaded
// and copied again and again then take their storage without a request to the C library's heap, whose
// larger requests would each set off the merging of its caches of small blocks. Blocks come in sizes of
// powers of two, so that one kept fits the next of its size; each taken block still passes the platform
// heap's count and failure hook (W_Heap::Admit), as a block of the heap would.
class KeptArenaBlocks {
  public:
    // Blocks above this size are not kept.
    static constexpr size_t kLargestKept = kLargestArenaBlock;

    // The size class of a block of at least `bytes`.
    static size_t Round(size_t bytes) { return bytes <= kLargestKept ? std::bit_ceil(bytes) : bytes; }

    // A block of `bytes` (a size class), kept or new; null when the heap fails.
    static void* Take(size_t bytes) noexcept {
        KeptArenaBlocks* kept = Mine();
        if (kept) {
            for (size_t i = kept->count_; i-- > 0;) {
                if (kept->blocks_[i].bytes != bytes) continue;
                if (!W_Heap::Admit()) return nullptr;
                void* block = kept->blocks_[i].block;
                kept->bytes_ -= bytes;
                kept->blocks_[i] = kept->blocks_[--kept->count_];
                HX_ARENA_UNPOISON(block, bytes);
                return block;
            }
        }
        return W_Heap::Allocate(bytes);
    }

    // Keeps the block of `bytes` or gives it back to the heap.
    static void Give(void* block, size_t bytes) noexcept {
        KeptArenaBlocks* kept = Mine();
        if (kept && bytes <= kLargestKept && kept->count_ < kBlocks && kept->bytes_ + bytes <= kBytes) {
            HX_ARENA_POISON(block, bytes);
            kept->blocks_[kept->count_++] = Kept{block, bytes};
            kept->bytes_ += bytes;
            return;
        }
        HX_ARENA_UNPOISON(block, bytes);
        W_Heap::Free(block);
    }

    ~KeptArenaBlocks() {
        gone_ = true;
        for (size_t i = 0; i < count_; ++i) {
            HX_ARENA_UNPOISON(blocks_[i].block, blocks_[i].bytes);
            W_Heap::Free(blocks_[i].block);
        }
    }

  private:
    static constexpr size_t kBlocks = 8;
    static constexpr size_t kBytes = size_t{128} << 10;
    struct Kept {
        void* block;
        size_t bytes;
    };
    // The thread's blocks; null once the thread's objects have ended (an arena may end after them).
    static KeptArenaBlocks* Mine() noexcept {
        if (gone_) return nullptr;
        thread_local KeptArenaBlocks kept;
        return &kept;
    }
    static thread_local bool gone_;

    Kept blocks_[kBlocks];
    size_t count_ = 0;
    size_t bytes_ = 0;
};

thread_local bool KeptArenaBlocks::gone_ = false;

}  // namespace

W_ExchangeArena* W_ExchangeArena::Create() noexcept {
    static_assert(sizeof(Block) % kAlign == 0 && sizeof(W_ExchangeArena) % kAlign == 0);
    constexpr size_t bytes = kFirstArenaBlock;
    void* raw = KeptArenaBlocks::Take(bytes);
    if (!raw) return nullptr;
    Block* block = static_cast<Block*>(raw);
    block->next = nullptr;
    block->bytes = bytes;
    W_ExchangeArena* arena = new (block + 1) W_ExchangeArena();
    arena->blocks_ = block;
    arena->next_ = reinterpret_cast<char*>(block + 1) + sizeof(W_ExchangeArena);
    arena->end_ = static_cast<char*>(raw) + bytes;
    arena->nextBlock_ = std::min(2 * bytes, kLargestArenaBlock);
    HX_ARENA_POISON(arena->next_, static_cast<size_t>(arena->end_ - arena->next_));
    return arena;
}

void* W_ExchangeArena::AllocateInNewBlock(size_t size) noexcept {
    const size_t bytes = KeptArenaBlocks::Round(std::max(nextBlock_, sizeof(Block) + size));
    void* raw = KeptArenaBlocks::Take(bytes);
    if (!raw) return nullptr;
    Block* block = static_cast<Block*>(raw);
    block->next = blocks_;
    block->bytes = bytes;
    blocks_ = block;
    next_ = reinterpret_cast<char*>(block + 1);
    end_ = static_cast<char*>(raw) + bytes;
    nextBlock_ = std::min(2 * nextBlock_, kLargestArenaBlock);
    HX_ARENA_POISON(next_, static_cast<size_t>(end_ - next_));
    void* place = next_;
    next_ += size;
    HX_ARENA_UNPOISON(place, size);
    return place;
}

void W_ExchangeArena::Release(size_t count) noexcept {
    if (references_.fetch_sub(count, std::memory_order_acq_rel) != count) return;
    Block* block = blocks_;
    this->~W_ExchangeArena();
    while (block) {
        Block* next = block->next;
        KeptArenaBlocks::Give(block, block->bytes);
        block = next;
    }
}

// ---- W_ExchangeItem ----

void W_ExchangeItem::operator delete(W_ExchangeItem* item, std::destroying_delete_t) noexcept {
    W_ExchangeArena* arena = W_ExchangeArena::Of(*item);
    item->~W_ExchangeItem();
    if (arena) {
        HX_ARENA_POISON(item, sizeof(W_ExchangeItem));
        arena->Release();
    } else {
        W_Heap::Free(item);
    }
}

void W_ExchangeItem::SetName(const W_LStringW& name) {
    if (name == GetName()) return;
    W_LStringW copy = name;
    // The index may need an entry for the new name: made first, so that nothing fails after unlinking.
    const bool linked = parent_ && parent_->byName_;
    if (linked && !parent_->index_.empty()) parent_->GrowIndex(parent_->names_ + 1);
    if (linked) parent_->Unlink(this);
    if (nameIsKey_) {
        std::construct_at(&name_.text, std::move(copy));
        nameIsKey_ = false;
    } else {
        name_.text = std::move(copy);
    }
    if (linked) parent_->Link(this);
}

bool W_ExchangeItem::Equals(const W_ExchangeItem& other) const {
    std::vector<std::pair<const W_ExchangeItem*, const W_ExchangeItem*>> work{{this, &other}};
    while (!work.empty()) {
        auto [a, b] = work.back();
        work.pop_back();
        if (a->GetKind() != b->GetKind() || a->GetName() != b->GetName()) return false;
        if (const W_ExchangeValue* va = a->GetExchangeValue()) {
            if (!va->ValueEquals(*b->GetExchangeValue())) return false;
            continue;
        }
        const W_ExchangeNode* na = a->GetExchangeNode();
        const W_ExchangeNode* nb = b->GetExchangeNode();
        if (na->GetVersionEntry() != nb->GetVersionEntry() || na->GetCount() != nb->GetCount()) return false;
        for (int i = na->GetCount() - 1; i >= 0; --i)
            work.emplace_back(na->GetItemByIdx(i), nb->GetItemByIdx(i));
    }
    return true;
}

// ---- archive form ----
//
// Version (int32), then the items parents first, in child order. Each item: tag (uint8), name (string);
// a node then has its version entry (int32, -1 for none) and its child count (uint32); a value has its type
// (uint8), its null flag (uint8) and, when not null, its payload: string, int32, double, blob (uint32 length
// and bytes), id (int64) or bool (uint8).

size_t W_ExchangeTree::HeadSize(const W_ExchangeItem& item) {
    size_t size = 1 + W_Archive::StringArchiveSize(item.GetName());
    const W_ExchangeValue* value = item.GetExchangeValue();
    if (!value) return size + 8;
    size += 2;
    if (value->IsNull()) return size;
    switch (value->GetDataType()) {
        case X_TYPE_STRING:
            return size + W_Archive::StringArchiveSize(value->data_.text);
        case X_TYPE_INT32:
            return size + 4;
        case X_TYPE_DOUBLE:
        case X_TYPE_ID:
            return size + 8;
        case X_TYPE_BLOB:
            return size + 4 + (value->data_.blob.IsNull() ? 0 : value->data_.blob->Bufsize());
        case X_TYPE_BOOL:
            return size + 1;
        case X_TYPE_NONE:
            break;
    }
    return size;
}

void W_ExchangeTree::StoreHead(const W_ExchangeItem& item, W_Archive& archive) {
    const W_ExchangeValue* value = item.GetExchangeValue();
    switch (item.GetKind()) {
        case W_ExchangeItem::Kind::Class:
            archive.StoreUInt8(kTagClass);
            break;
        case W_ExchangeItem::Kind::Sequence:
            archive.StoreUInt8(kTagSequence);
            break;
        case W_ExchangeItem::Kind::StringKeySequence:
            archive.StoreUInt8(kTagStringKeySequence);
            break;
        case W_ExchangeItem::Kind::Value:
            archive.StoreUInt8(kTagValue);
            break;
    }
    archive.StoreString(item.GetName());
    if (!value) {
        const W_ExchangeNode& node = *item.GetExchangeNode();
        archive.StoreInt32(node.HasVersionEntry() ? node.GetVersionEntry() : -1);
        archive.StoreUInt32(static_cast<uint32_t>(node.GetCount()));
        return;
    }
    archive.StoreUInt8(static_cast<uint8_t>(value->GetDataType()));
    archive.StoreBool(value->IsNull());
    if (value->IsNull()) return;
    switch (value->GetDataType()) {
        case X_TYPE_STRING:
            archive.StoreString(value->data_.text);
            break;
        case X_TYPE_INT32:
            archive.StoreInt32(value->data_.int32);
            break;
        case X_TYPE_DOUBLE:
            archive.StoreDouble(value->data_.real);
            break;
        case X_TYPE_BLOB:
            if (value->data_.blob.IsNull())
                archive.StoreUInt32(0);
            else
                archive.StoreArchive(*value->data_.blob);
            break;
        case X_TYPE_ID:
            archive.StoreInt64(value->data_.id);
            break;
        case X_TYPE_BOOL:
            archive.StoreBool(value->data_.flag);
            break;
        case X_TYPE_NONE:
            break;
    }
}

// Reads one item without its children; null (with `what` naming the field) when the bytes are damaged.
W_ExchangeItem* W_ExchangeTree::LoadHead(W_Archive& archive, W_ExchangeArena& arena, uint32_t& childCount,
                                         const char*& what) {
    childCount = 0;
    uint8_t tag = 0;
    W_LStringW name;
    what = "item head";
    if (!archive.LoadUInt8(tag) || !archive.LoadString(name)) return nullptr;
    if (tag == kTagClass || tag == kTagSequence || tag == kTagStringKeySequence) {
        int32_t version = 0;
        what = "node head";
        if (!archive.LoadInt32(version) || !archive.LoadUInt32(childCount)) return nullptr;
        what = "child count larger than the archive";
        if (version < -1 || childCount > archive.Remaining() / kMinItemBytes) return nullptr;
        W_ExchangeNode* node = nullptr;
        if (tag == kTagClass)
            node = arena.Make<W_ExchangeItemClass>(std::move(name));
        else if (tag == kTagSequence)
            node = arena.Make<W_ExchangeItemSequence>(std::move(name));
        else
            node = arena.Make<W_ExchangeStringKeySequence>(std::move(name));
        what = "out of memory";
        if (node) node->version_ = version;
        return node;
    }
    what = "item tag";
    if (tag != kTagValue) return nullptr;
    uint8_t type = 0;
    uint8_t isNull = 0;
    what = "value head";
    if (!archive.LoadUInt8(type) || !archive.LoadUInt8(isNull) || !IsKnownType(type) || isNull > 1)
        return nullptr;
    std::unique_ptr<W_ExchangeValue> value;
    what = "value";
    if (isNull || type == X_TYPE_NONE) {
        if (!isNull) return nullptr;
        value.reset(arena.Make<W_ExchangeValue>(std::move(name), static_cast<X_DataType>(type)));
    } else {
        switch (type) {
            case X_TYPE_STRING: {
                W_LStringW s;
                if (!archive.LoadString(s)) return nullptr;
                value.reset(arena.Make<W_ExchangeValue>(std::move(name), X_String(std::move(s))));
                break;
            }
            case X_TYPE_INT32: {
                int32_t v = 0;
                if (!archive.LoadInt32(v)) return nullptr;
                value.reset(arena.Make<W_ExchangeValue>(std::move(name), X_Int32(v)));
                break;
            }
            case X_TYPE_DOUBLE: {
                double v = 0;
                if (!archive.LoadDouble(v)) return nullptr;
                value.reset(arena.Make<W_ExchangeValue>(std::move(name), X_Double(v)));
                break;
            }
            case X_TYPE_BLOB: {
                W_RefBasis_SC<W_Archive> blob(new W_Archive());
                if (blob.IsNull() || !archive.LoadArchive(*blob)) return nullptr;
                value.reset(arena.Make<W_ExchangeValue>(std::move(name), X_Blob(blob)));
                break;
            }
            case X_TYPE_ID: {
                int64_t v = 0;
                if (!archive.LoadInt64(v)) return nullptr;
                value.reset(arena.Make<W_ExchangeValue>(std::move(name), X_Id(W_ID(v))));
                break;
            }
            case X_TYPE_BOOL: {
                uint8_t v = 0;
                if (!archive.LoadUInt8(v) || v > 1) return nullptr;
                value.reset(arena.Make<W_ExchangeValue>(std::move(name), X_Bool(v != 0)));
                break;
            }
        }
    }
    what = "out of memory";
    return value.release();
}

size_t W_ExchangeItem::ArchiveSize() const {
    size_t size = 4;
    W_ExchangeTree::ForEach(*this,
                            [&size](const W_ExchangeItem& item) { size += W_ExchangeTree::HeadSize(item); });
    return size;
}

void W_ExchangeItem::StoreToArchive(W_Archive& archive) const {
    archive.StoreVersion(kTreeArchiveVersion);
    W_ExchangeTree::ForEach(
        *this, [&archive](const W_ExchangeItem& item) { W_ExchangeTree::StoreHead(item, archive); });
}

std::unique_ptr<W_ExchangeItem> W_ExchangeItem::LoadFromArchive(W_Archive& archive, W_Error& error) {
    const size_t start = archive.GetPosition();
    W_ExchangeItem* root = nullptr;
    const char* what = "format version";
    auto fail = [&]() -> std::unique_ptr<W_ExchangeItem> {
        const size_t at = archive.Failed() ? archive.FailurePosition() : archive.GetPosition();
        W_ExchangeTree::Destroy(root);
        error.AddTailErrKey(u"WRL_ERR_ARCHIVE_DAMAGED", u"W_ExchangeItem");
        error.AddTailDetailError(W_LStringW(what), static_cast<int>(at));
        archive.SetPosition(start);
        return nullptr;
    };
    int32_t version = 0;
    if (!archive.LoadVersion(version, kTreeArchiveVersion, kTreeArchiveVersion, error)) return fail();
    // The items of the load share storage; the loader's reference ends after a tree that failed half way.
    what = "out of memory";
    const W_ExchangeArenaHold arena(W_ExchangeArena::Create());
    if (!arena) return fail();
    uint32_t count = 0;
    root = W_ExchangeTree::LoadHead(archive, *arena, count, what);
    if (!root) return fail();
    // Open nodes with the number of children still to read and where their children begin.
    struct Open {
        W_ExchangeNode* node;
        uint32_t left;
        size_t mark;
    };
    std::vector<Open> open;
    auto openNode = [&open](W_ExchangeItem* item, uint32_t children) {
        W_ExchangeNode* node = item->GetExchangeNode();
        W_ExchangeBuilder::Reserve(*node, children);
        open.push_back(Open{node, children, W_ExchangeBuilder::Mark(*node)});
    };
    if (count) openNode(root, count);
    while (!open.empty()) {
        if (open.back().left == 0) {
            W_ExchangeBuilder::Finish(*open.back().node, open.back().mark);
            open.pop_back();
            continue;
        }
        --open.back().left;
        W_ExchangeNode* parent = open.back().node;
        W_ExchangeItem* child = W_ExchangeTree::LoadHead(archive, *arena, count, what);
        if (!child) return fail();
        W_ExchangeBuilder::Append(*parent, child);
        if (count) openNode(child, count);
    }
    return std::unique_ptr<W_ExchangeItem>(root);
}

// ---- W_ExchangeNode ----
//
// The children sit in a table of slots in child order. Taking a child out empties its slot; empty slots at
// either end are dropped at once, those in between when the table is next read by index (or when they
// make up most of it while children are added), so no removal shifts the others. A node that finds its
// children by name keeps, per name, the ring of its children of that name in child order, and an
// open-addressing index from each name to the last child of its ring: lookup, addition, replacement,
// renaming and removal are constant time on average. A node of a few children has no index (most classes
// of a tree are small): a search among them costs no more than hashing the name.

namespace {

// Equality of two names whose hashes matched, so that they are most likely equal: the sizes and the last
// units first (names of one node often differ only in a number at the end), then the bytes in one call.
inline bool SameName(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() && (a.empty() || a.back() == b.back()) &&
           std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0;
}

constexpr size_t kNoEntry = static_cast<size_t>(-1);

}  // namespace

W_ExchangeNode::~W_ExchangeNode() {
    // A node ended inside a tree's destruction has handed its children over already.
    if (children_.empty()) return;
    // The table of children becomes the stack of the destruction: the last child ends first.
    std::vector<W_ExchangeItem*> work;
    work.swap(children_);
    std::erase(work, nullptr);
    ForgetChildren();
    W_ExchangeTree::DestroyAll(std::move(work));
}

void W_ExchangeNode::ForgetChildren() {
    children_.clear();
    head_ = 0;
    holes_ = 0;
    index_.clear();
    names_ = 0;
}

void W_ExchangeNode::MakeRoom(size_t more) {
    // Empty slots are reclaimed here once they outnumber the children, so the cost is spread over the
    // additions.
    const size_t empty = head_ + holes_;
    if (empty >= 16 && empty > children_.size() - empty) Compact();
    if (children_.capacity() - children_.size() < more)
        children_.reserve(std::max({children_.size() + more, 2 * children_.capacity(), size_t{4}}));
    if (byName_) {
        const size_t count = static_cast<size_t>(GetCount()) + more;
        if (!index_.empty())
            GrowIndex(names_ + more);
        else if (count > kSmallNode)
            GrowIndex(count);
    }
}

void W_ExchangeNode::Append(W_ExchangeItem* item) {
    AppendUnlinked(item);
    if (byName_) Link(item);
}

// Appends into room made for them all.
void W_ExchangeNode::AppendUnlinked(W_ExchangeItem* const* items, size_t count) {
    uint32_t slot = static_cast<uint32_t>(children_.size());
    children_.insert(children_.end(), items, items + count);
    for (size_t i = 0; i < count; ++i) {
        W_ExchangeItem* item = items[i];
        item->parent_ = this;
        item->slot_ = slot++;
        item->older_ = item->newer_ = nullptr;
    }
}

void W_ExchangeNode::Detach(W_ExchangeItem* item) {
    if (byName_) Unlink(item);
    children_[item->slot_] = nullptr;
    ++holes_;
    item->parent_ = nullptr;
    Trim();
}

void W_ExchangeNode::Trim() {
    while (head_ < children_.size() && !children_[head_]) {
        ++head_;
        --holes_;
    }
    while (children_.size() > head_ && !children_.back()) {
        children_.pop_back();
        --holes_;
    }
    if (head_ == children_.size()) {
        children_.clear();
        head_ = 0;
    }
}

void W_ExchangeNode::Compact() const {
    // New slots first; the index still refers to the old ones, which the table holds until the move.
    uint32_t next = 0;
    for (size_t s = head_; s < children_.size(); ++s)
        if (W_ExchangeItem* child = children_[s]) child->slot_ = next++;
    for (NameEntry& entry : index_)
        if (entry.slot != kNoSlot) entry.slot = children_[entry.slot]->slot_;
    next = 0;
    for (size_t s = head_; s < children_.size(); ++s)
        if (W_ExchangeItem* child = children_[s]) children_[next++] = child;
    children_.resize(next);
    head_ = 0;
    holes_ = 0;
}

// Room for `names` entries. A node without an index gets one here, with the last child of every ring.
void W_ExchangeNode::GrowIndex(size_t names) {
    // At most three quarters full, so that probes stay short.
    if (names * 4 <= index_.size() * 3) return;
    size_t capacity = index_.empty() ? 8 : 2 * index_.size();
    while (names * 4 > capacity * 3)
        capacity *= 2;
    std::vector<NameEntry> old(capacity, NameEntry{0, kNoSlot});
    old.swap(index_);
    if (!old.empty()) {
        for (const NameEntry& entry : old)
            if (entry.slot != kNoSlot) PlaceEntry(entry.hash, entry.slot);
        return;
    }
    names_ = 0;
    for (size_t s = head_; s < children_.size(); ++s) {
        const W_ExchangeItem* child = children_[s];
        if (child && child->newer_ && child->newer_->slot_ <= child->slot_) {
            PlaceEntry(child->NameHash(), child->slot_);
            ++names_;
        }
    }
}

void W_ExchangeNode::PlaceEntry(uint32_t hash, uint32_t slot) {
    const size_t mask = index_.size() - 1;
    size_t at = hash & mask;
    while (index_[at].slot != kNoSlot)
        at = (at + 1) & mask;
    index_[at] = NameEntry{hash, slot};
}

size_t W_ExchangeNode::FindEntry(uint32_t hash, std::u16string_view name) const {
    if (index_.empty()) return kNoEntry;
    const size_t mask = index_.size() - 1;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
        const NameEntry& entry = index_[at];
        if (entry.slot == kNoSlot) return kNoEntry;
        if (entry.hash == hash && SameName(children_[entry.slot]->GetName().Str(), name)) return at;
    }
}

size_t W_ExchangeNode::FindEntryOf(const W_ExchangeItem* last) const {
    const size_t mask = index_.size() - 1;
    for (size_t at = last->NameHash() & mask;; at = (at + 1) & mask) {
        if (index_[at].slot == last->slot_) return at;
        if (index_[at].slot == kNoSlot) return kNoEntry;
    }
}

void W_ExchangeNode::EraseEntry(size_t at) {
    // Linear probing without tombstones: later entries of the probe run move back into the gap unless
    // their home lies after it.
    const size_t mask = index_.size() - 1;
    for (size_t next = (at + 1) & mask; index_[next].slot != kNoSlot; next = (next + 1) & mask) {
        const size_t home = index_[next].hash & mask;
        if (((next - home) & mask) >= ((next - at) & mask)) {
            index_[at] = index_[next];
            at = next;
        }
    }
    index_[at].slot = kNoSlot;
    --names_;
}

// The last child of that name other than `except`, in a node without an index (children appended in bulk
// and not linked yet do not count).
W_ExchangeItem* W_ExchangeNode::ScanLast(std::u16string_view name, const W_ExchangeItem* except) const {
    for (size_t s = children_.size(); s-- > head_;) {
        W_ExchangeItem* child = children_[s];
        if (child && child != except && child->newer_ && std::u16string_view(child->GetName().Str()) == name)
            return child;
    }
    return nullptr;
}

// Puts the item (in its slot, with its name) into the ring of its name, by its place in child order.
void W_ExchangeNode::Link(W_ExchangeItem* item) {
    if (index_.empty())
        LinkAfterLast(item, ScanLast(item->GetName().Str(), item), kNoEntry);
    else
        LinkHashed(item, item->NameHash());
}

// One probe finds the ring of the item's name or the free entry that starts one (the index has room).
inline void W_ExchangeNode::LinkHashed(W_ExchangeItem* item, uint32_t hash) {
    const size_t mask = index_.size() - 1;
    const std::u16string_view name = item->GetName().Str();
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
        NameEntry& entry = index_[at];
        if (entry.slot == kNoSlot) {
            entry = NameEntry{hash, item->slot_};
            ++names_;
            LinkAfterLast(item, nullptr, kNoEntry);
            return;
        }
        if (entry.hash == hash && SameName(children_[entry.slot]->GetName().Str(), name)) {
            LinkAfterLast(item, children_[entry.slot], at);
            return;
        }
    }
}

// `last`: the last child of the item's name so far (null for none); `entry`: its place in the index.
void W_ExchangeNode::LinkAfterLast(W_ExchangeItem* item, W_ExchangeItem* last, size_t entry) {
    if (!last) {
        item->older_ = item->newer_ = item;
        return;
    }
    W_ExchangeItem* before = last;
    if (item->slot_ > last->slot_) {
        if (entry != kNoEntry) index_[entry].slot = item->slot_;
    } else {
        // A renamed child may come anywhere: the first of the ring before it, or after the last one when
        // it comes first.
        for (W_ExchangeItem* p = last->older_; p != last; p = p->older_) {
            if (p->slot_ < item->slot_) {
                before = p;
                break;
            }
        }
    }
    item->older_ = before;
    item->newer_ = before->newer_;
    before->newer_->older_ = item;
    before->newer_ = item;
}

// Links the children appended from slot `first` on. Each name is hashed a few children ahead and its
// place in the index fetched, so that a large index costs no wait for memory per child.
void W_ExchangeNode::LinkFrom(size_t first) {
    if (!byName_) return;
    const size_t end = children_.size();
    // Without room made beforehand, the room is made here.
    if (!index_.empty())
        GrowIndex(names_ + (end - first));
    else if (static_cast<size_t>(GetCount()) > kSmallNode)
        GrowIndex(static_cast<size_t>(GetCount()));
    if (index_.empty()) {
        for (size_t s = first; s < end; ++s)
            Link(children_[s]);
        return;
    }
    constexpr size_t kAhead = 8;
    uint32_t hashes[kAhead];
    const size_t mask = index_.size() - 1;
    auto fetch = [&](size_t s) {
        hashes[s % kAhead] = children_[s]->NameHash();
        __builtin_prefetch(&index_[hashes[s % kAhead] & mask]);
    };
    for (size_t s = first; s < end && s < first + kAhead; ++s)
        fetch(s);
    for (size_t s = first; s < end; ++s) {
        const uint32_t hash = hashes[s % kAhead];
        if (s + kAhead < end) fetch(s + kAhead);
        LinkHashed(children_[s], hash);
    }
}

void W_ExchangeNode::Unlink(W_ExchangeItem* item) {
    if (item->newer_ == item) {
        if (!index_.empty()) EraseEntry(FindEntryOf(item));
    } else {
        // The last of a ring is the one whose next is the first.
        if (!index_.empty() && item->newer_->slot_ < item->slot_)
            index_[FindEntryOf(item)].slot = item->older_->slot_;
        item->older_->newer_ = item->newer_;
        item->newer_->older_ = item->older_;
    }
    item->older_ = item->newer_ = nullptr;
}

// Puts `item` (of the same name, without a parent) in the place of `old`, which is left without one.
void W_ExchangeNode::Replace(W_ExchangeItem* old, W_ExchangeItem* item) {
    item->parent_ = this;
    item->slot_ = old->slot_;
    children_[old->slot_] = item;
    if (old->newer_ == old) {
        item->older_ = item->newer_ = item;
    } else {
        item->older_ = old->older_;
        item->newer_ = old->newer_;
        item->older_->newer_ = item;
        item->newer_->older_ = item;
    }
    old->parent_ = nullptr;
    old->older_ = old->newer_ = nullptr;
}

W_ExchangeItem* W_ExchangeNode::FindLast(std::u16string_view name) const {
    if (index_.empty()) return ScanLast(name, nullptr);
    const size_t at = FindEntry(W_ExchangeNameHash(name), name);
    return at == kNoEntry ? nullptr : children_[index_[at].slot];
}

// The ring runs on from the last child of a name to the first.
W_ExchangeItem* W_ExchangeNode::FindFirst(std::u16string_view name) const {
    W_ExchangeItem* last = FindLast(name);
    return last ? last->newer_ : nullptr;
}

W_ExchangeItem* W_ExchangeNode::GetItemByIdx(int index) {
    return const_cast<W_ExchangeItem*>(std::as_const(*this).GetItemByIdx(index));
}
const W_ExchangeItem* W_ExchangeNode::GetItemByIdx(int index) const {
    if (index < 0 || index >= GetCount()) return nullptr;
    if (holes_ > 0) Compact();
    return children_[head_ + static_cast<size_t>(index)];
}
W_ExchangeItemClass* W_ExchangeNode::GetItemClassByIdx(int index) {
    W_ExchangeItem* item = GetItemByIdx(index);
    return item ? item->GetExchangeItemClass() : nullptr;
}
const W_ExchangeItemClass* W_ExchangeNode::GetItemClassByIdx(int index) const {
    const W_ExchangeItem* item = GetItemByIdx(index);
    return item ? item->GetExchangeItemClass() : nullptr;
}

W_ExchangeItem* W_ExchangeNode::AddItem(W_ExchangeItem* item) {
    if (!item || item == this) return nullptr;
    // Only a node with children can be an ancestor of this node.
    if (const W_ExchangeNode* node = item->GetExchangeNode(); node && node->GetCount() > 0) {
        for (const W_ExchangeNode* up = parent_; up; up = up->parent_)
            if (up == item) return nullptr;
    }
    // Room first, so that an item taken out of its parent cannot be lost.
    MakeRoom(1);
    if (item->parent_) item->parent_->ExtractItemAlive(item);
    Append(item);
    return item;
}

bool W_ExchangeNode::ExtractItemAlive(W_ExchangeItem* item) {
    if (!item || item->parent_ != this) return false;
    Detach(item);
    return true;
}

bool W_ExchangeNode::RemoveItem(W_ExchangeItem* item) {
    if (!ExtractItemAlive(item)) return false;
    W_ExchangeTree::Destroy(item);
    return true;
}

void W_ExchangeNode::RemoveAll() {
    std::vector<W_ExchangeItem*> work;
    W_ExchangeTree::ForChildren(*this, [&work](W_ExchangeItem* child) {
        child->parent_ = nullptr;
        work.push_back(child);
    });
    ForgetChildren();
    W_ExchangeTree::DestroyAll(std::move(work));
}

void W_ExchangeNode::AcceptForAllChildren(IExchangeItemVisitor& visitor, const W_LStringW& name) const {
    const W_LStringW& rootName = name.IsEmpty() ? GetName() : name;
    visitor.BeginNode(*this, rootName);
    // Room for the depth of most trees at once.
    std::vector<std::pair<const W_ExchangeNode*, size_t>> open;
    open.reserve(16);
    open.emplace_back(this, head_);
    while (!open.empty()) {
        auto& [node, next] = open.back();
        while (next < node->children_.size() && !node->children_[next])
            ++next;
        if (next == node->children_.size()) {
            visitor.EndNode(*node, node == this ? rootName : node->GetName());
            open.pop_back();
            continue;
        }
        const W_ExchangeItem* child = node->children_[next++];
        if (const W_ExchangeNode* childNode = child->GetExchangeNode()) {
            visitor.BeginNode(*childNode, childNode->GetName());
            open.emplace_back(childNode, childNode->head_);
        } else {
            visitor.VisitValue(*child->GetExchangeValue());
        }
    }
}

// ---- W_ExchangeBuilder ----

void W_ExchangeBuilder::Reserve(W_ExchangeNode& node, size_t count) {
    node.MakeRoom(count);
}

size_t W_ExchangeBuilder::Mark(const W_ExchangeNode& node) {
    return node.children_.size();
}

void W_ExchangeBuilder::AppendAll(W_ExchangeNode& node, W_ExchangeItem* const* children, size_t count) {
    node.MakeRoom(count);
    node.AppendUnlinked(children, count);
}

void W_ExchangeBuilder::Finish(W_ExchangeNode& node, size_t mark) {
    node.LinkFrom(mark);
}

// ---- W_ExchangeItemClass ----

std::unique_ptr<W_ExchangeItem> W_ExchangeItemClass::CreateCopy() const {
    return W_ExchangeTree::Clone(*this);
}

std::unique_ptr<W_ExchangeItemClass> W_ExchangeItemClass::CreateClassCopy() const {
    return std::unique_ptr<W_ExchangeItemClass>(static_cast<W_ExchangeItemClass*>(CreateCopy().release()));
}

W_ExchangeItem* W_ExchangeItemClass::GetItem(const W_LStringW& name) {
    return FindLast(name.Str());
}
const W_ExchangeItem* W_ExchangeItemClass::GetItem(const W_LStringW& name) const {
    return FindLast(name.Str());
}

W_ExchangeValue* W_ExchangeItemClass::GetItemValue(const W_LStringW& name) {
    W_ExchangeItem* item = GetItem(name);
    return item ? item->GetExchangeValue() : nullptr;
}
const W_ExchangeValue* W_ExchangeItemClass::GetItemValue(const W_LStringW& name) const {
    const W_ExchangeItem* item = GetItem(name);
    return item ? item->GetExchangeValue() : nullptr;
}
const W_ExchangeValue* W_ExchangeItemClass::GetItemValueNotNull(const W_LStringW& name) const {
    const W_ExchangeValue* value = GetItemValue(name);
    return value && !value->IsNull() ? value : nullptr;
}
W_ExchangeItemClass* W_ExchangeItemClass::GetItemClass(const W_LStringW& name) {
    W_ExchangeItem* item = GetItem(name);
    return item ? item->GetExchangeItemClass() : nullptr;
}
const W_ExchangeItemClass* W_ExchangeItemClass::GetItemClass(const W_LStringW& name) const {
    const W_ExchangeItem* item = GetItem(name);
    return item ? item->GetExchangeItemClass() : nullptr;
}
W_ExchangeItemSequence* W_ExchangeItemClass::GetItemSequence(const W_LStringW& name) {
    W_ExchangeItem* item = GetItem(name);
    return item ? item->GetExchangeItemSequence() : nullptr;
}
const W_ExchangeItemSequence* W_ExchangeItemClass::GetItemSequence(const W_LStringW& name) const {
    const W_ExchangeItem* item = GetItem(name);
    return item ? item->GetExchangeItemSequence() : nullptr;
}
W_ExchangeStringKeySequence* W_ExchangeItemClass::GetItemStringKeySequence(const W_LStringW& name) {
    W_ExchangeItem* item = GetItem(name);
    return item ? item->GetExchangeStringKeySequence() : nullptr;
}
const W_ExchangeStringKeySequence* W_ExchangeItemClass::GetItemStringKeySequence(
    const W_LStringW& name) const {
    const W_ExchangeItem* item = GetItem(name);
    return item ? item->GetExchangeStringKeySequence() : nullptr;
}

bool W_ExchangeItemClass::AddItemIfNew(W_ExchangeItem* item) {
    if (!item || item->GetParent() == this) return false;
    if (!ItemExists(item->GetName())) return AddItem(item) != nullptr;
    // Refused: the item was handed over, so it is deleted, unless it holds this class (deleting it would
    // delete this class).
    for (const W_ExchangeNode* up = this; up; up = up->GetParent())
        if (up == item) return false;
    if (W_ExchangeNode* owner = item->GetParent()) owner->ExtractItemAlive(item);
    W_ExchangeTree::Destroy(item);
    return false;
}

void W_ExchangeItemClass::SetItem(W_ExchangeItem* item) {
    if (!item) return;
    W_ExchangeItem* old = GetItem(item->GetName());
    if (!old) {
        AddItem(item);
        return;
    }
    if (old == item || item == this) return;
    if (const W_ExchangeNode* node = item->GetExchangeNode(); node && node->GetCount() > 0) {
        for (const W_ExchangeNode* up = GetParent(); up; up = up->GetParent())
            if (up == item) return;
    }
    // `old` stays the last child of its name: taking `item` out cannot touch it.
    if (W_ExchangeNode* owner = item->GetParent()) owner->ExtractItemAlive(item);
    Replace(old, item);
    W_ExchangeTree::Destroy(old);
}

bool W_ExchangeItemClass::RemoveItem(const W_LStringW& name) {
    return RemoveItem(GetItem(name));
}

// ---- sequences ----

std::unique_ptr<W_ExchangeItem> W_ExchangeItemSequence::CreateCopy() const {
    return W_ExchangeTree::Clone(*this);
}

std::unique_ptr<W_ExchangeItem> W_ExchangeStringKeySequence::CreateCopy() const {
    return W_ExchangeTree::Clone(*this);
}

W_ExchangeItem* W_ExchangeStringKeySequence::GetItemByKey(const W_LStringW& key) {
    return FindFirst(key.Str());
}
const W_ExchangeItem* W_ExchangeStringKeySequence::GetItemByKey(const W_LStringW& key) const {
    return FindFirst(key.Str());
}

// ---- W_ExchangeValue ----

W_ExchangeValue::W_ExchangeValue(W_ItemName&& name, const X_String& v)
    : W_ExchangeItem(std::move(name), Kind::Value), type_(X_TYPE_STRING), null_(v.IsNull()) {
    std::construct_at(&data_.text, v.Get());
}
W_ExchangeValue::W_ExchangeValue(W_ItemName&& name, X_String&& v)
    : W_ExchangeItem(std::move(name), Kind::Value), type_(X_TYPE_STRING), null_(v.IsNull()) {
    std::construct_at(&data_.text, std::move(v.Get()));
}
W_ExchangeValue::W_ExchangeValue(W_ItemName&& name, const X_Blob& v)
    : W_ExchangeItem(std::move(name), Kind::Value), type_(X_TYPE_BLOB), null_(v.IsNull()) {
    std::construct_at(&data_.blob, v.Get());
}
W_ExchangeValue::W_ExchangeValue(W_ItemName&& name, X_DataType nullOfType)
    : W_ExchangeItem(std::move(name), Kind::Value), type_(static_cast<uint8_t>(nullOfType)), null_(true) {
    StartPayload(type_);
}

W_ExchangeValue::~W_ExchangeValue() {
    EndPayload();
}

// The empty payload of a type.
void W_ExchangeValue::StartPayload(uint8_t type) {
    type_ = type;
    if (type == X_TYPE_STRING)
        std::construct_at(&data_.text);
    else if (type == X_TYPE_BLOB)
        std::construct_at(&data_.blob);
    else
        data_.id = 0;
}

void W_ExchangeValue::EndPayload() {
    if (type_ == X_TYPE_STRING)
        std::destroy_at(&data_.text);
    else if (type_ == X_TYPE_BLOB)
        std::destroy_at(&data_.blob);
    type_ = X_TYPE_NONE;
}

std::unique_ptr<W_ExchangeItem> W_ExchangeValue::CreateCopy() const {
    std::unique_ptr<W_ExchangeValue> copy(new W_ExchangeValue(NameOf(*this), GetDataType()));
    if (!copy || !copy->CopyPayloadFrom(*this)) return nullptr;
    return copy;
}

bool W_ExchangeValue::CopyPayloadFrom(const W_ExchangeValue& source) {
    null_ = source.null_;
    switch (type_) {
        case X_TYPE_STRING:
            data_.text = source.data_.text;
            break;
        case X_TYPE_BLOB:
            // The bytes are copied, not shared.
            if (!source.data_.blob.IsNull()) {
                data_.blob = new W_Archive(source.data_.blob->pBuffer(), source.data_.blob->Bufsize());
                if (data_.blob.IsNull()) return false;
            }
            break;
        case X_TYPE_INT32:
            data_.int32 = source.data_.int32;
            break;
        case X_TYPE_DOUBLE:
            data_.real = source.data_.real;
            break;
        case X_TYPE_ID:
            data_.id = source.data_.id;
            break;
        case X_TYPE_BOOL:
            data_.flag = source.data_.flag;
            break;
        default:
            break;
    }
    return true;
}

W_LStringW W_ExchangeValue::GetStringValue() const {
    W_LStringW v;
    GetStringValue(v);
    return v;
}
W_RefBasis_SC<W_Archive> W_ExchangeValue::GetBlobValue() const {
    W_RefBasis_SC<W_Archive> v;
    GetBlobValue(v);
    return v;
}

bool W_ExchangeValue::GetStringValue(W_LStringW& out) const {
    if (null_ || type_ != X_TYPE_STRING) return false;
    out = data_.text;
    return true;
}
bool W_ExchangeValue::GetBlobValue(W_RefBasis_SC<W_Archive>& out) const {
    if (null_ || type_ != X_TYPE_BLOB) return false;
    out = data_.blob;
    return true;
}

// Text and blob are copied before the old payload ends, so a failed copy leaves the value as it was.
void W_ExchangeValue::SetValue(const X_String& v) {
    W_LStringW text = v.Get();
    EndPayload();
    std::construct_at(&data_.text, std::move(text));
    type_ = X_TYPE_STRING;
    null_ = v.IsNull();
}
void W_ExchangeValue::SetValue(const X_Int32& v) {
    EndPayload();
    type_ = X_TYPE_INT32;
    data_.int32 = v.Get();
    null_ = v.IsNull();
}
void W_ExchangeValue::SetValue(const X_Double& v) {
    EndPayload();
    type_ = X_TYPE_DOUBLE;
    data_.real = v.Get();
    null_ = v.IsNull();
}
void W_ExchangeValue::SetValue(const X_Blob& v) {
    W_RefBasis_SC<W_Archive> blob = v.Get();
    EndPayload();
    std::construct_at(&data_.blob, std::move(blob));
    type_ = X_TYPE_BLOB;
    null_ = v.IsNull();
}
void W_ExchangeValue::SetValue(const X_Id& v) {
    EndPayload();
    type_ = X_TYPE_ID;
    data_.id = v.Get().GetValue();
    null_ = v.IsNull();
}
void W_ExchangeValue::SetValue(const X_Bool& v) {
    EndPayload();
    type_ = X_TYPE_BOOL;
    data_.flag = v.Get();
    null_ = v.IsNull();
}

bool W_ExchangeValue::ValueEquals(const W_ExchangeValue& other) const {
    if (type_ != other.type_ || null_ != other.null_) return false;
    if (null_) return true;
    switch (type_) {
        case X_TYPE_STRING:
            return data_.text == other.data_.text;
        case X_TYPE_INT32:
            return data_.int32 == other.data_.int32;
        case X_TYPE_DOUBLE: {
            // Exact: the same bits, so 0.0 and -0.0 differ and a NaN equals itself.
            const double a = data_.real;
            const double b = other.data_.real;
            return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
        }
        case X_TYPE_BLOB:
            return SameBytes(data_.blob, other.data_.blob);
        case X_TYPE_ID:
            return data_.id == other.data_.id;
        case X_TYPE_BOOL:
            return data_.flag == other.data_.flag;
        case X_TYPE_NONE:
            return true;
    }
    return false;
}
