/*
 * Checks which keys and values Save writes into an exchange class after a call was loaded and, in
 * many tests, an answer taken over. Data runs from the host's call item through two Load calls
 * into the parameter object, then from the answer through the parameter block into the same
 * object, and finally out through Save. Some tests save into a new class to see the bare output;
 * others save back into the call item, where the host's add-on classes are completed, dropped or
 * written anew. The last argument of Save decides whether the add-on part follows the ten basic
 * values.
 */
#include <gtest/gtest.h>

#include "agents/W6erAuswertung.h"
#include "callparams/WV6ErfassungsParams.h"
#include "callparams/WWexlaHXHxCtrlErfParameter.h"
#include "testing/AnswerBuilder.h"
#include "testing/SettingsFixture.h"

using hxtest::AnswerBuilder;
using hxtest::ItemBuilder;
using hxtest::OwnAddOn;
using A = W_TechnikAuswertArt;

namespace {

// The host's call item: the keys every mode needs, the main evaluation kind and an "anbauten" sequence.
ItemBuilder HostItem(std::initializer_list<W_ExchangeItem*> anbauten = {}) {
    ItemBuilder item;
    item.Str("modulsektion", u"KUNSTSTOFF")
        .Blob("grunddaten", W_Archive("g", 1))
        .Str("grunddaten_kurzbez", u"GD");
    item.Id("id", 1).Class(hxtest::EvaluationKind(A::kPreisfindung, u"Haupt"));
    // The sequence is added even when it is empty. The raw pointers come from Release(), so the
    // items passed in belong to the tree from here on.
    item.Sequence("anbauten", anbauten);
    return item;
}

// Keeps order and duplicates, which the key-order checks rely on. A null node gives an empty
// vector, so a missing sequence shows up as a failed comparison and not as a crash.
std::vector<W_LStringW> Names(const W_ExchangeNode* node) {
    std::vector<W_LStringW> names;
    for (int i = 0; node && i < node->GetCount(); ++i)
        names.push_back(node->GetItemByIdx(i)->GetName());
    return names;
}

// Holds one parameter object, one answer block and one error for a whole test. gtest builds a new
// fixture for each TEST_F but not for each round of a loop, so looping tests use an object of
// their own or assign a fresh one to params before calling Prepare. A failed ASSERT inside Prepare
// leaves Prepare alone; the test body goes on.
class SaveTest : public hxtest::PlatformTest {
  protected:
    // Loads the call item (and its add-ons), lets the capture module answer and takes the answer over.
    void Prepare(int mode, ItemBuilder& item, const AnswerBuilder* answer) {
        ASSERT_TRUE(params.Load(mode, item.Get(), error)) << error.ToText().ToUtf8();
        W_6erAuswertungsListe kinds;
        // The second overload reads the add-ons, so it follows the load of the position itself.
        // GetAnbauten is filled after this call.
        ASSERT_TRUE(params.Load(&kinds, mode, item.Get(), error)) << error.ToText().ToUtf8();
        // Without an answer the block is not touched and GetErfassungsParams is not called, which
        // leaves params in the state that NoTechnikInfoWithoutAnAnswer looks at.
        if (!answer) return;
        ASSERT_TRUE(block.GetReturnParamsAfterErfassung(answer->Get(), error)) << error.ToText().ToUtf8();
        bool aborted = true;
        params.GetErfassungsParams(block, aborted, error);
    }
    const W_ExchangeItemClass* Anbau(const ItemBuilder& item, int index) const {
        const W_ExchangeItemSequence* seq = item->GetItemSequence(u"anbauten");
        return seq ? seq->GetItemClassByIdx(index) : nullptr;
    }
    W_WexlaHXHxCtrlErfParameter params;
    W_V6ErfassungsParams block;
    W_Error error;
};

}  // namespace

