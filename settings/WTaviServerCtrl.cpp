/*
 * Hands out providers for foreign modules and starts the servers they depend on. A forwarder asks
 * GetSlot for a fixed index; an empty slot first runs the start step from kSlots, then takes a
 * provider from the registry or creates one. Server starts go as requests through the dispatcher
 * provider in slot 0 and are remembered in started_, so a confirmed start is not requested again.
 * For each slot, providers_ holds the pointer in use, lifeTokens_ tells whether it is still alive,
 * and owned_ is set when this object created the provider.
 */
#include "settings/WTaviServerCtrl.h"

#include <exception>

#include "waf/WSettings.h"
#include "wipc/WIPCServiceProvider.h"
#include "wrl/WFile.h"
#include "wts/WTransferService.h"

namespace {
// The dispatcher is itself a foreign module: it sits in slot 0 and receives the start requests for
// the servers.
const char* const kDispatcherModule = "wexladispatcher32";
const char* const kAssureServerService = "fs_assure_server_is_available";

// Start flags, in the order of the start table.
enum StartFlagIndex {
    // The values index started_. kAuswertung has a flag but no server name of its own, because
    // StartAuswertung relies on the start of "capturemod".
    kW3Cad2D = 0,
    kW3Cad3D = 1,
    kWpSrv = 2,
    kGlasSrv = 3,
    kWBSSrv = 4,
    kKonstruktion = 5,
    kAuswertung = 6,
    k2DServer = 7,
    kW2DTecSrv = 8,
};

// A text that a command line cannot carry inside double quotes.
bool BreaksQuotedParameter(const W_LStringW& text) {
    // A double quote would end the quoted parameter early, and a null character or line break
    // could cut the command line short. An empty text passes.
    for (char16_t ch : text.Str()) {
        if (ch == u'"' || ch == u'\r' || ch == u'\n' || ch == u'\0') return true;
    }
    return false;
}
}  // namespace

// Slot table: module name, start step before the lookup, and whether the provider is registered.
const W_TaviServerCtrl::SlotInfo W_TaviServerCtrl::kSlots[kSlotCount] = {
    {kDispatcherModule, StartStep::None, true},        // 0, filled by the start requests
    {"itembundle32", StartStep::Chain, true},          // 1
    {"basedata32", StartStep::Chain, true},            // 2
    {"techitems32", StartStep::Chain, true},           // 3
    {"hwserver32", StartStep::Chain, true},            // 4
    {"HW_GUI", StartStep::Chain, true},                // 5
    {"HW_SER", StartStep::Chain, true},                // 6
    {"blindscreen32", StartStep::Chain, true},         // 7
    {"pricingadmin32", StartStep::Chain, true},        // 8
    {nullptr, StartStep::None, true},                  // 9, stays empty
    {"ctlfileupgrade32", StartStep::Chain, true},      // 10
    {"w2d_infillgen32", StartStep::Chain, true},       // 11
    {"w2d_paneorder32", StartStep::Chain, true},       // 12
    {"stdtimes32", StartStep::Chain, true},            // 13
    {"matprice32", StartStep::Chain, true},            // 14
    {"anchorsys32", StartStep::Chain, true},           // 15
    {"blankcatalog32", StartStep::Chain, true},        // 16
    {"offcutadmin32", StartStep::Chain, true},         // 17
    {"stdshutter32", StartStep::Chain, true},          // 18
    {"constructref32", StartStep::Chain, true},        // 19
    {"shapemark32", StartStep::Chain, true},           // 20
    {"WexlaHx", StartStep::Chain, true},               // 21
    {"itemadm", StartStep::Chain, true},               // 22
    {"taviacs32", StartStep::Chain, false},            // 23, own provider
    {"sdz32", StartStep::Chain, true},                 // 24
    {"WCS32", StartStep::Chain, true},                 // 25
    {"CmpAdm", StartStep::Chain, true},                // 26
    {"guardsvc32", StartStep::WpSrvOnly, true},        // 27
    {"textmarks32", StartStep::Chain, true},           // 28
    {"capturemod", StartStep::Chain, true},            // 29, construction
    {"capturemod", StartStep::Chain, true},            // 30, evaluation
    {"W2DHxSrv32", StartStep::ChainWith2D, true},      // 31
    {"listcap2", StartStep::ChainWith2D, true},        // 32
    {"stdplastic32", StartStep::Chain, true},          // 33
    {"panesrv32", StartStep::Chain, true},             // 34
    {"certeval32", StartStep::Chain, true},            // 35
    {"batchsetup32", StartStep::Chain, true},          // 36
    {"stdmetal32", StartStep::Chain, true},            // 37
    {"w2d_surchargetimes32", StartStep::Chain, true},  // 38
};

