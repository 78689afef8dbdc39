/*
 * Exercises how W_WexlaHXHxCtrlErfParameter is filled from a call item, prepared for upgrades and
 * copied. Small builder functions put together an item with a main evaluation kind and an
 * "anbauten" sequence of own or foreign add-ons. The tests hand that item to Load, which fills the
 * parameter object and, in the form that takes a list, also an evaluation list. They then compare
 * the list, the add-on collection and the collected errors. The two forms of Load share state in
 * the parameter object: add-on types read by the form without a list affect a later mode 12 load
 * with one.
 */
#include <gtest/gtest.h>

#include "agents/W6erAuswertung.h"
#include "callparams/WWexlaHXHxCtrlErfParameter.h"
#include "testing/ItemBuilder.h"
#include "testing/SettingsFixture.h"

using hxtest::CountMissing;
using hxtest::ItemBuilder;

namespace {

class CallParameterTest : public hxtest::PlatformTest {};

// Gives the class that decides which evaluation is created. When it sits directly in the call
// item, its text is expected back from GetAuswertBasis and its pool flag from GetPoolBearbeitbar.
ItemBuilder Kind(W_TechnikAuswertArt::AT_Art art, const char16_t* text = u"kind", bool pool = false) {
    ItemBuilder kind("technikauswertart");
    kind.Int("auswertart", art).Str("text", text).Bool("poolbearbeitbar", pool);
    return kind;
}

// An own add-on entry of the given module class.
ItemBuilder Own(const char16_t* modulClass, int64_t id,
                W_TechnikAuswertArt::AT_Art art = W_TechnikAuswertArt::kPreisfindung) {
    // An own entry carries no "service_obj" key. That absence, together with a module class, is
    // what sets it apart from the result of Foreign.
    ItemBuilder entry("anbau");
    // The number is derived from the id, so id 10 gives "N-10" and a test can tell which entry a
    // result came from.
    entry.Str("modulclass", modulClass)
        .Id("id", id)
        .Str("nr", u"N-" + MakeString(static_cast<long long>(id)));
    // The price table is set whatever the kind is. An empty table after loading therefore shows
    // that the kind suppressed it, not that the input lacked it.
    entry.Str("preisbasis", u"PB").Str("preistabelle", u"PT").Class(Kind(art, u"own"));
    return entry;
}

// A foreign add-on served through a service object.
ItemBuilder Foreign(const char16_t* nr, double breite) {
    // No module class is set here, so the entry is only valid as long as it is recognised as a
    // service object. The id is fixed at 70; entries are told apart by number and width.
    ItemBuilder entry("anbau");
    // The flag has to be a real boolean. The same flag given as text does not make the entry
    // foreign.
    entry.Bool("service_obj", true)
        .Id("id", 70)
        .Str("nr", nr)
        .Class(Kind(W_TechnikAuswertArt::kPreisfindung));
    entry.Class(ItemBuilder("anbau_massvorgaben").Dbl("breite", breite));
    entry.Class(ItemBuilder("technikmodulkey").Str("modulname", u"FREMD"));
    entry.Class(ItemBuilder("technikposstatus").Bool("konstruiert", true));
    // Three bytes, so the loaded archive can be recognised by its buffer size of 3.
    entry.Blob("technikdaten", W_Archive("abc", 3));
    return entry;
}

// A call item with the main evaluation kind and the add-ons.
ItemBuilder CallItem(std::initializer_list<ItemBuilder*> entries,
                     W_TechnikAuswertArt::AT_Art art = W_TechnikAuswertArt::kPreisfindung) {
    ItemBuilder item;
    item.Id("id", 1).Class(Kind(art, u"Hauptbasis", true));
    // The sequence is created even when no entries are passed. An empty sequence is valid input,
    // whereas a missing one makes Load fail.
    W_ExchangeItemSequence* seq = item.Sequence("anbauten");
    // The entries go in by Release, so finish changing a builder before passing it here and do not
    // use it afterwards. The order is kept, and the tests rely on it when they index the results.
    for (ItemBuilder* e : entries)
        seq->AddItem(e->Release());
    return item;
}

}  // namespace