TEST_F(SaveTest, WithoutAddOnsWritesTenValuesAndHandsOverTheFeaturesOnce) {
    W_ExchangeItemClass target(u"result");
    // The object was never loaded, yet the ten keys are written: missing data gives null or
    // default values, not missing keys. The default quantity is 1.
    ASSERT_TRUE(params.Save(1, &target, error, false));
    const std::vector<W_LStringW> ten = {
        u"grunddaten",   u"grunddaten_kurzbez", u"technikdaten", u"vorschaudaten",  u"textchanged",
        u"preischanged", u"mengechanged",       u"preisbasis",   u"einsatzbereich", u"stueck"};
    EXPECT_EQ(Names(&target), ten);
    EXPECT_EQ(target.GetItemValue(u"stueck")->GetInt32Value(), 1);

    // Save moves this sequence into the target instead of copying it. Afterwards the getter gives
    // null and the next Save is back at ten keys, so the tree has one owner and a second Save
    // cannot deliver the features again.
    params.SetTechnischeMerkmaleSeq(new W_ExchangeItemSequence(u"tec_merkmale"));
    W_ExchangeItemClass first(u"result");
    params.Save(1, &first, error, false);
    EXPECT_EQ(first.GetCount(), 11);
    EXPECT_NE(first.GetItemSequence(u"tec_merkmale"), nullptr);
    EXPECT_EQ(params.GetTechnischeMerkmaleSeq(), nullptr);

    W_ExchangeItemClass second(u"result");
    params.Save(1, &second, error, false);
    EXPECT_EQ(second.GetCount(), 10);
}

TEST_F(SaveTest, ChangeFlagsAndValuesOfThePosition) {
    ItemBuilder item = HostItem();
    item.Str("preisbasis", u"PB").Str("einsatzbereich", u"innen").Int("stueck", 4);
    params.Load(5, item.Get(), error);  // mode 5 marks window texts and prices changed
    W_ExchangeItemClass target(u"result");
    params.Save(5, &target, error, false);
    EXPECT_TRUE(target.GetItemValue(u"textchanged")->GetBoolValue());
    EXPECT_TRUE(target.GetItemValue(u"preischanged")->GetBoolValue());
    // Mode 5 marks texts and prices but not the quantity, although the call brings a "stueck" of
    // 4.
    EXPECT_FALSE(target.GetItemValue(u"mengechanged")->GetBoolValue());
    EXPECT_EQ(target.GetItemValue(u"preisbasis")->GetStringValue(), u"PB");
    EXPECT_EQ(target.GetItemValue(u"einsatzbereich")->GetStringValue(), u"innen");
    EXPECT_EQ(target.GetItemValue(u"stueck")->GetInt32Value(), 4);
    EXPECT_EQ(target.GetItemValue(u"grunddaten")->GetBlobValue()->Bytes(), (std::vector<uint8_t>{'g'}));
    // No answer was taken over, so the technical data has no content; the key is there with a null
    // value.
    EXPECT_TRUE(target.GetItemValue(u"technikdaten")->IsNull());
}

TEST_F(SaveTest, PriceTableCapabilityIsTheLowestBitOfTheId) {
    // The ids separate the bit test from simpler ones: 3 is binary 11 and gives true, which a
    // comparison with 1 would miss; 2 is binary 10 and gives false, which a test for non-zero
    // would get wrong.
    for (int id : {3, 2, 0, 1}) {
        SCOPED_TRACE(id);
        W_WexlaHXHxCtrlErfParameter p;
        p.Load(6, ItemBuilder(HostItem()).Int("preistabellenkennung", id).Get(), error);
        W_ExchangeItemClass target(u"result");
        p.Save(6, &target, error, true);
        EXPECT_EQ(target.GetItemValue(u"preistabellenfaehig")->GetBoolValue(), (id & 1) != 0);
    }
}

