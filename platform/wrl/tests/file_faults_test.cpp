/*
 * Checks how the file layer behaves when single operations fail or the process dies between them.
 * W_FileFaults is the gate for this: a test arms it for the k-th operation, optionally of one
 * kind, runs a file call, then asks whether the point was reached. One table test covers single
 * operations, and two loops walk the atomic write through each of its steps, once with reported
 * failures and once with a child process that stops dead. The gate is reached through static
 * calls, so tests share its state and must leave it disarmed.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "wrl/WContainers.h"
#include "wrl/WFile.h"
#include "wrl/WFileFaults.h"

namespace fs = std::filesystem;

namespace {

class FileFaultsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "hx_faults_XXXXXX").string();
        // mkdtemp replaces the XXXXXX inside the buffer it is given, so it needs the writable
        // string, which afterwards holds the real folder name.
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        root_ = tmpl;
    }
    void TearDown() override {
        // Disarming comes first and is done even after a failed assertion; a point still pending
        // would otherwise carry over into the next test.
        W_FileFaults::Disarm();
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    static std::string Read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void Put(const fs::path& p, const std::string& bytes) {
        std::ofstream(p, std::ios::binary) << bytes;
    }
    // Names in the folder other than `keep`.
    std::vector<std::string> Others(const std::string& keep) const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(root_))
            if (e.path().filename() != keep) names.push_back(e.path().filename().string());
        return names;
    }

    fs::path root_;
};

// One operation of each kind, run with the gate failing its first operation of that kind.
struct OpCase {
    const char* name;
    unsigned op;
    // Returns true only if the whole operation succeeded. Each function is run several times on
    // the same root, so it has to set up again whatever an earlier run used up.
    bool (*run)(const fs::path& root, W_Error& error);
};

bool OpenMissingOk(const fs::path& root, W_Error& error) {
    W_BinaryFile f;
    return f.Open(W_FSPathName(W_LStringW((root / "a").string())),
                  W_File::modeWrite | W_File::modeCreateAlways, W_File::shareNone, error) == W_SUCCESS;
}
bool WriteOk(const fs::path& root, W_Error& error) {
    W_BinaryFile f;
    if (f.Open(W_FSPathName(W_LStringW((root / "a").string())), W_File::modeWrite | W_File::modeCreateAlways,
               W_File::shareNone, error) != W_SUCCESS)
        return false;
    // With the gate armed for writes, the open above is not counted, so a false result comes from
    // this call.
    return f.WriteData("abc", 3, error) == W_SUCCESS;
}
bool ReadOk(const fs::path& root, W_Error& error) {
    std::ofstream(root / "r", std::ios::binary) << "xyz";
    W_BinaryFile f;
    if (f.Open(W_FSPathName(W_LStringW((root / "r").string())), W_File::modeRead | W_File::modeOpenExisting,
               W_File::shareRead, error) != W_SUCCESS)
        return false;
    char buf[3];
    return f.ReadDataExact(buf, 3, error) == W_SUCCESS;
}
bool SyncOk(const fs::path& root, W_Error& error) {
    W_BinaryFile f;
    if (f.Open(W_FSPathName(W_LStringW((root / "a").string())), W_File::modeWrite | W_File::modeCreateAlways,
               W_File::shareNone, error) != W_SUCCESS)
        return false;
    return f.Sync(error) == W_SUCCESS;
}
bool RenameOk(const fs::path& root, W_Error& error) {
    // A successful rename uses up its source, so the file is made anew for each run. The standard
    // stream keeps this preparation outside the W_ classes being tested.
    std::ofstream(root / "from", std::ios::binary) << "1";
    return W_ReplaceFileAtomically(W_FileName(W_LStringW((root / "from").string())),
                                   W_FileName(W_LStringW((root / "to").string())), error) == W_SUCCESS;
}
bool RemoveOk(const fs::path& root, W_Error& error) {
    std::ofstream(root / "gone", std::ios::binary) << "1";
    W_FS_Session s;
    return s.DeleteFileW(W_FSPathName(W_LStringW((root / "gone").string())), error) == W_SUCCESS;
}
bool RemoveTreeOk(const fs::path& root, W_Error& error) {
    fs::create_directories(root / "tree" / "sub");
    W_FS_Session s;
    return s.Delete(W_FSPathName(W_LStringW((root / "tree").string())), error) == W_SUCCESS;
}
bool CreateFolderOk(const fs::path& root, W_Error& error) {
    // Without this the second run would find x/y already there and have no folder to create.
    fs::remove_all(root / "x");
    W_FS_Session s;
    W_Directory d(W_FSPathName(W_LStringW((root / "x" / "y").string())), s);
    return d.CreateIfNotExist(true, error);
}
bool ListOk(const fs::path& root, W_Error& error) {
    W_FS_Session s;
    W_Directory d(W_FSPathName(W_LStringW(root.string())), s);
    W_FileNameList files;
    return d.ListFiles(files, error);
}

}  // namespace

TEST_F(FileFaultsTest, EachKindOfOperationFailsWhenItsTurnComesAndReportsTheChosenError) {
    const OpCase cases[] = {
        {"open", W_FileFaults::kOpen, OpenMissingOk},
        {"write", W_FileFaults::kWrite, WriteOk},
        {"read", W_FileFaults::kRead, ReadOk},
        {"sync", W_FileFaults::kSync, SyncOk},
        {"rename", W_FileFaults::kRename, RenameOk},
        {"remove", W_FileFaults::kRemove, RemoveOk},
        {"remove tree", W_FileFaults::kRemove, RemoveTreeOk},
        {"create folder", W_FileFaults::kCreateFolder, CreateFolderOk},
        {"list folder", W_FileFaults::kOpen, ListOk},
    };
    for (const OpCase& c : cases) {
        SCOPED_TRACE(c.name);
        W_Error clean;
        // The run without a fault shows that the operation works in this folder, so the failure
        // that follows can be put down to the gate.
        ASSERT_TRUE(c.run(root_, clean)) << "unfailed run";
        W_FileFaults::FailAt(1, ENOSPC, c.op);
        W_Error error;
        EXPECT_FALSE(c.run(root_, error));
        EXPECT_FALSE(W_FileFaults::Pending()) << "the failure point was not reached";
        ASSERT_FALSE(error.IsEmpty());
        // Find gives -1 when the text is absent. Taking the wording from strerror keeps the check
        // independent of how the platform phrases the error.
        EXPECT_NE(error.ToText().Find(W_LStringW(std::strerror(ENOSPC))), -1) << error.ToText().ToUtf8();
        // The gate disarmed itself: the same operation succeeds again.
        W_Error again;
        EXPECT_TRUE(c.run(root_, again)) << again.ToText().ToUtf8();
    }
}

TEST_F(FileFaultsTest, OperationsOfOtherKindsAreNotCountedAndAnUnreachedPointStaysPending) {
    // WriteOk opens and writes but renames nothing, so the count stays at 0 and the point stays
    // pending.
    W_FileFaults::FailAt(1, EIO, W_FileFaults::kRename);
    W_Error error;
    EXPECT_TRUE(WriteOk(root_, error));
    EXPECT_EQ(W_FileFaults::Counted(), 0);
    EXPECT_TRUE(W_FileFaults::Pending());
    W_FileFaults::Disarm();
    EXPECT_FALSE(W_FileFaults::Pending());
}

// The atomic write under a failure at every operation it makes: the old file stays byte-identical, no
// temporary file is left, the failure is reported; past the last point the new file is whole.
TEST_F(FileFaultsTest, AtomicWriteFailingAtEachOperationKeepsTheOldFileAndLeavesNoTemporary) {
    const fs::path target = root_ / "doc.bin";
    const std::string oldBytes(5000, 'o');
    const std::string newBytes(9000, 'n');
    int points = 0;
    // The loop has no upper limit: it ends at the first k beyond the last operation. With six
    // operations, k = 1 to 6 fail and k = 7 runs through and breaks out.
    for (int k = 1;; ++k) {
        Put(target, oldBytes);
        W_FileFaults::FailAt(k, EIO);
        W_Error error;
        bool ok = W_WriteFileAtomically(W_FileName(W_LStringW(target.string())), newBytes.data(),
                                        newBytes.size(), error) == W_SUCCESS;
        // Must be read before Disarm, which clears the pending state.
        bool reached = !W_FileFaults::Pending();
        W_FileFaults::Disarm();
        SCOPED_TRACE(k);
        EXPECT_TRUE(Others("doc.bin").empty()) << "a temporary file was left";
        if (!reached) {
            EXPECT_TRUE(ok) << error.ToText().ToUtf8();
            EXPECT_EQ(Read(target), newBytes);
            break;
        }
        ++points;
        EXPECT_FALSE(ok);
        EXPECT_FALSE(error.IsEmpty());
        std::string now = Read(target);
        // Only the folder sync comes after the rename: there the new file is already whole at its name.
        EXPECT_TRUE(now == oldBytes || now == newBytes);
        if (now == newBytes) {
            // Rename is operation 4, so new contents together with a failure can only come from 5
            // or 6, the folder's open and sync.
            EXPECT_GE(k, 5);
        }
    }
    // open, write, sync, rename, folder open, folder sync
    EXPECT_EQ(points, 6);
}

// A process that stops dead right after each operation of the atomic write leaves the old file or the new
// one whole at the target's name, and the next write succeeds over whatever it left.
TEST_F(FileFaultsTest, AtomicWriteStoppedDeadAfterEachOperationLeavesTheOldOrTheNewFileWhole) {
    const fs::path target = root_ / "doc.bin";
    const std::string oldBytes(4096, 'o');
    const std::string newBytes(12288, 'n');
    for (int k = 1; k <= 6; ++k) {
        SCOPED_TRACE(k);
        Put(target, oldBytes);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Armed in the child only; the parent has its own copy of the gate, so its later write
            // runs undisturbed. Exit code 42 tells a stop at the point from a write that ran to
            // its end, which exits with 0.
            W_FileFaults::StopAfter(k, 42);
            W_WriteFileAtomically(W_FileName(W_LStringW(target.string())), newBytes.data(), newBytes.size(),
                                  NoError());
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 42) << "the stop point was not reached";
        std::string now = Read(target);
        EXPECT_TRUE(now == oldBytes || now == newBytes) << "torn file of " << now.size() << " bytes";
        // For k = 1 to 3 (open, write, sync) the old file is still at the name; from k = 4 on the
        // rename has happened.
        EXPECT_EQ(now == newBytes, k >= 4) << "the new file appears exactly with the rename";
        W_Error error;
        // Writing the old bytes, not the new ones, makes the result distinguishable from what the
        // child left when k is 4 or more.
        ASSERT_EQ(W_WriteFileAtomically(W_FileName(W_LStringW(target.string())), oldBytes.data(),
                                        oldBytes.size(), error),
                  W_SUCCESS)
            << error.ToText().ToUtf8();
        EXPECT_EQ(Read(target), oldBytes);
        // A process stopped dead cannot clean up after itself, so leftovers are allowed here and
        // removed to give the next round an empty start.
        for (const std::string& name : Others("doc.bin"))
            fs::remove(root_ / name);
    }
}
