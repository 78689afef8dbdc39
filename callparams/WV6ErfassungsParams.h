// The capture call block: what goes to the capture module as the exchange class "global" (call part), what
// comes back (answer part) and what goes out and comes back (two-way part).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "callparams/WOwnedCopy.h"
#include "callparams/WV6ErfassungsInfos.h"
#include "waf/WTechnikInfo.h"
#include "wrl/WExchange.h"
#include "wrl/WFile.h"

// Readers of the answer's values. They only collect errors; the block lets the error object handle them
// once when reading the answer fails.
class W_V6ErfassungsParamsBase {
  public:
    virtual ~W_V6ErfassungsParamsBase() = default;

    // Required double; a text is converted.
    bool GetItem(const W_ExchangeItemClass* item, const W_LStringW& key, double& value, W_Error& error) const;
    // Required sub-class / sequence; the out pointer is null when the child is of another kind.
    bool GetItem(const W_ExchangeItemClass* item, const W_LStringW& key, const W_ExchangeItemClass*& value,
                 W_Error& error) const;
    bool GetItem(const W_ExchangeItemClass* item, const W_LStringW& key, const W_ExchangeItemSequence*& value,
                 W_Error& error) const;
    // A text, taken whatever the data type of a present, non-null value; otherwise the default when optional.
    bool GetItem(const W_ExchangeItemClass* item, const W_LStringW& key, W_LStringW& value, W_Error& error,
                 bool required, const W_LStringW& def) const;
    bool ItemExists(const W_ExchangeItemClass* item, const W_LStringW& key) const;
};

// What only goes to the capture module.
class W_V6ErfassungsParamsTo {
  public:
    enum AT_Mode : int32_t { aMode_New = 0, aMode_Update = 1 };
    enum AT_Access : int32_t { aAccess_Full = 0, aAccess_ReadOnly = 1 };
    enum AT_Aufruf : int32_t {
        aAufruf_None = 0,
        aAufruf_PTab = 1,
        aAufruf_DatenImAuftragAendern = 2,
        aAufruf_DatenInTyplisteAendern = 3,
        aAufruf_ExtErf = 4,
    };
    enum AT_AufrufTyp : int32_t {
        aAufrufTyp_None = 0,
        aAufrufTyp_Exterftyp = 1,
        aAufrufTyp_PTabVorlage = 2,
        aAufrufTyp_PTabTyp = 3,
        aAufrufTyp_PTabEinzeltyp = 4,
    };
    enum AT_CallStep : int32_t {
        aCallStep_None = 0,
        aCallStep_Entwurf = 1,
        aCallStep_Bemassung = 2,
        aCallStep_Beschlag = 3,
        aCallStep_Fluegel = 4,
        aCallStep_Rahmen = 5,
        aCallStep_Sprossen = 6,
        aCallStep_Fuellungen = 7,
        aCallStep_Rollladen = 8,
        aCallStep_Handelstyp = 9,
        aCallStep_KBezug = 10,
    };

    W_V6ErfassungsParamsTo() = default;
    // Copies hold deep copies of the web-shop change script and the measure presets.
    W_V6ErfassungsParamsTo(const W_V6ErfassungsParamsTo&) = default;
    W_V6ErfassungsParamsTo& operator=(const W_V6ErfassungsParamsTo&) = default;
    virtual ~W_V6ErfassungsParamsTo() = default;

    // Call kind from the caller name, call type from the caller type, call step from the step text (case
    // ignored).
    void SetAufruf(const W_LStringW& callerName);
    void SetAufrufTyp(const W_LStringW& callerType);
    void SetCallStep(const W_LStringW& step);
    int32_t GetAufruf() const { return aufruf_; }
    int32_t GetAufrufTyp() const { return aufrufTyp_; }
    int32_t GetCallStep() const { return callStep_; }

