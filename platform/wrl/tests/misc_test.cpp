/*
 * Exercises several small helpers, each with its own tests: the named value list, the error log
 * and its conversions, the timer, the trace switches and the step statistics. The trace settings
 * and the installed statistics instance are reached through static calls and outlive a test, so
 * those tests clear or restore them at the end. The others work on local objects.
 */
#include <gtest/gtest.h>

#include <thread>

#include "wrl/WMisc.h"

TEST(FormularValueVarList, SetGetAndOrder) {
    W_FormularValueVarList list;
    list.SetValue(W_LStringW("B12"), W_FormularValue(1.5, W_LStringW()));
    list.SetValue(W_LStringW("R001"), W_FormularValue(2.0, W_LStringW("mm")));
    list.SetValue(W_LStringW("B12"), W_FormularValue(3.0, W_LStringW()));  // keeps its place
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetNameAt(0), W_LStringW("B12"));
    EXPECT_EQ(list.GetValueAt(0).GetValue(), 3.0);

    W_FormularValue v(9.0, W_LStringW("x"));
    EXPECT_FALSE(list.GetValue(W_LStringW("b12"), v));  // names compare exactly
    EXPECT_EQ(v.GetValue(), 9.0);                       // untouched on a miss
    ASSERT_TRUE(list.GetValue(W_LStringW("R001"), v));
    EXPECT_EQ(v, W_FormularValue(2.0, W_LStringW("mm")));

    EXPECT_TRUE(list.RemoveValue(W_LStringW("B12")));
    ASSERT_TRUE(list.GetValue(W_LStringW("R001"), v));  // the index follows the removal
    list.RemoveAll();
    EXPECT_FALSE(list.GetValue(W_LStringW("R001"), v));
    EXPECT_TRUE(list.IsEmpty());
}

TEST(ErrorLog, KindsOrderAndConversionToError) {
    W_ErrorLog log;
    log.AddErrorText(W_LStringW("broken"));
    log.AddWarningText(W_LStringW("careful"));
    log.AddInfoText(W_LStringW("fyi"));
    W_Error held;
    held.AddTailError(W_LStringW("held"), 3);
    log.AddError(held);
    held.AddTailError(W_LStringW("later"));  // the log keeps a snapshot

    W_ErrorLog copy;
    log.CopyToErrorLog(copy);
    log.CopyToErrorLog(log);  // copying into itself doubles without trouble
    // Four entries copied onto themselves make eight, while the copy taken before still has four.
    EXPECT_EQ(log.GetCount(), 8);
    ASSERT_EQ(copy.GetCount(), 4);
    EXPECT_EQ(copy.GetEntry(1).kind, W_ErrorLog::Kind::Warning);

    W_Error error;
    copy.ToError(error);
    ASSERT_EQ(error.GetCount(), 4);
    // The first entry becomes the head text, the warning after it a detail text, and the added
    // error stays nested as a whole.
    EXPECT_EQ(error.GetEntry(0).kind, W_ErrorEntry::Kind::Text);
    EXPECT_EQ(error.GetEntry(1).kind, W_ErrorEntry::Kind::DetailText);
    EXPECT_EQ(error.GetEntry(3).kind, W_ErrorEntry::Kind::NestedError);
    EXPECT_TRUE(error.Contains(W_LStringW("held")));
    EXPECT_FALSE(error.Contains(W_LStringW("later")));

    W_Error limited;
    // The limit of 2 cuts the four entries down to the given count.
    copy.ToError(limited, 2);
    EXPECT_EQ(limited.GetCount(), 2);
}

