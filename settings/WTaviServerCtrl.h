// The module-server control: one foreign service provider per sibling module in a fixed slot, found in the
// platform's registry or created for the module's server, after the module servers that the services need
// were started through the dispatcher module.
#pragma once

#include <array>
#include <memory>

#include "waf/WForeignService.h"
#include "wrl/WError.h"
#include "wrl/WString.h"

class W_TaviServerCtrl {
  public:
    static constexpr int kSlotCount = 39;
    static constexpr int kServerCount = 9;

    W_TaviServerCtrl();
    // Destroys the providers the control created itself, slot 0 first; the others are left alone.
    ~W_TaviServerCtrl();
    // A copy would share the owned providers.
    W_TaviServerCtrl(const W_TaviServerCtrl&) = delete;
    W_TaviServerCtrl& operator=(const W_TaviServerCtrl&) = delete;

    // The providers of the sibling modules (borrowed; null with entries in `error` on failure). A slot that
    // holds a provider answers it at once: no start, no lookup, no ping.
    IForeignServiceProvider* GetArtikelPakteForeignServiceProvider(W_Error& error, IWorkSpace* workspace,
                                                                   bool ping);
    IForeignServiceProvider* GetGrunddatenForeignServiceProvider(W_Error& error, IWorkSpace* workspace,
                                                                 bool ping);
    IForeignServiceProvider* GetTechnikArtikelForeignServiceProvider(W_Error& error, IWorkSpace* workspace,
                                                                     bool ping);
    IForeignServiceProvider* GetBesServerForeignServiceProvider(W_Error& error, IWorkSpace* workspace,
                                                                bool ping);
    IForeignServiceProvider* GetBesGuiServerForeignServiceProvider(W_Error& error, IWorkSpace* workspace,
                                                                   bool ping);
    IForeignServiceProvider* GetBesSerServerForeignServiceProvider(W_Error& error, IWorkSpace* workspace,
                                                                   bool ping);
    IForeignServiceProvider* GetJalousieFliegengitterForeignServiceProvider(W_Error& error,
                                                                            IWorkSpace* workspace, bool ping);
    IForeignServiceProvider* GetPreisfindungsVwForeignServiceProvider(W_Error& error, IWorkSpace* workspace,
                                                                      bool ping);
    IForeignServiceProvider* GetSteuerdateienUpgradeForeignServiceProvider(W_Error& error,
                                                                           IWorkSpace* workspace, bool ping);
    IForeignServiceProvider* GetFuellungsgeneratorForeignServiceProvider(W_Error& error,
                                                                         IWorkSpace* workspace, bool ping);
    IForeignServiceProvider* GetGlasbestellungForeignServiceProvider(W_Error& error, IWorkSpace* workspace,
                                                                     bool ping);
    IForeignServiceProvider* GetVorgabezeitenForeignServiceProvider(W_Error& error, IWorkSpace* workspace,
                                                                    bool ping);
    IForeignServiceProvider* GetMaterialpreislisteForeignServiceProvider(W_Error& error,
                                                                         IWorkSpace* workspace, bool ping);
    IForeignServiceProvider* GetEntwDuebelSystemForeignServiceProvider(W_Error& error, IWorkSpace* workspace,
                                                                       bool ping);
    IForeignServiceProvider* GetKantelKatalogForeignServiceProvider(W_Error& error, IWorkSpace* workspace,
                                                                    bool ping);
    IForeignServiceProvider* GetReststueckVerwaltungForeignServiceProvider(W_Error& error,
                                                                           IWorkSpace* workspace, bool ping);
    IForeignServiceProvider* GetStdRollladenForeignServiceProvider(W_Error& error, IWorkSpace* workspace,
                                                                   bool ping);
    IForeignServiceProvider* GetKonstruktionsBezugServiceProvider(W_Error& error, IWorkSpace* workspace,
                                                                  bool ping);
    IForeignServiceProvider* GetFormmarkeServiceProvider(W_Error& error, IWorkSpace* workspace, bool ping);
    IForeignServiceProvider* GetCacheLoadForeignServiceProvider(W_Error& error, IWorkSpace* workspace,
                                                                bool ping);
    IForeignServiceProvider* GetPreistabellenServiceProvider(W_Error& error, IWorkSpace* workspace,
                                                             bool ping);
    // Its own provider, never registered.
    IForeignServiceProvider* GetTaviStdVwForeignServiceProvider(W_Error& error, IWorkSpace* workspace,
                                                                bool ping);
    IForeignServiceProvider* GetSD0ForeignServiceProvider(W_Error& error, IWorkSpace* workspace, bool ping);
    IForeignServiceProvider* GetWcsServiceProvider(W_Error& error, IWorkSpace* workspace, bool ping);
    IForeignServiceProvider* GetBaVwServiceProvider(W_Error& error, IWorkSpace* workspace, bool ping);
    // Starts only the server "WpSrv32".
    IForeignServiceProvider* GetGuardsvcForeignServiceProvider(W_Error& error, IWorkSpace* workspace,
                                                               bool ping);
    IForeignServiceProvider* GetTextMarkenForeignServiceProvider(W_Error& error, IWorkSpace* workspace,
                                                                 bool ping);
    // Construction and evaluation are both served by the capture module: one provider.
    IForeignServiceProvider* GetKonstruktionForeignServiceProvider(W_Error& error, IWorkSpace* workspace,
                                                                   bool ping);
    IForeignServiceProvider* GetAuswertungForeignServiceProvider(W_Error& error, IWorkSpace* workspace,
                                                                 bool ping);
    // These two start the chain with the 2D servers.
    IForeignServiceProvider* Get2DHXSrvForeignServiceProvider(W_Error& error, IWorkSpace* workspace,
                                                              bool ping);
    IForeignServiceProvider* GetW2DTecSrvForeignServiceProvider(W_Error& error, IWorkSpace* workspace,
                                                                bool ping);
    IForeignServiceProvider* GetStdKunstForeignServiceProvider(W_Error& error, IWorkSpace* workspace,
                                                               bool ping);
    IForeignServiceProvider* GetStdGlasForeignServiceProvider(W_Error& error, IWorkSpace* workspace,
                                                              bool ping);
    IForeignServiceProvider* GetIftAuswerterForeignServiceProvider(W_Error& error, IWorkSpace* workspace,
                                                                   bool ping);
    IForeignServiceProvider* GetLosbildungEinstForeignServiceProvider(W_Error& error, IWorkSpace* workspace,
                                                                      bool ping);
    IForeignServiceProvider* GetStdAluForeignServiceProvider(W_Error& error, IWorkSpace* workspace,
                                                             bool ping);
    IForeignServiceProvider* GetZuschlaegePlanzeitenLohnscheineForeignServiceProvider(W_Error& error,
                                                                                      IWorkSpace* workspace,
                                                                                      bool ping);

