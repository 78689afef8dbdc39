// Roads of the SKO import: both drawing decoders (the Unicode one with pictures and part drawings), the
// import filters reading files, and the text dump writing one.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sko/WSKODecoder.h"
#include "sko/WSKODecoderUnicode.h"
#include "sko/WSKOImportFilter.h"
#include "sko/WSKOToDrawingDecoder.h"
#include "sko/WSKOToDrawingDecoderUnicode.h"
#include "testing/SkoRecordBuilder.h"
#include "testing/sweep/Roads.h"
#include "wui/WDrawing.h"
#include "wui/WSvgWriter.h"

namespace hxtest {

namespace {

// A window of two sashes: frame, sash and glass fills, a hatching, opening lines and arc, a handle, a text
// and dimensions on two sides and two levels.
SkoRecordBuilder TwoSashWindow(bool unicode) {
    SkoRecordBuilder b(unicode);
    const W_ColorValue black(0, 0, 0), frame(235, 235, 235), glass(190, 225, 245);
    b.Vermassung(0, 0, 1600, 1400);
    b.Fill(100, 4, black, frame)
        .Rect(0, 0, 1600, 1400)
        .Line(0, 0, 1600, 0)
        .Line(1600, 0, 1600, 1400)
        .Line(1600, 1400, 0, 1400);
    for (float left : {60.0f, 800.0f}) {
        b.Fill(140, 2, black, frame).Rect(left, 60, left + 740, 1340).Rect(left + 70, 130, left + 670, 1270);
        b.Fill(230, 1, black, glass).Rect(left + 70, 130, left + 670, 1270);
        b.HatchStart()
            .Line(left + 100, 1200, left + 400, 200)
            .Line(left + 300, 1200, left + 600, 200)
            .HatchEnd();
        b.Group(151, 0, black)
            .Line(left + 70, 130, left + 670, 700, 0x01)
            .Line(left + 670, 700, left + 70, 1270, 0x01);
    }
    b.Group(210, 0, black).Rect(760, 650, 790, 750).Circle(775, 700, 12);
    b.Group(200, 0, black).Arc(800, 700, 300, 120, 240, 0, 2).Triangle(10, 10, 40, 10, 25, 40);
    b.Group(300, 0, black).Text(650, 1380, "Pos. 1");
    b.Group(991, 0, black)
        .DimLine(0, 1400, 1600, 1400, 1, 0)
        .TextRecord(5, "1600")
        .DimLine(1600, 0, 1600, 1400, 1, 90)
        .TextRecord(5, "1400");
    b.Group(992, 0, black).DimLine(0, 1400, 800, 1400, 2, 0).TextRecord(5, "800");
    return b;
}

// The same window's part drawings and pictures as the Unicode module writes them: numbered frame, sash,
// glass and fittings groups, a picture fill with a photo and a metafile.
SkoRecordBuilder PartsAndPictures() {
    SkoRecordBuilder b(true);
    b.FillParts(100, 1, 1, 0, 0).Line(0, 0, 1600, 0);
    b.GroupParts(961, 0, 1, 0).DimLine(60, 0, 800, 0, 1, 0).TextRecord(5, "740");
    b.GroupParts(961, 0, 2, 0).DimLine(800, 0, 1540, 0, 1, 0).TextRecord(5, "740");
    b.GroupParts(101, 0, 0, 1).Line(130, 130, 730, 130).FillParts(231, 1, 0, 0, 2).Line(870, 130, 1470, 130);
    b.GroupParts(210, 0, 1, 0).Rect(760, 650, 790, 750);
    b.Fill(240, 1).Line(0, 0, 100, 0).Picture(20, 1).Picture(21, 2);
    return b;
}

W_Archive* PictureArchive(const std::vector<uint8_t>& picture) {
    auto* archive = new W_Archive(24);
    archive->SetPosition(24);
    archive->StoreBytes(picture.data(), picture.size());
    return archive;
}

std::string Records(const SkoRecordBuilder& records) {
    return std::string(reinterpret_cast<const char*>(records.Data()), static_cast<size_t>(records.Size()));
}

// A drawing's archive form and its SVG text.
bool DescribeDrawing(const W_Drawing& drawing, std::string& out, W_Error& error) {
    W_Archive archive;
    if (!drawing.StoreToArchive(error, archive)) return false;
    out += Bytes(&archive) + "\n" + W_SvgWriter::ToSvg(drawing) + "\n";
    return true;
}

// The 8-bit decoder into its own drawing, stored into an archive, then into a caller's drawing.
class Decode8Bit : public Road {
  public:
    explicit Decode8Bit(Environment&) : window_(TwoSashWindow(false)) {}
    bool Run(std::string& full, W_Error& error) override {
        W_SKO_To_Drawing_Decoder decoder{ISKODecoder::W_Options()};
        W_Archive stored;
        if (!decoder.Decode(window_.Data(), window_.Size(), stored, error, nullptr)) return false;
        full = Bytes(&stored) + "\n";
        W_Drawing drawing;
        if (!decoder.ReadDrawing(drawing, window_.Data(), window_.Size(), error, nullptr)) return false;
        return DescribeDrawing(drawing, full, error);
    }
    // The records the caller hands to the decoder.
    std::optional<std::string> CallerView() override { return Records(window_); }

