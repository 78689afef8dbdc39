// Containers of the runtime library: owning pointer arrays and lists, object arrays, the chained hash map
// family, and the string and file-name lists.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "wrl/WArchive.h"
#include "wrl/WFile.h"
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

// An ordered array of owned elements. Copies copy every element through pCreateElementCopy (by default the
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
        CopyFrom(other);
    }
    W_PtrArray(W_PtrArray&& other) noexcept
        : items_(std::move(other.items_)), multiTyp_(other.multiTyp_), sortTyp_(other.sortTyp_) {}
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
            items_ = std::move(other.items_);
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

    int GetCount() const override { return static_cast<int>(items_.size()); }

    // The list takes the element (null is refused: false).
    bool AddTail(T* element) {
        if (!element) return false;
        items_.emplace_back(element);
        return true;
    }
    bool Add(T* element) { return AddTail(element); }
    bool AddTailV(T* element) { return AddTail(element); }
    bool AddHead(T* element) { return InsertAt(0, element); }
    // Inserts before `index` (0..count); false (element not taken) when out of range or null.
    bool InsertAt(int index, T* element) {
        if (!element || index < 0 || index > GetCount()) return false;
        items_.emplace(items_.begin() + index, element);
        return true;
    }
    // Inserts after every element whose number is not greater (ascending, stable for equal numbers).
    bool AddSortiert(T* element) {
        if (!element) return false;
        int number = ElementNumber(*element);
        auto at =
            std::upper_bound(items_.begin(), items_.end(), number,
                             [this](int n, const std::unique_ptr<T>& e) { return n < ElementNumber(*e); });
        items_.emplace(at, element);
        return true;
    }
    bool AddSortiertV(T* element) { return AddSortiert(element); }

    // The element at `index`, null when out of range.
    T* GetAt(int index) const { return InRange(index) ? items_[static_cast<size_t>(index)].get() : nullptr; }
    T* operator[](int index) const { return GetAt(index); }
    T* GetHead() const { return GetAt(0); }
    T* GetTail() const { return GetAt(GetCount() - 1); }
    // Index of the element (by identity), -1 when not held.
    int Find(const T* element) const {
        for (size_t i = 0; i < items_.size(); ++i)
            if (items_[i].get() == element) return static_cast<int>(i);
        return -1;
    }

    // Deletes the element at `index`; false when out of range.
    bool RemoveAt(int index) {
        if (!InRange(index)) return false;
        std::unique_ptr<T> gone = std::move(items_[static_cast<size_t>(index)]);
        items_.erase(items_.begin() + index);
        return true;
    }
    bool RemoveHead() { return RemoveAt(0); }
    bool RemoveTail() { return RemoveAt(GetCount() - 1); }
    // Gives the element at `index` to the caller (removed, not deleted); null when out of range.
    T* DetachAt(int index) {
        if (!InRange(index)) return nullptr;
        T* element = items_[static_cast<size_t>(index)].release();
        items_.erase(items_.begin() + index);
        return element;
    }
    // Deletes every element, last first.
    void RemoveAll() {
        while (!items_.empty())
            items_.pop_back();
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
        for (const auto& e : items_)
            size += ArchiveSizeElement(*e);
        return size;
    }
    void StoreToArchive(W_Archive& archive) const {
        archive.StoreInt32(GetCount());
        for (const auto& e : items_)
            StoreElementToArchive(archive, *e);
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
            items_.push_back(std::move(element));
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

    bool InRange(int index) const { return index >= 0 && index < GetCount(); }
    // Replaces the elements with copies of `other`'s, made through pCreateElementCopy.
    void CopyElementsFrom(const W_PtrArray& other) {
        if (this == &other) return;
        RemoveAll();
        CopyFrom(other);
    }

  private:
    void CopyFrom(const W_PtrArray& other) {
        items_.reserve(other.items_.size());
        for (const auto& e : other.items_)
            if (T* copy = pCreateElementCopy(*e)) items_.emplace_back(copy);
    }

    std::vector<std::unique_ptr<T>> items_;
    bool multiTyp_ = Policy::kMultiTypDefault;
    int sortTyp_ = W_LIST_UNSORTED;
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

// A position in a map: bucket and place in the bucket. Reset goes to the first entry; pNext answers the
// current value and moves on. Changing the map invalidates its positions.
template <class K, class V>
class W_MapPos {
  public:
    W_MapPos() = default;
    explicit W_MapPos(const W_Map<K, V>& map) : map_(&map) { Reset(); }
    void Reset();
    bool IsValid() const;
    // The current entry's key and value, null when not valid.
    const K* pKey() const;
    V* pValue() const;
    // The current value, then moves to the next entry; null when not valid.
    V* pNext();

  private:
    friend class W_Map<K, V>;
    void Settle();  // moves to the first entry at or after the current place
    const W_Map<K, V>* map_ = nullptr;
    size_t bucket_ = 0;
    size_t index_ = 0;
};

// A chained hash table. InitHashTable(n) sets the bucket count (default 17); a key goes to bucket
// W_MapHashKey(key) % n. Iteration runs the buckets in ascending order and, inside a bucket, the entries
// in insertion order (or in key order when the sorted-bucket flag is set). Keys compare exactly. Values
// are held by value; a map of pointers does not own them.
template <class K, class V>
class W_Map : public W_Basis {
  public:
    W_DECLARE_HEAP
    W_Map() { buckets_.resize(kDefaultBuckets); }
    W_Map(const W_Map& other) : sortedBuckets_(other.sortedBuckets_), count_(other.count_) {
        CopyBuckets(other);
    }
    W_Map& operator=(const W_Map& other) {
        if (this != &other) {
            sortedBuckets_ = other.sortedBuckets_;
            count_ = other.count_;
            CopyBuckets(other);
        }
        return *this;
    }
    W_Map(W_Map&&) noexcept = default;
    W_Map& operator=(W_Map&&) noexcept = default;

    // Sets the bucket count (at least 1) and the sorted-bucket flag; entries already held are placed anew
    // in their iteration order.
    void InitHashTable(int bucketCount, bool sortedBuckets = false) {
        std::vector<std::unique_ptr<Node>> all;
        all.reserve(count_);
        for (auto& bucket : buckets_)
            for (auto& node : bucket)
                all.push_back(std::move(node));
        buckets_.clear();
        buckets_.resize(bucketCount > 0 ? static_cast<size_t>(bucketCount) : 1);
        sortedBuckets_ = sortedBuckets;
        for (auto& node : all)
            Place(std::move(node));
    }
    int GetHashTableSize() const { return static_cast<int>(buckets_.size()); }

    int GetCount() const { return static_cast<int>(count_); }
    int Anzahl() const { return GetCount(); }
    bool IsEmpty() const { return count_ == 0; }

    // Sets the value of `key`, adding the entry when it is new (at the end of its bucket).
    void SetAt(const K& key, const V& value) {
        if (V* found = pFindValueAt(key)) {
            *found = value;
            return;
        }
        auto node = std::make_unique<Node>(Node{key, value});
        Place(std::move(node));
        ++count_;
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
        for (auto& node : BucketOf(key))
            if (node->key == key) return &node->value;
        return nullptr;
    }
    const V* pFindValueAt(const K& key) const { return const_cast<W_Map*>(this)->pFindValueAt(key); }
    bool Contains(const K& key) const { return pFindValueAt(key) != nullptr; }

    bool RemoveKey(const K& key) {
        auto& bucket = BucketOf(key);
        for (auto it = bucket.begin(); it != bucket.end(); ++it) {
            if ((*it)->key == key) {
                bucket.erase(it);
                --count_;
                return true;
            }
        }
        return false;
    }
    void RemoveAll() {
        for (auto& bucket : buckets_)
            bucket.clear();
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
    struct Node {
        K key;
        V value;
    };
    using Bucket = std::vector<std::unique_ptr<Node>>;

    Bucket& BucketOf(const K& key) { return buckets_[W_MapHashKey(key) % buckets_.size()]; }
    void Place(std::unique_ptr<Node> node) {
        Bucket& bucket = BucketOf(node->key);
        if (sortedBuckets_) {
            auto at = std::upper_bound(bucket.begin(), bucket.end(), node->key,
                                       [](const K& k, const std::unique_ptr<Node>& n) { return k < n->key; });
            bucket.insert(at, std::move(node));
        } else {
            bucket.push_back(std::move(node));
        }
    }
    void CopyBuckets(const W_Map& other) {
        buckets_.clear();
        buckets_.resize(other.buckets_.size());
        for (size_t b = 0; b < other.buckets_.size(); ++b)
            for (const auto& node : other.buckets_[b])
                buckets_[b].push_back(std::make_unique<Node>(*node));
    }

    std::vector<Bucket> buckets_;
    bool sortedBuckets_ = false;
    size_t count_ = 0;
};

template <class K, class V>
void W_MapPos<K, V>::Reset() {
    bucket_ = 0;
    index_ = 0;
    Settle();
}

template <class K, class V>
void W_MapPos<K, V>::Settle() {
    if (!map_) return;
    while (bucket_ < map_->buckets_.size() && index_ >= map_->buckets_[bucket_].size()) {
        ++bucket_;
        index_ = 0;
    }
}

template <class K, class V>
bool W_MapPos<K, V>::IsValid() const {
    return map_ && bucket_ < map_->buckets_.size() && index_ < map_->buckets_[bucket_].size();
}

template <class K, class V>
const K* W_MapPos<K, V>::pKey() const {
    return IsValid() ? &map_->buckets_[bucket_][index_]->key : nullptr;
}

template <class K, class V>
V* W_MapPos<K, V>::pValue() const {
    return IsValid() ? &map_->buckets_[bucket_][index_]->value : nullptr;
}

template <class K, class V>
V* W_MapPos<K, V>::pNext() {
    V* value = pValue();
    if (value) {
        ++index_;
        Settle();
    }
    return value;
}

// The key-value maps of the system: the same hash table under the names the classes derive from.
template <class K, class V>
class W_KeyValue_Map : public W_Map<K, V> {};

template <class K, class V>
class W_KeyValueList_Map : public W_Map<K, V> {};

// A list of distinct texts in the order they were added (compared exactly).
class W_String_Set {
  public:
    // False when the text is held already.
    bool Add(const W_LStringW& text) {
        if (Contains(text)) return false;
        items_.push_back(text);
        return true;
    }
    bool Contains(const W_LStringW& text) const {
        return std::find(items_.begin(), items_.end(), text) != items_.end();
    }
    bool Remove(const W_LStringW& text) {
        auto it = std::find(items_.begin(), items_.end(), text);
        if (it == items_.end()) return false;
        items_.erase(it);
        return true;
    }
    int GetCount() const { return static_cast<int>(items_.size()); }
    int Anzahl() const { return GetCount(); }
    const W_LStringW& GetAt(int index) const { return items_.at(static_cast<size_t>(index)); }
    void RemoveAll() { items_.clear(); }
    const W_String_Array& Items() const { return items_; }

  private:
    W_String_Array items_;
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
