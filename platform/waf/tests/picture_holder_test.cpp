/*
 * Checks that a picture holder writes its named archive into an exchange class as an independent
 * copy, reads it back, and treats an empty holder as valid to write but not to read.
 */
#include <gtest/gtest.h>

#include "waf/WPictureHolder.h"

TEST(PictureHolder, WritesACopyOfTheNamedPictureAndReadsItBack) {
    W_RefBasis_SC<W_Archive> drawing(new W_Archive);
    drawing->StoreInt32(42);
    W_PictureHolder holder;
    holder.SetPicture("technik", drawing);
    W_ExchangeItemClass picture("picture");
    ASSERT_TRUE(holder.ToExchangeItem(&picture, nullptr));
    drawing->StoreInt32(7);  // later changes of the source do not reach the written copy

    W_PictureHolder back;
    ASSERT_TRUE(back.FromExchangeItem(&picture, nullptr));
    EXPECT_EQ(back.GetName(), W_LStringW("technik"));
    // Four bytes are the single int32 stored before writing; a shared archive would have grown to
    // eight.
    EXPECT_EQ(back.GetArchive()->Bufsize(), 4u);
}

TEST(PictureHolder, EmptyHolderWritesNothingButSucceeds) {
    W_PictureHolder holder;
    W_ExchangeItemClass picture("picture");
    EXPECT_TRUE(holder.ToExchangeItem(&picture, nullptr));
    EXPECT_EQ(picture.GetCount(), 0);
    EXPECT_FALSE(holder.ToExchangeItem(nullptr, nullptr));
    W_PictureHolder back;
    EXPECT_FALSE(back.FromExchangeItem(&picture, nullptr));
}
