#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "wrl/WContainers.h"

namespace {

// Counts live instances so ownership faults (leaks, double deletes) show.
struct Counted {
    static int live;
    int number;
    W_LStringW name;
    explicit Counted(int n = 0, W_LStringW s = W_LStringW()) : number(n), name(std::move(s)) { ++live; }
    // Declaring this keeps the compiler from adding a move constructor, so moving a Counted also
    // comes through here and the count stays right.
    Counted(const Counted& o) : number(o.number), name(o.name) { ++live; }
    ~Counted() { --live; }
};
int Counted::live = 0;

class SortedList : public W_PtrArray<Counted, W_ListGrundTyp> {
  public:
    SortedList() : W_PtrArray(W_LIST_SORTED_BY_NUMBER) { SetMultiTyp(false); }

  protected:
    // Supplies the key by which AddSortiert finds the place of an element.
    int ElementNumber(const Counted& e) const override { return e.number; }
};

// A list with an archive form: name, then number.
class ArchivedList : public W_PtrArray<Counted, W_ListSingleTyp> {
  protected:
    // Must agree byte for byte with StoreElementToArchive: 4 for the string's count, 2 per UTF-16
    // unit and 4 for the number. "pa" gives 4 + 4 + 4 = 12.
    size_t ArchiveSizeElement(const Counted& e) const override { return 4 + 2 * e.name.Str().size() + 4; }
    void StoreElementToArchive(W_Archive& a, const Counted& e) const override {
        a.StoreString(e.name);
        a.StoreInt32(e.number);
    }
    bool LoadElementFromArchive(W_Archive& a, Counted& e) override {
        int32_t n = 0;
        // The loads must follow the order of the stores. The number goes through a local, so the
        // element's own number is set only once both loads have succeeded.
        if (!a.LoadString(e.name) || !a.LoadInt32(n)) return false;
        e.number = n;
        return true;
    }
};

// Elements of several classes behind one base; copies go through the element's own CreateCopy.
struct Shape {
    // The list deletes its elements through Shape pointers, which needs a virtual destructor.
    virtual ~Shape() = default;
    virtual Shape* CreateCopy() const = 0;
    virtual int Kind() const = 0;
};
struct Square : Shape {
    Shape* CreateCopy() const override { return new Square(*this); }
    int Kind() const override { return 4; }
};
class ShapeList : public W_PtrArray<Shape, W_ListGrundTyp> {
  public:
    // Has to be spelled out because the copy constructor declared below suppresses the implicit
    // default constructor.
    ShapeList() = default;
    // While the base constructor runs, a virtual call reaches the base's version and not this
    // class's override. The elements are therefore copied in this body, where pCreateElementCopy
    // already resolves to the one below.
    ShapeList(const ShapeList& other) : W_PtrArray(other) { CopyElementsFrom(other); }
    // Both lists are complete objects when one is assigned to the other, so the inherited
    // assignment can reach the hook without help.
    ShapeList& operator=(const ShapeList&) = default;

  protected:
    Shape* pCreateElementCopy(const Shape& e) const override { return e.CreateCopy(); }
};

std::vector<int> Numbers(const W_PtrArray<Counted, W_ListGrundTyp>& list) {
    std::vector<int> out;
    // The position lives outside the list, so a const list can be walked. The loop ends at the
    // first null from pNext, which works because AddTail refuses null elements.
    W_ListPos pos;
    list.Reset(pos);
    while (Counted* e = list.pNext(pos))
        out.push_back(e->number);
    return out;
}

}  // namespace

TEST(PtrArray, OwnsItsElements) {
    {
        // The list lives in an inner block so that its destructor has run before the final check
        // that no instance is left.
        W_PtrArray<Counted, W_ListGrundTyp> list;
        EXPECT_TRUE(list.IsMultiTyp());
        list.AddTail(new Counted(1));
        list.AddTail(new Counted(2));
        list.InsertAt(1, new Counted(9));
        EXPECT_EQ(list.Anzahl(), 3);
        EXPECT_EQ(Numbers(list), (std::vector<int>{1, 9, 2}));
        EXPECT_TRUE(list.RemoveAt(0));
        EXPECT_EQ(Counted::live, 2);
        EXPECT_FALSE(list.RemoveAt(5));
        EXPECT_EQ(list.GetAt(5), nullptr);
        EXPECT_EQ(list[-1], nullptr);
        EXPECT_FALSE(list.AddTail(nullptr));

        // DetachAt hands the element over without deleting it, unlike RemoveAt, so the test has to
        // delete it. The list then holds only the 2, and that is why position 3 is refused below.
        Counted* kept = list.DetachAt(0);
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(kept->number, 9);
        delete kept;

        Counted* outOfRange = new Counted(7);
        EXPECT_FALSE(list.InsertAt(3, outOfRange));  // not taken: the caller still owns it
        delete outOfRange;
    }
    EXPECT_EQ(Counted::live, 0);
}

