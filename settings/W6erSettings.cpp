/*
 * Keeps one settings object for the process and derives from the system settings the folders in
 * which documents and temporary files are placed. InitInstance has to succeed before Instance is
 * called, and ReleaseInstance ends the object's life. Setup fills the path members and creates the
 * folders, and the path getters build their results from those members or from the mandator path.
 * InitTempPath can be called later to empty the temporary folder and build it up again.
 */
#include "settings/W6erSettings.h"

#include "settings/WFileNameCheck.h"
#include "settings/WTaviServerCtrl.h"
#include "waf/WSettings.h"
#include "wpc/WSettingServer.h"
#include "wrl/WPathGuard.h"

W_V6Settings* W_V6Settings::instance_ = nullptr;

W_V6Settings::W_V6Settings() = default;

W_V6Settings::~W_V6Settings() {
    // languageComparator is not deleted because it comes from the language settings, while
    // ownComparator was created by Setup. The pointers are set to null so that nothing reached
    // from the last call can find a deleted object.
    delete v6ToWideCharConverter;
    v6ToWideCharConverter = nullptr;
    delete wideCharToV6Converter;
    wideCharToV6Converter = nullptr;
    delete serverCtrl;
    serverCtrl = nullptr;
    delete ownComparator;
    ownComparator = nullptr;
    DeleteCatalogsAndCommandManagers();
}

bool W_V6Settings::InitInstance(W_Error& error) {
    // Repeated calls succeed without a second Setup. After a failed one the pointer is null again,
    // so a later call starts with a new object.
    if (instance_) return true;
    instance_ = new W_V6Settings();
    if (instance_->Setup(error)) return true;
    delete instance_;
    instance_ = nullptr;
    return false;
}

W_V6Settings& W_V6Settings::Instance() {
    if (!instance_) {
        W_Error error;
        error.AddTailDetailError("W_V6Settings::Instance - no instance; InitInstance was not called", 0);
        throw W_InfoException("W6erSettings", __LINE__, error);
    }
    return *instance_;
}

void W_V6Settings::ReleaseInstance() {
    delete instance_;
    instance_ = nullptr;
}

bool W_V6Settings::Setup(W_Error& /*error*/) {
    // The caller's error object receives nothing: each folder failure hands its details to HandleErrors of
    // this local one, and the result is the only report.
    W_Error local;
    if (!prfiFaktorKeyListe) {
        local.AddTailDetailError("W_V6Settings::Setup - out of memory", 0);
        local.HandleErrors();
        return false;
    }
    const ISystemSettings& system = WGetSettings().GetSystemSetting();

    W_FileName temp(system.GetTempPath(), true);
    if (!AssureDirectoryExists(temp, local)) return false;
    // Taken over only once the folder exists, so a failed Setup never leaves tempPath pointing to
    // a missing folder.
    tempPath = temp;

    languageComparator = WGetLanguageSettings().GetComparator();
    ownComparator = new W_Comparator(nullptr, nullptr);
    belegTempPath = tempPath;
    mandantenPath = W_FileName(system.GetMandatorPath(), false);
    stdPath.ChangeDir(system.GetMandantDirectory() + "STD");
    redirectedToDefaultMandator = WGetTaviSettingServer().GetSystemSettings().IsRedirectedToDefaultMandator();

    W_FileName ang = tempPath;
    ang.ChangeDir(tempPath.GetDir() + GetAftFolderSubSection());
    if (!AssureDirectoryExists(ang, local)) return false;

    W_FileName beleg = belegTempPath;
    if (!AssureDirectoryExists(beleg, local)) return false;
    beleg.ChangeDir(beleg.GetDir() + "ang");
    if (!AssureDirectoryExists(beleg, local)) return false;

    return AssureDirectoryExists(GetPathForSD0(), local);
}

