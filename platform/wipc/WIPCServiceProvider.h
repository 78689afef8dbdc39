// The service provider that forwards service calls to a module's server process on the module-server bus.
#pragma once

#include "waf/WForeignService.h"

class W_IPCServiceProviderImp : public IForeignServiceProvider {
  public:
    W_DECLARE_HEAP
    W_DECLARE_CLASSNAME(W_IPCServiceProviderImp)

    W_IPCServiceProviderImp(const W_LStringW& module, const W_LStringW& versionId);
    ~W_IPCServiceProviderImp() override;

    // Forwards the call to the bus server of the module; argument and answer cross as XML text.
    std::unique_ptr<W_ExchangeItemClass> FillExchangeContainer(const W_LStringW& service,
                                                               const W_ExchangeItemClass& argument,
                                                               W_Error* error,
                                                               W_ExchangeContainerInfo* info) override;

    const W_LStringW& GetModule() const { return module_; }
    const W_LStringW& GetVersionId() const { return versionId_; }

  private:
    W_LStringW module_;
    W_LStringW versionId_;
};
