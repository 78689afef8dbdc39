// The settings' lazily created members: the calculation-mode catalogues and the command managers.
#include <memory>

#include "agents/WCalcModeSettings.h"
#include "settings/W6erSettings.h"
#include "settings/WHxCommandManager.h"
#include "wrl/WError.h"
#include "wrl/WObject.h"

namespace {

// What a failed lazy creation throws: W_InfoException naming the failure. The field stays null, so a later
// request tries again.
[[noreturn]] void ThrowFailure(const char* failure, int line) {
    W_Error error;
    error.SetSammelModus(true);
    error.AddTailDetailError(W_LStringW(failure), 0);
    throw W_InfoException(W_LStringW("W6erSettings"), line, error);
}

// Creates the object on the runtime heap, runs its Init once and keeps it in `field`. An Init that fails
// on what it was given (a module's answer, a resource table) is the object's own business, and the object
// is kept as it came out. A build on which the heap refused anything (the object's own parts, or a query
// whose answer shapes them) fails as a failed creation does: nothing short is kept for the life of the
// settings, and a later request tries again.
template <class Created, class Field>
Field* CreateAndInit(Field*& field, const char* failure, int line) {
    if (field) return field;
    const long refusedBefore = W_Heap::RefusalCount();
    std::unique_ptr<Created> created(new Created());
    if (!created) ThrowFailure(failure, line);
    created->Init();
    if (W_Heap::RefusalCount() != refusedBefore) ThrowFailure(failure, line);
    field = created.release();
    return field;
}

// A catalogue of fixed tables can only fail its Init when the heap fails: a part of it is never kept, it
// fails as a failed creation does, and a later call tries again.
template <class Created, class Field>
Field* CreateAndInitWhole(Field*& field, const char* failure, int line) {
    if (field) return field;
    // The local pointer owns the object until Init has succeeded. When ThrowFailure throws,
    // unwinding deletes the object while the field is still null, so no caller gets a half-filled
    // catalogue.
    std::unique_ptr<Created> created(new Created());
    if (!created || !created->Init()) ThrowFailure(failure, line);
    field = created.release();
    return field;
}

// Deleting null does nothing, so a member that was never requested needs no test. The null left
// behind makes the next getter call create the object anew.
template <class T>
void DeleteAndClear(T*& field) {
    delete field;
    field = nullptr;
}

}  // namespace

// The getter is const yet fills the member through a reference, so the member must be mutable. The
// first successful call stores the pointer and later calls return the same one; it stays the
// property of the settings.
const W_BCalcModeSettings* W_V6Settings::GetBModeSettings() const {
    return CreateAndInitWhole<W_BCalcModeSettings>(bModeSettings, "failure initializing BModeSettings", 1999);
}

const W_HCalcModeSettings* W_V6Settings::GetHModeSettings() const {
    return CreateAndInitWhole<W_HCalcModeSettings>(hModeSettings, "failure initializing HModeSettings", 2019);
}

const W_KCalcModeSettings* W_V6Settings::GetKModeSettings() const {
    return CreateAndInitWhole<W_KCalcModeSettings>(kModeSettings, "failure initializing KModeSettings", 2039);
}

const W_RCalcModeSettings* W_V6Settings::GetRModeSettings() const {
    return CreateAndInitWhole<W_RCalcModeSettings>(rModeSettings, "failure initializing RModeSettings", 2059);
}

const W_JCalcModeSettings* W_V6Settings::GetJModeSettings() const {
    return CreateAndInitWhole<W_JCalcModeSettings>(jModeSettings, "failure initializing JModeSettings", 2079);
}

const W_CCalcModeSettings* W_V6Settings::GetCModeSettings() const {
    return CreateAndInitWhole<W_CCalcModeSettings>(cModeSettings, "failure initializing CModeSettings", 2099);
}

const W_UCalcModeSettings* W_V6Settings::GetUModeSettings() const {
    return CreateAndInitWhole<W_UCalcModeSettings>(uModeSettings, "failure initializing UModeSettings", 2119);
}

const W_GCalcModeSettings* W_V6Settings::GetGModeSettings() const {
    return CreateAndInitWhole<W_GCalcModeSettings>(gModeSettings, "failure initializing GModeSettings", 2139);
}

// This catalogue goes through CreateAndInit, not CreateAndInitWhole: it is kept whatever its Init
// returns, and ThrowFailure is reached only when the creation gives null.
const W_FCalcModeSettings* W_V6Settings::GetFModeSettings() const {
    return CreateAndInit<W_FCalcModeSettings>(fModeSettings, "failure initializing FModeSettings", 2160);
}

// W_HxCommandManager::Init reports a failure to the active error handler and returns false, which
// CreateAndInit does not look at. The manager is kept, and later calls return it without another
// Init.
W_HxCommandManager* W_V6Settings::GetHxTVCommandManager() {
    return CreateAndInit<W_HxTVCommandManager>(tvCommandManager, "failure initializing W_HxTVCommandManager",
                                               1873);
}

W_HxCommandManager* W_V6Settings::GetHxPtabCommandManager() {
    return CreateAndInit<W_HxPtabCommandManager>(ptabCommandManager,
                                                 "failure initializing W_HxPtabCommandManager", 1894);
}

W_HxCommandManager* W_V6Settings::GetHxWexlaHXCommandManager() {
    return CreateAndInit<W_HxWexlaHXCommandManager>(wexlaHXCommandManager,
                                                    "failure initializing W_HxWexlaHXCommandManager", 1915);
}

// Building this manager queries a user right through a service call, and the answer is fixed in
// its print command. A right changed later shows only in a manager created after
// DeleteCatalogsAndCommandManagers. The same holds for GetHxVgVwCommandManager.
W_HxCommandManager* W_V6Settings::GetHxBaVwCommandManager() {
    return CreateAndInit<W_HxBaVwCommandManager>(baVwCommandManager,
                                                 "failure initializing W_HxBaVwCommandManager", 1936);
}

W_HxCommandManager* W_V6Settings::GetHxVgVwCommandManager() {
    return CreateAndInit<W_HxVgVwCommandManager>(vgVwCommandManager,
                                                 "failure initializing W_HxVgVwCommandManager", 1957);
}

W_HxCommandManager* W_V6Settings::GetHxArtVwCommandManager() {
    return CreateAndInit<W_HxArtVwCommandManager>(artVwCommandManager,
                                                  "failure initializing W_HxArtVwCommandManager", 1978);
}

// Clears every member that a getter above fills; a new getter needs its line here too. Pointers
// handed out earlier dangle afterwards, so their holders must drop them first and ask the getter
// again.
void W_V6Settings::DeleteCatalogsAndCommandManagers() {
    DeleteAndClear(bModeSettings);
    DeleteAndClear(hModeSettings);
    DeleteAndClear(kModeSettings);
    DeleteAndClear(rModeSettings);
    DeleteAndClear(jModeSettings);
    DeleteAndClear(cModeSettings);
    DeleteAndClear(uModeSettings);
    DeleteAndClear(gModeSettings);
    DeleteAndClear(fModeSettings);
    DeleteAndClear(tvCommandManager);
    DeleteAndClear(ptabCommandManager);
    DeleteAndClear(wexlaHXCommandManager);
    DeleteAndClear(baVwCommandManager);
    DeleteAndClear(vgVwCommandManager);
    DeleteAndClear(artVwCommandManager);
}
