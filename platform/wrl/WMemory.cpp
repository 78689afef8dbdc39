#include "wrl/WMemory.h"

#include <sys/mman.h>

#include <cstdlib>
#include <mutex>

#include "wrl/WObject.h"

namespace {

constexpr size_t kHugePage = kW_LargeByteBlock;
constexpr size_t kCacheLine = 64;
// Blocks from this size on are kept for reuse when freed; smaller ones go back to the C library at once.
constexpr size_t kKeptFrom = kW_KeptByteBlock;
// What is kept of freed large blocks: a few, and no more than this many bytes in all.
constexpr size_t kKeptBlocks = 16;
constexpr size_t kKeptBytes = size_t{160} << 20;

struct Kept {
    uint8_t* block = nullptr;
    size_t capacity = 0;
};

// Freed large blocks, newest last. Blocks may be freed on any thread.
class KeptBlocks {
  public:
    // A kept block of at least `capacity` bytes and not more than twice that, or null: the smallest, and of
    // those the one freed last, whose memory is the likeliest to be in the caches still.
    uint8_t* Take(size_t capacity, size_t& taken) {
        std::lock_guard<std::mutex> lock(mutex_);
        size_t best = kKeptBlocks;
        for (size_t i = count_; i-- > 0;)
            if (kept_[i].capacity >= capacity && kept_[i].capacity / 2 <= capacity &&
                (best == kKeptBlocks || kept_[i].capacity < kept_[best].capacity))
                best = i;
        if (best == kKeptBlocks) return nullptr;
        uint8_t* block = kept_[best].block;
        taken = kept_[best].capacity;
        bytes_ -= taken;
        for (size_t i = best + 1; i < count_; ++i)
            kept_[i - 1] = kept_[i];
        --count_;
        return block;
    }
    // Keeps the block, or gives it (or the oldest kept ones, to make room) back to the system.
    void Give(uint8_t* block, size_t capacity) noexcept {
        if (capacity > kKeptBytes) {
            std::free(block);
            return;
        }
        Kept evicted[kKeptBlocks];
        size_t evictedCount = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            while (count_ > 0 && (count_ == kKeptBlocks || bytes_ + capacity > kKeptBytes)) {
                evicted[evictedCount++] = kept_[0];
                bytes_ -= kept_[0].capacity;
                for (size_t i = 1; i < count_; ++i)
                    kept_[i - 1] = kept_[i];
                --count_;
            }
            kept_[count_++] = Kept{block, capacity};
            bytes_ += capacity;
        }
        for (size_t i = 0; i < evictedCount; ++i)
            std::free(evicted[i].block);
    }

  private:
    std::mutex mutex_;
    Kept kept_[kKeptBlocks];
    size_t count_ = 0;
    size_t bytes_ = 0;
};

// Never destroyed: blocks may be freed by the destructors of other static objects.
KeptBlocks& TheKeptBlocks() {
    static KeptBlocks* kept = new KeptBlocks;
    return *kept;
}

}  // namespace

void W_ByteBlockFree::operator()(uint8_t* block) const noexcept {
    if (capacity > 0)
        TheKeptBlocks().Give(block, capacity);
    else
        std::free(block);
}

W_ByteBlock W_AllocateByteBlock(size_t size) noexcept {
    if (!W_Heap::Admit()) return W_ByteBlock();
    if (size < kKeptFrom) return W_ByteBlock(static_cast<uint8_t*>(std::malloc(size > 0 ? size : 1)));
    // Kept sizes are whole units: huge pages for a large block, 64 KiB for a middle-sized one.
    const bool large = size >= kHugePage;
    const size_t unit = large ? kHugePage : kKeptFrom;
    const size_t units = size / unit + (size % unit != 0 ? 1 : 0);
    if (units > SIZE_MAX / unit) return W_ByteBlock();
    const size_t rounded = units * unit;
    size_t capacity = 0;
    if (uint8_t* kept = TheKeptBlocks().Take(rounded, capacity))
        return W_ByteBlock(kept, W_ByteBlockFree{capacity});
    // Kept blocks start on a cache line: the system copies a file's bytes into them (read) markedly faster
    // there than a few bytes off one, as the file's own pages start on one.
    void* block = std::aligned_alloc(large ? kHugePage : kCacheLine, rounded);
    if (!block) return W_ByteBlock();
    if (large) ::madvise(block, rounded, MADV_HUGEPAGE);  // advice only: a refusal changes nothing
    return W_ByteBlock(static_cast<uint8_t*>(block), W_ByteBlockFree{rounded});
}

void W_FreeByteBlock(void* block, size_t size) noexcept {
    if (size < kHugePage) {
        ::operator delete(block);
        return;
    }
    // The capacity W_AllocateByteBlock gave a block of that size; one taken from the kept ones may be larger,
    // which only keeps it as a smaller one.
    W_ByteBlockFree{(size + kHugePage - 1) / kHugePage * kHugePage}(static_cast<uint8_t*>(block));
}
