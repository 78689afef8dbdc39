// The calculation-mode catalogue: entries, the sorted set and the catalogue's queries and translation.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "agents/WCalcModeSettings.h"
#include "wui/WResource.h"

namespace {

// The two units differ so that an assertion can tell which number list, or which of two entries
// with the same number, gave the answer.
const W_ID kMeter(10101);
const W_ID kSquare(10105);
// An entry with this unit is still stored and found by its number, but GetValidKeys leaves it out
// and it gets no text.
const W_ID kNone = W_WidFactory::GetWidKeinenEintrag();

// A catalogue the test fills through the protected operations.
class TestCatalogue : public W_CalcModeSettings {
  public:
    using W_CalcModeSettings::AddEntry;
    // The prefix stands before an entry's key to form the resource key: "TAVI_STD_BMODE_" and "G4"
    // give "TAVI_STD_BMODE_G4". Set it before the first text request, because texts are translated
    // once and then kept.
    void SetPrefix(const char* text) { prefix = W_LStringW(text); }
};

// The G group's table: units for 1 to 18, no unit for 19 to 25.
TestCatalogue GCatalogue() {
    TestCatalogue g;
    // EXPECT_TRUE and not ASSERT_TRUE, because a fatal assertion returns without a value and does
    // not compile in a function that returns one.
    EXPECT_TRUE(g.AddEntry(W_LStringW("1;2;3;7;8;9;13;14;15"), W_LStringW("G"), kSquare));
    // These numbers fall into the gaps of the first list, such as 4 to 6 between 3 and 7, so keys
    // in ascending order show that AddEntry sorts entries in and does not append them.
    EXPECT_TRUE(g.AddEntry(W_LStringW("4;5;6;10;11;12;16;17;18"), W_LStringW("G"), kMeter));
    EXPECT_TRUE(g.AddEntry(W_LStringW("19;20;21;22;23;24;25"), W_LStringW("G"), kNone));
    g.SetPrefix("TAVI_STD_BMODE_");
    return g;
}

// Both ends are included: Keys(1, 3, "G") gives "G1;G2;G3". The separator is written only once
// there is text before it, so none leads or trails.
std::string Keys(int first, int last, const char* letter) {
    std::string keys;
    for (int n = first; n <= last; ++n)
        keys += (keys.empty() ? "" : ";") + std::string(letter) + std::to_string(n);
    return keys;
}

class CatalogueTest : public ::testing::Test {
  protected:
    // The resources are shared by the whole process. A text left behind would break later tests
    // that expect the resource key as the answer for a mode without a resource text.
    void TearDown() override { WGetResource().Clear(); }
};

TEST_F(CatalogueTest, ValidKeysAreTheModesWithAUnitInAscendingOrder) {
    TestCatalogue g = GCatalogue();
    EXPECT_EQ(g.GetValidKeys().ToUtf8(), Keys(1, 18, "G"));
    EXPECT_EQ(g.GetAllKeys().ToUtf8(), Keys(1, 25, "G"));
    EXPECT_EQ(g.GetSet().GetCount(), 25);
    EXPECT_EQ(g.GetGroup(), W_LStringW("G"));
}

TEST_F(CatalogueTest, AModeWithoutUnitIsPresentButHasNoUnitAndNoText) {
    TestCatalogue g = GCatalogue();
    // IsValidMode asks only whether the number is present. GetValidKeys also wants a unit, so 19
    // is valid here although "G19" is not among the valid keys.
    EXPECT_TRUE(g.IsValidMode(19));
    EXPECT_EQ(g.GetEinheit(19), kNone);
    EXPECT_EQ(g.GetTranslatedKey(19), W_LStringW());
    EXPECT_EQ(g.GetEinheit(4), kMeter);
    EXPECT_EQ(g.GetEinheit(1), kSquare);
}

TEST_F(CatalogueTest, UnknownModesGiveNoUnitNoTextAndAreNotValid) {
    TestCatalogue g = GCatalogue();
    // 0 and 26 lie just outside the stored range 1 to 25. An unknown mode gives the same unit as a
    // stored mode without one, so GetEinheit alone can't tell them apart; IsValidMode can.
    for (int number : {0, 26, -1}) {
        EXPECT_FALSE(g.IsValidMode(number)) << number;
        EXPECT_EQ(g.GetEinheit(number), kNone) << number;
        EXPECT_EQ(g.GetTranslatedKey(number), W_LStringW()) << number;
    }
    EXPECT_EQ(g.GetTranslatedKey(W_LStringW("G26")), W_LStringW());
    EXPECT_EQ(g.GetTranslatedKey(W_LStringW("")), W_LStringW());
}

TEST_F(CatalogueTest, TextsComeFromTheResourcesOnceOnTheFirstRequest) {
    WGetResource().SetText(W_LStringW("TAVI_STD_BMODE_G4"), W_LStringW("Breite"));
    TestCatalogue g = GCatalogue();
    EXPECT_FALSE(g.IsTranslated());
    // Reading the entry through the set shows the stored text and does not start the translation,
    // which a call to GetTranslatedKey would do.
    EXPECT_EQ(g.GetSet().GetEntry(4)->GetText(), W_LStringW());  // empty until the first request

    EXPECT_EQ(g.GetTranslatedKey(4), W_LStringW("Breite"));
    EXPECT_TRUE(g.IsTranslated());
    EXPECT_EQ(g.GetTranslatedKey(5), W_LStringW("TAVI_STD_BMODE_G5"));  // no resource: the resource key
    EXPECT_EQ(g.GetSet().GetEntry(20)->GetText(), W_LStringW());        // no unit: not translated

    // Translated once: a resource text set later does not change what the catalogue gives.
    WGetResource().SetText(W_LStringW("TAVI_STD_BMODE_G5"), W_LStringW("Hoehe"));
    EXPECT_EQ(g.GetTranslatedKey(W_LStringW("G5")), W_LStringW("TAVI_STD_BMODE_G5"));
}

TEST_F(CatalogueTest, TranslationByKeyIgnoresTheCaseOfTheKey) {
    WGetResource().SetText(W_LStringW("TAVI_STD_BMODE_G12"), W_LStringW("Fluegelbreite"));
    TestCatalogue g = GCatalogue();
    // The first request goes through the key overload here, so that overload has to start the
    // translation as the number overload does.
    EXPECT_EQ(g.GetTranslatedKey(W_LStringW("g12")), W_LStringW("Fluegelbreite"));
    EXPECT_TRUE(g.IsTranslated());
    ASSERT_NE(g.GetSet().GetEntry(W_LStringW("g12")), nullptr);
    EXPECT_EQ(g.GetSet().GetEntry(W_LStringW("g12"))->GetNumber(), 12);
}

TEST_F(CatalogueTest, ANumberListWithABadTokenKeepsTheModesBeforeIt) {
    struct Case {
        const char* numbers;
        bool result;
        const char* keys;
    };
    // Reading stops at the first bad token and keeps what came before: "3;x;5" stores 3, fails at
    // x and never reaches 5. An empty token between separators is bad, but a wholly empty list
    // succeeds and adds nothing. One sign directly after another is bad too.
    const Case cases[] = {
        {"3;x;5", false, "B3"}, {"3;5;x", false, "B3;B5"},   {"3;;5", false, "B3"},  {"x", false, ""},
        {"", true, ""},         {"9;3;1", true, "B1;B3;B9"},  // descending list, ascending keys
        {"7", true, "B7"},      {"4;+-3", false, "B4"},      {"4;-+3", false, "B4"}, {"++4", false, ""},
    };
    for (const Case& c : cases) {
        TestCatalogue b;
        EXPECT_EQ(b.AddEntry(W_LStringW(c.numbers), W_LStringW("B"), kMeter), c.result) << c.numbers;
        EXPECT_EQ(b.GetAllKeys().ToUtf8(), c.keys) << c.numbers;
        // The group is taken over even when no entry was stored, as with "x".
        EXPECT_EQ(b.GetGroup(), W_LStringW("B")) << c.numbers;
    }
}

TEST_F(CatalogueTest, GroupIsTheLetterOfTheLastAddition) {
    TestCatalogue u;
    u.AddEntry(W_LStringW("1"), W_LStringW("U"), kMeter);
    // The group changes to P, but the entry added before keeps its key "U1", so one catalogue can
    // hold keys with different letters.
    u.AddEntry(2, W_LStringW("P"), kMeter, W_LStringW("text"), true);
    EXPECT_EQ(u.GetGroup(), W_LStringW("P"));
    EXPECT_EQ(u.GetAllKeys(), W_LStringW("U1;P2"));
    const W_CalcModeEntry* entry = u.GetSet().GetEntry(2);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->GetText(), W_LStringW("text"));
    EXPECT_TRUE(entry->GetFlag());
}

