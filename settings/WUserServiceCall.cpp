/*
 * Turns nine user-administration operations into calls of one module. A macro stamps out each
 * operation: it fixes the service name, drops the container info and goes to one shared method.
 * That method adds the call particulars and the getter that supplies the provider. Arguments and
 * error object are handed on as they came, and the answer goes straight back to the caller.
 */
#include "settings/WUserServiceCall.h"

#include "settings/W6erSettings.h"
#include "settings/WServiceCallShape.h"

namespace {

// With missingReturnFails false, an answer that lacks "return" still reaches the host instead of
// counting as a failure.
const W_ServiceCallParticulars kTaviStdVwCall{
    "tavistdvw", "tavistdvw", /*missingReturnFails=*/false, /*collectLocally=*/false, "WUserServiceCall",
    95,          101};

}  // namespace

W_UserServiceCall::Answer W_UserServiceCall::CallFillExchangeService(const W_LStringW& serviceName,
                                                                     const W_ExchangeItemClass& arguments,
                                                                     W_Error& error) const {
    return WCallForeignService(kTaviStdVwCall,
                               WSettingsProvider(&W_V6Settings::GetTaviStdVwForeignServiceProvider),
                               serviceName, arguments, error);
}

// One operation per service function of the module.
#define W_USER_SERVICE(Operation, ServiceName)                                                               \
    W_UserServiceCall::Answer W_UserServiceCall::Operation(const W_ExchangeItemClass& arguments,             \
                                                           W_ExchangeContainerInfo*, W_Error& error) const { \
        return CallFillExchangeService(ServiceName, arguments, error);                                       \
    }

// Names are sent literally, so a leading "$" belongs to the name; "editusersettings" has none.
W_USER_SERVICE(GetUpdateUser, "$updateuser")
W_USER_SERVICE(GetInsertUser, "$insertuser")
W_USER_SERVICE(GetDeleteUser, "$deleteuser")
W_USER_SERVICE(GetDuplicateUser, "$duplicateuser")
W_USER_SERVICE(GetCopyUserRights, "$copyuserrights")
W_USER_SERVICE(GetEditUserSettings, "editusersettings")
W_USER_SERVICE(GetSupportsUserSettings, "$supportsusersettings")
W_USER_SERVICE(GetExportUserRights, "$exportuserrights")
W_USER_SERVICE(GetImportUserRights, "$importuserrights")

#undef W_USER_SERVICE
