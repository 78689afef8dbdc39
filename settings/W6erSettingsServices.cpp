// The settings' operations that reach the sibling modules: the provider forwarders and server starts through
// the module-server control, and the settings' own service calls to the standard-administration module.
#include <new>

#include "settings/W6erSettings.h"
#include "settings/WServiceCallShape.h"
#include "settings/WTaviServerCtrl.h"
#include "waf/WSettings.h"
#include "wpc/WSettingServer.h"

// ---------------------------------------------------------------------------------------------------------
// Provider forwarders and server starts

W_TaviServerCtrl* W_V6Settings::GetServerCtrl(W_Error& error) const {
    // The control is created on first use. With nothrow a failed allocation arrives as null, is
    // noted in the caller's error and leaves the member null, so the next call tries again.
    if (serverCtrl == nullptr) serverCtrl = new (std::nothrow) W_TaviServerCtrl();
    if (serverCtrl == nullptr) error.AddTailDetailError("no W_TaviServerCtrl available", 0);
    return serverCtrl;
}

// Each use defines one whole member function. It takes two names because the settings and the
// control do not name every provider alike: GetFormmarkeForeignServiceProvider, for instance,
// forwards to GetFormmarkeServiceProvider. A null result can mean that there was no control; the
// error then holds that detail.
#define W_FORWARD_PROVIDER(SettingsName, CtrlName)                                                          \
    IForeignServiceProvider* W_V6Settings::SettingsName(W_Error& error, IWorkSpace* workspace, bool ping) { \
        W_TaviServerCtrl* ctrl = GetServerCtrl(error);                                                      \
        return ctrl != nullptr ? ctrl->CtrlName(error, workspace, ping) : nullptr;                          \
    }

W_FORWARD_PROVIDER(Get2DHXSrvForeignServiceProvider, Get2DHXSrvForeignServiceProvider)
W_FORWARD_PROVIDER(GetArtikelPaketForeignServiceProvider, GetArtikelPakteForeignServiceProvider)
W_FORWARD_PROVIDER(GetAuswertungForeignServiceProvider, GetAuswertungForeignServiceProvider)
W_FORWARD_PROVIDER(GetBaVwServiceProvider, GetBaVwServiceProvider)
W_FORWARD_PROVIDER(GetBesGuiServerForeignServiceProvider, GetBesGuiServerForeignServiceProvider)
W_FORWARD_PROVIDER(GetBesSerServerForeignServiceProvider, GetBesSerServerForeignServiceProvider)
W_FORWARD_PROVIDER(GetBesServerForeignServiceProvider, GetBesServerForeignServiceProvider)
W_FORWARD_PROVIDER(GetCacheLoadForeignServiceProvider, GetCacheLoadForeignServiceProvider)
W_FORWARD_PROVIDER(GetFormmarkeForeignServiceProvider, GetFormmarkeServiceProvider)
W_FORWARD_PROVIDER(GetGrunddatenForeignServiceProvider, GetGrunddatenForeignServiceProvider)
W_FORWARD_PROVIDER(GetIftAuswerterForeignServiceProvider, GetIftAuswerterForeignServiceProvider)
W_FORWARD_PROVIDER(GetJalousieFliegengitterForeignServiceProvider,
                   GetJalousieFliegengitterForeignServiceProvider)
