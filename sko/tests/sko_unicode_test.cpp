// The Unicode decoder and its drawing builder: texts, visibility, variants, pictures and part drawings.
#include <gtest/gtest.h>

#include <chrono>

#include "sko/WSKOToDrawingDecoderUnicode.h"
#include "sko/tests/SkoTestSupport.h"
#include "testing/SkoRecordBuilder.h"
#include "wrl/WMisc.h"
#include "wui/WDrawing.h"
#include "wui/WPicture.h"

using OptionsU = ISKODecoder_Unicode::W_Options;

namespace {
// Keeps a decoder and the drawing it fills together. Members are destroyed in reverse order, so
// the drawing goes before the decoder.
struct Builder {
    explicit Builder(const W_ArchiveContainer* pictures = nullptr, bool split = false,
                     OptionsU options = OptionsU())
        : decoder(options, pictures, split) {}
    bool Read(const SkoRecordBuilder& b, W_Error& error = NoError()) {
        return decoder.ReadDrawing(drawing, b.Data(), b.Size(), error, nullptr);
    }
    W_SKO_To_Drawing_Decoder_Unicode decoder;
    W_Drawing drawing;
};

// ASSERT cannot be used in a function that returns a value, so a wrong element is reported but
// still cast. The reference is valid only as long as the drawing keeps the element.
const W_DrawingGroupBase& GroupAt(const W_Drawing& drawing, int index) {
    EXPECT_TRUE(drawing.GetAt(index)->IsGroup());
    return static_cast<const W_DrawingGroupBase&>(*drawing.GetAt(index));
}

// The picture's bytes start at offset 24, behind the part the archive is constructed with. The
// caller takes over the returned pointer.
W_Archive* PictureArchive(const std::vector<uint8_t>& picture) {
    auto* archive = new W_Archive(24);
    archive->SetPosition(24);
    archive->StoreBytes(picture.data(), picture.size());
    return archive;
}
}  // namespace

TEST(SkoUnicode, SizeCheckUsesFiftyTwoBytes) {
    HandlerScope scope;
    // 104 bytes are two records of 52. Passing only 100 of them is rejected by size, although it
    // would be two records of the 8-bit format; the full 104 pass that check and fail at the first
    // record, whose action type is 0.
    std::vector<unsigned char> bytes(104, 0);
    Builder b;
    W_Error error;
    EXPECT_FALSE(b.decoder.ReadDrawing(b.drawing, bytes.data(), 100, error, nullptr));
    EXPECT_EQ(DetailTexts(error), (std::vector<std::string>{"buffer contains no valid SKO information",
                                                            "wrong buffer size", "is 100 bytes"}));
    W_Error kind;
    EXPECT_FALSE(b.decoder.ReadDrawing(b.drawing, bytes.data(), 104, kind, nullptr));
    EXPECT_EQ(DetailTexts(kind).back(), "unknown action type 0");
}

TEST(SkoUnicode, TextsAreElevenUtf16UnitsAtMostAndEndAtTheFirstNul) {
    SkoRecordBuilder r(true);
    r.Text(0, 0, "ÄÖÜabcdefghijkl", 3, 22).Text(0, 0, "ab  ", 3).Text(0, 0, "x").I16(28, -1);
    // A NUL unit ends the text; a unit whose low byte alone is 0 (U+0100) does not.
    r.Text(0, 0, "").TextBytes({'A', 0, 0x00, 0x01, 0, 0, 'C', 0, 'D', 0}, 5);
    Builder b;
    ASSERT_TRUE(b.Read(r));
    ASSERT_EQ(b.drawing.GetCount(), 4);
    EXPECT_EQ(static_cast<const W_DrawingText*>(b.drawing.GetAt(0))->GetText(), W_LStringW("ÄÖÜabcdefgh"));
    EXPECT_EQ(static_cast<const W_DrawingText*>(b.drawing.GetAt(1))->GetText(), W_LStringW("ab"));
    EXPECT_EQ(static_cast<const W_DrawingText*>(b.drawing.GetAt(2))->GetText(), W_LStringW(""));
    EXPECT_EQ(static_cast<const W_DrawingText*>(b.drawing.GetAt(3))->GetText().ToUtf8(), "A\u0100");
    EXPECT_EQ(static_cast<const W_DrawingText*>(b.drawing.GetAt(0))->GetFont().GetPointSize(), 6);
}

