// The drawing builders: the structure of the drawing they fill, for both variants where they share it.
#include <gtest/gtest.h>

#include "sko/WSKOToDrawingDecoder.h"
#include "sko/WSKOToDrawingDecoderUnicode.h"
#include "sko/tests/SkoTestSupport.h"
#include "testing/SkoRecordBuilder.h"
#include "wrl/WFile.h"
#include "wrl/WObject.h"
#include "wui/IWorkerThread.h"
#include "wui/WDrawing.h"

using Options = ISKODecoder::W_Options;
using OptionsU = ISKODecoder_Unicode::W_Options;

namespace {
// EXPECT_TRUE only records a failure, so the cast below runs even when the object is no group.
// Callers therefore assert the count first, and the index must lie inside the list. The returned
// reference points into the list's own object and must not outlive the drawing.
const W_DrawingGroupBase& GroupAt(const W_DrawingObjectList& list, int index) {
    EXPECT_TRUE(list.GetAt(index)->IsGroup());
    return static_cast<const W_DrawingGroupBase&>(*list.GetAt(index));
}
// Each call builds a new decoder, so no open group or drawing carries over from an earlier call.
// Tests about state kept between runs construct the decoder themselves. The last argument of
// ReadDrawing is the worker thread; null means the run has nobody to ask for a stop.
bool Read(W_Drawing& drawing, const SkoRecordBuilder& b, const Options& options = Options(),
          W_Error& error = NoError()) {
    W_SKO_To_Drawing_Decoder decoder(options);
    return decoder.ReadDrawing(drawing, b.Data(), b.Size(), error, nullptr);
}
}  // namespace

TEST(SkoDrawingBuilder, DimensionGroupHoldsItsDimensioning) {
    SkoRecordBuilder b;
    // Record coordinates reach the drawing multiplied by ten with the default options: the line
    // from 0 to 100 gives a dimensioning of length 1000. The text comes from the separate record
    // that follows the line.
    b.Group(991).DimLine(0, 0, 100, 0, 1, 0).TextRecord(5, "1000");
    W_Drawing drawing;
    ASSERT_TRUE(Read(drawing, b));
    ASSERT_EQ(drawing.GetCount(), 1);
    const auto& group = GroupAt(drawing.GetObjects(), 0);
    ASSERT_EQ(group.GetType(), W_DrawingObjectType::DimensioningGroup);
    // The mask is a bit value tied to the group type: 991 gives 2 and 992, in the next test, gives
    // 0x40. These are also the default levels that the styles 1 and 2 select, see
    // DefaultDimensioningLevelPerStyle.
    EXPECT_EQ(static_cast<const W_DrawingDimensioningGroup&>(group).GetMask(), 2);
    EXPECT_EQ(group.GetName(), W_LStringW("Vermaßung: Gesamt"));
    ASSERT_EQ(group.GetObjects().GetCount(), 1);
    auto* dim = static_cast<const W_DrawingDimensioning*>(group.GetObjects().GetAt(0));
    EXPECT_EQ(dim->GetPosition(), W_DrawingDimensioning::posBottom);
    EXPECT_EQ(dim->GetStart(), 0);
    EXPECT_EQ(dim->GetLength(), 1000);
    EXPECT_EQ(dim->GetLevel(), 1);
    EXPECT_EQ(dim->GetVariant(), 1);
    EXPECT_EQ(dim->GetText(), W_LStringW("1000"));
    // The drawing's default level comes from the options and not from the group just read: a
    // drawing with a plain line gets its level the same way.
    EXPECT_EQ(drawing.GetDefaultDimensioningLevel(), 2);
}

TEST(SkoDrawingBuilder, DimensioningPositionsMapToDrawingSides) {
    SkoRecordBuilder b;
    // The last argument is the angle and the one before it the signed side. At 90 degrees, +1 is
    // right and -1 is left; at 0 degrees, +1 is bottom and -1 is top. The four lines go through
    // all four combinations.
    b.Group(992)
        .DimLine(0, 0, 0, 1, 1, 90)
        .TextRecord(5, "r")
        .DimLine(0, 0, 1, 0, 1, 0)
        .TextRecord(5, "b")
        .DimLine(0, 0, 0, 1, -1, 90)
        .TextRecord(5, "l")
        .DimLine(0, 0, 1, 0, -1, 0)
        .TextRecord(5, "t");
    W_Drawing drawing;
    ASSERT_TRUE(Read(drawing, b));
    const auto& group = GroupAt(drawing.GetObjects(), 0);
    EXPECT_EQ(static_cast<const W_DrawingDimensioningGroup&>(group).GetMask(), 0x40);
    // Collected in record order, so the comparison below checks both the mapping and that the
    // group keeps the order in which the dimensionings were read.
    std::vector<int> sides;
    for (const auto& e : group.GetObjects())
        sides.push_back(static_cast<W_DrawingDimensioning&>(*e).GetPosition());
    EXPECT_EQ(sides, (std::vector<int>{W_DrawingDimensioning::posRight, W_DrawingDimensioning::posBottom,
                                       W_DrawingDimensioning::posLeft, W_DrawingDimensioning::posTop}));
}

TEST(SkoDrawingBuilder, FillOutlineIsClippingPathAndDrawnCopy) {
    SkoRecordBuilder b;
    // The second argument of Fill is the number of following records that belong to it, here the
    // two lines. The first colour becomes the pen and the second the brush, as the checks on both
    // show.
    b.Fill(100, 2, W_ColorValue(1, 2, 3), W_ColorValue(200, 100, 50)).Line(0, 0, 10, 0).Line(10, 0, 10, 10);
    W_Drawing drawing;
    ASSERT_TRUE(Read(drawing, b));
    ASSERT_EQ(drawing.GetCount(), 1);
    const auto& fill = GroupAt(drawing.GetObjects(), 0);
    EXPECT_EQ(fill.GetName(), W_LStringW("Blendrahmen"));
    EXPECT_EQ(fill.brush, W_DrawingBrush(W_ColorValue(200, 100, 50), 2));
    EXPECT_EQ(fill.pen, W_DrawingPen(W_ColorValue(1, 2, 3), 0, 1));
    // Each outline line is held twice, once in the clipping path and once among the drawn objects.
    // Sharing one object between both lists would let a change to the drawn line move the clipping
    // edge as well.
    ASSERT_EQ(fill.GetClippingPath().GetCount(), 2);
    ASSERT_EQ(fill.GetObjects().GetCount(), 2);
    EXPECT_NE(fill.GetClippingPath().GetAt(0), fill.GetObjects().GetAt(0)) << "a copy, not the same object";
    auto* line = static_cast<const W_DrawingLine*>(fill.GetObjects().GetAt(0));
    EXPECT_EQ(line->GetEnd(), W_Point(100, 0));
    EXPECT_EQ(line->GetPen().GetColor(), W_ColorValue(1, 2, 3)) << "drawn in the fill's line colour";
}