TEST_F(SaveTest, SizesOnlyWhenBothAreSet) {
    // A width without a height counts as no size at all: both keys stay away, and no zero is
    // written for the missing one.
    params.Load(6, ItemBuilder(HostItem()).Dbl("breite", 800).Get(), error);
    W_ExchangeItemClass target(u"result");
    params.Save(6, &target, error, true);
    EXPECT_FALSE(target.ItemExists(u"breite"));
    EXPECT_FALSE(target.ItemExists(u"hoehe"));

    W_WexlaHXHxCtrlErfParameter both;
    both.Load(6, ItemBuilder(HostItem()).Dbl("breite", 800).Dbl("hoehe", 900).Get(), error);
    W_ExchangeItemClass withSizes(u"result");
    both.Save(6, &withSizes, error, true);
    EXPECT_EQ(withSizes.GetItemValue(u"breite")->GetDoubleValue(), 800.0);
    EXPECT_EQ(withSizes.GetItemValue(u"hoehe")->GetDoubleValue(), 900.0);
}

TEST_F(SaveTest, WithAddOnsWritesTheAnswerValuesInOrder) {
    ItemBuilder item = HostItem();
    AnswerBuilder answer;
    // The answer maps onto the keys checked below: "rollladenkennung" becomes "rollladenfaehig",
    // the odd price table id 1 gives "preistabellenfaehig", and the single-type class fills the
    // three user attributes as text: "1" for the flag, "3" for the fields across and "2" for the
    // fields down.
    answer.Bool("rollladenkennung", true).Int("preistabkennung", 1);
    answer.Class(ItemBuilder("einzeltypinfo")
                     .Bool("einzeltypkennung", true)
                     .Int("felderwaagrecht", 3)
                     .Int("feldersenkrecht", 2)
                     .Bool("sonderrechteck", false));
    Prepare(6, item, &answer);
    W_ExchangeItemClass target(u"result");
    params.Save(6, &target, error, true);
    std::vector<W_LStringW> names = Names(&target);
    const std::vector<W_LStringW> tail = {u"with_anbautenliste",
                                          u"preistabellenfaehig",
                                          u"user_attribut_1",
                                          u"user_attribut_2",
                                          u"user_attribut_3",
                                          u"breite",
                                          u"hoehe",
                                          u"rollladenfaehig",
                                          u"jalousiefaehig",
                                          u"fliegengitterfaehig",
                                          u"anbauten",
                                          u"with_technikinfoliste",
                                          u"technikinfos"};
    // Must stop the test on a mismatch, because begin() + 10 below is undefined for a shorter
    // list.
    ASSERT_EQ(names.size(), 10 + tail.size());
    EXPECT_EQ(std::vector<W_LStringW>(names.begin() + 10, names.end()), tail);
    // The flag is false without add-ons, although the "anbauten" key itself is written.
    EXPECT_FALSE(target.GetItemValue(u"with_anbautenliste")->GetBoolValue());
    EXPECT_TRUE(target.GetItemValue(u"preistabellenfaehig")->GetBoolValue());
    EXPECT_EQ(target.GetItemValue(u"user_attribut_1")->GetStringValue(), u"1");
    EXPECT_EQ(target.GetItemValue(u"user_attribut_2")->GetStringValue(), u"3");
    EXPECT_EQ(target.GetItemValue(u"user_attribut_3")->GetStringValue(), u"2");
    EXPECT_TRUE(target.GetItemValue(u"rollladenfaehig")->GetBoolValue());
    EXPECT_FALSE(target.GetItemValue(u"jalousiefaehig")->GetBoolValue());
    // The call item sets no size, and SizesOnlyWhenBothAreSet shows that Load adds none by itself;
    // the width comes in when the answer is taken over.
    EXPECT_EQ(target.GetItemValue(u"breite")->GetDoubleValue(), 1000.0);
}