TEST(SkoUnicode, FieldNumbersAreDrawnLikeOrdinaryTexts) {
    SkoRecordBuilder r(true);
    // This is the same kind of text that the 8-bit filter leaves out. Were it skipped here, group
    // 101 would stay empty.
    r.Group(101).Text(0, 0, "1", 2);
    Builder b;
    ASSERT_TRUE(b.Read(r));
    EXPECT_EQ(GroupAt(b.drawing, 0).GetObjects().GetCount(), 1);
}

TEST(SkoUnicode, GlassDimensioningsAreVisibleWithMaskTwo) {
    SkoRecordBuilder r(true);
    // DimLine and the TextRecord after it form one dimensioning. Both groups get one, so the masks
    // below can differ only because of the group numbers.
    r.Group(951)
        .DimLine(0, 0, 1, 0, 1, 0)
        .TextRecord(5, "10")
        .Group(952)
        .DimLine(0, 0, 1, 0, 1, 0)
        .TextRecord(5, "1");
    Builder b;
    ASSERT_TRUE(b.Read(r));
    ASSERT_EQ(b.drawing.GetCount(), 2);
    EXPECT_EQ(static_cast<const W_DrawingDimensioningGroup&>(GroupAt(b.drawing, 0)).GetMask(), 2);
    EXPECT_EQ(static_cast<const W_DrawingDimensioningGroup&>(GroupAt(b.drawing, 1)).GetMask(), 0xFF);
}

TEST(SkoUnicode, DimensioningVariantDependsOnGroupsWithoutCladding) {
    // Group "b" gets variant 1 when it comes first and 4 when group 901 has come before it. Group
    // "c" inside glass drawing 1 gets 4 both times.
    auto variants = [](bool with901) {
        SkoRecordBuilder r(true);
        if (with901) r.Group(901).DimLine(0, 0, 1, 0, 1, 0).TextRecord(5, "a");
        r.Group(991).DimLine(0, 0, 1, 0, 1, 0).TextRecord(5, "b");
        r.GroupParts(991, 0, 0, 1).DimLine(0, 0, 1, 0, 1, 0).TextRecord(5, "c");  // inside glass drawing 1
        Builder b;
        EXPECT_TRUE(b.Read(r));
        std::vector<int> out;
        // Main drawing first, then the glass drawing, so the result lists "a", "b", "c" in record
        // order. The glass drawing belongs to the decoder and is valid only while b lives.
        std::vector<const W_Drawing*> drawings{&b.drawing, b.decoder.GetGlasDrawing(1)};
        for (const W_Drawing* d : drawings)
            for (const auto& g : d->GetObjects())
                for (const auto& e : static_cast<W_DrawingGroupBase&>(*g).GetObjects())
                    out.push_back(static_cast<W_DrawingDimensioning&>(*e).GetVariant());
        return out;
    };
    EXPECT_EQ(variants(true), (std::vector<int>{1, 4, 4}));
    EXPECT_EQ(variants(false), (std::vector<int>{1, 4}));
}

TEST(SkoUnicode, GlassGroupsGoIntoTheirGlassDrawing) {
    // The last argument of GroupParts and FillParts is the glass number, and each line goes into
    // the group or fill opened before it. The lines of length 1, 2 and 3 thus end up in glass
    // drawing 1, the main drawing and glass drawing 2.
    SkoRecordBuilder r(true);
    r.GroupParts(101, 0, 0, 1)
        .Line(0, 0, 1, 0)
        .Group(101)
        .Line(0, 0, 2, 0)
        .FillParts(231, 1, 0, 0, 2)
        .Line(0, 0, 3, 0);
    Builder b;
    ASSERT_TRUE(b.Read(r));
    // Glass drawings are numbered from 1, so the highest number used gives the count; 0 and
    // negative numbers find none.
    EXPECT_EQ(b.decoder.GetNumGlasDrawings(), 2);
    EXPECT_EQ(b.drawing.GetCount(), 1) << "only the group with glass number 0";
    ASSERT_EQ(b.decoder.GetGlasDrawing(1)->GetCount(), 1);
    const W_Drawing* glass2 = b.decoder.GetGlasDrawing(2);
    ASSERT_EQ(glass2->GetCount(), 1);
    const auto& fill = GroupAt(*glass2, 0);
    EXPECT_EQ(fill.GetName(), W_LStringW("Glas"));
    EXPECT_EQ(fill.brush, W_DrawingBrush()) << "a glass fill keeps the default brush";
    EXPECT_EQ(b.decoder.GetGlasDrawing(0), nullptr);
    EXPECT_EQ(b.decoder.GetGlasDrawing(-5), nullptr);
}

