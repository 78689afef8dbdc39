// The drawing model: objects, groups, sharing, archive forms, pictures and the arc polygon.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "testing/SkoRecordBuilder.h"
#include "wrl/WObject.h"
#include "wui/WDrawing.h"
#include "wui/WPicture.h"

namespace {
// Returns shared ownership, so a test can keep its own handle after adding the group and later
// change or release the original.
std::shared_ptr<W_DrawingGroup> Group(const char* name) {
    return std::make_shared<W_DrawingGroup>(name, true);
}

// A chain of groups `depth` deep, each holding one line beside its subgroup.
void BuildChain(W_Drawing& drawing, int depth) {
    // Makes 2 * depth + 1 objects: depth 0 leaves one empty group, depth 8 gives 17 objects. Line
    // i runs from (i, 0) to (i + 1, 0), so the chain is depth units wide and has no height.
    auto top = Group("g");
    drawing.AddTail(top);
    // A plain pointer is enough for walking down: the drawing holds the top group and each group
    // holds its subgroup, so `next` may go out of scope at the end of a turn.
    W_DrawingGroupBase* current = top.get();
    for (int i = 0; i < depth; ++i) {
        current->AddTail(new W_DrawingLine(i, 0, i + 1, 0, W_DrawingPen()));
        auto next = Group("g");
        current->AddTail(next);
        current = next.get();
    }
}

// Adds eight top-level objects in a fixed order. Tests read the fill group at index 7 and compare
// the stored bytes with a fixed text, so a new, changed or reordered object here means adapting
// them too.
W_Drawing& FillAllKinds(W_Drawing& d) {
    d.measureSystem = W_Drawing::msInch;
    d.SetDefaultDimensioningLevel(64);
    d.AddTail(new W_DrawingLine(1, 2, 3, 4, W_DrawingPen(W_ColorValue(1, 2, 3), 2, 3)));
    d.AddTail(new W_DrawingRectangle(1, 2, 3, 4, W_DrawingPen(), W_DrawingBrush(W_ColorValue(9, 9, 9), 2)));
    d.AddTail(new W_DrawingCircle(5, 6, 7, W_DrawingPen(), W_DrawingBrush(), AD_CLOCKWISE));
    d.AddTail(new W_DrawingArc(0, 0, 100, 0.5, 1.5, AD_CLOCKWISE, 2.0, W_DrawingPen()));
    auto poly = std::make_shared<W_DrawingPolyLine>(W_DrawingPen());
    poly->AddTail(W_Point(1, 1));
    poly->AddTail(W_Point(-2, 3));
    d.AddTail(poly);
    W_FontInfo font;
    font.SetPointSize(6);
    d.AddTail(new W_DrawingText(u"Ä text", 10, 20, 0, 0, font));
    auto dims = std::make_shared<W_DrawingDimensioningGroup>(2, u"Vermaßung", true);
    dims->AddTail(new W_DrawingDimensioning(W_DrawingDimensioning::posTop, 5, 100, 1, 4, u"1000"));
    d.AddTail(dims);
    // This group carries what the dimensioning group above leaves at its defaults: brush,
    // low-detail flag, clipping path and fill picture.
    auto fill = Group("fill");
    fill->brush = W_DrawingBrush(W_ColorValue(1, 1, 1), 2);
    fill->SetIgnoreInLowDetailMode(true);
    fill->GetClippingPathForChange().AddTail(new W_DrawingLine(0, 0, 5, 5, W_DrawingPen()));
    auto jpeg = std::make_unique<W_Pixmap>();
    // The three signature bytes and one more are enough, since W_Pixmap checks the signature and
    // does not decode the picture.
    const uint8_t bytes[] = {0xFF, 0xD8, 0xFF, 0x00};
    EXPECT_TRUE(jpeg->LoadFromFileBuffer(NoError(), bytes, 4));
    fill->SetFillPicture(std::move(jpeg));
    d.AddTail(fill);
    return d;
}
}  // namespace