  private:
    SkoRecordBuilder window_;
};

// The Unicode decoder with pictures and part drawings into a caller's drawing.
class DecodeUnicode : public Road {
  public:
    explicit DecodeUnicode(Environment&) : window_(TwoSashWindow(true)) {
        window_.Append(PartsAndPictures());
    }
    bool Prepare(W_Error&) override {
        pictures_.AddArchive(u"KJ|1|1", PictureArchive(TestJpegBytes()));
        pictures_.AddArchive(u"KJ|1|2", PictureArchive(TestEmfBytes()));
        return true;
    }
    bool Run(std::string& full, W_Error& error) override {
        W_SKO_To_Drawing_Decoder_Unicode decoder(ISKODecoder_Unicode::W_Options(), &pictures_, true);
        W_Drawing drawing;
        if (!decoder.ReadDrawing(drawing, window_.Data(), window_.Size(), error, nullptr)) return false;
        if (!DescribeDrawing(drawing, full, error)) return false;
        // The raw archive form, as it is and moved to the origin.
        for (bool normalize : {false, true}) {
            std::unique_ptr<W_Archive> raw =
                W_SKO_To_Drawing_Decoder_Unicode::GetArchiveFromDrawing(&drawing, normalize);
            if (!raw) return false;
            full += Bytes(raw.get()) + "\n";
        }
        struct Parts {
            const char* name;
            int count;
            W_Drawing* (W_SKO_To_Drawing_Decoder_Unicode::*get)(int);
        };
        const Parts parts[] = {
            {"glass", decoder.GetNumGlasDrawings(), &W_SKO_To_Drawing_Decoder_Unicode::GetGlasDrawing},
            {"frame", decoder.GetNumBlendrahmenDrawings(),
             &W_SKO_To_Drawing_Decoder_Unicode::GetBlendrahmenDrawing},
            {"sash", decoder.GetNumFluegelDrawings(), &W_SKO_To_Drawing_Decoder_Unicode::GetFluegelDrawing},
            {"fittings", decoder.GetNumBeschlagDrawings(),
             &W_SKO_To_Drawing_Decoder_Unicode::GetBeschlagDrawing},
        };
        for (const Parts& part : parts) {
            for (int n = 1; n <= part.count; ++n) {
                const W_Drawing* drawing = (decoder.*part.get)(n);
                full += std::string(part.name) + " " + std::to_string(n) + ":\n";
                if (drawing != nullptr && !DescribeDrawing(*drawing, full, error)) return false;
            }
        }
        return true;
    }

    // The records and the pictures the caller hands to the decoder.
    std::optional<std::string> CallerView() override {
        std::string view = Records(window_);
        for (const char16_t* name : {u"KJ|1|1", u"KJ|1|2"})
            view += "\n" + Bytes(pictures_.GetArchive(name));
        return view;
    }

  private:
    SkoRecordBuilder window_;
    W_ArchiveContainer pictures_;
};

// Writes an SKO file into the environment and answers its name.
W_FileName SkoFile(Environment& env, const char* name, const SkoRecordBuilder& records) {
    return W_FileName(
        Environment::Text(env.WriteFile(name, std::string(reinterpret_cast<const char*>(records.Data()),
                                                          static_cast<size_t>(records.Size())))));
}

// Both import filters opening ".sko" files.
class ImportFilters : public Road {
  public:
    explicit ImportFilters(Environment& env) : env_(env) {}
    bool Prepare(W_Error&) override {
        eightBit_ = SkoFile(env_, "window.sko", TwoSashWindow(false));
        unicode_ = SkoFile(env_, "window_u.sko", TwoSashWindow(true));
        return true;
    }
    bool Run(std::string& full, W_Error& error) override {
        W_Drawing drawing;
        if (!W_SKOImportFilter().ToDrawing(drawing, eightBit_, error, nullptr)) return false;
        if (!DescribeDrawing(drawing, full, error)) return false;
        if (!W_SKOImportFilter_Unicode().ToDrawing(drawing, unicode_, error, nullptr)) return false;
        return DescribeDrawing(drawing, full, error);
    }

