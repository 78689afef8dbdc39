// The calculation-mode facades over the settings' catalogues, and the exchange lists "calcmoderesult" and
// "translationresult".
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "agents/W6erBerModus.h"
#include "agents/WCalcModeSettings.h"
#include "agents/tests/AgentTestSupport.h"
#include "wui/WResource.h"

namespace {

using hxtest::FakeFailure;
using hxtest::FakeModule;

// Answered both for a mode that has no unit and for a number outside the catalogue, so the unit
// alone does not tell the two apart. G19 and G26 both give this id, but IsValidModus is true for
// the first and false for the second.
const W_ID kNone = W_WidFactory::GetWidKeinenEintrag();

// The settings singleton with a construction-reference module that lists F7 and F12 as occupied and F2
// as free.
class BerModusTest : public hxtest::AgentTest {
  protected:
    // The module's answer is in place before a test first asks for a mode of the letter F, because
    // the F catalogue is built from it.
    void SetUp() override {
        hxtest::AgentTest::SetUp();
        Install(constructref);
        auto* list = new W_ExchangeStringKeySequence(u"liste_konstruktionsbezuege");
        AddReference(*list, u"F7", u"Sprosse", 10101, true);
        AddReference(*list, u"F2", u"frei", 10101, false);
        AddReference(*list, u"F12", u"Griff", 10102, true);
        constructref.Answer(u"liste_KonsBezug").SetItem(list);
    }
    // The resource texts are reached through a global accessor, so a text set by one test would
    // otherwise still translate a mode in the next one.
    void TearDown() override {
        WGetResource().Clear();
        hxtest::AgentTest::TearDown();
    }
    // The value "belegt" decides whether a reference becomes a mode: F2 is in the module's answer
    // but, being free, is missing from the valid keys and counts as an invalid number. The text
    // given here is what the F facade later returns as the translated key.
    static void AddReference(W_ExchangeStringKeySequence& list, const char16_t* shortName,
                             const char16_t* text, int64_t unit, bool occupied) {
        auto* element = new W_ExchangeItemClass(W_LStringW(shortName));
        element->AddValue(u"kurzbezeichnung", X_String(W_LStringW(shortName)));
        element->AddValue(u"bezeichnung", X_String(W_LStringW(text)));
        element->AddValue(u"einheit_id", X_Id(W_ID(unit)));
        element->AddValue(u"belegt", X_Bool(occupied));
        list.AddItem(element);
    }