    void SetBelegFileName(const W_FileName& file) { belegFile_ = file; }
    const W_FileName& GetBelegFileName() const { return belegFile_; }
    void SetMaterialArt(const W_LStringW& v) { material_ = v; }
    const W_LStringW& GetMaterialArt() const { return material_; }
    void SetMode(AT_Mode v) { mode_ = v; }
    AT_Mode GetMode() const { return mode_; }
    void SetPosMode(AT_Mode v) { posMode_ = v; }
    AT_Mode GetPosMode() const { return posMode_; }
    void SetAccess(AT_Access v) { access_ = v; }
    AT_Access GetAccess() const { return access_; }
    void SetHasRolladen(bool v) { hasRolladen_ = v; }
    bool GetHasRolladen() const { return hasRolladen_; }
    void SetHasJalousie(bool v) { hasJalousie_ = v; }
    bool GetHasJalousie() const { return hasJalousie_; }
    void SetHasFliegengitter(bool v) { hasFliegengitter_ = v; }
    bool GetHasFliegengitter() const { return hasFliegengitter_; }
    void SetHasPreisfindung(bool v) { hasPreisfindung_ = v; }
    bool GetHasPreisfindung() const { return hasPreisfindung_; }
    void SetPoolBearbeitbar(bool v) { poolBearbeitbar_ = v; }
    bool GetPoolBearbeitbar() const { return poolBearbeitbar_; }
    void SetTextBelegart(const W_LStringW& v) { belegart_ = v; }
    const W_LStringW& GetTextBelegart() const { return belegart_; }
    void SetBelegart_K(const W_LStringW& v) { belegartK_ = v; }
    const W_LStringW& GetBelegart_K() const { return belegartK_; }
    void SetTextVorgangnummer(const W_LStringW& v) { vorgangnr_ = v; }
    const W_LStringW& GetTextVorgangnummer() const { return vorgangnr_; }
    void SetTextBelegnummer(const W_LStringW& v) { belegnr_ = v; }
    const W_LStringW& GetTextBelegnummer() const { return belegnr_; }
    void SetTextPosition(const W_LStringW& v) { posnr_ = v; }
    const W_LStringW& GetTextPosition() const { return posnr_; }
    void SetVisible(bool v) { visible_ = v; }
    bool GetVisible() const { return visible_; }
    void SetFolgePos(bool v) { folgePos_ = v; }
    bool GetFolgePos() const { return folgePos_; }
    void SetFenstertypKurzbezeichnung(const W_LStringW& v) { fenstertyp_ = v; }
    const W_LStringW& GetFenstertypKurzbezeichnung() const { return fenstertyp_; }
    void SetPreistabellenKurzbezeichnung(const W_LStringW& v) { preistab_ = v; }
    const W_LStringW& GetPreistabellenKurzbezeichnung() const { return preistab_; }
    void SetFensterform(const W_LStringW& v) { fensterform_ = v; }
    const W_LStringW& GetFensterform() const { return fensterform_; }
    void SetDimensionSet(bool v) { dimensionSet_ = v; }
    bool GetDimensionSet() const { return dimensionSet_; }
    void SetAuswertBasis(const W_LStringW& v) { auswertBasis_ = v; }
    const W_LStringW& GetAuswertBasis() const { return auswertBasis_; }
    void SetAnbauAuswertbasis(const W_LStringW& v) { rolladen_.auswertBasis = v; }
    const W_LStringW& GetAnbauAuswertbasis() const { return rolladen_.auswertBasis; }
    void SetJalousieAuswertbasis(const W_LStringW& v) { jalousie_.auswertBasis = v; }
    const W_LStringW& GetJalousieAuswertbasis() const { return jalousie_.auswertBasis; }
    void SetFliegengitterAuswertbasis(const W_LStringW& v) { fliegengitter_.auswertBasis = v; }
    const W_LStringW& GetFliegengitterAuswertbasis() const { return fliegengitter_.auswertBasis; }
    void SetAnbauPreistabelle(const W_LStringW& v) { rolladen_.preistabelle = v; }
    const W_LStringW& GetAnbauPreistabelle() const { return rolladen_.preistabelle; }
    void SetJalousiePreistabelle(const W_LStringW& v) { jalousie_.preistabelle = v; }
    const W_LStringW& GetJalousiePreistabelle() const { return jalousie_.preistabelle; }
    void SetFliegengitterPreistabelle(const W_LStringW& v) { fliegengitter_.preistabelle = v; }
    const W_LStringW& GetFliegengitterPreistabelle() const { return fliegengitter_.preistabelle; }
    void SetAnbauVorlagennummer(const W_LStringW& v) { rolladen_.vorlagennummer = v; }
    const W_LStringW& GetAnbauVorlagennummer() const { return rolladen_.vorlagennummer; }
    void SetJalousieVorlagennummer(const W_LStringW& v) { jalousie_.vorlagennummer = v; }
    const W_LStringW& GetJalousieVorlagennummer() const { return jalousie_.vorlagennummer; }
    void SetFliegengitterVorlagennummer(const W_LStringW& v) { fliegengitter_.vorlagennummer = v; }
    const W_LStringW& GetFliegengitterVorlagennummer() const { return fliegengitter_.vorlagennummer; }
    void SetAnbauHasPreisfindung(bool v) { rolladen_.preisfindung = v; }
    bool GetAnbauHasPreisfindung() const { return rolladen_.preisfindung; }
    void SetJalousieHasPreisfindung(bool v) { jalousie_.preisfindung = v; }
    bool GetJalousieHasPreisfindung() const { return jalousie_.preisfindung; }
    void SetFliegengitterHasPreisfindung(bool v) { fliegengitter_.preisfindung = v; }
    bool GetFliegengitterHasPreisfindung() const { return fliegengitter_.preisfindung; }
    void SetFileSize(int32_t v) { fileSize_ = v; }
    int32_t GetFileSize() const { return fileSize_; }
    void SetIsTypUpgrade(bool v) { typUpgrade_ = v; }
    bool GetIsTypUpgrade() const { return typUpgrade_; }
    void SetIsAuftragsUpgrade(bool v) { auftragsUpgrade_ = v; }
    bool GetIsAuftragsUpgrade() const { return auftragsUpgrade_; }
    void SetEKennung(const W_LStringW& v) { eKennung_ = v; }
    const W_LStringW& GetEKennung() const { return eKennung_; }
    void SetIsPreistabellenkalkulation(bool v) { preisKalk_ = v; }
    bool GetIsPreistabellenKalkulation() const { return preisKalk_; }
    void SetWebShopDaten(bool v) { webShopDaten_ = v; }
    bool GetWebShopDaten() const { return webShopDaten_; }
    void SetPosAufteil_Reset(bool v) { aufteilungReset_ = v; }
    bool GetPosAufteil_Reset() const { return aufteilungReset_; }
    void SetPosAufteil_Skizze(bool v) { aufteilungSkizze_ = v; }
    bool GetPosAufteil_Skizze() const { return aufteilungSkizze_; }
    void SetPosAufteil_Aufteilung(const W_LStringW& v) { aufteilung_ = v; }
    const W_LStringW& GetPosAufteil_Aufteilung() const { return aufteilung_; }
    void SetGPSprachCode(const W_LStringW& v) { gpSprachCode_ = v; }
    const W_LStringW& GetGPSprachCode() const { return gpSprachCode_; }
    void SetMandatenSprache(const W_LStringW& v) { mandatenSprache_ = v; }
    const W_LStringW& GetMandatenSprache() const { return mandatenSprache_; }
    void SetKonstruktionAussen(bool v) { konstrAussen_ = v; }
    bool GetKonstruktionAussen() const { return konstrAussen_; }
    void SetWithUneciFile(bool v) { withUneciFile_ = v; }
    bool GetWithUneciFile() const { return withUneciFile_; }
    void SetUNECIDataFileName(const W_LStringW& v) { uneciFile_ = v; }
    const W_LStringW& GetUNECIDataFileName() const { return uneciFile_; }
    void SetFremdAnbauteVorlagennummer(const W_LStringW& v) { fremdVorlagennummer_ = v; }
    const W_LStringW& GetFremdAnbauteVorlagennummer() const { return fremdVorlagennummer_; }

