// The calculation-mode evaluator: the course of an evaluation, the static value lists, the result
// "bermodibin"/"gewicht", the preparations per product kind with their zero values, and damaged records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "agents/W6erBModiAuswerter.h"
#include "agents/W6erBerModus.h"
#include "agents/tests/AgentTestSupport.h"
#include "testing/BModiRecordBuilder.h"
#include "testing/ConstructionReferences.h"

namespace {

using hxtest::BModiCountedRecord;
using hxtest::BModiFMItem;
using hxtest::BModiFMRecord;
using hxtest::BModiHead;
using hxtest::BModiKbRecord;
using hxtest::BModiPBRecord;
using hxtest::BModiValues;
using hxtest::Entries;
using hxtest::FakeModule;
using hxtest::Names;

using Lists = W_6erBModiAuswerter;
// Expected of a mode that its catalogue knows without a unit, such as K9 or G20. A zero class of
// an F number without a record is expected to carry a default W_ID() instead.
const W_ID kNone = W_WidFactory::GetWidKeinenEintrag();

// Opens the protected parts to the tests.
class Probe : public W_6erAllgBModiAuswerter {
  public:
    // The material is passed on as written, so tests can check that its case is kept.
    explicit Probe(const char16_t* material) : W_6erAllgBModiAuswerter(W_LStringW(material)) {}
    Probe(const Probe& other) : W_6erAllgBModiAuswerter(other) {}
    using W_6erTechnikDatenAuswerter::GetTechnikDaten;
};

// Needed beside Value() because many names are written with the value 0: a name that is there with
// 0 and a name that is missing are different results.
bool Has(const W_FormularValueVarList& list, const char* name) {
    return list.Contains(W_LStringW(name));
}

// The value under the name; NaN when the list has none.
double Value(const W_FormularValueVarList& list, const char* name) {
    // NaN is unequal to every number, itself included, so an EXPECT_EQ on a missing name fails
    // instead of passing for a zero. Values in these lists are expected to carry an empty unit.
    W_FormularValue value;
    if (!list.GetValue(W_LStringW(name), value)) return std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(value.GetUnit(), W_LStringW()) << name;
    return value.GetValue();
}

// The lists are static and shared by the evaluators, so what one test writes would still be there
// in the next.
void ClearLists() {
    for (W_FormularValueVarList* list :
         {&Lists::GetPositionsBerModi(), &Lists::GetRollladenBerModi(), &Lists::GetJalousieBerModi(),
          &Lists::GetFliegengitterBerModi(), &Lists::GetFuellungenBerModi(),
          &Lists::GetKonstruktionsbezugBerModi(), &Lists::GetAlleBerechnungsModi(), &Lists::GetBModiHandel()})
        list->RemoveAll();
}

// One list's names and values, in list order.
using ListContents = std::vector<std::pair<std::string, double>>;

// The eight lists in the order of their getters.
std::vector<ListContents> AllLists() {
    // The order matters to the callers: index 0 is the positions list and index 1 the
    // roller-shutter list.
    std::vector<ListContents> lists;
    for (const W_FormularValueVarList* list :
         {&Lists::GetPositionsBerModi(), &Lists::GetRollladenBerModi(), &Lists::GetJalousieBerModi(),
          &Lists::GetFliegengitterBerModi(), &Lists::GetFuellungenBerModi(),
          &Lists::GetKonstruktionsbezugBerModi(), &Lists::GetAlleBerechnungsModi(),
          &Lists::GetBModiHandel()}) {
        ListContents contents;
        for (int i = 0; i < list->GetCount(); ++i)
            contents.emplace_back(list->GetNameAt(i).ToUtf8(), list->GetValueAt(i).GetValue());
        lists.push_back(std::move(contents));
    }
    return lists;
}

// One "bermodus_class" read back.
struct Mode {
    // The order of the fields is the order in which Modes() fills them by aggregate
    // initialization. The two doubles are neighbours of the same type, so swapping them would go
    // unnoticed by the compiler.
    std::string name;
    bool null = false;
    double exact = 0;
    double commercial = 0;
    W_ID unit;
};

// The classes of "bermodibin" of the result root, in order.
std::vector<Mode> Modes(const W_ExchangeItemClass& result) {
    // Gives an empty vector both when "bermodibin" is missing and when it cannot be read; the
    // second case also fails an expectation. Tests that care about the difference ask ItemExists.
    std::vector<Mode> modes;
    const W_ExchangeValue* bin = result.GetItemValue(u"bermodibin");
    if (!bin) return modes;
    W_RefBasis_SC<W_Archive> bytes = bin->GetBlobValue();
    EXPECT_EQ(bytes->GetPosition(), 0u);  // handed over rewound
    W_Archive copy(*bytes);               // read a copy, so that the result stays as it was handed over
    W_Error error;
    std::unique_ptr<W_ExchangeItem> tree = W_ExchangeItem::LoadFromArchive(copy, error);
    EXPECT_NE(tree, nullptr);
    if (!tree) return modes;
    EXPECT_EQ(tree->GetName(), W_LStringW(u"bermodi"));
    const W_ExchangeItemSequence* sequence = tree->GetExchangeItemSequence();
    EXPECT_NE(sequence, nullptr);
    // The expectation above does not end the function, so the loop checks the pointer again before
    // it uses it.
    for (int i = 0; sequence && i < sequence->GetCount(); ++i) {
        const W_ExchangeItemClass* item = sequence->GetItemClassByIdx(i);
        EXPECT_EQ(item->GetName(), W_LStringW(u"bermodus_class"));
        EXPECT_EQ(item->GetCount(), 5);
        const char16_t* keys[] = {u"bermodus_null", u"bermodus_name", u"bermodus_wert_exakt",
                                  u"bermodus_wert", u"bermodus_einheit"};
        // Bounded by the real count as well, so that a class with fewer than five items fails the
        // count expectation without an access beyond its end.
        for (int k = 0; k < 5 && k < item->GetCount(); ++k)
            EXPECT_EQ(item->GetItemByIdx(k)->GetName(), W_LStringW(keys[k]));
        modes.push_back({item->GetItemValue(u"bermodus_name")->GetStringValue().ToUtf8(),
                         item->GetItemValue(u"bermodus_null")->GetBoolValue(),
                         item->GetItemValue(u"bermodus_wert_exakt")->GetDoubleValue(),
                         item->GetItemValue(u"bermodus_wert")->GetDoubleValue(),
                         item->GetItemValue(u"bermodus_einheit")->GetWidValue()});
    }
    return modes;
}

// The pointer refers into the vector passed in. With a temporary, as in Find(Modes(Result()),
// "B1"), it may be used only within the same full expression; tests that look at several fields
// keep the vector in a variable first. Null means that the mode got no class.
const Mode* Find(const std::vector<Mode>& modes, const std::string& name) {
    for (const Mode& m : modes)
        if (m.name == name) return &m;
    return nullptr;
}

// The records of one position, each editable before the construction data is made.
struct Position {
    // The values are the base plus the mode number: base 100 gives B1 = 101 and B45 = 145. The
    // trade values lie 0.5 higher, so a test sees at once which of the two records a number came
    // from. With 211 profile modes the record fits aluplus, with 205 the other materials.
    explicit Position(size_t head = 12, int profileModes = 205, const std::string& kbHead = BModiHead(20))
        : head(head),
          kbHead(kbHead),
          profile(BModiValues(profileModes, 5000)),
          profileTrade(BModiValues(profileModes, 5000.5f)) {}

