/*
 * Runs two agents against fake modules that record each request and give back prepared answers or
 * failures. A test sets up the service's answer first, then calls the agent, and then compares the
 * returned flag, the output arguments, the agent's error entries and the argument the module
 * received. Within a fixture the agent is shared by all calls of one test, so its error entries
 * add up; tests that compare errors case by case build a new agent inside their loop. Outputs are
 * often preset to a value opposite to the expected one, so that a check can tell "written" from
 * "left alone".
 */
#include <gtest/gtest.h>

#include <memory>

#include "agents/WGrunddatenAgentBase.h"
#include "agents/WKonstruktionsBezugAgent.h"
#include "agents/tests/AgentTestSupport.h"
#include "callparams/WWexlaHXHxCtrlErfParameter.h"
#include "testing/ItemBuilder.h"

namespace {

using hxtest::Entries;
using hxtest::FakeFailure;
using hxtest::FakeModule;
using hxtest::ItemBuilder;
using hxtest::Names;
using hxtest::NestedEntries;
using Blob = W_RefBasis_SC<W_Archive>;

// The length is counted up to the terminating zero and leaves it out: "g6" becomes an archive of 2
// bytes. A literal with a zero inside would be cut there.
Blob MakeBlob(const char* bytes) {
    return Blob(new W_Archive(bytes, std::char_traits<char>::length(bytes)));
}

// Gives a null reference its own text, so a failed check can tell it from an empty blob, and the
// dereference below is not reached with null. The size comes from the archive because its bytes
// need not end in a zero.
std::string BytesOf(const Blob& blob) {
    if (blob.IsNull()) return "<null>";
    return std::string(reinterpret_cast<const char*>(blob->pBuffer()), blob->Bufsize());
}

// Opens members of the base class to the tests: the using declarations repeat them in the public
// part. It adds no state or behaviour, so what the tests see is what the base class does.
class GrunddatenAgent : public W_GrunddatenAgentBase {
  public:
    using W_GrunddatenAgentBase::W_GrunddatenAgentBase;
    // Has to be declared: inherited constructors do not include the default one, and the
    // user-written copy constructor below stops the compiler from supplying it.
    GrunddatenAgent() = default;
    // Passes the source to the base class, whose copy starts fresh: no module section, access
    // true, no workspace and no errors, whatever the source held.
    GrunddatenAgent(const GrunddatenAgent& other) : W_GrunddatenAgentBase(other) {}
    // Leaves the work to the base class. The module section of the source is not taken over, as
    // the copy test checks with a "HOLZ" source and an empty target.
    GrunddatenAgent& operator=(const GrunddatenAgent& other) {
        W_GrunddatenAgentBase::operator=(other);
        return *this;
    }
    using W_GrunddatenAgentBase::CallFillExchangeService;
    using W_GrunddatenAgentBase::GetAccess;
    using W_GrunddatenAgentBase::GetModulSektion;
    using W_GrunddatenAgentBase::GetWorkSpace;
};

// Holds the modules, the call parameters and an agent for the conversion tests. Members are
// destroyed in reverse order, so the agent goes before the fake modules it talks to.
class GrunddatenAgentTest : public hxtest::AgentTest {
  protected:
    // Installs the base data module alone. The standard administration stays detached until a test
    // wants it to answer, which makes "not fetched" a state that can be tested.
    void SetUp() override {
        hxtest::AgentTest::SetUp();
        Install(basedata);
    }
    // Call parameters read from a call item with base data "gd" and the follow-up flag.
    void LoadParams(bool folgePos) {
        ItemBuilder item;
        item.Str("modulsektion", u"KUNSTSTOFF")
            .Blob("grunddaten", W_Archive("gd", 2))
            .Str("grunddaten_kurzbez", u"GD");
        item.Bool("isfolgepos", folgePos);
        W_Error error;
        // A failed ASSERT leaves just this helper, not the calling test, which would then go on
        // with parameters that were not loaded.
        ASSERT_TRUE(params.Load(1, item.Get(), error)) << error.ToText().ToUtf8();
    }
    // The answer of "$Convert_to_v6" or another conversion, with "call_return" true.
    W_ExchangeItemClass& Answer(const char* service) {
        // Returned by reference, so the caller can go on adding values to the reply the module
        // will give.
        W_ExchangeItemClass& answer = basedata.Answer(service);
        answer.SetItem(new W_ExchangeValue("call_return", X_Bool(true)));
        return answer;
    }

