// The process-wide environment of the library: the module's folders, the current document name, the
// language comparator, the Unicode test, and the objects created on first use.
#pragma once

#include <memory>
#include <vector>

#include "wdi/WBtrieve.h"
#include "wrl/WContainers.h"
#include "wrl/WError.h"
#include "wrl/WFile.h"
#include "wrl/WPathGuard.h"
#include "wrl/WString.h"

class IForeignServiceProvider;
class IWorkSpace;
class W_ExchangeItemClass;
class W_TaviServerCtrl;
class W_SQLDatabase;
class W_BCalcModeSettings;
class W_HCalcModeSettings;
class W_KCalcModeSettings;
class W_RCalcModeSettings;
class W_JCalcModeSettings;
class W_CCalcModeSettings;
class W_UCalcModeSettings;
class W_GCalcModeSettings;
class W_FCalcModeSettings;
class W_HxCommandManager;

class W_V6Settings {
  public:
    // Creates and sets up the singleton; true when it exists afterwards. A second call returns true at once.
    static bool InitInstance(W_Error& error);
    // The singleton. Throws W_InfoException when there is none (callers may use it only between a
    // successful InitInstance and ReleaseInstance).
    static W_V6Settings& Instance();
    static bool HasInstance() { return instance_ != nullptr; }
    // Destroys the singleton (if any).
    static void ReleaseInstance();

    // Copies would share the owned objects; the environment is one per process.
    W_V6Settings(const W_V6Settings&) = delete;
    W_V6Settings& operator=(const W_V6Settings&) = delete;

    // Empties and re-creates the temporary folder and its "ang" subfolder.
    bool InitTempPath() const;

    // Document name.
    W_LStringW GetBelegName() const;
    void SetBelegNummer(W_LStringW& name);
    W_LStringW GetBelegTypKennung() const;
    W_LStringW GetAftFolderSubSection() const;
    W_FileName GetBelegNameFileName() const;

    // Folders.
    W_FileName GetHxCtrlTempPath() const { return tempPath; }
    W_FileName GetStdPath() const { return stdPath; }
    W_FileName GetMandatenPath() const { return mandantenPath; }
    W_FileName GetPathForSD0() const;
    W_LStringW GetKalkTempFilePath() const;

    // Flags and other queries.
    bool IsRedirectedToDefaultMandator() const { return redirectedToDefaultMandator; }
    bool IsTecUnicode() const;
    const IComparator* GetComparator() const;
    int GetIndexOfLaenge() const { return 1; }
    ISingleByteCharToWideCharCollationConverter* GetV6ToWideCharConverter() const {
        return v6ToWideCharConverter;
    }
    IWideCharToSingleByteCharCollationConverter* GetWideCharToV6Converter() const {
        return wideCharToV6Converter;
    }