TEST(Drawing, ClampToIntMapsNanToZeroAndClamps) {
    EXPECT_EQ(W_ClampToInt(NAN), 0);
    EXPECT_EQ(W_ClampToInt(1e300), INT_MAX);
    EXPECT_EQ(W_ClampToInt(-INFINITY), INT_MIN);
    EXPECT_EQ(W_ClampToInt(-2.9), -2);
}

TEST(Drawing, ArchiveRoundTripKeepsEveryKindOfObject) {
    W_Drawing d;
    FillAllKinds(d);
    W_Archive archive;
    ASSERT_TRUE(d.StoreToArchive(NoError(), archive));
    // GetArchiveSize has to agree with the bytes really written, so a change to the stored form
    // must be made in both places.
    EXPECT_EQ(archive.Bufsize(), d.GetArchiveSize());
    archive.Reset();
    W_Drawing loaded;
    ASSERT_TRUE(loaded.LoadFromArchive(NoError(), archive));
    // Storing the loaded drawing again compares all stored fields at once. A field missing from
    // the stored form would still give equal archives, which is why some values are also read back
    // directly below.
    W_Archive again;
    loaded.StoreToArchive(NoError(), again);
    EXPECT_EQ(again, archive);
    EXPECT_EQ(loaded.measureSystem, W_Drawing::msInch);
    EXPECT_EQ(loaded.GetDefaultDimensioningLevel(), 64);
    // Fatal on a mismatch, because the next line reads index 7 and casts it to a group without a
    // type check.
    ASSERT_EQ(loaded.GetCount(), 8);
    auto* fill = static_cast<const W_DrawingGroupBase*>(loaded.GetAt(7));
    ASSERT_NE(fill->GetFillPicture(), nullptr);
    EXPECT_EQ(fill->GetFillPicture()->GetBytes().size(), 4u);
    EXPECT_TRUE(fill->IsIgnoreInLowDetailMode());
    EXPECT_EQ(fill->GetClippingPath().GetCount(), 1);
}

// The archive form of a drawing with every kind of object, byte for byte: documents keep these bytes.
TEST(Drawing, ArchiveFormOfEveryKindOfObjectStaysTheSame) {
    W_Drawing d;
    FillAllKinds(d);
    W_Archive archive;
    ASSERT_TRUE(d.StoreToArchive(NoError(), archive));
    std::string hex;
    for (size_t i = 0; i < archive.Bufsize(); ++i) {
        static const char kDigits[] = "0123456789abcdef";
        // High half of the byte first, so 0xD8 is written as "d8". Comparing text instead of raw
        // bytes lets a failure print the place where the two forms differ.
        hex += kDigits[archive.pBuffer()[i] >> 4];
        hex += kDigits[archive.pBuffer()[i] & 15];
    }
    EXPECT_EQ(
        hex,
        "485844520100000001000000010000000040080000000101000000020000000300000004000000010203020000000300"
        "000002010000000200000003000000040000000000000100000001000000090909020000000305000000060000000700"
        "00000000000100000001000000ffffff010000000104000000000000000064000000000000000000e03f000000000000"
        "f83f0100000000000000400000000100000001000000050000000100000001000000020000000100000001000000feff"
        "ffff030000000606000000c400200074006500780074000a000000140000000000000000000000050000004100720069"
        "0061006c00060000000902090000005600650072006d006100df0075006e00670001000000000100000001000000ffff"
        "ff0100000000000000000100000007010000000500000064000000010404000000310030003000300008040000006600"
        "69006c006c000101000000010000000100000001010102000000010104000000ffd8ff00010000000100000000000000"
        "000500000005000000000000010000000100000000000000");
}

