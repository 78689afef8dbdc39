// The parameters of one call of the technical (construction) module: read from the host's call item,
// handed to the capture module, filled from its answer and saved back into the host's item.
#pragma once

#include <cstdint>
#include <memory>

#include "agents/WTechnikVersionInfo.h"
#include "callparams/WOwnedCopy.h"
#include "callparams/WV6ErfassungsInfos.h"
#include "waf/WTechnikInfo.h"
#include "wrl/WContainers.h"
#include "wrl/WExchange.h"

class W_6erAuswertungsListe;
class W_V6ErfassungsParams;

class W_WexlaHXHxCtrlErfParameter : public IObject {
  public:
    W_DECLARE_HEAP

    // One add-on of the position: own (roller shutter, blind, insect screen) or foreign (served by a
    // sibling module through a service object).
    struct W_Anbaute {
        bool foreign = false;
        W_ID id;
        W_LStringW preistabelle;
        W_LStringW nummer;
        W_LStringW modulClass;
        W_LStringW preisbasis;
        W_RefBasis_SC<W_Archive> technikdaten;
        W_TechnikModulKey modulKey;
        W_TechnikAuswertArt auswertArt;
        W_TechnikPosStatus posStatus;
        W_AnbauMassVorgaben massVorgaben;
    };

    // The add-ons in the order they were read; owns its entries.
    class W_AnbautenListe : public W_PtrArray<W_Anbaute, W_ListGrundTyp> {
      public:
        W_AnbautenListe() { SetMultiTyp(false); }
        W_AnbautenListe(const W_AnbautenListe&) = default;
        W_AnbautenListe(W_AnbautenListe&&) noexcept = default;
        W_AnbautenListe& operator=(const W_AnbautenListe&) = default;
        W_AnbautenListe& operator=(W_AnbautenListe&&) noexcept = default;
        ~W_AnbautenListe() override { RemoveAll(); }

        // The first entry whose module class equals the text (case ignored), or null.
        const W_Anbaute* GetModuleClass(const W_LStringW& modulClass) const;
    };

    // Entry types.
    enum AT_EntryTyp : int32_t {
        aEntryTyp_None = 0,
        aEntryTyp_Vorlage = 1,
        aEntryTyp_VorlageAusETyp = 2,
        aEntryTyp_Fenstertyp = 3,
        aEntryTyp_Rolladen = 4,
    };

    W_WexlaHXHxCtrlErfParameter();
    // Copies hold deep copies of the owned trees (pending technical features, web-shop change script,
    // foreign add-on measure presets, the capture module's answer objects) and of the add-on list.
    W_WexlaHXHxCtrlErfParameter(const W_WexlaHXHxCtrlErfParameter&) = default;
    W_WexlaHXHxCtrlErfParameter& operator=(const W_WexlaHXHxCtrlErfParameter&) = default;
    ~W_WexlaHXHxCtrlErfParameter() override;

    static W_LStringW StaticClassName() { return W_LStringW(u"W_WexlaHXHxCtrlErfParameter"); }
    static W_LStringW StaticClassString() { return StaticClassName(); }
    W_LStringW ClassName() const override { return StaticClassName(); }

    // Reads the call item in one of the call modes 1 to 26. The classes "technik_update" (mode 23) and
    // "posaufteilung" (mode 26) are taken out of the item.
    bool Load(int mode, const W_ExchangeItemClass* item, W_Error& error);
    // Builds the evaluation list and the add-on list from the call item.
    bool Load(W_6erAuswertungsListe* auswertungen, int mode, const W_ExchangeItemClass* item, W_Error& error);

    // Preparations of the upgrade calls of order data and of type data.
    bool InitForUpgradeAftData();
    bool InitForUpgradeTD();

