#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "documents/WBelegFileBuffer.h"
#include "testing/ErrorEntries.h"
#include "testing/RecordBuilders.h"
#include "testing/SettingsFixture.h"
#include "wrl/WFileFaults.h"

namespace {

using hxtest::DocEntry;
using hxtest::DocSet;
using hxtest::DocumentImage;

// Gives the bytes the shared ownership ReadImage takes. The extra byte keeps the allocation
// non-empty for an empty string; callers pass the real size separately, so it is never counted.
std::shared_ptr<const uint8_t[]> Image(const std::string& bytes) {
    std::shared_ptr<uint8_t[]> image(new uint8_t[bytes.size() + 1]);
    std::memcpy(image.get(), bytes.data(), bytes.size());
    return image;
}

// A failed write is recorded by EXPECT_TRUE but does not end the test, so the caller's comparison
// still runs on the returned string.
std::string WriteImage(const W_BelegFileBuffer& buffer, bool unicode) {
    W_ByteBlock image;
    size_t size = 0;
    W_Error error;
    EXPECT_TRUE(buffer.WriteImage(image, size, unicode, error));
    return std::string(reinterpret_cast<const char*>(image.get()), size);
}

// A missing set or index gives the same empty string as an entry without bytes, so use this only
// where the expected text is not empty or the entry's presence is checked elsewhere.
std::string Entry(const W_BelegFileBuffer& buffer, const char16_t* key, int index) {
    const void* data = nullptr;
    int size = buffer.GetSet(key, data, index);
    return std::string(static_cast<const char*>(data), static_cast<size_t>(size));
}

TEST(DocumentBuffer, EmptyBufferIsTwelveBytes) {
    W_BelegFileBuffer buffer;
    // Without sets there is no key to encode, so both encodings give the same length: eight header
    // bytes and the four-byte set count.
    for (bool unicode : {true, false}) {
        std::string bytes = WriteImage(buffer, unicode);
        EXPECT_EQ(bytes, DocumentImage({}, unicode));
        EXPECT_EQ(bytes.size(), 12u);
        W_BelegFileBuffer read;
        W_Error error;
        EXPECT_TRUE(read.ReadImage(Image(bytes), bytes.size(), unicode, error));
        EXPECT_EQ(read.GetCount(), 0);
    }
}

TEST(DocumentBuffer, OnePositionSetHasTheExactBytes) {
    std::string record(2464, '\0');
    // The zero bytes between the letters make this "PD" in little-endian UTF-16, as it stands at
    // the start of a record head.
    record[0] = 'P';
    record[2] = 'D';
    W_BelegFileBuffer buffer;
    ASSERT_TRUE(buffer.Insert(u"PD", record.data(), 2464, -1));
    std::string utf16 = WriteImage(buffer, true);
    std::string eightBit = WriteImage(buffer, false);
    // 12 bytes of header and count, 4 for the key length, 4 for the key, 8 for set word and entry
    // count, 8 for index and data length, and 2464 of data make 2500. The 8-bit key takes 2 bytes
    // instead of 4, hence 2498.
    EXPECT_EQ(utf16.size(), 2500u);
    EXPECT_EQ(eightBit.size(), 2498u);
    EXPECT_EQ(utf16, DocumentImage({{"PD", 0, {{-1, record}}}}, true));
    EXPECT_EQ(eightBit, DocumentImage({{"PD", 0, {{-1, record}}}}, false));
    // The first field holds the length of the whole image, itself included.
    EXPECT_EQ(hxtest::GetU32(utf16, 0), 2500u);
    EXPECT_EQ(hxtest::GetU32(eightBit, 0), 2498u);
}

TEST(DocumentBuffer, RoundTripKeepsSetWordsIndexesAndRepeatedIndexes) {
    for (bool unicode : {true, false}) {
        // The sets cover the awkward values: a positive and a negative set word, an index used
        // twice, an entry without data, and data that begins with a zero byte.
        std::string file = DocumentImage({{"KD", 7, {{1, "one"}, {2, "two"}, {2, "again"}, {5, ""}}},
                                          {"hxversion", -3, {{-1, hxtest::Utf16(u"6.2")}}},
                                          {"Kb", 0, {{-1, std::string("\0\1\2", 3)}}}},
                                         unicode);
        W_BelegFileBuffer buffer;
        W_Error error;
        ASSERT_TRUE(buffer.ReadImage(Image(file), file.size(), unicode, error)) << error.ToText().ToUtf8();
        ASSERT_EQ(buffer.GetCount(), 3);
        const W_BelegFileBufferSet* kd = buffer.FindSet(u"KD");
        ASSERT_NE(kd, nullptr);
        EXPECT_EQ(kd->GetSetWord(), 7);
        ASSERT_EQ(kd->GetCount(), 4);
        // GetAt counts positions while GetSet looks for an index: position 2 holds the second
        // entry with index 2, "again".
        EXPECT_EQ(kd->GetAt(2)->GetIndex(), 2);
        EXPECT_TRUE(kd->GetAt(0)->GetKey().IsEmpty());  // keys of read entries stay empty
        EXPECT_EQ(Entry(buffer, u"KD", 2), "two");      // the first of a repeated index
        EXPECT_EQ(Entry(buffer, u"Kb", -1), std::string("\0\1\2", 3));
        EXPECT_EQ(buffer.FindSet(u"hxversion")->GetSetWord(), -3);

        // Written again and read back: the same sets (the order may differ, as the map decides it).
        std::string again = WriteImage(buffer, unicode);
        // The order of the sets does not change the length, so the sizes must agree even where the
        // bytes do not.
        EXPECT_EQ(again.size(), file.size());
        W_BelegFileBuffer reread;
        ASSERT_TRUE(reread.ReadImage(Image(again), again.size(), unicode, error));
        // Here whole images can be compared, since the first image was itself written by a buffer.
        EXPECT_EQ(WriteImage(reread, unicode), again);
        // Position 3 is the entry with index 5 and no data; an empty entry must survive the round
        // trip rather than vanish.
        EXPECT_EQ(reread.FindSet(u"KD")->GetAt(3)->GetIndex(), 5);
        EXPECT_EQ(reread.FindSet(u"KD")->GetAt(3)->GetDataSize(), 0);
    }
}

TEST(DocumentBuffer, EntriesOutliveTheImageTheyWereReadFrom) {
    std::string file = DocumentImage({{"GD", 0, {{-1, "base data"}}}}, true);
    W_BelegFileBuffer buffer;
    W_Error error;
    {
        // The test's own hold on the image ends with this block, so the entries must copy the
        // bytes or keep the image alive themselves.
        auto image = Image(file);
        ASSERT_TRUE(buffer.ReadImage(image, file.size(), true, error));
    }
    EXPECT_EQ(Entry(buffer, u"GD", -1), "base data");
}

// Entries read from a file live together; copies of them, of their set or of the buffer must stay whole
// when the buffer they were read into is gone, and an entry assigned to keeps its place.
TEST(DocumentBuffer, CopiesOfReadEntriesOutliveTheirBuffer) {
    std::string file = DocumentImage({{"KD", 0, {{1, "one"}, {2, "two"}, {3, "three"}}}}, true);
    auto read = std::make_unique<W_BelegFileBuffer>();
    W_Error error;
    ASSERT_TRUE(read->ReadImage(Image(file), file.size(), true, error));
    const W_BelegFileBufferSet& set = *read->FindSet(u"KD");
    W_BelegFileBuffer bufferCopy(*read);
    W_BelegFileBufferSet setCopy(set);
    W_BelegFileBufferEntry entryCopy(*set.GetAt(1));
    std::unique_ptr<W_BelegFileBufferEntry> ownCopy = set.GetAt(2)->CreateCopy();
    W_BelegFileBufferEntry inserted(u"KF", "f", 1, 7);
    *set.GetAt(0) = inserted;  // the entry stays in its set and takes the other's bytes
    EXPECT_EQ(set.GetAt(0)->GetKey(), W_LStringW(u"KF"));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(set.GetAt(0)->GetData()), 1), "f");
    EXPECT_EQ(set.GetAt(0)->GetIndex(), 7);
    EXPECT_EQ(set.GetAt(0)->GetSize(), 9);
    W_BelegFileBufferEntry movedCopy(*set.GetAt(0));
    // Given bytes of its own block again, and then bytes read from another image.
    *set.GetAt(1) = *set.GetAt(0);
    *set.GetAt(1) = *set.GetAt(2);
    EXPECT_EQ(set.GetAt(1)->GetIndex(), 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(set.GetAt(1)->GetData()), 5), "three");
    const std::string single = DocumentImage({{"KF", 0, {{4, "four"}}}}, true);
    W_BelegReadCursor cursor(reinterpret_cast<const uint8_t*>(single.data()), single.size(),
                             single.size() - 12);
    ASSERT_TRUE(set.GetAt(2)->Read(cursor, Image(single)));
    EXPECT_EQ(set.GetAt(2)->GetIndex(), 4);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(set.GetAt(2)->GetData()), 4), "four");
    EXPECT_EQ(WriteImage(*read, true).size(), file.size() - 2 + 2 - 1);  // "f", "three", "four"
    W_BelegFileBuffer otherRead;
    ASSERT_TRUE(otherRead.ReadImage(Image(file), file.size(), true, error));
    inserted = *otherRead.FindSet(u"KD")->GetAt(0);  // an entry outside a block takes a read one's bytes
    otherRead.RemoveAll();
    read.reset();

    EXPECT_EQ(Entry(bufferCopy, u"KD", 3), "three");
    ASSERT_EQ(setCopy.GetCount(), 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(setCopy.GetAt(0)->GetData()), 3), "one");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(entryCopy.GetData()), 3), "two");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ownCopy->GetData()), 5), "three");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(inserted.GetData()), 3), "one");
    EXPECT_TRUE(inserted.GetKey().IsEmpty());
    EXPECT_EQ(movedCopy.GetIndex(), 7);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(movedCopy.GetData()), 1), "f");
}