// Tries each proper prefix of a valid archive, from no bytes up to one byte short. Wherever the
// data breaks off, the load must fail, report it and change nothing in the target.
TEST(Drawing, DamagedArchivesAreRefusedAtEveryLength) {
    W_Drawing d;
    FillAllKinds(d);
    W_Archive archive;
    d.StoreToArchive(NoError(), archive);
    for (size_t cut = 0; cut < archive.Bufsize(); ++cut) {
        W_Archive part(archive.pBuffer(), cut);
        W_Drawing loaded;
        // This line marks the old content: a load that cleared the drawing or added objects before
        // failing would change the count or the type checked below.
        loaded.AddTail(new W_DrawingLine(0, 0, 1, 1, W_DrawingPen()));
        W_Error error;
        EXPECT_FALSE(loaded.LoadFromArchive(error, part)) << cut;
        EXPECT_FALSE(error.IsEmpty()) << cut;
        ASSERT_EQ(loaded.GetCount(), 1) << "a failed load leaves the drawing as it was, at " << cut;
        EXPECT_EQ(loaded.GetAt(0)->GetType(), W_DrawingObjectType::Line) << cut;
    }
    // The raw bytes are complete here, so the refusal has to come from the file type passed beside
    // them and not from damaged data.
    W_Archive raw;
    d.StoreToArchiveRaw(NoError(), raw);
    raw.Reset();
    W_Drawing other;
    EXPECT_FALSE(other.LoadFromArchiveRaw(NoError(), 99, raw)) << "unknown file type";
}

// With 200000 levels, one nested call per level would overflow a usual thread stack. Counting,
// copying, storing, loading, measuring and releasing must therefore all walk the tree with a loop.
// The count is the top group plus a line and a group per level: 1 + 2 * 200000 = 400001.
TEST(Drawing, DeepNestingIsCopiedStoredAndReleasedWithoutRecursion) {
    auto drawing = std::make_unique<W_Drawing>();
    BuildChain(*drawing, 200000);
    EXPECT_EQ(drawing->CountAllObjects(), 400001);
    auto copy = drawing->GetAt(0)->CreateCopy();
    W_Archive archive;
    drawing->StoreToArchive(NoError(), archive);
    archive.Reset();
    W_Drawing loaded;
    ASSERT_TRUE(loaded.LoadFromArchive(NoError(), archive));
    EXPECT_EQ(loaded.CountAllObjects(), 400001);
    W_Rect bounds;
    ASSERT_TRUE(loaded.GetBoundingRect(bounds));
    // The last line has i = 199999 and ends at x = 200000. All lines lie on y = 0, and the pen's
    // width does not widen the bounds.
    EXPECT_EQ(bounds, W_Rect(0, 0, 200000, 0));
    // Release is part of the test: plain shared pointers would destroy the chain by nested
    // destructor calls. The drawing and the copy are released separately, so both trees have to
    // come apart without recursion.
    drawing.reset();
    copy.reset();
}

TEST(Drawing, RemoveEmptyObjectsRemovesGroupsThatBecomeEmpty) {
    W_Drawing d;
    BuildChain(d, 0);  // one empty group
    auto outer = Group("outer");
    auto inner = Group("inner");
    // `outer` holds an object until `inner` is removed, so the clean-up has to work from the
    // innermost group outward or repeat until nothing changes.
    outer->AddTail(inner);
    d.AddTail(outer);
    auto kept = Group("kept");
    kept->AddTail(Group("gone"));
    kept->AddTail(new W_DrawingText(u"", 0, 0, 0, 0, W_FontInfo()));
    d.AddTail(kept);
    auto picture = Group("picture");
    auto emf = std::make_unique<W_EnhancedMetaFile>();
    // Setting a null picture leaves the group without one, so it counts as empty and goes as well.
    picture->SetFillPicture(nullptr);
    d.AddTail(picture);
    d.RemoveEmptyObjects();
    // Of the four top-level groups only "kept" stays. It loses its empty subgroup but still holds
    // the text.
    ASSERT_EQ(d.GetCount(), 1);
    EXPECT_EQ(static_cast<const W_DrawingGroupBase*>(d.GetAt(0))->GetName(), W_LStringW("kept"));
    EXPECT_EQ(static_cast<const W_DrawingGroupBase*>(d.GetAt(0))->GetObjects().GetCount(), 1)
        << "an empty text is no empty object";
}

