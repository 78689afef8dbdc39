// The decoder framework: checks, units, fills, groups, dimension lines, texts, arcs and cancellation.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "sko/tests/SkoTestSupport.h"
#include "testing/SkoRecordBuilder.h"
#include "wui/IWorkerThread.h"

using Elements = std::vector<std::string>;
using Options = ISKODecoder::W_Options;

namespace {
// Returns the recorded elements even when the run fails, so tests of broken input can look at what
// was produced before the stop. The outcome is available only through `ok`, and without an `error`
// argument messages end in a local object.
Elements Decode(const SkoRecordBuilder& b, const Options& options = Options(), bool* ok = nullptr,
                W_Error* error = nullptr) {
    RecordingDecoder d(options);
    W_Error local;
    bool result = d.DoDecode(b.Data(), b.Size(), error ? *error : local, nullptr);
    if (ok) *ok = result;
    return d.Elements();
}
}  // namespace

TEST(SkoDecoder, EmptyBufferIsNoDrawingAndNoMessage) {
    HandlerScope scope;
    RecordingDecoder d;
    W_Error error;
    // A null buffer and a valid pointer with length 0 are treated alike: the run answers false,
    // yet neither the error object nor the handler gets a message and no hook is called.
    EXPECT_FALSE(d.DoDecode(nullptr, 0, error, nullptr));
    unsigned char byte = 0;
    EXPECT_FALSE(d.DoDecode(&byte, 0, error, nullptr));
    EXPECT_TRUE(error.IsEmpty());
    EXPECT_TRUE(d.log.empty());
    EXPECT_TRUE(scope.handler.Errors().empty());
}

TEST(SkoDecoder, SizeNotAMultipleOfTheRecordIsRejectedWithThreeTexts) {
    HandlerScope scope;
    // -50 belongs in the list because a negative length must fail even when its amount would fit
    // whole records.
    for (int length : {49, 51, 104, -50, -1}) {
        // At least one byte is allocated, so negative lengths neither turn into a huge vector size
        // nor leave it empty.
        std::vector<unsigned char> bytes(std::max(length, 1), 0);
        RecordingDecoder d;
        W_Error error;
        EXPECT_FALSE(d.DoDecode(bytes.data(), length, error, nullptr)) << length;
        EXPECT_EQ(DetailTexts(error),
                  (Elements{"buffer contains no valid SKO information", "wrong buffer size",
                            "is " + std::to_string(length) + " bytes"}));
        EXPECT_TRUE(d.log.empty()) << "no hook before the size check";
    }
}

TEST(SkoDecoder, UnknownKindIsRejectedByThePrePassBeforeAnyElement) {
    HandlerScope scope;
    for (int16_t kind : {6, 0, -7}) {
        SkoRecordBuilder b;
        // The valid line comes first on purpose. Its absence from the log shows that the kinds of
        // the whole buffer are checked before anything is drawn, though after the start hook.
        b.Line(0, 0, 1, 1).Raw(kind);
        RecordingDecoder d;
        W_Error error;
        EXPECT_FALSE(d.DoDecode(b.Data(), b.Size(), error, nullptr));
        EXPECT_EQ(DetailTexts(error), (Elements{"buffer contains no valid SKO information",
                                                "unknown action type " + std::to_string(kind)}));
        EXPECT_EQ(d.log, Elements{"start"});
    }
}

// Metric units are tenths of a millimetre, cut towards zero: 12.37 mm are 123.7 units and give
// 123, -12.37 mm give -123. Inch units are hundredths of an inch, so 25.4 mm give 100. Values
// beyond the int range end at its limits, and NaN gives 0.
TEST(SkoDecoder, MillimetresBecomeOutputUnits) {
    struct Case {
        int system;
        float mm;
        int expected;
    } cases[] = {
        // Inch adds half a unit before the cut: 10.3 mm are 40.55 units and give 41, -10.3 mm give -40.
        {0, 12.37f, 123},       {0, -12.37f, -123}, {0, 0.05f, 0},       {1, 25.4f, 100},
        {1, 12.7f, 50},         {0, NAN, 0},        {0, 1e30f, INT_MAX}, {0, -1e30f, INT_MIN},
        {1, INFINITY, INT_MAX}, {1, 10.3f, 41},     {1, -10.3f, -40},
    };
    for (const Case& c : cases) {
        RecordingDecoder d(Options(static_cast<Options::AT_TargetMeasureSystem>(c.system)));
        EXPECT_EQ(d.ToClient(c.mm), c.expected) << c.system << " " << c.mm;
        // The float and double overloads must agree; the double gets the already rounded float
        // value, so both start from the same number.
        EXPECT_EQ(d.ToClient(static_cast<double>(c.mm)), c.expected) << c.system << " " << c.mm;
    }
}

