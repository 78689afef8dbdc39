/*
 * Checks how fixed-layout records turn their raw bytes into texts, numbers and flags. Most tests
 * write UTF-16 characters into a record at literal byte offsets and read them back through the
 * getters, so a wrong offset in the field table shows up instead of cancelling out. One
 * table-driven helper serves the layout tests; the others cover empty records, early NULs, number
 * parsing, copying, size checks and the limits of the field helpers. Each test builds its own
 * records, so their order doesn't matter.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "settings/WPrfiRecords.h"
#include "wrl/WArchive.h"

namespace {

// Writes UTF-16 text at a byte offset given as a literal, independent of the structs' own field table.
template <class Record>
void PutAt(Record& record, size_t offset, const std::u16string& text) {
    // No NUL is added and no bound is checked: the caller must keep the text inside the record.
    // Two characters at offset 246 fill bytes 246 to 249.
    for (size_t i = 0; i < text.size(); ++i)
        W_LE::PutU16(record.Bytes().data() + offset + 2 * i, text[i]);
}

// A text of `width` characters, different for every field so a getter reading the wrong place shows.
std::u16string Fill(char16_t first, size_t width) {
    // The characters repeat every ten: 'A' with width 12 gives ABCDEFGHIJAB. NUL never occurs for
    // the starts used here, so only the field width can end a text.
    std::u16string s;
    for (size_t i = 0; i < width; ++i)
        s.push_back(static_cast<char16_t>(first + (i % 10)));
    return s;
}

template <class Record>
struct FieldCase {
    const char* name;
    // Counted in bytes from the start of the record.
    size_t offset;
    // Counted in characters of two bytes each: a field of 50 at offset 0 ends where one at offset
    // 100 begins.
    size_t width;
    std::function<W_LStringW(const Record&)> get;
};

// Every field filled to its full width: each getter answers exactly its own characters.
template <class Record>
void CheckFullWidthFields(const std::vector<FieldCase<Record>>& cases) {
    Record record;
    char16_t first = u'A';
    // All fields are written before one is read, so overlapping fields would spoil each other.
    // With neighbours filled too, no NUL separates them, and a getter that runs past its width
    // picks up foreign characters.
    for (const auto& c : cases) {
        PutAt(record, c.offset, Fill(first, c.width));
        first = static_cast<char16_t>(first + 3);
    }
    // Replays the same starts, A, D, G and so on; the step must match the writing loop.
    first = u'A';
    for (const auto& c : cases) {
        EXPECT_EQ(c.get(record).Str(), Fill(first, c.width)) << c.name;
        first = static_cast<char16_t>(first + 3);
    }
}

TEST(PrfiRecords, PrfiRecordFieldsSitAtTheirOffsetsAndEndAtFullWidth) {
    using R = W_PrfiRecord;
    // The fields follow each other without gaps. The last one ends at 250 + 2 * 4 = 258, the size
    // FromBytes accepts.
    CheckFullWidthFields<R>({
        {"Schluessel", 0, 50, [](const R& r) { return r.GetSchluessel(); }},
        {"Formel", 100, 30, [](const R& r) { return r.GetFormel(); }},
        {"MindestPreis", 160, 9, [](const R& r) { return r.GetMindestPreis(); }},
        {"AusgabeText", 178, 34, [](const R& r) { return r.GetAusgabeText(); }},
        {"Einheit", 246, 2, [](const R& r) { return r.GetEinheit(); }},
        {"EinheitKbz", 250, 4, [](const R& r) { return r.GetEinheitKbz(); }},
    });
}

TEST(PrfiRecords, RolladenAusfuehrungenFields) {
    using R = W_RolladenAusfuehrungenRecord;
    // The last field ends at 178 + 2 * 34 = 246; the record has further bytes behind it that no
    // getter listed here reads.
    CheckFullWidthFields<R>({
        {"Schluessel", 0, 30, [](const R& r) { return r.GetSchluessel(); }},
        {"Art", 60, 1, [](const R& r) { return r.GetArt(); }},
        {"Ausfuehrung", 62, 3, [](const R& r) { return r.GetAusfuehrung(); }},
        {"Formel", 68, 30, [](const R& r) { return r.GetFormel(); }},
        {"Aufpreis", 128, 12, [](const R& r) { return r.GetAufpreis(); }},
        {"Modus", 152, 1, [](const R& r) { return r.GetModus(); }},
        {"MindestPreis", 154, 12, [](const R& r) { return r.GetMindestPreis(); }},
        {"AusgabeText", 178, 34, [](const R& r) { return r.GetAusgabeText(); }},
    });
}

TEST(PrfiRecords, RolladenFuehrungsleistenFields) {
    using R = W_RolladenFuehrungsleistenRecord;
    CheckFullWidthFields<R>({
        {"Schluessel", 0, 30, [](const R& r) { return r.GetSchluessel(); }},
        {"Art", 60, 1, [](const R& r) { return r.GetArt(); }},
        {"Kurzbezeichnung", 62, 11, [](const R& r) { return r.GetKurzbezeichnung(); }},
        {"Formel", 84, 30, [](const R& r) { return r.GetFormel(); }},
        {"Aufpreis", 144, 12, [](const R& r) { return r.GetAufpreis(); }},
        {"Modus", 168, 1, [](const R& r) { return r.GetModus(); }},
        {"MindestPreis", 170, 12, [](const R& r) { return r.GetMindestPreis(); }},
        {"AusgabeText", 194, 34, [](const R& r) { return r.GetAusgabeText(); }},
    });
}

TEST(PrfiRecords, RolladenKastenPanzerBedienungFields) {
    using R = W_RolladenKastenPanzerBedienungRecord;
    CheckFullWidthFields<R>({
        {"Schluessel", 0, 30, [](const R& r) { return r.GetSchluessel(); }},
        {"System", 60, 11, [](const R& r) { return r.GetSystem(); }},
        {"Kurzbezeichnung", 82, 11, [](const R& r) { return r.GetKurzbezeichnung(); }},
        {"Formel", 104, 30, [](const R& r) { return r.GetFormel(); }},
        {"Aufpreis", 164, 12, [](const R& r) { return r.GetAufpreis(); }},
        {"Modus", 188, 1, [](const R& r) { return r.GetModus(); }},
        {"MindestPreis", 190, 12, [](const R& r) { return r.GetMindestPreis(); }},
        {"AusgabeText", 214, 34, [](const R& r) { return r.GetAusgabeText(); }},
    });
}

TEST(PrfiRecords, RolladenSystemGrundpreisFields) {
    using R = W_RolladenSystemGrundpreisRecord;
    CheckFullWidthFields<R>({
        {"Schluessel", 0, 30, [](const R& r) { return r.GetSchluessel(); }},
        {"Formel", 60, 30, [](const R& r) { return r.GetFormel(); }},
        {"Aufpreis", 120, 12, [](const R& r) { return r.GetAufpreis(); }},
        {"Modus", 144, 1, [](const R& r) { return r.GetModus(); }},
        {"MindestPreis", 146, 12, [](const R& r) { return r.GetMindestPreis(); }},
        {"AusgabeText", 170, 34, [](const R& r) { return r.GetAusgabeText(); }},
    });
}

TEST(PrfiRecords, FreshRecordsAreZeroAndGiveEmptyTextsAndZeroNumbers) {
    W_PrfiRecord prfi;
    // ASSERT ends the test at the first nonzero byte instead of reporting each one.
    for (uint8_t b : prfi.Bytes())
        ASSERT_EQ(b, 0);
    EXPECT_TRUE(prfi.GetSchluessel().IsEmpty());
    EXPECT_TRUE(prfi.GetAusgabeText().IsEmpty());
    EXPECT_EQ(prfi.GetMindestPreisValue(), 0.0);
    EXPECT_FALSE(prfi.GetZwischenSummeanzeigen());
    // Validity doesn't depend on a filled key: an all-zero record passes.
    EXPECT_TRUE(prfi.IstValid());

    W_RolladenKastenPanzerBedienungRecord kasten;
    EXPECT_TRUE(kasten.GetSystem().IsEmpty());
    EXPECT_EQ(kasten.GetAufpreisValue(), 0.0);
    EXPECT_EQ(kasten.GetMindestPreisValue(), 0.0);

    W_V6RolladenSystemGrundpreisRecord twin;
    for (uint8_t b : twin.Bytes())
        ASSERT_EQ(b, 0);
}

TEST(PrfiRecords, TextEndsAtFirstNulAndKeepsTrailingBlanks) {
    W_PrfiRecord r;
    // Seven characters fill bytes 100 to 113; the NUL at 114 comes from the fresh record, and the
    // second text starts at 116, still inside the field.
    PutAt(r, 100, u"Tab 1  ");
    PutAt(r, 100 + 2 * 8, u"hidden");  // after a NUL at character 7
    EXPECT_EQ(r.GetFormel().Str(), u"Tab 1  ");
}

TEST(PrfiRecords, NumberGettersParseOrGiveZero) {
    struct Case {
        std::u16string text;
        double value;
    };
    // Blanks around a number are accepted. A decimal comma makes the whole text invalid, so "1,5"
    // gives 0 and not 1.
    for (const Case& c : std::vector<Case>{
             {u"12.5", 12.5}, {u" 3 ", 3.0}, {u"-0.25", -0.25}, {u"abc", 0.0}, {u"", 0.0}, {u"1,5", 0.0}}) {
        // A new record for each case, because PutAt leaves old characters standing: "abc" written
        // over "-0.25" would read "abc25".
        W_RolladenFuehrungsleistenRecord r;
        PutAt(r, 144, c.text);
        PutAt(r, 170, c.text);
        EXPECT_EQ(r.GetAufpreisValue(), c.value) << std::string(c.text.begin(), c.text.end());
        EXPECT_EQ(r.GetMindestPreisValue(), c.value);
    }
}

TEST(PrfiRecords, SubtotalFlagIsExactlyOneOnceTrimmed) {
    struct Case {
        std::u16string text;
        bool flag;
    };
    // The comparison is on text, not on value: "1.0" and "01" equal one as numbers but don't set
    // the flag.
    for (const Case& c : std::vector<Case>{
             {u"1", true}, {u"  1   ", true}, {u"1.0", false}, {u"01", false}, {u"", false}, {u"2", false}}) {
        W_PrfiRecord r;
        // The flag has no field of its own; it is read from the characters of MindestPreis at
        // offset 160.
        PutAt(r, 160, c.text);
        EXPECT_EQ(r.GetZwischenSummeanzeigen(), c.flag) << std::string(c.text.begin(), c.text.end());
    }
}

TEST(PrfiRecords, AssignmentCopiesEveryByteIncludingTheUnreadTail) {
    W_RolladenAusfuehrungenRecord a;
    // Bytes 246 and 299 lie behind the last named field, so a copy made field by field would lose
    // them.
    a.Bytes()[299] = 0x5A;
    a.Bytes()[246] = 0x11;
    PutAt(a, 0, u"KEY");
    W_RolladenAusfuehrungenRecord b;
    b = a;
    EXPECT_EQ(b.Bytes()[299], 0x5A);
    EXPECT_EQ(b.Bytes()[246], 0x11);
    EXPECT_EQ(b.GetSchluessel(), W_LStringW(u"KEY"));

    W_V6PrfiRecord t1;
    t1.Bytes()[257] = 7;
    W_V6PrfiRecord t2;
    t2 = std::move(t1);
    EXPECT_EQ(t2.Bytes()[257], 7);
}

TEST(PrfiRecords, FromBytesTakesOnlyARecordOfItsOwnSize) {
    std::vector<uint8_t> bytes(258, 0);
    W_LE::PutU16(bytes.data() + 100, u'F');
    auto record = W_PrfiRecord::FromBytes(bytes);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->GetFormel(), W_LStringW(u"F"));
    // One byte too few is refused, not padded.
    EXPECT_FALSE(W_PrfiRecord::FromBytes(std::span<const uint8_t>(bytes.data(), 257)).has_value());
    // The same 258 bytes suit W_PrfiRecord but not this type, whose size differs.
    EXPECT_FALSE(W_RolladenSystemGrundpreisRecord::FromBytes(bytes).has_value());
}

TEST(PrfiRecords, FieldHelpersStayInsideTheBuffer) {
    // The field needs bytes 100 to 159, so a buffer of 120 holds only part of it. The 0xFF filling
    // makes a partial read or write visible.
    std::vector<uint8_t> shortBuffer(120, 0xFF);
    EXPECT_TRUE(WPrfiFieldText(shortBuffer, W_PrfiRecord::kFormel).IsEmpty());
    // The single character would fit, but the whole field must, so nothing is written.
    WPrfiSetFieldText(shortBuffer, W_PrfiRecord::kFormel, u"x");
    for (uint8_t b : shortBuffer)
        ASSERT_EQ(b, 0xFF);

    W_PrfiRecord r;
    WPrfiSetFieldText(r.Bytes(), W_PrfiRecord::kEinheit, u"mm2");  // cut to its 2 characters
    EXPECT_EQ(r.GetEinheit(), W_LStringW(u"mm"));
    // Byte 250 starts the next field; an uncut "mm2" would have put its '2' there.
    EXPECT_EQ(r.Bytes()[250], 0);
}

}  // namespace