W_TaviServerCtrl::W_TaviServerCtrl() = default;

// Releases the providers created here. Borrowed ones have an empty owned_ entry and are left to
// their owners.
W_TaviServerCtrl::~W_TaviServerCtrl() {
    for (int slot = 0; slot < kSlotCount; ++slot) {
        if (owned_[slot]) {
            owned_[slot].reset();
            providers_[slot] = nullptr;
        }
    }
}

// Looks without starting, creating or clearing anything. A slot that was never filled has an empty
// token, which counts as expired, so it gives null just like a slot whose provider was destroyed.
IForeignServiceProvider* W_TaviServerCtrl::GetSlotProvider(int slot) const {
    if (slot < 0 || slot >= kSlotCount || lifeTokens_[slot].expired()) return nullptr;
    return providers_[slot];
}

// Tells who created the provider, not whether the slot is filled: a slot with a borrowed provider
// gives false.
bool W_TaviServerCtrl::IsSlotOwned(int slot) const {
    return slot >= 0 && slot < kSlotCount && owned_[slot] != nullptr;
}

// True means that the start was confirmed once; the server is not asked again here. An index out
// of range gives false.
bool W_TaviServerCtrl::IsServerStarted(int flag) const {
    return flag >= 0 && flag < kServerCount && started_[flag];
}

// ---------------------------------------------------------------------------------------------------------
// Provider table

IForeignServiceProvider* W_TaviServerCtrl::GetSlot(int slot, W_Error& error, IWorkSpace* workspace,
                                                   bool ping) {
    // A live slot is answered at once, without a start step and without a ping, even when `ping`
    // is true. The index is not range-checked here, so callers must pass a valid one.
    if (LiveSlot(slot) != nullptr) return providers_[slot];
    const SlotInfo& info = kSlots[slot];
    // Slot 9 has no module and ends here with null and no error entry, before a server is started.
    if (info.module == nullptr) return nullptr;

    const W_LStringW versionId = GetVersionID();
    bool startedOk = true;
    switch (info.start) {
        case StartStep::Chain:
            // Servers that are already flagged as started are skipped, so running the chain again
            // for another slot sends requests just for those still missing.
            startedOk = PrepareServerChain(versionId, error, false);
            break;
        case StartStep::ChainWith2D:
            startedOk = PrepareServerChain(versionId, error, true);
            break;
        case StartStep::WpSrvOnly:
            // Slot 27 needs a single server, so a failure elsewhere in the chain does not block
            // the guardsvc32 provider.
            startedOk = StartWpSrv(versionId, error);
            break;
        case StartStep::None:
            // The dispatcher slot must not run the chain, because each start request needs the
            // dispatcher provider first.
            break;
    }
    // The slot stays empty after a failed start, so the next call tries the start again.
    if (!startedOk) return nullptr;

    const W_LStringW module(info.module);
    // Both lookups write a newly created provider into owned_[slot] and return the pointer to use.
    // Slot 23 takes the second one, which bypasses the registry: its provider is neither looked up
    // nor registered there.
    FillSlot(slot, info.registered
                       ? GetServiceProvider(module, versionId, error, workspace, owned_[slot])
                       : GetServiceProviderExtern(module, versionId, error, workspace, owned_[slot]));
    // The ping result is ignored: the provider is returned even when its server does not answer.
    if (ping) PingServer(providers_[slot]);
    return providers_[slot];
}

