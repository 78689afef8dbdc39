// Files the library writes, with another local process acting at the worst moment: a link planted at the
// name the library is about to open must never carry the bytes outside, and what the library creates is
// for the user alone.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "wrl/WFile.h"
#include "wrl/WFileFaults.h"

namespace fs = std::filesystem;

namespace {

// A scratch root with the module's folder "module" and a folder "outside" whose file must never change.
class FileLinksTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "hx_links_XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        root_ = tmpl;
        fs::create_directory(root_ / "module");
        fs::create_directory(root_ / "outside");
        Put(Outside(), "outside bytes");
    }
    void TearDown() override {
        W_FileFaults::Disarm();
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    fs::path Module(const std::string& name) const { return root_ / "module" / name; }
    fs::path Outside() const { return root_ / "outside" / "precious.txt"; }
    static W_LStringW Text(const fs::path& p) { return W_LStringW(p.string()); }
    static void Put(const fs::path& p, const std::string& bytes) {
        std::ofstream(p, std::ios::binary) << bytes;
    }
    static std::string Read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static unsigned Mode(const fs::path& p) {
        struct stat st;
        return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    }
    void ExpectOutsideUnchanged() const {
        EXPECT_EQ(Read(Outside()), "outside bytes");
        EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "outside"), fs::directory_iterator()), 1);
    }

    fs::path root_;
};

// The atomic write's temporary name was "<name>.tmp<pid>", opened through whatever stood there. A link put
// at that name just before the open neither takes the bytes nor becomes the document.
TEST_F(FileLinksTest, AtomicWriteIgnoresALinkPlantedAtAPredictableTemporaryName) {
    const fs::path doc = Module("pos.ang");
    Put(doc, "old");
    const fs::path planted = Module("pos.ang.tmp" + std::to_string(::getpid()));
    W_FileFaults::CallBefore(
        1, [&] { fs::create_symlink(Outside(), planted); }, W_FileFaults::kOpen);
    W_Error error;
    ASSERT_EQ(W_WriteFileAtomically(W_FileName(Text(doc)), "new bytes", 9, error), W_SUCCESS)
        << error.ToText().ToUtf8();
    EXPECT_FALSE(W_FileFaults::Pending());
    ExpectOutsideUnchanged();
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(doc))) << "the document became a link";
    EXPECT_EQ(Read(doc), "new bytes");
    EXPECT_EQ(Mode(doc), 0600u);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(planted))) << "the other process's link is its own";
}

// A temporary name that is taken when the file is made is not used: the write takes another one. One that
// cannot be made for another reason fails the write and leaves the old file.
TEST_F(FileLinksTest, AtomicWriteTakesAnotherTemporaryNameWhenOneIsTaken) {
    const fs::path doc = Module("pos.ang");
    Put(doc, "old");
    W_FileFaults::FailAt(1, EEXIST, W_FileFaults::kOpen);
    W_Error error;
    ASSERT_EQ(W_WriteFileAtomically(W_FileName(Text(doc)), "new", 3, error), W_SUCCESS)
        << error.ToText().ToUtf8();
    EXPECT_FALSE(W_FileFaults::Pending());
    EXPECT_EQ(Read(doc), "new");
    EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "module"), fs::directory_iterator()), 1);

    W_FileFaults::FailAt(1, ELOOP, W_FileFaults::kOpen);
    EXPECT_EQ(W_WriteFileAtomically(W_FileName(Text(doc)), "newer", 5, error), W_FAIL);
    EXPECT_TRUE(error.ToText().Find(W_LStringW("cannot open file")) >= 0) << error.ToText().ToUtf8();
    EXPECT_EQ(Read(doc), "new");
}

