/*
 * Checks how typed values are read out of an exchange item and how the answer part copies the
 * objects it owns. The reader tests build an item with ItemBuilder and call the GetItem overload
 * picked by the type of the output argument. One W_Error gathers the complaints of several calls
 * in a test, so the order of the reads matters to the checks on it. The answer part test compares
 * a default object, a copy and an assigned object.
 */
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
    // "abc" fails for its content, not for its type. This check has to come before the read of
    // "i", because that read adds "invalid datatype" to the same error object.
    EXPECT_FALSE(error.Contains(u"invalid datatype"));
    EXPECT_FALSE(reader.GetItem(item.Get(), u"i", value, error));
    EXPECT_TRUE(error.Contains(u"invalid datatype"));
    EXPECT_FALSE(reader.GetItem(item.Get(), u"absent", value, error));
    EXPECT_EQ(CountMissing(error, u"absent"), 1);
    // The failed reads leave the output alone: value still holds the 2.25 read from "t".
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
    // cls still points to "c" here, so the null check below shows that a failed read clears the
    // pointer instead of leaving the old child in it.
    EXPECT_FALSE(reader.GetItem(item.Get(), u"s", cls, error));
    EXPECT_EQ(cls, nullptr);
    EXPECT_TRUE(reader.GetItem(item.Get(), u"s", seq, error));
    EXPECT_FALSE(reader.GetItem(item.Get(), u"v", seq, error));
    EXPECT_EQ(seq, nullptr);
    // A child of the wrong kind is reported like a missing one, although ItemExists finds "v".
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
    // The bool decides what a null value means: with false the default is delivered and the read
    // succeeds, with true the read fails and the key is reported as missing.
    EXPECT_TRUE(reader.GetItem(item.Get(), u"null", text, error, false, u"dflt"));
    EXPECT_EQ(text, W_LStringW(u"dflt"));
    EXPECT_FALSE(reader.GetItem(item.Get(), u"null", text, error, true, u"dflt"));
    EXPECT_EQ(CountMissing(error, u"null"), 1);
}

namespace {

// Gives the test the answer part's owned objects to fill.
struct FilledAnswer : W_V6ErfassungsParamsFrom {
    FilledAnswer() {
        panzerAchs_.reset(new W_PanzerAchsmassListe());
        panzerAchs_->AddTail(new W_Achsmass(1000.0, 200.0));
        tecInfos_.reset(new W_TecInfoListe());
        tecInfos_->AddTail(new W_TecInfo{u"1", u"rect", u"Fenster"});
        uwWert_.reset(new W_UWWertInfo(1.3, 2.5));
        fremdAnbaute_.reset(new W_ExchangeItemClass(u"fremdanbauten_erfassungsdaten"));
        gdChanges_.reset(new W_Archive("kgo", 3));
    }
};

}  // namespace

TEST(AnswerPartTest, InitialValuesAndDeepCopies) {
    W_V6ErfassungsParams fresh;
    EXPECT_TRUE(fresh.GetIsRollladenfaehig());
    EXPECT_TRUE(fresh.GetIsJalousiefaehig());
    EXPECT_TRUE(fresh.GetIsFliegengitterfaehig());
    EXPECT_EQ(fresh.GetKonstruktionsStatus(), 0);
    EXPECT_EQ(fresh.GetPanzerAchsmasse(), nullptr);
    EXPECT_TRUE(fresh.GetVisible());

    // Lives on the heap so that the source can be destroyed before the copy is read.
    auto answer = std::make_unique<FilledAnswer>();
    // Copies the base part of FilledAnswer, which loses nothing because the derived struct adds no
    // fields.
    W_V6ErfassungsParamsFrom copy(*answer);
    EXPECT_NE(copy.GetPanzerAchsmasse(), answer->GetPanzerAchsmasse());
    EXPECT_NE(copy.GetFremdAnbaute(), answer->GetFremdAnbaute());
    answer.reset();  // the copy owns objects of its own (checked under the sanitizers)
    ASSERT_EQ(copy.GetPanzerAchsmasse()->GetCount(), 1);
    EXPECT_EQ(copy.GetPanzerAchsmasse()->GetAt(0)->GetBreite(), 1000.0);
    EXPECT_EQ(copy.GetTecInfos()->GetAt(0)->form, W_LStringW(u"rect"));
    EXPECT_EQ(copy.GetUWWertInfo()->GetFensterfläche(), 2.5);
    EXPECT_EQ(copy.GetGDChangesArchive()->Bufsize(), 3u);
    W_V6ErfassungsParamsFrom assigned;
    // Assignment is a separate path from the copy constructor and starts here from a default
    // object.
    assigned = copy;
    EXPECT_EQ(assigned.GetUWWertInfo()->GetUWWert(), 1.3);
}