// Use this instead of reading providers_ directly when deciding whether to refill a slot. The
// token is tested before the pointer is used, so a destroyed provider is not touched.
IForeignServiceProvider* W_TaviServerCtrl::LiveSlot(int slot) {
    if (providers_[slot] != nullptr && lifeTokens_[slot].expired()) {
        // Its owner destroyed the borrowed provider: the slot holds nothing any more.
        providers_[slot] = nullptr;
    }
    return providers_[slot];
}

// Pointer and token must change together, as LiveSlot judges the one by the other. A null provider
// gets an empty token, so a failed lookup leaves the slot empty.
void W_TaviServerCtrl::FillSlot(int slot, IForeignServiceProvider* provider) {
    providers_[slot] = provider;
    lifeTokens_[slot] = provider != nullptr ? provider->GetLifeToken() : std::weak_ptr<const void>();
}

IForeignServiceProvider* W_TaviServerCtrl::GetServiceProvider(
    const W_LStringW& module, const W_LStringW& versionId, W_Error& error, IWorkSpace* /*workspace*/,
    std::unique_ptr<IForeignServiceProvider>& owned) {
    // A registered module is shared: its provider is borrowed and `owned` stays untouched. Slots
    // 29 and 30 both name "capturemod", so if 29 is filled first and creates the provider, 30
    // finds it registered; then IsSlotOwned(29) is true and IsSlotOwned(30) is false.
    W_DynamicForeignServiceRegistry& registry = W_DynamicForeignServiceRegistry::GetInstance();
    if (registry.IsServiceRegistered(module)) return registry.GetServiceProvider(module, error);

    // The new provider stays in a local owner until registration succeeds, so a failure destroys
    // it and leaves the slot's owner unchanged.
    std::unique_ptr<IForeignServiceProvider> created;
    if (GetServiceProviderExtern(module, versionId, error, nullptr, created) == nullptr) return nullptr;
    if (!registry.RegisterService(module, created.get(), nullptr, error, false)) {
        created.reset();
        error.AddTailDetailError("RegisterService for foreign ServiceProvider failed", 0);
        return nullptr;
    }
    // The registry was given a raw pointer, so ownership has to pass to the slot to keep the
    // provider alive after this method returns.
    owned = std::move(created);
    // The pointer comes from the registry again, so the first caller gets it the same way as later
    // ones.
    return registry.GetServiceProvider(module, error);
}

IForeignServiceProvider* W_TaviServerCtrl::GetServiceProviderExtern(
    const W_LStringW& module, const W_LStringW& versionId, W_Error& error, IWorkSpace* /*workspace*/,
    std::unique_ptr<IForeignServiceProvider>& owned) {
    // The entry serves as a test that the transfer service knows the module; its contents are not
    // read afterwards.
    W_TransferServerEntry entry;
    ITransferService* transfer = W_TransferService::GetTransferService();
    if (transfer == nullptr || !transfer->GetServerEntry(module.c_str(), &entry)) {
        error.AddTailDetailError("no ServerEntry for module \"" + module + "\" available", 0);
        return nullptr;
    }
    // Ownership goes to the caller's `owned`, replacing what it held. The returned pointer is
    // valid as long as that owner keeps the object.
    owned.reset(new W_IPCServiceProviderImp(module, versionId));
    if (!owned) {
        error.AddTailDetailError("create foreign Serviceprovider for module \"" + module + "\" failed", 0);
        return nullptr;
    }
    return owned.get();
}