TEST_F(SaveTest, AddOnClassesAreCompletedAndClassesWithoutAnAddOnAreDropped) {
    ItemBuilder item =
        HostItem({OwnAddOn(u"hxentrytyp_rolladen", u"R1", u"RT", A::kPreisfindung, u"r").Release(),
                  OwnAddOn(u"hxentrytyp_jalousie", u"J1", u"JT", A::kPreisfindung, u"j").Release()});
    item.Dbl("rollladengewicht", 42.5);
    // Only the roller shutter is an add-on of this call (mode 12 leaves the blind out).
    item.Str("anbau_types", u"hxentrytyp_jalousie");
    AnswerBuilder answer;
    // The two axis pairs become the two entries of "konstruktionsmasse" below. Achsmass takes
    // width before height, so the second entry reads 300 by 400.
    answer.Sequence("panzerachs", {AnswerBuilder::Achsmass(100, 200), AnswerBuilder::Achsmass(300, 400)});
    Prepare(12, item, &answer);
    ASSERT_EQ(params.GetAnbauten().GetCount(), 1);

    // Target and call item are the same tree here. Save finds the host's class "R1" in it and adds
    // to it, and it removes "J1", since no loaded add-on claims that class.
    params.Save(12, item.Get(), error, true);
    const W_ExchangeItemSequence* anbauten = item->GetItemSequence(u"anbauten");
    ASSERT_NE(anbauten, nullptr);
    ASSERT_EQ(anbauten->GetCount(), 1);
    const W_ExchangeItemClass* rolladen = Anbau(item, 0);
    EXPECT_EQ(rolladen->GetItemValue(u"nr")->GetStringValue(), u"R1");  // the host's values stay
    // The weight is the "rollladengewicht" of the call, which belongs to the position in the call
    // item and moves into the add-on's class on the way out.
    EXPECT_EQ(rolladen->GetItemValue(u"gewicht")->GetDoubleValue(), 42.5);
    const W_ExchangeItemSequence* masse = rolladen->GetItemSequence(u"konstruktionsmasse");
    ASSERT_NE(masse, nullptr);
    ASSERT_EQ(masse->GetCount(), 2);
    EXPECT_EQ(masse->GetItemClassByIdx(1)->GetItemValue(u"breite")->GetDoubleValue(), 300.0);
    EXPECT_EQ(masse->GetItemClassByIdx(1)->GetItemValue(u"hoehe")->GetDoubleValue(), 400.0);
    EXPECT_FALSE(rolladen->GetItemValue(u"with_technikinfoliste")->GetBoolValue());
    EXPECT_FALSE(rolladen->GetItemValue(u"with_konstruktionsfehler")->GetBoolValue());
    EXPECT_NE(rolladen->GetItemClass(u"technikposstatus"), nullptr);

    // "bermodibin" holds an empty sequence "bermodi".
    W_RefBasis_SC<W_Archive> bermodi = rolladen->GetItemValue(u"bermodibin")->GetBlobValue();
    ASSERT_FALSE(bermodi.IsNull());
    bermodi->Reset();
    std::unique_ptr<W_ExchangeItem> tree = W_ExchangeItem::LoadFromArchive(*bermodi, error);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->GetName(), u"bermodi");
    ASSERT_NE(tree->GetExchangeItemSequence(), nullptr);
    EXPECT_EQ(tree->GetExchangeItemSequence()->GetCount(), 0);
}

// Each add-on takes the first class of its module class that an add-on before it has not taken.
TEST_F(SaveTest, TwoAddOnsOfOneModuleClassEachCompleteTheirOwnClass) {
    ItemBuilder item =
        HostItem({OwnAddOn(u"hxentrytyp_jalousie", u"J1", u"JT", A::kPreisfindung, u"j").Release(),
                  OwnAddOn(u"hxentrytyp_jalousie", u"J2", u"JT", A::kPreisfindung, u"k").Release()});
    AnswerBuilder answer;
    // There is one axis list in the answer and two blinds in the call; both blinds receive it, so
    // each class ends up with one dimension entry.
    answer.Sequence("jalousieachs", {AnswerBuilder::Achsmass(100, 200)});
    Prepare(6, item, &answer);
    ASSERT_EQ(params.GetAnbauten().GetCount(), 2);

    params.Save(6, item.Get(), error, true);
    const W_ExchangeItemSequence* anbauten = item->GetItemSequence(u"anbauten");
    ASSERT_NE(anbauten, nullptr);
    ASSERT_EQ(anbauten->GetCount(), 2);
    const char16_t* numbers[] = {u"J1", u"J2"};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const W_ExchangeItemClass* cls = Anbau(item, i);
        ASSERT_NE(cls, nullptr);
        EXPECT_EQ(cls->GetItemValue(u"nr")->GetStringValue(), numbers[i]);
        // Completed once: the values of one add-on, each a single time.
        for (const char16_t* key : {u"gewicht", u"konstruktionsmasse", u"bermodibin", u"technikposstatus"}) {
            // If both add-ons matched the first class, "J1" would hold these keys twice and "J2"
            // would lack them or be dropped. A lookup by key would not show the duplicate, so the
            // items are counted.
            int count = 0;
            for (int c = 0; c < cls->GetCount(); ++c)
                if (cls->GetItemByIdx(c)->GetName() == key) ++count;
            EXPECT_EQ(count, 1) << W_LStringW(key).ToUtf8();
        }
        EXPECT_EQ(cls->GetItemSequence(u"konstruktionsmasse")->GetCount(), 1);
    }
}