TEST_F(CallParameterTest, NewObjectHasItsInitialValues) {
    W_WexlaHXHxCtrlErfParameter p;
    // Full access and a piece count of 1 are the defaults that differ from the usual false, zero
    // or empty.
    EXPECT_TRUE(p.GetHasFullAccess());
    EXPECT_EQ(p.GetStueckzahl(), 1);
    EXPECT_FALSE(p.GetVisible());
    EXPECT_FALSE(p.HasAnyChangeFlagsSet());
    EXPECT_TRUE(p.GetBreite().IsNull());
    EXPECT_TRUE(p.GetGrunddaten().IsNull());
    EXPECT_EQ(p.GetEntryTyp(), 0);
    EXPECT_EQ(p.ClassName(), W_LStringW(u"W_WexlaHXHxCtrlErfParameter"));
    EXPECT_EQ(p.LowerClassName(), W_LStringW(u"w_wexlahxhxctrlerfparameter"));
    for (auto set : {&W_WexlaHXHxCtrlErfParameter::SetFenstertextChanged,
                     &W_WexlaHXHxCtrlErfParameter::SetFensterpreisChanged,
                     &W_WexlaHXHxCtrlErfParameter::SetRollladentextChanged,
                     &W_WexlaHXHxCtrlErfParameter::SetRollladenpreisChanged}) {
        // A new object for each setter means that one flag alone has to turn HasAnyChangeFlagsSet
        // true; a shared object would let the first setter hide a flag that is not looked at.
        W_WexlaHXHxCtrlErfParameter q;
        (q.*set)(true);
        EXPECT_TRUE(q.HasAnyChangeFlagsSet());
    }
}

TEST_F(CallParameterTest, UpgradePreparations) {
    W_WexlaHXHxCtrlErfParameter td;
    // Visible is false on a new object, so it is switched on first; otherwise the later check
    // could not show that the preparation resets it.
    td.SetVisible(true);
    EXPECT_TRUE(td.InitForUpgradeTD());
    EXPECT_TRUE(td.IsUpgrade());
    EXPECT_FALSE(td.GetVisible());
    EXPECT_EQ(td.GetCallerName(), W_LStringW(u"exterf"));
    EXPECT_EQ(td.GetCallerType(), W_LStringW(u"exterftyp"));
    for (const W_LStringW& text :
         {td.GetVorgangNr(), td.GetBelegNr(), td.GetBelegArt(), td.GetPosNr(), td.GetTypKurzbezeichnung()})
        EXPECT_EQ(text, W_LStringW(u"Typ"));

    // The module class picks the caller type. Upper or lower case and a missing "hxentrytyp_"
    // prefix make no difference to the "vorlage_aus_etyp" match, while plain "hxentrytyp_vorlage"
    // and an empty class both end at "ptabtyp".
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"HXENTRYTYP_VORLAGE_AUS_ETYP", u"ptabeinzeltyp"},
        {u"vorlage_aus_etyp", u"ptabeinzeltyp"},
        {u"hxentrytyp_vorlage", u"ptabtyp"},
        {u"", u"ptabtyp"}};
    for (const auto& [modulClass, callerType] : cases) {
        W_WexlaHXHxCtrlErfParameter aft;
        ItemBuilder item;
        // The module class must be loaded before InitForUpgradeAftData runs, because the caller
        // type is derived from it.
        item.Str("modulsektion", u"K").Str("modulclass", modulClass);
        ASSERT_TRUE(aft.Load(14, item.Get(), NoError()));  // mode 14 reads only the module keys
        EXPECT_TRUE(aft.InitForUpgradeAftData());
        EXPECT_EQ(aft.GetCallerName(), W_LStringW(u"ptab"));
        EXPECT_EQ(aft.GetCallerType(), W_LStringW(callerType));
        EXPECT_EQ(aft.GetTypKurzbezeichnung(), W_LStringW(u"Auftrag"));
        EXPECT_EQ(aft.GetBelegArt(), W_LStringW(u"Auftrag"));
    }
}