TEST(PtrArray, CopiesAreDeep) {
    {
        W_PtrArray<Counted, W_ListGrundTyp> a;
        a.AddTail(new Counted(1));
        a.AddTail(new Counted(2));
        W_PtrArray<Counted, W_ListGrundTyp> b(a);
        b.GetAt(0)->number = 100;
        EXPECT_EQ(a.GetAt(0)->number, 1);
        // Assignment drops the old elements of a and copies those of b, so the count of live
        // instances stays at 4.
        a = b;
        EXPECT_EQ(a.GetAt(0)->number, 100);
        EXPECT_NE(a.GetAt(0), b.GetAt(0));
        W_PtrArray<Counted, W_ListGrundTyp> c(std::move(a));
        EXPECT_EQ(c.GetCount(), 2);
        // Two elements in b and two in c: the move handed over a's elements. Copying them instead
        // would have given 6.
        EXPECT_EQ(Counted::live, 4);
    }
    EXPECT_EQ(Counted::live, 0);
}

// An element whose copy is refused for numbers above one.
struct Picky : Counted {
    explicit Picky(int n) : Counted(n) {}
    Picky(const Picky& other) : Counted(other) {
        if (other.number > 1) throw std::runtime_error("copy refused");
    }
};

// A copy construction that throws halfway deletes the copies it made; an assignment that throws keeps what
// it copied, owned by the target.
TEST(PtrArray, ACopyThatThrowsHalfwayLeavesNothingUnowned) {
    {
        W_PtrArray<Picky, W_ListGrundTyp> source;
        source.AddTail(new Picky(1));
        source.AddTail(new Picky(2));
        EXPECT_THROW(W_PtrArray<Picky> copy(source), std::runtime_error);
        EXPECT_EQ(Counted::live, 2);
        W_PtrArray<Picky, W_ListGrundTyp> target;
        target.AddTail(new Picky(7));
        EXPECT_THROW(target = source, std::runtime_error);
        ASSERT_EQ(target.GetCount(), 1);
        EXPECT_EQ(target.GetAt(0)->number, 1);
        EXPECT_EQ(Counted::live, 3);
    }
    EXPECT_EQ(Counted::live, 0);
}

// Shape is abstract, so a copy can only be made by the element itself. Construction and assignment
// take different routes to the hook, and both are checked.
TEST(PtrArray, PolymorphicElementsAreCopiedThroughTheHook) {
    ShapeList list;
    list.AddTail(new Square);
    ShapeList copy(list);
    ASSERT_EQ(copy.GetCount(), 1);
    EXPECT_NE(copy.GetAt(0), list.GetAt(0));
    EXPECT_EQ(copy.GetAt(0)->Kind(), 4);
    ShapeList assigned;
    assigned = list;
    ASSERT_EQ(assigned.GetCount(), 1);
    EXPECT_NE(assigned.GetAt(0), list.GetAt(0));
}

TEST(PtrArray, SortedInsertionByNumberIsStable) {
    SortedList list;
    // The name records how many elements were in the list before this one. The two 1s are thus
    // named "1" and "5", which lets the checks below tell them apart.
    for (int n : {5, 1, 5, 3, 9, 1})
        list.AddSortiert(new Counted(n, MakeString(static_cast<int>(list.GetCount()))));
    EXPECT_EQ(Numbers(list), (std::vector<int>{1, 1, 3, 5, 5, 9}));
    // Equal numbers keep the order they came in.
    EXPECT_EQ(list.GetAt(0)->name, W_LStringW("1"));
    EXPECT_EQ(list.GetAt(1)->name, W_LStringW("5"));
    // AddTail appends whatever the number.
    list.AddTail(new Counted(0));
    // 0 ends up behind 9, so a list filled with AddTail is no longer in number order.
    EXPECT_EQ(list.GetTail()->number, 0);
}

TEST(PtrArray, ArchiveFormRoundTripAndDamage) {
    ArchivedList list;
    list.AddTail(new Counted(7, W_LStringW("kd_satz_version")));
    list.AddTail(new Counted(-3, W_LStringW("pa")));
    W_Archive archive;
    list.StoreToArchive(archive);
    EXPECT_EQ(archive.Bufsize(), list.ArchiveSize());

    ArchivedList back;
    archive.Reset();
    ASSERT_TRUE(back.LoadFromArchive(archive));
    ASSERT_EQ(back.GetCount(), 2);
    EXPECT_EQ(back.GetAt(0)->name, W_LStringW("kd_satz_version"));
    EXPECT_EQ(back.GetAt(1)->number, -3);

    // Cut short: the elements before the cut stay, the load answers false.
    W_Archive cut(archive.pBuffer(), archive.Bufsize() - 2);
    // The two bytes cut off belong to the last number, -3. Its load fails after the name was read,
    // and the half-loaded element is not kept, so only the first one remains.
    ArchivedList partial;
    EXPECT_FALSE(partial.LoadFromArchive(cut));
    EXPECT_EQ(partial.GetCount(), 1);

    // A count that the bytes cannot hold is refused without trying.
    W_Archive huge;
    // The count comes first in the archive form. This one promises 2147483647 elements with no
    // byte behind it, so reserving room for it before checking would ask for far too much memory.
    huge.StoreInt32(0x7fffffff);
    huge.Reset();
    EXPECT_FALSE(partial.LoadFromArchive(huge));
    W_Archive negative;
    // A negative count must be refused before it is turned into an unsigned size, where -1 would
    // become a huge number.
    negative.StoreInt32(-1);
    negative.Reset();
    EXPECT_FALSE(partial.LoadFromArchive(negative));
}