TEST(Drawing, SharedElementsOutliveTheirFirstDrawing) {
    auto main = std::make_unique<W_Drawing>();
    W_Drawing part(false);
    auto group = Group("frame");
    group->AddTail(new W_DrawingLine(0, 0, 1, 1, W_DrawingPen()));
    main->AddTail(group);
    part.AddTail(group);
    // Drops the test's own handle; with `main` gone too, `part` is the last owner, and the group
    // and its line must still be readable through it.
    group.reset();
    main.reset();
    ASSERT_EQ(part.GetCount(), 1);
    EXPECT_EQ(static_cast<const W_DrawingGroupBase*>(part.GetAt(0))->GetObjects().GetCount(), 1);
}

// Objects made in a drawing's arena keep the arena alive: shown by a part drawing or held on their own, they
// stay valid after the drawing that made them is gone or cleared (ASan sees any use of a freed block).
TEST(DrawingArena, ObjectsOutliveTheDrawingThatMadeThem) {
    auto main = std::make_unique<W_Drawing>();
    W_DrawingArena* arena = main->Arena();
    ASSERT_NE(arena, nullptr);
    EXPECT_EQ(main->Arena(), arena) << "one arena per drawing";
    // The arena is named twice: first as the place where the group itself is made, then as the
    // last argument of the group's own constructor.
    auto frame = W_MakeInArena<W_DrawingGroup>(*arena, W_LStringW(u"frame"), true, arena);
    for (int i = 0; i < 2000; ++i)
        frame->AddTail(W_MakeInArena<W_DrawingLine>(*arena, i, 0, i + 1, 0, W_DrawingPen()));
    main->AddTail(frame);
    W_Drawing part(false);
    part.AddTail(frame);
    frame.reset();
    W_DrawingObjectPtr text = W_MakeInArena<W_DrawingText>(*arena, W_LStringW(u"a text longer than short"), 1,
                                                           2, 0, 0, W_FontInfo());
    main->AddTail(text);
    // The limits check that storage grows in blocks: more than one is needed, yet at most 19 for
    // 2002 objects means over 100 objects per block on average.
    EXPECT_GT(arena->BlockCount(), 1u);
    EXPECT_LT(arena->BlockCount(), 20u) << "2002 objects in a few blocks";

    // From here the frame is held by `part` and the text by its own pointer, which gives the two
    // ways in which an object can outlive its drawing.
    main->Clear();
    EXPECT_NE(main->Arena(), nullptr) << "a cleared drawing makes its objects in fresh storage";
    main.reset();
    ASSERT_EQ(part.GetCount(), 1);
    const auto& shown = static_cast<const W_DrawingGroupBase&>(*part.GetAt(0));
    ASSERT_EQ(shown.GetObjects().GetCount(), 2000);
    // Reads the last of the 2000 lines, made with i = 1999 and so ending at x = 2000, to touch
    // arena storage after the drawing is gone.
    EXPECT_EQ(static_cast<const W_DrawingLine&>(*shown.GetObjects().GetAt(1999)).GetEnd(), W_Point(2000, 0));
    EXPECT_EQ(static_cast<const W_DrawingText&>(*text).GetText(), W_LStringW(u"a text longer than short"));
}

// Objects released on other threads count down the same arena: while its drawing lives and after, the
// arena is freed once, when the last object goes (LeakSanitizer and ASan see a leak or a second free).
TEST(DrawingArena, ObjectsReleasedOnOtherThreadsFreeTheArenaOnce) {
    auto drawing = std::make_unique<W_Drawing>();
    // Asks the drawing for its arena on each turn, so it may be called only while the drawing
    // exists; both vectors are filled before the reset below.
    auto make = [&drawing](int n) {
        std::vector<W_DrawingObjectPtr> objects;
        for (int i = 0; i < n; ++i)
            objects.push_back(W_MakeInArena<W_DrawingLine>(*drawing->Arena(), i, 0, i, 1, W_DrawingPen()));
        return objects;
    };
    std::vector<W_DrawingObjectPtr> first = make(3000), second = make(3000);
    // Joining at once means the releases do not overlap; what is tested is release on a thread
    // other than the one that made the objects.
    std::thread([&first] { first.clear(); }).join();
    // One object is held by both the vector and the drawing. Destroying the drawing must drop just
    // its own hold, leaving the object to the second thread, which then releases the arena's last
    // objects.
    drawing->AddTail(second.back());
    drawing.reset();
    std::thread([&second] { second.clear(); }).join();
    EXPECT_TRUE(first.empty() && second.empty());
}