TEST(SkoUnicode, SplitPartsCollectSecondReferences) {
    SkoRecordBuilder r(true);
    // The last three arguments of GroupParts are the frame, sash and glass numbers, with 0 for
    // none. Group 961 therefore belongs to sash 2, while group 101 belongs to no part.
    r.GroupParts(961, 0, 2, 0).DimLine(0, 0, 1, 0, 1, 0).TextRecord(5, "1").Group(101).Line(0, 0, 2, 0);
    Builder b(nullptr, true);
    ASSERT_TRUE(b.Read(r));
    // Using sash number 2 creates drawing 1 as well, which stays empty, so that numbers and
    // drawings keep matching.
    ASSERT_EQ(b.decoder.GetNumFluegelDrawings(), 2);
    EXPECT_EQ(b.decoder.GetFluegelDrawing(1)->GetCount(), 0);
    const W_Drawing* sash = b.decoder.GetFluegelDrawing(2);
    ASSERT_EQ(sash->GetCount(), 1);
    // A part drawing only refers to groups that lie elsewhere. If it owned them too, they would be
    // deleted twice.
    EXPECT_FALSE(sash->IsOwner());
    EXPECT_EQ(GroupAt(*sash, 0).GetName(), W_LStringW("Vermaßung: Flügel (Gesamt)"));
    EXPECT_EQ(GroupAt(*sash, 0).GetObjects().GetCount(), 1) << "with split, hidden groups are decoded too";
    // The hidden group went to the scratch drawing, not the main one; the next group ended the sash part.
    ASSERT_EQ(b.drawing.GetCount(), 1);
    EXPECT_EQ(GroupAt(b.drawing, 0).GetName(), W_LStringW("Blendrahmen"));
    EXPECT_EQ(b.decoder.GetNumBlendrahmenDrawings(), 0);
    EXPECT_EQ(b.decoder.GetBlendrahmenDrawings(), nullptr);
}

TEST(SkoUnicode, PartDrawingsStayValidAfterTheMainDrawingIsGone) {
    // FillParts takes the frame number as its third argument, here 3, so the fill belongs to the
    // main drawing and to frame drawing 3.
    SkoRecordBuilder r(true);
    r.FillParts(100, 1, 3, 0, 0).Line(0, 0, 1, 0);
    W_SKO_To_Drawing_Decoder_Unicode decoder(OptionsU(), nullptr, true);
    {
        // The main drawing ends with this block while the decoder lives on. What follows reads the
        // fill through the frame drawing, so the fill must outlive the drawing it was read into.
        W_Drawing main;
        ASSERT_TRUE(decoder.ReadDrawing(main, r.Data(), r.Size(), NoError(), nullptr));
        ASSERT_EQ(main.GetCount(), 1);
    }
    const W_Drawing* frame = decoder.GetBlendrahmenDrawing(3);
    ASSERT_EQ(frame->GetCount(), 1);
    const auto& fill = GroupAt(*frame, 0);
    EXPECT_EQ(fill.GetName(), W_LStringW("Blendrahmen"));
    EXPECT_EQ(fill.GetObjects().GetCount(), 1);
}