namespace {

// Elements a list makes together in a block of its own, beside elements of the heap: deleting one made in
// the block only ends it (the block is the test's), and every deletion is noted by number.
struct Made {
    static std::vector<int> deleted;
    int number;
    bool inBlock = false;
    explicit Made(int n, bool block = false) : number(n), inBlock(block) {}
    Made(const Made& other) : number(other.number) {}
    static void operator delete(Made* made, std::destroying_delete_t) {
        deleted.push_back(made->number);
        const bool inBlock = made->inBlock;
        made->~Made();
        if (!inBlock) ::operator delete(made);
    }
};
std::vector<int> Made::deleted;

class MadeList : public W_PtrArray<Made, W_ListSingleTyp> {
  public:
    // Makes the numbers `from`, `from` + 1, ... in `block` and adds them in one step.
    void AddMade(Made* block, int from, int count) {
        for (int i = 0; i < count; ++i)
            new (block + i) Made(from + i, true);
        AddTailMade(block, static_cast<size_t>(count));
    }
    using W_PtrArray::ForgetAll;
};

std::vector<int> Numbers(const MadeList& list) {
    std::vector<int> out;
    for (int i = 0; i < list.GetCount(); ++i)
        out.push_back(list.GetAt(i)->number);
    return out;
}

}  // namespace

