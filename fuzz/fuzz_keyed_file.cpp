// The keyed record file reader. Whatever the file's bytes, opening either fails with a description or gives
// a file whose every get-equal read stays inside its records and answers a record holding the key read.
// Run it under a memory limit (-rss_limit_mb=512, as the fuzz build's test does): the seed
// one_byte_records_24_keys, 1 MiB of one-byte records with 24 one-byte keys, exceeds it with a reader that
// takes more than a few bytes per record and key.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "wdi/WBtrieve.h"

namespace {

const std::string& ScratchFile() {
    static const std::string path = [] {
        char folder[] = "/tmp/hxfuzz-keyed-XXXXXX";
        if (!mkdtemp(folder)) std::abort();
        return std::string(folder) + "/table.dat_u";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* out = std::fopen(ScratchFile().c_str(), "wb");
    if (!out) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, out) != size) std::abort();
    std::fclose(out);

    W_BtrieveSimpleFile file(true, false);
    W_Error error;
    W_BtrieveStatus status = file.Open(W_FileName(W_LStringW(ScratchFile())), 0, error);
    if (status != W_BTR_OK) {
        if (file.IsOpen() || !error.HasErrors()) std::abort();
        return 0;
    }
    // Keys taken from the input at a few places: found records must carry them.
    std::vector<uint8_t> record(file.GetRecordLength() + 8, 0);
    for (int k = 0; k < file.GetKeyCount(); ++k) {
        W_BtrieveKeySpec spec = file.GetKeySpec(k);
        for (size_t start = 0; start + spec.length <= size && start < 64 * size_t{spec.length};
             start += spec.length) {
            W_BtrieveIndex index(k, static_cast<int>(spec.length));
            std::memcpy(index.GetKeyBuffer(), data + start, spec.length);
            uint32_t length = static_cast<uint32_t>(record.size());
            W_BtrieveStatus read = file.GetEqual(index, record.data(), length);
            if (read == W_BTR_KEY_NOT_FOUND) continue;
            if (read != W_BTR_OK || length != file.GetRecordLength()) std::abort();
            if (std::memcmp(record.data() + spec.offset, data + start, spec.length) != 0) std::abort();
        }
    }
    if (file.Close() != W_BTR_OK) std::abort();
    return 0;
}