TEST_F(CatalogueTest, ValidKeysLeaveOutEveryModeWithoutUnit) {
    TestCatalogue c;
    c.AddEntry(W_LStringW("1;2;3"), W_LStringW("C"), kNone);
    EXPECT_EQ(c.GetValidKeys(), W_LStringW());
    EXPECT_EQ(c.GetAllKeys(), W_LStringW("C1;C2;C3"));
    // Unlike Add on the set, AddEntry accepts a number that is already present. The unit is
    // checked entry by entry, so the 2 without a unit is passed over and the second one supplies
    // "C2".
    c.AddEntry(W_LStringW("2"), W_LStringW("C"), kMeter);  // a second mode 2, this one with a unit
    EXPECT_EQ(c.GetValidKeys(), W_LStringW("C2"));
    TestCatalogue empty;
    EXPECT_EQ(empty.GetAllKeys(), W_LStringW());
    EXPECT_FALSE(empty.IsValidMode(1));
}

TEST_F(CatalogueTest, LookupsFollowEveryChangeAndAnswerTheFirstEntryInSetOrder) {
    TestCatalogue f;
    ASSERT_TRUE(f.AddEntry(5, W_LStringW("f"), kMeter, W_LStringW("first"), true));
    // This hit and the miss below come before further additions, so an answer remembered from the
    // old contents would show up as a wrong result later.
    ASSERT_NE(f.GetSet().GetEntry(W_LStringW("F5")), nullptr);  // looked up once before the next changes
    EXPECT_EQ(f.GetSet().GetEntry(W_LStringW("F6")), nullptr);
    ASSERT_TRUE(f.AddEntry(5, W_LStringW("F"), kSquare, W_LStringW("second"), true));  // after the first
    ASSERT_TRUE(f.AddEntry(6, W_LStringW("F"), kSquare, W_LStringW("six"), true));
    EXPECT_EQ(f.GetSet().GetEntry(W_LStringW("F5"))->GetText(), W_LStringW("first"));
    EXPECT_EQ(f.GetSet().GetEntry(5)->GetText(), W_LStringW("first"));
    EXPECT_EQ(f.GetEinheit(5), kMeter);
    EXPECT_EQ(f.GetSet().GetEntry(W_LStringW("f6"))->GetText(), W_LStringW("six"));

    W_CalcMode_Set set;
    // The set takes over the new entry when the call succeeds, so the test doesn't delete it.
    ASSERT_TRUE(set.AddTailV(new W_CalcModeEntry(7, kMeter, W_LStringW("R7"), W_LStringW("tail"), false)));
    EXPECT_EQ(set.GetEntry(7)->GetText(), W_LStringW("tail"));
    // The position is given by the caller and the number is a duplicate. The new entry now stands
    // before the old one, so lookups by number and by key must both switch to "head".
    ASSERT_TRUE(
        set.InsertAt(0, new W_CalcModeEntry(7, kSquare, W_LStringW("r7"), W_LStringW("head"), false)));
    EXPECT_EQ(set.GetEntry(7)->GetText(), W_LStringW("head"));
    EXPECT_EQ(set.GetEntry(W_LStringW("R7"))->GetText(), W_LStringW("head"));
    ASSERT_TRUE(set.RemoveAt(0));
    EXPECT_EQ(set.GetEntry(W_LStringW("R7"))->GetText(), W_LStringW("tail"));
    W_CalcMode_Set other;
    other = f.GetSet();
    EXPECT_EQ(other.GetEntry(W_LStringW("F6"))->GetText(), W_LStringW("six"));
    EXPECT_EQ(other.GetEntry(7), nullptr);
    set.RemoveAll();
    EXPECT_EQ(set.GetEntry(7), nullptr);
}

