// Test support of the SKO tests: a decoder that records its hooks, and a scope that records the reports of
// the active error handler.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sko/WSKODecoder.h"
#include "wrl/WError.h"

// Installs its own handler for as long as it lives and then puts the earlier one back, so nested
// scopes have to end in reverse order.
struct HandlerScope {
    W_RecordingErrorHandler handler;
    // Declared after handler on purpose: members are initialised in this order, and the handler
    // must exist before its address is handed over.
    IErrorHandler* before;
    HandlerScope() : before(WSetActiveErrorHandler(&handler)) {}
    // If the earlier handler has this object's own address, null is set instead, so that no
    // pointer to a dying object stays active.
    ~HandlerScope() { WSetActiveErrorHandler(before == &handler ? nullptr : before); }
    // Every detail text of every reported error, in order.
    std::vector<std::string> ErrorTexts() const {
        // The borders between errors are lost: one error with two entries and another with one
        // give three strings.
        std::vector<std::string> out;
        for (const W_Error& e : handler.Errors())
            for (const W_ErrorEntry& entry : e.Entries())
                out.push_back(entry.text.ToUtf8());
        return out;
    }
};

// Comparing the result with a list checks number, order and wording at once, but not the kind of
// the entries.
inline std::vector<std::string> DetailTexts(const W_Error& error) {
    std::vector<std::string> out;
    for (const W_ErrorEntry& entry : error.Entries())
        out.push_back(entry.text.ToUtf8());
    return out;
}

// The notice a clear-rectangle action gives: three detail texts, each an entry of its own, in this order.
inline void ExpectOneClearRectNotice(const W_RecordingErrorHandler& handler) {
    // Ends only this helper when it fails, and guards the access to element 0 below.
    ASSERT_EQ(handler.Notices().size(), 1u);
    const W_Error& notice = handler.Notices()[0];
    EXPECT_EQ(DetailTexts(notice),
              (std::vector<std::string>{"SKO Zeichenaktion: \"Rechteck löschen\" wird nicht mehr untersützt.",
                                        "SKO drawing action: \"clear rect\" is no longer supported.",
                                        "SKO to drawing converter"}));
    // DetailTexts drops the kind, so it is checked separately here.
    for (const W_ErrorEntry& entry : notice.Entries())
        EXPECT_EQ(entry.kind, W_ErrorEntry::Kind::DetailText);
    EXPECT_TRUE(handler.Errors().empty()) << "a notice, not an error report";
    EXPECT_TRUE(handler.Texts().empty());
}

// An 8-bit decoder that writes one line per hook call.
class RecordingDecoder : public ISKODecoder {
  public:
    explicit RecordingDecoder(const W_Options& options = W_Options()) : ISKODecoder(options) {}
    W_LStringW ClassName() const override { return u"RecordingDecoder"; }
    // The tests call DoDecode directly and need no archive.
    bool Decode(const unsigned char*, int, W_Archive&, W_Error&, IWorkerThread*) override { return false; }