TEST(SkoDrawingBuilder, GlazingBeadIsIgnoredInLowDetailMode) {
    SkoRecordBuilder b;
    b.Fill(170, 1).Line(0, 0, 1, 0);
    W_Drawing drawing;
    ASSERT_TRUE(Read(drawing, b));
    const auto& fill = GroupAt(drawing.GetObjects(), 0);
    EXPECT_EQ(fill.GetName(), W_LStringW("Glasleiste"));
    // The flag follows the fill type 170. OnlyTheGlazingBeadFillIsMarkedForLowDetailMode checks
    // that no other type sets it.
    EXPECT_TRUE(fill.IsIgnoreInLowDetailMode());
}

TEST(SkoDrawingBuilder, HatchingBesideTheFillRepeatsItsOutline) {
    SkoRecordBuilder b;
    // The fill takes its two announced lines and is then complete, so the hatching start comes
    // when no fill is open. The outline must still be at hand at that point, since the hatching
    // group is clipped by it.
    b.Fill(230, 2)
        .Line(0, 0, 10, 0)
        .Line(10, 0, 0, 0)
        .HatchStart()
        .Line(1, 0, 2, 0)
        .Line(2, 0, 3, 0)
        .HatchEnd()
        .Line(5, 5, 6, 6);
    W_Drawing drawing;
    ASSERT_TRUE(Read(drawing, b));
    // Three objects stand side by side: the fill, its hatching and the last line. The hatching is
    // a sibling and not a child of the fill, and HatchEnd closes its group, or the line from 5,5
    // to 6,6 would end up inside it.
    ASSERT_EQ(drawing.GetCount(), 3);
    const auto& fill = GroupAt(drawing.GetObjects(), 0);
    const auto& hatch = GroupAt(drawing.GetObjects(), 1);
    EXPECT_EQ(fill.GetName(), W_LStringW("Füllung"));
    EXPECT_EQ(hatch.GetName(), W_LStringW("Schraffur"));
    // The clipping path holds the outline repeated from the fill, while the drawn objects are the
    // two lines between HatchStart and HatchEnd.
    EXPECT_EQ(hatch.GetClippingPath().GetCount(), 2);
    EXPECT_EQ(hatch.GetObjects().GetCount(), 2);
    EXPECT_EQ(hatch.brush.GetStyle(), 1);
    EXPECT_EQ(drawing.GetAt(2)->GetType(), W_DrawingObjectType::Line);
}

TEST(SkoDrawingBuilder, FillNamedByNumberAndHiddenGroupsRemoved) {
    SkoRecordBuilder b;
    // Group 160 has to stand between 963 and the fill. A visible group ends the hiding that 963
    // began, whereas a fill does not, as the second half of the test shows. The fill also closes
    // group 160, so it lands beside it and not in it.
    b.Group(101).Line(0, 0, 1, 0).Group(963).Line(0, 0, 1, 0).Group(160).Fill(999, 1).Line(0, 0, 1, 0);
    W_Drawing drawing;
    ASSERT_TRUE(Read(drawing, b));
    // 963 is a hidden dimension group: it stays empty and is removed, like the empty group 160.
    ASSERT_EQ(drawing.GetCount(), 2);
    EXPECT_EQ(GroupAt(drawing.GetObjects(), 0).GetName(), W_LStringW("Blendrahmen"));
    // Type 999 has no name of its own, so its digits serve as the name.
    EXPECT_EQ(GroupAt(drawing.GetObjects(), 1).GetName(), W_LStringW("999"));

    // A fill after a hidden group stays hidden with its content.
    SkoRecordBuilder afterHidden;
    afterHidden.Group(981).Fill(999, 1).Line(0, 0, 1, 0);
    W_Drawing second;
    ASSERT_TRUE(Read(second, afterHidden));
    EXPECT_EQ(second.GetCount(), 0);
}

TEST(SkoDrawingBuilder, TriangleIsAClosedPolylineOfFourPoints) {
    SkoRecordBuilder b;
    // The three corners become the points (0,0), (10,0), (0,10) and again (0,0). The repeated
    // first point closes the figure, because a polyline draws only the segments between
    // neighbouring points.
    b.Triangle(0, 0, 1, 0, 0, 1);
    W_Drawing drawing;
    ASSERT_TRUE(Read(drawing, b));
    auto* poly = static_cast<const W_DrawingPolyLine*>(drawing.GetAt(0));
    ASSERT_EQ(poly->GetPoints().GetCount(), 4);
    EXPECT_EQ(poly->GetPoints()[3], poly->GetPoints()[0]);
}

