// The ".sko" import filters and the text dump.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "sko/WSKODecoder.h"
#include "sko/WSKODecoderUnicode.h"
#include "sko/WSKOImportFilter.h"
#include "sko/tests/SkoTestSupport.h"
#include "testing/SkoRecordBuilder.h"
#include "wrl/WFile.h"
#include "wui/WResource.h"

namespace {
// Test programs run in parallel, several builds' too: each test of each process gets file names of its own.
std::string TempPath(const std::string& name) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return ::testing::TempDir() + "sko_" + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" +
           info->name() + "_" + name;
}

// A file that cannot be opened gives an empty vector, just like an empty file. A test that must
// tell the two apart has to open the file itself.
std::vector<std::string> ReadLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A negative length stands for the whole buffer. An explicit length lets a test pass a size that
// does not fit the records.
std::vector<std::string> Dump(const SkoRecordBuilder& b, bool unicode, int length = -1) {
    std::string path = TempPath(unicode ? "dump_u.txt" : "dump.txt");
    // Removes what an earlier run left behind, so that the lines returned can only come from this
    // call.
    std::remove(path.c_str());
    W_FileName out{W_LStringW(path)};
    if (unicode)
        ISKODecoder_Unicode::DoDump(b.Data(), length < 0 ? b.Size() : length, out);
    else
        ISKODecoder::DoDump(b.Data(), length < 0 ? b.Size() : length, out);
    return ReadLines(path);
}
}  // namespace

TEST(SkoImportFilter, NamesKeyAndExtension) {
    W_SKOImportFilter filter;
    W_SKOImportFilter_Unicode unicode;
    EXPECT_EQ(filter.ClassName(), W_LStringW("W_SKOImportFilter"));
    EXPECT_EQ(unicode.ClassName(), W_LStringW("W_SKOImportFilter_Unicode"));
    EXPECT_EQ(unicode.LowerClassName(), W_LStringW("w_skoimportfilter_unicode"));
    EXPECT_EQ(filter.GetKey(), W_LStringW("SKO_FILETYPE"));
    EXPECT_EQ(unicode.GetKey(), W_LStringW("SKO_FILETYPE"));
    // Both filters add to the same set; the count of 1 shows that the extension they share is kept
    // once.
    W_String_Set extensions;
    filter.GetFileExtensions(extensions);
    unicode.GetFileExtensions(extensions);
    ASSERT_EQ(extensions.GetCount(), 1);
    EXPECT_EQ(extensions.GetAt(0), W_LStringW(".sko"));
    // The text is there for one check only and is removed again below, so that other tests in the
    // same process do not find it. The check between is an EXPECT, which does not return early and
    // skip the removal.
    WGetResource().SetText(u"SKO_FILETYPE", u"SKO-Zeichnung");
    EXPECT_EQ(filter.GetNameTranslated(), W_LStringW("SKO-Zeichnung"));
    WGetResource().RemoveText(u"SKO_FILETYPE");
}

TEST(SkoImportFilter, EmptyBufferGivesFalseAndAnEmptiedDrawing) {
    HandlerScope scope;
    W_Drawing drawing;
    // Without an element put in beforehand, the count of 0 below would hold even if ToDrawing
    // never emptied the drawing.
    drawing.AddTail(new W_DrawingLine(0, 0, 1, 1, W_DrawingPen()));
    W_SKOImportFilter filter;
    W_Error error;
    // An empty buffer returns false without filling the error or reporting anything, unlike a
    // buffer of wrong size, which adds detail texts.
    EXPECT_FALSE(filter.ToDrawing(drawing, nullptr, 0, error, nullptr));
    EXPECT_EQ(drawing.GetCount(), 0);
    EXPECT_TRUE(error.IsEmpty());
    EXPECT_TRUE(scope.handler.Errors().empty());
}

