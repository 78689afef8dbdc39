#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "documents/W6erBinBeleg.h"
#include "documents/WV6PDSatzTyp.h"
#include "testing/RecordBuilders.h"
#include "testing/SettingsFixture.h"
#include "wrl/WFileFaults.h"

namespace {

namespace fs = std::filesystem;

class DocumentTest : public hxtest::SettingsTest {
  protected:
    void SetUp() override {
        hxtest::SettingsTest::SetUp();
        env.EnterRoot();
        env.WriteFile("Wlayer32U.dll", "");  // a Unicode installation
        // Documents take their hxversion entry from this setting unless told otherwise; the base
        // data test expects exactly this text back.
        WGetSettings().VersionManager().SetProductVersion(u"6.4.1");
    }
    W_FileName Path(const std::string& relative) {
        return W_FileName(hxtest::Environment::Text(env.Root() / relative));
    }
    fs::path File(const std::string& relative) { return env.Root() / relative; }
    static W_RefBasis_SC<W_Archive> Archive(const std::string& bytes) {
        return W_RefBasis_SC<W_Archive>(new W_Archive(bytes.data(), bytes.size()));
    }
    static std::string Entry(W_6erBinBeleg& doc, const char16_t* key, int i, int* index = nullptr) {
        const void* data = nullptr;
        int size = -1, idx = 0;
        if (!doc.GetSet(key, i, data, size, idx)) return "<none>";
        if (index) *index = idx;
        return std::string(static_cast<const char*>(data), static_cast<size_t>(size));
    }
};

TEST_F(DocumentTest, ExtensionIsAlwaysAng) {
    const char* given[] = {"doc/pos.txt", "doc/pos", "doc/pos.ang"};
    for (const char* g : given) {
        W_6erBinBeleg doc(Path(g));
        EXPECT_EQ(doc.GetFileName().GetNameExt(), W_LStringW(u"pos.ang")) << g;
    }
    // The given .txt is replaced, not extended, so no pos.txt may appear beside pos.ang.
    W_6erBinBeleg doc(Path("pos.txt"));
    doc.Create();
    ASSERT_TRUE(doc.Close());
    EXPECT_TRUE(fs::exists(File("pos.ang")));
    EXPECT_FALSE(fs::exists(File("pos.txt")));
}

TEST_F(DocumentTest, BaseDataDocumentHoldsPositionBaseDataAndVersion) {
    {
        W_6erBinBeleg doc(Path("pos"));
        ASSERT_TRUE(doc.Create());
        auto base = Archive("base data bytes");
        ASSERT_TRUE(doc.InsertGrunddaten(base, 1000.0, 500.0));
        int size = -1;
        ASSERT_TRUE(doc.Close(size));
        // The size Close hands back is the length of the whole file, not of the base data alone.
        EXPECT_EQ(size, static_cast<int>(fs::file_size(File("pos.ang"))));
    }
    W_6erBinBeleg doc(Path("pos"));
    ASSERT_TRUE(doc.Open(true));
    int index = 0;
    std::string pd = Entry(doc, u"PD", 0, &index);
    ASSERT_EQ(pd.size(), 2464u);
    // Index -1 is what these single sets carry, in contrast to the 1 that the KD entries in other
    // tests are inserted with.
    EXPECT_EQ(index, -1);
    // The sizes are UTF-16 text in fields of 44 bytes, which is 22 characters. The number is
    // right-aligned to six characters with one decimal and then filled with blanks, so 500 becomes
    // " 500.0" plus 16 blanks. The second field starts at 332 + 44 = 376.
    EXPECT_EQ(pd.substr(332, 44), hxtest::Utf16(u"1000.0                "));
    EXPECT_EQ(pd.substr(376, 44), hxtest::Utf16(u" 500.0                "));
    EXPECT_EQ(Entry(doc, u"GD", 0, &index), "base data bytes");
    EXPECT_EQ(index, -1);
    EXPECT_EQ(Entry(doc, u"hxversion", 0, &index), hxtest::Utf16(u"6.4.1"));
    EXPECT_EQ(index, -1);
    // PD and GD come from InsertGrunddaten; the third set, hxversion, was added by Close.
    EXPECT_EQ(doc.GetBuffer().GetCount(), 3);
}

TEST_F(DocumentTest, DefaultBaseDataHasZeroSizes) {
    W_6erBinBeleg doc(Path("pos"));
    doc.Create();
    auto base = Archive("");
    ASSERT_TRUE(doc.InsertGrunddaten(base));
    // Twelve bytes are the six characters of the number itself, without the trailing blanks.
    EXPECT_EQ(Entry(doc, u"PD", 0).substr(332, 12), hxtest::Utf16(u"   0.0"));
    EXPECT_EQ(Entry(doc, u"GD", 0), "");
    ASSERT_TRUE(doc.InsertGrunddaten(base));  // a second call appends
    EXPECT_EQ(doc.GetSetCount(u"PD"), 2);
}

TEST_F(DocumentTest, CloseWritesOnce) {
    W_6erBinBeleg doc(Path("pos"));
    doc.Create();
    doc.InsertSet(u"KD", "k", 1, 1);
    ASSERT_TRUE(doc.Close());
    EXPECT_TRUE(doc.IsWritten());
    // With the file gone, a later Close that wrote again would bring it back, so its absence at
    // the end proves that nothing was written.
    fs::remove(File("pos.ang"));
    EXPECT_TRUE(doc.Close());
    doc.Create();  // written stays set
    EXPECT_TRUE(doc.Close());
    EXPECT_FALSE(fs::exists(File("pos.ang")));
}

TEST_F(DocumentTest, ReadModeAndUnopenedDocumentsWriteNothing) {
    {
        W_6erBinBeleg doc(Path("read"));
        // Open(false) sets read mode without reading the file, which is why it succeeds although
        // no read.ang exists.
        ASSERT_TRUE(doc.Open(false));
        doc.InsertSet(u"KD", "k", 1, 1);
        int size = 42;
        EXPECT_TRUE(doc.Close());
        // In read mode Close counts as a success and sets the size to 0, replacing the 42.
        EXPECT_TRUE(doc.Close(size));
        EXPECT_EQ(size, 0);
    }
    {
        // No Create or Open here: without a mode the destructor has nothing to write, even with a
        // set in the buffer.
        W_6erBinBeleg doc(Path("never"));
        doc.InsertSet(u"KD", "k", 1, 1);
    }
    EXPECT_FALSE(fs::exists(File("read.ang")));
    EXPECT_FALSE(fs::exists(File("never.ang")));
}

// The inner scope never calls Close, so the file the second object reads can only come from the
// destructor.
TEST_F(DocumentTest, DestroyingAnUnwrittenDocumentInWriteModeWritesIt) {
    {
        W_6erBinBeleg doc(Path("pos"));
        doc.Create();
        doc.InsertSet(u"KD", "k", 1, 1);
    }
    W_6erBinBeleg doc(Path("pos"));
    ASSERT_TRUE(doc.Open(true));
    EXPECT_EQ(Entry(doc, u"KD", 0), "k");
}

TEST_F(DocumentTest, InsertsNeedWriteModeAndAnArchive) {
    W_6erBinBeleg doc(Path("pos"));
    auto data = Archive("fittings");
    W_RefBasis_SC<W_Archive> none;
    // A refused insert must leave the buffer untouched, which the count of 0 further down confirms
    // for all five refusals together.
    EXPECT_FALSE(doc.InsertBeschlagdaten(data));  // no mode yet
    doc.Open(false);
    EXPECT_FALSE(doc.InsertBeschlagdaten(data));
    EXPECT_FALSE(doc.InsertGrunddaten(data, 1, 1));
    doc.Create();
    EXPECT_FALSE(doc.InsertBeschlagdaten(none));
    EXPECT_FALSE(doc.InsertGrunddaten(none));
    EXPECT_EQ(doc.GetBuffer().GetCount(), 0);
    EXPECT_TRUE(doc.InsertBeschlagdaten(data));
    EXPECT_EQ(Entry(doc, u"BS", 0), "fittings");
}

TEST_F(DocumentTest, OwnVersionSetIsKept) {
    W_6erBinBeleg doc(Path("pos"));
    doc.Create();
    // Close looks for an existing hxversion set before adding its own, so the caller's bytes
    // survive and the count stays 1.
    doc.InsertSet(u"hxversion", "mine", 4, -1);
    ASSERT_TRUE(doc.Close());
    W_6erBinBeleg read(Path("pos"));
    ASSERT_TRUE(read.Open(true));
    EXPECT_EQ(read.GetSetCount(u"hxversion"), 1);
    EXPECT_EQ(Entry(read, u"hxversion", 0), "mine");
}

TEST_F(DocumentTest, EmptyProductVersionGivesAnEmptyEntry) {
    W_6erBinBeleg doc(Path("pos"));
    // A version set on the document takes the place of the one from the settings. An empty one
    // still yields an entry, with no bytes in it, and not a missing set.
    doc.SetProductVersion(W_LStringW());
    doc.Create();
    ASSERT_TRUE(doc.Close());
    W_6erBinBeleg read(Path("pos"));
    ASSERT_TRUE(read.Open(true));
    EXPECT_EQ(Entry(read, u"hxversion", 0), "");
}

// The version goes into "hxversion" as its UTF-16 units, short and long versions alike.
TEST_F(DocumentTest, ProductVersionsOfEveryLengthAreWrittenAsTheirUnits) {
    for (size_t length : {size_t{1}, size_t{63}, size_t{64}, size_t{65}, size_t{1000}}) {
        SCOPED_TRACE(length);
        std::u16string version;
        for (size_t i = 0; i < length; ++i)
            version.push_back(i % 7 == 3 ? u'\u00e4' : static_cast<char16_t>(u'a' + i % 26));
        W_6erBinBeleg doc(Path("pos"));
        doc.SetProductVersion(W_LStringW(version));
        doc.Create();
        ASSERT_TRUE(doc.Close());
        W_6erBinBeleg read(Path("pos"));
        ASSERT_TRUE(read.Open(true));
        EXPECT_EQ(Entry(read, u"hxversion", 0), hxtest::Utf16(version));
    }
    EXPECT_TRUE(env.Handler().Errors().empty());
}

TEST_F(DocumentTest, GetSetByPosition) {
    W_6erBinBeleg doc(Path("pos"));
    doc.Create();
    doc.InsertSet(u"KD", "a", 1, 1);
    doc.InsertSet(u"KD", "bb", 2, 1);
    int index = 0;
    EXPECT_EQ(Entry(doc, u"KD", 1, &index), "bb");
    EXPECT_EQ(index, 1);
    // These start values are recognisable on purpose: a failed GetSet must leave all three outputs
    // as they were. The calls below try a position one past the end, a negative one and an absent
    // key.
    const void* data = &doc;
    int size = 7, idx = 8;
    EXPECT_FALSE(doc.GetSet(u"KD", 2, data, size, idx));
    EXPECT_FALSE(doc.GetSet(u"KD", -1, data, size, idx));
    EXPECT_FALSE(doc.GetSet(u"KF", 0, data, size, idx));
    EXPECT_EQ(data, &doc);
    EXPECT_EQ(size, 7);
    EXPECT_EQ(idx, 8);
    EXPECT_EQ(doc.GetSetCount(u"KD"), 2);
    EXPECT_EQ(doc.GetSetCount(u"KF"), 0);
}

TEST_F(DocumentTest, SingleAndMultipleSetTests) {
    W_6erBinBeleg doc(Path("pos"));
    doc.Create();
    doc.InsertSet(u"KJ", "j", 1, 1);
    EXPECT_TRUE(doc.ContainsSingleSet(u"KJ"));
    EXPECT_FALSE(doc.ContainsMultipleSets(u"KJ"));
    // A multiple set is stored under a longer key, here KH followed by two numbered parts, and is
    // found by the part before the first bar.
    doc.InsertSet(u"KH|1|1", "h", 1, -1);
    EXPECT_TRUE(doc.ContainsMultipleSets(u"KH"));
}

TEST_F(DocumentTest, InsertSetsReportsAMissingOrHeldSet) {
    W_BelegFileBuffer source;
    source.Insert(u"KJ", "j", 1, 1);
    W_6erBinBeleg doc(Path("pos"));
    doc.Create();
    EXPECT_FALSE(doc.InsertSets(source, u"KW"));
    EXPECT_TRUE(doc.InsertSets(source, u"KJ"));
    // The source still has KJ, but the document now holds it too, so the insert is refused. The
    // message is the same "not found" text as for a set missing from the source, so a caller can't
    // tell the two cases apart by it.
    EXPECT_FALSE(doc.InsertSets(source, u"KJ"));
    ASSERT_EQ(doc.GetError().GetCount(), 2);
    EXPECT_EQ(doc.GetError().GetEntry(0).kind, W_ErrorEntry::Kind::DetailText);
    EXPECT_EQ(doc.GetError().GetEntry(0).text, W_LStringW(u"Set \"KW\" not found"));
    EXPECT_EQ(doc.GetError().GetEntry(1).text, W_LStringW(u"Set \"KJ\" not found"));
}

// Each insert, with the heap failing when its set is asked for: false and the set named in the error object.
// Every insert, with the heap failing the set, the room for its record or its entry: false, the set not
// there, one report naming what was lacking.
TEST_F(DocumentTest, InsertsWhoseSetCannotBeHadFailWithAReport) {
    W_BelegFileBuffer source;
    source.Insert(u"KJ", "j", 1, 1);
    auto base = Archive("base");
    struct Case {
        const char* name;
        int skip;  // allocations the call makes before the failing one (a set, its records, each entry)
        const char16_t* set;
        const char16_t* lacked;
        std::function<bool(W_6erBinBeleg&)> insert;
    };
    const Case cases[] = {
        {"InsertSet", 0, u"KD", u"the set \"KD\"",
         [](W_6erBinBeleg& d) { return d.InsertSet(u"KD", "k", 1, 1); }},
        {"InsertSet, its records", 1, u"KD", u"a record of the set \"KD\"",
         [](W_6erBinBeleg& d) { return d.InsertSet(u"KD", "k", 1, 1); }},
        {"InsertSet, its entry", 2, u"KD", u"a record of the set \"KD\"",
         [](W_6erBinBeleg& d) { return d.InsertSet(u"KD", "k", 1, 1); }},
        {"InsertSets", 0, u"KJ", u"the set \"KJ\"",
         [&](W_6erBinBeleg& d) { return d.InsertSets(source, u"KJ"); }},
        {"InsertSets, its records", 1, u"KJ", u"a record of the set \"KJ\"",
         [&](W_6erBinBeleg& d) { return d.InsertSets(source, u"KJ"); }},
        {"InsertGrunddaten PD", 0, u"PD", u"the set \"PD\"",
         [&](W_6erBinBeleg& d) { return d.InsertGrunddaten(base, 1, 2); }},
        {"InsertGrunddaten GD", 3, u"GD", u"the set \"GD\"",
         [&](W_6erBinBeleg& d) { return d.InsertGrunddaten(base, 1, 2); }},
        {"InsertBeschlagdaten", 0, u"BS", u"the set \"BS\"",
         [&](W_6erBinBeleg& d) { return d.InsertBeschlagdaten(base); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        W_6erBinBeleg doc;
        doc.Create();
        W_Heap::FailAllocationsAfter(c.skip, 1);
        EXPECT_FALSE(c.insert(doc));
        W_Heap::FailNextAllocations(0);
        EXPECT_FALSE(doc.ContainsSingleSet(c.set));
        ASSERT_EQ(doc.GetError().GetCount(), 1);
        EXPECT_EQ(doc.GetError().GetEntry(0).text, W_LStringW(u"No memory for ") + c.lacked);
        doc.Open(false);
    }
    EXPECT_TRUE(env.Handler().Errors().empty());
}

TEST_F(DocumentTest, CloseWithoutMemoryForTheVersionWritesNothingAndCanBeRepeated) {
    W_6erBinBeleg doc(Path("pos"));
    doc.Create();
    W_Heap::FailNextAllocations(1);
    EXPECT_FALSE(doc.Close());
    W_Heap::FailNextAllocations(0);
    EXPECT_FALSE(doc.IsWritten());
    EXPECT_FALSE(fs::exists(File("pos.ang")));
    // Unlike a failed insert, a failed Close does reach the handler.
    EXPECT_TRUE(env.Handler().Contains(u"No memory for the set \"hxversion\""));
    // The failed attempt left the document unwritten and in write mode, so the same object can
    // simply close again once memory is back.
    ASSERT_TRUE(doc.Close());
    W_6erBinBeleg read(Path("pos"));
    ASSERT_TRUE(read.Open(true));
    EXPECT_EQ(read.GetSetCount(u"hxversion"), 1);
}

TEST_F(DocumentTest, CloseWithoutMemoryForALongVersionWritesNothingAndCanBeRepeated) {
    const std::u16string version(200, u'v');
    W_6erBinBeleg doc(Path("pos"));
    doc.SetProductVersion(W_LStringW(version));
    doc.Create();
    W_Heap::FailNextAllocations(1);
    EXPECT_FALSE(doc.Close());
    W_Heap::FailNextAllocations(0);
    EXPECT_FALSE(doc.IsWritten());
    EXPECT_FALSE(fs::exists(File("pos.ang")));
    EXPECT_TRUE(env.Handler().Contains(W_LStringW(u"No memory for the product version of ") +
                                       Path("pos.ang").GetFileName()));
    EXPECT_FALSE(doc.ContainsSingleSet(u"hxversion"));
    ASSERT_TRUE(doc.Close());
    W_6erBinBeleg read(Path("pos"));
    ASSERT_TRUE(read.Open(true));
    EXPECT_EQ(Entry(read, u"hxversion", 0), hxtest::Utf16(version));
}

TEST_F(DocumentTest, FailedCloseStaysUnwrittenAndCanBeRepeated) {
    fs::create_directories(File("doc"));
    W_6erBinBeleg doc(Path("doc/pos"));
    doc.Create();
    doc.InsertSet(u"KD", "k", 1, 1);
    int size = 99;
    W_FileFaults::FailAt(1, EACCES, W_FileFaults::kOpen);  // the new file cannot be created
    EXPECT_FALSE(doc.Close(size));
    EXPECT_FALSE(W_FileFaults::Pending());
    W_FileFaults::Disarm();
    EXPECT_EQ(size, 99);
    EXPECT_FALSE(doc.IsWritten());
    EXPECT_FALSE(fs::exists(File("doc/pos.ang")));
    EXPECT_EQ(env.Handler().Errors().size(), 1u);

    ASSERT_TRUE(doc.Close(size));
    EXPECT_EQ(size, static_cast<int>(fs::file_size(File("doc/pos.ang"))));
    W_6erBinBeleg read(Path("doc/pos"));
    ASSERT_TRUE(read.Open(true));
    EXPECT_EQ(read.GetSetCount(u"hxversion"), 1);  // added by the first attempt, not again
}

TEST_F(DocumentTest, OpeningAMissingOrDamagedFileFails) {
    W_6erBinBeleg missing(Path("none"));
    EXPECT_FALSE(missing.Open(true));
    // The mode changes even when reading fails, so destroying this object doesn't create the
    // missing file.
    EXPECT_TRUE(missing.IsReadMode());
    env.WriteFile("bad.ang", hxtest::DocumentImage({{"PD", 0, {{-1, "x"}}}}, true, 1000));
    W_6erBinBeleg bad(Path("bad"));
    EXPECT_FALSE(bad.Open(true));
    // One error from each of the two failed opens.
    EXPECT_EQ(env.Handler().Errors().size(), 2u);
}

TEST_F(DocumentTest, CreateEmptiesTheBuffer) {
    {
        W_6erBinBeleg doc(Path("pos"));
        doc.Create();
        doc.InsertSet(u"KD", "k", 1, 1);
        doc.Close();
    }
    W_6erBinBeleg doc(Path("pos"));
    ASSERT_TRUE(doc.Open(true));
    EXPECT_FALSE(doc.Open(true));  // the buffer is not emptied: reading again meets its own keys
    // The failed second read neither doubles nor drops the KD entry already held.
    EXPECT_EQ(doc.GetSetCount(u"KD"), 1);
    doc.Create();
    EXPECT_EQ(doc.GetBuffer().GetCount(), 0);
    EXPECT_EQ(W_6erBinBeleg::StaticClassName(), W_LStringW(u"W_6erBinBeleg"));
    EXPECT_EQ(doc.LowerClassName(), W_LStringW(u"w_6erbinbeleg"));
}

// Has the test environment but not the settings that the other fixture prepares, which is enough
// to make a Close fail.
class DocumentWithoutSettings : public hxtest::PlatformTest {};

TEST_F(DocumentWithoutSettings, DestructorReportsACloseThatCannotRun) {
    {
        W_6erBinBeleg doc(W_FileName(hxtest::Environment::Text(env.Root() / "pos")));
        doc.Create();
        // The destructor at the end of this scope runs the Close. It can't return a result, so the
        // one handler error checked below is the only sign that the document was lost.
        doc.InsertSet(u"KD", "k", 1, 1);
    }
    EXPECT_FALSE(fs::exists(env.Root() / "pos.ang"));
    EXPECT_EQ(env.Handler().Errors().size(), 1u);
}

}  // namespace
