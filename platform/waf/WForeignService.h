// Service endpoints of the sibling modules and the process-wide registry through which they are found.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "wrl/WError.h"
#include "wrl/WExchange.h"

// The workspace a caller may name when it registers or looks up a service. The platform passes it through
// unchanged and keeps nothing of it.
class IWorkSpace {
  public:
    virtual ~IWorkSpace() = default;
};

// A sibling module's service endpoint. Destroying a provider drops every registration of it, so the registry
// never hands out a provider that is gone.
class IForeignServiceProvider : public IObject {
  public:
    ~IForeignServiceProvider() override;
    IForeignServiceProvider(const IForeignServiceProvider&) = delete;
    IForeignServiceProvider& operator=(const IForeignServiceProvider&) = delete;

    // Runs the module's service `service` on `argument` (which stays the caller's) and answers a new class
    // that the caller owns, or null when the call failed. What went wrong is appended to `error` when it is
    // not null. `info` is passed along and may be null.
    virtual std::unique_ptr<W_ExchangeItemClass> FillExchangeContainer(const W_LStringW& service,
                                                                       const W_ExchangeItemClass& argument,
                                                                       W_Error* error,
                                                                       W_ExchangeContainerInfo* info) = 0;

    // A token that expires when the provider is destroyed, so that a holder of a borrowed provider can tell
    // whether it still exists.
    std::weak_ptr<const void> GetLifeToken() const { return life_; }

  protected:
    IForeignServiceProvider() = default;

  private:
    std::shared_ptr<const int> life_ = std::make_shared<const int>(0);
};

// The process-wide registry of providers by module name (compared exactly). It does not own the providers.
class W_DynamicForeignServiceRegistry {
  public:
    static W_DynamicForeignServiceRegistry& GetInstance();

    W_DynamicForeignServiceRegistry(const W_DynamicForeignServiceRegistry&) = delete;
    W_DynamicForeignServiceRegistry& operator=(const W_DynamicForeignServiceRegistry&) = delete;

    bool IsServiceRegistered(const W_LStringW& module) const;
    // The provider registered under `module`; null with a detail entry when there is none.
    IForeignServiceProvider* GetServiceProvider(const W_LStringW& module, W_Error& error) const;
    // Registers `provider` (borrowed) under `module`. A module that already has another provider is refused
    // unless `replace` is true. An empty name or a null provider is refused. The workspace is not kept.
    bool RegisterService(const W_LStringW& module, IForeignServiceProvider* provider, IWorkSpace* workspace,
                         W_Error& error, bool replace);
    // Drops the registration of `module`; true when there was one.
    bool UnregisterService(const W_LStringW& module);
    // Drops every registration of `provider`; answers how many there were.
    int UnregisterProvider(const IForeignServiceProvider* provider);

    int GetCount() const { return static_cast<int>(providers_.size()); }
    std::vector<W_LStringW> GetRegisteredModules() const;

  private:
    friend class IForeignServiceProvider;
    W_DynamicForeignServiceRegistry() = default;
    ~W_DynamicForeignServiceRegistry();
    // Providers destroyed during static destruction may outlive the registry.
    static bool IsAlive();

    std::unordered_map<W_LStringW, IForeignServiceProvider*> providers_;
};