// Entries read from a file and then changed in every way an entry can be: each keeps its place in the set
// and answers index, size, bytes and key of what it was last given, and the set is written back as it then
// stands; a copy of the set made before the changes and one made after stay whole without the buffer.
TEST(DocumentBuffer, ChangedReadEntriesAnswerAndAreWrittenAsChanged) {
    const std::string file =
        DocumentImage({{"KD", 0, {{1, "one"}, {2, "two"}, {3, "three"}, {4, "four"}, {5, ""}}}}, true);
    auto read = std::make_unique<W_BelegFileBuffer>();
    W_Error error;
    ASSERT_TRUE(read->ReadImage(Image(file), file.size(), true, error));
    W_BelegFileBufferSet& set = const_cast<W_BelegFileBufferSet&>(*read->FindSet(u"KD"));
    auto before = std::make_unique<W_BelegFileBufferSet>(set);
    const std::string other = DocumentImage({{"KF", 0, {{9, "nine"}}}}, true);
    W_BelegFileBuffer otherRead;
    ASSERT_TRUE(otherRead.ReadImage(Image(other), other.size(), true, error));

    W_BelegFileBufferEntry inserted(u"KF", "f", 1, 7);
    *set.GetAt(0) = inserted;                             // bytes of a record of its own
    *set.GetAt(1) = *set.GetAt(0);                        // the same bytes, from a changed entry
    *set.GetAt(1) = *set.GetAt(4);                        // back to bytes of its own block
    *set.GetAt(2) = *otherRead.FindSet(u"KF")->GetAt(0);  // bytes of another file's block
    *set.GetAt(2) = W_BelegFileBufferEntry();             // no bytes at all
    const std::string single = DocumentImage({{"KF", 0, {{6, "six"}}}}, true);
    W_BelegReadCursor cursor(reinterpret_cast<const uint8_t*>(single.data()), single.size(),
                             single.size() - 11);
    ASSERT_TRUE(set.GetAt(3)->Read(cursor, Image(single)));  // bytes read from an image
    otherRead.RemoveAll();

    struct Expected {
        int index;
        std::string bytes;
        const char16_t* key;
    };
    const Expected expected[] = {{7, "f", u"KF"}, {5, "", u""}, {-1, "", u""}, {6, "six", u""}, {5, "", u""}};
    auto holds = [&](const W_BelegFileBufferSet& s) {
        ASSERT_EQ(s.GetCount(), 5);
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(i);
            const W_BelegFileBufferEntry& entry = *s.GetAt(i);
            EXPECT_EQ(entry.GetIndex(), expected[i].index);
            EXPECT_EQ(entry.GetDataSize(), static_cast<int>(expected[i].bytes.size()));
            EXPECT_EQ(entry.GetSize(), static_cast<int64_t>(expected[i].bytes.size()) + 8);
            EXPECT_EQ(entry.GetData() ? std::string(reinterpret_cast<const char*>(entry.GetData()),
                                                    expected[i].bytes.size())
                                      : std::string(),
                      expected[i].bytes);
            EXPECT_EQ(entry.GetKey(), W_LStringW(expected[i].key));
        }
    };
    holds(set);
    EXPECT_EQ(set.FindFirst(5), set.GetAt(1));
    EXPECT_EQ(
        set.GetLogEntry(),
        W_LStringW(
            u"Anzahl:5{\"Index = 7; 1\"\"Index = 5; 0\"\"Index = -1; 0\"\"Index = 6; 3\"\"Index = 5; 0\"}"));
    const std::string written =
        DocumentImage({{"KD", 0, {{7, "f"}, {5, ""}, {-1, ""}, {6, "six"}, {5, ""}}}}, true);
    EXPECT_EQ(WriteImage(*read, true), written);
    W_BelegFileBufferSet after(set);
    read.reset();
    holds(after);
    ASSERT_EQ(before->GetCount(), 5);
    EXPECT_EQ(before->GetAt(3)->GetIndex(), 4);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(before->GetAt(3)->GetData()), 4), "four");
    before.reset();
    holds(after);
}