TEST(SkoImportFilter, OneHundredBytesAreTwoRecordsOnlyForTheEightBitFilter) {
    HandlerScope scope;
    SkoRecordBuilder b;
    b.Line(0, 0, 1, 0).Line(0, 0, 2, 0);
    // 100 is two records of 50 bytes, but one Unicode record of 52 leaves 48 bytes over.
    ASSERT_EQ(b.Size(), 100);
    W_Drawing drawing;
    drawing.AddTail(new W_DrawingLine(0, 0, 1, 1, W_DrawingPen()));
    W_Error error;
    EXPECT_TRUE(W_SKOImportFilter().ToDrawing(drawing, b.Data(), b.Size(), error, nullptr));
    EXPECT_EQ(drawing.GetCount(), 2) << "only the decoded elements";
    W_Error unicodeError;
    // The drawing still holds the two lines of the successful read, so the later count of 0 proves
    // that this failing call emptied it.
    EXPECT_FALSE(W_SKOImportFilter_Unicode().ToDrawing(drawing, b.Data(), b.Size(), unicodeError, nullptr));
    EXPECT_EQ(DetailTexts(unicodeError), (std::vector<std::string>{"buffer contains no valid SKO information",
                                                                   "wrong buffer size", "is 100 bytes"}));
    EXPECT_EQ(drawing.GetCount(), 0) << "emptied even when reading fails";
}

TEST(SkoImportFilter, UnicodePicturesAreSkippedQuietly) {
    HandlerScope scope;
    SkoRecordBuilder b(true);
    // Fill 240 opens the picture fill that the picture record refers to. ToDrawing is given no
    // picture container, so the fill must stay without a picture and nothing may be reported.
    b.Fill(240, 1).Line(0, 0, 1, 0).Picture(20, 1);
    W_Drawing drawing;
    W_Archive archive = b.ToArchive();
    W_Error error;
    ASSERT_TRUE(W_SKOImportFilter_Unicode().ToDrawing(drawing, archive, error, nullptr));
    EXPECT_EQ(static_cast<const W_DrawingGroupBase*>(drawing.GetAt(0))->GetFillPicture(), nullptr);
    EXPECT_TRUE(error.IsEmpty());
    EXPECT_TRUE(scope.handler.Errors().empty());
}

TEST(SkoImportFilter, FieldNumbersShowOnlyThroughTheUnicodeFilter) {
    // The same records are built in both record sizes. With the 8-bit filter the texts of kind 2
    // are not drawn and the groups left empty are gone too, hence 0.
    auto count = [](bool unicode) {
        SkoRecordBuilder b(unicode);
        b.Text(0, 0, "1", 2).Group(220).Text(0, 0, "2", 2).Group(981).Text(0, 0, "3", 2);
        W_Drawing drawing;
        bool ok = unicode
                      ? W_SKOImportFilter_Unicode().ToDrawing(drawing, b.Data(), b.Size(), NoError(), nullptr)
                      : W_SKOImportFilter().ToDrawing(drawing, b.Data(), b.Size(), NoError(), nullptr);
        EXPECT_TRUE(ok);
        // CountAllObjects also counts what lies inside groups. With GetCount the Unicode case
        // would give 2, the loose text and group 220, and miss the text in the group.
        return drawing.CountAllObjects();
    };
    EXPECT_EQ(count(false), 0);
    EXPECT_EQ(count(true), 3) << "text, group 220 and its text; the hidden group is removed";
}

TEST(SkoImportFilter, ReadsAFile) {
    SkoRecordBuilder b;
    b.Rect(0, 0, 10, 10);
    std::string path = TempPath("window.sko");
    // The stream is a temporary that ends with this statement, so the file is flushed and closed
    // before the filter opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.Data()), b.Size());
    W_Drawing drawing;
    EXPECT_TRUE(W_SKOImportFilter().ToDrawing(drawing, W_FileName(W_LStringW(path)), NoError(), nullptr));
    EXPECT_EQ(drawing.GetCount(), 1);
    // A missing file fills the error, whereas an empty buffer fails without one.
    W_Error missing;
    EXPECT_FALSE(W_SKOImportFilter().ToDrawing(drawing, W_FileName(W_LStringW(TempPath("none.sko"))), missing,
                                               nullptr));
    EXPECT_FALSE(missing.IsEmpty());
}

TEST(SkoDump, OneLinePerRecordNumberedInThreeColumns) {
    SkoRecordBuilder b;
    b.Action(1).Group(991, 0, W_ColorValue(255, 0, 16));
    auto lines = Dump(b, false);
    ASSERT_EQ(lines.size(), 2u);
    // rfind with start 0 finds the text only at the very beginning, so this compares the prefix;
    // the remaining columns are covered by the next test.
    EXPECT_EQ(lines[0].rfind("  0\tdrawaction\t1\t", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], "  1\tsatzgruppe\t991\tVermaßung: Gesamt\t0\t0\t0\t0\t0\t0\t#ff0010");
}

