#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "testing/SettingsFixture.h"
#include "wrl/WArchive.h"
#include "wrl/WFile.h"

namespace {

std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<uint8_t> out;
    for (int v : values)
        out.push_back(static_cast<uint8_t>(v));
    return out;
}

W_Archive FromBytes(const std::vector<uint8_t>& bytes) {
    return W_Archive(bytes.data(), bytes.size());
}

}  // namespace

// Stores one value of many kinds, then loads them in the same order. The format is read purely by
// position, so a swapped pair of loads would take the wrong bytes.
TEST(Archive, EveryStoreReadsBackInOrder) {
    W_Archive a;
    EXPECT_TRUE(a.IsEmpty());
    a.StoreInt8(-5);
    a.StoreUInt8(250);
    a.StoreInt16(-12345);
    a.StoreUInt16(54321);
    a.StoreInt32(std::numeric_limits<int32_t>::min());
    a.StoreUInt32(0xDEADBEEF);
    a.StoreInt64(-1234567890123456789LL);
    a.StoreDouble(-0.1);
    a.StoreFloat(3.5f);
    a.StoreBool(true);
    a.StoreString(W_LStringW(u"Tür\u20AC"));
    a.StoreStringA(W_LStringA("abc"));
    // The vector behind data() dies at the end of this statement, so the comparison with n further
    // down relies on the archive holding its own copy of the three bytes.
    W_Archive nested(Bytes({1, 2, 3}).data(), 3);
    a.StoreArchive(nested);
    a.StoreBytes("xy", 2);
    // Storing leaves the cursor behind the last byte written, which is why a Reset has to come
    // before the first load.
    EXPECT_EQ(a.Bufsize(), a.GetPosition());

    a.Reset();
    int8_t i8;
    uint8_t u8;
    int16_t i16;
    uint16_t u16;
    int32_t i32;
    uint32_t u32;
    int64_t i64;
    double d;
    float f;
    bool b;
    W_LStringW s;
    W_LStringA sa;
    W_Archive n;
    char raw[2];
    // The && chain stops at the first load that fails, and ASSERT then leaves the test, so the
    // uninitialised variables above are not read without a value.
    ASSERT_TRUE(a.LoadInt8(i8) && a.LoadUInt8(u8) && a.LoadInt16(i16) && a.LoadUInt16(u16) &&
                a.LoadInt32(i32) && a.LoadUInt32(u32) && a.LoadInt64(i64) && a.LoadDouble(d) &&
                a.LoadFloat(f) && a.LoadBool(b) && a.LoadString(s) && a.LoadStringA(sa) && a.LoadArchive(n) &&
                a.LoadBytes(raw, 2));
    EXPECT_EQ(i8, -5);
    EXPECT_EQ(u8, 250);
    EXPECT_EQ(i16, -12345);
    EXPECT_EQ(u16, 54321);
    EXPECT_EQ(i32, std::numeric_limits<int32_t>::min());
    EXPECT_EQ(u32, 0xDEADBEEF);
    EXPECT_EQ(i64, -1234567890123456789LL);
    // Exact comparison is right here although -0.1 has no exact binary form: the stored bits must
    // come back unchanged, with no rounding on the way.
    EXPECT_EQ(d, -0.1);
    EXPECT_EQ(f, 3.5f);
    EXPECT_TRUE(b);
    EXPECT_EQ(s, W_LStringW(u"Tür\u20AC"));
    EXPECT_EQ(sa, W_LStringA("abc"));
    EXPECT_EQ(n, nested);
    EXPECT_EQ(std::memcmp(raw, "xy", 2), 0);
    // Being at the end shows that the loads together consumed exactly as many bytes as the stores
    // wrote.
    EXPECT_TRUE(a.AtEnd());
    EXPECT_FALSE(a.Failed());
}

// A store at the cursor overwrites what lies there and grows the buffer past its end; an empty text stores
// its count alone.
TEST(Archive, StringStoredInsideTheBufferOverwritesAndGrows) {
    W_Archive a;
    a.StoreInt32(-1);
    a.StoreInt32(-1);
    a.StoreInt32(-1);
    a.SetPosition(2);
    a.StoreString(W_LStringW(u"AB\u20AC"));
    EXPECT_EQ(a.Bytes(), Bytes({0xFF, 0xFF, 3, 0, 0, 0, 'A', 0, 'B', 0, 0xAC, 0x20}));
    a.SetPosition(8);
    a.StoreString(W_LStringW(u"xyz"));
    EXPECT_EQ(a.Bytes(), Bytes({0xFF, 0xFF, 3, 0, 0, 0, 'A', 0, 3, 0, 0, 0, 'x', 0, 'y', 0, 'z', 0}));
    a.StoreString(W_LStringW());
    EXPECT_EQ(a.Bufsize(), 22u);
    EXPECT_EQ(a.GetPosition(), 22u);
}

