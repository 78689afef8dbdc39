/*
 * Drives the settings singleton W_V6Settings through its life: InitInstance, use through Instance,
 * ReleaseInstance, and InitInstance again under changed system settings. Tests on the plain TEST
 * macro build their own Environment and release the instance they made, while those on
 * SettingsFolders work with the env and Settings() of their fixture. The temporary folder, the
 * comparator and the redirect flag belong to one instance, so tests that change them release
 * first, set the new value and then init. User, document name and layer file are looked at on each
 * call and need no new init. Reported errors are read from env.Handler().
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "settings/W6erSettings.h"
#include "testing/SettingsFixture.h"
#include "waf/WSettings.h"
#include "wpc/WSettingServer.h"
#include "wrl/WPathGuard.h"

namespace fs = std::filesystem;
using hxtest::Environment;

TEST(SettingsLifecycle, InitCreatesTheFoldersAndASecondInitKeepsTheInstance) {
    Environment env;
    W_Error error;
    ASSERT_TRUE(W_V6Settings::InitInstance(error));
    EXPECT_TRUE(error.IsEmpty());
    EXPECT_TRUE(fs::is_directory(env.TempDir() / "ang"));
    EXPECT_TRUE(fs::is_directory(env.MandatorDir() / "USERTEMP"));
    W_V6Settings* first = &W_V6Settings::Instance();
    // GetDir answers with a slash at the end, so the expected texts add one; the mandator folder
    // is read as a whole file name and has none.
    EXPECT_EQ(first->GetHxCtrlTempPath().GetDir(), Environment::Text(env.TempDir()) + "/");
    EXPECT_EQ(first->GetStdPath().GetDir(), Environment::Text(env.MandantDir()) + "/STD/");
    EXPECT_EQ(first->GetMandatenPath().GetFileName(), Environment::Text(env.MandatorDir()));

    // This path cannot be created. If the second init set up the folders again, it would fail as
    // in the next test; returning true with the old temporary path shows that the existing
    // instance is kept as it was.
    WGetSettings().SystemSettings().SetSetting(W_SystemSettingRole::TempPath, "/proc/nowhere");
    EXPECT_TRUE(W_V6Settings::InitInstance(error));
    EXPECT_EQ(&W_V6Settings::Instance(), first);
    EXPECT_EQ(first->GetHxCtrlTempPath().GetDir(), Environment::Text(env.TempDir()) + "/");
    // An instance left behind would be kept by a later InitInstance, together with folders of an
    // Environment that is gone.
    W_V6Settings::ReleaseInstance();
    EXPECT_FALSE(W_V6Settings::HasInstance());
}

TEST(SettingsLifecycle, UncreatableTempFolderFailsWithoutTouchingTheCallersError) {
    Environment env;
    // Nothing can be created below /proc, not even by root, so the failure does not depend on the
    // rights of the user running the test.
    WGetSettings().SystemSettings().SetSetting(W_SystemSettingRole::TempPath, "/proc/hx-cannot-exist/temp");
    W_Error error;
    EXPECT_FALSE(W_V6Settings::InitInstance(error));
    EXPECT_TRUE(error.IsEmpty());
    EXPECT_FALSE(W_V6Settings::HasInstance());
    // The details went to the active handler, in order.
    ASSERT_EQ(env.Handler().Errors().size(), 1u);
    const W_Error& reported = env.Handler().Errors()[0];
    // The highest index read below is 3, so at least four entries are required before any is
    // touched. Entry 2 is left open on purpose of the check: only 0, 1 and 3 are compared, the
    // cause standing before the step that failed.
    ASSERT_GE(reported.GetCount(), 4);
    EXPECT_EQ(reported.GetEntry(0).text, W_LStringW("subdir of path did not exist"));
    EXPECT_EQ(reported.GetEntry(1).text, W_LStringW("failed to setup directory"));
    EXPECT_EQ(reported.GetEntry(3).kind, W_ErrorEntry::Kind::NestedDetail);
}

TEST(SettingsLifecycle, InstanceWithoutInitThrowsInsteadOfCrashing) {
    // An instance left by an earlier test would make Instance() succeed, so it is dropped first.
    W_V6Settings::ReleaseInstance();
    EXPECT_THROW(W_V6Settings::Instance(), W_InfoException);
}

// Adds nothing to the shared fixture; it only gives these tests a suite name of their own. They
// use Settings() without calling InitInstance first.
class SettingsFolders : public hxtest::SettingsTest {};

TEST_F(SettingsFolders, InitTempPathEmptiesTheTemporaryFolder) {
    // One loose file, one file inside ang and one nested tree: emptying has to handle files, keep
    // or remake ang, and go down into folders.
    env.WriteFile(env.TempDir() / "old.txt", "x");
    env.WriteFile(env.TempDir() / "ang" / "4711.ang", "y");
    env.WriteFile(env.TempDir() / "sub" / "deep" / "z", "z");
    ASSERT_TRUE(Settings().InitTempPath());
    EXPECT_TRUE(fs::is_directory(env.TempDir() / "ang"));
    EXPECT_TRUE(fs::is_empty(env.TempDir() / "ang"));
    // The iterator does not descend, so the distance counts direct entries. One entry means that
    // ang alone is left and both old.txt and sub are gone.
    EXPECT_EQ(std::distance(fs::directory_iterator(env.TempDir()), fs::directory_iterator()), 1);
}

TEST_F(SettingsFolders, InitTempPathNeverFollowsLinksOutOfTheFolder) {
    // A recursive delete that went through temp/link would reach keep.txt. The link itself has to
    // go, its target has to stay.
    env.WriteFile(env.Root() / "outside" / "keep.txt", "keep");
    fs::create_directory_symlink(env.Root() / "outside", env.TempDir() / "link");
    ASSERT_TRUE(Settings().InitTempPath());
    EXPECT_TRUE(fs::exists(env.Root() / "outside" / "keep.txt"));
    EXPECT_FALSE(fs::exists(env.TempDir() / "link"));
}

TEST(SettingsGuard, InitTempPathRefusesToEmptyAFolderHoldingTheMandator) {
    Environment env;
    // The temporary folder is the scratch root, which holds the mandator folder.
    WGetSettings().SystemSettings().SetSetting(W_SystemSettingRole::TempPath, Environment::Text(env.Root()));
    W_Error error;
    ASSERT_TRUE(W_V6Settings::InitInstance(error));
    env.WriteFile(env.MandatorDir() / "data.bin", "precious");
    // Cleared after the init, so that an error found below can only come from InitTempPath.
    env.Handler().Clear();
    // The refusal still returns true. A caller learns of it only through the handler, and the
    // folder keeps its contents.
    EXPECT_TRUE(W_V6Settings::Instance().InitTempPath());
    EXPECT_EQ(Environment::ReadFile(env.MandatorDir() / "data.bin"), "precious");
    EXPECT_TRUE(env.Handler().HasErrors());
    W_V6Settings::ReleaseInstance();
}

TEST(SettingsGuard, FolderSafetyTable) {
    Environment env;
    const W_LStringW root = Environment::Text(env.Root());
    // One folder and the answer expected for it, with root/mandator as the one protected folder.
    struct Case {
        W_LStringW folder;
        bool safe;
    };
    // Refused are the empty name, the file system root, the home folder (/root when HOME is not
    // set) and a folder above the protected one, however it is spelled. The two accepted rows lie
    // beside the mandator folder; the last spells the same path with backslashes and one more at
    // the end.
    const Case cases[] = {
        {"", false},
        {"/", false},
        {W_LStringW(std::getenv("HOME") ? std::getenv("HOME") : "/root"), false},
        {root, false},            // holds the protected folder below
        {root + "/a/..", false},  // the same folder, spelled otherwise
        {root + "/temp/hx", true},
        {root + "\\temp\\hx\\", true},
    };
    for (const Case& c : cases) {
        W_Error e;
        EXPECT_EQ(W_IsFolderSafeToEmpty(c.folder, {root + "/mandator"}, e), c.safe) << c.folder.ToUtf8();
        // The error is filled exactly when the folder is refused, which is why each case gets a
        // fresh one.
        EXPECT_EQ(e.IsEmpty(), c.safe);
    }
}

TEST_F(SettingsFolders, DocumentNameFallsBackToTheUserAndNamesTheFile) {
    // No document name has been set yet, so the short name of the user is the answer.
    EXPECT_EQ(Settings().GetBelegName(), W_LStringW("tester"));
    // The user is changed on the living instance: the fallback is read at each call, not at init.
    WGetSettings().User().Set(W_ID(2), "other");
    EXPECT_EQ(Settings().GetBelegName(), W_LStringW("other"));
    W_LStringW name("4711");
    Settings().SetBelegNummer(name);
    EXPECT_EQ(Settings().GetBelegName(), W_LStringW("4711"));
    W_FileName file = Settings().GetBelegNameFileName();
    EXPECT_EQ(file.GetNameExt(), W_LStringW("4711.ang"));
    EXPECT_EQ(file.GetDir(), Environment::Text(env.TempDir()) + "/ang/");
    // Asked again after the name changed, the file follows the name.
    W_LStringW next("4712");
    Settings().SetBelegNummer(next);
    EXPECT_EQ(Settings().GetBelegNameFileName().GetNameExt(), W_LStringW("4712.ang"));
    // An empty document name does not give a file called just .ang but brings the user back:
    // other.ang, then third.ang once the user changes. The fallback must therefore not be
    // remembered from the previous call.
    W_LStringW none;
    Settings().SetBelegNummer(none);
    EXPECT_EQ(Settings().GetBelegNameFileName().GetNameExt(), W_LStringW("other.ang"));
    WGetSettings().User().Set(W_ID(3), "third");
    EXPECT_EQ(Settings().GetBelegNameFileName().GetNameExt(), W_LStringW("third.ang"));
    EXPECT_EQ(Settings().GetBelegTypKennung(), W_LStringW("ang"));
    EXPECT_EQ(Settings().GetAftFolderSubSection(), W_LStringW("ang\\"));
    // The subsection ends in a backslash while the folder before it uses slashes, so the joined
    // path mixes both. The comparison is exact, and a changed separator would show here.
    EXPECT_EQ(Settings().GetKalkTempFilePath(), Environment::Text(env.TempDir()) + "/ang\\");
    EXPECT_EQ(Settings().GetPathForSD0().GetDir(), Environment::Text(env.MandatorDir()) + "/USERTEMP/");
}

// Settings made again on another temporary folder name the document in that folder, also on a thread that
// asked the former settings for it.
TEST_F(SettingsFolders, DocumentFileFollowsTheTemporaryFolderOfTheSettings) {
    W_LStringW name("4711");
    Settings().SetBelegNummer(name);
    // This first call matters: a file name remembered from it would still point into the old ang
    // folder after the new init.
    ASSERT_EQ(Settings().GetBelegNameFileName().GetDir(), Environment::Text(env.TempDir()) + "/ang/");
    W_V6Settings::ReleaseInstance();
    // The test does not create this folder; the init below has to.
    const fs::path other = env.Root() / "othertemp";
    WGetSettings().SystemSettings().SetSetting(W_SystemSettingRole::TempPath, Environment::Text(other));
    W_Error error;
    ASSERT_TRUE(W_V6Settings::InitInstance(error)) << error.ToText().ToUtf8();
    // The document name is set again, because the new instance is a different set of settings.
    Settings().SetBelegNummer(name);
    EXPECT_EQ(Settings().GetBelegNameFileName().GetDir(), Environment::Text(other) + "/ang/");
}

TEST_F(SettingsFolders, DocumentFileRefusesANameThatLeavesTheFolder) {
    W_LStringW good("4711");
    Settings().SetBelegNummer(good);
    // A good name is asked for first, so a refused name that answered with the previous file would
    // be noticed.
    ASSERT_FALSE(Settings().GetBelegNameFileName().IsEmpty());
    // Both kinds of separator are refused wherever they stand in the name, and so is the bare
    // parent folder.
    for (const char* bad : {"../4711", "a/b", "a\\b", ".."}) {
        W_LStringW name(bad);
        Settings().SetBelegNummer(name);
        // Refused and reported every time it is asked for.
        for (int ask = 0; ask < 2; ++ask) {
            env.Handler().Clear();
            EXPECT_TRUE(Settings().GetBelegNameFileName().IsEmpty()) << bad;
            EXPECT_TRUE(env.Handler().Contains("HXCTRL_ERR_UNSAFE_FILENAME")) << bad;
        }
    }
}

TEST_F(SettingsFolders, ComparatorIsTheLanguagesWhenThereIsOne) {
    const IComparator* own = Settings().GetComparator();
    ASSERT_NE(own, nullptr);
    // The two letters lie outside ASCII, so folding only a to z would make them differ.
    EXPECT_EQ(own->CompareNoCase("Ä", "ä"), 0);
    W_V6Settings::ReleaseInstance();
    // The language is chosen while no instance exists, so the init that follows finds it.
    ASSERT_TRUE(WGetLanguageSettings().SetLanguage("de"));
    W_Error error;
    ASSERT_TRUE(W_V6Settings::InitInstance(error));
    // The pointers are compared: the settings hand out the comparator of the language itself, not
    // a second one of equal behaviour.
    EXPECT_EQ(Settings().GetComparator(), WGetLanguageSettings().GetComparator());
    EXPECT_LT(Settings().GetComparator()->Compare("a", "b"), 0);
}

TEST_F(SettingsFolders, UnicodeTestFollowsTheLayerFileWithoutRestart) {
    // Makes the scratch root the current folder, so that the bare file name written below and the
    // one IsTecUnicode looks for mean the same place.
    env.EnterRoot();
    EXPECT_FALSE(Settings().IsTecUnicode());
    env.WriteFile("Wlayer32U.dll", "");
    EXPECT_TRUE(Settings().IsTecUnicode());
    EXPECT_EQ(Settings().GetIndexOfLaenge(), 1);
    EXPECT_EQ(Settings().GetV6ToWideCharConverter(), nullptr);
    EXPECT_EQ(Settings().GetWideCharToV6Converter(), nullptr);
}

// The layer file is looked for in the current folder itself; the answer is the one a path built from the
// current folder's name gives, in every state of the folder and of what lies at the name.
TEST_F(SettingsFolders, UnicodeTestAnswersAsThePathOfTheCurrentFolderWould) {
    // The yardstick: build the full path from the name of the current folder and ask whether a
    // file exists there.
    auto byPath = [] {
        return W_FileName(W_FileName::GetCurrentDir().GetDirWithoutSeparator(), "Wlayer32U", "dll").Exists();
    };
    // make receives the folder after it has become the current one, and may fill, rename or remove
    // it.
    struct Case {
        const char* what;
        std::function<void(const fs::path& here)> make;
        bool unicode;
    };
    // The name counts when it leads to something that is not a folder. Links are followed, so a
    // link to a file counts while one to a folder or to nothing does not. A pipe counts as well.
    // Upper and lower case matter, and the folder above is not searched.
    const Case cases[] = {
        {"nothing there", [](const fs::path&) {}, false},
        {"a file", [this](const fs::path& here) { env.WriteFile(here / "Wlayer32U.dll", "x"); }, true},
        {"an empty file", [this](const fs::path& here) { env.WriteFile(here / "Wlayer32U.dll", ""); }, true},
        {"another case", [this](const fs::path& here) { env.WriteFile(here / "wlayer32u.dll", "x"); }, false},
        {"only in the folder above",
         [this](const fs::path& here) { env.WriteFile(here.parent_path() / "Wlayer32U.dll", "x"); }, false},
        {"a folder", [](const fs::path& here) { fs::create_directory(here / "Wlayer32U.dll"); }, false},
        {"a link to a file",
         [this](const fs::path& here) {
             // WriteFile returns the path it wrote, which becomes the target of the link.
             fs::create_symlink(env.WriteFile(here / "real.dll", "x"), here / "Wlayer32U.dll");
         },
         true},
        {"a link to a folder",
         [](const fs::path& here) {
             fs::create_directory(here / "real");
             fs::create_directory_symlink(here / "real", here / "Wlayer32U.dll");
         },
         false},
        {"a dangling link",
         [](const fs::path& here) { fs::create_symlink(here / "gone.dll", here / "Wlayer32U.dll"); }, false},
        {"a pipe",
         [](const fs::path& here) { ASSERT_EQ(::mkfifo((here / "Wlayer32U.dll").c_str(), 0600), 0); }, true},
        {"the current folder renamed",
         [this](const fs::path& here) {
             // A process stays in its current folder when that is renamed, so the file is still
             // found there, now under moved.
             env.WriteFile(here / "Wlayer32U.dll", "x");
             fs::rename(here, here.parent_path() / "moved");
         },
         true},
        {"the current folder removed", [](const fs::path& here) { fs::remove_all(here); }, false},
        {"the current folder removed, a new one made in its place",
         [this](const fs::path& here) {
             // The process still stands in the removed folder. The new one has the same name but
             // is another folder, so its file must not be found.
             fs::remove_all(here);
             env.WriteFile(here / "Wlayer32U.dll", "x");
         },
         false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a parent of its own, cwd0, cwd1 and so on. What a case leaves in the
        // parent, such as a layer file or the folder moved, cannot reach the next one.
        const fs::path here = env.Root() / ("cwd" + std::to_string(n++)) / "here";
        fs::create_directories(here);
        fs::current_path(here);
        c.make(here);
        EXPECT_EQ(Settings().IsTecUnicode(), c.unicode);
        // Asked while the folder of the case is still current, as both sides depend on it.
        EXPECT_EQ(Settings().IsTecUnicode(), byPath());
        // Two cases leave the process in a removed folder, so it steps back to one that exists
        // before the next round.
        fs::current_path(env.Root());
    }
}

TEST_F(SettingsFolders, RedirectFlagComesFromTheSettingServer) {
    EXPECT_FALSE(Settings().IsRedirectedToDefaultMandator());
    W_V6Settings::ReleaseInstance();
    // Set while there is no instance, so the init below is the one that picks the flag up.
    WGetTaviSettingServer().SystemSettings().SetRedirectedToDefaultMandator(true);
    W_Error error;
    ASSERT_TRUE(W_V6Settings::InitInstance(error));
    EXPECT_TRUE(Settings().IsRedirectedToDefaultMandator());
    // Read once, at the setup.
    WGetTaviSettingServer().SystemSettings().SetRedirectedToDefaultMandator(false);
    EXPECT_TRUE(Settings().IsRedirectedToDefaultMandator());
}
