/*
 * Runs gtest cases against two layers: WCallForeignService, called directly with a fake provider,
 * and the W_V6Settings queries whose requests travel to the fake "taviacs32" module over the bus.
 * A test first sets the fake's answer or failure by service name, then makes the call and compares
 * the result, the error entries and the recorded requests. Direct calls write into the W_Error
 * they are handed, while failed string and rights queries of the settings arrive at env.Handler().
 * Caching is proved by call counts: a repeated query that leaves the count unchanged sent no
 * request. The last tests look up forwarded providers and compare the server starts asked of the
 * dispatcher.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "settings/W6erSettings.h"
#include "settings/WServiceCallShape.h"
#include "testing/ErrorEntries.h"
#include "testing/FakeModules.h"
#include "testing/SettingsFixture.h"
#include "waf/WSettings.h"

namespace {

using hxtest::FakeDispatcher;
using hxtest::FakeFailure;
using hxtest::FakeModule;
using hxtest::Entries;
using hxtest::Names;

// ---------------------------------------------------------------------------------------------------------
// The service-call shape

const W_ServiceCallParticulars kSettingsCall{"TaviStdVw",    "tavistdvw", true, false,
                                             "W6erSettings", 2694,        2699};
// This form and kAgentCall pass false where kSettingsCall passes true, which makes a missing
// "return" acceptable: with FakeFailure::NoReturn kSettingsCall yields null, while these two hand
// the answer over. Of the two numbers, the first is reported for a caught info exception and the
// second for another exception, so they must differ for a test to tell which handler ran.
const W_ServiceCallParticulars kSystemCall{"guardsvc",           "guardsvc", false, false,
                                           "WSystemServiceCall", 87,         93};
// Here alone the second flag, collectLocally, is set. Details then go into a local error object,
// and the caller's error gets the service-access entry followed by one nested entry. The other two
// forms put the details straight into the caller's error, ahead of the service-access entry.
const W_ServiceCallParticulars kAgentCall{
    "konstruktion", "konstruktion", false, true, "W6erTecAgent", 257, 264};

// Exercises the shape without settings or bus. gtest builds a new fixture for each test, so
// answers, failures and call counts start fresh there, but inside one test they carry over from
// call to call.
class ServiceCallShapeTest : public hxtest::PlatformTest {
  protected:
    std::unique_ptr<W_ExchangeItemClass> Call(const W_ServiceCallParticulars& particulars, W_Error& error,
                                              const W_ServiceAnswerCheck& check = nullptr) {
        // The getter returns the fake's provider directly and leaves its error parameter alone, so
        // entries found after a call come from the call itself or from the module, not from a
        // lookup.
        auto getProvider = [this](W_Error&) -> IForeignServiceProvider* { return &module.Provider(); };
        return WCallForeignService(particulars, getProvider, "$service", argument, error, check);
    }
    FakeModule module{"taviacs32"};
    W_ExchangeItemClass argument{"params"};
};

TEST_F(ServiceCallShapeTest, AnswerWithTrueReturnIsHandedOverAndArgumentStaysTheCallers) {
    argument.AddItem(new W_ExchangeValue("id", X_Id(W_ID(5))));
    // The fake's answer already carries a true "return": kSettingsCall insists on one and still
    // succeeds here, although the test adds nothing but "data".
    module.Answer("$service").AddItem(new W_ExchangeValue("data", X_String("x")));
    W_Error error;
    auto answer = Call(kSettingsCall, error);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->GetItemValue("data")->GetStringValue(), W_LStringW("x"));
    EXPECT_TRUE(error.IsEmpty());
    // The count of 1 shows that the item was not moved out of the caller's object, and the
    // comparison below shows that the module still received equal content.
    EXPECT_EQ(argument.GetCount(), 1);
    EXPECT_TRUE(module.LastCall()->argument->Equals(argument));
}

// Runs each kind of failure through the particulars in one table. The rows with answered set to
// true are the accepted missing "return" of kSystemCall and kAgentCall; they expect no
// service-access entry, the others exactly one. For ReturnFalse, kSettingsCall names its first
// string, "TaviStdVw", whereas its other failures name the second, "tavistdvw".
TEST_F(ServiceCallShapeTest, EveryFailureEndsInOneServiceAccessEntry) {
    struct Case {
        FakeFailure failure;
        const W_ServiceCallParticulars* particulars;
        bool answered;
        Names tail;  // the last entries of the caller's error object
    };
    const Case cases[] = {
        {FakeFailure::NoReturn,
         &kSettingsCall,
         false,
         {"WAF_ERR_MISSING_XVALUE/return", "HXCTRL_ERR_SERVICE_ACCESS/tavistdvw"}},
        {FakeFailure::ReturnFalse, &kSettingsCall, false, {"HXCTRL_ERR_SERVICE_ACCESS/TaviStdVw"}},
        {FakeFailure::NoAnswer, &kSettingsCall, false, {"HXCTRL_ERR_SERVICE_ACCESS/tavistdvw"}},
        {FakeFailure::ThrowInfoException, &kSettingsCall, false, {"HXCTRL_ERR_SERVICE_ACCESS/tavistdvw"}},
        {FakeFailure::ThrowOther, &kSettingsCall, false, {"HXCTRL_ERR_SERVICE_ACCESS/tavistdvw"}},
        {FakeFailure::NoReturn, &kSystemCall, true, {}},
        {FakeFailure::ReturnFalse, &kSystemCall, false, {"HXCTRL_ERR_SERVICE_ACCESS/guardsvc"}},
        {FakeFailure::ThrowOther, &kSystemCall, false, {"HXCTRL_ERR_SERVICE_ACCESS/guardsvc"}},
        {FakeFailure::NoReturn, &kAgentCall, true, {}},
        {FakeFailure::ReturnFalse, &kAgentCall, false, {"HXCTRL_ERR_SERVICE_ACCESS/konstruktion", "nested"}},
        {FakeFailure::NoAnswer, &kAgentCall, false, {"HXCTRL_ERR_SERVICE_ACCESS/konstruktion", "nested"}},
        {FakeFailure::ThrowInfoException,
         &kAgentCall,
         false,
         {"HXCTRL_ERR_SERVICE_ACCESS/konstruktion", "nested"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << static_cast<int>(c.failure) << " " << c.particulars->source.ToUtf8());
        // Replaces the failure set by the previous row, since all rows share one module. The error
        // object below is new for each row, so entries cannot add up across rows.
        module.SetFailure("$service", c.failure);
        W_Error error;
        std::unique_ptr<W_ExchangeItemClass> answer;
        EXPECT_NO_THROW(answer = Call(*c.particulars, error));
        EXPECT_EQ(answer != nullptr, c.answered);
        Names entries = Entries(error);
        // Must come before the iterator arithmetic below: with fewer entries than the tail, end()
        // minus the tail size would lie before begin(). Being fatal, it also ends the remaining
        // rows.
        ASSERT_GE(entries.size(), c.tail.size());
        // An empty tail compares two empty ranges and so proves nothing by itself. For those rows
        // the checks on the answer and on the entry count carry the test.
        EXPECT_EQ(Names(entries.end() - c.tail.size(), entries.end()), c.tail);
        // Counts top-level entries. Whatever an agent-form call collected locally appears here as
        // the single name "nested", so a service-access entry inside it is not counted.
        int serviceAccess = 0;
        for (const W_LStringW& entry : entries)
            serviceAccess += entry.StartsWith("HXCTRL_ERR_SERVICE_ACCESS");
        EXPECT_EQ(serviceAccess, c.answered ? 0 : 1);
    }
}

TEST_F(ServiceCallShapeTest, CaughtExceptionsAreReportedWithSourceAndLineBeforeTheEntry) {
    module.SetFailure("$service", FakeFailure::ThrowInfoException);
    W_Error info;
    EXPECT_EQ(Call(kSettingsCall, info), nullptr);
    Names infoEntries = Entries(info);
    ASSERT_GE(infoEntries.size(), 2u);
    // The service-access entry is last, so size() - 2 is the one directly before it. The number
    // 2694 is the first of the two in kSettingsCall; the second exception below must give 2699
    // instead.
    EXPECT_EQ(infoEntries[infoEntries.size() - 2], W_LStringW("caught in W6erSettings line 2694"));
    EXPECT_TRUE(info.Contains("fake module \"taviacs32\" failed"));

    module.SetFailure("$service", FakeFailure::ThrowOther);
    W_Error other;
    EXPECT_EQ(Call(kSettingsCall, other), nullptr);
    // Compares the whole list, so it also fixes the order: the text for the unknown exception,
    // then the place where it was caught, then the service-access entry.
    EXPECT_EQ(Entries(other),
              (Names{"...", "caught in W6erSettings line 2699", "HXCTRL_ERR_SERVICE_ACCESS/tavistdvw"}));
}

TEST_F(ServiceCallShapeTest, AgentFormKeepsTheModulesEntriesInsideTheNestedLocalError) {
    module.SetFailure("$service", FakeFailure::NoAnswer);
    W_Error error;
    EXPECT_EQ(Call(kAgentCall, error), nullptr);
    // Entry 0 is the service-access entry and entry 1 holds the local error. The module's own
    // message must be the sole entry in there, so it never shows at the caller's top level.
    ASSERT_EQ(error.GetCount(), 2);
    const W_ErrorEntry& nested = error.GetEntry(1);
    ASSERT_NE(nested.nested, nullptr);
    EXPECT_EQ(nested.nested->GetCount(), 1);
    EXPECT_NE(nested.nested->GetEntry(0).text.Find(W_LStringW("gives no answer")), -1);
}

TEST_F(ServiceCallShapeTest, MissingProvider) {
    // Imitates a failed lookup: the getter adds its own entry to the error object it is given and
    // returns null. Which object that is depends on the form, the caller's for kSettingsCall and
    // the local one for kAgentCall.
    auto none = [](W_Error& error) -> IForeignServiceProvider* {
        error.AddTailDetailError("lookup failed", 0);
        return nullptr;
    };
    W_Error settings;
    EXPECT_EQ(WCallForeignService(kSettingsCall, none, "$x", argument, settings), nullptr);
    EXPECT_EQ(Entries(settings), (Names{"lookup failed", "HXCTRL_ERR_SERVICE_ACCESS/tavistdvw"}));

    W_Error agent;
    EXPECT_EQ(WCallForeignService(kAgentCall, none, "$x", argument, agent), nullptr);
    EXPECT_EQ(Entries(agent), (Names{"HXCTRL_ERR_SERVICE_ACCESS/konstruktion", "nested"}));
    // A missing provider adds the service-access entry inside the nested error as well as outside.
    // That differs from a module that gives no answer, where the nested error holds the module's
    // message alone.
    EXPECT_EQ(Entries(*agent.GetEntry(1).nested),
              (Names{"lookup failed", "HXCTRL_ERR_SERVICE_ACCESS/konstruktion"}));
    // Without a provider no request may reach the module, in either form.
    EXPECT_EQ(module.CallCount(), 0);
}

// The counter shows when the check runs. The first call reaches it and fails, as the answer has no
// "call_return"; the second reaches it and passes; the third fails earlier on a false "return", so
// checks stays at 2.
TEST_F(ServiceCallShapeTest, AnswerCheckRunsAfterTheReturnCheckAndCanFailTheCall) {
    int checks = 0;
    auto needsCallReturn = [&checks](const W_ExchangeItemClass& answer, W_Error& error) {
        ++checks;
        if (answer.GetItemValueNotNull("call_return") != nullptr) return true;
        error.AddTailErrKey("WAF_ERR_MISSING_XVALUE", "call_return");
        return false;
    };
    W_Error error;
    EXPECT_EQ(Call(kAgentCall, error, needsCallReturn), nullptr);
    EXPECT_EQ(Entries(*error.GetEntry(1).nested), (Names{"WAF_ERR_MISSING_XVALUE/call_return"}));

    // The value false is enough, because the check asks for a "call_return" that is not null and
    // does not look at what it says.
    module.Answer("$service").AddItem(new W_ExchangeValue("call_return", X_Bool(false)));
    W_Error ok;
    EXPECT_NE(Call(kAgentCall, ok, needsCallReturn), nullptr);
    module.SetFailure("$service", FakeFailure::ReturnFalse);
    EXPECT_EQ(Call(kAgentCall, ok, needsCallReturn), nullptr);
    EXPECT_EQ(checks, 2);
}

// The exception comes from the check, so the module has already answered when it is thrown. The
// call must still catch it and return null rather than the answer it had received.
TEST_F(ServiceCallShapeTest, ExceptionAfterTheAnswerDeletesItAndGivesNull) {
    auto throwingCheck = [](const W_ExchangeItemClass&, W_Error&) -> bool {
        throw std::runtime_error("late");
    };
    for (const W_ServiceCallParticulars* particulars : {&kSettingsCall, &kAgentCall}) {
        W_Error error;
        std::unique_ptr<W_ExchangeItemClass> answer;
        EXPECT_NO_THROW(answer = Call(*particulars, error, throwingCheck));
        EXPECT_EQ(answer, nullptr);
        // The position depends on the form. With collectLocally the service-access entry comes
        // first, at index 0; otherwise two entries about the caught exception precede it, which
        // puts it at index 2.
        EXPECT_EQ(Entries(error)[particulars->collectLocally ? 0 : 2],
                  W_LStringW("HXCTRL_ERR_SERVICE_ACCESS/") + particulars->sectionOnFailure);
    }
    EXPECT_EQ(module.CallCount(), 2);
}

// The getter made by WSettingsProvider needs the settings instance, and none exists in this
// fixture. The resulting exception must be caught inside WCallForeignService, because the getter
// runs there and not before the call. It is reported with 87, the number kSystemCall gives for
// info exceptions.
TEST_F(ServiceCallShapeTest, SettingsProviderWithoutSingletonFailsInsideTheCall) {
    ASSERT_FALSE(W_V6Settings::HasInstance());
    W_Error error;
    std::unique_ptr<W_ExchangeItemClass> answer;
    EXPECT_NO_THROW(answer = WCallForeignService(
                        kSystemCall, WSettingsProvider(&W_V6Settings::GetGuardsvcForeignServiceProvider),
                        "$x", argument, error));
    EXPECT_EQ(answer, nullptr);
    EXPECT_EQ(Entries(error).back(), W_LStringW("HXCTRL_ERR_SERVICE_ACCESS/guardsvc"));
    EXPECT_TRUE(error.Contains("caught in WSystemServiceCall line 87")) << error.ToText().ToUtf8();
}

TEST_F(ServiceCallShapeTest, ReturnOfAnotherTypeCountsAsFalse) {
    // A string "true" is present but is not a bool, so it fails the call even for kSystemCall,
    // which would accept a missing "return".
    module.Answer("$service").SetItem(new W_ExchangeValue("return", X_String("true")));
    W_Error error;
    EXPECT_EQ(Call(kSystemCall, error), nullptr);
    module.Answer("$service").SetItem(new W_ExchangeValue("return", X_TYPE_BOOL));
    EXPECT_NE(Call(kSystemCall, error), nullptr);  // a null "return" counts as missing
}

// ---------------------------------------------------------------------------------------------------------
// The settings' calls of the standard-administration module, through the bus as in production

class SettingsServiceTest : public hxtest::SettingsTest {
  protected:
    // The base SetUp runs first, then the dispatcher attaches, then the module. A fatal failure
    // here makes gtest skip the test body, so no test runs against a half-attached bus.
    void SetUp() override {
        hxtest::SettingsTest::SetUp();
        ASSERT_TRUE(dispatcher.AttachToBus());
        ASSERT_TRUE(stdvw.AttachToBus());
    }
    // Appends one right to the answer for the user's rights, creating the "access_rights" sequence
    // on the first call. Rights are appended and not replaced, so one name can occur several times
    // and its order matters. A null access leaves "module_access" out altogether.
    void AddRight(const char* name, const char* access) {
        W_ExchangeItemClass& answer = stdvw.Answer("$get_technical_user_rights");
        W_ExchangeItemSequence* rights = answer.GetItemSequence("access_rights");
        if (rights == nullptr)
            rights = answer.AddItem(std::make_unique<W_ExchangeItemSequence>("access_rights"));
        auto* entry = rights->AddItem(std::make_unique<W_ExchangeItemClass>(name));
        if (access != nullptr) entry->AddItem(new W_ExchangeValue("module_access", X_String(access)));
    }
    // Sets one switch in the base data answer, creating its class on first use. SetItem lets a
    // later call change the same key, where AddRight would append.
    void SetSwitch(const char* key, X_Bool value) {
        W_ExchangeItemClass& answer = stdvw.Answer("$get_grunddaten_system");
        W_ExchangeItemClass* system = answer.GetItemClass("cla_grunddaten_system");
        if (system == nullptr)
            system = answer.AddItem(std::make_unique<W_ExchangeItemClass>("cla_grunddaten_system"));
        // A null X_Bool becomes a typed value without content, so the key is present but has no
        // value. That is a different case from an answer that lacks the class.
        system->SetItem(value.IsNull() ? new W_ExchangeValue(key, X_TYPE_BOOL)
                                       : new W_ExchangeValue(key, value));
    }

    // Both fakes are members, so they outlive TearDown, which gtest runs before destroying the
    // fixture. Members are destroyed in reverse order, so the module goes before the dispatcher.
    FakeDispatcher dispatcher;
    FakeModule stdvw{"taviacs32"};
};

// An empty result must not be cached. The first query finds no "user_string" and the second asks
// again and gets "U-42"; the third is served from the cache, so three queries make 2 requests.
TEST_F(SettingsServiceTest, UserStringRequestIsCachedOnceObtained) {
    WGetSettings().User().Set(W_ID(42), "anna");
    EXPECT_EQ(Settings().Get6erBenutzerberechtigung(), W_LStringW());  // no "user_string" yet
    stdvw.Answer("$create_user_string").AddItem(new W_ExchangeValue("user_string", X_String("U-42")));
    EXPECT_EQ(Settings().Get6erBenutzerberechtigung(), W_LStringW("U-42"));
    EXPECT_EQ(Settings().Get6erBenutzerberechtigung(), W_LStringW("U-42"));
    EXPECT_EQ(stdvw.CallCount("$create_user_string"), 2);

    W_ExchangeItemClass expected("params");
    expected.AddVersionEntry(1);
    expected.AddItem(new W_ExchangeValue("id", X_Id(W_ID(42))));
    expected.AddItem(new W_ExchangeValue("shortname", X_String("anna")));
    EXPECT_TRUE(stdvw.LastCall("$create_user_string")->argument->Equals(expected));
    EXPECT_TRUE(env.Handler().Errors().empty());
}

// Two queries without a value and one that obtains it give 3 requests; the fourth query sends
// none. The request carries the version entry and the short name, but no "id", unlike the one for
// the user string.
TEST_F(SettingsServiceTest, VersionStringAsksUntilItHasAValue) {
    WGetSettings().User().Set(W_ID(42), "anna");
    EXPECT_EQ(Settings().Get6erVersionString(), W_LStringW());
    EXPECT_EQ(Settings().Get6erVersionString(), W_LStringW());
    stdvw.Answer("$create_version_string").AddItem(new W_ExchangeValue("version_string", X_String("6.1")));
    EXPECT_EQ(Settings().Get6erVersionString(), W_LStringW("6.1"));
    EXPECT_EQ(Settings().Get6erVersionString(), W_LStringW("6.1"));
    EXPECT_EQ(stdvw.CallCount("$create_version_string"), 3);

    W_ExchangeItemClass expected("params");
    expected.AddVersionEntry(1);
    expected.AddItem(new W_ExchangeValue("shortname", X_String("anna")));
    EXPECT_TRUE(stdvw.LastCall()->argument->Equals(expected));
}

// The queries return a plain string, so the cause of a failure can be seen only at the handler.
// Its list grows with each report, which is why the second failure is read at index 1.
TEST_F(SettingsServiceTest, FailedStringQueryHandsTheRealEntriesToTheHandler) {
    stdvw.SetFailure("$create_user_string", FakeFailure::ReturnFalse);
    EXPECT_EQ(Settings().Get6erBenutzerberechtigung(), W_LStringW());
    ASSERT_EQ(env.Handler().Errors().size(), 1u);
    EXPECT_EQ(Entries(env.Handler().Errors()[0]), (Names{"HXCTRL_ERR_SERVICE_ACCESS/TaviStdVw"}));

    stdvw.SetFailure("$create_version_string", FakeFailure::NoReturn);
    EXPECT_EQ(Settings().Get6erVersionString(), W_LStringW());
    ASSERT_EQ(env.Handler().Errors().size(), 2u);
    EXPECT_EQ(Entries(env.Handler().Errors()[1]),
              (Names{"WAF_ERR_MISSING_XVALUE/return", "HXCTRL_ERR_SERVICE_ACCESS/tavistdvw"}));
}

// With the module uninstalled the lookup itself fails. Its entry must come before the
// service-access entry, the same order that a getter returning null produces, and the query
// answers false.
TEST_F(SettingsServiceTest, UnreachableModuleReportsTheLookupThroughTheHandler) {
    stdvw.Uninstall();
    EXPECT_FALSE(Settings().SupportsAVListenDruck());
    ASSERT_EQ(env.Handler().Errors().size(), 1u);
    EXPECT_EQ(Entries(env.Handler().Errors()[0]), (Names{"no ServerEntry for module \"taviacs32\" available",
                                                         "HXCTRL_ERR_SERVICE_ACCESS/tavistdvw"}));
}

TEST_F(SettingsServiceTest, UserRightsAreComparedIgnoringCaseAndAskedEveryTime) {
    WGetSettings().User().Set(W_ID(7), "bert");
    AddRight("tec_other", "access_full");
    // The entry matches by name but has no access value, so the search goes on to the upper-case
    // duplicate, whose "ACCESS_FULL" grants the right. Stopping at the first matching name would
    // give false here.
    AddRight("tec_mengenlisten_drucken", nullptr);  // no "module_access": the next entry decides
    AddRight("TEC_MENGENLISTEN_DRUCKEN", "ACCESS_FULL");
    AddRight("tec_fertigungsauftrag_drucken", "access_read");
    // Adds the right as a bare value instead of a class. Neither this nor the "access_read" entry
    // before it may make SupportsAVListenDruck true. The sequence exists by now because AddRight
    // created it.
    stdvw.Answer("$get_technical_user_rights")
        .GetItemSequence("access_rights")
        ->AddItem(new W_ExchangeValue("tec_fertigungsauftrag_drucken", X_String("access_full")));

    EXPECT_TRUE(Settings().SupportsMengenListenDruck());
    EXPECT_FALSE(Settings().SupportsAVListenDruck());
    // Two queries make two requests even though the same service answers both, so a changed right
    // takes effect on the next query.
    EXPECT_EQ(stdvw.CallCount("$get_technical_user_rights"), 2);

    W_ExchangeItemClass expected("params");
    expected.AddItem(new W_ExchangeValue("id", X_Id(W_ID(7))));
    expected.AddItem(new W_ExchangeValue("bov_with_synchronisation", X_Bool(true)));
    expected.AddItem(new W_ExchangeValue("shortname", X_String("bert")));
    EXPECT_TRUE(stdvw.LastCall()->argument->Equals(expected));
}

// An answer without "access_rights" simply means no right and is not reported. A call that gives
// no answer also yields false but must reach the handler.
TEST_F(SettingsServiceTest, UserRightsWithoutAnswerOrRightsAreFalse) {
    EXPECT_FALSE(Settings().SupportsMengenListenDruck());  // the default answer has no "access_rights"
    EXPECT_TRUE(env.Handler().Errors().empty());
    stdvw.SetFailure("$get_technical_user_rights", FakeFailure::NoAnswer);
    EXPECT_FALSE(Settings().SupportsMengenListenDruck());
    ASSERT_EQ(env.Handler().Errors().size(), 1u);
    EXPECT_EQ(Entries(env.Handler().Errors()[0]).back(), W_LStringW("HXCTRL_ERR_SERVICE_ACCESS/tavistdvw"));
}

// The result is -1 for unknown, 0 for false and 1 for true, and -1 is not cached. In each row the
// two null queries make 2 requests and the query that reads false makes 1; the last one is cached
// and still gives 0 after the switch turns true. The count therefore goes 3, 6, 9, 12: a value
// obtained for one switch saves no request for the next.
TEST_F(SettingsServiceTest, BaseDataSwitchesCacheOnlyAValueEachWithItsOwnRequest) {
    using Query = int (W_V6Settings::*)() const;
    struct Row {
        Query query;
        const char* key;
    };
    const Row rows[] = {
        {&W_V6Settings::GetBerechnungExakteLangeSprossen, "bov_laengenberechnung_sprossen"},
        {&W_V6Settings::SupportsMaterialBerechnungForPreisfindungsUndPreistabaellePositionen,
         "bov_material_aufbereiten"},
        {&W_V6Settings::SupportsZeitenBerechnungForPreisfindungsUndPreistabaellePositionen,
         "bov_zeiten_aufbereiten"},
        {&W_V6Settings::SupportsVorgabezeitenHolzAlu, "bov_vorgabezeiten_holzalu"},
    };
    int expectedCalls = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        SetSwitch(row.key, X_Bool());  // null: no value
        EXPECT_EQ((Settings().*row.query)(), -1);
        EXPECT_EQ((Settings().*row.query)(), -1);
        expectedCalls += 2;
        SetSwitch(row.key, X_Bool(false));
        EXPECT_EQ((Settings().*row.query)(), 0);
        SetSwitch(row.key, X_Bool(true));
        EXPECT_EQ((Settings().*row.query)(), 0);  // cached
        expectedCalls += 1;
        EXPECT_EQ(stdvw.CallCount("$get_grunddaten_system"), expectedCalls);
    }
    // These requests carry neither user nor version, just an empty "params" class.
    W_ExchangeItemClass empty("params");
    EXPECT_TRUE(stdvw.LastCall()->argument->Equals(empty));
}

// Covers two further ways to get -1: an answer without the class, and a failed call even though
// the switch is already set to true. Neither result is cached, so once the failure is lifted the
// query gives 1. Unlike the string queries, none of this reaches the handler.
TEST_F(SettingsServiceTest, SwitchWithoutItsClassOrAnswerStaysUnknownWithoutReport) {
    EXPECT_EQ(Settings().SupportsVorgabezeitenHolzAlu(), -1);
    stdvw.SetFailure("$get_grunddaten_system", FakeFailure::ReturnFalse);
    SetSwitch("bov_vorgabezeiten_holzalu", X_Bool(true));
    EXPECT_EQ(Settings().SupportsVorgabezeitenHolzAlu(), -1);
    stdvw.SetFailure("$get_grunddaten_system", FakeFailure::None);
    EXPECT_EQ(Settings().SupportsVorgabezeitenHolzAlu(), 1);
    EXPECT_TRUE(env.Handler().Errors().empty());
}

TEST_F(SettingsServiceTest, MaterialsAndKinds) {
    EXPECT_TRUE(Settings().SupportsMatart("Holz"));
    EXPECT_TRUE(Settings().SupportsMatart("ALUPLUS"));
    EXPECT_TRUE(env.Handler().Errors().empty());
    EXPECT_FALSE(Settings().SupportsMatart("stahl"));
    ASSERT_EQ(env.Handler().Errors().size(), 1u);
    EXPECT_EQ(Entries(env.Handler().Errors()[0]), (Names{"ERF_ERR_MATART_UNKNOWN/stahl"}));

    // The stale "old" and the repeated calls show that the list is replaced, not extended.
    // Appending would keep "old" and double the five materials.
    W_String_Array list{"old"};
    EXPECT_TRUE(Settings().GetSupportedMatarten(list));
    EXPECT_TRUE(Settings().GetSupportedMatarten(list));
    EXPECT_EQ(list, (W_String_Array{"holz", "kunststoff", "holzalu", "alu", "aluplus"}));
    W_String_Array anbau;
    EXPECT_TRUE(Settings().GetSupportedAnbauArten(anbau));
    EXPECT_TRUE(Settings().GetSupportedAnbauArten(anbau));
    // Still 6 after the second call; appending would make it 12.
    EXPECT_EQ(anbau.size(), 6u);
    EXPECT_EQ(anbau[3], W_LStringW("hxentrytyp_rolladen"));
    W_String_Array tec{"old"};
    EXPECT_TRUE(Settings().GetSupportedTecartikel(tec));
    EXPECT_EQ(tec, (W_String_Array{"hxentrytyp_technikprofil", "hxentrytyp_technikbeschlag",
                                   "hxentrytyp_aluplusprofil", "hxentrytyp_rolladenprofil"}));
    // Materials and kinds are answered without asking the module, so they work even if it cannot
    // be reached.
    EXPECT_EQ(stdvw.CallCount(), 0);
}

// Entry types are restricted only in combination with the material "*": the same types under
// "holz" allow both kinds of evaluation. The upper-case row shows that this comparison respects
// case, in contrast to SupportsMatart, which accepts "Holz" and "ALUPLUS".
TEST_F(SettingsServiceTest, EvaluationKindsPerMaterialAndEntryType) {
    struct Row {
        const char* material;
        const char* entryType;
        bool kalkulation;  // also Handelskalkulation with and without list price
        bool preistabelle;
    };
    const Row rows[] = {
        {"*", "hxentrytyp_jalousie", false, true},       {"*", "hxentrytyp_fliegengitter", false, true},
        {"*", "HXENTRYTYP_JALOUSIE", true, true},        {"*", "hxentrytyp_rolladen", true, true},
        {"*", "hxentrytyp_technikprofil", true, false},  {"*", "hxentrytyp_technikbeschlag", true, false},
        {"*", "hxentrytyp_rolladenprofil", true, false}, {"*", "hxentrytyp_aluplusprofil", true, false},
        {"holz", "hxentrytyp_jalousie", true, true},     {"holz", "hxentrytyp_technikprofil", true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.material) + " " + row.entryType);
        EXPECT_EQ(Settings().SupportsKalkulation(row.material, row.entryType), row.kalkulation);
        EXPECT_EQ(Settings().SupportsHandelskalkulation(row.material, row.entryType), row.kalkulation);
        EXPECT_EQ(Settings().SupportsHandelskalkulationMitListenPreis(row.material, row.entryType),
                  row.kalkulation);
        EXPECT_EQ(Settings().SupportsPreisAusPreistabelle(row.material, row.entryType), row.preistabelle);
        EXPECT_TRUE(Settings().SupportsPreisfindung(row.material, row.entryType));
    }
}

// ---------------------------------------------------------------------------------------------------------
// Provider forwarders and server starts

TEST_F(SettingsServiceTest, ForwardersReachTheirModules) {
    using Forwarder = IForeignServiceProvider* (W_V6Settings::*)(W_Error&, IWorkSpace*, bool);
    struct Row {
        Forwarder forwarder;
        const char* module;
    };
    const Row rows[] = {
        {&W_V6Settings::Get2DHXSrvForeignServiceProvider, "W2DHxSrv32"},
        {&W_V6Settings::GetArtikelPaketForeignServiceProvider, "itembundle32"},
        {&W_V6Settings::GetBaVwServiceProvider, "CmpAdm"},
        {&W_V6Settings::GetBesGuiServerForeignServiceProvider, "HW_GUI"},
        {&W_V6Settings::GetBesSerServerForeignServiceProvider, "HW_SER"},
        {&W_V6Settings::GetBesServerForeignServiceProvider, "hwserver32"},
        {&W_V6Settings::GetCacheLoadForeignServiceProvider, "WexlaHx"},
        {&W_V6Settings::GetFormmarkeForeignServiceProvider, "shapemark32"},
        {&W_V6Settings::GetGrunddatenForeignServiceProvider, "basedata32"},
        {&W_V6Settings::GetIftAuswerterForeignServiceProvider, "certeval32"},
        {&W_V6Settings::GetJalousieFliegengitterForeignServiceProvider, "blindscreen32"},
        {&W_V6Settings::GetW2DGlasbestellungServiceProvider, "w2d_paneorder32"},
        {&W_V6Settings::GetW2DTecSrvForeignServiceProvider, "listcap2"},
        {&W_V6Settings::GetW2DZuschlaegeServiceProvider, "w2d_surchargetimes32"},
        {&W_V6Settings::GetWcsServiceProvider, "WCS32"},
        {&W_V6Settings::GetKonstruktionsBezugForeignServiceProvider, "constructref32"},
        {&W_V6Settings::GetLosbildungEinstForeignServiceProvider, "batchsetup32"},
        {&W_V6Settings::GetMaterialpreislisteForeignServiceProvider, "matprice32"},
        {&W_V6Settings::GetPreisfindungsVwForeignServiceProvider, "pricingadmin32"},
        {&W_V6Settings::GetPreistabellenServiceProvider, "itemadm"},
        {&W_V6Settings::GetGuardsvcForeignServiceProvider, "guardsvc32"},
        {&W_V6Settings::GetSD0ForeignServiceProvider, "sdz32"},
        {&W_V6Settings::GetStdGlasForeignServiceProvider, "panesrv32"},
        {&W_V6Settings::GetStdKunstForeignServiceProvider, "stdplastic32"},
        {&W_V6Settings::GetStdRollladenForeignServiceProvider, "stdshutter32"},
        {&W_V6Settings::GetTechnikArtikelForeignServiceProvider, "techitems32"},
        {&W_V6Settings::GetTextMarkenForeignServiceProvider, "textmarks32"},
        {&W_V6Settings::GetVorgabezeitenForeignServiceProvider, "stdtimes32"},
    };
    // Keeps the fakes alive across all rows. Holding them through unique_ptr means they do not
    // move when the vector grows, so their provider addresses stay valid for the comparison below.
    std::vector<std::unique_ptr<FakeModule>> modules;
    for (const Row& row : rows) {
        modules.push_back(std::make_unique<FakeModule>(row.module));
        ASSERT_TRUE(modules.back()->RegisterAsProvider());
        W_Error error;
        // Compares addresses, so a forwarder that reaches a different registered module fails even
        // though it returns a provider.
        EXPECT_EQ((Settings().*row.forwarder)(error, nullptr, false), &modules.back()->Provider())
            << row.module;
    }
    // One control behind all of them: the chain ran once, with and without the 2D servers.
    EXPECT_EQ(dispatcher.StartRequests().size(), 8u);

    W_Error error;
    // Passing true as the last argument makes the forwarder send the module a "$ping", which the
    // count below confirms.
    IForeignServiceProvider* stdvwProvider =
        Settings().GetTaviStdVwForeignServiceProvider(error, nullptr, true);
    ASSERT_NE(stdvwProvider, nullptr);
    EXPECT_EQ(stdvw.CallCount("$ping"), 1);
}

TEST_F(SettingsServiceTest, ConstructionAndEvaluationShareTheCaptureModulesProvider) {
    FakeModule capture("capturemod");
    ASSERT_TRUE(capture.AttachToBus());
    W_Error error;
    IForeignServiceProvider* construction =
        Settings().GetKonstruktionForeignServiceProvider(error, nullptr, false);
    ASSERT_NE(construction, nullptr) << error.ToText().ToUtf8();
    // The same pointer must come back, so both uses work on one registration of "capturemod". The
    // comparison has to precede ReleaseInstance, which removes that registration.
    EXPECT_EQ(Settings().GetAuswertungForeignServiceProvider(error, nullptr, false), construction);
    W_V6Settings::ReleaseInstance();
    EXPECT_FALSE(W_DynamicForeignServiceRegistry::GetInstance().IsServiceRegistered("capturemod"));
    // A new environment starts without a control: the servers are asked again.
    W_Error initError;
    ASSERT_TRUE(W_V6Settings::InitInstance(initError));
    // Drops the requests made before the release, so the six counted below belong to the new
    // instance alone.
    dispatcher.ClearCalls();
    EXPECT_NE(Settings().GetKonstruktionForeignServiceProvider(error, nullptr, false), nullptr);
    EXPECT_EQ(dispatcher.StartRequests().size(), 6u);
}

// The counterpart to the call without a settings instance: with one present, WSettingsProvider
// reaches the module through the forwarder. Looking up this module asks for one server, "WpSrv32",
// not for the whole chain.
TEST_F(SettingsServiceTest, SettingsProviderGetterUsesTheForwarder) {
    FakeModule guard("guardsvc32");
    ASSERT_TRUE(guard.RegisterAsProvider());
    W_Error error;
    auto answer =
        WCallForeignService(kSystemCall, WSettingsProvider(&W_V6Settings::GetGuardsvcForeignServiceProvider),
                            "$get_backup_items", W_ExchangeItemClass("backup"), error);
    EXPECT_NE(answer, nullptr) << error.ToText().ToUtf8();
    EXPECT_EQ(guard.CalledServices(), (Names{"$get_backup_items"}));
    EXPECT_EQ(dispatcher.StartRequests(), (Names{"WpSrv32"}));
}

TEST_F(SettingsServiceTest, PrefetchNeverStartsThe2DServers) {
    W_Error error;
    EXPECT_TRUE(Settings().PrefetchServer(error));
    EXPECT_TRUE(Settings().PrefetchServer(error));
    // Lists the requests in order after two prefetches. The second adds none, and neither do the
    // single starts that follow, because their servers have already been requested.
    EXPECT_EQ(dispatcher.StartRequests(),
              (Names{"WBSSrv", "WpSrv32", "w3cadsrv_2d", "w3cadsrv_3d", "panesrv32", "capturemod"}));
    EXPECT_TRUE(Settings().StartServerAuswertung(error));
    EXPECT_TRUE(Settings().StartServerKonstruktion(error));
    EXPECT_TRUE(Settings().StartServerW3Cad_2D(error));
    EXPECT_TRUE(Settings().StartServerW3Cad_3D(error));
    EXPECT_TRUE(Settings().StartServerWBSSrv(error));
    EXPECT_TRUE(Settings().StartServerWPSrv(error));
    EXPECT_EQ(dispatcher.StartRequests().size(), 6u);
    EXPECT_TRUE(error.IsEmpty());
}

TEST_F(SettingsServiceTest, SingleStartsForwardTheirFailure) {
    // "WBSSrv" is the first server of the chain, so the prefetch fails right there. The prefetch
    // adds two entries, the general one before the one naming the server, while the single start
    // returns false and leaves the error empty.
    dispatcher.SetServerState("WBSSrv", FakeDispatcher::ServerState::NotRunning);
    W_Error error;
    EXPECT_FALSE(Settings().StartServerWBSSrv(error));
    EXPECT_TRUE(error.IsEmpty());  // "okfail" false adds nothing of its own
    EXPECT_FALSE(Settings().PrefetchServer(error));
    EXPECT_EQ(Entries(error), (Names{"PrepareServerChain failed", "Starting WBSSrv failed"}));
}

}  // namespace