// A set read into holds what it held and what it read, in that order, whether it was empty (its entries
// then need no pointer each) or held inserted or read entries; changes after the reads take every kind.
TEST(DocumentBuffer, ASetReadIntoKeepsWhatItHeld) {
    // The body of the one set "KD" of a file with 8-bit keys starts after the header and the key.
    auto body = [](std::vector<DocEntry> entries) {
        const std::string file = DocumentImage({{"KD", 4, std::move(entries)}}, false);
        return std::make_pair(Image(file), file.size());
    };
    const auto first = body({{2, "two"}, {3, "three"}});
    const auto second = body({{4, "four"}, {2, "again"}});
    auto read = [](W_BelegFileBufferSet& set, const std::pair<std::shared_ptr<const uint8_t[]>, size_t>& b) {
        W_BelegReadCursor cursor(b.first.get(), b.second, 12 + 4 + 2);
        W_Error error;
        EXPECT_TRUE(set.Read(cursor, b.first, error));
        EXPECT_EQ(cursor.Remaining(), 0u);
    };
    auto indexes = [](const W_BelegFileBufferSet& set) {
        std::vector<int> out;
        for (int i = 0; i < set.GetCount(); ++i)
            out.push_back(set.GetAt(i)->GetIndex());
        return out;
    };
    W_BelegFileBufferSet inserted;
    W_Error error;
    ASSERT_TRUE(inserted.Append(u"KD", "one", 3, 1, error));
    read(inserted, first);
    EXPECT_EQ(indexes(inserted), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(inserted.GetSetWord(), 4);
    EXPECT_EQ(inserted.GetAt(0)->GetKey(), W_LStringW(u"KD"));
    EXPECT_TRUE(inserted.GetAt(2)->GetKey().IsEmpty());

    auto twice = std::make_unique<W_BelegFileBufferSet>();
    read(*twice, first);
    read(*twice, second);
    EXPECT_EQ(indexes(*twice), (std::vector<int>{2, 3, 4, 2}));
    const void* data = nullptr;
    ASSERT_EQ(twice->GetSet(data, 2), 3);
    EXPECT_EQ(std::string(static_cast<const char*>(data), 3), "two");
    ASSERT_TRUE(twice->Append(u"KD", "five", 4, 5, error));
    twice->AddTail(inserted.GetAt(0)->CreateCopy().release());
    W_BelegFileBufferSet copy(*twice);
    using List = W_PtrArray<W_BelegFileBufferEntry, W_ListGrundTyp>;
    static_cast<List&>(*twice).RemoveAt(0);
    static_cast<List&>(*twice).InsertAt(1, new W_BelegFileBufferEntry(u"KF", "x", 1, 9));
    EXPECT_EQ(indexes(*twice), (std::vector<int>{3, 9, 4, 2, 5, 1}));
    ASSERT_EQ(twice->GetSet(data, 2), 5);
    EXPECT_EQ(std::string(static_cast<const char*>(data), 5), "again");
    twice.reset();
    EXPECT_EQ(indexes(copy), (std::vector<int>{2, 3, 4, 2, 5, 1}));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(copy.GetAt(3)->GetData()), 5), "again");
}

