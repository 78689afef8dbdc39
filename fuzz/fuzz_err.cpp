// Feeds arbitrary bytes as an ERR file to both variants of the ERR reader.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "agents/W6erErrErrorDatenAufbereiter.h"

namespace {

const std::string& ScratchFile() {
    static const std::string path = [] {
        const char* dir = std::getenv("TMPDIR");
        return std::string(dir && *dir ? dir : "/tmp") + "/fuzz_err_" + std::to_string(::getpid()) + ".err_U";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static W_RecordingErrorHandler handler(16);
    static IErrorHandler* previous = WSetActiveErrorHandler(&handler);
    (void)previous;
    handler.Clear();

    std::FILE* file = std::fopen(ScratchFile().c_str(), "wb");
    if (!file) return 0;
    if (size > 0) std::fwrite(data, 1, size, file);
    std::fclose(file);

    W_FileName name{W_LStringW(ScratchFile())};
    W_6erErrErrorDatenAufbereiter reader;
    W_Error lines;
    reader.GetAufbereiteteDaten(name, lines);
    W_ErrorLog log;
    reader.GetAufbereiteteDaten(name, log);
    if (lines.GetCount() > log.GetCount()) __builtin_trap();  // every error line is also in the log
    return 0;
}
