/*
 * Runs W_WexlaHXHxCtrlErfParameter::Load with many modes and call items, then compares the
 * getters, the reported errors and what is left in the item. Most tests start from one item that
 * satisfies the modes under test and remove, spoil or add single keys; the last one starts from an
 * empty item and grows it until Load succeeds. Resource texts and the count of forced allocation
 * failures outlive a single call, so the tests that change them rely on a reset afterwards. The
 * tests on LoadStepTest also need command resources, because there the step is looked up through a
 * command manager.
 */
#include <gtest/gtest.h>

#include "callparams/WWexlaHXHxCtrlErfParameter.h"
#include "settings/tests/CommandResources.h"
#include "testing/ItemBuilder.h"
#include "testing/SettingsFixture.h"
#include "wui/WResource.h"

using hxtest::CountMissing;
using hxtest::ItemBuilder;

namespace {

class LoadTest : public hxtest::PlatformTest {
  protected:
    // One test stores its own texts in this shared resource object, while others expect the
    // fallback texts "Typ", "Neu" and "Typerfassung". Without the clearing, the results would
    // depend on the order in which the tests run.
    void TearDown() override { WGetResource().Clear(); }
};

// A call item holding every key that some mode requires.
ItemBuilder FullItem() {
    ItemBuilder item;
    // The three archives are one byte long and differ in that byte: 'g', 't' and 'c'. A test can
    // therefore tell from the first byte of a field which key it was filled from, which matters
    // for mode 17.
    item.Str("modulsektion", u"KUNSTSTOFF")
        .Blob("grunddaten", W_Archive("g", 1))
        .Str("grunddaten_kurzbez", u"GD");
    item.Dbl("breite", 1000.0).Dbl("hoehe", 1200.0).Blob("typgrunddaten", W_Archive("t", 1));
    item.Str("anbau_types", u"hxentrytyp_rolladen").Blob("change_skript", W_Archive("c", 1));
    item.Str("modulname", u"HX").Str("new_grunddaten_kurzbez", u"NEU").Str("uneci_file", u"u.dat");
    // Load takes these nested classes out of the item in the modes that use them, so an item that
    // has been through mode 23 or 26 no longer holds everything. Build a new one for each load
    // that needs it complete.
    item.Class(ItemBuilder("technik_update").Str("script", u"s"));
    item.Class(ItemBuilder("posaufteilung").Bool("aufteilung_reset", true).Str("aufteilung", u"2x2"));
    return item;
}

// Expected results of one mode for an unchanged FullItem. The item has no caller keys and no
// "visible", so the caller and visibility columns describe the defaults that the mode itself
// chooses.
struct ModeRow {
    int mode;
    // Expected for the window text flag and the window price flag alike; after a load from this
    // table the two agree.
    bool windowChanges;
    bool visible;  // with both sizes present
    const char16_t* callerName;
    const char16_t* callerType;
    bool posMode;
};

// Modes 14 and 19 have no row because they skip most keys and are checked in a test of their own.
// The rows 0 and 99 expect the same values as mode 6, which pins what Load does with numbers that
// have no special treatment: it succeeds with the ordinary defaults instead of failing.
const ModeRow kModes[] = {
    {1, false, true, u"ptab", u"ptabvorlage", true},    {2, true, false, u"ptab", u"ptabtyp", true},
    {3, false, true, u"ptab", u"ptabeinzeltyp", true},  {4, false, false, u"ptab", u"ptabtyp", false},
    {5, true, false, u"ptab", u"ptabtyp", false},       {6, false, true, u"ptab", u"ptabtyp", false},
    {7, false, true, u"exterf", u"exterftyp", false},   {8, false, true, u"exterf", u"exterftyp", false},
    {9, false, true, u"ptab", u"ptabtyp", false},       {10, false, true, u"ptab", u"ptabtyp", false},
    {11, false, false, u"ptab", u"ptabtyp", false},     {12, false, false, u"ptab", u"ptabtyp", false},
    {13, false, false, u"ptab", u"ptabtyp", false},     {15, false, false, u"ptab", u"ptabtyp", false},
    {16, false, true, u"exterf", u"exterftyp", false},  {17, true, false, u"ptab", u"ptabtyp", false},
    {18, false, false, u"exterf", u"exterftyp", false}, {20, true, false, u"ptab", u"ptabtyp", false},
    {21, false, true, u"exterf", u"exterftyp", false},  {22, false, false, u"exterf", u"exterftyp", false},
    {23, true, false, u"ptab", u"ptabtyp", false},      {24, true, true, u"ptab", u"ptabtyp", false},
    {25, true, false, u"ptab", u"ptabtyp", false},      {26, true, false, u"ptab", u"ptabtyp", false},
    {0, false, true, u"ptab", u"ptabtyp", false},       {99, false, true, u"ptab", u"ptabtyp", false},
};

}  // namespace

