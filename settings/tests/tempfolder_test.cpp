// Emptying the temporary folder while another local process acts at the worst moment: nothing outside the
// module's folders changes, and the module puts nothing into a folder that is not its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "settings/W6erSettings.h"
#include "testing/SettingsFixture.h"
#include "waf/WSettings.h"
#include "wrl/WFileFaults.h"

namespace fs = std::filesystem;
using hxtest::Environment;

namespace {

// The environment with a folder "outside" holding a file that must never change, and the settings made
// with the temporary path the test chooses.
class TempFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        env.WriteFile(Outside() / "precious.txt", "outside bytes");
        env.WriteFile(env.MandantDir() / "STD" / "prices.dat_u", "prices");
    }
    void TearDown() override {
        W_FileFaults::Disarm();
        W_V6Settings::ReleaseInstance();
        if (home_) {
            ::setenv("HOME", home_->c_str(), 1);
        }
    }
    fs::path Outside() const { return env.Root() / "outside"; }
    bool MakeSettings(const fs::path& tempPath) {
        WGetSettings().SystemSettings().SetSetting(W_SystemSettingRole::TempPath,
                                                   Environment::Text(tempPath));
        W_Error error;
        return W_V6Settings::InitInstance(error);
    }
    void SetHome(const fs::path& home) {
        const char* was = std::getenv("HOME");
        home_ = was ? was : "";
        ::setenv("HOME", home.c_str(), 1);
    }
    void ExpectOutsideUnchanged() const {
        EXPECT_EQ(Environment::ReadFile(Outside() / "precious.txt"), "outside bytes");
        EXPECT_EQ(std::distance(fs::directory_iterator(Outside()), fs::directory_iterator()), 1)
            << "something was made outside";
        EXPECT_EQ(Environment::ReadFile(env.MandantDir() / "STD" / "prices.dat_u"), "prices");
    }
    // Is the folder that `held` keeps open still the one at `p` (not removed and made again)? Holding it
    // open keeps its inode number from being given to a new folder.
    static bool SameFolder(int held, const fs::path& p) {
        struct stat was, now;
        return ::fstat(held, &was) == 0 && was.st_nlink > 0 && ::lstat(p.c_str(), &now) == 0 &&
               was.st_ino == now.st_ino && was.st_dev == now.st_dev;
    }

    Environment env;
    std::optional<std::string> home_;
};

// The folder and "ang" are emptied in place: the same folders afterwards, with nothing in them, however
// deep the nesting was.
TEST_F(TempFolderTest, EmptiesTheFolderAndAngInPlace) {
    ASSERT_TRUE(MakeSettings(env.TempDir()));
    env.WriteFile(env.TempDir() / "old.txt", "x");
    env.WriteFile(env.TempDir() / "ang" / "4711.ang", "y");
    env.WriteFile(env.TempDir() / "ang" / "sub" / "z", "z");
    fs::path deep = env.TempDir() / "deep";
    for (int i = 0; i < 100; ++i)
        deep /= "d";
    env.WriteFile(deep / "bottom.txt", "b");
    fs::create_symlink(Outside(), env.TempDir() / "ang" / "link");
    const int folder = ::open(env.TempDir().c_str(), O_RDONLY | O_DIRECTORY);
    const int ang = ::open((env.TempDir() / "ang").c_str(), O_RDONLY | O_DIRECTORY);

    ASSERT_TRUE(W_V6Settings::Instance().InitTempPath());
    EXPECT_FALSE(env.Handler().HasErrors()) << env.Handler().Errors()[0].ToText().ToUtf8();
    EXPECT_TRUE(SameFolder(folder, env.TempDir()));
    EXPECT_TRUE(SameFolder(ang, env.TempDir() / "ang"));
    ::close(folder);
    ::close(ang);
    EXPECT_EQ(std::distance(fs::directory_iterator(env.TempDir()), fs::directory_iterator()), 1);
    EXPECT_TRUE(fs::is_empty(env.TempDir() / "ang"));
    ExpectOutsideUnchanged();

    // "ang" replaced by a file or a link is made again as a folder.
    fs::remove(env.TempDir() / "ang");
    fs::create_symlink(Outside(), env.TempDir() / "ang");
    ASSERT_TRUE(W_V6Settings::Instance().InitTempPath());
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(env.TempDir() / "ang")));
    ExpectOutsideUnchanged();
}