  private:
    Environment& env_;
    W_FileName eightBit_, unicode_;
};

// The text dumps of an 8-bit file and of a Unicode buffer. They answer nothing: a failure shows at the
// active error handler, and the listings are the result.
class TextDump : public Road {
  public:
    explicit TextDump(Environment& env) : env_(env), unicode_(PartsAndPictures()) {}
    bool Prepare(W_Error&) override {
        input_ = SkoFile(env_, "window.sko", TwoSashWindow(false));
        return true;
    }
    bool Run(std::string& full, W_Error&) override {
        const auto listing = env_.Root() / "window.txt", listingU = env_.Root() / "window_u.txt";
        ISKODecoder::DoDump(input_, W_FileName(Environment::Text(listing)));
        ISKODecoder_Unicode::DoDump(unicode_.Data(), unicode_.Size(),
                                    W_FileName(Environment::Text(listingU)));
        if (env_.Handler().HasErrors()) return false;
        full = Environment::ReadFile(listing) + "\n" + Environment::ReadFile(listingU);
        return true;
    }

  private:
    Environment& env_;
    SkoRecordBuilder unicode_;
    W_FileName input_;
};

// The Unicode decoder into an archive of the drawing, and the same records into a file.
class DecodeUnicodeIntoArchive : public Road {
  public:
    explicit DecodeUnicodeIntoArchive(Environment& env) : env_(env), window_(TwoSashWindow(true)) {}
    bool Run(std::string& full, W_Error& error) override {
        W_SKO_To_Drawing_Decoder_Unicode decoder(ISKODecoder_Unicode::W_Options(), nullptr, true);
        W_Archive stored;
        if (!decoder.Decode(window_.Data(), window_.Size(), stored, error, nullptr)) return false;
        const auto file = env_.Root() / "window.drw";
        if (!decoder.Decode(window_.Data(), window_.Size(), W_FileName(Environment::Text(file)), error,
                            nullptr))
            return false;
        full = Bytes(&stored) + "\n" + Environment::ReadFile(file);
        return true;
    }
    // The records the caller hands to the decoder.
    std::optional<std::string> CallerView() override { return Records(window_); }

  private:
    Environment& env_;
    SkoRecordBuilder window_;
};

// A drawing read back from its archive form into a caller's drawing that held another one.
class DrawingFromArchive : public Road {
  public:
    explicit DrawingFromArchive(Environment&) {}
    bool Prepare(W_Error& error) override {
        W_Drawing window;
        W_SKO_To_Drawing_Decoder decoder{ISKODecoder::W_Options()};
        const SkoRecordBuilder records = TwoSashWindow(false);
        if (!decoder.ReadDrawing(window, records.Data(), records.Size(), error, nullptr) ||
            !window.StoreToArchive(error, archive_))
            return false;
        SkoRecordBuilder small(false);
        small.Vermassung(0, 0, 100, 100).Fill(100, 1).Rect(0, 0, 100, 100);
        return decoder.ReadDrawing(drawing_, small.Data(), small.Size(), error, nullptr);
    }
    bool Run(std::string& full, W_Error& error) override {
        archive_.Reset();
        if (!drawing_.LoadFromArchive(error, archive_)) return false;
        return DescribeDrawing(drawing_, full, error);
    }
    // The archive is only read; a failed load leaves the caller's drawing as it was.
    std::optional<std::string> CallerView() override {
        std::string view;
        W_Error error;
        if (!DescribeDrawing(drawing_, view, error)) return "<not described>";
        return Bytes(&archive_) + "\n" + view;
    }

  private:
    W_Archive archive_;
    W_Drawing drawing_;
};

}  // namespace

std::vector<Scenario> SkoScenarios() {
    return {
        {"SkoDecode8Bit", MakeRoad<Decode8Bit>()},
        {"SkoDecodeUnicodePicturesAndParts", MakeRoad<DecodeUnicode>()},
        {"SkoDecodeUnicodeIntoArchive", MakeRoad<DecodeUnicodeIntoArchive>(), true},
        {"DrawingLoadFromArchive", MakeRoad<DrawingFromArchive>()},
        Scenario("SkoImportFilters", MakeRoad<ImportFilters>(), true)
            .NothingToKeep("the filters empty the caller's drawing even when reading fails, and read files "
                           "that the file sweep checks"),
        Scenario("SkoTextDump", MakeRoad<TextDump>(), true)
            .NothingToKeep("the dumps read files and bytes of the road's own and write a listing the file "
                           "sweep checks")
            .NoFailurePoint("heap", "the listing and the records' bytes bypass the platform heap"),
    };
}

}  // namespace hxtest