TEST_F(LoadTest, EveryModeWithItsDefaults) {
    for (const ModeRow& row : kModes) {
        SCOPED_TRACE(row.mode);
        // Built anew for each row, since modes 23 and 26 remove a class from the item and the
        // checks further down look at exactly that.
        ItemBuilder item = FullItem();
        W_WexlaHXHxCtrlErfParameter p;
        W_Error error;
        ASSERT_TRUE(p.Load(row.mode, item.Get(), error)) << error.ToText().ToUtf8();
        EXPECT_TRUE(error.IsEmpty());
        EXPECT_EQ(p.GetFenstertextChanged(), row.windowChanges);
        EXPECT_EQ(p.GetFensterpreisChanged(), row.windowChanges);
        EXPECT_FALSE(p.GetBModiChanged());
        EXPECT_EQ(p.GetVisible(), row.visible);
        EXPECT_EQ(p.GetCallerName(), W_LStringW(row.callerName));
        EXPECT_EQ(p.GetCallerType(), W_LStringW(row.callerType));
        EXPECT_EQ(p.GetPosMode(), row.posMode);
        EXPECT_EQ(p.GetMatArt(), W_LStringW(u"KUNSTSTOFF"));
        // The item sets none of the keys behind this and the next five values, so these are the
        // defaults that Load fills in, the same for each mode in the table. The last three are
        // fallbacks for texts that the resource object doesn't hold.
        EXPECT_EQ(p.GetStep(), W_LStringW(u"Uebersicht"));
        EXPECT_EQ(p.GetEKennung(), W_LStringW(u"Fenster"));
        EXPECT_EQ(p.GetPreistabelle(), W_LStringW(u"Kunststoff 001"));
        EXPECT_EQ(p.GetVorgangNr(), W_LStringW(u"Typ"));
        EXPECT_EQ(p.GetPosNr(), W_LStringW(u"Neu"));
        EXPECT_EQ(p.GetBelegArt(), W_LStringW(u"Typerfassung"));
        // These three flags follow from the mode number, but the third also needs a file name that
        // isn't empty, as ModeSpecialCases shows for mode 24.
        EXPECT_EQ(p.IsPreisKalkulation(), row.mode == 17);
        EXPECT_EQ(p.IsWebShop(), row.mode == 22);
        EXPECT_EQ(p.GetWithUneciFile(), row.mode == 24);
        EXPECT_FALSE(p.IsTypUpgrade());
        EXPECT_FALSE(p.IsAuftragsUpgrade());
        // Entry type 0 becomes the window type in modes 2 and 8, with its type short name.
        const bool fenstertyp = row.mode == 2 || row.mode == 8;
        EXPECT_EQ(p.GetEntryTyp(), fenstertyp ? 3 : 0);
        EXPECT_EQ(p.GetTypKurzbezeichnung(), fenstertyp ? W_LStringW(u"typintern") : W_LStringW());

        // Special keys of single modes.
        EXPECT_EQ(p.GetModulName(), (row.mode == 16 || row.mode == 17) ? W_LStringW(u"HX") : W_LStringW());
        // The item holds these keys in each round, so the empty expectations are as important as
        // the filled ones: a mode must ignore a key that belongs to another mode, even when it is
        // present and valid.
        EXPECT_EQ(p.GetAnbauTypes(), row.mode == 12 ? W_LStringW(u"hxentrytyp_rolladen") : W_LStringW());
        EXPECT_EQ(p.GetNewGrunddatenKurzbezeichnung(), row.mode == 21 ? W_LStringW(u"NEU") : W_LStringW());
        EXPECT_EQ(p.GetUNECIDataFileName(), row.mode == 24 ? W_LStringW(u"u.dat") : W_LStringW());
        EXPECT_EQ(p.GetWebshopChangeScript() != nullptr, row.mode == 23);
        // A class that is used leaves the item: "technik_update" in mode 23 and "posaufteilung" in
        // mode 26. In the other modes it must still be there afterwards, so that the caller finds
        // its item unchanged in this respect.
        EXPECT_EQ(item->ItemExists(u"technik_update"), row.mode != 23);
        EXPECT_EQ(item->ItemExists(u"posaufteilung"), row.mode != 26);
        EXPECT_EQ(p.GetAufteilungReset(), row.mode == 26);
        EXPECT_EQ(p.GetAufteilung(), row.mode == 26 ? W_LStringW(u"2x2") : W_LStringW());
        // Mode 11 leaves both sizes null although the item offers 1000 and 1200.
        EXPECT_EQ(p.GetBreite().IsNull(), row.mode == 11);
        EXPECT_EQ(p.GetHoehe().IsNull(), row.mode == 11);
        // Mode 17 shifts the archives by one role. 'c' from "change_skript" lands in the base
        // data, 'g' from "grunddaten" in the type base data, and the item's own 't' is not used.
        // The change script then stays null, because its key has already served another purpose.
        if (row.mode == 17) {
            EXPECT_EQ(p.GetGrunddaten()->Bytes().at(0), 'c');  // "change_skript" is the base data
            EXPECT_EQ(p.GetTypGrunddaten()->Bytes().at(0), 'g');
            EXPECT_TRUE(p.GetChangeScript().IsNull());
        } else {
            EXPECT_EQ(p.GetGrunddaten()->Bytes().at(0), 'g');
            EXPECT_EQ(p.GetTypGrunddaten()->Bytes().at(0), 't');
            EXPECT_FALSE(p.GetChangeScript().IsNull());
        }
    }
}

