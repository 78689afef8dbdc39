#include "testing/FakeModules.h"

#include <stdexcept>

#include "wrl/WObject.h"

namespace hxtest {

// Entry point for direct provider calls: they carry no version id and are logged with throughBus
// false.
class FakeModule::FakeProvider : public IForeignServiceProvider {
  public:
    W_DECLARE_CLASSNAME(FakeProvider)
    explicit FakeProvider(FakeModule& owner) : owner_(owner) {}
    std::unique_ptr<W_ExchangeItemClass> FillExchangeContainer(const W_LStringW& service,
                                                               const W_ExchangeItemClass& argument,
                                                               W_Error* error,
                                                               W_ExchangeContainerInfo*) override {
        // Callers may pass a null error pointer, while Serve needs a reference; entries written to
        // this local one are dropped on return.
        W_Error local;
        return owner_.Serve(service, argument, W_LStringW(), false, error != nullptr ? *error : local);
    }

  private:
    FakeModule& owner_;
};

// Entry point for bus calls: passes the caller's version id on and marks the call as throughBus.
class FakeModule::FakeServer : public IModuleServer {
  public:
    explicit FakeServer(FakeModule& owner) : owner_(owner) {}
    std::unique_ptr<W_ExchangeItemClass> ServeRequest(const W_LStringW& service,
                                                      const W_ExchangeItemClass& argument,
                                                      const W_LStringW& versionId, W_Error& error) override {
        return owner_.Serve(service, argument, versionId, true, error);
    }

