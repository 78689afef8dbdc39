/*
 * Checks the file names that the settings give for temporary, user and STD files, and the price
 * tables found through the application database. TempFilesTest supplies folder texts and expected
 * lists; PriceTablesTest builds on it and writes real record files and a real database. A price
 * lookup starts at the system setting that names the database, takes table keys from the table
 * names listed there, and reads the display text from the HAND file of each key in the STD folder.
 * Both sides must carry the same key: a table listed without its file appears with an empty text.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "settings/W6erSettings.h"
#include "settings/WPrfiRecords.h"
#include "testing/SettingsFixture.h"
#include "waf/WSettings.h"
#include "wdi/WBtrieve.h"
#include "wpc/WTaviApplication.h"
#include "wrl/WFileFaults.h"
#include "wui/WResource.h"

namespace fs = std::filesystem;

namespace {

using Getter = W_FileName (W_V6Settings::*)() const;

// Pairs a getter with the ending expected from it. As a pointer to member it can be called on the
// current instance in one loop.
struct TempCase {
    Getter getter;
    const char* name;  // what follows the document name
};

// The 37 temporary names, written out independently of the settings' own table.
const std::vector<TempCase> kTempCases = {
    {&W_V6Settings::GetTempERRFileName, ".err_U"}, {&W_V6Settings::GetTempFACFileName, ".fac"},
    {&W_V6Settings::GetTempFITFileName, ".fit_U"}, {&W_V6Settings::GetTempFIXFileName, ".fix_U"},
    {&W_V6Settings::GetTempGMBFileName, ".gmb_U"}, {&W_V6Settings::GetTempGMKFileName, ".gmk_U"},
    {&W_V6Settings::GetTempGMXFileName, ".gmx_U"}, {&W_V6Settings::GetTempKBAFileName, ".kba_U"},
    {&W_V6Settings::GetTempKBBFileName, ".kbb_U"}, {&W_V6Settings::GetTempKBEFileName, ".kbe_U"},
    {&W_V6Settings::GetTempKBIFileName, ".kbi_U"}, {&W_V6Settings::GetTempKKIFileName, ".kki"},
    {&W_V6Settings::GetTempKKOFileName, ".kko_U"}, {&W_V6Settings::GetTempLSAFileName, ".lsa_U"},
    {&W_V6Settings::GetTempLSBFileName, ".lsb_U"}, {&W_V6Settings::GetTempLSDFileName, ".lsd_U"},
    {&W_V6Settings::GetTempLSEFileName, ".lse_U"}, {&W_V6Settings::GetTempLSGFileName, ".lsg_U"},
    {&W_V6Settings::GetTempLSMFileName, ".lsm_U"}, {&W_V6Settings::GetTempLSPFileName, ".lsp_U"},
    {&W_V6Settings::GetTempLSRFileName, ".lsr_U"}, {&W_V6Settings::GetTempLSSFileName, ".lss_U"},
    {&W_V6Settings::GetTempLZWFileName, ".lzw_U"}, {&W_V6Settings::GetTempMMIFileName, ".mmi"},
    {&W_V6Settings::GetTempMPLFileName, ".mpl_U"}, {&W_V6Settings::GetTempONAFileName, ".ona_U"},
    {&W_V6Settings::GetTempONBFileName, ".onb_U"}, {&W_V6Settings::GetTempPABFileName, ".pab_U"},
    {&W_V6Settings::GetTempPLZFileName, ".plz_U"}, {&W_V6Settings::GetTempPOSFileName, ".pos_U"},
    {&W_V6Settings::GetTempQUSFileName, ".qus_U"}, {&W_V6Settings::GetTempSK1FileName, ".sk1_U"},
    {&W_V6Settings::GetTempSKOFileName, ".sko_U"}, {&W_V6Settings::GetTempSUMFileName, ".sum_U"},
    {&W_V6Settings::GetTempUMRFileName, ".umr_U"}, {&W_V6Settings::GetTempWIEFileName, ".wie_U"},
    {&W_V6Settings::GetTempZEIFileName, ".zei_U"},
};

class TempFilesTest : public hxtest::SettingsTest {
  protected:
    // Ends in a slash, so that it can be compared with GetDir and put straight before a file name.
    W_LStringW AngDir() const { return hxtest::Environment::Text(env.TempDir() / "ang") + "/"; }
    W_LStringW StdDir() const { return hxtest::Environment::Text(env.MandantDir() / "STD") + "/"; }
    // Passing an empty text takes the document name away, and the short name of the user steps in.
    void SetBeleg(const char* name) {
        W_LStringW text(name);
        Settings().SetBelegNummer(text);
    }
    // The names after the folder, for list comparisons.
    static std::vector<std::string> Names(const W_FileNameList& list) {
        std::vector<std::string> out;
        for (int i = 0; i < list.GetCount(); ++i)
            out.push_back(list.GetAt(i).GetNameExt().ToUtf8());
        return out;
    }
    // Builds names by rule: 4711 with lsb gives 4711.lsb_U, while fac, kki and mmi stay without
    // the ending _U.
    static std::vector<std::string> Expected(const char* beleg, const std::vector<const char*>& extensions) {
        std::vector<std::string> out;
        for (const char* e : extensions) {
            std::string name = std::string(beleg) + "." + e;
            // The search runs over the whole name, so beleg itself must not contain one of these
            // three extensions.
            if (name.find(".fac") == std::string::npos && name.find(".kki") == std::string::npos &&
                name.find(".mmi") == std::string::npos)
                name += "_U";
            out.push_back(name);
        }
        return out;
    }
};

TEST_F(TempFilesTest, TheThirtySevenNamesWithAndWithoutADocumentName) {
    // Without this check a row missing from the table would merely shorten the loop and go
    // unnoticed.
    ASSERT_EQ(kTempCases.size(), 37u);
    for (const char* beleg : {"", "4711"}) {
        SetBeleg(beleg);
        const std::string base = *beleg ? beleg : "tester";  // the user's short name stands in
        for (const TempCase& c : kTempCases) {
            W_FileName file = (Settings().*c.getter)();
            // The whole path is compared. With no document name the first row expects tester.err_U
            // in the ang folder, with 4711 it expects 4711.err_U.
            EXPECT_EQ(file.GetFileName(), AngDir() + W_LStringW(base + c.name)) << base << c.name;
        }
    }
}

TEST_F(TempFilesTest, ListsReplaceTheirContentsInTheirOrder) {
    SetBeleg("4711");
    W_FileNameList list;
    // If the call appended instead of replacing, this entry would turn up as the first name.
    list.AddTail(W_FileName("/stale/file.txt"));
    ASSERT_TRUE(Settings().GetTempFertigungFileNames(list));
    // These are 36 of the 37 names, in a fixed order; fix is the one that is not in the list.
    EXPECT_EQ(Names(list), Expected("4711", {"lsb", "lsd", "lse", "lsg", "wie", "lsm", "lsp", "lsr", "lss",
                                             "lzw", "mpl", "onb", "pos", "sko", "sum", "zei", "gmk", "plz",
                                             "err", "lsa", "ona", "sk1", "qus", "kbi", "kbe", "kba", "kbb",
                                             "kki", "kko", "fac", "pab", "gmx", "gmb", "mmi", "fit", "umr"}));
    EXPECT_EQ(list.GetAt(0).GetDir(), AngDir());

    // The same list goes in again uncleared, so the 36 names from above have to vanish. The 22
    // that follow keep their relative order; among those dropped are lss, plz, err and the kb
    // files.
    ASSERT_TRUE(Settings().GetTempKalkFileNames(list));
    EXPECT_EQ(Names(list), Expected("4711", {"lsb", "lsd", "lse", "lsg", "wie", "lsm", "lsp", "lsr",
                                             "lzw", "mpl", "onb", "pos", "sko", "sum", "zei", "gmk",
                                             "pab", "gmx", "gmb", "mmi", "fit", "umr"}));
}

TEST_F(TempFilesTest, UnsafeDocumentOrUserNamesGiveNoFileName) {
    // Refused are separators, the two dot names and control characters. The octal escapes stand
    // for codes 31 and 127, the last one below the blank and the delete character.
    for (const char* beleg : {"../4711", "a/b", "a\\b", "..", ".", "x\ny", "x\037y", "x\177y"}) {
        SetBeleg(beleg);
        env.Handler().Clear();
        EXPECT_TRUE(Settings().GetTempERRFileName().IsEmpty()) << beleg;
        EXPECT_TRUE(Settings().GetTempKKIFileName().IsEmpty()) << beleg;
        EXPECT_TRUE(env.Handler().Contains("HXCTRL_ERR_UNSAFE_FILENAME")) << beleg;
        W_FileNameList list;
        // A refused name must also clear the list, or a caller that overlooks the false result
        // would work on stale files.
        list.AddTail(W_FileName("/stale/file.txt"));
        EXPECT_FALSE(Settings().GetTempFertigungFileNames(list)) << beleg;
        EXPECT_EQ(list.GetCount(), 0);
        // The list is already empty at this point, so only the return value says something here.
        EXPECT_FALSE(Settings().GetTempKalkFileNames(list)) << beleg;
    }
    // Without a document name the user's short name is the name, and it is checked the same way.
    SetBeleg("");
    // With neither a document name nor a user name there is nothing to build a file name from, so
    // the empty user is refused like the unsafe ones.
    for (const char* user : {"", "../admin", "me/you"}) {
        WGetSettings().User().Set(W_ID(1), user);
        EXPECT_TRUE(Settings().GetTempLSBFileName().IsEmpty()) << user;
        // This name and the next are built from the user alone, so they take the check without any
        // document name being involved.
        EXPECT_TRUE(Settings().GetPreviewFileName().IsEmpty()) << user;
        EXPECT_TRUE(Settings().GetJSHFileName().IsEmpty()) << user;
    }
}

TEST_F(TempFilesTest, UserFilesInTheTemporaryFolder) {
    SetBeleg("4711");  // not used by these names
    const W_LStringW temp = hxtest::Environment::Text(env.TempDir()) + "/";
    // The endings differ from those in the ang folder: vsb has none, and the others carry a small
    // _u instead of _U. Upper and lower case are compared exactly.
    EXPECT_EQ(Settings().GetPreviewFileName().GetFileName(), temp + "tester.vsb");
    EXPECT_EQ(Settings().GetJSHFileName().GetFileName(), temp + "tester.jsh_u");
    EXPECT_EQ(Settings().GetPSHFileName().GetFileName(), temp + "tester.psh_u");
    EXPECT_EQ(Settings().GetRSHFileName().GetFileName(), temp + "tester.rsh_u");
}

TEST_F(TempFilesTest, FilesInTheStdFolder) {
    // Only names are compared in this test; none of these files is written.
    EXPECT_EQ(Settings().GetDruFremdFileName().GetFileName(), StdDir() + "Drufremd.ini_u");
    EXPECT_EQ(Settings().GetLosbildungEinstellungFileName().GetFileName(), StdDir() + "Losbil01.int_u");
    EXPECT_EQ(Settings().GetVorgabeZeitenKatalogFileName().GetFileName(), StdDir() + "StdVZKat.btr_u");
    EXPECT_EQ(Settings().GetVorgabeZeitenTabelleFileName().GetFileName(), StdDir() + "StdVZTab.btr_u");
    EXPECT_EQ(Settings().GetMatpreisListeFileName("Liste 1").GetFileName(), StdDir() + "Liste 1.pls_u");
    W_LStringW key = "H001";
    EXPECT_EQ(Settings().GetPreisfindungsVWFileName(key).GetFileName(), StdDir() + "HANDH001.dat_u");
    // Shares its file with the getter above: HAND followed by the key. The print text file puts a
    // D between them, so H001 becomes HANDDH001.
    EXPECT_EQ(Settings().GetRolladenPreisfindungsVWFileName(key).GetFileName(), StdDir() + "HANDH001.dat_u");
    EXPECT_EQ(Settings().GetPreisfindungDrucktextFileName(key).GetFileName(), StdDir() + "HANDDH001.dat_u");
    // These getters leave the key as it was, unlike GetPreisfindungsVwText, which can hand it back
    // in capitals.
    EXPECT_EQ(key, W_LStringW("H001"));

    // The last key ends in a control character, code 1, which is refused just like the separators.
    for (const char* bad : {"../H001", "H/001", "H\\001", "H\x01"}) {
        W_LStringW k = bad;
        EXPECT_TRUE(Settings().GetPreisfindungsVWFileName(k).IsEmpty()) << bad;
        EXPECT_TRUE(Settings().GetRolladenPreisfindungsVWFileName(k).IsEmpty()) << bad;
        EXPECT_TRUE(Settings().GetPreisfindungDrucktextFileName(k).IsEmpty()) << bad;
        EXPECT_TRUE(Settings().GetMatpreisListeFileName(bad).IsEmpty()) << bad;
    }
    // An empty list name would leave nothing but the extension as a file name.
    EXPECT_TRUE(Settings().GetMatpreisListeFileName("").IsEmpty());
    EXPECT_TRUE(Settings().GetMatpreisListeFileName("..").IsEmpty());
}

TEST_F(TempFilesTest, PriceFactorMapIsOneEmptyMapOfTenBuckets) {
    W_KeyValue_Map<W_LStringW, W_LStringW>* map = Settings().GetPrfiFaktorKeyListe();
    ASSERT_NE(map, nullptr);
    // The map belongs to the settings: each call gives the same pointer, and the caller does not
    // delete it.
    EXPECT_EQ(map, Settings().GetPrfiFaktorKeyListe());
    EXPECT_EQ(map->GetCount(), 0);
    EXPECT_EQ(map->GetHashTableSize(), 10);
    map->SetAt("k", "v");
    W_LStringW value;
    // Looked up through a fresh call, so an entry made through one pointer is visible to everyone
    // who asks.
    EXPECT_TRUE(Settings().GetPrfiFaktorKeyListe()->Lookup("k", value));
    EXPECT_EQ(value, W_LStringW("v"));
}

// Price-finding tables: keyed record files in the STD folder and their names in the application database.
class PriceTablesTest : public TempFilesTest {
  protected:
    // The base comes first, as env is used right after it. The STD folder has to exist before a
    // table is written into it.
    void SetUp() override {
        TempFilesTest::SetUp();
        fs::create_directories(env.MandantDir() / "STD");
    }
    void TearDown() override {
        // Resource texts set by one test would otherwise still be there for the next.
        WGetResource().Clear();
        TempFilesTest::TearDown();
    }

    // A key as the tables store it: padded with blanks to the key width, or cut to it.
    static W_LStringW Padded(const W_LStringW& key, int width) {
        // At width 50 the key H001 gains 46 blanks, while a key of 55 characters loses its last
        // five.
        W_LStringW k = key.Left(width);
        while (k.GetLength() < width)
            k += u' ';
        return k;
    }

    // A general table (258-byte records, key of 50 characters) holding (key, display text) records.
    void WritePrfiTable(const W_LStringW& fileKey,
                        const std::vector<std::pair<W_LStringW, W_LStringW>>& records) {
        // The key starts at byte 0 and is 100 bytes long: 50 characters of two bytes each.
        W_BtrieveFileWriter writer(W_PrfiRecord::kSize, {{0, 100}});
        for (const auto& [key, text] : records) {
            W_PrfiRecord r;
            WPrfiSetFieldText(r.Bytes(), W_PrfiRecord::kSchluessel, Padded(key, 50));
            WPrfiSetFieldText(r.Bytes(), W_PrfiRecord::kFormel, text);
            // A decoy: code that reads this field instead of the formula field would return this
            // text and fail the comparison.
            WPrfiSetFieldText(r.Bytes(), W_PrfiRecord::kAusgabeText, "not the display text");
            // A failed ASSERT leaves only this helper. The calling test runs on with the failure
            // recorded, and the file is then not written.
            ASSERT_TRUE(writer.AddRecord(r.Bytes()));
        }
        Write(writer, fileKey);
    }
    // A roller-shutter table (300-byte records, key of 30 characters, text right after the key).
    void WriteRolladenTable(const W_LStringW& fileKey, const W_LStringW& key, const W_LStringW& text) {
        // Here the key takes 60 bytes, 30 characters of two bytes, so a lookup made for one kind
        // of table does not fit the other.
        W_BtrieveFileWriter writer(W_RolladenSystemGrundpreisRecord::kSize, {{0, 60}});
        W_RolladenSystemGrundpreisRecord r;
        WPrfiSetFieldText(r.Bytes(), W_RolladenSystemGrundpreisRecord::kSchluessel, Padded(key, 30));
        WPrfiSetFieldText(r.Bytes(), W_RolladenSystemGrundpreisRecord::kFormel, text);
        ASSERT_TRUE(writer.AddRecord(r.Bytes()));
        Write(writer, fileKey);
    }
    void Write(W_BtrieveFileWriter& writer, const W_LStringW& fileKey) {
        W_Error error;
        // The name must match what GetPreisfindungsVWFileName builds from the same key, or the
        // lookup finds no file.
        W_FileName file(hxtest::Environment::Text(env.MandantDir() / "STD") + "/HAND" + fileKey + ".dat_u");
        ASSERT_TRUE(writer.Write(file, error)) << error.ToText().ToUtf8();
    }

    // The application database listing the given tables (and views), named in the system settings.
    void MakeDatabase(const std::vector<std::string>& tables, const std::vector<std::string>& views = {}) {
        W_FileName file(hxtest::Environment::Text(env.Root() / "app.db"));
        W_Error error;
        auto db = W_SQLDatabase::Open(file, true, error);
        ASSERT_TRUE(db) << error.ToText().ToUtf8();
        // The double quotes are needed because the names contain a dot, which SQL would otherwise
        // read as the mark between schema and table.
        for (const std::string& t : tables)
            ASSERT_TRUE(db->Execute(W_LStringW("CREATE TABLE \"" + t + "\"(x)"), error)) << t;
        for (const std::string& v : views)
            ASSERT_TRUE(db->Execute(W_LStringW("CREATE VIEW \"" + v + "\" AS SELECT 1"), error)) << v;
        WGetSettings().SystemSettings().SetSetting(W_SystemSettingRole::Database, file.GetFileName());
    }

    // files and texts belong together by index: texts[i] is the display text of the table
    // files[i].
    struct Result {
        bool ok;
        W_String_Array files;
        W_String_Array texts;
    };
    Result Find(const char* material, const char* entryType = "") {
        W_LStringW m = material;
        Result r;
        // The lists start with stale entries and unequal lengths, so a call that appends, or that
        // leaves one of them alone, is noticed in each test using Find.
        r.files = {"stale"};
        r.texts = {"stale", "stale"};
        r.ok = Settings().GetPreisfindungsDateien(m, entryType, r.files, r.texts);
        return r;
    }

    void StandardTables() {
        // H002 is created before H001, yet the tests expect H001 first, so the result follows the
        // names and not the order of creation. H000 is a view and must not show up at all.
        MakeDatabase({"BTR_HANDH002.DAT_U", "BTR_HANDH001.DAT_U", "BTR_HANDA001.DAT_U", "BTR_HANDK001.DAT_U",
                      "BTR_HANDP001.DAT_U", "BTR_HANDR001.DAT_U"},
                     {"BTR_HANDH000.DAT_U"});
        // The text comes from the record whose key equals the key of the table, not from the row
        // H001-A, and loses its outer blanks.
        WritePrfiTable("H001", {{"H001-A", "row"}, {"H001", "  Holz Tabelle 1  "}});
        WritePrfiTable("H002", {{"H002-A", "no table text"}});
        WritePrfiTable("A001", {{"A001", "Alu 1"}});
        WritePrfiTable("P001", {{"P001", "Alu plus"}});
        WriteRolladenTable("R001", "R001", "Rollladen");
        // K001 is listed but has no file.
    }
};

TEST_F(PriceTablesTest, MaterialsChooseTheirTablesWithTheirTexts) {
    StandardTables();
    struct Case {
        const char* material;
        W_String_Array files;
        W_String_Array texts;
    };
    // Case and outer blanks of the material do not matter. holzalu takes the H tables and then the
    // A table. H002 has no record of its own key and K001 has no file; both keep their place with
    // an empty text, so the indexes still match.
    for (const Case& c : std::vector<Case>{
             {"Holz ", {"H001", "H002"}, {"Holz Tabelle 1", ""}},
             {"  holzalu", {"H001", "H002", "A001"}, {"Holz Tabelle 1", "", "Alu 1"}},
             {"KUNSTSTOFF", {"K001"}, {""}},
             {"alu", {"A001"}, {"Alu 1"}},
             {"AluPlus", {"P001"}, {"Alu plus"}},
         }) {
        Result r = Find(c.material);
        EXPECT_TRUE(r.ok) << c.material;
        EXPECT_EQ(r.files, c.files) << c.material;
        EXPECT_EQ(r.texts, c.texts) << c.material;
    }
}

TEST_F(PriceTablesTest, TheMaterialIsTrimmedInPlace) {
    StandardTables();
    // The argument is changed by the call: the blank in front and the tab behind are both removed.
    W_LStringW material = " Holz\t";
    W_String_Array files, texts;
    ASSERT_TRUE(Settings().GetPreisfindungsDateien(material, "", files, texts));
    EXPECT_EQ(material, W_LStringW("Holz"));
    EXPECT_EQ(files.size(), 2u);
}

TEST_F(PriceTablesTest, TheStarMaterialFollowsTheEntryType) {
    StandardTables();
    // For these two entry types the name in the list is a resource text and not a table key, so
    // they need no table in the database.
    WGetResource().SetText("HXCTRL_PRFI_PREISFINDUNG_JALOUSIE", "Jalousie-Preise");
    WGetResource().SetText("HXCTRL_PRFI_PREISFINDUNG_FLIEGENGITTER", "Fliegengitter-Preise");
    struct Case {
        const char* entryType;
        W_String_Array files;
        W_String_Array texts;
    };
    // rolladen leads to the R tables, whatever the case of the entry type. A type without tables,
    // or none at all, is a success with empty lists, whereas an unknown material fails.
    for (const Case& c : std::vector<Case>{
             {"hxentrytyp_rolladen", {"R001"}, {"Rollladen"}},
             {"HXENTRYTYP_JALOUSIE", {"Jalousie-Preise"}, {""}},
             {"hxentrytyp_fliegengitter", {"Fliegengitter-Preise"}, {""}},
             {"hxentrytyp_fenster", {}, {}},
             {"", {}, {}},
         }) {
        Result r = Find("*", c.entryType);
        EXPECT_TRUE(r.ok) << c.entryType;
        EXPECT_EQ(r.files, c.files) << c.entryType;
        EXPECT_EQ(r.texts, c.texts) << c.entryType;
    }
}

// A table without a file has no text; one whose file is there but cannot be read keeps its place in the
// list with no text, and the failure is reported.
TEST_F(PriceTablesTest, ATableWhoseFileCannotBeReadIsReported) {
    StandardTables();
    const unsigned ops[] = {W_FileFaults::kOpen, W_FileFaults::kRead};
    for (unsigned op : ops) {
        SCOPED_TRACE(op);
        env.Handler().Clear();
        // The first operation of the chosen kind fails. It hits H001, which loses its text; H002
        // has none in any case. That is why exactly one error is expected and both texts are
        // empty.
        W_FileFaults::FailAt(1, EIO, op);
        Result r = Find("holz");
        // Disarmed before the checks, so that no fault stays active for later file access.
        W_FileFaults::Disarm();
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.files, (W_String_Array{"H001", "H002"}));
        EXPECT_EQ(r.texts, (W_String_Array{"", ""}));
        ASSERT_EQ(env.Handler().Errors().size(), 1u);
        EXPECT_TRUE(env.Handler().Contains("W_V6Settings::GetPreisfindungsVwText - table cannot be read"));
    }
    // The last round left its error in the handler. It has to go, since the next lookup must show
    // that a missing file is not reported.
    env.Handler().Clear();
    EXPECT_EQ(Find("kunststoff").texts, (W_String_Array{""}));  // K001 has no file
    EXPECT_FALSE(env.Handler().HasErrors());
}

TEST_F(PriceTablesTest, AnUnknownMaterialFailsAndNoDatabaseFindsNothing) {
    StandardTables();
    Result unknown = Find("stahl");
    // The call fails, yet the stale entries are gone: the lists are cleared on this way out too.
    EXPECT_FALSE(unknown.ok);
    EXPECT_TRUE(unknown.files.empty());
    EXPECT_TRUE(unknown.texts.empty());

    // An empty database setting means that there is nothing to list. That is a success with empty
    // lists, not a failure.
    WGetSettings().SystemSettings().SetSetting(W_SystemSettingRole::Database, W_LStringW());
    Result none = Find("holz");
    EXPECT_TRUE(none.ok);
    EXPECT_TRUE(none.files.empty());
    EXPECT_TRUE(none.texts.empty());
}

TEST_F(PriceTablesTest, NamesWithoutTheExactPrefixAndSuffixOrUnsafeKeysAreSkipped) {
    // Each of these matches the LIKE pattern but is not a table of the letter H.
    MakeDatabase({"BTR_HANDH001.DAT_U", "btr_handh002.dat_u", "BTRXHANDH003.DAT_U", "XBTR_HANDH004.DAT_U",
                  "BTR_HANDH005.DAT_U.bak", "BTR_HANDH006.DAT_UX", "BTR_HANDH/../../x.DAT_U",
                  "BTR_HANDH.DAT_U"});
    WritePrfiTable("H001", {{"H001", "eins"}});
    // In a LIKE pattern an underscore matches any one character, so BTRXHANDH003 gets through and
    // has to be dropped by comparing the prefix exactly.
    Result r = Find("holz");
    EXPECT_TRUE(r.ok);
    // BTR_HANDH.DAT_U has the exact prefix and suffix with nothing between them, which leaves the
    // bare letter as its key. It stays in the list, with an empty text as it has no file. The key
    // containing slashes is left out and reported.
    EXPECT_EQ(r.files, (W_String_Array{"H", "H001"}));
    EXPECT_EQ(r.texts, (W_String_Array{"", "eins"}));
    EXPECT_TRUE(env.Handler().Contains("HXCTRL_ERR_UNSAFE_FILENAME"));
    EXPECT_FALSE(fs::exists(env.Root() / "x.dat_u"));
}

TEST_F(PriceTablesTest, DisplayTextOfOneTable) {
    StandardTables();
    W_LStringW key = "H001";
    W_LStringW text = "old";
    EXPECT_TRUE(Settings().GetPreisfindungsVwText(key, text));
    EXPECT_EQ(text, W_LStringW("Holz Tabelle 1"));

    // A table without the record of its own key: true, empty text.
    key = "H002";
    text = "old";
    EXPECT_TRUE(Settings().GetPreisfindungsVwText(key, text));
    EXPECT_TRUE(text.IsEmpty());

    // A table without a file: false, the text stays.
    key = "K001";
    text = "old";
    // Here, and for the unreadable tables and the unsafe key in the tests below, a false result
    // leaves text untouched. An empty text together with true means that the table was read but
    // has no record of its own key.
    EXPECT_FALSE(Settings().GetPreisfindungsVwText(key, text));
    EXPECT_EQ(text, W_LStringW("old"));
}

TEST_F(PriceTablesTest, KeysAreCutToTheKeyWidthAndRKeysReadRolladenRecords) {
    const W_LStringW longKey = W_LStringW("H") + W_LStringW(54, u'x');  // 55 characters
    ASSERT_EQ(longKey.GetLength(), 55);
    // The file name carries all 55 characters while the record holds the first 50, so the lookup
    // has to cut the key for the record and not for the file.
    WritePrfiTable(longKey, {{longKey.Left(50), "lang"}});
    W_LStringW key = longKey;
    W_LStringW text;
    EXPECT_TRUE(Settings().GetPreisfindungsVwText(key, text));
    EXPECT_EQ(text, W_LStringW("lang"));

    // One letter and 34 more make 35 characters; the record key keeps 30 of them.
    const W_LStringW longR = W_LStringW("R") + W_LStringW(34, u'y');
    WriteRolladenTable(longR, longR.Left(30), "R lang");
    key = longR;
    EXPECT_TRUE(Settings().GetPreisfindungsVwText(key, text));
    EXPECT_EQ(text, W_LStringW("R lang"));

    // A key in lower case starting with r is an R key; its file and record key are as written, and the key
    // comes back in capitals.
    WriteRolladenTable("r001", "r001", "klein");
    // The file is named HANDr001.dat_u, so on a case-sensitive file system the key may be turned
    // to capitals only after the file name has been built.
    key = "r001";
    EXPECT_TRUE(Settings().GetPreisfindungsVwText(key, text));
    EXPECT_EQ(text, W_LStringW("klein"));
    EXPECT_EQ(key, W_LStringW("R001"));
}

TEST_F(PriceTablesTest, AReadThatFailsOtherThanNotFoundIsAFailure) {
    // An R key on a table of general records: its key is not the width the R lookup uses.
    WritePrfiTable("R900", {{"R900", "falsch"}});
    W_LStringW key = "R900";
    W_LStringW text = "old";
    // The R lookup uses a key of 60 bytes and this table was written with one of 100. The read
    // fails for a reason other than a missing record, so the result is false and not an empty
    // text.
    EXPECT_FALSE(Settings().GetPreisfindungsVwText(key, text));
    EXPECT_EQ(text, W_LStringW("old"));
    EXPECT_FALSE(env.Handler().Errors().empty());

    // A file that is not a keyed record file at all.
    env.WriteFile(env.MandantDir() / "STD" / "HANDH900.dat_u", std::string(300, 'z'));
    key = "H900";
    EXPECT_FALSE(Settings().GetPreisfindungsVwText(key, text));
    EXPECT_EQ(text, W_LStringW("old"));

    // In the list such a table gets an empty text at its index.
    MakeDatabase({"BTR_HANDH900.DAT_U"});
    Result r = Find("holz");
    // The unreadable table keeps its entry, so files and texts stay equally long.
    EXPECT_EQ(r.files, W_String_Array{"H900"});
    EXPECT_EQ(r.texts, W_String_Array{""});
}

TEST_F(PriceTablesTest, AnUnsafeKeyIsRefused) {
    W_LStringW key = "../H001";
    W_LStringW text = "old";
    // The caller sees the same result as for a table without a file; the error in the handler
    // tells the two apart.
    EXPECT_FALSE(Settings().GetPreisfindungsVwText(key, text));
    EXPECT_EQ(text, W_LStringW("old"));
    EXPECT_TRUE(env.Handler().Contains("HXCTRL_ERR_UNSAFE_FILENAME"));
}

}  // namespace
