// The answer, the moves, Save and the archives when the runtime heap fails at any one allocation: no crash,
// no leak (checked under the sanitizers), and a result that tells what was done.
#include <gtest/gtest.h>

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
        if (item) {
            EXPECT_TRUE(params.Save(6, item->GetExchangeItemClass(), error, true));
        }
        W_ArchiveContainer container;
        params.StoreToArchive(container);
        params.LoadFromArchive(container);
    });
    EXPECT_GT(runs, 1);
}
