// The answer, the moves, Save and the archives when the runtime heap fails at any one allocation: no crash,
// no leak (checked under the sanitizers), and a result that tells what was done.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "agents/W6erAuswertung.h"
#include "callparams/WV6ErfassungsParams.h"
#include "callparams/WWexlaHXHxCtrlErfParameter.h"
#include "testing/AnswerBuilder.h"
#include "testing/SettingsFixture.h"

using hxtest::AnswerBuilder;
using hxtest::ItemBuilder;
using A = W_TechnikAuswertArt;

namespace {

// Runs `step` with the allocation after the first `skip` ones failing, for every skip until a run needs no
// failing allocation any more. Answers the number of runs.
template <class Step>
int EveryFailingAllocation(Step step) {
    for (int skip = 0; skip < 10000; ++skip) {
        W_Heap::FailAllocationsAfter(skip, 1);
        step();
        const bool unused = W_Heap::FailuresPending() > 0;
        W_Heap::FailNextAllocations(0);
        if (unused) return skip + 1;
    }
    return -1;
}

AnswerBuilder FullAnswer() {
    AnswerBuilder answer;
    answer.Sequence("panzerachs", {AnswerBuilder::Achsmass(1, 2), AnswerBuilder::Achsmass(3, 4)});
    answer.Sequence("etypinfo", {ItemBuilder("e").Str("form", u"G").Release()});
    answer.Dbl("uwwert", 1.0).Dbl("fflaeche", 2.0);
    ItemBuilder daten("fremdanbauten_erfassungsdaten");
    daten.Dbl("profiltiefe", 70).Sequence("bereichliste", {ItemBuilder("b").Dbl("bldax", 1).Release()});
    answer.Class(daten);
    return answer;
}

ItemBuilder HostItem() {
    ItemBuilder item;
    item.Str("modulsektion", u"HOLZ").Blob("grunddaten", W_Archive("g", 1)).Str("grunddaten_kurzbez", u"GD");
    item.Str("modulclass", u"hxentrytyp_vorlage_aus_etyp").Str("nr", u"T1");
    item.Id("id", 1).Class(hxtest::EvaluationKind(A::kPreisfindung, u"Haupt"));
    item.Sequence("anbauten",
                  {hxtest::OwnAddOn(u"hxentrytyp_rolladen", u"R1", u"RT", A::kPreisfindung, u"r").Release()});
    return item;
}

// For each skip from 0 on: `setup()` makes a fresh state with the heap whole, `run(state)` runs with the
// allocation after the first `skip` ones failing, and `check(state, ok)` judges the outcome with the heap
// whole again; until a run needs no failing allocation, which must succeed. Answers the number of runs.
template <class Setup, class Run, class Check>
int SweepAllocations(Setup setup, Run run, Check check) {
    for (int skip = 0; skip < 10000; ++skip) {
        SCOPED_TRACE(testing::Message() << "failing allocation " << skip + 1);
        auto state = setup();
        W_Heap::FailAllocationsAfter(skip, 1);
        const bool ok = run(*state);
        const bool done = W_Heap::FailuresPending() > 0;
        W_Heap::FailNextAllocations(0);
        check(*state, ok);
        if (done) {
            EXPECT_TRUE(ok);
            return skip + 1;
        }
    }
    ADD_FAILURE() << "the road never completed";
    return -1;
}

class CallResultsHeapTest : public hxtest::PlatformTest {};

}  // namespace

TEST_F(CallResultsHeapTest, ReadingTheAnswer) {
    const AnswerBuilder answer = FullAnswer();
    const int runs = EveryFailingAllocation([&] {
        W_V6ErfassungsParams block;
        W_Error error;
        if (block.GetReturnParamsAfterErfassung(answer.Get(), error)) {
            // A read that succeeded holds everything.
            EXPECT_NE(block.GetPanzerAchsmasse(), nullptr);
            EXPECT_NE(block.GetFremdAnbaute(), nullptr);
        }
    });
    EXPECT_GT(runs, 1);
}