// Pins the stored bytes themselves, which a round trip cannot do, since a store and a load with
// the same mistake would still agree. Changing this layout would make archives already written
// unreadable.
TEST(Archive, FixedLittleEndianLayout) {
    W_Archive a;
    a.StoreInt32(0x01020304);
    a.StoreString(W_LStringW(u"A\u00E4"));
    a.StoreInt16(-2);
    // The int32 gives 4, 3, 2, 1. The string gives its count of UTF-16 units as four bytes, 2, 0,
    // 0, 0, and then two bytes per unit without a terminator. The int16 -2 is 0xFFFE, stored as
    // 0xFE, 0xFF.
    EXPECT_EQ(a.Bytes(), Bytes({4, 3, 2, 1, 2, 0, 0, 0, 'A', 0, 0xE4, 0, 0xFE, 0xFF}));
    // Four bytes of count plus two units of two bytes make 8.
    EXPECT_EQ(W_Archive::StringArchiveSize(W_LStringW(u"A\u00E4")), 8u);

    uint8_t buf[8];
    W_LE::PutU64(buf, 0x0102030405060708ULL);
    EXPECT_EQ(buf[0], 8);
    EXPECT_EQ(W_LE::U64(buf), 0x0102030405060708ULL);
    W_LE::PutF64(buf, -2.5);
    EXPECT_EQ(W_LE::F64(buf), -2.5);
    W_LE::PutF32(buf, 1.25f);
    EXPECT_EQ(W_LE::F32(buf), 1.25f);
    W_LE::PutU16(buf, 0xBEEF);
    // The top bit of 0xBEEF is set, so the signed read must give 48879 - 65536 = -16657 and not a
    // positive number.
    EXPECT_EQ(W_LE::I16(buf), static_cast<int16_t>(0xBEEF));
}

TEST(Archive, StoreOverwritesAtTheCursorAndGrowsOnlyPastTheEnd) {
    W_Archive a(6);  // a sized archive, as writers create them with a known size
    a.StoreInt32(7);
    EXPECT_EQ(a.Bufsize(), 6u);
    a.StoreInt32(8);
    EXPECT_EQ(a.Bufsize(), 8u);
    EXPECT_TRUE(a.SetPosition(8));
    EXPECT_FALSE(a.SetPosition(9));
    EXPECT_EQ(a.GetPosition(), 8u);

    // Byte runs: inside, across the end, at the end.
    W_Archive b(Bytes({1, 2, 3, 4}).data(), 4);
    b.SetPosition(1);
    b.StoreBytes("ab", 2);
    b.StoreBytes("cde", 3);
    b.StoreBytes("f", 1);
    EXPECT_EQ(b.Bytes(), Bytes({1, 'a', 'b', 'c', 'd', 'e', 'f'}));
    EXPECT_EQ(b.GetPosition(), 7u);
}