    FakeModule constructref{"constructref32"};
};

// One row of the facade table. The facades share no base type here, so their static functions are
// held as plain pointers and one loop can ask them the same questions.
struct Facade {
    const char* letter;
    W_ID (*unit)(int);
    W_LStringW (*text)(int);
    bool (*valid)(int);
    bool (*validWithUnit)(int);
    int number;         // a mode of the catalogue
    int64_t expected;   // its unit (0: none)
    int firstNotThere;  // a number that is not in the catalogue
};

// Expands to four initializers in the order of the Facade fields from unit to validWithUnit. The
// last two have the same signature, so exchanging them would still compile and only show up as
// failing expectations.
#define FACADE(Class) \
    &Class::GetModusEinheit, &Class::GetTranslatedModusKey, &Class::IsValidModus, &Class::IsValidModusEinheit

TEST_F(BerModusTest, EachFacadeAnswersFromItsOwnCatalogue) {
    // Rows with the unit 0 cover modes that exist without a unit (G19, P9). The last number is
    // usually the one after the catalogue's end, such as 46 for B; for F it is 2, which the module
    // lists as free. The letter P belongs to the class with U in its name.
    const Facade facades[] = {
        {"B", FACADE(W_6erBBerModus), 45, 10107, 46},   {"C", FACADE(W_6erCBerModus), 3, 10105, 46},
        {"F", FACADE(W_6erFBerModus), 12, 10102, 2},    {"G", FACADE(W_6erGBerModus), 19, 0, 26},
        {"H", FACADE(W_6erHBerModus), 182, 10106, 206}, {"J", FACADE(W_6erJBerModus), 4, 10101, 26},
        {"K", FACADE(W_6erKBerModus), 197, 10106, 206}, {"R", FACADE(W_6erRBerModus), 32, 10107, 38},
        {"P", FACADE(W_6erUBerModus), 9, 0, 212},
    };
    for (const Facade& f : facades) {
        SCOPED_TRACE(f.letter);
        const W_ID unit = f.expected ? W_ID(f.expected) : kNone;
        EXPECT_EQ(f.unit(f.number), unit);
        EXPECT_TRUE(f.valid(f.number));
        // Validity with a unit is stricter than validity: G19 passes the check above and must fail
        // this one.
        EXPECT_EQ(f.validWithUnit(f.number), f.expected != 0);
        EXPECT_FALSE(f.valid(f.firstNotThere));
        EXPECT_FALSE(f.validWithUnit(f.firstNotThere));
        EXPECT_EQ(f.unit(f.firstNotThere), kNone);
        EXPECT_EQ(f.text(f.firstNotThere), W_LStringW());
    }
}

// Four sources of a text: B12 has one in the resource, B13 has none there and falls back to its
// resource key, G19 has no unit and gives an empty text, and F7 takes the text the reference
// module sent.
TEST_F(BerModusTest, TextsOfModesWithAndWithoutUnit) {
    WGetResource().SetText(W_LStringW(u"TAVI_STD_BMODE_B12"), W_LStringW(u"Glasfläche"));
    EXPECT_EQ(W_6erBBerModus::GetTranslatedModusKey(12), W_LStringW(u"Glasfläche"));
    EXPECT_EQ(W_6erBBerModus::GetTranslatedModusKey(13), W_LStringW(u"TAVI_STD_BMODE_B13"));
    EXPECT_EQ(W_6erGBerModus::GetTranslatedModusKey(19), W_LStringW());
    EXPECT_EQ(W_6erFBerModus::GetTranslatedModusKey(7), W_LStringW(u"Sprosse"));
}

TEST_F(BerModusTest, CalcModesListEveryGroupWithItsValidKeys) {
    std::unique_ptr<W_ExchangeItemClass> result = W_6erBerModus::GetCalcModes();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->GetName(), W_LStringW(u"calcmoderesult"));
    const W_ExchangeItemSequence* groups = result->GetItemSequence(u"calcmodes");
    ASSERT_NE(groups, nullptr);
    ASSERT_EQ(groups->GetCount(), 9);
    const W_V6Settings& settings = W_V6Settings::Instance();
    // Stands in the order of the groups in the result and must be kept in step with the names
    // below. The catalogue from GetUModeSettings is the group "P".
    const W_CalcModeSettings* catalogues[] = {
        settings.GetBModeSettings(), settings.GetKModeSettings(), settings.GetHModeSettings(),
        settings.GetUModeSettings(), settings.GetRModeSettings(), settings.GetJModeSettings(),
        settings.GetGModeSettings(), settings.GetFModeSettings(), settings.GetCModeSettings()};
    const char* names[] = {"B", "K", "H", "P", "R", "J", "G", "F", "C"};
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(names[i]);
        const W_ExchangeItemClass* group = groups->GetItemClassByIdx(i);
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->GetName(), W_LStringW(u"group"));
        EXPECT_EQ(group->GetItemValue(u"name")->GetStringValue(), W_LStringW(names[i]));
        EXPECT_EQ(group->GetItemValue(u"keys")->GetStringValue(), catalogues[i]->GetValidKeys());
    }
    EXPECT_EQ(groups->GetItemClassByIdx(3)->GetItemValue(u"keys")->GetStringValue().Left(9),
              W_LStringW(u"P1;P2;P3;"));
    // F2 is left out because it is free, and the keys are joined by semicolons without one at the
    // end.
    EXPECT_EQ(groups->GetItemClassByIdx(7)->GetItemValue(u"keys")->GetStringValue(), W_LStringW(u"F7;F12"));
}

TEST_F(BerModusTest, TranslationsListEveryValidKeyAndTheTextsOfTheConstructionReferences) {
    std::unique_ptr<W_ExchangeItemClass> result = W_6erBerModus::GetCalcModesTranslations();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->GetName(), W_LStringW(u"translationresult"));
    const W_ExchangeItemSequence* translations = result->GetItemSequence(u"translations");
    ASSERT_NE(translations, nullptr);

    // Runs of one letter, in order, with their lengths.
    std::vector<std::pair<std::string, int>> runs;
    // Counting runs checks order and completeness together: a letter that came back after another
    // would open a second run and make the comparison fail. The order of the letters differs from
    // that of the groups in GetCalcModes.
    for (int i = 0; i < translations->GetCount(); ++i) {
        const W_ExchangeItemClass* translation = translations->GetItemClassByIdx(i);
        ASSERT_NE(translation, nullptr);
        EXPECT_EQ(translation->GetName(), W_LStringW(u"translation"));
        const std::string key = translation->GetItemValue(u"key")->GetStringValue().ToUtf8();
        const std::string letter = key.substr(0, 1);
        if (runs.empty() || runs.back().first != letter) runs.push_back({letter, 0});
        ++runs.back().second;
        EXPECT_EQ(translation->ItemExists(u"trans"), letter == "F") << key;
    }
    // A run can be shorter than the highest number of its catalogue: G gives 18 keys although G19
    // is a valid mode.
    const std::vector<std::pair<std::string, int>> expected = {
        {"B", 45}, {"K", 192}, {"H", 200}, {"R", 37}, {"G", 18}, {"J", 18}, {"F", 2}, {"C", 45}, {"P", 210}};
    EXPECT_EQ(runs, expected);
    // The six runs before F hold 45 + 192 + 200 + 37 + 18 + 18 = 510 entries, so F7 is at index
    // 510 and F12 at 511.
    const W_ExchangeItemClass* f12 = translations->GetItemClassByIdx(45 + 192 + 200 + 37 + 18 + 18 + 1);
    EXPECT_EQ(f12->GetItemValue(u"key")->GetStringValue(), W_LStringW(u"F12"));
    EXPECT_EQ(f12->GetItemValue(u"trans")->GetStringValue(), W_LStringW(u"Griff"));
}

