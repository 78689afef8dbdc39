#include "settings/W6erSettings.h"

#include "settings/WFileNameCheck.h"
#include "settings/WTaviServerCtrl.h"
#include "waf/WSettings.h"
#include "wpc/WSettingServer.h"
#include "wrl/WPathGuard.h"

namespace {

// The report of a folder that could not be made: what the host's log shows for every folder of the module.
bool ReportFolderNotSetUp(W_Error& error, const W_LStringW& folder, const W_Error& platformErrors) {
    error.AddTailDetailError("subdir of path did not exist", 0);
    error.AddTailDetailError("failed to setup directory", 0);
    error.AddTailDetailError(folder, 0);
    error.AddTailDetailError(platformErrors);
    error.HandleErrors();
    return false;
}

// What emptying the temporary folder keeps: the documents' folder "ang" (emptied itself).
const std::vector<W_LStringW>& KeptInTempFolder() {
    static const std::vector<W_LStringW> kept = {W_LStringW(u"ang")};
    return kept;
}

}  // namespace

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
    // The folder counts as assured only when it is the module's own: a link, a path through "." or "..",
    // a folder of another user or one that others may write to gets nothing of the module. It stays open,
    // so that "ang" is made in the folder that was checked, whatever happens at its path meanwhile.
    W_OpenFolder tempFolder;
    W_Error check;
    const W_FolderCheck state = W_OpenFolderToEmpty(temp.GetDir(), W_GuardedFolders(), tempFolder, check);
    if (state == W_FolderCheck::kMissing || state == W_FolderCheck::kRefused) {
        local.AddTailDetailError("W_V6Settings::Setup - temporary folder refused", 0);
        local.AddTailDetailError(temp.GetFileName(), 0);
        local.AddTailDetailError(check);
        local.HandleErrors();
        return false;
    }
    tempPath = temp;

    languageComparator = WGetLanguageSettings().GetComparator();
    ownComparator = new W_Comparator(nullptr, nullptr);
    belegTempPath = tempPath;
    mandantenPath = W_FileName(system.GetMandatorPath(), false);
    stdPath.ChangeDir(system.GetMandantDirectory() + "STD");
    redirectedToDefaultMandator = WGetTaviSettingServer().GetSystemSettings().IsRedirectedToDefaultMandator();

    W_FileName ang = tempPath;
    ang.ChangeDir(tempPath.GetDir() + GetAftFolderSubSection());
    W_Error platformErrors = W_Error().MitSammelModus();
    if (tempFolder.AssureSubfolder(GetBelegTypKennung(), platformErrors) != W_SUCCESS)
        return ReportFolderNotSetUp(local, ang.GetFileName(), platformErrors);

    W_FileName beleg = belegTempPath;
    if (!AssureDirectoryExists(beleg, local)) return false;
    beleg.ChangeDir(beleg.GetDir() + "ang");
    if (!AssureDirectoryExists(beleg, local)) return false;

    return AssureDirectoryExists(GetPathForSD0(), local);
}

bool W_V6Settings::AssureDirectoryExists(const W_FileName& folder, W_Error& error) const {
    if (folder.Exists()) return true;
    W_FS_Session session;
    W_Directory directory(W_FSPathName(folder.GetFileName()), session);
    W_Error platformErrors = W_Error().MitSammelModus();
    if (directory.CreateIfNotExist(true, platformErrors)) return true;
    return ReportFolderNotSetUp(error, folder.GetFileName(), platformErrors);
}

bool W_V6Settings::InitTempPath() const {
    W_Error local;
    // The folders whose loss would take more than the module's own files; their identities are found once
    // and again only when one of them changes. The mandator and STD folders are fixed at set-up; the
    // USERTEMP folder follows the mandator path of the system settings.
    const W_LStringW mandator = WGetSettings().GetSystemSetting().GetMandatorPath();
    if (!guardedSourcesMade || mandator != guardedMandatorPath) {
        guardedSourcesMade = false;  // until both are in place: a copy that throws keeps no mismatched pair
        guardedSources = {mandantenPath.GetDir(), stdPath.GetDir(), GetPathForSD0().GetDir()};
        guardedMandatorPath = mandator;
        guardedSourcesMade = true;
    }
    if (!guardedFolders.IsResolvedFrom(guardedSources)) guardedFolders.Resolve(guardedSources);

    // The folder is opened once and emptied in place through that descriptor, keeping "ang": no moment
    // comes where it or "ang" is missing and another process could put a link or a folder of its own there.
    W_OpenFolder folder;
    W_Error check;
    W_FolderCheck state = W_OpenFolderToEmpty(tempPath.GetDir(), guardedFolders, folder, check);
    const bool made = state == W_FolderCheck::kMissing;
    if (made) {
        // Missing (or not a folder): made as always, then checked like a folder that was there.
        if (!AssureDirectoryExists(tempPath, local)) return false;
        state = W_OpenFolderToEmpty(tempPath.GetDir(), guardedFolders, folder, check);
    }
    switch (state) {
        case W_FolderCheck::kMissing:
        case W_FolderCheck::kRefused:
            // Nothing of the module goes into a folder that is not its own.
            check.AddHeadDetailError("W_V6Settings::InitTempPath - temporary folder refused", 0);
            check.HandleErrors();
            return false;
        case W_FolderCheck::kGuarded:
            check.AddHeadDetailError("W_V6Settings::InitTempPath - temporary folder not emptied", 0);
            check.HandleErrors();
            break;
        case W_FolderCheck::kEmptiable: {
            // The outcome of emptying does not decide the answer, but stale files left behind are reported.
            W_Error notEmptied;
            if (!made && folder.Empty(KeptInTempFolder(), notEmptied) != W_SUCCESS) {
                notEmptied.AddHeadDetailError("W_V6Settings::InitTempPath - temporary folder not emptied", 0);
                notEmptied.HandleErrors();
            }
            break;
        }
    }
    W_Error platformErrors = W_Error().MitSammelModus();
    if (folder.AssureSubfolder(KeptInTempFolder().front(), platformErrors) == W_SUCCESS) return true;
    return ReportFolderNotSetUp(local, tempPath.GetDir() + "ang/", platformErrors);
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
    // Every call asks for it, so each thread keeps its last file with the folder and the name it was made of.
    W_LStringW name = GetBelegName();
    struct Last {
        W_FileName folder;
        W_LStringW name;
        W_FileName file;
        bool made = false;
    };
    thread_local Last last;
    if (last.made && name == last.name && last.folder == belegTempPath) return last.file;
    if (!WCheckFileNameComponent(name, "document file")) return W_FileName();
    W_FileName file(belegTempPath.GetDir() + GetAftFolderSubSection(), name, GetBelegTypKennung());
    last.made = false;  // until all three are in place: a copy that throws keeps no mismatched answer
    last.folder = belegTempPath;
    last.name = std::move(name);
    last.file = file;
    last.made = true;
    return file;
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

// Asked afresh on every call: the layer file may come or go while the module runs.
bool W_V6Settings::IsTecUnicode() const {
    return W_FS_Session::FileExistsInCurrentDir("Wlayer32U.dll");
}

const IComparator* W_V6Settings::GetComparator() const {
    // The comparator still belongs to the language settings or to this object, so callers must not
    // delete it.
    return languageComparator ? languageComparator : ownComparator;
}
