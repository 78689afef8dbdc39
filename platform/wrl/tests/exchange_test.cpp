/*
 * Checks trees of named exchange items: ownership and lookup by name, then copies and equality,
 * the archive and XML forms, and the storage that the items of one read share. SampleTree supplies
 * a tree of awkward values and names, Records a large regular one for the storage tests. The usual
 * path is to build a tree, send it through a copy, an archive or XML, and compare the result with
 * Equals. The random tests run on fixed seeds and mirror their changes on a plain list or a second
 * tree. Failure tests arm W_Heap::FailAllocationsAfter for one refusal and switch it off with (0,
 * 0) before they check anything.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <thread>

#include "wrl/WExchange.h"
#include "wrl/WExchangeXml.h"

namespace {

// A class that tells when it is destroyed.
class Probe : public W_ExchangeItemClass {
  public:
    // The counter is borrowed, so it must outlive the probe. The tests declare it before the tree,
    // because locals end in reverse order and the tree's own end still counts here.
    Probe(const W_LStringW& name, int* destroyed) : W_ExchangeItemClass(name), destroyed_(destroyed) {}
    ~Probe() override { ++*destroyed_; }

  private:
    int* destroyed_;
};

// The new value has no owner yet. The caller hands it straight to AddItem or SetItem, whose node
// then deletes it.
W_ExchangeValue* Int(const W_LStringW& name, int32_t v) {
    return new W_ExchangeValue(name, X_Int32(v));
}

// Takes ints so that a braced list such as {0xFF, 0x80} needs no casts; values are cut to their
// low eight bits. An empty list gives a blob of size 0, which is a value and not null.
W_RefBasis_SC<W_Archive> Blob(std::initializer_list<int> bytes) {
    std::vector<uint8_t> b;
    for (int v : bytes)
        b.push_back(static_cast<uint8_t>(v));
    return W_RefBasis_SC<W_Archive>(new W_Archive(b.data(), b.size()));
}

// A tree with every kind of node, every value type, null values of each type and version entries.
std::unique_ptr<W_ExchangeItemClass> SampleTree() {
    // Other tests reach into this tree by name ("yes", "max", "negzero", "blob", "anbauten",
    // "keys" and the empty name), so renaming or dropping one of these breaks them too.
    auto root = std::make_unique<W_ExchangeItemClass>(u"global");
    root->AddVersionEntry(3);
    // Markup characters and both kinds of quote need escaping in XML. The last character lies
    // above U+FFFF and so takes two UTF-16 units, which a conversion to UTF-8 has to join into one
    // character.
    root->AddItem(
        new W_ExchangeValue(u"text", X_String(W_LStringW(u"<a href=\"x\">&'</a> Größe \u20AC \U0001F600"))));
    // An XML parser turns literal tabs and line ends in an attribute into spaces and a CR LF pair
    // into one LF, so this text comes back whole only if the writer escapes them.
    root->AddItem(new W_ExchangeValue(u"spaces", X_String(W_LStringW(u"  lead\ttab\nline\r\nend  "))));
    // XML 1.0 has no way to write U+0000, U+0001 or U+001F, not even as character references, so
    // the writer needs another form for such a text. The std::u16string carries its length, which
    // keeps the zero unit from ending the text early.
    root->AddItem(
        new W_ExchangeValue(u"controls", X_String(W_LStringW(std::u16string{u'a', 0, 1, 0x1F, u'b'}))));
    // Two halves of surrogate pairs, kept apart by an x. Neither is a character, so a plain
    // conversion to UTF-8 could not bring these units back.
    root->AddItem(
        new W_ExchangeValue(u"surrogate", X_String(W_LStringW(std::u16string{0xD800, u'x', 0xDC00}))));
    root->AddItem(new W_ExchangeValue(u"empty", X_String(W_LStringW())));
    root->AddItem(new W_ExchangeValue(u"min", X_Int32(std::numeric_limits<int32_t>::min())));
    root->AddItem(new W_ExchangeValue(u"max", X_Int32(std::numeric_limits<int32_t>::max())));
    root->AddItem(new W_ExchangeValue(u"tenth", X_Double(0.1)));
    // Negative zero equals 0.0 under ==, yet the equality test expects Equals to tell them apart,
    // so its sign has to survive each stored form.
    root->AddItem(new W_ExchangeValue(u"negzero", X_Double(-0.0)));
    root->AddItem(new W_ExchangeValue(u"tiny", X_Double(std::numeric_limits<double>::denorm_min())));
    root->AddItem(new W_ExchangeValue(u"huge", X_Double(-std::numeric_limits<double>::max())));
    root->AddItem(new W_ExchangeValue(u"inf", X_Double(std::numeric_limits<double>::infinity())));
    // NaN is unequal to itself under ==. The copies and round trips of this tree are expected to
    // be equal to it, so Equals cannot compare doubles with plain ==.
    root->AddItem(new W_ExchangeValue(u"nan", X_Double(std::nan(""))));
    // The three blobs have 6, 1 and 0 bytes: base64 without padding, base64 with two padding
    // characters, and an empty text that must not come back as null.
    root->AddItem(new W_ExchangeValue(u"blob", X_Blob(Blob({0, 1, 2, 0xFF, 0x80, 0x3E}))));
    root->AddItem(new W_ExchangeValue(u"blob1", X_Blob(Blob({0xFB}))));
    root->AddItem(new W_ExchangeValue(u"emptyblob", X_Blob(Blob({}))));
    root->AddItem(new W_ExchangeValue(u"id", X_Id(W_ID(std::numeric_limits<int64_t>::min()))));
    root->AddItem(new W_ExchangeValue(u"noentry", X_Id(W_WidFactory::GetWidKeinenEintrag())));
    root->AddItem(new W_ExchangeValue(u"yes", X_Bool(true)));
    root->AddItem(new W_ExchangeValue(u"no", X_Bool(false)));
    // A null value still has a data type, and Equals looks at it. The number of the type goes into
    // the name, which gives these values distinct names.
    for (X_DataType t :
         {X_TYPE_STRING, X_TYPE_INT32, X_TYPE_DOUBLE, X_TYPE_BLOB, X_TYPE_ID, X_TYPE_BOOL, X_TYPE_NONE})
        root->AddItem(new W_ExchangeValue(W_LStringW(u"null") + MakeString(static_cast<int>(t)), t));
    root->AddItem(new W_ExchangeValue(u"", X_String(W_LStringW(u"unnamed"))));
    // The name holds U+0001, so names need the same special form in XML as the text of "controls"
    // does.
    root->AddItem(new W_ExchangeValue(std::u16string{u'n', 0x1}, X_Int32(1)));

    // AddItem takes over the unique_ptr and answers a plain pointer of the same type. That pointer
    // is borrowed: it is good for filling the node and dies with the tree.
    auto* list = root->AddItem(std::make_unique<W_ExchangeItemSequence>(u"anbauten"));
    for (int i = 0; i < 3; ++i) {
        auto* entry = list->AddItem(std::make_unique<W_ExchangeItemClass>(u"anbau"));
        entry->AddItem(Int(u"nr", i));
    }
    list->AddItem(Int(u"nr", 7));  // sequences allow repeats and mixed kinds
    list->AddItem(new W_ExchangeItemSequence(u""));
    auto* keyed = root->AddItem(std::make_unique<W_ExchangeStringKeySequence>(u"keys"));
    // Zero is a version entry in its own right. The "version" case of the equality test changes it
    // to 1 and expects a difference.
    keyed->AddVersionEntry(0);
    keyed->AddItem(new W_ExchangeValue(u"k1", X_String(W_LStringW(u"v1"))));
    keyed->AddItem(new W_ExchangeItemClass(u"k2"));
    // The second child of root with an empty name. It has to come after the unnamed value, because
    // lookup answers the latest child of a name and the "extra child" case fetches this class with
    // GetItemClass(u"").
    root->AddItem(new W_ExchangeItemClass(u""));
    return root;
}

}  // namespace

// ---- ownership and lookup ----

TEST(ExchangeTree, ParentOwnsChildrenAndExtractHandsOwnershipBack) {
    int destroyed = 0;
    auto root = std::make_unique<W_ExchangeItemClass>(u"root");
    auto* a = new Probe(u"a", &destroyed);
    auto* b = new Probe(u"b", &destroyed);
    EXPECT_EQ(root->AddItem(a), a);
    root->AddItem(b);
    b->AddItem(new Probe(u"inner", &destroyed));
    EXPECT_EQ(a->GetParent(), root.get());

    // Extraction clears the parent and hands the item to the caller. A second call finds no such
    // child and answers false without touching the item.
    EXPECT_TRUE(root->ExtractItemAlive(a));
    EXPECT_EQ(a->GetParent(), nullptr);
    EXPECT_FALSE(root->ExtractItemAlive(a));
    EXPECT_EQ(root->GetItem(u"a"), nullptr);
    EXPECT_EQ(destroyed, 0);
    // No node deletes `a` any more, so the test has to own it from here on.
    std::unique_ptr<W_ExchangeItem> owned(a);

    // Adding an item that has a parent moves it.
    auto other = std::make_unique<W_ExchangeItemSequence>(u"other");
    // No extraction comes first: AddItem takes `b` out of root itself. Were it left in both nodes,
    // both would delete it.
    other->AddItem(b);
    EXPECT_EQ(root->GetCount(), 0);
    EXPECT_EQ(b->GetParent(), other.get());

    EXPECT_TRUE(other->RemoveItem(b));
    EXPECT_EQ(destroyed, 2);             // b and its child
    EXPECT_FALSE(other->RemoveItem(a));  // not a child
    EXPECT_EQ(root->AddItem(nullptr), nullptr);
}

// Accepting such a child would close a ring of owners: no outside owner could free it, and a walk
// down the tree would not end. A refusal must also leave the old parent in place, which the checks
// on `mid` confirm for AddItem and SetItem alike.
TEST(ExchangeTree, AddingANodeIntoItselfOrItsDescendantIsRefused) {
    auto root = std::make_unique<W_ExchangeItemClass>(u"root");
    auto* mid = root->AddItem(std::make_unique<W_ExchangeItemClass>(u"mid"));
    auto* leaf = mid->AddItem(std::make_unique<W_ExchangeItemClass>(u"leaf"));
    EXPECT_EQ(root->AddItem(root.get()), nullptr);
    EXPECT_EQ(leaf->AddItem(mid), nullptr);
    EXPECT_EQ(mid->GetParent(), root.get());
    EXPECT_EQ(leaf->GetCount(), 0);
    leaf->SetItem(mid);
    EXPECT_EQ(mid->GetParent(), root.get());
}

TEST(ExchangeTree, LookupAnswersTheLatestChildOfThatName) {
    int destroyed = 0;
    W_ExchangeItemClass c(u"c");
    // The children are now x=1, y=0, x=2, and both names are looked up by their last holder.
    auto* first = c.AddItem(Int(u"x", 1));
    c.AddItem(Int(u"y", 0));
    auto* second = c.AddItem(Int(u"x", 2));
    EXPECT_EQ(c.GetItem(u"x"), second);
    EXPECT_EQ(c.GetItem(u"X"), nullptr);  // exact names

    // Removing the latest uncovers the one before.
    EXPECT_TRUE(c.RemoveItem(u"x"));
    EXPECT_EQ(c.GetItem(u"x"), first);
    // Leaves x=1, y=0, x=3. Extracting `first` then takes out a holder of the name that is not the
    // latest, and the answer must stay with `third`.
    auto* third = c.AddItem(Int(u"x", 3));
    EXPECT_TRUE(c.ExtractItemAlive(first));
    delete first;
    EXPECT_EQ(c.GetItem(u"x"), third);

    // Renaming: a child renamed to a taken name counts by its place among the children.
    auto* renamed = c.GetItem(u"y");  // sits before `third`
    // Both children are now called x. The renamed one was named last but stands first, so `third`
    // still answers; the order of the children decides, not the time of naming.
    renamed->SetName(u"x");
    EXPECT_EQ(c.GetItem(u"x"), third);
    third->SetName(u"z");
    EXPECT_EQ(c.GetItem(u"x"), renamed);
    EXPECT_EQ(c.GetItem(u"z"), third);
    EXPECT_EQ(c.GetItem(u"y"), nullptr);

    // SetItem replaces the child lookup answers, in its place, and deletes it.
    auto* p1 = new Probe(u"p", &destroyed);
    c.AddItem(p1);
    c.AddItem(Int(u"tail", 0));
    auto* p2 = new Probe(u"p", &destroyed);
    // The children are x, z, p, tail. The new p takes index 2 of 4, which is GetCount() - 2, and
    // the old one is deleted, so the counter goes to 1.
    c.SetItem(p2);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(c.GetItem(u"p"), p2);
    EXPECT_EQ(c.GetItemByIdx(c.GetCount() - 2), p2);
    // Replacing works by deleting the old child, so passing that very child has to be caught first
    // or the node would keep a freed pointer.
    c.SetItem(p2);  // itself: nothing happens
    EXPECT_EQ(destroyed, 1);
    c.SetItem(Int(u"new", 5));  // no such child: added
    EXPECT_EQ(c.GetItemValue(u"new")->GetInt32Value(), 5);

    c.RemoveAll();
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(c.GetCount(), 0);
    EXPECT_EQ(c.GetItem(u"p"), nullptr);
    EXPECT_EQ(c.GetItem(u"x"), nullptr);
}

// A class of many children under one name has an index of few names; renaming its children one by one to
// new names makes it hold ever more names, and lookups of a name it does not hold still answer null.
TEST(ExchangeTree, RenamesToManyNewNamesKeepLookupsOfAbsentNamesNull) {
    W_ExchangeItemClass c(u"c");
    std::vector<W_ExchangeItem*> children;
    for (int i = 0; i < 40; ++i)
        children.push_back(c.AddItem(Int(u"same", i)));
    // Child 39 is the latest "same" and is renamed last. It therefore answers that name up to i =
    // 38, and at i = 39 no holder is left. A lookup of an absent name must end with null even when
    // the index has filled up with new names.
    for (int i = 0; i < 40; ++i) {
        SCOPED_TRACE(i);
        const W_LStringW name = W_LStringW(u"name_") + MakeString(i);
        children[static_cast<size_t>(i)]->SetName(name);
        ASSERT_EQ(c.GetItem(name), children[static_cast<size_t>(i)]);
        ASSERT_EQ(c.GetItem(u"absent"), nullptr);
        ASSERT_EQ(c.GetItem(u"same"), i < 39 ? children.back() : nullptr);
    }
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(c.GetItemValue(W_LStringW(u"name_") + MakeString(i))->GetInt32Value(), i);
}

// Random additions, removals (first, last, anywhere, by name), extractions, renames and replacements on a
// class and on a keyed sequence, small and large, checked after every step against a plain list: child
// order, lookup of the last child of each name, keyed lookup of the first; copies and both stored forms
// answer the same.
TEST(ExchangeTree, ChildrenByNameFollowAPlainListThroughEveryChange) {
    struct Entry {
        W_LStringW name;
        int32_t id;
    };
    // Few names over many children give plenty of repeats. Two of them differ in the last digit
    // alone, and the empty name takes part like the others.
    const W_LStringW names[] = {u"a", u"b", u"c", u"wert_0000001", u"wert_0000002", u""};
    std::mt19937 rng(7);
    W_ExchangeItemClass c(u"c");
    W_ExchangeStringKeySequence keyed(u"k");
    // Takes in the children extracted from either node, so that they have an owner, and gives them
    // back in case 5.
    W_ExchangeItemSequence elsewhere(u"elsewhere");
    std::vector<Entry> model[2];
    W_ExchangeNode* nodes[2] = {&c, &keyed};
    // Ids are not reused, so comparing ids shows which very item stands at a place, even among
    // children of one name.
    int32_t nextId = 0;
    auto idOf = [](const W_ExchangeItem* item) { return item->GetExchangeValue()->GetInt32Value(); };
    for (int step = 0; step < 20000; ++step) {
        const int which = static_cast<int>(rng() % 2);
        W_ExchangeNode& node = *nodes[which];
        std::vector<Entry>& list = model[which];
        const W_LStringW& name = names[rng() % std::size(names)];
        const size_t at = list.empty() ? 0 : rng() % list.size();
        // Phases of growth take the nodes past the size at which they start to index their names.
        const unsigned op = list.empty() ? 0 : static_cast<unsigned>(rng() % (step / 2000 % 2 ? 8 : 11));
        // Draws of 8, 9 and 10 count as 0. In steps 0 to 1999 the draw is out of 11 and five
        // results add a child (0, 1, 8, 9, 10); in steps 2000 to 3999 it is out of 8 and two do,
        // so the nodes swing between growing and staying level. An empty list forces op 0, because
        // the other cases need a child at `at`.
        switch (op < 8 ? op : 0) {
            case 0:
            case 1:
                node.AddItem(Int(name, nextId));
                list.push_back({name, nextId++});
                break;
            case 2:  // the first, the last or any child, taken out and deleted
            {
                // First, last and random place come up about a third of the time each: one draw in
                // three picks the first, and the rest is split evenly between the last and `at`.
                const size_t pick = rng() % 3 == 0 ? 0 : rng() % 2 ? list.size() - 1 : at;
                ASSERT_TRUE(node.RemoveItem(node.GetItemByIdx(static_cast<int>(pick))));
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(pick));
                break;
            }
            case 3: {  // extracted alive, looked for again, then handed to another node
                W_ExchangeItem* item = node.GetItemByIdx(static_cast<int>(at));
                ASSERT_TRUE(node.ExtractItemAlive(item));
                EXPECT_FALSE(node.ExtractItemAlive(item));
                elsewhere.AddItem(item);
                // The item has a parent again, but not this one. The node must go by whose child
                // it is and not just by whether it has a parent.
                EXPECT_FALSE(node.ExtractItemAlive(item));
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(at));
                break;
            }
            case 4:
                // The rename goes through the item and not through the node, so the item has to
                // let its parent know or the parent's lookup would still follow the old name.
                node.GetItemByIdx(static_cast<int>(at))->SetName(name);
                list[at].name = name;
                break;
            case 5:
                if (which == 0) {  // replaces the last child of the name, in its place, or adds
                    c.SetItem(Int(name, nextId));
                    // Searching from the back finds the child that lookup answers, which is the
                    // one SetItem replaces. Writing the id through the reverse iterator keeps its
                    // place in the list.
                    auto last = std::find_if(list.rbegin(), list.rend(),
                                             [&](const Entry& e) { return e.name == name; });
                    if (last == list.rend())
                        list.push_back({name, nextId});
                    else
                        last->id = nextId;
                    ++nextId;
                } else {  // a child of another node moves here
                    // Leaves the switch alone; the checks after it still run for this step.
                    if (elsewhere.GetCount() == 0) break;
                    W_ExchangeItem* item = elsewhere.GetItemByIdx(0);
                    node.AddItem(item);
                    // The name and id are read from the item, since the model keeps no list for
                    // `elsewhere`.
                    list.push_back({item->GetName(), idOf(item)});
                }
                break;
            case 6:
                if (which == 0) {
                    const bool had =
                        std::any_of(list.begin(), list.end(), [&](const Entry& e) { return e.name == name; });
                    EXPECT_EQ(c.RemoveItem(name), had);
                    if (had) {
                        auto last = std::find_if(list.rbegin(), list.rend(),
                                                 [&](const Entry& e) { return e.name == name; });
                        // The base of a reverse iterator lies one past the element it points to,
                        // and erase needs the element itself. For a hit at index 3, last.base() is
                        // index 4 and std::next(last).base() is index 3.
                        list.erase(std::next(last).base());
                    }
                } else {  // moved to the end
                    W_ExchangeItem* item = node.GetItemByIdx(static_cast<int>(at));
                    // Adding a child the node already has moves it to the end and leaves the count
                    // as it was. The model copies the entry before erasing it, as erase ends the
                    // reference.
                    node.AddItem(item);
                    Entry moved = list[at];
                    list.erase(list.begin() + static_cast<std::ptrdiff_t>(at));
                    list.push_back(moved);
                }
                break;
            case 7:
                // Emptied in about one of fifty draws of this case. Clearing more often would keep
                // the nodes too small to reach their index.
                if (rng() % 50 == 0) {
                    node.RemoveAll();
                    list.clear();
                }
                break;
        }
        ASSERT_EQ(node.GetCount(), static_cast<int>(list.size())) << step;
        if (step % 7 == 0) {
            for (size_t i = 0; i < list.size(); ++i)
                ASSERT_EQ(idOf(node.GetItemByIdx(static_cast<int>(i))), list[i].id) << step;
        }
        for (const W_LStringW& n : names) {
            auto last = std::find_if(list.rbegin(), list.rend(), [&](const Entry& e) { return e.name == n; });
            auto first = std::find_if(list.begin(), list.end(), [&](const Entry& e) { return e.name == n; });
            // The two kinds answer repeats from opposite ends: a class gives the last child of the
            // name, a keyed sequence the first. With children a=4, b=5, a=6 the class answers 6
            // for a, the keyed sequence 4.
            const W_ExchangeItem* found = which == 0 ? c.GetItem(n) : keyed.GetItemByKey(n);
            if (last == list.rend()) {
                ASSERT_EQ(found, nullptr) << step;
            } else {
                ASSERT_NE(found, nullptr) << step;
                ASSERT_EQ(idOf(found), which == 0 ? last->id : first->id) << step;
                ASSERT_EQ(found->GetParent(), &node);
            }
        }
        // Copies, archives and XML texts of the node answer the same lookups as the node.
        if (step % 500 == 0) {
            W_Archive archive;
            node.StoreToArchive(archive);
            // Storing leaves the cursor behind the last byte, so it has to go back to the start
            // before the load.
            archive.Reset();
            W_Error error;
            std::unique_ptr<W_ExchangeItem> forms[] = {
                node.CreateCopy(), W_ExchangeItem::LoadFromArchive(archive, error),
                WExchangeItemFromXML(WExchangeItemToXMLUtf8(node), error)};
            for (const std::unique_ptr<W_ExchangeItem>& form : forms) {
                ASSERT_TRUE(form && form->Equals(node)) << step;
                for (const W_LStringW& n : names) {
                    const W_ExchangeItem* mine = which == 0 ? c.GetItem(n) : keyed.GetItemByKey(n);
                    const W_ExchangeItem* theirs =
                        which == 0 ? form->GetExchangeItemClass()->GetItem(n)
                                   : form->GetExchangeStringKeySequence()->GetItemByKey(n);
                    // Ids start at 0, so -1 can stand for no child on either side.
                    ASSERT_EQ(mine ? idOf(mine) : -1, theirs ? idOf(theirs) : -1) << step;
                }
            }
        }
    }
}

// A copy takes over how its source finds children by name: removing, renaming and adding children of
// repeated names changes both alike, small nodes and indexed ones, classes and keyed sequences.
TEST(ExchangeTree, CopiesFindAndChangeChildrenByNameAsTheirSourceDoes) {
    const W_LStringW names[] = {u"a", u"b", u"wert_0000001", u"wert_0000002"};
    for (int size : {5, 40}) {
        for (bool keyed : {false, true}) {
            SCOPED_TRACE(testing::Message() << size << (keyed ? " keyed" : " class"));
            std::unique_ptr<W_ExchangeNode> source;
            if (keyed)
                source = std::make_unique<W_ExchangeStringKeySequence>(u"k");
            else
                source = std::make_unique<W_ExchangeItemClass>(u"c");
            // As 7 % 4 is 3, the index runs 0, 3, 2, 1, 0: for i = 0 to 4 the names are a,
            // wert_0000002, wert_0000001, b, a. With five children only a repeats; with forty each
            // name has ten holders.
            for (int i = 0; i < size; ++i)
                source->AddItem(Int(names[(i * 7) % 4], i));
            std::unique_ptr<W_ExchangeItem> made = source->CreateCopy();
            W_ExchangeNode* copy = made->GetExchangeNode();
            auto found = [keyed](const W_ExchangeNode& node, const W_LStringW& n) {
                const W_ExchangeItem* item = keyed ? node.GetExchangeStringKeySequence()->GetItemByKey(n)
                                                   : node.GetExchangeItemClass()->GetItem(n);
                return item ? item->GetExchangeValue()->GetInt32Value() : -1;
            };
            // An ASSERT inside a lambda leaves just the lambda. The caller wraps the call in
            // ASSERT_NO_FATAL_FAILURE, which is what ends the test at the first difference.
            auto same = [&](int step) {
                ASSERT_EQ(copy->GetCount(), source->GetCount()) << step;
                for (const W_LStringW& n : names)
                    ASSERT_EQ(found(*copy, n), found(*source, n)) << step;
            };
            std::mt19937 rng(static_cast<uint32_t>(size));
            // Of the three actions only the removal shrinks the nodes; the other two keep the
            // count. The loop thus goes on until enough removals were drawn, and passes through
            // all sizes from the start down to empty.
            for (int step = 0; source->GetCount() > 0; ++step) {
                const int at = static_cast<int>(rng() % static_cast<uint32_t>(source->GetCount()));
                const W_LStringW& name = names[rng() % 4];
                switch (rng() % 3) {
                    case 0:  // out of the middle of its name's ring
                        ASSERT_TRUE(source->RemoveItem(source->GetItemByIdx(at)));
                        ASSERT_TRUE(copy->RemoveItem(copy->GetItemByIdx(at)));
                        break;
                    case 1:  // into another ring, wherever it stands
                        source->GetItemByIdx(at)->SetName(name);
                        copy->GetItemByIdx(at)->SetName(name);
                        break;
                    default:
                        source->RemoveItem(source->GetItemByIdx(at));
                        copy->RemoveItem(copy->GetItemByIdx(at));
                        // Values from 100 up stay clear of the starting ones, which end at 39, so
                        // a mix-up of old and new children shows.
                        source->AddItem(Int(name, 100 + step));
                        copy->AddItem(Int(name, 100 + step));
                        break;
                }
                ASSERT_NO_FATAL_FAILURE(same(step));
            }
        }
    }
}

// The node takes the item over even when it answers false, so a caller must not touch the pointer
// after a refusal. The exception is an item that already is its child: deleting that would destroy
// part of the tree.
TEST(ExchangeTree, AddItemIfNewDeletesARefusedItem) {
    int destroyed = 0;
    W_ExchangeItemClass c(u"c");
    EXPECT_TRUE(c.AddItemIfNew(new Probe(u"a", &destroyed)));
    EXPECT_FALSE(c.AddItemIfNew(new Probe(u"a", &destroyed)));
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(c.GetCount(), 1);
    EXPECT_FALSE(c.AddItemIfNew(nullptr));
    // One of its own children is neither added again nor deleted.
    EXPECT_FALSE(c.AddItemIfNew(c.GetItem(u"a")));
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(c.GetCount(), 1);
}

TEST(ExchangeTree, TypedAccessorsAnswerEmptyForNullOrOtherTypes) {
    W_ExchangeItemClass c(u"c");
    c.AddItem(new W_ExchangeValue(u"n", X_Int32()));
    c.AddItem(new W_ExchangeValue(u"s", X_String(W_LStringW(u"5"))));
    c.AddItem(new W_ExchangeItemSequence(u"seq"));
    EXPECT_TRUE(c.GetItemValue(u"n")->IsNull());
    EXPECT_EQ(c.GetItemValueNotNull(u"n"), nullptr);
    EXPECT_NE(c.GetItemValueNotNull(u"s"), nullptr);
    // The value is the text "5". The accessor does not convert between types and answers 0.
    EXPECT_EQ(c.GetItemValue(u"s")->GetInt32Value(), 0);
    // The 9 is a marker: on a null value or another type the call answers false and must leave the
    // variable as it was.
    int32_t out = 9;
    EXPECT_FALSE(c.GetItemValue(u"s")->GetInt32Value(out));
    EXPECT_FALSE(c.GetItemValue(u"n")->GetInt32Value(out));
    EXPECT_EQ(out, 9);
    EXPECT_EQ(c.GetItemValue(u"seq"), nullptr);
    EXPECT_NE(c.GetItemSequence(u"seq"), nullptr);
    EXPECT_EQ(c.GetItemClass(u"seq"), nullptr);
    // The class has three children, at 0 to 2, so 3 is the first index past them.
    EXPECT_EQ(c.GetItemByIdx(3), nullptr);
    EXPECT_EQ(c.GetItemByIdx(-1), nullptr);
    EXPECT_EQ(c.GetItemValue(u"n")->GetDataType(), X_TYPE_INT32);
}

// ---- copy and equality ----

TEST(ExchangeTree, CreateCopyIsDeepAndEqual) {
    auto tree = SampleTree();
    std::unique_ptr<W_ExchangeItem> copy = tree->CreateCopy();
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->Equals(*tree));
    W_ExchangeItemClass* c = copy->GetExchangeItemClass();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetVersionEntry(), 3);
    // Blobs are copied, not shared.
    W_RefBasis_SC<W_Archive> original = tree->GetItemValue(u"blob")->GetBlobValue();
    EXPECT_NE(c->GetItemValue(u"blob")->GetBlobValue().Get(), original.Get());
    // Byte 0 was 0 in both. Had the copy shared the blob, it would have changed along with the
    // source and the trees would still be equal.
    original->pBuffer()[0] = 0x55;
    EXPECT_FALSE(copy->Equals(*tree));
    // Lookup works in the copy.
    EXPECT_EQ(c->GetItemSequence(u"anbauten")->GetItemClassByIdx(2)->GetItemValue(u"nr")->GetInt32Value(), 2);
    // Children in the copy must point to the copied parent. A pointer carried over from the source
    // would dangle once the source ends.
    EXPECT_EQ(c->GetItemSequence(u"anbauten")->GetItemByIdx(0)->GetParent(), c->GetItemSequence(u"anbauten"));
}

TEST(ExchangeTree, EqualsSeesEveryDifference) {
    // One small change for each thing Equals must look at. "type" keeps the number, 2147483647,
    // and changes the type alone; "kind" puts a class in the place of a sequence of the same name.
    const std::vector<std::pair<const char*, std::function<void(W_ExchangeItemClass&)>>> mutations = {
        {"name", [](W_ExchangeItemClass& t) { t.GetItem(u"yes")->SetName(u"Yes"); }},
        {"value", [](W_ExchangeItemClass& t) { t.GetItemValue(u"max")->SetValue(X_Int32(0)); }},
        {"type", [](W_ExchangeItemClass& t) { t.GetItemValue(u"max")->SetValue(X_Double(2147483647.0)); }},
        {"null", [](W_ExchangeItemClass& t) { t.GetItemValue(u"yes")->SetNull(); }},
        {"negative zero",
         [](W_ExchangeItemClass& t) { t.GetItemValue(u"negzero")->SetValue(X_Double(0.0)); }},
        {"version", [](W_ExchangeItemClass& t) { t.GetItemStringKeySequence(u"keys")->AddVersionEntry(1); }},
        {"kind", [](W_ExchangeItemClass& t) { t.SetItem(new W_ExchangeItemClass(u"anbauten")); }},
        {"order",
         [](W_ExchangeItemClass& t) {
             // Taking the child out and adding it again moves it to the end: the same children in
             // another order.
             W_ExchangeItem* yes = t.GetItem(u"yes");
             t.ExtractItemAlive(yes);
             t.AddItem(yes);
         }},
        {"extra child", [](W_ExchangeItemClass& t) { t.GetItemClass(u"")->AddItem(Int(u"x", 0)); }},
    };
    auto tree = SampleTree();
    for (const auto& [what, mutate] : mutations) {
        SCOPED_TRACE(what);
        auto changed = SampleTree();
        // Proves that the two trees start out equal, so a later difference comes from the change
        // alone.
        ASSERT_TRUE(changed->Equals(*tree));
        mutate(*changed);
        // Asked from both sides, since a comparison that walks just its own children would miss an
        // extra one in the other tree.
        EXPECT_FALSE(changed->Equals(*tree));
        EXPECT_FALSE(tree->Equals(*changed));
    }
}

// Every allocation of the platform heap may fail: copies and loads then answer null, leak nothing and
// leave the source intact.
TEST(ExchangeTree, HeapFailuresGiveNullNotPartialTrees) {
    auto tree = SampleTree();
    W_Archive archive;
    tree->StoreToArchive(archive);
    const std::string xml = WExchangeItemToXMLUtf8(*tree);
    int copyFailures = 0, loadFailures = 0, xmlFailures = 0;
    // Lets `skip` allocations pass and refuses the next one. Once skip is past the last allocation
    // of a call, nothing is refused and the result must be whole, so both branches below are
    // expected to run.
    for (int skip = 0; skip < 80; ++skip) {
        SCOPED_TRACE(skip);
        W_Heap::FailAllocationsAfter(skip, 1);
        std::unique_ptr<W_ExchangeItem> copy = tree->CreateCopy();
        W_Heap::FailAllocationsAfter(0, 0);
        if (copy)
            EXPECT_TRUE(copy->Equals(*tree));
        else
            ++copyFailures;

        archive.Reset();
        W_Error error;
        W_Heap::FailAllocationsAfter(skip, 1);
        std::unique_ptr<W_ExchangeItem> loaded = W_ExchangeItem::LoadFromArchive(archive, error);
        W_Heap::FailAllocationsAfter(0, 0);
        if (loaded) {
            EXPECT_TRUE(loaded->Equals(*tree));
        } else {
            ++loadFailures;
            EXPECT_TRUE(error.HasErrors());
            // A failed load puts the cursor back where it began, so the caller can try the same
            // bytes again.
            EXPECT_EQ(archive.GetPosition(), 0u);
        }

        W_Error xmlError;
        W_Heap::FailAllocationsAfter(skip, 1);
        std::unique_ptr<W_ExchangeItem> parsed = WExchangeItemFromXML(xml, xmlError);
        W_Heap::FailAllocationsAfter(0, 0);
        if (parsed)
            EXPECT_TRUE(parsed->Equals(*tree));
        else {
            ++xmlFailures;
            EXPECT_TRUE(xmlError.HasErrors());
        }
    }
    // Copies, loads and reads take their items from a few blocks.
    EXPECT_GT(copyFailures, 0);
    EXPECT_GT(loadFailures, 0);
    EXPECT_GT(xmlFailures, 0);
    EXPECT_TRUE(tree->CreateCopy()->Equals(*tree));
}

// ---- archive form ----

TEST(ExchangeArchive, RoundTripsEveryTypeWithExactSize) {
    auto tree = SampleTree();
    W_Archive archive(tree->ArchiveSize());
    tree->StoreToArchive(archive);
    EXPECT_EQ(archive.Bufsize(), tree->ArchiveSize());
    EXPECT_EQ(archive.GetPosition(), tree->ArchiveSize());
    archive.Reset();
    W_Error error;
    std::unique_ptr<W_ExchangeItem> back = W_ExchangeItem::LoadFromArchive(archive, error);
    ASSERT_TRUE(back) << error.ToText().ToUtf8();
    EXPECT_TRUE(back->Equals(*tree));
    // The load stops exactly behind its own tree, which lets other data follow in the same
    // archive.
    EXPECT_TRUE(archive.AtEnd());

    // A single value is a tree too.
    W_ExchangeValue value(u"v", X_String(W_LStringW(u"x")));
    W_Archive small;
    value.StoreToArchive(small);
    small.Reset();
    back = W_ExchangeItem::LoadFromArchive(small, error);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->Equals(value));
}

TEST(ExchangeArchive, DamagedBytesGiveNullAReportAndLeaveTheCursor) {
    auto tree = SampleTree();
    W_Archive archive;
    archive.StoreUInt8(0xEE);  // the tree starts after one byte of something else
    tree->StoreToArchive(archive);
    const std::vector<uint8_t> good = archive.Bytes();
    // Tries each proper beginning of the bytes, from the foreign byte alone up to all but the last
    // byte. A tree cut short at any place must fail as a whole.
    for (size_t n = 1; n < good.size(); ++n) {
        W_Archive cut(good.data(), n);
        cut.SetPosition(1);
        W_Error error;
        EXPECT_EQ(W_ExchangeItem::LoadFromArchive(cut, error), nullptr) << n;
        EXPECT_TRUE(error.HasErrors());
        EXPECT_EQ(cut.GetPosition(), 1u);
    }
    // Random corruption never crashes and never answers a partial tree with a report.
    std::mt19937 rng(12345);
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> bytes = good;
        // Overwrites one to four bytes. The place is 1 plus a number below size - 1, which spares
        // the foreign byte at 0 and stays inside the buffer.
        for (int k = 0; k < 1 + round % 4; ++k)
            bytes[1 + rng() % (bytes.size() - 1)] = static_cast<uint8_t>(rng());
        W_Archive a(bytes.data(), bytes.size());
        a.SetPosition(1);
        W_Error error;
        std::unique_ptr<W_ExchangeItem> item = W_ExchangeItem::LoadFromArchive(a, error);
        // Damage may happen to leave a readable tree, for example when it hits a letter of a text.
        // Either result will do, but null and a report have to come together.
        EXPECT_EQ(item == nullptr, error.HasErrors());
    }
}

TEST(ExchangeArchive, HostileNestingLoadsWithoutRecursion) {
    // 300,000 classes, each claiming one child: a chain as deep as the bytes allow.
    W_Archive a;
    // Writes the archive form by hand: one version for the whole, then for each class its kind
    // byte, name, version entry and child count. The last class claims no children, which closes
    // the chain.
    a.StoreVersion(1);
    const int depth = 300000;
    for (int i = 0; i < depth; ++i) {
        a.StoreUInt8(1);
        a.StoreString(W_LStringW());
        a.StoreInt32(-1);
        a.StoreUInt32(i + 1 < depth ? 1 : 0);
    }
    a.Reset();
    W_Error error;
    std::unique_ptr<W_ExchangeItem> chain = W_ExchangeItem::LoadFromArchive(a, error);
    ASSERT_TRUE(chain) << error.ToText().ToUtf8();
    // The same chain with its last node claiming a child that is not there fails cleanly.
    W_Archive cut(a.pBuffer(), a.Bufsize());
    // The archive ends with the child count of the innermost class, a 32-bit number. Setting these
    // four bytes to 1 promises a child where the bytes have run out, and by then 300,000 nodes are
    // waiting to be freed.
    W_LE::PutU32(cut.pBuffer() + cut.Bufsize() - 4, 1);
    EXPECT_EQ(W_ExchangeItem::LoadFromArchive(cut, error), nullptr);
}

// At 100,000 levels a function that called itself once per level would be likely to run out of
// stack, so these walks must keep their place in the tree without nested calls. The ends of the
// three trees are part of the test.
TEST(ExchangeTree, DeepChainsAreCopiedComparedWrittenAndDestroyedWithoutRecursion) {
    const int depth = 100000;
    auto root = std::make_unique<W_ExchangeItemClass>(u"root");
    W_ExchangeNode* at = root.get();
    for (int i = 0; i < depth; ++i)
        at = at->AddItem(std::make_unique<W_ExchangeItemClass>(u"c"));
    at->AddItem(Int(u"bottom", 1));

    std::unique_ptr<W_ExchangeItem> copy = root->CreateCopy();
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->Equals(*root));

    W_Archive archive;
    root->StoreToArchive(archive);
    EXPECT_EQ(archive.Bufsize(), root->ArchiveSize());

    std::string xml = WExchangeItemToXMLUtf8(*root);
    W_Error error;
    std::unique_ptr<W_ExchangeItem> fromXml = WExchangeItemFromXML(xml, error);
    ASSERT_TRUE(fromXml) << error.ToText().ToUtf8();
    EXPECT_TRUE(fromXml->Equals(*root));

    root.reset();
    copy.reset();
    fromXml.reset();
    SUCCEED();
}

// ---- visitor and XML ----

namespace {
// Writes down the calls as text: "<" for a node that begins, ">" for one that ends, and the bare
// name for a value.
struct Recorder : IExchangeItemVisitor {
    std::vector<std::string> events;
    void BeginNode(const W_ExchangeNode&, const W_LStringW& name) override {
        events.push_back("<" + name.ToUtf8());
    }
    void EndNode(const W_ExchangeNode&, const W_LStringW& name) override {
        events.push_back(">" + name.ToUtf8());
    }
    void VisitValue(const W_ExchangeValue& v) override { events.push_back(v.GetName().ToUtf8()); }
};
}  // namespace

TEST(ExchangeXml, VisitorRunsDepthFirstAndRenamesOnlyTheRoot) {
    W_ExchangeItemClass root(u"root");
    auto* seq = root.AddItem(std::make_unique<W_ExchangeItemSequence>(u"seq"));
    seq->AddItem(Int(u"a", 1));
    seq->AddItem(new W_ExchangeItemClass(u"inner"));
    root.AddItem(Int(u"b", 2));
    Recorder r;
    // The given name takes the place of the root's name at both its begin and its end, while the
    // nodes below keep theirs. The empty class still gets both calls. An empty name, as used
    // further down, leaves the root its own.
    root.AcceptForAllChildren(r, u"other");
    EXPECT_EQ(r.events,
              (std::vector<std::string>{"<other", "<seq", "a", "<inner", ">inner", ">seq", "b", ">other"}));
    Recorder own;
    root.AcceptForAllChildren(own, W_LStringW());
    EXPECT_EQ(own.events.front(), "<root");
}

TEST(ExchangeXml, RoundTripsEveryTypeNullsAndVersionsThroughBothEncodings) {
    auto tree = SampleTree();
    W_Error error;

    const std::string utf8 = WExchangeItemToXMLUtf8(*tree);
    std::unique_ptr<W_ExchangeItem> back = WExchangeItemFromXML(utf8, error);
    ASSERT_TRUE(back) << error.ToText().ToUtf8() << "\n" << utf8;
    EXPECT_TRUE(back->Equals(*tree)) << utf8;

    // The road the logger takes: writer with declaration, UTF-16 text, DOM document, CreateFromXML.
    W_ExchangeItemXMLStringWriter writer(true);
    tree->AcceptForAllChildren(writer, W_LStringW());
    const W_LStringW text = writer.GetXML();
    EXPECT_TRUE(text.StartsWith(u"<?xml"));
    W_XMLDOMDocument document;
    ASSERT_TRUE(document.CreateInstance(error));
    ASSERT_TRUE(document.FromString(text, error)) << error.ToText().ToUtf8();
    W_Comparator comparator(nullptr, nullptr);
    back = W_ExchangeItem::CreateFromXML(document, error, &comparator);
    ASSERT_TRUE(back) << error.ToText().ToUtf8();
    EXPECT_TRUE(back->Equals(*tree));
    // The same error object went through both reads, so this also shows that a successful read
    // adds nothing to it.
    EXPECT_TRUE(error.IsEmpty());

    W_ExchangeItemXMLStringWriter bare(false);
    tree->AcceptForAllChildren(bare, W_LStringW());
    EXPECT_TRUE(bare.GetXML().StartsWith(u"<class"));

    // A lone value is written as the root element.
    W_ExchangeValue lone(u"v", X_Double(1.0 / 3.0));
    back = WExchangeItemFromXML(WExchangeItemToXMLUtf8(lone), error);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->Equals(lone));
}

TEST(ExchangeXml, MalformedTextGivesNullAndAReport) {
    // Each text breaks one rule. 2147483648 is one above the largest int32, three base64
    // characters are no full group of four, and padding may stand only at the end. In "deep fault"
    // three classes are open when the bad id turns up, and they must go as well.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty", ""},
        {"not well-formed", "<class name=\"a\"><value name=\"b\" type=\"int32\" value=\"1\"></class>"},
        {"no element", "<?xml version=\"1.0\"?><!-- nothing -->"},
        {"unknown element", "<class><thing/></class>"},
        {"unknown type", "<value name=\"v\" type=\"float\" value=\"1\"/>"},
        {"int with junk", "<value name=\"v\" type=\"int32\" value=\"12x\"/>"},
        {"int out of range", "<value name=\"v\" type=\"int32\" value=\"2147483648\"/>"},
        {"empty int", "<value name=\"v\" type=\"int32\" value=\"\"/>"},
        {"double junk", "<value name=\"v\" type=\"double\" value=\"1.5e\"/>"},
        {"bool word", "<value name=\"v\" type=\"bool\" value=\"yes\"/>"},
        {"base64 length", "<value name=\"v\" type=\"blob\" value=\"QUJ\"/>"},
        {"base64 character", "<value name=\"v\" type=\"blob\" value=\"QU*D\"/>"},
        {"base64 inner padding", "<value name=\"v\" type=\"blob\" value=\"QQ==QUJD\"/>"},
        {"name hex", "<class namehex=\"00g1\"/>"},
        {"negative version", "<sequence name=\"s\" version=\"-2\"/>"},
        {"deep fault",
         "<class><class><class><value name=\"v\" type=\"id\" value=\"x\"/></class></class></class>"},
    };
    for (const auto& [what, xml] : cases) {
        SCOPED_TRACE(what);
        W_Error error;
        EXPECT_EQ(WExchangeItemFromXML(xml, error), nullptr);
        EXPECT_TRUE(error.HasErrors());
    }
}

TEST(ExchangeXml, ReadsHandWrittenXml) {
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<class name=\"call\">\n"
        "  <!-- a comment -->\n"
        "  <value name=\"flag\" type=\"bool\" value=\"1\"/>\n"
        "  <value name=\"blob\" type=\"blob\" value=\"QUJD\"/>\n"
        "  <value name=\"gone\" type=\"string\" null=\"true\"/>\n"
        "  <keysequence name=\"k\"><value name=\"a\" type=\"id\" value=\"-1\"/></keysequence>\n"
        "</class>\n";
    // The line breaks, the indentation and the comment add no children. A bool may be written as
    // 1, four base64 characters without padding give three bytes, the id -1 is the one that stands
    // for no entry, and without a version attribute there is no version entry.
    W_Error error;
    std::unique_ptr<W_ExchangeItem> item = WExchangeItemFromXML(xml, error);
    ASSERT_TRUE(item) << error.ToText().ToUtf8();
    const W_ExchangeItemClass* c = item->GetExchangeItemClass();
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->GetItemValue(u"flag")->GetBoolValue());
    EXPECT_EQ(c->GetItemValue(u"blob")->GetBlobValue()->Bufsize(), 3u);
    EXPECT_TRUE(c->GetItemValue(u"gone")->IsNull());
    EXPECT_EQ(c->GetItemValue(u"gone")->GetDataType(), X_TYPE_STRING);
    EXPECT_EQ(c->GetItemStringKeySequence(u"k")->GetItemByKey(u"a")->GetExchangeValue()->GetWidValue(),
              W_WidFactory::GetWidKeinenEintrag());
    EXPECT_FALSE(c->HasVersionEntry());
}

TEST(ExchangeXml, ARepeatedAttributeCountsByItsFirstOccurrence) {
    // The later repeats hold values that would fail if they were read, such as version "x" and
    // namehex "zz", so they must be skipped unseen. In the second value the hex forms win over the
    // plain ones: 0063 gives the name c and not d, and 0041 gives the text A and not B.
    const std::string xml =
        "<class name=\"call\" name=\"other\" version=\"2\" version=\"x\">"
        "<value name=\"a\" name=\"b\" type=\"int32\" type=\"string\" value=\"1\" value=\"x\"/>"
        "<value namehex=\"0063\" namehex=\"zz\" name=\"d\" type=\"string\" valuehex=\"0041\" "
        "valuehex=\"q\" value=\"B\" null=\"false\" null=\"true\"/>"
        "</class>";
    W_Error error;
    std::unique_ptr<W_ExchangeItem> item = WExchangeItemFromXML(xml, error);
    ASSERT_TRUE(item) << error.ToText().ToUtf8();
    const W_ExchangeItemClass* c = item->GetExchangeItemClass();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetName(), u"call");
    EXPECT_EQ(c->GetVersionEntry(), 2);
    ASSERT_EQ(c->GetCount(), 2);
    EXPECT_EQ(c->GetItemByIdx(0)->GetName(), u"a");
    EXPECT_EQ(c->GetItemByIdx(0)->GetExchangeValue()->GetInt32Value(), 1);
    EXPECT_EQ(c->GetItemByIdx(1)->GetName(), u"c");
    EXPECT_FALSE(c->GetItemByIdx(1)->GetExchangeValue()->IsNull());
    EXPECT_EQ(c->GetItemByIdx(1)->GetExchangeValue()->GetStringValue(), u"A");
}

// ---- the storage of one read ----

namespace {
// A tree of `records` records of three values each, as a sequence inside a class: large enough that its
// read takes several blocks of storage.
std::unique_ptr<W_ExchangeItemClass> Records(int records) {
    // A tree of n records has 4n + 3 items: each record with its three values, plus root, list and
    // sum. For 300 records that makes 1203.
    auto root = std::make_unique<W_ExchangeItemClass>(u"global");
    auto* list = root->AddItem(std::make_unique<W_ExchangeItemSequence>(u"positionen"));
    for (int i = 0; i < records; ++i) {
        auto* record = list->AddItem(std::make_unique<W_ExchangeItemClass>(u"position"));
        record->AddValue(u"nr", X_Int32(i));
        record->AddValue(u"bezeichnung", X_String(W_LStringW(u"Fenster ") + MakeString(i)));
        record->AddValue(u"breite_mm", X_Double(1000.5 + i));
    }
    root->AddValue(u"summe", X_Int32(records));
    return root;
}

// A failed read is noted but does not end the test, and the answer is then null.
std::unique_ptr<W_ExchangeItem> Read(const W_ExchangeItem& tree) {
    W_Error error;
    std::unique_ptr<W_ExchangeItem> read = WExchangeItemFromXML(WExchangeItemToXMLUtf8(tree), error);
    EXPECT_TRUE(read) << error.ToText().ToUtf8();
    return read;
}
}  // namespace

// Items of a read (from XML, from an archive, or a copy) live in storage the read's tree shares; wherever one
// goes, it stays whole after the tree it came from is gone, and the tree stays whole after the item has gone
// (ASan sees every use after free, LeakSanitizer every block kept).
TEST(ExchangeTree, ItemsOfAReadStayWholeWhereverTheyGo) {
    const std::unique_ptr<W_ExchangeItemClass> original = Records(300);
    struct Case {
        const char* what;
        // Does something with record 150 of the read tree; answers the record where it now lives (owned by
        // `keeper`, or by the tree), or null when it is gone.
        std::function<W_ExchangeItem*(W_ExchangeItemClass& tree, W_ExchangeItem& record,
                                      std::unique_ptr<W_ExchangeItem>& keeper)>
            act;
    };
    const Case cases[] = {
        {"handed to another parent",
         [](W_ExchangeItemClass&, W_ExchangeItem& record, std::unique_ptr<W_ExchangeItem>& keeper) {
             // AddItem moves the record out of the tree by itself; the new parent then holds an
             // item whose storage belongs to the read.
             keeper = std::make_unique<W_ExchangeItemClass>(u"other");
             return keeper->GetExchangeNode()->AddItem(&record);
         }},
        {"taken out alive",
         [](W_ExchangeItemClass&, W_ExchangeItem& record, std::unique_ptr<W_ExchangeItem>& keeper) {
             EXPECT_TRUE(record.GetParent()->ExtractItemAlive(&record));
             keeper.reset(&record);
             return &record;
         }},
        {"renamed, then handed on",
         [](W_ExchangeItemClass&, W_ExchangeItem& record, std::unique_ptr<W_ExchangeItem>& keeper) {
             W_ExchangeItemClass* values = record.GetExchangeItemClass();
             // The new name belongs to the item alone and replaces one set by the read. Naming it
             // back to "nr" has to make the record equal to the expected one again.
             values->GetItem(u"nr")->SetName(u"nummer_mit_langem_namen");
             EXPECT_EQ(values->GetItemValue(u"nummer_mit_langem_namen")->GetInt32Value(), 150);
             values->GetItem(u"nummer_mit_langem_namen")->SetName(u"nr");
             keeper = std::make_unique<W_ExchangeItemSequence>(u"other");
             return keeper->GetExchangeNode()->AddItem(&record);
         }},
        {"its children replaced and removed",
         [](W_ExchangeItemClass&, W_ExchangeItem& record, std::unique_ptr<W_ExchangeItem>&) {
             W_ExchangeItemClass* values = record.GetExchangeItemClass();
             // Ends where it began, so the record still equals the expected one: SetItem keeps
             // "nr" in first place, and "breite_mm" was last before it was removed, so adding it
             // again puts it back there. 1150.5 is 1000.5 + 150.
             values->SetItem(new W_ExchangeValue(u"nr", X_Int32(-1)));
             values->SetItem(new W_ExchangeValue(u"nr", X_Int32(150)));
             EXPECT_TRUE(values->RemoveItem(u"breite_mm"));
             values->AddValue(u"breite_mm", X_Double(1150.5));
             return &record;
         }},
        {"deleted",
         [](W_ExchangeItemClass&, W_ExchangeItem& record, std::unique_ptr<W_ExchangeItem>&) {
             EXPECT_TRUE(record.GetParent()->RemoveItem(&record));
             return static_cast<W_ExchangeItem*>(nullptr);
         }},
        {"taken out and deleted through its root class",
         [](W_ExchangeItemClass&, W_ExchangeItem& record, std::unique_ptr<W_ExchangeItem>&) {
             EXPECT_TRUE(record.GetParent()->ExtractItemAlive(&record));
             // Deletes through the base type, so the virtual destructor must lead to the whole
             // item and its storage must be released the way the storage of a read demands.
             IObject* object = &record;
             delete object;
             return static_cast<W_ExchangeItem*>(nullptr);
         }},
    };
    const std::unique_ptr<W_ExchangeItem> expectedRecord =
        original->GetItemSequence(u"positionen")->GetItemByIdx(150)->CreateCopy();
    W_Archive archive;
    original->StoreToArchive(archive);
    const std::pair<const char*, std::function<std::unique_ptr<W_ExchangeItem>()>> makers[] = {
        {"read from XML", [&] { return Read(*original); }},
        {"loaded from an archive",
         [&] {
             // The makers share one archive and an earlier load left its cursor at the end.
             archive.Reset();
             W_Error error;
             return W_ExchangeItem::LoadFromArchive(archive, error);
         }},
        {"copied", [&] { return original->CreateCopy(); }},
    };
    for (const auto& [made, make] : makers) {
        for (const Case& c : cases) {
            for (bool treeFirst : {true, false}) {
                SCOPED_TRACE(std::string(made) + ", " + c.what +
                             (treeFirst ? ", tree destroyed first" : ", item first"));
                std::unique_ptr<W_ExchangeItem> read = make();
                ASSERT_TRUE(read);
                W_ExchangeItemClass& tree = *read->GetExchangeItemClass();
                W_ExchangeItem& record = *tree.GetItemSequence(u"positionen")->GetItemByIdx(150);
                std::unique_ptr<W_ExchangeItem> keeper;
                W_ExchangeItem* now = c.act(tree, record, keeper);
                const bool outside = keeper != nullptr;
                // The count stays at 300 only when the record is still in the tree. It is 299 when
                // it was handed on or deleted.
                EXPECT_EQ(tree.GetItemSequence(u"positionen")->GetCount(), now && !outside ? 300 : 299);
                EXPECT_EQ(tree.GetItemValue(u"summe")->GetInt32Value(), 300);
                if (now) {
                    EXPECT_TRUE(now->Equals(*expectedRecord));
                }
                if (treeFirst) {
                    // From here `tree` and `record` refer to freed items. `now` may be used only
                    // if the record lives outside; otherwise it went with the tree.
                    read.reset();
                    if (outside) {
                        EXPECT_TRUE(now->Equals(*expectedRecord));
                    }
                    keeper.reset();
                } else {
                    keeper.reset();
                    // With record 150 gone the later ones move up by one, so index 298 holds
                    // number 299. With the record still in place it holds 298.
                    const W_ExchangeItemClass* last =
                        tree.GetItemSequence(u"positionen")->GetItemByIdx(298)->GetExchangeItemClass();
                    EXPECT_EQ(last->GetItemValue(u"nr")->GetInt32Value(), now && !outside ? 298 : 299);
                    EXPECT_EQ(read->CreateCopy()->GetExchangeNode()->GetCount(), 2);
                    read.reset();
                }
            }
        }
    }
}

// The records of one read, ended on two threads at once.
TEST(ExchangeTree, ItemsOfOneReadMayEndOnDifferentThreads) {
    std::unique_ptr<W_ExchangeItem> read = Read(*Records(2000));
    ASSERT_TRUE(read);
    W_ExchangeItemSequence* list = read->GetExchangeItemClass()->GetItemSequence(u"positionen");
    auto half = std::make_unique<W_ExchangeItemSequence>(u"half");
    // Index 0 is right each time, because moving the first record out lets the next one take its
    // place. After 1000 rounds both sequences hold half of the records, and the halves still share
    // the storage of the read.
    while (half->GetCount() < 1000)
        half->AddItem(list->GetItemByIdx(0));
    // Both halves end at the same time, so whatever the shared storage uses to know its last item
    // must bear two threads. The join has to come before `half` is read again.
    std::thread other([&half] { half.reset(); });
    read.reset();
    other.join();
    EXPECT_FALSE(half);
}

// Every allocation of a read, a load or a copy that needs several blocks of storage may fail: it answers
// null (with a report where it takes an error object) and keeps nothing.
TEST(ExchangeTree, MakingATreeWhoseStorageFailsAnswersNullAndKeepsNothing) {
    const std::unique_ptr<W_ExchangeItemClass> original = Records(400);
    const std::string xml = WExchangeItemToXMLUtf8(*original);
    W_Archive archive;
    original->StoreToArchive(archive);
    struct Maker {
        const char* what;
        std::function<std::unique_ptr<W_ExchangeItem>(W_Error&)> make;
    };
    const Maker makers[] = {
        {"XML read", [&](W_Error& error) { return WExchangeItemFromXML(xml, error); }},
        {"archive load",
         [&](W_Error& error) {
             archive.Reset();
             return W_ExchangeItem::LoadFromArchive(archive, error);
         }},
        {"copy",
         [&](W_Error& error) {
             std::unique_ptr<W_ExchangeItem> copy = original->CreateCopy();
             // CreateCopy takes no error object. Adding an error here lets the loop below check
             // all makers in the same way.
             if (!copy) error.AddTailError(u"no copy", 0);
             return copy;
         }},
        {"copy through XML", [&](W_Error& error) { return WExchangeItemCopyThroughXml(*original, error); }},
    };
    for (const Maker& maker : makers) {
        SCOPED_TRACE(maker.what);
        // Counts the allocations of one good run. The loop then refuses each of them in turn, and
        // as each one is needed, each refusal must end in null.
        const long before = W_Heap::AllocationCount();
        {
            W_Error error;
            std::unique_ptr<W_ExchangeItem> made = maker.make(error);
            ASSERT_TRUE(made && made->Equals(*original));
        }
        const long allocations = W_Heap::AllocationCount() - before;
        ASSERT_GT(allocations, 3);  // the blocks of the storage
        for (long skip = 0; skip < allocations; ++skip) {
            SCOPED_TRACE(skip);
            W_Error error;
            W_Heap::FailAllocationsAfter(static_cast<int>(skip), 1);
            std::unique_ptr<W_ExchangeItem> made = maker.make(error);
            W_Heap::FailAllocationsAfter(0, 0);
            EXPECT_EQ(made, nullptr);
            EXPECT_TRUE(error.HasErrors());
        }
    }
}

// The storage of trees that ended is kept for the next reads of the thread; taking it is an allocation like
// any other: a read counts as many allocations whether its thread has storage kept or not (a new thread has
// none), and a refused one fails the read, which leaves the kept storage whole.
TEST(ExchangeTree, KeptStorageIsTakenThroughTheHeapsCountAndFailures) {
    const std::unique_ptr<W_ExchangeItemClass> original = Records(400);
    const auto count = [&original] {
        // The copy is dropped within the statement, so its storage is already kept by this thread
        // when the next count begins.
        const long before = W_Heap::AllocationCount();
        EXPECT_TRUE(original->CreateCopy());
        return W_Heap::AllocationCount() - before;
    };
    long cold = 0;
    // A new thread starts with no storage kept, which gives the count to compare with. The join
    // makes the result readable here.
    std::thread fresh([&] { cold = count(); });
    fresh.join();
    const long first = count();
    const long again = count();
    EXPECT_GT(cold, 3);
    EXPECT_EQ(first, cold);
    EXPECT_EQ(again, cold);
    for (long skip = 0; skip < cold; ++skip) {
        SCOPED_TRACE(skip);
        W_Heap::FailAllocationsAfter(static_cast<int>(skip), 1);
        std::unique_ptr<W_ExchangeItem> copy = original->CreateCopy();
        W_Heap::FailAllocationsAfter(0, 0);
        EXPECT_EQ(copy, nullptr);
        // The refusal is switched off, so this copy must work. It would come out damaged or fail
        // if the refused one had spoiled the storage that is kept.
        copy = original->CreateCopy();
        ASSERT_TRUE(copy);
        EXPECT_TRUE(copy->Equals(*original));
    }
}