W_FORWARD_PROVIDER(GetW2DGlasbestellungServiceProvider, GetGlasbestellungForeignServiceProvider)
W_FORWARD_PROVIDER(GetW2DTecSrvForeignServiceProvider, GetW2DTecSrvForeignServiceProvider)
W_FORWARD_PROVIDER(GetW2DZuschlaegeServiceProvider, GetZuschlaegePlanzeitenLohnscheineForeignServiceProvider)
W_FORWARD_PROVIDER(GetWcsServiceProvider, GetWcsServiceProvider)
W_FORWARD_PROVIDER(GetKonstruktionForeignServiceProvider, GetKonstruktionForeignServiceProvider)
W_FORWARD_PROVIDER(GetKonstruktionsBezugForeignServiceProvider, GetKonstruktionsBezugServiceProvider)
W_FORWARD_PROVIDER(GetLosbildungEinstForeignServiceProvider, GetLosbildungEinstForeignServiceProvider)
W_FORWARD_PROVIDER(GetMaterialpreislisteForeignServiceProvider, GetMaterialpreislisteForeignServiceProvider)
W_FORWARD_PROVIDER(GetPreisfindungsVwForeignServiceProvider, GetPreisfindungsVwForeignServiceProvider)
W_FORWARD_PROVIDER(GetPreistabellenServiceProvider, GetPreistabellenServiceProvider)
W_FORWARD_PROVIDER(GetTaviStdVwForeignServiceProvider, GetTaviStdVwForeignServiceProvider)
W_FORWARD_PROVIDER(GetGuardsvcForeignServiceProvider, GetGuardsvcForeignServiceProvider)
W_FORWARD_PROVIDER(GetSD0ForeignServiceProvider, GetSD0ForeignServiceProvider)
W_FORWARD_PROVIDER(GetStdGlasForeignServiceProvider, GetStdGlasForeignServiceProvider)
W_FORWARD_PROVIDER(GetStdKunstForeignServiceProvider, GetStdKunstForeignServiceProvider)
W_FORWARD_PROVIDER(GetStdRollladenForeignServiceProvider, GetStdRollladenForeignServiceProvider)
W_FORWARD_PROVIDER(GetTechnikArtikelForeignServiceProvider, GetTechnikArtikelForeignServiceProvider)
W_FORWARD_PROVIDER(GetTextMarkenForeignServiceProvider, GetTextMarkenForeignServiceProvider)
W_FORWARD_PROVIDER(GetVorgabezeitenForeignServiceProvider, GetVorgabezeitenForeignServiceProvider)

#undef W_FORWARD_PROVIDER

bool W_V6Settings::PrefetchServer(W_Error& error) {
    W_TaviServerCtrl* ctrl = GetServerCtrl(error);
    return ctrl != nullptr && ctrl->PrefetchServer(error, false);
}

// One name is enough here, since the settings' method and the control's method are called the
// same. Without a control the result is false and GetServerCtrl has already filled the error.
#define W_FORWARD_START(Name)                          \
    bool W_V6Settings::Name(W_Error& error) {          \
        W_TaviServerCtrl* ctrl = GetServerCtrl(error); \
        return ctrl != nullptr && ctrl->Name(error);   \
    }

W_FORWARD_START(StartServerAuswertung)
W_FORWARD_START(StartServerKonstruktion)
W_FORWARD_START(StartServerW3Cad_2D)
W_FORWARD_START(StartServerW3Cad_3D)
W_FORWARD_START(StartServerWBSSrv)
W_FORWARD_START(StartServerWPSrv)

#undef W_FORWARD_START

// ---------------------------------------------------------------------------------------------------------
// Service calls of the standard-administration module

namespace {
const W_ServiceCallParticulars& TaviStdVwParticulars() {
    // Built once, on the first call, and kept until the program ends, so the returned reference
    // stays valid for every service call.
    static const W_ServiceCallParticulars particulars{
        "TaviStdVw", "tavistdvw", /*missingReturnFails=*/true, /*collectLocally=*/false, "W6erSettings",
        2694,        2699,
    };
    return particulars;
}

// A request the runtime heap could not make whole is not sent: the handler learns why.
bool RequestBuilt(bool built, const W_LStringW& serviceName) {
    // The report goes straight to the active error handler, not into an error of the caller, so a
    // caller that gets false only has to return. The detail reads, for example: W_V6Settings - no
    // memory for the request "$create_user_string".
    if (built) return true;
    W_Error error;
    error.AddTailDetailError("W_V6Settings - no memory for the request \"" + serviceName + "\"", 0);
    WGetActiveErrorHandler().ReportError(error);
    return false;
}
}  // namespace