TEST_F(CallParameterTest, TechnicalFeaturesHaveOneOwnerAcrossCopies) {
    auto p = std::make_unique<W_WexlaHXHxCtrlErfParameter>();
    p->SetTechnischeMerkmaleSeq(new W_ExchangeItemSequence(u"first"));
    p->SetTechnischeMerkmaleSeq(new W_ExchangeItemSequence(u"second"));  // deletes the first
    W_WexlaHXHxCtrlErfParameter copy(*p);
    ASSERT_NE(copy.GetTechnischeMerkmaleSeq(), nullptr);
    // The pointers must differ: the object deletes its sequence, so two objects sharing one would
    // both free it.
    EXPECT_NE(copy.GetTechnischeMerkmaleSeq(), p->GetTechnischeMerkmaleSeq());
    EXPECT_EQ(copy.GetTechnischeMerkmaleSeq()->GetName(), W_LStringW(u"second"));
    // The original is destroyed before the copy is used again, so the assignment below only works
    // if the copy has a sequence of its own.
    p.reset();  // the sanitizer build checks that nothing is freed twice or leaked
    W_WexlaHXHxCtrlErfParameter assigned;
    assigned = copy;
    EXPECT_EQ(assigned.GetTechnischeMerkmaleSeq()->GetName(), W_LStringW(u"second"));
}

// --- the evaluation list and the add-ons --------------------------------------------------------------

TEST_F(CallParameterTest, EmptyAddOnSequenceGivesTheMainKindOnly) {
    W_WexlaHXHxCtrlErfParameter p;
    W_6erAuswertungsListe list;
    W_Error error;
    ItemBuilder item = CallItem({});
    ASSERT_TRUE(p.Load(&list, 2, item.Get(), error));
    // The single evaluation comes from the main kind; its object type is the position and its
    // reference id is the call item's own id, 1.
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetAt(0)->GetAuswertungsObjekttyp(), W_6erAuswertung::aObjekttyp_Position);
    EXPECT_EQ(list.GetAt(0)->GetRefObjId(), W_ID(1));
    EXPECT_EQ(p.GetAnbauten().GetCount(), 0);
    EXPECT_EQ(p.GetAuswertBasis(), W_LStringW(u"Hauptbasis"));
    EXPECT_TRUE(p.GetPreisfindung());
    EXPECT_TRUE(p.GetPoolBearbeitbar());
}

TEST_F(CallParameterTest, OwnAddOnsByModuleClass) {
    W_WexlaHXHxCtrlErfParameter p;
    W_6erAuswertungsListe list;
    W_Error error;
    ItemBuilder rolladen = Own(u"hxentrytyp_rolladen", 10);
    ItemBuilder jalousie = Own(u"HXENTRYTYP_JALOUSIE", 11, W_TechnikAuswertArt::kHandelsKalkulation);
    // This module class is not among the supported ones. The entry is expected to be passed over
    // without an error, even though it is otherwise complete.
    ItemBuilder other = Own(u"hxentrytyp_markise", 12);
    ItemBuilder gitter = Own(u"hxentrytyp_fliegengitter", 13);
    // Number and price basis are optional for an own add-on. Without them the load still succeeds
    // and both fields read "valuenotavailable".
    gitter.Remove("nr").Remove("preisbasis");
    ItemBuilder item = CallItem({&rolladen, &jalousie, &other, &gitter});
    // A plain value inside the sequence is not a class and must be skipped rather than fail the
    // load.
    item.Get()->GetItemSequence(u"anbauten")->AddItem(new W_ExchangeValue(u"no class", X_Int32(1)));
    ASSERT_TRUE(p.Load(&list, 2, item.Get(), error));

    // One main evaluation plus roller shutter, blind and fly screen makes 4; the unsupported entry
    // and the plain value add nothing.
    ASSERT_EQ(list.GetCount(), 4);
    // The main evaluation takes index 0, so list index 2 is the same add-on as index 1 of the
    // collection below. Its trade calculation kind selects this evaluation class.
    EXPECT_EQ(list.GetAt(2)->ClassName(), W_LStringW(u"W_6erHandelskalkulationsAuswertung"));
    EXPECT_EQ(list.GetAt(2)->GetAuswertungsObjekttyp(), W_6erAuswertung::aObjekttyp_Anbau);
    // The spelling of the input is kept, although the lookup further down finds the same entry by
    // its lower-case name.
    EXPECT_EQ(list.GetAt(2)->GetModulClass(), W_LStringW(u"HXENTRYTYP_JALOUSIE"));
    const auto& anbauten = p.GetAnbauten();
    ASSERT_EQ(anbauten.GetCount(), 3);
    EXPECT_FALSE(anbauten.GetAt(0)->foreign);
    EXPECT_EQ(anbauten.GetAt(0)->id, W_ID(10));
    EXPECT_EQ(anbauten.GetAt(0)->nummer, W_LStringW(u"N-10"));
    EXPECT_EQ(anbauten.GetAt(0)->preistabelle, W_LStringW(u"PT"));
    // Own add-ons carry no technical data; the archive stays null instead of becoming an empty
    // one.
    EXPECT_TRUE(anbauten.GetAt(0)->technikdaten.IsNull());
    EXPECT_TRUE(anbauten.GetAt(1)->preistabelle.IsEmpty());  // trade calculation: no price table
    EXPECT_EQ(anbauten.GetAt(2)->nummer, W_LStringW(u"valuenotavailable"));
    EXPECT_EQ(anbauten.GetAt(2)->preisbasis, W_LStringW(u"valuenotavailable"));
    EXPECT_TRUE(p.HasAnbauRolladen());
    EXPECT_TRUE(p.HasAnbauJalousie());
    EXPECT_TRUE(p.HasAnbauFliegengitter());
    EXPECT_FALSE(p.HasAnbauFremd());

    ASSERT_NE(anbauten.GetModuleClass(u"hxentrytyp_jalousie"), nullptr);
    EXPECT_EQ(anbauten.GetModuleClass(u"hxentrytyp_jalousie")->id, W_ID(11));
    // A skipped module class is not in the collection, so the lookup answers null and callers have
    // to check for it.
    EXPECT_EQ(anbauten.GetModuleClass(u"hxentrytyp_markise"), nullptr);
    EXPECT_TRUE(error.IsEmpty());
}