TEST_F(SaveTest, PriceBasisOfTheAddOnUnlessNotAvailable) {
    ItemBuilder withBasis = OwnAddOn(u"hxentrytyp_jalousie", u"J1", u"JT", A::kPreisfindung, u"j");
    // Set before loading, so the add-on in params carries this price basis itself and Save has a
    // value to write.
    withBasis.Str("preisbasis", u"eigene");
    ItemBuilder item = HostItem({withBasis.Release()});
    Prepare(6, item, nullptr);
    params.Save(6, item.Get(), error, true);
    EXPECT_EQ(Anbau(item, 0)->GetItemValue(u"preisbasis")->GetStringValue(), u"eigene");

    // Without one the add-on's price basis is "valuenotavailable": the host's own value stays alone.
    ItemBuilder without = OwnAddOn(u"hxentrytyp_jalousie", u"J1", u"JT", A::kPreisfindung, u"j");
    ItemBuilder item2 = HostItem({without.Release()});
    W_WexlaHXHxCtrlErfParameter p;
    p.Load(6, item2.Get(), error);
    // A null list of evaluation kinds is accepted; the add-ons are loaded all the same, as the
    // next check needs.
    p.Load(nullptr, 6, item2.Get(), error);
    ASSERT_EQ(p.GetAnbauten().GetAt(0)->preisbasis, u"valuenotavailable");
    // Added after loading, so params knows nothing of "host" and still holds the
    // "valuenotavailable" marker. Save must treat the marker as nothing to write: it may neither
    // replace the host's value nor add a second "preisbasis" beside it.
    const_cast<W_ExchangeItemClass*>(Anbau(item2, 0))->AddValue(u"preisbasis", X_String(u"host"));
    p.Save(6, item2.Get(), error, true);
    int count = 0;
    const W_ExchangeItemClass* cls = Anbau(item2, 0);
    for (int i = 0; i < cls->GetCount(); ++i)
        if (cls->GetItemByIdx(i)->GetName() == u"preisbasis") ++count;
    EXPECT_EQ(count, 1);
    EXPECT_EQ(cls->GetItemValue(u"preisbasis")->GetStringValue(), u"host");
}

TEST_F(SaveTest, RollerShutterInCapitalsGetsNoAxisListAndNoWeight) {
    // The module class in capitals is still loaded as an add-on and its class is completed, but
    // the values special to the roller shutter depend on the spelling in small letters. So the
    // weight is 0 instead of 42.5, and the two axis pairs of the answer are not used.
    ItemBuilder item =
        HostItem({OwnAddOn(u"HXENTRYTYP_ROLLADEN", u"R1", u"RT", A::kPreisfindung, u"r").Release()});
    item.Dbl("rollladengewicht", 42.5);
    AnswerBuilder answer;
    answer.Sequence("panzerachs", {AnswerBuilder::Achsmass(100, 200), AnswerBuilder::Achsmass(300, 400)});
    Prepare(6, item, &answer);
    params.Save(6, item.Get(), error, true);
    const W_ExchangeItemClass* cls = Anbau(item, 0);
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->GetItemValue(u"gewicht")->GetDoubleValue(), 0.0);
    const W_ExchangeItemSequence* masse = cls->GetItemSequence(u"konstruktionsmasse");
    // An add-on without an axis list still gets one entry, filled with zeros, so the sequence is
    // not empty.
    ASSERT_EQ(masse->GetCount(), 1);
    EXPECT_EQ(masse->GetItemClassByIdx(0)->GetItemValue(u"breite")->GetDoubleValue(), 0.0);
}