// Elements made together and added in one step, to an empty list or behind others, answer and change like
// elements added one by one: every operation of the list, from the front, the middle, the last made and the
// elements behind them, gives the order and the deletions a list of single elements gives.
TEST(PtrArray, ElementsMadeTogetherBehaveAsAnyOthers) {
    struct Case {
        const char* name;
        std::function<void(MadeList&, Made* block)> change;
        std::vector<int> numbers;  // afterwards
        std::vector<int> deleted;  // by the change
    };
    Made* const foreign = reinterpret_cast<Made*>(alignof(Made));
    const Case cases[] = {
        {"nothing", [](MadeList&, Made*) {}, {1, 2, 3, 4, 9}, {}},
        {"found",
         [&](MadeList& l, Made* block) {
             EXPECT_EQ(l.Find(block), 0);
             EXPECT_EQ(l.Find(block + 3), 3);
             EXPECT_EQ(l.Find(l.GetAt(4)), 4);
             EXPECT_EQ(l.Find(block + 4), -1);  // past the elements made
             EXPECT_EQ(l.Find(foreign), -1);
             W_ListPos pos;
             l.Reset(pos);
             EXPECT_EQ(l.pNext(pos), block);
             EXPECT_EQ(l.pNext(pos), block + 1);
         },
         {1, 2, 3, 4, 9},
         {}},
        {"inserted first", [](MadeList& l, Made*) { l.AddHead(new Made(7)); }, {7, 1, 2, 3, 4, 9}, {}},
        {"inserted between", [](MadeList& l, Made*) { l.InsertAt(2, new Made(7)); }, {1, 2, 7, 3, 4, 9}, {}},
        {"inserted after them",
         [](MadeList& l, Made*) { l.InsertAt(4, new Made(7)); },
         {1, 2, 3, 4, 7, 9},
         {}},
        {"added", [](MadeList& l, Made*) { l.AddTail(new Made(7)); }, {1, 2, 3, 4, 9, 7}, {}},
        {"sorted in", [](MadeList& l, Made*) { l.AddSortiert(new Made(7)); }, {1, 2, 3, 4, 9, 7}, {}},
        {"first removed", [](MadeList& l, Made*) { l.RemoveHead(); }, {2, 3, 4, 9}, {1}},
        {"one removed between", [](MadeList& l, Made*) { l.RemoveAt(1); }, {1, 3, 4, 9}, {2}},
        {"last made removed", [](MadeList& l, Made*) { l.RemoveAt(3); }, {1, 2, 3, 9}, {4}},
        {"last removed", [](MadeList& l, Made*) { l.RemoveTail(); }, {1, 2, 3, 4}, {9}},
        {"last removed, then the made ones from the back",
         [](MadeList& l, Made*) {
             l.RemoveTail();
             l.RemoveTail();
             l.RemoveTail();
             l.AddTail(new Made(7));
         },
         {1, 2, 7},
         {9, 4, 3}},
        {"one detached",
         [](MadeList& l, Made* block) {
             Made* made = l.DetachAt(2);
             EXPECT_EQ(made, block + 2);
             EXPECT_EQ(l.Find(made), -1);
             delete made;
         },
         {1, 2, 4, 9},
         {3}},
        {"more made behind them",
         [](MadeList& l, Made* block) { l.AddMade(block + 4, 5, 2); },
         {1, 2, 3, 4, 9, 5, 6},
         {}},
        {"emptied", [](MadeList& l, Made*) { l.RemoveAll(); }, {}, {9, 4, 3, 2, 1}},
        {"let go and made again",
         [](MadeList& l, Made* block) {
             delete l.DetachAt(4);
             l.ForgetAll();
             for (int i = 0; i < 4; ++i)
                 block[i].~Made();
             l.AddMade(block, 11, 2);
         },
         {11, 12},
         {9}},
        {"copied into it",
         [](MadeList& l, Made*) {
             MadeList other;
             other.AddTail(new Made(7));
             l = other;
         },
         {7},
         {9, 4, 3, 2, 1, 7}},  // the source's 7 goes with it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        alignas(Made) unsigned char storage[8 * sizeof(Made)];
        Made* const block = reinterpret_cast<Made*>(storage);
        {
            MadeList list;
            list.AddMade(block, 1, 4);
            list.AddTail(new Made(9));
            ASSERT_EQ(Numbers(list), (std::vector<int>{1, 2, 3, 4, 9}));
            const uint64_t changes = list.GetChangeCount();
            Made::deleted.clear();
            c.change(list, block);
            EXPECT_EQ(Numbers(list), c.numbers);
            EXPECT_EQ(Made::deleted, c.deleted);
            if (!c.deleted.empty() || c.numbers.size() != 5) {
                EXPECT_GT(list.GetChangeCount(), changes);
            }
            // Copies and moves hold the same numbers, the copy in elements of its own.
            MadeList copy(list);
            EXPECT_EQ(Numbers(copy), c.numbers);
            for (int i = 0; i < copy.GetCount(); ++i)
                EXPECT_NE(copy.GetAt(i), list.GetAt(i));
            MadeList moved(std::move(copy));
            EXPECT_EQ(Numbers(moved), c.numbers);
            EXPECT_EQ(copy.GetCount(), 0);
            Made::deleted.clear();
        }
        // The lists deleted every element they held, each once, the last first.
        std::vector<int> expected;
        for (auto it = c.numbers.rbegin(); it != c.numbers.rend(); ++it)
            expected.push_back(*it);
        std::vector<int> twice = expected;
        twice.insert(twice.begin(), expected.begin(), expected.end());
        EXPECT_EQ(Made::deleted, twice);
    }
}

TEST(DList, OwnsAndKeepsOrderAtBothEnds) {
    {
        W_DList<Counted, W_ListGrundTyp> list;
        list.SetMultiTyp(false);
        list.AddTail(new Counted(2));
        list.AddHead(new Counted(1));
        list.AddTail(new Counted(3));
        EXPECT_EQ(list.GetHead()->number, 1);
        EXPECT_EQ(list.GetTail()->number, 3);
        // The list runs 1, 2, 3 here. Both removals delete their element, which leaves the 2 for
        // the destructor.
        EXPECT_TRUE(list.RemoveHead());
        EXPECT_TRUE(list.RemoveTail());
        EXPECT_EQ(list.GetCount(), 1);
    }
    EXPECT_EQ(Counted::live, 0);
}

TEST(ObjArray, ValuesAndBounds) {
    W_ScalarObjArray<int> a;
    a.Add(4);
    a.Add(8);
    // Gives 2, 4, 8, so Find answers index 2 for the value 8 and -1 for a value not held.
    EXPECT_TRUE(a.InsertAt(0, 2));
    EXPECT_FALSE(a.InsertAt(9, 1));
    EXPECT_EQ(a.Find(8), 2);
    EXPECT_EQ(a.Find(5), -1);
    // The two ways to read differ past the end: GetAt answers a null pointer, while the index
    // operator throws.
    EXPECT_EQ(a.GetAt(3), nullptr);
    EXPECT_THROW(a[3], std::out_of_range);
    EXPECT_TRUE(a.RemoveAt(0));
    EXPECT_EQ(a.Anzahl(), 2);
}

namespace {
// Collects the keys in iteration order. The loop relies on GetNextAssoc answering false only when
// it delivered no pair; otherwise the last key would be lost.
template <class K, class V>
std::vector<K> Keys(const W_Map<K, V>& map) {
    std::vector<K> out;
    W_MapPos<K, V> pos = map.GetStartPosition();
    K key;
    V value;
    while (map.GetNextAssoc(pos, key, value))
        out.push_back(key);
    return out;
}
}  // namespace