// A sub-folder swapped for a link to the outside folder just before its first file is removed: the walk
// goes on in the folder it opened, not through the link.
TEST_F(TempFolderTest, ASubfolderSwappedForALinkDuringTheWalkIsNotFollowed) {
    ASSERT_TRUE(MakeSettings(env.TempDir()));
    fs::remove(env.TempDir() / "ang");
    env.WriteFile(env.TempDir() / "sub" / "precious.txt", "own");
    W_FileFaults::CallBefore(
        1,
        [&] {
            fs::rename(env.TempDir() / "sub", env.Root() / "moved");
            fs::create_directory_symlink(Outside(), env.TempDir() / "sub");
        },
        W_FileFaults::kRemove);
    W_V6Settings::Instance().InitTempPath();
    EXPECT_FALSE(W_FileFaults::Pending());
    ExpectOutsideUnchanged();
}

// A parent of the temporary folder swapped for a link just before the folder is opened makes the path
// reach the mandant folder, which holds the STD folder: what is opened is checked, so it is not emptied.
TEST_F(TempFolderTest, AParentSwappedForALinkCannotLeadTheEmptyingToAGuardedFolder) {
    fs::create_directories(env.Root() / "t" / "mandant");
    ASSERT_TRUE(MakeSettings(env.Root() / "t" / "mandant"));
    W_FileFaults::CallBefore(
        1,
        [&] {
            fs::rename(env.Root() / "t", env.Root() / "t.real");
            fs::create_directory_symlink(env.Root(), env.Root() / "t");
        },
        W_FileFaults::kOpen);
    W_V6Settings::Instance().InitTempPath();
    EXPECT_FALSE(W_FileFaults::Pending());
    ExpectOutsideUnchanged();
    EXPECT_TRUE(env.Handler().Contains(u"W_V6Settings::InitTempPath - temporary folder not emptied"));
}

// Paths that reach another folder through "." or ".." or a link, and folders that are not the user's
// alone: refused with a report, nothing emptied, nothing of the module made there, both when the settings
// are set up on such a path and when the path turns into one afterwards.
TEST_F(TempFolderTest, FoldersNotTheModulesOwnAreRefusedAndGetNothing) {
    struct Case {
        const char* name;
        std::string tempPath;  // below the scratch root
        void (*prepare)(const fs::path& root, const fs::path& outside);
        bool swappable;  // whether a sound folder at the path can later be swapped for this one
    };
    const Case cases[] = {
        {"link/.", "temp/link/.",
         [](const fs::path& root, const fs::path& outside) {
             fs::create_directories(root / "temp");
             fs::create_directory_symlink(outside, root / "temp" / "link");
         },
         false},
        {"dir/link/..", "temp/dir/link/..",
         [](const fs::path& root, const fs::path& outside) {
             fs::create_directories(root / "temp" / "dir");
             fs::create_directory_symlink(outside / "inner", root / "temp" / "dir" / "link");
             fs::create_directories(outside / "inner");
         },
         false},
        {"a link", "templink",
         [](const fs::path& root, const fs::path& outside) {
             fs::create_directory_symlink(outside, root / "templink");
         },
         true},
        {"writable by others", "shared",
         [](const fs::path& root, const fs::path&) {
             fs::create_directories(root / "shared");
             fs::permissions(root / "shared", fs::perms::all);
         },
         true},
        {"writable by the group", "group",
         [](const fs::path& root, const fs::path&) {
             fs::create_directories(root / "group");
             fs::permissions(root / "group", fs::perms::owner_all | fs::perms::group_all);
         },
         true},
        {"another user's", "foreign",
         [](const fs::path& root, const fs::path&) {
             fs::create_directories(root / "foreign");
             ASSERT_EQ(::chown((root / "foreign").c_str(), 4242, 4242), 0);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name) == "another user's" && ::geteuid() != 0) continue;  // needs chown
        for (const bool afterSetup : {false, true}) {
            SCOPED_TRACE(afterSetup ? "turned so after the set-up" : "so at the set-up");
            if (afterSetup && !c.swappable) continue;
            Environment local;
            fs::create_directories(local.Root() / "outside" / "inner");
            local.WriteFile(local.Root() / "outside" / "precious.txt", "outside bytes");
            const fs::path temp = local.Root() / c.tempPath;
            WGetSettings().SystemSettings().SetSetting(W_SystemSettingRole::TempPath,
                                                       Environment::Text(temp));
            W_Error error;
            if (afterSetup) {
                // A sound folder at the path for the set-up, moved away and replaced afterwards.
                fs::create_directories(temp);
                ASSERT_TRUE(W_V6Settings::InitInstance(error));
                fs::rename(temp, local.Root() / "was");
            }
            c.prepare(local.Root(), local.Root() / "outside");
            // Files of the other process in the folder, which stay where they are.
            const fs::path theirs = local.WriteFile(fs::weakly_canonical(temp) / "theirs.txt", "theirs");
            local.Handler().Clear();

            if (afterSetup) {
                EXPECT_FALSE(W_V6Settings::Instance().InitTempPath());
                EXPECT_TRUE(
                    local.Handler().Contains(u"W_V6Settings::InitTempPath - temporary folder refused"));
            } else {
                EXPECT_FALSE(W_V6Settings::InitInstance(error));
                EXPECT_TRUE(local.Handler().Contains(u"W_V6Settings::Setup - temporary folder refused"));
            }
            EXPECT_EQ(Environment::ReadFile(theirs), "theirs");
            EXPECT_FALSE(fs::exists(fs::weakly_canonical(temp) / "ang"))
                << "the module's folder was made there";
            EXPECT_EQ(Environment::ReadFile(local.Root() / "outside" / "precious.txt"), "outside bytes");
            EXPECT_FALSE(fs::exists(local.Root() / "outside" / "ang"));
            EXPECT_FALSE(fs::exists(local.Root() / "outside" / "inner" / "ang"));
            W_V6Settings::ReleaseInstance();
        }
    }
}