    // Providers of the sibling modules (borrowed; null with entries in `error` on failure), through the
    // module-server control, which is created on first use.
    IForeignServiceProvider* Get2DHXSrvForeignServiceProvider(W_Error& error, IWorkSpace* workspace, bool ping);
    IForeignServiceProvider* GetArtikelPaketForeignServiceProvider(W_Error& error, IWorkSpace* workspace, bool ping);
    IForeignServiceProvider* GetAuswertungForeignServiceProvider(W_Error& error, IWorkSpace* workspace, bool ping);
    IForeignServiceProvider* GetBaVwServiceProvider(W_Error& error, IWorkSpace* workspace, bool ping);
    IForeignServiceProvider* GetBesGuiServerForeignServiceProvider(W_Error& error, IWorkSpace* workspace, bool ping);
    IForeignServiceProvider* GetBesSerServerForeignServiceProvider(W_Error& error, IWorkSpace* workspace, bool ping);
    IForeignServiceProvider* GetBesServerForeignServiceProvider(W_Error& error, IWorkSpace* workspace, bool ping);
    IForeignServiceProvider* GetCacheLoadForeignServiceProvider(W_Error& error, IWorkSpace* workspace, bool ping);
    IForeignServiceProvider* GetFormmarkeForeignServiceProvider(W_Error& error, IWorkSpace* workspace, bool ping);
    IForeignServiceProvider* GetGrunddatenForeignServiceProvider(W_Error& error, IWorkSpace* workspace, bool ping);
    IForeignServiceProvider* GetIftAuswerterForeignServiceProvider(W_Error& error, IWorkSpace* workspace, bool ping);
    IForeignServiceProvider* GetJalousieFliegengitterForeignServiceProvider(W_Error& error, IWorkSpace* workspace,
                                                                            bool ping);
    IForeignServiceProvider* GetW2DGlasbestellungServiceProvider(W_Error& error, IWorkSpace* workspace, bool ping);
    IForeignServiceProvider* GetW2DTecSrvForeignServiceProvider(W_Error& error, IWorkSpace* workspace, bool ping);
    IForeignServiceProvider* GetW2DZuschlaegeServiceProvider(W_Error& error, IWorkSpace* workspace, bool ping);
    IForeignServiceProvider* GetWcsServiceProvider(W_Error& error, IWorkSpace* workspace, bool ping);
    IForeignServiceProvider* GetKonstruktionForeignServiceProvider(W_Error& error, IWorkSpace* workspace, bool ping);
    IForeignServiceProvider* GetKonstruktionsBezugForeignServiceProvider(W_Error& error, IWorkSpace* workspace,
                                                                         bool ping);
    IForeignServiceProvider* GetLosbildungEinstForeignServiceProvider(W_Error& error, IWorkSpace* workspace,
                                                                      bool ping);
    IForeignServiceProvider* GetMaterialpreislisteForeignServiceProvider(W_Error& error, IWorkSpace* workspace,
                                                                         bool ping);
    IForeignServiceProvider* GetPreisfindungsVwForeignServiceProvider(W_Error& error, IWorkSpace* workspace,
                                                                      bool ping);
    IForeignServiceProvider* GetPreistabellenServiceProvider(W_Error& error, IWorkSpace* workspace, bool ping);
    IForeignServiceProvider* GetTaviStdVwForeignServiceProvider(W_Error& error, IWorkSpace* workspace, bool ping);
    IForeignServiceProvider* GetGuardsvcForeignServiceProvider(W_Error& error, IWorkSpace* workspace, bool ping);
    IForeignServiceProvider* GetSD0ForeignServiceProvider(W_Error& error, IWorkSpace* workspace, bool ping);
    IForeignServiceProvider* GetStdGlasForeignServiceProvider(W_Error& error, IWorkSpace* workspace, bool ping);
    IForeignServiceProvider* GetStdKunstForeignServiceProvider(W_Error& error, IWorkSpace* workspace, bool ping);
    IForeignServiceProvider* GetStdRollladenForeignServiceProvider(W_Error& error, IWorkSpace* workspace, bool ping);
    IForeignServiceProvider* GetTechnikArtikelForeignServiceProvider(W_Error& error, IWorkSpace* workspace,
                                                                     bool ping);
    IForeignServiceProvider* GetTextMarkenForeignServiceProvider(W_Error& error, IWorkSpace* workspace, bool ping);
    IForeignServiceProvider* GetVorgabezeitenForeignServiceProvider(W_Error& error, IWorkSpace* workspace,
                                                                    bool ping);

    // Server starts through the dispatcher module. PrefetchServer runs the chain without the 2D servers.
    bool PrefetchServer(W_Error& error);
    bool StartServerAuswertung(W_Error& error);
    bool StartServerKonstruktion(W_Error& error);
    bool StartServerW3Cad_2D(W_Error& error);
    bool StartServerW3Cad_3D(W_Error& error);
    bool StartServerWBSSrv(W_Error& error);
    bool StartServerWPSrv(W_Error& error);

    // Answers of the standard-administration module: the user string and the version string (empty when the
    // module gave none; cached once obtained) and the base-data switches (1 on, 0 off, -1 no value).
    W_LStringW Get6erBenutzerberechtigung() const;
    W_LStringW Get6erVersionString() const;
    int GetBerechnungExakteLangeSprossen() const;
    int SupportsMaterialBerechnungForPreisfindungsUndPreistabaellePositionen() const;
    int SupportsVorgabezeitenHolzAlu() const;
    int SupportsZeitenBerechnungForPreisfindungsUndPreistabaellePositionen() const;