TEST(SkoUnicode, FillAfterHiddenGroupGoesToTheScratchDrawing) {
    // Fill 100 alone would appear in the main drawing. After the hidden group 981 it follows that
    // group into the scratch drawing, because a fill does not switch back to the main drawing as
    // the next visible group does.
    SkoRecordBuilder r(true);
    r.Group(981).Fill(100, 1).Line(0, 0, 1, 0);
    Builder b(nullptr, true);
    ASSERT_TRUE(b.Read(r));
    EXPECT_EQ(b.drawing.GetCount(), 0);
}

TEST(SkoUnicode, PicturesByNumberIntoThePictureFill) {
    W_ArchiveContainer pictures;
    // The last part of the key is the picture number. Number 4 has no picture bytes after the
    // first 24, and number 5 has three bytes that form no picture.
    pictures.AddArchive(u"KJ|1|1", PictureArchive(TestJpegBytes()));
    pictures.AddArchive(u"KJ|1|3", PictureArchive(TestEmfBytes()));
    pictures.AddArchive(u"KJ|1|4", new W_Archive(24));
    pictures.AddArchive(u"KJ|1|5", PictureArchive({1, 2, 3}));
    // Numbers 0 and -5 fall back to picture 1. Kind 20 expects a JPEG and so does not take the
    // metafile stored as 3; 4 and 5 cannot be decoded and 9 does not exist. The kind is compared
    // only where a picture is attached.
    struct Case {
        int16_t sub, number;
        bool attached;
        W_Picture::Kind kind;
    } cases[] = {
        {20, 0, true, W_Picture::Kind::Pixmap},
        {20, -5, true, W_Picture::Kind::Pixmap},
        {21, 3, true, W_Picture::Kind::EnhancedMetaFile},
        {20, 3, false, {}},
        {20, 4, false, {}},
        {20, 5, false, {}},
        {20, 9, false, {}},
    };
    for (const Case& c : cases) {
        SkoRecordBuilder r(true);
        r.Fill(240, 1).Line(0, 0, 1, 0).Picture(c.sub, c.number);
        Builder b(&pictures);
        // Each case gets a handler of its own, so a report is charged to the case that caused it.
        HandlerScope scope;
        ASSERT_TRUE(b.Read(r));
        const auto& group = GroupAt(b.drawing, 0);
        EXPECT_EQ(group.GetName(), W_LStringW("JPG/EMF-Füllung"));
        EXPECT_EQ(group.GetFillPicture() != nullptr, c.attached) << c.sub << " " << c.number;
        if (c.attached) {
            EXPECT_EQ(group.GetFillPicture()->GetKind(), c.kind);
        }
        EXPECT_TRUE(scope.handler.Errors().empty());
    }
    // Without a picture fill or without a container nothing is attached, and nothing is reported.
    SkoRecordBuilder loose(true);
    // No fill 240 comes before this picture. Reading still succeeds, and DecodeJPG returns false
    // because there is no fill to take picture 1.
    loose.Picture(20, 1);
    Builder noFill(&pictures);
    EXPECT_TRUE(noFill.Read(loose));
    EXPECT_FALSE(noFill.decoder.DecodeJPG(1));
}

TEST(SkoUnicode, MetricDimensionTextsThatLookLikeInchesAreReformatted) {
    // Only texts that end in a fraction are taken for inches: they get the inch sign, and the
    // fraction is reduced, 2/4 to 1/2. A blank alone is not enough, as "ab cd" and " 12" stay
    // unchanged.
    W_SKO_To_Drawing_Decoder_Unicode d(OptionsU(), nullptr, false);
    EXPECT_EQ(d.GetMeasureText(u"1250"), W_LStringW("1250"));
    EXPECT_EQ(d.GetMeasureText(u"4 1/2"), W_LStringW("4 1/2''"));
    EXPECT_EQ(d.GetMeasureText(u"3' 4 1/2"), W_LStringW("3' 4 1/2''"));
    EXPECT_EQ(d.GetMeasureText(u"40 2/4"), W_LStringW("40 1/2''"));
    EXPECT_EQ(d.GetMeasureText(u"ab cd"), W_LStringW("ab cd"));
    EXPECT_EQ(d.GetMeasureText(u" 12"), W_LStringW(" 12"));
    EXPECT_EQ(d.GetMeasureText(u"3/8"), W_LStringW("3/8''"));
    W_SKO_To_Drawing_Decoder_Unicode inch(OptionsU(OptionsU::MS_INCH), nullptr, false);
    // With the inch option the text is taken as millimetres and converted: 25.4 / 25.4 gives
    // 1.000, with three decimals.
    EXPECT_EQ(inch.GetMeasureText(u"25.4"), W_LStringW("1.000"));
}