    // The web-shop change script and the add-on measure presets. The block keeps its own copy (null clears);
    // every "global" written adopts a copy of its own, so no tree is ever owned twice. False when the copy
    // could not be made: the block then writes no "global" until it is given the tree again (or null).
    bool SetWebShopChangeScript(const W_ExchangeItemClass* script);
    const W_ExchangeItemClass* GetWebShopChangeScript() const { return webShopChangeScript_.tree.get(); }
    bool SetAnbauMassvorgabe(const W_ExchangeItemSequence* presets);
    const W_ExchangeItemSequence* GetAnbauMassvorgabe() const { return anbauMassvorgabe_.tree.get(); }

    // Writes the call part's keys into "global"; false (with "WAF_ERR_MISSING_XVALUE" and the key, errors
    // handled) when a value cannot be sent.
    bool WriteCallKeys(W_ExchangeItemClass& global, W_Error& error) const;
    // Adds the five readable trace texts to the target class.
    bool WriteTrace(W_ExchangeItemClass* target, W_Error& error) const;

  protected:
    // The call part's keys through a writer of exchange values (W_ExchangeWriter's shape).
    template <class Writer>
    bool WriteCallKeysWith(Writer& w, W_Error& error) const;

  private:
    struct Anbau {
        W_LStringW auswertBasis;
        W_LStringW preistabelle;
        W_LStringW vorlagennummer;
        bool preisfindung = false;
    };