// With every catalogue made, each node or value of a list that the heap cannot give makes the list null,
// reported under its name; past the last allocation the list comes out whole.
TEST_F(BerModusTest, APartOfAListTheHeapCannotGiveIsReportedAndGivesNoList) {
    const struct {
        const char* name;
        std::unique_ptr<W_ExchangeItemClass> (*make)();
        int points;  // the first points swept, 0 for every point (the translations make thousands)
    } lists[] = {
        {"calcmoderesult", &W_6erBerModus::GetCalcModes, 0},
        {"translationresult", &W_6erBerModus::GetCalcModesTranslations, 12},
    };
    for (const auto& list : lists) {
        SCOPED_TRACE(list.name);
        // Run once with a working heap, so that the allocations counted by the sweep below belong
        // to the list and not to the catalogues.
        ASSERT_NE(list.make(), nullptr);  // makes the catalogues
        const W_LStringW report = W_LStringW(u"No memory for \"") + W_LStringW(list.name) + u"\"";
        int failures = 0;
        for (int skip = 0; list.points == 0 || skip < list.points; ++skip) {
            SCOPED_TRACE(skip);
            env.Handler().Clear();
            // Lets `skip` allocations through and refuses the one after them, so each pass moves
            // the failure one allocation further.
            W_Heap::FailAllocationsAfter(skip, 1);
            std::unique_ptr<W_ExchangeItemClass> made = list.make();
            // Has to be read before the next line resets the heap. Zero pending failures mean that
            // the refusal was used up inside make().
            const bool reached = W_Heap::FailuresPending() == 0;
            W_Heap::FailNextAllocations(0);
            // The failure is still pending, so the list needed no more than `skip` allocations.
            // This is what ends the sweep of a list without a limit on its points.
            if (!reached) {
                ASSERT_NE(made, nullptr);
                EXPECT_FALSE(env.Handler().HasErrors());
                break;
            }
            ++failures;
            EXPECT_EQ(made, nullptr);
            ASSERT_EQ(env.Handler().Errors().size(), 1u);
            EXPECT_EQ(env.Handler().Errors()[0].GetEntry(0).text, report);
        }
        EXPECT_GT(failures, 2);  // the class, its sequence and the first of its entries at least
    }
}

TEST_F(BerModusTest, AnUnreachableReferenceModuleGivesAnEmptyFGroup) {
    // Set before the first question about F, while no F catalogue has been made from a good
    // answer.
    constructref.SetFailure(u"liste_KonsBezug", FakeFailure::NoAnswer);
    std::unique_ptr<W_ExchangeItemClass> modes = W_6erBerModus::GetCalcModes();
    const W_ExchangeItemClass* f = modes->GetItemSequence(u"calcmodes")->GetItemClassByIdx(7);
    // The group keeps its place at index 7 but loses its name as well as its keys, so a reader of
    // the list finds F by position and not by name.
    EXPECT_EQ(f->GetItemValue(u"name")->GetStringValue(), W_LStringW());
    EXPECT_EQ(f->GetItemValue(u"keys")->GetStringValue(), W_LStringW());
    EXPECT_FALSE(W_6erFBerModus::IsValidModus(7));

    std::unique_ptr<W_ExchangeItemClass> texts = W_6erBerModus::GetCalcModesTranslations();
    const W_ExchangeItemSequence* translations = texts->GetItemSequence(u"translations");
    // The sum is 765, the full list of 767 without F7 and F12. The other letters do not depend on
    // the module.
    EXPECT_EQ(translations->GetCount(), 45 + 192 + 200 + 37 + 18 + 18 + 45 + 210);
    for (int i = 0; i < translations->GetCount(); ++i)
        EXPECT_FALSE(translations->GetItemClassByIdx(i)->ItemExists(u"trans"));
}

}  // namespace
