// The construction-error evaluator: the ERR file's lines and the errors the active error handler held, as
// the construction log of the result root.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "agents/W6erKonstruktionsFehlerAuswerter.h"
#include "testing/RecordBuilders.h"
#include "testing/SettingsFixture.h"
#include "wrl/WMisc.h"

namespace {

using hxtest::ErrRecord;

class Probe : public W_6erKonstruktionsFehlerAuswerter {
  public:
    Probe() = default;
    explicit Probe(W_ExchangeItemClass* root) : W_6erKonstruktionsFehlerAuswerter(root) {}
    Probe(const Probe& other) : W_6erKonstruktionsFehlerAuswerter(other) {}
};

class KonstruktionsFehlerTest : public hxtest::SettingsTest {
  protected:
    void WriteErr(const std::string& bytes) {
        env.WriteFile(std::filesystem::path(Settings().GetTempERRFileName().ToUtf8()), bytes);
    }
    // "kindtext: text" of each log entry.
    static std::vector<std::string> Log(const W_ExchangeItemClass& root) {
        std::vector<std::string> lines;
        const W_ExchangeItemSequence* log = root.GetItemSequence(u"konstruktionslog");
        EXPECT_NE(log, nullptr);
        if (!log) return lines;
        for (int i = 0; i < log->GetCount(); ++i) {
            const W_ExchangeItemClass* entry = log->GetItemClassByIdx(i);
            lines.push_back(entry->GetItemValue(u"kindtext")->GetStringValue().ToUtf8() + ": " +
                            entry->GetItemValue(u"text")->GetStringValue().ToUtf8());
        }
        return lines;
    }
    static bool Flag(const W_ExchangeItemClass& root) {
        const W_ExchangeValue* flag = root.GetItemValue(u"with_konstruktionsfehler");
        EXPECT_NE(flag, nullptr);
        if (!flag) return false;
        EXPECT_EQ(flag->GetDataType(), X_TYPE_BOOL);
        return flag->GetBoolValue();
    }
    W_RecordingErrorHandler& Handler() { return env.Handler(); }
};

TEST_F(KonstruktionsFehlerTest, NamesAndSlots) {
    Probe probe;
    W_6erTechnikDatenAuswerter& evaluator = probe;
    EXPECT_EQ(evaluator.ClassName(), W_LStringW(u"W_6erKonstruktionsFehlerAuswerter"));
    EXPECT_EQ(evaluator.LowerClassName(), W_LStringW(u"w_6erkonstruktionsfehlerauswerter"));
    EXPECT_FALSE(evaluator.NeedsTechnikData());
    EXPECT_EQ(W_6erKonstruktionsFehlerAuswerter::StaticClassString(),
              W_LStringW(u"W_6erKonstruktionsFehlerAuswerter"));
    EXPECT_EQ(probe.GetResult()->GetName(), W_LStringW(u"technikdaten_im_lesbaren_format"));

    Probe copy(probe);
    EXPECT_NE(copy.GetResult(), probe.GetResult());
}

TEST_F(KonstruktionsFehlerTest, ErrLinesBecomeTheLogAndAreReportedToTheHandler) {
    WriteErr(ErrRecord(4, u"Anfang") + ErrRecord(1, u"Profil fehlt") + ErrRecord(4, u"weiter") +
             ErrRecord(2, u"Warnung") + ErrRecord(3, u"Hinweis"));
    Probe probe;
    ASSERT_TRUE(probe.DoWork());
    const W_ExchangeItemClass& root = *probe.GetResult();
    EXPECT_EQ(Log(root), (std::vector<std::string>{"error: Anfang", "error: Profil fehlt", "error: weiter",
                                                   "warning: Warnung", "info: Hinweis"}));
    EXPECT_TRUE(Flag(root));
    // The log first, then the flag.
    ASSERT_EQ(root.GetCount(), 2);
    EXPECT_EQ(root.GetItemByIdx(0)->GetName(), W_LStringW(u"konstruktionslog"));

    // The handler now holds the ERR file's lines, as one report.
    ASSERT_EQ(Handler().Errors().size(), 1u);
    const W_Error& reported = Handler().Errors()[0];
    ASSERT_EQ(reported.GetCount(), 5);
    EXPECT_EQ(reported.GetEntry(1).text, W_LStringW(u"Profil fehlt"));
    EXPECT_FALSE(reported.GetEntry(1).IsDetail());
    EXPECT_TRUE(reported.GetEntry(3).IsDetail());  // the warning
    EXPECT_TRUE(probe.GetError().IsEmpty());
}

TEST_F(KonstruktionsFehlerTest, WarningsAndHintsAloneCountAsConstructionErrors) {
    WriteErr(ErrRecord(2, u"Warnung") + ErrRecord(3, u"Hinweis"));
    Probe probe;
    ASSERT_TRUE(probe.DoWork());
    EXPECT_EQ(Log(*probe.GetResult()).size(), 2u);
    EXPECT_TRUE(Flag(*probe.GetResult()));
}

TEST_F(KonstruktionsFehlerTest, NoErrFileAndNoHeldErrorsGiveAnEmptyLog) {
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        Probe probe;
        ASSERT_TRUE(probe.DoWork());
        EXPECT_TRUE(Log(*probe.GetResult()).empty());
        EXPECT_FALSE(Flag(*probe.GetResult()));
        // Nothing is reported, so the next evaluation finds no error either.
        EXPECT_FALSE(Handler().HasErrors());
    }
}