TEST(SkoDrawingBuilder, ElementsAndTheirProperties) {
    SkoRecordBuilder b;
    b.Group(101, 0, W_ColorValue(9, 8, 7))
        .Rect(1, 1, 3, 4)
        .Circle(5, 5, 1)
        .Arc(0, 0, 10, 0, 90)
        .Text(1, 2, "Fenster");
    W_Drawing drawing;
    ASSERT_TRUE(Read(drawing, b));
    const auto& group = GroupAt(drawing.GetObjects(), 0);
    // The group's colour arrives in its pen, and the elements inside take it over: the rectangle
    // below is checked for the same colour.
    EXPECT_EQ(group.pen, W_DrawingPen(W_ColorValue(9, 8, 7), 1, 1));
    EXPECT_EQ(group.brush.GetStyle(), 1);
    ASSERT_EQ(group.GetObjects().GetCount(), 4);
    auto* rect = static_cast<const W_DrawingRectangle*>(group.GetObjects().GetAt(0));
    // Rect takes two corners and not a size: (3 - 1) * 10 = 20 wide and (4 - 1) * 10 = 30 high.
    EXPECT_EQ(rect->GetWidth(), 20);
    EXPECT_EQ(rect->GetHeight(), 30);
    EXPECT_EQ(rect->GetPen().GetColor(), W_ColorValue(9, 8, 7));
    // The group has a brush of style 1, yet the rectangle keeps a default brush: elements inherit
    // the line colour of the group but not its filling.
    EXPECT_EQ(rect->GetBrush(), W_DrawingBrush());
    auto* arc = static_cast<const W_DrawingArc*>(group.GetObjects().GetAt(2));
    // Records give angles in degrees, the drawing object holds radians, so 90 must arrive as half
    // of pi.
    EXPECT_DOUBLE_EQ(arc->GetEndAngle(), W_DrawingArc::DegToRad(90));
    auto* text = static_cast<const W_DrawingText*>(group.GetObjects().GetAt(3));
    EXPECT_EQ(text->GetText(), W_LStringW("Fenster"));
    EXPECT_EQ(text->GetFont().GetFontName(), W_LStringW("Arial"));
    EXPECT_EQ(text->GetFont().GetPointSize(), 8);
}

TEST(SkoDrawingBuilder, ReadDrawingAppendsToTheCallersDrawing) {
    W_Drawing drawing;
    // An object put there before the run, together with the changed flag, shows which parts of the
    // caller's drawing a run leaves and which it sets anew.
    drawing.AddTail(new W_DrawingLine(0, 0, 1, 1, W_DrawingPen()));
    drawing.changed = true;
    SkoRecordBuilder b;
    b.Line(0, 0, 1, 0);
    ASSERT_TRUE(Read(drawing, b, Options(Options::MS_INCH, Options::VS_EBENE_2)));
    EXPECT_EQ(drawing.GetCount(), 2);
    // A successful run overwrites the measure system and the default level with those of its
    // options and clears the changed flag, while the objects already there stay.
    EXPECT_EQ(drawing.measureSystem, W_Drawing::msInch);
    EXPECT_FALSE(drawing.changed);
    EXPECT_EQ(drawing.GetDefaultDimensioningLevel(), 0x40);
}

TEST(SkoDrawingBuilder, DefaultDimensioningLevelPerStyle) {
    // Pairs of style number and expected level. They follow no formula: 1 gives 2, 2 gives 64 and
    // 3 gives 128, while 4 gives 255, all eight bits set. A new style needs its own entry.
    const std::pair<int, int> cases[] = {{0, 0}, {1, 2}, {2, 64}, {3, 128}, {4, 255}};
    for (auto [style, level] : cases) {
        W_Drawing drawing;
        SkoRecordBuilder b;
        b.Line(0, 0, 1, 0);
        ASSERT_TRUE(
            Read(drawing, b, Options(Options::MS_METRIC, static_cast<Options::AT_VermassungStyle>(style))));
        EXPECT_EQ(drawing.GetDefaultDimensioningLevel(), level) << style;
    }
}

TEST(SkoDrawingBuilder, UnknownMeasureSystemIsReportedToTheHandlerOnly) {
    // Must exist before the decoder runs, since it collects what goes to the active error handler
    // during the test.
    HandlerScope scope;
    W_Drawing drawing;
    SkoRecordBuilder b;
    b.Line(0, 0, 1, 0);
    W_Error error;
    // The cast makes a value the decoder does not know. The run fails, but the caller's error
    // object stays empty and the text reaches only the handler, so a caller that looks at the
    // error object alone learns the failure from the return value.
    EXPECT_FALSE(Read(drawing, b, Options(static_cast<Options::AT_TargetMeasureSystem>(2)), error));
    EXPECT_TRUE(error.IsEmpty());
    EXPECT_EQ(scope.ErrorTexts(), std::vector<std::string>{"unknown measure system"});
    EXPECT_EQ(drawing.GetCount(), 0);
    W_SKO_To_Drawing_Decoder decoder(Options(static_cast<Options::AT_TargetMeasureSystem>(2)));
    // Even with an unknown measure system the factor is a defined number, so code that asks for it
    // outside a run gets 0.1 and not an arbitrary value.
    EXPECT_DOUBLE_EQ(decoder.GetMMToTargetConversionFactor(), 0.1);
}

TEST(SkoDrawingBuilder, DecodeKeepsItsOwnDrawingAndStoresIt) {
    // Braces are needed here: with parentheses the line would declare a function that takes a
    // function returning Options, and no decoder would exist.
    W_SKO_To_Drawing_Decoder decoder{Options()};
    // The decoder has no drawing of its own until the first Decode, so callers must expect null
    // before that.
    EXPECT_EQ(decoder.GetDrawing(), nullptr);
    SkoRecordBuilder b;
    b.Line(0, 0, 1, 0);
    W_Archive first;
    ASSERT_TRUE(decoder.Decode(b.Data(), b.Size(), first, NoError(), nullptr));
    W_Archive second;
    // The same decoder and the same buffer again: the second archive must hold the lines of both
    // runs, because Decode stores the decoder's whole drawing and not just what this run added.
    ASSERT_TRUE(decoder.Decode(b.Data(), b.Size(), second, NoError(), nullptr));
    ASSERT_NE(decoder.GetDrawing(), nullptr);
    EXPECT_EQ(decoder.GetDrawing()->GetCount(), 2) << "later runs append to the decoder's drawing";
    W_Drawing loaded;
    // The archive has just been written, so it is set back before it is read. An archive filled by
    // ReadFromFile, as in the file test further down, is loaded without this step.
    second.Reset();
    ASSERT_TRUE(loaded.LoadFromArchive(NoError(), second));
    EXPECT_EQ(loaded.GetCount(), 2);
    // The reported name differs from the C++ class name and is the same through the object and the
    // static call; the lower-case form is derived from it. Code that compares class names depends
    // on this exact text.
    EXPECT_EQ(decoder.ClassName(), W_LStringW("W_SKO_To_SVG_Decoder"));
    EXPECT_EQ(W_SKO_To_Drawing_Decoder::StaticClassString(), W_LStringW("W_SKO_To_SVG_Decoder"));
    EXPECT_EQ(decoder.LowerClassName(), W_LStringW("w_sko_to_svg_decoder"));
}

