#include "wui/WDrawingArena.h"

#include <algorithm>
#include <cstdint>

#include "wrl/WMemory.h"
#include "wrl/WObject.h"

// The head of every block: blocks are byte blocks of the runtime (large ones on huge pages, and kept for the
// next ones of their size when freed), chained newest first.
struct W_DrawingArena::Block {
    Block* previous;
    W_ByteBlockFree free;
};

W_DrawingArena::Owner W_DrawingArena::Create() noexcept {
    void* place = W_Heap::Allocate(sizeof(W_DrawingArena));
    return Owner(place ? new (place) W_DrawingArena() : nullptr);
}

W_DrawingArena::~W_DrawingArena() {
    while (head_) {
        Block* previous = head_->previous;
        W_ByteBlockFree free = head_->free;
        free(reinterpret_cast<uint8_t*>(head_));
        head_ = previous;
    }
}

void W_DrawingArena::Destroy() noexcept {
    this->~W_DrawingArena();
    W_Heap::Free(this);
}

void* W_DrawingArena::do_allocate(size_t bytes, size_t alignment) {
    if (bytes == 0) bytes = 1;
    const auto at = reinterpret_cast<uintptr_t>(next_);
    const uintptr_t aligned = (at + (alignment - 1)) & ~static_cast<uintptr_t>(alignment - 1);
    if (next_ && aligned <= reinterpret_cast<uintptr_t>(end_) &&
        bytes <= static_cast<size_t>(reinterpret_cast<uintptr_t>(end_) - aligned)) {
        next_ = reinterpret_cast<std::byte*>(aligned + bytes);
        TakeRef();
        return reinterpret_cast<void*>(aligned);
    }
    return AllocateFromNewBlock(bytes, alignment);
}

void* W_DrawingArena::AllocateFromNewBlock(size_t bytes, size_t alignment) {
    const size_t head = (sizeof(Block) + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
    const size_t padding = alignment > alignof(std::max_align_t) ? alignment : 0;
    if (bytes > static_cast<size_t>(-1) - head - padding) throw std::bad_alloc();
    const size_t needed = head + padding + bytes;
    // A request larger than a quarter of the next shared block gets a block of its own size.
    const bool own = needed > nextBlockSize_ / 4 && needed > kFirstBlock;
    const size_t size = own ? needed : std::max(nextBlockSize_, needed);
    W_ByteBlock storage = W_AllocateByteBlock(size);
    if (!storage) throw std::bad_alloc();
    const W_ByteBlockFree free = storage.get_deleter();
    void* memory = storage.release();
    auto* block = static_cast<Block*>(memory);
    block->free = free;
    ++blocks_;
    reserved_ += size;
    std::byte* start = static_cast<std::byte*>(memory) + head;
    const auto at = reinterpret_cast<uintptr_t>(start);
    const uintptr_t aligned = (at + (alignment - 1)) & ~static_cast<uintptr_t>(alignment - 1);
    if (own && head_) {
        // A block of its own goes behind the newest one, which keeps its free space for later requests.
        block->previous = head_->previous;
        head_->previous = block;
    } else {
        block->previous = head_;
        head_ = block;
        next_ = reinterpret_cast<std::byte*>(aligned + bytes);
        end_ = static_cast<std::byte*>(memory) + size;
        if (!own) nextBlockSize_ = NextBlockSize(nextBlockSize_);
    }
    TakeRef();
    return reinterpret_cast<void*>(aligned);
}
