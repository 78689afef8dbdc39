// The SVG rendering of a drawing: what is shown and what is left out.
#include <gtest/gtest.h>

#include <fstream>

#include "wrl/WFile.h"
#include "wui/WPicture.h"
#include "wui/WSvgWriter.h"

namespace {
// Moves on by one character after each hit, so overlapping matches count separately: "aa" occurs
// twice in "aaa".
int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}
}  // namespace

TEST(SvgWriter, RendersFillsHatchingsPicturesAndDimensionings) {
    W_Drawing d;
    d.SetDefaultDimensioningLevel(2);
    auto fill = std::make_shared<W_DrawingGroup>(u"Blendrahmen", true);
    fill->brush = W_DrawingBrush(W_ColorValue(200, 100, 0), 2);
    // The four sides of a 100 by 50 rectangle. The third runs from (0, 50) to (100, 50), against
    // the direction of the others, so the writer has to join sides by their end points to get one
    // closed outline.
    for (auto* l :
         {new W_DrawingLine(0, 0, 100, 0, W_DrawingPen()), new W_DrawingLine(100, 0, 100, 50, W_DrawingPen()),
          new W_DrawingLine(0, 50, 100, 50, W_DrawingPen()),
          new W_DrawingLine(0, 50, 0, 0, W_DrawingPen())}) {
        W_DrawingObjectPtr line(l);
        fill->GetClippingPathForChange().AddTail(line);
        // The group gets a copy of each line, so path and content do not share objects.
        fill->AddTail(W_DrawingObjectPtr(line->CreateCopy()));
    }
    const uint8_t jpeg[] = {0xFF, 0xD8, 0xFF, 0xE0};
    auto picture = std::make_unique<W_Pixmap>();
    ASSERT_TRUE(picture->LoadFromFileBuffer(NoError(), jpeg, 4));
    fill->SetFillPicture(std::move(picture));
    d.AddTail(fill);
    auto hatch = std::make_shared<W_DrawingGroup>(u"Schraffur", true);
    hatch->GetClippingPathForChange().AddTail(
        new W_DrawingRectangle(0, 0, 100, 50, W_DrawingPen(), W_DrawingBrush()));
    hatch->AddTail(new W_DrawingLine(0, 50, 50, 0, W_DrawingPen()));
    d.AddTail(hatch);
    // The mask equals the drawing's level of 2, which still counts as shown. Only a larger mask
    // hides a group, as with 0x40 below.
    auto shown = std::make_shared<W_DrawingDimensioningGroup>(2, u"Gesamt", true);
    shown->AddTail(new W_DrawingDimensioning(W_DrawingDimensioning::posBottom, 0, 100, 1, 1, u"1000 & <mm>"));
    d.AddTail(shown);
    auto hidden = std::make_shared<W_DrawingDimensioningGroup>(0x40, u"Umriss", true);
    hidden->AddTail(new W_DrawingDimensioning(W_DrawingDimensioning::posLeft, 0, 50, 1, 1, u"hidden"));
    d.AddTail(hidden);
    d.AddTail(new W_DrawingText(u"Fenster", 10, 20, 0, 0, W_FontInfo()));

    std::string svg = W_SvgWriter::ToSvg(d);
    // The colour (200, 100, 0) is c8, 64, 00 in hexadecimal. A count of 1 also shows that the
    // hatching group, which sets no brush, is not painted this way.
    EXPECT_EQ(Count(svg, "fill=\"#c86400\" fill-rule=\"evenodd\""), 1) << "the fill painted from its outline";
    // One for each of the two groups that have a clipping path.
    EXPECT_EQ(Count(svg, "<clipPath"), 2);
    EXPECT_EQ(Count(svg, "href=\"data:image/jpeg;base64,/9j/4A==\""), 1);
    EXPECT_NE(svg.find("1000 &amp; &lt;mm&gt;"), std::string::npos);
    EXPECT_EQ(svg.find("hidden"), std::string::npos) << "mask 64 is above the level 2";
    EXPECT_NE(svg.find(">Fenster</text>"), std::string::npos);
    EXPECT_EQ(Count(svg, "<g data-name="), 3) << "fill, hatching and the shown dimensioning group";
    EXPECT_EQ(svg.rfind("</svg>\n"), svg.size() - 7);
}

TEST(SvgWriter, CharactersXmlForbidsAreReplacedInTexts) {
    W_Drawing d;
    // Built from a character list because a plain literal would end at the embedded 0. XML 1.0
    // allows neither 0, 1 nor 0xFFFF, and the text after the 0 must survive.
    d.AddTail(new W_DrawingText(std::u16string{u'A', 0x01, u'B', 0, u'C', 0xFFFF}, 0, 0, 0, 0, W_FontInfo()));
    d.AddTail(new W_DrawingText(u"x\ty", 0, 10, 0, 0, W_FontInfo()));
    std::string svg = W_SvgWriter::ToSvg(d);
    // EF BF BD is U+FFFD in UTF-8. The literals are split because B and C are hex digits and would
    // otherwise be read as part of the preceding escape.
    EXPECT_NE(svg.find(">A\xEF\xBF\xBD"
                       "B\xEF\xBF\xBD"
                       "C\xEF\xBF\xBD</text>"),
              std::string::npos)
        << svg;
    EXPECT_NE(svg.find(">x\ty</text>"), std::string::npos);
    // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative and pass
    // as control characters.
    for (char ch : svg)
        EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20 && ch != '\n' && ch != '\t');
}

TEST(SvgWriter, EmptyAndDeepDrawingsRender) {
    W_Drawing empty;
    EXPECT_NE(W_SvgWriter::ToSvg(empty).find("<svg"), std::string::npos);
    W_Drawing deep;
    auto top = std::make_shared<W_DrawingGroup>(u"g", true);
    deep.AddTail(top);
    W_DrawingGroupBase* current = top.get();
    for (int i = 0; i < 100000; ++i) {
        auto next = std::make_shared<W_DrawingGroup>(u"g", true);
        current->AddTail(next);
        current = next.get();
    }
    std::string svg = W_SvgWriter::ToSvg(deep);
    // The top group plus 100000 nested ones, each closed exactly once.
    EXPECT_EQ(Count(svg, "</g>"), 100001);
}

TEST(SvgWriter, WritesAFile) {
    W_Drawing d;
    d.AddTail(new W_DrawingCircle(50, 50, 40, W_DrawingPen(), W_DrawingBrush(W_ColorValue(0, 128, 0), 2),
                                  AD_CLOCKWISE));
    const std::string path = ::testing::TempDir() + "svg_writer_circle.svg";
    ASSERT_TRUE(W_SvgWriter::WriteToFile(d, W_FileName(W_LStringW(path)), NoError()));
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, W_SvgWriter::ToSvg(d));
    EXPECT_NE(text.find("fill=\"#008000\""), std::string::npos);
    W_Error error;
    // Missing folders are not created on the way: the write fails and says why in `error`.
    EXPECT_FALSE(
        W_SvgWriter::WriteToFile(d, W_FileName(W_LStringW(::testing::TempDir() + "no/such/x.svg")), error));
    EXPECT_FALSE(error.IsEmpty());
}
