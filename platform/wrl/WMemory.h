// Blocks of raw bytes for whole-file images and the entries made from them. Large blocks are backed by huge
// pages where the system offers them, which makes filling a fresh block several times cheaper than page by
// page; the last few blocks freed from 64 KiB on are kept for the next ones of their size: a document read
// again and again then fills memory it touched before (often still in the caches) instead of fresh pages,
// which the system must clear first. Every block is an allocation of the runtime heap's count and failure
// hook (W_Heap::Admit).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

struct W_ByteBlockFree {
    size_t capacity = 0;  // of a large block; 0 for a small one
    void operator()(uint8_t* block) const noexcept;
};
using W_ByteBlock = std::unique_ptr<uint8_t[], W_ByteBlockFree>;

// `size` uninitialised bytes (at least one byte is allocated); an empty block when the memory cannot be had
// or the heap's failure hook fails it.
W_ByteBlock W_AllocateByteBlock(size_t size) noexcept;

// Blocks from this size on are kept for reuse when freed and start on a cache line; from the larger one on
// they are backed by huge pages.
constexpr size_t kW_KeptByteBlock = size_t{64} << 10;
constexpr size_t kW_LargeByteBlock = size_t{2} << 20;

// Requests of the runtime heap up to this size are served from its caches of chunks freed before; a larger
// one first merges the small chunks freed since (the C library does so from 1 KiB on), which costs a few
// thousand instructions after many small frees. Blocks that start small (runs, arenas) stay below it.
constexpr size_t kW_SmallHeapRequest = 1000;

// Gives back an array of `size` bytes that W_BlockAllocator took, knowing only its size: from
// kW_LargeByteBlock on a byte block, below it an allocation of ::operator new.
void W_FreeByteBlock(void* block, size_t size) noexcept;

// An allocator for arrays that may grow large (the element arrays of lists): small arrays from the ordinary
// heap, large ones as byte blocks, so that a large list made again and again does not fill fresh pages each
// time. Throws std::bad_alloc when the memory cannot be had (a large array also when the runtime heap's
// failure hook fails it).
template <class T>
struct W_BlockAllocator {
    using value_type = T;
    W_BlockAllocator() = default;
    template <class U>
    W_BlockAllocator(const W_BlockAllocator<U>&) noexcept {}
    T* allocate(size_t count) {
        if (count > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
        const size_t size = count * sizeof(T);
        if (size < kW_LargeByteBlock) return static_cast<T*>(::operator new(size));
        W_ByteBlock block = W_AllocateByteBlock(size);
        if (!block) throw std::bad_alloc();
        return reinterpret_cast<T*>(block.release());
    }
    void deallocate(T* array, size_t count) noexcept { W_FreeByteBlock(array, count * sizeof(T)); }
    template <class U>
    bool operator==(const W_BlockAllocator<U>&) const noexcept {
        return true;
    }
};
