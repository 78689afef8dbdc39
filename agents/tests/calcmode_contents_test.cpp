// What the letter catalogues hold after their Init: the fixed tables, and the construction references the
// F catalogue takes from the construction-reference module.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "agents/WCalcModeSettings.h"
#include "agents/tests/AgentTestSupport.h"
#include "wui/WResource.h"

namespace {

using hxtest::Entries;
using hxtest::FakeFailure;
using hxtest::FakeModule;
using hxtest::Names;

// GetEinheit answers this id for a mode without a unit, and the tables below write it as unit 0.
const W_ID kNone = W_WidFactory::GetWidKeinenEintrag();

// Both ends are included and no separator trails: Keys(1, 3, "B") gives "B1;B2;B3". With first
// greater than last the result is empty.
std::string Keys(int first, int last, const char* letter) {
    std::string keys;
    for (int n = first; n <= last; ++n)
        keys += (keys.empty() ? "" : ";") + std::string(letter) + std::to_string(n);
    return keys;
}

// Count and sum of the mode numbers of one unit (0: no unit): a checksum of one table row.
struct UnitSum {
    int64_t unit;
    int count;
    // The sum notices a mode that moved to another row while the counts stayed equal. Row 10107 of
    // "B" holds three modes with the sum 98; with 9 and 45 among them the third must be 44.
    int sum;
};

// A new catalogue of the class, with the result of its Init.
template <class Catalogue>
std::unique_ptr<W_CalcModeSettings> Initialised(bool& result) {
    auto catalogue = std::make_unique<Catalogue>();
    // The result goes out through the reference so that the catalogue itself can be returned even
    // when Init failed, and the caller decides how to assert on it.
    result = catalogue->Init();
    return catalogue;
}

// The downcast is unchecked: the catalogue must have been made as this very class. FixedCase keeps
// that by naming Initialised and InitAgain of the same class in one row.
template <class Catalogue>
bool InitAgain(W_CalcModeSettings& catalogue) {
    return static_cast<Catalogue&>(catalogue).Init();
}

// One row of expectations. The two function pointers hide the concrete class, so one loop can run
// the same checks over all the fixed catalogues.
struct FixedCase {
    const char* letter;
    std::unique_ptr<W_CalcModeSettings> (*make)(bool&);
    bool (*init)(W_CalcModeSettings&);
    int modes;
    std::vector<UnitSum> units;
};

// Each case's rows cover the modes 1 to n without a gap, so the counts add up to n and the sums to
// n(n+1)/2. For "B" that is 17+7+18+3 = 45 and 335+163+439+98 = 1035 = 45*46/2. A changed table
// must keep both totals. The letter is what GetGroup answers, not a part of the class name: "P"
// belongs to W_UCalcModeSettings.
const std::vector<FixedCase>& FixedCases() {
    static const std::vector<FixedCase> cases = {
        {"B",
         &Initialised<W_BCalcModeSettings>,
         &InitAgain<W_BCalcModeSettings>,
         45,
         {{10102, 17, 335}, {10105, 7, 163}, {10101, 18, 439}, {10107, 3, 98}}},
        {"C",
         &Initialised<W_CCalcModeSettings>,
         &InitAgain<W_CCalcModeSettings>,
         45,
         {{10102, 27, 603}, {10105, 9, 207}, {10101, 9, 225}}},
        {"G",
         &Initialised<W_GCalcModeSettings>,
         &InitAgain<W_GCalcModeSettings>,
         25,
         {{10105, 9, 72}, {10101, 9, 99}, {0, 7, 154}}},
        {"H",
         &Initialised<W_HCalcModeSettings>,
         &InitAgain<W_HCalcModeSettings>,
         205,
         {{10102, 59, 6569}, {10105, 14, 1779}, {10106, 2, 366}, {10101, 125, 11578}, {0, 5, 823}}},
        {"J",
         &Initialised<W_JCalcModeSettings>,
         &InitAgain<W_JCalcModeSettings>,
         25,
         {{10105, 9, 72}, {10101, 9, 99}, {0, 7, 154}}},
        {"K",
         &Initialised<W_KCalcModeSettings>,
         &InitAgain<W_KCalcModeSettings>,
         205,
         {{10102, 39, 3741},
          {10105, 8, 804},
          {10101, 143, 13817},
          {10106, 1, 197},
          {10107, 1, 193},
          {0, 13, 2363}}},
        {"R",
         &Initialised<W_RCalcModeSettings>,
         &InitAgain<W_RCalcModeSettings>,
         37,
         {{10102, 18, 332}, {10105, 2, 47}, {10101, 16, 292}, {10107, 1, 32}}},
        {"P",
         &Initialised<W_UCalcModeSettings>,
         &InitAgain<W_UCalcModeSettings>,
         211,
         {{10102, 44, 4805}, {10105, 13, 1757}, {10101, 144, 13964}, {10107, 9, 1831}, {0, 1, 9}}},
    };
    return cases;
}

class FixedCatalogueTest : public ::testing::Test {
  protected:
    // Texts set by a test live in the shared resource object and would otherwise answer lookups in
    // later tests.
    void TearDown() override { WGetResource().Clear(); }
};

TEST_F(FixedCatalogueTest, EveryNumberOnceInAscendingOrderWithTheUnitsOfItsTable) {
    for (const FixedCase& c : FixedCases()) {
        // Without the letter in the trace a failure inside the loop would not tell which catalogue
        // it came from.
        SCOPED_TRACE(c.letter);
        bool ok = false;
        std::unique_ptr<W_CalcModeSettings> catalogue = c.make(ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(catalogue->GetSet().GetCount(), c.modes);
        // The key list proves the numbering: a missing, doubled or misplaced mode changes the
        // string even when the count is right.
        EXPECT_EQ(catalogue->GetAllKeys().ToUtf8(), Keys(1, c.modes, c.letter));
        EXPECT_EQ(catalogue->GetGroup(), W_LStringW(c.letter));
        EXPECT_EQ(catalogue->GetPrefix(), W_LStringW(u"TAVI_STD_BMODE_"));
        EXPECT_TRUE(catalogue->IsInitialised());
        // Init leaves the texts untranslated; the flag turns true with a lookup of a text, as the
        // resource test below shows.
        EXPECT_FALSE(catalogue->IsTranslated());

        std::map<int64_t, std::pair<int, int>> found;
        int withUnit = 0;
        for (int n = 1; n <= c.modes; ++n) {
            const W_ID unit = catalogue->GetEinheit(n);
            // The map creates a zero pair for a unit met for the first time, and the bindings are
            // references, so the two lines below change the map's own values.
            auto& [count, sum] = found[unit == kNone ? 0 : unit.GetValue()];
            ++count;
            sum += n;
            if (unit != kNone) ++withUnit;
        }
        std::map<int64_t, std::pair<int, int>> expected;
        int expectedWithUnit = 0;
        for (const UnitSum& u : c.units) {
            expected[u.unit] = {u.count, u.sum};
            if (u.unit != 0) expectedWithUnit += u.count;
        }
        // Comparing whole maps also catches a unit the table does not list, which a lookup row by
        // row would miss.
        EXPECT_EQ(found, expected);
        W_String_Array valid;
        StringToTokenList(catalogue->GetValidKeys(), valid, u';');
        // GetValidKeys leaves out the modes without a unit: "G" has 25 modes, but 9+9 = 18 valid
        // keys.
        EXPECT_EQ(static_cast<int>(valid.size()), expectedWithUnit);
        // The numbers just outside the range on both sides, since the modes start at 1.
        EXPECT_FALSE(catalogue->IsValidMode(c.modes + 1));
        EXPECT_FALSE(catalogue->IsValidMode(0));
    }
}

TEST_F(FixedCatalogueTest, ASecondInitAddsNothing) {
    for (const FixedCase& c : FixedCases()) {
        SCOPED_TRACE(c.letter);
        bool ok = false;
        std::unique_ptr<W_CalcModeSettings> catalogue = c.make(ok);
        // A repeated Init answers true and leaves the entries alone, so callers need not ask
        // IsInitialised first.
        EXPECT_TRUE(c.init(*catalogue));
        EXPECT_EQ(catalogue->GetSet().GetCount(), c.modes);
    }
}

TEST_F(FixedCatalogueTest, UnitsThatSetTheGroupsApart) {
    W_BCalcModeSettings b;
    W_GCalcModeSettings g;
    W_HCalcModeSettings h;
    W_KCalcModeSettings k;
    W_RCalcModeSettings r;
    W_UCalcModeSettings p;
    // The braced list is evaluated in full before the loop starts, so all six Init calls have run
    // when the first result is checked.
    for (bool ok : {b.Init(), g.Init(), h.Init(), k.Init(), r.Init(), p.Init()})
        ASSERT_TRUE(ok);
    EXPECT_EQ(b.GetEinheit(45), W_ID(10107));
    // Mode 9 is the telling one: the same number has a unit in "B", a different one in "R", and
    // none in "K", "H" and "P".
    EXPECT_EQ(b.GetEinheit(9), W_ID(10107));
    EXPECT_EQ(r.GetEinheit(9), W_ID(10102));
    EXPECT_EQ(k.GetEinheit(9), kNone);
    EXPECT_EQ(h.GetEinheit(9), kNone);
    EXPECT_EQ(p.GetEinheit(9), kNone);
    // IsValidMode asks whether the mode exists, not whether it has a unit. P9 passes here, though
    // it is the one key GetValidKeys leaves out for "P".
    EXPECT_TRUE(p.IsValidMode(9));
    EXPECT_EQ(b.GetValidKeys().ToUtf8(), Keys(1, 45, "B"));
    // The modes 19 to 25 have no unit; their sum 154 is the unit 0 row of "G" in the table.
    EXPECT_EQ(g.GetValidKeys().ToUtf8(), Keys(1, 18, "G"));
    EXPECT_EQ(p.GetGroup(), W_LStringW(u"P"));
    EXPECT_EQ(p.GetValidKeys().Left(9), W_LStringW(u"P1;P2;P3;"));
}

TEST_F(FixedCatalogueTest, TextsComeFromTheResourcesUnderTheFixedPrefix) {
    WGetResource().SetText(W_LStringW(u"TAVI_STD_BMODE_B12"), W_LStringW(u"Fläche"));
    W_BCalcModeSettings b;
    ASSERT_TRUE(b.Init());
    // The entry's own text is still empty after Init, because the resource is read at the first
    // lookup of a text.
    EXPECT_EQ(b.GetSet().GetEntry(12)->GetText(), W_LStringW());
    // The key is found regardless of case, and the resource name is the prefix plus the key in its
    // stored spelling, "TAVI_STD_BMODE_" and "B12".
    EXPECT_EQ(b.GetTranslatedKey(W_LStringW(u"b12")), W_LStringW(u"Fläche"));
    // A mode without a resource text answers the full resource name, so the gap shows instead of
    // an empty string.
    EXPECT_EQ(b.GetTranslatedKey(13), W_LStringW(u"TAVI_STD_BMODE_B13"));
    EXPECT_TRUE(b.IsTranslated());
}

// ---------------------------------------------------------------------------------------------------------
// F: the construction references

struct Reference {
    const char16_t* shortName;  // null: no "kurzbezeichnung"
    const char16_t* text;       // null: no "bezeichnung"
    int64_t unit;               // 0: no "einheit_id"
    int occupied;               // -1: no "belegt"
};

class FCatalogueTest : public hxtest::AgentTest {
  protected:
    void SetUp() override {
        hxtest::AgentTest::SetUp();
        Install(constructref);
    }
    // Cleans up in the reverse order of SetUp, with the base fixture last.
    void TearDown() override {
        WGetResource().Clear();
        hxtest::AgentTest::TearDown();
    }

    // Scripts the answer of "liste_KonsBezug" with the references.
    void Answer(const std::vector<Reference>& references) {
        // Repeated calls reach the same scripted answer, so a test can call this helper in a loop,
        // each SetItem putting its list in place of the one before.
        W_ExchangeItemClass& answer = constructref.Answer(u"liste_KonsBezug");
        auto* list = new W_ExchangeStringKeySequence(u"liste_konstruktionsbezuege");
        int key = 0;
        for (const Reference& r : references) {
            // The sequence keys simply count "1", "2", and so on. The mode's number comes from the
            // short name instead: the element with key "1" may carry "F007". The list takes over
            // the element, and the answer the list, so nothing is deleted here.
            auto* element = new W_ExchangeItemClass(MakeString(++key));
            if (r.shortName) element->AddValue(u"kurzbezeichnung", X_String(W_LStringW(r.shortName)));
            if (r.text) element->AddValue(u"bezeichnung", X_String(W_LStringW(r.text)));
            if (r.unit) element->AddValue(u"einheit_id", X_Id(W_ID(r.unit)));
            if (r.occupied >= 0) element->AddValue(u"belegt", X_Bool(r.occupied != 0));
            list->AddItem(element);
        }
        answer.SetItem(list);
    }

    // Part of the fixture, so each test starts with a module without scripted answers and with a
    // call count of zero.
    FakeModule constructref{"constructref32"};
};

TEST_F(FCatalogueTest, OccupiedReferencesBecomeEntriesWithTheModulesTexts) {
    // Covers the selection: "F007" becomes mode 7 with its zeros dropped, F2 is left out as
    // unoccupied, and F3 is left out silently because a missing "belegt" counts as unoccupied.
    Answer({{u"F007", u"Sprosse", 10101, 1},
            {u"F2", u"frei", 10102, 0},
            {u"F12", u"Griff", 10102, 1},
            {u"F3", u"ohne belegt", 10101, -1}});
    // With the empty prefix this is the name a resource lookup for F7 would use, so the text
    // "Sprosse" below proves that the module's text wins.
    WGetResource().SetText(W_LStringW(u"F7"), W_LStringW(u"aus der Ressource"));
    W_FCalcModeSettings f;
    ASSERT_TRUE(f.Init());
    EXPECT_EQ(constructref.CallCount(u"liste_KonsBezug"), 1);
    EXPECT_EQ(constructref.LastCall()->argument->GetName(), W_LStringW(u"service_data"));
    EXPECT_EQ(constructref.LastCall()->argument->GetCount(), 0);

    EXPECT_EQ(f.GetAllKeys(), W_LStringW(u"F7;F12"));
    EXPECT_EQ(f.GetGroup(), W_LStringW(u"F"));
    EXPECT_EQ(f.GetPrefix(), W_LStringW());
    EXPECT_TRUE(f.IsInitialised());
    // Unlike the fixed catalogues this one is translated right after Init, since the texts arrive
    // with the entries.
    EXPECT_TRUE(f.IsTranslated());
    EXPECT_EQ(f.GetEinheit(7), W_ID(10101));
    EXPECT_TRUE(f.GetSet().GetEntry(12)->GetFlag());
    EXPECT_EQ(f.GetTranslatedKey(W_LStringW(u"f7")), W_LStringW(u"Sprosse"));
    EXPECT_EQ(f.GetTranslatedKey(12), W_LStringW(u"Griff"));
    EXPECT_FALSE(f.IsValidMode(2));
    EXPECT_TRUE(env.Handler().Errors().empty());

    EXPECT_TRUE(f.Init());  // once only
    EXPECT_EQ(constructref.CallCount(u"liste_KonsBezug"), 1);
}

TEST_F(FCatalogueTest, NoOccupiedReferenceGivesAnEmptyCatalogue) {
    Answer({{u"F1", u"frei", 10101, 0}});
    W_FCalcModeSettings f;
    EXPECT_TRUE(f.Init());
    EXPECT_EQ(f.GetAllKeys(), W_LStringW());
    // The group letter stays empty as long as no entry was taken, although Init succeeded.
    EXPECT_EQ(f.GetGroup(), W_LStringW());
}

// Each case puts a good F1 before the faulty reference, which shows that Init stops with false and
// a report but keeps what it had already taken.
TEST_F(FCatalogueTest, IncompleteAnswersFailAndKeepTheEntriesBefore) {
    const struct {
        const char* name;
        std::vector<Reference> references;
        std::vector<const char16_t*> report;  // the reported entries; empty: nothing reported
    } cases[] = {
        {"no short name",
         {{u"F1", u"a", 10101, 1}, {nullptr, u"b", 10101, 1}},
         {u"WAF_ERR_MISSING_XVALUE/kurzbezeichnung"}},
        {"no text",
         {{u"F1", u"a", 10101, 1}, {u"F2", nullptr, 10101, 1}},
         {u"WAF_ERR_MISSING_XVALUE/bezeichnung"}},
        {"no unit", {{u"F1", u"a", 10101, 1}, {u"F2", u"b", 0, 1}}, {u"WAF_ERR_MISSING_XVALUE/einheit_id"}},
        {"lone letter",
         {{u"F1", u"a", 10101, 1}, {u"F", u"b", 10101, 1}},
         {u"Konstruktionsbezug: GetInt returned False :\"F\""}},
        {"empty short name",
         {{u"F1", u"a", 10101, 1}, {u"", u"b", 10101, 1}},
         {u"Konstruktionsbezug: GetInt returned False :\"\""}},
        {"no number",
         {{u"F1", u"a", 10101, 1}, {u"Fx2", u"b", 10101, 1}},
         {u"Konstruktionsbezug: GetInt returned False :\"Fx2\""}},
        {"sign after sign",
         {{u"F1", u"a", 10101, 1}, {u"F+-3", u"b", 10101, 1}},
         {u"Konstruktionsbezug: GetInt returned False :\"F+-3\""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The handler collects reports over all rounds, so without this the count of one below
        // would fail from the second case on.
        env.Handler().Clear();
        Answer(c.references);
        W_FCalcModeSettings f;
        EXPECT_FALSE(f.Init());
        EXPECT_FALSE(f.IsInitialised());
        EXPECT_EQ(f.GetAllKeys(), W_LStringW(u"F1"));
        ASSERT_EQ(env.Handler().Errors().size(), 1u);
        Names expected(c.report.begin(), c.report.end());
        EXPECT_EQ(Entries(env.Handler().Errors()[0]), expected);
        // The entry kept answers the module's text, never a resource's or its bare key.
        WGetResource().SetText(W_LStringW(u"F1"), W_LStringW(u"aus der Ressource"));
        EXPECT_EQ(f.GetTranslatedKey(W_LStringW(u"F1")), W_LStringW(u"a"));
        EXPECT_EQ(f.GetTranslatedKey(1), W_LStringW(u"a"));
    }
}

TEST_F(FCatalogueTest, AnUnoccupiedReferenceIsNotSplit) {
    // A bare "F" fails Init when it is occupied, as the case "lone letter" shows. Here it passes,
    // because occupancy is looked at before the short name is taken apart.
    Answer({{u"F", u"frei", 10101, 0}, {u"F4", u"b", 10101, 1}});
    W_FCalcModeSettings f;
    EXPECT_TRUE(f.Init());
    EXPECT_EQ(f.GetAllKeys(), W_LStringW(u"F4"));
}

TEST_F(FCatalogueTest, AnswersWithoutAListOrWithAnElementThatIsNoClass) {
    constructref.Answer(u"liste_KonsBezug");  // "return" only
    W_FCalcModeSettings noList;
    EXPECT_FALSE(noList.Init());
    ASSERT_EQ(env.Handler().Errors().size(), 1u);
    EXPECT_EQ(Entries(env.Handler().Errors()[0]),
              Names{u"WAF_ERR_MISSING_XVALUE/liste_konstruktionsbezuege"});

    env.Handler().Clear();
    Answer({{u"F1", u"a", 10101, 1}});
    // Fetches the list scripted one line earlier and appends a plain value under the next key,
    // where Init expects a class.
    constructref.Answer(u"liste_KonsBezug")
        .GetItemStringKeySequence(u"liste_konstruktionsbezuege")
        ->AddItem(new W_ExchangeValue(u"2", X_String(W_LStringW(u"kein Element"))));
    W_FCalcModeSettings badElement;
    EXPECT_FALSE(badElement.Init());
    EXPECT_EQ(badElement.GetAllKeys(), W_LStringW(u"F1"));
    // This failure is told by the return value alone; a missing list, by contrast, is reported.
    EXPECT_TRUE(env.Handler().Errors().empty());
}

// A catalogue the heap left short would lack modes without a word: Init keeps none of it, names the
// reference it could not take, and the next Init builds it whole.
TEST_F(FCatalogueTest, AnInitTheHeapFailedKeepsNoEntryAndTheNextBuildsItWhole) {
    Answer(
        {{u"F1", u"a", 10101, 1}, {u"F2", u"b", 10101, 0}, {u"F3", u"c", 10102, 1}, {u"F4", u"d", 10101, 1}});
    ASSERT_TRUE(W_FCalcModeSettings().Init());  // the settings make their server control on the first call
    // The occupied references in list order. F2 is unoccupied and needs no entry, so the failing
    // allocation number 1 hits F3.
    const char16_t* lost[] = {u"F1", u"F3", u"F4"};
    // Rounds 0, 1 and 2 fail the entry of F1, F3 and F4. In round 3 no allocation is left to fail,
    // and the loop ends through the break.
    for (int skip = 0;; ++skip) {
        SCOPED_TRACE(skip);
        env.Handler().Clear();
        W_FCalcModeSettings f;
        W_Heap::FailAllocationsAfter(skip, 1);
        const bool initialised = f.Init();
        // Zero pending means the armed failure was used up during Init. It must be read before the
        // next line, which disarms the heap.
        const bool reached = W_Heap::FailuresPending() == 0;
        W_Heap::FailNextAllocations(0);
        if (!reached) {
            EXPECT_TRUE(initialised);
            EXPECT_EQ(f.GetAllKeys(), W_LStringW(u"F1;F3;F4"));
            EXPECT_EQ(skip, 3);
            break;
        }
        // Keeps the index into lost in range and ends the loop should Init start to allocate more
        // often.
        ASSERT_LT(skip, 3);
        EXPECT_FALSE(initialised);
        EXPECT_EQ(f.GetSet().GetCount(), 0);
        EXPECT_EQ(f.GetGroup(), W_LStringW());
        ASSERT_EQ(env.Handler().Errors().size(), 1u);
        EXPECT_EQ(Entries(env.Handler().Errors()[0]),
                  Names{W_LStringW(u"No memory for the construction reference ") + lost[skip]});
        // Run on the same object: the failed Init must not have marked it as initialised or left
        // entries that would now be doubled.
        ASSERT_TRUE(f.Init());
        EXPECT_EQ(f.GetAllKeys(), W_LStringW(u"F1;F3;F4"));
        EXPECT_EQ(f.GetTranslatedKey(4), W_LStringW(u"d"));
    }
}

TEST_F(FCatalogueTest, AModuleWithoutAnswerLeavesTheCatalogueEmptyWithoutAReport) {
    for (FakeFailure failure : {FakeFailure::NoAnswer, FakeFailure::ReturnFalse}) {
        // Both kinds of failed call look the same to the caller: false, no entry, and no report
        // from the catalogue.
        constructref.SetFailure(u"liste_KonsBezug", failure);
        W_FCalcModeSettings f;
        EXPECT_FALSE(f.Init());
        EXPECT_EQ(f.GetSet().GetCount(), 0);
        EXPECT_TRUE(env.Handler().Errors().empty());
    }
}

}  // namespace