TEST_F(CallParameterTest, Mode12SkipsTheKindsOfItsAddOnTypes) {
    W_WexlaHXHxCtrlErfParameter p;
    ItemBuilder base;
    base.Str("modulsektion", u"K").Blob("grunddaten", W_Archive()).Str("grunddaten_kurzbez", u"G");
    base.Str("anbau_types", u"hxentrytyp_rolladen;hxentrytyp_jalousie");
    // The add-on types are read by the first loader in mode 12.
    ASSERT_TRUE(p.Load(14, base.Get(), NoError()));
    W_WexlaHXHxCtrlErfParameter withTypes;
    ItemBuilder rolladen = Own(u"hxentrytyp_rolladen", 10);
    ItemBuilder jalousie = Own(u"hxentrytyp_jalousie", 11);
    ItemBuilder gitter = Own(u"hxentrytyp_fliegengitter", 13);
    ItemBuilder item = CallItem({&rolladen, &jalousie, &gitter});
    // These keys serve the mode 12 load without a list, which reads them from the same item as the
    // add-ons.
    item.Str("modulsektion", u"K").Blob("grunddaten", W_Archive()).Str("grunddaten_kurzbez", u"G");
    item.Str("anbau_types", u"hxentrytyp_rolladen;hxentrytyp_jalousie");
    W_Error error;
    // This load has to come first: it stores the add-on types in the object, and the list load
    // below uses them to decide which entries to leave out.
    ASSERT_TRUE(withTypes.Load(12, item.Get(), error)) << error.ToText().ToUtf8();
    W_6erAuswertungsListe list;
    ASSERT_TRUE(withTypes.Load(&list, 12, item.Get(), error));
    // Two of the three entries have a module class named in the stored types, so only the fly
    // screen is left.
    ASSERT_EQ(withTypes.GetAnbauten().GetCount(), 1);
    EXPECT_EQ(withTypes.GetAnbauten().GetAt(0)->modulClass, W_LStringW(u"hxentrytyp_fliegengitter"));
    EXPECT_FALSE(withTypes.HasAnbauRolladen());
    // The main kind plus the fly screen; a skipped entry gets no evaluation either.
    EXPECT_EQ(list.GetCount(), 2);
    // In any other mode they are taken.
    ASSERT_TRUE(withTypes.Load(&list, 2, item.Get(), error));
    // The object still holds the types, but mode 2 ignores them. The count is 3 and not 4 because
    // a load empties the collection before filling it.
    EXPECT_EQ(withTypes.GetAnbauten().GetCount(), 3);
}

