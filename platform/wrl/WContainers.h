// Containers of the runtime library: owning pointer arrays and lists, object arrays, the chained hash map
// family, and the string and file-name lists.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

#include "wrl/WArchive.h"
#include "wrl/WFile.h"
#include "wrl/WMemory.h"
#include "wrl/WObject.h"
#include "wrl/WString.h"

// Element kinds of the pointer lists. Both own their elements (removing an element or destroying the list
// deletes it); a W_ListSingleTyp list holds one element type only, a W_ListGrundTyp list starts in
// multi-type mode until SetMultiTyp(false).
struct W_ListGrundTyp {
    static constexpr bool kMultiTypDefault = true;
};
struct W_ListSingleTyp {
    static constexpr bool kMultiTypDefault = false;
};

// Sort types of a list: 0 unsorted; 2 sorted by the ElementNumber hook (AddSortiert keeps that order).
enum W_ListSortTyp : int { W_LIST_UNSORTED = 0, W_LIST_SORTED_BY_NUMBER = 2 };

// A position in a list: the index of the current element. Reset sets it before the first element.
class W_ListPos {
  public:
    W_ListPos() = default;
    explicit W_ListPos(int index) : index_(index) {}
    void Reset() { index_ = 0; }
    int GetIndex() const { return index_; }
    void SetIndex(int index) { index_ = index; }
    void Advance() { ++index_; }

  private:
    int index_ = 0;
};

// Root of the lists: the count under both names.
class W_List : public W_Basis {
  public:
    virtual int GetCount() const = 0;
    int Anzahl() const { return GetCount(); }
    int GetSize() const { return GetCount(); }
    bool IsEmpty() const { return GetCount() == 0; }
};

// An ordered array of owned elements. Elements that a derived list made together, one after another in
// memory, are held as that run (their first and their count) and need no pointer each while nothing is put
// before or between them. Copies copy every element through pCreateElementCopy (by default the
// element's copy constructor). The copy constructor runs before a derived list exists and so uses this
// template's hook: a list that overrides pCreateElementCopy calls CopyElementsFrom in its own copy
// constructor (assignment dispatches to the override by itself). The archive form stores a 32-bit count and
// each element through the element hooks, which a list of serialisable elements overrides.
template <class T, class Policy = W_ListGrundTyp>
class W_PtrArray : public W_List {
  public:
    W_DECLARE_HEAP
    explicit W_PtrArray(int sortTyp = W_LIST_UNSORTED) : sortTyp_(sortTyp) {}
    W_PtrArray(const W_PtrArray& other) : multiTyp_(other.multiTyp_), sortTyp_(other.sortTyp_) {
        try {
            CopyFrom(other);
        } catch (...) {
            RemoveAll();
            throw;
        }
    }
    W_PtrArray(W_PtrArray&& other) noexcept
        : run_(std::exchange(other.run_, nullptr)),
          runCount_(std::exchange(other.runCount_, 0)),
          items_(std::move(other.items_)),
          multiTyp_(other.multiTyp_),
          sortTyp_(other.sortTyp_) {
        other.items_.clear();
        ++other.changes_;
    }
    W_PtrArray& operator=(const W_PtrArray& other) {
        if (this != &other) {
            RemoveAll();
            multiTyp_ = other.multiTyp_;
            sortTyp_ = other.sortTyp_;
            CopyFrom(other);
        }
        return *this;
    }
    W_PtrArray& operator=(W_PtrArray&& other) noexcept {
        if (this != &other) {
            RemoveAll();
            run_ = std::exchange(other.run_, nullptr);
            runCount_ = std::exchange(other.runCount_, 0);
            items_ = std::move(other.items_);
            other.items_.clear();
            ++other.changes_;
            multiTyp_ = other.multiTyp_;
            sortTyp_ = other.sortTyp_;
        }
        return *this;
    }
    ~W_PtrArray() override { RemoveAll(); }

    void SetMultiTyp(bool on) { multiTyp_ = on; }
    bool IsMultiTyp() const { return multiTyp_; }
    void SetSortTyp(int sortTyp) { sortTyp_ = sortTyp; }
    int GetSortTyp() const { return sortTyp_; }

