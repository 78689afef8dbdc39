// The transfer service: which modules have a server entry, that is a server on the module-server bus.
#pragma once

#include "wrl/WString.h"

// What the transfer service knows of a module's server.
struct W_TransferServerEntry {
    W_LStringW module;
};

class ITransferService {
  public:
    virtual ~ITransferService() = default;
    // True when `module` (a NUL-terminated wide text) has a server entry; the entry is written to `entry`
    // when it is not null.
    virtual bool GetServerEntry(const char16_t* module, W_TransferServerEntry* entry) const = 0;
};

class W_TransferService {
  public:
    static ITransferService* GetTransferService();
};