    W_LStringW GetModulName() const { return modulName_; }
    W_LStringW GetAusführung() const { return ausfuehrung_; }
    W_LStringW GetAusführungDesc() const { return ausfuehrungDesc_; }
    bool GetHasFullAccess() const { return fullAccess_; }
    bool GetIsFolgePos() const { return folgePos_; }
    X_Double GetBreite() const { return breite_; }
    X_Double GetHoehe() const { return hoehe_; }
    X_Double GetAnzahlDim() const { return anzahl_; }
    X_Double GetTiefe() const { return tiefe_; }
    W_LStringW GetPosNr() const { return posNr_; }
    W_LStringW GetVorgangNr() const { return vorgangNr_; }
    W_LStringW GetBelegNr() const { return belegNr_; }
    W_LStringW GetBelegArt() const { return belegArt_; }
    W_LStringW GetBelegArt_K() const { return belegArtK_; }
    W_LStringW GetGrunddatenKurzbezeichnung() const { return grunddatenKurz_; }
    W_LStringW GetNewGrunddatenKurzbezeichnung() const { return newGrunddatenKurz_; }
    W_LStringW GetAnbauGrunddatenKurzbezeichnung() const { return anbauGrunddatenKurz_; }
    W_LStringW GetAnbauTypes() const { return anbauTypes_; }
    W_LStringW GetMatArt() const { return modulSektion_; }
    W_LStringW GetModulClass() const { return modulClass_; }
    W_LStringW GetHXVersion() const { return hxVersion_; }
    W_RefBasis_SC<W_Archive>& GetGrunddaten() { return grunddaten_; }
    const W_RefBasis_SC<W_Archive>& GetGrunddaten() const { return grunddaten_; }
    W_RefBasis_SC<W_Archive>& GetTypGrunddaten() { return typGrunddaten_; }
    const W_RefBasis_SC<W_Archive>& GetTypGrunddaten() const { return typGrunddaten_; }
    W_RefBasis_SC<W_Archive>& GetTechnikdaten() { return technikdaten_; }
    const W_RefBasis_SC<W_Archive>& GetTechnikdaten() const { return technikdaten_; }
    W_RefBasis_SC<W_Archive>& GetVorschauDaten() { return vorschaudaten_; }
    const W_RefBasis_SC<W_Archive>& GetVorschauDaten() const { return vorschaudaten_; }
    W_RefBasis_SC<W_Archive>& GetAnbauGrunddaten() { return anbauGrunddaten_; }
    const W_RefBasis_SC<W_Archive>& GetAnbauGrunddaten() const { return anbauGrunddaten_; }
    W_RefBasis_SC<W_Archive>& GetChangeScript() { return changeScript_; }
    const W_RefBasis_SC<W_Archive>& GetChangeScript() const { return changeScript_; }
    W_Archive* GetGDChangesFromErf() const { return gdChangesFromErf_.get(); }
    W_ExchangeItemClass* GetFremdAnbaute() const { return fremdAnbaute_.get(); }
    bool IsAuswertbar() const { return auswertbar_; }
    bool IsAuswertungDone() const { return auswertungDone_; }
    bool IsRollladenfaehig() const { return rollladenfaehig_; }
    bool GetGrunddatenChanged() const { return grunddatenChanged_ != 0; }
    void SetGrunddatenChanged(int changed) { grunddatenChanged_ = changed; }
    bool GetKantelKalkulation() const { return kantelKalkulation_; }
    void SetKantelKalkulation(bool on) { kantelKalkulation_ = on; }
    bool GetOnlyGrunddatenChanged() const { return onlyGrunddatenChanged_; }
    void SetOnlyGrunddatenChanged(bool on) { onlyGrunddatenChanged_ = on; }
    int GetFileSize() const { return fileSize_; }
    void SetFileSize(int size) { fileSize_ = size; }
    bool IsTypUpgrade() const { return typUpgrade_; }
    bool IsAuftragsUpgrade() const { return auftragsUpgrade_; }
    W_PanzerAchsmassListe* GetPanzerachsmassListe() const { return panzerAchs_.get(); }
    W_JalousieAchsmassListe* GetJalousieachsmassListe() const { return jalousieAchs_.get(); }
    W_FliegengitterAchsmassListe* GetFliegengitterachsmassListe() const { return fliegengitterAchs_.get(); }
    // The web-shop change script and the foreign add-on measure presets stay owned by this object; a
    // capture call block takes copies of them.
    const W_ExchangeItemClass* GetWebshopChangeScript() const { return webShopChangeScript_.get(); }
    const W_ExchangeItemSequence* GetAnbauMassvorgabe() const { return fremdMassvorgaben_.get(); }
    W_LStringW GetVorlagenNummerFremdAnbaut() const { return fremdVorlagennummer_; }
    void SetVisible(bool on) { visible_ = on; }
    void SetFenstertextChanged(bool on) { fenstertextChanged_ = on; }
    void SetFensterpreisChanged(bool on) { fensterpreisChanged_ = on; }
    void SetRollladentextChanged(bool on) { rollladentextChanged_ = on; }
    void SetRollladenpreisChanged(bool on) { rollladenpreisChanged_ = on; }
    // Takes ownership of the sequence; deletes the one held before.
    void SetTechnischeMerkmaleSeq(W_ExchangeItemSequence* sequence) { technischeMerkmale_.reset(sequence); }
    const W_ExchangeItemSequence* GetTechnischeMerkmaleSeq() const { return technischeMerkmale_.get(); }