TEST(SkoDump, EveryKindsFields) {
    SkoRecordBuilder b;
    // F32 and I16 change the record added last. Offset 46 is the last four bytes of a 50-byte
    // record, so the 0.5 comes out as the last column of the line record.
    b.Vermassung(1.5f, 2, 3, 4, 99, 8)
        .Fill(170, 3, W_ColorValue(1, 2, 3), W_ColorValue(170, 187, 204))
        .Line(1.25f, 2, 3, 4)
        .F32(46, 0.5f)
        .Text(7, 8, "Text ")
        .HatchStart()
        .Raw(9);
    auto lines = Dump(b, false);
    ASSERT_EQ(lines.size(), 6u);
    // The second pair of values is written before the first: the arguments 1.5, 2, 3, 4 appear as
    // 3.00, 4.00, 1.50, 2.00.
    EXPECT_EQ(lines[0], "  0\tvermassung\t99\t8\t0\t0\t0\t0\t0\t3.00\t4.00\t1.50\t2.00\t0");
    EXPECT_EQ(lines[1], "  1\tprofilfuellung\t170\tGlasleiste\t0\t0\t0\t0\t0\t0\t3\t#010203\t#aabbcc");
    // 1.25 is exact in binary, so one decimal is a true tie and goes to the even digit, 1.2.
    EXPECT_EQ(lines[2], "  2\tdrawaction\t1\t0\t0\t0\t1.2\t2.0\t3.0\t4.0\t0.0\t0.0\t0.0\t0.00\t0.00\t0.50");
    // The length column shows 5 because it counts the trailing blank, while the text itself is
    // written without it.
    EXPECT_EQ(lines[3], "  3\ttextaction\t12\t3\t0\t0\t0\t7.0\t8.0\t0.0\t0.0\t5\tText");
    EXPECT_EQ(lines[4], "  4\tschraffur\t13\t0\t0\t0\t0\t0.0\t0.0\t0.0\t0.0\t0");
    // A record of unknown kind still gets its line, with the number and a tab but no fields, so
    // line numbers and record numbers stay equal.
    EXPECT_EQ(lines[5], "  5\t");
}