    int GetCount() const override { return Count(); }
    // Grows with every change of which elements the list holds or in what order: a derived list that keeps
    // an index of its elements knows by it whether they were changed through this base.
    uint64_t GetChangeCount() const { return changes_; }
    // Room for `count` elements in all, so that adding up to that many does not move the list.
    void Reserve(int count) {
        if (count > Count()) items_.reserve(static_cast<size_t>(count) - runCount_);
    }

    // The list takes the element (null is refused: false).
    bool AddTail(T* element) {
        if (!element) return false;
        items_.emplace_back(element);
        ++changes_;
        return true;
    }
    bool Add(T* element) { return AddTail(element); }
    bool AddTailV(T* element) { return AddTail(element); }
    bool AddHead(T* element) { return InsertAt(0, element); }
    // Inserts before `index` (0..count); false (element not taken) when out of range or null.
    bool InsertAt(int index, T* element) {
        if (!element || index < 0 || index > Count()) return false;
        if (static_cast<size_t>(index) < runCount_) Spread();
        items_.emplace(items_.begin() + (index - static_cast<int>(runCount_)), element);
        ++changes_;
        return true;
    }
    // Inserts after every element whose number is not greater (ascending, stable for equal numbers).
    bool AddSortiert(T* element) {
        if (!element) return false;
        int number = ElementNumber(*element);
        Spread();
        auto at = std::upper_bound(items_.begin(), items_.end(), number,
                                   [this](int n, const T* e) { return n < ElementNumber(*e); });
        items_.emplace(at, element);
        ++changes_;
        return true;
    }
    bool AddSortiertV(T* element) { return AddSortiert(element); }

    // The element at `index`, null when out of range.
    T* GetAt(int index) const {
        if (!InRange(index)) return nullptr;
        const size_t at = static_cast<size_t>(index);
        return at < runCount_ ? run_ + at : items_[at - runCount_];
    }
    T* operator[](int index) const { return GetAt(index); }
    T* GetHead() const { return GetAt(0); }
    T* GetTail() const { return GetAt(GetCount() - 1); }
    // Index of the element (by identity), -1 when not held.
    int Find(const T* element) const {
        const std::less<const T*> before;
        if (runCount_ > 0 && !before(element, run_) && before(element, run_ + runCount_))
            return static_cast<int>(element - run_);
        for (size_t i = 0; i < items_.size(); ++i)
            if (items_[i] == element) return static_cast<int>(runCount_ + i);
        return -1;
    }

    // Deletes the element at `index`; false when out of range.
    bool RemoveAt(int index) {
        if (!InRange(index)) return false;
        T* gone = Take(index);
        ++changes_;
        delete gone;
        return true;
    }
    bool RemoveHead() { return RemoveAt(0); }
    bool RemoveTail() { return RemoveAt(GetCount() - 1); }
    // Gives the element at `index` to the caller (removed, not deleted); null when out of range.
    T* DetachAt(int index) {
        if (!InRange(index)) return nullptr;
        T* element = Take(index);
        ++changes_;
        return element;
    }
    // Deletes every element, last first.
    void RemoveAll() {
        while (!items_.empty()) {
            T* element = items_.back();
            items_.pop_back();
            delete element;
        }
        while (runCount_ > 0) {
            --runCount_;
            delete (run_ + runCount_);
        }
        run_ = nullptr;
        ++changes_;
    }

    // Iteration: Reset(pos), then pNext(pos) answers each element in turn and null after the last.
    void Reset(W_ListPos& pos) const { pos.Reset(); }
    bool IsValid(const W_ListPos& pos) const { return InRange(pos.GetIndex()); }
    T* pCurrent(const W_ListPos& pos) const { return GetAt(pos.GetIndex()); }
    T* pNext(W_ListPos& pos) const {
        T* element = GetAt(pos.GetIndex());
        if (element) pos.Advance();
        return element;
    }

    // The list's archive form: a 32-bit count, then each element through the element hooks.
    size_t ArchiveSize() const {
        size_t size = 4;
        for (int i = 0; i < Count(); ++i)
            size += ArchiveSizeElement(*GetAt(i));
        return size;
    }
    void StoreToArchive(W_Archive& archive) const {
        archive.StoreInt32(GetCount());
        for (int i = 0; i < Count(); ++i)
            StoreElementToArchive(archive, *GetAt(i));
    }
    // Appends the stored elements (the list is not emptied first). A negative count, a count larger than
    // the bytes left, or an element that fails to load ends the load with false; elements loaded before
    // stay in the list.
    bool LoadFromArchive(W_Archive& archive) {
        int32_t count = 0;
        if (!archive.LoadInt32(count)) return false;
        if (count < 0 || static_cast<size_t>(count) > archive.Remaining()) return false;
        for (int32_t i = 0; i < count; ++i) {
            std::unique_ptr<T> element(pCreateElement());
            if (!element || !LoadElementFromArchive(archive, *element)) return false;
            items_.push_back(element.get());
            (void)element.release();
            ++changes_;
        }
        return true;
    }