TEST_F(CatalogueTest, SetAddRefusesAPresentNumberAndAppendsAtTheTail) {
    W_CalcMode_Set set;
    EXPECT_TRUE(set.Add(new W_CalcModeEntry(5, kMeter, W_LStringW("R5"))));
    EXPECT_TRUE(set.Add(new W_CalcModeEntry(2, kMeter, W_LStringW("R2"))));
    // A refused entry stays with the caller, so the unique_ptr frees it. Had the set accepted it,
    // both would own the same object.
    auto duplicate = std::make_unique<W_CalcModeEntry>(5, kSquare, W_LStringW("R5"));
    EXPECT_FALSE(set.Add(duplicate.get()));  // the caller keeps it
    EXPECT_EQ(set.GetCount(), 2);
    EXPECT_EQ(set.GetEinheit(5), kMeter);
    EXPECT_EQ(set.GetKeys(false), W_LStringW("R5;R2"));  // appended, not sorted
    EXPECT_FALSE(set.Add(nullptr));
}

TEST_F(CatalogueTest, CopiesAreDeepAndCarryEveryField) {
    TestCatalogue g = GCatalogue();
    // Translating first gives the copy a set flag and filled texts to carry over; without this,
    // both would still have their initial values.
    g.GetTranslatedKey(1);
    TestCatalogue copy(g);
    EXPECT_EQ(copy.GetAllKeys(), g.GetAllKeys());
    EXPECT_EQ(copy.GetGroup(), W_LStringW("G"));
    EXPECT_TRUE(copy.IsTranslated());
    EXPECT_EQ(copy.GetPrefix(), W_LStringW("TAVI_STD_BMODE_"));
    // Different addresses show that the copy owns its own entries.
    EXPECT_NE(copy.GetSet().GetEntry(1), g.GetSet().GetEntry(1));
    EXPECT_EQ(copy.GetTranslatedKey(1), W_LStringW("TAVI_STD_BMODE_G1"));

    W_CalcMode_Set set;
    set = g.GetSet();
    EXPECT_EQ(set.GetKeys(true).ToUtf8(), Keys(1, 18, "G"));

    // Assigned over one of the same size whose lookups were answered: lookups answer the new entries.
    TestCatalogue r;
    ASSERT_TRUE(r.AddEntry(W_LStringW("1;2;3"), W_LStringW("R"), kMeter));
    TestCatalogue h;
    ASSERT_TRUE(h.AddEntry(W_LStringW("7;8;9"), W_LStringW("H"), kSquare));
    // A separate copy lets the assignment of a plain set and that of a whole catalogue be checked
    // side by side. Old and new contents both have three entries, so a check of the count alone
    // would not notice the change.
    W_CalcMode_Set sameSize = r.GetSet();
    ASSERT_NE(sameSize.GetEntry(1), nullptr);
    ASSERT_NE(sameSize.GetEntry(W_LStringW("R2")), nullptr);
    ASSERT_TRUE(r.IsValidMode(3));
    ASSERT_NE(r.GetSet().GetEntry(W_LStringW("r3")), nullptr);
    sameSize = h.GetSet();
    r = h;
    // as_const gives both addresses the same pointer type, which the braced list needs to deduce
    // its element type.
    for (const W_CalcMode_Set* assigned : {&std::as_const(sameSize), &r.GetSet()}) {
        EXPECT_EQ(assigned->GetEntry(1), nullptr);
        EXPECT_EQ(assigned->GetEntry(W_LStringW("R2")), nullptr);
        ASSERT_NE(assigned->GetEntry(8), nullptr);
        EXPECT_EQ(assigned->GetEntry(8)->GetKey(), W_LStringW("H8"));
        ASSERT_NE(assigned->GetEntry(W_LStringW("h9")), nullptr);
        EXPECT_EQ(assigned->GetEntry(W_LStringW("h9"))->GetNumber(), 9);
        EXPECT_EQ(assigned->GetEinheit(7), kSquare);
    }
    EXPECT_FALSE(r.IsValidMode(3));
    EXPECT_TRUE(r.IsValidMode(7));
    EXPECT_EQ(r.GetGroup(), W_LStringW("H"));
}