// A set is written as its entries stand, in order, whether it holds just what it appended or read (whose
// records it writes as they lie) or was changed since in any way: the file holds each entry's index and
// bytes, as a scan of the entries gives them.
TEST(DocumentBuffer, ASetIsWrittenAsItsEntriesStand) {
    using List = W_PtrArray<W_BelegFileBufferEntry, W_ListGrundTyp>;
    // Enough records of 20 bytes to fill several runs of inserted records.
    auto fill = [](W_BelegFileBufferSet& set, int from, int count) {
        W_Error error;
        for (int i = from; i < from + count; ++i) {
            const std::string bytes(20, static_cast<char>('a' + i % 26));
            ASSERT_TRUE(set.Append(u"KD", bytes.data(), static_cast<int>(bytes.size()), i, error));
        }
    };
    auto read = [](W_BelegFileBufferSet& set, std::vector<DocEntry> entries) {
        const std::string file = DocumentImage({{"KD", 0, std::move(entries)}}, false);
        auto image = Image(file);
        W_BelegReadCursor cursor(image.get(), file.size(), 12 + 4 + 2);
        W_Error error;
        ASSERT_TRUE(set.Read(cursor, image, error));
    };
    const std::vector<DocEntry> fromFile = {{1, "one"}, {2, "two"}, {3, ""}, {4, "four"}};
    const std::string single = DocumentImage({{"KF", 0, {{6, "six"}}}}, false);
    struct Case {
        const char* name;
        std::function<void(W_BelegFileBufferSet&)> make;
    };
    const Case cases[] = {
        {"appended", [&](W_BelegFileBufferSet& s) { fill(s, 1, 300); }},
        {"appended under two keys",
         [&](W_BelegFileBufferSet& s) {
             fill(s, 1, 3);
             W_Error error;
             s.Append(u"KF", "f", 1, 9, error);
             fill(s, 4, 3);
         }},
        {"read", [&](W_BelegFileBufferSet& s) { read(s, fromFile); }},
        {"read, then appended",
         [&](W_BelegFileBufferSet& s) {
             read(s, fromFile);
             fill(s, 5, 40);
         }},
        {"appended, then read",
         [&](W_BelegFileBufferSet& s) {
             fill(s, 1, 40);
             read(s, fromFile);
         }},
        {"read twice",
         [&](W_BelegFileBufferSet& s) {
             read(s, fromFile);
             read(s, {{7, "seven"}});
         }},
        {"an entry of another added",
         [&](W_BelegFileBufferSet& s) {
             fill(s, 1, 40);
             s.AddTail(new W_BelegFileBufferEntry(u"KD", "x", 1, 99));
         }},
        {"one removed through the list",
         [&](W_BelegFileBufferSet& s) {
             fill(s, 1, 40);
             static_cast<List&>(s).RemoveAt(3);
         }},
        {"one removed, then appended",
         [&](W_BelegFileBufferSet& s) {
             read(s, fromFile);
             static_cast<List&>(s).RemoveAt(1);
             fill(s, 5, 2);
         }},
        {"the last moved to the front",
         [&](W_BelegFileBufferSet& s) {
             fill(s, 1, 40);
             List& list = s;
             list.AddHead(list.DetachAt(list.GetCount() - 1));
         }},
        {"an appended entry assigned in place",
         [&](W_BelegFileBufferSet& s) {
             fill(s, 1, 40);
             *s.GetAt(2) = W_BelegFileBufferEntry(u"KD", "other bytes", 11, 77);
         }},
        {"a read entry read again",
         [&](W_BelegFileBufferSet& s) {
             read(s, fromFile);
             W_BelegReadCursor cursor(reinterpret_cast<const uint8_t*>(single.data()), single.size(),
                                      single.size() - 11);
             ASSERT_TRUE(s.GetAt(0)->Read(cursor, Image(single)));
         }},
        {"emptied and appended",
         [&](W_BelegFileBufferSet& s) {
             read(s, fromFile);
             s.RemoveAll();
             fill(s, 1, 3);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        W_BelegFileBuffer buffer;
        ASSERT_TRUE(buffer.Insert(u"KD", "first", 5, 0));
        W_BelegFileBufferSet& set = const_cast<W_BelegFileBufferSet&>(*buffer.FindSet(u"KD"));
        set.RemoveAll();
        c.make(set);
        std::vector<DocEntry> scan;
        for (int i = 0; i < set.GetCount(); ++i) {
            const W_BelegFileBufferEntry& entry = *set.GetAt(i);
            scan.push_back(
                {entry.GetIndex(), std::string(reinterpret_cast<const char*>(entry.GetRecord()) + 8,
                                               static_cast<size_t>(entry.GetDataSize()))});
        }
        const std::string expected = DocumentImage({{"KD", 0, scan}}, false);
        EXPECT_EQ(WriteImage(buffer, false), expected);
        EXPECT_EQ(W_BelegFileBuffer(buffer).FindSet(u"KD")->GetSize() + 4 + 2 + 12,
                  static_cast<int64_t>(expected.size()));
        EXPECT_EQ(WriteImage(W_BelegFileBuffer(buffer), false), expected);  // a copy, written one by one
    }
}

// A set large enough that its entries are kept in a large block: every entry is read, and one copied out
// stays whole after the buffer is gone.
TEST(DocumentBuffer, LargeSetsAreReadWhole) {
    W_BelegFileBuffer written;
    // Each entry takes 12 bytes in the image, 8 for index and length and 4 for the value, so the
    // entries alone make 720000 bytes.
    constexpr int kEntries = 60000;
    for (int i = 1; i <= kEntries; ++i)
        written.Insert(u"KX", &i, sizeof i, i);
    const std::string file = WriteImage(written, true);
    auto read = std::make_unique<W_BelegFileBuffer>();
    W_Error error;
    ASSERT_TRUE(read->ReadImage(Image(file), file.size(), true, error));
    const W_BelegFileBufferSet& set = *read->FindSet(u"KX");
    ASSERT_EQ(set.GetCount(), kEntries);
    // First, middle and last index stand for the whole range; each value equals its index, so an
    // entry shifted by one would be noticed.
    for (int i : {1, kEntries / 2, kEntries}) {
        const void* data = nullptr;
        ASSERT_EQ(set.GetSet(data, i), 4);
        int value = 0;
        // Copying the four bytes out avoids relying on the stored data being aligned for an int.
        std::memcpy(&value, data, sizeof value);
        EXPECT_EQ(value, i);
    }
    // Indexes start at 1 and positions at 0, so the last position holds index and value 60000.
    W_BelegFileBufferEntry last(*set.GetAt(kEntries - 1));
    read.reset();
    int value = 0;
    std::memcpy(&value, last.GetData(), sizeof value);
    EXPECT_EQ(value, kEntries);
}

TEST(DocumentBuffer, InsertAppendsAndGetSetFindsTheFirst) {
    W_BelegFileBuffer buffer;
    std::string a = "first", b = "second";
    EXPECT_TRUE(buffer.Insert(u"GD", a.data(), 5, -1));
    a[0] = 'X';  // the entry holds its own copy
    EXPECT_TRUE(buffer.Insert(u"GD", b.data(), 6, -1));
    // The buffer counts sets, not entries: two inserts under one key leave one set with two
    // entries.
    EXPECT_EQ(buffer.GetCount(), 1);
    EXPECT_EQ(buffer.FindSet(u"GD")->GetCount(), 2);
    EXPECT_EQ(buffer.FindSet(u"GD")->GetAt(0)->GetKey(), W_LStringW(u"GD"));
    // Both entries have index -1; the one inserted first is found, and the second is reachable by
    // position only.
    EXPECT_EQ(Entry(buffer, u"GD", -1), "first");
    EXPECT_TRUE(buffer.ContainsSet(u"GD"));
    EXPECT_FALSE(buffer.ContainsSet(u"gd"));  // keys are compared with case
}

TEST(DocumentBuffer, MissingSetOrIndexLeavesTheDataPointer) {
    W_BelegFileBuffer buffer;
    buffer.Insert(u"KD", "x", 1, 1);
    // The address of the buffer is a marker no lookup would return, so the last check can tell an
    // untouched pointer from one set to null. Callers must therefore go by the returned size.
    const void* data = &buffer;
    EXPECT_EQ(buffer.GetSet(u"KF", data, 1), 0);
    EXPECT_EQ(buffer.GetSet(u"KD", data, 2), 0);
    EXPECT_EQ(data, &buffer);
}

TEST(DocumentBuffer, NegativeSizesAndMissingBytesAreRefused) {
    W_BelegFileBuffer buffer;
    EXPECT_FALSE(buffer.Insert(u"KD", "x", -1, 1));
    EXPECT_FALSE(buffer.Insert(u"KD", nullptr, 4, 1));
    // The refusals come before a set is created: a failed first insert must not leave an empty
    // "KD" behind.
    EXPECT_FALSE(buffer.ContainsSet(u"KD"));
    EXPECT_TRUE(buffer.Insert(u"KD", nullptr, 0, 1));  // an empty record is fine
}

TEST(DocumentBuffer, InsertSetsCopiesOneSetWithAFreshSetWord) {
    std::string file = DocumentImage({{"KJ", 9, {{1, "a"}, {2, "b"}}}}, true);
    W_BelegFileBuffer source;
    W_Error error;
    ASSERT_TRUE(source.ReadImage(Image(file), file.size(), true, error));

    W_BelegFileBuffer target;
    // A key the source does not hold is a failure, not a copy of nothing.
    EXPECT_FALSE(target.InsertSets(source, u"KX"));
    ASSERT_TRUE(target.InsertSets(source, u"KJ"));
    const W_BelegFileBufferSet* copy = target.FindSet(u"KJ");
    // The source's set word 9 is not taken over; the copied set starts with 0.
    EXPECT_EQ(copy->GetSetWord(), 0);
    ASSERT_EQ(copy->GetCount(), 2);
    // Different data addresses prove that the bytes themselves were copied.
    EXPECT_NE(copy->GetAt(0)->GetData(), source.FindSet(u"KJ")->GetAt(0)->GetData());
    EXPECT_EQ(Entry(target, u"KJ", 2), "b");

    EXPECT_FALSE(target.InsertSets(source, u"KJ"));  // already there: both stay as they were
    EXPECT_EQ(target.FindSet(u"KJ")->GetCount(), 2);
    EXPECT_EQ(source.FindSet(u"KJ")->GetCount(), 2);
}

TEST(DocumentBuffer, CopiesOwnTheirSets) {
    W_BelegFileBuffer original;
    original.Insert(u"PD", "pd", 2, -1);
    W_BelegFileBuffer copy(original);
    // Changing the copy after it was made and emptying the original later test the separation from
    // both sides.
    copy.Insert(u"PD", "more", 4, -1);
    W_BelegFileBuffer assigned;
    // The set already present must be gone after the assignment, which replaces the content
    // instead of merging it.
    assigned.Insert(u"old", "o", 1, -1);
    assigned = original;
    original.RemoveAll();
    EXPECT_EQ(copy.FindSet(u"PD")->GetCount(), 2);
    EXPECT_FALSE(assigned.ContainsSet(u"old"));
    EXPECT_EQ(Entry(assigned, u"PD", -1), "pd");
    EXPECT_EQ(original.GetCount(), 0);
}

TEST(DocumentBuffer, NegativeCountsReadAsNone) {
    std::string file = DocumentImage({}, true);
    // Eight header bytes are kept and PutI32 appends the count, giving 12 bytes again, so the
    // total length in the header still fits and only the count is wrong.
    std::string negativeSets = file.substr(0, 8);
    hxtest::PutI32(negativeSets, -5);
    std::string negativeEntries = DocumentImage({{"PD", 0, {}}}, true);
    // A set without entries ends with its entry count, so the last four bytes are that field; four
    // times 0xff reads as -1.
    negativeEntries.replace(negativeEntries.size() - 4, 4, std::string("\xff\xff\xff\xff", 4));
    W_Error error;
    W_BelegFileBuffer a, b;
    EXPECT_TRUE(a.ReadImage(Image(negativeSets), negativeSets.size(), true, error));
    EXPECT_EQ(a.GetCount(), 0);
    EXPECT_TRUE(b.ReadImage(Image(negativeEntries), negativeEntries.size(), true, error));
    // A negative entry count still creates the set, merely an empty one.
    ASSERT_TRUE(b.ContainsSet(u"PD"));
    EXPECT_EQ(b.FindSet(u"PD")->GetCount(), 0);
}

// Damaged files: each gives false; the sets before the damage stay, the damaged one and the rest do not.
TEST(DocumentBuffer, DamagedImagesFailKeepingEarlierSets) {
    const std::string good = DocumentImage({{"PD", 0, {{-1, "pd"}}}, {"GD", 0, {{-1, "gd"}}}}, true);
    // The second set starts at 38 of 64 bytes: key length at 38, key at 42, set word at 46, entry
    // count at 50, index at 54, data length at 58 and data at 62. The sums in the cases below lead
    // to these fields.
    const size_t secondSet = 8 + 4 + (4 + 4 + 8 + 8 + 2);  // header, count, the whole first set
    // Replaces only the total length in the first four bytes, leaving the rest as it is.
    auto withTotal = [](std::string bytes, uint32_t total) {
        std::string field;
        hxtest::PutI32(field, static_cast<int32_t>(total));
        bytes.replace(0, 4, field);
        return bytes;
    };
    // Overwrites one four-byte field in place, so the length of the image and its total stay in
    // agreement.
    auto patched = [&](size_t offset, int32_t value) {
        std::string bytes = good;
        std::string v;
        hxtest::PutI32(v, value);
        bytes.replace(offset, 4, v);
        return bytes;
    };
    // Also corrects the total length; otherwise the read would already stop at the header check
    // and never reach the damaged set.
    auto cut = [&](size_t length) {
        std::string bytes = good.substr(0, length);
        return withTotal(bytes, static_cast<uint32_t>(length));
    };
    struct Case {
        const char* what;
        std::string bytes;
        int setsKept;
        bool reported;
    };
    // A set count of 3 gives both real sets before the third is missed. A data length of 3 exceeds
    // the 2 bytes left, and cutting 3 bytes ends the image at 61, inside the data length field.
    // With the repeated key the second "PD" stops the read, so "KD" is not reached, and this is
    // the one failure without an error entry.
    const Case cases[] = {
        {"short header", good.substr(0, 8), 0, true},
        {"total below 12", withTotal(good, 11), 0, true},
        {"total past the end", withTotal(good, static_cast<uint32_t>(good.size() + 1)), 0, true},
        {"huge total", withTotal(good, 0xfffffff0u), 0, true},
        {"set count past the end", patched(8, 3), 2, true},
        {"huge set count", patched(8, 0x7fffffff), 2, true},
        {"key length past the end", patched(secondSet, 1000), 1, true},
        {"negative key length", patched(secondSet, -2), 1, true},
        {"entry count past the end", patched(secondSet + 4 + 4 + 4, 2), 1, true},
        {"data length past the end", patched(secondSet + 4 + 4 + 4 + 4 + 4, 3), 1, true},
        {"negative data length", patched(secondSet + 4 + 4 + 4 + 4 + 4, -1), 1, true},
        {"cut inside the second set", cut(good.size() - 3), 1, true},
        {"repeated key", DocumentImage({{"PD", 0, {}}, {"GD", 0, {}}, {"PD", 0, {}}, {"KD", 0, {}}}, true), 2,
         false},
    };
    for (const Case& c : cases) {
        W_BelegFileBuffer buffer;
        W_Error error;
        EXPECT_FALSE(buffer.ReadImage(Image(c.bytes), c.bytes.size(), true, error)) << c.what;
        EXPECT_EQ(buffer.GetCount(), c.setsKept) << c.what;
        // "PD" comes first in the images, so whenever a set was kept it must be among them.
        if (c.setsKept >= 1) {
            EXPECT_TRUE(buffer.ContainsSet(u"PD")) << c.what;
        }
        EXPECT_EQ(error.HasErrors(), c.reported) << c.what;
    }
}

TEST(DocumentBuffer, ReadingAKeyTheBufferHoldsStopsThere) {
    W_BelegFileBuffer buffer;
    // Reading adds to what the buffer holds instead of clearing it, so a key already present
    // counts as repeated. "PD" comes in before the clash, "KD" after it is not reached, and the
    // entry "mine" stays.
    buffer.Insert(u"GD", "mine", 4, -1);
    std::string file =
        DocumentImage({{"PD", 0, {{-1, "pd"}}}, {"GD", 0, {{-1, "theirs"}}}, {"KD", 0, {}}}, true);
    W_Error error;
    EXPECT_FALSE(buffer.ReadImage(Image(file), file.size(), true, error));
    EXPECT_TRUE(buffer.ContainsSet(u"PD"));
    EXPECT_FALSE(buffer.ContainsSet(u"KD"));
    EXPECT_EQ(Entry(buffer, u"GD", -1), "mine");
}

TEST(DocumentBuffer, KeyEncodingMustMatchBetweenWriterAndReader) {
    W_BelegFileBuffer buffer;
    buffer.Insert(u"PD", "x", 1, -1);
    std::string utf16 = WriteImage(buffer, true);
    W_BelegFileBuffer read;
    W_Error error;
    // The result is not checked here; what matters is that the key does not turn up under its
    // right name when read with the other encoding.
    read.ReadImage(Image(utf16), utf16.size(), false, error);
    EXPECT_FALSE(read.ContainsSet(u"PD"));
}

// Finding an entry by index does not scan the set, also after entries were added to a set already looked at.
TEST(DocumentBuffer, IndexLookupStaysRightAsTheSetGrows) {
    W_BelegFileBuffer buffer;
    // Every index from 0 to 499 occurs twice: index 499 holds first the value 499 and later 999.
    // The lookup must give the first.
    for (int i = 0; i < 1000; ++i)
        buffer.Insert(u"KD", &i, sizeof i, i % 500);
    const void* data = nullptr;
    ASSERT_EQ(buffer.GetSet(u"KD", data, 499), 4);
    EXPECT_EQ(*static_cast<const int*>(data), 499);
    // This insert follows a lookup, so anything the set remembered for finding indexes has to take
    // in the new entry without losing the old ones.
    buffer.Insert(u"KD", "n", 1, 777);
    ASSERT_EQ(buffer.GetSet(u"KD", data, 777), 1);
    ASSERT_EQ(buffer.GetSet(u"KD", data, 0), 4);
    // The value is 0 and not 500, the value of the later entry with the same index.
    EXPECT_EQ(*static_cast<const int*>(data), 0);
}

// Finding the first entry of an index, in sets that are searched and sets that are indexed (indexes one by
// one up, or in any order with repeats), after the first lookup and a change to the set: through the set
// itself or through its list base, where the set cannot see it. Each answer is the first entry of that
// index in set order, as a scan finds it.
TEST(DocumentBuffer, SetLookupsFindTheFirstOfEachIndexAfterAnyChange) {
    using List = W_PtrArray<W_BelegFileBufferEntry, W_ListGrundTyp>;
    auto entry = [](int index) { return new W_BelegFileBufferEntry(u"KD", &index, sizeof index, index); };
    struct Shape {
        const char* name;
        std::vector<int> indexes;
    };
    const Shape shapes[] = {
        {"one entry", {-1}},
        {"small", {3, 1, 3, 2}},
        {"one by one", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"repeats", {5, 1, 5, 2, 9, 2, 7, 7, 0, 3, 3, 1, 8}},
    };
    struct Change {
        const char* name;
        std::function<void(W_BelegFileBufferSet&)> change;
    };
    const Change changes[] = {
        {"none", [](W_BelegFileBufferSet&) {}},
        {"AddTail of the set", [&](W_BelegFileBufferSet& s) { s.AddTail(entry(13)); }},
        {"AddTail of the set, an index held", [&](W_BelegFileBufferSet& s) { s.AddTail(entry(2)); }},
        {"AddTail of the list", [&](W_BelegFileBufferSet& s) { static_cast<List&>(s).AddTail(entry(40)); }},
        {"AddHead of the list", [&](W_BelegFileBufferSet& s) { static_cast<List&>(s).AddHead(entry(2)); }},
        {"InsertAt of the list",
         [&](W_BelegFileBufferSet& s) { static_cast<List&>(s).InsertAt(1, entry(1)); }},
        {"RemoveAt of the list", [](W_BelegFileBufferSet& s) { static_cast<List&>(s).RemoveAt(0); }},
        {"one out, one in: the same count",
         [&](W_BelegFileBufferSet& s) {
             static_cast<List&>(s).InsertAt(0, entry(7));
             static_cast<List&>(s).RemoveTail();
         }},
        {"the last moved to the front",
         [](W_BelegFileBufferSet& s) {
             List& list = s;
             list.AddHead(list.DetachAt(list.GetCount() - 1));
         }},
        {"the first given the second's index in place",
         [](W_BelegFileBufferSet& s) {
             if (s.GetCount() > 1)
                 *s.GetAt(0) = W_BelegFileBufferEntry(u"KD", "x", 1, s.GetAt(1)->GetIndex());
         }},
        {"emptied and refilled",
         [&](W_BelegFileBufferSet& s) {
             static_cast<List&>(s).RemoveAll();
             s.AddTail(entry(4));
         }},
    };
    for (const Shape& shape : shapes) {
        for (const Change& change : changes) {
            SCOPED_TRACE(std::string(shape.name) + ", " + change.name);
            W_BelegFileBufferSet set;
            for (int index : shape.indexes)
                set.AddTail(entry(index));
            for (int index : shape.indexes)
                ASSERT_NE(set.FindFirst(index), nullptr);
            change.change(set);
            for (int index = -2; index <= 41; ++index) {
                const W_BelegFileBufferEntry* first = nullptr;
                for (int i = 0; i < set.GetCount() && !first; ++i)
                    if (set.GetAt(i)->GetIndex() == index) first = set.GetAt(i);
                EXPECT_EQ(set.FindFirst(index), first) << index;
            }
        }
    }
}

// Sets read from a file find the first entry of each index as a scan does, whatever their indexes (one by
// one up from any first, up to the largest index and past it, broken anywhere, repeated), of one size or of
// mixed sizes, and after
// a change through the set, its list base or an entry assigned in place.
TEST(DocumentBuffer, ReadSetLookupsFindTheFirstOfEachIndex) {
    using List = W_PtrArray<W_BelegFileBufferEntry, W_ListGrundTyp>;
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    auto run = [](int32_t from, int count) {
        std::vector<int32_t> indexes;
        for (int i = 0; i < count; ++i)
            indexes.push_back(static_cast<int32_t>(from + i));
        return indexes;
    };
    auto join = [](std::vector<int32_t> a, const std::vector<int32_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Shape {
        const char* name;
        std::vector<int32_t> indexes;
    };
    const Shape shapes[] = {
        {"one by one from 1", run(1, 30)},
        {"one by one from -1", run(-1, 13)},
        {"one by one up to the largest", run(kMax - 12, 13)},
        {"past the largest", join(run(kMax - 9, 10), {kMin, kMin + 1, kMin + 2})},
        {"broken at the end", join(run(1, 12), {14})},
        {"broken at the start", join({0}, run(2, 12))},
        {"repeated", join(run(1, 10), run(5, 10))},
        {"in any order", {9, 3, 7, 3, 1, 12, 11, 10, 2, 2, 40, -5}},
    };
    const std::vector<std::pair<const char*, std::function<void(W_BelegFileBufferSet&)>>> changes = {
        {"none", [](W_BelegFileBufferSet&) {}},
        {"assigned in place",
         [](W_BelegFileBufferSet& s) { *s.GetAt(3) = W_BelegFileBufferEntry(u"KD", "x", 1, 12); }},
        {"added", [](W_BelegFileBufferSet& s) { s.AddTail(new W_BelegFileBufferEntry(u"KD", "x", 1, 5)); }},
        {"first removed through the list",
         [](W_BelegFileBufferSet& s) { static_cast<List&>(s).RemoveAt(0); }},
    };
    for (const Shape& shape : shapes) {
        for (bool sameSize : {true, false}) {
            std::vector<DocEntry> entries;
            std::vector<int32_t> probes = {kMin, kMax, 0, -1};
            for (size_t i = 0; i < shape.indexes.size(); ++i) {
                entries.push_back({shape.indexes[i],
                                   std::string(sameSize ? 4 : 1 + i % 3 * 4, static_cast<char>('a' + i))});
                probes.push_back(shape.indexes[i]);
                probes.push_back(static_cast<int32_t>(static_cast<uint32_t>(shape.indexes[i]) + 1));
                probes.push_back(static_cast<int32_t>(static_cast<uint32_t>(shape.indexes[i]) - 1));
            }
            const std::string file = DocumentImage({{"KD", 0, entries}}, true);
            for (const auto& [name, change] : changes) {
                SCOPED_TRACE(std::string(shape.name) + (sameSize ? ", one size, " : ", sizes mixed, ") +
                             name);
                W_BelegFileBuffer buffer;
                W_Error error;
                ASSERT_TRUE(buffer.ReadImage(Image(file), file.size(), true, error));
                W_BelegFileBufferSet& set = const_cast<W_BelegFileBufferSet&>(*buffer.FindSet(u"KD"));
                for (int pass = 0; pass < 2; ++pass) {
                    for (int32_t index : probes) {
                        const W_BelegFileBufferEntry* first = nullptr;
                        for (int i = 0; i < set.GetCount() && !first; ++i)
                            if (set.GetAt(i)->GetIndex() == index) first = set.GetAt(i);
                        ASSERT_EQ(set.FindFirst(index), first) << index;
                    }
                    change(set);
                }
            }
        }
    }
}

// A set read from a file lets go of its entries in one step when they are as the read left them, and one by
// one after any change; either way every entry goes exactly once and one kept outside stays whole (the
// sanitizers see a leak, a double free or a use after free).
TEST(DocumentBuffer, ReadSetsReleaseTheirEntriesAfterAnyChange) {
    using List = W_PtrArray<W_BelegFileBufferEntry, W_ListGrundTyp>;
    const std::string file = DocumentImage({{"KD", 0, {{1, "one"}, {2, "two"}, {3, "three"}}}}, true);
    const std::function<void(W_BelegFileBufferSet&)> changes[] = {
        [](W_BelegFileBufferSet&) {},
        [](W_BelegFileBufferSet& s) { static_cast<List&>(s).RemoveAt(1); },
        [](W_BelegFileBufferSet& s) { delete static_cast<List&>(s).DetachAt(0); },
        [](W_BelegFileBufferSet& s) { s.AddTail(new W_BelegFileBufferEntry(u"KD", "four", 4, 4)); },
        [](W_BelegFileBufferSet& s) { *s.GetAt(2) = W_BelegFileBufferEntry(u"KF", "f", 1, 9); },
        [](W_BelegFileBufferSet& s) { s.RemoveAll(); },
    };
    for (size_t c = 0; c < std::size(changes); ++c) {
        SCOPED_TRACE(c);
        auto buffer = std::make_unique<W_BelegFileBuffer>();
        W_Error error;
        ASSERT_TRUE(buffer->ReadImage(Image(file), file.size(), true, error));
        W_BelegFileBufferSet& set = const_cast<W_BelegFileBufferSet&>(*buffer->FindSet(u"KD"));
        W_BelegFileBufferEntry kept(*set.GetAt(0));
        changes[c](set);
        buffer.reset();
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(kept.GetData()), 3), "one");
    }
}

TEST(DocumentBuffer, LogTexts) {
    W_BelegFileBuffer buffer;
    buffer.Insert(u"KD", "abc", 3, 2);
    // The text gives the number of entries, then index and data size of the entry, not its bytes.
    EXPECT_EQ(buffer.FindSet(u"KD")->GetLogEntry(), W_LStringW(u"Anzahl:1{\"Index = 2; 3\"}"));
}

// The file side: settings decide the key encoding; failures go to the active error handler.
class DocumentBufferHeap : public hxtest::PlatformTest {
  protected:
    // An assertion that ends a test early could leave a failure armed; clearing it here keeps it
    // from hitting the next test.
    void TearDown() override { W_Heap::FailNextAllocations(0); }
};

// Every way of adding a set, with the heap failing when the set "KD" or its entries are asked for: false,
// no "KD", the report in the error object given.
TEST_F(DocumentBufferHeap, SetThatCannotBeHadFailsIntoTheErrorObject) {
    W_BelegFileBuffer source;
    source.Insert(u"KD", "d1", 2, 1);
    // "PB" stands before "KD" so that a read failing at "KD" has an earlier set to keep.
    const std::string image = DocumentImage({{"PB", 0, {{-1, "p"}}}, {"KD", 0, {{1, "d1"}}}}, false);
    auto read = [&](W_BelegFileBuffer& b, W_Error& e) {
        return b.ReadImage(Image(image), image.size(), false, e);
    };
    struct Case {
        const char* name;
        int skip;  // allocations that succeed before the failing one
        int setsBefore;
        const char16_t* report;
        std::function<bool(W_BelegFileBuffer&, W_Error&)> add;
    };
    // The skip counts follow the order of allocations: reading takes one for a set and one for its
    // entries. For the image above that is "PB" at 0, its entries at 1, "KD" at 2 and its entries
    // at 3. A change in how sets are allocated means counting these anew.
    const Case cases[] = {
        {"Insert", 0, 0, u"No memory for the set \"KD\"",
         [](W_BelegFileBuffer& b, W_Error& e) { return b.Insert(u"KD", "d", 1, 1, e); }},
        {"InsertSets", 0, 0, u"No memory for the set \"KD\"",
         [&](W_BelegFileBuffer& b, W_Error& e) { return b.InsertSets(source, u"KD", e); }},
        {"ReadImage, the set", 2, 1, u"No memory for the set \"KD\"", read},  // after "PB" and its entries
        {"ReadImage, its entries", 3, 1, u"No memory for the entries of a set", read},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        W_BelegFileBuffer buffer;
        W_Error error;
        // Armed only after buffer and error object exist, and disarmed straight after the call, so
        // that allocations of the test itself neither use up the count nor fail.
        W_Heap::FailAllocationsAfter(c.skip, 1);
        EXPECT_FALSE(c.add(buffer, error));
        W_Heap::FailNextAllocations(0);
        EXPECT_FALSE(buffer.ContainsSet(u"KD"));
        EXPECT_EQ(buffer.GetCount(), c.setsBefore);  // what was read before stays
        EXPECT_EQ(hxtest::Entries(error), hxtest::Names{c.report});
        W_BelegFileBuffer later;  // with the heap back the same call succeeds
        EXPECT_TRUE(c.add(later, error));
        EXPECT_TRUE(later.ContainsSet(u"KD"));
    }
    // An error object given by the caller takes the report, so the active handler must have
    // received nothing.
    EXPECT_TRUE(env.Handler().Errors().empty());
}

// An entry read from a file keeps what it refers to when the note of bytes kept elsewhere, or what keeps an
// image it reads from, cannot be had: the exception leaves it, its set and the cursor as they were.
TEST_F(DocumentBufferHeap, ReadEntryThatCannotTakeOtherBytesStaysAsItWas) {
    const std::string file = DocumentImage({{"KD", 0, {{1, "one"}, {2, "two"}}}}, false);
    W_BelegFileBuffer buffer;
    W_Error error;
    ASSERT_TRUE(buffer.ReadImage(Image(file), file.size(), false, error));
    W_BelegFileBufferSet& set = const_cast<W_BelegFileBufferSet&>(*buffer.FindSet(u"KD"));
    W_BelegFileBufferEntry inserted(u"KF", "f", 1, 7);
    const std::string single = DocumentImage({{"KF", 0, {{6, "six"}}}}, false);
    W_BelegReadCursor cursor(reinterpret_cast<const uint8_t*>(single.data()), single.size(),
                             single.size() - 11);
    struct Change {
        int allocations;
        std::function<void(W_BelegFileBufferEntry&)> change;
    };
    const Change changes[] = {
        {1, [&](W_BelegFileBufferEntry& e) { e = inserted; }},
        {2, [&](W_BelegFileBufferEntry& e) { e.Read(cursor, Image(single)); }},
    };
    for (const Change& c : changes) {
        for (int skip = 0; skip < c.allocations; ++skip) {
            SCOPED_TRACE(skip);
            W_Heap::FailAllocationsAfter(skip, 1);
            EXPECT_THROW(c.change(*set.GetAt(0)), std::bad_alloc);
            W_Heap::FailNextAllocations(0);
            EXPECT_EQ(set.GetAt(0)->GetIndex(), 1);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(set.GetAt(0)->GetData()), 3), "one");
            EXPECT_EQ(cursor.GetOffset(), single.size() - 11);
            EXPECT_EQ(WriteImage(buffer, false), file);
        }
    }
    *set.GetAt(0) = inserted;  // with the heap back both succeed
    EXPECT_EQ(set.GetAt(0)->GetIndex(), 7);
    ASSERT_TRUE(set.GetAt(1)->Read(cursor, Image(single)));
    EXPECT_EQ(set.GetAt(1)->GetIndex(), 6);
    EXPECT_EQ(WriteImage(buffer, false), DocumentImage({{"KD", 0, {{7, "f"}, {6, "six"}}}}, false));
}