  protected:
    // The number sorted insertion orders by.
    virtual int ElementNumber(const T&) const { return 0; }
    // A new copy of an element for the list's copies; null leaves the element out.
    virtual T* pCreateElementCopy(const T& element) const {
        if constexpr (std::is_copy_constructible_v<T>) {
            return new T(element);
        } else {
            (void)element;
            return nullptr;
        }
    }
    // A new empty element to load into.
    virtual T* pCreateElement() const {
        if constexpr (std::is_default_constructible_v<T>) {
            return new T();
        } else {
            return nullptr;
        }
    }
    virtual size_t ArchiveSizeElement(const T&) const { return 0; }
    virtual void StoreElementToArchive(W_Archive&, const T&) const {}
    virtual bool LoadElementFromArchive(W_Archive&, T&) { return false; }

    bool InRange(int index) const { return index >= 0 && index < Count(); }
    // Appends the `count` elements that lie one after another from `first`, made together by a derived list
    // that frees them in bulk: one change for all of them. An empty list holds them as its run, without a
    // pointer each and without memory of its own (nothing can fail); any other grows once (Reserve first
    // where that must not fail).
    void AddTailMade(T* first, size_t count) {
        if (count == 0) return;
        if (Count() == 0) {
            run_ = first;
            runCount_ = count;
        } else {
            items_.insert(items_.end(), Step{first}, Step{first + count});
        }
        ++changes_;
    }
    // Lets go of every element without deleting it, for a derived list that frees its elements in bulk.
    void ForgetAll() noexcept {
        run_ = nullptr;
        runCount_ = 0;
        items_.clear();
        ++changes_;
    }
    // Replaces the elements with copies of `other`'s, made through pCreateElementCopy.
    void CopyElementsFrom(const W_PtrArray& other) {
        if (this == &other) return;
        RemoveAll();
        CopyFrom(other);
    }

  private:
    int Count() const { return static_cast<int>(runCount_ + items_.size()); }
    void CopyFrom(const W_PtrArray& other) {
        items_.reserve(static_cast<size_t>(other.Count()));
        for (int i = 0; i < other.Count(); ++i)
            if (T* copy = pCreateElementCopy(*other.GetAt(i))) items_.emplace_back(copy);
        ++changes_;
    }
    // Holds the run's elements by pointer like the others, before a change that puts an element before or
    // between them or takes one away. Throws std::bad_alloc, the list unchanged, when the room cannot be had.
    void Spread() {
        if (runCount_ == 0) return;
        items_.insert(items_.begin(), Step{run_}, Step{run_ + runCount_});
        run_ = nullptr;
        runCount_ = 0;
    }
    // Takes the element at `index` (in range) out of the list.
    T* Take(int index) {
        const size_t at = static_cast<size_t>(index);
        if (items_.empty() && at + 1 == runCount_) return run_ + --runCount_;  // the run's last, alone
        if (at < runCount_) Spread();
        T* element = items_[at - runCount_];
        items_.erase(items_.begin() + (index - static_cast<int>(runCount_)));
        return element;
    }

    // The addresses of elements that lie one after another, for AddTailMade.
    struct Step {
        using iterator_category = std::random_access_iterator_tag;
        using value_type = T*;
        using difference_type = std::ptrdiff_t;
        using pointer = T* const*;
        using reference = T*;
        T* at;
        T* operator*() const { return at; }
        Step& operator++() {
            ++at;
            return *this;
        }
        Step operator++(int) { return Step{at++}; }
        Step& operator--() {
            --at;
            return *this;
        }
        Step& operator+=(difference_type n) {
            at += n;
            return *this;
        }
        difference_type operator-(const Step& other) const { return at - other.at; }
        bool operator==(const Step& other) const { return at == other.at; }
    };