TEST_F(CatalogueTest, ClassNames) {
    W_CalcModeEntry entry(1, kMeter, W_LStringW("B1"));
    // The reported name has no underscore after the W, unlike the C++ type name; the set's name
    // below keeps it.
    EXPECT_EQ(entry.ClassName(), W_LStringW("WCalcModeEntry"));
    EXPECT_EQ(entry.LowerClassName(), W_LStringW("wcalcmodeentry"));
    EXPECT_EQ(W_CalcModeEntry::StaticClassString(), W_LStringW("WCalcModeEntry"));
    W_CalcMode_Set set;
    EXPECT_EQ(set.ClassName(), W_LStringW("W_CalcMode_Set"));
    EXPECT_EQ(set.LowerClassName(), W_LStringW("w_calcmode_set"));
    EXPECT_EQ(W_CalcModeSettings::StaticClassName(), W_LStringW("W_CalcModeSettings"));
    W_UCalcModeSettings u;
    EXPECT_EQ(u.ClassName(), W_LStringW("W_UCalcModeSettings"));
    EXPECT_EQ(u.LowerClassName(), W_LStringW("w_ucalcmodesettings"));
    EXPECT_EQ(W_FCalcModeSettings::StaticClassString(), W_LStringW("W_FCalcModeSettings"));
}

}  // namespace