// Any answer counts as alive, whatever it contains. Error entries go into a local object that is
// dropped, and exceptions become false, so a ping leaves no trace in the caller's error object.
bool W_TaviServerCtrl::PingServer(IForeignServiceProvider* provider) {
    if (provider == nullptr) return false;
    try {
        W_ExchangeItemClass argument("service_data");
        W_Error localError;
        localError.SetSammelModus(true);
        return provider->FillExchangeContainer("$ping", argument, &localError, nullptr) != nullptr;
    } catch (...) {
        return false;
    }
}

// The version id goes into both the provider lookup and the start requests, so a module's provider
// and its server are asked for under the same version.
W_LStringW W_TaviServerCtrl::GetVersionID() const {
    return WGetSettings().GetSystemSetting().GetVersionId();
}

// clang-format off
IForeignServiceProvider* W_TaviServerCtrl::GetArtikelPakteForeignServiceProvider(W_Error& e, IWorkSpace* w, bool p) { return GetSlot(1, e, w, p); }
// The number in each forwarder is the row of kSlots, so rows and numbers must be changed together.
// For example, 2 gives "basedata32" after the chain without the 2D servers.
IForeignServiceProvider* W_TaviServerCtrl::GetGrunddatenForeignServiceProvider(W_Error& e, IWorkSpace* w, bool p) { return GetSlot(2, e, w, p); }
IForeignServiceProvider* W_TaviServerCtrl::GetTechnikArtikelForeignServiceProvider(W_Error& e, IWorkSpace* w, bool p) { return GetSlot(3, e, w, p); }
IForeignServiceProvider* W_TaviServerCtrl::GetBesServerForeignServiceProvider(W_Error& e, IWorkSpace* w, bool p) { return GetSlot(4, e, w, p); }
IForeignServiceProvider* W_TaviServerCtrl::GetBesGuiServerForeignServiceProvider(W_Error& e, IWorkSpace* w, bool p) { return GetSlot(5, e, w, p); }
IForeignServiceProvider* W_TaviServerCtrl::GetBesSerServerForeignServiceProvider(W_Error& e, IWorkSpace* w, bool p) { return GetSlot(6, e, w, p); }
IForeignServiceProvider* W_TaviServerCtrl::GetJalousieFliegengitterForeignServiceProvider(W_Error& e, IWorkSpace* w, bool p) { return GetSlot(7, e, w, p); }
IForeignServiceProvider* W_TaviServerCtrl::GetPreisfindungsVwForeignServiceProvider(W_Error& e, IWorkSpace* w, bool p) { return GetSlot(8, e, w, p); }
// The numbering jumps from 8 to 10 because row 9 names no module.
IForeignServiceProvider* W_TaviServerCtrl::GetSteuerdateienUpgradeForeignServiceProvider(W_Error& e, IWorkSpace* w, bool p) { return GetSlot(10, e, w, p); }
IForeignServiceProvider* W_TaviServerCtrl::GetFuellungsgeneratorForeignServiceProvider(W_Error& e, IWorkSpace* w, bool p) { return GetSlot(11, e, w, p); }
IForeignServiceProvider* W_TaviServerCtrl::GetGlasbestellungForeignServiceProvider(W_Error& e, IWorkSpace* w, bool p) { return GetSlot(12, e, w, p); }
IForeignServiceProvider* W_TaviServerCtrl::GetVorgabezeitenForeignServiceProvider(W_Error& e, IWorkSpace* w, bool p) { return GetSlot(13, e, w, p); }
IForeignServiceProvider* W_TaviServerCtrl::GetMaterialpreislisteForeignServiceProvider(W_Error& e, IWorkSpace* w, bool p) { return GetSlot(14, e, w, p); }
IForeignServiceProvider* W_TaviServerCtrl::GetEntwDuebelSystemForeignServiceProvider(W_Error& e, IWorkSpace* w, bool p) { return GetSlot(15, e, w, p); }
IForeignServiceProvider* W_TaviServerCtrl::GetKantelKatalogForeignServiceProvider(W_Error& e, IWorkSpace* w, bool p) { return GetSlot(16, e, w, p); }
IForeignServiceProvider* W_TaviServerCtrl::GetReststueckVerwaltungForeignServiceProvider(W_Error& e, IWorkSpace* w, bool p) { return GetSlot(17, e, w, p); }
IForeignServiceProvider* W_TaviServerCtrl::GetStdRollladenForeignServiceProvider(W_Error& e, IWorkSpace* w, bool p) { return GetSlot(18, e, w, p); }
IForeignServiceProvider* W_TaviServerCtrl::GetKonstruktionsBezugServiceProvider(W_Error& e, IWorkSpace* w, bool p) { return GetSlot(19, e, w, p); }
IForeignServiceProvider* W_TaviServerCtrl::GetFormmarkeServiceProvider(W_Error& e, IWorkSpace* w, bool p) { return GetSlot(20, e, w, p); }
IForeignServiceProvider* W_TaviServerCtrl::GetCacheLoadForeignServiceProvider(W_Error& e, IWorkSpace* w, bool p) { return GetSlot(21, e, w, p); }
IForeignServiceProvider* W_TaviServerCtrl::GetPreistabellenServiceProvider(W_Error& e, IWorkSpace* w, bool p) { return GetSlot(22, e, w, p); }
// Row 23 is the one marked as not registered, so this provider is created for this object alone.
IForeignServiceProvider* W_TaviServerCtrl::GetTaviStdVwForeignServiceProvider(W_Error& e, IWorkSpace* w, bool p) { return GetSlot(23, e, w, p); }
IForeignServiceProvider* W_TaviServerCtrl::GetSD0ForeignServiceProvider(W_Error& e, IWorkSpace* w, bool p) { return GetSlot(24, e, w, p); }
IForeignServiceProvider* W_TaviServerCtrl::GetWcsServiceProvider(W_Error& e, IWorkSpace* w, bool p) { return GetSlot(25, e, w, p); }
IForeignServiceProvider* W_TaviServerCtrl::GetBaVwServiceProvider(W_Error& e, IWorkSpace* w, bool p) { return GetSlot(26, e, w, p); }
// Row 27 starts "WpSrv32" alone rather than the whole chain.
IForeignServiceProvider* W_TaviServerCtrl::GetGuardsvcForeignServiceProvider(W_Error& e, IWorkSpace* w, bool p) { return GetSlot(27, e, w, p); }
IForeignServiceProvider* W_TaviServerCtrl::GetTextMarkenForeignServiceProvider(W_Error& e, IWorkSpace* w, bool p) { return GetSlot(28, e, w, p); }
IForeignServiceProvider* W_TaviServerCtrl::GetKonstruktionForeignServiceProvider(W_Error& e, IWorkSpace* w, bool p) { return GetSlot(29, e, w, p); }
IForeignServiceProvider* W_TaviServerCtrl::GetAuswertungForeignServiceProvider(W_Error& e, IWorkSpace* w, bool p) { return GetSlot(30, e, w, p); }
// Rows 31 and 32 use the chain with the 2D servers; the other chain rows leave those two out.
IForeignServiceProvider* W_TaviServerCtrl::Get2DHXSrvForeignServiceProvider(W_Error& e, IWorkSpace* w, bool p) { return GetSlot(31, e, w, p); }
IForeignServiceProvider* W_TaviServerCtrl::GetW2DTecSrvForeignServiceProvider(W_Error& e, IWorkSpace* w, bool p) { return GetSlot(32, e, w, p); }
IForeignServiceProvider* W_TaviServerCtrl::GetStdKunstForeignServiceProvider(W_Error& e, IWorkSpace* w, bool p) { return GetSlot(33, e, w, p); }
// Row 34 names "panesrv32", the same name StartGlasSrv requests, so the chain has started that
// server before this lookup.
IForeignServiceProvider* W_TaviServerCtrl::GetStdGlasForeignServiceProvider(W_Error& e, IWorkSpace* w, bool p) { return GetSlot(34, e, w, p); }
IForeignServiceProvider* W_TaviServerCtrl::GetIftAuswerterForeignServiceProvider(W_Error& e, IWorkSpace* w, bool p) { return GetSlot(35, e, w, p); }
IForeignServiceProvider* W_TaviServerCtrl::GetLosbildungEinstForeignServiceProvider(W_Error& e, IWorkSpace* w, bool p) { return GetSlot(36, e, w, p); }
IForeignServiceProvider* W_TaviServerCtrl::GetStdAluForeignServiceProvider(W_Error& e, IWorkSpace* w, bool p) { return GetSlot(37, e, w, p); }
IForeignServiceProvider* W_TaviServerCtrl::GetZuschlaegePlanzeitenLohnscheineForeignServiceProvider(W_Error& e, IWorkSpace* w, bool p) { return GetSlot(38, e, w, p); }
// clang-format on

