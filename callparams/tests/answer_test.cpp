/*
 * Feeds hand-built answers of the capture module to GetReturnParamsAfterErfassung and checks what
 * the parameter block holds afterwards. Each test starts from an AnswerBuilder whose defaults
 * already form an answer that reads successfully, then changes, adds or removes just the keys it
 * is about. The outcome is judged in three places: the return value with the block's getters, the
 * entries collected in the error object, and the entries that reached the environment's handler.
 * The last two differ on purpose, because a tolerated problem may leave an entry without being
 * handled. The second fixture adds settings and real files for the parts of an answer that are
 * only announced by a flag and then read from disk.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "callparams/WV6ErfassungsParams.h"
#include "testing/AnswerBuilder.h"
#include "testing/RecordBuilders.h"
#include "testing/SettingsFixture.h"

using hxtest::AnswerBuilder;
using hxtest::CountKey;
using hxtest::CountMissing;
using hxtest::ItemBuilder;

namespace {

// Turns a list into width/height pairs that can be compared in one expectation. A null list gives
// an empty vector, just as a list without entries would, so tests that care about the difference
// check the pointer itself.
std::vector<std::pair<double, double>> Dimensions(const W_AchsmassListe* list) {
    std::vector<std::pair<double, double>> out;
    for (int i = 0; list && i < list->GetCount(); ++i)
        out.emplace_back(list->GetAt(i)->GetBreite(), list->GetAt(i)->GetHoehe());
    return out;
}

// The block and the error object are new for each test but live through all reads within it.
// Entries therefore pile up: a test that counts them after several reads has to clear the error
// object, and the handler too if it counts there.
class AnswerTest : public hxtest::PlatformTest {
  protected:
    // The builder may be a temporary that ends with the calling statement. Getters used afterwards
    // therefore work on what the block holds itself, not on parts of the answer.
    bool Read(const AnswerBuilder& answer) {
        return block.GetReturnParamsAfterErfassung(answer.Get(), error);
    }
    W_V6ErfassungsParams block;
    W_Error error;
};

}  // namespace

// Keys not set here, such as "rollladenkennung", "breite" and the record versions, come from the
// builder's defaults; that is where 1000, 1200 and version 1 originate.
TEST_F(AnswerTest, CompleteAnswerIsReadIntoBothParts) {
    AnswerBuilder answer;
    answer.Int("konstrstatus", 4)
        .Int("auswstatus", 2)
        .Bool("berechnungsmodi", true)
        .Bool("jalousiekennung", true);
    answer.Class(ItemBuilder("einzeltypinfo")
                     .Bool("einzeltypkennung", true)
                     .Int("felderwaagrecht", 3)
                     .Int("feldersenkrecht", 2)
                     .Bool("sonderrechteck", true));
    answer.Class(ItemBuilder("fremdanbauten_erfassungsdaten").Str("profil", u"P1"));
    answer.Bool("fenstertextmarken", true).Int("grddatenchange", 0).Int("preistabkennung", 5);
    answer.Bool("nothingchanged", true).Bool("gespiegelt", true);

    ASSERT_TRUE(Read(answer)) << error.ToText().ToUtf8();
    EXPECT_EQ(block.GetKonstruktionsStatus(), 4);
    EXPECT_EQ(block.GetAuswertStatus(), 2);
    EXPECT_TRUE(block.GetBModiChanged());
    EXPECT_FALSE(block.GetIsRollladenfaehig());
    EXPECT_TRUE(block.GetIsJalousiefaehig());
    EXPECT_TRUE(block.IstPositionIstGespiegelt());
    EXPECT_TRUE(block.GetIsIsETypFaehig());
    EXPECT_EQ(block.GetFelderWaagrecht(), 3);
    EXPECT_EQ(block.GetFelderSenkrecht(), 2);
    EXPECT_TRUE(block.GetIsSonderrechteck());
    EXPECT_TRUE(block.GetKonstruktionsStatusNothingChanged());
    ASSERT_NE(block.GetFremdAnbaute(), nullptr);
    // The pointers must differ: the block keeps an object of its own, which does not depend on how
    // long the answer lives.
    EXPECT_NE(block.GetFremdAnbaute(), answer.Get()->GetItemClass(u"fremdanbauten_erfassungsdaten"));
    EXPECT_EQ(block.GetFremdAnbaute()->GetItemValue(u"profil")->GetStringValue(), u"P1");
    EXPECT_TRUE(block.GetFensterTextmarkenChanged());
    EXPECT_FALSE(block.GetFensterpreisbasisChanged());
    EXPECT_EQ(block.GetPreistabellenKennung(), 5);
    EXPECT_EQ(block.GetBreite(), 1000.0);
    EXPECT_EQ(block.GetHoehe(), 1200.0);
    for (int i = 0; i < W_V6ErfassungsParamsToFrom::kSatzVersionCount; ++i)
        EXPECT_EQ(block.GetSatzVersion(i), 1);
    // The answer carries neither axis sequences, single types nor a Uw value. Such optional parts
    // end as null pointers and, as the empty error object shows, without an entry.
    EXPECT_EQ(block.GetPanzerAchsmasse(), nullptr);
    EXPECT_EQ(block.GetTecInfos(), nullptr);
    EXPECT_EQ(block.GetUWWertInfo(), nullptr);
    EXPECT_TRUE(error.IsEmpty());
    EXPECT_FALSE(env.Handler().HasErrors());
}

// The valid range includes both ends, so the test uses the two values just outside it, -1 and 6,
// and then the two ends, 0 and 5.
TEST_F(AnswerTest, ConstructionStatusOutsideZeroToFiveFails) {
    for (int status : {-1, 6}) {
        SCOPED_TRACE(status);
        error.Clear();
        env.Handler().Clear();
        EXPECT_FALSE(Read(AnswerBuilder().Int("konstrstatus", status)));
        EXPECT_EQ(CountKey(error, u"Bereichsüberschreitung: ", u"konstrstatus"), 1);
        EXPECT_EQ(env.Handler().Errors().size(), 1u);  // handled once
    }
    // The error object is not cleared here and still holds the entry for 6. The good reads succeed
    // all the same, so the result depends on the current answer and not on entries already
    // present.
    for (int status : {0, 5}) {
        EXPECT_TRUE(Read(AnswerBuilder().Int("konstrstatus", status)));
        EXPECT_EQ(block.GetKonstruktionsStatus(), status);
    }
}

// What an evaluation status means depends on the construction status read with it. With
// construction status 2 the value 7 is accepted but stored as -1; with 0 the same 7 fails the
// read. The value -1 is itself acceptable and stays -1.
TEST_F(AnswerTest, EvaluationStatusRules) {
    struct Case {
        int konstr;
        W_LStringW ausw;  // as text, to show that text is converted
        bool ok;
        int expected;
    };
    const Case cases[] = {
        {2, u"7", true, -1},  {0, u"7", false, 0}, {0, u"2", true, 2},
        {0, u"-1", true, -1}, {3, u"3", true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.konstr << "/" << c.ausw.ToUtf8());
        error.Clear();
        AnswerBuilder answer;
        answer.Int("konstrstatus", c.konstr).Str("auswstatus", c.ausw);
        EXPECT_EQ(Read(answer), c.ok);
        // The expected value counts only for rows that read successfully; the 0 in the refused row
        // is never compared.
        if (c.ok) {
            EXPECT_EQ(block.GetAuswertStatus(), c.expected);
        }
        EXPECT_EQ(CountKey(error, u"W2DSRV_AUSWERTSTATUS", u"auswstatus"), c.ok ? 0 : 1);
    }
}

// A converter that dropped a leading plus and parsed the rest would turn "+-1" into -1, which is
// an accepted evaluation status, and the damaged text would pass unnoticed. The text must instead
// count as unusable and be reported under its key.
TEST_F(AnswerTest, ANumberTextWithASignAfterASignIsRefused) {
    for (const char16_t* text : {u"+-1", u"-+1", u"++1", u"--1"}) {
        SCOPED_TRACE(W_LStringW(text).ToUtf8());
        error.Clear();
        AnswerBuilder answer;
        answer.Int("konstrstatus", 0).Str("auswstatus", text);
        EXPECT_FALSE(Read(answer));
        EXPECT_EQ(CountMissing(error, u"auswstatus"), 1);
        EXPECT_EQ(block.GetAuswertStatus(), 0);  // not taken as -1
    }
}

// One key at a time is taken out of an otherwise complete answer, so the failure can only come
// from that key. A failing read hands its errors to the handler exactly once, hence the single
// handled entry per round.
TEST_F(AnswerTest, EveryRequiredKeyFailsTheReadWhenMissing) {
    const char* const keys[] = {
        "konstrstatus",        "auswstatus",           "berechnungsmodi",   "rollladenkennung",
        "jalousiekennung",     "fliegengitterkennung", "gespiegelt",        "fremdanbauten_erfassungsdaten",
        "einzeltypinfo",       "fehlermeldungen",      "fensterpreisbasis", "fenstertextmarken",
        "rollladenpreisbasis", "rollladentextmarken"};
    for (const char* key : keys) {
        SCOPED_TRACE(key);
        error.Clear();
        env.Handler().Clear();
        EXPECT_FALSE(Read(AnswerBuilder().Remove(key)));
        EXPECT_EQ(CountMissing(error, W_LStringW(key)), 1);
        EXPECT_EQ(env.Handler().Errors().size(), 1u);
    }
    // Inside "einzeltypinfo" too.
    error.Clear();
    // The class itself is there and holds its first flag, so the failure comes from a key within
    // it and not from "einzeltypinfo" being absent.
    EXPECT_FALSE(Read(AnswerBuilder().Class(ItemBuilder("einzeltypinfo").Bool("einzeltypkennung", true))));
    EXPECT_EQ(CountMissing(error, u"felderwaagrecht"), 1);
}

// A double is not converted to a flag, not even 1.0. The entry names the key as for an absent
// value, and the additional text tells the two causes apart.
TEST_F(AnswerTest, FlagOfAnotherTypeFailsWithInvalidDatatype) {
    EXPECT_FALSE(Read(AnswerBuilder().Dbl("gespiegelt", 1.0)));
    EXPECT_EQ(CountMissing(error, u"gespiegelt"), 1);
    EXPECT_TRUE(error.Contains(u"invalid datatype"));
}

// The block starts with 9 and 3 so that a kept value can be told from a default. An absent
// "grddatenchange" overwrites 3 with 0, while the unusable text "nine" leaves the price-table id
// at 9. An absent price-table key, by contrast, does overwrite the 9.
TEST_F(AnswerTest, ToleratedFailuresGiveTheirDefaultsAndKeepTheirEntries) {
    block.SetPreistabellenKennung(9);
    block.SetGrundDatenChanged(3);
    AnswerBuilder answer;
    answer.Remove("grddatenchange").Remove("breite").Str("hoehe", u"x").Str("preistabkennung", u"nine");
    ASSERT_TRUE(Read(answer));
    EXPECT_EQ(block.GetGrunddatenChanged(), 0);
    EXPECT_EQ(block.GetBreite(), 0.0);
    EXPECT_EQ(block.GetHoehe(), 0.0);
    EXPECT_EQ(block.GetPreistabellenKennung(), 9);  // the value sent stays
    EXPECT_GE(CountMissing(error, u"grddatenchange"), 1);
    EXPECT_EQ(CountMissing(error, u"breite"), 1);
    EXPECT_EQ(CountMissing(error, u"hoehe"), 1);
    EXPECT_FALSE(env.Handler().HasErrors());  // not handled: the read succeeded

    // Without the key the price-table id becomes 0.
    ASSERT_TRUE(Read(AnswerBuilder()));
    EXPECT_EQ(block.GetPreistabellenKennung(), 0);
}

TEST_F(AnswerTest, AxisDimensionsPerAddOnKind) {
    AnswerBuilder answer;
    answer.Sequence("panzerachs", {AnswerBuilder::Achsmass(100, 200), AnswerBuilder::Achsmass(300, 400)});
    answer.Sequence("jalousieachs");  // empty: no list
    answer.Sequence("fliegengitterachs", {AnswerBuilder::Achsmass(5, 6)});
    ASSERT_TRUE(Read(answer)) << error.ToText().ToUtf8();
    using D = std::vector<std::pair<double, double>>;
    EXPECT_EQ(Dimensions(block.GetPanzerAchsmasse()), (D{{100, 200}, {300, 400}}));
    // Checked by pointer, since Dimensions would give the same empty vector for an empty list.
    EXPECT_EQ(block.GetJalousieAchsmasse(), nullptr);
    EXPECT_EQ(Dimensions(block.GetFliegengitterAchsmasse()), (D{{5, 6}}));
}

// The first entry, 1 by 2, is complete and only the second lacks "d2". The whole list is dropped
// nevertheless: a caller gets all axes or none, never the readable part.
TEST_F(AnswerTest, DamagedAxisEntryFailsAndLeavesNoList) {
    AnswerBuilder answer;
    answer.Sequence("panzerachs",
                    {AnswerBuilder::Achsmass(1, 2), ItemBuilder("achs").Dbl("d1", 3).Release()});  // no d2
    EXPECT_FALSE(Read(answer));
    EXPECT_EQ(block.GetPanzerAchsmasse(), nullptr);
    EXPECT_EQ(CountMissing(error, u"d2"), 1);

    // An entry that is no class.
    error.Clear();
    AnswerBuilder notClass;
    notClass.Sequence("jalousieachs", {new W_ExchangeValue(u"x", X_Int32(1))});
    EXPECT_FALSE(Read(notClass));
    EXPECT_EQ(block.GetJalousieAchsmasse(), nullptr);
}

// A value of the wrong kind is tolerated here, whereas "etypinfo" holding a text instead of a
// sequence fails the read.
TEST_F(AnswerTest, AxisKeyThatIsNoSequenceLeavesAnEntryButReads) {
    ASSERT_TRUE(Read(AnswerBuilder().Int("panzerachs", 1)));
    EXPECT_EQ(block.GetPanzerAchsmasse(), nullptr);
    EXPECT_EQ(CountMissing(error, u"panzerachs"), 1);
}

// The first entry has no "nr" and is still accepted, with an empty number; the second gives the
// number as an integer and it arrives as the text "12".
TEST_F(AnswerTest, SingleTypes) {
    AnswerBuilder answer;
    answer.Sequence("etypinfo",
                    {ItemBuilder("e").Str("form", u"G").Str("ekennung", u"").Release(),
                     ItemBuilder("e").Int("nr", 12).Str("form", u"S").Str("ekennung", u"Tuer").Release()});
    ASSERT_TRUE(Read(answer)) << error.ToText().ToUtf8();
    const W_TecInfoListe* infos = block.GetTecInfos();
    ASSERT_NE(infos, nullptr);
    ASSERT_EQ(infos->GetCount(), 2);
    EXPECT_TRUE(infos->GetAt(0)->nummer.IsEmpty());
    EXPECT_EQ(infos->GetAt(0)->form, u"G");
    EXPECT_EQ(infos->GetAt(0)->eKennung, u"Fenster");
    EXPECT_EQ(infos->GetAt(1)->nummer, u"12");  // taken whatever the data type
    EXPECT_EQ(infos->GetAt(1)->eKennung, u"Tuer");
}

// "form" is the key a single type cannot do without: an entry with only a number fails the read. A
// sequence without entries is no failure and gives a null list.
TEST_F(AnswerTest, SingleTypeFailures) {
    AnswerBuilder noForm;
    noForm.Sequence("etypinfo", {ItemBuilder("e").Str("nr", u"1").Release()});
    EXPECT_FALSE(Read(noForm));
    EXPECT_EQ(CountMissing(error, u"form"), 1);

    EXPECT_FALSE(Read(AnswerBuilder().Str("etypinfo", u"x")));  // no sequence

    AnswerBuilder empty;
    empty.Sequence("etypinfo");
    ASSERT_TRUE(Read(empty));
    EXPECT_EQ(block.GetTecInfos(), nullptr);
}

// One key alone is ignored silently, without an entry. Once both are present they must be usable:
// a number given as text, such as "2.5", is converted, but "abc" fails the whole read.
TEST_F(AnswerTest, UwValueNeedsBothKeys) {
    ASSERT_TRUE(Read(AnswerBuilder().Dbl("uwwert", 1.1)));
    EXPECT_EQ(block.GetUWWertInfo(), nullptr);
    EXPECT_TRUE(error.IsEmpty());

    ASSERT_TRUE(Read(AnswerBuilder().Dbl("uwwert", 1.1).Str("fflaeche", u"2.5")));
    ASSERT_NE(block.GetUWWertInfo(), nullptr);
    EXPECT_DOUBLE_EQ(block.GetUWWertInfo()->GetUWWert(), 1.1);
    EXPECT_DOUBLE_EQ(block.GetUWWertInfo()->GetFensterfläche(), 2.5);

    EXPECT_FALSE(Read(AnswerBuilder().Str("uwwert", u"abc").Dbl("fflaeche", 2.0)));
}

// The preset 7 differs from the builder's version 1 and from -1, so a kept, a read and a refused
// version can be told apart. The double 1.0 ends as -1 although its value is whole, because the
// data type decides.
TEST_F(AnswerTest, RecordVersions) {
    block.Set_KJ_SatzVersion(7);
    block.Set_KD_SatzVersion(7);
    AnswerBuilder answer;
    answer.Remove("kj_satz_version").Remove("kd_satz_version").Str("pa_satz_version", u"12");
    answer.Str("ze_satz_version", u"bad").Dbl("kx_satz_version", 1.0);
    ASSERT_TRUE(Read(answer));
    EXPECT_EQ(block.Get_KJ_SatzVersion(), 7);   // may be missing: the value sent stays
    EXPECT_EQ(block.Get_KD_SatzVersion(), -1);  // required
    EXPECT_EQ(block.Get_Pa_SatzVersion(), 12);
    EXPECT_EQ(block.Get_ZE_SatzVersion(), -1);  // unusable
    EXPECT_EQ(block.Get_KX_SatzVersion(), -1);
    EXPECT_EQ(block.Get_KF_SatzVersion(), 1);
    EXPECT_TRUE(error.IsEmpty());  // versions never leave an entry
}

// The same block is read twice. Optional parts absent from the second answer go back to null or
// false, and the single types are replaced rather than appended, which is why one entry with form
// "R" remains.
TEST_F(AnswerTest, SecondAnswerLeavesNothingOfTheFirst) {
    AnswerBuilder first;
    first.Sequence("panzerachs", {AnswerBuilder::Achsmass(1, 2)});
    first.Sequence("etypinfo", {ItemBuilder("e").Str("form", u"G").Release()});
    first.Dbl("uwwert", 1.0).Dbl("fflaeche", 2.0).Bool("nothingchanged", true);
    ASSERT_TRUE(Read(first));
    ASSERT_NE(block.GetPanzerAchsmasse(), nullptr);

    AnswerBuilder second;
    second.Sequence("etypinfo", {ItemBuilder("e").Str("form", u"R").Release()});
    ASSERT_TRUE(Read(second));
    EXPECT_EQ(block.GetPanzerAchsmasse(), nullptr);
    EXPECT_EQ(block.GetUWWertInfo(), nullptr);
    EXPECT_FALSE(block.GetKonstruktionsStatusNothingChanged());
    ASSERT_NE(block.GetTecInfos(), nullptr);
    ASSERT_EQ(block.GetTecInfos()->GetCount(), 1);
    EXPECT_EQ(block.GetTecInfos()->GetAt(0)->form, u"R");
}

// Nothing is rolled back. Values read before the failing key stay in the block, so a caller that
// gets false must not assume the block is unchanged.
TEST_F(AnswerTest, FailedReadKeepsWhatWasReadSoFar) {
    AnswerBuilder answer;
    answer.Int("konstrstatus", 3).Bool("berechnungsmodi", true).Remove("einzeltypinfo");
    EXPECT_FALSE(Read(answer));
    EXPECT_EQ(block.GetKonstruktionsStatus(), 3);
    EXPECT_TRUE(block.GetBModiChanged());
}

TEST_F(AnswerTest, NoAnswerFails) {
    EXPECT_FALSE(block.GetReturnParamsAfterErfassung(nullptr, error));
    EXPECT_EQ(CountMissing(error, u"konstrstatus"), 1);
}

// The original sits on the heap so that it can be destroyed before the copy is used. If the two
// shared their lists, the getters after the reset would reach freed objects.
TEST_F(AnswerTest, CopiedBlockOwnsCopiesOfTheAnswerObjects) {
    AnswerBuilder answer;
    answer.Sequence("panzerachs", {AnswerBuilder::Achsmass(1, 2)});
    answer.Sequence("etypinfo", {ItemBuilder("e").Str("form", u"G").Release()});
    answer.Dbl("uwwert", 1.0).Dbl("fflaeche", 2.0);
    ASSERT_TRUE(Read(answer));

    auto original = std::make_unique<W_V6ErfassungsParams>(block);
    W_V6ErfassungsParams copy(*original);
    EXPECT_NE(copy.GetPanzerAchsmasse(), original->GetPanzerAchsmasse());
    EXPECT_NE(copy.GetFremdAnbaute(), original->GetFremdAnbaute());
    original.reset();  // the copy's objects stay valid
    EXPECT_EQ(Dimensions(copy.GetPanzerAchsmasse()).size(), 1u);
    EXPECT_EQ(copy.GetTecInfos()->GetAt(0)->form, u"G");
    EXPECT_DOUBLE_EQ(copy.GetUWWertInfo()->GetUWWert(), 1.0);
}

// --- with the settings: the ERR file and the base-data change file ---------------------------------------

namespace {

class AnswerFilesTest : public hxtest::SettingsTest {
  protected:
    // This override takes the place of the base version, so it has to call that one itself, and
    // before Settings() is used.
    void SetUp() override {
        hxtest::SettingsTest::SetUp();
        W_LStringW beleg(u"4711");
        Settings().SetBelegNummer(beleg);
    }
    // The block builds the file name from the user's short name, so the default here has to match
    // the short name in the test settings.
    std::filesystem::path Kgo(const char* user = "tester") const {
        return env.TempDir() / (std::string(user) + ".KGO");
    }
    void WriteErr(const std::string& bytes) {
        env.WriteFile(Settings().GetTempERRFileName().GetFileName().ToUtf8(), bytes);
    }
    bool Read(const AnswerBuilder& answer) {
        return block.GetReturnParamsAfterErfassung(answer.Get(), error);
    }
    W_V6ErfassungsParams block;
    W_Error error;
};

}  // namespace

// Of the three records only the two written with 1 reach the list; the one written with 2 is left
// out.
TEST_F(AnswerFilesTest, ErrorListComesFromTheErrFile) {
    WriteErr(hxtest::ErrRecord(1, u"Profil fehlt") + hxtest::ErrRecord(2, u"Hinweis") +
             hxtest::ErrRecord(1, u"Glas fehlt"));
    ASSERT_TRUE(Read(AnswerBuilder().Bool("fehlermeldungen", true)));
    EXPECT_TRUE(block.HatFehlerliste());
    W_Error list;
    block.GetFehlerliste(list);
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_TRUE(list.Contains(u"Profil fehlt"));
    EXPECT_TRUE(list.Contains(u"Glas fehlt"));
    // Into an error object whose entries begin behind head room: exactly the list, in its order.
    W_Error headed;
    for (const char16_t* text : {u"alt 1", u"alt 2", u"alt 3"})
        headed.AddHeadError(text);
    block.GetFehlerliste(headed);
    ASSERT_EQ(headed.GetCount(), list.GetCount());
    for (int i = 0; i < list.GetCount(); ++i)
        EXPECT_EQ(headed.GetEntry(i).text, list.GetEntry(i).text) << i;

    // A second answer gives the lines once, not twice.
    ASSERT_TRUE(Read(AnswerBuilder().Bool("fehlermeldungen", true)));
    block.GetFehlerliste(list);
    EXPECT_EQ(list.GetCount(), 2);

    // This answer does not set the flag, so the earlier lines are gone from the block.
    // GetFehlerliste also empties the object it is given, which still held two entries from the
    // call before.
    ASSERT_TRUE(Read(AnswerBuilder()));
    block.GetFehlerliste(list);
    EXPECT_TRUE(list.IsEmpty());
}

TEST_F(AnswerFilesTest, BaseDataChangesAreReadFromTheUsersKgoFile) {
    // The length is passed explicitly because the bytes contain a zero; without it the string
    // would end after two bytes and the test could not show that the archive keeps all four.
    env.WriteFile(Kgo(), std::string("\x01\x02\x00\x03", 4));
    ASSERT_TRUE(Read(AnswerBuilder().Int("grddatenchange", 1)));
    ASSERT_NE(block.GetGDChangesArchive(), nullptr);
    EXPECT_EQ(block.GetGDChangesArchive()->Bytes(), (std::vector<uint8_t>{1, 2, 0, 3}));
    EXPECT_EQ(block.GetGrunddatenChanged(), 1);

    // Reading the file again into the same block is refused.
    EXPECT_FALSE(block.ReadGDDataChangesFromErfassung(error));
    EXPECT_TRUE(error.Contains(u"Archive for Changes not NULL"));
}

// Unlike the tolerated failures of single keys, this one reaches the handler although the read as
// a whole succeeds.
TEST_F(AnswerFilesTest, MissingKgoFileIsReportedAndTheReadGoesOn) {
    ASSERT_TRUE(Read(AnswerBuilder().Int("grddatenchange", 1)));
    EXPECT_EQ(block.GetGDChangesArchive(), nullptr);
    const W_LStringW text = W_LStringW(u"file not found [") + W_LStringW(Kgo().string()) + u"]";
    EXPECT_TRUE(error.Contains(text)) << error.ToText().ToUtf8();
    EXPECT_TRUE(env.Handler().Contains(text));  // handled at once
}

// A null archive alone does not mean failure. An empty file gives true with no archive, so callers
// have to look at the return value as well.
TEST_F(AnswerFilesTest, EmptyKgoFileGivesNoArchive) {
    env.WriteFile(Kgo(), "");
    EXPECT_TRUE(block.ReadGDDataChangesFromErfassung(error));
    EXPECT_EQ(block.GetGDChangesArchive(), nullptr);
}

// The file exists and has content, so a null archive shows that it was not read at all.
TEST_F(AnswerFilesTest, NoChangeFlagReadsNoFile) {
    env.WriteFile(Kgo(), "abc");
    ASSERT_TRUE(Read(AnswerBuilder()));
    EXPECT_EQ(block.GetGDChangesArchive(), nullptr);
}

TEST_F(AnswerFilesTest, UnsafeUserShortNameReadsNoFile) {
    // The file is placed one directory above the temporary one, exactly where "../evil" with
    // ".KGO" added would lead. The null archive thus shows that the name was refused, not that
    // there was nothing to find.
    env.WriteFile(env.TempDir().parent_path() / "evil.KGO", "abc");
    WGetSettings().User().Set(W_ID(1), "../evil");
    EXPECT_FALSE(block.ReadGDDataChangesFromErfassung(error));
    EXPECT_EQ(block.GetGDChangesArchive(), nullptr);
    EXPECT_TRUE(env.Handler().Contains(u"HXCTRL_ERR_UNSAFE_FILENAME"));
}

// Called directly because the return value matters here; a file that is there but cannot be opened
// gives false, unlike an empty one.
TEST_F(AnswerFilesTest, UnreadableKgoFileGivesFalse) {
    hxtest::MakeUnopenableFile(Kgo());
    EXPECT_FALSE(block.ReadGDDataChangesFromErfassung(error));
    EXPECT_EQ(block.GetGDChangesArchive(), nullptr);
}
