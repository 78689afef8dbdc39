// The backup-and-restore services of the backup module, passed through for a host.
#pragma once

#include <memory>

#include "wrl/WExchange.h"
#include "wrl/WObject.h"

// Each operation hands the host's argument class unchanged to one service of the backup module and gives
// the answer class back (the caller's from then on), or null with "HXCTRL_ERR_SERVICE_ACCESS" / "guardsvc"
// in `error`. An answer without "return" is handed back as it is. `info` is not used. The settings
// singleton must exist: the provider comes from it.
class W_SystemServiceCall : public IObject {
  public:
    W_DECLARE_HEAP
    W_DECLARE_CLASSNAME(W_SystemServiceCall)

    using Answer = std::unique_ptr<W_ExchangeItemClass>;

    Answer GetBackupItems(const W_ExchangeItemClass& arguments, W_ExchangeContainerInfo* info,
                          W_Error& error) const;
    Answer ExecuteBackup(const W_ExchangeItemClass& arguments, W_ExchangeContainerInfo* info,
                         W_Error& error) const;
    Answer IsValidBackupSet(const W_ExchangeItemClass& arguments, W_ExchangeContainerInfo* info,
                            W_Error& error) const;
    Answer ValidateBackupSet(const W_ExchangeItemClass& arguments, W_ExchangeContainerInfo* info,
                             W_Error& error) const;
    Answer ExecuteRestore(const W_ExchangeItemClass& arguments, W_ExchangeContainerInfo* info,
                          W_Error& error) const;

  private:
    Answer CallFillExchangeService(const W_LStringW& serviceName, const W_ExchangeItemClass& arguments,
                                   W_Error& error) const;
};