TEST(SkoDecoder, InchDimensionTextsAreConvertedMetricOnesKept) {
    RecordingDecoder inch{Options(Options::MS_INCH)};
    // 254 mm divided by 25.4 are 10 inches, written with three decimals. The metric text below is
    // no plain number and still has to pass through unchanged.
    EXPECT_EQ(inch.GetMeasureText(W_LStringA("254")).Str(), "10.000");
    RecordingDecoder metric;
    EXPECT_EQ(metric.GetMeasureText(W_LStringA("1 1/2")).Str(), "1 1/2");
}

TEST(SkoDecoder, FillCoversTheFollowingRecords) {
    SkoRecordBuilder b;
    // The count of 2 takes in the line and the text, although only lines carry the "infill" mark
    // in the log. The second line is the third record and lies outside.
    b.Fill(999, 2).Line(0, 0, 1, 0).Text(0, 0, "a").Line(0, 0, 2, 0);
    EXPECT_EQ(Decode(b), (Elements{"fill 999", "line 0 0 10 0 pen1 infill", "text 0 0 'a'", "fillend",
                                   "line 0 0 20 0 pen1"}));
}

TEST(SkoDecoder, FillOfNoRecordsEndsAtOnceUnlessAHatchingFollows) {
    SkoRecordBuilder plain;
    plain.Fill(230, 0).Line(0, 0, 1, 0);
    EXPECT_EQ(Decode(plain), (Elements{"fill Füllung", "fillend", "line 0 0 10 0 pen1"}));

    SkoRecordBuilder hatched;
    // The hatching keeps the empty fill alive: "hatch" is logged without "nofill", so it still
    // received the fill record, and no "fillend" follows.
    hatched.Fill(230, 0).HatchStart().Line(0, 0, 1, 0).HatchEnd().Line(0, 0, 2, 0);
    EXPECT_EQ(Decode(hatched),
              (Elements{"fill Füllung", "hatch", "line 0 0 10 0 pen1", "hatchend", "line 0 0 20 0 pen1"}));
}

TEST(SkoDecoder, FillStillRunningAtTheEndOrReplacedGetsNoEndCall) {
    SkoRecordBuilder replaced;
    // The first fill announces five records but gets one before the next fill takes over. Its
    // remaining count is dropped, as the second fill closes after its own single line.
    replaced.Fill(100, 5).Line(0, 0, 1, 0).Fill(230, 1).Line(0, 0, 2, 0).Line(0, 0, 3, 0);
    EXPECT_EQ(Decode(replaced), (Elements{"fill Blendrahmen", "line 0 0 10 0 pen1 infill", "fill Füllung",
                                          "line 0 0 20 0 pen1 infill", "fillend", "line 0 0 30 0 pen1"}));
    SkoRecordBuilder open;
    open.Fill(100, 5).Line(0, 0, 1, 0);
    EXPECT_EQ(Decode(open), (Elements{"fill Blendrahmen", "line 0 0 10 0 pen1 infill"}));
}

TEST(SkoDecoder, DimensionRectanglesAreDecodedInHiddenGroupsToo) {
    SkoRecordBuilder b;
    // The last two values are sizes, not a corner: 1 + 3 gives the right edge 40 and 2 + 4 the
    // bottom edge 60. The line in the same hidden group is dropped.
    b.Group(981).Vermassung(1, 2, 3, 4).Line(0, 0, 1, 0);
    EXPECT_EQ(Decode(b),
              (Elements{"group Vermaßung: Material(Gesamt)", "vermassung 10 20 40 60", "groupend"}));
}

TEST(SkoDecoder, HatchingWithoutFillGetsNoFillRecord) {
    SkoRecordBuilder b;
    b.HatchStart().HatchEnd();
    EXPECT_EQ(Decode(b), (Elements{"hatch nofill", "hatchend nofill"}));
}

