/*
 * Tests the keyed file reader and writer on files made in the test environment's folder, and the
 * row containers apart from them. The reader tests build a file with the writer, or alter bytes
 * taken from it, then open it and compare statuses, buffers and error entries. The fixture
 * supplies paths, a three-record sample and filled key buffers. Two tests use larger generated
 * files, for key lengths on both sides of the counted limit and for many keys over tiny records,
 * and one makes allocations fail during an open.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "testing/SettingsFixture.h"
#include "wdi/WBtrieve.h"
#include "wdi/WDataObject.h"
#include "wrl/WArchive.h"
#include "wrl/WObject.h"

namespace {

constexpr uint32_t kRecordLength = 12;

// A record: key 0 is bytes 0..3, key 1 bytes 4..7, the rest a payload byte.
std::vector<uint8_t> Record(const char* key0, const char* key1, uint8_t payload) {
    std::vector<uint8_t> r(kRecordLength, 0);
    std::memcpy(r.data(), key0, 4);
    std::memcpy(r.data() + 4, key1, 4);
    std::fill(r.begin() + 8, r.end(), payload);
    return r;
}

class KeyedFileTest : public hxtest::PlatformTest {
  protected:
    W_FileName Path(const char* name) const {
        return W_FileName(hxtest::Environment::Text(env.Root() / name));
    }

    W_FileName WriteSample() {
        // File order differs from both key orders: key 0 sorts the records as 1, 2, 0 and key 1 as
        // 1, 0, 2, so an index left in file order would not pass.
        W_BtrieveFileWriter writer(kRecordLength, {{0, 4}, {4, 4}});
        EXPECT_TRUE(writer.AddRecord(Record("BBBB", "0002", 2)));
        EXPECT_TRUE(writer.AddRecord(Record("AAAA", "0001", 1)));
        EXPECT_TRUE(writer.AddRecord(Record("AAAA", "0003", 3)));  // a second record with key 0 AAAA
        W_FileName file = Path("sample.dat_u");
        W_Error error;
        EXPECT_TRUE(writer.Write(file, error)) << error.ToText().ToUtf8();
        return file;
    }

    // number is not checked, so tests can ask for keys that do not exist. Text longer than length
    // is cut and shorter text is padded with zeros: length 5 with AAAA gives those four letters
    // and a zero byte.
    static W_BtrieveIndex Key(int number, int length, const char* text) {
        W_BtrieveIndex index(number, length);
        index.ResetKeyBuffer();
        std::memcpy(index.GetKeyBuffer(), text,
                    std::min<size_t>(std::strlen(text), static_cast<size_t>(length)));
        return index;
    }
};

TEST_F(KeyedFileTest, GetEqualFindsTheFirstRecordOfTheKeyInFileOrder) {
    W_BtrieveSimpleFile file(true, true);
    ASSERT_EQ(file.Open(WriteSample(), 0), W_BTR_OK);
    EXPECT_EQ(file.GetRecordCount(), 3);
    EXPECT_EQ(file.GetKeyCount(), 2);

    std::vector<uint8_t> buffer(kRecordLength, 0);
    uint32_t length = kRecordLength;
    ASSERT_EQ(file.GetEqual(Key(0, 4, "AAAA"), buffer.data(), length), W_BTR_OK);
    EXPECT_EQ(length, kRecordLength);
    // Records 1 and 2 both have key 0 AAAA; the payload and the second key show that record 1, the
    // earlier, was returned.
    EXPECT_EQ(buffer, Record("AAAA", "0001", 1));

    length = kRecordLength;
    ASSERT_EQ(file.GetEqual(Key(1, 4, "0003"), buffer.data(), length), W_BTR_OK);
    EXPECT_EQ(buffer, Record("AAAA", "0003", 3));

    length = kRecordLength;
    ASSERT_EQ(file.GetEqual(Key(0, 4, "BBBB"), buffer.data(), length), W_BTR_OK);
    EXPECT_EQ(buffer[8], 2);
    EXPECT_EQ(file.Close(), W_BTR_OK);
    EXPECT_FALSE(file.IsOpen());
}

TEST_F(KeyedFileTest, AMissingKeyIsNotFoundWithoutAnErrorEntry) {
    W_BtrieveSimpleFile file(true, true);
    ASSERT_EQ(file.Open(WriteSample(), 0), W_BTR_OK);
    std::vector<uint8_t> buffer(kRecordLength, 0x77);
    uint32_t length = kRecordLength;
    W_Error error;
    // AAAB falls between AAAA and BBBB, so the search stops at a real record and the comparison
    // after it has to reject the match. The 0x77 filling shows that the buffer was not written.
    EXPECT_EQ(file.GetEqual(Key(0, 4, "AAAB"), buffer.data(), length, error), W_BTR_KEY_NOT_FOUND);
    EXPECT_EQ(buffer, std::vector<uint8_t>(kRecordLength, 0x77));
    EXPECT_FALSE(error.HasErrors());
}

TEST_F(KeyedFileTest, FailuresOtherThanNotFoundHaveTheirOwnStatusAndADescription) {
    W_BtrieveSimpleFile file(true, true);
    std::vector<uint8_t> buffer(kRecordLength, 0);
    uint32_t length = kRecordLength;
    struct Case {
        const char* what;
        std::function<W_BtrieveStatus(W_Error&)> run;
        W_BtrieveStatus status;
    };
    W_FileName sample = WriteSample();
    // The cases share one reader and run in this order: those before "open" need it closed, and
    // the failed opens keep it so; those after need the sample open. Moving a case can change its
    // status.
    std::vector<Case> cases = {
        {"read before open",
         [&](W_Error& e) { return file.GetEqual(Key(0, 4, "AAAA"), buffer.data(), length, e); },
         W_BTR_FILE_NOT_OPEN},
        {"close before open", [&](W_Error& e) { return file.Close(e); }, W_BTR_FILE_NOT_OPEN},
        {"missing file", [&](W_Error& e) { return file.Open(Path("missing.dat_u"), 0, e); },
         W_BTR_FILE_NOT_FOUND},
        {"a folder",
         [&](W_Error& e) { return file.Open(W_FileName(hxtest::Environment::Text(env.Root())), 0, e); },
         W_BTR_FILE_NOT_FOUND},
        {"open", [&](W_Error& e) { return file.Open(sample, 0, e); }, W_BTR_OK},
        {"key 2", [&](W_Error& e) { return file.GetEqual(Key(2, 4, "AAAA"), buffer.data(), length, e); },
         W_BTR_INVALID_KEY_NUMBER},
        {"key -1", [&](W_Error& e) { return file.GetEqual(Key(-1, 4, "AAAA"), buffer.data(), length, e); },
         W_BTR_INVALID_KEY_NUMBER},
        {"short key", [&](W_Error& e) { return file.GetEqual(Key(0, 3, "AAA"), buffer.data(), length, e); },
         W_BTR_KEY_BUFFER_TOO_SHORT},
        {"long key", [&](W_Error& e) { return file.GetEqual(Key(0, 5, "AAAA"), buffer.data(), length, e); },
         W_BTR_INVALID_KEY_LENGTH},
    };
    for (const Case& c : cases) {
        W_Error error;
        EXPECT_EQ(c.run(error), c.status) << c.what;
        EXPECT_EQ(error.HasErrors(), c.status != W_BTR_OK) << c.what;
    }

    std::vector<uint8_t> small(5, 0);
    uint32_t smallLength = 5;
    EXPECT_EQ(file.GetEqual(Key(0, 4, "AAAA"), small.data(), smallLength), W_BTR_DATA_BUFFER_TOO_SHORT);
    EXPECT_EQ(std::string(small.begin(), small.begin() + 4), "AAAA");
}

TEST_F(KeyedFileTest, WithoutExactKeyLengthALongerKeyBufferIsComparedOverTheKeyLength) {
    W_BtrieveSimpleFile file(true, false);
    ASSERT_EQ(file.Open(WriteSample(), 0), W_BTR_OK);
    std::vector<uint8_t> buffer(64, 0);
    uint32_t length = 64;
    EXPECT_EQ(file.GetEqual(Key(0, 8, "BBBBzzzz"), buffer.data(), length), W_BTR_OK);
    EXPECT_EQ(length, kRecordLength);
    EXPECT_EQ(buffer[8], 2);
}

TEST_F(KeyedFileTest, DamagedFilesAreRefused) {
    W_BtrieveFileWriter writer(kRecordLength, {{0, 4}});
    writer.AddRecord(Record("AAAA", "0001", 1));
    // One key and one record give 16 + 8 + 12 = 36 bytes: the key count is at 6, the key's offset
    // at 16 and its length at 20.
    const std::vector<uint8_t> good = writer.ToBytes();
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Works on a fresh copy, so a case differs from the good file in one field. wide picks four
    // bytes, otherwise two, to match the field's width; a wider write would spill into the next
    // field.
    auto with = [&](size_t at, uint32_t value, bool wide) {
        std::vector<uint8_t> b = good;
        if (wide)
            W_LE::PutU32(b.data() + at, value);
        else
            W_LE::PutU16(b.data() + at, static_cast<uint16_t>(value));
        return b;
    };
    std::vector<uint8_t> extra = good;
    extra.push_back(0);
    std::vector<uint8_t> cut(good.begin(), good.end() - 1);
    // The cases fail at different checks of Parse. Three keys would need 16 + 24 = 40 of the 36
    // bytes; offset 10 with length 4 ends at 14 in a 12-byte record; the huge record count asks
    // for over 51 billion bytes where 12 follow.
    std::vector<Case> cases = {
        {"empty", {}},
        {"header cut", std::vector<uint8_t>(good.begin(), good.begin() + 10)},
        {"magic", with(0, 0x4B585858, true)},
        {"version", with(4, 2, false)},
        {"no key", with(6, 0, false)},
        {"too many keys", with(6, 25, false)},
        {"keys past the end", with(6, 3, false)},
        {"record length 0", with(8, 0, true)},
        {"record length huge", with(8, 70000, true)},
        {"record count huge", with(12, 0xFFFFFFFF, true)},
        {"key outside the record", with(16, 10, true)},
        {"key of length 0", with(20, 0, true)},
        {"key length wraps", with(20, 0xFFFFFFFF, true)},
        {"a byte too many", extra},
        {"a byte short", cut},
    };
    for (const Case& c : cases) {
        auto path = env.WriteFile(std::string("damaged.dat_u"), std::string(c.bytes.begin(), c.bytes.end()));
        W_BtrieveSimpleFile file(true, false);
        EXPECT_EQ(file.Open(W_FileName(hxtest::Environment::Text(path)), 0), W_BTR_NOT_A_RECORD_FILE)
            << c.what;
        EXPECT_FALSE(file.IsOpen()) << c.what;
    }
}

TEST_F(KeyedFileTest, AnEmptyTableOpensAndFindsNothing) {
    W_BtrieveFileWriter writer(kRecordLength, {{0, 4}});
    W_FileName path = Path("empty.dat_u");
    ASSERT_TRUE(writer.Write(path, NoError()));
    W_BtrieveSimpleFile file(true, false);
    // The index takes zero bytes here and Parse treats a null block as lack of memory, so this
    // also needs a zero-byte allocation to return a block.
    ASSERT_EQ(file.Open(path, 0), W_BTR_OK);
    std::vector<uint8_t> buffer(kRecordLength);
    uint32_t length = kRecordLength;
    EXPECT_EQ(file.GetEqual(Key(0, 4, "AAAA"), buffer.data(), length), W_BTR_KEY_NOT_FOUND);
}

TEST_F(KeyedFileTest, OpeningAnotherFileReplacesTheFirst) {
    W_BtrieveSimpleFile file(true, false);
    ASSERT_EQ(file.Open(WriteSample(), 0), W_BTR_OK);
    W_BtrieveFileWriter other(kRecordLength, {{0, 4}});
    other.AddRecord(Record("CCCC", "0009", 9));
    W_FileName path = Path("other.dat_u");
    ASSERT_TRUE(other.Write(path, NoError()));
    // There is no Close in between: Open drops the sample itself. The reads below show that its
    // records and keys are gone, as AAAA is missing and key 1, which the sample had, is now an
    // invalid number.
    ASSERT_EQ(file.Open(path, 0), W_BTR_OK);
    std::vector<uint8_t> buffer(kRecordLength);
    uint32_t length = kRecordLength;
    EXPECT_EQ(file.GetEqual(Key(0, 4, "AAAA"), buffer.data(), length), W_BTR_KEY_NOT_FOUND);
    EXPECT_EQ(file.GetEqual(Key(0, 4, "CCCC"), buffer.data(), length), W_BTR_OK);
    EXPECT_EQ(file.GetEqual(Key(1, 4, "0009"), buffer.data(), length), W_BTR_INVALID_KEY_NUMBER);
}

TEST_F(KeyedFileTest, WriterRefusesBadRecordsAndLayoutsAndLeavesNoTemporaryFile) {
    W_BtrieveFileWriter writer(kRecordLength, {{0, 4}});
    W_Error error;
    EXPECT_FALSE(writer.AddRecord(std::vector<uint8_t>(kRecordLength + 1), error));
    EXPECT_TRUE(error.HasErrors());
    EXPECT_EQ(writer.GetRecordCount(), 0);

    W_FileName path = Path("layout.dat_u");
    // In turn: a key ending at 14 in a 12-byte record, a record length of 0, and no keys. Each is
    // refused before writing, so the target must not exist afterwards.
    EXPECT_FALSE(W_BtrieveFileWriter(kRecordLength, {{10, 4}}).Write(path, NoError()));
    EXPECT_FALSE(W_BtrieveFileWriter(0, {{0, 1}}).Write(path, NoError()));
    EXPECT_FALSE(W_BtrieveFileWriter(kRecordLength, {}).Write(path, NoError()));
    EXPECT_FALSE(path.Exists());

    ASSERT_TRUE(writer.Write(path, NoError()));
    EXPECT_TRUE(path.Exists());
    EXPECT_FALSE(std::filesystem::exists(env.Root() / "layout.dat_u.tmp"));
}

// Keys of every length the index orders differently (counted bytes up to four, compared beyond), over
// records with many repeated keys: each read finds the first record of its key in file order, exactly as
// a scan of the records does, and a key no record has is not found.
TEST_F(KeyedFileTest, EveryKeyFindsItsFirstRecordInFileOrderWhateverItsLength) {
    constexpr uint32_t kLength = 24;
    // The ranges follow one another and fill the 24 bytes. Lengths 1 to 4 go through the counting
    // passes, with both odd and even numbers of passes, and 5 and 9 through the comparison sort.
    const std::vector<W_BtrieveKeySpec> keys = {{0, 1}, {1, 2}, {3, 3}, {6, 4}, {10, 5}, {15, 9}};
    W_BtrieveFileWriter writer(kLength, keys);
    std::vector<std::vector<uint8_t>> records;
    uint32_t seed = 12345;
    for (int r = 0; r < 3000; ++r) {
        std::vector<uint8_t> record(kLength);
        for (uint8_t& b : record) {
            seed = seed * 1103515245u + 12345u;
            b = static_cast<uint8_t>((seed >> 16) % 3);  // few values: many records share a key
        }
        // The last byte repeats after 256 records and belongs to the 9-byte key, so that key
        // varies much more than the others. It also helps tell apart records that share a shorter
        // key.
        record[kLength - 1] = static_cast<uint8_t>(r);
        records.push_back(record);
        ASSERT_TRUE(writer.AddRecord(record));
    }
    W_FileName path = Path("lengths.dat_u");
    ASSERT_TRUE(writer.Write(path, NoError()));
    W_BtrieveSimpleFile file(true, true);
    ASSERT_EQ(file.Open(path, 0), W_BTR_OK);
    std::vector<uint8_t> found(kLength);
    for (size_t k = 0; k < keys.size(); ++k) {
        SCOPED_TRACE(keys[k].length);
        // The first record of every key value, by a scan; and a key no record has.
        std::map<std::vector<uint8_t>, const std::vector<uint8_t>*> first;
        // emplace leaves an existing entry alone, so each key value stays tied to its earliest
        // record. The map points into records, which must not grow from here on.
        for (const auto& record : records)
            first.emplace(std::vector<uint8_t>(record.begin() + keys[k].offset,
                                               record.begin() + keys[k].offset + keys[k].length),
                          &record);
        // No record can match: the generated bytes are 0 to 2, and even the 9-byte key has eight
        // of them. This key sorts above all others, so the search runs to the end of the index.
        first.emplace(std::vector<uint8_t>(keys[k].length, uint8_t{7}), nullptr);
        for (const auto& [key, record] : first) {
            W_BtrieveIndex index(static_cast<int>(k), static_cast<int>(key.size()));
            std::memcpy(index.GetKeyBuffer(), key.data(), key.size());
            uint32_t length = kLength;
            const W_BtrieveStatus status = file.GetEqual(index, found.data(), length);
            if (!record) {
                EXPECT_EQ(status, W_BTR_KEY_NOT_FOUND);
                continue;
            }
            ASSERT_EQ(status, W_BTR_OK);
            ASSERT_EQ(found, *record);
        }
    }
}

// The layout that made the reader take a thousand times the file's size: one-byte records with 24 keys of
// one byte. It opens, and every byte value is found at its first record.
TEST_F(KeyedFileTest, OneByteRecordsWithTwentyFourKeysOpen) {
    const std::vector<W_BtrieveKeySpec> keys(W_BtrieveSimpleFile::kMaxKeys, W_BtrieveKeySpec{0, 1});
    W_BtrieveFileWriter writer(1, keys);
    constexpr int kRecords = 1 << 16;
    for (int r = 0; r < kRecords; ++r) {
        // Within each block of 256 records r >> 8 is constant and 7 is odd, so every byte value
        // comes up exactly once; over 65536 records each occurs 256 times. Record 1 gives 7,
        // record 256 gives 1792 + 1, which is 1 in the low byte.
        const uint8_t byte = static_cast<uint8_t>((r * 7 + (r >> 8)) & 0xFF);
        ASSERT_TRUE(writer.AddRecord(std::span<const uint8_t>(&byte, 1)));
    }
    W_FileName path = Path("narrow.dat_u");
    ASSERT_TRUE(writer.Write(path, NoError()));
    W_BtrieveSimpleFile file(true, true);
    ASSERT_EQ(file.Open(path, 0), W_BTR_OK);
    EXPECT_EQ(file.GetRecordCount(), kRecords);
    for (int k : {0, 23}) {
        for (int value = 0; value < 256; ++value) {
            W_BtrieveIndex index(k, 1);
            index.GetKeyBuffer()[0] = static_cast<uint8_t>(value);
            uint8_t record = 0;
            uint32_t length = 1;
            ASSERT_EQ(file.GetEqual(index, &record, length), W_BTR_OK) << value;
            EXPECT_EQ(record, value);
        }
    }
}

// Memory the heap does not give, for the file's bytes, its index or the room to order it: the open fails
// with a description, and nothing stays open, not even the file that was open before.
TEST_F(KeyedFileTest, MemoryThatCannotBeHadFailsTheOpenAndLeavesNothingOpen) {
    const W_FileName sample = WriteSample();
    // Each round fails a later allocation of the open: the file's bytes, the index, then the
    // scratch room, which the sample needs because its keys have 4 bytes.
    for (int skip = 0; skip < 3; ++skip) {
        SCOPED_TRACE(skip);
        W_BtrieveSimpleFile file(true, true);
        ASSERT_EQ(file.Open(sample, 0), W_BTR_OK);
        W_Error error;
        W_Heap::FailAllocationsAfter(skip, 1);
        EXPECT_EQ(file.Open(sample, 0, error), W_BTR_IO_ERROR);
        EXPECT_EQ(W_Heap::FailuresPending(), 0) << "the failure was not reached";
        W_Heap::FailNextAllocations(0);
        EXPECT_GE(error.ToText().Find(W_LStringW("no memory to ")), 0) << error.ToText().ToUtf8();
        EXPECT_FALSE(file.IsOpen());
        EXPECT_EQ(file.GetRecordCount(), 0);
        EXPECT_EQ(file.GetKeyCount(), 0);
        std::vector<uint8_t> buffer(kRecordLength);
        uint32_t length = kRecordLength;
        EXPECT_EQ(file.GetEqual(Key(0, 4, "AAAA"), buffer.data(), length), W_BTR_FILE_NOT_OPEN);
        ASSERT_EQ(file.Open(sample, 0), W_BTR_OK) << "a later open succeeds";
    }
}

TEST(DataObjects, RowsKeepTheirOrderAndFindColumnsIgnoringCase) {
    W_DynamicDataObjectSequence rows;
    for (int i = 0; i < 3; ++i) {
        auto row = std::make_unique<W_DynamicDataObject>();
        row->GetValueList().Add("NAME", W_DataValue(W_LStringW("row") + MakeString(i)));
        row->GetValueList().Add("Size", W_DataValue(int64_t{i * 10}));
        row->GetValueList().Add("missing", W_DataValue());
        rows.Add(std::move(row));
    }
    // A null row is dropped, not stored, so the count stays at 3 and index 3 is already outside.
    rows.Add(nullptr);
    ASSERT_EQ(rows.GetAnzahl(), 3);
    EXPECT_EQ(rows.GetElement(3), nullptr);
    EXPECT_EQ(rows.GetElement(-1), nullptr);
    const W_DataValueList& values = rows.GetElement(2)->GetValueList();
    EXPECT_EQ(values.GetAt("name")->GetText(), W_LStringW("row2"));
    EXPECT_EQ(values.GetAt("SIZE")->GetText(), W_LStringW("20"));
    // A column that holds null gives a value to ask, whereas a column the row lacks gives a null
    // pointer; callers must tell the two apart.
    EXPECT_TRUE(values.GetAt("Missing")->IsNull());
    EXPECT_TRUE(values.GetAt("Missing")->GetText().IsEmpty());
    EXPECT_EQ(values.GetAt("other"), nullptr);
    double real = 0;
    // An integer can be read as a real number, here 20 as 20.0, but a text is not turned into an
    // integer and leaves the out value at -1.
    EXPECT_TRUE(values.GetAt("size")->GetReal(real));
    EXPECT_EQ(real, 20.0);
    int64_t integer = -1;
    EXPECT_FALSE(values.GetAt("name")->GetInt64(integer));
    EXPECT_EQ(integer, -1);
}

}  // namespace