    // Built when asked for, so changes a test makes to the counts and values after construction
    // are included. The counts are separate fields and can disagree with the number of values,
    // which the count tests use.
    std::string PB() const { return BModiPBRecord(head, bCount, b, hCount, h, profile); }
    // An emptied profile leaves out the trade profile too, so that both position records lose the
    // block together.
    std::string Kb() const {
        return BModiKbRecord(kbHead, bTrade, hTrade, profile.empty() ? profile : profileTrade);
    }

    size_t head;
    std::string kbHead;
    uint16_t bCount = 45;
    int16_t hCount = 205;
    std::vector<float> b = BModiValues(45, 100);
    std::vector<float> bTrade = BModiValues(45, 100.5f);
    std::vector<float> h = BModiValues(205, 1000);
    std::vector<float> hTrade = BModiValues(205, 1000.5f);
    std::vector<float> profile;
    std::vector<float> profileTrade;
    // Record by kind (without "|1|1"); an empty text leaves the kind out.
    std::map<std::string, std::string> others = {
        {"RB", BModiCountedRecord(head, 37, BModiValues(37, 200))},
        {"JB", BModiCountedRecord(head, 25, BModiValues(25, 300))},
        {"GB", BModiCountedRecord(head, 25, BModiValues(25, 400))},
        {"CB", BModiCountedRecord(head, 45, BModiValues(45, 500))},
        {"FM", BModiFMRecord(head, 3, {{1, 601}, {3, 603}, {1000, 1600}})},
    };
    bool withPB = true;
    bool withKb = true;
    // An empty text in `others` leaves the kind out altogether, so a record that exists with no
    // bytes has to be named here.
    std::vector<std::string> emptyKinds;  // kinds present as empty archives