    bool DecodeStart() override { return Log("start"); }
    bool DecodeFinish() override { return Log("finish"); }
    bool DecodeVermassung(int x1, int y1, int x2, int y2, const TSKOSatzArtVermassung*) override {
        // Coordinates are logged as the hook gets them, already converted to output units.
        return Log("vermassung " + Ints({x1, y1, x2, y2}));
    }
    bool DecodeFuellungStart(const W_ColorValue&, const W_ColorValue&, const W_LStringW& name,
                             const TSKOSatzArtProfilFuellung*) override {
        // Only the name is logged; a wrong colour would not show in the log.
        return Log("fill " + name.ToUtf8());
    }
    bool DecodeFuellungEnd(const TSKOSatzArtProfilFuellung*) override { return Log("fillend"); }
    bool DecodeGroupStart(const W_ColorValue&, const W_LStringW& name, const TSKOSatzArtGruppe*) override {
        return Log("group " + name.ToUtf8());
    }
    bool DecodeGroupEnd(const TSKOSatzArtGruppe*) override { return Log("groupend"); }
    bool DecodeDrawActionBogen(int cx, int cy, int r, double, double, AT_ArcDirection dir, const W_Point&,
                               const W_Point&, double, const W_PointArray&, const W_DrawingPen&,
                               bool inFill) override {
        // Angles, end points and pen are left out, so a test on this line proves centre, radius
        // and direction only.
        return Log("arc " + Ints({cx, cy, r, static_cast<int>(dir)}) + Fill(inFill));
    }
    bool DecodeDrawActionKreis(int cx, int cy, int r, AT_ArcDirection dir, const W_DrawingPen&,
                               bool inFill) override {
        return Log("circle " + Ints({cx, cy, r, static_cast<int>(dir)}) + Fill(inFill));
    }
    bool DecodeDrawActionDreieck(int x1, int y1, int x2, int y2, int x3, int y3, const W_DrawingPen&,
                                 bool inFill) override {
        return Log("triangle " + Ints({x1, y1, x2, y2, x3, y3}) + Fill(inFill));
    }
    bool DecodeDrawActionLine(int x1, int y1, int x2, int y2, const W_DrawingPen& pen, bool inFill) override {
        return Log("line " + Ints({x1, y1, x2, y2}) + " pen" + std::to_string(pen.GetStyle()) + Fill(inFill));
    }
    bool DecodeDrawActionRect(int x, int y, int w, int h, const W_DrawingPen&, bool inFill) override {
        return Log("rect " + Ints({x, y, w, h}) + Fill(inFill));
    }
    bool DecodeDrawingDimensioning(AT_VermassungsPos pos, int start, int length, int level, int variant,
                                   const W_LStringA& text) override {
        // The numbers are side, start, length, level and variant. The quotes make an empty text or
        // a trailing blank visible.
        return Log("dim " + Ints({static_cast<int>(pos), start, length, level, variant}) + " '" +
                   text.ToW().ToUtf8() + "'");
    }
    bool DecodeText(int x, int y, const W_LStringA& text) override {
        return Log("text " + Ints({x, y}) + " '" + text.ToW().ToUtf8() + "'");
    }
    bool DecodeSchraffurStart(const TSKOSatzArtProfilFuellung* fill) override {
        // A null record is legal here and marks hatching outside a fill.
        return Log(std::string("hatch") + (fill ? "" : " nofill"));
    }
    bool DecodeSchraffurEnd(const TSKOSatzArtProfilFuellung* fill) override {
        return Log(std::string("hatchend") + (fill ? "" : " nofill"));
    }
    double GetMMToTargetConversionFactor() override {
        // Output units per inch for system 1 and per millimetre otherwise: 25.4 mm become 100 in
        // the first case, 1 mm becomes 10 in the second.
        return GetOptions().GetMeasureSystem() == 1 ? 100.0 : 10.0;
    }

    // Lines of the hooks other than start and finish.
    std::vector<std::string> Elements() const {
        std::vector<std::string> out;
        for (const std::string& line : log)
            if (line != "start" && line != "finish") out.push_back(line);
        return out;
    }

    // The full log, including start and finish, for tests that check how far a run got.
    std::vector<std::string> log;
    std::string failOn;  // a hook line prefix that answers false

  private:
    bool Log(const std::string& line) {
        // Logged before the answer is worked out, so a failing call appears in the log too.
        log.push_back(line);
        return failOn.empty() || line.rfind(failOn, 0) != 0;
    }
    static std::string Fill(bool inFill) { return inFill ? " infill" : ""; }
    static std::string Ints(std::initializer_list<int> values) {
        // A blank goes before each value but the first, so 1 and 2 give "1 2".
        std::string out;
        for (int v : values)
            out += (out.empty() ? "" : " ") + std::to_string(v);
        return out;
    }
};
