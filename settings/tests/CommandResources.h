// Test support: the command resource table and resource texts the commands need, installed for one test.
#pragma once

#include <initializer_list>
#include <vector>

#include "wui/WCommand.h"
#include "wui/WResource.h"

// Every command id of the six command tables.
inline std::vector<int> AllHxCommandIds() {
    std::vector<int> ids;
    auto range = [&ids](int first, int last) {
        for (int id = first; id <= last; ++id)
            ids.push_back(id);
    };
    range(20700, 20717);
    range(20720, 20727);
    range(20730, 20740);
    range(20745, 20745);
    range(20750, 20753);
    range(20760, 20761);
    return ids;
}

// Fills the factory's command resource table with an entry per id ("cmd <id>") and empties it again.
class ScopedCommandResources {
  public:
    explicit ScopedCommandResources(const std::vector<int>& ids = AllHxCommandIds()) {
        for (int id : ids)
            Add(id);
    }
    ~ScopedCommandResources() { WGetWUIFactory().ClearCommandResources(); }
    ScopedCommandResources(const ScopedCommandResources&) = delete;
    ScopedCommandResources& operator=(const ScopedCommandResources&) = delete;

    static void Add(int id) {
        W_CommandResource resource;
        resource.text = W_LStringW("cmd ") + MakeString(id);
        resource.tooltip = W_LStringW("tip ") + MakeString(id);
        resource.image = W_LStringW("img") + MakeString(id);
        WGetWUIFactory().SetCommandResource(id, resource);
    }
    static void Remove(int id) { WGetWUIFactory().RemoveCommandResource(id); }
};