    // The elements, owned: each is deleted when it leaves the list (but through DetachAt and ForgetAll): the
    // run's first, then those held by pointer.
    T* run_ = nullptr;
    size_t runCount_ = 0;
    std::vector<T*, W_BlockAllocator<T*>> items_;
    bool multiTyp_ = Policy::kMultiTypDefault;
    int sortTyp_ = W_LIST_UNSORTED;
    uint64_t changes_ = 0;
};

// The owning list kept in insertion order with additions at both ends.
template <class T, class Policy = W_ListGrundTyp>
class W_DList : public W_PtrArray<T, Policy> {
  public:
    W_DList() = default;
};

// An array of objects held by value.
template <class T>
class W_ObjArray : public W_List {
  public:
    int GetCount() const override { return static_cast<int>(items_.size()); }
    void Add(const T& value) { items_.push_back(value); }
    void AddTail(const T& value) { items_.push_back(value); }
    bool InsertAt(int index, const T& value) {
        if (index < 0 || index > GetCount()) return false;
        items_.insert(items_.begin() + index, value);
        return true;
    }
    // The element at `index`, null when out of range.
    T* GetAt(int index) { return InRange(index) ? &items_[static_cast<size_t>(index)] : nullptr; }
    const T* GetAt(int index) const { return InRange(index) ? &items_[static_cast<size_t>(index)] : nullptr; }
    T& operator[](int index) { return items_.at(static_cast<size_t>(index)); }
    const T& operator[](int index) const { return items_.at(static_cast<size_t>(index)); }
    bool RemoveAt(int index) {
        if (!InRange(index)) return false;
        items_.erase(items_.begin() + index);
        return true;
    }
    void RemoveAll() { items_.clear(); }
    const std::vector<T>& Items() const { return items_; }

  private:
    bool InRange(int index) const { return index >= 0 && index < GetCount(); }
    std::vector<T> items_;
};

// An array of numbers (or other plain values).
template <class T>
class W_ScalarObjArray : public W_ObjArray<T> {
    static_assert(std::is_scalar_v<T>, "W_ScalarObjArray holds scalar values");

  public:
    // Index of the first element equal to `value`, -1 when there is none.
    int Find(T value) const {
        const auto& items = this->Items();
        auto it = std::find(items.begin(), items.end(), value);
        return it == items.end() ? -1 : static_cast<int>(it - items.begin());
    }
};

// The hash of a map key: integers hash to themselves, texts through WS_HashKey.
template <class K>
uint32_t W_MapHashKey(const K& key) {
    if constexpr (std::is_integral_v<K> || std::is_enum_v<K>) {
        return static_cast<uint32_t>(key);
    } else if constexpr (std::is_same_v<K, W_LStringW>) {
        return WS_HashKey(key);
    } else {
        return static_cast<uint32_t>(std::hash<K>{}(key));
    }
}

template <class K, class V>
class W_Map;

namespace wrl_detail {
// One entry of a W_Map. The entry is linked into the list of its bucket (iteration order) and into a chain
// of the map's lookup index; the map's node store owns it.
template <class K, class V>
struct W_MapNode {
    W_MapNode(const K& k, const V& v, uint32_t h) : key(k), value(v), hash(h) {}
    K key;
    V value;
    uint32_t hash;        // W_MapHashKey(key), kept so that neither bucket nor index needs it again
    uint32_t bucket = 0;  // the bucket the entry is listed in
    W_MapNode* next = nullptr;
    W_MapNode* prev = nullptr;
    W_MapNode* indexNext = nullptr;
};

// Storage for the entries of one map: blocks of growing size, taken in order and freed together, with a
// list of the places that removed entries left. Entries are neither moved nor freed one by one, so a value's
// address stays valid until its entry is removed, and destroying a large map frees a few blocks.
template <class Node>
class W_MapNodeStore {
  public:
    W_MapNodeStore() = default;
    W_MapNodeStore(const W_MapNodeStore&) = delete;
    W_MapNodeStore& operator=(const W_MapNodeStore&) = delete;
    ~W_MapNodeStore() { Clear(); }

