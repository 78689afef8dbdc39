/*
 * Follows values from the call parameters into a W_V6ErfassungsParams block and back again.
 * Outbound, an item is loaded into the parameters and SetErfassungsParams fills the block;
 * inbound, the block first takes an answer with GetReturnParamsAfterErfassung, and
 * GetErfassungsParams then moves it into the parameters and says whether the capture was aborted.
 * That order matters, since the second call reads what the first one stored. Several tests compare
 * pointers or destroy one side, because scripts, lists and archives must be separate copies. The
 * tests with settings add the error, preview and base data files on disk.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "agents/W6erAuswertung.h"
#include "callparams/WV6ErfassungsParams.h"
#include "callparams/WWexlaHXHxCtrlErfParameter.h"
#include "testing/AnswerBuilder.h"
#include "testing/ErrorEntries.h"
#include "testing/RecordBuilders.h"
#include "testing/SettingsFixture.h"

using hxtest::AnswerBuilder;
using hxtest::ItemBuilder;
using hxtest::OwnAddOn;
using A = W_TechnikAuswertArt;

namespace {

// A call item of the position table with the values that travel to the capture module.
ItemBuilder CallItem() {
    // Caller "exterf" and "Tuer" differ from the defaults "ptab" and "Fenster" that Load would
    // fill in, so a value lost on the way shows up in the tests. Sizes, access and technical data
    // are left out for the single tests to add.
    ItemBuilder item;
    item.Str("modulsektion", u"KUNSTSTOFF")
        .Blob("grunddaten", W_Archive("g", 1))
        .Str("grunddaten_kurzbez", u"GD");
    item.Str("vorgangnr", u"V1").Str("belegnr", u"B1").Str("belegart", u"Auftrag").Str("key_belegart", u"AU");
    item.Str("positionsnr", u"P1").Str("nr", u"F100").Str("preistabelle", u"PT").Str("ekennung", u"Tuer");
    item.Str("gp_sprachcode", u"de").Str("sprachcode", u"en").Bool("konstr_aussen", true);
    item.Int("preistabellenkennung", 3).Str("callertypename", u"exterf").Str("callertype", u"exterftyp");
    item.Bool("visible", true).Bool("isfolgepos", true);
    return item;
}

// Uses EXPECT because the fatal ASSERT macros only work in functions that return void. After a
// failed load the test is marked as failed but goes on with partly filled parameters.
W_WexlaHXHxCtrlErfParameter Loaded(int mode, const ItemBuilder& item) {
    W_WexlaHXHxCtrlErfParameter params;
    W_Error error;
    EXPECT_TRUE(params.Load(mode, item.Get(), error)) << error.ToText().ToUtf8();
    return params;
}

class MoveTest : public hxtest::PlatformTest {
  protected:
    // Block and error object are new for each test. Within one test the block is often filled
    // repeatedly, so values from an earlier fill may still be in it.
    W_V6ErfassungsParams block;
    W_Error error;
};

}  // namespace

TEST_F(MoveTest, CallValuesGoIntoTheBlock) {
    W_WexlaHXHxCtrlErfParameter params =
        Loaded(6, ItemBuilder(CallItem()).Dbl("breite", 800).Dbl("hoehe", 900));
    // File size and the change number don't come from the item here; they are set on the loaded
    // parameters directly, before the block is filled.
    params.SetFileSize(1234);
    params.SetGrunddatenChanged(2);
    ASSERT_TRUE(params.SetErfassungsParams(block, error));

    // The item has no "access", and the parameters then assume full access.
    EXPECT_EQ(block.GetAccess(), W_V6ErfassungsParamsTo::aAccess_Full);
    EXPECT_EQ(block.GetMaterialArt(), u"KUNSTSTOFF");
    EXPECT_EQ(block.GetTextVorgangnummer(), u"V1");
    EXPECT_EQ(block.GetTextBelegnummer(), u"B1");
    EXPECT_EQ(block.GetTextBelegart(), u"Auftrag");
    EXPECT_EQ(block.GetBelegart_K(), u"AU");
    EXPECT_EQ(block.GetTextPosition(), u"P1");
    // The texts "exterf" and "exterftyp" from the item arrive as enumeration values, not as
    // strings. The default step, for which the item gives no command, is sent as no call step at
    // all.
    EXPECT_EQ(block.GetAufruf(), W_V6ErfassungsParamsTo::aAufruf_ExtErf);
    EXPECT_EQ(block.GetAufrufTyp(), W_V6ErfassungsParamsTo::aAufrufTyp_Exterftyp);
    EXPECT_EQ(block.GetCallStep(), W_V6ErfassungsParamsTo::aCallStep_None);
    EXPECT_EQ(block.GetFileSize(), 1234);
    EXPECT_TRUE(block.GetDimensionSet());
    EXPECT_EQ(block.GetBreite(), 800.0);
    EXPECT_EQ(block.GetHoehe(), 900.0);
    EXPECT_EQ(block.GetFenstertypKurzbezeichnung(), u"F100");
    EXPECT_EQ(block.GetPreistabellenKurzbezeichnung(), u"PT");
    EXPECT_EQ(block.GetGPSprachCode(), u"de");
    EXPECT_EQ(block.GetMandatenSprache(), u"en");
    EXPECT_TRUE(block.GetKonstruktionAussen());
    EXPECT_EQ(block.GetPreistabellenKennung(), 3);
    EXPECT_EQ(block.GetMode(), W_V6ErfassungsParamsTo::aMode_New);
    EXPECT_EQ(block.GetPosMode(), W_V6ErfassungsParamsTo::aMode_Update);  // position mode false
    // The qualified name picks the getter of the base class W_V6ErfassungsParamsToFrom, which
    // hands back the number 2 set above.
    EXPECT_EQ(block.W_V6ErfassungsParamsToFrom::GetGrunddatenChanged(), 2);
    EXPECT_TRUE(block.GetVisible());
    EXPECT_TRUE(block.GetFolgePos());
    EXPECT_EQ(block.GetEKennung(), u"Tuer");
    // These parameters have never taken an answer, so they know no record versions, and each slot
    // of the block must be 0.
    for (int i = 0; i < W_V6ErfassungsParamsToFrom::kSatzVersionCount; ++i)
        EXPECT_EQ(block.GetSatzVersion(i), 0);

    W_ExchangeItemClass trace(u"trace");
    ASSERT_TRUE(block.WriteTrace(&trace, error));
    EXPECT_EQ(trace.GetItemValue(u"trace_access")->GetStringValue(), u"full");
}

TEST_F(MoveTest, ReadOnlyAccessIsSentAsReadOnly) {
    W_WexlaHXHxCtrlErfParameter params = Loaded(6, ItemBuilder(CallItem()).Bool("access", false));
    params.SetErfassungsParams(block, error);
    EXPECT_EQ(block.GetAccess(), W_V6ErfassungsParamsTo::aAccess_ReadOnly);
    W_ExchangeItemClass trace(u"trace");
    ASSERT_TRUE(block.WriteTrace(&trace, error));
    EXPECT_EQ(trace.GetItemValue(u"trace_access")->GetStringValue(), u"readonly");
}

// Dimensions are sent only as a pair. One size alone counts as none, and the width of 800 is
// dropped as well.
TEST_F(MoveTest, WidthWithoutHeightSendsNoDimensions) {
    W_WexlaHXHxCtrlErfParameter params = Loaded(6, ItemBuilder(CallItem()).Dbl("breite", 800));
    // A leftover height is planted in the block. It must read 0 afterwards, which shows that
    // filling the block overwrites old sizes instead of merely skipping them.
    block.SetHoehe(5);
    params.SetErfassungsParams(block, error);
    EXPECT_FALSE(block.GetDimensionSet());
    EXPECT_EQ(block.GetBreite(), 0.0);
    EXPECT_EQ(block.GetHoehe(), 0.0);
}

TEST_F(MoveTest, ModeIsUpdateForUpgradesAndExistingTechnicalData) {
    W_WexlaHXHxCtrlErfParameter neu = Loaded(6, CallItem());
    neu.SetErfassungsParams(block, error);
    EXPECT_EQ(block.GetMode(), W_V6ErfassungsParamsTo::aMode_New);

    // A non-null "technikdaten" archive is enough to switch from new to update; nothing else in
    // the item differs from the case above.
    W_WexlaHXHxCtrlErfParameter daten =
        Loaded(6, ItemBuilder(CallItem()).Blob("technikdaten", W_Archive("t", 1)));
    daten.SetErfassungsParams(block, error);
    EXPECT_EQ(block.GetMode(), W_V6ErfassungsParamsTo::aMode_Update);

    W_WexlaHXHxCtrlErfParameter upgrade = Loaded(6, CallItem());
    // Preparing for the upgrade also hides the capture: the item says "visible" true, yet the
    // block gets false.
    upgrade.InitForUpgradeTD();
    upgrade.SetErfassungsParams(block, error);
    EXPECT_EQ(block.GetMode(), W_V6ErfassungsParamsTo::aMode_Update);
    EXPECT_FALSE(block.GetVisible());
}

TEST_F(MoveTest, PositionModeIsSentInverted) {
    // Mode 1 switches the position mode on, and the block then gets aMode_New. Mode 6 leaves it
    // off, which CallValuesGoIntoTheBlock expects as aMode_Update. Don't read the block's value as
    // a direct copy of the flag.
    W_WexlaHXHxCtrlErfParameter params = Loaded(1, CallItem());
    ASSERT_TRUE(params.GetPosMode());
    params.SetErfassungsParams(block, error);
    EXPECT_EQ(block.GetPosMode(), W_V6ErfassungsParamsTo::aMode_New);
}

TEST_F(MoveTest, AddOnsOfEachKindGoOverAndTheLastOfAKindWins) {
    ItemBuilder item = CallItem();
    // This evaluation kind sits in the item itself, beside the add-ons. It supplies the block's
    // main basis "Haupt" and the main price finding flag, independently of what the add-ons carry.
    item.Id("id", 1).Class(hxtest::EvaluationKind(A::kPreisfindung, u"Haupt"));
    // Two add-ons have the same type in different spelling, so they compete for one place in the
    // block. The second wins with all its values: "zweite", "RT2" and "R2". Its price finding flag
    // wins too, although the first one has another kind of evaluation.
    item.Sequence("anbauten",
                  {OwnAddOn(u"hxentrytyp_rolladen", u"R1", u"RT1", A::kMatUndZeiten, u"erste").Release(),
                   OwnAddOn(u"HXENTRYTYP_ROLLADEN", u"R2", u"RT2", A::kPreisfindung, u"zweite").Release(),
                   OwnAddOn(u"hxentrytyp_fliegengitter", u"F1", u"FT", A::kPreisfindung, u"fg").Release()});
    W_WexlaHXHxCtrlErfParameter params = Loaded(6, item);
    W_6erAuswertungsListe kinds;
    // The add-ons and evaluation kinds are read by this second overload, which runs after the
    // basic load and gets the same item and mode.
    ASSERT_TRUE(params.Load(&kinds, 6, item.Get(), error)) << error.ToText().ToUtf8();

    params.SetErfassungsParams(block, error);
    EXPECT_TRUE(block.GetHasRolladen());
    // The values of the "hxentrytyp_rolladen" add-on are read through the getters with Anbau in
    // their names, while the other two kinds have getters named after themselves.
    EXPECT_EQ(block.GetAnbauAuswertbasis(), u"zweite");
    EXPECT_EQ(block.GetAnbauPreistabelle(), u"RT2");
    EXPECT_TRUE(block.GetAnbauHasPreisfindung());
    EXPECT_EQ(block.GetAnbauVorlagennummer(), u"R2");
    EXPECT_TRUE(block.GetHasFliegengitter());
    EXPECT_EQ(block.GetFliegengitterVorlagennummer(), u"F1");
    // No add-on of this kind is in the sequence, so the flag is false and its texts stay empty.
    EXPECT_FALSE(block.GetHasJalousie());
    EXPECT_TRUE(block.GetJalousieAuswertbasis().IsEmpty());
    EXPECT_EQ(block.GetAuswertBasis(), u"Haupt");
    EXPECT_TRUE(block.GetHasPreisfindung());
}

TEST_F(MoveTest, WebShopScriptStaysWithTheCallParameters) {
    ItemBuilder item = CallItem();
    item.Class(ItemBuilder("technik_update").Str("script", u"s"));
    W_WexlaHXHxCtrlErfParameter params = Loaded(23, item);
    ASSERT_NE(params.GetWebshopChangeScript(), nullptr);
    {
        // The inner scope decides when the block and the call item are destroyed. Had either
        // received the parameters' own script pointer, the script would be gone at the closing
        // brace and the checks after it would read freed memory.
        W_V6ErfassungsParams local;
        params.SetErfassungsParams(local, error);
        ASSERT_NE(local.GetWebShopChangeScript(), nullptr);
        EXPECT_NE(local.GetWebShopChangeScript(), params.GetWebshopChangeScript());
        W_ExchangeItemClass call(u"call");
        ASSERT_TRUE(local.GetCallParamsForErfassung(call, error)) << error.ToText().ToUtf8();
    }
    // The block and its "global" are gone; the parameters' own script is intact.
    ASSERT_NE(params.GetWebshopChangeScript(), nullptr);
    EXPECT_EQ(params.GetWebshopChangeScript()->GetItemValue(u"script")->GetStringValue(), u"s");
}

// The versions make a full round: from the answer into one block, into the parameters, and out
// into a second block. The second block is needed because the first would still hold the numbers
// even if the parameters had lost them.
TEST_F(MoveTest, RecordVersionsGoOverByKey) {
    W_WexlaHXHxCtrlErfParameter params;
    AnswerBuilder answer;
    answer.Int("pa_satz_version", 12).Int("ze_satz_version", 4);
    ASSERT_TRUE(block.GetReturnParamsAfterErfassung(answer.Get(), error));
    bool aborted = true;
    params.GetErfassungsParams(block, aborted, error);

    W_V6ErfassungsParams next;
    params.SetErfassungsParams(next, error);
    EXPECT_EQ(next.Get_Pa_SatzVersion(), 12);
    EXPECT_EQ(next.Get_ZE_SatzVersion(), 4);
    // This test sets no "kd_satz_version", and 1 is what arrives for it. It differs from 12 and 4,
    // so versions mixed up between keys would be noticed.
    EXPECT_EQ(next.Get_KD_SatzVersion(), 1);
}

// --- out of the block ------------------------------------------------------------------------------------

TEST_F(MoveTest, AnswerComesIntoTheCallParameters) {
    AnswerBuilder answer;
    answer.Int("konstrstatus", 0).Int("auswstatus", 2).Bool("berechnungsmodi", true);
    answer.Bool("fenstertextmarken", true).Bool("rollladenpreisbasis", true).Int("preistabkennung", 6);
    answer.Bool("rollladenkennung", true).Bool("fliegengitterkennung", true).Int("grddatenchange", 0);
    // The three values of this class come back as user attributes 1 to 3 in text form: the flag
    // true as "1", 3 horizontal fields as "3" and 2 vertical ones as "2".
    answer.Class(ItemBuilder("einzeltypinfo")
                     .Bool("einzeltypkennung", true)
                     .Int("felderwaagrecht", 3)
                     .Int("feldersenkrecht", 2)
                     .Bool("sonderrechteck", false));
    answer.Sequence("jalousieachs", {AnswerBuilder::Achsmass(10, 20)});
    answer.Sequence("etypinfo", {ItemBuilder("e").Str("form", u"G").Release()});
    answer.Dbl("uwwert", 1.3).Dbl("fflaeche", 2.0);
    ASSERT_TRUE(block.GetReturnParamsAfterErfassung(answer.Get(), error));

    W_WexlaHXHxCtrlErfParameter params;
    // Starts with the opposite of the expected result, so that false proves the call has written
    // it.
    bool aborted = true;
    ASSERT_TRUE(params.GetErfassungsParams(block, aborted, error));
    EXPECT_FALSE(aborted);
    EXPECT_TRUE(params.IsAuswertbar());
    EXPECT_TRUE(params.IsAuswertungDone());
    EXPECT_TRUE(params.GetBModiChanged());
    EXPECT_TRUE(params.GetFenstertextChanged());
    EXPECT_FALSE(params.GetFensterpreisChanged());
    EXPECT_TRUE(params.GetRollladenpreisChanged());
    EXPECT_EQ(params.GetPreistabellenKennung(), 6);
    EXPECT_TRUE(params.IsRollladenfaehig());
    EXPECT_FALSE(params.IsJalousiefaehig());
    EXPECT_TRUE(params.IsFliegengitterfaehig());
    // The sizes are null in fresh parameters, so 1000 and 1200 can only have come over from the
    // block.
    EXPECT_EQ(params.GetBreite(), X_Double(1000.0));
    EXPECT_EQ(params.GetHoehe(), X_Double(1200.0));
    EXPECT_EQ(params.GetUserAttribut(1), u"1");
    EXPECT_EQ(params.GetUserAttribut(2), u"3");
    EXPECT_EQ(params.GetUserAttribut(3), u"2");
    EXPECT_TRUE(params.GetTechnikVersionInfo().GetCount() == W_TechnikVersionInfoListe::kSatzVersionCount);
    EXPECT_EQ(params.GetTechnikVersionInfo().GetSatzVersion(u"kd_satz_version"), 1);

    // The answer's objects are the parameters' own copies: they outlive the block.
    ASSERT_NE(params.GetJalousieachsmassListe(), nullptr);
    EXPECT_NE(params.GetJalousieachsmassListe(), block.GetJalousieAchsmasse());
    EXPECT_NE(params.GetFremdAnbaute(), block.GetFremdAnbaute());
    // Assigning an empty block discards what the old one held. The reads that follow only work if
    // the list, the type information and the heat value belong to the parameters.
    block = W_V6ErfassungsParams();
    ASSERT_EQ(params.GetJalousieachsmassListe()->GetCount(), 1);
    EXPECT_EQ(params.GetJalousieachsmassListe()->GetAt(0)->GetBreite(), 10.0);
    EXPECT_EQ(params.GetTecInfos()->GetAt(0)->form, u"G");
    EXPECT_DOUBLE_EQ(params.GetUWWertInfo()->GetUWWert(), 1.3);
    EXPECT_NE(params.GetFremdAnbaute(), nullptr);
    // The answer brought no list of this sort, and the getter returns null instead of an empty
    // list, so callers have to check before using it.
    EXPECT_EQ(params.GetPanzerachsmassListe(), nullptr);
}

TEST_F(MoveTest, StatusesGiveEvaluableAndDone) {
    struct Case {
        int konstr;
        int ausw;
        bool auswertbar;
        bool done;
    };
    // The construction status decides whether the result can be evaluated: 0 and 5 allow it, 2 and
    // 3 don't. Evaluation status 2 counts as done in each row that has it, while 1 and 3 don't.
    // Status 0 depends on the other value: 0/0 is done, 2/0 isn't. Construction status 1 is absent
    // because it means an aborted capture, which is tested further down.
    const Case cases[] = {{0, 0, true, true},   {0, 1, true, false}, {0, 2, true, true}, {0, 3, true, false},
                          {2, 0, false, false}, {3, 2, false, true}, {5, 2, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.konstr << "/" << c.ausw);
        AnswerBuilder answer;
        answer.Int("konstrstatus", c.konstr).Int("auswstatus", c.ausw);
        ASSERT_TRUE(block.GetReturnParamsAfterErfassung(answer.Get(), error));
        // New parameters for each row, so that a flag from the row before can't pass for a result.
        W_WexlaHXHxCtrlErfParameter params;
        bool aborted = true;
        params.GetErfassungsParams(block, aborted, error);
        EXPECT_FALSE(aborted);
        EXPECT_EQ(params.IsAuswertbar(), c.auswertbar);
        EXPECT_EQ(params.IsAuswertungDone(), c.done);
    }
}

TEST_F(MoveTest, UnusableRecordVersionIsStoredAsZero) {
    AnswerBuilder answer;
    // A text stands where a number belongs. The answer is accepted all the same, and the version
    // is stored as 0, so one bad version doesn't cost the user the rest of the capture.
    answer.Str("kf_satz_version", u"bad");
    ASSERT_TRUE(block.GetReturnParamsAfterErfassung(answer.Get(), error));
    W_WexlaHXHxCtrlErfParameter params;
    bool aborted = false;
    params.GetErfassungsParams(block, aborted, error);
    EXPECT_EQ(params.GetTechnikVersionInfo().GetSatzVersion(u"kf_satz_version"), 0);
}

// --- with the settings: ERR file and preview file ----------------------------------------------------------

namespace {

class MoveFilesTest : public hxtest::SettingsTest {
  protected:
    void SetUp() override {
        // The base fixture goes first, because the document number is then written into the
        // settings it provides.
        hxtest::SettingsTest::SetUp();
        W_LStringW beleg(u"4711");
        Settings().SetBelegNummer(beleg);
    }
    // The path is asked from the settings, so the file lies where the code under test looks for
    // it. Call this before the answer goes into the block: the block already has its error list
    // when GetReturnParamsAfterErfassung returns.
    void WriteErr(const std::string& bytes) {
        env.WriteFile(Settings().GetTempERRFileName().GetFileName().ToUtf8(), bytes);
    }
    // Takes the block's aborted answer over into `params`; answers the caller's error object, which held
    // "vorher" before.
    W_Error TakeAborted(W_WexlaHXHxCtrlErfParameter& params) {
        W_Error caller;
        // An entry that is already there shows whether messages are appended to the caller's
        // errors or replace them.
        caller.AddTailError(u"vorher", 0);
        bool aborted = false;
        EXPECT_TRUE(params.GetErfassungsParams(block, aborted, caller));
        EXPECT_TRUE(aborted);
        return caller;
    }
    W_V6ErfassungsParams block;
    W_Error error;
};

// Record kind 1 is an error; the tests below use kind 2 for warnings, which are not passed on to
// the caller.
std::string ErrLine(const std::u16string& text) {
    return hxtest::ErrRecord(1, text);
}

}  // namespace

TEST_F(MoveFilesTest, DocumentFileComesFromTheSettings) {
    W_WexlaHXHxCtrlErfParameter params;
    // The parameters are empty and no item was loaded, so the file name can only come from the
    // document number that SetUp put into the settings.
    params.SetErfassungsParams(block, error);
    EXPECT_EQ(block.GetBelegFileName(), Settings().GetBelegNameFileName());
    EXPECT_EQ(block.GetBelegFileName().GetName(), u"4711");
}

TEST_F(MoveFilesTest, AbortedCaptureTakesOnlyTheMessages) {
    WriteErr(ErrLine(u"Profil fehlt"));
    AnswerBuilder answer;
    // Construction status 1 marks the capture as aborted. The version 9 and the width 5 are there
    // to be ignored: neither may reach the parameters, so the values from before the capture
    // survive an abort.
    answer.Int("konstrstatus", 1).Bool("fehlermeldungen", true).Int("kd_satz_version", 9).Dbl("breite", 5);
    ASSERT_TRUE(block.GetReturnParamsAfterErfassung(answer.Get(), error));

    W_WexlaHXHxCtrlErfParameter params;
    const W_Error caller = TakeAborted(params);
    // The entry from before plus one new entry that wraps the messages.
    ASSERT_EQ(caller.GetCount(), 2);
    EXPECT_TRUE(caller.Contains(u"Profil fehlt"));
    EXPECT_TRUE(params.GetBreite().IsNull());
    EXPECT_FALSE(params.IsRollladenfaehig());
    EXPECT_EQ(params.GetTechnikVersionInfo().GetCount(), 0);
    // After an abort the messages go to the caller's error object and not into the parameters' own
    // list. After a completed capture it is the own list that gets them, as
    // CaptureErrorsAreReplacedByEachAnswer checks.
    EXPECT_TRUE(params.GetErfassungsFehler().IsEmpty());
}

TEST_F(MoveFilesTest, AbortedCaptureAppendsTheMessagesOnlyWhenThereAreAny) {
    struct Case {
        const char* name;
        std::string err;
        std::vector<W_LStringW> nested;  // the caller's entry after "vorher", none when empty
    };
    // With warnings only, the caller's errors must stay as they were, without an empty wrapper
    // entry. In the mixed case the warning between the two errors is left out, and both errors
    // share a single nested entry in their original order.
    const Case cases[] = {
        {"warnings only", hxtest::ErrRecord(2, u"Hinweis"), {}},
        {"errors and warnings",
         ErrLine(u"Profil fehlt") + hxtest::ErrRecord(2, u"Hinweis") + ErrLine(u"Glas"),
         {u"Profil fehlt", u"Glas"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteErr(c.err);
        AnswerBuilder answer;
        answer.Int("konstrstatus", 1).Bool("fehlermeldungen", true);
        ASSERT_TRUE(block.GetReturnParamsAfterErfassung(answer.Get(), error));
        // The block reports a list even when it contains only warnings. This makes sure that the
        // caller's missing entry is decided while taking the answer over and isn't just the result
        // of an empty block.
        ASSERT_TRUE(block.HatFehlerliste());

        W_WexlaHXHxCtrlErfParameter params;
        const W_Error caller = TakeAborted(params);
        if (c.nested.empty()) {
            EXPECT_EQ(hxtest::Entries(caller), (hxtest::Names{u"vorher"}));
        } else {
            EXPECT_EQ(hxtest::Entries(caller), (hxtest::Names{u"vorher", u"nested"}));
            // Index 1 is the entry after "vorher", the one that wraps the messages.
            EXPECT_EQ(hxtest::NestedEntries(caller, 1), c.nested);
        }
    }
}

TEST_F(MoveFilesTest, CaptureErrorsAreReplacedByEachAnswer) {
    WriteErr(ErrLine(u"eins") + ErrLine(u"zwei"));
    W_WexlaHXHxCtrlErfParameter params;
    bool aborted = false;
    // The file is written once and read for both answers. Two messages must still be two after the
    // second round; four would mean that the list grows with each answer.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(
            block.GetReturnParamsAfterErfassung(AnswerBuilder().Bool("fehlermeldungen", true).Get(), error));
        params.GetErfassungsParams(block, aborted, error);
        EXPECT_EQ(params.GetErfassungsFehler().GetCount(), 2);
    }
}

TEST_F(MoveFilesTest, PreviewFileReplacesThePreviewData) {
    ItemBuilder item;
    item.Str("modulsektion", u"HOLZ").Blob("grunddaten", W_Archive("g", 1)).Str("grunddaten_kurzbez", u"GD");
    item.Blob("vorschaudaten", W_Archive("old", 3));
    W_WexlaHXHxCtrlErfParameter params = Loaded(6, item);
    ASSERT_TRUE(block.GetReturnParamsAfterErfassung(AnswerBuilder().Get(), error));
    bool aborted = false;

    // No preview file: the former preview stays.
    params.GetErfassungsParams(block, aborted, error);
    ASSERT_FALSE(params.GetVorschauDaten().IsNull());
    EXPECT_EQ(params.GetVorschauDaten()->Bytes(), (std::vector<uint8_t>{'o', 'l', 'd'}));

    // The length of 5 keeps the zero byte in the middle, where a plain C string would end after
    // "new". The file is written after the block has taken its answer and is still found, so the
    // preview is read while GetErfassungsParams runs.
    env.WriteFile(Settings().GetPreviewFileName().GetFileName().ToUtf8(), std::string("new\0x", 5));
    params.GetErfassungsParams(block, aborted, error);
    EXPECT_EQ(params.GetVorschauDaten()->Bytes(), (std::vector<uint8_t>{'n', 'e', 'w', 0, 'x'}));
}

TEST_F(MoveFilesTest, BaseDataChangesAreCopied) {
    // The file has to exist before the answer arrives, because the change number 1 in it makes the
    // block pick up the changed base data.
    env.WriteFile(env.TempDir() / "tester.KGO", "chg");
    ASSERT_TRUE(block.GetReturnParamsAfterErfassung(AnswerBuilder().Int("grddatenchange", 1).Get(), error));
    W_WexlaHXHxCtrlErfParameter params;
    bool aborted = false;
    params.GetErfassungsParams(block, aborted, error);
    EXPECT_TRUE(params.GetGrunddatenChanged());
    ASSERT_NE(params.GetGDChangesFromErf(), nullptr);
    // The parameters need an archive of their own, since the block may be refilled or destroyed
    // while they are still in use.
    EXPECT_NE(params.GetGDChangesFromErf(), block.GetGDChangesArchive());
    EXPECT_EQ(params.GetGDChangesFromErf()->Bytes(), (std::vector<uint8_t>{'c', 'h', 'g'}));
}