    // Is any of the five change flags set?
    bool HasAnyChangeFlagsSet() const;

    // The archives "HXCtrlInfo" and "Versioninfo" of the construction data: stored into and read from the
    // container (both always answer true; failures are reported to the active error handler).
    bool StoreToArchive(W_ArchiveContainer& container);
    bool LoadFromArchive(W_ArchiveContainer& container);
    // Writes the base-data changes for the capture module into the current user's "KGI" file in the
    // temporary folder. False when no archive is given, the user's short name is no safe file name, or the
    // file cannot be written.
    bool SetGDChangeList(const W_Archive* changes);

    // Copies the call parameters into the capture call block before the capture module runs. False (with
    // an entry in `error`) when the block could not get its copy of a held tree.
    bool SetErfassungsParams(W_V6ErfassungsParams& block, W_Error& error);
    // Takes the capture module's answer over from the block; `aborted` tells an aborted capture, of which
    // only the error messages are taken (appended to `error` when there are any). False (with an entry in
    // `error`, this object unchanged) when a copy of the block's answer objects could not be made.
    bool GetErfassungsParams(W_V6ErfassungsParams& block, bool& aborted, W_Error& error);

    // Writes the call's results into the host's item; with add-ons also the completed add-on classes and the
    // technik infos. Hands the pending technical-features sequence to the item. False (with an entry in
    // `error`) when memory ran out: the item and this object are then as they were.
    bool Save(int mode, W_ExchangeItemClass* item, W_Error& error, bool withAnbauten) const;