TEST_F(KonstruktionsFehlerTest, HeldErrorsJoinTheLogAsOneEntry) {
    W_Error first;
    first.AddTailError(u"Server fehlt");
    W_Error second;
    second.AddTailErrKey(u"HXCTRL_ERR_SERVICE_ACCESS", u"konstruktion");
    Handler().ReportError(first);
    Handler().ReportError(second);

    Probe probe;
    ASSERT_TRUE(probe.DoWork());
    const W_ExchangeItemSequence* log = probe.GetResult()->GetItemSequence(u"konstruktionslog");
    ASSERT_NE(log, nullptr);
    ASSERT_EQ(log->GetCount(), 1);
    const W_ExchangeItemClass* entry = log->GetItemClassByIdx(0);
    EXPECT_EQ(entry->GetItemValue(u"kindtext")->GetStringValue(), W_LStringW(u"errorobject"));
    const W_LStringW text = entry->GetItemValue(u"text")->GetStringValue();
    EXPECT_NE(text.Find(W_LStringW(u"Server fehlt")), -1) << text.ToUtf8();
    EXPECT_NE(text.Find(W_LStringW(u"HXCTRL_ERR_SERVICE_ACCESS")), -1) << text.ToUtf8();
    EXPECT_TRUE(Flag(*probe.GetResult()));
    EXPECT_FALSE(Handler().HasErrors());  // taken over, and no ERR lines to report back
}

TEST_F(KonstruktionsFehlerTest, ErrLinesComeFirstAndOnlyTheyGoBackToTheHandler) {
    WriteErr(ErrRecord(1, u"Profil fehlt") + ErrRecord(7, u"unbekannt"));
    W_Error held;
    held.AddTailError(u"vorher");
    Handler().ReportError(held);

    Probe probe;
    ASSERT_TRUE(probe.DoWork());
    std::vector<std::string> log = Log(*probe.GetResult());
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "error: Profil fehlt");
    // The held error and the reader's report of the unknown record, which reached the handler first.
    EXPECT_NE(log[1].find("vorher"), std::string::npos) << log[1];
    EXPECT_NE(log[1].find("unbekannter Fehlersatzart 7"), std::string::npos) << log[1];

    ASSERT_EQ(Handler().Errors().size(), 1u);
    const W_Error& reported = Handler().Errors()[0];
    ASSERT_EQ(reported.GetCount(), 1);
    EXPECT_EQ(reported.GetEntry(0).text, W_LStringW(u"Profil fehlt"));
}

TEST_F(KonstruktionsFehlerTest, BorrowedRootKeepsWhatItHeld) {
    WriteErr(ErrRecord(1, u"Profil fehlt"));
    W_ExchangeItemClass answer(u"answer");
    answer.AddValue(u"vorher", X_Int32(1));
    {
        Probe probe(&answer);
        ASSERT_TRUE(probe.DoWork());
    }
    ASSERT_EQ(answer.GetCount(), 3);
    EXPECT_EQ(Log(answer), std::vector<std::string>{"error: Profil fehlt"});
    EXPECT_TRUE(Flag(answer));
}

TEST_F(KonstruktionsFehlerTest, NullRootWritesAndTakesNothing) {
    WriteErr(ErrRecord(1, u"Profil fehlt"));
    W_Error held;
    held.AddTailError(u"vorher");
    Handler().ReportError(held);

    Probe probe(nullptr);
    EXPECT_FALSE(probe.DoWork());
    ASSERT_EQ(Handler().Errors().size(), 1u);  // still the handler's, and nothing was reported
    EXPECT_EQ(Handler().Errors()[0].GetEntry(0).text, W_LStringW(u"vorher"));
    EXPECT_TRUE(probe.GetError().IsEmpty());
}