TEST(SkoUnicode, ArchiveFormOfADrawingNormalisedOnRequest) {
    W_Drawing drawing;
    // The line lies away from the origin so that the two forms differ. Normalising moves its
    // smallest corner to (0, 0): subtracting (100, 200) turns the end (300, 400) into (200, 200).
    drawing.AddTail(new W_DrawingLine(100, 200, 300, 400, W_DrawingPen()));
    auto raw = W_SKO_To_Drawing_Decoder_Unicode::GetArchiveFromDrawing(&drawing, false);
    auto normal = W_SKO_To_Drawing_Decoder_Unicode::GetArchiveFromDrawing(&drawing, true);
    ASSERT_TRUE(raw && normal);
    W_Drawing a, b;
    // After writing, the archives stand at their end and must be set back before they can be read.
    raw->Reset();
    normal->Reset();
    ASSERT_TRUE(a.LoadFromArchiveRaw(NoError(), a.GetFileType(), *raw));
    ASSERT_TRUE(b.LoadFromArchiveRaw(NoError(), b.GetFileType(), *normal));
    EXPECT_EQ(static_cast<const W_DrawingLine*>(a.GetAt(0))->GetStart(), W_Point(100, 200));
    EXPECT_EQ(static_cast<const W_DrawingLine*>(b.GetAt(0))->GetStart(), W_Point(0, 0));
    EXPECT_EQ(static_cast<const W_DrawingLine*>(b.GetAt(0))->GetEnd(), W_Point(200, 200));
    EXPECT_EQ(W_SKO_To_Drawing_Decoder_Unicode::GetArchiveFromDrawing(nullptr, true), nullptr);
}

TEST(SkoUnicode, ReadDrawingIsTimedInSecondsWhenStatisticsExist) {
    // The statistics live on the stack while a global pointer refers to them. The former instance
    // is put back before the first ASSERT, which could otherwise leave the test with that pointer
    // dangling.
    W_PerformanceStatistics statistics;
    W_PerformanceStatistics* before = W_PerformanceStatistics::SetInstance(&statistics);
    SkoRecordBuilder r(true);
    for (int i = 0; i < 200; ++i)
        r.Line(0, 0, 1, 0);
    Builder b;
    // The outer clock encloses the whole call, so the recorded time cannot exceed it if the units
    // agree. A value in milliseconds would be a thousand times larger and fail the last check.
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(b.Read(r));
    double outerSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    W_PerformanceStatistics::SetInstance(before);
    const auto* step = statistics.FindStep(u"SKO", u"ReadDrawing");
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->count, 1);
    EXPECT_GT(step->total, 0.0);
    EXPECT_LE(step->total, outerSeconds) << "seconds, not milliseconds";
}

TEST(SkoUnicode, ClearRectangleGivesANoticeAndGoesOn) {
    HandlerScope scope;
    SkoRecordBuilder r(true);
    // The clear rectangle itself adds no element; the count of 1 is the line after it, which shows
    // that decoding went on.
    r.Action(17).Line(0, 0, 1, 0);
    Builder b;
    EXPECT_TRUE(b.Read(r));
    EXPECT_EQ(b.drawing.GetCount(), 1);
    ExpectOneClearRectNotice(scope.handler);
}

