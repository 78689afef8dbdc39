/*
 * Pins down the "global" item that a W_V6ErfassungsParams block adds to a call item: its keys,
 * their order, types and values, and that a write which fails adds nothing. Most tests take the
 * complete block from Sendable(), change it through its setters and hand it to Write(), which
 * keeps the call item in the fixture and answers the "global" inside it. CallKeys() builds the
 * expected list and ExpectKeys() compares it place by place. What Write() answers belongs to
 * item_, so it has to be read before the next Write(). The remaining tests cover enumeration
 * texts, the trace, copies of the block, record versions in both directions, and failing heap
 * allocations.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <vector>

#include "callparams/WV6ErfassungsParams.h"
#include "testing/AnswerBuilder.h"
#include "testing/ItemBuilder.h"
#include "testing/SettingsFixture.h"

using hxtest::CountMissing;
using hxtest::ItemBuilder;

namespace {

// One expected entry of "global"; its place in the list is checked as well. The name is a bare
// pointer, so the text has to outlive the list, as the literals in CallKeys() do.
struct Key {
    const char16_t* name;
    int type;  // an X_DataType, or -1 for a child class, -2 for a child sequence
};

// Builds on the settings fixture because Sendable() takes the document's path from the temporary
// folder of the settings.
class GlobalTest : public hxtest::SettingsTest {
  protected:
    // A block that can be sent: material, call type, call kind and the three document texts set.
    W_V6ErfassungsParams Sendable() {
        W_V6ErfassungsParams block;
        // The write needs the material, call type, call kind and the three document texts:
        // EachUnsendableValueFailsOnceAndLeavesTheCallItemUnchanged shows the entry that a bad or
        // absent one gives.
        block.SetMaterialArt(u"KUNSTSTOFF");
        block.SetAufrufTyp(u"ptabtyp");
        block.SetAufruf(u"ptab");
        block.SetTextBelegart(u"Typerfassung");
        block.SetTextBelegnummer(u"B1");
        block.SetTextPosition(u"1");
        // The document lies one folder below the temporary folder, so the write splits it into
        // "tempbtrievebeleg" = "beleg.ang" and "tempverzeichnis" = "ang/".
        block.SetBelegFileName(W_FileName(Settings().GetHxCtrlTempPath().GetDir() + u"ang/beleg.ang"));
        return block;
    }

    // Writes "global" and answers it (null when the write failed).
    const W_ExchangeItemClass* Write(const W_V6ErfassungsParams& block, W_Error& error) {
        // A fresh call item for each write, so that a count of 0 afterwards proves that the failed
        // write added nothing. The replacement frees the former item and with it the "global"
        // answered before.
        item_ = std::make_unique<W_ExchangeItemClass>(W_LStringW(u"service_data"));
        if (!block.GetCallParamsForErfassung(*item_, error)) return nullptr;
        return item_->GetItemClass(u"global");
    }

    static void ExpectKeys(const W_ExchangeItemClass* global, const std::vector<Key>& keys) {
        ASSERT_NE(global, nullptr);
        // The count is settled before the loop: it catches keys too many at the end, and it keeps
        // GetItemByIdx() within the list when keys are missing.
        ASSERT_EQ(global->GetCount(), static_cast<int>(keys.size()));
        for (size_t i = 0; i < keys.size(); ++i) {
            const W_ExchangeItem* item = global->GetItemByIdx(static_cast<int>(i));
            SCOPED_TRACE(W_LStringW(keys[i].name).ToUtf8());
            EXPECT_EQ(item->GetName(), W_LStringW(keys[i].name));
            // The keys of "global" are distinct: each is found by name as the one in its place.
            EXPECT_EQ(global->GetItem(item->GetName()), item);
            if (keys[i].type == -1) {
                EXPECT_NE(item->GetExchangeItemClass(), nullptr);
            } else if (keys[i].type == -2) {
                EXPECT_NE(item->GetExchangeItemSequence(), nullptr);
            } else {
                // A value must be there and not null even where the block was never given one: a
                // block without a width still writes "breitetyp" as a double.
                ASSERT_NE(item->GetExchangeValue(), nullptr);
                EXPECT_EQ(item->GetExchangeValue()->GetDataType(), keys[i].type);
                EXPECT_FALSE(item->GetExchangeValue()->IsNull());
            }
        }
    }

    // Owns the call item of the latest Write(). Tests also read it after a failed write, when
    // Write() itself answers null.
    std::unique_ptr<W_ExchangeItemClass> item_;
};

// Abbreviations for the key table. EachRecordVersionAccessorReachesItsOwnKindOnly declares a type
// B of its own, which hides this constant there.
constexpr int S = X_TYPE_STRING, I = X_TYPE_INT32, B = X_TYPE_BOOL, D = X_TYPE_DOUBLE;

// The expected keys in the order of writing; each flag puts its group in at the place where the
// writer has it. With all flags false the list has 72 keys: 25 + 11 + 5 + 8, and 23 record
// versions. With all flags true it has 87: three add-on groups of 4, two held trees and one
// template number more.
std::vector<Key> CallKeys(bool rolladen, bool jalousie, bool fliegengitter, bool children, bool fremd) {
    std::vector<Key> keys = {
        {u"materialart", S},
        {u"type", S},
        {u"mode", I},
        {u"posmode", I},
        {u"step", I},
        {u"access", I},
        {u"rollladen", B},
        {u"jalousie", B},
        {u"fliegengitter", B},
        {u"preisfindung", B},
        {u"poolbearbeitbar", B},
        {u"tempbtrievebeleg", S},
        {u"tempverzeichnis", S},
        {u"aufruf", I},
        {u"belegart", S},
        {u"belegart_k", S},
        {u"belegnr", S},
        {u"vorgangnr", S},
        {u"posnr", S},
        {u"blinddurchlauf", B},
        {u"breitehoeheaenderung", B},
        {u"fenstertyp", S},
        {u"ekennung", S},
        {u"preiskalk", B},
        {u"auswertbasis", S},
    };
    // The flag "rollladen" itself is in the list above whether or not the add-on is there; these
    // four details follow only with the add-on. The same holds for the two groups below.
    if (rolladen)
        keys.insert(keys.end(), {{u"rollladenauswertung", B},
                                 {u"rollladenauswertbasis", S},
                                 {u"rollladenpreistabelle", S},
                                 {u"rollladen_vorlagennummer", S}});
    if (jalousie)
        keys.insert(keys.end(), {{u"jalousieauswertung", B},
                                 {u"jalousieauswertbasis", S},
                                 {u"jalousiepreistabelle", S},
                                 {u"jalousie_vorlagennummer", S}});
    if (fliegengitter)
        keys.insert(keys.end(), {{u"fliegengitterauswertung", B},
                                 {u"fliegengitterauswertbasis", S},
                                 {u"fliegengitterpreistabelle", S},
                                 {u"fliegengitter_vorlagennummer", S}});
    keys.insert(keys.end(), {{u"preistab", S},
                             {u"filesize", I},
                             {u"anbauauswertbasis", S},
                             {u"anbaupreistab", S},
                             {u"typupgrade", B},
                             {u"auftragsupgrade", B},
                             {u"gpsprachcode", S},
                             {u"mandatensprache", S},
                             {u"isfolgepos", B},
                             {u"konstr_aussen", B},
                             {u"webshopdaten", B}});
    // The two held trees share one flag, so it fits only a block that was given both. A test with
    // the script alone has to add "technik_update" itself, as
    // FailedAllocationsNeverSendAnIncompleteGlobal does.
    if (children) keys.insert(keys.end(), {{u"technik_update", -1}, {u"fremdanbauten_massvorgaben", -2}});
    // Expected when the block was given a template number for foreign add-ons; without one the key
    // is left out, not written empty.
    if (fremd) keys.push_back({u"fremdanbauten_vorlagennummer", S});
    keys.insert(keys.end(), {{u"with_unecifile", B},
                             {u"unecidatafilename", S},
                             {u"aufteilung", S},
                             {u"aufteilung_reset", B},
                             {u"aufteilung_skizze", B}});
    keys.insert(keys.end(), {{u"fensterpreisbasis", B},
                             {u"fenstertextmarken", B},
                             {u"rollladenpreisbasis", B},
                             {u"rollladentextmarken", B},
                             {u"grddatenchange", I},
                             {u"preistabkennung", I},
                             {u"breitetyp", D},
                             {u"hoehetyp", D}});
    // The order here is also the position that GetSatzVersion() takes: "kd_satz_version" is 0 and
    // "ze_satz_version" is 22. A new kind needs its place here and in the table of the last test.
    static const char16_t* const kVersions[] = {
        u"kd_satz_version", u"kf_satz_version", u"kx_satz_version", u"ks_satz_version", u"kv_satz_version",
        u"kt_satz_version", u"kb_satz_version", u"pl_satz_version", u"pa_satz_version", u"pr_satz_version",
        u"ph_satz_version", u"pk_satz_version", u"pb_satz_version", u"rb_satz_version", u"jb_satz_version",
        u"gb_satz_version", u"fm_satz_version", u"dt_satz_version", u"kj_satz_version", u"kw_satz_version",
        u"kh_satz_version", u"cb_satz_version", u"ze_satz_version"};
    for (const char16_t* v : kVersions)
        keys.push_back({v, I});
    return keys;
}

}  // namespace

// No add-on, no held tree and no foreign template number: the shortest list, 72 keys.
TEST_F(GlobalTest, MinimalBlockWritesEveryKeyInOrder) {
    W_Error error;
    const W_ExchangeItemClass* global = Write(Sendable(), error);
    ExpectKeys(global, CallKeys(false, false, false, false, false));
    // Texts are sent in coded form: "KUNSTSTOFF" goes out as "K", the call type "ptabtyp" as "T",
    // and the call kind "ptab" as the number 1.
    EXPECT_EQ(global->GetItemValue(u"materialart")->GetStringValue(), W_LStringW(u"K"));
    EXPECT_EQ(global->GetItemValue(u"type")->GetStringValue(), W_LStringW(u"T"));
    EXPECT_EQ(global->GetItemValue(u"aufruf")->GetInt32Value(), 1);
    EXPECT_EQ(global->GetItemValue(u"tempbtrievebeleg")->GetStringValue(), W_LStringW(u"beleg.ang"));
    EXPECT_EQ(global->GetItemValue(u"tempverzeichnis")->GetStringValue(), W_LStringW(u"ang/"));
    EXPECT_TRUE(global->GetItemValue(u"blinddurchlauf")->GetBoolValue());  // a new block is visible
    // A text that was never set goes out as an empty string; ExpectKeys() has already ruled out
    // null.
    EXPECT_TRUE(global->GetItemValue(u"anbauauswertbasis")->GetStringValue().IsEmpty());
    EXPECT_TRUE(error.IsEmpty());
}

// "tempverzeichnis" is the document's folder relative to the temporary folder of the settings at each write,
// whatever the writes before it gave.
TEST_F(GlobalTest, TempFolderIsRelativeToTheTemporaryFolderOfEachWrite) {
    const W_LStringW temp = Settings().GetHxCtrlTempPath().GetDir();
    // One block serves all the writes, so a folder remembered from an earlier write would show up
    // in a later one.
    W_V6ErfassungsParams block = Sendable();
    auto written = [&](const W_LStringW& document) {
        block.SetBelegFileName(W_FileName(document));
        W_Error error;
        const W_ExchangeItemClass* global = Write(block, error);
        return global ? global->GetItemValue(u"tempverzeichnis")->GetStringValue().ToUtf8() : "<none>";
    };
    // The first document comes again at the end, after one outside the temporary folder: it must
    // give "ang/" as it did the first time.
    const struct {
        W_LStringW document;
        const char* expected;
    } cases[] = {
        {temp + u"ang/beleg.ang", "ang/"},
        {temp + u"beleg.ang", ""},
        {temp + u"../other/beleg.ang", "../other/"},
        {temp + u"ang/beleg.ang", "ang/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(written(c.document), c.expected) << c.document.ToUtf8();

    // The same document against another temporary folder: the folder above.
    W_V6Settings::ReleaseInstance();
    // The new path is set between the release of the old settings instance and the making of the
    // next, so that the new instance starts with it.
    WGetSettings().SystemSettings().SetSetting(W_SystemSettingRole::TempPath,
                                               hxtest::Environment::Text(env.TempDir().parent_path()));
    W_Error error;
    ASSERT_TRUE(W_V6Settings::InitInstance(error)) << error.ToText().ToUtf8();
    // temp is a copy of the old folder's path, so the document has not moved. Seen from the parent
    // folder it lies one level deeper, and "ang/" becomes "hx/ang/".
    EXPECT_EQ(written(temp + u"ang/beleg.ang"), "hx/ang/");
}

// Every optional group at once: the full list of 87 keys, written twice from the same block.
TEST_F(GlobalTest, AddOnsAndHeldChildrenAddTheirKeys) {
    W_V6ErfassungsParams block = Sendable();
    block.SetHasRolladen(true);
    block.SetHasJalousie(true);
    block.SetHasFliegengitter(true);
    // The general add-on setters also feed the roller shutter's group: "R-basis" is expected under
    // "rollladenauswertbasis" and "anbauauswertbasis" alike, and the pricing flag set below comes
    // out as "rollladenauswertung".
    block.SetAnbauAuswertbasis(u"R-basis");
    block.SetAnbauPreistabelle(u"R-tab");
    block.SetAnbauHasPreisfindung(true);
    block.SetJalousieVorlagennummer(u"J-7");
    block.SetFremdAnbauteVorlagennummer(u"F-1");
    ItemBuilder script("technik_update");
    script.Str("x", u"y");
    block.SetWebShopChangeScript(script.Get());
    W_ExchangeItemSequence presets(u"fremdanbauten_massvorgaben");
    presets.AddItem(new W_ExchangeItemClass(u"anbau_massvorgaben"));
    // The sequence is a local of this test; the block takes a copy and does not keep this address.
    block.SetAnbauMassvorgabe(&presets);
    block.SetBreite(1200.0);
    block.SetHoehe(800.0);
    block.Set_PB_SatzVersion(4);
    block.Set_ZE_SatzVersion(9);

    W_Error error;
    const W_ExchangeItemClass* global = Write(block, error);
    ExpectKeys(global, CallKeys(true, true, true, true, true));
    EXPECT_EQ(global->GetItemValue(u"rollladenauswertbasis")->GetStringValue(), W_LStringW(u"R-basis"));
    EXPECT_EQ(global->GetItemValue(u"anbauauswertbasis")->GetStringValue(), W_LStringW(u"R-basis"));
    EXPECT_EQ(global->GetItemValue(u"anbaupreistab")->GetStringValue(), W_LStringW(u"R-tab"));
    EXPECT_TRUE(global->GetItemValue(u"rollladenauswertung")->GetBoolValue());
    EXPECT_EQ(global->GetItemValue(u"jalousie_vorlagennummer")->GetStringValue(), W_LStringW(u"J-7"));
    EXPECT_EQ(global->GetItemValue(u"breitetyp")->GetDoubleValue(), 1200.0);
    EXPECT_EQ(global->GetItemValue(u"hoehetyp")->GetDoubleValue(), 800.0);
    EXPECT_EQ(global->GetItemValue(u"pb_satz_version")->GetInt32Value(), 4);
    EXPECT_EQ(global->GetItemValue(u"ze_satz_version")->GetInt32Value(), 9);
    // "global" holds copies: the block still owns its own trees and can send them again.
    EXPECT_NE(global->GetItemClass(u"technik_update"), block.GetWebShopChangeScript());
    ASSERT_NE(block.GetWebShopChangeScript(), nullptr);
    EXPECT_TRUE(block.GetWebShopChangeScript()->Equals(*script.Get()));
    EXPECT_EQ(block.GetAnbauMassvorgabe()->GetCount(), 1);
    W_Error again;
    ExpectKeys(Write(block, again), CallKeys(true, true, true, true, true));
}

TEST_F(GlobalTest, EachUnsendableValueFailsOnceAndLeavesTheCallItemUnchanged) {
    // One way to make a sendable block unsendable, and the key under which the write must report
    // it. The lambdas capture nothing, so they convert to the plain function pointer.
    struct Case {
        const char* what;
        void (*spoil)(W_V6ErfassungsParams&);
        const char16_t* key;
    };
    // A material text without a letter, such as "stahl", is refused just like an empty one, under
    // the same key.
    const Case cases[] = {
        {"steel", [](W_V6ErfassungsParams& b) { b.SetMaterialArt(u"stahl"); }, u"materialart"},
        {"no material", [](W_V6ErfassungsParams& b) { b.SetMaterialArt(u""); }, u"materialart"},
        {"no call type", [](W_V6ErfassungsParams& b) { b.SetAufrufTyp(u""); }, u"type"},
        {"no document kind", [](W_V6ErfassungsParams& b) { b.SetTextBelegart(u""); }, u"belegart"},
        {"no document number", [](W_V6ErfassungsParams& b) { b.SetTextBelegnummer(u""); }, u"belegnr"},
        {"no position", [](W_V6ErfassungsParams& b) { b.SetTextPosition(u""); }, u"posnr"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        W_V6ErfassungsParams block = Sendable();
        ItemBuilder script("technik_update");
        // The block holds a tree during the failing write, so the check at the end can tell that
        // the failure did not cost the block its own tree.
        block.SetWebShopChangeScript(script.Get());
        c.spoil(block);
        // Emptied for each case: the handler would otherwise still hold the errors of the cases
        // before, and the count of 1 below would not hold.
        env.Handler().Clear();
        W_Error error;
        EXPECT_EQ(Write(block, error), nullptr);
        EXPECT_EQ(item_->GetCount(), 0);
        EXPECT_EQ(error.GetCount(), 1);
        EXPECT_EQ(CountMissing(error, c.key), 1);
        EXPECT_EQ(env.Handler().Errors().size(), 1u);  // handled at once
        EXPECT_NE(block.GetWebShopChangeScript(), nullptr);
    }
    // A block that was never given a call kind cannot be sent either.
    W_V6ErfassungsParams noKind;
    // This block lacks the document texts as well, so only the entry for "aufruf" is counted, not
    // the total. A call kind never given differs from an empty text, which SetAufruf() turns into
    // 1.
    noKind.SetMaterialArt(u"holz");
    noKind.SetAufrufTyp(u"exterftyp");
    W_Error error;
    EXPECT_EQ(Write(noKind, error), nullptr);
    EXPECT_EQ(CountMissing(error, u"aufruf"), 1);
}

// Upper and lower case make no difference, and a text that is not known gives the default of its
// enumeration. One object takes all the texts, so a default that follows another value, as 1 after
// 4, proves that the setter overwrites and does not keep the old value.
TEST_F(GlobalTest, EnumerationsFromTheirTexts) {
    W_V6ErfassungsParamsTo to;
    const std::pair<const char16_t*, int> aufrufe[] = {
        {u"EXTERF", 4},           {u"", 1},     {u"ChangeDataInOrder", 2},
        {u"changedataintype", 3}, {u"ptab", 1}, {u"sonst", 1}};
    for (const auto& [text, value] : aufrufe) {
        to.SetAufruf(text);
        EXPECT_EQ(to.GetAufruf(), value);
    }
    // An empty or unknown call type becomes 0, and the write of "global" then fails under "type".
    const std::pair<const char16_t*, int> typen[] = {
        {u"exterftyp", 1}, {u"PTABVORLAGE", 2}, {u"ptabtyp", 3}, {u"ptabeinzeltyp", 4}, {u"", 0}, {u"x", 0}};
    for (const auto& [text, value] : typen) {
        to.SetAufrufTyp(text);
        EXPECT_EQ(to.GetAufrufTyp(), value);
    }
    // "Rolladen" and "anbaute" both lead to step 8. The unknown "Dach" comes right after step 10
    // and must fall back to 0, the same number as "Uebersicht".
    const std::pair<const char16_t*, int> steps[] = {
        {u"Uebersicht", 0}, {u"entwurf", 1}, {u"Bemassung", 2},  {u"Beschlag", 3},
        {u"Fluegel", 4},    {u"Rahmen", 5},  {u"Sprossen", 6},   {u"Fuellungen", 7},
        {u"Rolladen", 8},   {u"anbaute", 8}, {u"Handelstyp", 9}, {u"Konstruktionsbezug", 10},
        {u"Dach", 0}};
    for (const auto& [text, value] : steps) {
        to.SetCallStep(text);
        EXPECT_EQ(to.GetCallStep(), value);
    }
}

// The whole text decides, not its beginning: "holzalu" gives "U" although "Holz" gives "H", and
// "AluPlus" gives "P" although "ALU" gives "A".
TEST_F(GlobalTest, MaterialLetters) {
    const std::pair<const char16_t*, const char16_t*> materials[] = {
        {u"Holz", u"H"}, {u"kunststoff", u"K"}, {u"ALU", u"A"}, {u"holzalu", u"U"}, {u"AluPlus", u"P"}};
    for (const auto& [material, letter] : materials) {
        W_V6ErfassungsParams block = Sendable();
        block.SetMaterialArt(material);
        W_Error error;
        const W_ExchangeItemClass* global = Write(block, error);
        ASSERT_NE(global, nullptr);
        EXPECT_EQ(global->GetItemValue(u"materialart")->GetStringValue(), W_LStringW(letter));
    }
}

TEST_F(GlobalTest, TraceTexts) {
    W_V6ErfassungsParams block = Sendable();
    block.SetAccess(W_V6ErfassungsParamsTo::aAccess_ReadOnly);
    block.SetMode(W_V6ErfassungsParamsTo::aMode_Update);
    block.SetCallStep(u"Konstruktionsbezug");
    // Replaces the "ptab" that Sendable() has set, while its call type "ptabtyp" stays and is
    // traced as "PTabTyp".
    block.SetAufruf(u"exterf");
    ItemBuilder target("trace");
    W_Error error;
    ASSERT_TRUE(block.WriteTrace(target.Get(), error));
    // The trace has texts of its own, whatever the case of the text given to the setter, and its
    // five entries come in this order.
    const std::pair<const char16_t*, const char16_t*> expected[] = {{u"trace_aufruftyp", u"PTabTyp"},
                                                                    {u"trace_modenewupdate", u"update"},
                                                                    {u"trace_callstep", u"aCallStep_KBezug"},
                                                                    {u"trace_access", u"readonly"},
                                                                    {u"trace_Aufruf", u"aAufruf_ExtErf"}};
    ASSERT_EQ(target->GetCount(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(target->GetItemByIdx(i)->GetName(), W_LStringW(expected[i].first));
        EXPECT_EQ(target->GetItemByIdx(i)->GetExchangeValue()->GetStringValue(),
                  W_LStringW(expected[i].second));
    }

    // Without a call type the trace is refused as a whole: an entry for "type" and nothing in the
    // target, not even the texts that could be written.
    W_V6ErfassungsParams fresh;
    ItemBuilder none("trace");
    EXPECT_FALSE(fresh.WriteTrace(none.Get(), error));
    EXPECT_EQ(none->GetCount(), 0);
    EXPECT_EQ(CountMissing(error, u"type"), 1);
}

TEST_F(GlobalTest, CopiesOfTheBlockOwnTheirTrees) {
    W_V6ErfassungsParams block = Sendable();
    ItemBuilder script("technik_update");
    block.SetWebShopChangeScript(script.Get());
    W_V6ErfassungsParams copy(block);
    EXPECT_NE(copy.GetWebShopChangeScript(), block.GetWebShopChangeScript());
    // Null drops the original's tree. The copy must still have its own afterwards, which it would
    // not if the two blocks shared one.
    block.SetWebShopChangeScript(nullptr);
    ASSERT_NE(copy.GetWebShopChangeScript(), nullptr);
    EXPECT_EQ(copy.GetWebShopChangeScript()->GetName(), W_LStringW(u"technik_update"));
    // Assignment takes over the absence of a tree too: the copy's former script has to go.
    copy = block;
    EXPECT_EQ(copy.GetWebShopChangeScript(), nullptr);
}

// Whichever allocation fails while "global" is written, the write fails as a whole: one entry, which names
// the key of "global" whose value could not be made (or "global" itself), and nothing is added to the call
// item.
TEST_F(GlobalTest, FailedAllocationsNeverSendAnIncompleteGlobal) {
    W_V6ErfassungsParams block = Sendable();
    block.SetHasRolladen(true);
    ItemBuilder script("technik_update");
    script.Str("x", u"y");
    block.SetWebShopChangeScript(script.Get());
    // The names a failure may report: "global" itself, the held tree and the keys of a block with
    // the roller shutter. That makes 2 + 76 = 78 names.
    std::vector<W_LStringW> names{u"global", u"technik_update"};
    for (const Key& key : CallKeys(true, false, false, false, false))
        names.emplace_back(key.name);
    // "global" is the item and not one of its own keys, so a complete write has 77 children.
    const size_t expectedKeys = names.size() - 1;
    std::set<size_t> named;  // the names the failures reported
    bool succeeded = false;
    // Run 0 fails the first allocation, run 1 the second, and so on until a write gets through.
    // The limit of 500 ends the loop if none ever does, and the check after the loop reports that.
    for (int skip = 0; skip < 500 && !succeeded; ++skip) {
        SCOPED_TRACE(skip);
        // The call item and the error are made before the failure is armed, so that skip counts
        // from the start of the write.
        W_ExchangeItemClass callItem(u"service_data");
        W_Error error;
        W_Heap::FailAllocationsAfter(skip, 1);
        const bool ok = block.GetCallParamsForErfassung(callItem, error);
        // A failure still pending means that the write needed no more than skip allocations. This
        // has to be read before the next line clears it.
        const bool failurePending = W_Heap::FailuresPending() > 0;
        // Switched off before the checks, so that the failure cannot strike while they run.
        W_Heap::FailNextAllocations(0);
        if (ok) {
            succeeded = true;
            EXPECT_TRUE(failurePending);  // every allocation of the write was tried
            ASSERT_NE(callItem.GetItemClass(u"global"), nullptr);
            EXPECT_EQ(static_cast<size_t>(callItem.GetItemClass(u"global")->GetCount()), expectedKeys);
        } else {
            EXPECT_EQ(callItem.GetCount(), 0);
            EXPECT_EQ(error.GetCount(), 1);
            // Starts at an index that no name has; if it is still 78 after the search, the entry
            // named something that is no part of "global".
            size_t found = names.size();
            for (size_t n = 0; n < names.size(); ++n)
                if (CountMissing(error, names[n]) == 1) found = n;
            EXPECT_LT(found, names.size()) << error.ToText().ToUtf8();
            named.insert(found);
        }
    }
    EXPECT_TRUE(succeeded);
    // "global" itself, the held tree and values of the writer's storage in between.
    EXPECT_GE(named.size(), 3u);
    EXPECT_NE(block.GetWebShopChangeScript(), nullptr);
}

// A held tree the block could not copy stops "global" under the tree's name until the block is given the
// tree again.
TEST_F(GlobalTest, HeldTreeWithoutItsCopyStopsTheCallUntilGivenAgain) {
    W_V6ErfassungsParams block = Sendable();
    ItemBuilder script("technik_update");
    script.Str("x", u"y");
    // Just the first allocation fails, so the setter cannot make its copy of the script.
    W_Heap::FailNextAllocations(1);
    const bool kept = block.SetWebShopChangeScript(script.Get());
    // The answer is kept in a variable and the heap made whole again before anything is checked.
    W_Heap::FailNextAllocations(0);
    EXPECT_FALSE(kept);
    EXPECT_EQ(block.GetWebShopChangeScript(), nullptr);

    W_Error error;
    // The getter answers null here just as for a block without a script. The write must still tell
    // the two apart: without a script it would leave the key out and succeed, but here it has to
    // fail.
    EXPECT_EQ(Write(block, error), nullptr);
    EXPECT_EQ(item_->GetCount(), 0);
    EXPECT_EQ(CountMissing(error, u"technik_update"), 1) << error.ToText().ToUtf8();
    EXPECT_TRUE(env.Handler().Contains(u"WAF_ERR_MISSING_XVALUE"));

    // Success clears the mark of the lost copy, and the same block can be sent again.
    ASSERT_TRUE(block.SetWebShopChangeScript(script.Get()));
    W_Error again;
    const W_ExchangeItemClass* global = Write(block, again);
    ASSERT_NE(global, nullptr) << again.ToText().ToUtf8();
    EXPECT_NE(global->GetItemClass(u"technik_update"), nullptr);
}

// Each kind's record-version accessors reach that kind's key and no other: every kind carries a value of
// its own, so an accessor that touched a neighbouring kind shows up at both kinds.
TEST_F(GlobalTest, EachRecordVersionAccessorReachesItsOwnKindOnly) {
    using B = W_V6ErfassungsParamsToFrom;
    // Ties a key to its accessors. The pointers are to members of the base that declares the
    // accessors, and they work on the whole block through .* below.
    struct Kind {
        const char16_t* key;
        void (B::*set)(int32_t);
        int32_t (B::*get)() const;
    };
// Pastes Name into both accessor names, so its case has to match them exactly: Kb, Pa and Pr are
// spelled that way there.
#define HX_KIND(Key, Name) \
    { Key, &B::Set_##Name##_SatzVersion, &B::Get_##Name##_SatzVersion }
    // Row i is also checked against GetSatzVersion(i), so the order of the rows matters as much as
    // their content.
    const Kind kinds[] = {
        HX_KIND(u"kd_satz_version", KD), HX_KIND(u"kf_satz_version", KF), HX_KIND(u"kx_satz_version", KX),
        HX_KIND(u"ks_satz_version", KS), HX_KIND(u"kv_satz_version", KV), HX_KIND(u"kt_satz_version", KT),
        HX_KIND(u"kb_satz_version", Kb), HX_KIND(u"pl_satz_version", PL), HX_KIND(u"pa_satz_version", Pa),
        HX_KIND(u"pr_satz_version", Pr), HX_KIND(u"ph_satz_version", PH), HX_KIND(u"pk_satz_version", PK),
        HX_KIND(u"pb_satz_version", PB), HX_KIND(u"rb_satz_version", RB), HX_KIND(u"jb_satz_version", JB),
        HX_KIND(u"gb_satz_version", GB), HX_KIND(u"fm_satz_version", FM), HX_KIND(u"dt_satz_version", DT),
        HX_KIND(u"kj_satz_version", KJ), HX_KIND(u"kw_satz_version", KW), HX_KIND(u"kh_satz_version", KH),
        HX_KIND(u"cb_satz_version", CB), HX_KIND(u"ze_satz_version", ZE),
    };
#undef HX_KIND
    // A kind added to the block without a row here stops the build, so it cannot go untested.
    static_assert(std::size(kinds) == B::kSatzVersionCount);

    // Written through the setters: each getter, each position and each key of "global" gives its own value.
    W_V6ErfassungsParams block = Sendable();
    // All 23 values, 100 to 122, are set before the first is read. A setter that hit a neighbour
    // would then leave a wrong number at both kinds, which checking right after each set could
    // miss.
    for (size_t i = 0; i < std::size(kinds); ++i)
        (block.*kinds[i].set)(static_cast<int32_t>(100 + i));
    W_Error error;
    const W_ExchangeItemClass* global = Write(block, error);
    ASSERT_NE(global, nullptr) << error.ToText().ToUtf8();
    for (size_t i = 0; i < std::size(kinds); ++i) {
        SCOPED_TRACE(W_LStringW(kinds[i].key).ToUtf8());
        EXPECT_EQ((block.*kinds[i].get)(), static_cast<int32_t>(100 + i));
        EXPECT_EQ(block.GetSatzVersion(static_cast<int>(i)), static_cast<int32_t>(100 + i));
        ASSERT_NE(global->GetItemValue(kinds[i].key), nullptr);
        EXPECT_EQ(global->GetItemValue(kinds[i].key)->GetInt32Value(), static_cast<int32_t>(100 + i));
    }

    // Read back from the capture module's answer: each getter gives the value of its own key.
    hxtest::AnswerBuilder answer;
    // Values from 200 to 222, apart from the ones written above, so that no number of the first
    // half can pass for an answer that was read.
    for (size_t i = 0; i < std::size(kinds); ++i)
        answer.Int(W_LStringW(kinds[i].key).ToUtf8().c_str(), static_cast<int32_t>(200 + i));
    // A new block, which has never seen the setters: what its getters give can only come from
    // reading the answer.
    W_V6ErfassungsParams back;
    ASSERT_TRUE(back.GetReturnParamsAfterErfassung(answer.Get(), error)) << error.ToText().ToUtf8();
    for (size_t i = 0; i < std::size(kinds); ++i) {
        SCOPED_TRACE(W_LStringW(kinds[i].key).ToUtf8());
        EXPECT_EQ((back.*kinds[i].get)(), static_cast<int32_t>(200 + i));
    }
}