// Reports a failure itself through HandleErrors, so callers just pass the false on. The platform's
// own details are appended after the folder name.
bool W_V6Settings::AssureDirectoryExists(const W_FileName& folder, W_Error& error) const {
    if (folder.Exists()) return true;
    W_FS_Session session;
    W_Directory directory(W_FSPathName(folder.GetFileName()), session);
    W_Error platformErrors = W_Error().MitSammelModus();
    if (directory.CreateIfNotExist(true, platformErrors)) return true;
    error.AddTailDetailError("subdir of path did not exist", 0);
    error.AddTailDetailError("failed to setup directory", 0);
    error.AddTailDetailError(folder.GetFileName(), 0);
    error.AddTailDetailError(platformErrors);
    error.HandleErrors();
    return false;
}

bool W_V6Settings::InitTempPath() const {
    W_Error local;
    W_FileName folder = tempPath;
    if (folder.Exists()) {
        // Emptying is refused for folders whose loss would take more than the module's own files.
        const std::vector<W_LStringW> guarded = {mandantenPath.GetDir(), stdPath.GetDir(),
                                                 GetPathForSD0().GetDir()};
        // The outcome of emptying does not decide the answer, but stale files left behind are reported.
        W_Error notEmptied;
        bool emptied = false;
        if (W_IsFolderSafeToEmpty(tempPath.GetDir(), guarded, notEmptied)) {
            W_FS_Session session;
            emptied = session.Delete(W_FSPathName(folder.GetDirWithoutSeparator()), notEmptied) == W_SUCCESS;
        }
        if (!emptied) {
            // Put at the head so that the report names the operation first and then the reason,
            // whether the guard refused or the deletion failed.
            notEmptied.AddHeadDetailError("W_V6Settings::InitTempPath - temporary folder not emptied", 0);
            notEmptied.HandleErrors();
        }
    }
    // Deleting may have taken the folder and its subfolder along, so both are created again,
    // parent first. The result tells whether they exist, not whether they were emptied.
    if (!AssureDirectoryExists(tempPath, local)) return false;
    folder.ChangeDir(tempPath.GetDir() + "ang");
    return AssureDirectoryExists(folder, local);
}

W_LStringW W_V6Settings::GetBelegName() const {
    // Setting an empty name therefore brings back the user's short name.
    if (belegName.IsEmpty()) return WGetSettings().GetUser().GetShortName();
    return belegName;
}

void W_V6Settings::SetBelegNummer(W_LStringW& name) {
    belegName = name;
}

W_LStringW W_V6Settings::GetBelegTypKennung() const {
    return W_LStringW("ang");
}

W_LStringW W_V6Settings::GetAftFolderSubSection() const {
    return GetBelegTypKennung() + u'\\';
}

W_FileName W_V6Settings::GetBelegNameFileName() const {
    // The document name comes from the host or the user's short name: it must stay one file in the folder.
    const W_LStringW name = GetBelegName();
    // A refused name yields an empty W_FileName, which callers have to check for before using the
    // path.
    if (!WCheckFileNameComponent(name, "document file")) return W_FileName();
    return W_FileName(belegTempPath.GetDir() + GetAftFolderSubSection(), name, GetBelegTypKennung());
}

// Worked out anew from the mandator path on each call. Setup creates this folder, and InitTempPath
// lists it among those that emptying must not touch.
W_FileName W_V6Settings::GetPathForSD0() const {
    W_FileName folder(WGetSettings().GetSystemSetting().GetMandatorPath(), true);
    folder.ChangeDir(folder.GetDir() + "USERTEMP");
    return folder;
}

W_LStringW W_V6Settings::GetKalkTempFilePath() const {
    return tempPath.GetDir() + GetAftFolderSubSection();
}

bool W_V6Settings::IsTecUnicode() const {
    // Looks in the current directory, so the answer can change when the process changes directory.
    // Only the file's presence is tested; it is not loaded.
    W_FileName layer(W_FileName::GetCurrentDir().GetDirWithoutSeparator(), "Wlayer32U", "dll");
    return layer.Exists();
}

const IComparator* W_V6Settings::GetComparator() const {
    // The comparator still belongs to the language settings or to this object, so callers must not
    // delete it.
    return languageComparator ? languageComparator : ownComparator;
}