TEST(Map, IntKeysRunBucketsAscendingThenInsertionOrder) {
    W_KeyValueList_Map<int, int> map;
    map.InitHashTable(10);
    // Buckets by key % 10: 23 and 3 share bucket 3, 15 and 5 and 35 bucket 5, 0 bucket 0.
    for (int k : {23, 15, 0, 3, 35, 5, 9})
        map.SetAt(k, k * 10);
    // Buckets 0, 3, 5 and 9 come in turn, and in bucket 5 the keys stand as they were added: 15,
    // 35, 5.
    EXPECT_EQ(Keys(map), (std::vector<int>{0, 23, 3, 15, 35, 5, 9}));

    map.SetAt(15, 1);  // an existing key keeps its place
    EXPECT_EQ(Keys(map), (std::vector<int>{0, 23, 3, 15, 35, 5, 9}));
    int v = 0;
    EXPECT_TRUE(map.Lookup(15, v));
    EXPECT_EQ(v, 1);

    EXPECT_TRUE(map.RemoveKey(35));
    EXPECT_FALSE(map.RemoveKey(35));
    EXPECT_EQ(Keys(map), (std::vector<int>{0, 23, 3, 15, 5, 9}));
    EXPECT_EQ(map.Anzahl(), 6);

    // Iteration with Reset / pNext / IsValid gives the values in the same order.
    std::vector<int> values;
    W_MapPos<int, int> pos(map);
    for (pos.Reset(); pos.IsValid();)
        values.push_back(*pos.pNext());
    // The 1 in fourth place belongs to key 15, whose value 150 was overwritten above without
    // moving the entry.
    EXPECT_EQ(values, (std::vector<int>{0, 230, 30, 1, 50, 90}));

    map.RemoveAll();
    EXPECT_TRUE(map.IsEmpty());
    EXPECT_FALSE(map.GetStartPosition().IsValid());
}

TEST(Map, StringKeysHashThroughWsHashKeyAndCompareExactly) {
    W_KeyValue_Map<W_LStringW, W_LStringW> map;
    map.InitHashTable(20, false);
    const char* keys[] = {"KB", "Kb", "PD", "KV|1|0", "KX", "pa", "HXCtrlInfo", "Versioninfo"};
    for (const char* k : keys)
        map.SetAt(W_LStringW(k), W_LStringW(k) + u"!");
    EXPECT_EQ(map.GetCount(), 8);  // "KB" and "Kb" are two keys

    // Expected order: bucket WS_HashKey % 20 ascending, insertion order within one bucket.
    std::vector<std::pair<uint32_t, int>> order;
    // Works out the expected order from the hash function instead of listing it. The pairs are
    // sorted by bucket alone, and stable_sort leaves keys of the same bucket in the order of i,
    // which is the order of insertion.
    for (int i = 0; i < 8; ++i)
        order.emplace_back(WS_HashKey(W_LStringW(keys[i])) % 20, i);
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<W_LStringW> expected;
    for (const auto& o : order)
        expected.push_back(W_LStringW(keys[o.second]));
    EXPECT_EQ(Keys(map), expected);

    W_LStringW value;
    EXPECT_TRUE(map.Lookup(W_LStringW("Kb"), value));
    EXPECT_EQ(value, W_LStringW("Kb!"));
    // A third spelling finds neither "KB" nor "Kb", so lookups do not fold case.
    EXPECT_FALSE(map.Lookup(W_LStringW("kb"), value));
    EXPECT_EQ(map.pFindValueAt(W_LStringW("missing")), nullptr);
}

TEST(Map, CollidingStringKeysKeepInsertionOrderInTheirBucket) {
    // With one bucket every key collides: the order is the insertion order.
    W_KeyValue_Map<W_LStringW, int> map;
    map.InitHashTable(1);
    for (const char* k : {"z", "a", "m"})
        map.SetAt(W_LStringW(k), 0);
    EXPECT_EQ(Keys(map), (std::vector<W_LStringW>{W_LStringW("z"), W_LStringW("a"), W_LStringW("m")}));
    // Re-bucketing keeps the iteration order of entries that land together.
    map.InitHashTable(1, true);
    // The second argument asks for buckets sorted by key, and it also applies to entries already
    // in the map: z, a, m become a, m, z.
    EXPECT_EQ(Keys(map), (std::vector<W_LStringW>{W_LStringW("a"), W_LStringW("m"), W_LStringW("z")}));
}

