/*
 * Checks that byte blocks of several sizes are non-null and writable to their last byte, and that
 * a block can move into shared ownership.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "wrl/WMemory.h"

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