    FakeModule basedata{"basedata32"};
    FakeModule stdvw{"taviacs32"};
    W_WexlaHXHxCtrlErfParameter params;
    // Both values differ from those of a fresh agent (access true, empty section), so a request
    // that carried defaults instead of the agent's settings would be noticed.
    GrunddatenAgent agent{false, u"HOLZ", nullptr};
};

// Checks the constructors through what the module receives rather than through the accessors, so
// it also covers the way the settings get into the request.
TEST_F(GrunddatenAgentTest, ConstructorsSetAccessAndModuleSection) {
    GrunddatenAgent full(u"ALU", nullptr);
    GrunddatenAgent plain(nullptr);
    EXPECT_EQ(agent.ClassName(), W_LStringW(u"W_GrunddatenAgentBase"));
    EXPECT_EQ(agent.LowerClassName(), W_LStringW(u"w_grunddatenagentbase"));
    EXPECT_EQ(W_GrunddatenAgentBase::StaticClassString(), W_LStringW(u"W_GrunddatenAgentBase"));

    Blob out;
    bool aborted = false;
    // Has no "xgrunddaten", so the conversions below fail. That does not matter here: their
    // results are ignored and the recorded requests are what is checked.
    Answer("$Convert_to_v6x").AddItem(new W_ExchangeValue("grunddaten", X_Blob(MakeBlob("g"))));
    // The order of this list gives the indexes below: 0 is the fixture's agent (HOLZ, access
    // false), 1 the one with a section (ALU, access true), 2 the one without (empty section,
    // access true).
    for (GrunddatenAgent* a : {&agent, &full, &plain})
        a->ConvertGrunddatenToExtended6erFormat(MakeBlob("x"), out, aborted);
    ASSERT_EQ(basedata.CallCount(), 3);
    // Gives a plain pointer into the recorded call, which keeps ownership, so it must not be used
    // after the calls are cleared.
    const auto sent = [this](int i) { return basedata.Calls()[i].argument.get(); };
    EXPECT_EQ(sent(0)->GetItemValue("modulsektion")->GetStringValue(), W_LStringW(u"HOLZ"));
    EXPECT_FALSE(sent(0)->GetItemValue("access")->GetBoolValue());
    EXPECT_EQ(sent(1)->GetItemValue("modulsektion")->GetStringValue(), W_LStringW(u"ALU"));
    EXPECT_TRUE(sent(1)->GetItemValue("access")->GetBoolValue());
    EXPECT_EQ(sent(2)->GetItemValue("modulsektion")->GetStringValue(), W_LStringW());
    EXPECT_TRUE(sent(2)->GetItemValue("access")->GetBoolValue());
}

TEST_F(GrunddatenAgentTest, CopiesAndDefaultAgentsAreFresh) {
    // Needs no content because the test compares its address and nothing else. It stands before
    // the agents so that it outlives them.
    class Space : public IWorkSpace {
    } space;
    GrunddatenAgent source(false, u"HOLZ", &space);
    // Gives the source an error, so that the empty error lists below show that copying does not
    // carry errors over.
    source.GetError().AddTailError(u"source's", 1);
    GrunddatenAgent copy(source);
    GrunddatenAgent plain;
    for (const GrunddatenAgent* fresh : {&copy, &plain}) {
        EXPECT_TRUE(fresh->GetModulSektion().IsEmpty());
        EXPECT_TRUE(fresh->GetAccess());
        EXPECT_EQ(fresh->GetWorkSpace(), nullptr);
        EXPECT_TRUE(fresh->GetError().IsEmpty());
    }
    // Assignment behaves like copying here: the target keeps an empty section although the source
    // has "HOLZ", and the source keeps its workspace.
    plain = source;
    EXPECT_TRUE(plain.GetModulSektion().IsEmpty());
    EXPECT_EQ(source.GetWorkSpace(), &space);
}

TEST_F(GrunddatenAgentTest, To6erFormatSendsItsServiceDataInOrder) {
    LoadParams(true);
    struct Case {
        const char* name;
        int switchState;  // -1 no answer from the standard administration, else the switch's value
        // The number expected in "laengenberech_sprossen". A switch that cannot be fetched is sent
        // as 0, the same as one that is off; 1 is sent when it is on.
        int sent;
    };
    const Case cases[] = {{"not fetched", -1, 0}, {"on", 1, 1}, {"off", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The settings are a shared instance, so they are released and set up anew for each case;
        // otherwise a switch value from one case could reach the next.
        W_V6Settings::ReleaseInstance();
        W_Error setup;
        ASSERT_TRUE(W_V6Settings::InitInstance(setup));
        // Takes away the module attached in the case before. With -1 it stays away, so the request
        // has to be built without an answer for the switch.
        stdvw.Uninstall();
        if (c.switchState >= 0) {
            ASSERT_TRUE(stdvw.AttachToBus());
            auto* system = stdvw.Answer("$get_grunddaten_system")
                               .AddItem(std::make_unique<W_ExchangeItemClass>("cla_grunddaten_system"));
            system->AddItem(
                new W_ExchangeValue("bov_laengenberechnung_sprossen", X_Bool(c.switchState == 1)));
        }
        // Drops the calls of earlier cases, since the list of called services is compared as a
        // whole and must hold one name.
        basedata.ClearCalls();
        // The base data is the one value this conversion cannot do without, so an answer with
        // nothing else but "call_return" is enough for success.
        Answer("$Convert_to_v6").SetItem(new W_ExchangeValue("grunddaten", X_Blob(MakeBlob("g6"))));
        Blob grunddaten, beschlag;
        // Starts as true so that the check for false proves that the conversion writes the flag.
        bool aborted = true, kantel = false;
        ASSERT_TRUE(agent.ConvertGrunddatenTo6erFormat(params, grunddaten, beschlag, aborted, kantel))
            << agent.GetError().ToText().ToUtf8();
        EXPECT_FALSE(aborted);

        // Brings together three sources: section and access from the agent, base data and
        // follow-up flag from the loaded parameters, and the bar length switch from the settings.
        W_ExchangeItemClass expected("service_data");
        expected.AddItem(new W_ExchangeValue("modulsektion", X_String(u"HOLZ")));
        expected.AddItem(new W_ExchangeValue("grunddaten", X_Blob(MakeBlob("gd"))));
        expected.AddItem(new W_ExchangeValue("access", X_Bool(false)));
        expected.AddItem(new W_ExchangeValue("laengenberech_sprossen", X_Int32(c.sent)));
        expected.AddItem(new W_ExchangeValue("isfolgepos", X_Bool(true)));
        ASSERT_EQ(basedata.CalledServices(), Names{u"$Convert_to_v6"});
        EXPECT_TRUE(basedata.LastCall()->argument->Equals(expected));
    }
}

TEST_F(GrunddatenAgentTest, To6erFormatTakesTheAnswersValues) {
    LoadParams(false);
    W_ExchangeItemClass& answer = Answer("$Convert_to_v6");
    answer.AddItem(new W_ExchangeValue("grunddaten", X_Blob(MakeBlob("g6"))));
    answer.AddItem(new W_ExchangeValue("beschlagdaten", X_Blob(MakeBlob("b6"))));
    answer.AddItem(new W_ExchangeValue("kantelkalkulation", X_Bool(true)));
    auto* merkmale = answer.AddItem(std::make_unique<W_ExchangeItemSequence>("tec_merkmale"));
    merkmale->AddItem(new W_ExchangeValue("m", X_String(u"1")));

    Blob grunddaten, beschlag;
    bool aborted = false, kantel = false;
    ASSERT_TRUE(agent.ConvertGrunddatenTo6erFormat(params, grunddaten, beschlag, aborted, kantel));
    EXPECT_EQ(BytesOf(grunddaten), "g6");
    EXPECT_EQ(BytesOf(beschlag), "b6");
    EXPECT_TRUE(kantel);
    ASSERT_NE(params.GetTechnischeMerkmaleSeq(), nullptr);
    EXPECT_EQ(params.GetTechnischeMerkmaleSeq()->GetCount(), 1);
    // Without a parent the sequence no longer hangs on the answer, so it can stay in the
    // parameters after the answer is gone.
    EXPECT_EQ(params.GetTechnischeMerkmaleSeq()->GetParent(), nullptr);  // taken out of the answer
    EXPECT_TRUE(agent.GetError().IsEmpty());

    // Without the optional values (and with a "tec_merkmale" that is no sequence) the outputs and the
    // technical features stay as they were.
    W_ExchangeItemClass& plain = Answer("$Convert_to_v6");
    // Also removes the flag that Answer has just set, which is why "call_return" is added again.
    plain.RemoveAll();
    plain.AddItem(new W_ExchangeValue("call_return", X_Bool(true)));
    plain.AddItem(new W_ExchangeValue("grunddaten", X_Blob(MakeBlob("g7"))));
    // A value of blob type without content counts as absent: the fittings keep "b6" from the first
    // conversion instead of becoming null.
    plain.AddItem(new W_ExchangeValue("beschlagdaten", X_TYPE_BLOB));
    plain.AddItem(new W_ExchangeValue("tec_merkmale", X_String(u"none")));
    // Kept to compare addresses: the parameters must still hold the very same sequence, not an
    // equal one.
    const W_ExchangeItemSequence* before = params.GetTechnischeMerkmaleSeq();
    ASSERT_TRUE(agent.ConvertGrunddatenTo6erFormat(params, grunddaten, beschlag, aborted, kantel));
    EXPECT_EQ(BytesOf(grunddaten), "g7");
    EXPECT_EQ(BytesOf(beschlag), "b6");
    // Still true from the first conversion, as this answer has no "kantelkalkulation" and the
    // agent does not reset the output.
    EXPECT_TRUE(kantel);
    EXPECT_EQ(params.GetTechnischeMerkmaleSeq(), before);
    // The value of the wrong kind has been covered; this covers the case where no item of that
    // name exists.
    plain.RemoveItem(u"tec_merkmale");
    ASSERT_TRUE(agent.ConvertGrunddatenTo6erFormat(params, grunddaten, beschlag, aborted, kantel));
    EXPECT_EQ(params.GetTechnischeMerkmaleSeq(), before);
    EXPECT_EQ(params.GetTechnischeMerkmaleSeq()->GetCount(), 1);
}

// The answer offers the optional values but not the required one. None of them may come out, so
// the check for "grunddaten" has to run before the first output or the parameters are written.
TEST_F(GrunddatenAgentTest, To6erFormatWithoutGrunddatenFailsAndLeavesTheOutputs) {
    LoadParams(false);
    W_ExchangeItemClass& answer = Answer("$Convert_to_v6");
    answer.AddItem(new W_ExchangeValue("beschlagdaten", X_Blob(MakeBlob("b6"))));
    answer.AddItem(new W_ExchangeValue("kantelkalkulation", X_Bool(true)));
    answer.AddItem(std::make_unique<W_ExchangeItemSequence>("tec_merkmale"));
    Blob grunddaten = MakeBlob("old"), beschlag = MakeBlob("oldb");
    bool aborted = true, kantel = false;
    EXPECT_FALSE(agent.ConvertGrunddatenTo6erFormat(params, grunddaten, beschlag, aborted, kantel));
    EXPECT_EQ(Entries(agent.GetError()), Names{u"WAF_ERR_MISSING_XVALUE/grunddaten"});
    EXPECT_EQ(BytesOf(grunddaten), "old");
    EXPECT_EQ(BytesOf(beschlag), "oldb");
    EXPECT_FALSE(kantel);
    // Missing data is a failure, not an abort: "call_return" is true, so the flag goes from true
    // to false although the method returns false.
    EXPECT_FALSE(aborted);
    EXPECT_EQ(params.GetTechnischeMerkmaleSeq(), nullptr);
}

// An abort is reported by "call_return" false. The conversion then returns true with no error
// entry, so a caller has to look at the aborted flag before using the outputs.
TEST_F(GrunddatenAgentTest, AbortedConversionsSucceedWithoutTouchingTheOutputs) {
    LoadParams(false);
    // Both answers carry a full set of new values, so unchanged outputs show that the values were
    // ignored and not just missing.
    for (const char* service : {"$Convert_to_v6", "$Convert_to_v6x"}) {
        W_ExchangeItemClass& answer = Answer(service);
        answer.SetItem(new W_ExchangeValue("call_return", X_Bool(false)));
        answer.AddItem(new W_ExchangeValue("grunddaten", X_Blob(MakeBlob("new"))));
        answer.AddItem(new W_ExchangeValue("xgrunddaten", X_Blob(MakeBlob("newx"))));
        answer.AddItem(new W_ExchangeValue("beschlagdaten", X_Blob(MakeBlob("newb"))));
        answer.AddItem(new W_ExchangeValue("kantelkalkulation", X_Bool(true)));
        answer.AddItem(std::make_unique<W_ExchangeItemSequence>("tec_merkmale"));
    }
    Blob grunddaten = MakeBlob("old"), xgrunddaten = MakeBlob("oldx"), beschlag = MakeBlob("oldb");
    bool aborted = false, kantel = false;
    EXPECT_TRUE(agent.ConvertGrunddatenTo6erFormat(params, grunddaten, beschlag, aborted, kantel));
    EXPECT_TRUE(aborted);
    EXPECT_FALSE(kantel);
    EXPECT_EQ(params.GetTechnischeMerkmaleSeq(), nullptr);
    // The first conversion left the flag true; without the reset the second check would pass even
    // if the flag were not written.
    aborted = false;
    EXPECT_TRUE(agent.ConvertGrunddatenToExtended6erFormat(MakeBlob("in"), grunddaten, xgrunddaten, beschlag,
                                                           aborted));
    EXPECT_TRUE(aborted);
    EXPECT_EQ(BytesOf(grunddaten), "old");
    EXPECT_EQ(BytesOf(xgrunddaten), "oldx");
    EXPECT_EQ(BytesOf(beschlag), "oldb");
    EXPECT_TRUE(agent.GetError().IsEmpty());
}

// Runs the long form with three outputs and the short form with one on the same answers. The short
// form still needs "grunddaten", though it does not hand it out, and reports the same errors.
TEST_F(GrunddatenAgentTest, ExtendedFormatRequiresBothBaseDataAndTheShortFormFailsAlike) {
    struct Case {
        const char* name;
        bool grunddaten;
        bool xgrunddaten;
        bool beschlag;
        Names errors;
    };
    const Case cases[] = {
        {"all", true, true, true, {}},
        {"without fittings", true, true, false, {}},
        {"without grunddaten", false, true, true, {u"WAF_ERR_MISSING_XVALUE/grunddaten"}},
        {"without xgrunddaten", true, false, true, {u"WAF_ERR_MISSING_XVALUE/xgrunddaten"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        W_ExchangeItemClass& answer = Answer("$Convert_to_v6x");
        answer.RemoveAll();
        answer.AddItem(new W_ExchangeValue("call_return", X_Bool(true)));
        if (c.grunddaten) answer.AddItem(new W_ExchangeValue("grunddaten", X_Blob(MakeBlob("g"))));
        if (c.xgrunddaten) answer.AddItem(new W_ExchangeValue("xgrunddaten", X_Blob(MakeBlob("x"))));
        if (c.beschlag) answer.AddItem(new W_ExchangeValue("beschlagdaten", X_Blob(MakeBlob("b"))));

        // A new agent per case, because entries from an earlier case would otherwise be in the
        // list that is compared.
        GrunddatenAgent full(u"HOLZ", nullptr);
        Blob grunddaten = MakeBlob("old"), xgrunddaten = MakeBlob("oldx"), beschlag = MakeBlob("oldb");
        bool aborted = true;
        const bool ok = full.ConvertGrunddatenToExtended6erFormat(MakeBlob("in"), grunddaten, xgrunddaten,
                                                                  beschlag, aborted);
        EXPECT_EQ(ok, c.errors.empty());
        EXPECT_FALSE(aborted);
        EXPECT_EQ(Entries(full.GetError()), c.errors);
        EXPECT_EQ(BytesOf(grunddaten), c.grunddaten ? "g" : "old");  // out before "xgrunddaten" is checked
        EXPECT_EQ(BytesOf(xgrunddaten), ok ? "x" : "oldx");
        // The fittings come out last. Without "xgrunddaten" the answer has "b", yet the output
        // stays "oldb", while the base data has already become "g".
        EXPECT_EQ(BytesOf(beschlag), ok && c.beschlag ? "b" : "oldb");

        GrunddatenAgent shortForm(u"HOLZ", nullptr);
        Blob xOnly = MakeBlob("oldx");
        EXPECT_EQ(shortForm.ConvertGrunddatenToExtended6erFormat(MakeBlob("in"), xOnly, aborted), ok);
        EXPECT_EQ(BytesOf(xOnly), ok ? "x" : "oldx");
        EXPECT_EQ(Entries(shortForm.GetError()), c.errors);
    }
    // Compares the last request, which came from the short form. Access is true because the
    // constructor with section and workspace sets it, and the settings switch and follow-up flag
    // are not part of this request.
    W_ExchangeItemClass expected("service_data");
    expected.AddItem(new W_ExchangeValue("modulsektion", X_String(u"HOLZ")));
    expected.AddItem(new W_ExchangeValue("grunddaten", X_Blob(MakeBlob("in"))));
    expected.AddItem(new W_ExchangeValue("access", X_Bool(true)));
    EXPECT_TRUE(basedata.LastCall(u"$Convert_to_v6x")->argument->Equals(expected));
}

TEST_F(GrunddatenAgentTest, PlxFormatHandsTheConvertedClassToTheCaller) {
    W_ExchangeItemClass& answer = basedata.Answer("$Convert_to_plx");
    answer.AddItem(new W_ExchangeValue("call_return", X_Bool(false)));  // not looked at
    answer.AddItem(std::make_unique<W_ExchangeItemClass>("grunddaten"))
        ->AddItem(new W_ExchangeValue("plx", X_Int32(7)));
    std::unique_ptr<W_ExchangeItemClass> result;
    bool aborted = false;
    ASSERT_TRUE(agent.ConvertGrunddatenToPLXFormat(u"ALUPLUS", MakeBlob("in"), result, aborted));
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->GetName(), W_LStringW(u"grunddaten"));
    // The class has been detached from the answer, so the caller's pointer is its sole owner and
    // it survives the answer.
    EXPECT_EQ(result->GetParent(), nullptr);
    EXPECT_EQ(result->GetItemValue("plx")->GetInt32Value(), 7);
    // "call_return" false does reach the flag but does not hold back the result. Unlike the other
    // conversions, this one can hand over a class and report an abort in the same call.
    EXPECT_TRUE(aborted);

    W_ExchangeItemClass expected("service_data");
    expected.AddItem(new W_ExchangeValue("modulsektion", X_String(u"ALUPLUS")));  // not the agent's own
    expected.AddItem(new W_ExchangeValue("grunddaten", X_Blob(MakeBlob("in"))));
    expected.AddItem(new W_ExchangeValue("access", X_Bool(false)));
    EXPECT_TRUE(basedata.LastCall(u"$Convert_to_plx")->argument->Equals(expected));

    // An answer without the class (here a value of that name) fails without an entry.
    answer.RemoveAll();
    answer.AddItem(new W_ExchangeValue("call_return", X_Bool(true)));
    answer.AddItem(new W_ExchangeValue("grunddaten", X_Blob(MakeBlob("g"))));
    std::unique_ptr<W_ExchangeItemClass> none;
    EXPECT_FALSE(agent.ConvertGrunddatenToPLXFormat(u"ALUPLUS", MakeBlob("in"), none, aborted));
    EXPECT_EQ(none, nullptr);
    EXPECT_TRUE(agent.GetError().IsEmpty());

    // No entry has been collected up to here, so the first entry checked below must come from this
    // failure.
    basedata.SetFailure("$Convert_to_plx", FakeFailure::ReturnFalse);
    EXPECT_FALSE(agent.ConvertGrunddatenToPLXFormat(u"ALUPLUS", MakeBlob("in"), none, aborted));
    EXPECT_EQ(Entries(agent.GetError()).at(0), W_LStringW(u"HXCTRL_ERR_SERVICE_ACCESS/grunddaten"));
}

// Runs both forms of the service call through the ways a module can fail. Exceptions must not
// leave the agent; they become a null answer and error entries. The two exception kinds are told
// apart by their report texts, which differ for each form.
TEST_F(GrunddatenAgentTest, ServiceCallFailuresAndCaughtExceptions) {
    struct Case {
        const char* name;
        FakeFailure failure;
        bool withCallReturn;  // the three-argument form
        // Whether an answer object comes back. A service that returns nothing still counts as
        // answered.
        bool answered;
        Names local;  // the nested local error object's entries, exception reports by their line only
    };
    const W_LStringW s = u"$svc";
    const Case cases[] = {
        {"no return, two arguments", FakeFailure::NoReturn, false, true, {}},
        {"no return, three arguments", FakeFailure::NoReturn, true, true, {}},
        {"false return", FakeFailure::ReturnFalse, false, false, {}},
        {"false return, three arguments", FakeFailure::ReturnFalse, true, false, {}},
        {"no answer", FakeFailure::NoAnswer, true, false, {u"gives no answer"}},
        {"info exception",
         FakeFailure::ThrowInfoException,
         false,
         false,
         {u"caught in WGrunddatenAgentBase line 267"}},
        {"other exception",
         FakeFailure::ThrowOther,
         false,
         false,
         {u"caught in WGrunddatenAgentBase line 274"}},
        {"info exception, three",
         FakeFailure::ThrowInfoException,
         true,
         false,
         {u"caught in WGrunddatenAgentBase line 346"}},
        {"other exception, three",
         FakeFailure::ThrowOther,
         true,
         false,
         {u"caught in WGrunddatenAgentBase line 353"}},
    };
    // Prepared once for all cases. With false here, the three-argument form sets aborted to true,
    // while the two-argument form has no such output and the variable stays false.
    basedata.Answer(s).AddItem(new W_ExchangeValue("call_return", X_Bool(false)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        basedata.SetFailure(s, c.failure);
        GrunddatenAgent fresh(nullptr);
        W_ExchangeItemClass arguments("service_data");
        bool aborted = false;
        std::unique_ptr<W_ExchangeItemClass> answer;
        EXPECT_NO_THROW(answer = c.withCallReturn ? fresh.CallFillExchangeService(s, arguments, aborted)
                                                  : fresh.CallFillExchangeService(s, arguments));
        EXPECT_EQ(answer != nullptr, c.answered);
        EXPECT_EQ(aborted, c.answered && c.withCallReturn);
        const W_Error& error = fresh.GetError();
        if (c.answered) {
            EXPECT_TRUE(error.IsEmpty());
            continue;
        }
        Names entries = Entries(error);
        // A failed call leaves two entries: the access error with its section, and the nested
        // object that holds the details.
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0], W_LStringW(u"HXCTRL_ERR_SERVICE_ACCESS/grunddaten"));
        // Runs zero times for the "false return" cases, which have no detail text to look for. The
        // search covers the whole text since the details sit in the nested object.
        for (const W_LStringW& expected : c.local)
            EXPECT_TRUE(error.ToText().Find(expected) != -1) << error.ToText().ToUtf8();
    }
}

TEST_F(GrunddatenAgentTest, MissingCallReturnFailsTheThreeArgumentCall) {
    W_ExchangeItemClass arguments("service_data");
    // Tries both a "call_return" that is absent and one that is present without a value; both are
    // reported as missing.
    for (bool nullValue : {false, true}) {
        SCOPED_TRACE(nullValue);
        GrunddatenAgent fresh(nullptr);
        basedata.SetAnswer(u"$svc", hxtest::MakeReturnAnswer(true));
        if (nullValue) basedata.Answer(u"$svc").AddItem(new W_ExchangeValue("call_return", X_TYPE_BOOL));
        bool aborted = true;
        EXPECT_EQ(fresh.CallFillExchangeService(u"$svc", arguments, aborted), nullptr);
        EXPECT_FALSE(aborted);  // set to false before the call
        EXPECT_EQ(Entries(fresh.GetError()), (Names{u"HXCTRL_ERR_SERVICE_ACCESS/grunddaten", u"nested"}));
        // Index 1 is the "nested" entry of the list above; the reason for the failure is kept
        // there, below the general access error.
        EXPECT_EQ(NestedEntries(fresh.GetError(), 1), Names{u"WAF_ERR_MISSING_XVALUE/call_return"});
        // The same answer is accepted here, because this form does not ask for "call_return".
        EXPECT_NE(fresh.CallFillExchangeService(u"$svc", arguments), nullptr);  // the two-argument form
    }
}

TEST_F(GrunddatenAgentTest, MissingModuleFailsEveryConversion) {
    basedata.Uninstall();
    Blob out;
    bool aborted = true;
    std::unique_ptr<W_ExchangeItemClass> result;
    EXPECT_FALSE(agent.ConvertGrunddatenToExtended6erFormat(MakeBlob("in"), out, aborted));
    EXPECT_FALSE(aborted);
    EXPECT_FALSE(agent.ConvertGrunddatenToPLXFormat(u"HOLZ", MakeBlob("in"), result, aborted));
    EXPECT_EQ(result, nullptr);
    // The agent is not cleared between the two conversions, so their entries stand one after the
    // other: two each, four in all.
    Names entries = Entries(agent.GetError());
    EXPECT_EQ(entries, (Names{u"HXCTRL_ERR_SERVICE_ACCESS/grunddaten", u"nested",
                              u"HXCTRL_ERR_SERVICE_ACCESS/grunddaten", u"nested"}));
    EXPECT_EQ(NestedEntries(agent.GetError(), 1).back(), W_LStringW(u"HXCTRL_ERR_SERVICE_ACCESS/grunddaten"));
}

// Releases the settings after the parameters are loaded, so the missing instance is first noticed
// while the conversion builds its request.
TEST_F(GrunddatenAgentTest, WithoutSettingsTheConversionFailsInsideItsServiceCall) {
    LoadParams(false);
    W_V6Settings::ReleaseInstance();
    Blob grunddaten, beschlag;
    bool aborted = true, kantel = false;
    bool ok = true;
    EXPECT_NO_THROW(ok = agent.ConvertGrunddatenTo6erFormat(params, grunddaten, beschlag, aborted, kantel));
    EXPECT_FALSE(ok);
    EXPECT_FALSE(aborted);
    EXPECT_EQ(Entries(agent.GetError()).at(0), W_LStringW(u"HXCTRL_ERR_SERVICE_ACCESS/grunddaten"));
    // This is the text expected for an info exception in the three-argument call, so the same
    // handler deals with it and the caller sees an ordinary failed service call.
    EXPECT_NE(agent.GetError().ToText().Find(W_LStringW(u"caught in WGrunddatenAgentBase line 346")), -1);
    // The failure comes before the request goes out, so the module has not been called.
    EXPECT_EQ(basedata.CallCount(), 0);
}

// ---------------------------------------------------------------------------------------------------------
// Construction references

class KonstruktionsBezugAgentTest : public hxtest::AgentTest {
  protected:
    // Puts the construction reference module in place after the base fixture is ready, so the
    // agent's calls find it.
    void SetUp() override {
        hxtest::AgentTest::SetUp();
        Install(constructref);
    }
    FakeModule constructref{"constructref32"};
    W_KonstruktionsBezugAgent agent{nullptr};
};

TEST_F(KonstruktionsBezugAgentTest, RequestsCallTheirFunctionsWithTheCallersClass) {
    using Request =
        std::unique_ptr<W_ExchangeItemClass> (W_KonstruktionsBezugAgent::*)(const W_ExchangeItemClass&);
    // Member function pointers let one loop check all three requests, pairing each method with the
    // service name it has to call.
    const struct {
        Request request;
        const char16_t* service;
    } requests[] = {
        {&W_KonstruktionsBezugAgent::GetKonstruktionsBezugListe, u"liste_KonsBezug"},
        {&W_KonstruktionsBezugAgent::GetCalcModes, u"#$get_calc_modes"},
        {&W_KonstruktionsBezugAgent::GetCalcModeTranslations, u"#$get_calc_modetranslations"},
    };
    EXPECT_EQ(agent.ClassName(), W_LStringW(u"W_KonstruktionsBezugAgent"));
    EXPECT_EQ(agent.LowerClassName(), W_LStringW(u"w_konstruktionsbezugagent"));
    W_ExchangeItemClass arguments("service_data");
    arguments.AddItem(new W_ExchangeValue("k", X_String(u"v")));
    for (const auto& r : requests) {
        SCOPED_TRACE(W_LStringW(r.service).ToUtf8());
        // Set to false on purpose: these requests hand back the answer without treating the flag
        // as an abort.
        constructref.Answer(r.service).SetItem(new W_ExchangeValue("call_return", X_Bool(false)));
        std::unique_ptr<W_ExchangeItemClass> answer = (agent.*r.request)(arguments);
        ASSERT_NE(answer, nullptr);  // "call_return" is not looked at
        EXPECT_EQ(constructref.LastCall()->service, W_LStringW(r.service));
        EXPECT_TRUE(constructref.LastCall()->argument->Equals(arguments));
    }
    // The caller's class is sent with equal content, and the agent must not add values of its own
    // to it.
    EXPECT_EQ(arguments.GetCount(), 1);
    EXPECT_TRUE(agent.GetError().IsEmpty());
}

// Checks the service call itself and a request built on it. Both give null, and the entries name
// this agent's own section, "konstruktionsbezug".
TEST_F(KonstruktionsBezugAgentTest, FailuresGiveNullWithTheSection) {
    const struct {
        FakeFailure failure;
        // Text expected somewhere in the error report; null where the failure gives no text to
        // check.
        const char16_t* report;
    } cases[] = {
        {FakeFailure::ReturnFalse, nullptr},
        {FakeFailure::NoAnswer, u"gives no answer"},
        {FakeFailure::ThrowInfoException, u"caught in WKonstruktionsBezugAgent line 147"},
        {FakeFailure::ThrowOther, u"caught in WKonstruktionsBezugAgent line 154"},
    };
    W_ExchangeItemClass arguments("service_data");
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.failure));
        // The failure stays set for both calls below, so each of them fails in the same way.
        constructref.SetFailure(u"liste_KonsBezug", c.failure);
        W_KonstruktionsBezugAgent fresh(nullptr);
        // Starts as true, so the check below shows that a failed call resets it rather than
        // reporting an abort.
        bool aborted = true;
        EXPECT_EQ(fresh.CallFillExchangeService(u"liste_KonsBezug", arguments, aborted), nullptr);
        EXPECT_FALSE(aborted);
        EXPECT_EQ(fresh.GetKonstruktionsBezugListe(arguments), nullptr);
        Names entries = Entries(fresh.GetError());
        // Two failed calls on one agent give two entries each: the access error and its nested
        // details.
        ASSERT_EQ(entries.size(), 4u);
        EXPECT_EQ(entries[0], W_LStringW(u"HXCTRL_ERR_SERVICE_ACCESS/konstruktionsbezug"));
        EXPECT_EQ(entries[1], W_LStringW(u"nested"));
        if (c.report != nullptr) {
            EXPECT_NE(fresh.GetError().ToText().Find(W_LStringW(c.report)), -1);
        }
    }
}

}  // namespace