TEST_F(LoadTest, UpgradeModesReadOnlyTheModuleKeys) {
    for (int mode : {14, 19}) {
        SCOPED_TRACE(mode);
        ItemBuilder item;
        // There is no "grunddaten" here, which would make the ordinary modes fail. "access" is set
        // to false on purpose: full access must still be reported afterwards, which shows that the
        // key is passed over.
        item.Str("modulsektion", u"HOLZ").Str("hxversion", u"6.1").Bool("access", false);
        W_WexlaHXHxCtrlErfParameter p;
        W_Error error;
        ASSERT_TRUE(p.Load(mode, item.Get(), error));
        EXPECT_EQ(p.IsTypUpgrade(), mode == 14);
        EXPECT_EQ(p.IsAuftragsUpgrade(), mode == 19);
        EXPECT_EQ(p.GetEKennung(), W_LStringW(u"Fenster"));
        EXPECT_EQ(p.GetHXVersion(), W_LStringW(u"6.1"));
        EXPECT_TRUE(p.GetFenstertextChanged());
        EXPECT_TRUE(p.GetFensterpreisChanged());
        EXPECT_TRUE(p.GetHasFullAccess());  // not read
        // Caller and step stay empty instead of getting the defaults "ptab" and "Uebersicht",
        // whereas "Fenster" is filled in even for these modes.
        EXPECT_TRUE(p.GetCallerName().IsEmpty());
        EXPECT_TRUE(p.GetStep().IsEmpty());
    }
}