// Each load, given one byte fewer than it needs, fails without moving the cursor or touching the value.
TEST(Archive, LoadPastTheEndFailsAndLeavesTheCursor) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        // Answers true when something went wrong: the load succeeded, or it failed but changed its
        // target. The loop below can therefore check both with a single EXPECT_FALSE.
        std::function<bool(W_Archive&)> load;
    };
    const std::vector<Case> cases = {
        {"int8",
         {},
         [](W_Archive& a) {
             int8_t v = 9;
             return a.LoadInt8(v) || v != 9;
         }},
        {"int16",
         {1},
         [](W_Archive& a) {
             int16_t v = 9;
             return a.LoadInt16(v) || v != 9;
         }},
        {"uint16",
         {1},
         [](W_Archive& a) {
             uint16_t v = 9;
             return a.LoadUInt16(v) || v != 9;
         }},
        {"int32",
         {1, 2, 3},
         [](W_Archive& a) {
             int32_t v = 9;
             return a.LoadInt32(v) || v != 9;
         }},
        {"uint32",
         {1, 2, 3},
         [](W_Archive& a) {
             uint32_t v = 9;
             return a.LoadUInt32(v) || v != 9;
         }},
        {"int64",
         {1, 2, 3, 4, 5, 6, 7},
         [](W_Archive& a) {
             int64_t v = 9;
             return a.LoadInt64(v) || v != 9;
         }},
        {"double",
         {1, 2, 3, 4, 5, 6, 7},
         [](W_Archive& a) {
             double v = 9;
             return a.LoadDouble(v) || v != 9;
         }},
        {"float",
         {1, 2, 3},
         [](W_Archive& a) {
             float v = 9;
             return a.LoadFloat(v) || v != 9;
         }},
        {"bool",
         {},
         [](W_Archive& a) {
             bool v = true;
             return a.LoadBool(v) || !v;
         }},
        {"bytes",
         {1, 2},
         [](W_Archive& a) {
             uint8_t v[3] = {9, 9, 9};
             return a.LoadBytes(v, 3) || v[0] != 9;
         }},
        {"skip", {1, 2}, [](W_Archive& a) { return a.SkipBytes(3); }},
        {"string count",
         {2, 0, 0},
         [](W_Archive& a) {
             W_LStringW v(u"x");
             return a.LoadString(v) || v != u"x";
         }},
        {"string units",
         {2, 0, 0, 0, 'a', 0, 'b'},
         [](W_Archive& a) {
             // The count of 2 is readable and asks for four bytes of text, but three follow. The
             // load has to undo the reading of the count as well, because the loop expects the
             // cursor back at 1.
             W_LStringW v(u"x");
             return a.LoadString(v) || v != u"x";
         }},
        {"string huge count",
         {0xFF, 0xFF, 0xFF, 0xFF, 'a', 0},
         [](W_Archive& a) {
             // A count of 0xFFFFFFFF needs twice as many bytes, more than 32 bits can hold, so the
             // size check must not be done in arithmetic that wraps.
             W_LStringW v(u"x");
             return a.LoadString(v) || v != u"x";
         }},
        {"8-bit string",
         {3, 0, 0, 0, 'a', 'b'},
         [](W_Archive& a) {
             W_LStringA v("x");
             return a.LoadStringA(v) || !(v == W_LStringA("x"));
         }},
        {"archive",
         {0xFF, 0xFF, 0xFF, 0x7F, 1},
         [](W_Archive& a) {
             // The length prefix claims 0x7FFFFFFF bytes while one follows. The target starts with
             // two bytes so that a replaced or emptied archive would show.
             W_Archive v(2);
             return a.LoadArchive(v) || v.Bufsize() != 2;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = Bytes({0xAA});  // one byte consumed first: the cursor is not at 0
        bytes.insert(bytes.end(), c.bytes.begin(), c.bytes.end());
        W_Archive a = FromBytes(bytes);
        uint8_t first;
        ASSERT_TRUE(a.LoadUInt8(first));
        EXPECT_FALSE(c.load(a));
        EXPECT_EQ(a.GetPosition(), 1u);
        EXPECT_TRUE(a.Failed());
        // The recorded position is where the failed load began, not where the bytes ran out.
        EXPECT_EQ(a.FailurePosition(), 1u);
        // The failure is sticky: even a load that would fit fails until Reset.
        if (!c.bytes.empty()) {
            // The cases without bytes are left out because nothing follows the cursor there, so
            // this load would fail with or without the flag.
            uint8_t next;
            EXPECT_FALSE(a.LoadUInt8(next));
        }
        // Reset does two things here: it drops the failure and puts the cursor back to 0, so the
        // leading 0xAA can be loaded again.
        a.Reset();
        EXPECT_FALSE(a.Failed());
        EXPECT_TRUE(a.LoadUInt8(first));
    }
}

// After a failed load, ClearFailure lets loads go on from the cursor, which stayed where it was, and a
// later failure records its own position; Clear empties the archive and drops cursor, flag and position,
// so that what is stored afterwards loads from the start.
TEST(Archive, ClearFailureAndClearAfterAFailedLoadLetTheArchiveLoadAgain) {
    // Six bytes: the int32 1 takes the first four, and the remaining two are too few for a second
    // int32 but just enough for the int16 2.
    W_Archive a = FromBytes(Bytes({1, 0, 0, 0, 2, 0}));
    int32_t v = 0;
    ASSERT_TRUE(a.LoadInt32(v));
    EXPECT_FALSE(a.LoadInt32(v));  // two bytes left
    ASSERT_TRUE(a.Failed());
    EXPECT_EQ(a.FailurePosition(), 4u);

    a.ClearFailure();
    EXPECT_FALSE(a.Failed());
    EXPECT_EQ(a.GetPosition(), 4u);
    int16_t half = 0;
    EXPECT_TRUE(a.LoadInt16(half));
    EXPECT_EQ(half, 2);
    uint8_t byte = 0;
    EXPECT_FALSE(a.LoadUInt8(byte));
    EXPECT_EQ(a.FailurePosition(), 6u);

    a.Clear();
    EXPECT_FALSE(a.Failed());
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_EQ(a.GetPosition(), 0u);
    EXPECT_EQ(a.FailurePosition(), 0u);
    a.StoreInt32(7);
    a.Reset();
    EXPECT_TRUE(a.LoadInt32(v));
    EXPECT_EQ(v, 7);

    // Clear also ends a failure that is still set.
    EXPECT_FALSE(a.LoadUInt8(byte));
    a.Clear();
    a.StoreUInt8(5);
    // Reset would end a failure by itself, so going back through SetPosition keeps it from hiding
    // what Clear did.
    ASSERT_TRUE(a.SetPosition(0));
    EXPECT_TRUE(a.LoadUInt8(byte));
    EXPECT_EQ(byte, 5);
}

// The stored version 4 lies outside 1 to 3. The number itself was readable, yet the cursor returns
// to 0, the output keeps its -1, and the flag is set so that a reader ignoring the result cannot
// go on with misread data.
TEST(Archive, LoadVersionRejectsOutOfRangeAndStopsTheRead) {
    W_Archive a;
    a.StoreVersion(4);
    a.StoreInt32(99);
    a.Reset();
    W_Error error;
    int32_t version = -1;
    EXPECT_FALSE(a.LoadVersion(version, 1, 3, error));
    EXPECT_EQ(version, -1);
    EXPECT_TRUE(error.Contains("WRL_ERR_ARCHIVE_VERSION"));
    EXPECT_EQ(a.GetPosition(), 0u);
    int32_t next;
    EXPECT_FALSE(a.LoadInt32(next));

    a.Reset();
    W_Error ok;
    // Both limits are inclusive, so the range 4 to 4 accepts exactly version 4.
    EXPECT_TRUE(a.LoadVersion(version, 4, 4, ok));
    EXPECT_EQ(version, 4);
    EXPECT_TRUE(ok.IsEmpty());

    // With no bytes at all the version cannot be read, which also counts as a failure.
    W_Archive empty;
    EXPECT_FALSE(empty.LoadVersion(version, 1, 1, error));
}

// Adds nothing to its base; it only gives the file tests their own group with access to env.
class ArchiveFiles : public hxtest::PlatformTest {};

TEST_F(ArchiveFiles, ReaderVersionErrorGoesToTheHandlerAndStopsLoads) {
    W_Archive a;
    a.StoreUByte(7);
    a.StoreInt32(5);
    a.Reset();
    uint8_t version;
    ASSERT_TRUE(a.LoadUByte(version));
    // This reader has loaded its version byte itself and reports the mismatch, 7 against 1 to 1,
    // through VersionError. Four bytes are still left, so the failing LoadInt32 below comes from
    // this call and not from a lack of data.
    EXPECT_FALSE(a.VersionError(u"W_TechnikVersionInfoListe", u"WTechnikVersionInfo", 132, version, 1, 1));
    EXPECT_TRUE(env.Handler().Contains("WRL_ERR_ARCHIVE_VERSION"));
    EXPECT_TRUE(env.Handler().Contains("WTechnikVersionInfo"));
    int32_t v = 0;
    EXPECT_FALSE(a.LoadInt32(v));
    EXPECT_EQ(v, 0);
}

TEST_F(ArchiveFiles, WriteAndReadBackWholeFiles) {
    W_Archive a;
    for (int i = 0; i < 1000; ++i)
        a.StoreInt32(i * 7919);
    const W_LStringW path = hxtest::Environment::Text(env.Root() / "data.bin");
    W_Error error;
    ASSERT_TRUE(a.WriteToFile(W_FileName(path), error)) << error.ToText().ToUtf8();

    W_Archive b;
    b.StoreInt32(1);  // replaced by the read; the cursor starts at 0 again
    ASSERT_TRUE(b.ReadFromFile(W_FileName(path), error));
    EXPECT_EQ(b, a);
    EXPECT_EQ(b.GetPosition(), 0u);

    // Backslashes are separators too.
    W_LStringW windowsPath = path;
    windowsPath.Replace(u'/', u'\\');
    W_Archive c;
    ASSERT_TRUE(c.ReadFromFile(windowsPath, error));
    EXPECT_EQ(c, a);

    // An empty archive writes an empty file, and reads back empty.
    W_Archive empty;
    // Writes to the path that held the 1000 numbers, so the empty result also shows that the old
    // content was replaced and not kept.
    ASSERT_TRUE(empty.WriteToFile(path, error));
    ASSERT_TRUE(b.ReadFromFile(path, error));
    EXPECT_TRUE(b.IsEmpty());
    // The same error object went through every read and write of this test, so it also shows that
    // none of them left a message.
    EXPECT_TRUE(error.IsEmpty());
}

TEST_F(ArchiveFiles, ReadFailureLeavesTheArchiveUnchanged) {
    W_Archive a;
    a.StoreInt32(42);
    W_Error error;
    EXPECT_FALSE(a.ReadFromFile(hxtest::Environment::Text(env.Root() / "missing.bin"), error));
    EXPECT_TRUE(error.HasErrors());
    EXPECT_EQ(a.Bufsize(), 4u);
    // A second error object is needed because the first already holds the report of the failed
    // read and would satisfy the check below.
    W_Error writeError;
    EXPECT_FALSE(
        a.WriteToFile(hxtest::Environment::Text(env.Root() / "no" / "such" / "dir.bin"), writeError));
    EXPECT_TRUE(writeError.HasErrors());
}

// ---- W_ArchiveContainer ----

namespace {

// Makes a heap archive for AddArchive, which takes it over: the tests pass the pointer straight on
// and do not delete it.
W_Archive* Raw(std::initializer_list<int> values) {
    std::vector<uint8_t> b = Bytes(values);
    return new W_Archive(b.data(), b.size());
}

std::vector<std::string> Names(const W_ArchiveContainer& c) {
    std::vector<std::string> names;
    for (int i = 0; i < c.GetCount(); ++i)
        names.push_back(c.GetName(i).ToUtf8());
    return names;
}

}  // namespace

// Names are compared with case, so "KD|1|1" and "kd|1|1" are two entries. Adding a name again
// swaps the archive but not its place, and a null archive creates no entry.
TEST(ArchiveContainer, ExactNamesInsertionOrderAndReplacementInPlace) {
    W_ArchiveContainer c;
    c.AddArchive(u"KD|1|1", Raw({1}));
    c.AddArchive(u"KD|1|2", Raw({2}));
    c.AddArchive(u"kd|1|1", Raw({3}));
    c.AddArchive(u"KD|1|1", Raw({4, 4}));  // replaces, keeps its place
    EXPECT_EQ(Names(c), (std::vector<std::string>{"KD|1|1", "KD|1|2", "kd|1|1"}));
    EXPECT_EQ(c.GetArchive(u"KD|1|1")->Bufsize(), 2u);
    EXPECT_EQ(c.GetArchive(u"kd|1|1")->Bytes(), Bytes({3}));
    EXPECT_TRUE(c.GetArchive(u"KD|1|3").IsNull());
    c.AddArchive(u"null", static_cast<W_Archive*>(nullptr));
    EXPECT_FALSE(c.HasArchive(u"null"));

    EXPECT_TRUE(c.RemoveArchive(u"KD|1|1"));
    EXPECT_FALSE(c.RemoveArchive(u"KD|1|1"));
    EXPECT_EQ(Names(c), (std::vector<std::string>{"KD|1|2", "kd|1|1"}));
    // The index follows the entries that moved up.
    EXPECT_EQ(c.GetArchive(u"kd|1|1")->Bytes(), Bytes({3}));
    // After the removal this name has moved from index 2 to 1. Replacing it must hit the new
    // place, so the count stays 2 and index 1 holds the 5.
    c.AddArchive(u"kd|1|1", Raw({5}));
    EXPECT_EQ(c.GetCount(), 2);
    EXPECT_EQ(c.GetArchiveByIdx(1)->Bytes(), Bytes({5}));
}

// The packed form, byte for byte: format version 1, the count, then per archive its name (count of UTF-16
// units and the units) and its length and bytes, all little-endian. The piecewise writer, given the names
// as texts or as units, writes the same bytes behind what the target holds before its cursor.
TEST(ArchiveContainer, PackedFormIsFixed) {
    W_ArchiveContainer c;
    c.AddArchive(u"KD|1|1", Raw({0xAB, 0xCD}));
    c.AddArchive(u"\u00E4", new W_Archive());
    const std::vector<uint8_t> expected =
        Bytes({1,   0, 0,   0, 2, 0, 0, 0, 6,    0,    0, 0, 'K', 0, 'D',  0, '|', 0, '1', 0,
               '|', 0, '1', 0, 2, 0, 0, 0, 0xAB, 0xCD, 1, 0, 0,   0, 0xE4, 0, 0,   0, 0,   0});
    W_Archive packed;
    c.StoreToArchive(packed);
    EXPECT_EQ(packed.Bytes(), expected);
    EXPECT_EQ(c.ArchiveSize(), expected.size());

    W_Archive pieces;
    pieces.StoreInt16(0x7777);
    pieces.StoreInt16(0x5555);  // overwritten: the pack starts at the cursor
    pieces.SetPosition(2);
    const std::u16string second(u"\u00E4");
    W_ArchivePackWriter writer(pieces, 2,
                               W_ArchivePackWriter::HeadSize() +
                                   W_ArchivePackWriter::EntrySize(W_LStringW(u"KD|1|1"), 2) +
                                   W_ArchivePackWriter::EntrySize(second.size(), 0));
    const uint8_t bytes[] = {0xAB, 0xCD};
    writer.Add(W_LStringW(u"KD|1|1"), bytes, 2);
    writer.Add(second.data(), second.size(), nullptr, 0);
    std::vector<uint8_t> behind = Bytes({0x77, 0x77});
    behind.insert(behind.end(), expected.begin(), expected.end());
    EXPECT_EQ(pieces.Bytes(), behind);
    EXPECT_EQ(pieces.GetPosition(), behind.size());
}

TEST(ArchiveContainer, PackAndUnpackRoundTrip) {
    W_ArchiveContainer c;
    c.AddArchive(u"HXCtrlInfo", Raw({3, 0, 0, 0, 0}));
    c.AddArchive(u"KX", new W_Archive());
    c.AddArchive(u"Versioninfo|\u00E4", Raw({1, 2, 3}));
    // The archive is created at the computed size. If ArchiveSize were too small, storing would
    // grow the archive; if too large, the cursor would stop short of the end.
    W_Archive packed(c.ArchiveSize());
    c.StoreToArchive(packed);
    EXPECT_EQ(packed.Bufsize(), c.ArchiveSize());
    EXPECT_EQ(packed.GetPosition(), c.ArchiveSize());

    W_ArchiveContainer d;
    // An entry from before the load, to show that loading replaces the contents and does not add
    // to them.
    d.AddArchive(u"stale", Raw({9}));
    packed.Reset();
    W_Error error;
    ASSERT_TRUE(d.LoadFromArchive(packed, error)) << error.ToText().ToUtf8();
    EXPECT_EQ(Names(d), Names(c));
    for (int i = 0; i < c.GetCount(); ++i)
        EXPECT_EQ(*d.GetArchiveByIdx(i), *c.GetArchiveByIdx(i));
    EXPECT_TRUE(d.GetArchive(u"KX")->IsEmpty());
    EXPECT_FALSE(d.HasArchive(u"stale"));
    EXPECT_TRUE(packed.AtEnd());

    W_ArchiveContainer none;
    W_Archive emptyPack;
    none.StoreToArchive(emptyPack);
    emptyPack.Reset();
    // A pack of no archives is valid input, different from an archive with no bytes: the load
    // succeeds and empties d, which still held three entries.
    EXPECT_TRUE(d.LoadFromArchive(emptyPack, error));
    EXPECT_TRUE(d.IsEmpty());
}

// A pack written elsewhere may name an archive twice: the later bytes take the earlier one's place, as
// AddArchive does. Packing behind bytes already in the target leaves them and appends at the cursor.
TEST(ArchiveContainer, RepeatedNameInAPackReplacesInPlaceAndPackingAppendsAtTheCursor) {
    W_ArchiveContainer c;
    c.AddArchive(u"A", Raw({1}));
    c.AddArchive(u"B", Raw({2}));
    W_Archive packed;
    packed.StoreInt16(0x7777);
    c.StoreToArchive(packed);
    EXPECT_EQ(packed.Bufsize(), 2 + c.ArchiveSize());
    EXPECT_EQ(packed.Bytes()[0], 0x77);
    // Three archives, the third again named A.
    packed.SetPosition(2 + 4);
    packed.StoreUInt32(3);
    packed.SetPosition(packed.Bufsize());
    packed.StoreString(W_LStringW(u"A"));
    const std::unique_ptr<W_Archive> third(Raw({3, 3}));
    packed.StoreArchive(*third);

    packed.SetPosition(2);
    W_ArchiveContainer d;
    W_Error error;
    ASSERT_TRUE(d.LoadFromArchive(packed, error)) << error.ToText().ToUtf8();
    EXPECT_EQ(Names(d), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(d.GetArchive(u"A")->Bytes(), Bytes({3, 3}));
    EXPECT_EQ(d.GetArchive(u"B")->Bytes(), Bytes({2}));
}

TEST(ArchiveContainer, DamagedPacksGiveFalseAReportAndAnEmptyContainer) {
    W_ArchiveContainer c;
    c.AddArchive(u"KD|1|1", Raw({1, 2, 3, 4}));
    c.AddArchive(u"KF|1|1", Raw({5}));
    W_Archive packed;
    c.StoreToArchive(packed);
    const std::vector<uint8_t> good = packed.Bytes();

    // Every truncation of a good pack, and a few corrupted lengths.
    std::vector<std::vector<uint8_t>> damaged;
    // n stops one short of the full size, so the intact pack is not among the damaged ones.
    for (size_t n = 0; n < good.size(); ++n)
        damaged.emplace_back(good.begin(), good.begin() + n);
    auto patched = [&](size_t at, uint32_t v) {
        std::vector<uint8_t> b = good;
        W_LE::PutU32(&b[at], v);
        return b;
    };
    damaged.push_back(patched(0, 2));              // unknown version
    damaged.push_back(patched(4, 0xFFFFFFFF));     // archive count
    damaged.push_back(patched(8, 0x7FFFFFFF));     // first name's length
    // The first entry starts at offset 8, after the version and the count. Its name takes 4 bytes
    // of length and 12 bytes for the six units of "KD|1|1", so the archive's length stands at 8 +
    // 4 + 12 = 24.
    damaged.push_back(patched(8 + 4 + 12, 1000));  // first archive's length

    for (size_t i = 0; i < damaged.size(); ++i) {
        SCOPED_TRACE(i);
        W_ArchiveContainer d;
        d.AddArchive(u"stale", Raw({9}));
        W_Archive source = FromBytes(damaged[i]);
        W_Error error;
        // A failed load does not keep the old entries or the part already read: the container ends
        // up empty and the source cursor is back at 0. This differs from ReadFromFile, which
        // leaves its archive as it was.
        EXPECT_FALSE(d.LoadFromArchive(source, error));
        EXPECT_TRUE(error.HasErrors());
        EXPECT_TRUE(d.IsEmpty());
        EXPECT_EQ(source.GetPosition(), 0u);
    }
}

// A damaged pack names the field that does not fit and where it starts, and the source is left as the
// failed load of that field leaves it (failed, the cursor back at the start of the pack).
TEST(ArchiveContainer, DamagedPacksNameTheFieldThatDoesNotFit) {
    W_ArchiveContainer c;
    c.AddArchive(u"KD|1|1", Raw({1, 2, 3, 4}));  // name at 8, length at 24, bytes at 28
    c.AddArchive(u"KF|1|1", Raw({5}));           // name at 32, length at 48, bytes at 52
    W_Archive packed;
    c.StoreToArchive(packed);
    ASSERT_EQ(packed.Bufsize(), 53u);
    auto cut = [&packed](size_t size) {
        return std::vector<uint8_t>(packed.pBuffer(), packed.pBuffer() + size);
    };
    std::vector<uint8_t> longName = cut(53);
    W_LE::PutU32(&longName[8], 0x7FFFFFFF);
    struct Case {
        std::vector<uint8_t> bytes;
        const char* detail;
    };
    const Case cases[] = {{longName, "archive name (8)"},  {cut(26), "archive bytes (24)"},
                          {cut(30), "archive bytes (24)"}, {cut(40), "archive name (32)"},
                          {cut(50), "archive bytes (48)"}, {cut(52), "archive bytes (48)"}};
    for (const Case& t : cases) {
        SCOPED_TRACE(t.detail);
        W_Archive source = FromBytes(t.bytes);
        W_ArchiveContainer d;
        W_Error error;
        EXPECT_FALSE(d.LoadFromArchive(source, error));
        EXPECT_NE(error.ToText().ToUtf8().find(t.detail), std::string::npos) << error.ToText().ToUtf8();
        EXPECT_TRUE(source.Failed());
        EXPECT_EQ(source.GetPosition(), 0u);
        EXPECT_TRUE(d.IsEmpty());
    }
}

// The archives of one unpacking are made together but live as archives of their own: each keeps its bytes
// when the others change or go, and when the container goes.
TEST(ArchiveContainer, ArchivesOfOneUnpackingLiveOnTheirOwn) {
    W_ArchiveContainer c;
    c.AddArchive(u"A", Raw({1}));
    c.AddArchive(u"B", Raw({2, 2}));
    c.AddArchive(u"C", new W_Archive());
    W_Archive packed;
    c.StoreToArchive(packed);
    packed.Reset();
    W_RefBasis_SC<W_Archive> a, b, empty;
    {
        W_ArchiveContainer d;
        W_Error error;
        ASSERT_TRUE(d.LoadFromArchive(packed, error));
        a = d.GetArchive(u"A");
        b = d.GetArchive(u"B");
        empty = d.GetArchive(u"C");
        d.AddArchive(u"A", Raw({7}));  // the container lets go of its first archive
    }
    a->SetPosition(1);
    a->StoreBytes("grown", 5);
    EXPECT_EQ(b->Bytes(), Bytes({2, 2}));
    EXPECT_TRUE(empty->IsEmpty());
    b.SetNull();
    EXPECT_EQ(a->Bufsize(), 6u);
    EXPECT_EQ(a->Bytes()[0], 1);
    a.SetNull();
    empty->StoreUInt8(9);
    EXPECT_EQ(empty->Bytes(), Bytes({9}));
}

// The archives of one unpacking lie side by side in one block: a store inside one of them stays inside
// it, and copies and bytes taken out of them keep their bytes after the block has gone.
TEST(ArchiveContainer, ArchivesOfOneUnpackingShareNoBytes) {
    W_ArchiveContainer c;
    c.AddArchive(u"A", Raw({1, 1}));
    c.AddArchive(u"B", Raw({2, 2, 2}));
    c.AddArchive(u"C", Raw({3}));
    W_Archive packed;
    c.StoreToArchive(packed);
    packed.Reset();
    W_Archive copy, assigned(Bytes({9, 9, 9, 9, 9}).data(), 5);
    W_ArchiveBytes taken;
    {
        W_ArchiveContainer d;
        W_Error error;
        ASSERT_TRUE(d.LoadFromArchive(packed, error));
        W_RefBasis_SC<W_Archive> a = d.GetArchive(u"A"), b = d.GetArchive(u"B"), last = d.GetArchive(u"C");
        b->StoreUInt16(0x4242);  // inside B
        b->StoreUInt8(0x43);     // B's last byte
        EXPECT_EQ(a->Bytes(), Bytes({1, 1}));
        EXPECT_EQ(b->Bytes(), Bytes({0x42, 0x42, 0x43}));
        EXPECT_EQ(last->Bytes(), Bytes({3}));
        last->StoreBytes("xyz", 3);  // past its end: C grows into bytes of its own
        EXPECT_EQ(last->Bytes(), Bytes({'x', 'y', 'z'}));
        copy = *b;
        assigned = *a;
        taken = std::move(last->Bytes());
        *a = W_Archive(Bytes({5}).data(), 1);  // assigned into its room in the block
        EXPECT_EQ(a->Bytes(), Bytes({5}));
        EXPECT_EQ(b->Bytes(), Bytes({0x42, 0x42, 0x43}));
        W_ArchiveBytes fromShared = std::move(b->Bytes());
        EXPECT_EQ(fromShared, Bytes({0x42, 0x42, 0x43}));
        EXPECT_EQ(b->Bytes(), Bytes({0x42, 0x42, 0x43}));  // a shared run is copied, not taken
    }
    EXPECT_EQ(copy.Bytes(), Bytes({0x42, 0x42, 0x43}));
    EXPECT_EQ(assigned.Bytes(), Bytes({1, 1}));
    EXPECT_EQ(taken, Bytes({'x', 'y', 'z'}));
    copy.Reset();
    copy.StoreBytes("!", 1);
    EXPECT_EQ(copy.Bytes(), Bytes({'!', 0x42, 0x43}));
}

// The names of unpacked archives lie in the block of their unpacking: each stays right when its archive
// is replaced (and the block may go), in copies of the container, and after the source is gone.
TEST(ArchiveContainer, UnpackedNamesStayRightWhenTheirBlockGoes) {
    W_ArchiveContainer c;
    c.AddArchive(u"KD|1|100", Raw({1}));
    c.AddArchive(u"Versioninfo|\u00E4", Raw({2}));
    c.AddArchive(u"", Raw({3}));
    auto packed = std::make_unique<W_Archive>();
    c.StoreToArchive(*packed);
    packed->Reset();
    W_ArchiveContainer d;
    W_Error error;
    ASSERT_TRUE(d.LoadFromArchive(*packed, error));
    packed.reset();
    W_ArchiveContainer copy(d);
    EXPECT_EQ(Names(copy), Names(c));
    // Every archive of the unpacking replaced: its block goes, the names stay.
    d.AddArchive(u"KD|1|100", Raw({7}));
    d.AddArchive(W_LStringW(u"Versioninfo|\u00E4"), Raw({8}));
    d.AddArchive(u"", Raw({9}));
    copy.RemoveAll();
    EXPECT_EQ(Names(d), Names(c));
    EXPECT_EQ(d.GetNameView(1), std::u16string_view(u"Versioninfo|\u00E4"));
    EXPECT_EQ(d.GetArchive(u"KD|1|100")->Bytes(), Bytes({7}));
    EXPECT_TRUE(d.HasArchive(u""));
    W_Archive again;
    d.StoreToArchive(again);
    again.Reset();
    W_ArchiveContainer e;
    ASSERT_TRUE(e.LoadFromArchive(again, error));
    EXPECT_EQ(Names(e), Names(c));
    EXPECT_EQ(e.GetArchive(u"Versioninfo|\u00E4")->Bytes(), Bytes({8}));
}

// An archive's bytes grow as a vector's do: grown room is zero-filled, and bytes of the buffer itself may
// be appended or assigned.
TEST(ArchiveBytes, GrowLikeAVectorAndTakeTheirOwnBytes) {
    W_ArchiveBytes b;
    EXPECT_TRUE(b.empty());
    b.resize(3);
    EXPECT_EQ(b, Bytes({0, 0, 0}));
    b[1] = 7;
    b.append(b.data(), b.size());  // grows while reading itself
    EXPECT_EQ(b, Bytes({0, 7, 0, 0, 7, 0}));
    b.reserve(64);
    b.append(b.data() + 1, 2);  // within its room
    EXPECT_EQ(b, Bytes({0, 7, 0, 0, 7, 0, 7, 0}));
    b.assign(b.data() + 4, b.data() + 7);
    EXPECT_EQ(b, Bytes({7, 0, 7}));
    b.resize(1);
    b.resize(2);
    EXPECT_EQ(b, Bytes({7, 0}));
    EXPECT_EQ(b.at(0), 7);
    EXPECT_THROW(b.at(2), std::out_of_range);
    const std::vector<uint8_t> asVector = b;
    EXPECT_EQ(asVector, Bytes({7, 0}));
    W_ArchiveBytes moved = std::move(b);
    EXPECT_EQ(moved, Bytes({7, 0}));
    EXPECT_TRUE(b.empty());
}

// The memory for the archives of an unpacking comes from the runtime heap: when it is refused, the load
// fails, reports, and leaves the container empty and the source where it was.
TEST(ArchiveContainer, RefusedMemoryFailsTheUnpacking) {
    W_ArchiveContainer c;
    c.AddArchive(u"A", Raw({1}));
    W_Archive packed;
    c.StoreToArchive(packed);
    packed.SetPosition(0);
    W_ArchiveContainer d;
    d.AddArchive(u"stale", Raw({9}));
    W_Error error;
    W_Heap::FailNextAllocations(1);
    EXPECT_FALSE(d.LoadFromArchive(packed, error));
    W_Heap::FailNextAllocations(0);
    EXPECT_TRUE(error.Contains(u"out of memory"));
    EXPECT_TRUE(d.IsEmpty());
    EXPECT_EQ(packed.GetPosition(), 0u);
    ASSERT_TRUE(d.LoadFromArchive(packed, error));
    EXPECT_EQ(d.GetArchive(u"A")->Bytes(), Bytes({1}));

    // Each allocation of the runtime heap that an unpacking makes, refused in turn.
    c.AddArchive(u"B", Raw({2, 2}));
    W_Archive two;
    c.StoreToArchive(two);
    bool loaded = false;
    for (int skip = 0; !loaded && skip < 10; ++skip) {
        SCOPED_TRACE(skip);
        two.SetPosition(0);
        W_ArchiveContainer e;
        e.AddArchive(u"stale", Raw({9}));
        W_Error refused;
        W_Heap::FailAllocationsAfter(skip, 1);
        loaded = e.LoadFromArchive(two, refused);
        W_Heap::FailNextAllocations(0);
        if (loaded) {
            EXPECT_GE(skip, 2);
            EXPECT_EQ(e.GetArchive(u"B")->Bytes(), Bytes({2, 2}));
        } else {
            EXPECT_TRUE(refused.Contains(u"out of memory"));
            EXPECT_TRUE(e.IsEmpty());
            EXPECT_EQ(two.GetPosition(), 0u);
        }
    }
    EXPECT_TRUE(loaded);
}

// Room of 64 KiB and more is a kept byte block: bytes that grow into it, are copied or moved out of it and
// come back to small room stay exact; a refused block fails the store with bad_alloc and leaves the bytes as
// they were; and an unpacking that large fails as a small one does when its block is refused.
TEST(ArchiveBytes, LargeRoomKeepsTheBytesAndFailsCleanly) {
    const size_t large = size_t{200} << 10;
    std::vector<uint8_t> pattern(large);
    for (size_t i = 0; i < large; ++i)
        pattern[i] = static_cast<uint8_t>(i * 131 + (i >> 9));

    W_Archive a;
    for (size_t at = 0; at < large; at += 4096)  // grows from small room into large room, step by step
        a.StoreBytes(pattern.data() + at, 4096);
    ASSERT_EQ(a.Bytes(), pattern);
    W_Archive copy = a;
    W_ArchiveBytes moved = std::move(a.Bytes());
    EXPECT_EQ(copy.Bytes(), pattern);
    EXPECT_EQ(moved, pattern);
    moved.assign(pattern.data(), pattern.data() + 10);  // back to a few bytes, in the large room
    EXPECT_EQ(moved, std::vector<uint8_t>(pattern.begin(), pattern.begin() + 10));

    W_Archive small(pattern.data(), 100);
    W_Heap::FailNextAllocations(1);
    EXPECT_THROW(small.StoreBytes(pattern.data(), large), std::bad_alloc);
    W_Heap::FailNextAllocations(0);
    EXPECT_EQ(small.Bytes(), std::vector<uint8_t>(pattern.begin(), pattern.begin() + 100));
    small.SetPosition(100);
    small.StoreBytes(pattern.data() + 100, large - 100);
    EXPECT_EQ(small.Bytes(), pattern);

    W_ArchiveContainer c;
    c.AddArchive(u"big", new W_Archive(pattern.data(), pattern.size()));
    W_Archive packed;
    c.StoreToArchive(packed);
    packed.SetPosition(0);
    W_ArchiveContainer d;
    W_Error error;
    W_Heap::FailNextAllocations(1);
    EXPECT_FALSE(d.LoadFromArchive(packed, error));
    W_Heap::FailNextAllocations(0);
    EXPECT_TRUE(error.Contains(u"out of memory"));
    EXPECT_EQ(packed.GetPosition(), 0u);
    ASSERT_TRUE(d.LoadFromArchive(packed, error));
    EXPECT_EQ(d.GetArchive(u"big")->Bytes(), pattern);
}
