/*
 * Passes each service call to the module-server bus under the module and version given at
 * construction; the server is looked up anew per call.
 */
#include "wipc/WIPCServiceProvider.h"

#include "wipc/WModuleServerBus.h"

W_IPCServiceProviderImp::W_IPCServiceProviderImp(const W_LStringW& module, const W_LStringW& versionId)
    : module_(module), versionId_(versionId) {}

W_IPCServiceProviderImp::~W_IPCServiceProviderImp() = default;

std::unique_ptr<W_ExchangeItemClass> W_IPCServiceProviderImp::FillExchangeContainer(
    const W_LStringW& service, const W_ExchangeItemClass& argument, W_Error* error,
    W_ExchangeContainerInfo* /*info*/) {
    // The bus needs an error object, so a caller's null is replaced by one whose entries are
    // discarded on return.
    W_Error local;
    W_Error& target = error != nullptr ? *error : local;
    return W_ModuleServerBus::GetInstance().Call(module_, versionId_, service, argument, target);
}