TEST(Map, NegativeIntKeysAndCopies) {
    W_Map<int, int> map;
    map.InitHashTable(30);
    // In C++ -1 % 30 is -1, which is no bucket index. Finding the key again shows that negative
    // keys still reach a valid bucket.
    map.SetAt(-1, 1);
    map.SetAt(29, 2);
    int v = 0;
    EXPECT_TRUE(map.Lookup(-1, v));
    EXPECT_EQ(v, 1);
    W_Map<int, int> copy(map);
    copy.SetAt(-1, 5);
    EXPECT_TRUE(map.Lookup(-1, v));
    EXPECT_EQ(v, 1);
    EXPECT_EQ(Keys(copy), Keys(map));
}

namespace {
// The order a map must iterate in, from the keys it holds in insertion order: buckets ascending, then
// insertion order (or key order with sorted buckets) within a bucket.
template <class K>
std::vector<K> ExpectedOrder(const std::vector<K>& inserted, size_t buckets, bool sorted) {
    std::vector<K> keys = inserted;
    std::stable_sort(keys.begin(), keys.end(), [&](const K& a, const K& b) {
        const uint32_t ba = W_MapHashKey(a) % buckets, bb = W_MapHashKey(b) % buckets;
        if (ba != bb) return ba < bb;
        // Without sorting, two keys of one bucket compare as equal and stable_sort keeps their
        // insertion order. The function needs at least one bucket, since it divides by the count.
        return sorted && a < b;
    });
    return keys;
}

struct MapOrderCase {
    int buckets;
    bool sorted;
};
}  // namespace

// Many entries, removals at the head, middle and tail of buckets, keys added again after removal and a
// change of the bucket count: order, lookups and count follow a plain model of the map throughout.
class MapAtScale : public ::testing::TestWithParam<MapOrderCase> {};

TEST_P(MapAtScale, OrderAndLookupsFollowTheModel) {
    const auto [buckets, sorted] = GetParam();
    W_Map<W_LStringW, int> map;
    map.InitHashTable(buckets, sorted);
    // The model: keys in insertion order, with the ones removed since struck out. The keys of 0..2999 are
    // distinct.
    std::vector<std::pair<W_LStringW, bool>> model;
    // 5003 is prime and does not divide 7919, so the remainders do not repeat for i below 5003.
    // They also jump about: i = 1 gives 2916 and i = 2 gives 829, so insertion order differs from
    // key order.
    auto key = [](int i) { return W_LStringW(u"key") + MakeString(i * 7919 % 5003); };
    for (int i = 0; i < 3000; ++i) {
        map.SetAt(key(i), i);
        model.emplace_back(key(i), true);
    }
    // Every third key goes, then every ninth comes back at the end of its bucket.
    for (int i = 0; i < 3000; i += 3) {
        EXPECT_TRUE(map.RemoveKey(key(i)));
        EXPECT_FALSE(map.RemoveKey(key(i)));
        // The first 3000 model entries stand at the index of their i, so this strikes out the
        // right one. Keys added again later are appended, and their struck entry stays behind.
        model[static_cast<size_t>(i)].second = false;
    }
    for (int i = 0; i < 3000; i += 9) {
        map.SetAt(key(i), -i);
        model.emplace_back(key(i), true);
    }
    std::vector<W_LStringW> inserted;
    for (const auto& [k, held] : model)
        if (held) inserted.push_back(k);
    // 3000 keys less 1000 removed plus 334 added again make 2334.
    ASSERT_EQ(map.GetCount(), static_cast<int>(inserted.size()));
    EXPECT_EQ(Keys(map), ExpectedOrder(inserted, static_cast<size_t>(buckets), sorted));
    int value = 0;
    EXPECT_TRUE(map.Lookup(key(9), value));
    // Key 9 was removed and came back with the negated value, while key 3 was removed for good and
    // key 1 was not touched.
    EXPECT_EQ(value, -9);
    EXPECT_FALSE(map.Lookup(key(3), value));
    EXPECT_TRUE(map.Lookup(key(1), value));
    EXPECT_EQ(value, 1);

    // A new bucket count places the entries anew in their iteration order.
    const std::vector<W_LStringW> before = Keys(map);
    map.InitHashTable(buckets + 6, sorted);
    EXPECT_EQ(Keys(map), ExpectedOrder(before, static_cast<size_t>(buckets + 6), sorted));
    for (const W_LStringW& k : inserted)
        EXPECT_TRUE(map.Contains(k));
}

// One bucket puts all entries into a single long chain, 1000 buckets keep the chains short, and 17
// lies between. Both ends of that range matter for removal inside a chain.
INSTANTIATE_TEST_SUITE_P(BucketCounts, MapAtScale,
                         ::testing::Values(MapOrderCase{17, false}, MapOrderCase{1, false},
                                           MapOrderCase{1000, false}, MapOrderCase{1, true},
                                           MapOrderCase{17, true}));