// A run that fails leaves groups open; the next run into another drawing must not add to them.
TEST(SkoDrawingBuilder, ASecondRunNeverTouchesTheFirstDrawing) {
    W_SKO_To_Drawing_Decoder decoder{Options()};
    SkoRecordBuilder failing;
    // The fill announces five records and only four follow, so it cannot be complete when the run
    // fails. That leaves the decoder with open groups that belong to the first drawing.
    failing.Fill(100, 5).Line(0, 0, 1, 0).Group(991).Circle(0, 0, 1).TextRecord(5, "x");
    W_Drawing first;
    HandlerScope scope;
    EXPECT_FALSE(decoder.ReadDrawing(first, failing.Data(), failing.Size(), NoError(), nullptr));
    // Taken after the failed run, because such a run keeps what it had built. CountAllObjects also
    // sees objects inside groups, so it would notice a line added to a group left open, which a
    // count of the top level would miss.
    int before = first.CountAllObjects();
    SkoRecordBuilder ok;
    ok.Line(0, 0, 1, 0).Line(0, 0, 2, 0);
    W_Drawing second;
    ASSERT_TRUE(decoder.ReadDrawing(second, ok.Data(), ok.Size(), NoError(), nullptr));
    EXPECT_EQ(first.CountAllObjects(), before);
    // Both lines stand at the top level of the second drawing, so the decoder began this run with
    // no group open.
    EXPECT_EQ(second.GetCount(), 2);
}

TEST(SkoDrawingBuilder, EndingGroupsThatWereNeverOpenedIsHarmless) {
    SkoRecordBuilder b;
    // HatchEnd comes once before any start and once more after its group is closed. The fill with
    // a count of 0 is complete at once, so the hatching starts with an empty outline.
    b.Raw(5).I16(2, 15).HatchEnd().Fill(100, 0).HatchStart().HatchEnd().HatchEnd().Line(0, 0, 1, 0);
    W_Drawing drawing;
    EXPECT_TRUE(Read(drawing, b));
    // The last object is what matters: had one of the surplus ends upset the list of open groups,
    // the final line would not arrive at the top level.
    EXPECT_EQ(drawing.GetAt(drawing.GetCount() - 1)->GetType(), W_DrawingObjectType::Line);
}

// Fills that replace each other nest their groups as deep as the buffer is long.
TEST(SkoDrawingBuilder, NestingAsDeepAsTheRecordCountIsSafe) {
    SkoRecordBuilder b;
    // Each fill announces a million records but only 200000 exist in all, so none is ever complete
    // and every further fill opens inside the one before, down to a depth of 100000.
    for (int i = 0; i < 100000; ++i)
        b.Fill(100, 1000000).Line(0, 0, 1, 0);
    W_Drawing drawing;
    ASSERT_TRUE(Read(drawing, b));
    // 100000 fills and 100000 lines. Counting, storing, loading, copying and destroying must all
    // manage this depth; a method that calls itself once per level would risk running out of stack
    // here.
    EXPECT_EQ(drawing.CountAllObjects(), 200000);
    W_Archive archive;
    ASSERT_TRUE(drawing.StoreToArchive(NoError(), archive));
    archive.Reset();
    W_Drawing loaded;
    ASSERT_TRUE(loaded.LoadFromArchive(NoError(), archive));
    EXPECT_EQ(loaded.CountAllObjects(), 200000);
    // Copies the outermost fill and with it the nesting below. The copy, the loaded drawing and
    // the first one are destroyed at the end of the test, which puts the destructors to the same
    // trial.
    auto copy = drawing.GetAt(0)->CreateCopy();
    EXPECT_TRUE(copy->IsGroup());
}

TEST(SkoDrawingBuilder, HatchingWithoutAnOpenGroupIsHarmless) {
    W_SKO_To_Drawing_Decoder decoder{Options()};
    TSKOSatzArtProfilFuellung fill;
    // The hooks are called directly here, outside a run, so there is neither a drawing nor an
    // outline. They answer true and do nothing, and DecodeGroupEnd accepts null for its record.
    EXPECT_TRUE(decoder.DecodeSchraffurStart(&fill)) << "no drawing and no group: nothing to copy or to pop";
    EXPECT_TRUE(decoder.DecodeSchraffurEnd(&fill));
    EXPECT_TRUE(decoder.DecodeGroupEnd(nullptr));
    SkoRecordBuilder b;
    b.Line(0, 0, 1, 0);
    W_Archive archive;
    ASSERT_TRUE(decoder.Decode(b.Data(), b.Size(), archive, NoError(), nullptr));
    // Decode has created the drawing by now, so the same call has somewhere to put its group. The
    // empty group is still counted below because empty groups are removed at the end of a
    // successful run, and this call is not part of one.
    EXPECT_TRUE(decoder.DecodeSchraffurStart(&fill));
    EXPECT_EQ(decoder.GetDrawing()->GetCount(), 2)
        << "the hatching group lands in the drawing, with no outline";
}

TEST(SkoDrawingBuilder, DecodeChainsBetweenBuffersArchivesAndFiles) {
    SkoRecordBuilder b;
    b.Line(0, 0, 1, 0);
    const std::string dir = ::testing::TempDir();
    // The file names are appended straight to the folder, which relies on TempDir ending in a
    // separator.
    W_FileName input(W_LStringW(dir + "sko_chain.sko")), output(W_LStringW(dir + "sko_chain.hxd"));
    W_Archive buffer = b.ToArchive();
    // The buffer goes to disk so that the decoder reads its input from a file and writes its
    // result to another one; the output is then read back and loaded as a drawing.
    ASSERT_TRUE(buffer.WriteToFile(input, NoError()));
    W_SKO_To_Drawing_Decoder decoder{Options()};
    ASSERT_TRUE(decoder.Decode(input, output, NoError(), nullptr));
    W_Archive written;
    ASSERT_TRUE(written.ReadFromFile(output, NoError()));
    W_Drawing drawing;
    ASSERT_TRUE(drawing.LoadFromArchive(NoError(), written));
    EXPECT_EQ(drawing.GetCount(), 1);
    // Each failing call gets an error object of its own, so that a text left by one cannot pass
    // for a report of the other.
    W_Error missing;
    EXPECT_FALSE(decoder.Decode(W_FileName(W_LStringW(dir + "sko_none.sko")), output, missing, nullptr));
    EXPECT_FALSE(missing.IsEmpty());
    // The input is good this time and the output folder does not exist, so the failure can only
    // come from writing the result.
    W_Error unwritable;
    EXPECT_FALSE(
        decoder.Decode(buffer, W_FileName(W_LStringW(dir + "no/such/folder/x.hxd")), unwritable, nullptr));
    EXPECT_FALSE(unwritable.IsEmpty());
}