// Numbers are written exactly as printf writes them: rounding of ties, signed zeros, the extremes of every
// field, infinities and NaNs, and record numbers wider than their three columns.
TEST(SkoDump, NumbersAsPrintfWritesThem) {
    const float values[] = {0.0f,     -0.0f,   0.05f,  0.15f,       0.25f,     1.25f, 2.5f,
                            -2.5f,    0.005f,  0.995f, 123456.789f, -0.04f,    1e38f, FLT_MAX,
                            -FLT_MAX, FLT_MIN, 1e-45f, INFINITY,    -INFINITY, NAN,   -NAN};
    std::vector<float> all(std::begin(values), std::end(values));
    uint32_t bits = 12345;  // and floats of every magnitude and sign from a fixed sequence of bit patterns
    for (int i = 0; i < 20000; ++i) {
        // Unsigned arithmetic wraps at 32 bits, which gives the same sequence on every run. memcpy
        // takes over the bit pattern as a float without breaking the aliasing rules.
        bits = bits * 1664525u + 1013904223u;
        float v;
        std::memcpy(&v, &bits, sizeof v);
        all.push_back(v);
    }
    // Steps of 0.025 from -250 up to 249.975. 10/40 = 0.25 is a tie at one decimal and 5/40 =
    // 0.125 one at two.
    for (int i = -10000; i < 10000; ++i)  // and the usual magnitudes, exact ties among them
        all.push_back(static_cast<float>(i) / 40.0f);
    SkoRecordBuilder b;
    // One record per value, so line i belongs to all[i]. The value goes to offset 10, printed with
    // one decimal, and to offset 38, printed with two; the I16 fields hold their extremes.
    for (float v : all)
        b.Action(1).F32(10, v).F32(38, v).I16(4, -32768).I16(6, 32767);
    b.Fill(999, INT32_MIN).Fill(999, INT32_MAX);
    b.Raw(9).Raw(9);
    const auto lines = Dump(b, false);
    // The four extra lines are the two fills and the two records of unknown kind added after the
    // values.
    ASSERT_EQ(lines.size(), all.size() + 4);
    auto printed = [](const char* pattern, double v) {
        // The longest result is -FLT_MAX with two decimals: a sign, 39 digits, the point and 2
        // digits, 43 characters in all.
        char text[64];
        std::snprintf(text, sizeof text, pattern, v);
        return std::string(text);
    };
    for (size_t i = 0; i < all.size(); ++i) {
        const double v = all[i];
        char number[8];
        // "%3d" pads short numbers and lets longer ones grow, so record 7 starts with two blanks
        // and record 1000 takes four columns.
        std::snprintf(number, sizeof number, "%3d", static_cast<int>(i));
        EXPECT_EQ(lines[i], std::string(number) + "\tdrawaction\t1\t-32768\t32767\t0\t" + printed("%.1f", v) +
                                "\t0.0\t0.0\t0.0\t0.0\t0.0\t0.0\t" + printed("%.2f", v) + "\t0.00\t0.00")
            << all[i];
    }
    const size_t fills = all.size();
    // 999 has no name, so the number is written a second time where a known fill shows its name.
    EXPECT_NE(lines[fills].find("\t999\t999\t0\t0\t0\t0\t0\t0\t-2147483648\t#000000\t#000000"),
              std::string::npos);
    EXPECT_NE(lines[fills + 1].find("\t2147483647\t"), std::string::npos);
    EXPECT_EQ(lines[fills + 2], std::to_string(fills + 2) + "\t");
    EXPECT_EQ(lines.back(), std::to_string(lines.size() - 1) + "\t");
}

TEST(SkoDump, UnicodePicturesAndTexts) {
    SkoRecordBuilder b(true);
    b.Picture(21, 2).Picture(20, 1).Text(0, 0, "Glas Ä").Fill(240, 0);
    auto lines = Dump(b, true);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "  0\tEMF\t21\t0\t0\t0\t2\t0.0\t0.0\t0.0\t0.0\t0");
    EXPECT_EQ(lines[1].rfind("  1\tJPG\t20", 0), 0u);
    // The last 8 bytes are the tab, five bytes for "Glas " and two for the UTF-8 form of "Ä".
    EXPECT_EQ(lines[2].substr(lines[2].size() - 8), "\tGlas Ä");
    EXPECT_NE(lines[3].find("JPG/EMF-Füllung"), std::string::npos);
}

TEST(SkoDump, WrongSizeLeavesAnEmptyFile) {
    HandlerScope scope;
    SkoRecordBuilder b;
    b.Line(0, 0, 1, 1);
    std::string path = TempPath("dump.txt");
    // 49 bytes are one short of a record. Dump returns no lines for a missing file as well, so the
    // file is opened separately below.
    EXPECT_TRUE(Dump(b, false, 49).empty());
    std::ifstream in(path);
    EXPECT_TRUE(in.good()) << "the file exists";
    EXPECT_TRUE(scope.handler.Contains(u"wrong buffer size"));
    EXPECT_TRUE(Dump(b, true).empty()) << "50 bytes are no Unicode buffer";
}

TEST(SkoDump, FromAFile) {
    SkoRecordBuilder b;
    b.Group(101);
    std::string in = TempPath("in.sko"), out = TempPath("out.txt");
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(b.Data()), b.Size());
    ISKODecoder::DoDump(W_FileName(W_LStringW(in)), W_FileName(W_LStringW(out)));
    auto lines = ReadLines(out);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "  0\tsatzgruppe\t101\tBlendrahmen\t0\t0\t0\t0\t0\t0\t#000000");
    // The output of the first dump has to go, or the last check would find that file instead of
    // showing that nothing was written. A wrong buffer size, in contrast, does leave an empty
    // file.
    std::remove(out.c_str());
    ISKODecoder::DoDump(W_FileName(W_LStringW(TempPath("missing.sko"))), W_FileName(W_LStringW(out)));
    EXPECT_FALSE(std::ifstream(out).good()) << "a missing input writes nothing";
}