// A copy made in an arena is whole and independent, groups below groups included.
TEST(DrawingArena, CopiesInAnArenaAreDeepAndIndependent) {
    W_Drawing drawing;
    auto outer = Group("outer");
    auto inner = Group("inner");
    inner->AddTail(new W_DrawingLine(1, 2, 3, 4, W_DrawingPen()));
    inner->GetClippingPathForChange().AddTail(new W_DrawingLine(5, 6, 7, 8, W_DrawingPen()));
    outer->AddTail(inner);
    W_DrawingObjectPtr copy = outer->CreateCopyIn(*drawing.Arena());
    // Changes the original after copying: a copy that shared `inner` would now show two lines
    // instead of one. Releasing both originals afterwards leaves the copy to stand on its own
    // storage.
    inner->AddTail(new W_DrawingLine(0, 0, 0, 0, W_DrawingPen()));
    outer.reset();
    inner.reset();
    const auto& copiedOuter = static_cast<const W_DrawingGroupBase&>(*copy);
    EXPECT_EQ(copiedOuter.GetName(), W_LStringW("outer"));
    ASSERT_EQ(copiedOuter.GetObjects().GetCount(), 1);
    const auto& copiedInner = static_cast<const W_DrawingGroupBase&>(*copiedOuter.GetObjects().GetAt(0));
    EXPECT_EQ(copiedInner.GetObjects().GetCount(), 1);
    ASSERT_EQ(copiedInner.GetClippingPath().GetCount(), 1);
    EXPECT_EQ(static_cast<const W_DrawingLine&>(*copiedInner.GetClippingPath().GetAt(0)).GetStart(),
              W_Point(5, 6));
}

// A drawing loaded from its archive takes its objects from an arena of their own; a heap that refuses the
// arena or one of its blocks fails the load with a report and leaves the drawing as it was.
TEST(DrawingArena, ALoadTheHeapCannotHoldFailsWithAReportAndLeavesTheDrawingAsItWas) {
    W_Drawing d;
    FillAllKinds(d);  // a fill picture among them, whose object the heap may refuse too
    // The objects named in the message below are 8 from FillAllKinds, 17 from this chain (one
    // group and 8 pairs of line and group) and 3000 circles, 3025 in all.
    BuildChain(d, 8);
    for (int i = 0; i < 3000; ++i)
        d.AddTail(new W_DrawingCircle(i, i, 5, W_DrawingPen(), W_DrawingBrush(), AD_CLOCKWISE));
    W_Archive archive;
    ASSERT_TRUE(d.StoreToArchive(NoError(), archive));
    // A first, undisturbed load counts the allocations one load needs. The loop then refuses them
    // one after another, which relies on each load of the same archive allocating in the same way.
    const long before = W_Heap::AllocationCount();
    {
        W_Drawing whole;
        archive.Reset();
        ASSERT_TRUE(whole.LoadFromArchive(NoError(), archive));
    }
    const long allocations = W_Heap::AllocationCount() - before;
    ASSERT_GT(allocations, 1);
    EXPECT_LT(allocations, 40) << "3025 objects in a few blocks";
    for (long skip = 0; skip < allocations; ++skip) {
        W_Drawing loaded;
        loaded.AddTail(new W_DrawingLine(0, 0, 1, 1, W_DrawingPen()));
        archive.Reset();
        W_Error error;
        // Armed last, after the marker line and the archive's Reset, so that the countdown covers
        // the load alone: `skip` allocations succeed and the next one fails.
        W_Heap::FailAllocationsAfter(static_cast<int>(skip), 1);
        const bool ok = loaded.LoadFromArchive(error, archive);
        // Zero pending failures proves that the refusal really struck during this load. It is read
        // before the next call disarms the heap, which in turn must come before the checks, since
        // they may allocate.
        const bool failed = W_Heap::FailuresPending() == 0;
        W_Heap::FailNextAllocations(0);
        ASSERT_TRUE(failed) << skip;
        EXPECT_FALSE(ok) << skip;
        ASSERT_EQ(error.Entries().size(), 1u) << skip;
        // rfind with start position 0 can match only at the very beginning, so this is a prefix
        // test and the rest of the message may vary.
        EXPECT_EQ(error.Entries()[0].text.ToUtf8().rfind("drawing archive: no memory for the drawing", 0), 0u)
            << skip;
        ASSERT_EQ(loaded.GetCount(), 1) << skip;
        EXPECT_EQ(loaded.GetAt(0)->GetType(), W_DrawingObjectType::Line) << skip;
    }
}

