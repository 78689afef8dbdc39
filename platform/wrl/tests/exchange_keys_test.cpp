// Items named by a fixed key refer to it instead of holding a copy; to every reader and writer of names they
// are items like any other.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "wrl/WExchange.h"
#include "wrl/WExchangeXml.h"

namespace {

// Whether the item's name is the key itself (refers) rather than a text of its own.
bool RefersTo(const W_ExchangeItem& item, const W_KeyName& key) {
    return &item.GetName() == &key;
}

// The same tree twice: once named by keys, once by texts of their own, with `extra` more values each (a
// node of more than a few children finds them through its index). Keys of 8 units and more are kept apart
// from the text's own storage.
std::unique_ptr<W_ExchangeItemClass> Tree(bool keyed, int extra) {
    auto name = [keyed](const W_KeyName& key) { return keyed ? W_ItemName(key) : W_ItemName(key.Str()); };
    auto root = std::make_unique<W_ExchangeItemClass>(name(WKey<u"global_with_a_long_name">()));
    root->AddVersionEntry(2);
    root->AddItem(new W_ExchangeValue(name(WKey<u"materialart">()), X_String(W_LStringW(u"K"))));
    root->AddItem(new W_ExchangeValue(name(WKey<u"mode">()), X_Int32(7)));
    root->AddItem(new W_ExchangeValue(name(WKey<u"breitetyp">()), X_Double(1200.5)));
    root->AddItem(new W_ExchangeValue(name(WKey<u"with_unecifile">()), X_TYPE_BOOL));
    auto* list = root->AddItem(std::make_unique<W_ExchangeItemSequence>(name(WKey<u"konstruktionsmasse">())));
    auto* mass = list->AddItem(std::make_unique<W_ExchangeItemClass>(name(WKey<u"konstruktionsmass">())));
    mass->AddValue(name(WKey<u"breite">()), X_Double(1.0));
    auto* keyedList =
        root->AddItem(std::make_unique<W_ExchangeStringKeySequence>(name(WKey<u"keyed_list">())));
    keyedList->AddItem(new W_ExchangeValue(name(WKey<u"first_entry">()), X_Int32(1)));
    for (int i = 0; i < extra; ++i)
        root->AddItem(new W_ExchangeValue(W_LStringW(u"owned_value_") + MakeString(i), X_Int32(i)));
    return root;
}

// Every item of the tree, parents first.
std::vector<const W_ExchangeItem*> Items(const W_ExchangeItem& root) {
    std::vector<const W_ExchangeItem*> items{&root};
    for (size_t i = 0; i < items.size(); ++i)
        if (const W_ExchangeNode* node = items[i]->GetExchangeNode())
            for (int c = 0; c < node->GetCount(); ++c)
                items.push_back(node->GetItemByIdx(c));
    return items;
}

}  // namespace

TEST(ExchangeKeyNames, AnItemMadeWithAKeyRefersToItAndOneMadeWithATextHoldsItsOwn) {
    const W_KeyName& key = WKey<u"tempbtrievebeleg">();
    W_ExchangeItemClass byKey(key);
    W_ExchangeItemSequence sequence(key);
    W_ExchangeStringKeySequence keyed(key);
    W_ExchangeValue value(key, X_Int32(1));
    for (const W_ExchangeItem* item :
         std::initializer_list<const W_ExchangeItem*>{&byKey, &sequence, &keyed, &value}) {
        EXPECT_TRUE(RefersTo(*item, key));
        EXPECT_EQ(item->GetName(), W_LStringW(u"tempbtrievebeleg"));
    }
    // A key passed as a text (a copy of it) is a text like any other.
    W_ExchangeItemClass byText{W_LStringW(key)};
    EXPECT_FALSE(RefersTo(byText, key));
    EXPECT_EQ(byText.GetName(), key);
    // The same key is the same text wherever it is asked for.
    EXPECT_EQ(&WKey<u"tempbtrievebeleg">(), &key);
}

TEST(ExchangeKeyNames, LookupEqualityAndCopiesSeeNoDifferenceToOwnedNames) {
    for (int extra : {0, 20}) {
        SCOPED_TRACE(extra);
        std::unique_ptr<W_ExchangeItemClass> keyed = Tree(true, extra);
        std::unique_ptr<W_ExchangeItemClass> owned = Tree(false, extra);
        EXPECT_TRUE(keyed->Equals(*owned));
        EXPECT_TRUE(owned->Equals(*keyed));
        for (const W_ExchangeItemClass* tree : {keyed.get(), owned.get()}) {
            // By a key, by a text of the same units, in the root and in its keyed sequence.
            ASSERT_NE(tree->GetItemValue(WKey<u"breitetyp">()), nullptr);
            EXPECT_EQ(tree->GetItemValue(W_LStringW(u"breitetyp"))->GetDoubleValue(), 1200.5);
            EXPECT_EQ(tree->GetItemValue(W_LStringW(u"mode"))->GetInt32Value(), 7);
            EXPECT_NE(tree->GetItemSequence(u"konstruktionsmasse"), nullptr);
            EXPECT_NE(tree->GetItemStringKeySequence(u"keyed_list")->GetItemByKey(u"first_entry"), nullptr);
        }

        // A copy refers where its source refers and holds its own text where its source does.
        for (bool classCopy : {false, true}) {
            SCOPED_TRACE(classCopy);
            std::unique_ptr<W_ExchangeItem> copy;
            if (classCopy)
                copy = keyed->CreateClassCopy();
            else
                copy = keyed->CreateCopy();
            ASSERT_TRUE(copy);
            EXPECT_TRUE(copy->Equals(*owned));
            const std::vector<const W_ExchangeItem*> from = Items(*keyed);
            const std::vector<const W_ExchangeItem*> to = Items(*copy);
            ASSERT_EQ(from.size(), to.size());
            for (size_t i = 0; i < from.size(); ++i) {
                EXPECT_EQ(to[i]->GetName(), from[i]->GetName());
                const bool fromKey = !from[i]->GetName().StartsWith(u"owned_value_");
                EXPECT_EQ(&to[i]->GetName() == &from[i]->GetName(), fromKey) << from[i]->GetName().ToUtf8();
            }
            const W_ExchangeItemClass* c = copy->GetExchangeItemClass();
            EXPECT_EQ(c->GetItemValue(u"materialart")->GetStringValue(), W_LStringW(u"K"));
            if (extra > 0) {
                EXPECT_EQ(c->GetItemValue(u"owned_value_19")->GetInt32Value(), 19);
            }
        }
        // A lone value's copy as well.
        std::unique_ptr<W_ExchangeItem> value = keyed->GetItemValue(u"mode")->CreateCopy();
        EXPECT_TRUE(RefersTo(*value, WKey<u"mode">()));
    }
}

