/*
 * Forks a child process for each possible stopping point of a document write and compares the file
 * it leaves behind with two reference images. The parent first records the bytes of a finished old
 * and a finished new document. Each child then overwrites the old one and is killed after its k-th
 * file operation, with k growing until a child gets through. Between rounds the parent restores
 * the old document, so every child starts from the same state.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "documents/W6erBinBeleg.h"
#include "testing/SettingsFixture.h"
#include "wrl/WFileFaults.h"

namespace {

namespace fs = std::filesystem;

class DocumentCrashTest : public hxtest::SettingsTest {
  protected:
    void SetUp() override {
        hxtest::SettingsTest::SetUp();
        env.EnterRoot();
        env.WriteFile("Wlayer32U.dll", "");
        WGetSettings().VersionManager().SetProductVersion(u"6.4.1");
    }
    W_FileName Path(const std::string& relative) {
        return W_FileName(hxtest::Environment::Text(env.Root() / relative));
    }
    static std::string Bytes(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Writes a document whose base data is `base`; answers what Close answered.
    bool WriteDocument(const std::string& name, const std::string& base) {
        W_6erBinBeleg doc(Path(name));
        if (!doc.Create()) return false;
        W_RefBasis_SC<W_Archive> archive(new W_Archive(base.data(), base.size()));
        if (!doc.InsertGrunddaten(archive, 1000.0, 500.0)) return false;
        return doc.Close();
    }
    // Reads through a fresh document object, so the answer comes from the file on disk; the two
    // marker strings tell a failed open from a missing GD set.
    std::string BaseDataOf(const std::string& name) {
        W_6erBinBeleg doc(Path(name));
        if (!doc.Open(true)) return "<unreadable>";
        const void* data = nullptr;
        int size = -1, index = 0;
        if (!doc.GetSet(u"GD", 0, data, size, index)) return "<none>";
        return std::string(static_cast<const char*>(data), static_cast<size_t>(size));
    }
};

}  // namespace

// A process that stops dead right after each file operation of a document write leaves, at the document's
// name, the old document or the new one byte for byte, and the next open reads it.
TEST_F(DocumentCrashTest, StoppingDeadAfterAnyStepOfTheWriteLeavesTheOldOrTheNewDocumentWhole) {
    // Different lengths and letters keep the two images apart; a mixture of them could match
    // neither.
    const std::string oldBase(3000, 'o'), newBase(7000, 'n');
    ASSERT_TRUE(WriteDocument("new", newBase));
    const std::string newBytes = Bytes(env.Root() / "new.ang");
    ASSERT_TRUE(WriteDocument("pos", oldBase));
    const std::string oldBytes = Bytes(env.Root() / "pos.ang");
    ASSERT_NE(oldBytes, newBytes);

    int stops = 0;
    for (int k = 1; k < 100; ++k) {
        SCOPED_TRACE(k);
        // The stop is armed in the child alone, so the parent's own writes run undisturbed.
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            W_FileFaults::StopAfter(k, 42);
            // Leaving by _exit keeps the child from running the parent's exit handlers and test
            // teardown.
            bool ok = WriteDocument("pos", newBase);
            ::_exit(ok ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        const std::string now = Bytes(env.Root() / "pos.ang");
        // Exit status 0 means the write ended before its k-th operation was reached, so every
        // stopping point has been tried. With four operations, k = 1 to 4 stop and k = 5 lands
        // here.
        if (WEXITSTATUS(status) == 0) {
            EXPECT_EQ(now, newBytes);
            break;
        }
        // 42 is the status handed to StopAfter; 1 would mean WriteDocument itself answered false.
        ASSERT_EQ(WEXITSTATUS(status), 42) << "the write failed without a fault";
        ++stops;
        ASSERT_TRUE(now == oldBytes || now == newBytes) << "a torn document of " << now.size() << " bytes";
        EXPECT_EQ(BaseDataOf("pos"), now == oldBytes ? oldBase : newBase);
        // Back to the old document for the next step.
        ASSERT_TRUE(WriteDocument("pos", oldBase));
        ASSERT_EQ(Bytes(env.Root() / "pos.ang"), oldBytes);
    }
    RecordProperty("steps", stops);
    EXPECT_GE(stops, 4) << "the write made fewer steps than open, write, sync and rename";
}
