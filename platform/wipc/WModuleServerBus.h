// The module-server bus: the servers of sibling modules by module name, and the transport that carries one
// request to a server and its answer back through the XML form, as a process boundary would.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "wrl/WError.h"
#include "wrl/WExchange.h"

// A module's server process. A server that is destroyed leaves the bus.
class IModuleServer {
  public:
    virtual ~IModuleServer();
    // Serves one request. `argument` is the server's own copy of the caller's class. Answers a new class, or
    // null when the service failed (with the reasons in `error`).
    virtual std::unique_ptr<W_ExchangeItemClass> ServeRequest(const W_LStringW& service,
                                                              const W_ExchangeItemClass& argument,
                                                              const W_LStringW& versionId,
                                                              W_Error& error) = 0;
};

class W_ModuleServerBus {
  public:
    static W_ModuleServerBus& GetInstance();

    W_ModuleServerBus(const W_ModuleServerBus&) = delete;
    W_ModuleServerBus& operator=(const W_ModuleServerBus&) = delete;

    // Puts `server` (borrowed) on the bus for `module` (compared exactly). A module has at most one server.
    bool Attach(const W_LStringW& module, IModuleServer* server, W_Error& error);
    bool Detach(const W_LStringW& module);
    // Takes `server` off the bus under every module it serves.
    void DetachServer(const IModuleServer* server);
    bool HasServer(const W_LStringW& module) const { return servers_.count(module) != 0; }
    std::vector<W_LStringW> GetModules() const;

    // Carries one request to the server of `module`: the argument goes over as XML text, the server's answer
    // comes back the same way, so caller and server share nothing. Null with detail entries when no server
    // serves the module, the server fails or throws, or a text does not read back as a class.
    std::unique_ptr<W_ExchangeItemClass> Call(const W_LStringW& module, const W_LStringW& versionId,
                                              const W_LStringW& service, const W_ExchangeItemClass& argument,
                                              W_Error& error);

    // The XML passage of a class: a new class read back from its XML text, or null with a report.
    static std::unique_ptr<W_ExchangeItemClass> CopyThroughXml(const W_ExchangeItemClass& item,
                                                               W_Error& error);

  private:
    friend class IModuleServer;
    W_ModuleServerBus() = default;
    ~W_ModuleServerBus();
    static bool IsAlive();

    std::unordered_map<W_LStringW, IModuleServer*> servers_;
};
