/*
 * Allocates raw byte blocks that release themselves. Memory from malloc and aligned_alloc both
 * goes back through std::free, so one deleter serves both paths.
 */
#include "wrl/WMemory.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

namespace {
constexpr size_t kHugePage = size_t{2} << 20;
}

void W_ByteBlockFree::operator()(uint8_t* block) const noexcept {
    std::free(block);
}

W_ByteBlock W_AllocateByteBlock(size_t size) {
    void* block = nullptr;
    if (size >= kHugePage) {
        size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
        // Rounding up a size near the top of size_t wraps to a small number.
        if (rounded < size) throw std::bad_alloc();
        block = std::aligned_alloc(kHugePage, rounded);
        if (block) ::madvise(block, rounded, MADV_HUGEPAGE);  // advice only: a refusal changes nothing
    } else {
        // malloc(0) may return null, which would pass for a lack of memory.
        block = std::malloc(size > 0 ? size : 1);
    }
    if (!block) throw std::bad_alloc();
    return W_ByteBlock(static_cast<uint8_t*>(block));
}
