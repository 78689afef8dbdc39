// The process-wide environment of the library: the module's folders, the current document name, the
// language comparator, the Unicode test, and the objects created on first use.
#pragma once

#include <memory>

#include "wrl/WError.h"
#include "wrl/WFile.h"
#include "wrl/WString.h"

class IForeignServiceProvider;
class IWorkSpace;
class W_ExchangeItemClass;
class W_TaviServerCtrl;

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

  protected:
    W_V6Settings();
    ~W_V6Settings();
    bool Setup(W_Error& error);
    W_LStringW GetKalkTempFilePathForDos() const { return GetKalkTempFilePath(); }
    // Whether the current user has full access to the named technical right.
    bool HasUserRight(const W_LStringW& right) const;

  private:
    bool AssureDirectoryExists(const W_FileName& folder, W_Error& error) const;
    // The module-server control, created on first use; null (with a detail entry) when it cannot be created.
    W_TaviServerCtrl* GetServerCtrl(W_Error& error) const;
    // One call of the standard-administration module in the service-call shape.
    std::unique_ptr<W_ExchangeItemClass> CallTaviStdVWFillExchangeService(const W_LStringW& serviceName,
                                                                          const W_ExchangeItemClass& argumentClass,
                                                                          W_Error& error) const;
    W_LStringW QueryCachedString(W_LStringW& cache, const W_LStringW& serviceName, const W_ExchangeItemClass& params,
                                 const W_LStringW& answerKey) const;
    int QueryGrunddatenSwitch(int& cache, const char* key) const;

    static W_V6Settings* instance_;

    W_LStringW belegName;
    W_FileName tempPath;
    W_FileName belegTempPath;
    W_FileName stdPath;
    W_FileName mandantenPath;
    bool redirectedToDefaultMandator = false;
    mutable W_LStringW userString;
    mutable W_LStringW versionString;
    ISingleByteCharToWideCharCollationConverter* v6ToWideCharConverter = nullptr;  // owned; nothing sets it
    IWideCharToSingleByteCharCollationConverter* wideCharToV6Converter = nullptr;  // owned; nothing sets it
    const IComparator* languageComparator = nullptr;                               // borrowed
    W_Comparator* ownComparator = nullptr;                                         // owned
    mutable W_TaviServerCtrl* serverCtrl = nullptr;  // owned; created on first use
    // Cached base-data switches: -1 not yet asked, 0 off, 1 on.
    mutable int materialBerechnung = -1;
    mutable int zeitenBerechnung = -1;
    mutable int vorgabezeitenHolzAlu = -1;
    mutable int exakteLangeSprossen = -1;
};
