#include <gtest/gtest.h>

#include "callparams/WV6ErfassungsParams.h"
#include "testing/ItemBuilder.h"
#include "testing/SettingsFixture.h"

using hxtest::CountMissing;
using hxtest::ItemBuilder;

namespace {

class AnswerReaderTest : public hxtest::PlatformTest {
  protected:
    W_V6ErfassungsParamsBase reader;
};

}  // namespace

TEST_F(AnswerReaderTest, DoublesFromNumbersAndTexts) {
    ItemBuilder item;
    item.Dbl("d", 1.5).Str("t", u"2.25").Str("bad", u"abc").Int("i", 3);
    W_Error error;
    double value = 0;
    EXPECT_TRUE(reader.GetItem(item.Get(), u"d", value, error));
    EXPECT_EQ(value, 1.5);
    EXPECT_TRUE(reader.GetItem(item.Get(), u"t", value, error));
    EXPECT_EQ(value, 2.25);
    EXPECT_TRUE(error.IsEmpty());
    EXPECT_FALSE(reader.GetItem(item.Get(), u"bad", value, error));
    EXPECT_FALSE(error.Contains(u"invalid datatype"));
    EXPECT_FALSE(reader.GetItem(item.Get(), u"i", value, error));
    EXPECT_TRUE(error.Contains(u"invalid datatype"));
    EXPECT_FALSE(reader.GetItem(item.Get(), u"absent", value, error));
    EXPECT_EQ(CountMissing(error, u"absent"), 1);
    EXPECT_EQ(value, 2.25);
    EXPECT_TRUE(env.Handler().Errors().empty());
}

TEST_F(AnswerReaderTest, ChildrenMustHaveTheWantedKind) {
    ItemBuilder item;
    item.Class(ItemBuilder("c")).Sequence("s");
    item.Int("v", 1);
    W_Error error;
    const W_ExchangeItemClass* cls = nullptr;
    const W_ExchangeItemSequence* seq = nullptr;
    EXPECT_TRUE(reader.GetItem(item.Get(), u"c", cls, error));
    EXPECT_NE(cls, nullptr);
    EXPECT_FALSE(reader.GetItem(item.Get(), u"s", cls, error));
    EXPECT_EQ(cls, nullptr);
    EXPECT_TRUE(reader.GetItem(item.Get(), u"s", seq, error));
    EXPECT_FALSE(reader.GetItem(item.Get(), u"v", seq, error));
    EXPECT_EQ(seq, nullptr);
    EXPECT_EQ(CountMissing(error, u"s"), 1);
    EXPECT_EQ(CountMissing(error, u"v"), 1);
    EXPECT_TRUE(reader.ItemExists(item.Get(), u"v"));
    EXPECT_FALSE(reader.ItemExists(item.Get(), u"w"));
}

TEST_F(AnswerReaderTest, TextsAreTakenWhateverTheirType) {
    ItemBuilder item;
    item.Int("n", 42).Str("s", u"abc").Null("null", X_TYPE_STRING);
    W_Error error;
    W_LStringW text;
    EXPECT_TRUE(reader.GetItem(item.Get(), u"n", text, error, true, W_LStringW()));
    EXPECT_EQ(text, W_LStringW(u"42"));
    EXPECT_TRUE(reader.GetItem(item.Get(), u"null", text, error, false, u"dflt"));
    EXPECT_EQ(text, W_LStringW(u"dflt"));
    EXPECT_FALSE(reader.GetItem(item.Get(), u"null", text, error, true, u"dflt"));
    EXPECT_EQ(CountMissing(error, u"null"), 1);
}