std::unique_ptr<W_ExchangeItemClass> W_V6Settings::CallTaviStdVWFillExchangeService(
    const W_LStringW& serviceName, const W_ExchangeItemClass& argumentClass, W_Error& error) const {
    // The provider is handed over as a function, so it is fetched only when WCallForeignService
    // asks for it, and into the error passed at that moment. It goes to the control directly
    // because this method is const, while the settings' own forwarder of the same name is not.
    auto getProvider = [this](W_Error& reportTo) -> IForeignServiceProvider* {
        W_TaviServerCtrl* ctrl = GetServerCtrl(reportTo);
        return ctrl != nullptr ? ctrl->GetTaviStdVwForeignServiceProvider(reportTo, nullptr, false) : nullptr;
    };
    return WCallForeignService(TaviStdVwParticulars(), getProvider, serviceName, argumentClass, error);
}

// Returns the cached text, asking the service only while the cache is empty. An empty text
// therefore means "not known yet": after a failed call, a missing value or an empty answer the
// cache is still empty, and the next call asks again. The cache is a member of the settings passed
// by reference, which is how a const method can fill it.
W_LStringW W_V6Settings::QueryCachedString(W_LStringW& cache, const W_LStringW& serviceName,
                                           const W_ExchangeItemClass& params,
                                           const W_LStringW& answerKey) const {
    if (!cache.IsEmpty()) return cache;
    W_Error collected = W_Error().MitSammelModus();
    std::unique_ptr<W_ExchangeItemClass> answer =
        CallTaviStdVWFillExchangeService(serviceName, params, collected);
    if (!answer) {
        // The handler gets what the failed call collected.
        collected.SetSammelModus(false);
        WGetActiveErrorHandler().ReportError(collected);
        return cache;
    }
    const W_ExchangeValue* value = answer->GetItemValue(answerKey);
    if (value == nullptr || value->IsNull()) {
        collected.AddTailErrKey(kMissingXValueErrKey, answerKey);
    } else {
        cache = value->GetStringValue();
    }
    return cache;
}

W_LStringW W_V6Settings::Get6erBenutzerberechtigung() const {
    // QueryCachedString makes the same test, but making it here first saves fetching the user and
    // building the request. Once filled, the string is returned without looking at the current
    // user again.
    if (!userString.IsEmpty()) return userString;
    const IUser& user = WGetSettings().GetUser();
    W_ExchangeItemClass params("params");
    params.AddVersionEntry(1);
    // The chain stops at the first item that could not be added, so `built` is true only for a
    // complete request. Nothing incomplete gets past RequestBuilt, and the text returned in that
    // case is still the empty one.
    const bool built =
        params.AddItem(new W_ExchangeValue("id", X_Id(user.GetId()))) != nullptr &&
        params.AddItem(new W_ExchangeValue("shortname", X_String(user.GetShortName()))) != nullptr;
    if (!RequestBuilt(built, "$create_user_string")) return userString;
    return QueryCachedString(userString, "$create_user_string", params, "user_string");
}

W_LStringW W_V6Settings::Get6erVersionString() const {
    if (!versionString.IsEmpty()) return versionString;
    W_ExchangeItemClass params("params");
    params.AddVersionEntry(1);
    const bool built = params.AddItem(new W_ExchangeValue(
                           "shortname", X_String(WGetSettings().GetUser().GetShortName()))) != nullptr;
    if (!RequestBuilt(built, "$create_version_string")) return versionString;
    return QueryCachedString(versionString, "$create_version_string", params, "version_string");
}