TEST_F(SaveTest, BlindAxisDimensions) {
    // Three axes give three entries; an empty axis list gives the single substitute entry, hence
    // the 1 expected for 0.
    for (int count : {3, 0}) {
        SCOPED_TRACE(count);
        ItemBuilder item =
            HostItem({OwnAddOn(u"hxentrytyp_jalousie", u"J1", u"JT", A::kPreisfindung, u"j").Release()});
        AnswerBuilder answer;
        W_ExchangeItemSequence* achs = answer.Sequence("jalousieachs");
        for (int i = 0; i < count; ++i)
            achs->AddItem(AnswerBuilder::Achsmass(i, i + 1));
        W_WexlaHXHxCtrlErfParameter p;
        // Prepare works on the member, so a new object is assigned to it to start this round
        // without the add-ons of the one before.
        params = p;
        Prepare(6, item, &answer);
        params.Save(6, item.Get(), error, true);
        const W_ExchangeItemSequence* masse = Anbau(item, 0)->GetItemSequence(u"konstruktionsmasse");
        ASSERT_NE(masse, nullptr);
        EXPECT_EQ(masse->GetCount(), count ? count : 1);
    }
}

TEST_F(SaveTest, ForeignAddOnIsWrittenAsANewClass) {
    ItemBuilder item = HostItem({hxtest::ForeignAddOn(u"FR1", u"FP").Release()});
    Prepare(6, item, nullptr);
    params.Save(6, item.Get(), error, true);

    const W_ExchangeItemClass* cls = Anbau(item, 0);
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->GetName(), u"anbaute");
    // The complete key list is compared, because a foreign add-on gets a different set: no
    // "gewicht", "konstruktionsmasse" or "bermodibin", but "anbau_massvorgaben" with the size
    // limits of its own.
    EXPECT_EQ(Names(cls), (std::vector<W_LStringW>{u"id", u"nr", u"technikdaten", u"preistabelle",
                                                   u"preisbasis", u"technikauswertart", u"technikmodulkey",
                                                   u"technikposstatus", u"anbau_massvorgaben"}));
    EXPECT_EQ(cls->GetItemValue(u"id")->GetWidValue(), W_ID(70));
    EXPECT_EQ(cls->GetItemValue(u"nr")->GetStringValue(), u"FR1");
    EXPECT_EQ(cls->GetItemValue(u"technikdaten")->GetBlobValue()->Bytes(),
              (std::vector<uint8_t>{'a', 'b', 'c'}));
    EXPECT_EQ(cls->GetItemClass(u"technikmodulkey")->GetItemValue(u"modulname")->GetStringValue(), u"FREMD");
    EXPECT_EQ(cls->GetItemClass(u"anbau_massvorgaben")->GetItemValue(u"breite")->GetDoubleValue(), 500.0);
    EXPECT_TRUE(item->GetItemValue(u"with_anbautenliste")->GetBoolValue());
}

TEST_F(SaveTest, NoTechnikInfoWithoutAnAnswer) {
    ItemBuilder item = HostItem();
    Prepare(6, item, nullptr);
    params.Save(6, item.Get(), error, true);
    // The flag is written as false and the list itself is left out, whereas an answer adds the
    // list even if it brings no type or geometry data.
    EXPECT_FALSE(item->GetItemValue(u"with_technikinfoliste")->GetBoolValue());
    EXPECT_FALSE(item->ItemExists(u"technikinfos"));
}