// ---------------------------------------------------------------------------------------------------------
// Server starts

bool W_TaviServerCtrl::RequestStartTaviModul(const W_LStringW& serverName, const W_LStringW& versionId,
                                             W_Error& error) {
    // The dispatcher provider is fetched on the first start request and again if a borrowed one
    // has died. This fills slot 0 directly instead of going through GetSlot.
    if (LiveSlot(0) == nullptr)
        FillSlot(0, GetServiceProvider(kDispatcherModule, versionId, error, nullptr, owned_[0]));
    if (providers_[0] == nullptr) {
        error.AddTailDetailError("Serviceprovider \"wexladispatcher32\" could not be found", 0);
        return false;
    }
    // The servers get the mandant directory on their command line, as a folder without its trailing
    // separator, inside double quotes.
    const W_LStringW mandantEntry = WGetSettings().GetSystemSetting().GetMandantDirectory();
    // A trailing backslash directly before the closing quote would be read as an escaped quote by
    // the usual Windows argument parsing, and the parameter would run on.
    const W_LStringW mandantDir = W_FileName(mandantEntry, true).GetDirWithoutSeparator();
    // Both the configured entry and the folder derived from it are tested, before a request is
    // built. A bad directory therefore fails the start without contacting the dispatcher.
    if (BreaksQuotedParameter(mandantEntry) || BreaksQuotedParameter(mandantDir)) {
        error.AddTailDetailError("Server \"" + serverName + versionId +
                                     "\" not started: the mandant directory holds a quote or line break",
                                 0);
        return false;
    }

    W_ExchangeItemClass params("params");
    params.AddVersionEntry(1);
    // The request nests one "server" item with name, version id and extra parameter inside
    // "params". For the folder D:\data the parameter reads /W_MANDANTPATH:"D:\data".
    std::unique_ptr<W_ExchangeItemClass> server(new W_ExchangeItemClass("server"));
    // A request the heap could not complete is not sent: the start fails.
    const bool built =
        server && server->AddValue("name", X_String(serverName)) &&
        server->AddValue("versionid", X_String(versionId)) &&
        server->AddValue("addcmdlineparam", X_String("/W_MANDANTPATH:\"" + mandantDir + "\"")) &&
        params.AddItem(std::move(server));
    if (!built) {
        error.AddTailDetailError(
            "Server \"" + serverName + versionId + "\" not started: no memory for the request", 0);
        return false;
    }

    // The dispatcher reports straight into the caller's error object; the entries below are added
    // after its own.
    std::unique_ptr<W_ExchangeItemClass> answer =
        providers_[0]->FillExchangeContainer(kAssureServerService, params, &error, nullptr);
    if (!answer) {
        error.AddTailDetailError("Server \"" + serverName + versionId + "\" could not be started", 0);
        return false;
    }
    // A missing "okfail" item and an item without a value are handled alike: both count as a
    // failed start with the "no return Value" entry.
    const W_ExchangeItem* okfail = answer->GetItem("okfail");
    const W_ExchangeValue* value = okfail != nullptr ? okfail->GetExchangeValue() : nullptr;
    if (value == nullptr) {
        error.AddTailDetailError("Server \"" + serverName + versionId + "\" no return Value", 0);
        return false;
    }
    // A false value fails the start without an entry of its own; in the chain, the step's failure
    // text still names the server.
    return value->GetBoolValue();
}

