// The 8-bit drawing builder: the structure of the drawing it fills.
#include <gtest/gtest.h>

#include "sko/WSKOToDrawingDecoder.h"
#include "sko/tests/SkoTestSupport.h"
#include "testing/SkoRecordBuilder.h"
#include "wrl/WFile.h"
#include "wui/WDrawing.h"

using Options = ISKODecoder::W_Options;

namespace {
const W_DrawingGroupBase& GroupAt(const W_DrawingObjectList& list, int index) {
    EXPECT_TRUE(list.GetAt(index)->IsGroup());
    return static_cast<const W_DrawingGroupBase&>(*list.GetAt(index));
}
bool Read(W_Drawing& drawing, const SkoRecordBuilder& b, const Options& options = Options(),
          W_Error& error = NoError()) {
    W_SKO_To_Drawing_Decoder decoder(options);
    return decoder.ReadDrawing(drawing, b.Data(), b.Size(), error, nullptr);
}
}  // namespace

TEST(SkoDrawingBuilder, DimensionGroupHoldsItsDimensioning) {
    SkoRecordBuilder b;
    b.Group(991).DimLine(0, 0, 100, 0, 1, 0).TextRecord(5, "1000");
    W_Drawing drawing;
    ASSERT_TRUE(Read(drawing, b));
    ASSERT_EQ(drawing.GetCount(), 1);
    const auto& group = GroupAt(drawing.GetObjects(), 0);
    ASSERT_EQ(group.GetType(), W_DrawingObjectType::DimensioningGroup);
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
    EXPECT_EQ(drawing.GetDefaultDimensioningLevel(), 2);
}

TEST(SkoDrawingBuilder, DimensioningPositionsMapToDrawingSides) {
    SkoRecordBuilder b;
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
    std::vector<int> sides;
    for (const auto& e : group.GetObjects())
        sides.push_back(static_cast<W_DrawingDimensioning&>(*e).GetPosition());
    EXPECT_EQ(sides, (std::vector<int>{W_DrawingDimensioning::posRight, W_DrawingDimensioning::posBottom,
                                       W_DrawingDimensioning::posLeft, W_DrawingDimensioning::posTop}));
}

TEST(SkoDrawingBuilder, FillOutlineIsClippingPathAndDrawnCopy) {
    SkoRecordBuilder b;
    b.Fill(100, 2, W_ColorValue(1, 2, 3), W_ColorValue(200, 100, 50)).Line(0, 0, 10, 0).Line(10, 0, 10, 10);
    W_Drawing drawing;
    ASSERT_TRUE(Read(drawing, b));
    ASSERT_EQ(drawing.GetCount(), 1);
    const auto& fill = GroupAt(drawing.GetObjects(), 0);
    EXPECT_EQ(fill.GetName(), W_LStringW("Blendrahmen"));
    EXPECT_EQ(fill.brush, W_DrawingBrush(W_ColorValue(200, 100, 50), 2));
    EXPECT_EQ(fill.pen, W_DrawingPen(W_ColorValue(1, 2, 3), 0, 1));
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
    EXPECT_TRUE(fill.IsIgnoreInLowDetailMode());
}

TEST(SkoDrawingBuilder, HatchingBesideTheFillRepeatsItsOutline) {
    SkoRecordBuilder b;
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
    ASSERT_EQ(drawing.GetCount(), 3);
    const auto& fill = GroupAt(drawing.GetObjects(), 0);
    const auto& hatch = GroupAt(drawing.GetObjects(), 1);
    EXPECT_EQ(fill.GetName(), W_LStringW("Füllung"));
    EXPECT_EQ(hatch.GetName(), W_LStringW("Schraffur"));
    EXPECT_EQ(hatch.GetClippingPath().GetCount(), 2);
    EXPECT_EQ(hatch.GetObjects().GetCount(), 2);
    EXPECT_EQ(hatch.brush.GetStyle(), 1);
    EXPECT_EQ(drawing.GetAt(2)->GetType(), W_DrawingObjectType::Line);
}

