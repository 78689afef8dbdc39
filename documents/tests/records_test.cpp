/*
 * Pins the byte layout of two fixed-size records by comparing raw bytes against literal offsets.
 * The position record tests build a fresh record, write numbers through its setters and read the
 * text back through Field, taking either hand-written text or snprintf output as the reference.
 * The sketch page tests fill a record through SetData, check the limit of its data area and send
 * it through an archive and back. Those tests also look at the error handler of their fixture,
 * which the position tests do without.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "documents/WV6PDSatzTyp.h"
#include "testing/RecordBuilders.h"
#include "testing/SettingsFixture.h"

namespace {

// The explicit length keeps zero bytes, so untouched areas compare as well as text.
std::string Bytes(const uint8_t* p, size_t n) {
    return std::string(reinterpret_cast<const char*>(p), n);
}

std::string Field(const W_V6PDSatzTyp& record, size_t offset) {
    return record.GetPosFieldText(offset).ToUtf8();
}

TEST(PositionRecord, NewRecordHasTheHeadAndBodyLengthAndZerosElsewhere) {
    W_V6PDSatzTyp record;
    ASSERT_EQ(record.Size(), 2464u);
    std::string bytes = Bytes(record.Bytes(), record.Size());
    EXPECT_EQ(bytes.substr(0, 4), hxtest::Utf16(u"PD"));
    EXPECT_EQ(hxtest::GetU32(bytes, 4), 0u);
    EXPECT_EQ(hxtest::GetU32(bytes, 8), 1u);
    EXPECT_EQ(bytes.substr(12, 12), hxtest::Utf16(u"      "));
    EXPECT_EQ(hxtest::GetU16(bytes, 24), 1768u);
    // ASSERT stops at the first wrong byte, which keeps one shifted field from producing thousands
    // of failures.
    for (size_t i = 26; i < bytes.size(); ++i)
        ASSERT_EQ(bytes[i], '\0') << "offset " << i;
    // Both keys must point into the record's own bytes, not at copies.
    EXPECT_EQ(record.GetPDDirektKey0(), record.Bytes() + 4);
    EXPECT_EQ(record.GetPDDirektKey1(), record.Bytes() + 8);
    EXPECT_EQ(record.GetHead().Bytes()[8], 1);
}

TEST(PositionRecord, NumberFieldsAreLocaleFreeSpacePaddedText) {
    struct Case {
        double value;
        std::string text;
    };
    // 1234567.25 lies exactly between two tenths and goes to the even one, 1234567.2; it also
    // shows that 6 is a minimum width, not a limit.
    const Case cases[] = {
        {1000.0, "1000.0"}, {5.5, "   5.5"},
        {0.0, "   0.0"},    {1234567.25, "1234567.2"},
        {-7.0, "  -7.0"},   {1e25, "10000000000000000905969"},  // 22 characters kept of a longer text
    };
    for (const Case& c : cases) {
        W_V6PDSatzTyp record;
        ASSERT_TRUE(record.SetPosBreite(c.value));
        // The cut must come before the padding: with more than 22 characters the unsigned 22 -
        // size() would wrap to a huge count.
        std::string expected = c.text.substr(0, 22);
        expected.append(22 - expected.size(), ' ');
        EXPECT_EQ(Field(record, W_V6PDSatzTyp::kBreiteOffset), expected) << c.value;
    }
}

// The fields hold exactly what printf's "%6.1f" writes (cut to 22 characters), rounding of ties, signed
// zero, the largest values and what is not a number included.
TEST(PositionRecord, NumberFieldsMatchPrintfForEveryKindOfValue) {
    std::vector<double> values = {0.25,     0.35,   -0.05,  2.675,  -0.0,    0.04999999999999999,
                                  99999.95, 1e21,   -1e21,  1e-300, DBL_MAX, -DBL_MAX,
                                  DBL_MIN,  9.5e15, 123.45, -123.45};
    // Around the largest values whose tenths are counted exactly.
    for (double near : {12345678901234.5, 112589990684262.3, 112589990684262.4, 450359962737049.5,
                        1234567890123456.7, 3602879701896397.0, 7e15 + 0.5}) {
        values.push_back(near);
        values.push_back(-near);
    }
    values.push_back(std::numeric_limits<double>::infinity());
    values.push_back(-std::numeric_limits<double>::infinity());
    values.push_back(std::numeric_limits<double>::quiet_NaN());
    values.push_back(-std::numeric_limits<double>::quiet_NaN());
    // The fixed seed yields the same values on every run, so a failure can be repeated.
    std::mt19937_64 random(4711);
    for (int i = 0; i < 2000; ++i) {
        uint64_t bits = random();
        double any = 0;
        // Copying raw bits also reaches subnormals, infinities and NaNs.
        std::memcpy(&any, &bits, sizeof any);
        values.push_back(any);
        // Steps of 0.05 from -50000 to 49999.95 hit many ties: a remainder of 1000005 gives 5 / 20
        // = 0.25.
        values.push_back(static_cast<double>(static_cast<int64_t>(bits % 2000000) - 1000000) / 20.0);
    }
    for (double value : values) {
        // Room for the longest text: DBL_MAX has 309 digits before the point.
        char printed[400];
        std::snprintf(printed, sizeof printed, "%6.1f", value);
        std::string expected = std::string(printed).substr(0, 22);
        expected.append(22 - expected.size(), ' ');
        W_V6PDSatzTyp record;
        ASSERT_TRUE(record.SetPosHoehe(value));
        ASSERT_EQ(Field(record, W_V6PDSatzTyp::kHoeheOffset), expected) << printed;
    }
}

TEST(PositionRecord, EachSetterWritesOnlyItsField) {
    W_V6PDSatzTyp record;
    record.SetPosHoehe(2000);
    record.SetPosTiefe(70.25);
    record.SetPosAnzahl(3);
    // A field takes 44 bytes (22 UTF-16 characters), so the four start at 332, 376, 420 and 464
    // and end at 508. An unset one reads as 22 NULs, not as an empty text.
    EXPECT_EQ(Field(record, 332), std::string(22, '\0'));  // width untouched
    EXPECT_EQ(Field(record, 376), "2000.0                ");
    EXPECT_EQ(Field(record, 420), "  70.2                ");
    EXPECT_EQ(Field(record, 464), "   3.0                ");
    std::string bytes = Bytes(record.Bytes(), record.Size());
    for (size_t i = 508; i < bytes.size(); ++i)
        ASSERT_EQ(bytes[i], '\0') << "offset " << i;
}

class SketchPageRecord : public hxtest::PlatformTest {};

TEST_F(SketchPageRecord, TakesAtMostItsDataArea) {
    W_V6KXSatzTyp record;
    // One byte more than the count passed below, which equals the data area: 24 + 5204 = 5228.
    std::string data(5205, '\x7f');
    int count = 5204;
    ASSERT_TRUE(record.SetData(data.data(), count));
    EXPECT_EQ(Bytes(record.Bytes(), 24), std::string(24, '\0'));
    EXPECT_EQ(Bytes(record.Bytes() + 24, 5204), data.substr(0, 5204));
    EXPECT_TRUE(env.Handler().Errors().empty());

    W_V6KXSatzTyp other;
    std::string tooBig(5205, '\x01');
    count = 5205;
    EXPECT_FALSE(other.SetData(tooBig.data(), count));
    // A refused call must leave the record untouched, without a partial copy.
    EXPECT_EQ(Bytes(other.Bytes(), other.ArchiveSize()), std::string(5228, '\0'));
    // Exactly one error for the refused call; the accepted one before it added none.
    ASSERT_EQ(env.Handler().Errors().size(), 1u);
    EXPECT_TRUE(env.Handler().Contains(u"HXCTRL_ERR_DATAMISMATCH"));
    EXPECT_TRUE(env.Handler().Contains(u"Technikdaten sind zu gro\u00df"));

    count = -1;
    EXPECT_FALSE(other.SetData(tooBig.data(), count));
}

TEST_F(SketchPageRecord, ArchiveFormIsTheWholeRecord) {
    W_V6KXSatzTyp record;
    std::string data = "page";
    int count = 4;
    record.SetData(data.data(), count);
    W_Archive archive;
    record.StoreToArchive(archive);
    EXPECT_EQ(archive.Bufsize(), 5228u);
    // Back to the start, since storing left the position at the end and the load reads from there.
    archive.Reset();
    W_V6KXSatzTyp loaded;
    ASSERT_TRUE(loaded.LoadFromArchive(archive));
    EXPECT_EQ(Bytes(loaded.Bytes(), 5228), Bytes(record.Bytes(), 5228));
    EXPECT_FALSE(loaded.LoadFromArchive(archive));  // nothing left
}

}  // namespace
