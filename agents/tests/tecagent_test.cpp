/*
 * Drives W_6erTecAgent against a fake construction module and checks what it loads from the host's
 * item, what it sends, what it takes from the answer and who owns the classes passed in. The
 * TecAgent subclass makes the inherited steps callable and supplies the mode, while the fixture
 * installs the fake, whose scripted answers and failures steer each call. A typical construction
 * test loads an item through Init, scripts an answer, calls, and then compares the call
 * parameters, the error entries and the argument the fake recorded. The fake's records and the
 * logger live longer than one call, so loops and TearDown reset them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "agents/W6erTecAgent.h"
#include "agents/tests/AgentTestSupport.h"
#include "settings/WHxCtrlLogger.h"
#include "testing/AnswerBuilder.h"
#include "testing/ItemBuilder.h"
#include "testing/RecordBuilders.h"
#include "wrl/WMisc.h"

namespace {

using hxtest::AnswerBuilder;
using hxtest::Entries;
using hxtest::FakeFailure;
using hxtest::FakeModule;
using hxtest::ItemBuilder;
using hxtest::Names;
using hxtest::NestedEntries;

// The entry Init leaves when no item was set. It is compared whole, so it has to match the agent's
// wording exactly, umlaut included.
const W_LStringW kNoParameterText = u"W_6erAgent - Keine Übergabeparameter von WexlaHX vorhanden";

// Counts its destructions, so the tests see who deletes a class handed to the agent.
class CountedClass : public W_ExchangeItemClass {
  public:
    CountedClass(const char* name, int* destroyed)
        : W_ExchangeItemClass(W_LStringW(name)), destroyed_(destroyed) {}
    ~CountedClass() override { ++*destroyed_; }

  private:
    // Borrowed from the test. The counter must outlive each instance, because the destructor
    // writes through this pointer.
    int* destroyed_;
};

// The using-declarations make the inherited members public here, so a test can run a single step
// such as CallKonstruktionFillExchangeService without the ones before it.
class TecAgent : public W_6erTecAgent {
  public:
    // The default of 1 is the mode that CallItem() satisfies; another mode may require further
    // values.
    explicit TecAgent(int mode = 1) : mode_(mode) {}
    W_LStringW ClassName() const override { return u"TecAgent"; }

    using W_6erTecAgent::CallAuswertung;
    using W_6erTecAgent::CallAuswertungFillExchangeService;
    using W_6erTecAgent::CallKonstruktion;
    using W_6erTecAgent::CallKonstruktionFillExchangeService;
    using W_6erTecAgent::CallParams;
    using W_6erTecAgent::CheckHasValidLanguageSettings;
    using W_6erTecAgent::ErfassungsParams;
    using W_6erTecAgent::GetCallParamsForErfassung;
    using W_6erTecAgent::GetParameter;
    using W_6erTecAgent::Init;
    using W_6erTecAgent::SetResult;

    // Counts the mode queries, which shows whether Init got as far as asking for the mode or
    // stopped earlier.
    int modeRequests = 0;

  protected:
    int GetAgentMode() override {
        ++modeRequests;
        return mode_;
    }

  private:
    int mode_;
};

// A call item that mode 1 reads completely.
ItemBuilder CallItem() {
    ItemBuilder item;
    item.Str("modulsektion", u"KUNSTSTOFF")
        .Blob("grunddaten", W_Archive("g", 1))
        .Str("grunddaten_kurzbez", u"GD");
    // The width of 800 differs from the 1500 in the scripted answers, so reading it back tells
    // whether an answer was taken over.
    item.Dbl("breite", 800.0).Dbl("hoehe", 900.0);
    return item;
}

class TecAgentTest : public hxtest::AgentTest {
  protected:
    void SetUp() override {
        hxtest::AgentTest::SetUp();
        Install(capture);
    }
    void TearDown() override {
        // The trace settings and the logger are reached through static functions and so outlast
        // the fixture. Left set, they would switch on step times in later tests.
        W_Trace::ClearTraceSettings();
        W_HxCtrlLogger::ReleaseInstance();
        hxtest::AgentTest::TearDown();
    }
    // Loads the agent's call parameters from `item` in mode 1.
    void Load(TecAgent& target, ItemBuilder& item) {
        // The agent keeps the pointer to the item, so `item` must live as long as `target` uses
        // it. The item has to be set before Init, which fails without one. A failed assertion here
        // leaves only this helper, not the calling test.
        target.SetParameter(item.Get());
        ASSERT_TRUE(target.Init()) << target.GetError().ToText().ToUtf8();
    }
    // The construction module's answer: a complete capture answer with "return" and "call_return".
    void ScriptKonstruktion(const W_LStringW& service, AnswerBuilder& answer, bool callReturn = true) {
        // Both flags are written into the caller's builder, but the module gets a copy of its
        // class, so later changes to the builder do not reach the scripted answer.
        answer.Bool("return", true).Bool("call_return", callReturn);
        capture.SetAnswer(service, std::unique_ptr<W_ExchangeItemClass>(answer.Get()->CreateClassCopy()));
    }

    FakeModule capture{"capturemod"};
    ItemBuilder item = CallItem();
    // Declared after `item` and therefore destroyed before it, since the agent holds a pointer to
    // that item once Load has run.
    TecAgent agent;
};

// ---------------------------------------------------------------------------------------------------------
// Construction, copy, Init

TEST_F(TecAgentTest, CopyTakesTheCallDataButNoneOfTheAgentsState) {
    // The source is in this mode while the copy below is not, which shows that the copy gets a new
    // error object and not the source's settings.
    EXPECT_TRUE(agent.GetError().IsSammelModus());
    EXPECT_TRUE(agent.CheckHasValidLanguageSettings());
    item.Bool("visible", false);
    Load(agent, item);
    agent.ErfassungsParams().SetTextPosition(u"P7");
    agent.GetError().AddTailError(u"kept", 1);
    agent.SetResult(new W_ExchangeItemClass(u"result"));

    TecAgent copy(agent);
    EXPECT_EQ(copy.CallParams().GetMatArt(), W_LStringW(u"KUNSTSTOFF"));
    EXPECT_FALSE(copy.CallParams().GetVisible());
    EXPECT_EQ(copy.ErfassungsParams().GetTextPosition(), W_LStringW(u"P7"));
    EXPECT_TRUE(copy.GetError().IsEmpty());
    EXPECT_FALSE(copy.GetError().IsSammelModus());
    EXPECT_EQ(copy.GetParameter(), nullptr);
    EXPECT_EQ(copy.GetResult(), nullptr);

    TecAgent target;
    ItemBuilder other = CallItem();
    // Starts with a different material, so KUNSTSTOFF after the assignment can come only from the
    // source.
    other.Str("modulsektion", u"HOLZ");
    Load(target, other);
    target.GetError().AddTailError(u"target's", 2);
    target = agent;
    EXPECT_EQ(target.CallParams().GetMatArt(), W_LStringW(u"KUNSTSTOFF"));
    EXPECT_EQ(target.ErfassungsParams().GetTextPosition(), W_LStringW(u"P7"));
    // Assignment replaces the call and capture parameters only. The target keeps its own error
    // entries and its own item pointer, so afterwards its parameters no longer mirror the item it
    // points to: KUNSTSTOFF against the item's HOLZ.
    EXPECT_EQ(Entries(target.GetError()), Names{u"target's"});
    EXPECT_EQ(target.GetParameter(), other.Get());
    EXPECT_EQ(target.GetResult(), nullptr);
    agent.ResetResult();
}

TEST_F(TecAgentTest, InitRecreatesTheTemporaryFolderAndLoadsInTheAgentsMode) {
    // A leftover file makes the clearing visible: it must be gone after Init, while the "ang"
    // subfolder must exist.
    const std::filesystem::path stale = env.TempDir() / "stale.tmp";
    std::ofstream(stale) << "x";
    ASSERT_TRUE(std::filesystem::exists(stale));

    // Even without an item the folder is renewed, so that step comes before the check for the
    // item.
    TecAgent noItem;
    EXPECT_FALSE(noItem.Init());
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::is_directory(env.TempDir() / "ang"));
    ASSERT_EQ(noItem.GetError().GetCount(), 1);
    EXPECT_EQ(noItem.GetError().GetEntry(0).kind, W_ErrorEntry::Kind::Text);
    EXPECT_EQ(noItem.GetError().GetEntry(0).text, kNoParameterText);
    EXPECT_EQ(noItem.GetError().GetEntry(0).number, 0);
    // The missing item ends Init before the mode is asked for.
    EXPECT_EQ(noItem.modeRequests, 0);

    TecAgent mode17(17);  // mode 17 requires "modulname"
    mode17.SetParameter(item.Get());
    EXPECT_FALSE(mode17.Init());
    EXPECT_EQ(mode17.modeRequests, 1);
    EXPECT_EQ(hxtest::CountMissing(mode17.GetError(), u"modulname"), 1);
    EXPECT_TRUE(env.Handler().Errors().empty());  // collected, not reported

    // The same item that was incomplete for mode 17 is enough for mode 1.
    Load(agent, item);
    EXPECT_EQ(agent.modeRequests, 1);
    EXPECT_EQ(agent.CallParams().GetBreite().Get(), 800.0);
}

TEST_F(TecAgentTest, StepTimesOnlyWithTheSwitchAtOneAndALogger) {
    struct Case {
        int traceSwitch;
        bool logger;
        bool withItem;
        Names steps;
    };
    // Without an item Init ends after the folder step, so only the first of the two time lines
    // appears. A switch of 2 gives no lines, so it does not count as on merely because it is not
    // zero.
    const Case cases[] = {
        {1, true, true, {u"hxctrl_W_6erTecAgent_Init_InitTempPath", u"hxctrl_W_6erTecAgent_Init_Load"}},
        {1, true, false, {u"hxctrl_W_6erTecAgent_Init_InitTempPath"}},
        {2, true, true, {}},
        {0, true, true, {}},
        {1, false, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.traceSwitch << " " << c.logger << " " << c.withItem);
        W_Trace::SetTraceSetting("HXCTRL_TIMELOG", c.traceSwitch);
        // Drops the logger of the previous round. Otherwise its lines would be counted again, and
        // the row without a logger would still find one.
        W_HxCtrlLogger::ReleaseInstance();
        if (c.logger) {
            ASSERT_TRUE(W_HxCtrlLogger::InitInstance("run"));
        }
        ItemBuilder callItem = CallItem();
        TecAgent fresh;
        if (c.withItem) fresh.SetParameter(callItem.Get());
        // Whether Init succeeds depends on the item alone; the switch and the logger must not
        // change the outcome.
        EXPECT_EQ(fresh.Init(), c.withItem);

        W_HxCtrlLogger* logger = W_HxCtrlLogger::GetInstance();
        const Names steps = logger != nullptr ? logger->GetTimeLines() : Names();
        ASSERT_EQ(steps.size(), c.steps.size());
        // Names are matched by position, so the order of the steps is checked too, but only as
        // part of the line, whose remaining text is left open.
        for (size_t i = 0; i < steps.size(); ++i)
            EXPECT_NE(steps[i].Find(c.steps[i]), -1) << steps[i].ToUtf8();
    }
}

// A plain TEST, because this case needs an environment in which no settings instance exists. Init
// lets the exception through to its caller, unlike the service calls, which turn exceptions into
// error entries and a null answer.
TEST(TecAgentWithoutSettings, InitThrowsTheSettingsException) {
    hxtest::Environment env;
    ASSERT_FALSE(W_V6Settings::HasInstance());
    ItemBuilder item = CallItem();
    TecAgent agent;
    agent.SetParameter(item.Get());
    EXPECT_THROW(agent.Init(), W_InfoException);
}

// ---------------------------------------------------------------------------------------------------------
// The construction call

TEST_F(TecAgentTest, ServiceNameFollowsTheVisibleFlagAndServiceDataHoldsGlobalThenTheExtraClass) {
    for (bool visible : {true, false}) {
        SCOPED_TRACE(visible);
        ItemBuilder callItem = CallItem();
        callItem.Bool("visible", visible);
        TecAgent fresh;
        Load(fresh, callItem);
        const W_LStringW service = visible ? u"GetKonstruktion" : u"GetKonstruktionBatch";
        AnswerBuilder answer;
        ScriptKonstruktion(service, answer);

        std::unique_ptr<W_ExchangeItemClass> extra = std::make_unique<W_ExchangeItemClass>(u"extra");
        extra->AddItem(new W_ExchangeValue("e", X_Int32(3)));
        // Both flags start at the opposite of the expected value, so the checks pass only if the
        // call wrote them.
        bool ok = false, aborted = true;
        std::unique_ptr<W_ExchangeItemClass> result = fresh.CallKonstruktion(ok, extra, aborted);
        ASSERT_NE(result, nullptr) << fresh.GetError().ToText().ToUtf8();
        EXPECT_TRUE(ok);
        EXPECT_FALSE(aborted);
        // The call took the extra class over and left the caller's pointer empty.
        EXPECT_EQ(extra, nullptr);

        ASSERT_EQ(capture.CalledServices(), Names{service});
        const W_ExchangeItemClass& sent = *capture.LastCall()->argument;
        EXPECT_EQ(sent.GetName(), W_LStringW(u"service_data"));
        // The position counts here: "global" is written first and the extra class is appended
        // behind it.
        ASSERT_EQ(sent.GetCount(), 2);
        EXPECT_EQ(sent.GetItemByIdx(0)->GetName(), W_LStringW(u"global"));
        EXPECT_EQ(sent.GetItemByIdx(1)->GetName(), W_LStringW(u"extra"));
        EXPECT_EQ(sent.GetItemClass(u"extra")->GetItemValue(u"e")->GetInt32Value(), 3);
        EXPECT_EQ(sent.GetItemClass(u"global")->GetItemValue(u"materialart")->GetStringValue(),
                  W_LStringW(u"K"));
        // The fake keeps its recorded calls across rounds. Without this the second round would
        // find two service names instead of one.
        capture.ClearCalls();
    }
}

TEST_F(TecAgentTest, AnswersOfTheConstructionModule) {
    struct Case {
        const char* name;
        bool fullAccess;
        FakeFailure failure;
        bool callReturn;
        bool withCallReturn;
        int konstrstatus;
        // `ok` tells whether the call worked, not whether there is a result: an abort and a
        // read-only call both give ok with a null answer. `aborted` separates those two.
        bool answered, ok, aborted;
        bool taken;  // the answer's width reached the call parameters
        Names errors;
    };
    // The agent's own entry comes first, followed by the error of the failed module call as a
    // nested one.
    const Names serviceAccess{u"HXCTRL_ERR_SERVICE_ACCESS/konstruktion", u"nested"};
    // Status 5 is accepted and 6 is rejected, which fixes the upper end of the range. Status 6
    // fails only when the answer is read, after the module call itself went through, so `aborted`
    // is already false and no service access entry appears.
    const Case cases[] = {
        {"taken back", true, FakeFailure::None, true, true, 0, true, true, false, true, {}},
        {"status 5 is taken back", true, FakeFailure::None, true, true, 5, true, true, false, true, {}},
        {"call_return false", true, FakeFailure::None, false, true, 0, false, true, true, false, {}},
        {"read only", false, FakeFailure::None, true, true, 0, false, true, false, false, {}},
        {"read only and aborted", false, FakeFailure::None, false, true, 0, false, true, true, false, {}},
        {"status 1", true, FakeFailure::None, true, true, 1, false, true, true, false, {}},
        {"no call_return", true, FakeFailure::None, true, false, 0, false, false, true, false, serviceAccess},
        {"return false", true, FakeFailure::ReturnFalse, true, true, 0, false, false, true, false,
         serviceAccess},
        {"no answer", true, FakeFailure::NoAnswer, true, true, 0, false, false, true, false, serviceAccess},
        {"status out of range",
         true,
         FakeFailure::None,
         true,
         true,
         6,
         false,
         false,
         false,
         false,
         {u"Bereichsüberschreitung: /konstrstatus"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ItemBuilder callItem = CallItem();
        callItem.Bool("access", c.fullAccess);
        TecAgent fresh;
        Load(fresh, callItem);
        AnswerBuilder answer;
        answer.Int("konstrstatus", c.konstrstatus).Dbl("breite", 1500.0);
        ScriptKonstruktion(u"GetKonstruktion", answer, c.callReturn);
        // ScriptKonstruktion adds "call_return" on every use, so a row without it has to remove it
        // from the answer the fake now holds.
        if (!c.withCallReturn) capture.Answer(u"GetKonstruktion").RemoveItem(u"call_return");
        capture.SetFailure(u"GetKonstruktion", c.failure);

        int destroyed = 0;
        std::unique_ptr<W_ExchangeItemClass> extra = std::make_unique<CountedClass>("extra", &destroyed);
        // In the rows with service access errors the expected `aborted` is this start value, not
        // something the module answered.
        bool ok = !c.ok, aborted = true;  // a failed call leaves the caller's flag
        std::unique_ptr<W_ExchangeItemClass> result = fresh.CallKonstruktion(ok, extra, aborted);
        EXPECT_EQ(result != nullptr, c.answered);
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(aborted, c.aborted);
        EXPECT_EQ(extra, nullptr);
        // Once the call has gone out, the extra class is consumed exactly once whatever the
        // outcome, including the failures.
        EXPECT_EQ(destroyed, 1);
        EXPECT_EQ(fresh.CallParams().GetBreite().Get(), c.taken ? 1500.0 : 800.0);
        EXPECT_EQ(Entries(fresh.GetError()), c.errors) << fresh.GetError().ToText().ToUtf8();
        // The reason for the refused answer is not a top-level entry; it sits inside the nested
        // error at index 1.
        if (!c.withCallReturn) {
            EXPECT_EQ(NestedEntries(fresh.GetError(), 1), Names{u"WAF_ERR_MISSING_XVALUE/call_return"});
        }
        capture.SetFailure(u"GetKonstruktion", FakeFailure::None);
    }
}

TEST_F(TecAgentTest, ExtraClassStaysTheCallersWhenGlobalCannotBeWritten) {
    item.Str("modulsektion", u"STAHL");  // no material letter for the capture module
    Load(agent, item);
    int destroyed = 0;
    std::unique_ptr<W_ExchangeItemClass> extra = std::make_unique<CountedClass>("extra", &destroyed);
    // Remembers the address, so the test can tell that the caller still holds the very same object
    // and not a replacement.
    W_ExchangeItemClass* handed = extra.get();
    bool ok = true, aborted = false;
    EXPECT_EQ(agent.CallKonstruktion(ok, extra, aborted), nullptr);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(aborted);
    // Ownership passes only after "global" has been written. A failure before that point leaves
    // the class with the caller, who must still release it.
    EXPECT_EQ(extra.get(), handed);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(capture.CallCount(), 0);
    EXPECT_EQ(hxtest::CountMissing(agent.GetError(), u"materialart"), 1);

    std::unique_ptr<W_ExchangeItemClass> none;  // without an extra class the same failure
    EXPECT_EQ(agent.CallKonstruktion(ok, none, aborted), nullptr);
    EXPECT_FALSE(ok);
}

TEST_F(TecAgentTest, StatusOneTakesOnlyTheErrorList) {
    Load(agent, item);
    // Read beforehand and not assumed, so the comparison below holds whatever version the
    // parameters start with.
    const int kdBefore = agent.CallParams().GetTechnikVersionInfo().GetSatzVersion(u"kd_satz_version");
    AnswerBuilder answer;
    // Status 1 comes with values that a normal answer would hand on: width, record version and
    // shutter flag. Each must be ignored, and only the message flag may have an effect.
    answer.Int("konstrstatus", 1)
        .Dbl("breite", 1500.0)
        .Int("kd_satz_version", 42)
        .Bool("rollladenkennung", true)
        .Bool("fehlermeldungen", true);
    ScriptKonstruktion(u"GetKonstruktion", answer);
    // The answer only flags that there are messages; their text comes from this file. The stream
    // is a temporary that closes at the end of the statement, so the record is on disk before the
    // call starts.
    std::ofstream(Settings().GetTempERRFileName().ToUtf8(), std::ios::binary)
        << hxtest::ErrRecord(1, u"Profil fehlt");
    bool ok = false, aborted = false;
    std::unique_ptr<W_ExchangeItemClass> none;
    // A null answer together with ok and aborted means the construction was broken off, not that
    // the call failed.
    EXPECT_EQ(agent.CallKonstruktion(ok, none, aborted), nullptr);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(aborted);
    EXPECT_EQ(agent.CallParams().GetBreite().Get(), 800.0);
    EXPECT_EQ(agent.CallParams().GetTechnikVersionInfo().GetSatzVersion(u"kd_satz_version"), kdBefore);
    EXPECT_FALSE(agent.CallParams().IsRollladenfaehig());
    // The abort is still recorded in the capture parameters, although the answer's data are
    // dropped.
    EXPECT_EQ(agent.ErfassungsParams().GetKonstruktionsStatus(),
              W_V6ErfassungsParamsFrom::aKonstrStatus_Abgebrochen);
    // The capture module's messages, appended as one error.
    EXPECT_EQ(Entries(agent.GetError()), Names{u"nested"});
    EXPECT_EQ(NestedEntries(agent.GetError(), 0), Names{u"Profil fehlt"});
}

TEST_F(TecAgentTest, CaughtExceptionsAreReportedWithTheirLineAndGiveNull) {
    // The four texts differ, so each row proves that its own catch branch ran: info exception or
    // any other, construction or evaluation. They are compared whole and must change together with
    // the agent's texts.
    const struct {
        FakeFailure failure;
        const char16_t* service;
        bool konstruktion;
        const char16_t* line;
    } cases[] = {
        {FakeFailure::ThrowInfoException, u"GetKonstruktion", true, u"caught in W6erTecAgent line 257"},
        {FakeFailure::ThrowOther, u"GetKonstruktion", true, u"caught in W6erTecAgent line 264"},
        {FakeFailure::ThrowInfoException, u"DoAuswertung", false, u"caught in W6erTecAgent line 321"},
        {FakeFailure::ThrowOther, u"DoAuswertung", false, u"caught in W6erTecAgent line 328"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(W_LStringW(c.line).ToUtf8());
        capture.SetFailure(c.service, c.failure);
        // No Load is needed, because these two methods get their service name and arguments
        // ready-made.
        TecAgent fresh;
        W_ExchangeItemClass arguments(u"service_data");
        bool aborted = true;
        std::unique_ptr<W_ExchangeItemClass> answer;
        EXPECT_NO_THROW(
            answer = c.konstruktion ? fresh.CallKonstruktionFillExchangeService(c.service, arguments, aborted)
                                    : fresh.CallAuswertungFillExchangeService(c.service, arguments, aborted));
        EXPECT_EQ(answer, nullptr);
        EXPECT_EQ(aborted, c.konstruktion);  // only the evaluation call clears the flag
        const W_LStringW section = c.konstruktion ? u"konstruktion" : u"auswertung";
        EXPECT_EQ(Entries(fresh.GetError()), (Names{u"HXCTRL_ERR_SERVICE_ACCESS/" + section, u"nested"}));
        Names local = NestedEntries(fresh.GetError(), 1);
        // Guards the back() below, which is undefined on an empty list.
        ASSERT_FALSE(local.empty());
        // The agent's catch text is the last nested entry; anything the module call reported
        // stands before it.
        EXPECT_EQ(local.back().ToUtf8(), W_LStringW(c.line).ToUtf8());
        capture.SetFailure(c.service, FakeFailure::None);
    }
}

// ---------------------------------------------------------------------------------------------------------
// The evaluation call

TEST_F(TecAgentTest, EvaluationSendsOnlyTheTwoClassesAndDeletesThem) {
    // A false "call_return" makes a construction call give null and set `aborted`; here it must do
    // neither.
    capture.Answer(u"DoAuswertung").AddItem(new W_ExchangeValue("call_return", X_Bool(false)));
    int destroyed = 0;
    bool aborted = true;
    // The agent has not been loaded, so the evaluation call works without call parameters from an
    // item.
    std::unique_ptr<W_ExchangeItemClass> answer =
        agent.CallAuswertung(std::make_unique<CountedClass>("first", &destroyed),
                             std::make_unique<CountedClass>("second", &destroyed), aborted, true);
    ASSERT_NE(answer, nullptr);  // "call_return" is not looked at
    EXPECT_FALSE(aborted);
    // Both classes are gone when the call returns, yet the recorded argument can still be read
    // below, so the fake holds copies of its own.
    EXPECT_EQ(destroyed, 2);
    const W_ExchangeItemClass& sent = *capture.LastCall(u"DoAuswertung")->argument;
    EXPECT_EQ(sent.GetName(), W_LStringW(u"service_data"));
    ASSERT_EQ(sent.GetCount(), 2);
    // The second argument is placed ahead of the first, so the order in the service data is the
    // reverse of the parameter order.
    EXPECT_EQ(sent.GetItemByIdx(0)->GetName(), W_LStringW(u"second"));
    EXPECT_EQ(sent.GetItemByIdx(1)->GetName(), W_LStringW(u"first"));

    aborted = true;
    // The last argument picks the service: true gives DoAuswertung, false DoArtikelAuswertung.
    // Null classes are allowed and add nothing, which leaves a bare "service_data".
    EXPECT_NE(agent.CallAuswertung(nullptr, nullptr, aborted, false), nullptr);
    EXPECT_FALSE(aborted);
    EXPECT_EQ(capture.LastCall()->service, W_LStringW(u"DoArtikelAuswertung"));
    EXPECT_TRUE(capture.LastCall()->argument->Equals(W_ExchangeItemClass(u"service_data")));
    EXPECT_TRUE(agent.GetError().IsEmpty());
}

TEST_F(TecAgentTest, FailedEvaluationGivesNullAndStillDeletesTheClasses) {
    capture.SetFailure(u"DoArtikelAuswertung", FakeFailure::ReturnFalse);
    int destroyed = 0;
    bool aborted = true;
    EXPECT_EQ(
        agent.CallAuswertung(std::make_unique<CountedClass>("first", &destroyed), nullptr, aborted, false),
        nullptr);
    // The flag is cleared even though the call fails, whereas a failed construction call leaves it
    // as the caller set it.
    EXPECT_FALSE(aborted);
    // The class was moved into the call, so the failure path has to release it as well; the caller
    // has no pointer left to do so.
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(Entries(agent.GetError()), (Names{u"HXCTRL_ERR_SERVICE_ACCESS/auswertung", u"nested"}));
}

}  // namespace
