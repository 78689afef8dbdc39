/*
 * Tests a control that has servers started through a dispatcher and hands out service providers,
 * which it keeps in numbered slots. A getter that needs servers gives no provider when a start
 * fails; otherwise it looks the module up, pings it if asked, and fills the slot that answers
 * later calls. The fixture's fake dispatcher records the start requests, while fake modules are
 * reached over the bus or as registered providers. A provider the control creates is owned by it,
 * a registered one is only borrowed. Tests arrange server states, settings and modules before the
 * call, then compare requests, messages, start flags and ownership.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "settings/WTaviServerCtrl.h"
#include "testing/FakeModules.h"
#include "testing/SettingsFixture.h"
#include "waf/WSettings.h"
#include "wipc/WIPCServiceProvider.h"
#include "wrl/WExchangeXml.h"
#include "wrl/WObject.h"

namespace {

using hxtest::FakeDispatcher;
using hxtest::FakeFailure;
using hxtest::FakeModule;
using ServerState = hxtest::FakeDispatcher::ServerState;
using Names = std::vector<W_LStringW>;

// The order counts, since the tests compare whole lists. "2D" in the names of these two lists
// means W2DHxSrv32 and W2DTecSrv; w3cadsrv_2d belongs to both chains.
const Names kChainWithout2D = {"WBSSrv", "WpSrv32", "w3cadsrv_2d", "w3cadsrv_3d", "panesrv32", "capturemod"};
const Names kChainWith2D = {"WBSSrv",    "WpSrv32",    "w3cadsrv_2d", "w3cadsrv_3d",
                            "panesrv32", "W2DHxSrv32", "W2DTecSrv",   "capturemod"};

// The texts of an error object's entries, in order.
Names Texts(const W_Error& error) {
    Names texts;
    for (const W_ErrorEntry& entry : error.Entries())
        texts.push_back(entry.text);
    return texts;
}

// A control with the dispatcher on the module-server bus, so the control creates and owns its provider.
class ServerCtrlTest : public hxtest::PlatformTest {
  protected:
    void SetUp() override { ASSERT_TRUE(dispatcher.AttachToBus()); }
    void SetVersionId(const W_LStringW& id) {
        // Takes effect with the next start request, even on an existing control. Tests that don't
        // set an id see "1".
        WGetSettings().SystemSettings().SetSetting(W_SystemSettingRole::VersionId, id);
    }
    W_LStringW MandantParameter() const {
        // The path stands between double quotes, so a quote inside it would end the parameter
        // early; a test below expects such paths to be refused.
        return "/W_MANDANTPATH:\"" + hxtest::Environment::Text(env.MandantDir()) + "\"";
    }

    FakeDispatcher dispatcher;
    // Neither attached nor registered here: each test decides whether the control has to create a
    // provider, borrows one, or finds nothing.
    FakeModule basedata{"basedata32"};
    // Declared last and so destroyed first, while the fakes its providers lead to still exist.
    std::unique_ptr<W_TaviServerCtrl> ctrl = std::make_unique<W_TaviServerCtrl>();
};

TEST_F(ServerCtrlTest, StartRequestTreeAndChainWithout2D) {
    ASSERT_TRUE(basedata.AttachToBus());
    W_Error error;
    // The last argument asks for a ping; false keeps the module out of the exchange, so only start
    // requests are made.
    IForeignServiceProvider* provider = ctrl->GetGrunddatenForeignServiceProvider(error, nullptr, false);
    ASSERT_NE(provider, nullptr) << error.ToText().ToUtf8();
    EXPECT_TRUE(error.IsEmpty());
    EXPECT_EQ(dispatcher.StartRequests(), kChainWithout2D);

    // The request as the dispatcher received it, key by key.
    const hxtest::FakeCall* call = dispatcher.LastCall();
    // The last request belongs to capturemod, the end of the chain. The ASSERT protects the
    // dereferences below.
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->service, W_LStringW("fs_assure_server_is_available"));
    EXPECT_EQ(call->versionId, W_LStringW("1"));
    W_ExchangeItemClass expected("params");
    expected.AddVersionEntry(1);
    // The tree takes ownership of the new node; the returned pointer is only for filling it.
    auto* server = expected.AddItem(std::make_unique<W_ExchangeItemClass>("server"));
    server->AddItem(new W_ExchangeValue("name", X_String("capturemod")));
    server->AddItem(new W_ExchangeValue("versionid", X_String("1")));
    server->AddItem(new W_ExchangeValue("addcmdlineparam", X_String(MandantParameter())));
    EXPECT_TRUE(call->argument->Equals(expected)) << WExchangeItemToXMLUtf8(*call->argument);

    // Every start flag but the 2D servers' is set; the dispatcher's and the module's providers are owned.
    for (int flag = 0; flag < W_TaviServerCtrl::kServerCount; ++flag) {
        // Start flags are numbered apart from provider slots: flags 7 and 8 belong to the 2D
        // servers, while slot 7 holds the provider for blindscreen32.
        EXPECT_EQ(ctrl->IsServerStarted(flag), flag != 7 && flag != 8) << flag;
    }
    // Slot 0 is the dispatcher's, slot 2 the one for basedata32. Both were reached over the bus,
    // so the control made both providers itself.
    EXPECT_TRUE(ctrl->IsSlotOwned(0));
    EXPECT_TRUE(ctrl->IsSlotOwned(2));
    EXPECT_EQ(ctrl->GetSlotProvider(2), provider);
}

TEST_F(ServerCtrlTest, ChainWith2DFirstSendsEightRequestsAndLaterChainsNone) {
    ASSERT_TRUE(basedata.AttachToBus());
    FakeModule w2d("W2DHxSrv32");
    ASSERT_TRUE(w2d.AttachToBus());
    W_Error error;
    ASSERT_NE(ctrl->Get2DHXSrvForeignServiceProvider(error, nullptr, false), nullptr)
        << error.ToText().ToUtf8();
    EXPECT_EQ(dispatcher.StartRequests(), kChainWith2D);
    // Everything in the chain without 2D is flagged as started by now, so this getter and the
    // prefetch after it send nothing and the count stays at eight.
    ASSERT_NE(ctrl->GetGrunddatenForeignServiceProvider(error, nullptr, false), nullptr);
    EXPECT_TRUE(ctrl->PrefetchServer(error, true));
    EXPECT_EQ(dispatcher.StartRequests().size(), 8u);
}

TEST_F(ServerCtrlTest, ChainWithout2DThenWith2DAddsOnlyThe2DServers) {
    W_Error error;
    ASSERT_TRUE(ctrl->PrefetchServer(error, false));
    EXPECT_EQ(dispatcher.StartRequests(), kChainWithout2D);
    ASSERT_TRUE(ctrl->PrefetchServer(error, true));
    // capturemod was started in the first run, so the 2D servers come after it here, unlike in
    // kChainWith2D, where they come before it.
    Names expected = kChainWithout2D;
    expected.push_back("W2DHxSrv32");
    expected.push_back("W2DTecSrv");
    EXPECT_EQ(dispatcher.StartRequests(), expected);
    EXPECT_TRUE(error.IsEmpty());
}

TEST_F(ServerCtrlTest, FailedChainStopsAndResumesAtTheFailedStep) {
    ASSERT_TRUE(basedata.AttachToBus());
    // The third step of the chain fails, with two servers started before it and three not yet
    // asked for.
    dispatcher.SetServerState("w3cadsrv_2d", ServerState::NotRunning);
    W_Error error;
    EXPECT_EQ(ctrl->GetGrunddatenForeignServiceProvider(error, nullptr, false), nullptr);
    // The failing server was asked; nothing behind it was.
    EXPECT_EQ(dispatcher.StartRequests(), (Names{"WBSSrv", "WpSrv32", "w3cadsrv_2d"}));
    // "okfail" false: the chain's line only, no request message.
    EXPECT_EQ(Texts(error), (Names{"Starting W3Cad_2D failed"}));
    // The slot must stay empty, or the next call would be answered from it without trying the
    // chain again.
    EXPECT_EQ(ctrl->GetSlotProvider(2), nullptr);
    EXPECT_FALSE(ctrl->IsSlotOwned(2));

    dispatcher.SetServerState("w3cadsrv_2d", ServerState::Running);
    // Drops the first run's requests, so the list below shows the second run alone.
    dispatcher.ClearCalls();
    W_Error second;
    EXPECT_NE(ctrl->GetGrunddatenForeignServiceProvider(second, nullptr, false), nullptr);
    // The first two servers kept their flags and are skipped. The failed one got no flag, so the
    // chain resumes with it.
    EXPECT_EQ(dispatcher.StartRequests(), (Names{"w3cadsrv_2d", "w3cadsrv_3d", "panesrv32", "capturemod"}));
}

TEST_F(ServerCtrlTest, FailureMessagesGoHeadAndTailInOrder) {
    struct Case {
        ServerState state;
        const char* requestMessage;
    };
    // The message joins server name and version id without a separator: "w3cadsrv_3d" and "7" give
    // "w3cadsrv_3d7".
    for (const Case& c : {Case{ServerState::NoAnswer, "Server \"w3cadsrv_3d7\" could not be started"},
                          Case{ServerState::NoOkfail, "Server \"w3cadsrv_3d7\" no return Value"}}) {
        // A control of its own for each case, so no flags carry over from the case before.
        W_TaviServerCtrl control;
        SetVersionId("7");
        dispatcher.SetServerState("w3cadsrv_3d", c.state);
        W_Error error;
        EXPECT_FALSE(control.PrefetchServer(error, false));
        Names texts = Texts(error);
        // Guards the indexing below and leaves room for entries between the chain's lines at the
        // head and the request's message at the tail.
        ASSERT_GE(texts.size(), 3u);
        EXPECT_EQ(texts[0], W_LStringW("PrepareServerChain failed"));
        EXPECT_EQ(texts[1], W_LStringW("Starting W3Cad_3D failed"));
        EXPECT_EQ(texts.back(), W_LStringW(c.requestMessage));
    }
}

TEST_F(ServerCtrlTest, MissingDispatcherFailsEveryStartAndIsLookedUpAgain) {
    dispatcher.Uninstall();
    W_Error error;
    EXPECT_FALSE(ctrl->PrefetchServer(error, false));
    // The chain's two lines stand in front, the outer one first; the two lookup messages follow in
    // the order they arose.
    EXPECT_EQ(Texts(error), (Names{"PrepareServerChain failed", "Starting WBSSrv failed",
                                   "no ServerEntry for module \"wexladispatcher32\" available",
                                   "Serviceprovider \"wexladispatcher32\" could not be found"}));
    W_Error single;
    EXPECT_FALSE(ctrl->StartServerWPSrv(single));
    // A start outside the chain gives two entries where the chain gave four.
    EXPECT_EQ(single.GetCount(), 2);

    // Registered this time, not attached to the bus, so slot 0 borrows the provider. That it is
    // found at all shows that the failed lookup was not remembered.
    ASSERT_TRUE(dispatcher.RegisterAsProvider());
    W_Error later;
    EXPECT_TRUE(ctrl->PrefetchServer(later, false));
    EXPECT_EQ(ctrl->GetSlotProvider(0), &dispatcher.Provider());
    EXPECT_FALSE(ctrl->IsSlotOwned(0));
}

TEST_F(ServerCtrlTest, VersionIdIsReadAfreshForEachRequest) {
    W_Error error;
    SetVersionId("A");
    ASSERT_TRUE(ctrl->StartServerWBSSrv(error));
    SetVersionId("B");
    // A different server from the one above, because a second start of WBSSrv would find its flag
    // set and send no request.
    ASSERT_TRUE(ctrl->StartServerWPSrv(error));
    ASSERT_EQ(dispatcher.Calls().size(), 2u);
    EXPECT_EQ(
        dispatcher.Calls()[0].argument->GetItemClass("server")->GetItemValue("versionid")->GetStringValue(),
        W_LStringW("A"));
    EXPECT_EQ(
        dispatcher.Calls()[1].argument->GetItemClass("server")->GetItemValue("versionid")->GetStringValue(),
        W_LStringW("B"));
}

TEST_F(ServerCtrlTest, PublicStartsAskOnceAndEvaluationStartsTheCaptureServer) {
    W_Error error;
    EXPECT_TRUE(ctrl->StartServerAuswertung(error));
    // Construction and evaluation share capturemod, which is already running, so this call
    // succeeds without a request.
    EXPECT_TRUE(ctrl->StartServerKonstruktion(error));
    EXPECT_TRUE(ctrl->StartServerAuswertung(error));
    EXPECT_TRUE(ctrl->StartServerW3Cad_2D(error));
    EXPECT_TRUE(ctrl->StartServerW3Cad_3D(error));
    EXPECT_TRUE(ctrl->StartServerW3Cad_3D(error));
    // Six successful calls, three requests: one for each distinct server, in the order of first
    // use.
    EXPECT_EQ(dispatcher.StartRequests(), (Names{"capturemod", "w3cadsrv_2d", "w3cadsrv_3d"}));
    // Flags 5 and 6 are both set although capturemod was asked for once.
    EXPECT_TRUE(ctrl->IsServerStarted(5));
    EXPECT_TRUE(ctrl->IsServerStarted(6));
}

// A quote, a line feed, a carriage return and a NUL are tried. The last text needs its length of 9
// spelled out, since a constructor that looks for the terminator would stop at the NUL after six
// characters.
TEST_F(ServerCtrlTest, MandantDirectoryThatBreaksTheCommandLineIsRefused) {
    for (const W_LStringW& bad : {W_LStringW("/tmp/a\"b/"), W_LStringW("/tmp/a\nb/"),
                                  W_LStringW("/tmp/a\rb/"), W_LStringW(std::u16string(u"/tmp/a\0b/", 9))}) {
        WGetSettings().SystemSettings().SetSetting(W_SystemSettingRole::MandantDirectory, bad);
        W_TaviServerCtrl control;
        W_Error error;
        EXPECT_FALSE(control.StartServerWBSSrv(error));
        // Exactly one message, and flag 4, the one for WBSSrv, stays clear.
        EXPECT_EQ(error.GetCount(), 1);
        EXPECT_FALSE(control.IsServerStarted(4));
    }
    // Checked once for all four paths: the refusal comes before a request reaches the dispatcher.
    EXPECT_TRUE(dispatcher.StartRequests().empty());
}

// Whichever allocation of a start fails (the dispatcher's provider, the request tree, the call itself), the
// start fails with a message and stays unflagged, or succeeds having sent the whole request.
TEST_F(ServerCtrlTest, StartUnderAFailingHeapFailsWithAMessageOrSendsTheWholeRequest) {
    // Built before a failure is armed, so the comparison tree itself can't be hit.
    W_ExchangeItemClass expected("params");
    expected.AddVersionEntry(1);
    auto* server = expected.AddItem(std::make_unique<W_ExchangeItemClass>("server"));
    server->AddValue("name", X_String("WBSSrv"));
    server->AddValue("versionid", X_String("1"));
    server->AddValue("addcmdlineparam", X_String(MandantParameter()));
    bool succeeded = false;
    // Moves the failing allocation one further each round: skip 0 hits the first, skip 1 the
    // second. If a start needs n allocations, the round with skip n leaves the failure unused and
    // ends the loop.
    for (int skip = 0; !succeeded; ++skip) {
        // Keeps the loop from running forever if the failure is used up in every round.
        ASSERT_LT(skip, 1000);
        SCOPED_TRACE(skip);
        dispatcher.ClearCalls();
        // A fresh control each round; one that had started the server before would send no request
        // and allocate less.
        W_TaviServerCtrl control;
        W_Error error;
        // Armed directly before the call, after the control and the error object exist, so the
        // failure falls within the start.
        W_Heap::FailAllocationsAfter(skip, 1);
        const bool ok = control.StartServerWBSSrv(error);
        // Must be read before the next line disarms the heap. A failure still pending means the
        // start ran without losing an allocation.
        succeeded = W_Heap::FailuresPending() > 0;
        // Disarmed before the checks, which may allocate too.
        W_Heap::FailNextAllocations(0);
        // True is possible even in a round where an allocation failed, as long as the request went
        // out whole.
        if (ok) {
            ASSERT_NE(dispatcher.LastCall(), nullptr);
            // The fake's own record of the call is a copy the heap may have refused.
            if (const W_ExchangeItemClass* sent = dispatcher.LastCall()->argument.get()) {
                EXPECT_TRUE(sent->Equals(expected)) << WExchangeItemToXMLUtf8(*sent);
            }
        } else {
            EXPECT_FALSE(error.IsEmpty());
            EXPECT_FALSE(control.IsServerStarted(4));
        }
        EXPECT_TRUE(ok || !succeeded);  // the run that needs no failing allocation succeeds
    }
}

TEST_F(ServerCtrlTest, FilledSlotAnswersAtOnceWithoutStartLookupOrPing) {
    ASSERT_TRUE(basedata.AttachToBus());
    W_Error error;
    IForeignServiceProvider* first = ctrl->GetGrunddatenForeignServiceProvider(error, nullptr, true);
    ASSERT_NE(first, nullptr);
    // With the last argument true the module gets one "$ping" and no other service call.
    EXPECT_EQ(basedata.CalledServices(), (Names{"$ping"}));
    // The ping carries an empty "service_data" node.
    EXPECT_TRUE(basedata.LastCall()->argument->Equals(W_ExchangeItemClass("service_data")));
    // Remembered to show that the second call adds no request.
    const size_t requests = dispatcher.Calls().size();
    // Even with the module gone from the bus and ping asked for, the slot is answered as it is.
    basedata.Uninstall();
    EXPECT_EQ(ctrl->GetGrunddatenForeignServiceProvider(error, nullptr, true), first);
    EXPECT_EQ(dispatcher.Calls().size(), requests);
    // Still the one ping from the first call.
    EXPECT_EQ(basedata.CallCount(), 1);
    EXPECT_TRUE(error.IsEmpty());
}

TEST_F(ServerCtrlTest, FailingOrThrowingPingStillGivesTheProvider) {
    for (FakeFailure failure :
         {FakeFailure::NoAnswer, FakeFailure::ThrowOther, FakeFailure::ThrowInfoException}) {
        // Declared before the control, so the borrowed provider is still alive when the control is
        // destroyed.
        FakeModule module("techitems32");
        module.SetFailure("$ping", failure);
        ASSERT_TRUE(module.RegisterAsProvider());
        W_TaviServerCtrl control;
        W_Error error;
        // The ping's outcome doesn't decide the result: a missing answer and both kinds of
        // exception still give the provider, and no message is left.
        EXPECT_EQ(control.GetTechnikArtikelForeignServiceProvider(error, nullptr, true), &module.Provider());
        // Shows that the ping was really attempted, so the empty error isn't due to skipping it.
        EXPECT_EQ(module.CallCount("$ping"), 1);
        EXPECT_TRUE(error.IsEmpty()) << error.ToText().ToUtf8();
    }
}

TEST_F(ServerCtrlTest, ConstructionAndEvaluationShareOneProviderDestroyedOnce) {
    FakeModule capture("capturemod");
    ASSERT_TRUE(capture.AttachToBus());
    W_Error error;
    // The first getter finds no provider, creates one and registers it under the module's name.
    // The second finds it there, so slot 30 owns it and slot 29 only borrows it.
    IForeignServiceProvider* evaluation = ctrl->GetAuswertungForeignServiceProvider(error, nullptr, false);
    IForeignServiceProvider* construction =
        ctrl->GetKonstruktionForeignServiceProvider(error, nullptr, false);
    ASSERT_NE(evaluation, nullptr);
    EXPECT_EQ(construction, evaluation);
    EXPECT_TRUE(ctrl->IsSlotOwned(30));
    EXPECT_FALSE(ctrl->IsSlotOwned(29));
    auto& registry = W_DynamicForeignServiceRegistry::GetInstance();
    // The control's own provider is visible to others through the registry, so its destruction
    // must also end the registration.
    EXPECT_EQ(registry.GetServiceProvider("capturemod", error), evaluation);
    ctrl.reset();  // a double delete would show under the sanitizers
    // Both providers the control had created, the module's and the dispatcher's, leave the
    // registry with it.
    EXPECT_FALSE(registry.IsServiceRegistered("capturemod"));
    EXPECT_FALSE(registry.IsServiceRegistered("wexladispatcher32"));
}

TEST_F(ServerCtrlTest, StandardAdministrationProviderIsNeverRegistered) {
    FakeModule stdvw("taviacs32");
    ASSERT_TRUE(stdvw.AttachToBus());
    // A second control, to show that each makes a provider of its own for this module instead of
    // sharing one as with capturemod.
    W_TaviServerCtrl other;
    W_Error error;
    IForeignServiceProvider* first = ctrl->GetTaviStdVwForeignServiceProvider(error, nullptr, false);
    IForeignServiceProvider* second = other.GetTaviStdVwForeignServiceProvider(error, nullptr, false);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_TRUE(ctrl->IsSlotOwned(23));
    EXPECT_FALSE(W_DynamicForeignServiceRegistry::GetInstance().IsServiceRegistered("taviacs32"));
    // A registered provider of that name is not asked for either.
    ASSERT_TRUE(stdvw.RegisterAsProvider());
    // A new control is needed, since the slots of the other two are filled and would answer
    // without a lookup.
    W_TaviServerCtrl third;
    EXPECT_NE(third.GetTaviStdVwForeignServiceProvider(error, nullptr, false), &stdvw.Provider());
}

TEST_F(ServerCtrlTest, GuardServiceStartsOnlyTheWpServer) {
    FakeModule guard("guardsvc32");
    ASSERT_TRUE(guard.RegisterAsProvider());
    // The module itself is available, so a null result can only come from the failed server start.
    dispatcher.SetServerState("WpSrv32", ServerState::NoAnswer);
    SetVersionId("3");
    W_Error error;
    EXPECT_EQ(ctrl->GetGuardsvcForeignServiceProvider(error, nullptr, false), nullptr);
    EXPECT_EQ(dispatcher.StartRequests(), (Names{"WpSrv32"}));
    Names texts = Texts(error);
    ASSERT_FALSE(texts.empty());
    // Server name and version id joined again: "WpSrv32" and "3".
    EXPECT_EQ(texts.back(), W_LStringW("Server \"WpSrv323\" could not be started"));
    // The "Starting ... failed" lines belong to the chain, which this getter doesn't run.
    for (const W_LStringW& text : texts)
        EXPECT_EQ(text.Find(W_LStringW("Starting")), -1) << text.ToUtf8();

    dispatcher.SetServerState("WpSrv32", ServerState::Running);
    W_Error later;
    EXPECT_EQ(ctrl->GetGuardsvcForeignServiceProvider(later, nullptr, false), &guard.Provider());
    // The list wasn't cleared, so it holds both attempts. The failed one left no flag, hence the
    // second request.
    EXPECT_EQ(dispatcher.StartRequests(), (Names{"WpSrv32", "WpSrv32"}));
}

TEST_F(ServerCtrlTest, LookupFailures) {
    W_Error unknown;
    EXPECT_EQ(ctrl->GetStdAluForeignServiceProvider(unknown, nullptr, false), nullptr);
    // Nothing is attached or registered under this name, which gives a different message from a
    // provider that can't be created.
    EXPECT_EQ(Texts(unknown), (Names{"no ServerEntry for module \"stdmetal32\" available"}));
    EXPECT_EQ(ctrl->GetSlotProvider(37), nullptr);

    FakeModule metal("stdmetal32");
    ASSERT_TRUE(metal.AttachToBus());
    // One allocation fails within the getter's call; the setting is taken back before the expected
    // texts are built.
    W_Heap::FailNextAllocations(1);
    W_Error creation;
    EXPECT_EQ(ctrl->GetStdAluForeignServiceProvider(creation, nullptr, false), nullptr);
    W_Heap::FailNextAllocations(0);
    EXPECT_EQ(Texts(creation), (Names{"create foreign Serviceprovider for module \"stdmetal32\" failed"}));
    EXPECT_FALSE(ctrl->IsSlotOwned(37));

    W_Error later;
    // Neither failure is remembered: the same control creates and owns the provider once it can.
    EXPECT_NE(ctrl->GetStdAluForeignServiceProvider(later, nullptr, false), nullptr);
    EXPECT_TRUE(ctrl->IsSlotOwned(37));
}

TEST_F(ServerCtrlTest, RegisteredProvidersOutliveTheControl) {
    ASSERT_TRUE(basedata.RegisterAsProvider());
    W_Error error;
    EXPECT_EQ(ctrl->GetGrunddatenForeignServiceProvider(error, nullptr, false), &basedata.Provider());
    EXPECT_FALSE(ctrl->IsSlotOwned(2));
    // Destroying the control must leave a borrowed provider both registered and alive.
    ctrl.reset();
    EXPECT_EQ(W_DynamicForeignServiceRegistry::GetInstance().GetServiceProvider("basedata32", error),
              &basedata.Provider());
    // A call through the provider shows that it still works; finding its pointer in the registry
    // wouldn't prove that.
    EXPECT_NE(basedata.Provider().FillExchangeContainer("x", W_ExchangeItemClass("a"), nullptr, nullptr),
              nullptr);
}

TEST_F(ServerCtrlTest, BorrowedProviderDestroyedByItsOwnerIsNotHandedOut) {
    // Held by pointer so that it can be destroyed in mid-test, while the control still has its
    // provider in a slot.
    auto owner = std::make_unique<FakeModule>("basedata32");
    ASSERT_TRUE(owner->RegisterAsProvider());
    W_Error error;
    ASSERT_EQ(ctrl->GetGrunddatenForeignServiceProvider(error, nullptr, false), &owner->Provider());
    owner.reset();
    // The slot must notice that the borrowed provider is gone and answer null instead of a
    // dangling pointer.
    EXPECT_EQ(ctrl->GetSlotProvider(2), nullptr);
    W_Error later;
    // An emptied slot leads to a new lookup, which now finds no module of that name.
    EXPECT_EQ(ctrl->GetGrunddatenForeignServiceProvider(later, nullptr, false), nullptr);
    EXPECT_EQ(Texts(later), (Names{"no ServerEntry for module \"basedata32\" available"}));

    // The dispatcher's slot too: a destroyed registered dispatcher is looked up again.
    ctrl.reset();
    // With the first control and the fixture's dispatcher out of the way, the temporary one below
    // is the only dispatcher that can be found.
    dispatcher.Uninstall();
    W_TaviServerCtrl control;
    {
        FakeDispatcher temporary;
        ASSERT_TRUE(temporary.RegisterAsProvider());
        ASSERT_TRUE(control.StartServerWBSSrv(error));
        // Registered, so borrowed; the end of this block destroys it while the control lives on.
        EXPECT_EQ(control.GetSlotProvider(0), &temporary.Provider());
    }
    ASSERT_TRUE(dispatcher.AttachToBus());
    dispatcher.ClearCalls();
    // WBSSrv keeps its flag although its dispatcher is gone, so another server is needed to force
    // a request and with it a new lookup.
    EXPECT_TRUE(control.StartServerWPSrv(error));
    EXPECT_EQ(dispatcher.StartRequests(), (Names{"WpSrv32"}));
    // The replacement was reached over the bus, so the slot that held a borrowed provider now
    // holds an owned one.
    EXPECT_TRUE(control.IsSlotOwned(0));
}

// Every getter reaches its own module.
TEST_F(ServerCtrlTest, ModuleTable) {
    using Getter = IForeignServiceProvider* (W_TaviServerCtrl::*)(W_Error&, IWorkSpace*, bool);
    struct Row {
        int slot;
        Getter getter;
        const char* module;
    };
    // Slots 0, 9, 23 and 30 are left out: the dispatcher's, one that stays empty, the provider
    // that is never taken from the registry, and the second slot for capturemod. A module's name
    // can differ from its server's: slot 32 looks up "listcap2", while the chain starts W2DTecSrv.
    const Row rows[] = {
        {1, &W_TaviServerCtrl::GetArtikelPakteForeignServiceProvider, "itembundle32"},
        {2, &W_TaviServerCtrl::GetGrunddatenForeignServiceProvider, "basedata32"},
        {3, &W_TaviServerCtrl::GetTechnikArtikelForeignServiceProvider, "techitems32"},
        {4, &W_TaviServerCtrl::GetBesServerForeignServiceProvider, "hwserver32"},
        {5, &W_TaviServerCtrl::GetBesGuiServerForeignServiceProvider, "HW_GUI"},
        {6, &W_TaviServerCtrl::GetBesSerServerForeignServiceProvider, "HW_SER"},
        {7, &W_TaviServerCtrl::GetJalousieFliegengitterForeignServiceProvider, "blindscreen32"},
        {8, &W_TaviServerCtrl::GetPreisfindungsVwForeignServiceProvider, "pricingadmin32"},
        {10, &W_TaviServerCtrl::GetSteuerdateienUpgradeForeignServiceProvider, "ctlfileupgrade32"},
        {11, &W_TaviServerCtrl::GetFuellungsgeneratorForeignServiceProvider, "w2d_infillgen32"},
        {12, &W_TaviServerCtrl::GetGlasbestellungForeignServiceProvider, "w2d_paneorder32"},
        {13, &W_TaviServerCtrl::GetVorgabezeitenForeignServiceProvider, "stdtimes32"},
        {14, &W_TaviServerCtrl::GetMaterialpreislisteForeignServiceProvider, "matprice32"},
        {15, &W_TaviServerCtrl::GetEntwDuebelSystemForeignServiceProvider, "anchorsys32"},
        {16, &W_TaviServerCtrl::GetKantelKatalogForeignServiceProvider, "blankcatalog32"},
        {17, &W_TaviServerCtrl::GetReststueckVerwaltungForeignServiceProvider, "offcutadmin32"},
        {18, &W_TaviServerCtrl::GetStdRollladenForeignServiceProvider, "stdshutter32"},
        {19, &W_TaviServerCtrl::GetKonstruktionsBezugServiceProvider, "constructref32"},
        {20, &W_TaviServerCtrl::GetFormmarkeServiceProvider, "shapemark32"},
        {21, &W_TaviServerCtrl::GetCacheLoadForeignServiceProvider, "WexlaHx"},
        {22, &W_TaviServerCtrl::GetPreistabellenServiceProvider, "itemadm"},
        {24, &W_TaviServerCtrl::GetSD0ForeignServiceProvider, "sdz32"},
        {25, &W_TaviServerCtrl::GetWcsServiceProvider, "WCS32"},
        {26, &W_TaviServerCtrl::GetBaVwServiceProvider, "CmpAdm"},
        {27, &W_TaviServerCtrl::GetGuardsvcForeignServiceProvider, "guardsvc32"},
        {28, &W_TaviServerCtrl::GetTextMarkenForeignServiceProvider, "textmarks32"},
        {29, &W_TaviServerCtrl::GetKonstruktionForeignServiceProvider, "capturemod"},
        {31, &W_TaviServerCtrl::Get2DHXSrvForeignServiceProvider, "W2DHxSrv32"},
        {32, &W_TaviServerCtrl::GetW2DTecSrvForeignServiceProvider, "listcap2"},
        {33, &W_TaviServerCtrl::GetStdKunstForeignServiceProvider, "stdplastic32"},
        {34, &W_TaviServerCtrl::GetStdGlasForeignServiceProvider, "panesrv32"},
        {35, &W_TaviServerCtrl::GetIftAuswerterForeignServiceProvider, "certeval32"},
        {36, &W_TaviServerCtrl::GetLosbildungEinstForeignServiceProvider, "batchsetup32"},
        {37, &W_TaviServerCtrl::GetStdAluForeignServiceProvider, "stdmetal32"},
        {38, &W_TaviServerCtrl::GetZuschlaegePlanzeitenLohnscheineForeignServiceProvider,
         "w2d_surchargetimes32"},
    };
    for (const Row& row : rows) {
        // Lives for one round only, so a getter that asks for another row's module can't find that
        // row's fake.
        FakeModule module(row.module);
        ASSERT_TRUE(module.RegisterAsProvider());
        W_Error error;
        // The member pointer needs the raw pointer, since unique_ptr has no ->* operator, and the
        // outer parentheses, since a call binds tighter than ->*.
        EXPECT_EQ((ctrl.get()->*row.getter)(error, nullptr, false), &module.Provider()) << row.module;
        // Checks the slot number as well, so a getter that fills the wrong slot is caught even
        // when it returns the right provider.
        EXPECT_EQ(ctrl->GetSlotProvider(row.slot), &module.Provider()) << row.module;
    }
    // No getter in the table may have filled this slot.
    EXPECT_EQ(ctrl->GetSlotProvider(9), nullptr);
}

}  // namespace
