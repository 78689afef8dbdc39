#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "wrl/WContainers.h"
#include "wrl/WFile.h"
#include "wrl/WFileFaults.h"
#include "wrl/WObject.h"

namespace fs = std::filesystem;

namespace {

// A fresh scratch folder per test, removed afterwards.
class FilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "hx_files_XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        root_ = tmpl;
    }
    void TearDown() override {
        std::error_code ec;
        // Deleting entries needs write permission on the folder holding them. The error_code
        // overloads keep a failed cleanup from throwing out of TearDown.
        fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(root_, ec);
    }
    // On POSIX a backslash is an ordinary character to std::filesystem, so it passes through here
    // unchanged and it is left to the W_ classes to treat it as a separator.
    W_LStringW Path(const std::string& relative) const { return W_LStringW((root_ / relative).string()); }
    // Creates missing parent folders and replaces the contents of a file that already exists.
    void Write(const std::string& relative, const std::string& bytes) const {
        fs::create_directories((root_ / relative).parent_path());
        std::ofstream(root_ / relative, std::ios::binary) << bytes;
    }
    static std::string Read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static bool IsRoot() { return ::geteuid() == 0; }

    fs::path root_;
};

}  // namespace

TEST(FileNameText, MixedSeparatorsAreStoredAsSlash) {
    struct Case {
        const char* text;
        bool folder;
        const char* dir;
        const char* name;
        const char* ext;
        const char* whole;
    };
    const Case cases[] = {
        {"C:\\data\\sub/file.txt", false, "C:/data/sub/", "file", "txt", "C:/data/sub/file.txt"},
        {"/tmp//hx\\\\ang\\4711.err_U", false, "/tmp/hx/ang/", "4711", "err_U", "/tmp/hx/ang/4711.err_U"},
        {"/tmp/hx/ang/4711.err_U", false, "/tmp/hx/ang/", "4711", "err_U", "/tmp/hx/ang/4711.err_U"},
        {"//net\\share//x.txt", false, "/net/share/", "x", "txt", "/net/share/x.txt"},
        {"/tmp/hx/ang\\", true, "/tmp/hx/ang/", "", "", "/tmp/hx/ang/"},
        {"a.b.c", false, "", "a.b", "c", "a.b.c"},
        {"dir/.profile", false, "dir/", ".profile", "", "dir/.profile"},
        {"dir/noext", false, "dir/", "noext", "", "dir/noext"},
        {"\\tmp\\hx", true, "/tmp/hx/", "", "", "/tmp/hx/"},
        {"/tmp/hx/", true, "/tmp/hx/", "", "", "/tmp/hx/"},
        {"/tmp/hx", true, "/tmp/hx/", "", "", "/tmp/hx/"},
        {"hx//ang", true, "hx/ang/", "", "", "hx/ang/"},
        {"/", true, "/", "", "", "/"},
        {"", true, "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        W_FileName f(W_LStringW(c.text), c.folder);
        EXPECT_EQ(f.GetDir(), W_LStringW(c.dir));
        EXPECT_EQ(f.GetName(), W_LStringW(c.name));
        EXPECT_EQ(f.GetExtension(), W_LStringW(c.ext));
        EXPECT_EQ(f.GetFileName(), W_LStringW(c.whole));
        EXPECT_EQ(f.IsFolder(), c.folder || (c.name[0] == 0 && c.ext[0] == 0));
    }
}

TEST(FileNameText, DirWithoutSeparatorKeepsTheRoot) {
    EXPECT_EQ(W_FileName(W_LStringW("/tmp/hx\\"), true).GetDirWithoutSeparator(), W_LStringW("/tmp/hx"));
    // Dropping the slash here would turn the root into an empty text, which means no folder at
    // all.
    EXPECT_EQ(W_FileName(W_LStringW("/"), true).GetDirWithoutSeparator(), W_LStringW("/"));
    EXPECT_EQ(W_FileName(W_LStringW("file.txt"), false).GetDirWithoutSeparator(), W_LStringW(""));
}

TEST(FileNameText, ThreePartConstructorAndChanges) {
    W_FileName f(W_LStringW("\\log\\base\\logs"), W_LStringW("TimeLog"), W_LStringW("dat"));
    EXPECT_EQ(f.GetFileName(), W_LStringW("/log/base/logs/TimeLog.dat"));
    EXPECT_EQ(f.GetNameExt(), W_LStringW("TimeLog.dat"));

    f.ChangeExtension(W_LStringW(".jsh_u"));  // a leading dot is not doubled
    EXPECT_EQ(f.GetNameExt(), W_LStringW("TimeLog.jsh_u"));
    f.ChangeExtension(W_LStringW("vsb"));
    EXPECT_EQ(f.GetNameExt(), W_LStringW("TimeLog.vsb"));
    // An empty extension takes the dot away as well; the name does not end up as "TimeLog." with
    // nothing behind it.
    f.ChangeExtension(W_LStringW());
    EXPECT_EQ(f.GetNameExt(), W_LStringW("TimeLog"));

    f.ChangeName(W_LStringW("user"));
    // The joined text is /m/mandant\STD. ChangeDir turns the backslash and adds the closing slash,
    // which gives /m/mandant/STD/ in front of user.
    f.ChangeDir(W_LStringW("/m/mandant\\") + W_LStringW("STD"));  // no separator inserted before STD
    EXPECT_EQ(f.GetFileName(), W_LStringW("/m/mandant/STD/user"));

    // A folder text followed by a backslash subfolder, as the temporary calculation folder is built.
    W_FileName temp(W_LStringW("/t/hx"), true);
    W_FileName calc(W_LStringW("4711.err_U"), false);
    calc.ChangeDir(temp.GetDir() + W_LStringW("ang\\"));
    EXPECT_EQ(calc.GetFileName(), W_LStringW("/t/hx/ang/4711.err_U"));
}

TEST(FileNameText, MakeDirRelativeToDir) {
    struct Case {
        const char* file;
        const char* base;
        bool ok;
        const char* dir;
    };
    const Case cases[] = {
        {"/t/hx/ang/doc.ang", "/t/hx/", true, "ang/"},
        {"/t/hx/ang/doc.ang", "\\t\\hx", true, "ang/"},
        {"/t/hx/doc.ang", "/t/hx/", true, ""},
        {"/t/other/doc.ang", "/t/hx/", true, "../other/"},
        {"/t/doc.ang", "/t/hx/deep/", true, "../../"},
        {"rel/doc.ang", "/t/hx/", false, "rel/"},
        {"/t/doc.ang", "", false, "/t/"},
        {"/t/./hx//ang/doc.ang", "/t/hx/./", true, "ang/"},
        {"/t/hx/doc.ang", "/t/hx/../x/", false, "/t/hx/"},
        {"/t/hxy/doc.ang", "/t/hx/", true, "../hxy/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " against " + c.base);
        W_FileName f(W_LStringW(c.file), false);
        EXPECT_EQ(f.MakeDirRelativeToDir(W_LStringW(c.base)), c.ok);
        EXPECT_EQ(f.GetDir(), W_LStringW(c.dir));
        EXPECT_EQ(f.GetNameExt(), W_LStringW("doc.ang"));
    }
}

TEST_F(FilesTest, ExistsTellsFilesFromFolders) {
    Write("sub/file.txt", "x");
    EXPECT_TRUE(W_FileName(Path("sub"), true).Exists());
    EXPECT_FALSE(W_FileName(Path("sub"), false).Exists());  // a folder is not a file
    EXPECT_TRUE(W_FileName(Path("sub/file.txt"), false).Exists());
    EXPECT_FALSE(W_FileName(Path("sub/file.txt"), true).Exists());
    EXPECT_FALSE(W_FileName(Path("sub/missing.txt"), false).Exists());
    EXPECT_FALSE(W_FileName().Exists());
}

TEST_F(FilesTest, CurrentDirIsAFolderName) {
    W_FileName cwd = W_FileName::GetCurrentDir();
    EXPECT_TRUE(cwd.IsFolder());
    EXPECT_TRUE(cwd.GetDir().EndsWith(u"/"));
    // Compared without the closing slash because fs::current_path does not add one, and paths that
    // differ in it are not equal.
    EXPECT_EQ(fs::path(cwd.GetDirWithoutSeparator().ToUtf8()), fs::current_path());
}

TEST_F(FilesTest, CreateNestedFoldersAndDeleteWithContents) {
    W_FS_Session session;
    W_Error error;
    // The backslash counts as a separator, so this names three nested folders and not one called
    // a\b.
    W_Directory dir(W_FSPathName(Path("a\\b/c")), session);
    // The parent x is missing and the flag is false, so the call fails; with true, as below,
    // missing parents are created too.
    EXPECT_FALSE(W_Directory(W_FSPathName(Path("x/y")), session).CreateIfNotExist(false, error));
    EXPECT_TRUE(error.HasErrors());
    error.Clear();

    ASSERT_TRUE(dir.CreateIfNotExist(true, error)) << error.ToText().ToUtf8();
    EXPECT_TRUE(fs::is_directory(root_ / "a/b/c"));
    EXPECT_TRUE(dir.CreateIfNotExist(true, error));  // already there
    Write("a/b/c/f1.bin", "1");
    Write("a/b/f2.bin", "22");
    Write("a/f3.bin", "333");

    W_FileNameList files;
    ASSERT_TRUE(W_Directory(W_FSPathName(Path("a/b")), session).ListFiles(files, error));
    // Only files directly in a/b are listed: the subfolder c and the file f1.bin inside it are
    // left out.
    ASSERT_EQ(files.GetCount(), 1);
    EXPECT_EQ(files.GetAt(0).GetNameExt(), W_LStringW("f2.bin"));

    EXPECT_EQ(session.Delete(W_FSPathName(Path("a")), error), W_SUCCESS) << error.ToText().ToUtf8();
    EXPECT_FALSE(fs::exists(root_ / "a"));
    EXPECT_FALSE(error.HasErrors());

    EXPECT_EQ(session.Delete(W_FSPathName(Path("a")), error), W_FAIL);  // gone already
    EXPECT_TRUE(
        error.Contains(W_LStringW("cannot delete \"") + Path("a") + u"\": No such file or directory"));
}

TEST_F(FilesTest, CreateFailsWhereAFileStands) {
    Write("plain", "x");
    W_FS_Session session;
    W_Error error;
    EXPECT_FALSE(W_Directory(W_FSPathName(Path("plain/sub")), session).CreateIfNotExist(true, error));
    ASSERT_TRUE(error.HasErrors());
    // The report has to name the file that is in the way, not merely say that creation failed.
    EXPECT_NE(error.ToText().Find(Path("plain")), -1);
}

TEST_F(FilesTest, DeleteNeverFollowsSymbolicLinks) {
    Write("outside/keep.txt", "precious");
    Write("victim/inner/file.txt", "x");
    // One link sits deep in the tree and points to a folder, the other sits at the top and points
    // to a file. Deletion has to remove both as links; following the first would empty the outside
    // folder.
    fs::create_directory_symlink(root_ / "outside", root_ / "victim/inner/link_to_outside");
    fs::create_symlink(root_ / "outside/keep.txt", root_ / "victim/file_link");

    W_FS_Session session;
    W_Error error;
    EXPECT_EQ(session.Delete(W_FSPathName(Path("victim")), error), W_SUCCESS) << error.ToText().ToUtf8();
    EXPECT_FALSE(fs::exists(root_ / "victim"));
    EXPECT_EQ(Read(root_ / "outside/keep.txt"), "precious");

    // A link given as the path itself: the link goes, the folder it points to stays.
    fs::create_directory_symlink(root_ / "outside", root_ / "direct_link");
    // The trailing slash matters: POSIX resolves a link written that way to the folder behind it,
    // so the link itself can only be removed under the name without the slash.
    EXPECT_EQ(session.Delete(W_FSPathName(Path("direct_link/")), error), W_SUCCESS);
    EXPECT_FALSE(fs::is_symlink(root_ / "direct_link"));
    EXPECT_EQ(Read(root_ / "outside/keep.txt"), "precious");
}

TEST_F(FilesTest, DeleteFileRefusesFoldersAndRemovesLinksOnly) {
    Write("target.txt", "t");
    fs::create_symlink(root_ / "target.txt", root_ / "link.txt");
    fs::create_directory(root_ / "folder");
    W_FS_Session session;
    W_Error error;
    EXPECT_EQ(session.DeleteFileW(W_FSPathName(Path("link.txt")), error), W_SUCCESS);
    EXPECT_TRUE(fs::exists(root_ / "target.txt"));
    EXPECT_EQ(session.DeleteFileW(W_FSPathName(Path("folder")), error), W_FAIL);
    EXPECT_TRUE(fs::is_directory(root_ / "folder"));
    EXPECT_EQ(session.DeleteFileW(W_FSPathName(Path("missing")), error), W_FAIL);
    // Two entries for the folder and the missing file; the successful removal of the link added
    // none.
    EXPECT_EQ(error.GetCount(), 2);
}

TEST_F(FilesTest, BinaryFileWriteReadRoundTrip) {
    W_FileName name(Path("data.bin"), false);
    W_BinaryFile out;
    W_Error error;
    // 1026 is the same value as the 0x402 used with the text files. Here it creates the file, as
    // data.bin does not exist yet.
    ASSERT_EQ(out.Open(W_FSPathName(name), 1026, 3, error), W_SUCCESS) << error.ToText().ToUtf8();
    const char bytes[] = "0123456789";
    EXPECT_EQ(out.WriteData(bytes, 10, error), W_SUCCESS);
    EXPECT_EQ(out.Flush(error), W_SUCCESS);
    EXPECT_EQ(out.Sync(error), W_SUCCESS);
    out.Close();

    W_BinaryFile in;
    ASSERT_EQ(in.Open(W_FSPathName(name), 257, 0, error), W_SUCCESS);
    // Asking for the size must not move the position: the read that follows still begins at the
    // first byte.
    EXPECT_EQ(in.GetSize(), 10);
    char buf[10] = {};
    EXPECT_EQ(in.ReadDataExact(buf, 4, error), W_SUCCESS);
    EXPECT_EQ(std::string(buf, 4), "0123");
    // Four bytes are already consumed, so without the rewind only six would be left and the exact
    // read of ten would fail.
    EXPECT_EQ(in.ToBof(error), W_SUCCESS);
    EXPECT_EQ(in.ReadDataExact(buf, 10, error), W_SUCCESS);
    EXPECT_EQ(std::string(buf, 10), "0123456789");
    EXPECT_FALSE(error.HasErrors());

    // Opening for writing again empties the file.
    ASSERT_EQ(out.Open(W_FSPathName(name), 1026, 3, error), W_SUCCESS);
    out.Close();
    EXPECT_EQ(fs::file_size(root_ / "data.bin"), 0u);
}

TEST_F(FilesTest, BinaryFileReportsFailures) {
    W_Error error;
    W_BinaryFile file;
    // Missing file: the path and the system's reason are in the report.
    EXPECT_EQ(file.Open(W_FSPathName(Path("missing.bin")), 257, 0, error), W_FAIL);
    EXPECT_TRUE(error.Contains(W_LStringW("cannot open file \"") + Path("missing.bin") +
                               u"\": No such file or directory"));
    EXPECT_FALSE(file.IsOpen());
    // A file that is not open has size 0; the call has no error object to report through.
    EXPECT_EQ(file.GetSize(), 0);

    // Reading past the end: the exact read fails and says how short it was.
    Write("short.bin", "abc");
    error.Clear();
    ASSERT_EQ(file.Open(W_FSPathName(Path("short.bin")), 257, 0, error), W_SUCCESS);
    char buf[8];
    // The file holds three bytes and eight are asked for. An exact read counts a partial result as
    // a failure.
    EXPECT_EQ(file.ReadDataExact(buf, 8, error), W_FAIL);
    EXPECT_NE(error.ToText().Find(W_LStringW("short read (3 of 8 bytes)")), -1);
    file.Close();

    // Operations on a closed file fail instead of touching a stale descriptor.
    error.Clear();
    EXPECT_EQ(file.WriteData("x", 1, error), W_FAIL);
    EXPECT_EQ(file.ReadDataExact(buf, 1, error), W_FAIL);
    // One entry from the write and one from the read, so each refused call reports on its own.
    EXPECT_EQ(error.GetCount(), 2);

    // A file where a folder should be: the write open fails with the system's reason.
    error.Clear();
    EXPECT_EQ(file.Open(W_FSPathName(Path("short.bin/new.bin")), 1026, 3, error), W_FAIL);
    EXPECT_NE(error.ToText().Find(W_LStringW("Not a directory")), -1);

    // A folder cannot be opened as a file; a bad share flag is refused.
    error.Clear();
    EXPECT_EQ(file.Open(W_FSPathName(W_LStringW(root_.string())), 257, 0, error), W_FAIL);
    // The same file opened above with share value 0, so the refusal is due to the 7 alone.
    EXPECT_EQ(file.Open(W_FSPathName(Path("short.bin")), 257, 7, error), W_FAIL);
    EXPECT_EQ(error.GetCount(), 2);
}

TEST_F(FilesTest, WritingIntoAnUnwritableFolderFails) {
    if (IsRoot()) GTEST_SKIP() << "permissions do not bind root";
    fs::create_directory(root_ / "locked");
    // Without the write right, names in the folder can still be looked up but no new entry can be
    // made, which is what all three attempts below need.
    fs::permissions(root_ / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    W_Error error;
    W_BinaryFile file;
    EXPECT_EQ(file.Open(W_FSPathName(Path("locked/new.bin")), 1026, 3, error), W_FAIL);
    EXPECT_NE(error.ToText().Find(W_LStringW("Permission denied")), -1);
    W_TextFile text;
    EXPECT_EQ(text.Open(W_FSPathName(Path("locked/new.txt")), 0x402, 3, error), W_FAIL);
    W_FS_Session session;
    EXPECT_FALSE(W_Directory(W_FSPathName(Path("locked/sub")), session).CreateIfNotExist(true, error));
    // Given back here because TearDown adds rights to root_ only, not to the folders inside it.
    fs::permissions(root_ / "locked", fs::perms::owner_all);
}

TEST_F(FilesTest, TextFileWritesUtf8AndReadsLinesBack) {
    W_FSPathName path(Path("log.dat"));
    W_TextFile out;
    W_Error error;
    ASSERT_EQ(out.Open(path, 0x402, 3, error), W_SUCCESS);
    EXPECT_EQ(out.WriteLine(W_LStringW(u"Größe\tÄrger"), error), W_SUCCESS);
    // WriteString adds no line end, so this line stays open and the text appended further down
    // continues it: "no end" and " tail" are read back as one line.
    EXPECT_EQ(out.WriteString(W_LStringW("no end"), error), W_SUCCESS);
    out.Close();
    // The literal is split because a hex escape takes in every hex digit that follows: written in
    // one piece, the e after \x9F would become part of the number.
    EXPECT_EQ(Read(root_ / "log.dat"),
              "Gr\xC3\xB6\xC3\x9F"
              "e\t\xC3\x84rger\nno end");

    // 0x204 appends and creates when missing.
    ASSERT_EQ(out.Open(path, 0x204, 3, error), W_SUCCESS);
    EXPECT_EQ(out.WriteLine(W_LStringW(" tail"), error), W_SUCCESS);
    out.Close();
    ASSERT_EQ(out.Open(W_FSPathName(Path("fresh.dat")), 0x204, 3, error), W_SUCCESS);
    out.Close();
    EXPECT_TRUE(fs::exists(root_ / "fresh.dat"));

    W_TextFile in;
    ASSERT_EQ(in.Open(path, 257, 0, error), W_SUCCESS);
    W_LStringW line;
    ASSERT_EQ(in.ReadLine(line, error), W_SUCCESS);
    EXPECT_EQ(line, W_LStringW(u"Größe\tÄrger"));
    ASSERT_EQ(in.ReadLine(line, error), W_SUCCESS);
    EXPECT_EQ(line, W_LStringW("no end tail"));
    EXPECT_EQ(in.ReadLine(line, error), W_FAIL);  // end of file is no error
    EXPECT_FALSE(error.HasErrors());
}

// What ReadLine makes of a file's bytes: lines end at LF or CR LF, a byte-order mark at the start is no part
// of the first line, and a file of a mark alone holds no line, as an empty file.
TEST_F(FilesTest, TextFileReadsCrLfBomAndLongLines) {
    const std::string longLine(20000, 'x');
    const std::string bom = "\xEF\xBB\xBF";
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"empty", "", {}},
        {"a mark alone", bom, {}},
        {"a mark and a line end", bom + "\n", {""}},
        {"a mark and a line without end", bom + "x", {"x"}},
        {"a mark only at the start", bom + bom + "a\n" + bom, {bom + "a", bom}},
        {"a line end alone", "\n", {""}},
        {"CR LF, an empty line, a long line and a last one without end",
         bom + "one\r\n\r\n" + longLine + "\nlast",
         {"one", "", longLine, "last"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write("in.txt", c.bytes);
        W_TextFile in;
        W_Error error;
        ASSERT_EQ(in.Open(W_FSPathName(Path("in.txt")), 257, 0, error), W_SUCCESS);
        W_LStringW line;
        std::vector<std::string> lines;
        while (in.ReadLine(line, error) == W_SUCCESS)
            lines.push_back(line.ToUtf8());
        EXPECT_EQ(lines, c.lines);
        EXPECT_FALSE(error.HasErrors());
    }

    Write("in.txt", bom + "one\r\n\r\n" + longLine + "\nlast");
    W_TextFile in;
    W_Error error;
    W_LStringW line;
    ASSERT_EQ(in.Open(W_FSPathName(Path("in.txt")), 257, 0, error), W_SUCCESS);
    while (in.ReadLine(line, error) == W_SUCCESS) {
    }
    // Rewinding or opening another file drops what was read ahead.
    ASSERT_EQ(in.ToBof(error), W_SUCCESS);
    ASSERT_EQ(in.ReadLine(line, error), W_SUCCESS);
    EXPECT_EQ(line, W_LStringW("one"));
    Write("other.txt", "other\n");
    ASSERT_EQ(in.Open(W_FSPathName(Path("other.txt")), 257, 0, error), W_SUCCESS);
    ASSERT_EQ(in.ReadLine(line, error), W_SUCCESS);
    EXPECT_EQ(line, W_LStringW("other"));
    EXPECT_EQ(in.ReadLine(line, error), W_FAIL);
}

// A write on a text file open for reading and writing lands where the reading stands: right behind the
// lines read, as it would without the read-ahead; at the end once everything was read; at the end always
// when the file appends.
TEST_F(FilesTest, TextFileWritesWhereTheReadingStands) {
    const std::string many = std::string(10000, 'a') + "\n" + std::string(10000, 'b') + "\n";
    struct Case {
        const char* name;
        std::string bytes;
        int mode;
        int linesRead;
        std::string after;
    };
    const Case cases[] = {
        {"nothing read", "one\ntwo\n", 0x103, 0, "Xne\ntwo\n"},
        {"one line read", "one\ntwo\nthree\n", 0x103, 1, "one\nXwo\nthree\n"},
        {"after a mark and a line", "\xEF\xBB\xBFone\ntwo\n", 0x103, 1, "\xEF\xBB\xBFone\nXwo\n"},
        {"everything read", "one\ntwo\n", 0x103, 3, "one\ntwo\nX"},
        {"a line read beyond a refill", many, 0x103, 1,
         std::string(10000, 'a') + "\nX" + std::string(9999, 'b') + "\n"},
        {"appending", "one\ntwo\n", W_File::modeRead | W_File::modeAppend | W_File::modeOpenExisting, 1,
         "one\ntwo\nX"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write("rw.txt", c.bytes);
        W_TextFile file;
        W_Error error;
        ASSERT_EQ(file.Open(W_FSPathName(Path("rw.txt")), c.mode, 0, error), W_SUCCESS);
        W_LStringW line;
        for (int i = 0; i < c.linesRead; ++i)
            file.ReadLine(line, error);
        ASSERT_EQ(file.WriteString(W_LStringW("X"), error), W_SUCCESS);
        ASSERT_EQ(file.Close(error), W_SUCCESS);
        EXPECT_EQ(Read(root_ / "rw.txt"), c.after);
        EXPECT_FALSE(error.HasErrors()) << error.ToText().ToUtf8();
    }
}

// Lines that end just before, at and just after the read-ahead's refills, with CR LF ends among them, come
// back whole, however the search for a line end is resumed across refills.
TEST_F(FilesTest, TextFileLinesAcrossRefillBoundaries) {
    // Measured in blocks of 8192 bytes: the first two lines take 8191 + 8193 = 16384 bytes, so the
    // second line's CR LF ends exactly with a block. The third brings the total to 24577, which
    // puts its LF alone at the start of the next block.
    const size_t lengths[] = {8190, 8191, 8192, 8193, 1, 0, 3 * 8192 + 7, 16383, 5};
    std::string bytes;
    std::vector<std::string> expected;
    for (size_t i = 0; i < std::size(lengths); ++i) {
        // Each line has its own letter, so a piece that lands in the wrong line shows up in the
        // comparison even where the lengths agree.
        expected.push_back(std::string(lengths[i], static_cast<char>('a' + i)));
        // Lines with an odd index end in CR LF, the others in LF; the expected text holds neither.
        bytes += expected.back() + (i % 2 ? "\r\n" : "\n");
    }
    Write("long.txt", bytes);
    W_TextFile in;
    W_Error error;
    ASSERT_EQ(in.Open(W_FSPathName(Path("long.txt")), 257, 0, error), W_SUCCESS);
    std::vector<std::string> lines;
    W_LStringW line;
    while (in.ReadLine(line, error) == W_SUCCESS)
        lines.push_back(line.ToUtf8());
    EXPECT_EQ(lines, expected);
    EXPECT_FALSE(error.HasErrors());
}

namespace {
// Makes its own recording handler the active one for as long as it lives, then disarms the gate
// and puts the previous handler back. The handler member must stay declared first, because the
// initializer of before already hands out its address and members are initialized in order of
// declaration.
struct FaultScope {
    W_RecordingErrorHandler handler;
    IErrorHandler* before = WSetActiveErrorHandler(&handler);
    ~FaultScope() {
        W_FileFaults::Disarm();
        // If the previous handler turns out to be this very object, null is set instead, so that
        // no pointer to the dying handler stays active.
        WSetActiveErrorHandler(before == &handler ? nullptr : before);
    }
};
// Number and text must match in the same entry, and the text must begin with the message: Find has
// to return 0, not just any position.
bool HoldsWriteFailure(const W_Error& error, int errnum) {
    for (const W_ErrorEntry& entry : error.Entries())
        if (entry.number == errnum && entry.text.Find(W_LStringW("cannot write file")) == 0) return true;
    return false;
}
}  // namespace

// Many lines reach the file in one write call, when the buffer is handed over; until then the file's size
// and position already count them.
TEST_F(FilesTest, TextFileWritesThroughABuffer) {
    // Declared before the file object and therefore destroyed after it, so an error raised while
    // the file is being destroyed still finds this handler active.
    FaultScope scope;
    W_FSPathName path(Path("buffered.txt"));
    W_TextFile out;
    W_Error error;
    ASSERT_EQ(out.Open(path, 0x402, 0, error), W_SUCCESS);
    W_FileFaults::FailAt(INT_MAX, EIO, W_FileFaults::kWrite);  // counts writes, fails none
    std::string expected;
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(out.WriteLine(W_LStringW("line ") + MakeString(i), error), W_SUCCESS);
        expected += "line " + std::to_string(i) + "\n";
    }
    // The 1000 lines come to 8890 bytes (10 of 7, 90 of 8 and 900 of 9), and all of them are still
    // held in memory. The check relies on the buffer taking that much without a write.
    EXPECT_EQ(W_FileFaults::Counted(), 0);
    EXPECT_EQ(fs::file_size(root_ / "buffered.txt"), 0u);
    EXPECT_EQ(out.GetSize(), static_cast<int64_t>(expected.size()));
    EXPECT_EQ(out.GetPosition(), static_cast<int64_t>(expected.size()));
    ASSERT_EQ(out.Flush(error), W_SUCCESS);
    EXPECT_EQ(W_FileFaults::Counted(), 1);
    EXPECT_EQ(Read(root_ / "buffered.txt"), expected);
    ASSERT_EQ(out.Close(error), W_SUCCESS);
    EXPECT_EQ(W_FileFaults::Counted(), 1) << "nothing left to write";
    EXPECT_FALSE(error.HasErrors());

    // Appending: the held bytes go at the end, and size and position say so before they are written.
    ASSERT_EQ(out.Open(path, 0x204, 0, error), W_SUCCESS);
    ASSERT_EQ(out.WriteLine(W_LStringW("tail"), error), W_SUCCESS);
    // The 5 is "tail" plus its line end.
    EXPECT_EQ(out.GetSize(), static_cast<int64_t>(expected.size() + 5));
    EXPECT_EQ(out.GetPosition(), static_cast<int64_t>(expected.size() + 5));
    out.Close();
    EXPECT_EQ(Read(root_ / "buffered.txt"), expected + "tail\n");

    // Moving the position writes what is held first, at the old place.
    ASSERT_EQ(out.Open(path, 0x403, 0, error), W_SUCCESS);
    ASSERT_EQ(out.WriteString(W_LStringW("first"), error), W_SUCCESS);
    ASSERT_EQ(out.ToBof(error), W_SUCCESS);
    W_LStringW line;
    ASSERT_EQ(out.ReadLine(line, error), W_SUCCESS);
    EXPECT_EQ(line, W_LStringW("first"));
    EXPECT_FALSE(scope.handler.HasErrors());
}

// However the held bytes are handed over, a failure to write them is reported by that call, or, where the
// call has no error object, to the active error handler; the held bytes are then gone and reported once.
TEST_F(FilesTest, TextFileReportsAFailedHandOver) {
    // The first six ways pass an error object to the call that hands the bytes over. The last
    // three have none for the old file, so their failure goes to the active handler.
    enum class Via { Flush, Sync, Seek, Close, FullBuffer, ReadLine, CloseWithoutError, Destructor, Reopen };
    for (Via via : {Via::Flush, Via::Sync, Via::Seek, Via::Close, Via::FullBuffer, Via::ReadLine,
                    Via::CloseWithoutError, Via::Destructor, Via::Reopen}) {
        SCOPED_TRACE(static_cast<int>(via));
        FaultScope scope;
        W_Error error;
        {
            // The inner block ends the file's life before the checks, so the destructor case has
            // already happened by then, while the handler in scope is still there to be asked.
            W_TextFile out;
            ASSERT_EQ(out.Open(W_FSPathName(Path("full.txt")), 0x403, 0, error), W_SUCCESS);
            ASSERT_EQ(out.WriteLine(W_LStringW("held"), error), W_SUCCESS);
            // Armed only after the line is in the buffer, so the first write to be counted is the
            // one that hands it over.
            W_FileFaults::FailAt(1, ENOSPC, W_FileFaults::kWrite);
            W_LStringW line;
            switch (via) {
                case Via::Flush:
                    EXPECT_EQ(out.Flush(error), W_FAIL);
                    break;
                case Via::Sync:
                    EXPECT_EQ(out.Sync(error), W_FAIL);
                    break;
                case Via::Seek:
                    EXPECT_EQ(out.ToBof(error), W_FAIL);
                    break;
                case Via::Close:
                    EXPECT_EQ(out.Close(error), W_FAIL);
                    EXPECT_FALSE(out.IsOpen());
                    break;
                case Via::FullBuffer:
                    // The 100000 characters do not fit in the buffer, which forces a write in the
                    // middle of WriteLine.
                    EXPECT_EQ(out.WriteLine(W_LStringW(std::string(100000, 'x')), error), W_FAIL);
                    break;
                case Via::ReadLine:
                    // Held bytes must reach the file before it is read, otherwise the reader would
                    // miss them; so a read can fail with a write error.
                    EXPECT_EQ(out.ReadLine(line, error), W_FAIL);
                    break;
                case Via::CloseWithoutError:
                    out.Close();
                    break;
                case Via::Destructor:
                    break;
                case Via::Reopen:
                    // Opening the new file succeeds although the old one lost its bytes. That loss
                    // does not belong to this call's result, so error stays empty and the handler
                    // gets the report.
                    EXPECT_EQ(out.Open(W_FSPathName(Path("other.txt")), 0x402, 0, error), W_SUCCESS);
                    break;
            }
            // Left out for the destructor case, because this Close would hand over the bytes
            // itself and nothing would be left for the destructor to do.
            if (via != Via::Destructor) {
                W_Error later;
                EXPECT_EQ(out.Close(later), W_SUCCESS) << "reported once";
            }
        }
        const bool toHandler = via == Via::CloseWithoutError || via == Via::Destructor || via == Via::Reopen;
        if (toHandler) {
            ASSERT_EQ(scope.handler.Errors().size(), 1u);
            EXPECT_TRUE(HoldsWriteFailure(scope.handler.Errors()[0], ENOSPC));
            EXPECT_FALSE(error.HasErrors());
        } else {
            EXPECT_TRUE(HoldsWriteFailure(error, ENOSPC)) << error.ToText().ToUtf8();
            EXPECT_FALSE(scope.handler.HasErrors());
        }
        // The gate fails one write only, so a second attempt would have succeeded and left text in
        // the file. An empty file shows that the held bytes were dropped and not tried again.
        EXPECT_EQ(Read(root_ / "full.txt"), "");
    }
}

TEST_F(FilesTest, ReplaceFileAtomically) {
    Write("doc.ang", "old");
    Write("doc.ang.tmp", "new");
    W_Error error;
    EXPECT_EQ(W_ReplaceFileAtomically(W_FileName(Path("doc.ang.tmp")), W_FileName(Path("doc.ang")), error),
              W_SUCCESS);
    EXPECT_EQ(Read(root_ / "doc.ang"), "new");
    EXPECT_FALSE(fs::exists(root_ / "doc.ang.tmp"));
    // The source is missing, so the rename cannot happen and the target keeps what the first
    // replacement gave it.
    EXPECT_EQ(W_ReplaceFileAtomically(W_FileName(Path("gone.tmp")), W_FileName(Path("doc.ang")), error),
              W_FAIL);
    EXPECT_EQ(Read(root_ / "doc.ang"), "new");
    EXPECT_TRUE(error.HasErrors());
}

TEST_F(FilesTest, WriteFileAtomicallyKeepsTheOldFileOnFailure) {
    Write("doc.ang", "old");
    W_Error error;
    W_FileName doc(Path("doc.ang"));
    ASSERT_EQ(W_WriteFileAtomically(doc, "new bytes", 9, error), W_SUCCESS) << error.ToText().ToUtf8();
    EXPECT_EQ(Read(root_ / "doc.ang"), "new bytes");

    // The target is a folder: the rename fails, the folder stays and no temporary file is left.
    fs::create_directory(root_ / "folder.ang");
    Write("folder.ang/keep", "k");
    // A plain file cannot be renamed over a folder, so the failure comes late, when the temporary
    // file already exists and has to be removed again.
    EXPECT_EQ(W_WriteFileAtomically(W_FileName(Path("folder.ang")), "x", 1, error), W_FAIL);
    EXPECT_TRUE(error.HasErrors());
    EXPECT_EQ(Read(root_ / "folder.ang/keep"), "k");
    auto entries = std::distance(fs::directory_iterator(root_), fs::directory_iterator());
    EXPECT_EQ(entries, 2);  // doc.ang and folder.ang only

    // A folder that does not exist: nothing is written anywhere.
    EXPECT_EQ(W_WriteFileAtomically(W_FileName(Path("missing/doc.ang")), "x", 1, error), W_FAIL);
}

// Each durable replace writes through a temporary name of its own beside the target ("<name>.tmp" and 12
// hex digits); a child process takes other names than its parent goes on to take. A failed rename names
// both files.
TEST_F(FilesTest, WriteFileAtomicallyTakesATemporaryNameOfItsOwnEachTime) {
    const W_FileName doc(Path("doc.ang"));
    // The temporary file as it stands when its bytes are about to be written.
    auto temporaryOfNextWrite = [&](const char* bytes) {
        std::string name;
        W_FileFaults::CallBefore(
            1,
            [&] {
                for (const fs::directory_entry& e : fs::directory_iterator(root_))
                    if (e.path().filename() != "doc.ang") name = e.path().filename().string();
            },
            W_FileFaults::kWrite);
        W_Error error;
        EXPECT_EQ(W_WriteFileAtomically(doc, bytes, std::strlen(bytes), error), W_SUCCESS)
            << error.ToText().ToUtf8();
        EXPECT_EQ(Read(root_ / "doc.ang"), bytes);
        return name;
    };
    std::vector<std::string> names;
    for (const char* bytes : {"one", "two", "three"}) {
        names.push_back(temporaryOfNextWrite(bytes));
        EXPECT_EQ(names.back().size(), std::string("doc.ang.tmp").size() + 12) << names.back();
        EXPECT_EQ(names.back().rfind("doc.ang.tmp", 0), 0u) << names.back();
        EXPECT_EQ(names.back().find_first_not_of("0123456789abcdef", 11), std::string::npos) << names.back();
    }
    EXPECT_NE(names[0], names[1]);
    EXPECT_NE(names[1], names[2]);
    EXPECT_NE(names[0], names[2]);

    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const std::string name = temporaryOfNextWrite("child");
        const bool sent = ::write(pipeEnds[1], name.data(), name.size()) == static_cast<ssize_t>(name.size());
        ::_exit(sent ? 0 : 1);
    }
    ::close(pipeEnds[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    char got[64] = {};
    const ssize_t length = ::read(pipeEnds[0], got, sizeof got);
    ::close(pipeEnds[0]);
    const std::string childName(got, length > 0 ? static_cast<size_t>(length) : 0);
    EXPECT_EQ(childName.size(), names[0].size());
    EXPECT_NE(childName, temporaryOfNextWrite("parent")) << "the child took the name its parent takes next";

    fs::create_directory(root_ / "folder.ang");
    W_Error error;
    EXPECT_EQ(W_WriteFileAtomically(W_FileName(Path("folder.ang")), "x", 1, error), W_FAIL);
    const std::string text = error.ToText().ToUtf8();
    const std::string folder = (root_ / "folder.ang").string();
    EXPECT_NE(text.find("cannot rename \"" + folder + ".tmp"), std::string::npos) << text;
    EXPECT_NE(text.find(" -> " + folder + "\""), std::string::npos) << text;
}

// An open folder emptied again starts from its first entry: what came into it since the first emptying
// goes too, and the kept sub-folder is emptied again.
TEST_F(FilesTest, OpenFolderEmptiedAgainRemovesWhatCameSince) {
    Write("temp/a", "a");
    Write("temp/sub/b", "b");
    Write("temp/ang/c", "c");
    W_OpenFolder folder;
    W_Error error;
    ASSERT_EQ(folder.Open(W_FSPathName(Path("temp")), error), W_SUCCESS) << error.ToText().ToUtf8();
    auto entries = [&](const std::string& relative) {
        std::vector<std::string> names;
        for (const fs::directory_entry& e : fs::directory_iterator(root_ / relative))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(folder.Empty({W_LStringW("ang")}, error), W_SUCCESS) << error.ToText().ToUtf8();
        EXPECT_EQ(entries("temp"), std::vector<std::string>{"ang"});
        EXPECT_TRUE(entries("temp/ang").empty());
        Write("temp/x" + std::to_string(round), "x");
        Write("temp/ang/y", "y");
        Write("temp/deep/z", "z");
    }
}

// A removal or a folder open that fails anywhere in an emptying walk is reported with the path of what
// failed: that entry is still there afterwards.
TEST_F(FilesTest, OpenFolderEmptyingNamesWhatCouldNotGo) {
    for (const unsigned op : {W_FileFaults::kRemove, W_FileFaults::kOpen}) {
        for (int k = 1;; ++k) {
            SCOPED_TRACE(testing::Message() << "operation kind " << op << ", number " << k);
            fs::remove_all(root_ / "temp");
            Write("temp/a", "a");
            Write("temp/d1/b", "b");
            Write("temp/d1/d2/c", "c");
            Write("temp/ang/d3/e", "e");
            W_OpenFolder folder;
            W_Error error;
            ASSERT_EQ(folder.Open(W_FSPathName(Path("temp")), error), W_SUCCESS);
            W_FileFaults::FailAt(k, EACCES, op);
            folder.Empty({W_LStringW("ang")}, error);
            if (W_FileFaults::Pending()) {
                W_FileFaults::Disarm();
                EXPECT_GT(k, 3);
                break;
            }
            const std::string text = error.ToText().ToUtf8();
            const size_t open = text.find('"');
            const size_t close = open == std::string::npos ? open : text.find('"', open + 1);
            ASSERT_NE(close, std::string::npos) << text;
            const fs::path named = text.substr(open + 1, close - open - 1);
            EXPECT_EQ(named.string().rfind((root_ / "temp/").string(), 0), 0u) << text;
            EXPECT_TRUE(fs::exists(fs::symlink_status(named))) << text;
            EXPECT_NE(text.find(op == W_FileFaults::kOpen ? "cannot open folder" : "cannot delete"),
                      std::string::npos)
                << text;
        }
    }
}

// The gathered form writes its ranges in order as one file, in as few write calls as the system takes
// (IOV_MAX ranges per call, empty ranges skipped), and an empty list writes an empty file.
TEST_F(FilesTest, WriteFileAtomicallyFromRangesWritesThemInOrder) {
    FaultScope scope;
    struct Case {
        const char* name;
        size_t ranges;
        size_t emptyEvery;  // every n-th range is empty (0: none)
        int writes;         // write calls expected
    };
    const Case cases[] = {
        {"none", 0, 0, 0},
        {"one", 1, 0, 1},
        {"all empty", 50, 1, 0},
        {"some empty", 100, 3, 1},
        {"exactly IOV_MAX", IOV_MAX, 0, 1},
        {"beyond IOV_MAX", IOV_MAX + 1, 0, 2},
        {"beyond twice IOV_MAX, empties among them", 3 * IOV_MAX, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write("doc.ang", "old");
        std::vector<std::string> pieces;
        std::vector<W_ByteRange> ranges;
        std::string expected;
        for (size_t i = 0; i < c.ranges; ++i) {
            bool empty = c.emptyEvery != 0 && i % c.emptyEvery == 0;
            pieces.push_back(empty ? std::string() : std::to_string(i) + std::string(i % 7, 'x') + ";");
        }
        for (const std::string& p : pieces) {
            ranges.push_back({p.data(), p.size()});
            expected += p;
        }
        W_Error error;
        W_FileFaults::FailAt(INT_MAX, EIO, W_FileFaults::kWrite);  // counts writes, fails none
        ASSERT_EQ(W_WriteFileAtomically(W_FileName(Path("doc.ang")), ranges.empty() ? nullptr : ranges.data(),
                                        ranges.size(), error),
                  W_SUCCESS)
            << error.ToText().ToUtf8();
        EXPECT_EQ(W_FileFaults::Counted(), c.writes);
        W_FileFaults::Disarm();
        EXPECT_EQ(Read(root_ / "doc.ang"), expected);
        EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 1);
    }
}

// A failed write of any chunk of ranges, and a write the file-size limit cuts short, leave the old file as
// it was, no temporary file, and a report naming the write.
TEST_F(FilesTest, WriteFileAtomicallyFromRangesKeepsTheOldFileOnFailure) {
    std::vector<std::string> pieces(3 * IOV_MAX, std::string(10, 'n'));
    std::vector<W_ByteRange> ranges;
    for (const std::string& p : pieces)
        ranges.push_back({p.data(), p.size()});
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        FaultScope scope;
        Write("doc.ang", "old");
        W_Error error;
        W_FileFaults::FailAt(k, ENOSPC, W_FileFaults::kWrite);
        EXPECT_EQ(W_WriteFileAtomically(W_FileName(Path("doc.ang")), ranges.data(), ranges.size(), error),
                  W_FAIL);
        EXPECT_FALSE(W_FileFaults::Pending());
        EXPECT_TRUE(HoldsWriteFailure(error, ENOSPC)) << error.ToText().ToUtf8();
        EXPECT_EQ(Read(root_ / "doc.ang"), "old");
        EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 1);
    }

    // The limit lets the first call write part of its chunk; the call that goes on from there fails.
    Write("doc.ang", "old");
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{5000, 5000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        W_FileFaults::FailAt(INT_MAX, EIO, W_FileFaults::kWrite);
        W_Error error;
        bool failed =
            W_WriteFileAtomically(W_FileName(Path("doc.ang")), ranges.data(), ranges.size(), error) == W_FAIL;
        bool reported = HoldsWriteFailure(error, EFBIG);
        ::_exit(failed && reported && W_FileFaults::Counted() == 2 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "not failed, not reported, or not continued after the short write";
    EXPECT_EQ(Read(root_ / "doc.ang"), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 1);
}

namespace {
// Reads an id from four little-endian bytes and a tag from the fifth. Fewer than five bytes give
// no record; further bytes, such as the sixth one that Records writes, are ignored.
struct Rec {
    uint32_t id = 0;
    char tag = 0;
    static std::optional<Rec> FromBytes(std::span<const uint8_t> bytes) {
        if (bytes.size() < 5) return std::nullopt;
        return Rec{W_LE::U32(bytes.data()), static_cast<char>(bytes[4])};
    }
};
// Builds six-byte records with ids from 1000 and tags from 'a'. The first is E8 03 00 00 61 00,
// since 1000 is 0x3E8. The partial tail adds three bytes, half a record.
std::string Records(int count, bool partialTail) {
    std::string s;
    for (int i = 0; i < count; ++i) {
        uint8_t b[6];
        uint32_t id = static_cast<uint32_t>(1000 + i);
        for (int k = 0; k < 4; ++k)
            b[k] = static_cast<uint8_t>(id >> (8 * k));
        b[4] = static_cast<uint8_t>('a' + i);
        b[5] = 0;
        s.append(reinterpret_cast<char*>(b), 6);
    }
    if (partialTail) s += "xyz";
    return s;
}
}  // namespace

TEST_F(FilesTest, RandomRecordsAreBoundsChecked) {
    // Three records and the tail make 21 bytes, so dividing by 6 gives 3 records with 3 bytes
    // over.
    Write("recs.bin", Records(3, true));
    // Both ways of reading must give the same answers, whether the file is loaded at once or each
    // record is fetched when asked for.
    for (bool whole : {true, false}) {
        SCOPED_TRACE(whole ? "whole file" : "on request");
        W_TypedRandomFileReader<Rec> reader(6);
        W_Error error;
        ASSERT_TRUE(reader.Read(Path("recs.bin"), error, whole));
        EXPECT_EQ(reader.GetRecordCount(), 3);
        EXPECT_TRUE(reader.HasPartialRecord());
        for (int i = 0; i < 3; ++i) {
            std::optional<Rec> r = reader.GetTypedRecord(i);
            ASSERT_TRUE(r);
            EXPECT_EQ(r->id, 1000u + static_cast<uint32_t>(i));
            EXPECT_EQ(r->tag, 'a' + i);
        }
        // An index outside the range gives an empty span, so callers have to test for that before
        // they use the bytes.
        EXPECT_TRUE(reader.GetRecord(-1).empty());
        EXPECT_TRUE(reader.GetRecord(3).empty());  // the partial tail is no record
        EXPECT_FALSE(reader.GetTypedRecord(3));
        EXPECT_FALSE(error.HasErrors());
    }
}

TEST_F(FilesTest, RandomReaderFailures) {
    W_RandomFileReader reader(608);
    W_Error error;
    EXPECT_FALSE(reader.Read(Path("missing.err"), error, true));
    EXPECT_TRUE(error.HasErrors());
    EXPECT_EQ(reader.GetRecordCount(), 0);
    EXPECT_TRUE(reader.GetRecord(0).empty());

    Write("empty.err", "");
    // An empty file is a valid one with no records, unlike the missing file above, for which Read
    // returns false.
    EXPECT_TRUE(reader.Read(Path("empty.err"), error, true));
    EXPECT_EQ(reader.GetRecordCount(), 0);

    // A file that shrinks after it was opened: the record read on request fails, it does not read junk.
    Write("recs.bin", Records(2, false));
    W_RandomFileReader lazy(6);
    ASSERT_TRUE(lazy.Read(Path("recs.bin"), error, false));
    // The file shrinks from 12 bytes to 8. Record 1 covers bytes 6 to 11, of which only two are
    // left, so it must fail as a whole.
    fs::resize_file(root_ / "recs.bin", 8);
    error.Clear();
    EXPECT_TRUE(lazy.GetRecord(1, error).empty());
    EXPECT_TRUE(error.HasErrors());

    W_RandomFileReader zero(0);
    // The file exists, so the refusal is due to the record size: no count of records can be worked
    // out with a size of zero.
    EXPECT_FALSE(zero.Read(Path("recs.bin"), error, true));
}

// Memory the heap refuses for the records fails the read with a report naming the file; the reader holds
// nothing from before, keeps no file open, and reads again once memory is there.
TEST_F(FilesTest, RandomReaderWithoutMemoryFailsClosedAndEmpty) {
    auto openFiles = [] {
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{});
    };
    Write("one.bin", Records(1, false));
    Write("recs.bin", Records(3, true));
    for (bool whole : {true, false}) {
        SCOPED_TRACE(whole ? "whole file" : "on request");
        W_RandomFileReader reader(6);
        W_Error error;
        // A whole file that fits in what the reader holds takes no new memory: start from a smaller one.
        ASSERT_TRUE(reader.Read(Path(whole ? "one.bin" : "recs.bin"), error, whole));
        reader.Close();
        const auto before = openFiles();
        W_RandomFileReader fresh(6);
        W_RandomFileReader& refused = whole ? reader : fresh;

        W_Heap::FailNextAllocations(1);
        const bool read = refused.Read(Path("recs.bin"), error, whole);
        W_Heap::FailNextAllocations(0);
        EXPECT_FALSE(read);
        ASSERT_EQ(error.GetCount(), 1);
        const std::string text = error.GetEntry(0).text.ToUtf8();
        EXPECT_NE(text.find("no memory for"), std::string::npos) << text;
        EXPECT_NE(text.find((root_ / "recs.bin").string()), std::string::npos) << text;
        EXPECT_EQ(refused.GetRecordCount(), 0);
        EXPECT_FALSE(refused.HasPartialRecord());
        EXPECT_TRUE(refused.GetRecord(0).empty());
        EXPECT_EQ(openFiles(), before);

        error.Clear();
        ASSERT_TRUE(refused.Read(Path("recs.bin"), error, whole));
        EXPECT_EQ(refused.GetRecordCount(), 3);
        EXPECT_EQ(refused.GetRecord(2)[4], 'c');
    }
}

namespace {

std::string Pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

// Reads of the system while `body` runs.
template <class Body>
int SystemReads(Body&& body) {
    W_FileFaults::FailAt(INT_MAX, EIO, W_FileFaults::kRead);
    body();
    const int reads = W_FileFaults::Counted();
    W_FileFaults::Disarm();
    return reads;
}

}  // namespace

// A file read whole after its size was asked costs the system one read; a head read, a move back to the
// start and the whole read get every byte, and the position follows each step.
TEST_F(FilesTest, BinaryFileReadWholeOrAfterItsHeadGetsEveryByte) {
    for (size_t size : {size_t{1}, size_t{8}, size_t{2587}, size_t{65537}, size_t{300001}}) {
        SCOPED_TRACE(size);
        const std::string bytes = Pattern(size);
        Write("doc.bin", bytes);
        W_BinaryFile file;
        W_Error error;
        ASSERT_EQ(file.Open(W_FSPathName(Path("doc.bin")), 257, 0, error), W_SUCCESS);
        ASSERT_EQ(file.GetSize(), static_cast<int64_t>(size));
        std::string whole(size, '\0');
        size_t got = 0;
        EXPECT_EQ(SystemReads([&] { ASSERT_EQ(file.ReadData(whole.data(), size, got, error), W_SUCCESS); }),
                  1);
        EXPECT_EQ(got, size);
        EXPECT_TRUE(whole == bytes);

        std::string head(std::min<size_t>(8, size), '\0');
        std::fill(whole.begin(), whole.end(), '\0');
        ASSERT_EQ(file.ToBof(error), W_SUCCESS);
        ASSERT_EQ(file.ReadDataExact(head.data(), head.size(), error), W_SUCCESS);
        EXPECT_EQ(file.GetPosition(), static_cast<int64_t>(head.size()));
        ASSERT_EQ(file.ToBof(error), W_SUCCESS);
        EXPECT_EQ(file.GetPosition(), 0);
        ASSERT_EQ(file.ReadDataExact(whole.data(), whole.size(), error), W_SUCCESS);
        EXPECT_EQ(head, bytes.substr(0, head.size()));
        EXPECT_TRUE(whole == bytes);
        EXPECT_EQ(file.GetPosition(), static_cast<int64_t>(size));
        char more = 0;
        EXPECT_EQ(file.ReadData(&more, 1, got, error), W_SUCCESS);
        EXPECT_EQ(got, 0u);
        EXPECT_FALSE(error.HasErrors()) << error.ToText().ToUtf8();
    }
}

// Moves forward, back, to where the file stands already, to its end and beyond all read what the file holds
// there.
TEST_F(FilesTest, BinaryFileReadsWhereItWasMoved) {
    const size_t size = 200000;
    const std::string bytes = Pattern(size);
    Write("moves.bin", bytes);
    W_BinaryFile file;
    W_Error error;
    ASSERT_EQ(file.Open(W_FSPathName(Path("moves.bin")), 257, 0, error), W_SUCCESS);
    auto readAt = [&](int64_t offset, size_t count) {
        std::string out(count, '\0');
        size_t got = 0;
        EXPECT_EQ(file.Seek(offset, error), W_SUCCESS);
        EXPECT_EQ(file.ReadData(out.data(), count, got, error), W_SUCCESS);
        out.resize(got);
        EXPECT_EQ(file.GetPosition(), offset + static_cast<int64_t>(got));
        return out;
    };
    const struct {
        int64_t offset;
        size_t count;
    } reads[] = {{0, 4},
                 {5000, 10},
                 {65530, 12},
                 {65536, 3},
                 {0, size},
                 {10, 4},
                 {70000, 100},
                 {65000, 20},
                 {static_cast<int64_t>(size) - 2, 10},
                 {static_cast<int64_t>(size) + 50, 4},
                 {3, 1}};
    for (const auto& r : reads) {
        SCOPED_TRACE(r.offset);
        const size_t from = std::min(static_cast<size_t>(r.offset), size);
        EXPECT_TRUE(readAt(r.offset, r.count) == bytes.substr(from, std::min(r.count, size - from)));
    }
    EXPECT_FALSE(error.HasErrors()) << error.ToText().ToUtf8();
}

// The size is the one the open saw until the file is read; what the file gained meanwhile is read all the
// same, and the size is asked afresh from the first read on.
TEST_F(FilesTest, BinaryFileSizeIsTheOpensUntilTheFirstRead) {
    Write("grows.bin", "0123456789");
    W_BinaryFile file;
    W_Error error;
    ASSERT_EQ(file.Open(W_FSPathName(Path("grows.bin")), 257, 0, error), W_SUCCESS);
    std::ofstream(root_ / "grows.bin", std::ios::binary | std::ios::app) << "abcde";
    EXPECT_EQ(file.GetSize(), 10);
    char buf[15] = {};
    ASSERT_EQ(file.ReadDataExact(buf, 2, error), W_SUCCESS);
    EXPECT_EQ(file.GetSize(), 15);
    ASSERT_EQ(file.ReadDataExact(buf + 2, 13, error), W_SUCCESS);
    EXPECT_EQ(std::string(buf, 15), "0123456789abcde");
}

// A failed read is reported, reads nothing and moves nothing: the next read asks the system again.
TEST_F(FilesTest, BinaryFileFailedReadIsReportedAndMovesNothing) {
    Write("fails.bin", "0123456789");
    W_BinaryFile file;
    W_Error error;
    ASSERT_EQ(file.Open(W_FSPathName(Path("fails.bin")), 257, 0, error), W_SUCCESS);
    char buf[10] = {};
    size_t got = 0;
    W_FileFaults::FailAt(1, EIO, W_FileFaults::kRead);
    EXPECT_EQ(file.ReadData(buf, 4, got, error), W_FAIL);
    W_FileFaults::Disarm();
    EXPECT_EQ(got, 0u);
    EXPECT_TRUE(
        error.Contains(W_LStringW("cannot read file \"") + Path("fails.bin") + u"\": Input/output error"));
    EXPECT_EQ(file.GetPosition(), 0);
    error.Clear();
    ASSERT_EQ(file.ReadDataExact(buf, 4, error), W_SUCCESS);
    EXPECT_EQ(std::string(buf, 4), "0123");
    ASSERT_EQ(file.ReadDataExact(buf, 6, error), W_SUCCESS);
    EXPECT_EQ(std::string(buf, 6), "456789");
}

// A write after a read lands where the reading stands.
TEST_F(FilesTest, BinaryFileWritesWhereTheReadingStands) {
    Write("rw.bin", "0123456789");
    W_BinaryFile file;
    W_Error error;
    ASSERT_EQ(file.Open(W_FSPathName(Path("rw.bin")),
                        W_File::modeRead | W_File::modeWrite | W_File::modeOpenExisting, 0, error),
              W_SUCCESS);
    char buf[4] = {};
    ASSERT_EQ(file.ReadDataExact(buf, 4, error), W_SUCCESS);
    ASSERT_EQ(file.WriteData("XY", 2, error), W_SUCCESS);
    EXPECT_EQ(file.GetPosition(), 6);
    ASSERT_EQ(file.ReadDataExact(buf, 2, error), W_SUCCESS);
    EXPECT_EQ(std::string(buf, 2), "67");
    file.Close();
    EXPECT_EQ(Read(root_ / "rw.bin"), "0123XY6789");
}

// The position is known after the moves that bypass a plain read or write: a text file's write after its
// reading went back over what it had read ahead, and a write to a file opened to append went to its end.
TEST_F(FilesTest, FilesKnowTheirPositionAfterWritesThatMoveIt) {
    Write("lines.txt", "one\ntwo\nthree\n");
    W_TextFile text;
    W_Error error;
    ASSERT_EQ(text.Open(W_FSPathName(Path("lines.txt")), 0x103, 0, error), W_SUCCESS);
    W_LStringW line;
    ASSERT_EQ(text.ReadLine(line, error), W_SUCCESS);
    ASSERT_EQ(text.WriteString(W_LStringW("X"), error), W_SUCCESS);
    EXPECT_EQ(text.GetPosition(), 5);
    ASSERT_EQ(text.Seek(0, error), W_SUCCESS);
    ASSERT_EQ(text.ReadLine(line, error), W_SUCCESS);
    EXPECT_EQ(line, W_LStringW("one"));
    ASSERT_EQ(text.Close(error), W_SUCCESS);
    EXPECT_EQ(Read(root_ / "lines.txt"), "one\nXwo\nthree\n");

    Write("log.bin", "0123456789");
    W_BinaryFile log;
    ASSERT_EQ(log.Open(W_FSPathName(Path("log.bin")),
                       W_File::modeWrite | W_File::modeAppend | W_File::modeOpenAlways, 0, error),
              W_SUCCESS);
    ASSERT_EQ(log.Seek(0, error), W_SUCCESS);
    ASSERT_EQ(log.WriteData("abc", 3, error), W_SUCCESS);
    EXPECT_EQ(log.GetPosition(), 13);
    EXPECT_EQ(log.GetSize(), 13);
    ASSERT_EQ(log.Seek(13, error), W_SUCCESS);
    ASSERT_EQ(log.WriteData("d", 1, error), W_SUCCESS);
    log.Close();
    EXPECT_EQ(Read(root_ / "log.bin"), "0123456789abcd");
    EXPECT_FALSE(error.HasErrors()) << error.ToText().ToUtf8();
}