// The forms without an error object report to the active error handler.
TEST_F(DocumentBufferHeap, SetThatCannotBeHadIsReportedToTheHandler) {
    W_BelegFileBuffer source;
    source.Insert(u"KD", "d1", 2, 1);
    W_BelegFileBuffer buffer;
    W_Heap::FailNextAllocations(1);
    EXPECT_FALSE(buffer.Insert(u"KD", "d", 1, 1));
    // Each armed failure is used up by one allocation, so the second call needs its own.
    W_Heap::FailNextAllocations(1);
    EXPECT_FALSE(buffer.InsertSets(source, u"KD"));
    W_Heap::FailNextAllocations(0);
    EXPECT_EQ(buffer.GetCount(), 0);
    ASSERT_EQ(env.Handler().Errors().size(), 2u);
    for (const W_Error& report : env.Handler().Errors())
        EXPECT_EQ(hxtest::Entries(report), hxtest::Names{u"No memory for the set \"KD\""});
}

class DocumentBufferFile : public hxtest::SettingsTest {
  protected:
    void SetUp() override {
        hxtest::SettingsTest::SetUp();
        env.EnterRoot();
    }
    // The file is empty: its presence in the root is enough to make the settings answer Unicode.
    void UseUnicode() { env.WriteFile("Wlayer32U.dll", ""); }
    W_FileName Path(const std::string& relative) {
        return W_FileName(hxtest::Environment::Text(env.Root() / relative));
    }
};