// Sends at most one successful request per flag. A failed start leaves the flag false, so the next
// call sends the request again.
bool W_TaviServerCtrl::StartFlag(int flag, const char* serverName, const W_LStringW& versionId,
                                 W_Error& error) {
    if (started_[flag]) return true;
    started_[flag] = RequestStartTaviModul(serverName, versionId, error);
    return started_[flag];
}

// Each of these wrappers ties one flag to one server name. The name is what the dispatcher
// receives, so it must match the dispatcher's spelling and not the method name.
bool W_TaviServerCtrl::StartW3Cad_2D(const W_LStringW& v, W_Error& e) {
    return StartFlag(kW3Cad2D, "w3cadsrv_2d", v, e);
}
bool W_TaviServerCtrl::StartW3Cad_3D(const W_LStringW& v, W_Error& e) {
    return StartFlag(kW3Cad3D, "w3cadsrv_3d", v, e);
}
bool W_TaviServerCtrl::StartWpSrv(const W_LStringW& v, W_Error& e) {
    return StartFlag(kWpSrv, "WpSrv32", v, e);
}
// The server name is "panesrv32", while the chain reports a failure of this step as "Stammdaten".
bool W_TaviServerCtrl::StartGlasSrv(const W_LStringW& v, W_Error& e) {
    return StartFlag(kGlasSrv, "panesrv32", v, e);
}
bool W_TaviServerCtrl::StartWBSSrv(const W_LStringW& v, W_Error& e) {
    return StartFlag(kWBSSrv, "WBSSrv", v, e);
}
// This start serves two flags: StartAuswertung calls it too, and whichever comes first sends the
// request for "capturemod".
bool W_TaviServerCtrl::StartKonstruktion(const W_LStringW& v, W_Error& e) {
    return StartFlag(kKonstruktion, "capturemod", v, e);
}
bool W_TaviServerCtrl::Start2DServer(const W_LStringW& v, W_Error& e) {
    return StartFlag(k2DServer, "W2DHxSrv32", v, e);
}
bool W_TaviServerCtrl::StartW2DTecSrv(const W_LStringW& v, W_Error& e) {
    return StartFlag(kW2DTecSrv, "W2DTecSrv", v, e);
}