TEST(SkoDecoder, GroupsEndAtTheNextGroupOrFillAndAtTheEnd) {
    // No end record exists in this input; every "groupend" comes from the following group, the
    // following fill or the end of the buffer. 963 is logged by its number instead of a name.
    SkoRecordBuilder b;
    b.Group(101).Group(963).Fill(100, 0).Group(180);
    EXPECT_EQ(Decode(b), (Elements{"group Blendrahmen", "groupend", "group 963", "groupend",
                                   "fill Blendrahmen", "fillend", "group Rollladen", "groupend"}));
}

TEST(SkoDecoder, HiddenDimensionGroupHidesEverythingUntilTheNextGroup) {
    SkoRecordBuilder b;
    // Hiding outlasts the fill: its start and end are still announced, but the line inside it is
    // not drawn. Only group 101 makes lines visible again.
    b.Group(981).Line(0, 0, 1, 0).Text(0, 0, "x").Fill(100, 1).Line(0, 0, 2, 0).Group(101).Line(0, 0, 3, 0);
    EXPECT_EQ(Decode(b), (Elements{"group Vermaßung: Material(Gesamt)", "groupend", "fill Blendrahmen",
                                   "fillend", "group Blendrahmen", "line 0 0 30 0 pen1", "groupend"}));
}

TEST(SkoDecoder, FlaggedDimensionGroupIsShownOnlyWithTheReversalMarker) {
    auto buffer = [](bool marker) {
        SkoRecordBuilder b;
        // The marker is itself a dimension rectangle, which is why it also shows up as an element
        // in the expected list.
        if (marker) b.Vermassung(0, 0, 1, 1, 99, 0x08);
        b.Group(991, 1).DimLine(0, 0, 10, 0, -1, 0).TextRecord(5, "10");
        return b;
    };
    EXPECT_EQ(Decode(buffer(false)), (Elements{"group Vermaßung: Gesamt", "groupend"}));
    EXPECT_EQ(Decode(buffer(true)), (Elements{"vermassung 0 0 10 10", "group Vermaßung: Gesamt",
                                              "dim 3 0 100 1 1 '10'", "groupend"}));
    // The marker needs bit 3 of the flags; 90 works as well as 99.
    SkoRecordBuilder noBit;
    // 0x04 is bit 2, so the type 99 alone does not switch the reversal on.
    noBit.Vermassung(0, 0, 1, 1, 99, 0x04);
    RecordingDecoder d;
    d.DoDecode(noBit.Data(), noBit.Size(), NoError(), nullptr);
    EXPECT_FALSE(d.IsReversed());
    SkoRecordBuilder ninety;
    ninety.Vermassung(0, 0, 1, 1, 90, 0x08);
    // The same decoder is used again, which also shows that a run without the marker does not
    // block a later one that has it.
    d.DoDecode(ninety.Data(), ninety.Size(), NoError(), nullptr);
    EXPECT_TRUE(d.IsReversed());
}

TEST(SkoDecoder, DimensionSidesAndLevelsFollowTheHighestLevelPerSide) {
    SkoRecordBuilder b;
    // The logged fields after "dim" are side, start, length, level and variant. The start is the
    // smaller coordinate whichever way the line runs: from 5 to 1 gives start 10 and length 40,
    // from 9 to 2 gives start 20 and length 70.
    b.Group(991)
        .DimLine(0, 0, 0, 50, 3, 90)
        .TextRecord(5, "50")  // right, highest right level 3
        .DimLine(0, 0, 0, 20, 2, 90)
        .TextRecord(5, "20")  // right, level 3 - 2 + 1 = 2
        .DimLine(5, 0, 1, 0, -1, 0)
        .TextRecord(13, "4")  // top, the text taken from a hatching start
        .DimLine(0, 0, 7, 0, 1, 0)
        .TextRecord(5, "7")  // bottom
        .DimLine(0, 9, 0, 2, 0, 90)
        .TextRecord(5, "7 ");  // left (0 counts as left), trailing blank cut
    EXPECT_EQ(Decode(b),
              (Elements{"group Vermaßung: Gesamt", "dim 0 0 500 1 1 '50'", "dim 0 0 200 2 1 '20'",
                        "dim 3 10 40 1 1 '4'", "dim 1 0 70 1 1 '7'", "dim 2 20 70 1 1 '7'", "groupend"}));
}