TEST_F(CallParameterTest, ForeignAddOnsCollectTheirPresetsOnce) {
    W_WexlaHXHxCtrlErfParameter p;
    W_6erAuswertungsListe list;
    W_Error error;
    ItemBuilder first = Foreign(u"F-1", 100.0);
    ItemBuilder second = Foreign(u"F-2", 200.0);
    ItemBuilder item = CallItem({&first, &second});
    ASSERT_TRUE(p.Load(&list, 2, item.Get(), error));
    EXPECT_EQ(list.GetCount(), 1);  // no evaluation kind for a service object
    ASSERT_EQ(p.GetAnbauten().GetCount(), 2);
    const auto* fremd = p.GetAnbauten().GetAt(0);
    EXPECT_TRUE(fremd->foreign);
    // The input has no module class for a service object, and its absence is accepted here, while
    // an own add-on without one fails.
    EXPECT_TRUE(fremd->modulClass.IsEmpty());
    EXPECT_TRUE(fremd->preistabelle.IsEmpty());
    EXPECT_EQ(fremd->modulKey.GetModulName(), W_LStringW(u"FREMD"));
    EXPECT_TRUE(fremd->posStatus.IsKonstruiert());
    EXPECT_EQ(fremd->massVorgaben.GetBreite().Get(), 100.0);
    ASSERT_FALSE(fremd->technikdaten.IsNull());
    EXPECT_EQ(fremd->technikdaten->Bufsize(), 3u);
    EXPECT_TRUE(p.HasAnbauFremd());
    // The object keeps one template number for foreign add-ons, and the last entry wins: "F-1" is
    // replaced by "F-2".
    EXPECT_EQ(p.GetVorlagenNummerFremdAnbaut(), W_LStringW(u"F-2"));
    ASSERT_NE(p.GetAnbauMassvorgabe(), nullptr);
    // The presets of the foreign entries are gathered in one class under this name, one child per
    // entry, hence the count of 2.
    EXPECT_EQ(p.GetAnbauMassvorgabe()->GetName(), W_LStringW(u"fremdanbauten_massvorgaben"));
    EXPECT_EQ(p.GetAnbauMassvorgabe()->GetCount(), 2);

    // A second load starts anew: the presets are not added again.
    ASSERT_TRUE(p.Load(&list, 2, item.Get(), error));
    EXPECT_EQ(p.GetAnbauMassvorgabe()->GetCount(), 2);
    EXPECT_EQ(p.GetAnbauten().GetCount(), 2);

    W_WexlaHXHxCtrlErfParameter copy(p);
    // A copy gets its own presets and its own add-on entries, so changing or destroying one object
    // leaves the other intact.
    EXPECT_NE(copy.GetAnbauMassvorgabe(), p.GetAnbauMassvorgabe());
    EXPECT_NE(copy.GetAnbauten().GetAt(0), p.GetAnbauten().GetAt(0));
    EXPECT_EQ(copy.GetAnbauten().GetCount(), 2);
}

TEST_F(CallParameterTest, ServiceFlagAsTextIsAnOwnAddOn) {
    W_WexlaHXHxCtrlErfParameter p;
    W_6erAuswertungsListe list;
    W_Error error;
    ItemBuilder entry = Foreign(u"F-1", 1.0);
    // The strict boolean reader accepts only a boolean value, so the text "true" counts as not
    // usable and the default applies. The entry is then treated as an own add-on.
    entry.Remove("service_obj").Str("service_obj", u"true");
    ItemBuilder item = CallItem({&entry});
    EXPECT_FALSE(p.Load(&list, 2, item.Get(), error));
    // An own add-on needs a module class, which a foreign entry does not have, so this key is
    // reported and the load fails.
    EXPECT_EQ(CountMissing(error, u"modulclass"), 1);
}