    // What the module serves.
    bool SupportsAVListenDruck() const;
    bool SupportsMengenListenDruck() const;
    bool SupportsMatart(const W_LStringW& material) const;
    bool SupportsHandelskalkulation(const W_LStringW& material, const W_LStringW& entryType) const;
    bool SupportsHandelskalkulationMitListenPreis(const W_LStringW& material, const W_LStringW& entryType) const;
    bool SupportsKalkulation(const W_LStringW& material, const W_LStringW& entryType) const;
    bool SupportsPreisAusPreistabelle(const W_LStringW& material, const W_LStringW& entryType) const;
    bool SupportsPreisfindung(const W_LStringW& material, const W_LStringW& entryType) const;
    bool GetSupportedMatarten(W_String_Array& list) const;
    bool GetSupportedAnbauArten(W_String_Array& list) const;
    bool GetSupportedTecartikel(W_String_Array& list) const;
    // Temporary calculation files: document name + extension (+ "_U"), in the "ang" folder. An unsafe
    // document name gives an empty file name and a report.
    W_FileName GetTempERRFileName() const;
    W_FileName GetTempFACFileName() const;
    W_FileName GetTempFITFileName() const;
    W_FileName GetTempFIXFileName() const;
    W_FileName GetTempGMBFileName() const;
    W_FileName GetTempGMKFileName() const;
    W_FileName GetTempGMXFileName() const;
    W_FileName GetTempKBAFileName() const;
    W_FileName GetTempKBBFileName() const;
    W_FileName GetTempKBEFileName() const;
    W_FileName GetTempKBIFileName() const;
    W_FileName GetTempKKIFileName() const;
    W_FileName GetTempKKOFileName() const;
    W_FileName GetTempLSAFileName() const;
    W_FileName GetTempLSBFileName() const;
    W_FileName GetTempLSDFileName() const;
    W_FileName GetTempLSEFileName() const;
    W_FileName GetTempLSGFileName() const;
    W_FileName GetTempLSMFileName() const;
    W_FileName GetTempLSPFileName() const;
    W_FileName GetTempLSRFileName() const;
    W_FileName GetTempLSSFileName() const;
    W_FileName GetTempLZWFileName() const;
    W_FileName GetTempMMIFileName() const;
    W_FileName GetTempMPLFileName() const;
    W_FileName GetTempONAFileName() const;
    W_FileName GetTempONBFileName() const;
    W_FileName GetTempPABFileName() const;
    W_FileName GetTempPLZFileName() const;
    W_FileName GetTempPOSFileName() const;
    W_FileName GetTempQUSFileName() const;
    W_FileName GetTempSK1FileName() const;
    W_FileName GetTempSKOFileName() const;
    W_FileName GetTempSUMFileName() const;
    W_FileName GetTempUMRFileName() const;
    W_FileName GetTempWIEFileName() const;
    W_FileName GetTempZEIFileName() const;
    // The files of a production run (36) and of a calculation (22), replacing the list's contents. False,
    // with an empty list, when the document name is unsafe.
    bool GetTempFertigungFileNames(W_FileNameList& list) const;
    bool GetTempKalkFileNames(W_FileNameList& list) const;

    // Files in the temporary folder named after the current user (empty name for an unsafe short name).
    W_FileName GetPreviewFileName() const;
    W_FileName GetJSHFileName() const;
    W_FileName GetPSHFileName() const;
    W_FileName GetRSHFileName() const;

    // Files in the STD folder (empty name, and a report, for an unsafe name or key).
    W_FileName GetDruFremdFileName() const;
    W_FileName GetLosbildungEinstellungFileName() const;
    W_FileName GetVorgabeZeitenKatalogFileName() const;
    W_FileName GetVorgabeZeitenTabelleFileName() const;
    W_FileName GetMatpreisListeFileName(const W_LStringW& name) const;
    W_FileName GetPreisfindungsVWFileName(W_LStringW& key) const;
    W_FileName GetRolladenPreisfindungsVWFileName(W_LStringW& key) const;
    W_FileName GetPreisfindungDrucktextFileName(W_LStringW& key) const;

    // Price-finding queries: the tables of a material (trimmed in place) with their display texts, index by
    // index; the display text of one table (the key comes back in capitals).
    bool GetPreisfindungsDateien(W_LStringW& material, const W_LStringW& entryType, W_String_Array& files,
                                 W_String_Array& texts);
    bool GetPreisfindungsVwText(W_LStringW& key, W_LStringW& text);
    // The host's map of price-finding factor keys; owned by the settings.
    W_KeyValue_Map<W_LStringW, W_LStringW>* GetPrfiFaktorKeyListe() { return prfiFaktorKeyListe.get(); }

    // The calculation-mode catalogues and the command managers: created and initialised on first request,
    // owned by the settings. A failed creation throws W_InfoException and leaves nothing behind.
    const W_BCalcModeSettings* GetBModeSettings() const;
    const W_HCalcModeSettings* GetHModeSettings() const;
    const W_KCalcModeSettings* GetKModeSettings() const;
    const W_RCalcModeSettings* GetRModeSettings() const;
    const W_JCalcModeSettings* GetJModeSettings() const;
    const W_CCalcModeSettings* GetCModeSettings() const;
    const W_UCalcModeSettings* GetUModeSettings() const;
    const W_GCalcModeSettings* GetGModeSettings() const;
    const W_FCalcModeSettings* GetFModeSettings() const;
    W_HxCommandManager* GetHxTVCommandManager();
    W_HxCommandManager* GetHxPtabCommandManager();
    W_HxCommandManager* GetHxWexlaHXCommandManager();
    W_HxCommandManager* GetHxBaVwCommandManager();
    W_HxCommandManager* GetHxVgVwCommandManager();
    W_HxCommandManager* GetHxArtVwCommandManager();