// The rectangle's last two numbers are width and height, so it ends at (15, 105). With the line,
// the extent is (-50, 30) to (15, 105); moving it by (+50, -30) gives (0, 0) to (65, 75).
TEST(Drawing, NormalizeGeoMovesTheExtentToTheOrigin) {
    W_Drawing d;
    auto fill = Group("fill");
    fill->GetClippingPathForChange().AddTail(new W_DrawingLine(-50, 30, 0, 40, W_DrawingPen()));
    fill->AddTail(new W_DrawingLine(-50, 30, 0, 40, W_DrawingPen()));
    d.AddTail(fill);
    d.AddTail(new W_DrawingRectangle(10, 100, 5, 5, W_DrawingPen(), W_DrawingBrush()));
    d.NormalizeGeo();
    W_Rect bounds;
    ASSERT_TRUE(d.GetBoundingRect(bounds));
    EXPECT_EQ(bounds, W_Rect(0, 0, 65, 75));
    // The clipping path must move with the objects, or the fill would be painted away from its
    // outline. Its start (-50, 30) becomes (0, 0).
    auto* clip = static_cast<const W_DrawingLine*>(fill->GetClippingPath().GetAt(0));
    EXPECT_EQ(clip->GetStart(), W_Point(0, 0));
}

TEST(Drawing, CopiesAreIndependent) {
    auto fill = Group("fill");
    fill->AddTail(new W_DrawingLine(0, 0, 1, 1, W_DrawingPen()));
    auto copy = fill->CreateCopy();
    // Added after the copy was made, so a copy sharing the object list would count two.
    fill->AddTail(new W_DrawingLine(0, 0, 1, 1, W_DrawingPen()));
    EXPECT_EQ(static_cast<W_DrawingGroupBase&>(*copy).GetObjects().GetCount(), 1);
    EXPECT_EQ(static_cast<W_DrawingGroupBase&>(*copy).GetName(), W_LStringW("fill"));
}

// A copy is whole or none: a fill picture the heap refuses to copy fails the copy, on the heap and in an
// arena, instead of giving a group without its picture.
TEST(Drawing, ACopyWhosePictureTheHeapRefusesFails) {
    W_Drawing d;
    FillAllKinds(d);
    const auto& fill = static_cast<const W_DrawingGroupBase&>(*d.GetAt(7));
    ASSERT_NE(fill.GetFillPicture(), nullptr);
    // The arena is fetched before any failure is armed, so that making it cannot use up the
    // refusal meant for the copy.
    W_DrawingArena* arena = d.Arena();
    ASSERT_NE(arena, nullptr);
    W_Heap::FailNextAllocations(1);
    EXPECT_THROW(fill.CreateCopy(), std::bad_alloc);
    // The first copy used up the single refusal, so it is armed again for the arena variant.
    W_Heap::FailNextAllocations(1);
    EXPECT_THROW(fill.CreateCopyIn(*arena), std::bad_alloc);
    W_Heap::FailNextAllocations(0);
    // With the heap working again the same group copies whole, which shows that the failed
    // attempts left the source and its picture intact.
    auto copy = fill.CreateCopy();
    EXPECT_NE(static_cast<const W_DrawingGroupBase&>(*copy).GetFillPicture(), nullptr);
}