    // Further read access for the call's later steps.
    int32_t GetEntryTyp() const { return entryTyp_; }
    bool IsUpgrade() const { return upgrade_; }
    bool GetVisible() const { return visible_; }
    int32_t GetStueckzahl() const { return stueck_; }
    int32_t GetPreistabellenKennung() const { return preistabKennung_; }
    W_LStringW GetStep() const { return step_; }
    W_LStringW GetCallerName() const { return callerName_; }
    W_LStringW GetCallerType() const { return callerType_; }
    W_LStringW GetEinsatzbereich() const { return einsatzbereich_; }
    W_LStringW GetTypKurzbezeichnung() const { return typKurz_; }
    W_LStringW GetPreistabelle() const { return preistabelle_; }
    W_LStringW GetUNECIDataFileName() const { return uneciFile_; }
    W_LStringW GetEKennung() const { return eKennung_; }
    W_LStringW GetPreisbasis() const { return preisbasis_; }
    W_LStringW GetGPSprachCode() const { return gpSprachCode_; }
    W_LStringW GetMandantenSprachCode() const { return mandantenSprachCode_; }
    bool GetKonstruktionAussen() const { return konstrAussen_; }
    bool GetPosMode() const { return posMode_; }
    bool IsPreisKalkulation() const { return preisKalk_; }
    bool IsWebShop() const { return webShop_; }
    bool GetWithUneciFile() const { return withUneciFile_; }
    bool GetPreisfindung() const { return preisfindung_; }
    bool GetPoolBearbeitbar() const { return poolBearbeitbar_; }
    W_LStringW GetAuswertBasis() const { return auswertBasis_; }
    bool GetAufteilungReset() const { return aufteilungReset_; }
    bool GetAufteilungSkizze() const { return aufteilungSkizze_; }
    W_LStringW GetAufteilung() const { return aufteilung_; }
    bool GetBModiChanged() const { return bmodiChanged_; }
    bool GetFenstertextChanged() const { return fenstertextChanged_; }
    bool GetFensterpreisChanged() const { return fensterpreisChanged_; }
    bool GetRollladentextChanged() const { return rollladentextChanged_; }
    bool GetRollladenpreisChanged() const { return rollladenpreisChanged_; }
    bool HasAnbauRolladen() const { return anbauRolladen_; }
    bool HasAnbauJalousie() const { return anbauJalousie_; }
    bool HasAnbauFliegengitter() const { return anbauFliegengitter_; }
    bool HasAnbauFremd() const { return anbauFremd_; }
    const W_AnbautenListe& GetAnbauten() const { return anbauten_; }
    const W_TechnikVersionInfoListe& GetTechnikVersionInfo() const { return versionInfo_; }
    bool IsJalousiefaehig() const { return jalousiefaehig_; }
    bool IsFliegengitterfaehig() const { return fliegengitterfaehig_; }
    const W_Error& GetErfassungsFehler() const { return erfassungsFehler_; }
    // User attributes 1 to 3 (empty for any other number).
    W_LStringW GetUserAttribut(int number) const {
        return number >= 1 && number <= 3 ? userAttribut_[number - 1] : W_LStringW();
    }
    const W_TecInfoListe* GetTecInfos() const { return tecInfos_.get(); }
    const W_UWWertInfo* GetUWWertInfo() const { return uwWert_.get(); }

  private:
    bool SetFenstertypInfo(W_ArchiveContainer& container);
    bool GetFensterTypInfo(W_ArchiveContainer& container);
    bool SetKonstruktionsVersionInfo(W_ArchiveContainer& container);
    bool GetKonstruktionsVersionInfo(W_ArchiveContainer& container);
    // What Save writes, built before the host's item changes.
    struct SavePlan;
    // Values 12 to 19 of Save: the add-on values, the new "anbauten" and the technik infos.
    void PlanAnbauten(int mode, W_ExchangeItemClass& item, SavePlan& plan) const;
    // One own add-on's class of the host's "anbauten" (the plan's source) with its completing values; false
    // when the add-on has no class there (it is then dropped).
    bool FillAnbautendata(const W_Anbaute* anbaute, SavePlan& plan, const W_AchsmassListe* achsmasse) const;
    bool FillFremdAnbautendata(const W_Anbaute* anbaute, SavePlan& plan,
                               const W_AchsmassListe* achsmasse) const;
    // The first class of the sequence for the module class (case ignored) that the plan has not taken yet.
    W_ExchangeItemClass* GetAnbauClass(W_ExchangeItemSequence* sequence, const W_LStringW& modulClass,
                                       const SavePlan* plan = nullptr) const;
    bool FillAuswertData(int mode, bool serviceObj, const W_LStringW& modulClass,
                         const W_ExchangeItemClass* entry, W_6erAuswertungsListe* auswertungen,
                         W_Error& error);