// Nothing is cached here: each call sends a request, so avoid calling it in a loop. The result is
// true only when the service answers and grants full access; a request that could not be built, a
// missing answer, a missing list and an unlisted right all give false.
bool W_V6Settings::HasUserRight(const W_LStringW& right) const {
    W_Error collected = W_Error().MitSammelModus();
    const W_UserManager& users = WGetUserManager();
    W_ExchangeItemClass params("params");
    const bool built =
        params.AddItem(new W_ExchangeValue("id", X_Id(users.GetCurrentUserId()))) != nullptr &&
        params.AddItem(new W_ExchangeValue("bov_with_synchronisation", X_Bool(true))) != nullptr &&
        params.AddItem(new W_ExchangeValue("shortname", X_String(users.GetCurrentUserShortName()))) !=
            nullptr;
    if (!RequestBuilt(built, "$get_technical_user_rights")) return false;

    std::unique_ptr<W_ExchangeItemClass> answer =
        CallTaviStdVWFillExchangeService("$get_technical_user_rights", params, collected);
    if (!answer) {
        collected.SetSammelModus(false);
        WGetActiveErrorHandler().ReportError(collected);
        return false;
    }
    const W_ExchangeItemSequence* rights = answer->GetItemSequence("access_rights");
    if (rights == nullptr) return false;
    for (int i = 0; i < rights->GetCount(); ++i) {
        const W_ExchangeItemClass* entry = rights->GetItemClassByIdx(i);
        // An element that is no class arrives as null and is passed over. Names are compared
        // without regard to case.
        if (entry == nullptr || !entry->GetName().EqualsNoCase(right)) continue;
        const W_ExchangeValue* access = entry->GetItemValue("module_access");
        // The first matching entry that has a "module_access" value decides, and later ones are
        // not looked at. For "tec_mengenlisten_drucken" an entry with "ACCESS_FULL" gives true and
        // one with any other text gives false; a matching entry without the value lets the search
        // go on.
        if (access != nullptr) return access->GetStringValue().EqualsNoCase("access_full");
    }
    return false;
}

// Three-valued result: 1 on, 0 off, -1 not known. The cache must start at -1, or the service is
// never asked. Only a real answer is stored, so after a failure or a missing value the next call
// asks again.
int W_V6Settings::QueryGrunddatenSwitch(int& cache, const char* key) const {
    if (cache != -1) return cache;
    W_Error local;
    W_ExchangeItemClass params("params");
    std::unique_ptr<W_ExchangeItemClass> answer =
        CallTaviStdVWFillExchangeService("$get_grunddaten_system", params, local);
    if (!answer) return -1;
    const W_ExchangeItemClass* system = answer->GetItemClass("cla_grunddaten_system");
    // The value lies one level down, inside the class "cla_grunddaten_system"; a missing class and
    // a missing key are treated alike.
    const W_ExchangeValue* value = system != nullptr ? system->GetItemValue(key) : nullptr;
    if (value == nullptr || value->IsNull()) return -1;
    cache = value->GetBoolValue() ? 1 : 0;
    return cache;
}

// Compare the result with 1 rather than using it as a condition, because -1 also counts as true.
// Each of the four switches has its own cache and sends its own request, although all four use the
// same service.
int W_V6Settings::GetBerechnungExakteLangeSprossen() const {
    return QueryGrunddatenSwitch(exakteLangeSprossen, "bov_laengenberechnung_sprossen");
}

int W_V6Settings::SupportsMaterialBerechnungForPreisfindungsUndPreistabaellePositionen() const {
    return QueryGrunddatenSwitch(materialBerechnung, "bov_material_aufbereiten");
}

int W_V6Settings::SupportsZeitenBerechnungForPreisfindungsUndPreistabaellePositionen() const {
    return QueryGrunddatenSwitch(zeitenBerechnung, "bov_zeiten_aufbereiten");
}

int W_V6Settings::SupportsVorgabezeitenHolzAlu() const {
    return QueryGrunddatenSwitch(vorgabezeitenHolzAlu, "bov_vorgabezeiten_holzalu");
}

// ---------------------------------------------------------------------------------------------------------
// Capability queries

namespace {
// Both the check of a material and the list of supported materials read this table.
// W_HxTVCommandManager::SetCommandList keeps its own list of the same five names in another order,
// so a new material concerns both places.
const char* const kMatarten[] = {"holz", "kunststoff", "holzalu", "alu", "aluplus"};

// Both conditions must hold. ("*", "hxentrytyp_jalousie") gives true, while ("holz",
// "hxentrytyp_jalousie") and ("*", "hxentrytyp_rolladen") give false, so the roller shutter still
// counts as calculable.
bool IsAddOnWithoutCalculation(const W_LStringW& material, const W_LStringW& entryType) {
    return material == W_LStringW("*") && (entryType == W_LStringW("hxentrytyp_jalousie") ||
                                           entryType == W_LStringW("hxentrytyp_fliegengitter"));
}
}  // namespace