    // A new entry (may throw what the constructor or the allocation throws; nothing is held then).
    template <class... Args>
    Node* Make(Args&&... args) {
        void* place = nullptr;
        if (free_) {
            place = free_;
            free_ = free_->next;
        } else {
            if (!last_ || last_->used == last_->capacity) AddBlock();
            place = last_->Slot(last_->used++);
        }
        try {
            return ::new (place) Node(std::forward<Args>(args)...);
        } catch (...) {
            Reuse(place);
            throw;
        }
    }
    // Ends the entry; its place is taken by the next one made.
    void Drop(Node* node) {
        node->~Node();
        Reuse(node);
    }
    // Ends every entry, through `forEachLive(end)`, which calls end(node) for each entry the map holds
    // (skipped when entries need no destructor), and frees every block.
    template <class ForEachLive>
    void Clear(ForEachLive forEachLive) {
        if constexpr (!std::is_trivially_destructible_v<Node>) forEachLive([](Node* node) { node->~Node(); });
        Clear();
    }
    void Swap(W_MapNodeStore& other) noexcept {
        std::swap(first_, other.first_);
        std::swap(last_, other.last_);
        std::swap(free_, other.free_);
    }

  private:
    struct Free {
        Free* next;
    };
    union alignas(Node) Place {
        unsigned char bytes[sizeof(Node) > sizeof(Free) ? sizeof(Node) : sizeof(Free)];
    };
    struct Block {
        Block* next;
        size_t capacity;
        size_t used;
        Place* Slot(size_t i) { return reinterpret_cast<Place*>(this + 1) + i; }
    };
    static_assert(sizeof(Block) % alignof(Place) == 0, "entries follow the block head aligned");
    static constexpr size_t kFirstBlock = 8;
    static constexpr size_t kLargestBlock = 16384;

    void Reuse(void* place) { free_ = ::new (place) Free{free_}; }
    // Frees every block; the entries in them have been ended.
    void Clear() {
        while (first_) {
            Block* next = first_->next;
            ::operator delete(static_cast<void*>(first_));
            first_ = next;
        }
        last_ = nullptr;
        free_ = nullptr;
    }
    void AddBlock() {
        const size_t capacity = last_ ? std::min(2 * last_->capacity, kLargestBlock) : kFirstBlock;
        void* raw = ::operator new(sizeof(Block) + capacity * sizeof(Place));
        Block* block = ::new (raw) Block{nullptr, capacity, 0};
        if (last_)
            last_->next = block;
        else
            first_ = block;
        last_ = block;
    }

    Block* first_ = nullptr;
    Block* last_ = nullptr;
    Free* free_ = nullptr;
};

// The slot of a hash in an index of a prime number of slots: hash % slots by two multiplications
// (Lemire's fast modulo). A prime count spreads keys with common factors, and ids that follow each other
// land in slots near each other, as they are met in memory.
class W_MapIndexSize {
  public:
    W_MapIndexSize() = default;
    explicit W_MapIndexSize(uint32_t slots) : slots_(slots), factor_(~uint64_t{0} / slots + 1) {}
    uint32_t Slots() const { return slots_; }
    size_t SlotOf(uint32_t hash) const {
        const uint64_t low = factor_ * hash;
        return static_cast<size_t>((static_cast<unsigned __int128>(low) * slots_) >> 64);
    }
    // The next size up: a prime at least twice the current count.
    W_MapIndexSize Grown() const {
        static constexpr uint32_t kPrimes[] = {
            13u,        29u,        59u,         127u,        257u,       521u,      1049u,     2099u,
            4201u,      8419u,      16843u,      33703u,      67409u,     134837u,   269683u,   539389u,
            1078787u,   2157587u,   4315183u,    8630387u,    17260781u,  34521589u, 69043189u, 138086407u,
            276172823u, 552345671u, 1104691373u, 2209382761u, 4294967291u};
        for (uint32_t p : kPrimes)
            if (p > slots_) return W_MapIndexSize(p);
        return *this;
    }

  private:
    uint32_t slots_ = 0;
    uint64_t factor_ = 0;
};
}  // namespace wrl_detail

// A position in a map: bucket and entry. Reset goes to the first entry; pNext answers the current value and
// moves on. Adding an entry or changing the bucket count invalidates the map's positions; removing an entry
// invalidates only a position that stands on it.
template <class K, class V>
class W_MapPos {
  public:
    W_MapPos() = default;
    explicit W_MapPos(const W_Map<K, V>& map) : map_(&map) { Reset(); }
    void Reset();
    bool IsValid() const { return node_ != nullptr; }
    // The current entry's key and value, null when not valid.
    const K* pKey() const { return node_ ? &node_->key : nullptr; }
    V* pValue() const { return node_ ? &node_->value : nullptr; }
    // The current value, then moves to the next entry; null when not valid.
    V* pNext();