// Renaming an item that refers to a key gives it a text of its own; lookups follow the rename in a node
// that searches its children and in one that keeps an index.
TEST(ExchangeKeyNames, RenamingAReferringItemMakesTheNameItsOwnAndLookupsFollow) {
    for (int extra : {0, 20}) {
        SCOPED_TRACE(extra);
        std::unique_ptr<W_ExchangeItemClass> tree = Tree(true, extra);
        W_ExchangeItem* item = tree->GetItem(u"materialart");
        ASSERT_NE(item, nullptr);
        item->SetName(WKey<u"materialart">());  // the same name: nothing changes
        EXPECT_TRUE(RefersTo(*item, WKey<u"materialart">()));

        item->SetName(u"materialart_renamed");
        EXPECT_EQ(item->GetName(), W_LStringW(u"materialart_renamed"));
        EXPECT_FALSE(RefersTo(*item, WKey<u"materialart">()));
        EXPECT_EQ(tree->GetItem(u"materialart"), nullptr);
        EXPECT_EQ(tree->GetItem(u"materialart_renamed"), item);
        EXPECT_EQ(WKey<u"materialart">(), W_LStringW(u"materialart"));  // the key itself is untouched

        // Back to the key's text: a text of its own that equals the key.
        item->SetName(WKey<u"materialart">());
        EXPECT_FALSE(RefersTo(*item, WKey<u"materialart">()));
        EXPECT_EQ(tree->GetItem(WKey<u"materialart">()), item);
        EXPECT_EQ(tree->GetItem(u"materialart_renamed"), nullptr);
        EXPECT_TRUE(tree->Equals(*Tree(false, extra)));

        // A referring item renamed outside any node, and one renamed to an empty name.
        W_ExchangeValue lone(WKey<u"fenstertextmarken">(), X_Bool(true));
        lone.SetName(W_LStringW());
        EXPECT_TRUE(lone.GetName().IsEmpty());
    }
}

TEST(ExchangeKeyNames, XmlAndArchiveFormsAreTheSameAsForOwnedNames) {
    std::unique_ptr<W_ExchangeItemClass> keyed = Tree(true, 3);
    std::unique_ptr<W_ExchangeItemClass> owned = Tree(false, 3);
    const std::string xml = WExchangeItemToXMLUtf8(*keyed);
    EXPECT_EQ(xml, WExchangeItemToXMLUtf8(*owned));
    W_Error error;
    std::unique_ptr<W_ExchangeItem> back = WExchangeItemFromXML(xml, error);
    ASSERT_TRUE(back) << error.ToText().ToUtf8();
    EXPECT_TRUE(back->Equals(*keyed));

    W_Archive keyedBytes;
    keyed->StoreToArchive(keyedBytes);
    W_Archive ownedBytes;
    owned->StoreToArchive(ownedBytes);
    EXPECT_EQ(keyed->ArchiveSize(), keyedBytes.Bufsize());
    EXPECT_TRUE(keyedBytes == ownedBytes);
    keyedBytes.Reset();
    back = W_ExchangeItem::LoadFromArchive(keyedBytes, error);
    ASSERT_TRUE(back) << error.ToText().ToUtf8();
    EXPECT_TRUE(back->Equals(*owned));
}

// Keys live to the very end of the process: a tree kept by a static object that ends after every key made
// later still reads its names. (A key ended with the other statics would be read after its end here.)
TEST(ExchangeKeyNames, ATreeFreedAtProcessExitStillFindsItsNames) {
    struct Kept {
        std::unique_ptr<W_ExchangeItemClass> tree;
        ~Kept() {
            const W_ExchangeItem* child = tree ? tree->GetItemByIdx(0) : nullptr;
            if (!child || child->GetName() != W_LStringW(u"a key first asked for after its keeper"))
                std::abort();
        }
    };
    static Kept kept;
    kept.tree = std::make_unique<W_ExchangeItemClass>(WKey<u"kept_until_exit">());
    kept.tree->AddItem(new W_ExchangeValue(WKey<u"a key first asked for after its keeper">(), X_Int32(1)));
    EXPECT_EQ(
        kept.tree->GetItem(u"a key first asked for after its keeper")->GetExchangeValue()->GetInt32Value(),
        1);
}