TEST_F(CallParameterTest, MissingRequiredPartsFailWithTheirKey) {
    // The two counts are the state expected after the failed load, which is not rolled back.
    struct Case {
        const char* what;
        const char16_t* key;
        int listCount;
        int anbauten;
    };
    // The counts follow the reading order. Without a main kind nothing is built; without the
    // sequence the main evaluation already exists; a bad second entry leaves the main evaluation
    // and the one of the good entry, 2, and one add-on.
    const Case cases[] = {
        {"no main kind", u"technikauswertart", 0, 0},
        {"no anbauten", u"anbauten", 1, 0},
        {"foreign without presets", u"anbau_massvorgaben", 2, 1},
        {"foreign without module key", u"technikmodulkey", 2, 1},
        {"own without kind", u"technikauswertart", 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The good entry stands first in the sequence, so the counts show that entries before the
        // failing one are kept.
        ItemBuilder good = Own(u"hxentrytyp_rolladen", 5);
        ItemBuilder bad;
        if (std::string(c.what) == "foreign without presets") {
            bad = Foreign(u"F", 1.0);
            bad.Remove("anbau_massvorgaben");
        } else if (std::string(c.what) == "foreign without module key") {
            bad = Foreign(u"F", 1.0);
            bad.Remove("technikmodulkey");
        } else {
            // The first two cases also get this incomplete entry. It does not disturb them,
            // because their load already fails before the entries are read.
            bad = Own(u"hxentrytyp_jalousie", 6);
            bad.Remove("technikauswertart");
        }
        ItemBuilder item = CallItem({&good, &bad});
        // Only the main kind at the top of the item is removed; the good entry keeps its own.
        if (std::string(c.what) == "no main kind") item.Remove("technikauswertart");
        if (std::string(c.what) == "no anbauten") item.Remove("anbauten");
        W_WexlaHXHxCtrlErfParameter p;
        W_6erAuswertungsListe list;
        W_Error error;
        // The handler outlives a single case. Without clearing it, errors from the round before
        // would satisfy the check that this failure was handled.
        env.Handler().Clear();
        EXPECT_FALSE(p.Load(&list, 2, item.Get(), error));
        // Exactly one report is expected, so a missing key must not be added again on the way out
        // of the nested readers.
        EXPECT_EQ(CountMissing(error, c.key), 1);
        EXPECT_FALSE(env.Handler().Errors().empty());
        EXPECT_EQ(list.GetCount(), c.listCount);  // what was built before the failure stays
        EXPECT_EQ(p.GetAnbauten().GetCount(), c.anbauten);
    }
}

TEST_F(CallParameterTest, PriceCalculationModeForcesMaterialAndTimes) {
    W_WexlaHXHxCtrlErfParameter p;
    W_6erAuswertungsListe list;
    W_Error error;
    ItemBuilder rolladen = Own(u"hxentrytyp_rolladen", 10);
    ItemBuilder item = CallItem({&rolladen});
    // Mode 17 overrides the evaluation class for the main kind and the add-on alike; both were
    // given the price finding kind.
    ASSERT_TRUE(p.Load(&list, 17, item.Get(), error));
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetAt(0)->ClassName(), W_LStringW(u"W_6erMaterialUndZeitenAuswertung"));
    EXPECT_EQ(list.GetAt(1)->ClassName(), W_LStringW(u"W_6erMaterialUndZeitenAuswertung"));
    // The price table follows the kind read from the entry, not the class created.
    EXPECT_EQ(p.GetAnbauten().GetAt(0)->preistabelle, W_LStringW(u"PT"));
}