TEST(Drawing, GroupStackPopOnEmptyIsHarmless) {
    W_DrawingGroupStack stack;
    stack.Pop();
    EXPECT_TRUE(stack.IsEmpty());
    EXPECT_EQ(stack.Top(), nullptr);
    stack.Push(Group("a"));
    // A null group is ignored, so the count stays at 1 after two pushes and Top does not return
    // null on a stack that holds something.
    stack.Push(nullptr);
    EXPECT_EQ(stack.GetCount(), 1);
}

TEST(Drawing, ArcPolygonIsCappedAndRobust) {
    // Equal limits demand an exact count: a radius of zero or below gives one point, a tolerance
    // far above the radius just the two ends, and a huge radius with a tiny tolerance exactly the
    // cap. NaN and infinity need only give a count between 2 and the cap.
    struct Case {
        int radius;
        double start, end;
        AT_ArcDirection dir;
        double param;
        int minPoints, maxPoints;
    } cases[] = {
        {100, 0, M_PI / 2, AD_COUNTERCLOCKWISE, 1.0, 3, 20},
        {1000000000, 0, 2 * M_PI, AD_COUNTERCLOCKWISE, 1e-9, W_DrawingArc::kMaxPolygonPoints,
         W_DrawingArc::kMaxPolygonPoints},
        {100, NAN, INFINITY, AD_CLOCKWISE, NAN, 2, W_DrawingArc::kMaxPolygonPoints},
        {0, 0, 1, AD_COUNTERCLOCKWISE, 1.0, 1, 1},
        {-5, 0, 1, AD_COUNTERCLOCKWISE, 1.0, 1, 1},
        {10, 0, 1, AD_COUNTERCLOCKWISE, 1e9, 2, 2},
    };
    for (const Case& c : cases) {
        W_PointArray points;
        W_DrawingArc::BuildPolygon(0, 0, c.radius, c.start, c.end, c.dir, c.param, points);
        EXPECT_GE(points.GetCount(), c.minPoints) << c.radius;
        EXPECT_LE(points.GetCount(), c.maxPoints) << c.radius;
    }
    W_PointArray quarter;
    W_DrawingArc::BuildPolygon(0, 0, 100, 0, M_PI / 2, AD_COUNTERCLOCKWISE, 1.0, quarter);
    EXPECT_EQ(quarter[0], W_Point(100, 0));
    // cos(pi / 2) is not exactly zero in floating point; rounding turns the tiny remainder into x
    // = 0.
    EXPECT_EQ(quarter[quarter.GetCount() - 1], W_Point(0, 100));
    W_PointArray clockwise;
    W_DrawingArc::BuildPolygon(0, 0, 100, 0, M_PI / 2, AD_CLOCKWISE, 1.0, clockwise);
    // Clockwise from 0 to pi / 2 covers three quarters of a turn, so halfway lies at -3 * pi / 4,
    // near (-71, -71). The short way would have its middle at about (71, 71).
    const W_Point& middle = clockwise[clockwise.GetCount() / 2];
    EXPECT_LT(middle.X(), -50) << "the long way round";
    EXPECT_LT(middle.Y(), -50);
    EXPECT_EQ(clockwise[clockwise.GetCount() - 1], W_Point(0, 100));
}

