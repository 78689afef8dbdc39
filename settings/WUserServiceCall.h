// The user-administration services of the standard-administration module, passed through for a host.
#pragma once

#include <memory>

#include "wrl/WExchange.h"
#include "wrl/WObject.h"

// Each operation hands the host's argument class unchanged to one service of the standard-administration
// module and gives the answer class back (the caller's from then on), or null with
// "HXCTRL_ERR_SERVICE_ACCESS" / "tavistdvw" in `error`. An answer without "return" is handed back as it is.
// `info` is not used. The settings singleton must exist: the provider comes from it.
class W_UserServiceCall : public IObject {
  public:
    W_DECLARE_HEAP
    W_DECLARE_CLASSNAME(W_UserServiceCall)

    using Answer = std::unique_ptr<W_ExchangeItemClass>;

    Answer GetUpdateUser(const W_ExchangeItemClass& arguments, W_ExchangeContainerInfo* info,
                         W_Error& error) const;
    Answer GetInsertUser(const W_ExchangeItemClass& arguments, W_ExchangeContainerInfo* info,
                         W_Error& error) const;
    Answer GetDeleteUser(const W_ExchangeItemClass& arguments, W_ExchangeContainerInfo* info,
                         W_Error& error) const;
    Answer GetDuplicateUser(const W_ExchangeItemClass& arguments, W_ExchangeContainerInfo* info,
                            W_Error& error) const;
    Answer GetCopyUserRights(const W_ExchangeItemClass& arguments, W_ExchangeContainerInfo* info,
                             W_Error& error) const;
    Answer GetEditUserSettings(const W_ExchangeItemClass& arguments, W_ExchangeContainerInfo* info,
                               W_Error& error) const;
    Answer GetSupportsUserSettings(const W_ExchangeItemClass& arguments, W_ExchangeContainerInfo* info,
                                   W_Error& error) const;
    Answer GetExportUserRights(const W_ExchangeItemClass& arguments, W_ExchangeContainerInfo* info,
                               W_Error& error) const;
    Answer GetImportUserRights(const W_ExchangeItemClass& arguments, W_ExchangeContainerInfo* info,
                               W_Error& error) const;

  private:
    Answer CallFillExchangeService(const W_LStringW& serviceName, const W_ExchangeItemClass& arguments,
                                   W_Error& error) const;
};