// Every field of a new object has the initial value of the field table.
TEST_F(CallParameterTest, EveryFieldOfANewObjectStartsAtItsInitialValue) {
    // The object is const, so the getters used below must be callable without changing it.
    const W_WexlaHXHxCtrlErfParameter p;
    EXPECT_EQ(p.GetTechnikVersionInfo().GetCount(), 0);
    const bool flags[] = {p.IsUpgrade(),
                          p.HasAnbauRolladen(),
                          p.HasAnbauJalousie(),
                          p.HasAnbauFliegengitter(),
                          p.HasAnbauFremd(),
                          p.GetVisible(),
                          p.GetIsFolgePos(),
                          p.IsAuswertbar(),
                          p.IsAuswertungDone(),
                          p.GetBModiChanged(),
                          p.GetFenstertextChanged(),
                          p.GetFensterpreisChanged(),
                          p.GetRollladentextChanged(),
                          p.GetRollladenpreisChanged(),
                          p.IsRollladenfaehig(),
                          p.IsJalousiefaehig(),
                          p.IsFliegengitterfaehig(),
                          p.GetGrunddatenChanged(),
                          p.GetKantelKalkulation(),
                          p.GetOnlyGrunddatenChanged(),
                          p.GetPreisfindung(),
                          p.GetPoolBearbeitbar(),
                          p.IsTypUpgrade(),
                          p.IsAuftragsUpgrade(),
                          p.IsPreisKalkulation(),
                          p.IsWebShop(),
                          p.GetWithUneciFile(),
                          p.GetKonstruktionAussen(),
                          p.GetPosMode(),
                          p.GetAufteilungReset(),
                          p.GetAufteilungSkizze()};
    // The flags are checked by position; a failure names the index counted from 0 in the array
    // above, so a new getter in the middle shifts the later numbers.
    for (size_t i = 0; i < std::size(flags); ++i)
        EXPECT_FALSE(flags[i]) << "flag " << i;
    EXPECT_TRUE(p.GetHasFullAccess());
    EXPECT_EQ(p.GetEntryTyp(), 0);
    EXPECT_EQ(p.GetStueckzahl(), 1);
    EXPECT_EQ(p.GetPreistabellenKennung(), 0);
    EXPECT_EQ(p.GetFileSize(), 0);

    const W_LStringW texts[] = {p.GetModulName(),
                                p.GetAusführung(),
                                p.GetAusführungDesc(),
                                p.GetPosNr(),
                                p.GetVorgangNr(),
                                p.GetBelegNr(),
                                p.GetBelegArt(),
                                p.GetBelegArt_K(),
                                p.GetGrunddatenKurzbezeichnung(),
                                p.GetNewGrunddatenKurzbezeichnung(),
                                p.GetAnbauGrunddatenKurzbezeichnung(),
                                p.GetAnbauTypes(),
                                p.GetStep(),
                                p.GetCallerName(),
                                p.GetCallerType(),
                                p.GetEinsatzbereich(),
                                p.GetMatArt(),
                                p.GetModulClass(),
                                p.GetHXVersion(),
                                p.GetTypKurzbezeichnung(),
                                p.GetPreistabelle(),
                                p.GetUNECIDataFileName(),
                                p.GetUserAttribut(1),
                                p.GetUserAttribut(2),
                                p.GetUserAttribut(3),
                                p.GetAuswertBasis(),
                                p.GetEKennung(),
                                p.GetGPSprachCode(),
                                p.GetMandantenSprachCode(),
                                p.GetPreisbasis(),
                                p.GetVorlagenNummerFremdAnbaut(),
                                p.GetAufteilung()};
    for (size_t i = 0; i < std::size(texts); ++i)
        EXPECT_TRUE(texts[i].IsEmpty()) << "text " << i;

    // Sizes start as null and not as 0, which keeps "not given" apart from a real measurement of
    // zero.
    for (const X_Double& size : {p.GetBreite(), p.GetHoehe(), p.GetAnzahlDim(), p.GetTiefe()})
        EXPECT_TRUE(size.IsNull());
    // Pointers to the holders are collected, so these getters must return references to members; a
    // getter returning by value would not compile here.
    for (const W_RefBasis_SC<W_Archive>* archive :
         {&p.GetGrunddaten(), &p.GetTypGrunddaten(), &p.GetTechnikdaten(), &p.GetVorschauDaten(),
          &p.GetAnbauGrunddaten(), &p.GetChangeScript()})
        EXPECT_TRUE(archive->IsNull());
    // Optional parts are null until something supplies them, unlike the add-on collection, which
    // exists from the start and is merely empty.
    EXPECT_EQ(p.GetGDChangesFromErf(), nullptr);
    EXPECT_EQ(p.GetFremdAnbaute(), nullptr);
    EXPECT_EQ(p.GetPanzerachsmassListe(), nullptr);
    EXPECT_EQ(p.GetJalousieachsmassListe(), nullptr);
    EXPECT_EQ(p.GetFliegengitterachsmassListe(), nullptr);
    EXPECT_EQ(p.GetTecInfos(), nullptr);
    EXPECT_EQ(p.GetUWWertInfo(), nullptr);
    EXPECT_EQ(p.GetTechnischeMerkmaleSeq(), nullptr);
    EXPECT_EQ(p.GetWebshopChangeScript(), nullptr);
    EXPECT_EQ(p.GetAnbauMassvorgabe(), nullptr);
    EXPECT_EQ(p.GetAnbauten().GetCount(), 0);
    EXPECT_TRUE(p.GetErfassungsFehler().IsEmpty());
}