TEST(Map, IterationGoesOnAfterTheVisitedEntryIsRemoved) {
    W_Map<int, int> map;
    map.InitHashTable(3);
    for (int k = 0; k < 12; ++k)
        map.SetAt(k, k);
    std::vector<int> visited;
    for (auto pos = map.GetStartPosition(); pos.IsValid();) {
        int key = 0, value = 0;
        // Reads the entry and moves pos on to the next one, so the removal below does not take
        // away the entry pos stands on. Removing before advancing would break the walk.
        map.GetNextAssoc(pos, key, value);
        visited.push_back(key);
        EXPECT_TRUE(map.RemoveKey(key));
    }
    // With three buckets key k falls into bucket k % 3, so the walk sees 0, 3, 6, 9 first, then
    // the keys with remainder 1, then those with remainder 2.
    EXPECT_EQ(visited, (std::vector<int>{0, 3, 6, 9, 1, 4, 7, 10, 2, 5, 8, 11}));
    EXPECT_TRUE(map.IsEmpty());
    map.SetAt(4, 40);  // the emptied map fills again
    EXPECT_EQ(Keys(map), std::vector<int>{4});
}

TEST(Map, CopiesAndMovesKeepOrderAndStandAlone) {
    W_Map<int, int> map;
    map.InitHashTable(5, true);
    for (int k : {12, 7, 2, 30, 5, 0})
        map.SetAt(k, k);
    const std::vector<int> order = Keys(map);
    // Bucket 0 holds 30, 5 and 0, bucket 2 holds 12, 7 and 2, and each is sorted by key.
    EXPECT_EQ(order, (std::vector<int>{0, 5, 30, 2, 7, 12}));

    W_Map<int, int> copy(map);
    EXPECT_EQ(Keys(copy), order);
    // 17 % 5 is 2, so the key joins 2, 7 and 12 and goes behind them.
    copy.SetAt(17, 0);  // sorted buckets stay sorted in the copy
    EXPECT_EQ(Keys(copy), (std::vector<int>{0, 5, 30, 2, 7, 12, 17}));
    EXPECT_FALSE(map.Contains(17));

    W_Map<int, int> moved(std::move(copy));
    EXPECT_EQ(moved.GetCount(), 7);
    EXPECT_TRUE(moved.Contains(17));
    copy.SetAt(1, 1);  // a map moved from stays usable
    // Only the new key is there, so the move left nothing of the old contents behind.
    EXPECT_EQ(Keys(copy), std::vector<int>{1});

    copy = map;
    EXPECT_EQ(Keys(copy), order);
    // The target already holds seven entries, among them 17. Move assignment must discard them
    // rather than merge.
    moved = std::move(copy);
    EXPECT_EQ(Keys(moved), order);
    EXPECT_FALSE(moved.Contains(17));
}

// Int keys of the shapes ids come in, many of each: every one is found, removed ones are gone, and the order
// is the buckets' (key % bucket count ascending, insertion order within one), whatever the keys share with
// the sizes of the lookup index.
TEST(Map, IntKeysOfEveryShapeAreFoundAndIterateInBucketOrder) {
    struct Shape {
        const char* what;
        int64_t first, step;
    };
    const Shape shapes[] = {{"consecutive", 0, 1},
                            {"spread as ids", 0, 17},
                            {"powers of two apart", 0, 1 << 16},
                            {"negative", -1, -3},
                            {"a prime of the index apart", 0, 1078787},
                            {"multiples of 13", 13, 13},
                            {"the whole range", INT32_MIN, 858993}};
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.what);
        W_Map<int, int> map;
        std::vector<int> inserted;
        for (int i = 0; i < 5000; ++i) {
            const int key =
                static_cast<int>(static_cast<int32_t>(static_cast<uint32_t>(shape.first + i * shape.step)));
            map.SetAt(key, i);
            inserted.push_back(key);
        }
        ASSERT_EQ(map.GetCount(), 5000);
        for (int i = 0; i < 5000; i += 2)
            EXPECT_TRUE(map.RemoveKey(inserted[static_cast<size_t>(i)]));
        std::vector<int> held;
        for (int i = 0; i < 5000; ++i) {
            const int* value = map.pFindValueAt(inserted[static_cast<size_t>(i)]);
            if (i % 2 == 0) {
                EXPECT_EQ(value, nullptr);
                continue;
            }
            ASSERT_NE(value, nullptr);
            EXPECT_EQ(*value, i);
            held.push_back(inserted[static_cast<size_t>(i)]);
        }
        EXPECT_EQ(Keys(map), ExpectedOrder(held, 17, false));
    }
}