TEST(SkoDecoder, DimensionLevelsAreCutToEightBits) {
    SkoRecordBuilder b;
    // The first line depends on a level that appears only in a later group, so the highest level
    // per side has to be known before drawing begins. 300 does not fit eight bits and becomes 300
    // - 256 = 44. Index 1 skips the group entry.
    b.Group(991)
        .DimLine(0, 0, 1, 0, 1, 0)
        .TextRecord(5, "1")
        .Group(992)
        .DimLine(0, 0, 1, 0, 300, 0)
        .TextRecord(5, "1");
    // Group 992 is visible: its level 300 counts; the first line gets 300 - 1 + 1 = 300 -> 44.
    EXPECT_EQ(Decode(b)[1], "dim 1 0 10 44 1 '1'");
}

// Three ways to break the pair of line and text: a circle in place of the line, a line followed by
// another line, and a line at the end of the buffer. The run's error object stays empty in the
// first case, as these messages go to the active handler, which collects them in order.
TEST(SkoDecoder, DimensionFaultsEndTheRunWithAHandlerReport) {
    HandlerScope scope;
    SkoRecordBuilder notLine;
    notLine.Group(991).Circle(0, 0, 1).TextRecord(5, "1");
    bool ok = true;
    W_Error error;
    Decode(notLine, Options(), &ok, &error);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(error.IsEmpty());
    SkoRecordBuilder noText;
    noText.Group(991).DimLine(0, 0, 1, 0, 1, 0).Line(0, 0, 1, 1);
    Decode(noText, Options(), &ok);
    EXPECT_FALSE(ok);
    SkoRecordBuilder atEnd;
    atEnd.Group(991).DimLine(0, 0, 1, 0, 1, 0);
    Decode(atEnd, Options(), &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(scope.ErrorTexts(), (Elements{"Vermaßungsfehler: keine Linie !!!",
                                            "Vermaßungsfehler: es folgt kein Text auf die Linie !!!",
                                            "Vermaßungsfehler: es folgt kein Text auf die Linie !!!"}));
}

TEST(SkoDecoder, StyleZeroSkipsDimensionLinesAndReportsTheirTexts) {
    HandlerScope scope;
    SkoRecordBuilder b;
    b.Group(991).DimLine(0, 0, 1, 0, 1, 0).Text(1, 2, "10", 0);
    // With this style the dimension line leaves no element, while its text keeps its position but
    // loses its content and causes the report.
    EXPECT_EQ(Decode(b, Options(Options::MS_METRIC, Options::VS_KEINE)),
              (Elements{"group Vermaßung: Gesamt", "text 10 20 ''", "groupend"}));
    EXPECT_EQ(scope.ErrorTexts(), Elements{"Vermassungstext muß als Vermassungumgesetzt werden"});
}

TEST(SkoDecoder, TextRoles) {
    SkoRecordBuilder b;
    // The last argument sets the role: 1 is never shown here, 3 is shown under both option sets,
    // and 2 depends on style and place. With VS_EBENE_3 a role 2 text appears outside groups and
    // in group 220, but not in group 101; with the default options it appears nowhere.
    b.Text(1, 1, "hidden", 1)
        .Text(1, 1, "plain", 3)
        .Text(1, 1, "F1", 2)
        .Group(220)
        .Text(1, 1, "F2", 2)
        .Group(101)
        .Text(1, 1, "F3", 2);
    EXPECT_EQ(Decode(b), (Elements{"text 10 10 'plain'", "group Feldnummer", "groupend", "group Blendrahmen",
                                   "groupend"}));
    EXPECT_EQ(Decode(b, Options(Options::MS_METRIC, Options::VS_EBENE_3)),
              (Elements{"text 10 10 'plain'", "text 10 10 'F1'", "group Feldnummer", "text 10 10 'F2'",
                        "groupend", "group Blendrahmen", "groupend"}));
}

// The stored length is only an upper bound. Twenty bytes with length 15 give 11 characters, the
// most the field yields; zero or negative lengths give an empty text; a zero byte ends the text
// early, and trailing blanks are cut.
TEST(SkoDecoder, TextFieldRules) {
    struct Case {
        std::vector<uint8_t> bytes;
        int16_t length;
        std::string expected;
    } cases[] = {
        {std::vector<uint8_t>(20, 'x'), 15, "xxxxxxxxxxx"},
        {{'A', 'B'}, 0, ""},
        {{'A', 'B'}, -3, ""},
        {{'A', 'B', 0, 'C', 'D'}, 5, "AB"},
        {{'A', 'B', ' ', ' '}, 4, "AB"},
        {{'A', 'B', 'C'}, 2, "AB"},
        {{0xC4, 0xDF, 0x80}, 3, "Äß€"},  // Windows-1252
    };
    for (const Case& c : cases) {
        SkoRecordBuilder b;
        b.Text(0, 0, "").TextBytes(c.bytes, c.length);
        EXPECT_EQ(Decode(b), Elements{"text 0 0 '" + c.expected + "'"}) << c.length;
    }
}

TEST(SkoDecoder, DrawingActions) {
    SkoRecordBuilder b;
    // Flag 0x08 suppresses the line, while 0x01 and 0x02 both lead to pen style 3, so three line
    // records give two elements. The rectangle is given by two corners and logged with its size: 4
    // - 1 gives width 30 and 6 - 2 gives height 40.
    b.Line(0, 0, 1, 1, 0x08)     // not drawn
        .Line(0, 0, 1, 1, 0x01)  // pen style 3
        .Line(0, 0, 1, 1, 0x02)
        .Circle(5, 5, 2, 0x20)
        .Rect(1, 2, 4, 6)
        .Triangle(0, 0, 1, 0, 0, 1)
        .Action(2)
        .Action(20)
        .Action(21);
    HandlerScope scope;
    EXPECT_EQ(Decode(b), (Elements{"line 0 0 10 10 pen3", "line 0 0 10 10 pen3", "circle 50 50 20 1",
                                   "rect 10 20 30 40", "triangle 0 0 10 0 0 10"}));
    EXPECT_TRUE(scope.handler.Errors().empty() && scope.handler.Notices().empty())
        << "unlisted and ignored codes are skipped without a message";
}

TEST(SkoDecoder, ClearRectangleGivesANoticeAndGoesOn) {
    HandlerScope scope;
    SkoRecordBuilder b;
    b.Action(17).Line(0, 0, 1, 0);
    // Starts as false so that the check below proves the helper reported success.
    bool ok = false;
    EXPECT_EQ(Decode(b, Options(), &ok), Elements{"line 0 0 10 0 pen1"});
    EXPECT_TRUE(ok);
    ExpectOneClearRectNotice(scope.handler);
}

// Bit 0x04 gives the base direction, and 0x20 and the reversal marker each flip it. 0x04 gives 1,
// 0x24 flips it to 0, and the marker turns that back to 1.
TEST(SkoDecoder, ArcDirectionFromFlagsAndReversal) {
    struct Case {
        int16_t flags;
        bool reversed;
        int direction;
    } cases[] = {{0x04, false, 1}, {0x24, false, 0}, {0x20, false, 1}, {0, false, 0},
                 {0x04, true, 0},  {0x24, true, 1},  {0, true, 1}};
    for (const Case& c : cases) {
        SkoRecordBuilder b;
        if (c.reversed) b.Vermassung(0, 0, 0, 0, 99, 0x08);
        b.Arc(10, 10, 5, 0, 90, c.flags);
        Elements e = Decode(b);
        // Only the last element is compared, because in reversed cases the marker rectangle is
        // logged before the arc.
        EXPECT_EQ(e.back(), "arc 100 100 50 " + std::to_string(c.direction)) << c.flags << c.reversed;
    }
}

TEST(SkoDecoder, ArcsOfFrameAndSashGroupsAreDrawnAsChords) {
    for (int16_t group : {121, 151}) {
        SkoRecordBuilder b;
        // The four floats written at byte offsets 10 to 22 are the chord's end points, 1, 2 and 3,
        // 4 in millimetres. In groups 121 and 151 they decide the result and the arc itself is not
        // logged.
        b.Group(group).Arc(10, 10, 5, 0, 90).F32(10, 1).F32(14, 2).F32(18, 3).F32(22, 4);
        EXPECT_EQ(Decode(b)[1], "line 10 20 30 40 pen1") << group;
    }
}

TEST(SkoDecoder, BoundingRectangleHoldsTheOriginAndEveryPoint) {
    SkoRecordBuilder b;
    b.Line(10, 20, 30, 40).Circle(-5, 0, 1).Text(0, 70, "t");
    RecordingDecoder d;
    ASSERT_TRUE(d.DoDecode(b.Data(), b.Size(), NoError(), nullptr));
    // The circle sets left and top: centre -50 minus radius 10 gives -60, and 0 - 10 gives -10.
    // The right edge 300 comes from the line's end and the bottom edge 700 from the text position.
    EXPECT_EQ(d.GetBoundingRect(), W_Rect(-60, -10, 300, 700));
}

// The worker is asked once before each record. With a limit of 2 the third question is answered
// with stop, so two lines exist and the record number already stands at 3. Cancelling returns
// false but leaves the error object empty, so callers cannot recognise it by a message.
TEST(SkoDecoder, CancellationStopsBeforeTheNextRecordAndKeepsWhatWasDrawn) {
    struct StopAfter : IWorkerThread {
        mutable int asks = 0;
        int limit;
        explicit StopAfter(int n) : limit(n) {}
        bool IsStopRequested() const override { return ++asks > limit; }
    } worker(2);
    SkoRecordBuilder b;
    b.Line(0, 0, 1, 0).Line(0, 0, 2, 0).Line(0, 0, 3, 0);
    RecordingDecoder d;
    W_Error error;
    EXPECT_FALSE(d.DoDecode(b.Data(), b.Size(), error, &worker));
    EXPECT_TRUE(error.IsEmpty());
    EXPECT_EQ(d.Elements(), (Elements{"line 0 0 10 0 pen1", "line 0 0 20 0 pen1"}));
    EXPECT_EQ(d.GetSKOSatzNr(), 3);

    // A dimension text consumed by its line is not a record of its own for the query.
    struct Counting : IWorkerThread {
        mutable int asks = 0;
        bool IsStopRequested() const override {
            ++asks;
            return false;
        }
    } counting;
    SkoRecordBuilder dims;
    dims.Group(991).DimLine(0, 0, 1, 0, 1, 0).TextRecord(5, "1").Group(101).Line(0, 0, 1, 0);
    RecordingDecoder full;
    EXPECT_TRUE(full.DoDecode(dims.Data(), dims.Size(), NoError(), &counting));
    // Five records but four questions: group, dimension line, group and line. The text is read
    // together with its dimension line.
    EXPECT_EQ(counting.asks, 4);
}

TEST(SkoDecoder, AFailingHookEndsTheRun) {
    SkoRecordBuilder b;
    b.Line(0, 0, 1, 0).Line(0, 0, 2, 0);
    RecordingDecoder d;
    // The failing hook is still logged, which is why the first line appears, but the second record
    // is never reached.
    d.failOn = "line";
    EXPECT_FALSE(d.DoDecode(b.Data(), b.Size(), NoError(), nullptr));
    EXPECT_EQ(d.Elements(), Elements{"line 0 0 10 0 pen1"});
    RecordingDecoder start;
    start.failOn = "start";
    EXPECT_FALSE(start.DoDecode(b.Data(), b.Size(), NoError(), nullptr));
    // After a failed start hook no element and no finish hook follows.
    EXPECT_EQ(start.log, Elements{"start"});
}

TEST(SkoDecoder, StyleFourIsAnnouncedAsUntested) {
    // The scope has to exist before the decoder, because the constructor itself sends the message;
    // no buffer is decoded in this test.
    HandlerScope scope;
    RecordingDecoder d(Options(Options::MS_METRIC, Options::VS_EBENE_4));
    ASSERT_EQ(scope.handler.Texts().size(), 1u);
    EXPECT_EQ(scope.handler.Texts()[0].ToUtf8(),
              "ungetestete Vermassungsebenen ausgewählt\nFehler sind nicht ausgeschloßen");
    EXPECT_TRUE(d.GetOptions().ShowFeldnummer());
    EXPECT_EQ(d.GetOptions().GetNumberFormatW(), nullptr);
}