    // The server chain without the 2D servers, then, when `with2D` is true, with them.
    bool PrefetchServer(W_Error& error, bool with2D);
    // Single server starts.
    bool StartServerAuswertung(W_Error& error);
    bool StartServerKonstruktion(W_Error& error);
    bool StartServerW3Cad_2D(W_Error& error);
    bool StartServerW3Cad_3D(W_Error& error);
    bool StartServerWBSSrv(W_Error& error);
    bool StartServerWPSrv(W_Error& error);

    // Inspection, for hosts and tests: the provider a slot holds (null when empty or out of range), whether
    // the control created it, and whether a start flag is set.
    IForeignServiceProvider* GetSlotProvider(int slot) const;
    bool IsSlotOwned(int slot) const;
    bool IsServerStarted(int flag) const;

  private:
    enum class StartStep { None, Chain, ChainWith2D, WpSrvOnly };
    struct SlotInfo {
        const char* module;
        StartStep start;
        bool registered;
    };
    static const SlotInfo kSlots[kSlotCount];

    IForeignServiceProvider* GetSlot(int slot, W_Error& error, IWorkSpace* workspace, bool ping);
    // The slot's provider, or null when the slot is empty or its borrowed provider was destroyed.
    IForeignServiceProvider* LiveSlot(int slot);
    void FillSlot(int slot, IForeignServiceProvider* provider);

    W_LStringW GetVersionID() const;
    IForeignServiceProvider* GetServiceProvider(const W_LStringW& module, const W_LStringW& versionId,
                                                W_Error& error, IWorkSpace* workspace,
                                                std::unique_ptr<IForeignServiceProvider>& owned);
    IForeignServiceProvider* GetServiceProviderExtern(const W_LStringW& module, const W_LStringW& versionId,
                                                      W_Error& error, IWorkSpace* workspace,
                                                      std::unique_ptr<IForeignServiceProvider>& owned);
    bool PingServer(IForeignServiceProvider* provider);

    bool RequestStartTaviModul(const W_LStringW& serverName, const W_LStringW& versionId, W_Error& error);
    bool StartFlag(int flag, const char* serverName, const W_LStringW& versionId, W_Error& error);
    bool StartW3Cad_2D(const W_LStringW& versionId, W_Error& error);
    bool StartW3Cad_3D(const W_LStringW& versionId, W_Error& error);
    bool StartWpSrv(const W_LStringW& versionId, W_Error& error);
    bool StartGlasSrv(const W_LStringW& versionId, W_Error& error);
    bool StartWBSSrv(const W_LStringW& versionId, W_Error& error);
    bool StartKonstruktion(const W_LStringW& versionId, W_Error& error);
    bool StartAuswertung(const W_LStringW& versionId, W_Error& error);
    bool Start2DServer(const W_LStringW& versionId, W_Error& error);
    bool StartW2DTecSrv(const W_LStringW& versionId, W_Error& error);
    bool PrepareServerChain(const W_LStringW& versionId, W_Error& error, bool with2D);

    // The slot's provider, borrowed from the registry or from `owned` below.
    std::array<IForeignServiceProvider*, kSlotCount> providers_{};
    // The providers the control created; a non-null entry is the slot's "owned" flag.
    std::array<std::unique_ptr<IForeignServiceProvider>, kSlotCount> owned_;
    // Tells whether a borrowed provider still exists: its owner may destroy it while the slot refers to it.
    std::array<std::weak_ptr<const void>, kSlotCount> lifeTokens_;
    std::array<bool, kServerCount> started_{};
};
