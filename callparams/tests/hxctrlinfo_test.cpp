/*
 * Checks how a call-parameter object merges a stored "HXCtrlInfo" archive and how it writes a
 * change list into a file named after the user. The archive tests load the object from a call item
 * first and then apply a container, so they assert which call values survive and which the archive
 * replaces. InfoArchive builds records by hand, independently of StoreToArchive, so reading and
 * writing are each held against a fixed layout. The change-list tests write real files in the
 * environment's temporary folder.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>

#include "callparams/WWexlaHXHxCtrlErfParameter.h"
#include "testing/ItemBuilder.h"
#include "testing/SettingsFixture.h"
#include "wrl/WFileFaults.h"

using hxtest::ItemBuilder;

namespace {

// A call item that every mode loads, with the type keys the archive interacts with.
ItemBuilder CallItem(const char16_t* modulClass, const char16_t* nr, const char16_t* eKennung = nullptr) {
    // A null argument leaves its key out of the item: without modulclass the loaded entry type is
    // 0, without ekennung the object ends up with "Fenster". Price table 7 is put into the item
    // regardless, so a test can tell the call's value from an archive's 42 or 99.
    ItemBuilder item;
    item.Str("modulsektion", u"KUNSTSTOFF")
        .Blob("grunddaten", W_Archive("g", 1))
        .Str("grunddaten_kurzbez", u"GD");
    if (modulClass) item.Str("modulclass", modulClass);
    if (nr) item.Str("nr", nr);
    if (eKennung) item.Str("ekennung", eKennung);
    item.Int("preistabellenkennung", 7);
    return item;
}

W_WexlaHXHxCtrlErfParameter Loaded(int mode, const ItemBuilder& item) {
    W_WexlaHXHxCtrlErfParameter params;
    W_Error error;
    EXPECT_TRUE(params.Load(mode, item.Get(), error)) << error.ToText().ToUtf8();
    return params;
}

// An "HXCtrlInfo" archive written by hand; version 2 has no E-Kennung.
W_Archive InfoArchive(uint8_t version, int32_t preistab, int32_t entryTyp, const W_LStringW& name,
                      const W_LStringW& eKennung) {
    // The order of these calls is the record layout. Two tests compare the bytes with what
    // StoreToArchive wrote, so a change of order or width has to go together with the code under
    // test.
    W_Archive a;
    a.StoreUByte(version);
    a.StoreInt32(preistab);
    a.StoreInt32(entryTyp);
    a.StoreString(name);
    // Versions above 3 get the string too, so that 4 and 255 carry a full record and are refused
    // for their number, not for data that ends early.
    if (version >= 3) a.StoreString(eKennung);
    return a;
}

W_ArchiveContainer ContainerWith(const W_Archive& info) {
    W_ArchiveContainer c;
    c.AddArchive(u"HXCtrlInfo", new W_Archive(info));
    return c;
}

class HXCtrlInfoTest : public hxtest::PlatformTest {};

}  // namespace

TEST_F(HXCtrlInfoTest, NewObjectRoundTripGivesEmptyTypeInformation) {
    W_WexlaHXHxCtrlErfParameter stored;
    W_ArchiveContainer container;
    EXPECT_TRUE(stored.StoreToArchive(container));
    ASSERT_TRUE(container.HasArchive(u"HXCtrlInfo"));
    ASSERT_TRUE(container.HasArchive(u"Versioninfo"));

    // The stored object was never loaded, so its archive holds price table 0, and that zero
    // replaces the call's 7. "Haustuer" stays because it is not the default E-Kennung.
    W_WexlaHXHxCtrlErfParameter loaded = Loaded(6, CallItem(nullptr, nullptr, u"Haustuer"));
    EXPECT_TRUE(loaded.LoadFromArchive(container));
    EXPECT_EQ(loaded.GetEntryTyp(), 0);
    EXPECT_TRUE(loaded.GetTypKurzbezeichnung().IsEmpty());
    EXPECT_EQ(loaded.GetEKennung(), u"Haustuer");
    EXPECT_EQ(loaded.GetPreistabellenKennung(), 0);
    EXPECT_EQ(loaded.GetTechnikVersionInfo().GetCount(), W_TechnikVersionInfoListe::kSatzVersionCount);
    EXPECT_FALSE(env.Handler().HasErrors());
}

TEST_F(HXCtrlInfoTest, StoresVersionPriceTableEntryTypeNameAndEKennungInOrder) {
    W_WexlaHXHxCtrlErfParameter params = Loaded(3, CallItem(u"hxentrytyp_vorlage_aus_etyp", u"T1", u"Tuer"));
    ASSERT_EQ(params.GetEntryTyp(), 2);
    W_ArchiveContainer container;
    params.StoreToArchive(container);

    W_RefBasis_SC<W_Archive> stored = container.GetArchive(u"HXCtrlInfo");
    ASSERT_FALSE(stored.IsNull());
    EXPECT_EQ(stored->Bytes(), InfoArchive(3, 7, 2, u"T1", u"Tuer").Bytes());
}

struct TypeCase {
    const char* name;
    int mode;
    const char16_t* modulClass;
    const char16_t* nr;
    int32_t entryTyp;
    const char16_t* typKurz;
};

TEST_F(HXCtrlInfoTest, StoredTypeFillsOnlyWhatTheCallLeftOpen) {
    // The second and third rows differ in the mode alone: both take type 4, but 6 also takes the
    // stored name over "CALL" while 22 keeps it. The last two rows differ in the name alone: type
    // 3 stays in both, and "TYPINTERN" gives way where "F100" does not.
    const TypeCase cases[] = {
        {"template keeps its own type", 1, u"hxentrytyp_vorlage", u"CALL", 1, u"CALL"},
        {"no entry type takes the stored one", 6, nullptr, u"CALL", 4, u"STORED"},
        {"web-shop call keeps its name", 22, nullptr, u"CALL", 4, u"CALL"},
        {"default window-type name is replaced", 6, u"hxentrytyp_fenstertyp", u"TYPINTERN", 3, u"STORED"},
        {"named window type keeps its name", 6, u"hxentrytyp_fenstertyp", u"F100", 3, u"F100"},
    };
    const W_Archive info = InfoArchive(3, 42, 4, u"STORED", u"");
    for (const TypeCase& c : cases) {
        SCOPED_TRACE(c.name);
        W_WexlaHXHxCtrlErfParameter params = Loaded(c.mode, CallItem(c.modulClass, c.nr));
        W_ArchiveContainer container = ContainerWith(info);
        EXPECT_TRUE(params.LoadFromArchive(container));
        EXPECT_EQ(params.GetEntryTyp(), c.entryTyp);
        EXPECT_EQ(params.GetTypKurzbezeichnung(), c.typKurz);
        EXPECT_EQ(params.GetPreistabellenKennung(), 42);  // always the archive's
    }
}

struct EKennungCase {
    uint8_t version;
    const char16_t* own;
    const char16_t* stored;
    const char16_t* expected;
};

TEST_F(HXCtrlInfoTest, StoredEKennungReplacesOnlyTheDefault) {
    // The call's E-Kennung counts as the default when the whole word matches in either case:
    // "FENSTER" is replaced, "Fensterbank" is not. An empty stored value replaces nothing, and in
    // the version 2 row InfoArchive leaves "Tuer" out.
    const EKennungCase cases[] = {
        {3, u"Fenster", u"Tuer", u"Tuer"},      {3, u"FENSTER", u"Tuer", u"Tuer"},
        {3, u"Fenster", u"", u"Fenster"},       {3, u"Fensterbank", u"Tuer", u"Fensterbank"},
        {3, u"Haustuer", u"Tuer", u"Haustuer"}, {2, u"Fenster", u"Tuer", u"Fenster"},
    };
    for (const EKennungCase& c : cases) {
        SCOPED_TRACE(testing::Message() << W_LStringW(c.own).ToUtf8() << " v" << int(c.version));
        W_WexlaHXHxCtrlErfParameter params = Loaded(6, CallItem(nullptr, u"N", c.own));
        W_ArchiveContainer container = ContainerWith(InfoArchive(c.version, 1, 1, u"X", c.stored));
        params.LoadFromArchive(container);
        EXPECT_EQ(params.GetEKennung(), c.expected);
    }
}

TEST_F(HXCtrlInfoTest, NoArchiveChangesNothing) {
    W_WexlaHXHxCtrlErfParameter params = Loaded(6, CallItem(nullptr, u"N"));
    W_ArchiveContainer container;
    EXPECT_TRUE(params.LoadFromArchive(container));
    EXPECT_EQ(params.GetPreistabellenKennung(), 7);
    EXPECT_EQ(params.GetTypKurzbezeichnung(), u"N");
    EXPECT_FALSE(env.Handler().HasErrors());
}

TEST_F(HXCtrlInfoTest, VersionOutOfRangeIsReportedAndTakesNothing) {
    // Versions 2 and 3 are readable; these values lie directly beside them and at both ends of the
    // byte.
    for (uint8_t version : {uint8_t(0), uint8_t(1), uint8_t(4), uint8_t(255)}) {
        SCOPED_TRACE(int(version));
        // Without clearing, the error reported for version 0 would satisfy the check in the
        // following rounds.
        env.Handler().Clear();
        W_WexlaHXHxCtrlErfParameter params = Loaded(6, CallItem(nullptr, u"N"));
        W_ArchiveContainer container = ContainerWith(InfoArchive(version, 99, 4, u"STORED", u"Tuer"));
        EXPECT_TRUE(params.LoadFromArchive(container));
        EXPECT_TRUE(env.Handler().HasErrors());
        EXPECT_EQ(params.GetPreistabellenKennung(), 7);
        EXPECT_EQ(params.GetEntryTyp(), 0);
        EXPECT_EQ(params.GetTypKurzbezeichnung(), u"N");
        EXPECT_EQ(params.GetEKennung(), u"Fenster");
    }
}

TEST_F(HXCtrlInfoTest, TruncatedArchiveIsReportedAndTakesNothing) {
    const W_Archive whole = InfoArchive(3, 99, 4, u"STORED", u"Tuer");
    // Every cut inside the data: the version byte alone, inside each integer and inside each string.
    for (size_t cut = 1; cut < whole.Bufsize(); ++cut) {
        SCOPED_TRACE(cut);
        env.Handler().Clear();
        // Cut 0 has a test of its own below, and the full size is excluded because that record
        // would be valid.
        W_Archive damaged(whole.pBuffer(), cut);
        W_WexlaHXHxCtrlErfParameter params = Loaded(6, CallItem(nullptr, u"N"));
        W_ArchiveContainer container = ContainerWith(damaged);
        EXPECT_TRUE(params.LoadFromArchive(container));
        EXPECT_TRUE(env.Handler().HasErrors());
        // With a cut in the last string, price table, type and name could already be read. They
        // must still keep the call's values, so the object may change only after the record was
        // read to its end.
        EXPECT_EQ(params.GetPreistabellenKennung(), 7);
        EXPECT_EQ(params.GetEntryTyp(), 0);
        EXPECT_EQ(params.GetTypKurzbezeichnung(), u"N");
        EXPECT_EQ(params.GetEKennung(), u"Fenster");
        // The record versions are read all the same.
        EXPECT_EQ(params.GetTechnikVersionInfo().GetCount(), W_TechnikVersionInfoListe::kSatzVersionCount);
    }
}

TEST_F(HXCtrlInfoTest, EmptyArchiveIsReportedAndTakesNothing) {
    W_WexlaHXHxCtrlErfParameter params = Loaded(6, CallItem(nullptr, u"N"));
    // The archive is present but lacks even a version byte. That is reported as damage, unlike a
    // container without the archive, which passes silently.
    W_ArchiveContainer container = ContainerWith(W_Archive());
    EXPECT_TRUE(params.LoadFromArchive(container));
    EXPECT_TRUE(env.Handler().HasErrors());
    EXPECT_EQ(params.GetPreistabellenKennung(), 7);
}

TEST_F(HXCtrlInfoTest, StoreReplacesAnEarlierHXCtrlInfo) {
    // The old record differs in price table, name and E-Kennung. The "Fenster" expected below is
    // the default, which is written out although the call gave none.
    W_ArchiveContainer container = ContainerWith(InfoArchive(3, 1, 1, u"OLD", u"Tuer"));
    W_WexlaHXHxCtrlErfParameter params = Loaded(1, CallItem(u"hxentrytyp_vorlage", u"NEW"));
    params.StoreToArchive(container);
    EXPECT_EQ(container.GetArchive(u"HXCtrlInfo")->Bytes(), InfoArchive(3, 7, 1, u"NEW", u"Fenster").Bytes());
}

class GDChangeListTest : public hxtest::SettingsTest {
  protected:
    std::filesystem::path KgiFile(const char* user = "tester") const {
        return env.TempDir() / (std::string(user) + ".KGI");
    }
    // What the temporary folder holds.
    std::set<std::string> Names() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(env.TempDir()))
            names.insert(entry.path().filename().string());
        return names;
    }
};

TEST_F(GDChangeListTest, WritesTheArchiveBytesIntoTheUsersFile) {
    W_WexlaHXHxCtrlErfParameter params;
    // The zero byte inside needs the explicit length 7; a writer treating the data as text would
    // stop after "abc".
    W_Archive changes("abc\0def", 7);
    ASSERT_TRUE(params.SetGDChangeList(&changes));
    EXPECT_EQ(hxtest::Environment::ReadFile(KgiFile()), std::string("abc\0def", 7));

    // A second, shorter list replaces the first whole.
    W_Archive shorter("xy", 2);
    // Overwriting in place without shortening the file would leave five old bytes behind "xy".
    ASSERT_TRUE(params.SetGDChangeList(&shorter));
    EXPECT_EQ(hxtest::Environment::ReadFile(KgiFile()), "xy");
}

TEST_F(GDChangeListTest, EmptyArchiveWritesAnEmptyFile) {
    W_WexlaHXHxCtrlErfParameter params;
    W_Archive empty;
    // An empty list still creates the file and gives true, whereas a null pointer gives false and
    // no file.
    ASSERT_TRUE(params.SetGDChangeList(&empty));
    ASSERT_TRUE(std::filesystem::exists(KgiFile()));
    EXPECT_EQ(std::filesystem::file_size(KgiFile()), empty.Bufsize());
}

TEST_F(GDChangeListTest, NoArchiveWritesNothing) {
    W_WexlaHXHxCtrlErfParameter params;
    EXPECT_FALSE(params.SetGDChangeList(nullptr));
    EXPECT_FALSE(std::filesystem::exists(KgiFile()));
}

TEST_F(GDChangeListTest, UnsafeUserShortNameIsRefused) {
    W_WexlaHXHxCtrlErfParameter params;
    W_Archive changes("abc", 3);
    // The short name becomes part of a path, so separators, ".." and an empty name are refused and
    // reported.
    for (const char* user : {"../escape", "a/b", "..", ""}) {
        SCOPED_TRACE(user);
        env.Handler().Clear();
        WGetSettings().User().Set(W_ID(1), user);
        EXPECT_FALSE(params.SetGDChangeList(&changes));
        EXPECT_TRUE(env.Handler().Contains(u"HXCTRL_ERR_UNSAFE_FILENAME"));
    }
    EXPECT_FALSE(std::filesystem::exists(env.TempDir().parent_path() / "escape.KGI"));
}

// The capture module may still read the list written before: a write that fails on the way leaves it whole
// and nothing else beside it, and answers false without a report.
TEST_F(GDChangeListTest, AFailedWriteLeavesTheFormerListWhole) {
    // One row for each step of replacing the file. Whichever step fails, the 11 bytes of the
    // former list must still be readable.
    const struct {
        const char* name;
        unsigned op;
    } cases[] = {
        {"open", W_FileFaults::kOpen},
        {"write", W_FileFaults::kWrite},
        {"sync", W_FileFaults::kSync},
        {"rename", W_FileFaults::kRename},
    };
    W_WexlaHXHxCtrlErfParameter params;
    W_Archive former("former list", 11);
    ASSERT_TRUE(params.SetGDChangeList(&former));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        W_Archive changes("the new, longer list", 20);
        const std::set<std::string> before = Names();
        W_FileFaults::FailAt(1, EIO, c.op);
        EXPECT_FALSE(params.SetGDChangeList(&changes));
        // Read before Disarm, which takes the armed failure away. It shows that the step was
        // reached and the false did not come from another cause.
        const bool reached = !W_FileFaults::Pending();
        W_FileFaults::Disarm();
        EXPECT_TRUE(reached);
        EXPECT_EQ(hxtest::Environment::ReadFile(KgiFile()), "former list");
        EXPECT_EQ(Names(), before) << "something was left beside the list";
        EXPECT_FALSE(env.Handler().HasErrors());
    }
}

TEST_F(GDChangeListTest, UnwritableFolderGivesFalseWithoutReport) {
    W_WexlaHXHxCtrlErfParameter params;
    // A folder that is gone gives a silent false, like the failed steps above; a refused user name
    // is reported.
    std::filesystem::remove_all(env.TempDir());
    W_Archive changes("abc", 3);
    EXPECT_FALSE(params.SetGDChangeList(&changes));
    EXPECT_FALSE(env.Handler().HasErrors());
}
