// Reading a whole open file into a new archive, for the files the capture module leaves behind.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <new>

#include "wrl/WArchive.h"
#include "wrl/WFile.h"

// The whole content of the open file as an archive of the file's size; null when the file is larger than an
// archive may hold (2 GiB), memory runs out (then `noMemory`, when given, is set) or the read fails or comes
// short (then the platform's entries go to `readError`, when given).
inline std::unique_ptr<W_Archive> W_ReadWholeFile(W_BinaryFile& file, bool* noMemory = nullptr,
                                                  W_Error* readError = nullptr) {
    if (noMemory) *noMemory = false;
    const int64_t size = file.GetSize();
    if (size < 0 || size > std::numeric_limits<int32_t>::max()) return nullptr;
    std::unique_ptr<W_Archive> archive;
    try {
        archive.reset(new W_Archive(static_cast<size_t>(size)));
    } catch (const std::bad_alloc&) {
    }
    if (!archive) {
        if (noMemory) *noMemory = true;
        return nullptr;
    }
    if (file.ReadDataExact(archive->pBuffer(), archive->Bufsize(), readError ? *readError : NoError()) !=
        W_SUCCESS)
        return nullptr;
    return archive;
}
