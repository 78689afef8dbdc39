/*
 * Answers whether a module has a server entry by looking its name up on the module-server bus; a
 * null or empty name has none.
 */
#include "wts/WTransferService.h"

#include "wipc/WModuleServerBus.h"

namespace {
class W_BusTransferService : public ITransferService {
  public:
    bool GetServerEntry(const char16_t* module, W_TransferServerEntry* entry) const override {
        if (module == nullptr) return false;
        W_LStringW name(module);
        if (name.IsEmpty() || !W_ModuleServerBus::GetInstance().HasServer(name)) return false;
        if (entry != nullptr) entry->module = name;
        return true;
    }
};
}  // namespace

ITransferService* W_TransferService::GetTransferService() {
    // Built on the first call and shared by all callers, who must not delete it.
    static W_BusTransferService service;
    return &service;
}