TEST_F(SaveTest, UwValueAndGeometryGoIntoAnExistingTechnikInfos) {
    ItemBuilder item = HostItem();
    // The host's entry "alt" must stay in front, with the new infos appended behind it. That is
    // why the U-value info is read at index 1 below.
    item.Sequence("technikinfos", {ItemBuilder("alt").Release()});
    item.Bool("with_technikinfoliste", false);  // kept: the true one is only added when there is none
    AnswerBuilder answer;
    answer.Dbl("uwwert", 1.3).Dbl("fflaeche", 2.5);
    Prepare(6, item, &answer);
    params.Save(6, item.Get(), error, true);

    const W_ExchangeItemSequence* infos = item->GetItemSequence(u"technikinfos");
    ASSERT_NE(infos, nullptr);
    EXPECT_EQ(Names(infos),
              (std::vector<W_LStringW>{u"alt", u"w_technikuwwertinfo", u"w_technikgeometrieinfo"}));
    const W_ExchangeItemClass* uw = infos->GetItemClassByIdx(1);
    EXPECT_EQ(uw->GetItemValue(u"tecinfo_name")->GetStringValue(), u"w_technikuwwertinfo");
    EXPECT_DOUBLE_EQ(uw->GetItemValue(u"uw_wert")->GetDoubleValue(), 1.3);
    EXPECT_DOUBLE_EQ(uw->GetItemValue(u"fensterflaeche_qm")->GetDoubleValue(), 2.5);
    EXPECT_FALSE(item->GetItemValue(u"with_technikinfoliste")->GetBoolValue());
}

TEST_F(SaveTest, GeometryOfTheForeignAddOnData) {
    struct Case {
        double tiefe;
        bool null;
    };
    // A profile depth of 5e-14 counts as zero and is written as null, while 0.001 is a real value.
    // The comparison therefore has to use a tolerance between the two.
    for (const Case c : {Case{0.00000000000005, true}, Case{0.001, false}}) {
        SCOPED_TRACE(c.tiefe);
        ItemBuilder item = HostItem();
        AnswerBuilder answer;
        ItemBuilder daten("fremdanbauten_erfassungsdaten");
        daten.Dbl("profiltiefe", c.tiefe).Str("profil", u"P70").Str("hersteller", u"H");
        // The "bld" and "auf" values are two rectangles given by start and end points. The offsets
        // checked below are "auf" minus "bld" for each coordinate, and a missing coordinate counts
        // as 0, which makes the last offset as large as -220.
        daten.Dbl("bldax", 10).Dbl("blday", 20).Dbl("bldex", 110).Dbl("bldey", 220);
        daten.Dbl("bldbrl", 1).Dbl("bldbru", 2).Dbl("bldbrr", 3).Dbl("bldbro", 4);
        daten.Dbl("aufdax", 15).Dbl("aufday", 30).Dbl("aufdex", 100);  // "aufdey" missing: 0
        daten.Sequence("pfostenliste", {ItemBuilder("p").Dbl("ax", 5).Str("typ", u"K").Release()});
        // The second element is a plain value and not a class; it is passed over, so one area
        // remains.
        daten.Sequence("bereichliste", {ItemBuilder("b").Dbl("bldax", 1).Dbl("aufdey", 8).Release(),
                                        new W_ExchangeValue(u"skip", X_Int32(0))});
        answer.Class(daten);
        W_WexlaHXHxCtrlErfParameter fresh;
        params = fresh;
        Prepare(6, item, &answer);
        params.Save(6, item.Get(), error, true);

        const W_ExchangeItemSequence* infos = item->GetItemSequence(u"technikinfos");
        ASSERT_NE(infos, nullptr);
        // The answer has no U-value and no type list, so the geometry info stands alone at index
        // 0.
        ASSERT_EQ(infos->GetCount(), 1);
        const W_ExchangeItemClass* g = infos->GetItemClassByIdx(0);
        EXPECT_EQ(g->GetName(), u"w_technikgeometrieinfo");
        EXPECT_EQ(g->GetItemValue(u"materialart")->GetStringValue(), u"KUNSTSTOFF");
        EXPECT_EQ(g->GetItemValue(u"profiltiefe")->IsNull(), c.null);
        EXPECT_EQ(g->GetItemValue(u"profil")->GetStringValue(), u"P70");
        auto d = [&](const char16_t* key) { return g->GetItemValue(key)->GetDoubleValue(); };
        EXPECT_EQ(d(u"bldax"), 10);
        EXPECT_EQ(d(u"bldey"), 220);
        EXPECT_EQ(d(u"blday"), 20);
        EXPECT_EQ(d(u"bldbro"), 4);
        EXPECT_EQ(d(u"aufdey"), 0);
        EXPECT_EQ(d(u"offsetax"), 5);     // 15 - 10
        EXPECT_EQ(d(u"offsetay"), 10);    // 30 - 20
        EXPECT_EQ(d(u"offsetey"), -220);  // 0 - 220
        ASSERT_EQ(g->GetItemSequence(u"pfostenliste")->GetCount(), 1);
        const W_ExchangeItemSequence* bereiche = g->GetItemSequence(u"bereichliste");
        ASSERT_EQ(bereiche->GetCount(), 1);
        EXPECT_EQ(bereiche->GetItemClassByIdx(0)->GetItemValue(u"aufdey")->GetDoubleValue(), 8);
    }
}