TEST_F(DocumentBufferFile, WritesAndReadsWithTheInstallationsKeys) {
    // The 8-bit pass has to come first, because the file that switches to Unicode stays in place
    // once written.
    for (bool unicode : {false, true}) {
        if (unicode) UseUnicode();
        ASSERT_EQ(Settings().IsTecUnicode(), unicode);
        W_BelegFileBuffer buffer;
        std::string record(2464, '\x11');
        buffer.Insert(u"PD", record.data(), 2464, -1);
        W_FileName path = Path(unicode ? "u.ang" : "a.ang");
        ASSERT_TRUE(buffer.Write(path));
        // Write remembers the size of the file; the two lengths differ by the two bytes the key
        // "PD" gains in UTF-16.
        EXPECT_EQ(buffer.GetFileSize(), unicode ? 2500 : 2498);
        EXPECT_EQ(hxtest::Environment::ReadFile(env.Root() / (unicode ? "u.ang" : "a.ang")),
                  DocumentImage({{"PD", 0, {{-1, record}}}}, unicode));
        W_BelegFileBuffer read;
        ASSERT_TRUE(read.Read(path));
        EXPECT_EQ(Entry(read, u"PD", -1), record);
    }
    EXPECT_TRUE(env.Handler().Errors().empty());
}

