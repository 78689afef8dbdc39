#include <gtest/gtest.h>

#include <cstring>

#include "wrl/WMemory.h"
#include "wrl/WObject.h"

TEST(ByteBlock, EverySizeGivesWritableBytes) {
    // Zero must still give a non-null pointer; the larger sizes lie just below, at and above 2
    // MiB.
    for (size_t size :
         {size_t{0}, size_t{1}, size_t{4096}, (size_t{2} << 20) - 1, size_t{2} << 20, size_t{5} << 20}) {
        W_ByteBlock block = W_AllocateByteBlock(size);
        ASSERT_NE(block.get(), nullptr) << size;
        std::memset(block.get(), 0x5a, size);
        if (size > 0) {
            EXPECT_EQ(block[size - 1], 0x5a);
        }
    }
}

TEST(ByteBlock, SharesLikeAnyArray) {
    std::shared_ptr<uint8_t[]> shared(W_AllocateByteBlock(3u << 20));
    shared[0] = 7;
    std::shared_ptr<const uint8_t[]> reader = shared;
    EXPECT_EQ(reader[0], 7);
}

// Byte blocks are allocations of the runtime heap's hook: a failed one is an empty block, small or large,
// and the next one succeeds again.
TEST(ByteBlock, TheHeapsFailureHookFailsBlocks) {
    for (size_t size : {size_t{16}, size_t{3} << 20}) {
        const long before = W_Heap::AllocationCount();
        W_Heap::FailNextAllocations(1);
        W_ByteBlock failed = W_AllocateByteBlock(size);
        EXPECT_EQ(W_Heap::FailuresPending(), 0) << size;
        W_Heap::FailNextAllocations(0);
        EXPECT_EQ(failed.get(), nullptr) << size;
        W_ByteBlock block = W_AllocateByteBlock(size);
        EXPECT_NE(block.get(), nullptr) << size;
        EXPECT_EQ(W_Heap::AllocationCount() - before, 2) << size;
    }
}

// A freed large block serves the next request that fits it without wasting half of it; others get their own.
TEST(ByteBlock, FreedLargeBlocksServeTheNextOfTheirSize) {
    W_ByteBlock first = W_AllocateByteBlock(size_t{11} << 20);  // 12 MiB of huge pages
    uint8_t* const kept = first.get();
    ASSERT_NE(kept, nullptr);
    first.reset();
    W_ByteBlock smaller = W_AllocateByteBlock(size_t{3} << 20);  // would waste more than half
    W_ByteBlock larger = W_AllocateByteBlock(size_t{13} << 20);
    EXPECT_NE(smaller.get(), kept);
    EXPECT_NE(larger.get(), kept);
    W_ByteBlock again = W_AllocateByteBlock(size_t{9} << 20);
    EXPECT_EQ(again.get(), kept);
    std::memset(again.get(), 1, size_t{9} << 20);
    W_ByteBlock fresh = W_AllocateByteBlock(size_t{9} << 20);  // the kept one is in use
    EXPECT_NE(fresh.get(), kept);
}

// Middle-sized blocks (from 64 KiB) are kept as large ones are; smaller ones are not.
TEST(ByteBlock, FreedMiddleSizedBlocksServeTheNextOfTheirSize) {
    W_ByteBlock first = W_AllocateByteBlock(size_t{100} << 10);  // 128 KiB
    uint8_t* const kept = first.get();
    first.reset();
    W_ByteBlock again = W_AllocateByteBlock(size_t{90} << 10);
    EXPECT_EQ(again.get(), kept);
    EXPECT_EQ(again.get_deleter().capacity, size_t{128} << 10);
    W_ByteBlock small = W_AllocateByteBlock(size_t{40} << 10);
    EXPECT_EQ(small.get_deleter().capacity, 0u);  // the C library's own
}