TEST_F(SaveTest, TypeInfoOfTheSingleTypes) {
    struct Case {
        const char16_t* modulClass;
        const char16_t* mainNr;
        size_t eTypen;
    };
    // The same answer with two single types is read in two ways. For a template made of single
    // types, the main type keeps the call's "VORLAGE" and both types are listed. For a window type
    // the list stays empty and the main type takes its number and form from the answer, where
    // "E2", the later entry, wins over "E1" and over the call's nr.
    for (const Case c :
         {Case{u"hxentrytyp_vorlage_aus_etyp", u"VORLAGE", 2}, Case{u"hxentrytyp_fenstertyp", u"E2", 0}}) {
        SCOPED_TRACE(W_LStringW(c.modulClass).ToUtf8());
        ItemBuilder item = HostItem();
        item.Str("modulclass", c.modulClass).Str("nr", u"VORLAGE");
        AnswerBuilder answer;
        answer.Sequence(
            "etypinfo",
            {ItemBuilder("e").Str("nr", u"E1").Str("form", u"g").Release(),
             ItemBuilder("e").Str("nr", u"E2").Str("form", u"R").Str("ekennung", u"Tuer").Release()});
        W_WexlaHXHxCtrlErfParameter fresh;
        params = fresh;
        Prepare(6, item, &answer);
        params.Save(6, item.Get(), error, true);

        const W_ExchangeItemClass* typen = item->GetItemSequence(u"technikinfos")->GetItemClassByIdx(0);
        ASSERT_NE(typen, nullptr);
        EXPECT_EQ(typen->GetName(), u"w_techniktypeninfo");
        EXPECT_EQ(typen->GetItemValue(u"matbereich")->GetStringValue(), u"KUNSTSTOFF");
        EXPECT_EQ(typen->GetItemClass(u"maintypinfo")->GetItemValue(u"typnr")->GetStringValue(), c.mainNr);
        const W_ExchangeItemSequence* eTypen = typen->GetItemSequence(u"etypinfos");
        ASSERT_EQ(static_cast<size_t>(eTypen->GetCount()), c.eTypen);
        if (c.eTypen) {
            // Form "g" of "E1" gives the angular shape here; in the other case form "R" of "E2"
            // reaches the main type as the round one.
            EXPECT_EQ(eTypen->GetItemClassByIdx(0)->GetItemValue(u"fensterform")->GetStringValue(),
                      u"FENSTERFORM_ECKIG");
            EXPECT_EQ(eTypen->GetItemClassByIdx(1)->GetItemValue(u"ekennung")->GetStringValue(), u"Tuer");
        } else {
            EXPECT_EQ(typen->GetItemClass(u"maintypinfo")->GetItemValue(u"fensterform")->GetStringValue(),
                      u"FENSTERFORM_RUND");
        }
    }
}

TEST_F(SaveTest, NoItemIsRefused) {
    // A null target gives false even though the object itself would be ready to save, as the first
    // test shows for one that was not loaded.
    EXPECT_FALSE(params.Save(1, nullptr, error, true));
}