TEST(SkoDrawingBuilder, FillNamedByNumberAndHiddenGroupsRemoved) {
    SkoRecordBuilder b;
    b.Group(101).Line(0, 0, 1, 0).Group(963).Line(0, 0, 1, 0).Group(160).Fill(999, 1).Line(0, 0, 1, 0);
    W_Drawing drawing;
    ASSERT_TRUE(Read(drawing, b));
    // 963 is a hidden dimension group: it stays empty and is removed, like the empty group 160.
    ASSERT_EQ(drawing.GetCount(), 2);
    EXPECT_EQ(GroupAt(drawing.GetObjects(), 0).GetName(), W_LStringW("Blendrahmen"));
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
    EXPECT_EQ(group.pen, W_DrawingPen(W_ColorValue(9, 8, 7), 1, 1));
    EXPECT_EQ(group.brush.GetStyle(), 1);
    ASSERT_EQ(group.GetObjects().GetCount(), 4);
    auto* rect = static_cast<const W_DrawingRectangle*>(group.GetObjects().GetAt(0));
    EXPECT_EQ(rect->GetWidth(), 20);
    EXPECT_EQ(rect->GetHeight(), 30);
    EXPECT_EQ(rect->GetPen().GetColor(), W_ColorValue(9, 8, 7));
    EXPECT_EQ(rect->GetBrush(), W_DrawingBrush());
    auto* arc = static_cast<const W_DrawingArc*>(group.GetObjects().GetAt(2));
    EXPECT_DOUBLE_EQ(arc->GetEndAngle(), W_DrawingArc::DegToRad(90));
    auto* text = static_cast<const W_DrawingText*>(group.GetObjects().GetAt(3));
    EXPECT_EQ(text->GetText(), W_LStringW("Fenster"));
    EXPECT_EQ(text->GetFont().GetFontName(), W_LStringW("Arial"));
    EXPECT_EQ(text->GetFont().GetPointSize(), 8);
}

TEST(SkoDrawingBuilder, ReadDrawingAppendsToTheCallersDrawing) {
    W_Drawing drawing;
    drawing.AddTail(new W_DrawingLine(0, 0, 1, 1, W_DrawingPen()));
    drawing.changed = true;
    SkoRecordBuilder b;
    b.Line(0, 0, 1, 0);
    ASSERT_TRUE(Read(drawing, b, Options(Options::MS_INCH, Options::VS_EBENE_2)));
    EXPECT_EQ(drawing.GetCount(), 2);
    EXPECT_EQ(drawing.measureSystem, W_Drawing::msInch);
    EXPECT_FALSE(drawing.changed);
    EXPECT_EQ(drawing.GetDefaultDimensioningLevel(), 0x40);
}

TEST(SkoDrawingBuilder, DefaultDimensioningLevelPerStyle) {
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
    HandlerScope scope;
    W_Drawing drawing;
    SkoRecordBuilder b;
    b.Line(0, 0, 1, 0);
    W_Error error;
    EXPECT_FALSE(Read(drawing, b, Options(static_cast<Options::AT_TargetMeasureSystem>(2)), error));
    EXPECT_TRUE(error.IsEmpty());
    EXPECT_EQ(scope.ErrorTexts(), std::vector<std::string>{"unknown measure system"});
    EXPECT_EQ(drawing.GetCount(), 0);
    W_SKO_To_Drawing_Decoder decoder(Options(static_cast<Options::AT_TargetMeasureSystem>(2)));
    EXPECT_DOUBLE_EQ(decoder.GetMMToTargetConversionFactor(), 0.1);
}

TEST(SkoDrawingBuilder, DecodeKeepsItsOwnDrawingAndStoresIt) {
    W_SKO_To_Drawing_Decoder decoder{Options()};
    EXPECT_EQ(decoder.GetDrawing(), nullptr);
    SkoRecordBuilder b;
    b.Line(0, 0, 1, 0);
    W_Archive first;
    ASSERT_TRUE(decoder.Decode(b.Data(), b.Size(), first, NoError(), nullptr));
    W_Archive second;
    ASSERT_TRUE(decoder.Decode(b.Data(), b.Size(), second, NoError(), nullptr));
    ASSERT_NE(decoder.GetDrawing(), nullptr);
    EXPECT_EQ(decoder.GetDrawing()->GetCount(), 2) << "later runs append to the decoder's drawing";
    W_Drawing loaded;
    second.Reset();
    ASSERT_TRUE(loaded.LoadFromArchive(NoError(), second));
    EXPECT_EQ(loaded.GetCount(), 2);
    EXPECT_EQ(decoder.ClassName(), W_LStringW("W_SKO_To_SVG_Decoder"));
    EXPECT_EQ(W_SKO_To_Drawing_Decoder::StaticClassString(), W_LStringW("W_SKO_To_SVG_Decoder"));
    EXPECT_EQ(decoder.LowerClassName(), W_LStringW("w_sko_to_svg_decoder"));
}

// A run that fails leaves groups open; the next run into another drawing must not add to them.
TEST(SkoDrawingBuilder, ASecondRunNeverTouchesTheFirstDrawing) {
    W_SKO_To_Drawing_Decoder decoder{Options()};
    SkoRecordBuilder failing;
    failing.Fill(100, 5).Line(0, 0, 1, 0).Group(991).Circle(0, 0, 1).TextRecord(5, "x");
    W_Drawing first;
    HandlerScope scope;
    EXPECT_FALSE(decoder.ReadDrawing(first, failing.Data(), failing.Size(), NoError(), nullptr));
    int before = first.CountAllObjects();
    SkoRecordBuilder ok;
    ok.Line(0, 0, 1, 0).Line(0, 0, 2, 0);
    W_Drawing second;
    ASSERT_TRUE(decoder.ReadDrawing(second, ok.Data(), ok.Size(), NoError(), nullptr));
    EXPECT_EQ(first.CountAllObjects(), before);
    EXPECT_EQ(second.GetCount(), 2);
}