    W_FileName belegFile_;
    W_LStringW material_;
    int32_t aufrufTyp_ = aAufrufTyp_None;
    AT_Mode mode_ = aMode_New;
    AT_Mode posMode_ = aMode_New;
    int32_t callStep_ = aCallStep_None;
    AT_Access access_ = aAccess_Full;
    bool hasRolladen_ = false;
    bool hasJalousie_ = false;
    bool hasFliegengitter_ = false;
    bool hasPreisfindung_ = false;
    bool poolBearbeitbar_ = false;
    int32_t aufruf_ = aAufruf_None;
    W_LStringW belegart_;
    W_LStringW belegartK_;
    W_LStringW vorgangnr_;
    W_LStringW belegnr_;
    W_LStringW posnr_;
    bool visible_ = true;
    bool folgePos_ = false;
    W_LStringW fenstertyp_;
    W_LStringW preistab_;
    W_LStringW fensterform_;
    bool dimensionSet_ = false;
    W_LStringW auswertBasis_;
    Anbau rolladen_;
    Anbau jalousie_;
    Anbau fliegengitter_;
    int32_t fileSize_ = 0;
    bool typUpgrade_ = false;
    bool auftragsUpgrade_ = false;
    W_LStringW eKennung_;
    bool preisKalk_ = false;
    bool webShopDaten_ = false;
    bool aufteilungReset_ = false;
    bool aufteilungSkizze_ = false;
    W_LStringW aufteilung_;
    W_LStringW gpSprachCode_;
    W_LStringW mandatenSprache_;
    bool konstrAussen_ = false;
    // A held tree and, when its copy could not be made, the name of the tree that was given.
    template <class T>
    struct HeldTree {
        W_OwnedCopy<T> tree;
        std::optional<W_LStringW> lost;
        // Keeps a copy of `source`; false when the copy could not be made.
        bool Set(const T* source);
        // Adds a copy to "global"; a lost tree fails the write under its name.
        template <class Writer>
        void WriteCopy(Writer& w) const;
    };

