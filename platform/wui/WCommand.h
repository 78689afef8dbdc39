// UI commands of the UI library: a command object created from a resource command id, loaded from the
// command resource table that the host sets, with a state and an exchange form.
#pragma once

#include <unordered_map>

#include "wrl/WExchange.h"
#include "wrl/WObject.h"
#include "wrl/WString.h"

// State of a UI command.
enum AT_CommandState : int {
    AT_CMDSTATE_ENABLED = 0,
    AT_CMDSTATE_DISABLED = 1,
};

class W_Command;

// Receives the execution of a command in the UI (borrowed by the command).
class ICommandListener {
  public:
    virtual ~ICommandListener() = default;
    virtual void OnCommand(W_Command& command) = 0;
};

// What the command resource table holds for one resource command id.
struct W_CommandResource {
    W_LStringW text;     // menu or button text
    W_LStringW tooltip;  // short help text
    W_LStringW image;    // name of the command's image
};

// One UI command. Created unloaded in state AT_CMDSTATE_ENABLED; LoadCommand of the factory fills it from
// the command resource table.
class W_Command : public IObject {
  public:
    W_DECLARE_HEAP
    W_DECLARE_CLASSNAME(W_Command)

    W_Command(int resourceId, ICommandListener* listener) : resourceId_(resourceId), listener_(listener) {}
    W_Command(const W_Command&) = delete;
    W_Command& operator=(const W_Command&) = delete;

    int GetResourceId() const { return resourceId_; }
    ICommandListener* GetListener() const { return listener_; }
    bool IsLoaded() const { return loaded_; }

    AT_CommandState GetState() const { return state_; }
    void SetState(AT_CommandState state) { state_ = state; }
    bool IsEnabled() const { return state_ == AT_CMDSTATE_ENABLED; }

    const W_LStringW& GetText() const { return resource_.text; }
    const W_LStringW& GetTooltip() const { return resource_.tooltip; }
    const W_LStringW& GetImage() const { return resource_.image; }

    // Adds the command's own values to the class `item`: "cmdtext", "cmdtooltip", "cmdimage" (strings) and
    // "cmdstate" (int32). False, adding nothing, when the command is not loaded or `item` is not a class;
    // false when the heap fails part-way. `info` is not used.
    bool ToExchangeItem(W_ExchangeItem& item, W_ExchangeContainerInfo* info) const;

  private:
    friend class W_WUIFactory;
    void Load(const W_CommandResource& resource);

    int resourceId_;
    ICommandListener* listener_;
    AT_CommandState state_ = AT_CMDSTATE_ENABLED;
    bool loaded_ = false;
    W_CommandResource resource_;
};

// The factory of UI objects. Commands are looked up by their resource command id in the command resource
// table, which the host fills; an id without an entry cannot be loaded.
class W_WUIFactory {
  public:
    // A new command (the caller owns it), or null when the heap fails or the id is not positive.
    W_Command* CreateCommand(int resourceId, ICommandListener* listener);
    // Fills the command from the command resource table; false for a null command or an id without entry.
    bool LoadCommand(W_Command* command) const;

    // Host side: the command resource table.
    void SetCommandResource(int resourceId, const W_CommandResource& resource);
    bool RemoveCommandResource(int resourceId);
    bool HasCommandResource(int resourceId) const { return resources_.count(resourceId) != 0; }
    void ClearCommandResources() { resources_.clear(); }

  private:
    std::unordered_map<int, W_CommandResource> resources_;
};

W_WUIFactory& WGetWUIFactory();