// Each call costs a service request, and false can also mean that the rights could not be fetched.
bool W_V6Settings::SupportsAVListenDruck() const {
    return HasUserRight("tec_fertigungsauftrag_drucken");
}

bool W_V6Settings::SupportsMengenListenDruck() const {
    return HasUserRight("tec_mengenlisten_drucken");
}

// More than a plain query: an unknown material is also reported to the active error handler, so do
// not use it to probe arbitrary texts.
bool W_V6Settings::SupportsMatart(const W_LStringW& material) const {
    for (const char* known : kMatarten) {
        if (material.EqualsNoCase(known)) return true;
    }
    W_Error error;
    error.AddTailErrKey("ERF_ERR_MATART_UNKNOWN", material);
    WGetActiveErrorHandler().ReportError(error);
    return false;
}

bool W_V6Settings::GetSupportedMatarten(W_String_Array& list) const {
    list.clear();
    for (const char* known : kMatarten) {
        // The names come from the table that SupportsMatart searches, so each one passes, no error
        // is reported and the list ends with all five in table order.
        if (SupportsMatart(known)) list.push_back(known);
    }
    return true;
}

bool W_V6Settings::GetSupportedAnbauArten(W_String_Array& list) const {
    list.push_back("hxentrytyp_rolladen");
    list.push_back("hxentrytyp_jalousie");
    list.push_back("hxentrytyp_fliegengitter");
    return true;
}

// The same four entry types are refused by SupportsPreisAusPreistabelle for material "*", and
// W_HxArtVwCommandManager offers a new-entry command for each of them. Keep the three places in
// step.
bool W_V6Settings::GetSupportedTecartikel(W_String_Array& list) const {
    list.clear();
    list.push_back("hxentrytyp_technikprofil");
    list.push_back("hxentrytyp_technikbeschlag");
    list.push_back("hxentrytyp_aluplusprofil");
    list.push_back("hxentrytyp_rolladenprofil");
    return true;
}

// This query and the next two share one rule: everything is supported except blinds and insect
// screens under material "*".
bool W_V6Settings::SupportsHandelskalkulation(const W_LStringW& material, const W_LStringW& entryType) const {
    return !IsAddOnWithoutCalculation(material, entryType);
}

bool W_V6Settings::SupportsHandelskalkulationMitListenPreis(const W_LStringW& material,
                                                            const W_LStringW& entryType) const {
    return !IsAddOnWithoutCalculation(material, entryType);
}

bool W_V6Settings::SupportsKalkulation(const W_LStringW& material, const W_LStringW& entryType) const {
    return !IsAddOnWithoutCalculation(material, entryType);
}

// A material other than "*" always gives true, whatever the entry type. Under "*" only the four
// technical article types are refused: ("*", "hxentrytyp_technikprofil") is false, ("alu",
// "hxentrytyp_technikprofil") is true, and ("*", "hxentrytyp_rolladen") passes both tests and ends
// at the final true.
bool W_V6Settings::SupportsPreisAusPreistabelle(const W_LStringW& material,
                                                const W_LStringW& entryType) const {
    if (material != W_LStringW("*")) return true;
    if (entryType == W_LStringW("hxentrytyp_jalousie") ||
        entryType == W_LStringW("hxentrytyp_fliegengitter")) {
        return true;
    }
    for (const char* tecArtikel : {"hxentrytyp_technikprofil", "hxentrytyp_technikbeschlag",
                                   "hxentrytyp_rolladenprofil", "hxentrytyp_aluplusprofil"}) {
        if (entryType == W_LStringW(tecArtikel)) return false;
    }
    return true;
}

bool W_V6Settings::SupportsPreisfindung(const W_LStringW& /*material*/,
                                        const W_LStringW& /*entryType*/) const {
    return true;
}