    W_TechnikVersionInfoListe versionInfo_;
    bool upgrade_ = false;
    int32_t entryTyp_ = aEntryTyp_None;
    bool fullAccess_ = true;
    W_LStringW modulName_;
    W_LStringW ausfuehrung_;
    W_LStringW ausfuehrungDesc_;
    bool anbauRolladen_ = false;
    bool anbauJalousie_ = false;
    bool anbauFliegengitter_ = false;
    bool anbauFremd_ = false;
    bool visible_ = false;
    int32_t stueck_ = 1;
    bool folgePos_ = false;
    int32_t preistabKennung_ = 0;
    X_Double breite_;
    X_Double hoehe_;
    X_Double anzahl_;
    X_Double tiefe_;
    W_LStringW posNr_;
    W_LStringW vorgangNr_;
    W_LStringW belegNr_;
    W_LStringW belegArt_;
    W_LStringW belegArtK_;
    W_LStringW grunddatenKurz_;
    W_LStringW newGrunddatenKurz_;
    W_LStringW anbauGrunddatenKurz_;
    W_LStringW anbauTypes_;
    W_LStringW step_;
    W_LStringW callerName_;
    W_LStringW callerType_;
    W_LStringW einsatzbereich_;
    W_LStringW modulSektion_;
    W_LStringW modulClass_;
    W_LStringW hxVersion_;
    W_LStringW typKurz_;
    W_LStringW preistabelle_;
    W_LStringW uneciFile_;
    W_RefBasis_SC<W_Archive> grunddaten_;
    W_RefBasis_SC<W_Archive> typGrunddaten_;
    W_RefBasis_SC<W_Archive> technikdaten_;
    W_RefBasis_SC<W_Archive> vorschaudaten_;
    W_RefBasis_SC<W_Archive> anbauGrunddaten_;
    W_RefBasis_SC<W_Archive> changeScript_;
    // The answer's objects are copies of the capture call block's, so they stay valid whatever becomes of
    // the block.
    W_OwnedCopy<W_Archive> gdChangesFromErf_;
    W_OwnedCopy<W_ExchangeItemClass> fremdAnbaute_;
    bool auswertbar_ = false;
    bool auswertungDone_ = false;
    bool bmodiChanged_ = false;
    bool fenstertextChanged_ = false;
    bool fensterpreisChanged_ = false;
    bool rollladentextChanged_ = false;
    bool rollladenpreisChanged_ = false;
    bool rollladenfaehig_ = false;
    bool jalousiefaehig_ = false;
    bool fliegengitterfaehig_ = false;
    int32_t grunddatenChanged_ = 0;
    bool kantelKalkulation_ = false;
    bool onlyGrunddatenChanged_ = false;
    bool preisfindung_ = false;
    bool poolBearbeitbar_ = false;
    W_Error erfassungsFehler_;
    W_LStringW userAttribut_[3];
    W_LStringW auswertBasis_;
    int32_t fileSize_ = 0;
    bool typUpgrade_ = false;
    bool auftragsUpgrade_ = false;
    W_AnbautenListe anbauten_;
    W_OwnedCopy<W_PanzerAchsmassListe> panzerAchs_;
    W_OwnedCopy<W_JalousieAchsmassListe> jalousieAchs_;
    W_OwnedCopy<W_FliegengitterAchsmassListe> fliegengitterAchs_;
    W_OwnedCopy<W_TecInfoListe> tecInfos_;
    W_OwnedCopy<W_UWWertInfo> uwWert_;
    W_LStringW eKennung_;
    bool preisKalk_ = false;
    bool webShop_ = false;
    bool withUneciFile_ = false;
    // Save hands it to the host's item.
    mutable W_OwnedCopy<W_ExchangeItemSequence> technischeMerkmale_;
    W_LStringW gpSprachCode_;
    W_LStringW mandantenSprachCode_;
    bool konstrAussen_ = false;
    bool posMode_ = false;
    W_LStringW preisbasis_;
    W_OwnedCopy<W_ExchangeItemClass> webShopChangeScript_;
    W_OwnedCopy<W_ExchangeItemSequence> fremdMassvorgaben_;
    W_LStringW fremdVorlagennummer_;
    bool aufteilungReset_ = false;
    bool aufteilungSkizze_ = false;
    W_LStringW aufteilung_;
};