// Every open that may create its file or appends to it refuses a link at the file's name, planted just
// before the open; reading an existing file through a link stays possible. What an open creates is 0600.
TEST_F(FileLinksTest, OpensThatCreateOrAppendNeverFollowALinkAtTheFileName) {
    struct Case {
        const char* name;
        int mode;
        bool refusesLink;
    };
    const Case cases[] = {
        {"create or truncate (whole files, change files)", W_File::modeWrite | W_File::modeCreateAlways,
         true},
        {"append, created when missing (time log)", W_File::modeAppend | W_File::modeOpenAlways, true},
        {"append to an existing file", W_File::modeAppend | W_File::modeOpenExisting, true},
        {"read and write, created when missing",
         W_File::modeRead | W_File::modeWrite | W_File::modeOpenAlways, true},
        {"read an existing file", W_File::modeRead | W_File::modeOpenExisting, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = Module("TimeLog.dat");
        fs::remove(file);
        W_FileFaults::CallBefore(
            1, [&] { fs::create_symlink(Outside(), file); }, W_FileFaults::kOpen);
        W_TextFile out;
        W_Error error;
        const bool opened =
            out.Open(W_FSPathName(Text(file)), c.mode, W_File::shareReadWrite, error) == W_SUCCESS;
        EXPECT_FALSE(W_FileFaults::Pending());
        if (opened && (c.mode & (W_File::modeWrite | W_File::modeAppend))) {
            out.WriteLine(W_LStringW("written"), error);
        }
        out.Close();
        EXPECT_EQ(opened, !c.refusesLink) << error.ToText().ToUtf8();
        if (c.refusesLink) {
            EXPECT_TRUE(error.ToText().Find(W_LStringW("cannot open file")) >= 0) << error.ToText().ToUtf8();
        }
        ExpectOutsideUnchanged();

        fs::remove(file);
        if (c.mode & (W_File::modeOpenAlways | W_File::modeCreateAlways)) {
            ASSERT_EQ(out.Open(W_FSPathName(Text(file)), c.mode, W_File::shareReadWrite, error), W_SUCCESS);
            out.Close();
            EXPECT_EQ(Mode(file), 0600u);
        }
    }
}

// Folders the module makes, parents included, are for the user alone.
TEST_F(FileLinksTest, FoldersTheModuleMakesAreForTheUserAlone) {
    W_FS_Session session;
    W_Error error;
    ASSERT_TRUE(W_Directory(W_FSPathName(Text(Module("temp/hx/ang"))), session).CreateIfNotExist(true, error))
        << error.ToText().ToUtf8();
    for (const char* made : {"temp", "temp/hx", "temp/hx/ang"})
        EXPECT_EQ(Mode(Module(made)), 0700u) << made;
}

// Deleting a folder: a sub-folder swapped for a link to the outside just before the first file in it is
// removed is not followed (the walk stays in the folder it opened), and a folder path ending in "." or ".."
// is refused, since it names a folder through another one.
TEST_F(FileLinksTest, DeleteNeverFollowsASubfolderSwappedForALinkDuringTheWalk) {
    fs::create_directories(Module("tree/sub"));
    Put(Module("tree/sub/precious.txt"), "own");
    W_FileFaults::CallBefore(
        1,
        [&] {
            fs::rename(Module("tree/sub"), Module("moved"));
            fs::create_directory_symlink(root_ / "outside", Module("tree/sub"));
        },
        W_FileFaults::kRemove);
    W_FS_Session session;
    W_Error error;
    session.Delete(W_FSPathName(Text(Module("tree"))), error);
    EXPECT_FALSE(W_FileFaults::Pending());
    ExpectOutsideUnchanged();

    fs::create_directory_symlink(root_ / "outside", Module("link"));
    for (const char* spelling : {"link/.", "link/..", "link/./"}) {
        W_Error refused;
        EXPECT_EQ(session.Delete(W_FSPathName(Text(Module(spelling))), refused), W_FAIL) << spelling;
        EXPECT_TRUE(refused.ToText().Find(W_LStringW("refusing")) >= 0) << refused.ToText().ToUtf8();
        ExpectOutsideUnchanged();
    }
}

// Nesting far deeper than the walk keeps descriptors for is emptied whole; a folder high above moved away
// while the walk is below it stops the walk with a report instead of going on where ".." now leads.
TEST_F(FileLinksTest, DeepFoldersAreEmptiedAndAFolderMovedAwayStopsTheWalk) {
    fs::path deep = Module("tree");
    for (int i = 0; i < 120; ++i)
        deep /= "d" + std::to_string(i);
    fs::create_directories(deep);
    Put(deep / "bottom.txt", "b");
    Put(Module("tree/d0/side.txt"), "s");
    W_FS_Session session;
    W_Error error;
    ASSERT_EQ(session.Delete(W_FSPathName(Text(Module("tree"))), error), W_SUCCESS)
        << error.ToText().ToUtf8();
    EXPECT_FALSE(fs::exists(Module("tree")));

    fs::create_directories(deep);
    Put(deep / "bottom.txt", "b");
    W_FileFaults::CallBefore(
        1, [&] { fs::rename(Module("tree/d0/d1/d2"), root_ / "outside" / "moved"); }, W_FileFaults::kRemove);
    EXPECT_EQ(session.Delete(W_FSPathName(Text(Module("tree"))), error), W_FAIL);
    EXPECT_FALSE(W_FileFaults::Pending());
    EXPECT_TRUE(error.ToText().Find(W_LStringW("folder moved away while it was being emptied")) >= 0)
        << error.ToText().ToUtf8();
    EXPECT_EQ(Read(Outside()), "outside bytes");
    EXPECT_TRUE(fs::is_directory(root_ / "outside" / "moved")) << "the walk went on above the moved folder";
}

}  // namespace
