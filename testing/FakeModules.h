// Fake sibling modules for tests: each answers scripted classes per service name, logs every call with a
// copy of its argument tree, and fails on request. A test installs one as a registered provider, as a server
// on the module-server bus (where it is reached through the IPC provider), or both.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "waf/WForeignService.h"
#include "wipc/WModuleServerBus.h"
#include "wrl/WError.h"
#include "wrl/WExchange.h"

namespace hxtest {

enum class FakeFailure {
    None,                // the scripted answer
    NoAnswer,            // null, with a detail entry
    NoReturn,            // the scripted answer without its "return" value
    ReturnFalse,         // the scripted answer with "return" false
    ThrowInfoException,  // throws W_InfoException
    ThrowOther,          // throws std::runtime_error
};

// One call the fake received.
struct FakeCall {
    W_LStringW service;
    std::unique_ptr<W_ExchangeItemClass> argument;  // a copy of the tree the fake was handed
    W_LStringW versionId;                           // the caller's version id (bus calls only)
    bool throughBus = false;
};

class FakeModule {
  public:
    explicit FakeModule(const W_LStringW& module);
    virtual ~FakeModule();
    FakeModule(const FakeModule&) = delete;
    FakeModule& operator=(const FakeModule&) = delete;

    const W_LStringW& Module() const { return module_; }

    // Installation. Both end when the fake is destroyed.
    bool RegisterAsProvider();  // in the registry under the module name
    bool AttachToBus();         // as the module's server on the bus
    void Uninstall();           // both off
    // The fake's own provider object (registered or not).
    IForeignServiceProvider& Provider();

    // The answer a service gives, copied for each call. A service without a script answers a class
    // "answer" holding "return" true; Answer() creates that default for editing.
    W_ExchangeItemClass& Answer(const W_LStringW& service);
    void SetAnswer(const W_LStringW& service, std::unique_ptr<W_ExchangeItemClass> answer);
    // Failure of one service, or of every service without a failure of its own.
    void SetFailure(const W_LStringW& service, FakeFailure failure) { failures_[service] = failure; }
    void SetFailureForAll(FakeFailure failure) { failureForAll_ = failure; }

    // The call log, oldest first.
    const std::vector<FakeCall>& Calls() const { return calls_; }
    // Calls of one service (every call when the name is empty).
    int CallCount(const W_LStringW& service = W_LStringW()) const;
    // The latest call of one service (of any when empty), or null.
    const FakeCall* LastCall(const W_LStringW& service = W_LStringW()) const;
    std::vector<W_LStringW> CalledServices() const;
    void ClearCalls() { calls_.clear(); }
    // Whether calls are logged (on by default); a benchmark turns the log off so as not to time its copies.
    void KeepCallLog(bool keep) { keepCallLog_ = keep; }

  protected:
    // The answer before the failure mode is applied; the default copies the script.
    virtual std::unique_ptr<W_ExchangeItemClass> Respond(const W_LStringW& service,
                                                         const W_ExchangeItemClass& argument, W_Error& error);

  private:
    class FakeProvider;
    class FakeServer;
    std::unique_ptr<W_ExchangeItemClass> Serve(const W_LStringW& service, const W_ExchangeItemClass& argument,
                                               const W_LStringW& versionId, bool throughBus, W_Error& error);
    FakeFailure FailureOf(const W_LStringW& service) const;

    W_LStringW module_;
    std::map<W_LStringW, std::unique_ptr<W_ExchangeItemClass>> answers_;
    std::map<W_LStringW, FakeFailure> failures_;
    FakeFailure failureForAll_ = FakeFailure::None;
    std::vector<FakeCall> calls_;
    bool keepCallLog_ = true;
    std::unique_ptr<FakeProvider> provider_;
    std::unique_ptr<FakeServer> server_;
};

// The dispatcher module "wexladispatcher32": answers "fs_assure_server_is_available" per server name.
class FakeDispatcher : public FakeModule {
  public:
    enum class ServerState {
        Running,     // "okfail" true
        NotRunning,  // "okfail" false
        NoAnswer,    // no answer at all
        NoOkfail,    // an answer without "okfail"
    };
    FakeDispatcher();

    void SetServerState(const W_LStringW& server, ServerState state) { states_[server] = state; }
    void SetDefaultState(ServerState state) { defaultState_ = state; }
    // The server names of the start requests, in the order they came.
    std::vector<W_LStringW> StartRequests() const;

  protected:
    std::unique_ptr<W_ExchangeItemClass> Respond(const W_LStringW& service,
                                                 const W_ExchangeItemClass& argument,
                                                 W_Error& error) override;

  private:
    std::map<W_LStringW, ServerState> states_;
    ServerState defaultState_ = ServerState::Running;
};

// A class `name` holding the boolean "return".
std::unique_ptr<W_ExchangeItemClass> MakeReturnAnswer(bool result, const W_LStringW& name = "answer");

}  // namespace hxtest