    HeldTree<W_ExchangeItemClass> webShopChangeScript_;
    bool withUneciFile_ = false;
    W_LStringW uneciFile_;
    HeldTree<W_ExchangeItemSequence> anbauMassvorgabe_;
    W_LStringW fremdVorlagennummer_;
};

// What goes to the capture module and comes back: change flags, base data changed, size, price-table id and
// the 23 record versions.
class W_V6ErfassungsParamsToFrom : public W_V6ErfassungsParamsBase {
  public:
    static constexpr int kSatzVersionCount = 23;

    void SetFensterpreisbasisChanged(bool v) { fensterpreisbasis_ = v; }
    bool GetFensterpreisbasisChanged() const { return fensterpreisbasis_; }
    void SetFensterTextmarkenChanged(bool v) { fenstertextmarken_ = v; }
    bool GetFensterTextmarkenChanged() const { return fenstertextmarken_; }
    void SetRollladenpreisbasisChanged(bool v) { rollladenpreisbasis_ = v; }
    bool GetRollladenpreisbasisChanged() const { return rollladenpreisbasis_; }
    void SetRollladentextmarkenChanged(bool v) { rollladentextmarken_ = v; }
    bool GetRollladentextmarkenChanged() const { return rollladentextmarken_; }
    void SetGrundDatenChanged(int32_t v) { grunddatenChanged_ = v; }
    int32_t GetGrunddatenChanged() const { return grunddatenChanged_; }
    void SetHoehe(double v) { hoehe_ = v; }
    double GetHoehe() const { return hoehe_; }
    void SetBreite(double v) { breite_ = v; }
    double GetBreite() const { return breite_; }
    void SetPreistabellenKennung(int32_t v) { preistabKennung_ = v; }
    int32_t GetPreistabellenKennung() const { return preistabKennung_; }

    // The record versions by position in the order kd, kf, kx, ks, kv, kt, kb, pl, pa, pr, ph, pk, pb, rb,
    // jb, gb, fm, dt, kj, kw, kh, cb, ze (see W_TechnikVersionInfoListe::SatzVersionKey).
    int32_t GetSatzVersion(int index) const { return versions_.at(index); }
    void SetSatzVersion(int index, int32_t version) { versions_.at(index) = version; }

#define HX_SATZ_VERSION(Kind, Index)           \
    void Set_##Kind##_SatzVersion(int32_t v) { \
        versions_[Index] = v;                  \
    }                                          \
    int32_t Get_##Kind##_SatzVersion() const { \
        return versions_[Index];               \
    }
    HX_SATZ_VERSION(KD, 0)
    HX_SATZ_VERSION(KF, 1)
    HX_SATZ_VERSION(KX, 2)
    HX_SATZ_VERSION(KS, 3)
    HX_SATZ_VERSION(KV, 4)
    HX_SATZ_VERSION(KT, 5)
    HX_SATZ_VERSION(Kb, 6)
    HX_SATZ_VERSION(PL, 7)
    HX_SATZ_VERSION(Pa, 8)
    HX_SATZ_VERSION(Pr, 9)
    HX_SATZ_VERSION(PH, 10)
    HX_SATZ_VERSION(PK, 11)
    HX_SATZ_VERSION(PB, 12)
    HX_SATZ_VERSION(RB, 13)
    HX_SATZ_VERSION(JB, 14)
    HX_SATZ_VERSION(GB, 15)
    HX_SATZ_VERSION(FM, 16)
    HX_SATZ_VERSION(DT, 17)
    HX_SATZ_VERSION(KJ, 18)
    HX_SATZ_VERSION(KW, 19)
    HX_SATZ_VERSION(KH, 20)
    HX_SATZ_VERSION(CB, 21)
    HX_SATZ_VERSION(ZE, 22)
