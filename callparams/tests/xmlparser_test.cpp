/*
 * Checks two families of readers that fetch typed values from an exchange item by key. The strict
 * readers, reached through P, accept a value only in its own stored type and pass a missing
 * required key to the error handler at once. The lenient W_VBParamsParser readers also convert
 * some texts and only collect their errors. Tests build an item, call a reader with an out value
 * and a W_Error, then compare the return value, the out value and the collected errors. Out values
 * start with a recognisable content, so a value that was kept can be told from one that was
 * overwritten.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "callparams/WWexlaHXXMLParser.h"
#include "testing/ItemBuilder.h"
#include "testing/SettingsFixture.h"

using hxtest::CountMissing;
using hxtest::ItemBuilder;
using P = W_WexlaHXXMLParser;

namespace {

// The suite adds nothing to its base. The inherited env gives access to the handler whose recorded
// errors the tests count.
class StrictReaderTest : public hxtest::PlatformTest {};

// An item holding one value of each data type, a null of each, a class and a sequence.
ItemBuilder AllTypes() {
    ItemBuilder b;
    b.Str("s", u"text").Int("i", 7).Dbl("d", 2.5).Bool("b", true).Id("id", 42).Int("digits_i", 0);
    // "digits" is text that holds a number: the strict integer reader refuses it, the lenient one
    // turns it into 12. "letter" is text with no number in it, and "dbl_flag" is a 1.0 that must
    // still not pass as a flag.
    b.Str("digits", u"12").Str("letter", u"x").Dbl("dbl_flag", 1.0);
    // Each null keeps a declared type, so a strict integer read of "null_i" fails because the
    // value is null and not because the type differs.
    b.Null("null_s", X_TYPE_STRING).Null("null_i", X_TYPE_INT32).Null("null_d", X_TYPE_DOUBLE);
    b.Class(ItemBuilder("cls").Int("x", 1));
    b.Sequence("seq");
    return b;
}

}  // namespace

// Which keys each strict reader accepts: exactly its own type, never null, never converted.
TEST_F(StrictReaderTest, AcceptsOnlyItsOwnTypeAndFailsOnceWhenRequired) {
    ItemBuilder item = AllTypes();
    // One row gives the expected result of a required read for each of the five readers. For
    // "digits" the string reader succeeds, while the other four must each add one missing entry
    // and one handled error.
    struct Case {
        const char* key;
        bool asString, asInt, asBool, asDouble, asId;
    };
    const Case cases[] = {
        {"s", true, false, false, false, false},       {"i", false, true, false, false, false},
        {"d", false, false, false, true, false},       {"b", false, false, true, false, false},
        {"id", false, false, false, false, true},      {"digits", true, false, false, false, false},
        {"null_s", false, false, false, false, false}, {"null_i", false, false, false, false, false},
        {"null_d", false, false, false, false, false}, {"absent", false, false, false, false, false},
        {"cls", false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const W_LStringW key(c.key);
        // Runs one reader twice on the same key, first as required and then as optional. The
        // reader arrives as a generic callable because the five readers differ in out type and in
        // whether they take a default.
        auto check = [&](bool expected, auto read) {
            W_Error error;
            // The handler collects across calls. Without this reset the second failing reader of a
            // row would find two errors where one is expected.
            env.Handler().Clear();
            EXPECT_EQ(read(error, true), expected);
            EXPECT_EQ(CountMissing(error, key), expected ? 0 : 1);
            EXPECT_EQ(env.Handler().Errors().size(), expected ? 0u : 1u);  // handled at once
            // The optional read needs its own error object, since the first one may already hold
            // the missing entry. It must succeed for every key of the table, including those with
            // a value of the wrong type.
            W_Error optional;
            EXPECT_TRUE(read(optional, false));
            EXPECT_TRUE(optional.IsEmpty());
        };
        // These receive the results but are not compared here, as this test is about acceptance
        // only.
        W_LStringW s;
        int32_t i = 0;
        bool b = false;
        X_Double d;
        W_ID id;
        check(c.asString,
              [&](W_Error& e, bool r) { return P::GetStringValue(item.Get(), key, s, e, r, u"dflt"); });
        check(c.asInt, [&](W_Error& e, bool r) { return P::GetInt32Value(item.Get(), key, i, e, r, 99); });
        check(c.asBool, [&](W_Error& e, bool r) { return P::GetBoolValue(item.Get(), key, b, e, r, true); });
        check(c.asDouble, [&](W_Error& e, bool r) { return P::GetDoubleValue(item.Get(), key, d, e, r); });
        check(c.asId, [&](W_Error& e, bool r) { return P::GetWidValue(item.Get(), key, id, e, r); });
    }
}

TEST_F(StrictReaderTest, OptionalValuesTakeTheirDefaultsAndRequiredOnesKeepTheOutValue) {
    ItemBuilder item = AllTypes();
    W_Error error;
    // 5 is neither the default 99 nor a value in the item, so the number shows what the reader
    // did: 99 means the default was taken, 5 means the variable was left alone.
    int32_t number = 5;
    EXPECT_TRUE(P::GetInt32Value(item.Get(), u"s", number, error, false, 99));
    EXPECT_EQ(number, 99);  // a string under an integer key is not usable
    // The optional read above left 99 behind, so the start value has to be restored before the
    // required read is judged.
    number = 5;
    EXPECT_FALSE(P::GetInt32Value(item.Get(), u"s", number, error, true, 99));
    EXPECT_EQ(number, 5);

    // The double reader has no default argument, so an optional read without a usable value sets
    // the result to null. Starting at 3.0 makes that change visible.
    X_Double d = 3.0;
    EXPECT_TRUE(P::GetDoubleValue(item.Get(), u"null_d", d, error, false));
    EXPECT_TRUE(d.IsNull());

    // Begins with a real archive so that the null below must come from the reader.
    W_RefBasis_SC<W_Archive> blob(new W_Archive());
    EXPECT_TRUE(P::GetBlobValue(item.Get(), u"absent", blob, error, false));
    EXPECT_TRUE(blob.IsNull());

    W_ID id(9);
    EXPECT_TRUE(P::GetWidValue(item.Get(), u"absent", id, error, false));
    EXPECT_TRUE(id.IsNull());

    bool flag = false;
    // The integer 1 is no flag for the strict reader, even though it would convert to true in C++.
    // The temporary builder lives until the end of the full expression, so the pointer from Get()
    // stays valid during the call.
    EXPECT_FALSE(P::GetVisible(ItemBuilder().Int("visible", 1).Get(), flag, error, true, false));
}

TEST_F(StrictReaderTest, ChildReadersAnswerTheViewOrNothing) {
    ItemBuilder item = AllTypes();
    W_Error error;
    const W_ExchangeItemClass* cls = nullptr;
    EXPECT_TRUE(P::GetClass(item.Get(), u"cls", cls, error, true));
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->GetName(), W_LStringW(u"cls"));

    // A value under a required class key: the pointer becomes null and the read fails.
    cls = item.Get();
    // The pointer was aimed at the item itself just before, so a null afterwards can only have
    // been written by the reader. A present value of the wrong type clears the pointer, which
    // differs from the absent key below.
    EXPECT_FALSE(P::GetClass(item.Get(), u"s", cls, error, true));
    EXPECT_EQ(cls, nullptr);
    EXPECT_EQ(CountMissing(error, u"s"), 1);

    // An absent child leaves the pointer as it was.
    cls = item.Get();
    // With an optional absent key the read succeeds and writes nothing, so a caller must
    // initialise the pointer itself to recognise that no child was found.
    EXPECT_TRUE(P::GetClass(item.Get(), u"absent", cls, error, false));
    EXPECT_EQ(cls, item.Get());

    const W_ExchangeItemSequence* seq = nullptr;
    EXPECT_TRUE(P::GetSequence(item.Get(), u"seq", seq, error, true));
    EXPECT_NE(seq, nullptr);
    // A class under the key does not count as a sequence. The pointer still holds the result of
    // the successful read above, so the null shows that it was cleared.
    EXPECT_FALSE(P::GetSequence(item.Get(), u"cls", seq, error, true));
    EXPECT_EQ(seq, nullptr);

    // The non-const pointer type selects the overload that hands out a modifiable sequence. The
    // item holds only the class "x", so the optional read succeeds and the pointer stays null.
    W_ExchangeItemSequence* alive = nullptr;
    EXPECT_TRUE(P::GetAnbautenSequence(ItemBuilder().Class(ItemBuilder("x")).Get(), alive, error, false));
    EXPECT_EQ(alive, nullptr);
}

TEST_F(StrictReaderTest, NamedGettersUseTheirKeys) {
    ItemBuilder item;
    item.Str("modulsektion", u"KUNSTSTOFF").Int("lfdnr", 3).Dbl("anzahl", 2.0).Int("JobHandle", 11);
    item.Bool("with_konstruktion_einsprung", true).Id("posid", 77).Str("uneci_file", u"u.dat");
    // One error object serves all reads of this test, so the totals at the end also prove that the
    // successful reads added nothing.
    W_Error error;
    W_LStringW s;
    EXPECT_TRUE(P::GetSection(item.Get(), s, error, true, W_LStringW()));
    EXPECT_EQ(s, W_LStringW(u"KUNSTSTOFF"));
    EXPECT_TRUE(P::GetUNECIDataFileName(item.Get(), s, error, true, W_LStringW()));
    EXPECT_EQ(s, W_LStringW(u"u.dat"));
    int32_t n = 0;
    EXPECT_TRUE(P::GetLaufendeNummer(item.Get(), n, error, true, 0));
    EXPECT_EQ(n, 3);
    // Both getters are bound to the key "lfdnr", so this one succeeds on the same stored 3.
    EXPECT_TRUE(P::GetLfdnr(item.Get(), n, error, true, 0));
    EXPECT_TRUE(P::GetJobHandel(item.Get(), n, error, true, 0));
    EXPECT_EQ(n, 11);
    // "anzahl" is read as a double by one getter and as an integer by the other.
    X_Double d;
    EXPECT_TRUE(P::GetAnzahlDim(item.Get(), d, error, true));
    EXPECT_EQ(d.Get(), 2.0);
    // The stored 2.0 has no fraction, yet it is a double and therefore not accepted as an integer.
    // This is the single failure counted at the end.
    EXPECT_FALSE(P::GetAnzahl(item.Get(), n, error, true, 0));
    bool b = false;
    EXPECT_TRUE(P::GetWithKonstruktionEinsprung(item.Get(), b, error, true, false));
    EXPECT_TRUE(b);
    W_ID id;
    EXPECT_TRUE(P::GetPosID(item.Get(), id, error, true));
    EXPECT_EQ(id, W_ID(77));
    EXPECT_EQ(CountMissing(error, u"anzahl"), 1);
    EXPECT_EQ(error.GetCount(), 1);
}

TEST_F(StrictReaderTest, ErrorAddsTheKeyAndHandlesIt) {
    W_Error error;
    // The function itself returns false, which lets a caller report a key and fail in one return
    // statement.
    EXPECT_FALSE(P::Error(error, u"mykey"));
    EXPECT_EQ(CountMissing(error, u"mykey"), 1);
    EXPECT_EQ(env.Handler().Errors().size(), 1u);
}

TEST_F(StrictReaderTest, RolladenGewichtFallsBackToTheDefault) {
    W_Error error;
    // Starts out null, which matters for this getter: how it treats the default depends on whether
    // the out value is null.
    X_Double weight;
    EXPECT_TRUE(P::GetRolladenGewicht(ItemBuilder().Get(), weight, error, false, 25.0));
    EXPECT_FALSE(weight.IsNull());
    EXPECT_EQ(weight.Get(), 25.0);
    EXPECT_TRUE(
        P::GetRolladenGewicht(ItemBuilder().Dbl("rollladengewicht", 12.5).Get(), weight, error, true, 25.0));
    EXPECT_EQ(weight.Get(), 12.5);
    EXPECT_FALSE(P::GetRolladenGewicht(ItemBuilder().Get(), weight, error, true, 25.0));
    EXPECT_EQ(weight.Get(), 12.5);  // a failed required read keeps the value
    weight.SetNull();
    // A null weight receives the default even though the required read fails. The 12.5 above
    // survived the same call, while null becomes 25.0 here, so only the return value tells a
    // stored weight from a fallback.
    EXPECT_FALSE(P::GetRolladenGewicht(ItemBuilder().Get(), weight, error, true, 25.0));
    EXPECT_EQ(weight.Get(), 25.0);
}

TEST_F(StrictReaderTest, TechnikInfoGetters) {
    W_Error error;
    W_TechnikAuswertArt art;
    // This getter takes no required flag: an absent class is a failure and is reported under the
    // class key.
    EXPECT_FALSE(P::GetAuswertbasis(ItemBuilder().Get(), art, error));
    EXPECT_EQ(CountMissing(error, u"technikauswertart"), 1);
    ItemBuilder item;
    // The kind is nested one level down: the reader finds the class by its key, and the object is
    // then filled from the integer and the text inside it.
    item.Class(ItemBuilder("technikauswertart").Int("auswertart", 4).Str("text", u"PT"));
    EXPECT_TRUE(P::GetAuswertbasis(item.Get(), art, error));
    EXPECT_TRUE(art.IsPreisAusPreistabellenAuswertung());
    EXPECT_EQ(art.GetText(), W_LStringW(u"PT"));

    // A class that does not describe a kind: the framework type's own result.
    ItemBuilder bad;
    // The kind is now the text "4" instead of the integer 4 used above, and that alone makes the
    // read fail.
    bad.Class(ItemBuilder("technikauswertart").Str("auswertart", u"4"));
    EXPECT_FALSE(P::GetAuswertbasis(bad.Get(), art, error));

    W_TechnikModulKey key;
    EXPECT_FALSE(P::GetTechnikKey(ItemBuilder().Get(), key, error));
    EXPECT_EQ(CountMissing(error, u"technikmodulkey"), 1);

    // Optional preset and status classes that are absent leave the objects as they were.
    W_AnbauMassVorgaben presets;
    // 5.0 marks the object, so an unchanged width proves that an absent class does not reset it.
    presets.SetBreite(X_Double(5.0));
    EXPECT_TRUE(P::GetAnbau_Massvorgabe(ItemBuilder().Get(), presets, error, false));
    EXPECT_EQ(presets.GetBreite().Get(), 5.0);
    // Constructed as true, so the status would show it if the optional read replaced it with a
    // fresh object.
    W_TechnikPosStatus status(true);
    EXPECT_TRUE(P::GetTechnikPosState(ItemBuilder().Get(), status, error, false));
    EXPECT_TRUE(status.IsKonstruiert());
    EXPECT_FALSE(P::GetTechnikPosState(ItemBuilder().Get(), status, error, true));
}

TEST_F(StrictReaderTest, OwningClassReadersTakeTheClassOutAndEmptyTheirOutFirst) {
    W_Error error;
    ItemBuilder item;
    item.Class(ItemBuilder("posaufteilung").Str("aufteilung", u"2x1"));
    // The holder owns an unrelated class at first. The reader has to release it and put in the one
    // taken from the item.
    auto held = std::make_unique<W_ExchangeItemClass>(W_LStringW(u"stale"));
    EXPECT_TRUE(P::GetPosAufteilung(item.Get(), held, error, true));
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->GetName(), W_LStringW(u"posaufteilung"));
    // Ownership has moved from the item to the holder, so the class can be read only once from the
    // same item.
    EXPECT_FALSE(item->ItemExists(u"posaufteilung"));

    // The repeated read finds the class gone. The holder ends up empty instead of keeping the
    // class from the first read, so a failed read cannot be mistaken for a result.
    EXPECT_FALSE(P::GetPosAufteilung(item.Get(), held, error, true));
    EXPECT_EQ(held, nullptr);
    EXPECT_EQ(CountMissing(error, u"posaufteilung"), 1);

    std::unique_ptr<W_ExchangeItemClass> script;
    EXPECT_TRUE(P::GetWebShopChangeScript(item.Get(), script, error, false));
    EXPECT_EQ(script, nullptr);
}

// --- W_VBParamsParser ---------------------------------------------------------------------------------

class LenientReaderTest : public hxtest::PlatformTest {};

TEST_F(LenientReaderTest, IntegersFromNumbersAndTexts) {
    ItemBuilder item = AllTypes();
    // Separates two kinds of failure. A wrong stored type, as in "d", adds "invalid datatype"
    // besides the missing entry, whereas the text "x" or an absent key adds the missing entry
    // alone.
    struct Case {
        const char* key;
        bool ok;
        int value;
        bool invalidType;
    };
    const Case cases[] = {
        {"i", true, 7, false},      {"digits", true, 12, false}, {"letter", false, -1, false},
        {"d", false, -1, true},     {"b", false, -1, true},      {"absent", false, -1, false},
        {"null_i", true, 0, false},  // the null mark is not consulted
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        W_Error error;
        // No accepted row yields -1, so finding it afterwards proves that a refused read did not
        // touch the value.
        int value = -1;
        // The last argument has the opposite sense of the strict readers' flag: here true permits
        // a missing key, there true demands it. Mixing them up turns required values into optional
        // ones.
        EXPECT_EQ(W_VBParamsParser::GetItem(item.Get(), W_LStringW(c.key), value, error, false), c.ok);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(CountMissing(error, W_LStringW(c.key)), c.ok ? 0 : 1);
        EXPECT_EQ(error.Contains(u"invalid datatype"), c.invalidType);
    }
    EXPECT_TRUE(env.Handler().Errors().empty());  // only collected, never handled
}

TEST_F(LenientReaderTest, FlagsFromBooleansAndTexts) {
    ItemBuilder item = AllTypes();
    W_Error error;
    bool flag = false;
    EXPECT_TRUE(W_VBParamsParser::GetItem(item.Get(), u"b", flag, error, false));
    EXPECT_TRUE(flag);
    // The text "12" reads as true and the text "0" below as false.
    EXPECT_TRUE(W_VBParamsParser::GetItem(item.Get(), u"digits", flag, error, false));
    EXPECT_TRUE(flag);
    EXPECT_TRUE(W_VBParamsParser::GetItem(ItemBuilder().Str("f", u"0").Get(), u"f", flag, error, false));
    EXPECT_FALSE(flag);
    // This has to come before the failing reads, because the same error object goes on to collect
    // their entries.
    EXPECT_TRUE(error.IsEmpty());

    // A double is refused even at 1.0: the lenient flag reader converts texts but not numbers.
    EXPECT_FALSE(W_VBParamsParser::GetItem(item.Get(), u"dbl_flag", flag, error, false));
    EXPECT_EQ(CountMissing(error, u"dbl_flag"), 1);
    EXPECT_TRUE(error.Contains(u"invalid datatype"));
    EXPECT_FALSE(W_VBParamsParser::GetItem(item.Get(), u"i", flag, error, false));  // an integer is no flag
    EXPECT_TRUE(env.Handler().Errors().empty());
}

TEST_F(LenientReaderTest, MissingAllowedKeepsTheValue) {
    W_Error error;
    // 31 and true differ from the usual zero values, so a reader that reset its result would be
    // noticed. Unlike an optional strict integer read, no default replaces the value.
    int value = 31;
    bool flag = true;
    EXPECT_TRUE(W_VBParamsParser::GetItem(ItemBuilder().Get(), u"absent", value, error, true));
    EXPECT_TRUE(W_VBParamsParser::GetItem(ItemBuilder().Get(), u"absent", flag, error, true));
    EXPECT_EQ(value, 31);
    EXPECT_TRUE(flag);
    EXPECT_TRUE(error.IsEmpty());
}

TEST_F(StrictReaderTest, StringKeySequenceReader) {
    ItemBuilder item;
    // The arrow operator reaches the item inside the builder, so a string-key sequence can be
    // added to it directly.
    item->AddItem(new W_ExchangeStringKeySequence(u"keyed"));
    item.Sequence("plain");
    W_Error error;
    const W_ExchangeStringKeySequence* keyed = nullptr;
    EXPECT_TRUE(P::GetStringKeySequence(item.Get(), u"keyed", keyed, error, true));
    EXPECT_NE(keyed, nullptr);
    // An ordinary sequence does not pass as one with string keys. The pointer was filled by the
    // read above, so the null shows that it was cleared.
    EXPECT_FALSE(P::GetStringKeySequence(item.Get(), u"plain", keyed, error, true));
    EXPECT_EQ(keyed, nullptr);
    EXPECT_EQ(CountMissing(error, u"plain"), 1);
}

// Every named getter reads its own key: a required read on an empty item reports exactly that key.
TEST_F(StrictReaderTest, EveryNamedGetterReportsItsOwnKey) {
    using Read = std::function<bool(const W_ExchangeItemClass*, W_Error&)>;
    // All getters write into these shared variables, which the callables hold by reference. They
    // must therefore outlive the table, and their contents are not examined.
    W_LStringW s;
    int32_t n = 0;
    bool b = false;
    X_Double d;
    W_RefBasis_SC<W_Archive> blob;
    W_ID id;
    const W_ExchangeItemClass* cls = nullptr;
    const W_ExchangeItemSequence* seq = nullptr;
    W_ExchangeItemSequence* aliveSeq = nullptr;
    // Adapts a getter with a default argument to the common Read signature. The getter is captured
    // by copy because it is a parameter of this lambda and is gone once the lambda returns, long
    // before the table is run.
    const auto text = [&](auto get) {
        return Read([&, get](auto* i, W_Error& e) { return get(i, s, e, true, s); });
    };
    const auto integer = [&](auto get) {
        return Read([&, get](auto* i, W_Error& e) { return get(i, n, e, true, 0); });
    };
    const auto flag = [&](auto get) {
        return Read([&, get](auto* i, W_Error& e) { return get(i, b, e, true, false); });
    };
    // A list of pairs rather than a map, because "lfdnr", "anzahl", "technikdaten" and "anbauten"
    // each occur twice with different getters. Getters without a default argument need their own
    // lambda, and for overloaded names the type of the out variable picks the overload, which a
    // bare function address could not do.
    const std::vector<std::pair<const char16_t*, Read>> getters = {
        {u"anbaugrunddaten_kurzbez", text(&P::GetAnbauGrunddatenKurzbezeichnung)},
        {u"anbau_types", text(&P::GetAnbautenTypes)},
        {u"key_ausfuehrung", text(&P::GetAusführung)},
        {u"desc_ausfuehrung", text(&P::GetAusführungDesc)},
        {u"belegart", text(&P::GetBelegArt)},
        {u"translated_belegart", text(&P::GetBelegArtText)},
        {u"key_belegart", text(&P::GetBelegArt_K)},
        {u"beleggrunddaten_kurzbez", text(&P::GetBelegGrunddatenKurzbezeichnung)},
        {u"belegnr", text(&P::GetBelegNr)},
        {u"belegnummer", text(&P::GetBelegNummer)},
        {u"callertype", text(&P::GetCallerType)},
        {u"callertypename", text(&P::GetCallerTypeName)},
        {u"ekennung", text(&P::GetEKennung)},
        {u"hxversion", text(&P::GetHXVersion)},
        {u"nr", text(&P::GetFTypKurzbezeichnung)},
        {u"fertigungsnummer", text(&P::GetFertigungsNummer)},
        {u"gp_sprachcode", text(&P::GetGPSrachCode)},
        {u"grunddaten_bemerkung", text(&P::GetGrunddatenBemerkung)},
        {u"grunddaten_kurzbez", text(&P::GetGrunddatenKurzbezeichnung)},
        {u"key", text(&P::GetKey)},
        {u"losnummer", text(&P::GetLosNummer)},
        {u"sprachcode", text(&P::GetMandantenSprachCode)},
        {u"modulclass", text(&P::GetModulClass)},
        {u"modulname", text(&P::GetModulName)},
        {u"new_grunddaten_kurzbez", text(&P::GetNewGrunddatenKurzbezeichnung)},
        {u"positionsnr", text(&P::GetPosNr)},
        {u"preistabelle", text(&P::GetPreistabellenbezeichnung)},
        {u"modulsektion", text(&P::GetSection)},
        {u"sourcefolder", text(&P::GetSourceFolder)},
        {u"uneci_file", text(&P::GetUNECIDataFileName)},
        {u"vorgangnr", text(&P::GetVorgangNr)},
        {u"anzahl", integer(&P::GetAnzahl)},
        {u"assemblemode", integer(&P::GetAssembleMode)},
        {u"grunddaten_windlast", integer(&P::GetGrunddatenWindlast)},
        {u"index", integer(&P::GetIndex)},
        {u"JobHandle", integer(&P::GetJobHandel)},
        {u"laengenberech_sprossen", integer(&P::GetLaengenBerechnungSprossen)},
        {u"lfdnr", integer(&P::GetLaufendeNummer)},
        {u"lfdnr", integer(&P::GetLfdnr)},
        {u"preistabellenkennung", integer(&P::GetPreistabellenkennung)},
        {u"stueckbis", integer(&P::GetStueckBis)},
        {u"stueckvon", integer(&P::GetStueckVon)},
        {u"stueck", integer(&P::GetStueckzahl)},
        {u"virtcmdid", integer(&P::GetVirtCommandID)},
        {u"access", flag(&P::GetAccess)},
        {u"anbau_from_beleggrunddaten", flag(&P::GetAnbauFromBelegGrunddaten)},
        {u"byfplanung", flag(&P::GetByFPlanung)},
        {u"firstbeleg", flag(&P::GetFirstBeleg)},
        {u"isfolgepos", flag(&P::GetFolgePos)},
        {u"inclalternativpositionen", flag(&P::GetInclAlternativPosition)},
        {u"service_obj", flag(&P::GetIsServiceBased)},
        {u"kantelkalkulation", flag(&P::GetKantelKalkulation)},
        {u"konstr_aussen", flag(&P::GetKonstruktionAussen)},
        {u"mengenliste", flag(&P::GetMengenliste)},
        {u"onlinedurchlauftest", flag(&P::GetOnlineDurchlauftest)},
        {u"visible", flag(&P::GetVisible)},
        {u"with_konstruktion_einsprung", flag(&P::GetWithKonstruktionEinsprung)},
        {u"with_rolladen", flag(&P::GetWithRolladen)},
        {u"anzahl", [&](auto* i, W_Error& e) { return P::GetAnzahlDim(i, d, e, true); }},
        {u"breite", [&](auto* i, W_Error& e) { return P::GetBreite(i, d, e, true); }},
        {u"hoehe", [&](auto* i, W_Error& e) { return P::GetHoehe(i, d, e, true); }},
        {u"tiefe", [&](auto* i, W_Error& e) { return P::GetTiefe(i, d, e, true); }},
        {u"anbaugrunddaten", [&](auto* i, W_Error& e) { return P::GetAnbauGrunddaten(i, blob, e, true); }},
        {u"beleggrunddaten", [&](auto* i, W_Error& e) { return P::GetBelegGrunddaten(i, blob, e, true); }},
        {u"change_skript", [&](auto* i, W_Error& e) { return P::GetChangeScript(i, blob, e, true); }},
        {u"grunddaten", [&](auto* i, W_Error& e) { return P::GetGrunddaten(i, blob, e, true); }},
        {u"technikdaten", [&](auto* i, W_Error& e) { return P::GetKonstruktionsdaten(i, blob, e, true); }},
        {u"technikdaten", [&](auto* i, W_Error& e) { return P::GetTechnikArtikeldaten(i, blob, e, true); }},
        {u"typgrunddaten",
         [&](auto* i, W_Error& e) { return P::GetTypGrunddatenOriginal(i, blob, e, true); }},
        {u"vorschaudaten", [&](auto* i, W_Error& e) { return P::GetVorschaudaten(i, blob, e, true); }},
        {u"belegid", [&](auto* i, W_Error& e) { return P::GetBelegID(i, id, e, true); }},
        {u"posid", [&](auto* i, W_Error& e) { return P::GetPosID(i, id, e, true); }},
        {u"vorgangid", [&](auto* i, W_Error& e) { return P::GetVorgangID(i, id, e, true); }},
        {u"anbau_massvorgaben",
         [&](auto* i, W_Error& e) { return P::GetAnbau_Massvorgabe(i, cls, e, true); }},
        {u"auswertungsschalter",
         [&](auto* i, W_Error& e) { return P::GetDateiActiveClass(i, cls, e, true); }},
        {u"anbauten", [&](auto* i, W_Error& e) { return P::GetAnbautenSequence(i, seq, e, true); }},
        {u"belegeinstellungen", [&](auto* i, W_Error& e) { return P::GetBelegGDSequence(i, seq, e, true); }},
        {u"usedfields",
         [&](auto* i, W_Error& e) { return P::GetBeschlagartikelUsedFieldsSequence(i, seq, e, true); }},
        {u"fertigungspositionen", [&](auto* i, W_Error& e) { return P::GetLosDefSequence(i, seq, e, true); }},
        {u"techniksatzliste",
         [&](auto* i, W_Error& e) { return P::GetTechnikSatzKeySequence(i, seq, e, true); }},
        {u"anbauten",
         [&](auto* i, W_Error& e) {
             // Read passes a const item, but the overload for modifiable sequences wants a
             // non-const one. The item comes from the non-const builder below, and the failing
             // read has nothing to hand out.
             return P::GetAnbautenSequence(const_cast<W_ExchangeItemClass*>(i), aliveSeq, e, true);
         }},
        {u"tec_merkmale",
         [&](auto* i, W_Error& e) {
             return P::GetTecMerkmaleSequence(const_cast<W_ExchangeItemClass*>(i), aliveSeq, e, true);
         }},
    };
    // Adds up by out type in table order: text, integer, flag, double, archive, id, class,
    // sequence and modifiable sequence, 82 in all. A new getter needs both a row and a higher
    // number here.
    EXPECT_EQ(getters.size(), 31u + 13u + 14u + 4u + 8u + 3u + 2u + 5u + 2u);
    ItemBuilder empty;
    for (const auto& [key, read] : getters) {
        SCOPED_TRACE(W_LStringW(key).ToUtf8());
        // A fresh object per getter makes the two checks below work together: one entry in total,
        // and that entry under the expected key, rules out a read of some other key.
        W_Error error;
        EXPECT_FALSE(read(empty.Get(), error));
        EXPECT_EQ(error.GetCount(), 1);
        EXPECT_EQ(CountMissing(error, key), 1);
    }
}