// A required key that is absent, has the wrong type or holds null must give the same result: Load
// returns false and names that key once as missing. Callers can't tell the three causes apart.
TEST_F(LoadTest, RequiredKeysDroppedMistypedOrNull) {
    struct Case {
        int mode;
        const char* key;
    };
    // Each row pairs a key with a mode that insists on it. Some keys appear twice because they are
    // required in more than one mode; "grunddaten" is repeated for mode 17, where it fills a
    // different field than in mode 1.
    const Case cases[] = {{1, "modulsektion"},
                          {1, "grunddaten"},
                          {1, "grunddaten_kurzbez"},
                          {2, "breite"},
                          {2, "hoehe"},
                          {11, "typgrunddaten"},
                          {12, "anbau_types"},
                          {13, "change_skript"},
                          {16, "modulname"},
                          {17, "modulname"},
                          {17, "change_skript"},
                          {17, "grunddaten"},
                          {21, "new_grunddaten_kurzbez"},
                          {23, "technik_update"},
                          {24, "uneci_file"},
                          {26, "posaufteilung"},
                          {14, "modulsektion"}};
    for (const Case& c : cases) {
        for (int spoil = 0; spoil < 3; ++spoil) {
            SCOPED_TRACE(std::to_string(c.mode) + " " + c.key + " " + std::to_string(spoil));
            ItemBuilder item = FullItem();
            // The key is removed in all three variants, so that in the second and third the
            // spoiled value is the only one stored under it. Variant 0 stops here and tests plain
            // absence.
            item.Remove(c.key);
            // The integer is a wrong type for each key in the table, the sizes included: {2,
            // "breite"} with the integer 7 is reported as missing and isn't converted to 7.0.
            if (spoil == 1) item.Int(c.key, 7);               // mistyped
            if (spoil == 2) item.Null(c.key, X_TYPE_STRING);  // null
            W_WexlaHXHxCtrlErfParameter p;
            W_Error error;
            // The handler collects errors across the loads of this test. Clearing it right before
            // the call makes the count of one below refer to this load alone.
            env.Handler().Clear();
            EXPECT_FALSE(p.Load(c.mode, item.Get(), error));
            // Exactly one entry means that Load stops at the first required key it can't use and
            // doesn't gather further complaints.
            EXPECT_EQ(error.GetCount(), 1);
            EXPECT_EQ(CountMissing(error, W_LStringW(c.key)), 1);
            EXPECT_EQ(env.Handler().Errors().size(), 1u);
        }
    }
}

TEST_F(LoadTest, OptionalSizesAndGrunddatenKurzbezeichnung) {
    W_Error error;
    ItemBuilder item = FullItem();
    item.Remove("grunddaten_kurzbez");
    W_WexlaHXHxCtrlErfParameter p16;
    // Mode 16 gets by without "grunddaten_kurzbez"; the same item fails in mode 1 just below.
    EXPECT_TRUE(p16.Load(16, item.Get(), error));
    W_WexlaHXHxCtrlErfParameter p1;
    EXPECT_FALSE(p1.Load(1, item.Get(), error));

    // Mode 2 is visible when a size is missing; other modes read the sizes as optional.
    ItemBuilder noSize = FullItem();
    noSize.Remove("breite");
    W_WexlaHXHxCtrlErfParameter p6;
    // The error object still holds the entry from the failed mode 1 load. Load returns true all
    // the same, so its result reflects its own run and not what the caller's object already
    // contained.
    EXPECT_TRUE(p6.Load(6, noSize.Get(), error));
    EXPECT_TRUE(p6.GetBreite().IsNull());
    EXPECT_EQ(p6.GetHoehe().Get(), 1200.0);
}