#undef HX_SATZ_VERSION

    // Writes the two-way keys into "global"; fails only when the runtime heap does (reported like a value
    // that cannot be sent).
    bool WriteTwoWayKeys(W_ExchangeItemClass& global, W_Error& error) const;

  protected:
    template <class Writer>
    bool WriteTwoWayKeysWith(Writer& w, W_Error& error) const;
    // Reads the two-way keys of the capture module's answer (tolerated failures give their defaults).
    bool Read(const W_ExchangeItemClass* answer, W_Error& error);

  private:
    bool fensterpreisbasis_ = false;
    bool fenstertextmarken_ = false;
    bool rollladenpreisbasis_ = false;
    bool rollladentextmarken_ = false;
    int32_t grunddatenChanged_ = 0;
    double hoehe_ = 0.0;
    double breite_ = 0.0;
    int32_t preistabKennung_ = 0;
    std::array<int32_t, kSatzVersionCount> versions_{};
};

// What only comes back from the capture module. It owns the answer's objects; copies are deep.
class W_V6ErfassungsParamsFrom : public W_V6ErfassungsParamsBase {
  public:
    enum AT_Konstruktionsstatus : int32_t {
        aKonstrStatus_0 = 0,
        aKonstrStatus_Abgebrochen = 1,
        aKonstrStatus_KeineAuswertung = 2,
        aKonstrStatus_NichtAuswertbar = 3,
        aKonstrStatus_4 = 4,
        aKonstrStatus_5 = 5,
    };
    enum AT_Auswertstatus : int32_t {
        aAuswertStatus_None = -1,
        aAuswertStatus_0 = 0,
        aAuswertStatus_1 = 1,
        aAuswertStatus_2 = 2,
        aAuswertStatus_3 = 3,
    };

    W_V6ErfassungsParamsFrom() = default;
    // Copies are deep, so the answer's objects never have two owners.
    W_V6ErfassungsParamsFrom(const W_V6ErfassungsParamsFrom&) = default;
    W_V6ErfassungsParamsFrom& operator=(const W_V6ErfassungsParamsFrom&) = default;
    ~W_V6ErfassungsParamsFrom() override = default;

    AT_Konstruktionsstatus GetKonstruktionsStatus() const { return konstrStatus_; }
    AT_Auswertstatus GetAuswertStatus() const { return auswertStatus_; }
    bool GetBModiChanged() const { return bmodiChanged_; }
    bool GetIsIsETypFaehig() const { return eTypFaehig_; }
    int32_t GetFelderWaagrecht() const { return felderWaagrecht_; }
    int32_t GetFelderSenkrecht() const { return felderSenkrecht_; }
    bool GetIsSonderrechteck() const { return sonderrechteck_; }
    bool GetIsRollladenfaehig() const { return rollladenfaehig_; }
    bool GetIsJalousiefaehig() const { return jalousiefaehig_; }
    bool GetIsFliegengitterfaehig() const { return fliegengitterfaehig_; }
    bool IstPositionIstGespiegelt() const { return gespiegelt_; }
    bool HatFehlerliste() const { return hatFehlerliste_; }
    void GetFehlerliste(W_Error& target) const { target = fehlerliste_; }
    bool GetKonstruktionsStatusNothingChanged() const { return nothingChanged_; }
    W_Archive* GetGDChangesArchive() const { return gdChanges_.get(); }
    W_PanzerAchsmassListe* GetPanzerAchsmasse() const { return panzerAchs_.get(); }
    W_JalousieAchsmassListe* GetJalousieAchsmasse() const { return jalousieAchs_.get(); }
    W_FliegengitterAchsmassListe* GetFliegengitterAchsmasse() const { return fliegengitterAchs_.get(); }
    W_TecInfoListe* GetTecInfos() const { return tecInfos_.get(); }
    W_UWWertInfo* GetUWWertInfo() const { return uwWert_.get(); }
    W_ExchangeItemClass* GetFremdAnbaute() const { return fremdAnbaute_.get(); }

