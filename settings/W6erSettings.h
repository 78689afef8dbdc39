// The process-wide environment of the library: the module's folders, the current document name, the
// language comparator, the Unicode test, and the objects created on first use.
#pragma once

#include "wrl/WError.h"
#include "wrl/WFile.h"
#include "wrl/WString.h"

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

  protected:
    W_V6Settings();
    ~W_V6Settings();
    bool Setup(W_Error& error);
    W_LStringW GetKalkTempFilePathForDos() const { return GetKalkTempFilePath(); }

  private:
    bool AssureDirectoryExists(const W_FileName& folder, W_Error& error) const;

    static W_V6Settings* instance_;

    W_LStringW belegName;
    W_FileName tempPath;
    W_FileName belegTempPath;
    W_FileName stdPath;
    W_FileName mandantenPath;
    bool redirectedToDefaultMandator = false;
    W_LStringW userString;
    W_LStringW versionString;
    ISingleByteCharToWideCharCollationConverter* v6ToWideCharConverter = nullptr;  // owned; nothing sets it
    IWideCharToSingleByteCharCollationConverter* wideCharToV6Converter = nullptr;  // owned; nothing sets it
    const IComparator* languageComparator = nullptr;                               // borrowed
    W_Comparator* ownComparator = nullptr;                                         // owned
    // Cached base-data switches: -1 not yet asked, 0 off, 1 on.
    int materialBerechnung = -1;
    int zeitenBerechnung = -1;
    int vorgabezeitenHolzAlu = -1;
    int exakteLangeSprossen = -1;
};
