// Blocks of raw bytes for whole-file images and the entries made from them. Large blocks are backed by huge
// pages where the system offers them, which makes filling a fresh block several times cheaper than page by
// page, and the last few large blocks freed are kept for the next ones of their size: a document read again
// and again then fills memory it touched before instead of fresh pages, which the system must clear first.
// Every block is an allocation of the runtime heap's count and failure hook (W_Heap::Admit).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

struct W_ByteBlockFree {
    size_t capacity = 0;  // of a large block; 0 for a small one
    void operator()(uint8_t* block) const noexcept;
};
using W_ByteBlock = std::unique_ptr<uint8_t[], W_ByteBlockFree>;

// `size` uninitialised bytes (at least one byte is allocated); an empty block when the memory cannot be had
// or the heap's failure hook fails it.
W_ByteBlock W_AllocateByteBlock(size_t size) noexcept;