TEST(SkoDrawingBuilder, RepeatedHatchingStartsCopyABoundedNumberOfOutlineElements) {
    // One fill with a long outline, then hatching starts that each copy it: unbounded, the copies would grow
    // with the square of the buffer.
    const int lines = 2000, starts = 600;
    SkoRecordBuilder b;
    // The count covers the lines and the starts, 2600 records, so the fill is still open at the
    // last hatching start.
    b.Fill(230, lines + starts);
    for (int i = 0; i < lines; ++i)
        b.Line(0, 0, 10, static_cast<float>(i));
    for (int i = 0; i < starts; ++i)
        b.HatchStart();
    W_RecordingErrorHandler handler;
    // The handler is a local object, so the former one has to be put back before the test ends.
    // Read is checked with EXPECT_TRUE for that reason: ASSERT_TRUE would leave the test early,
    // with the active handler pointing to a destroyed object.
    IErrorHandler* before = WSetActiveErrorHandler(&handler);
    W_Drawing drawing;
    // Reaching the limit does not fail the run. Further outlines are left out and the handler is
    // told.
    EXPECT_TRUE(Read(drawing, b));
    WSetActiveErrorHandler(before);
    const size_t limit = W_SKO_To_Drawing_Decoder::kMaxHatchingCopies;
    // The bound is the limit for copies plus three objects for each of the 2600 records, 7800 in
    // all, which leaves room for the lines, the hatching groups and the fill.
    EXPECT_LE(static_cast<size_t>(drawing.CountAllObjects()), limit + 3 * (lines + starts));
    EXPECT_TRUE(handler.Contains("hatching outlines beyond the limit of the drawing are not copied"));
    EXPECT_EQ(handler.Errors().size(), 1u) << "reported once per run";
}

namespace {
// A decoder of either variant that records the names its group and fill hooks receive.
template <class Base>
class NameRecorder : public Base {
  public:
    using Base::Base;
    using Text = typename Base::TextType;
    W_LStringW ClassName() const override { return u"NameRecorder"; }
    // Not used by the test, which calls DoDecode directly; it exists because the class needs an
    // answer for this method.
    bool Decode(const unsigned char*, int, W_Archive&, W_Error&, IWorkerThread*) override { return false; }
    // This hook and those below answer true without doing anything, so that the run goes on to its
    // last record and every name gets recorded.
    bool DecodeStart() override { return true; }
    bool DecodeFinish() override { return true; }
    bool DecodeVermassung(int, int, int, int, const typename Base::VermassungRecord*) override {
        return true;
    }
    bool DecodeFuellungStart(const W_ColorValue&, const W_ColorValue&, const W_LStringW& name,
                             const typename Base::FillRecord*) override {
        // The prefix keeps the two kinds apart, since the same number can be a group and a fill
        // with different names.
        names.push_back("fill " + name.ToUtf8());
        return true;
    }
    bool DecodeFuellungEnd(const typename Base::FillRecord*) override { return true; }
    bool DecodeGroupStart(const W_ColorValue&, const W_LStringW& name,
                          const typename Base::GroupRecord*) override {
        names.push_back("group " + name.ToUtf8());
        return true;
    }
    bool DecodeGroupEnd(const typename Base::GroupRecord*) override { return true; }
    bool DecodeDrawActionBogen(int, int, int, double, double, AT_ArcDirection, const W_Point&, const W_Point&,
                               double, const W_PointArray&, const W_DrawingPen&, bool) override {
        return true;
    }
    bool DecodeDrawActionKreis(int, int, int, AT_ArcDirection, const W_DrawingPen&, bool) override {
        return true;
    }
    bool DecodeDrawActionDreieck(int, int, int, int, int, int, const W_DrawingPen&, bool) override {
        return true;
    }
    bool DecodeDrawActionLine(int, int, int, int, const W_DrawingPen&, bool) override { return true; }
    bool DecodeDrawActionRect(int, int, int, int, const W_DrawingPen&, bool) override { return true; }
    // The position and text types come from Base, because the two variants have different ones and
    // the override must match the signature of the variant it is built for.
    bool DecodeDrawingDimensioning(typename Base::AT_VermassungsPos, int, int, int, int,
                                   const Text&) override {
        return true;
    }
    bool DecodeText(int, int, const Text&) override { return true; }
    bool DecodeSchraffurStart(const typename Base::FillRecord*) override { return true; }
    bool DecodeSchraffurEnd(const typename Base::FillRecord*) override { return true; }
    double GetMMToTargetConversionFactor() override { return 10.0; }

    // Filled in the order of the records, one entry for each group or fill, so an index here is
    // also the index of the record.
    std::vector<std::string> names;
};

// The Unicode variant takes a second constructor argument and has two picture hooks, which is why
// it needs a class of its own on top of the shared recorder.
class NameRecorderU : public NameRecorder<ISKODecoder_Unicode> {
  public:
    NameRecorderU() : NameRecorder<ISKODecoder_Unicode>(OptionsU(), nullptr) {}
    bool DecodeJPG(int) override { return true; }
    bool DecodeEMF(int) override { return true; }
};

// Every group (at any depth) of a drawing with its low-detail flag.
std::vector<std::pair<std::string, bool>> GroupsWithLowDetailFlag(const W_DrawingObjectList& top) {
    std::vector<std::pair<std::string, bool>> out;
    // Lists still to be visited are kept in a vector in place of recursion, so the depth of the
    // drawing does not use up the stack. The pointers lead into the drawing, which must stay alive
    // and unchanged during the walk.
    std::vector<const W_DrawingObjectList*> pending{&top};
    while (!pending.empty()) {
        const W_DrawingObjectList* list = pending.back();
        // Taken off before the loop, because the loop appends to the same vector. The growth does
        // no harm to the running loop: it iterates over the list in the drawing and not over the
        // vector's storage.
        pending.pop_back();
        for (const auto& object : *list) {
            if (!object->IsGroup()) continue;
            const auto& group = static_cast<const W_DrawingGroupBase&>(*object);
            // The result holds the groups of one list in order, but the inner lists follow last
            // first. Callers should count or filter it and not rely on its order.
            out.emplace_back(group.GetName().ToUtf8(), group.IsIgnoreInLowDetailMode());
            pending.push_back(&group.GetObjects());
        }
    }
    return out;
}
}  // namespace

