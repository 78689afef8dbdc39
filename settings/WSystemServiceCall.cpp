/*
 * Passes five backup and restore operations to services of one foreign module. The macro-made
 * operations differ in the service name alone and meet in CallFillExchangeService, which adds the
 * fixed particulars and the provider getter.
 */
#include "settings/WSystemServiceCall.h"

#include "settings/W6erSettings.h"
#include "settings/WServiceCallShape.h"

namespace {

// The values are positional, so they must follow the field order of W_ServiceCallParticulars;
// swapping the two texts or the two numbers there would still compile.
const W_ServiceCallParticulars kGuardsvcCall{
    "guardsvc", "guardsvc", /*missingReturnFails=*/false, /*collectLocally=*/false, "WSystemServiceCall",
    87,         93};

}  // namespace

W_SystemServiceCall::Answer W_SystemServiceCall::CallFillExchangeService(const W_LStringW& serviceName,
                                                                         const W_ExchangeItemClass& arguments,
                                                                         W_Error& error) const {
    // No answer check is passed, so the "return" value alone decides whether an existing answer is
    // accepted.
    return WCallForeignService(kGuardsvcCall,
                               WSettingsProvider(&W_V6Settings::GetGuardsvcForeignServiceProvider),
                               serviceName, arguments, error);
}

// One operation per service function of the module.
#define W_SYSTEM_SERVICE(Operation, ServiceName)                                                \
    W_SystemServiceCall::Answer W_SystemServiceCall::Operation(                                 \
        const W_ExchangeItemClass& arguments, W_ExchangeContainerInfo*, W_Error& error) const { \
        return CallFillExchangeService(ServiceName, arguments, error);                          \
    }

// The service names go out exactly as written, with or without the leading "$".
W_SYSTEM_SERVICE(GetBackupItems, "$get_backup_items")
W_SYSTEM_SERVICE(ExecuteBackup, "execute_backup")
W_SYSTEM_SERVICE(IsValidBackupSet, "$is_valid_backupset")
W_SYSTEM_SERVICE(ValidateBackupSet, "$validate_backupset")
W_SYSTEM_SERVICE(ExecuteRestore, "execute_restore")

#undef W_SYSTEM_SERVICE
