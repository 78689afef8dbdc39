#include "settings/WHXCommand.h"

#include <memory>
#include <vector>

#include "wrl/WError.h"

namespace {

constexpr int kCommandListBuckets = 30;

}  // namespace

W_HXCommand::W_HXCommand(int resourceId, bool enabledFlag, int virtualId, At_TecCmdTyp typ,
                         At_TecCmdUsedForTyp usedFor, const W_LStringW& infoText)
    : orgResCmdId(resourceId),
      virtCmdId(virtualId),
      enabled(enabledFlag),
      info(infoText),
      cmdTyp(typ),
      cmdUsedForTyp(usedFor) {}

W_HXCommand::~W_HXCommand() = default;

bool W_HXCommand::InitCommand() {
    if (initialised) return true;
    W_WUIFactory& factory = WGetWUIFactory();
    command.reset(factory.CreateCommand(orgResCmdId, nullptr));
    if (!command) return false;
    // A command that could not be loaded is dropped again, so GetCommand stays null until the
    // whole initialisation has succeeded.
    if (!factory.LoadCommand(command.get())) {
        command.reset();
        return false;
    }
    // Only the disabled state is set; an enabled command keeps the state it was loaded with.
    if (!enabled) command->SetState(AT_CMDSTATE_DISABLED);
    initialised = true;
    return true;
}

W_ExchangeItemClass* W_HXCommand::ToExchangeItem() const {
    if (!initialised || !command) return nullptr;
    std::unique_ptr<W_ExchangeItemClass> description(new W_ExchangeItemClass(W_LStringW("cmddescription")));
    if (!description) return nullptr;
    // On each early return the unique_ptr deletes the partly filled description, so the caller
    // gets a complete one or null.
    if (!description->AddValue(W_LStringW("cmdtyp"), X_Int32(cmdTyp)) ||
        !description->AddValue(W_LStringW("cmdusedfortyp"), X_Int32(cmdUsedForTyp)) ||
        !description->AddValue(W_LStringW("virtcmdid"), X_Int32(virtCmdId)) ||
        !description->AddValue(W_LStringW("orgrescmdid"), X_Int32(orgResCmdId)))
        return nullptr;
    if (!command->ToExchangeItem(*description, nullptr)) return nullptr;
    return description.release();
}

W_HXNewCommand::W_HXNewCommand(int resourceId, bool enabledFlag, int virtualId, At_TecCmdTyp typ,
                               At_TecCmdUsedForTyp usedFor, const W_LStringW& section,
                               const W_LStringW& entry)
    : W_HXCommand(resourceId, enabledFlag, virtualId, typ, usedFor, W_LStringW("Entwurf")),
      modulSektion(section),
      entryTyp(entry) {}

W_ExchangeItemClass* W_HXNewCommand::ToExchangeItem() const {
    std::unique_ptr<W_ExchangeItemClass> description(W_HXCommand::ToExchangeItem());
    if (!description) return nullptr;
    if (!description->AddValue(W_LStringW("modulsektion"), X_String(modulSektion)) ||
        !description->AddValue(W_LStringW("hxentryyp"), X_String(entryTyp)))
        return nullptr;
    return description.release();
}

W_HXCommandListe::W_HXCommandListe() {
    InitHashTable(kCommandListBuckets);
}

W_HXCommandListe::~W_HXCommandListe() {
    // The map holds plain pointers, so the list deletes each command itself. The position has
    // already moved on when a command is deleted, and RemoveAll then drops the entries that point
    // at deleted commands.
    for (auto pos = GetStartPosition(); pos.IsValid();) {
        int key = 0;
        W_HXCommand* command = nullptr;
        GetNextAssoc(pos, key, command);
        delete command;
    }
    RemoveAll();
}

bool W_HXCommandListe::InitCommands() {
    for (auto pos = GetStartPosition(); pos.IsValid();) {
        int key = 0;
        W_HXCommand* command = nullptr;
        GetNextAssoc(pos, key, command);
        // Commands before the failed one stay initialised. When called again, InitCommand returns
        // true for them at once, so the work effectively resumes at the one that failed.
        if (command && !command->InitCommand()) return false;
    }
    return true;
}

bool W_HXCommandListe::AppendExchangeItems(W_ExchangeNode& target) const {
    std::vector<W_ExchangeItem*> added;
    for (auto pos = GetStartPosition(); pos.IsValid();) {
        int key = 0;
        W_HXCommand* command = nullptr;
        GetNextAssoc(pos, key, command);
        if (!command || !command->IsInitialised()) continue;  // left out until it is initialised
        // An initialised command without its class would leave the host a list short of a command.
        std::unique_ptr<W_ExchangeItem> description(command->ToExchangeItem());
        if (!description || !target.AddItem(description.get())) {
            for (W_ExchangeItem* item : added)
                target.RemoveItem(item);
            return WReportNoMemory(W_LStringW("W_HXCommandListe - cmddescriptionlist"),
                                   W_LStringW("the description of command ") + MakeString(key));
        }
        added.push_back(description.release());
    }
    return true;
}

W_ExchangeItemSequence* W_HXCommandListe::ToExchangeItem() const {
    std::unique_ptr<W_ExchangeItemSequence> list(
        new W_ExchangeItemSequence(W_LStringW("cmddescriptionlist")));
    if (!list || !AppendExchangeItems(*list)) return nullptr;
    return list.release();
}