bool W_TaviServerCtrl::StartAuswertung(const W_LStringW& versionId, W_Error& error) {
    // The evaluation services run in the capture module's server.
    if (started_[kAuswertung]) return true;
    // Going through StartKonstruktion shares its flag: if "capturemod" is already confirmed, this
    // sets the second flag without a request. Otherwise the request sent here sets both.
    started_[kAuswertung] = StartKonstruktion(versionId, error);
    return started_[kAuswertung];
}

// Runs the steps in table order and stops at the first failure. Servers confirmed before it keep
// their flags, so a later call resumes at the step that failed.
bool W_TaviServerCtrl::PrepareServerChain(const W_LStringW& versionId, W_Error& error, bool with2D) {
    using Step = bool (W_TaviServerCtrl::*)(const W_LStringW&, W_Error&);
    // Pairs a start method with the text reported when it fails, so a new server in the chain
    // needs one more table row and no new control flow.
    struct ChainStep {
        Step start;
        const char* failure;
    };
    static const ChainStep kHead[] = {
        {&W_TaviServerCtrl::StartWBSSrv, "Starting WBSSrv failed"},
        {&W_TaviServerCtrl::StartWpSrv, "Starting WpSrv failed"},
        {&W_TaviServerCtrl::StartW3Cad_2D, "Starting W3Cad_2D failed"},
        {&W_TaviServerCtrl::StartW3Cad_3D, "Starting W3Cad_3D failed"},
        {&W_TaviServerCtrl::StartGlasSrv, "Starting Stammdaten failed"},
    };
    // This branch has no step for "capturemod", yet the server still starts, because
    // StartAuswertung in the tail requests it.
    static const ChainStep kWith2D[] = {
        {&W_TaviServerCtrl::Start2DServer, "Starting 2DServer failed"},
        {&W_TaviServerCtrl::StartW2DTecSrv, "Starting W2DTecSrv failed"},
    };
    // Here "capturemod" is requested under its own failure text, and the tail then finds its flag
    // set.
    static const ChainStep kWithout2D[] = {
        {&W_TaviServerCtrl::StartKonstruktion, "Starting Konstruktion failed"},
    };
    static const ChainStep kTail[] = {
        {&W_TaviServerCtrl::StartAuswertung, "Starting Auswertung failed"},
    };
    // A generic lambda, because the tables are arrays of different lengths and each keeps its own
    // type in the range loop.
    auto run = [&](const auto& steps) {
        for (const ChainStep& step : steps) {
            if (!(this->*step.start)(versionId, error)) {
                // The step text goes to the front, ahead of the details already reported by the
                // request, so the error reads from general to specific.
                error.AddHeadDetailError(step.failure, 0);
                return false;
            }
        }
        return true;
    };
    if (!run(kHead)) return false;
    // Just one of the two middle tables runs per call, so with2D swaps steps rather than adding
    // some.
    if (with2D ? !run(kWith2D) : !run(kWithout2D)) return false;
    return run(kTail);
}

