// One small window from SKO records to a drawing and its SVG: frame and sash fills, a glass pane with a
// hatching, an opening arc, a handle, texts and the total dimensions on two sides.
#include <gtest/gtest.h>

#include <fstream>

#include "sko/WSKOToDrawingDecoder.h"
#include "testing/SkoRecordBuilder.h"
#include "wui/WSvgWriter.h"

namespace {
// Four lines around a rectangle, for a fill's outline.
void Outline(SkoRecordBuilder& b, float x1, float y1, float x2, float y2) {
    b.Line(x1, y1, x2, y1).Line(x2, y1, x2, y2).Line(x2, y2, x1, y2).Line(x1, y2, x1, y1);
}

SkoRecordBuilder Window() {
    SkoRecordBuilder b;
    const W_ColorValue black(0, 0, 0), frame(230, 230, 230), sash(210, 210, 210), glass(200, 230, 250);
    b.Vermassung(0, 0, 1000, 1200);
    b.Group(101, 0, black);
    b.Fill(100, 8, black, frame);
    Outline(b, 0, 0, 1000, 1200);
    Outline(b, 60, 60, 940, 1140);
    b.Fill(140, 8, black, sash);
    Outline(b, 60, 60, 940, 1140);
    Outline(b, 130, 130, 870, 1070);
    b.Fill(230, 4, black, glass);
    Outline(b, 130, 130, 870, 1070);
    b.HatchStart();
    for (int i = 0; i < 6; ++i)
        b.Line(150.0f + i * 120, 1050, 450.0f + i * 120, 150);
    b.HatchEnd();
    b.Group(151, 0, black).Line(130, 130, 870, 600, 0x01).Line(870, 600, 130, 1070, 0x01);
    b.Group(210, 0, black).Rect(80, 560, 110, 660).Circle(95, 600, 10);
    b.Group(200, 0, black).Arc(500, 600, 200, 150, 210, 0, 2);
    b.Group(300, 0, black).Text(400, 1180, "Fenster 1");
    b.Group(991, 0, black)
        .DimLine(0, 1200, 1000, 1200, 1, 0)
        .TextRecord(5, "1000")
        .DimLine(1000, 0, 1000, 1200, 1, 90)
        .TextRecord(5, "1200");
    b.Group(992, 0, black).DimLine(0, 0, 60, 0, -1, 0).TextRecord(5, "60");
    return b;
}
}  // namespace

TEST(SkoWindowSvg, SmallWindowDrawingAndItsSvg) {
    SkoRecordBuilder b = Window();
    W_Drawing drawing;
    W_SKO_To_Drawing_Decoder decoder{ISKODecoder::W_Options()};
    ASSERT_TRUE(decoder.ReadDrawing(drawing, b.Data(), b.Size(), NoError(), nullptr));
    // The frame fill closes group 101, which stays empty and is removed; each fill ends after its outline,
    // and the hatching lies beside the glass fill.
    std::vector<std::string> names;
    for (const auto& e : drawing.GetObjects())
        if (e->IsGroup()) names.push_back(static_cast<W_DrawingGroupBase&>(*e).GetName().ToUtf8());
    EXPECT_EQ(names, (std::vector<std::string>{"Blendrahmen", "Flügel", "Füllung", "Schraffur", "Flügel",
                                               "FlügelGriff", "Beschlag", "300", "Vermaßung: Gesamt",
                                               "Vermaßung: Umriß"}));
    std::string svg = W_SvgWriter::ToSvg(drawing);
    EXPECT_NE(svg.find(">1000</text>"), std::string::npos);
    EXPECT_NE(svg.find(">1200</text>"), std::string::npos);
    EXPECT_EQ(svg.find(">60</text>"), std::string::npos) << "outline dimensions are above style 1's level";
    EXPECT_NE(svg.find("Fenster 1"), std::string::npos);
    std::ofstream(::testing::TempDir() + "sko_window.svg") << svg;
}
