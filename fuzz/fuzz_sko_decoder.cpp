// Feeds arbitrary bytes to the 8-bit SKO drawing builder. The first byte picks measure system and
// dimensioning style; the rest is the buffer. A decoded drawing must survive its archive round trip
// unchanged and render as SVG.
#include <cstdint>
#include <cstdlib>

#include "sko/WSKOToDrawingDecoder.h"
#include "wrl/WError.h"
#include "wui/WSvgWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static W_RecordingErrorHandler handler(0);  // keeps nothing
    WSetActiveErrorHandler(&handler);
    if (size < 1) return 0;
    const int system = data[0] % 3;
    const int style = (data[0] >> 2) % 5;
    W_SKO_To_Drawing_Decoder decoder(
        ISKODecoder::W_Options(static_cast<ISKODecoder::W_Options::AT_TargetMeasureSystem>(system),
                               static_cast<ISKODecoder::W_Options::AT_VermassungStyle>(style)));
    W_Drawing drawing;
    W_Error error;
    decoder.ReadDrawing(drawing, data + 1, static_cast<int>(size - 1), error, nullptr);

    W_Archive first;
    drawing.StoreToArchive(error, first);
    first.Reset();
    W_Drawing loaded;
    if (!loaded.LoadFromArchive(error, first)) std::abort();
    W_Archive second;
    loaded.StoreToArchive(error, second);
    if (!(first == second)) std::abort();
    W_SvgWriter::ToSvg(drawing);
    return 0;
}
