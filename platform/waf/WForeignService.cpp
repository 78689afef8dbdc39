/*
 * Keeps one process-wide table from module names to borrowed provider pointers and stops it from
 * holding pointers to destroyed providers. A provider is registered under a name and found by that
 * same name, and its destructor erases each entry that still points at it. A file-level flag tells
 * that destructor whether the registry object exists at that moment.
 */
#include "waf/WForeignService.h"

#include <algorithm>

namespace {
// A plain bool has no destructor, so it can still be read during static destruction when the
// registry is gone.
bool g_registryAlive = false;
}

IForeignServiceProvider::~IForeignServiceProvider() {
    // Without this test GetInstance would create a registry just to remove nothing from it, or
    // hand out one already destroyed at shutdown.
    if (W_DynamicForeignServiceRegistry::IsAlive()) {
        W_DynamicForeignServiceRegistry::GetInstance().UnregisterProvider(this);
    }
}

W_DynamicForeignServiceRegistry& W_DynamicForeignServiceRegistry::GetInstance() {
    static W_DynamicForeignServiceRegistry instance;
    // The defaulted constructor does not touch the flag, so it is set here, once the static object
    // exists.
    g_registryAlive = true;
    return instance;
}

W_DynamicForeignServiceRegistry::~W_DynamicForeignServiceRegistry() {
    g_registryAlive = false;
}

bool W_DynamicForeignServiceRegistry::IsAlive() {
    return g_registryAlive;
}

bool W_DynamicForeignServiceRegistry::IsServiceRegistered(const W_LStringW& module) const {
    return providers_.count(module) != 0;
}

IForeignServiceProvider* W_DynamicForeignServiceRegistry::GetServiceProvider(const W_LStringW& module,
                                                                             W_Error& error) const {
    auto it = providers_.find(module);
    if (it == providers_.end()) {
        error.AddTailDetailError("no foreign ServiceProvider registered for module \"" + module + "\"", 0);
        return nullptr;
    }
    return it->second;
}

bool W_DynamicForeignServiceRegistry::RegisterService(const W_LStringW& module,
                                                      IForeignServiceProvider* provider,
                                                      IWorkSpace* /*workspace*/, W_Error& error,
                                                      bool replace) {
    if (module.IsEmpty() || provider == nullptr) {
        error.AddTailDetailError("RegisterService needs a module name and a provider", 0);
        return false;
    }
    auto it = providers_.find(module);
    // Registering the same provider again is no conflict. With A under "x", A again succeeds; B
    // fails unless `replace` is true.
    if (it != providers_.end() && it->second != provider && !replace) {
        error.AddTailDetailError("module \"" + module + "\" has a foreign ServiceProvider already", 0);
        return false;
    }
    providers_[module] = provider;
    return true;
}

bool W_DynamicForeignServiceRegistry::UnregisterService(const W_LStringW& module) {
    return providers_.erase(module) != 0;
}

int W_DynamicForeignServiceRegistry::UnregisterProvider(const IForeignServiceProvider* provider) {
    // One provider may serve several modules, so the whole map is scanned; one registered under
    // three names answers 3.
    return static_cast<int>(
        std::erase_if(providers_, [provider](const auto& entry) { return entry.second == provider; }));
}

std::vector<W_LStringW> W_DynamicForeignServiceRegistry::GetRegisteredModules() const {
    std::vector<W_LStringW> modules;
    modules.reserve(providers_.size());
    for (const auto& entry : providers_)
        modules.push_back(entry.first);
    // A hash map has no dependable order; sorting makes the answer depend on the names alone.
    std::sort(modules.begin(), modules.end());
    return modules;
}