    // Reads the capture module's base-data changes from the current user's "KGO" file in the temporary
    // folder; refuses to replace changes already read. Changes that find no memory are reported.
    bool ReadGDDataChangesFromErfassung(W_Error& error);

  protected:
    // How reading the change file went: read (or nothing to read), failed (a missing or unreadable file,
    // which does not stop the answer), or no memory for changes that are there (which does).
    enum class GDRead { kRead, kFailed, kNoMemory };
    // Reads the change file; the entry of a memory failure is left for the caller to handle.
    GDRead ReadGDChanges(W_Error& error);
    // Reads the answer part of the capture module's answer; stops at the first failure, keeping what was
    // read. Each read starts from an empty answer part, so nothing of an earlier answer stays behind.
    bool Read(const W_ExchangeItemClass* answer, W_Error& error);
    // One axis-dimension list from its sequence key; the list type is that of the field.
    template <class List>
    bool ReadAchsmasse(const W_ExchangeItemClass* answer, const W_LStringW& key, W_OwnedCopy<List>& field,
                       W_Error& error);
    bool ReadTecInfos(const W_ExchangeItemClass* answer, W_Error& error);
    bool ReadUWWert(const W_ExchangeItemClass* answer, W_Error& error);

    AT_Konstruktionsstatus konstrStatus_ = aKonstrStatus_0;
    AT_Auswertstatus auswertStatus_ = aAuswertStatus_0;
    bool bmodiChanged_ = false;
    bool eTypFaehig_ = false;
    int32_t felderWaagrecht_ = 0;
    int32_t felderSenkrecht_ = 0;
    bool sonderrechteck_ = false;
    bool rollladenfaehig_ = true;
    bool jalousiefaehig_ = true;
    bool fliegengitterfaehig_ = true;
    bool gespiegelt_ = false;
    bool hatFehlerliste_ = false;
    W_Error fehlerliste_;
    bool nothingChanged_ = false;
    W_OwnedCopy<W_Archive> gdChanges_;
    W_OwnedCopy<W_PanzerAchsmassListe> panzerAchs_;
    W_OwnedCopy<W_JalousieAchsmassListe> jalousieAchs_;
    W_OwnedCopy<W_FliegengitterAchsmassListe> fliegengitterAchs_;
    W_OwnedCopy<W_TecInfoListe> tecInfos_;
    W_OwnedCopy<W_UWWertInfo> uwWert_;
    W_OwnedCopy<W_ExchangeItemClass> fremdAnbaute_;
};

// The capture call block. Its three parts are held in the order call part, answer part, two-way part; the
// block offers their setters and getters directly.
class W_V6ErfassungsParams : public W_V6ErfassungsParamsTo,
                             public W_V6ErfassungsParamsFrom,
                             public W_V6ErfassungsParamsToFrom {
  public:
    W_V6ErfassungsParams() = default;
    W_V6ErfassungsParams(const W_V6ErfassungsParams&) = default;
    W_V6ErfassungsParams& operator=(const W_V6ErfassungsParams&) = default;
    ~W_V6ErfassungsParams() override = default;

    W_V6ErfassungsParamsTo& To() { return *this; }
    const W_V6ErfassungsParamsTo& To() const { return *this; }
    W_V6ErfassungsParamsFrom& From() { return *this; }
    const W_V6ErfassungsParamsFrom& From() const { return *this; }
    W_V6ErfassungsParamsToFrom& ToFrom() { return *this; }
    const W_V6ErfassungsParamsToFrom& ToFrom() const { return *this; }

    // Writes the class "global" and adds it to the call item; on failure nothing is added.
    bool GetCallParamsForErfassung(W_ExchangeItemClass& callItem, W_Error& error) const;
    // Reads the capture module's answer into the answer part and then the two-way part. When either read
    // fails, the error object handles its errors once and the result is false.
    bool GetReturnParamsAfterErfassung(const W_ExchangeItemClass* answer, W_Error& error);
};