// A value's address stays valid while the map grows, other entries go and new ones take their places.
TEST(Map, ValuesStayInPlaceWhileTheMapGrowsAndEntriesComeAndGo) {
    W_Map<int, W_LStringW> map;
    std::vector<const W_LStringW*> places;
    for (int k = 0; k < 300; ++k) {
        map.SetAt(k, W_LStringW(u"v") + MakeString(k));
        places.push_back(map.pFindValueAt(k));
    }
    for (int k = 300; k < 40000; ++k)
        map.SetAt(k, W_LStringW(u"w"));
    for (int k = 300; k < 40000; k += 2)
        EXPECT_TRUE(map.RemoveKey(k));
    for (int k = 40000; k < 60000; ++k)
        map.SetAt(k, W_LStringW(u"x"));
    for (int k = 0; k < 300; ++k) {
        ASSERT_EQ(map.pFindValueAt(k), places[static_cast<size_t>(k)]);
        EXPECT_EQ(*places[static_cast<size_t>(k)], W_LStringW(u"v") + MakeString(k));
    }
    EXPECT_EQ(map.GetCount(), 300 + 19850 + 20000);
    map.RemoveAll();
    EXPECT_TRUE(map.IsEmpty());
    map.SetAt(1, W_LStringW(u"again"));
    EXPECT_EQ(*map.pFindValueAt(1), W_LStringW(u"again"));
}

namespace {
// A value whose copy throws when the test asks for it.
struct Fragile {
    static inline bool failCopies = false;
    explicit Fragile(int v = 0) : text(std::to_string(v)) {}
    Fragile(const Fragile& other) : text(other.text) {
        if (failCopies) throw std::runtime_error("copy refused");
    }
    Fragile& operator=(const Fragile&) = default;
    std::string text;  // on the heap, so that a lost entry would leak
};
}  // namespace

// A new entry whose value cannot be copied leaves the map as it was, in plain and sorted buckets, and the
// places of removed entries are each taken once again.
TEST(Map, AnEntryThatCannotBeMadeLeavesTheMapAsItWas) {
    for (bool sorted : {false, true}) {
        SCOPED_TRACE(sorted);
        W_Map<int, Fragile> map;
        map.InitHashTable(7, sorted);
        for (int k = 0; k < 40; ++k)
            map.SetAt(k * 3, Fragile(k * 1000000));
        for (int k = 0; k < 5; ++k)
            EXPECT_TRUE(map.RemoveKey(k * 3));
        const std::vector<int> before = Keys(map);
        Fragile::failCopies = true;
        EXPECT_THROW(map.SetAt(1000, Fragile(1)), std::runtime_error);
        Fragile::failCopies = false;
        EXPECT_EQ(map.GetCount(), 35);
        EXPECT_EQ(Keys(map), before);
        EXPECT_FALSE(map.Contains(1000));
        for (int k = 0; k < 10; ++k)
            map.SetAt(1000 + k, Fragile(-k));
        for (int k = 0; k < 10; ++k)
            EXPECT_EQ(map.pFindValueAt(1000 + k)->text, std::to_string(-k));
        for (int k = 5; k < 40; ++k)
            EXPECT_EQ(map.pFindValueAt(k * 3)->text, std::to_string(k * 1000000));
    }
}

TEST(StringSet, RemoveAndAddAgainKeepTheSetDistinct) {
    W_String_Set set;
    for (const char* text : {"a", "b", "c"})
        EXPECT_TRUE(set.Add(W_LStringW(text)));
    EXPECT_TRUE(set.Remove(W_LStringW("b")));
    EXPECT_FALSE(set.Remove(W_LStringW("b")));
    EXPECT_FALSE(set.Contains(W_LStringW("b")));
    EXPECT_TRUE(set.Add(W_LStringW("b")));
    EXPECT_FALSE(set.Add(W_LStringW("b")));
    // "b" comes last because a removed text gives up its place and is appended when added again.
    EXPECT_EQ(set.Items(), (W_String_Array{W_LStringW("a"), W_LStringW("c"), W_LStringW("b")}));
    set.RemoveAll();
    // RemoveAll must clear what Contains and Add look at, not just the visible items, or "a" would
    // be refused as a duplicate below.
    EXPECT_FALSE(set.Contains(W_LStringW("a")));
    EXPECT_TRUE(set.Add(W_LStringW("a")));
}

TEST(StringSetAndFileNameList, KeepOrderAndRefuseDuplicates) {
    W_String_Set set;
    EXPECT_TRUE(set.Add(W_LStringW(".sko")));
    // Texts differing only in case count as distinct, so both spellings are kept.
    EXPECT_TRUE(set.Add(W_LStringW(".SKO")));
    EXPECT_FALSE(set.Add(W_LStringW(".sko")));
    EXPECT_EQ(set.GetCount(), 2);
    EXPECT_EQ(set.GetAt(1), W_LStringW(".SKO"));

    W_FileNameList files;
    files.AddTail(W_FileName(W_LStringW("a\\b.lsb")));
    files.AddTail(W_FileName(W_LStringW("a/b.lsd")));
    // The name was given with a backslash and comes back with a forward slash, so separators are
    // made uniform by W_FileName.
    EXPECT_EQ(files.GetAt(0).GetFileName(), W_LStringW("a/b.lsb"));
    files.RemoveAll();
    EXPECT_TRUE(files.IsEmpty());
}