// Copying the parameters, both moves, Save and the archives under every failing allocation: no crash and
// no leak, whatever each answers (each road's outcome is checked by the tests below).
TEST_F(CallResultsHeapTest, MovesSaveAndArchives) {
    const AnswerBuilder answer = FullAnswer();
    W_V6ErfassungsParams block;
    W_Error error;
    ASSERT_TRUE(block.GetReturnParamsAfterErfassung(answer.Get(), error));
    const ItemBuilder host = HostItem();
    W_WexlaHXHxCtrlErfParameter loaded;
    ASSERT_TRUE(loaded.Load(6, host.Get(), error));
    ASSERT_TRUE(loaded.Load(nullptr, 6, host.Get(), error));

    const int runs = EveryFailingAllocation([&] {
        W_WexlaHXHxCtrlErfParameter params(loaded);
        bool aborted = false;
        params.GetErfassungsParams(block, aborted, error);
        W_V6ErfassungsParams next;
        params.SetErfassungsParams(next, error);
        std::unique_ptr<W_ExchangeItem> item = host.Get()->CreateCopy();
        if (item) params.Save(6, item->GetExchangeItemClass(), error, true);
        W_ArchiveContainer container;
        params.StoreToArchive(container);
        params.LoadFromArchive(container);
    });
    EXPECT_GT(runs, 1);
}

// Save writes every value or, with a report, none: the host's item and the pending technical features stay
// as they were. The first allocation is the blob "grunddaten".
TEST_F(CallResultsHeapTest, SaveWritesEverythingOrLeavesTheItemAsItWas) {
    const AnswerBuilder answer = FullAnswer();
    W_V6ErfassungsParams block;
    W_Error error;
    ASSERT_TRUE(block.GetReturnParamsAfterErfassung(answer.Get(), error));
    ItemBuilder host = HostItem();
    host->GetItemSequence(u"anbauten")->AddItem(hxtest::ForeignAddOn(u"FR1", u"FP").Release());
    W_WexlaHXHxCtrlErfParameter loaded;
    ASSERT_TRUE(loaded.Load(6, host.Get(), error));
    W_6erAuswertungsListe kinds;
    ASSERT_TRUE(loaded.Load(&kinds, 6, host.Get(), error)) << error.ToText().ToUtf8();
    bool aborted = true;
    ASSERT_TRUE(loaded.GetErfassungsParams(block, aborted, error));

    struct State {
        W_WexlaHXHxCtrlErfParameter params;
        std::unique_ptr<W_ExchangeItemClass> item;
        W_Error error;
    };
    auto setup = [&] {
        auto state = std::make_unique<State>(State{loaded, host.Get()->CreateClassCopy(), {}});
        state->params.SetTechnischeMerkmaleSeq(new W_ExchangeItemSequence(u"tec_merkmale"));
        return state;
    };
    std::unique_ptr<State> reference = setup();
    ASSERT_TRUE(reference->params.Save(6, reference->item.get(), reference->error, true));
    ASSERT_EQ(reference->item->GetItemSequence(u"anbauten")->GetCount(), 2);
    ASSERT_NE(reference->item->GetItemSequence(u"technikinfos"), nullptr);

    int failures = 0;
    const int runs = SweepAllocations(
        setup, [](State& s) { return s.params.Save(6, s.item.get(), s.error, true); },
        [&](const State& s, bool ok) {
            if (ok) {
                EXPECT_TRUE(s.item->Equals(*reference->item));
                EXPECT_EQ(s.params.GetTechnischeMerkmaleSeq(), nullptr);
                return;
            }
            ++failures;
            EXPECT_TRUE(s.item->Equals(*host.Get()));
            EXPECT_NE(s.params.GetTechnischeMerkmaleSeq(), nullptr);
            EXPECT_TRUE(s.error.Contains(u"WAF_ERR_MISSING_XVALUE")) << s.error.ToText().ToUtf8();
            // The report names what could not be made; the first allocation fails the first value.
            ASSERT_FALSE(s.error.Entries().empty());
            const W_LStringW& key = s.error.Entries().back().parameter;
            EXPECT_FALSE(key.IsEmpty());
            if (failures == 1) {
                EXPECT_EQ(key, W_LStringW(u"grunddaten"));
            }
        });
    EXPECT_EQ(failures, runs - 1);
}

