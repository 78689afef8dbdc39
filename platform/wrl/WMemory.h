// Blocks of raw bytes for whole-file images. Large blocks are backed by huge pages where the system
// offers them, which makes filling a fresh block several times cheaper than page by page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

struct W_ByteBlockFree {
    void operator()(uint8_t* block) const noexcept;
};
using W_ByteBlock = std::unique_ptr<uint8_t[], W_ByteBlockFree>;

// `size` uninitialised bytes (at least one byte is allocated). Throws std::bad_alloc when the memory cannot
// be had.
W_ByteBlock W_AllocateByteBlock(size_t size);