// A temporary folder that holds the home folder is not emptied (only the home folder itself was refused).
TEST_F(TempFolderTest, AFolderHoldingTheHomeFolderIsNotEmptied) {
    ASSERT_TRUE(MakeSettings(env.TempDir()));
    const fs::path home = env.WriteFile(env.TempDir() / "users" / "me" / ".profile", "mine").parent_path();
    SetHome(home);
    EXPECT_TRUE(W_V6Settings::Instance().InitTempPath());
    EXPECT_EQ(Environment::ReadFile(home / ".profile"), "mine");
    EXPECT_TRUE(env.Handler().Contains(u"W_V6Settings::InitTempPath - temporary folder not emptied"));
    EXPECT_TRUE(fs::is_directory(env.TempDir() / "ang"));
}

// The guarded folders are found again when the home folder changes: a home folder moved into the temporary
// folder after the first emptying is not emptied with it.
TEST_F(TempFolderTest, GuardedFoldersFollowAChangedHomeFolder) {
    ASSERT_TRUE(MakeSettings(env.TempDir()));
    ASSERT_TRUE(W_V6Settings::Instance().InitTempPath());
    const fs::path home = env.WriteFile(env.TempDir() / "users" / "me" / ".profile", "mine").parent_path();
    SetHome(home);
    env.Handler().Clear();
    EXPECT_TRUE(W_V6Settings::Instance().InitTempPath());
    EXPECT_EQ(Environment::ReadFile(home / ".profile"), "mine");
    EXPECT_TRUE(env.Handler().Contains(u"W_V6Settings::InitTempPath - temporary folder not emptied"));
}

// The guarded folders are found again when a folder setting changes: a mandator folder moved into the
// temporary folder after the first emptying is not emptied with it.
TEST_F(TempFolderTest, GuardedFoldersFollowAChangedFolderSetting) {
    ASSERT_TRUE(MakeSettings(env.TempDir()));
    ASSERT_TRUE(W_V6Settings::Instance().InitTempPath());
    const fs::path mandator = env.TempDir() / "m" / "mandator";
    env.WriteFile(mandator / "USERTEMP" / "data.bin", "precious");
    WGetSettings().SystemSettings().SetSetting(W_SystemSettingRole::MandatorPath,
                                               Environment::Text(mandator));
    env.Handler().Clear();
    EXPECT_TRUE(W_V6Settings::Instance().InitTempPath());
    EXPECT_EQ(Environment::ReadFile(mandator / "USERTEMP" / "data.bin"), "precious");
    EXPECT_TRUE(env.Handler().HasErrors());
}

// Failures while emptying are reported and leave the folders in place; the answer stays true.
TEST_F(TempFolderTest, AFailedRemovalIsReportedAndTheRestStillGoes) {
    ASSERT_TRUE(MakeSettings(env.TempDir()));
    env.WriteFile(env.TempDir() / "a.txt", "a");
    env.WriteFile(env.TempDir() / "ang" / "b.txt", "b");
    W_FileFaults::FailAt(1, EIO, W_FileFaults::kRemove);
    EXPECT_TRUE(W_V6Settings::Instance().InitTempPath());
    EXPECT_FALSE(W_FileFaults::Pending());
    EXPECT_TRUE(env.Handler().Contains(u"W_V6Settings::InitTempPath - temporary folder not emptied"));
    int left = 0;
    for (const auto& e : fs::recursive_directory_iterator(env.TempDir()))
        left += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(left, 1);
    EXPECT_TRUE(fs::is_directory(env.TempDir() / "ang"));

    // "ang" that cannot be made again gives false with the folder's details.
    fs::remove_all(env.TempDir() / "ang");
    env.Handler().Clear();
    W_FileFaults::FailAt(1, EACCES, W_FileFaults::kCreateFolder);
    EXPECT_FALSE(W_V6Settings::Instance().InitTempPath());
    EXPECT_TRUE(env.Handler().Contains(u"failed to setup directory"));
}

}  // namespace