  private:
    friend class W_Map<K, V>;
    void Settle();  // from an empty place, moves to the head of the next bucket that holds entries
    const W_Map<K, V>* map_ = nullptr;
    size_t bucket_ = 0;
    wrl_detail::W_MapNode<K, V>* node_ = nullptr;
};

// A chained hash table. InitHashTable(n) sets the bucket count (default 17); a key goes to bucket
// W_MapHashKey(key) % n. Iteration runs the buckets in ascending order and, inside a bucket, the entries
// in insertion order (or in key order when the sorted-bucket flag is set). Keys compare exactly. Values
// are held by value; a map of pointers does not own them.
// The bucket count fixes the iteration order only: an index beside the buckets, which grows with the
// count, finds an entry, so lookup, insert and remove are constant time on average at any size. With
// sorted buckets an ordered set of the entries finds an insert's place in logarithmic time. The entries
// live in blocks the map owns (W_MapNodeStore).
template <class K, class V>
class W_Map : public W_Basis {
    using Node = wrl_detail::W_MapNode<K, V>;

  public:
    W_DECLARE_HEAP
    W_Map() { buckets_.resize(kDefaultBuckets); }
    W_Map(const W_Map& other) { CopyFrom(other); }
    W_Map& operator=(const W_Map& other) {
        if (this != &other) {
            RemoveAll();
            CopyFrom(other);
        }
        return *this;
    }
    W_Map(W_Map&& other) noexcept { Swap(other); }
    W_Map& operator=(W_Map&& other) noexcept {
        if (this != &other) {
            RemoveAll();
            Swap(other);
        }
        return *this;
    }
    ~W_Map() override { RemoveAll(); }

    // Sets the bucket count (at least 1) and the sorted-bucket flag; entries already held are placed anew
    // in their iteration order.
    void InitHashTable(int bucketCount, bool sortedBuckets = false) {
        // What may fail comes first, while nothing has changed.
        std::vector<Bucket> fresh(bucketCount > 0 ? static_cast<size_t>(bucketCount) : 1);
        std::vector<Node*> all;
        all.reserve(count_);
        for (const Bucket& bucket : buckets_)
            for (Node* node = bucket.head; node; node = node->next)
                all.push_back(node);
        buckets_.swap(fresh);
        sorted_.clear();
        sortedBuckets_ = sortedBuckets;
        size_t placed = 0;
        try {
            for (; placed < all.size(); ++placed) {
                all[placed]->next = all[placed]->prev = nullptr;
                Place(all[placed]);
            }
        } catch (...) {
            // The ordered set could not take an entry: the rest go to their buckets' tails, so that every
            // entry is still found and ended with the map.
            for (; placed < all.size(); ++placed) {
                all[placed]->next = nullptr;
                all[placed]->bucket = static_cast<uint32_t>(all[placed]->hash % buckets_.size());
                LinkAtTail(all[placed]);
            }
            throw;
        }
    }
    int GetHashTableSize() const { return static_cast<int>(buckets_.size()); }

    int GetCount() const { return static_cast<int>(count_); }
    int Anzahl() const { return GetCount(); }
    bool IsEmpty() const { return count_ == 0; }

    // Sets the value of `key`, adding the entry when it is new (at the end of its bucket).
    void SetAt(const K& key, const V& value) {
        const uint32_t hash = W_MapHashKey(key);
        if (Node* found = FindNode(key, hash)) {
            found->value = value;
            return;
        }
        AddNew(key, value, hash);
    }
    void SetValueAt(const K& key, const V& value) { SetAt(key, value); }

    bool Lookup(const K& key, V& value) const {
        const V* found = pFindValueAt(key);
        if (!found) return false;
        value = *found;
        return true;
    }
    // The value of `key` (stays valid until the entry is removed), or null.
    V* pFindValueAt(const K& key) {
        Node* node = FindNode(key, W_MapHashKey(key));
        return node ? &node->value : nullptr;
    }
    const V* pFindValueAt(const K& key) const { return const_cast<W_Map*>(this)->pFindValueAt(key); }
    bool Contains(const K& key) const { return pFindValueAt(key) != nullptr; }