TEST(ErrorLog, WritesOneClassPerEntryIntoASequence) {
    W_ErrorLog log;
    log.AddWarningText(W_LStringW("w1"));
    W_Error held;
    held.AddTailError(W_LStringW("from handler"), 0);
    log.AddError(held);
    EXPECT_FALSE(log.ToExchangeItem(nullptr));

    W_ExchangeItemSequence sequence(W_LStringW("konstruktionslog"));
    ASSERT_TRUE(log.ToExchangeItem(&sequence));
    ASSERT_EQ(sequence.GetCount(), 2);
    const W_ExchangeItemClass* first = sequence.GetItemClassByIdx(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetName(), W_LStringW("logentry"));
    // The numeric kind and its text travel side by side: 2 goes with "warning", and the held error
    // below has 4.
    EXPECT_EQ(first->GetItemValue(W_LStringW("kind"))->GetInt32Value(), 2);
    EXPECT_EQ(first->GetItemValue(W_LStringW("kindtext"))->GetStringValue(), W_LStringW("warning"));
    EXPECT_EQ(first->GetItemValue(W_LStringW("text"))->GetStringValue(), W_LStringW("w1"));
    const W_ExchangeItemClass* second = sequence.GetItemClassByIdx(1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetItemValue(W_LStringW("kind"))->GetInt32Value(), 4);
    // A nested error is written as text inside the entry; Find gives -1 only when the part is
    // absent.
    EXPECT_NE(second->GetItemValue(W_LStringW("text"))->GetStringValue().Find(W_LStringW("from handler")),
              -1);

    W_ErrorLog empty;
    W_ExchangeItemSequence none(W_LStringW("konstruktionslog"));
    // An empty log is a success that adds nothing, unlike the null target above, which fails.
    EXPECT_TRUE(empty.ToExchangeItem(&none));
    EXPECT_EQ(none.GetCount(), 0);
}

TEST(HighResTimer, MeasuresMillisecondsUntilStop) {
    W_HighResTimer timer;
    // A timer that was never started reads zero.
    EXPECT_EQ(timer.GetTime(), 0.0);
    timer.Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    timer.Stop();
    double t = timer.GetTime();
    // The lower bound sits 1 ms under the sleep to allow for clock granularity, and the wide upper
    // bound allows for a busy machine.
    EXPECT_GE(t, 19.0);
    EXPECT_LT(t, 5000.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(timer.GetTime(), t);  // stopped: the time stands
    timer.Restart();
    EXPECT_TRUE(timer.IsRunning());
    // Restart drops the old time: had it gone on adding, the reading could not be below t, which
    // is at least 19 ms.
    EXPECT_LT(timer.GetTime(), t);
}

TEST(Trace, SwitchesDefaultToZero) {
    // Settings left by earlier code in the same process would otherwise spoil the zero expected
    // next.
    W_Trace::ClearTraceSettings();
    EXPECT_EQ(W_Trace::GetTraceSetting(W_LStringW("HXCTRL_TIMELOG")), 0);
    W_Trace::SetTraceSetting(W_LStringW("HXCTRL_TIMELOG"), 1);
    EXPECT_EQ(W_Trace::GetTraceSetting(W_LStringW("HXCTRL_TIMELOG")), 1);
    EXPECT_EQ(W_Trace::GetTraceSetting(W_LStringW("hxctrl_timelog")), 0);
    W_Trace::ClearTraceSettings();
    EXPECT_EQ(W_Trace::GetTraceSetting(W_LStringW("HXCTRL_TIMELOG")), 0);
}

TEST(PerformanceStatistics, SumsStepsWhenInstalled) {
    EXPECT_EQ(W_PerformanceStatistics::GetInstance(), nullptr);
    W_PerformanceStatistics stats;
    // SetInstance returns the instance installed before, which is null here, so that it can be put
    // back.
    W_PerformanceStatistics* before = W_PerformanceStatistics::SetInstance(&stats);
    W_PerformanceStatistics::GetInstance()->AddTime(W_LStringW("sko"), W_LStringW("decode"), 0.5);
    W_PerformanceStatistics::GetInstance()->AddTime(W_LStringW("sko"), W_LStringW("build"), 0.25);
    W_PerformanceStatistics::GetInstance()->AddTime(W_LStringW("sko"), W_LStringW("decode"), 1.0);
    // Three calls make two steps, because a step is identified by both names: "decode" sums 0.5
    // and 1.0 to 1.5 with a count of 2.
    ASSERT_EQ(stats.GetSteps().size(), 2u);
    const auto* step = stats.FindStep(W_LStringW("sko"), W_LStringW("decode"));
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->total, 1.5);
    EXPECT_EQ(step->count, 2);
    // The installed pointer refers to the local stats, so it must be taken out before stats goes
    // out of scope.
    EXPECT_EQ(W_PerformanceStatistics::SetInstance(before), &stats);
}
