/*
 * Builds two closures for the agents' service calls: one fetches the provider when it is invoked,
 * the other demands "call_return" in the answer.
 */
#include "agents/WAgentServiceCall.h"

#include "settings/W6erSettings.h"

W_ServiceProviderGetter WAgentProvider(W_SettingsProviderForwarder forwarder, IWorkSpace* workspace) {
    return [forwarder, workspace](W_Error& error) -> IForeignServiceProvider* {
        return (W_V6Settings::Instance().*forwarder)(error, workspace, false);
    };
}

W_ServiceAnswerCheck WRequireCallReturn(bool& callReturn) {
    return [&callReturn](const W_ExchangeItemClass& answer, W_Error& error) {
        const W_ExchangeValue* value = answer.GetItemValueNotNull("call_return");
        if (value == nullptr) {
            // `callReturn` is left as the caller set it when the value is missing.
            error.AddTailErrKey(kMissingXValueErrKey, "call_return");
            return false;
        }
        callReturn = value->GetBoolValue();
        return true;
    };
}