  private:
    FakeModule& owner_;
};

std::unique_ptr<W_ExchangeItemClass> MakeReturnAnswer(bool result, const W_LStringW& name) {
    auto answer = std::make_unique<W_ExchangeItemClass>(name);
    if (answer) answer->AddItem(new W_ExchangeValue("return", X_Bool(result)));
    return answer;
}

// Both adapters only store the reference to this object, so it can be handed to them before
// construction has finished.
FakeModule::FakeModule(const W_LStringW& module)
    : module_(module),
      provider_(std::make_unique<FakeProvider>(*this)),
      server_(std::make_unique<FakeServer>(*this)) {}

// The registry and the bus were given raw pointers to members, so these must be taken off before
// the members are destroyed.
FakeModule::~FakeModule() {
    Uninstall();
}

bool FakeModule::RegisterAsProvider() {
    return W_DynamicForeignServiceRegistry::GetInstance().RegisterService(module_, provider_.get(), nullptr,
                                                                          NoError(), false);
}

bool FakeModule::AttachToBus() {
    return W_ModuleServerBus::GetInstance().Attach(module_, server_.get(), NoError());
}

// Runs both removals whichever installation was made, and also when there was none.
void FakeModule::Uninstall() {
    W_DynamicForeignServiceRegistry::GetInstance().UnregisterProvider(provider_.get());
    W_ModuleServerBus::GetInstance().DetachServer(server_.get());
}

IForeignServiceProvider& FakeModule::Provider() {
    return *provider_;
}

// Creates the default script on first use, and again where SetAnswer stored null. Edits through
// the reference show in later calls, since Respond copies the script each time; SetAnswer for the
// same service destroys the referenced object.
W_ExchangeItemClass& FakeModule::Answer(const W_LStringW& service) {
    auto& slot = answers_[service];
    if (!slot) slot = MakeReturnAnswer(true);
    return *slot;
}

// Replaces any earlier script. A null answer doesn't make the service silent: Respond then gives
// the default answer, and silence needs FakeFailure::NoAnswer.
void FakeModule::SetAnswer(const W_LStringW& service, std::unique_ptr<W_ExchangeItemClass> answer) {
    answers_[service] = std::move(answer);
}

int FakeModule::CallCount(const W_LStringW& service) const {
    int count = 0;
    for (const FakeCall& call : calls_) {
        if (service.IsEmpty() || call.service == service) ++count;
    }
    return count;
}

// Searches from the newest call back. The pointer refers into the log vector, so a further call or
// ClearCalls can leave it dangling.
const FakeCall* FakeModule::LastCall(const W_LStringW& service) const {
    for (auto it = calls_.rbegin(); it != calls_.rend(); ++it) {
        if (service.IsEmpty() || it->service == service) return &*it;
    }
    return nullptr;
}

std::vector<W_LStringW> FakeModule::CalledServices() const {
    std::vector<W_LStringW> services;
    for (const FakeCall& call : calls_)
        services.push_back(call.service);
    return services;
}

// An entry for the service wins even when it is None: after SetFailureForAll(NoAnswer),
// SetFailure(x, None) lets x alone answer normally.
FakeFailure FakeModule::FailureOf(const W_LStringW& service) const {
    auto it = failures_.find(service);
    return it != failures_.end() ? it->second : failureForAll_;
}

std::unique_ptr<W_ExchangeItemClass> FakeModule::Respond(const W_LStringW& service,
                                                         const W_ExchangeItemClass&, W_Error&) {
    auto it = answers_.find(service);
    if (it == answers_.end() || !it->second) return MakeReturnAnswer(true);
    // Serve may remove or change "return" in what it gets, so it must work on a copy and leave the
    // script intact for the next call.
    return it->second->CreateClassCopy();
}

std::unique_ptr<W_ExchangeItemClass> FakeModule::Serve(const W_LStringW& service,
                                                       const W_ExchangeItemClass& argument,
                                                       const W_LStringW& versionId, bool throughBus,
                                                       W_Error& error) {
    // The fake stands for another module: its own allocations never meet a failing test heap.
    struct Exempt {
        Exempt() { W_Heap::BeginExempt(); }
        ~Exempt() { W_Heap::EndExempt(); }
    } exempt;
    if (keepCallLog_) {
        FakeCall call;
        call.service = service;
        call.argument = argument.CreateClassCopy();
        call.versionId = versionId;
        call.throughBus = throughBus;
        calls_.push_back(std::move(call));
    }

    const FakeFailure failure = FailureOf(service);
    switch (failure) {
        case FakeFailure::NoAnswer:
            error.AddTailDetailError("fake module \"" + module_ + "\" gives no answer to \"" + service + "\"",
                                     0);
            return nullptr;
        case FakeFailure::ThrowInfoException: {
            W_Error thrown;
            thrown.AddTailDetailError("fake module \"" + module_ + "\" failed", 0);
            throw W_InfoException("FakeModules", 1, thrown);
        }
        case FakeFailure::ThrowOther:
            throw std::runtime_error("fake module failed");
        default:
            break;
    }
    std::unique_ptr<W_ExchangeItemClass> answer = Respond(service, argument, error);
    if (!answer) return nullptr;
    if (failure == FakeFailure::NoReturn) {
        while (answer->RemoveItem(W_LStringW("return"))) {
        }
    } else if (failure == FakeFailure::ReturnFalse) {
        answer->SetItem(new W_ExchangeValue("return", X_Bool(false)));
    }
    return answer;
}

FakeDispatcher::FakeDispatcher() : FakeModule("wexladispatcher32") {}

// Reads the names back from the logged arguments. A start request without a server or a name gives
// an empty string, so the result has one entry per start request.
std::vector<W_LStringW> FakeDispatcher::StartRequests() const {
    std::vector<W_LStringW> servers;
    for (const FakeCall& call : Calls()) {
        if (call.service != W_LStringW("fs_assure_server_is_available")) continue;
        const W_ExchangeItemClass* server = call.argument->GetItemClass("server");
        const W_ExchangeValue* name = server != nullptr ? server->GetItemValue("name") : nullptr;
        servers.push_back(name != nullptr ? name->GetStringValue() : W_LStringW());
    }
    return servers;
}

// Only the start request is answered from the server states, and a script set for it through
// Answer or SetAnswer has no effect. Other services use the base's scripts. Serve still applies a
// FakeFailure on top of what this returns.
std::unique_ptr<W_ExchangeItemClass> FakeDispatcher::Respond(const W_LStringW& service,
                                                             const W_ExchangeItemClass& argument,
                                                             W_Error& error) {
    if (service != W_LStringW("fs_assure_server_is_available"))
        return FakeModule::Respond(service, argument, error);
    const W_ExchangeItemClass* server = argument.GetItemClass("server");
    const W_ExchangeValue* name = server != nullptr ? server->GetItemValue("name") : nullptr;
    // Stays the default when the request names no server or one without a state of its own.
    ServerState state = defaultState_;
    if (name != nullptr) {
        auto it = states_.find(name->GetStringValue());
        if (it != states_.end()) state = it->second;
    }
    auto answer = std::make_unique<W_ExchangeItemClass>("answer");
    if (!answer) return nullptr;  // the runtime heap failed
    switch (state) {
        case ServerState::NoAnswer:
            error.AddTailDetailError("fake dispatcher gives no answer", 0);
            return nullptr;
        case ServerState::NoOkfail:
            return answer;
        case ServerState::Running:
        case ServerState::NotRunning:
            // Running and NotRunning differ only in this value; the answer holds no "return".
            answer->AddItem(new W_ExchangeValue("okfail", X_Bool(state == ServerState::Running)));
            return answer;
    }
    return answer;
}

}  // namespace hxtest