    // Each record is stored under its kind followed by "|1|1". A test can therefore put a damaged
    // "PB" or "Kb" into `others`, provided it switches off the regular one.
    W_ArchiveContainer Container() const {
        W_ArchiveContainer container;
        auto add = [&container](const std::string& kind, const std::string& bytes) {
            container.AddArchive(W_LStringW(kind + "|1|1"), new W_Archive(bytes.data(), bytes.size()));
        };
        if (withPB) add("PB", PB());
        if (withKb) add("Kb", Kb());
        for (const auto& [kind, bytes] : others)
            if (!bytes.empty()) add(kind, bytes);
        for (const std::string& kind : emptyKinds)
            add(kind, std::string());
        return container;
    }
};

W_RefBasis_SC<W_Archive> Pack(const W_ArchiveContainer& container) {
    auto* packed = new W_Archive();
    container.StoreToArchive(*packed);
    return W_RefBasis_SC<W_Archive>(packed);
}

// Callers keep the bytes in a named string for as long as they use the cursor; a temporary string
// would be gone after the statement.
W_BModiBuffer Cursor(const std::string& bytes) {
    return W_BModiBuffer(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// The settings singleton and a construction-reference module whose occupied references are F1, F2, F3,
// F5 and F1000 (F4 is free).
class BModiTest : public hxtest::AgentTest {
  protected:
    // The five occupied references are chosen against the default FM record, which holds 1, 3 and
    // 1000: F2 and F5 are in the catalogue without a record, while F4 is in neither.
    void SetUp() override {
        hxtest::AgentTest::SetUp();
        Install(constructref);
        hxtest::AnswerConstructionReferences(
            constructref,
            {{u"F1", true}, {u"F2", true}, {u"F3", true}, {u"F4", false}, {u"F5", true}, {u"F1000", true}});
        ClearLists();
    }
    void TearDown() override {
        ClearLists();
        hxtest::AgentTest::TearDown();
    }

    // DoWork of an evaluator for the material over the position's records.
    bool Evaluate(const Position& position, const char16_t* material = u"kunststoff") {
        // Kept in the fixture because Result() reads from it after this function has returned. A
        // new evaluator also means that nothing noted by an earlier evaluation carries over.
        evaluator = W_6erBModiAuswerter::CreateAuswerterForFertigung(W_LStringW(material));
        EXPECT_NE(evaluator, nullptr);
        // An ASSERT cannot be used in a function that returns a value, so the null pointer is
        // caught by hand before it is used.
        if (!evaluator) return false;
        W_RefBasis_SC<W_Archive> data = Pack(position.Container());
        EXPECT_TRUE(evaluator->SetTechnikData(data));
        return evaluator->DoWork();
    }
    // Needs an evaluator made before, normally by Evaluate(). The reference belongs to that
    // evaluator and ends with the next call of Evaluate().
    const W_ExchangeItemClass& Result() const { return *evaluator->GetResult(); }
    // The reports of damaged records: each "...", where it was caught, "invalid buffer: calc".
    int InvalidBufferReports() {
        // Counts what has been reported since the handler was last cleared, so loops over several
        // cases clear it first. A report of another shape fails an expectation and is not counted.
        int reports = 0;
        for (const W_Error& error : env.Handler().Errors()) {
            Names entries = Entries(error);
            EXPECT_EQ(entries.size(), 3u);
            if (entries.size() != 3u) continue;
            EXPECT_EQ(entries[0], W_LStringW(u"..."));
            // Only the first 30 characters are compared; what follows the "l" may change without
            // breaking the tests.
            EXPECT_EQ(entries[1].Left(30), W_LStringW(u"caught in W6erBModiAuswerter l"));
            EXPECT_EQ(entries[2], W_LStringW(u"invalid buffer: calc"));
            ++reports;
        }
        return reports;
    }

    FakeModule constructref{"constructref32"};
    std::unique_ptr<W_6erBModiAuswerter> evaluator;
};

// ---- factories and names --------------------------------------------------------------------------------

TEST_F(BModiTest, FactoriesKnowTheFiveMaterialsWhateverTheirCase) {
    // Case is ignored in choosing the evaluator, but GetMaterial gives the text back as it was
    // passed in.
    for (const char16_t* material :
         {u"holz", u"holzalu", u"alu", u"kunststoff", u"aluplus", u"AluPlus", u"HOLZ"}) {
        SCOPED_TRACE(W_LStringW(material).ToUtf8());
        std::unique_ptr<W_6erBModiAuswerter> made =
            W_6erBModiAuswerter::CreateAuswerterForFertigung(material);
        ASSERT_NE(made, nullptr);
        auto* general = dynamic_cast<W_6erAllgBModiAuswerter*>(made.get());
        ASSERT_NE(general, nullptr);
        EXPECT_EQ(general->GetMaterial(), W_LStringW(material));
        EXPECT_NE(W_6erBModiAuswerter::CreateAuswerter(material), nullptr);
    }
    // The name has to match as a whole: "alu " with a trailing blank and the shortened "kunst" are
    // unknown. An unknown material gives null from both factories.
    for (const char16_t* material : {u"", u"stahl", u"alu ", u"kunst"}) {
        EXPECT_EQ(W_6erBModiAuswerter::CreateAuswerterForFertigung(material), nullptr);
        EXPECT_EQ(W_6erBModiAuswerter::CreateAuswerter(material), nullptr);
    }
}

// A null answer alone would read as an unknown material: the refused heap is reported.
TEST_F(BModiTest, FactoriesReportAnEvaluatorTheHeapCannotGive) {
    const std::function<bool()> factories[] = {
        [] { return W_6erBModiAuswerter::CreateAuswerterForFertigung(u"HolzAlu") == nullptr; },
        [] { return W_6erBModiAuswerter::CreateAuswerter(u"HolzAlu") == nullptr; },
    };
    for (const auto& made : factories) {
        env.Handler().Clear();
        W_Heap::FailNextAllocations(1);
        // The answer is stored and the heap restored before the expectations run, so that only the
        // factory meets the refused allocation.
        const bool none = made();
        W_Heap::FailNextAllocations(0);
        EXPECT_TRUE(none);
        ASSERT_EQ(env.Handler().Errors().size(), 1u);
        EXPECT_EQ(Entries(env.Handler().Errors()[0]),
                  Names{u"W_6erBModiAuswerter: no memory for the evaluator of the material \"HolzAlu\""});
    }
}

TEST_F(BModiTest, NamesAndACopyIsAFreshEvaluator) {
    Probe probe(u"holz");
    // Called through the base reference to show that the virtual names come from the general
    // evaluator; Probe does not override them.
    W_6erTechnikDatenAuswerter& evaluatorBase = probe;
    EXPECT_EQ(evaluatorBase.ClassName(), W_LStringW(u"W_6erAllgBModiAuswerter"));
    EXPECT_EQ(evaluatorBase.LowerClassName(), W_LStringW(u"w_6erallgbmodiauswerter"));
    EXPECT_TRUE(evaluatorBase.NeedsTechnikData());
    EXPECT_EQ(W_6erBModiAuswerter::StaticClassName(), W_LStringW(u"W_6erBModiAuswerter"));
    EXPECT_EQ(W_6erBModiAuswerter::StaticLowerClassName(), W_LStringW(u"w_6erbmodiauswerter"));
    EXPECT_EQ(W_6erAllgBModiAuswerter::StaticClassString(), W_LStringW(u"W_6erAllgBModiAuswerter"));

    W_RefBasis_SC<W_Archive> data = Pack(Position().Container());
    ASSERT_TRUE(probe.SetTechnikData(data));
    // The copy takes over neither the material nor the construction data and has a result root of
    // its own, so two evaluators do not write into one result.
    Probe copy(probe);
    EXPECT_EQ(copy.GetMaterial(), W_LStringW());
    EXPECT_TRUE(copy.GetTechnikDaten().IsEmpty());
    EXPECT_NE(copy.GetResult(), probe.GetResult());
}

// ---- a whole evaluation ---------------------------------------------------------------------------------

TEST_F(BModiTest, KunststoffPositionFillsTheListsAndTheResult) {
    ASSERT_TRUE(Evaluate(Position()));
    EXPECT_TRUE(env.Handler().Errors().empty());

    const W_FormularValueVarList& positions = Lists::GetPositionsBerModi();
    const W_FormularValueVarList& roller = Lists::GetRollladenBerModi();
    const W_FormularValueVarList& all = Lists::GetAlleBerechnungsModi();
    const W_FormularValueVarList& trade = Lists::GetBModiHandel();
    // B, H, K: exact values in the positions and all lists, commercial ones in the trade list.
    for (const auto& [name, exact] : std::vector<std::pair<const char*, double>>{
             {"B1", 101}, {"B45", 145}, {"H1", 1001}, {"H205", 1205}, {"K9", 5009}, {"K205", 5205}}) {
        SCOPED_TRACE(name);
        // For B12, say, the PB record gives 112 and the Kb record 112.5. The exact number goes to
        // the positions and the overall list, the commercial one to the trade list.
        EXPECT_EQ(Value(positions, name), exact);
        EXPECT_EQ(Value(all, name), exact);
        EXPECT_EQ(Value(trade, name), exact + 0.5);
    }
    // One-value kinds under their names, in their own lists.
    EXPECT_EQ(Value(roller, "R001"), 201);
    EXPECT_EQ(Value(roller, "R37"), 237);
    EXPECT_EQ(Value(all, "R037"), 237);
    EXPECT_EQ(Value(trade, "R1"), 201);
    EXPECT_EQ(Value(Lists::GetJalousieBerModi(), "J007"), 307);
    EXPECT_EQ(Value(Lists::GetJalousieBerModi(), "J7"), 307);
    // 25 modes under two names each, padded and plain. C has plain names only, which gives 45
    // entries for 45 modes.
    EXPECT_EQ(Lists::GetJalousieBerModi().GetCount(), 50);
    EXPECT_EQ(Value(Lists::GetFliegengitterBerModi(), "G025"), 425);
    EXPECT_EQ(Lists::GetFliegengitterBerModi().GetCount(), 50);
    EXPECT_EQ(Value(Lists::GetFuellungenBerModi(), "C45"), 545);
    EXPECT_EQ(Lists::GetFuellungenBerModi().GetCount(), 45);
    EXPECT_EQ(Value(positions, "C1"), 501);
    EXPECT_FALSE(Has(positions, "C001"));
    EXPECT_FALSE(Has(positions, "J7"));

    // Construction references: records F1, F3, F1000; the catalogue's F2 and F5 come as zeros.
    const W_FormularValueVarList& references = Lists::GetKonstruktionsbezugBerModi();
    // The references go into four lists alike. A number occupied in the catalogue but without a
    // record is written as 0, while the free F4 gets no name at all.
    for (const W_FormularValueVarList* list : {&references, &positions, &all, &trade}) {
        EXPECT_EQ(Value(*list, "F001"), 601);
        EXPECT_EQ(Value(*list, "F3"), 603);
        EXPECT_EQ(Value(*list, "F1000"), 1600);
        EXPECT_EQ(Value(*list, "F002"), 0.0);
        EXPECT_EQ(Value(*list, "F5"), 0.0);
        EXPECT_FALSE(Has(*list, "F4"));
    }
    EXPECT_EQ(references.GetCount(), 9);  // F001 F1 F003 F3 F1000, then F002 F2 F005 F5

    // Zeros for the other kinds in the positions list: R padded and plain, G and J padded, P plain.
    EXPECT_EQ(Value(positions, "R001"), 0.0);
    EXPECT_EQ(Value(positions, "R37"), 0.0);
    EXPECT_EQ(Value(positions, "G025"), 0.0);
    EXPECT_EQ(Value(positions, "J001"), 0.0);
    EXPECT_FALSE(Has(positions, "G1"));
    EXPECT_FALSE(Has(positions, "J026"));
    EXPECT_EQ(Value(positions, "P1"), 0.0);
    EXPECT_EQ(Value(positions, "P211"), 0.0);
    EXPECT_FALSE(Has(positions, "K206"));
    // Zeros of the other letters in the roller-shutter list.
    for (const char* name :
         {"H1", "H205", "K205", "P211", "B45", "F211", "F001", "G025", "G25", "J001", "J25"})
        EXPECT_EQ(Value(roller, name), 0.0) << name;
    for (const char* name : {"H206", "K206", "B46", "F212", "G026", "J26"})
        EXPECT_FALSE(Has(roller, name)) << name;
    // From F100 on the padded name is the plain one.
    EXPECT_EQ(roller.GetCount(), 74 + 2 * 205 + 211 + 45 + (2 * 211 - 112) + 4 * 25);

    // The weight is the exact value of B45, 100 + 45, and not the commercial 145.5.
    EXPECT_EQ(Result().GetItemValue(u"gewicht")->GetDoubleValue(), 145.0);
}

TEST_F(BModiTest, ClassesStandInTheOrderOfTheKinds) {
    ASSERT_TRUE(Evaluate(Position()));
    std::vector<Mode> modes = Modes(Result());
    std::vector<std::string> expected;
    auto run = [&expected](const char* letter, int first, int last) {
        // Both ends are included, so run("F", 4, 250) adds 247 names.
        for (int i = first; i <= last; ++i)
            expected.push_back(letter + std::to_string(i));
    };
    run("R", 1, 37);
    run("J", 1, 25);
    run("G", 1, 25);
    run("C", 1, 45);
    // The three numbers with a record come first, in the order of the record. The zero classes
    // follow in ascending order up to 250 and leave out 1 and 3; F1000 lies beyond that range.
    expected.insert(expected.end(), {"F1", "F3", "F1000", "F2"});
    run("F", 4, 250);
    run("B", 1, 45);
    run("H", 1, 205);
    run("K", 1, 205);
    std::vector<std::string> names;
    for (const Mode& m : modes)
        names.push_back(m.name);
    EXPECT_EQ(names, expected);

    const Mode* b12 = Find(modes, "B12");
    ASSERT_NE(b12, nullptr);
    EXPECT_FALSE(b12->null);
    EXPECT_EQ(b12->exact, 112.0);
    EXPECT_EQ(b12->commercial, 112.5);
    EXPECT_EQ(b12->unit, W_ID(10105));
    const Mode* r1 = Find(modes, "R1");
    // The one-value kinds have no commercial counterpart, so their single value appears in both
    // fields.
    EXPECT_EQ(r1->exact, 201.0);
    EXPECT_EQ(r1->commercial, 201.0);
    // Having no unit does not make a class null. K9 is in its catalogue and so keeps
    // "bermodus_null" false.
    EXPECT_EQ(Find(modes, "K9")->unit, kNone);
    EXPECT_FALSE(Find(modes, "K9")->null);
    // Zero classes of the F numbers without a record: present whatever the threshold, default unit.
    const Mode* f2 = Find(modes, "F2");
    // What separates F2 from F4 is the catalogue: F2 is occupied there and is not null, F4 is free
    // and is null. Neither has a record.
    EXPECT_FALSE(f2->null);
    EXPECT_EQ(f2->exact, 0.0);
    EXPECT_EQ(f2->unit, W_ID());
    EXPECT_TRUE(Find(modes, "F4")->null);
    EXPECT_TRUE(Find(modes, "F250")->null);
    EXPECT_EQ(Find(modes, "F1000")->unit, W_ID(10101));
}

TEST_F(BModiTest, ThresholdDecidesTheClassNotTheListValue) {
    Position position;
    std::vector<float> j = BModiValues(25, 300);
    // The threshold looks at the magnitude, so J5 with its negative value gets a class. J6 shows
    // that NaN is not treated as a zero.
    j[2] = 0.0f;                                     // J3
    j[3] = 1e-13f;                                   // J4: not above the threshold as a float
    j[4] = -2e-13f;                                  // J5
    j[5] = std::numeric_limits<float>::quiet_NaN();  // J6
    position.others["JB"] = BModiCountedRecord(12, 25, j);
    // One of the two values above the threshold is enough: B45 gets its class from the commercial
    // 145.5 although its exact value is 0.
    position.b[44] = 0.0f;  // B45: exact 0, commercial not
    std::vector<float> g = BModiValues(25, 400);
    position.others["GB"] = BModiCountedRecord(12, 25, g);
    ASSERT_TRUE(Evaluate(position));
    std::vector<Mode> modes = Modes(Result());
    EXPECT_EQ(Find(modes, "J3"), nullptr);
    EXPECT_EQ(Find(modes, "J4"), nullptr);
    EXPECT_NE(Find(modes, "J5"), nullptr);
    EXPECT_NE(Find(modes, "J6"), nullptr);
    for (const W_FormularValueVarList* list :
         {&Lists::GetJalousieBerModi(), &Lists::GetAlleBerechnungsModi(), &Lists::GetBModiHandel()}) {
        EXPECT_EQ(Value(*list, "J003"), 0.0);
        EXPECT_EQ(Value(*list, "J3"), 0.0);
        // The list keeps the small number although the class was dropped. It is compared with the
        // float widened to double, since the double literal 1e-13 is a different number.
        EXPECT_EQ(Value(*list, "J4"), static_cast<double>(1e-13f));
    }
    const Mode* b45 = Find(modes, "B45");
    ASSERT_NE(b45, nullptr);
    EXPECT_EQ(b45->exact, 0.0);
    EXPECT_EQ(b45->commercial, 145.5);
    // A mode of the catalogue without unit: a class that is not null, with the no-entry unit.
    const Mode* g20 = Find(modes, "G20");
    ASSERT_NE(g20, nullptr);
    EXPECT_FALSE(g20->null);
    EXPECT_EQ(g20->unit, kNone);
    EXPECT_EQ(Value(Lists::GetFliegengitterBerModi(), "G020"), 420.0);
    EXPECT_EQ(Value(Lists::GetFliegengitterBerModi(), "G20"), 420.0);
}

TEST_F(BModiTest, WeightIsTheExactB45AlsoWhenItIsZero) {
    Position position;
    position.b[44] = 0.0f;
    position.bTrade[44] = 0.0f;
    ASSERT_TRUE(Evaluate(position));
    // Both values are zero, so the class is dropped. The weight must still be there, or a reader
    // could not tell a weight of zero from a failed evaluation.
    EXPECT_EQ(Find(Modes(Result()), "B45"), nullptr);
    const W_ExchangeValue* weight = Result().GetItemValue(u"gewicht");
    ASSERT_NE(weight, nullptr);
    EXPECT_EQ(weight->GetDataType(), X_TYPE_DOUBLE);
    EXPECT_EQ(weight->GetDoubleValue(), 0.0);
}

TEST_F(BModiTest, AluplusReadsP211WhateverTheCaseOfTheMaterial) {
    const W_FormularValueVarList& positions = Lists::GetPositionsBerModi();
    for (const char16_t* material : {u"aluplus", u"AluPlus", u"ALUPLUS"}) {
        SCOPED_TRACE(W_LStringW(material).ToUtf8());
        // For this material the profile block is read as P1 to P211 and K is filled with zeros.
        // P206 is 5000 + 206, a number that the 205 values of the other materials would not reach.
        ASSERT_TRUE(Evaluate(Position(12, 211), material));
        EXPECT_EQ(Value(positions, "P206"), 5206.0);
        EXPECT_EQ(Value(positions, "P211"), 5211.0);
        EXPECT_EQ(Value(Lists::GetBModiHandel(), "P211"), 5211.5);
        EXPECT_EQ(Value(positions, "K1"), 0.0);
        EXPECT_EQ(Value(positions, "K205"), 0.0);
        EXPECT_FALSE(Has(positions, "K206"));
        EXPECT_EQ(Modes(Result()).back().name, "P211");
        EXPECT_EQ(Find(Modes(Result()), "K1"), nullptr);
        EXPECT_TRUE(env.Handler().Errors().empty());
    }
    // Any other material prepares K from the same 205 values.
    ASSERT_TRUE(Evaluate(Position(12, 211), u"Alu"));
    EXPECT_EQ(Value(positions, "K205"), 5205.0);
    EXPECT_EQ(Value(positions, "P211"), 0.0);
    EXPECT_EQ(Modes(Result()).back().name, "K205");

    // An aluplus position with only 205 profile values is a record too short: reported, false.
    ASSERT_FALSE(Evaluate(Position(12, 205), u"AluPlus"));
    EXPECT_EQ(InvalidBufferReports(), 1);
}

// ---- counts and missing records -------------------------------------------------------------------------

TEST_F(BModiTest, BCountOtherThan45EndsWithFalseAfterTheOtherKinds) {
    Position position;
    position.bCount = 44;
    EXPECT_FALSE(Evaluate(position));
    EXPECT_FALSE(Result().ItemExists(u"bermodibin"));
    EXPECT_FALSE(Result().ItemExists(u"gewicht"));
    EXPECT_EQ(Value(Lists::GetRollladenBerModi(), "R1"), 201);
    EXPECT_EQ(Value(Lists::GetJalousieBerModi(), "J1"), 301);
    EXPECT_EQ(Value(Lists::GetFliegengitterBerModi(), "G1"), 401);
    EXPECT_EQ(Value(Lists::GetFuellungenBerModi(), "C1"), 501);
    EXPECT_EQ(Value(Lists::GetKonstruktionsbezugBerModi(), "F1"), 601);
    EXPECT_FALSE(Has(Lists::GetPositionsBerModi(), "B1"));
    EXPECT_TRUE(env.Handler().Errors().empty());
}

TEST_F(BModiTest, HCountOtherThan205EndsWithFalse) {
    Position position;
    // B has been written by the time the H count is read. The R zeros of the positions list come
    // after H and are therefore missing too.
    position.hCount = 204;
    EXPECT_FALSE(Evaluate(position));
    EXPECT_FALSE(Result().ItemExists(u"bermodibin"));
    EXPECT_EQ(Value(Lists::GetPositionsBerModi(), "B1"), 101);
    EXPECT_FALSE(Has(Lists::GetPositionsBerModi(), "H1"));
    EXPECT_FALSE(Has(Lists::GetPositionsBerModi(), "R001"));
    EXPECT_TRUE(env.Handler().Errors().empty());
}

// For these kinds a missing record or an unexpected count means that the position has no such
// values: the kind is skipped and the evaluation goes on. For B and H the same mismatch ends it.
TEST_F(BModiTest, MissingOrMismatchingRecordsOfTheOtherKindsAreSkipped) {
    const struct {
        const char* kind;
        std::string record;  // empty: no record
        const char* name;    // a name the kind would write into the all list
    } cases[] = {
        {"RB", "", "R1"},
        {"RB", BModiCountedRecord(12, 36, BModiValues(36, 200)), "R1"},
        {"JB", BModiCountedRecord(12, 24, BModiValues(25, 300)), "J1"},
        {"GB", "", "G1"},
        {"CB", BModiCountedRecord(12, 46, BModiValues(46, 500)), "C1"},
        {"FM", BModiFMRecord(12, 251, {}), "F1"},
        {"FM", BModiFMRecord(12, -1, {}), "F1"},
        {"FM", "", "F1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.record.size()));
        Position position;
        // An empty text leaves the record out of the container. The JB case has 25 values but a
        // count of 24, so it is the count in the record that decides and not its length.
        position.others[c.kind] = c.record;
        ASSERT_TRUE(Evaluate(position));
        EXPECT_FALSE(Has(Lists::GetAlleBerechnungsModi(), c.name));
        EXPECT_EQ(Find(Modes(Result()), c.name), nullptr);
        EXPECT_NE(Find(Modes(Result()), "B1"), nullptr);
        EXPECT_TRUE(env.Handler().Errors().empty());
    }
}

// The zeros of the other letters are written to the roller-shutter list only when R itself has
// been prepared.
TEST_F(BModiTest, WithoutARollerShutterRecordItsListStaysEmpty) {
    for (const std::string& record : {std::string(), BModiCountedRecord(12, 36, BModiValues(36, 200))}) {
        Position position;
        position.others["RB"] = record;
        ASSERT_TRUE(Evaluate(position));
        EXPECT_TRUE(Lists::GetRollladenBerModi().IsEmpty());
        EXPECT_EQ(Value(Lists::GetPositionsBerModi(), "R001"), 0.0);  // the positions list's zeros stay
    }
}

// A record marks its number seen, the first and the last of the zero range included: every number from 1
// to 250 gets exactly one class, the record's or a zero one.
TEST_F(BModiTest, EachConstructionReferenceNumberGetsOneClass) {
    Position position;
    // The two ends of the range are given out of order, so a number marked one place too low or
    // too high would show as a double or a missing class.
    position.others["FM"] = BModiFMRecord(12, 2, {{250, 7}, {1, 5}});
    ASSERT_TRUE(Evaluate(position));
    const std::vector<Mode> modes = Modes(Result());
    std::map<std::string, int> classes;
    for (const Mode& m : modes)
        if (m.name[0] == 'F') ++classes[m.name];
    // Checked before the loop, because looking up a missing name in the map would add it.
    EXPECT_EQ(classes.size(), 250u);
    for (int i = 1; i <= 250; ++i)
        EXPECT_EQ(classes["F" + std::to_string(i)], 1) << i;
    EXPECT_EQ(Find(modes, "F250")->exact, 7.0);
    EXPECT_EQ(Find(modes, "F1")->exact, 5.0);
}

// A count of 0 is valid, but the zeros depend on at least one record: not even the occupied
// references of the catalogue are written.
TEST_F(BModiTest, ConstructionReferencesWithoutRecordsGetNoZeros) {
    Position position;
    position.others["FM"] = BModiFMRecord(12, 0, {});
    ASSERT_TRUE(Evaluate(position));
    for (const Mode& m : Modes(Result()))
        EXPECT_NE(m.name[0], 'F') << m.name;
    EXPECT_TRUE(Lists::GetKonstruktionsbezugBerModi().IsEmpty());
}

TEST_F(BModiTest, MissingPositionRecordsEndWithFalseWithoutAReportAndAMissingRootIsReported) {
    // Each pass leaves out exactly one of the two position records. Both are needed before
    // anything is prepared, so even R, which does not use them, stays out of its list.
    for (bool withPB : {false, true}) {
        SCOPED_TRACE(withPB);
        Position position;
        position.withPB = withPB;
        position.withKb = !withPB;
        EXPECT_FALSE(Evaluate(position));
        EXPECT_EQ(Result().GetCount(), 0);
        EXPECT_TRUE(Lists::GetRollladenBerModi().IsEmpty());
    }
    // Only the construction of the evaluator meets the refused allocation; the heap works again
    // before the data is packed and set.
    W_Heap::FailNextAllocations(1);
    Probe rootless(u"holz");  // the heap gave no result root
    W_Heap::FailNextAllocations(0);
    ASSERT_EQ(rootless.GetResult(), nullptr);
    W_RefBasis_SC<W_Archive> data = Pack(Position().Container());
    ASSERT_TRUE(rootless.SetTechnikData(data));
    // Fails before any list is filled. It adds no report of its own, so the single one counted
    // below stems from the constructor.
    EXPECT_FALSE(rootless.DoWork());
    EXPECT_TRUE(Lists::GetRollladenBerModi().IsEmpty());
    // The root the heap could not give is reported once, when the evaluator is made.
    ASSERT_EQ(env.Handler().Errors().size(), 1u);
    EXPECT_TRUE(env.Handler().Contains(u"No memory for the result root \"technikdaten_im_lesbaren_format\""));
}

// The construction-reference catalogue is made during this evaluation. Wherever the heap fails before it
// is whole, the evaluation fails as a whole, with a report: it never answers without the references.
TEST_F(BModiTest, AConstructionReferenceCatalogueThatCannotBeHadFailsTheWholeEvaluation) {
    Position position;
    for (const char* kind : {"RB", "JB", "GB", "CB"})
        position.others[kind] = std::string();  // the references are the first kind prepared
    int lost = 0;
    // Without an upper bound: the loop ends at the break, once the refused allocation lies behind
    // the finished catalogue.
    for (int skip = 0;; ++skip) {
        SCOPED_TRACE(skip);
        evaluator.reset();
        // Throws away the catalogues with the settings, so that every pass has to ask the
        // reference module again. The evaluator is released first.
        W_V6Settings::ReleaseInstance();
        W_Error error;
        ASSERT_TRUE(W_V6Settings::InitInstance(error));
        // Made here so that their allocations do not fall into the counted stretch. Otherwise a
        // refusal could hit the B, H or K catalogue instead of that of the references.
        for (bool (*valid)(int) :
             {&W_6erBBerModus::IsValidModus, &W_6erHBerModus::IsValidModus, &W_6erKBerModus::IsValidModus})
            valid(1);  // the catalogues of the position's kinds, made beforehand
        evaluator = W_6erBModiAuswerter::CreateAuswerterForFertigung(W_LStringW(u"kunststoff"));
        ASSERT_NE(evaluator, nullptr);
        W_RefBasis_SC<W_Archive> data = Pack(position.Container());
        ASSERT_TRUE(evaluator->SetTechnikData(data));
        env.Handler().Clear();
        W_Heap::FailAllocationsAfter(skip, 1);
        const bool done = evaluator->DoWork();
        const bool reached = W_Heap::FailuresPending() == 0;
        W_Heap::FailNextAllocations(0);
        // The evaluation has to come as far as the refused allocation; if it did not, the pass
        // would say nothing about a failure.
        ASSERT_TRUE(reached);
        // A catalogue the evaluation kept answers the next question without asking the module again.
        const int calls = constructref.CallCount(u"liste_KonsBezug");
        W_6erFBerModus::IsValidModus(1);
        // Leaves before the expectations below, since a failure after the finished catalogue is
        // not what this test describes.
        if (constructref.CallCount(u"liste_KonsBezug") == calls) break;
        ++lost;
        EXPECT_FALSE(done);
        EXPECT_EQ(Result().GetCount(), 0);
        EXPECT_TRUE(env.Handler().HasErrors());
    }
    EXPECT_GT(lost, 2);  // the sequence "bermodi", the catalogue's creation, the module's call and entries
}

// ---- damaged records ------------------------------------------------------------------------------------

TEST_F(BModiTest, ShortRecordsAreReportedAndNeverReadPast) {
    // The sums follow the layout of the records. PB has its head of 12 bytes, a 2-byte count with
    // 45 floats (up to 12 + 182), then a 2-byte count with 205 floats (up to 12 + 1004) and the
    // profile. Kb has no counts, so its profile begins at 20 + 1000. FM has 16 bytes for each
    // reference.
    const struct {
        const char* name;
        const char* kind;
        size_t keep;       // bytes of the record kept
        bool result;       // DoWork
        const char* kept;  // a value still in the all list afterwards, or null
    } cases[] = {
        {"PB head", "PB", 11, false, nullptr},
        {"Kb head", "Kb", 1, false, nullptr},
        {"Kb empty", "Kb", 0, false, nullptr},
        {"PB in B", "PB", 12 + 2 + 40, false, "R1"},
        {"Kb in B", "Kb", 20 + 40, false, "F1"},
        {"PB in H", "PB", 12 + 184 + 400, false, "B45"},
        {"PB in K", "PB", 12 + 1004 + 819, false, "H205"},
        {"Kb in K", "Kb", 20 + 1000 + 816, false, "H205"},
        {"RB count", "RB", 13, false, nullptr},
        {"JB values", "JB", 12 + 2 + 4 * 24 + 3, false, "J24"},
        {"CB values", "CB", 12 + 2 + 4 * 44, false, "C44"},
        {"FM record", "FM", 12 + 2 + 16 * 2 + 15, true, "F3"},
        {"FM count", "FM", 12 + 1, true, "B1"},
    };
    // What has been written before the short read stays in the lists: with three bytes missing
    // nowhere but in J25, as in "JB values", J24 is kept. Only a damaged FM record lets the
    // evaluation go on; damage in the other kinds listed makes it false.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        env.Handler().Clear();
        Position position;
        std::string record = std::string(c.kind) == "PB"   ? position.PB()
                             : std::string(c.kind) == "Kb" ? position.Kb()
                                                           : position.others[c.kind];
        // Makes sure that the record is really cut and not lengthened with zero bytes by the
        // resize.
        ASSERT_LT(c.keep, record.size());
        if (c.keep == 0) record.clear();
        record.resize(c.keep);
        if (std::string(c.kind) == "PB" || std::string(c.kind) == "Kb") {
            // Position builds them itself: put the damaged one in as another record kind.
            if (std::string(c.kind) == "PB")
                position.withPB = false;
            else
                position.withKb = false;
        }
        // A text without bytes would drop the record from the container, and a missing Kb ends
        // without a report. The case needs a Kb that is there and empty.
        if (record.empty()) {
            position.emptyKinds.push_back(c.kind);
        } else {
            position.others[c.kind] = record;
        }
        EXPECT_EQ(Evaluate(position), c.result);
        EXPECT_EQ(InvalidBufferReports(), 1);
        if (c.kept) {
            EXPECT_TRUE(Has(Lists::GetAlleBerechnungsModi(), c.kept));
        }
        if (!c.result) {
            EXPECT_FALSE(Result().ItemExists(u"bermodibin"));
        }
    }
}

// Pins the order in which the kinds write: C, F, B, H, the zeros for R, G and J, then K and the
// zeros for P. The real values of R, J and G go to lists of their own and do not appear.
TEST_F(BModiTest, PositionsListKeepsTheOrderOfTheWrites) {
    ASSERT_TRUE(Evaluate(Position()));
    std::vector<std::string> expected;
    auto run = [&expected](char letter, int last) {
        for (int i = 1; i <= last; ++i)
            expected.push_back(letter + std::to_string(i));
    };
    run('C', 45);
    expected.insert(expected.end(), {"F001", "F1", "F003", "F3", "F1000", "F002", "F2", "F005", "F5"});
    run('B', 45);
    run('H', 205);
    // The zeros are written number by number and not letter by letter: R001, R1, G001, J001, R002
    // and so on. From 26 on only the two R names are left, which gives 74 + 50 entries.
    for (int i = 1; i <= 37; ++i) {
        char padded[8];
        std::snprintf(padded, sizeof padded, "%03d", i);
        expected.push_back(std::string("R") + padded);
        expected.push_back("R" + std::to_string(i));
        if (i <= 25) {
            expected.push_back(std::string("G") + padded);
            expected.push_back(std::string("J") + padded);
        }
    }
    run('K', 205);
    run('P', 211);
    const W_FormularValueVarList& positions = Lists::GetPositionsBerModi();
    std::vector<std::string> names;
    for (int i = 0; i < positions.GetCount(); ++i)
        names.push_back(positions.GetNameAt(i).ToUtf8());
    EXPECT_EQ(names, expected);
}

TEST_F(BModiTest, OutsideTheUnicodeInstallationTheKbHeadIsAlways20Bytes) {
    // The head carries the mark 0, which in the Unicode installation announces 32 bytes. Here it
    // must be ignored; a start 12 bytes later would read B4 in place of B1.
    Position position(12, 205, BModiHead(20, 0));
    ASSERT_TRUE(Evaluate(position));
    EXPECT_EQ(Value(Lists::GetBModiHandel(), "B1"), 101.5);
    EXPECT_EQ(Value(Lists::GetBModiHandel(), "K205"), 5205.5);
}

// ---- the Unicode installation ---------------------------------------------------------------------------

TEST_F(BModiTest, UnicodeInstallationReadsTheLongHeads) {
    env.EnterRoot();
    // The presence of this file in the root is what makes IsTecUnicode true; its content does not
    // matter.
    env.WriteFile("Wlayer32U.dll", "");
    ASSERT_TRUE(W_V6Settings::Instance().IsTecUnicode());
    // In this installation the mark in the Kb head decides its length: 32 bytes for 0 and 20 bytes
    // for 1. The heads of the other records have 24 bytes in both cases.
    for (uint8_t second : {uint8_t(0), uint8_t(1)}) {
        SCOPED_TRACE(second);
        Position position(24, 205, BModiHead(second == 0 ? 32 : 20, second));
        // The default records were built with heads of 12 bytes and would be read at the wrong
        // place. They are emptied, which leaves them out, and only RB and FM are built again with
        // the long head.
        for (auto& [kind, bytes] : position.others)
            bytes.clear();
        position.others["RB"] = BModiCountedRecord(24, 37, BModiValues(37, 200));
        position.others["FM"] = BModiFMRecord(24, 1, {{3, 603}});
        ASSERT_TRUE(Evaluate(position));
        EXPECT_EQ(Value(Lists::GetBModiHandel(), "B1"), 101.5);
        EXPECT_EQ(Value(Lists::GetBModiHandel(), "K205"), 5205.5);
        EXPECT_EQ(Value(Lists::GetRollladenBerModi(), "R037"), 237);
        EXPECT_EQ(Value(Lists::GetKonstruktionsbezugBerModi(), "F3"), 603);
    }
    EXPECT_TRUE(env.Handler().Errors().empty());
}

// ---- repeated evaluations and the caller's records ------------------------------------------------------

TEST_F(BModiTest, ASecondDoWorkGivesTheFirstsListsAndResult) {
    Probe probe(u"kunststoff");
    W_RefBasis_SC<W_Archive> data = Pack(Position().Container());
    ASSERT_TRUE(probe.SetTechnikData(data));
    ASSERT_TRUE(probe.DoWork());
    const std::vector<ListContents> first = AllLists();
    const std::vector<Mode> firstModes = Modes(*probe.GetResult());
    // Positions: B, C, 9 F names, H, the R zeros (74), the G and J zeros (50), K and the P zeros.
    EXPECT_EQ(first[0].size(), 45u + 45 + 9 + 205 + 74 + 50 + 205 + 211);
    EXPECT_EQ(first[1].size(), 1150u);  // roller shutter: R (74) and the other letters' zeros

    // A value that no evaluation writes. It has to be gone afterwards, which shows that DoWork
    // empties the lists before it fills them.
    Lists::GetJalousieBerModi().SetValue(W_LStringW(u"stale"), W_FormularValue(1.0, W_LStringW()));
    W_ExchangeItemClass second(u"second");
    // Redirects the second evaluation to a root that belongs to the test, so the first result is
    // not written over.
    ASSERT_TRUE(probe.SetResultData(&second));
    ASSERT_TRUE(probe.DoWork());
    // Equal contents in equal order: the zeros have to be written again, because DoWork has
    // emptied the lists that held them.
    EXPECT_EQ(AllLists(), first);
    const std::vector<Mode> secondModes = Modes(second);
    ASSERT_EQ(secondModes.size(), firstModes.size());
    for (size_t i = 0; i < firstModes.size(); ++i)
        EXPECT_EQ(secondModes[i].name, firstModes[i].name);
    EXPECT_EQ(second.GetItemValue(u"gewicht")->GetDoubleValue(), 145.0);

    // The callers' evaluation empties nothing, and so does not repeat the zeros this object has written.
    ClearLists();
    const Position position;
    const std::string pb = position.PB(), kb = position.Kb();
    W_BModiBuffer pbCursor = Cursor(pb), kbCursor = Cursor(kb), rb, jb, gb, cb, fm;
    // The cursors left null are answered from the construction data the evaluator still holds, so
    // R is filled. The evaluator remembers having written its zeros, and the list ends with the 74
    // R names instead of 1150 entries.
    ASSERT_TRUE(probe.BerechnungsModiAuswerten(pbCursor, kbCursor, rb, jb, gb, cb, fm));
    EXPECT_EQ(Lists::GetRollladenBerModi().GetCount(), 74);
    EXPECT_FALSE(Has(Lists::GetPositionsBerModi(), "R001"));
    EXPECT_FALSE(Has(Lists::GetPositionsBerModi(), "P1"));
}

TEST_F(BModiTest, CallersRecordsFillTheListsWithoutEmptyingThemFirst) {
    // A name that no kind uses, placed here to show that this entry point leaves existing values
    // alone.
    Lists::GetAlleBerechnungsModi().SetValue(W_LStringW(u"X1"), W_FormularValue(7.0, W_LStringW()));
    Position position;
    const std::string pb = position.PB();
    const std::string kb = position.Kb();
    // Based on 700 while the container holds an RB based on 200, so R1 = 701 proves that the
    // caller's record is preferred.
    const std::string rb = BModiCountedRecord(12, 37, BModiValues(37, 700));
    // J, G, C and F come from the construction data of the evaluator.
    Probe probe(u"holz");
    W_RefBasis_SC<W_Archive> data = Pack(position.Container());
    ASSERT_TRUE(probe.SetTechnikData(data));
    W_BModiBuffer pbCursor = Cursor(pb), kbCursor = Cursor(kb), rbCursor = Cursor(rb);
    W_BModiBuffer jb, gb, cb, fm;
    ASSERT_TRUE(probe.BerechnungsModiAuswerten(pbCursor, kbCursor, rbCursor, jb, gb, cb, fm));
    EXPECT_TRUE(rbCursor.GetOffset() == 0 && jb.IsNull());  // the one-value kinds leave the cursors alone
    EXPECT_EQ(Value(Lists::GetAlleBerechnungsModi(), "X1"), 7.0);
    EXPECT_EQ(Value(Lists::GetRollladenBerModi(), "R1"), 701);
    EXPECT_EQ(Value(Lists::GetJalousieBerModi(), "J1"), 301);
    EXPECT_EQ(Value(Lists::GetPositionsBerModi(), "K205"), 5205);
    // This call fills the lists only; the classes and the weight are not put into the result root.
    EXPECT_FALSE(probe.GetResult()->ItemExists(u"bermodibin"));

    // After the head and the count 86 bytes are left, enough for 21 of the 45 B values. The read
    // fails inside B, is reported and gives false as it does in DoWork.
    const std::string truncated = pb.substr(0, 100);
    // Both position records get new cursors for the second call, because only the one-value kinds
    // have been shown to leave theirs at the start.
    W_BModiBuffer shortPb = Cursor(truncated), kbAgain = Cursor(kb);
    W_BModiBuffer rbNone;
    EXPECT_FALSE(probe.BerechnungsModiAuswerten(shortPb, kbAgain, rbNone, jb, gb, cb, fm));
    EXPECT_EQ(InvalidBufferReports(), 1);
}

}  // namespace
