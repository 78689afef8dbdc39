/*
 * Keeps a table from module name to server pointer and carries calls to those servers. A call
 * finds the server, copies the argument through XML, lets the server work on that copy, and copies
 * the reply the same way before handing it back. Failures reach the caller as null plus entries
 * added to its error object.
 */
#include "wipc/WModuleServerBus.h"

#include <algorithm>
#include <exception>

#include "wrl/WExchangeXml.h"

namespace {
// Lives outside the bus object so that it can still be read once the static bus is destroyed.
bool g_busAlive = false;
}

IModuleServer::~IModuleServer() {
    // Without this check, a server destroyed after the bus at program exit would reach into a dead
    // table.
    if (W_ModuleServerBus::IsAlive()) W_ModuleServerBus::GetInstance().DetachServer(this);
}

W_ModuleServerBus& W_ModuleServerBus::GetInstance() {
    static W_ModuleServerBus instance;
    g_busAlive = true;
    return instance;
}

W_ModuleServerBus::~W_ModuleServerBus() {
    g_busAlive = false;
}

bool W_ModuleServerBus::IsAlive() {
    return g_busAlive;
}

bool W_ModuleServerBus::Attach(const W_LStringW& module, IModuleServer* server, W_Error& error) {
    if (module.IsEmpty() || server == nullptr) {
        error.AddTailDetailError("a module server needs a module name and a server", 0);
        return false;
    }
    auto it = servers_.find(module);
    // Attaching the same server again under its name succeeds; a different one is refused until
    // the name is detached.
    if (it != servers_.end() && it->second != server) {
        error.AddTailDetailError("module \"" + module + "\" has a server on the bus already", 0);
        return false;
    }
    servers_[module] = server;
    return true;
}

bool W_ModuleServerBus::Detach(const W_LStringW& module) {
    return servers_.erase(module) != 0;
}

void W_ModuleServerBus::DetachServer(const IModuleServer* server) {
    // One server may stand under several names, so the whole table is scanned. Pointers are
    // compared but not dereferenced, since the base destructor calls this when the derived part is
    // already gone.
    std::erase_if(servers_, [server](const auto& entry) { return entry.second == server; });
}

std::vector<W_LStringW> W_ModuleServerBus::GetModules() const {
    std::vector<W_LStringW> modules;
    for (const auto& entry : servers_)
        modules.push_back(entry.first);
    // The hash map has no defined order; sorting makes the result repeatable.
    std::sort(modules.begin(), modules.end());
    return modules;
}

std::unique_ptr<W_ExchangeItemClass> W_ModuleServerBus::CopyThroughXml(const W_ExchangeItemClass& item,
                                                                       W_Error& error) {
    std::unique_ptr<W_ExchangeItem> copy = WExchangeItemCopyThroughXml(item, error);
    if (!copy) return nullptr;
    // The downcast below relies on this check.
    if (copy->GetExchangeItemClass() == nullptr) {
        error.AddTailDetailError("exchange item \"" + copy->GetName() + "\" did not read back as a class", 0);
        return nullptr;
    }
    return std::unique_ptr<W_ExchangeItemClass>(static_cast<W_ExchangeItemClass*>(copy.release()));
}

std::unique_ptr<W_ExchangeItemClass> W_ModuleServerBus::Call(const W_LStringW& module,
                                                             const W_LStringW& versionId,
                                                             const W_LStringW& service,
                                                             const W_ExchangeItemClass& argument,
                                                             W_Error& error) {
    auto it = servers_.find(module);
    if (it == servers_.end()) {
        error.AddTailDetailError("no server for module \"" + module + "\" on the module-server bus", 0);
        return nullptr;
    }
    // Taken out of the table now, so the iterator is not needed if the server changes the table
    // while serving.
    IModuleServer* server = it->second;
    std::unique_ptr<W_ExchangeItemClass> request = CopyThroughXml(argument, error);
    if (!request) {
        error.AddTailDetailError("the request to module \"" + module + "\" could not be sent", 0);
        return nullptr;
    }
    // The server's own error object stands for the reply's error part; only its entries come back.
    W_Error serverError;
    std::unique_ptr<W_ExchangeItemClass> reply;
    try {
        reply = server->ServeRequest(service, *request, versionId, serverError);
    } catch (const std::exception& exception) {
        serverError.AddTailDetailError(W_LStringW("server exception: ") + exception.what(), 0);
        reply.reset();
    } catch (...) {
        serverError.AddTailDetailError("server exception", 0);
        reply.reset();
    }
    // Appended before the null check, so entries arrive even with a good reply. After a throw, the
    // caller sees "server exception" first, then "gave no answer".
    error.Append(serverError);
    if (!reply) {
        error.AddTailDetailError("module \"" + module + "\" gave no answer to \"" + service + "\"", 0);
        return nullptr;
    }
    std::unique_ptr<W_ExchangeItemClass> answer = CopyThroughXml(*reply, error);
    if (!answer) {
        error.AddTailDetailError("the answer of module \"" + module + "\" could not be received", 0);
    }
    return answer;
}
