/*
 * Creates UI commands and fills them from a table keyed by resource id. SetCommandResource must
 * have put an entry in before LoadCommand can copy it into a command, and ToExchangeItem writes
 * values only after that load.
 */
#include "wui/WCommand.h"

void W_Command::Load(const W_CommandResource& resource) {
    // The command keeps its own copy, so later changes to the table do not reach it until it is
    // loaded again.
    resource_ = resource;
    loaded_ = true;
}

bool W_Command::ToExchangeItem(W_ExchangeItem& item, W_ExchangeContainerInfo*) const {
    W_ExchangeItemClass* target = item.GetExchangeItemClass();
    if (!loaded_ || !target) return false;
    // The chain stops at the first value that fails; those added before it stay in the class.
    return target->AddValue(W_LStringW("cmdtext"), X_String(resource_.text)) &&
           target->AddValue(W_LStringW("cmdtooltip"), X_String(resource_.tooltip)) &&
           target->AddValue(W_LStringW("cmdimage"), X_String(resource_.image)) &&
           target->AddValue(W_LStringW("cmdstate"), X_Int32(static_cast<int32_t>(state_)));
}

W_Command* W_WUIFactory::CreateCommand(int resourceId, ICommandListener* listener) {
    if (resourceId <= 0) return nullptr;
    return new W_Command(resourceId, listener);
}

bool W_WUIFactory::LoadCommand(W_Command* command) const {
    if (!command) return false;
    auto it = resources_.find(command->GetResourceId());
    if (it == resources_.end()) return false;
    command->Load(it->second);
    return true;
}

void W_WUIFactory::SetCommandResource(int resourceId, const W_CommandResource& resource) {
    resources_[resourceId] = resource;
}

bool W_WUIFactory::RemoveCommandResource(int resourceId) {
    return resources_.erase(resourceId) != 0;
}

W_WUIFactory& WGetWUIFactory() {
    static W_WUIFactory factory;
    return factory;
}