// The module class sets the entry type and, for some classes, overrides the caller type given in
// the item. The mixed spelling in the rows checks that upper and lower case make no difference.
TEST_F(LoadTest, EntryTypesFromModuleClassesIgnoringCase) {
    struct Case {
        const char16_t* modulClass;
        int mode;
        // A null pointer leaves "callertypename" out of the item, so the mode's default caller
        // applies.
        const char16_t* callerName;
        int entryTyp;
        const char16_t* callerType;
    };
    // The last row has a class that Load doesn't know. Its entry type stays 0 at first and then
    // becomes 3 only because mode 8 turns 0 into the window type. The rolladen row keeps its 4,
    // since that rule touches nothing but 0.
    const Case cases[] = {
        {u"HXENTRYTYP_FENSTERTYP", 6, u"ptab", 3, u"ptabtyp"},
        {u"hxentrytyp_fenstertyp", 7, u"EXTERF", 3, u"exterftyp"},
        {u"hxentrytyp_vorlage", 3, nullptr, 1, u"ptabvorlage"},
        {u"HXEntryTyp_Vorlage_aus_ETyp", 1, nullptr, 2, u"ptabeinzeltyp"},
        {u"hxentrytyp_rolladen", 1, nullptr, 4, u"ptabvorlage"},
        {u"hxentrytyp_sonst", 8, nullptr, 3, u"exterftyp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(W_LStringW(c.modulClass).ToUtf8());
        ItemBuilder item = FullItem();
        // The item always brings a caller type of its own, so that an override by the module class
        // can be told from a default.
        item.Str("modulclass", c.modulClass).Str("callertype", u"ptabeinzeltyp");
        if (c.callerName) item.Str("callertypename", c.callerName);
        W_WexlaHXHxCtrlErfParameter p;
        ASSERT_TRUE(p.Load(c.mode, item.Get(), NoError()));
        EXPECT_EQ(p.GetEntryTyp(), c.entryTyp);
        // Says whether the class may replace the item's caller type. Entry types 1 to 3 that come
        // from a known class do so, but not when the caller is "EXTERF". Row one ends with
        // "ptabtyp"; row two has the same class, yet keeps the item's "ptabeinzeltyp" because of
        // its caller.
        const bool ruled =
            c.entryTyp != 4 && W_LStringW(c.modulClass).CompareNoCase(u"hxentrytyp_sonst") != 0;
        EXPECT_EQ(p.GetCallerType(), ruled && !(c.callerName && W_LStringW(c.callerName) == u"EXTERF")
                                         ? W_LStringW(c.callerType)
                                         : W_LStringW(u"ptabeinzeltyp"));
        EXPECT_EQ(p.GetTypKurzbezeichnung(), c.entryTyp == 3 ? W_LStringW(u"typintern") : W_LStringW());
    }
    // An unknown module class keeps the entry type of an earlier load.
    W_WexlaHXHxCtrlErfParameter p;
    // Both loads go into the same object. The first sets entry type 4, and the second has a class
    // that matches nothing, so nothing overwrites it: reusing a parameter object carries values
    // over.
    ItemBuilder first = FullItem();
    first.Str("modulclass", u"hxentrytyp_rolladen");
    ASSERT_TRUE(p.Load(1, first.Get(), NoError()));
    ItemBuilder second = FullItem();
    second.Str("modulclass", u"other");
    ASSERT_TRUE(p.Load(1, second.Get(), NoError()));
    EXPECT_EQ(p.GetEntryTyp(), 4);
}

TEST_F(LoadTest, StepFromTheConstructionEntryAndWithoutAManager) {
    ItemBuilder item = FullItem();
    // No command manager belongs to the caller "sonst", so the command number has no effect and
    // the step stays at its default.
    item.Int("virtcmdid", 5).Str("callertypename", u"sonst");
    W_WexlaHXHxCtrlErfParameter p;
    ASSERT_TRUE(p.Load(2, item.Get(), NoError()));
    EXPECT_EQ(p.GetStep(), W_LStringW(u"Uebersicht"));
    // The flag supplies "Rolladen" only as long as no command has given a step. LoadStepTest
    // checks the opposite case, in which the step from the command wins.
    item.Bool("with_konstruktion_einsprung", true);
    ASSERT_TRUE(p.Load(2, item.Get(), NoError()));
    EXPECT_EQ(p.GetStep(), W_LStringW(u"Rolladen"));
}

TEST_F(LoadTest, ResourceTextsAndVisibleAndIdentity) {
    // The three texts replace the fallbacks for transaction number, position number and document
    // type. They show up below because the item leaves out the matching keys; "belegnr" is present
    // and is taken as it is.
    WGetResource().SetText(u"HXCTRL_TYP", u"Type");
    WGetResource().SetText(u"HXCTRL_NEW", u"New");
    WGetResource().SetText(u"HXCTRL_ART", u"Capture");
    ItemBuilder item = FullItem();
    // The empty "ekennung" counts as not given, so the default "Fenster" is expected. "visible" is
    // true here because mode 4 would otherwise choose false.
    item.Str("belegnr", u"B-9").Bool("visible", true).Str("ekennung", u"").Bool("isfolgepos", true);
    item.Int("preistabellenkennung", 4).Int("stueck", 3).Bool("access", false).Str("gp_sprachcode", u"de");
    item.Bool("konstr_aussen", true).Str("preisbasis", u"PB").Int("einsatzbereich", 3);
    W_WexlaHXHxCtrlErfParameter p;
    W_Error error;
    ASSERT_TRUE(p.Load(4, item.Get(), error));
    EXPECT_EQ(p.GetVorgangNr(), W_LStringW(u"Type"));
    EXPECT_EQ(p.GetBelegNr(), W_LStringW(u"B-9"));
    EXPECT_EQ(p.GetPosNr(), W_LStringW(u"New"));
    EXPECT_EQ(p.GetBelegArt(), W_LStringW(u"Capture"));
    EXPECT_TRUE(p.GetVisible());  // the key wins over the mode's default
    EXPECT_EQ(p.GetEKennung(), W_LStringW(u"Fenster"));
    EXPECT_TRUE(p.GetIsFolgePos());
    EXPECT_EQ(p.GetPreistabellenKennung(), 4);
    EXPECT_EQ(p.GetStueckzahl(), 3);
    EXPECT_FALSE(p.GetHasFullAccess());
    EXPECT_EQ(p.GetGPSprachCode(), W_LStringW(u"de"));
    EXPECT_TRUE(p.GetKonstruktionAussen());
    EXPECT_EQ(p.GetPreisbasis(), W_LStringW(u"PB"));
    EXPECT_TRUE(p.GetEinsatzbereich().IsEmpty());
    EXPECT_TRUE(error.IsEmpty());  // a mistyped "einsatzbereich" never reaches the caller
}

// Each block below uses its own parameter objects, so nothing carries over between them except
// where a block loads the same object twice on purpose.
TEST_F(LoadTest, ModeSpecialCases) {
    // Mode 2 with both sizes and no "visible": not visible; a null height is a missing value.
    ItemBuilder nullHeight = FullItem();
    nullHeight.Remove("hoehe").Null("hoehe", X_TYPE_DOUBLE);
    W_WexlaHXHxCtrlErfParameter p2;
    W_Error error;
    EXPECT_FALSE(p2.Load(2, nullHeight.Get(), error));
    EXPECT_EQ(CountMissing(error, u"hoehe"), 1);

    // Mode 24 with an empty file name: succeeds without the UNECI file.
    ItemBuilder emptyUneci = FullItem();
    emptyUneci.Remove("uneci_file").Str("uneci_file", u"");
    W_WexlaHXHxCtrlErfParameter p24;
    ASSERT_TRUE(p24.Load(24, emptyUneci.Get(), NoError()));
    EXPECT_FALSE(p24.GetWithUneciFile());

    // Mode 26 without "aufteilung" keeps the split text; the class leaves the item.
    W_WexlaHXHxCtrlErfParameter p26;
    ItemBuilder first = FullItem();
    ASSERT_TRUE(p26.Load(26, first.Get(), NoError()));
    ItemBuilder second = FullItem();
    // The class is present, which satisfies the requirement, but its text is null. The object is
    // reused so that the "2x2" from the first load is there to be kept or lost.
    second.Remove("posaufteilung").Class(ItemBuilder("posaufteilung").Null("aufteilung", X_TYPE_STRING));
    ASSERT_TRUE(p26.Load(26, second.Get(), NoError()));
    EXPECT_EQ(p26.GetAufteilung(), W_LStringW(u"2x2"));
    EXPECT_FALSE(second->ItemExists(u"posaufteilung"));

    // Mode 17 reads "nr", "anzahl" and "tiefe".
    ItemBuilder m17 = FullItem();
    m17.Str("nr", u"T-17").Dbl("anzahl", 2.0).Dbl("tiefe", 70.0);
    W_WexlaHXHxCtrlErfParameter p17;
    ASSERT_TRUE(p17.Load(17, m17.Get(), NoError()));
    EXPECT_EQ(p17.GetTypKurzbezeichnung(), W_LStringW(u"T-17"));
    EXPECT_EQ(p17.GetAnzahlDim().Get(), 2.0);
    EXPECT_EQ(p17.GetTiefe().Get(), 70.0);
    W_WexlaHXHxCtrlErfParameter p6;
    // The same item in mode 6 shows that the depth is ignored there, even though the key is
    // present.
    ASSERT_TRUE(p6.Load(6, m17.Get(), NoError()));
    EXPECT_TRUE(p6.GetTiefe().IsNull());

    // A failed load keeps what it read before the failure.
    ItemBuilder late = FullItem();
    late.Remove("grunddaten_kurzbez").Str("positionsnr", u"P7");
    W_WexlaHXHxCtrlErfParameter failed;
    // "positionsnr" is read before "grunddaten_kurzbez" is found missing. After a false result the
    // object is therefore partly filled and not rolled back, so don't take it for an empty one.
    EXPECT_FALSE(failed.Load(1, late.Get(), NoError()));
    EXPECT_EQ(failed.GetPosNr(), W_LStringW(u"P7"));
}

TEST_F(LoadTest, WebShopScriptHasOneOwner) {
    ItemBuilder item = FullItem();
    auto p = std::make_unique<W_WexlaHXHxCtrlErfParameter>();
    ASSERT_TRUE(p->Load(23, item.Get(), NoError()));
    ASSERT_NE(p->GetWebshopChangeScript(), nullptr);
    // The copy must get a script object of its own. If both shared one pointer, the reset below
    // would leave the copy with a dangling one, and the last check would read freed memory.
    W_WexlaHXHxCtrlErfParameter copy(*p);
    EXPECT_NE(copy.GetWebshopChangeScript(), p->GetWebshopChangeScript());
    p.reset();
    EXPECT_EQ(copy.GetWebshopChangeScript()->GetName(), W_LStringW(u"technik_update"));
}

namespace {

class LoadStepTest : public hxtest::SettingsTest {
  protected:
    // The test framework creates a new fixture for each test, so these resources last for one test
    // body and are destroyed before the settings fixture underneath them.
    ScopedCommandResources resources;
};

}  // namespace

// The step of a virtual command comes from the manager of the caller's module: the type administration's
// for "exterf", the main application's for "ptab" in mode 2, the price tables' for "ptab" otherwise.
TEST_F(LoadStepTest, StepFromTheCommandManagerByCallerAndMode) {
    struct Case {
        const char16_t* callerName;
        int mode;
        int command;
        const char16_t* step;
    };
    // The same number can mean a step to one manager and nothing to another: 20722 gives
    // "Bemassung" for "exterf" in mode 6 but only the default for "ptab" in that mode. The caller
    // is compared without regard to case, as "PTAB" and "ExtErf" show.
    const Case cases[] = {
        {u"PTAB", 6, 20738, u"Entwurf"},      // price tables know 20738
        {u"ptab", 2, 20738, u"Uebersicht"},   // the main application does not
        {u"ptab", 2, 20732, u"Bemassung"},    // but knows 20732
        {u"exterf", 6, 20722, u"Bemassung"},  // type administration
        {u"ExtErf", 2, 20738, u"Uebersicht"}, {u"ptab", 6, 20722, u"Uebersicht"},
        {u"sonst", 6, 20738, u"Uebersicht"},  // no manager
        {u"ptab", 6, -1, u"Uebersicht"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(W_LStringW(c.callerName).ToUtf8() + " " + std::to_string(c.mode) + " " +
                     std::to_string(c.command));
        ItemBuilder item = FullItem();
        item.Str("callertypename", c.callerName).Int("virtcmdid", c.command);
        W_WexlaHXHxCtrlErfParameter p;
        W_Error error;
        // A command that no manager knows is not an error. Load succeeds and the step keeps its
        // default.
        ASSERT_TRUE(p.Load(c.mode, item.Get(), error));
        EXPECT_EQ(p.GetStep(), W_LStringW(c.step));
    }
    // A step from the commands stays when the construction entry is asked for too.
    ItemBuilder item = FullItem();
    item.Str("callertypename", u"ptab").Int("virtcmdid", 20738).Bool("with_konstruktion_einsprung", true);
    W_WexlaHXHxCtrlErfParameter p;
    ASSERT_TRUE(p.Load(6, item.Get(), NoError()));
    EXPECT_EQ(p.GetStep(), W_LStringW(u"Entwurf"));
}

TEST_F(LoadStepTest, AManagerThatCannotBeCreatedLeavesTheDefaultStep) {
    ItemBuilder item = FullItem();
    item.Str("callertypename", u"ptab").Int("virtcmdid", 20738);
    W_WexlaHXHxCtrlErfParameter p;
    W_Error error;
    env.Handler().Clear();
    // The counter hits the very next allocations from this heap, so the item and the parameter
    // object are built beforehand. An allocation added between here and the load would use up the
    // failure.
    W_Heap::FailNextAllocations(1);  // the manager's creation
    // The result is stored and checked later, so that the counter is reset first whatever Load
    // returns. A failure left pending could hit the code that follows.
    const bool ok = p.Load(6, item.Get(), error);
    W_Heap::FailNextAllocations(0);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(error.IsEmpty());
    EXPECT_EQ(p.GetStep(), W_LStringW(u"Uebersicht"));
    // The failure reaches the central handler but not the caller's error object, and the load
    // still counts as successful.
    EXPECT_FALSE(env.Handler().Errors().empty());
    // A later call gets the manager.
    ASSERT_TRUE(p.Load(6, item.Get(), error));
    EXPECT_EQ(p.GetStep(), W_LStringW(u"Entwurf"));
}

namespace {

// Adds a usable value of the kind the call item holds under `key`.
void AddRequired(ItemBuilder& item, const std::string& key) {
    if (key == "grunddaten" || key == "change_skript" || key == "typgrunddaten")
        item.Blob(key.c_str(), W_Archive("x", 1));
    else if (key == "breite" || key == "hoehe")
        item.Dbl(key.c_str(), 500.0);
    else if (key == "technik_update" || key == "posaufteilung")
        item.Class(ItemBuilder(key.c_str()));
    else
        item.Str(key.c_str(), u"v");
}

}  // namespace

// The required keys of each mode, in the order Load asks for them: starting from an empty item, each load
// fails on the next missing key until the item holds them all.
TEST_F(LoadTest, RequiredKeysOfEveryModeInTheirOrder) {
    const std::vector<std::string> common = {"modulsektion", "grunddaten", "grunddaten_kurzbez"};
    struct Case {
        std::vector<int> modes;
        std::vector<std::string> keys;
    };
    // The order within a list matters as much as its contents. Mode 11, for example, asks for
    // "typgrunddaten" before "grunddaten_kurzbez", and mode 12 wants "anbau_types" even before the
    // base data.
    const Case cases[] = {
        {{1, 3, 4, 5, 6, 7, 8, 9, 10, 15, 18, 20, 22, 25, 0, 99}, common},
        {{14, 19}, {"modulsektion"}},
        {{2}, {"modulsektion", "grunddaten", "grunddaten_kurzbez", "breite", "hoehe"}},
        {{11}, {"modulsektion", "grunddaten", "typgrunddaten", "grunddaten_kurzbez"}},
        {{12}, {"modulsektion", "anbau_types", "grunddaten", "grunddaten_kurzbez"}},
        {{13}, {"modulsektion", "grunddaten", "change_skript", "grunddaten_kurzbez"}},
        {{16}, {"modulsektion", "modulname", "grunddaten"}},
        {{17}, {"modulsektion", "modulname", "change_skript", "grunddaten", "grunddaten_kurzbez"}},
        {{21}, {"modulsektion", "grunddaten", "new_grunddaten_kurzbez", "grunddaten_kurzbez"}},
        {{23}, {"modulsektion", "technik_update", "grunddaten", "grunddaten_kurzbez"}},
        {{24}, {"modulsektion", "uneci_file", "grunddaten", "grunddaten_kurzbez"}},
        {{26}, {"modulsektion", "grunddaten", "posaufteilung", "grunddaten_kurzbez"}},
    };
    for (const Case& c : cases) {
        for (int mode : c.modes) {
            SCOPED_TRACE(mode);
            std::vector<std::string> asked;
            // One round more than there are keys. For mode 16, with three keys, rounds 0 to 2 fail
            // on "modulsektion", "modulname" and "grunddaten" in turn, and round 3 loads and
            // leaves the loop.
            for (size_t round = 0; round <= c.keys.size(); ++round) {
                ItemBuilder item;
                for (const std::string& key : asked)
                    AddRequired(item, key);
                W_WexlaHXHxCtrlErfParameter p;
                W_Error error;
                if (p.Load(mode, item.Get(), error)) break;
                ASSERT_EQ(error.GetCount(), 1);
                // Stops the test when Load wants a key beyond the list; the next line would
                // otherwise index past the end.
                ASSERT_LT(asked.size(), c.keys.size());
                const std::string& next = c.keys[asked.size()];
                ASSERT_EQ(CountMissing(error, W_LStringW(next.c_str())), 1) << "expected " << next;
                asked.push_back(next);
            }
            // Catches the opposite case: a mode that already loads with fewer keys leaves the loop
            // early, and the collected list is then too short.
            EXPECT_EQ(asked, c.keys);
        }
    }
}