    bool RemoveKey(const K& key) {
        const uint32_t hash = W_MapHashKey(key);
        if (index_.empty()) return false;
        Node** link = &index_[indexSize_.SlotOf(hash)];
        while (*link && !((*link)->hash == hash && (*link)->key == key))
            link = &(*link)->indexNext;
        Node* node = *link;
        if (!node) return false;
        *link = node->indexNext;
        if (sortedBuckets_) sorted_.erase(node);
        Unlink(node);
        store_.Drop(node);
        --count_;
        return true;
    }
    // Removes every entry; the bucket count and the sorted-bucket flag stay.
    void RemoveAll() {
        store_.Clear([this](auto end) {
            for (Bucket& bucket : buckets_) {
                for (Node* node = bucket.head; node;) {
                    Node* next = node->next;
                    end(node);
                    node = next;
                }
            }
        });
        for (Bucket& bucket : buckets_)
            bucket = Bucket{};
        sorted_.clear();
        index_.clear();
        index_.shrink_to_fit();
        indexSize_ = wrl_detail::W_MapIndexSize();
        count_ = 0;
    }

    // MFC-style iteration: GetNextAssoc gives the entry at pos and moves pos on.
    W_MapPos<K, V> GetStartPosition() const { return W_MapPos<K, V>(*this); }
    bool GetNextAssoc(W_MapPos<K, V>& pos, K& key, V& value) const {
        if (!pos.IsValid()) return false;
        key = *pos.pKey();
        value = *pos.pNext();
        return true;
    }

  private:
    friend class W_MapPos<K, V>;
    static constexpr size_t kDefaultBuckets = 17;
    struct Bucket {
        Node* head = nullptr;
        Node* tail = nullptr;
    };
    // Orders entries as iteration with sorted buckets runs: by bucket, then by key.
    struct IterationOrder {
        bool operator()(const Node* a, const Node* b) const {
            if (a->bucket != b->bucket) return a->bucket < b->bucket;
            return a->key < b->key;
        }
    };

    Node* FindNode(const K& key, uint32_t hash) const {
        if (index_.empty()) return nullptr;
        for (Node* node = index_[indexSize_.SlotOf(hash)]; node; node = node->indexNext)
            if (node->hash == hash && node->key == key) return node;
        return nullptr;
    }
    void IndexInsert(Node* node) {
        Node*& slot = index_[indexSize_.SlotOf(node->hash)];
        node->indexNext = slot;
        slot = node;
    }
    // Grows the index to a prime of at least twice the slots (one slot per entry at most), relinking every
    // entry.
    void GrowIndex() {
        const wrl_detail::W_MapIndexSize size = indexSize_.Grown();
        std::vector<Node*> grown(size.Slots(), nullptr);
        index_.swap(grown);
        indexSize_ = size;
        for (Node* chain : grown) {
            while (chain) {
                Node* next = chain->indexNext;
                IndexInsert(chain);
                chain = next;
            }
        }
    }

    // Lists the entry in its bucket: at the end, or with sorted buckets before the next greater key.
    void Place(Node* node) {
        node->bucket = static_cast<uint32_t>(node->hash % buckets_.size());
        Bucket& bucket = buckets_[node->bucket];
        Node* before = nullptr;
        if (sortedBuckets_) {
            auto at = sorted_.insert(node).first;
            if (++at != sorted_.end() && (*at)->bucket == node->bucket) before = *at;
        }
        if (!before) {
            LinkAtTail(node);
            return;
        }
        node->prev = before->prev;
        node->next = before;
        (before->prev ? before->prev->next : bucket.head) = node;
        before->prev = node;
    }
    // Appends the entry to the list of its bucket (node->bucket).
    void LinkAtTail(Node* node) {
        Bucket& bucket = buckets_[node->bucket];
        node->prev = bucket.tail;
        (bucket.tail ? bucket.tail->next : bucket.head) = node;
        bucket.tail = node;
    }
    // Takes the entry out of its bucket's list.
    void Unlink(Node* node) {
        Bucket& bucket = buckets_[node->bucket];
        (node->prev ? node->prev->next : bucket.head) = node->next;
        (node->next ? node->next->prev : bucket.tail) = node->prev;
    }
    // Adds an entry whose key the map does not hold yet, with its hash known.
    void AddNew(const K& key, const V& value, uint32_t hash) {
        if (count_ >= index_.size()) GrowIndex();
        if (buckets_.empty()) buckets_.resize(kDefaultBuckets);  // a map that was moved from
        // An entry that cannot be listed (the ordered set's allocation failed) is ended again.
        Node* added = store_.Make(key, value, hash);
        try {
            Place(added);
        } catch (...) {
            store_.Drop(added);
            throw;
        }
        IndexInsert(added);
        ++count_;
    }
    // Copies `other`'s entries bucket by bucket, with their hashes; this map is empty.
    void CopyFrom(const W_Map& other) {
        buckets_.clear();
        buckets_.resize(other.buckets_.size());
        sortedBuckets_ = other.sortedBuckets_;
        for (const Bucket& bucket : other.buckets_)
            for (const Node* node = bucket.head; node; node = node->next)
                AddNew(node->key, node->value, node->hash);
    }
    void Swap(W_Map& other) noexcept {
        buckets_.swap(other.buckets_);
        index_.swap(other.index_);
        sorted_.swap(other.sorted_);
        store_.Swap(other.store_);
        std::swap(indexSize_, other.indexSize_);
        std::swap(sortedBuckets_, other.sortedBuckets_);
        std::swap(count_, other.count_);
    }