// The polygon's points are the arc's points rounded half away from zero and clamped to int, exactly as the
// library's round gives them, for arcs of every size, far from the origin and beyond the int range.
TEST(Drawing, ArcPolygonPointsAreRoundedLikeTheLibrary) {
    // The fixed seed makes the run repeatable, so the case number in a failure message leads to
    // the same arc again.
    std::mt19937 random(20270104);
    std::uniform_int_distribution<int> centre(-3000000, 3000000), radius(-5, 2000000);
    std::uniform_real_distribution<double> angle(-7.0, 7.0), tolerance(0.0, 50.0);
    auto reference = [](int cx, int cy, const W_Point& point, double r, double a) {
        return point == W_Point(W_ClampToInt(std::round(cx + r * std::cos(a))),
                                W_ClampToInt(std::round(cy + r * std::sin(a))));
    };
    for (int n = 0; n < 3000; ++n) {
        int cx = centre(random), cy = centre(random), r = radius(random);
        if (n % 10 == 0) cx = INT_MAX - r / 2;
        if (n % 10 == 1) cy = INT_MIN + r / 3;
        const double start = angle(random), end = angle(random), param = tolerance(random);
        const auto direction = n % 2 ? AD_CLOCKWISE : AD_COUNTERCLOCKWISE;
        W_PointArray points;
        W_DrawingArc::BuildPolygon(cx, cy, r, start, end, direction, param, points);
        // Without a positive radius there is no arc to compare; BuildPolygon is still called for
        // it.
        if (r <= 0) continue;
        // The angles as BuildPolygon spaces them.
        const double twoPi = 2.0 * std::numbers::pi;
        // fmod keeps the sign of its first operand, so both angles lie between -2 pi and 2 pi and
        // their difference can exceed a full turn, hence the second fmod.
        double s0 = std::fmod(start, twoPi), e0 = std::fmod(end, twoPi);
        double sweep = std::fmod(direction == AD_CLOCKWISE ? s0 - e0 : e0 - s0, twoPi);
        // Makes the sweep positive before the direction sets its sign. From 1.0 to 0.5
        // counterclockwise, -0.5 becomes about 5.78; equal angles give a full circle, not an empty
        // arc.
        if (sweep <= 0.0) sweep += twoPi;
        if (direction == AD_CLOCKWISE) sweep = -sweep;
        const int count = points.GetCount() - 1;
        // The count is the divisor of the angle steps below, so a single point has to stop the
        // test here.
        ASSERT_GE(count, 1);
        // The comparison is exact, so the angle is computed in one fixed order: multiply by i,
        // then divide by the count. Another order could differ in the last bit and tip a
        // coordinate to the next integer.
        for (int i = 0; i <= count; ++i)
            ASSERT_TRUE(reference(cx, cy, points[i], r, s0 + sweep * i / count)) << n << " point " << i;
    }
}

TEST(Pictures, SignaturesAreChecked) {
    W_Pixmap pixmap;
    const uint8_t png[] = {0x89, 'P', 'N', 'G'};
    W_Error error;
    EXPECT_FALSE(pixmap.LoadFromFileBuffer(error, png, 4));
    EXPECT_FALSE(error.IsEmpty());
    // No bytes at all must be refused before the null pointer is read.
    EXPECT_FALSE(pixmap.LoadFromFileBuffer(NoError(), nullptr, 0));
    // A refused load keeps what the object had, which here is nothing.
    EXPECT_TRUE(pixmap.IsEmpty());

    // 88 bytes is the smallest header size accepted, so this checks the lower limit itself.
    std::vector<uint8_t> emf = TestEmfBytes(88);
    W_EnhancedMetaFile meta;
    EXPECT_TRUE(meta.LoadFromBuffer(NoError(), emf.data(), 88));
    EXPECT_EQ(meta.GetBytes().size(), 88u);
    // Only the total size at offset 48 changes. The signature still fits, so the refusal must come
    // from comparing the claimed 89 bytes with the 88 given.
    W_LE::PutU32(emf.data() + 48, 89);  // claims more bytes than given
    EXPECT_FALSE(W_EnhancedMetaFile().LoadFromBuffer(NoError(), emf.data(), 88));
}