// The name of each group and fill type, at both ends of every range and just outside it, for both variants.
// An empty expectation stands for the type's own digits.
TEST(SkoDrawingBuilder, GroupAndFillNamesOfBothVariants) {
    struct Case {
        // Chooses which of two separate numberings the type belongs to: 100 is "Blendrahmen" as a
        // fill but has no name as a group, where 101 is the named one.
        bool fill;
        int16_t type;
        // Compared with the UTF-8 form of the decoded name, so this source must stay saved as
        // UTF-8 for the umlauts to match.
        const char* name8;
        const char* nameU;
    };
    // A range is pinned by four entries. For the frame fill these are 99 and 133, which give
    // digits, and 100 and 132, which give the name. When a range changes, both its ends and both
    // neighbours have to move.
    const Case cases[] = {
        // dimension groups, each with its own name, and the types between them named by number
        {false, 990, "", ""},
        {false, 991, "Vermaßung: Gesamt", "Vermaßung: Gesamt"},
        {false, 992, "Vermaßung: Umriß", "Vermaßung: Umriß"},
        {false, 993, "Vermaßung: Pfosten/Riegel", "Vermaßung: Pfosten/Riegel"},
        {false, 994, "Vermaßung: Sprossen", "Vermaßung: Sprossen"},
        {false, 995, "", ""},
        {false, 900, "", ""},
        {false, 901, "Vermaßung: Gesamt ohne Aufdopplung", "Vermaßung: Gesamt ohne Aufdopplung"},
        {false, 902, "Vermaßung: Umriß ohne Aufdopplung", "Vermaßung: Umriß ohne Aufdopplung"},
        {false, 903, "Vermaßung: Pfosten/Riegel ohne Aufdopplung",
         "Vermaßung: Pfosten/Riegel ohne Aufdopplung"},
        {false, 904, "Vermaßung: Sprossen ohne Aufdopplung", "Vermaßung: Sprossen ohne Aufdopplung"},
        {false, 905, "", ""},
        {false, 980, "", ""},
        {false, 981, "Vermaßung: Material(Gesamt)", "Vermaßung: Material(Gesamt)"},
        {false, 982, "Vermaßung: Material(Umriß)", "Vermaßung: Material(Umriß)"},
        {false, 983, "Vermaßung: Material(Pfosten/Riegel)", "Vermaßung: Material(Pfosten/Riegel)"},
        {false, 984, "Vermaßung: Material(Sprossen)", "Vermaßung: Material(Sprossen)"},
        {false, 985, "", ""},
        {false, 970, "", ""},
        {false, 971, "Vermaßung: Element(Gesamt)", "Vermaßung: Element(Gesamt)"},
        {false, 972, "Vermaßung: Element(Umriß)", "Vermaßung: Element(Umriß)"},
        {false, 973, "Vermaßung: Element(Pfosten/Riegel)", "Vermaßung: Element(Pfosten/Riegel)"},
        {false, 974, "Vermaßung: Element(Sprossen)", "Vermaßung: Element(Sprossen)"},
        {false, 975, "Vermaßung: Element(SprossenFib)", "Vermaßung: Element(SprossenFib)"},
        {false, 976, "", ""},
        {false, 960, "", ""},
        {false, 961, "Vermaßung: Flügel (Gesamt)", "Vermaßung: Flügel (Gesamt)"},
        {false, 962, "Vermaßung: Flügel (Umriß)", "Vermaßung: Flügel (Umriß)"},
        {false, 963, "", ""},
        {false, 964, "Vermaßung: Flügel (Sprossen)", "Vermaßung: Flügel (Sprossen)"},
        {false, 965, "", ""},
        {false, 950, "", ""},
        {false, 951, "Vermaßung: Glas (Gesamt)", "Vermaßung: Glas (Gesamt)"},
        {false, 952, "Vermaßung: Glas (Umriß)", "Vermaßung: Glas (Umriß)"},
        {false, 953, "", ""},
        {false, 954, "Vermaßung: Glas (Sprossen)", "Vermaßung: Glas (Sprossen)"},
        {false, 955, "", ""},
        {false, 957, "", ""},
        // part groups
        {false, 100, "", ""},
        {false, 101, "Blendrahmen", "Blendrahmen"},
        {false, 102, "", ""},
        {false, 120, "", ""},
        {false, 121, "Blendrahmen", "Blendrahmen"},
        {false, 122, "", ""},
        {false, 150, "", ""},
        {false, 151, "Flügel", "Flügel"},
        {false, 152, "", ""},
        {false, 159, "", ""},
        {false, 160, "Sprosse", "Sprosse"},
        {false, 161, "Sprosse", "Sprosse"},
        {false, 162, "", ""},
        {false, 179, "", ""},
        {false, 180, "Rollladen", "Rollladen"},
        {false, 183, "Rollladen", "Rollladen"},
        {false, 184, "", ""},
        {false, 199, "", ""},
        {false, 200, "Beschlag", "Beschlag"},
        {false, 201, "", ""},
        {false, 209, "", ""},
        {false, 210, "FlügelGriff", "FlügelGriff"},
        {false, 211, "", ""},
        {false, 219, "", ""},
        {false, 220, "Feldnummer", "Feldnummer"},
        {false, 221, "", ""},
        // post connection, blind and insect screen: Unicode only
        {false, 132, "", ""},
        {false, 133, "", "PfostenVerbindung"},
        {false, 134, "", ""},
        {false, 189, "", ""},
        {false, 190, "", "Jalousie"},
        {false, 193, "", "Jalousie"},
        {false, 194, "", ""},
        {false, 195, "", "Fliegengitter"},
        {false, 198, "", "Fliegengitter"},
        {false, 0, "", ""},
        {false, -5, "", ""},
        // fills
        {true, 99, "", ""},
        {true, 100, "Blendrahmen", "Blendrahmen"},
        {true, 132, "Blendrahmen", "Blendrahmen"},
        {true, 133, "", ""},
        {true, 139, "", ""},
        {true, 140, "Flügel", "Flügel"},
        {true, 152, "Flügel", "Flügel"},
        {true, 153, "", ""},
        {true, 159, "", ""},
        {true, 160, "Sprosse", "Sprosse"},
        {true, 161, "", ""},
        {true, 169, "", ""},
        {true, 170, "Glasleiste", "Glasleiste"},
        {true, 171, "", ""},
        {true, 179, "", ""},
        {true, 180, "Rollladen", "Rollladen"},
        {true, 183, "Rollladen", "Rollladen"},
        {true, 184, "", ""},
        {true, 229, "", ""},
        {true, 230, "Füllung", "Füllung"},
        {true, 231, "", "Glas"},
        {true, 232, "", ""},
        {true, 239, "", ""},
        {true, 240, "", "JPG/EMF-Füllung"},
        {true, 241, "", ""},
        {true, 946, "", ""},
        {true, 947, "Sprosse", "Sprosse"},
        {true, 957, "Sprosse", "Sprosse"},
        {true, 958, "", ""},
        // blind and insect screen: Unicode only
        {true, 189, "", ""},
        {true, 190, "", "Jalousie"},
        {true, 193, "", "Jalousie"},
        {true, 194, "", ""},
        {true, 195, "", "Fliegengitter"},
        {true, 198, "", "Fliegengitter"},
        {true, 199, "", ""},
        {true, -1, "", ""},
    };
    SkoRecordBuilder b8, bU(true);
    std::vector<std::string> expected8, expectedU;
    for (const Case& c : cases) {
        // The count of 0 makes a fill complete at once, so the next record is not taken as part of
        // its outline. Both builders get the same records in the same order.
        for (SkoRecordBuilder* b : {&b8, &bU})
            c.fill ? b->Fill(c.type, 0) : b->Group(c.type);
        const std::string prefix = c.fill ? "fill " : "group ";
        const std::string digits = std::to_string(c.type);
        // An expectation whose first character is the terminator is replaced by the digits,
        // including the sign: type -5 as a group gives "group -5".
        expected8.push_back(prefix + (*c.name8 ? c.name8 : digits));
        expectedU.push_back(prefix + (*c.nameU ? c.nameU : digits));
    }
    NameRecorder<ISKODecoder> decoder8{Options()};
    NameRecorderU decoderU;
    ASSERT_TRUE(decoder8.DoDecode(b8.Data(), b8.Size(), NoError(), nullptr));
    ASSERT_TRUE(decoderU.DoDecode(bU.Data(), bU.Size(), NoError(), nullptr));
    // The sizes must agree before the loop below, which uses one index for the recorded names, the
    // expectations and the cases.
    ASSERT_EQ(decoder8.names.size(), expected8.size());
    ASSERT_EQ(decoderU.names.size(), expectedU.size());
    for (size_t i = 0; i < expected8.size(); ++i) {
        EXPECT_EQ(decoder8.names[i], expected8[i]) << "8-bit, type " << cases[i].type;
        EXPECT_EQ(decoderU.names[i], expectedU[i]) << "Unicode, type " << cases[i].type;
    }
}

