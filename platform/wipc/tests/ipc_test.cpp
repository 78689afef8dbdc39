/*
 * Exercises the module-server bus, the provider that forwards to it, and the fake modules and
 * dispatcher other tests can build on. A test sets up a server or fake, sends it an argument tree
 * and checks the answer, the error entries or the recorded calls. The bus is one object for the
 * whole process and several tests use the name basedata32, so a server has to leave it before the
 * next test; the destructor of IModuleServer takes care of that.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "testing/FakeModules.h"
#include "wipc/WIPCServiceProvider.h"
#include "wipc/WModuleServerBus.h"
#include "wts/WTransferService.h"

namespace {

// A server that edits what it is handed and keeps a pointer to its answer, to show that nothing crosses the
// bus by reference.
class EchoServer : public IModuleServer {
  public:
    std::unique_ptr<W_ExchangeItemClass> ServeRequest(const W_LStringW& service,
                                                      const W_ExchangeItemClass& argument,
                                                      const W_LStringW& versionId, W_Error& error) override {
        // Points at the bus's request copy, which is gone once the call returns. Tests may compare
        // this address but not read through it.
        seenArgument = &argument;
        // The service name selects the behaviour: "throw" and "fail" end without an answer, and
        // other names get the echo.
        if (service == W_LStringW("throw")) throw std::runtime_error("broken");
        if (service == W_LStringW("fail")) {
            error.AddTailDetailError("server says no", 7);
            return nullptr;
        }
        auto answer = argument.CreateClassCopy();
        answer->AddItem(new W_ExchangeValue("version", X_String(versionId)));
        answer->AddItem(new W_ExchangeValue("service", X_String(service)));
        // Taken before ownership moves to the caller. The bus still holds this answer while it
        // builds the received copy, so the two addresses cannot coincide by reuse of memory.
        sentAnswer = answer.get();
        return answer;
    }
    const W_ExchangeItemClass* seenArgument = nullptr;
    const W_ExchangeItemClass* sentAnswer = nullptr;
};

// Builds a tree with what a text form could easily lose: a nested class, quotes and markup
// characters, a negative number, an id too large for 32 bits, and a value that has a type but is
// null.
std::unique_ptr<W_ExchangeItemClass> SampleArgument() {
    auto argument = std::make_unique<W_ExchangeItemClass>("params");
    argument->AddVersionEntry(1);
    auto* server = argument->AddItem(std::make_unique<W_ExchangeItemClass>("server"));
    server->AddItem(new W_ExchangeValue("name", X_String("WpSrv32 \"<&>\"")));
    server->AddItem(new W_ExchangeValue("count", X_Int32(-3)));
    server->AddItem(new W_ExchangeValue("flag", X_Bool(true)));
    server->AddItem(new W_ExchangeValue("id", X_Id(W_ID(1234567890123LL))));
    server->AddItem(new W_ExchangeValue("missing", X_TYPE_DOUBLE));
    return argument;
}

TEST(ModuleServerBus, ProviderForwardsToTheServerThroughCopies) {
    EchoServer server;
    W_Error error;
    // The bus has to know the server before the call is made; the provider itself only holds the
    // name and the version.
    ASSERT_TRUE(W_ModuleServerBus::GetInstance().Attach("basedata32", &server, error));
    W_IPCServiceProviderImp provider("basedata32", "7");
    auto argument = SampleArgument();

    auto answer = provider.FillExchangeContainer("$convert", *argument, &error, nullptr);

    ASSERT_NE(answer, nullptr) << error.ToText().ToUtf8();
    EXPECT_TRUE(error.IsEmpty());
    // Different addresses on the way in and on the way out show that both directions were copied.
    EXPECT_NE(server.seenArgument, argument.get());
    EXPECT_NE(server.sentAnswer, answer.get());
    // The answer is the argument tree plus what the server added, every type and null intact.
    auto expected = argument->CreateClassCopy();
    // Added in the same order as the server does it, so the two trees are built alike.
    expected->AddItem(new W_ExchangeValue("version", X_String("7")));
    expected->AddItem(new W_ExchangeValue("service", X_String("$convert")));
    EXPECT_TRUE(answer->Equals(*expected));
    EXPECT_EQ(provider.ClassName(), W_LStringW("W_IPCServiceProviderImp"));
}

TEST(ModuleServerBus, ModuleWithoutServerGivesNoAnswerAndADetail) {
    W_IPCServiceProviderImp provider("nobody32", "1");
    W_Error error;
    EXPECT_EQ(provider.FillExchangeContainer("$ping", W_ExchangeItemClass("service_data"), &error, nullptr),
              nullptr);
    // The lookup fails before anything is copied or sent, so there is exactly one entry, and it
    // names the module.
    ASSERT_EQ(error.GetCount(), 1);
    EXPECT_TRUE(error.GetEntry(0).IsDetail());
    EXPECT_NE(error.GetEntry(0).text.Find(W_LStringW("nobody32")), -1);
    // A null error object is allowed.
    EXPECT_EQ(provider.FillExchangeContainer("$ping", W_ExchangeItemClass("service_data"), nullptr, nullptr),
              nullptr);
}

TEST(ModuleServerBus, ServerFailuresAndExceptionsBecomeNoAnswer) {
    EchoServer server;
    ASSERT_TRUE(W_ModuleServerBus::GetInstance().Attach("basedata32", &server, NoError()));
    W_IPCServiceProviderImp provider("basedata32", "1");

    W_Error failed;
    EXPECT_EQ(provider.FillExchangeContainer("fail", W_ExchangeItemClass("a"), &failed, nullptr), nullptr);
    // At least two entries: the server's own reason and the bus's note that no answer came.
    ASSERT_GE(failed.GetCount(), 2);
    // The server's entry is at index 0 because the bus appends the server's errors before adding
    // its own, and its number 7 comes through unchanged.
    EXPECT_EQ(failed.GetEntry(0).text, W_LStringW("server says no"));
    EXPECT_EQ(failed.GetEntry(0).number, 7);

    W_Error thrown;
    // The exception must not reach the caller; it ends as a detail entry and a null answer.
    EXPECT_EQ(provider.FillExchangeContainer("throw", W_ExchangeItemClass("a"), &thrown, nullptr), nullptr);
    EXPECT_GE(thrown.GetCount(), 2);
}

TEST(ModuleServerBus, ServerLeavesTheBusWhenDestroyedAndTransferServiceFollows) {
    ITransferService* transfer = W_TransferService::GetTransferService();
    ASSERT_NE(transfer, nullptr);
    W_TransferServerEntry entry;
    // Nothing is attached under this name yet, so the later success can only come from the server
    // attached below.
    EXPECT_FALSE(transfer->GetServerEntry(u"basedata32", &entry));
    {
        EchoServer server;
        EchoServer other;
        ASSERT_TRUE(W_ModuleServerBus::GetInstance().Attach("basedata32", &server, NoError()));
        // The name is taken by another server, so this is refused and the first one stays in
        // place.
        EXPECT_FALSE(W_ModuleServerBus::GetInstance().Attach("basedata32", &other, NoError()));
        EXPECT_TRUE(transfer->GetServerEntry(u"basedata32", &entry));
        EXPECT_EQ(entry.module, W_LStringW("basedata32"));
        // Module names are compared exactly, so a different case finds nothing. A null entry
        // pointer is accepted when only the yes or no matters.
        EXPECT_FALSE(transfer->GetServerEntry(u"BaseData32", nullptr));
        EXPECT_FALSE(transfer->GetServerEntry(nullptr, nullptr));
    }
    // No Detach was called: leaving the block destroyed the server, and its destructor removed the
    // name.
    EXPECT_FALSE(W_ModuleServerBus::GetInstance().HasServer("basedata32"));
    EXPECT_FALSE(transfer->GetServerEntry(u"basedata32", nullptr));
}

// One scripted fake is reached in two ways, directly through the provider registry and through the
// bus, and both must give the same answer.
TEST(FakeModules, ServeTheSameScriptAsProviderAndAsBusServer) {
    hxtest::FakeModule fake("basedata32");
    fake.Answer("$convert").AddItem(new W_ExchangeValue("result", X_String("done")));
    ASSERT_TRUE(fake.RegisterAsProvider());
    ASSERT_TRUE(fake.AttachToBus());
    auto argument = SampleArgument();

    W_Error error;
    IForeignServiceProvider* registered =
        W_DynamicForeignServiceRegistry::GetInstance().GetServiceProvider("basedata32", error);
    ASSERT_EQ(registered, &fake.Provider());
    auto direct = registered->FillExchangeContainer("$convert", *argument, &error, nullptr);
    W_IPCServiceProviderImp ipc("basedata32", "9");
    auto viaBus = ipc.FillExchangeContainer("$convert", *argument, &error, nullptr);

    ASSERT_NE(direct, nullptr);
    ASSERT_NE(viaBus, nullptr);
    // Equality here means that the XML passage changed nothing in the scripted answer.
    EXPECT_TRUE(direct->Equals(*viaBus));
    EXPECT_EQ(direct->GetItemValue("result")->GetStringValue(), W_LStringW("done"));
    ASSERT_EQ(fake.CallCount("$convert"), 2);
    // Calls are recorded in the order they arrive, so index 0 is the direct call and index 1 the
    // one over the bus.
    EXPECT_FALSE(fake.Calls()[0].throughBus);
    EXPECT_TRUE(fake.Calls()[1].throughBus);
    // The version is checked for the bus call only, since a direct FillExchangeContainer call has
    // no version to pass.
    EXPECT_EQ(fake.Calls()[1].versionId, W_LStringW("9"));
    EXPECT_TRUE(fake.Calls()[0].argument->Equals(*argument));
    EXPECT_TRUE(fake.Calls()[1].argument->Equals(*argument));
}

TEST(FakeModules, FailureModesPerServiceAndForAll) {
    hxtest::FakeModule fake("basedata32");
    fake.Answer("a").AddItem(new W_ExchangeValue("x", X_Int32(1)));
    W_ExchangeItemClass argument("params");
    W_Error error;

    // With this failure the scripted items still arrive and just the item "return" is absent.
    fake.SetFailure("a", hxtest::FakeFailure::NoReturn);
    auto noReturn = fake.Provider().FillExchangeContainer("a", argument, &error, nullptr);
    ASSERT_NE(noReturn, nullptr);
    EXPECT_EQ(noReturn->GetItemValue("return"), nullptr);
    EXPECT_NE(noReturn->GetItemValue("x"), nullptr);

    // Here "return" is present and false, so a caller has to tell a reported failure from a
    // missing result.
    fake.SetFailure("a", hxtest::FakeFailure::ReturnFalse);
    auto returnFalse = fake.Provider().FillExchangeContainer("a", argument, &error, nullptr);
    ASSERT_NE(returnFalse, nullptr);
    EXPECT_FALSE(returnFalse->GetItemValue("return")->GetBoolValue());

    // This applies to services without a failure of their own. Service "a" keeps ReturnFalse and
    // still answers, while "b" gives null.
    fake.SetFailureForAll(hxtest::FakeFailure::NoAnswer);
    EXPECT_NE(fake.Provider().FillExchangeContainer("a", argument, &error, nullptr),
              nullptr);  // own failure wins
    EXPECT_EQ(fake.Provider().FillExchangeContainer("b", argument, &error, nullptr), nullptr);
    // A failure set for "b" now overrides the general one. Both exceptions reach the test because
    // no bus stands between to catch them.
    fake.SetFailure("b", hxtest::FakeFailure::ThrowInfoException);
    EXPECT_THROW(fake.Provider().FillExchangeContainer("b", argument, &error, nullptr), W_InfoException);
    fake.SetFailure("b", hxtest::FakeFailure::ThrowOther);
    EXPECT_THROW(fake.Provider().FillExchangeContainer("b", argument, &error, nullptr), std::runtime_error);
    // Three calls to "a" and three to "b" make six; the calls that threw or gave no answer are
    // counted too.
    EXPECT_EQ(fake.CallCount(), 6);
    EXPECT_EQ(fake.CallCount("b"), 3);
}

TEST(FakeModules, DispatcherAnswersPerServerAndRecordsTheOrder) {
    hxtest::FakeDispatcher dispatcher;
    // Server "a" gets no state, so its request shows the default, a successful start.
    dispatcher.SetServerState("b", hxtest::FakeDispatcher::ServerState::NotRunning);
    dispatcher.SetServerState("c", hxtest::FakeDispatcher::ServerState::NoOkfail);
    dispatcher.SetServerState("d", hxtest::FakeDispatcher::ServerState::NoAnswer);
    // Builds the request in the shape used here, a class "server" holding the name, and passes no
    // error object.
    auto request = [&](const char* name) {
        W_ExchangeItemClass params("params");
        auto* server = params.AddItem(std::make_unique<W_ExchangeItemClass>("server"));
        server->AddItem(new W_ExchangeValue("name", X_String(name)));
        return dispatcher.Provider().FillExchangeContainer("fs_assure_server_is_available", params, nullptr,
                                                           nullptr);
    };
    auto a = request("a");
    auto b = request("b");
    auto c = request("c");
    auto d = request("d");
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->GetItemValue("okfail")->GetBoolValue());
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(b->GetItemValue("okfail")->GetBoolValue());
    ASSERT_NE(c, nullptr);
    // The answer exists but lacks the item "okfail", which differs from the false of "b" and the
    // null of "d".
    EXPECT_EQ(c->GetItem("okfail"), nullptr);
    EXPECT_EQ(d, nullptr);
    // Requests are recorded whatever their outcome, so "d" is listed although it got no answer.
    EXPECT_EQ(dispatcher.StartRequests(), (std::vector<W_LStringW>{"a", "b", "c", "d"}));
}

}  // namespace