TEST_F(DocumentBufferFile, ReadFailuresAreReported) {
    W_BelegFileBuffer buffer;
    W_FileName missing = Path("missing.ang");
    EXPECT_FALSE(buffer.Read(missing));
    EXPECT_EQ(env.Handler().Errors().size(), 1u);

    std::string file = DocumentImage({{"PD", 0, {{-1, "x"}}}}, false);
    env.WriteFile("long.ang", file.substr(0, file.size() - 1));  // total length one past the end
    W_FileName longer = Path("long.ang");
    EXPECT_FALSE(buffer.Read(longer));
    // The file is refused for its total length before any set is taken, so the buffer is still
    // empty.
    EXPECT_EQ(buffer.GetCount(), 0);
    EXPECT_EQ(env.Handler().Errors().size(), 2u);

    env.WriteFile("dup.ang", DocumentImage({{"PD", 0, {}}, {"PD", 0, {}}}, false));
    W_FileName dup = Path("dup.ang");
    EXPECT_FALSE(buffer.Read(dup));
    // The first "PD" was read before the repeated one stopped the read, so it stays although Read
    // gave false.
    EXPECT_TRUE(buffer.ContainsSet(u"PD"));
    EXPECT_EQ(env.Handler().Errors().size(), 2u);  // a repeated key is not reported
}

