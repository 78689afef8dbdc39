// Feeds arbitrary bytes to the SKO text dumps of both variants (written to the null device).
#include <cstdint>

#include "sko/WSKODecoder.h"
#include "sko/WSKODecoderUnicode.h"
#include "wrl/WFile.h"

namespace {
class SilentHandler : public IErrorHandler {
  public:
    void ReportError(const W_Error&) override {}
    void ReportNotice(const W_LStringW&) override {}
    void ReportText(const W_LStringW&) override {}
    bool HasErrors() const override { return false; }
    bool TakeOverErrors(W_Error&) override { return false; }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SilentHandler handler;
    WSetActiveErrorHandler(&handler);
    static const W_FileName sink(W_LStringW(u"/dev/null"));
    ISKODecoder::DoDump(data, static_cast<int>(size), sink);
    ISKODecoder_Unicode::DoDump(data, static_cast<int>(size), sink);
    return 0;
}
