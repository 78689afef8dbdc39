#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "agents/WTechnikVersionInfo.h"
#include "callparams/WWexlaHXHxCtrlErfParameter.h"
#include "documents/W6erBinBeleg.h"
#include "testing/RecordBuilders.h"
#include "testing/SettingsFixture.h"

namespace {

using Archives = std::vector<std::pair<std::u16string, std::string>>;

// Opens the protected record-kind operations to the tests.
class Beleg : public W_6erBinBeleg {
  public:
    using W_6erBinBeleg::ReadKXSaetze;
    using W_6erBinBeleg::ReadKXSaetzeOriginal;
    using W_6erBinBeleg::ReadMultipleSets;
    using W_6erBinBeleg::ReadOneSet;
    using W_6erBinBeleg::W_6erBinBeleg;
    using W_6erBinBeleg::WriteKXSaetze;
    using W_6erBinBeleg::WriteMultipleSets;
    using W_6erBinBeleg::WriteOneSet;
    ~Beleg() override { Open(false); }  // the in-memory tests write no file
};

// Each new archive is handed over to the container, which is why nothing here deletes it. The
// result is one archive holding the stored container, the form in which the parameters carry the
// data.
W_RefBasis_SC<W_Archive> Pack(const Archives& archives) {
    W_ArchiveContainer container;
    for (const auto& [name, bytes] : archives)
        container.AddArchive(W_LStringW(name), new W_Archive(bytes.data(), bytes.size()));
    auto packed = W_RefBasis_SC<W_Archive>(new W_Archive());
    container.StoreToArchive(*packed);
    return packed;
}

// A pack that cannot be loaded is recorded as a test failure, yet the container is still returned
// and the caller's checks go on.
W_ArchiveContainer Unpack(const W_RefBasis_SC<W_Archive>& packed) {
    W_ArchiveContainer container;
    packed->Reset();
    W_Error error;
    EXPECT_TRUE(container.LoadFromArchive(*packed, error));
    return container;
}

// Keeps the container's order, so comparisons with this list check the sequence of the archives as
// well as their names.
std::vector<std::string> Names(const W_ArchiveContainer& container) {
    std::vector<std::string> names;
    for (int i = 0; i < container.GetCount(); ++i)
        names.push_back(container.GetName(i).ToUtf8());
    return names;
}

// The marker text separates a missing archive from one that is there but empty, which would both
// look like "" otherwise.
std::string Text(const W_RefBasis_SC<W_Archive>& archive) {
    if (archive.IsNull()) return "<none>";
    return std::string(reinterpret_cast<const char*>(archive->pBuffer()), archive->Bufsize());
}

// The indexes and bytes of a document set, in set order.
std::vector<std::pair<int, std::string>> Entries(Beleg& doc, const char16_t* key) {
    std::vector<std::pair<int, std::string>> entries;
    // Goes through the set by position and takes the index from the document, so repeated indexes
    // show up as separate pairs.
    for (int i = 0; i < doc.GetSetCount(key); ++i) {
        const void* data = nullptr;
        int size = 0, index = 0;
        doc.GetSet(key, i, data, size, index);
        entries.emplace_back(index, std::string(static_cast<const char*>(data), static_cast<size_t>(size)));
    }
    return entries;
}

// A sketch page: head, item count, first-page field, then `items` items of 52 bytes filled with `fill`
// (and room for `extra` more bytes).
std::string Page(int16_t count, uint16_t firstPage, int items, char fill, size_t extra = 0) {
    // Before the items come 24 bytes of head and two fields of 2 bytes, 28 in all; a page with one
    // item is 80 bytes long. The count is written independently of the items appended, so a page
    // can claim more than it holds.
    std::string page(24, 'h');
    hxtest::PutU16(page, static_cast<uint16_t>(count));
    hxtest::PutU16(page, firstPage);
    page.append(static_cast<size_t>(items) * 52, fill);
    page.append(extra, '.');
    return page;
}

class ConstructionDataTest : public ::testing::Test {
  protected:
    // Create puts the document into write mode, which inserting construction data requires.
    ConstructionDataTest() { writer.Create(); }
    // Moves the archives into the writer and answers the result.
    bool Insert(const Archives& archives) {
        param.GetTechnikdaten() = Pack(archives);
        return writer.InsertKonstruktionsdaten(param);
    }
    // Reads the writer's sets back (switching it to read mode) into `param`.
    bool ReadBack() {
        // The sets stay in memory across the switch, so no file is needed for the way back.
        writer.Open(false);
        return writer.ReadKonstruktionsdaten(param);
    }
    W_WexlaHXHxCtrlErfParameter param;
    Beleg writer;
};

// "KV" is numbered from 0, the other kinds from 1; "KD" has two numbers so that a run longer than
// one is covered.
const Archives kCore = {{u"KD|1|1", "d1"}, {u"KD|1|2", "d2"}, {u"KF|1|1", "f1"},
                        {u"KV|1|0", "v0"}, {u"Kb|1|1", "b"},  {u"ZE|1|1", "ze"}};

TEST_F(ConstructionDataTest, CoreKindsMoveIntoSetsAndBack) {
    ASSERT_TRUE(Insert(kCore));
    using E = std::vector<std::pair<int, std::string>>;
    // For numbered kinds the last part of the archive name becomes the index of the entry. "Kb"
    // and "ZE" are single records and go under index -1 instead.
    EXPECT_EQ(Entries(writer, u"KD"), (E{{1, "d1"}, {2, "d2"}}));
    EXPECT_EQ(Entries(writer, u"KF"), (E{{1, "f1"}}));
    EXPECT_EQ(Entries(writer, u"KV"), (E{{0, "v0"}}));
    EXPECT_EQ(Entries(writer, u"Kb"), (E{{-1, "b"}}));
    EXPECT_EQ(Entries(writer, u"ZE"), (E{{-1, "ze"}}));
    EXPECT_EQ(writer.GetBuffer().Anzahl(), 5);  // nothing else, not "HXCtrlInfo" either

    // Without the inserted pack in the parameters, what is unpacked below can only come from the
    // read.
    param.GetTechnikdaten().SetNull();
    ASSERT_TRUE(ReadBack());
    W_ArchiveContainer back = Unpack(param.GetTechnikdaten());
    // The sequence is that of the read, not of the insert: "ZE" comes before "KV". "KX" is added
    // even without a sketch, and the two information archives close the list.
    EXPECT_EQ(Names(back), (std::vector<std::string>{"KD|1|1", "KD|1|2", "KF|1|1", "KX", "ZE|1|1", "KV|1|0",
                                                     "Kb|1|1", "HXCtrlInfo", "Versioninfo"}));
    for (const auto& [name, bytes] : kCore)
        EXPECT_EQ(Text(back.GetArchive(W_LStringW(name))), bytes);
    // A document without sketch pages gives an archive of no bytes, not a missing one.
    EXPECT_TRUE(back.GetArchive(u"KX")->IsEmpty());
    EXPECT_TRUE(writer.GetError().IsEmpty());
}

// Records of many numbers (names of one to three digits, kinds of longer and shorter names one after
// another) come back under their own names with their own bytes, in the order of the kinds.
TEST_F(ConstructionDataTest, ManyRecordsComeBackUnderTheirNames) {
    Archives archives;
    std::vector<std::string> expected;
    auto add = [&](const std::u16string& name, std::string bytes) {
        archives.push_back({name, std::move(bytes)});
        expected.push_back(W_LStringW(name).ToUtf8());
    };
    for (int n = 1; n <= 120; ++n)
        add(u"KD|1|" + MakeString(n).Str(),
            "d" + std::to_string(n) + std::string(static_cast<size_t>(n), 'x'));
    add(u"KF|1|1", "f1");
    expected.push_back("KX");
    for (int n = 0; n <= 11; ++n)
        add(u"KV|1|" + MakeString(n).Str(), "v" + std::to_string(n));
    add(u"Kb|1|1", "b");
    expected.push_back("HXCtrlInfo");
    expected.push_back("Versioninfo");
    ASSERT_TRUE(Insert(archives));
    param.GetTechnikdaten().SetNull();
    ASSERT_TRUE(ReadBack());
    W_ArchiveContainer back = Unpack(param.GetTechnikdaten());
    EXPECT_EQ(Names(back), expected);
    for (const auto& [name, bytes] : archives)
        EXPECT_EQ(Text(back.GetArchive(W_LStringW(name))), bytes) << W_LStringW(name).ToUtf8();
}

TEST_F(ConstructionDataTest, RoundTripThroughTheFile) {
    hxtest::Environment env;
    W_V6Settings::InitInstance(NoError());
    W_FileName path(hxtest::Environment::Text(env.Root() / "pos"));
    {
        // The writing document lives in its own block and is closed there, so the second one opens
        // a finished file at the same path.
        Beleg doc(path);
        doc.Create();
        param.GetTechnikdaten() = Pack({{u"KD|1|1", "d1"},
                                        {u"KF|1|1", "f1"},
                                        {u"KV|1|0", "v0"},
                                        {u"KV|1|1", "v1"},
                                        {u"Kb|1|1", "b"},
                                        {u"KJ|1|1", "picture"},
                                        {u"KH|1|1", "h1"},
                                        {u"KH|1|2", "h2"}});
        // No "ZE" is among the archives, yet the insert succeeds; unlike "KD", "KF", "KV" and "Kb"
        // it is not required.
        ASSERT_TRUE(doc.InsertKonstruktionsdaten(param));
        ASSERT_TRUE(doc.Close());
    }
    Beleg doc(path);
    ASSERT_TRUE(doc.Open(true));
    W_WexlaHXHxCtrlErfParameter read;
    ASSERT_TRUE(doc.ReadKonstruktionsdaten(read));
    W_ArchiveContainer back = Unpack(read.GetTechnikdaten());
    // "KJ" and "KH" follow the core kinds, and a numbered kind keeps its numbers through the file,
    // as "KH|1|2" shows.
    EXPECT_EQ(Names(back),
              (std::vector<std::string>{"KD|1|1", "KF|1|1", "KX", "KV|1|0", "KV|1|1", "Kb|1|1", "KJ|1|1",
                                        "KH|1|1", "KH|1|2", "HXCtrlInfo", "Versioninfo"}));
    EXPECT_EQ(Text(back.GetArchive(u"KJ|1|1")), "picture");
    EXPECT_EQ(Text(back.GetArchive(u"KH|1|2")), "h2");
    // "ZE" is missing: the move succeeds and says so.
    EXPECT_TRUE(doc.GetError().Contains(u"Reading ZE-Set failed"));
    W_V6Settings::ReleaseInstance();
}

TEST_F(ConstructionDataTest, MissingRequiredArchiveStopsTheMoveAndKeepsWhatWasWritten) {
    struct Case {
        const char* what;
        std::u16string drop;
        std::vector<std::u16string> written;  // sets in the document afterwards
    };
    // The lists of written sets reveal the order of the move: "KD", "KF", "ZE", "KV", "Kb".
    // Nothing is taken back when a later kind is missing, so a caller finds a partly filled
    // document after a failure.
    const Case cases[] = {
        {"KD", u"KD|1|1", {}},
        {"KF", u"KF|1|1", {u"KD"}},
        {"KV", u"KV|1|0", {u"KD", u"KF", u"ZE"}},
        {"Kb", u"Kb|1|1", {u"KD", u"KF", u"ZE", u"KV"}},
    };
    for (const Case& c : cases) {
        Archives archives;
        // Dropping "KD" removes its second archive too, so that no "KD" is left at all.
        for (const auto& a : kCore)
            if (a.first != c.drop && !(c.drop == u"KD|1|1" && a.first == u"KD|1|2")) archives.push_back(a);
        Beleg doc;
        doc.Create();
        param.GetTechnikdaten() = Pack(archives);
        EXPECT_FALSE(doc.InsertKonstruktionsdaten(param)) << c.what;
        // The count is compared too, because the loop below would not notice a set that should not
        // be there.
        EXPECT_EQ(doc.GetBuffer().Anzahl(), static_cast<int>(c.written.size())) << c.what;
        for (const auto& key : c.written)
            EXPECT_TRUE(doc.ContainsSingleSet(W_LStringW(key))) << c.what;
    }
}

TEST_F(ConstructionDataTest, KVNumberedFromOneIsRefused) {
    // The run of "KV" is looked for from number 0, so "KV|1|1" alone counts as no "KV" at all. The
    // move stops there, after "KD", "KF" and "ZE".
    EXPECT_FALSE(
        Insert({{u"KD|1|1", "d"}, {u"KF|1|1", "f"}, {u"ZE|1|1", "z"}, {u"KV|1|1", "v"}, {u"Kb|1|1", "b"}}));
    EXPECT_TRUE(writer.ContainsSingleSet(u"KD"));
    EXPECT_TRUE(writer.ContainsSingleSet(u"KF"));
    EXPECT_TRUE(writer.ContainsSingleSet(u"ZE"));
    EXPECT_FALSE(writer.ContainsSingleSet(u"KV"));
}

TEST_F(ConstructionDataTest, NumbersMoveOnlyUpToTheFirstGap) {
    Archives archives = kCore;
    // With number 2 gone and 3 added, the run ends after 1. The archive behind the gap is dropped
    // while the call still succeeds, so the count is the only sign of it.
    archives.erase(archives.begin() + 1);  // KD|1|2
    archives.push_back({u"KD|1|3", "d3"});
    ASSERT_TRUE(Insert(archives));
    EXPECT_EQ(writer.GetSetCount(u"KD"), 1);
}

TEST_F(ConstructionDataTest, OptionalKindsMoveWhenPresentAndOthersNever) {
    Archives archives = kCore;
    // "PH", "PK", "KJ" and "KH" are the optional kinds that move. The others in this list are left
    // out without a failure, although several of them can be read from a document.
    for (const char16_t* name : {u"PH|1|1", u"PH|1|2", u"PK|1|1", u"KJ|1|1", u"KJ|1|2", u"KH|1|1", u"KT|1|1",
                                 u"PB|1|1", u"KW|1|1", u"CB|1|1", u"Pa|1|1", u"KXO|1|1"})
        archives.push_back({name, "x"});
    ASSERT_TRUE(Insert(archives));
    EXPECT_EQ(writer.GetSetCount(u"PH"), 2);
    EXPECT_EQ(writer.GetSetCount(u"PK"), 1);
    EXPECT_EQ(writer.GetSetCount(u"KJ"), 2);
    EXPECT_EQ(writer.GetSetCount(u"KH"), 1);
    // Sketch pages do not travel this way: "KXO|1|1" leads neither to a set "KX" nor to one under
    // its own name.
    for (const char16_t* kind : {u"KT", u"PB", u"KW", u"CB", u"Pa", u"KX", u"KXO"})
        EXPECT_FALSE(writer.ContainsSingleSet(kind)) << W_LStringW(kind).ToUtf8();
    // Multiple kinds live under the bare kind.
    EXPECT_TRUE(writer.ContainsSingleSet(u"KJ"));
    EXPECT_FALSE(writer.ContainsMultipleSets(u"KJ"));
}

TEST_F(ConstructionDataTest, InsertRefusesReadModeAndMissingDataButAcceptsEmptyData) {
    Beleg reader;
    // Open(false) makes this a document in read mode, so the refusal does not depend on the data,
    // which would be complete.
    reader.Open(false);
    param.GetTechnikdaten() = Pack(kCore);
    EXPECT_FALSE(reader.InsertKonstruktionsdaten(param));
    EXPECT_EQ(reader.GetBuffer().Anzahl(), 0);

    param.GetTechnikdaten().SetNull();
    EXPECT_FALSE(writer.InsertKonstruktionsdaten(param));

    // An archive without bytes and a pack without archives both mean that there is nothing to
    // move. The required kinds are not asked for then, while a null reference above is a failure.
    param.GetTechnikdaten() = W_RefBasis_SC<W_Archive>(new W_Archive());
    EXPECT_TRUE(writer.InsertKonstruktionsdaten(param));
    param.GetTechnikdaten() = Pack({});
    EXPECT_TRUE(writer.InsertKonstruktionsdaten(param));
    EXPECT_EQ(writer.GetBuffer().Anzahl(), 0);
}

TEST_F(ConstructionDataTest, DamagedPackIsAFailureNotAnEmptyConstruction) {
    W_RefBasis_SC<W_Archive> packed = Pack(kCore);
    // One byte less cuts the pack inside its content. It must be told apart from the empty data
    // accepted above, or a damaged construction would pass as none.
    packed->SetSize(packed->Bufsize() - 1);
    param.GetTechnikdaten() = packed;
    EXPECT_FALSE(writer.InsertKonstruktionsdaten(param));
    EXPECT_EQ(writer.GetBuffer().Anzahl(), 0);
    EXPECT_FALSE(writer.GetError().IsEmpty());
}

// A pack cut short anywhere, or of another version, fails the move with the very report of the
// container's reader and inserts nothing; bytes after a whole pack are no part of it, and the pack's
// cursor ends where that reader leaves it.
TEST_F(ConstructionDataTest, EveryDamagedPackFailsAsTheContainersReaderReportsIt) {
    const W_RefBasis_SC<W_Archive> whole = Pack(kCore);
    const std::string bytes(reinterpret_cast<const char*>(whole->pBuffer()), whole->Bufsize());
    std::vector<std::string> damaged;
    for (size_t cut = 0; cut < bytes.size(); ++cut)
        damaged.push_back(bytes.substr(0, cut));
    std::string otherVersion = bytes;
    otherVersion[0] = 2;
    damaged.push_back(otherVersion);
    std::string tooManyRecords = bytes;
    tooManyRecords[4] = 7;
    damaged.push_back(tooManyRecords);
    for (const std::string& pack : damaged) {
        SCOPED_TRACE(pack.size());
        W_Archive direct(pack.data(), pack.size());
        W_ArchiveContainer container;
        W_Error expected;
        const bool read = container.LoadFromArchive(direct, expected);
        Beleg doc;
        doc.Create();
        W_WexlaHXHxCtrlErfParameter into;
        into.GetTechnikdaten() = W_RefBasis_SC<W_Archive>(new W_Archive(pack.data(), pack.size()));
        const bool moved = doc.InsertKonstruktionsdaten(into);
        if (pack.empty()) {
            EXPECT_TRUE(moved);  // an empty pack is an empty construction
        } else {
            ASSERT_FALSE(read);
            EXPECT_FALSE(moved);
            EXPECT_EQ(doc.GetError().ToText(), expected.ToText());
        }
        EXPECT_EQ(doc.GetBuffer().Anzahl(), 0);
        EXPECT_EQ(into.GetTechnikdaten()->GetPosition(), direct.GetPosition());
    }
    for (const std::string& tail : {std::string(), std::string("tail"), std::string(9, '\xff')}) {
        const std::string pack = bytes + tail;
        Beleg doc;
        doc.Create();
        W_WexlaHXHxCtrlErfParameter into;
        into.GetTechnikdaten() = W_RefBasis_SC<W_Archive>(new W_Archive(pack.data(), pack.size()));
        ASSERT_TRUE(doc.InsertKonstruktionsdaten(into)) << tail.size();
        EXPECT_EQ(Entries(doc, u"KD"), (std::vector<std::pair<int, std::string>>{{1, "d1"}, {2, "d2"}}));
        EXPECT_EQ(doc.GetBuffer().Anzahl(), 5);
        EXPECT_EQ(into.GetTechnikdaten()->GetPosition(), bytes.size());
    }
}

// A name that comes twice in a pack stands for its last record, as in a container unpacked from it; the
// call parameters' own archives reach them from the pack as well.
TEST_F(ConstructionDataTest, ARepeatedNameMovesItsLastRecord) {
    const Archives first = {{u"KD|1|1", "d1"}, {u"KF|1|1", "f1"}, {u"KV|1|0", "v0"}, {u"Kb|1|1", "b"}};
    W_TechnikVersionInfoListe versions;
    versions.SetSatzVersion(u"kd_satz_version", 77);
    W_ArchiveContainer own;
    ASSERT_TRUE(versions.StoreToContainer(own));
    auto packed = W_RefBasis_SC<W_Archive>(new W_Archive());
    W_ArchivePackWriter pack(*packed, 7 + static_cast<uint32_t>(own.GetCount()), 1 << 12);
    for (const auto& [name, bytes] : first)
        pack.Add(W_LStringW(name), bytes.data(), bytes.size());
    pack.Add(W_LStringW(u"KD|1|1"), "again", 5);
    pack.Add(W_LStringW(u"KD|1|2"), "d2", 2);
    pack.Add(W_LStringW(u"Kb|1|1"), "", 0);
    for (int i = 0; i < own.GetCount(); ++i)
        pack.Add(own.GetName(i), own.GetArchiveByIdx(i)->pBuffer(), own.GetArchiveByIdx(i)->Bufsize());
    packed->SetSize(packed->GetPosition());
    W_ArchiveContainer container;
    packed->Reset();
    ASSERT_TRUE(container.LoadFromArchive(*packed, NoError()));
    param.GetTechnikdaten() = packed;
    ASSERT_TRUE(writer.InsertKonstruktionsdaten(param));
    using E = std::vector<std::pair<int, std::string>>;
    EXPECT_EQ(Entries(writer, u"KD"), (E{{1, "again"}, {2, "d2"}}));
    EXPECT_EQ(Entries(writer, u"Kb"), (E{{-1, ""}}));
    EXPECT_EQ(param.GetTechnikVersionInfo().GetSatzVersion(u"kd_satz_version"), 77);
}

TEST_F(ConstructionDataTest, ReadNeedsReadModeAndKbAndLeavesTheParametersAloneOnFailure) {
    ASSERT_TRUE(Insert(kCore));
    // Holds on to the data the parameters carry now, to compare with after each failed read.
    W_RefBasis_SC<W_Archive> before = param.GetTechnikdaten();
    EXPECT_FALSE(writer.ReadKonstruktionsdaten(param));  // write mode
    EXPECT_EQ(param.GetTechnikdaten(), before);

    // "Kb" and "ZE" are both missing here and both reported, but only "Kb" makes the read fail; a
    // document lacking just "ZE" is read successfully in the file test.
    Beleg doc;
    doc.InsertSet(u"KD", "d", 1, 1);
    doc.InsertSet(u"KF", "f", 1, 1);
    doc.InsertSet(u"KV", "v", 1, 0);
    doc.Open(false);
    EXPECT_FALSE(doc.ReadKonstruktionsdaten(param));
    EXPECT_EQ(param.GetTechnikdaten(), before);
    EXPECT_TRUE(doc.GetError().Contains(u"Reading Kb-Set failed"));
    EXPECT_TRUE(doc.GetError().Contains(u"Reading ZE-Set failed"));
}

TEST_F(ConstructionDataTest, SingleKindsReadWhenPresentAndFailWithoutTheirRecord) {
    const char16_t* kinds[] = {u"KT", u"PL", u"DT", u"Pr", u"PB", u"RB", u"JB", u"GB", u"FM", u"CB"};
    for (const char16_t* kind : kinds) {
        const std::string name = W_LStringW(kind).ToUtf8();
        Beleg doc;
        // Each document gets a "Kb" because a read without it fails anyway and would hide what the
        // kind under test does.
        doc.InsertSet(u"Kb", "b", 1, -1);
        doc.InsertSet(kind, "s", 1, -1);
        doc.Open(false);
        W_WexlaHXHxCtrlErfParameter read;
        ASSERT_TRUE(doc.ReadKonstruktionsdaten(read)) << name;
        EXPECT_EQ(Text(Unpack(read.GetTechnikdaten()).GetArchive(W_LStringW(kind) + u"|1|1")), "s") << name;

        // The set is there but holds no record of index -1, or an empty one: the move fails.
        for (auto [index, bytes] : {std::pair<int, const char*>{1, "s"}, {-1, ""}}) {
            Beleg broken;
            broken.InsertSet(u"Kb", "b", 1, -1);
            broken.InsertSet(kind, bytes, static_cast<int>(std::string(bytes).size()), index);
            broken.Open(false);
            EXPECT_FALSE(broken.ReadKonstruktionsdaten(read)) << name << " " << index;
            EXPECT_TRUE(broken.GetError().Contains(u"Reading " + W_LStringW(kind) + u"-Set failed")) << name;
        }
    }
}

TEST_F(ConstructionDataTest, MultipleKindsReadFromTheirFirstNumberWithoutGaps) {
    Beleg doc;
    doc.InsertSet(u"Kb", "b", 1, -1);
    doc.InsertSet(u"KV", "v0", 2, 0);
    doc.InsertSet(u"KV", "v1", 2, 1);
    doc.InsertSet(u"Pa", "p0", 2, 0);  // "Pa" starts at 1: its 0 is not a record
    doc.InsertSet(u"Pa", "p1", 2, 1);
    doc.InsertSet(u"KW", "w1", 2, 1);
    // After number 1 the run looks for 2, does not find it and ends, so "w3" is not read.
    doc.InsertSet(u"KW", "w3", 2, 3);
    doc.InsertSet(u"KD", "first", 5, 1);
    doc.InsertSet(u"KD", "again", 5, 1);  // a repeated number: the first record wins
    doc.InsertSet(u"PH", "", 0, 1);       // an empty record ends the run
    doc.InsertSet(u"PH", "h2", 2, 2);
    doc.Open(false);
    ASSERT_TRUE(doc.ReadKonstruktionsdaten(param));
    W_ArchiveContainer back = Unpack(param.GetTechnikdaten());
    // "PH" is missing altogether since its first record is empty, and "KF" and "ZE" were never
    // stored; neither of these makes the read fail.
    EXPECT_EQ(Names(back), (std::vector<std::string>{"KD|1|1", "KX", "KV|1|0", "KV|1|1", "Kb|1|1", "Pa|1|1",
                                                     "KW|1|1", "HXCtrlInfo", "Versioninfo"}));
    EXPECT_EQ(Text(back.GetArchive(u"KD|1|1")), "first");
}

TEST_F(ConstructionDataTest, HeapFailureWhileReadingLosesNoRecordSilently) {
    Beleg doc;
    doc.InsertSet(u"KD", "d1", 2, 1);
    doc.InsertSet(u"KD", "d2", 2, 2);
    // One item makes the page 28 + 52 = 80 bytes long; the joined sketch checked below has only
    // the 52 bytes of the item.
    doc.InsertSet(u"KX", Page(1, 1, 1, 'x').data(), 80, 1);
    doc.InsertSet(u"KV", "v0", 2, 0);
    doc.InsertSet(u"Kb", "b", 1, -1);
    doc.InsertSet(u"PB", "p", 1, -1);
    doc.Open(false);
    // Lets the first allocation fail, then the second, and so on, with fresh parameters in each
    // round, until a read ends before the failure is reached.
    for (int skip = 0;; ++skip) {
        W_WexlaHXHxCtrlErfParameter read;
        // The parameters start with recognisable data, so a failed read that had already replaced
        // it would be noticed.
        W_RefBasis_SC<W_Archive> before(new W_Archive("old", 3));
        read.GetTechnikdaten() = before;
        W_Heap::FailAllocationsAfter(skip, 1);
        const bool ok = doc.ReadKonstruktionsdaten(read);
        // No failure pending means that the armed one was used up during the read. This has to be
        // asked before the heap is reset on the line after the next check.
        const bool hit = W_Heap::FailuresPending() == 0;
        if (skip == 0) {
            EXPECT_FALSE(ok);  // the first record's archive
        }
        W_Heap::FailNextAllocations(0);
        // Two outcomes are allowed: failure with the parameters untouched, or success with each
        // stored record and the whole sketch. Success with a record missing is what must not
        // happen.
        if (!ok) {
            EXPECT_EQ(read.GetTechnikdaten(), before) << skip;
        } else {
            W_ArchiveContainer back = Unpack(read.GetTechnikdaten());
            for (const char16_t* name : {u"KD|1|1", u"KD|1|2", u"KV|1|0", u"Kb|1|1", u"PB|1|1"})
                EXPECT_TRUE(back.HasArchive(name)) << skip << " " << W_LStringW(name).ToUtf8();
            EXPECT_EQ(back.GetArchive(u"KX")->Bufsize(), 52u) << skip;
        }
        // Leaves the loop only after the checks, so the round without a heap failure is verified
        // as well.
        if (!hit) break;
        // Stops a loop that would otherwise run forever if the failure were hit in each round.
        ASSERT_LT(skip, 1000);
    }
}

TEST_F(ConstructionDataTest, HeapFailureWhileInsertingFailsWithAReport) {
    const Archives archives = {{u"KD|1|1", "d1"}, {u"KD|1|2", "d2"}, {u"KF|1|1", "f1"}, {u"KV|1|0", "v0"},
                               {u"Kb|1|1", "b"},  {u"PH|1|1", "h"},  {u"KJ|1|1", "j"}};
    for (int skip = 0;; ++skip) {
        ASSERT_LT(skip, 1000);
        // Each round needs a new document, since a failed insert leaves the sets it had written.
        Beleg doc;
        doc.Create();
        W_WexlaHXHxCtrlErfParameter into;
        into.GetTechnikdaten() = Pack(archives);
        W_Heap::FailAllocationsAfter(skip, 1);
        const bool ok = doc.InsertKonstruktionsdaten(into);
        const bool hit = W_Heap::FailuresPending() == 0;
        W_Heap::FailNextAllocations(0);
        doc.Open(false);
        // The armed failure was not reached, so the allocations all succeeded: the insert must
        // give true with the six kinds present, and the loop is done.
        if (!hit) {
            ASSERT_TRUE(ok);
            for (const char16_t* key : {u"KD", u"KF", u"KV", u"Kb", u"PH", u"KJ"})
                EXPECT_TRUE(doc.ContainsSingleSet(key)) << W_LStringW(key).ToUtf8();
            break;
        }
        // What the heap could not give is a failure with a report, never a construction with a kind less.
        EXPECT_FALSE(ok) << skip;
        EXPECT_FALSE(doc.GetError().IsEmpty()) << skip;
    }
}

TEST_F(ConstructionDataTest, MultipleRecordNumbersEndAt32767) {
    Beleg doc;
    doc.InsertSet(u"KD", "a", 1, 32767);
    doc.InsertSet(u"KD", "b", 1, 32768);
    W_ArchiveContainer container;
    // There is no record 32766, so the run ends at once and does not look on to 32767; that is
    // still a success.
    EXPECT_TRUE(doc.ReadMultipleSets(container, u"KD", 32766));
    EXPECT_TRUE(container.IsEmpty());
    // Starting at 32767 gives that one record. Number 32768 is stored too but lies beyond the
    // range, so the run must not continue to it.
    EXPECT_TRUE(doc.ReadMultipleSets(container, u"KD", 32767));
    EXPECT_EQ(Names(container), (std::vector<std::string>{"KD|1|32767"}));
}

TEST_F(ConstructionDataTest, BuildingBlocksOnTheirOwn) {
    Beleg doc;
    W_ArchiveContainer container;
    // A missing single record is a failure with a report, whereas a numbered kind without records,
    // tried below, is not.
    EXPECT_FALSE(doc.ReadOneSet(container, u"PB"));
    EXPECT_EQ(doc.GetError().GetEntry(0).kind, W_ErrorEntry::Kind::DetailText);
    EXPECT_EQ(doc.GetError().GetEntry(0).text, W_LStringW(u"Reading PB-Set failed"));
    EXPECT_TRUE(doc.ReadMultipleSets(container, u"KD", 1));  // nothing there is no failure
    EXPECT_TRUE(container.IsEmpty());

    container.AddArchive(u"X|1|1", new W_Archive("abc", 3));
    container.GetArchive(u"X|1|1")->SetPosition(2);
    EXPECT_FALSE(doc.WriteOneSet(container, u"Y|1|1", u"Y"));
    EXPECT_TRUE(doc.WriteOneSet(container, u"X|1|1", u"X"));  // the whole buffer, whatever the cursor
    EXPECT_EQ(Entries(doc, u"X"), (std::vector<std::pair<int, std::string>>{{-1, "abc"}}));
    // The number is appended to the prefix, so starting at 0 asks for "X|1|0", which does not
    // exist. Starting at 1 finds "X|1|1" and stores it under index 1.
    EXPECT_FALSE(doc.WriteMultipleSets(container, u"X|1|", u"X", 0));
    EXPECT_TRUE(doc.WriteMultipleSets(container, u"X|1|", u"Z", 1));
    EXPECT_EQ(Entries(doc, u"Z"), (std::vector<std::pair<int, std::string>>{{1, "abc"}}));
}

// --- sketch pages ---

class SketchJoinTest : public ::testing::Test {
  protected:
    // Reading the pages gives exactly one archive "KX", however many pages there are and even if
    // nothing could be joined.
    std::string Join() {
        doc.Open(false);
        W_ArchiveContainer container;
        EXPECT_TRUE(doc.ReadKXSaetze(container));
        EXPECT_EQ(container.GetCount(), 1);
        return Text(container.GetArchive(u"KX"));
    }
    void AddPage(int index, const std::string& page) {
        doc.InsertSet(u"KX", page.data(), static_cast<int>(page.size()), index);
    }
    Beleg doc;
};

TEST_F(SketchJoinTest, PagesAreJoinedFromTheFirstPageNamed) {
    AddPage(1, Page(3, 1, 3, 'a'));
    AddPage(2, Page(2, 0, 2, 'b', 52));  // room for more items than it counts
    AddPage(4, Page(1, 0, 1, 'd'));      // after a gap: not joined
    // Page 1 gives 3 * 52 = 156 bytes and page 2 gives 2 * 52 = 104. The count limits the copy, so
    // the 52 spare bytes of page 2 stay out.
    EXPECT_EQ(Join(), std::string(156, 'a') + std::string(104, 'b'));
}

TEST_F(SketchJoinTest, FirstPageMayPointPastItself) {
    // Page 1 is always the one that names the start, but its own items are joined only if it names
    // itself. Here it names page 2, so the three items of 'a' are left out.
    AddPage(1, Page(3, 2, 3, 'a'));
    AddPage(2, Page(1, 0, 1, 'b'));
    AddPage(3, Page(2, 0, 2, 'c'));
    EXPECT_EQ(Join(), std::string(52, 'b') + std::string(104, 'c'));
}

TEST_F(SketchJoinTest, NoFirstPageGivesAnEmptySketch) {
    // Without page 1 nothing names a start, so the page that does exist is not joined.
    AddPage(2, Page(1, 0, 1, 'b'));
    EXPECT_EQ(Join(), "");
    Beleg none;
    W_ArchiveContainer container;
    EXPECT_TRUE(none.ReadKXSaetze(container));
    EXPECT_TRUE(container.GetArchive(u"KX")->IsEmpty());
}

TEST_F(SketchJoinTest, CopyingStaysInsideEachPage) {
    AddPage(1, Page(5, 1, 2, 'a', 30));  // counts 5 items, holds 2 and a part of one
    AddPage(2, Page(-3, 0, 1, 'b'));     // negative count: nothing
    AddPage(3, std::string(20, 'h'));    // shorter than a page head: nothing, but the run goes on
    AddPage(4, Page(1, 0, 1, 'd'));
    // Page 1 claims 5 * 52 = 260 bytes but has 134 behind its fields, so the two whole items, 104
    // bytes, are taken and the 30 left over are not.
    EXPECT_EQ(Join(), std::string(104, 'a') + std::string(52, 'd'));
}

TEST_F(SketchJoinTest, ShortFirstPageGivesAnEmptySketch) {
    // One byte short of the 28 that head, count and first-page field need, so the field naming the
    // start is incomplete.
    AddPage(1, std::string(27, 'h'));
    AddPage(2, Page(1, 0, 1, 'b'));
    EXPECT_EQ(Join(), "");
}

TEST_F(SketchJoinTest, RunOfPagesEndsAtTheLastRecordNumber) {
    // The page has no items and names the highest record number as the start. The run takes page
    // 32767 and has to end there instead of counting on to 32768.
    AddPage(1, Page(0, 32767, 0, 'a'));
    AddPage(32767, Page(1, 0, 1, 'y'));
    AddPage(32768, Page(1, 0, 1, 'z'));
    EXPECT_EQ(Join(), std::string(52, 'y'));
}

TEST_F(SketchJoinTest, FirstPageFieldIsSigned) {
    AddPage(1, Page(1, 0xFFFF, 1, 'a'));  // -1: the run starts at -1 and ends there (no page -1)
    EXPECT_EQ(Join(), "");
}

TEST_F(SketchJoinTest, PagesAsStoredRoundTrip) {
    AddPage(1, Page(1, 1, 1, 'a'));
    AddPage(2, Page(1, 0, 1, 'b'));
    AddPage(4, Page(1, 0, 1, 'd'));
    W_ArchiveContainer pages;
    EXPECT_TRUE(doc.ReadKXSaetzeOriginal(pages));
    // Pages as stored follow the same rule of no gaps: page 4 is left out because page 3 is
    // missing.
    EXPECT_EQ(Names(pages), (std::vector<std::string>{"KXO|1|1", "KXO|1|2"}));
    // In contrast to the joined form, head, count and first-page field are kept, so the page can
    // be written back byte for byte.
    EXPECT_EQ(Text(pages.GetArchive(u"KXO|1|2")), Page(1, 0, 1, 'b'));

    Beleg copy;
    // The names carry "KXO", but the pages go back into the set "KX" from which they were read.
    EXPECT_TRUE(copy.WriteKXSaetze(pages));
    EXPECT_EQ(copy.GetSetCount(u"KX"), 2);
    W_ArchiveContainer none;
    EXPECT_TRUE(copy.WriteKXSaetze(none));  // no pages: nothing to do
    EXPECT_EQ(copy.GetSetCount(u"KX"), 2);
}

// The joined sketch is of 52-byte items: parameters without record versions of their own must not store
// defaults that send it to the 8-bit decoder; versions the parameters hold stay as they are.
TEST_F(SketchJoinTest, StoredVersionsDescribeTheJoinedSketch) {
    struct Case {
        const char* name;
        bool withPages;
        int ownPaVersion;  // -1: parameters that know no record versions
        int storedPaVersion;
    };
    // With a sketch, parameters without versions get 10 for "pa_satz_version"; without one the
    // value stays 0. Versions already in the parameters win in either direction: 9 is not raised
    // and 12 is not lowered.
    const Case cases[] = {
        {"fresh parameters, sketch", true, -1, 10},
        {"fresh parameters, no sketch", false, -1, 0},
        {"own 8-bit versions", true, 9, 9},
        {"own Unicode versions", true, 12, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Beleg doc;
        doc.InsertSet(u"Kb", "b", 1, -1);
        if (c.withPages) {
            const std::string page = Page(1, 1, 1, 'a');
            doc.InsertSet(u"KX", page.data(), static_cast<int>(page.size()), 1);
        }
        doc.Open(false);
        W_WexlaHXHxCtrlErfParameter read;
        // The parameters' own versions take the regular way in, stored to a container and loaded
        // from it, before the read can decide about defaults.
        if (c.ownPaVersion >= 0) {
            W_ArchiveContainer own;
            W_TechnikVersionInfoListe versions;
            versions.SetSatzVersion(u"pa_satz_version", c.ownPaVersion);
            ASSERT_TRUE(versions.StoreToContainer(own));
            read.LoadFromArchive(own);
        }
        ASSERT_TRUE(doc.ReadKonstruktionsdaten(read));
        W_ArchiveContainer back = Unpack(read.GetTechnikdaten());
        EXPECT_EQ(Names(back), (std::vector<std::string>{"KX", "Kb|1|1", "HXCtrlInfo", "Versioninfo"}));
        W_TechnikVersionInfoListe stored;
        ASSERT_TRUE(stored.LoadFromContainer(back));
        EXPECT_EQ(stored.GetSatzVersion(u"pa_satz_version"), c.storedPaVersion);
        // Only the version that concerns the sketch is filled in; that of "KD" remains 0 in all
        // four cases.
        EXPECT_EQ(stored.GetSatzVersion(u"kd_satz_version"), 0);
    }
}

}  // namespace

// The construction data read out of a document with every record kind is, byte for byte, the pack of a
// container that took each record as an archive of its own in the kinds' order, then the call parameters'
// archives, with the sketch marked as Unicode.
TEST(ConstructionDataPack, EveryKindIsPackedAsAContainerOfItsRecordsWouldBe) {
    Beleg doc;
    doc.Create();
    const char16_t* single[] = {u"ZE", u"KT", u"Kb", u"PL", u"DT", u"Pr",
                                u"PB", u"RB", u"JB", u"GB", u"FM", u"CB"};
    for (const char16_t* kind : single) {
        const std::string bytes = W_LStringW(kind).ToUtf8() + " record";
        doc.InsertSet(kind, bytes.data(), static_cast<int>(bytes.size()), -1);
    }
    const struct {
        const char16_t* kind;
        int first, count;
    } multiple[] = {{u"KD", 1, 12}, {u"KF", 1, 2}, {u"KV", 0, 3}, {u"Pa", 1, 1}, {u"PH", 1, 2},
                    {u"PK", 1, 1},  {u"KJ", 1, 2}, {u"KW", 1, 1}, {u"KH", 1, 3}};
    for (const auto& m : multiple)
        for (int n = m.first; n < m.first + m.count; ++n) {
            const std::string bytes = W_LStringW(m.kind).ToUtf8() + std::to_string(n) + std::string(n, '#');
            doc.InsertSet(m.kind, bytes.data(), static_cast<int>(bytes.size()), n);
        }
    const std::string first = Page(2, 1, 2, 'a'), second = Page(1, 0, 1, 'b');
    doc.InsertSet(u"KX", first.data(), static_cast<int>(first.size()), 1);
    doc.InsertSet(u"KX", second.data(), static_cast<int>(second.size()), 2);
    doc.Open(false);

    W_WexlaHXHxCtrlErfParameter read;
    ASSERT_TRUE(doc.ReadKonstruktionsdaten(read));

    W_ArchiveContainer container;
    auto multi = [&](const char16_t* kind, int from) {
        ASSERT_TRUE(doc.ReadMultipleSets(container, kind, from));
    };
    auto one = [&](const char16_t* kind) { ASSERT_TRUE(doc.ReadOneSet(container, kind)); };
    multi(u"KD", 1);
    multi(u"KF", 1);
    ASSERT_TRUE(doc.ReadKXSaetze(container));
    one(u"ZE");
    multi(u"KV", 0);
    one(u"KT");
    one(u"Kb");
    one(u"PL");
    multi(u"Pa", 1);
    one(u"DT");
    one(u"Pr");
    multi(u"PH", 1);
    multi(u"PK", 1);
    for (const char16_t* kind : {u"PB", u"RB", u"JB", u"GB", u"FM"})
        one(kind);
    multi(u"KJ", 1);
    multi(u"KW", 1);
    multi(u"KH", 1);
    one(u"CB");
    W_WexlaHXHxCtrlErfParameter fresh;
    fresh.StoreToArchive(container);
    ASSERT_TRUE(W_TechnikVersionInfoListe::RaiseStoredSatzVersion(container, u"pa_satz_version", 10));
    W_Archive expected;
    container.StoreToArchive(expected);
    EXPECT_EQ(container.GetCount(), 12 + 12 + 2 + 3 + 1 + 2 + 1 + 2 + 1 + 3 + 1 + 2);
    EXPECT_TRUE(read.GetTechnikdaten()->Bytes() == expected.Bytes());
    EXPECT_EQ(read.GetTechnikdaten()->GetPosition(), expected.Bufsize());
}