// The heap failing the file's image or its first set: false, nothing read, one report that names the file
// and what it lacked; with the heap back the same read succeeds.
TEST_F(DocumentBufferFile, MemoryThatCannotBeHadWhileReadingIsReportedWithTheFile) {
    env.WriteFile("pos.ang", DocumentImage({{"PD", 0, {{-1, "x"}}}}, false));
    W_FileName path = Path("pos.ang");
    const std::pair<int, const char16_t*> cases[] = {{0, u"No memory for the document image"},
                                                     {1, u"No memory for the set \"PD\""}};
    for (const auto& [skip, lacked] : cases) {
        SCOPED_TRACE(skip);
        W_BelegFileBuffer buffer;
        W_Heap::FailAllocationsAfter(skip, 1);
        EXPECT_FALSE(buffer.Read(path));
        W_Heap::FailNextAllocations(0);
        EXPECT_EQ(buffer.GetCount(), 0);
        ASSERT_EQ(env.Handler().Errors().size(), 1u);
        EXPECT_EQ(hxtest::Entries(env.Handler().Errors()[0]), (hxtest::Names{path.GetFileName(), lacked}));
        env.Handler().Clear();
        EXPECT_TRUE(buffer.Read(path));
    }
}

// The heap failing the image in memory: false with the report, and the next one succeeds.
TEST(DocumentBuffer, ImageThatCannotBeHadFailsWithAReport) {
    W_BelegFileBuffer buffer;
    buffer.Insert(u"PD", "first", 5, -1);
    W_ByteBlock image;
    size_t size = 0;
    W_Error error;
    W_Heap::FailNextAllocations(1);
    EXPECT_FALSE(buffer.WriteImage(image, size, true, error));
    W_Heap::FailNextAllocations(0);
    EXPECT_EQ(hxtest::Entries(error), hxtest::Names{u"No memory for the document image"});
    EXPECT_TRUE(buffer.WriteImage(image, size, true, error));
}

// A file is read piece by piece as it is parsed: a read that fails after a set was parsed takes that set
// back, so the buffer is as it was; the failure is reported, and the next read takes the whole file.
TEST_F(DocumentBufferFile, ReadThatFailsHalfwayTakesBackTheSetsItAdded) {
    const std::string big(size_t{1536} << 10, 'k');
    env.WriteFile("big.ang", DocumentImage({{"GD", 0, {{-1, "gd"}}}, {"KD", 0, {{1, big}}}}, false));
    W_FileName path = Path("big.ang");
    W_BelegFileBuffer buffer;
    buffer.Insert(u"PB", "pb", 2, -1);
    W_FileFaults::FailAt(3, EIO, W_FileFaults::kRead);  // the header, the first piece, then the rest
    EXPECT_FALSE(buffer.Read(path));
    EXPECT_FALSE(W_FileFaults::Pending());
    W_FileFaults::Disarm();
    EXPECT_EQ(buffer.GetCount(), 1);
    EXPECT_TRUE(buffer.ContainsSet(u"PB"));
    EXPECT_EQ(env.Handler().Errors().size(), 1u);
    EXPECT_TRUE(buffer.Read(path));
    EXPECT_EQ(buffer.GetCount(), 3);
    EXPECT_EQ(Entry(buffer, u"KD", 1), big);
}

// Records of one size with records of other sizes among them (empty ones included), in files smaller than
// one read piece and larger (read across piece boundaries, inside records and heads), with bytes past the
// total length: every entry comes back with its index and bytes, and the bytes past the end are not read.
TEST_F(DocumentBufferFile, RecordsOfMixedSizesComeBackFromFilesOfAnySize) {
    for (int records : {50, 40000}) {
        SCOPED_TRACE(records);
        W_BelegFileBuffer written;
        std::vector<std::string> expected;
        for (int i = 0; i < records; ++i) {
            const size_t size = i % 97 == 5 ? static_cast<size_t>(i % 13) : 56;
            std::string record(size, static_cast<char>('a' + i % 26));
            if (size > 0) std::memcpy(record.data(), &i, std::min(size, sizeof i));
            written.Insert(u"KD", record.data(), static_cast<int>(size), i);
            expected.push_back(record);
        }
        written.Insert(u"PD", "pd", 2, -1);
        env.WriteFile("mixed.ang", WriteImage(written, false) + DocumentImage({{"XX", 0, {}}}, false));
        W_BelegFileBuffer read;
        W_FileName path = Path("mixed.ang");
        ASSERT_TRUE(read.Read(path));
        EXPECT_EQ(read.GetCount(), 2);
        const W_BelegFileBufferSet* set = read.FindSet(u"KD");
        ASSERT_NE(set, nullptr);
        ASSERT_EQ(set->GetCount(), records);
        for (int i = 0; i < records; ++i) {
            const W_BelegFileBufferEntry* entry = set->GetAt(i);
            ASSERT_EQ(entry->GetIndex(), i);
            ASSERT_EQ(std::string(reinterpret_cast<const char*>(entry->GetData()),
                                  static_cast<size_t>(entry->GetDataSize())),
                      expected[static_cast<size_t>(i)]);
        }
        EXPECT_EQ(Entry(read, u"PD", -1), "pd");
        EXPECT_TRUE(env.Handler().Errors().empty());
    }
}

TEST_F(DocumentBufferFile, FailedWriteLeavesTheOldFileAndTheRememberedSize) {
    W_BelegFileBuffer buffer;
    buffer.Insert(u"PD", "first", 5, -1);
    W_FileName path = Path("doc/pos.ang");
    std::filesystem::create_directories(env.Root() / "doc");
    ASSERT_TRUE(buffer.Write(path));
    const std::string old = hxtest::Environment::ReadFile(env.Root() / "doc/pos.ang");
    const int oldSize = buffer.GetFileSize();

    // Nothing can be created beside the old file.
    W_FileFaults::FailAt(1, EACCES, W_FileFaults::kOpen);
    buffer.Insert(u"GD", "a much longer second version", 28, -1);
    EXPECT_FALSE(buffer.Write(path));
    EXPECT_FALSE(W_FileFaults::Pending());
    W_FileFaults::Disarm();
    EXPECT_EQ(hxtest::Environment::ReadFile(env.Root() / "doc/pos.ang"), old);
    EXPECT_EQ(buffer.GetFileSize(), oldSize);
    EXPECT_EQ(env.Handler().Errors().size(), 1u);
}

}  // namespace
