// Feeds arbitrary bytes to the SKO text dumps of both variants (written to the null device).
#include <cstdint>

#include "sko/WSKODecoder.h"
#include "sko/WSKODecoderUnicode.h"
#include "wrl/WError.h"
#include "wrl/WFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static W_RecordingErrorHandler handler(0);  // keeps nothing
    WSetActiveErrorHandler(&handler);
    static const W_FileName sink(W_LStringW(u"/dev/null"));
    ISKODecoder::DoDump(data, static_cast<int>(size), sink);
    ISKODecoder_Unicode::DoDump(data, static_cast<int>(size), sink);
    return 0;
}