// Of all the groups a drawing builder makes, only the glazing-bead fill is left out in low-detail mode.
TEST(SkoDrawingBuilder, OnlyTheGlazingBeadFillIsMarkedForLowDetailMode) {
    for (bool unicode : {false, true}) {
        SkoRecordBuilder b(unicode);
        int groups = 0;
        // Each fill announces one record and gets one line: the count closes it before the next
        // fill, which would otherwise nest in it, and the line keeps it from being removed as an
        // empty group.
        for (int16_t type :
             {100, 132, 140, 152, 160, 169, 170, 171, 180, 230, 231, 240, 190, 195, 947, 999}) {
            b.Fill(type, 1).Line(0, 0, 1, 0);
            ++groups;
        }
        // 170 appears here too, as a group. It must stay unmarked, which shows that the flag
        // depends on the kind of record as well as on the number.
        for (int16_t type : {101, 121, 151, 160, 170, 180, 200, 210, 220, 133, 190, 195, 999}) {
            b.Group(type).Line(0, 0, 1, 0);
            ++groups;
        }
        b.Group(991).DimLine(0, 0, 1, 0, 1, 0).TextRecord(5, "10");
        b.Fill(230, 1).Line(0, 0, 1, 0).HatchStart().Line(0, 0, 1, 0).HatchEnd();
        groups += 3;  // the dimensioning group, the fill and its hatching
        W_Drawing drawing;
        if (unicode) {
            W_SKO_To_Drawing_Decoder_Unicode decoder(OptionsU(), nullptr, false);
            ASSERT_TRUE(decoder.ReadDrawing(drawing, b.Data(), b.Size(), NoError(), nullptr));
        } else {
            ASSERT_TRUE(Read(drawing, b));
        }
        const auto found = GroupsWithLowDetailFlag(drawing.GetObjects());
        // 16 fills, 13 groups and 3 from the records above make 32. The count makes sure that no
        // group was lost, since a missing one could not show a wrong flag.
        EXPECT_EQ(static_cast<int>(found.size()), groups) << "unicode " << unicode;
        std::vector<std::string> marked;
        for (const auto& [name, flag] : found)
            if (flag) marked.push_back(name);
        EXPECT_EQ(marked, std::vector<std::string>{"Glasleiste"}) << "unicode " << unicode;
    }
}