// With many add-ons Save's values outgrow the first block of their storage: whichever allocation fails, the
// report names a key that Save writes.
TEST_F(CallResultsHeapTest, SaveNamesTheKeyOfTheValueTheHeapCouldNotGive) {
    ItemBuilder host = HostItem();
    const char16_t* const classes[] = {u"hxentrytyp_rolladen", u"hxentrytyp_jalousie",
                                       u"hxentrytyp_fliegengitter"};
    for (int i = 0; i < 12; ++i)
        host->GetItemSequence(u"anbauten")
            ->AddItem(hxtest::OwnAddOn(classes[i % 3], u"R", u"RT", A::kPreisfindung, u"r").Release());
    W_Error error;
    W_WexlaHXHxCtrlErfParameter loaded;
    ASSERT_TRUE(loaded.Load(6, host.Get(), error)) << error.ToText().ToUtf8();
    W_6erAuswertungsListe kinds;
    ASSERT_TRUE(loaded.Load(&kinds, 6, host.Get(), error)) << error.ToText().ToUtf8();

    struct State {
        W_WexlaHXHxCtrlErfParameter params;
        std::unique_ptr<W_ExchangeItemClass> item;
        W_Error error;
    };
    auto setup = [&] { return std::make_unique<State>(State{loaded, host.Get()->CreateClassCopy(), {}}); };
    std::unique_ptr<State> reference = setup();
    ASSERT_TRUE(reference->params.Save(6, reference->item.get(), reference->error, true));
    std::set<std::u16string> written;  // every name in the saved item
    std::vector<const W_ExchangeItem*> open{reference->item.get()};
    while (!open.empty()) {
        const W_ExchangeItem* next = open.back();
        open.pop_back();
        written.insert(next->GetName().Str());
        if (const W_ExchangeNode* node = next->GetExchangeNode())
            for (int i = 0; i < node->GetCount(); ++i)
                open.push_back(node->GetItemByIdx(i));
    }

    std::set<std::u16string> reported;
    SweepAllocations(
        setup, [](State& s) { return s.params.Save(6, s.item.get(), s.error, true); },
        [&](const State& s, bool ok) {
            if (ok) return;
            ASSERT_FALSE(s.error.Entries().empty());
            const W_LStringW& key = s.error.Entries().back().parameter;
            EXPECT_TRUE(written.count(key.Str())) << key.ToUtf8();
            reported.insert(key.Str());
        });
    // The first value, the heap's own items and a value that found no room in the first block.
    EXPECT_GE(reported.size(), 3u);
    EXPECT_TRUE(reported.count(u"gewicht") || reported.count(u"with_technikinfoliste") ||
                reported.count(u"with_konstruktionsfehler") || reported.count(u"preisbasis"));
}

// Into the block: a held tree the block could not copy fails the move with a report, and the block then
// writes no "global", so the call never goes out without the web-shop change script.
TEST_F(CallResultsHeapTest, MoveIntoTheBlockNeverLosesAHeldTree) {
    ItemBuilder item = HostItem();
    item.Str("vorgangnr", u"V1").Str("belegnr", u"B1").Str("belegart", u"Auftrag").Str("positionsnr", u"P1");
    item.Str("callertype", u"exterftyp");
    item.Class(ItemBuilder("technik_update").Str("script", u"s"));
    item->GetItemSequence(u"anbauten")->AddItem(hxtest::ForeignAddOn(u"FR1", u"FP").Release());
    W_WexlaHXHxCtrlErfParameter params;
    W_Error error;
    ASSERT_TRUE(params.Load(23, item.Get(), error)) << error.ToText().ToUtf8();
    W_6erAuswertungsListe kinds;
    ASSERT_TRUE(params.Load(&kinds, 23, item.Get(), error)) << error.ToText().ToUtf8();
    ASSERT_NE(params.GetWebshopChangeScript(), nullptr);
    ASSERT_NE(params.GetAnbauMassvorgabe(), nullptr);

    struct State {
        W_V6ErfassungsParams block;
        W_Error error;
    };
    int failures = 0;
    SweepAllocations([] { return std::make_unique<State>(); },
                     [&](State& s) { return params.SetErfassungsParams(s.block, s.error); },
                     [&](State& s, bool ok) {
                         W_ExchangeItemClass call(u"service_data");
                         W_Error sendError;
                         const bool sent = s.block.GetCallParamsForErfassung(call, sendError);
                         EXPECT_EQ(sent, ok) << sendError.ToText().ToUtf8();
                         if (ok) {
                             const W_ExchangeItemClass* global = call.GetItemClass(u"global");
                             ASSERT_NE(global, nullptr);
                             EXPECT_NE(global->GetItemClass(u"technik_update"), nullptr);
                             EXPECT_NE(global->GetItemSequence(u"fremdanbauten_massvorgaben"), nullptr);
                             return;
                         }
                         ++failures;
                         EXPECT_TRUE(s.error.Contains(u"WAF_ERR_MISSING_XVALUE"));
                         EXPECT_EQ(call.GetCount(), 0);
                     });
    EXPECT_GT(failures, 1);  // the script's copy and the presets' copy
}

