// Feeds arbitrary bytes to the Unicode SKO drawing builder with a picture container. The first byte picks
// measure system, dimensioning style and the split flag; the rest is the buffer. The drawing and every part
// drawing must survive the archive round trip unchanged.
#include <cstdint>
#include <cstdlib>

#include "sko/WSKOToDrawingDecoderUnicode.h"
#include "wrl/WError.h"

namespace {
class SilentHandler : public IErrorHandler {
  public:
    void ReportError(const W_Error&) override {}
    void ReportNotice(const W_Error&) override {}
    void ReportText(const W_LStringW&) override {}
    bool HasErrors() const override { return false; }
    bool TakeOverErrors(W_Error&) override { return false; }
};

W_Archive* Picture(std::vector<uint8_t> bytes) {
    auto* archive = new W_Archive(24);
    archive->SetPosition(24);
    archive->StoreBytes(bytes.data(), bytes.size());
    return archive;
}

const W_ArchiveContainer& Pictures() {
    static W_ArchiveContainer* pictures = [] {
        auto* c = new W_ArchiveContainer();
        c->AddArchive(u"KJ|1|1", Picture({0xFF, 0xD8, 0xFF, 0xE0, 1}));
        std::vector<uint8_t> emf(88, 0);
        W_LE::PutU32(emf.data(), 1);
        W_LE::PutU32(emf.data() + 4, 88);
        W_LE::PutU32(emf.data() + 40, 0x464D4520u);
        W_LE::PutU32(emf.data() + 48, 88);
        c->AddArchive(u"KJ|1|2", Picture(emf));
        c->AddArchive(u"KJ|1|3", new W_Archive(24));
        return c;
    }();
    return *pictures;
}

void RoundTrip(const W_Drawing& drawing) {
    W_Archive first;
    drawing.StoreToArchiveRaw(NoError(), first);
    first.Reset();
    W_Drawing loaded;
    if (!loaded.LoadFromArchiveRaw(NoError(), loaded.GetFileType(), first)) std::abort();
    W_Archive second;
    loaded.StoreToArchiveRaw(NoError(), second);
    if (!(first == second)) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static W_RecordingErrorHandler handler(0);  // keeps nothing
    WSetActiveErrorHandler(&handler);
    if (size < 1) return 0;
    using Options = ISKODecoder_Unicode::W_Options;
    Options options(static_cast<Options::AT_TargetMeasureSystem>(data[0] % 3),
                    static_cast<Options::AT_VermassungStyle>((data[0] >> 2) % 5));
    W_SKO_To_Drawing_Decoder_Unicode decoder(options, &Pictures(), (data[0] & 0x80) != 0);
    {
        W_Drawing drawing;
        decoder.ReadDrawing(drawing, data + 1, static_cast<int>(size - 1), NoError(), nullptr);
        RoundTrip(drawing);
        W_SKO_To_Drawing_Decoder_Unicode::GetArchiveFromDrawing(&drawing, true);
    }
    // The part drawings outlive the main drawing.
    for (const W_DrawingList* list : {decoder.GetGlasDrawings(), decoder.GetBlendrahmenDrawings(),
                                      decoder.GetFluegelDrawings(), decoder.GetBeschlagDrawings()}) {
        if (!list) continue;
        for (const auto& part : *list)
            RoundTrip(*part);
    }
    return 0;
}