    std::vector<Bucket> buckets_;
    std::vector<Node*> index_;  // chains of entries by hash, a prime number of them; empty while the map is
    wrl_detail::W_MapIndexSize indexSize_;
    std::set<Node*, IterationOrder> sorted_;  // every entry, while the buckets are sorted
    bool sortedBuckets_ = false;
    size_t count_ = 0;
    wrl_detail::W_MapNodeStore<Node> store_;
};

template <class K, class V>
void W_MapPos<K, V>::Reset() {
    bucket_ = 0;
    node_ = nullptr;
    Settle();
}

template <class K, class V>
void W_MapPos<K, V>::Settle() {
    if (!map_) return;
    while (!node_ && bucket_ < map_->buckets_.size()) {
        node_ = map_->buckets_[bucket_].head;
        if (!node_) ++bucket_;
    }
}

template <class K, class V>
V* W_MapPos<K, V>::pNext() {
    V* value = pValue();
    if (value) {
        node_ = node_->next;
        if (!node_) {
            ++bucket_;
            Settle();
        }
    }
    return value;
}

// The key-value maps of the system: the same hash table under the names the classes derive from.
template <class K, class V>
class W_KeyValue_Map : public W_Map<K, V> {};

template <class K, class V>
class W_KeyValueList_Map : public W_Map<K, V> {};

// A list of distinct texts in the order they were added (compared exactly). A hashed set of the texts
// answers whether one is held, so Add and Contains are constant time on average.
class W_String_Set {
  public:
    // False when the text is held already.
    bool Add(const W_LStringW& text) {
        if (!held_.insert(text).second) return false;
        try {
            items_.push_back(text);
        } catch (...) {
            held_.erase(text);
            throw;
        }
        return true;
    }
    bool Contains(const W_LStringW& text) const { return held_.count(text) != 0; }
    bool Remove(const W_LStringW& text) {
        if (held_.erase(text) == 0) return false;
        items_.erase(std::find(items_.begin(), items_.end(), text));
        return true;
    }
    int GetCount() const { return static_cast<int>(items_.size()); }
    int Anzahl() const { return GetCount(); }
    const W_LStringW& GetAt(int index) const { return items_.at(static_cast<size_t>(index)); }
    void RemoveAll() {
        items_.clear();
        held_.clear();
    }
    const W_String_Array& Items() const { return items_; }

  private:
    W_String_Array items_;
    std::unordered_set<W_LStringW> held_;
};

// An ordered list of file names.
class W_FileNameList {
  public:
    void AddTail(const W_FileName& name) { items_.push_back(name); }
    void RemoveAll() { items_.clear(); }
    void Cleanup() { RemoveAll(); }
    int GetCount() const { return static_cast<int>(items_.size()); }
    int Anzahl() const { return GetCount(); }
    bool IsEmpty() const { return items_.empty(); }
    const W_FileName& GetAt(int index) const { return items_.at(static_cast<size_t>(index)); }
    const W_FileName& operator[](int index) const { return GetAt(index); }
    std::vector<W_FileName>::const_iterator begin() const { return items_.begin(); }
    std::vector<W_FileName>::const_iterator end() const { return items_.end(); }

  private:
    std::vector<W_FileName> items_;
};