TEST(SkoDrawingBuilder, EndingGroupsThatWereNeverOpenedIsHarmless) {
    SkoRecordBuilder b;
    b.Raw(5).I16(2, 15).HatchEnd().Fill(100, 0).HatchStart().HatchEnd().HatchEnd().Line(0, 0, 1, 0);
    W_Drawing drawing;
    EXPECT_TRUE(Read(drawing, b));
    EXPECT_EQ(drawing.GetAt(drawing.GetCount() - 1)->GetType(), W_DrawingObjectType::Line);
}

// Fills that replace each other nest their groups as deep as the buffer is long.
TEST(SkoDrawingBuilder, NestingAsDeepAsTheRecordCountIsSafe) {
    SkoRecordBuilder b;
    for (int i = 0; i < 100000; ++i)
        b.Fill(100, 1000000).Line(0, 0, 1, 0);
    W_Drawing drawing;
    ASSERT_TRUE(Read(drawing, b));
    EXPECT_EQ(drawing.CountAllObjects(), 200000);
    W_Archive archive;
    ASSERT_TRUE(drawing.StoreToArchive(NoError(), archive));
    archive.Reset();
    W_Drawing loaded;
    ASSERT_TRUE(loaded.LoadFromArchive(NoError(), archive));
    EXPECT_EQ(loaded.CountAllObjects(), 200000);
    auto copy = drawing.GetAt(0)->CreateCopy();
    EXPECT_TRUE(copy->IsGroup());
}

TEST(SkoDrawingBuilder, HatchingWithoutAnOpenGroupIsHarmless) {
    W_SKO_To_Drawing_Decoder decoder{Options()};
    TSKOSatzArtProfilFuellung fill;
    EXPECT_TRUE(decoder.DecodeSchraffurStart(&fill)) << "no drawing and no group: nothing to copy or to pop";
    EXPECT_TRUE(decoder.DecodeSchraffurEnd(&fill));
    EXPECT_TRUE(decoder.DecodeGroupEnd(nullptr));
    SkoRecordBuilder b;
    b.Line(0, 0, 1, 0);
    W_Archive archive;
    ASSERT_TRUE(decoder.Decode(b.Data(), b.Size(), archive, NoError(), nullptr));
    EXPECT_TRUE(decoder.DecodeSchraffurStart(&fill));
    EXPECT_EQ(decoder.GetDrawing()->GetCount(), 2)
        << "the hatching group lands in the drawing, with no outline";
}

TEST(SkoDrawingBuilder, DecodeChainsBetweenBuffersArchivesAndFiles) {
    SkoRecordBuilder b;
    b.Line(0, 0, 1, 0);
    const std::string dir = ::testing::TempDir();
    W_FileName input(W_LStringW(dir + "sko_chain.sko")), output(W_LStringW(dir + "sko_chain.hxd"));
    W_Archive buffer = b.ToArchive();
    ASSERT_TRUE(buffer.WriteToFile(input, NoError()));
    W_SKO_To_Drawing_Decoder decoder{Options()};
    ASSERT_TRUE(decoder.Decode(input, output, NoError(), nullptr));
    W_Archive written;
    ASSERT_TRUE(written.ReadFromFile(output, NoError()));
    W_Drawing drawing;
    ASSERT_TRUE(drawing.LoadFromArchive(NoError(), written));
    EXPECT_EQ(drawing.GetCount(), 1);
    W_Error missing;
    EXPECT_FALSE(decoder.Decode(W_FileName(W_LStringW(dir + "sko_none.sko")), output, missing, nullptr));
    EXPECT_FALSE(missing.IsEmpty());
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
    b.Fill(230, lines + starts);
    for (int i = 0; i < lines; ++i)
        b.Line(0, 0, 10, static_cast<float>(i));
    for (int i = 0; i < starts; ++i)
        b.HatchStart();
    W_RecordingErrorHandler handler;
    IErrorHandler* before = WSetActiveErrorHandler(&handler);
    W_Drawing drawing;
    EXPECT_TRUE(Read(drawing, b));
    WSetActiveErrorHandler(before);
    const size_t limit = W_SKO_To_Drawing_Decoder::kMaxHatchingCopies;
    EXPECT_LE(static_cast<size_t>(drawing.CountAllObjects()), limit + 3 * (lines + starts));
    EXPECT_TRUE(handler.Contains("hatching outlines beyond the limit of the drawing are not copied"));
    EXPECT_EQ(handler.Errors().size(), 1u) << "reported once per run";
}