// Empty groups leave the drawing when a run succeeds, wherever they stand and whenever they became empty,
// and only then: what a failed run built stays as it was built.
TEST(SkoDrawingBuilder, EmptyGroupsGoWhenTheRunSucceedsAndStayWhenItFails) {
    struct StopAfter : IWorkerThread {
        explicit StopAfter(int records) : left(records) {}
        // The test before the decrement lets the first calls pass: with 5 the answer is no five
        // times and yes from the sixth call on. The method is const in the interface, hence the
        // mutable counter.
        bool IsStopRequested() const override { return left-- <= 0; }
        mutable int left;
    };
    SkoRecordBuilder b;
    b.Group(300).Group(301).Line(0, 0, 1, 0);  // 300 closes empty, 301 holds a line
    b.Fill(100, 2).Fill(230, 0);  // the infill closes empty inside the frame fill, which never ends
    b.Group(302);                 // open and empty at the end
    const int records = b.Count();

    W_Drawing kept;
    // The buffer has six records, so a thread asked once for each record stops the run at the last
    // one, after 300, 301 and the frame fill have been made.
    StopAfter stop(records - 1);
    EXPECT_FALSE(W_SKO_To_Drawing_Decoder(Options()).ReadDrawing(kept, b.Data(), b.Size(), NoError(), &stop));
    ASSERT_EQ(kept.GetCount(), 3) << "a cancelled run keeps the empty groups it closed";
    EXPECT_EQ(GroupAt(kept.GetObjects(), 0).GetName(), W_LStringW("300"));

    W_Drawing drawing;
    // An empty group that this run did not create, to show that the removal covers the whole
    // drawing and not only the groups of the run.
    drawing.AddTail(std::make_shared<W_DrawingGroup>(u"before, empty", true));
    drawing.AddTail(new W_DrawingLine(0, 0, 5, 5, W_DrawingPen()));
    // The frame fill becomes empty only when the empty fill inside it has gone, so the removal has
    // to deal with inner groups before the ones around them.
    ASSERT_TRUE(Read(drawing, b));
    ASSERT_EQ(drawing.GetCount(), 2) << "the empty group the drawing held, 300, the frame fill holding only "
                                        "an empty fill and 302 are gone";
    EXPECT_EQ(drawing.GetAt(0)->GetType(), W_DrawingObjectType::Line);
    EXPECT_EQ(GroupAt(drawing.GetObjects(), 1).GetName(), W_LStringW("301"));
    EXPECT_EQ(GroupAt(drawing.GetObjects(), 1).GetObjects().GetCount(), 1);
}

// Every group of a named type carries the one name of its type; a group named by its number has its own.
TEST(SkoDrawingBuilder, GroupsOfOneTypeShareTheirName) {
    SkoRecordBuilder b;
    b.Group(151).Line(0, 0, 1, 0).Group(151).Line(0, 0, 1, 0).Group(300).Line(0, 0, 1, 0);
    b.Fill(100, 1).Line(0, 0, 1, 0).Fill(100, 1).Line(0, 0, 1, 0);
    W_Drawing drawing;
    ASSERT_TRUE(Read(drawing, b));
    ASSERT_EQ(drawing.GetCount(), 5);
    const W_DrawingObjectList& all = drawing.GetObjects();
    // Compares addresses and not texts: GetName returns a reference, and both groups must refer to
    // the same string object. Equal texts in two separate strings would fail here.
    EXPECT_EQ(&GroupAt(all, 0).GetName(), &GroupAt(all, 1).GetName());
    EXPECT_EQ(&GroupAt(all, 3).GetName(), &GroupAt(all, 4).GetName());
    EXPECT_EQ(GroupAt(all, 3).GetName(), W_LStringW("Blendrahmen"));
    EXPECT_EQ(GroupAt(all, 2).GetName(), W_LStringW("300"));
}

// The drawing's objects come from storage that the runtime heap gives in blocks: a heap that refuses one
// fails the run with a report in the caller's error object, at every point of the run, and nothing leaks.
TEST(SkoDrawingBuilder, AHeapThatRefusesTheDrawingsStorageFailsTheRunWithAReport) {
    // The same records are built for both variants, 400 rounds with three groups and three lines
    // each, so that storage taken object by object would stand out clearly from storage taken in
    // blocks.
    SkoRecordBuilder b8(false), bU(true);
    for (int i = 0; i < 400; ++i) {
        for (SkoRecordBuilder* b : {&b8, &bU})
            b->Group(151)
                .Line(0, 0, 1, 0)
                .Fill(100, 1)
                .Line(0, 0, 1, 0)
                .HatchStart()
                .Line(0, 1, 2, 3)
                .HatchEnd();
    }
    for (bool unicode : {false, true}) {
        const SkoRecordBuilder& b = unicode ? bU : b8;
        // Makes a new decoder for each call, so that nothing left by a refused allocation can
        // influence the next attempt.
        auto read = [&](W_Drawing& drawing, W_Error& error) {
            if (unicode)
                return W_SKO_To_Drawing_Decoder_Unicode(OptionsU(), nullptr, false)
                    .ReadDrawing(drawing, b.Data(), b.Size(), error, nullptr);
            return W_SKO_To_Drawing_Decoder(Options()).ReadDrawing(drawing, b.Data(), b.Size(), error,
                                                                   nullptr);
        };
        W_Drawing whole;
        // Read after the drawing is constructed, so the difference counts only what the run itself
        // requests. This first run without failures tells the loop below how many points there are
        // to test.
        const long before = W_Heap::AllocationCount();
        ASSERT_TRUE(read(whole, NoError()));
        const long allocations = W_Heap::AllocationCount() - before;
        ASSERT_GT(allocations, 0) << "the storage comes through the runtime heap";
        EXPECT_LT(allocations, 40) << "in a few blocks for " << whole.CountAllObjects() << " objects";
        // Refuses a different allocation in each round: with skip 0 the first one, with skip 1 the
        // second, up to the last. This relies on a run making the same requests each time.
        for (long skip = 0; skip < allocations; ++skip) {
            W_Drawing drawing;
            W_Error error;
            W_Heap::FailAllocationsAfter(static_cast<int>(skip), 1);
            const bool ok = read(drawing, error);
            // Nothing pending means that the refusal was really used up by the run. Without this
            // check, a round in which no allocation failed would prove nothing about the report.
            const bool failed = W_Heap::FailuresPending() == 0;
            // Disarms the heap before the checks, so that a refusal still waiting cannot hit an
            // allocation made outside the run.
            W_Heap::FailNextAllocations(0);
            ASSERT_TRUE(failed) << "allocation " << skip << " of " << allocations;
            EXPECT_FALSE(ok) << "allocation " << skip;
            // The error object must hold this one text and nothing else, whichever allocation was
            // refused and in both variants.
            EXPECT_EQ(DetailTexts(error),
                      std::vector<std::string>{"SKO drawing: no memory for the drawing's objects"})
                << "allocation " << skip << (unicode ? ", Unicode" : ", 8-bit");
        }
    }
}