// Out of the block: every answer object is copied, or the move fails with a report and leaves the call
// parameters as they were.
TEST_F(CallResultsHeapTest, MoveOutOfTheBlockCopiesEverythingOrNothing) {
    AnswerBuilder answer = FullAnswer();
    answer.Sequence("jalousieachs", {AnswerBuilder::Achsmass(5, 6)});
    answer.Sequence("fliegengitterachs", {AnswerBuilder::Achsmass(7, 8)});
    W_V6ErfassungsParams block;
    W_Error error;
    ASSERT_TRUE(block.GetReturnParamsAfterErfassung(answer.Get(), error));

    struct State {
        W_WexlaHXHxCtrlErfParameter params;
        W_Error error;
    };
    int failures = 0;
    SweepAllocations([] { return std::make_unique<State>(); },
                     [&](State& s) {
                         bool aborted = true;
                         return s.params.GetErfassungsParams(block, aborted, s.error);
                     },
                     [&](const State& s, bool ok) {
                         const W_WexlaHXHxCtrlErfParameter& p = s.params;
                         if (ok) {
                             EXPECT_NE(p.GetFremdAnbaute(), nullptr);
                             EXPECT_NE(p.GetPanzerachsmassListe(), nullptr);
                             EXPECT_NE(p.GetJalousieachsmassListe(), nullptr);
                             EXPECT_NE(p.GetFliegengitterachsmassListe(), nullptr);
                             EXPECT_NE(p.GetTecInfos(), nullptr);
                             EXPECT_FALSE(p.GetBreite().IsNull());
                             return;
                         }
                         ++failures;
                         EXPECT_TRUE(s.error.Contains(u"WAF_ERR_MISSING_XVALUE"));
                         EXPECT_EQ(p.GetFremdAnbaute(), nullptr);
                         EXPECT_EQ(p.GetPanzerachsmassListe(), nullptr);
                         EXPECT_EQ(p.GetTecInfos(), nullptr);
                         EXPECT_TRUE(p.GetBreite().IsNull());
                         EXPECT_EQ(p.GetTechnikVersionInfo().GetCount(), 0);
                     });
    EXPECT_GT(failures, 0);
}

// --- with the settings: the base-data change file and the preview file ------------------------------------

namespace {

class CallResultsFilesHeapTest : public hxtest::SettingsTest {};

}  // namespace

// Base-data changes that are there but find no memory fail the answer with a report; they are never gone
// unnoticed.
TEST_F(CallResultsFilesHeapTest, BaseDataChangesAreReadOrTheAnswerFails) {
    env.WriteFile(env.TempDir() / "tester.KGO", "chg");
    AnswerBuilder answer;
    answer.Int("grddatenchange", 1);
    struct State {
        W_V6ErfassungsParams block;
        W_Error error;
    };
    int failures = 0;
    SweepAllocations(
        [] { return std::make_unique<State>(); },
        [&](State& s) { return s.block.GetReturnParamsAfterErfassung(answer.Get(), s.error); },
        [&](const State& s, bool ok) {
            if (ok) {
                ASSERT_NE(s.block.GetGDChangesArchive(), nullptr);
                EXPECT_EQ(s.block.GetGDChangesArchive()->Bytes(), (std::vector<uint8_t>{'c', 'h', 'g'}));
                return;
            }
            ++failures;
            EXPECT_FALSE(s.error.IsEmpty());
        });
    EXPECT_GT(failures, 0);
    EXPECT_FALSE(env.Handler().Errors().empty());  // the failed reads were handled
}

// A preview that finds no memory fails the move out of the block; the former preview stays.
TEST_F(CallResultsFilesHeapTest, PreviewIsTakenOrTheMoveFails) {
    env.WriteFile(Settings().GetPreviewFileName().GetFileName().ToUtf8(), "new");
    W_V6ErfassungsParams block;
    W_Error error;
    ASSERT_TRUE(block.GetReturnParamsAfterErfassung(AnswerBuilder().Get(), error));
    const W_RefBasis_SC<W_Archive> old(new W_Archive("old", 3));

    struct State {
        W_WexlaHXHxCtrlErfParameter params;
        W_Error error;
    };
    SweepAllocations(
        [&] {
            auto state = std::make_unique<State>();
            state->params.GetVorschauDaten() = old;
            return state;
        },
        [&](State& s) {
            bool aborted = true;
            return s.params.GetErfassungsParams(block, aborted, s.error);
        },
        [&](const State& s, bool ok) {
            ASSERT_FALSE(s.params.GetVorschauDaten().IsNull());
            const std::vector<uint8_t> expected =
                ok ? std::vector<uint8_t>{'n', 'e', 'w'} : std::vector<uint8_t>{'o', 'l', 'd'};
            EXPECT_EQ(s.params.GetVorschauDaten()->Bytes(), expected);
            if (!ok) {
                EXPECT_TRUE(s.error.Contains(u"WAF_ERR_MISSING_XVALUE"));
            }
        });
}