TEST(SkoUnicode, DecodeKeepsItsOwnDrawingAcrossRuns) {
    SkoRecordBuilder r(true);
    r.GroupParts(101, 0, 0, 1).Line(0, 0, 1, 0).Group(101).Line(0, 0, 2, 0);
    W_SKO_To_Drawing_Decoder_Unicode decoder(OptionsU(), nullptr, false);
    W_Archive archive;
    // Decode draws into a drawing the decoder keeps, not into one of the caller's. Each run adds
    // one group to the main drawing and one to glass drawing 1, so both hold 2 after the second
    // run.
    ASSERT_TRUE(decoder.Decode(r.Data(), r.Size(), archive, NoError(), nullptr));
    ASSERT_TRUE(decoder.Decode(r.Data(), r.Size(), archive, NoError(), nullptr));
    ASSERT_NE(decoder.GetDrawing(), nullptr);
    EXPECT_EQ(decoder.GetDrawing()->GetCount(), 2) << "back on the main drawing after each run";
    EXPECT_EQ(decoder.GetGlasDrawing(1)->GetCount(), 2) << "a second run continues the part drawings";
    W_Drawing loaded;
    // The archive was passed to both runs. Loading yields the two main groups of the second run,
    // without those of the glass drawing.
    archive.Reset();
    ASSERT_TRUE(loaded.LoadFromArchive(NoError(), archive));
    EXPECT_EQ(loaded.GetCount(), 2);
}

// A run that stops while a glass drawing replaces the main drawing must not leave the decoder pointing at
// the caller's drawing, nor at a picture fill of a drawing that is gone.
TEST(SkoUnicode, NoPointerIntoAFormerCallersDrawingSurvivesARun) {
    W_ArchiveContainer pictures;
    pictures.AddArchive(u"KJ|1|1", PictureArchive(TestJpegBytes()));
    W_SKO_To_Drawing_Decoder_Unicode decoder(OptionsU(), &pictures, false);
    HandlerScope scope;
    {
        SkoRecordBuilder failing(true);
        // Fill 240 goes into the caller's drawing, then the group switches to glass drawing 1. The
        // circle stands where a DimLine would normally precede the text, and the read fails there,
        // before anything has switched back.
        failing.Fill(240, 0).GroupParts(991, 0, 0, 1).Circle(0, 0, 1).TextRecord(5, "x");
        // The drawing is gone at the end of this block, so whatever the decoder still kept of it
        // afterwards would be a dangling pointer.
        auto first = std::make_unique<W_Drawing>();
        EXPECT_FALSE(decoder.ReadDrawing(*first, failing.Data(), failing.Size(), NoError(), nullptr));
        EXPECT_EQ(decoder.GetGlasDrawing(1)->GetCount(), 1)
            << "the failed run's group is in its glass drawing";
        EXPECT_EQ(first->GetCount(), 1) << "the picture fill";
    }
    // Picture 1 exists in the container, so false can only mean that the decoder has forgotten the
    // fill. Otherwise it would attach the picture to a deleted group.
    EXPECT_FALSE(decoder.DecodeJPG(1)) << "the picture fill died with its drawing";
    SkoRecordBuilder ok(true);
    ok.Line(0, 0, 1, 0);
    W_Drawing second;
    ASSERT_TRUE(decoder.ReadDrawing(second, ok.Data(), ok.Size(), NoError(), nullptr));
    EXPECT_EQ(second.GetCount(), 1) << "the new run draws into its own drawing, not a glass drawing";
}

TEST(SkoUnicode, APictureFillThatClosedEmptyStaysWhenItsPictureComesLater) {
    W_ArchiveContainer pictures;
    pictures.AddArchive(u"KJ|1|1", PictureArchive(TestJpegBytes()));
    SkoRecordBuilder b(true);
    b.Fill(240, 0).Fill(230, 0).Picture(20, 1);  // the picture fill ends before its picture comes
    W_Drawing drawing;
    W_SKO_To_Drawing_Decoder_Unicode decoder(OptionsU(), &pictures, false);
    ASSERT_TRUE(decoder.ReadDrawing(drawing, b.Data(), b.Size(), NoError(), nullptr));
    ASSERT_EQ(drawing.GetCount(), 1) << "the empty infill is gone, the picture fill stays";
    const auto& group = static_cast<const W_DrawingGroupBase&>(*drawing.GetAt(0));
    EXPECT_EQ(group.GetName(), W_LStringW("JPG/EMF-Füllung"));
    EXPECT_NE(group.GetFillPicture(), nullptr);
}