  protected:
    W_V6Settings();
    ~W_V6Settings();
    bool Setup(W_Error& error);
    W_LStringW GetKalkTempFilePathForDos() const { return GetKalkTempFilePath(); }
    // One temporary calculation file: document name + extension, + "_U" unless noSuffix.
    W_FileName GetTempFileNameForExtension(const W_LStringW& extension, bool noSuffix) const;
    // Whether the current user has full access to the named technical right.
    bool HasUserRight(const W_LStringW& right) const;

  private:
    bool AssureDirectoryExists(const W_FileName& folder, W_Error& error) const;
    // Deletes the catalogues (B, H, K, R, J, C, U, G, F), then the command managers.
    void DeleteCatalogsAndCommandManagers();
    // The module-server control, created on first use; null (with a detail entry) when it cannot be created.
    W_TaviServerCtrl* GetServerCtrl(W_Error& error) const;
    // One call of the standard-administration module in the service-call shape.
    std::unique_ptr<W_ExchangeItemClass> CallTaviStdVWFillExchangeService(const W_LStringW& serviceName,
                                                                          const W_ExchangeItemClass& argumentClass,
                                                                          W_Error& error) const;
    W_LStringW QueryCachedString(W_LStringW& cache, const W_LStringW& serviceName, const W_ExchangeItemClass& params,
                                 const W_LStringW& answerKey) const;
    int QueryGrunddatenSwitch(int& cache, const char* key) const;
    W_FileName GetUserTempFileName(const W_LStringW& extension) const;
    W_FileName GetStdFileName(const W_LStringW& fileName) const;
    bool GetTempFileNames(W_FileNameList& list, bool fertigung) const;
    void AddPreisfindungsDateien(W_SQLDatabase& database, char16_t letter, W_String_Array& files,
                                 W_String_Array& texts);
    static std::unique_ptr<W_KeyValue_Map<W_LStringW, W_LStringW>> NewPrfiFaktorKeyListe();

    static W_V6Settings* instance_;

    W_LStringW belegName;
    W_BtrieveSimpleFile btrieveFile{true, true};  // reads the price-finding tables
    W_FileName tempPath;
    W_FileName belegTempPath;
    W_FileName stdPath;
    W_FileName mandantenPath;
    mutable W_GuardedFolders guardedFolders;  // what emptying the temporary folder must never reach
    // The texts the guarded folders were last resolved from, and the mandator path their USERTEMP folder was
    // made of: the folders are looked at again only when that path or the home folder changes.
    mutable std::vector<W_LStringW> guardedSources;
    mutable W_LStringW guardedMandatorPath;
    mutable bool guardedSourcesMade = false;
    bool redirectedToDefaultMandator = false;
    mutable W_LStringW userString;
    mutable W_LStringW versionString;
    ISingleByteCharToWideCharCollationConverter* v6ToWideCharConverter = nullptr;  // owned; nothing sets it
    IWideCharToSingleByteCharCollationConverter* wideCharToV6Converter = nullptr;  // owned; nothing sets it
    const IComparator* languageComparator = nullptr;                               // borrowed
    W_Comparator* ownComparator = nullptr;                                         // owned
    mutable W_TaviServerCtrl* serverCtrl = nullptr;  // owned; created on first use
    // The catalogues and command managers: owned; created on first use.
    mutable W_BCalcModeSettings* bModeSettings = nullptr;
    mutable W_HCalcModeSettings* hModeSettings = nullptr;
    mutable W_KCalcModeSettings* kModeSettings = nullptr;
    mutable W_RCalcModeSettings* rModeSettings = nullptr;
    mutable W_GCalcModeSettings* gModeSettings = nullptr;
    mutable W_JCalcModeSettings* jModeSettings = nullptr;
    mutable W_CCalcModeSettings* cModeSettings = nullptr;
    mutable W_UCalcModeSettings* uModeSettings = nullptr;
    mutable W_FCalcModeSettings* fModeSettings = nullptr;
    W_HxCommandManager* tvCommandManager = nullptr;
    W_HxCommandManager* ptabCommandManager = nullptr;
    W_HxCommandManager* wexlaHXCommandManager = nullptr;
    W_HxCommandManager* baVwCommandManager = nullptr;
    W_HxCommandManager* vgVwCommandManager = nullptr;
    W_HxCommandManager* artVwCommandManager = nullptr;
    // Cached base-data switches: -1 not yet asked, 0 off, 1 on.
    mutable int materialBerechnung = -1;
    mutable int zeitenBerechnung = -1;
    mutable int vorgabezeitenHolzAlu = -1;
    mutable int exakteLangeSprossen = -1;
    std::unique_ptr<W_KeyValue_Map<W_LStringW, W_LStringW>> prfiFaktorKeyListe = NewPrfiFaktorKeyListe();
};