TEST_F(KonstruktionsFehlerTest, LogThatTheHeapCouldNotGiveWritesAndTakesNothing) {
    WriteErr(ErrRecord(1, u"Profil fehlt"));
    W_Error held;
    held.AddTailError(u"vorher");
    Handler().ReportError(held);

    Probe probe;
    W_Heap::FailNextAllocations(1);
    EXPECT_FALSE(probe.DoWork());
    W_Heap::FailNextAllocations(0);
    EXPECT_EQ(probe.GetResult()->GetCount(), 0);
    // The held errors stay with the handler, and the log that could not be had is reported after them.
    ASSERT_EQ(Handler().Errors().size(), 2u);
    EXPECT_EQ(Handler().Errors()[0].GetEntry(0).text, W_LStringW(u"vorher"));
    EXPECT_NE(Handler().Errors()[1].ToText().Find(W_LStringW(u"konstruktionslog")), -1);
}

// Every allocation of an evaluation failed in turn (the heap answering null while the log is written was a
// crash): the evaluation either answers false with a report, leaves the root as it was and gives the
// handler back the errors it held, or answers true with the whole log and the flag (the ERR file's lines
// replaced by the report of their read when that found no memory).
TEST_F(KonstruktionsFehlerTest, EachFailedAllocationGivesFalseWithAReportOrTheWholeLog) {
    WriteErr(ErrRecord(1, u"Profil fehlt") + ErrRecord(2, u"Warnung"));
    int failures = 0;
    int errFileLost = 0;
    for (int skip = 0; skip < 10000; ++skip) {
        SCOPED_TRACE(skip);
        Handler().Clear();
        W_Error held;
        held.AddTailError(u"vorher");
        Handler().ReportError(held);
        W_ExchangeItemClass answer(u"answer");
        answer.AddValue(u"da", X_Int32(1));
        Probe probe(&answer);
        W_Heap::FailAllocationsAfter(skip, 1);
        const bool done = probe.DoWork();
        const bool failedAllocation = W_Heap::FailuresPending() == 0;
        W_Heap::FailNextAllocations(0);
        if (done) {
            const std::vector<std::string> log = Log(answer);
            EXPECT_TRUE(Flag(answer));
            EXPECT_EQ(answer.GetCount(), 3);
            if (log.size() == 1) {
                // The ERR file's records found no memory: its lines are left out and the report of that
                // joins the handler's errors in the log.
                EXPECT_NE(log[0].find("vorher"), std::string::npos) << log[0];
                EXPECT_NE(log[0].find("no memory for the records of file"), std::string::npos) << log[0];
                ++errFileLost;
                continue;
            }
            ASSERT_EQ(log.size(), 3u);
            EXPECT_EQ(log[0], "error: Profil fehlt");
            EXPECT_EQ(log[1], "warning: Warnung");
            EXPECT_NE(log[2].find("vorher"), std::string::npos) << log[2];
        } else {
            EXPECT_TRUE(failedAllocation);
            ASSERT_EQ(answer.GetCount(), 1);
            EXPECT_EQ(answer.GetItemByIdx(0)->GetName(), W_LStringW(u"da"));
            EXPECT_TRUE(Handler().Contains(u"vorher"));
            ++failures;
        }
        if (!failedAllocation) break;  // the evaluation made fewer allocations than were skipped
    }
    EXPECT_GT(failures, 3);  // the sequence, each entry's class and values, the flag
    EXPECT_EQ(errFileLost, 1);

    // The log's exchange form names what it lost.
    W_ErrorLog log;
    log.AddErrorText(u"Profil fehlt");
    const char16_t* lost[] = {u"the entry", u"\"kind\"", u"\"kindtext\"", u"\"text\""};
    for (int skip = 0; skip < 4; ++skip) {
        SCOPED_TRACE(skip);
        Handler().Clear();
        W_ExchangeItemSequence target(u"konstruktionslog");
        W_Heap::FailAllocationsAfter(skip, 1);
        EXPECT_FALSE(log.ToExchangeItem(&target, nullptr));
        W_Heap::FailNextAllocations(0);
        EXPECT_EQ(target.GetCount(), 0);
        EXPECT_TRUE(Handler().Contains(W_LStringW(u"W_ErrorLog - logentry: no memory for ") + lost[skip]));
    }
}

}  // namespace