// Starts servers ahead of need without creating the module providers; apart from the dispatcher,
// the slots are filled later by GetSlot.
bool W_TaviServerCtrl::PrefetchServer(W_Error& error, bool with2D) {
    const W_LStringW versionId = GetVersionID();
    bool ok = PrepareServerChain(versionId, error, false);
    // The first pass covers the five head servers and "capturemod". With those flags set, this
    // second pass requests just "W2DHxSrv32" and "W2DTecSrv", so a fresh object sends eight
    // requests in all.
    if (ok && with2D) ok = PrepareServerChain(versionId, error, true);
    // This text lands in front of the step text. If "WpSrv32" fails, the new entries read
    // "PrepareServerChain failed", "Starting WpSrv failed", then the request's details.
    if (!ok) error.AddHeadDetailError("PrepareServerChain failed", 0);
    return ok;
}

// These single starts look up the version id themselves and set the same flags as the chain, so a
// server started here is skipped there. They add no step text of their own on failure.
bool W_TaviServerCtrl::StartServerAuswertung(W_Error& error) {
    return StartAuswertung(GetVersionID(), error);
}
bool W_TaviServerCtrl::StartServerKonstruktion(W_Error& error) {
    return StartKonstruktion(GetVersionID(), error);
}
bool W_TaviServerCtrl::StartServerW3Cad_2D(W_Error& error) {
    return StartW3Cad_2D(GetVersionID(), error);
}
bool W_TaviServerCtrl::StartServerW3Cad_3D(W_Error& error) {
    return StartW3Cad_3D(GetVersionID(), error);
}
bool W_TaviServerCtrl::StartServerWBSSrv(W_Error& error) {
    return StartWBSSrv(GetVersionID(), error);
}
// Sets the same flag that the start step of slot 27 tests, so calling this beforehand spares that
// slot the request.
bool W_TaviServerCtrl::StartServerWPSrv(W_Error& error) {
    return StartWpSrv(GetVersionID(), error);
}
