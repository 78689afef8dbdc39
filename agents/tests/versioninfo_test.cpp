/*
 * Pins down how W_TechnikVersionInfoListe keeps named record versions: its 23 defaults, lookup by
 * folded name, the stored bytes, and the static calls that work straight on a container. A list
 * starts empty and unloaded; the first set, store or load fills it. The stored form travels as the
 * archive "Versioninfo" inside a W_ArchiveContainer, and the tests build that archive by hand
 * whenever they need a form the list would not write itself. Several tests run the same input down
 * two roads, a plain one and the one under test, and compare values, bytes and reports. Failures
 * are seen through the handler in env, which is cleared before reports are counted.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "agents/WTechnikVersionInfo.h"
#include "testing/SettingsFixture.h"

namespace {

// Adds nothing of its own; env and its error handler come from the base fixture.
class VersionInfoTest : public hxtest::PlatformTest {};

// A list whose protected load state and entries the tests may look at.
class ProbeList : public W_TechnikVersionInfoListe {
  public:
    using W_TechnikVersionInfoListe::IsLoaded;
};

// Writes the stored form by hand: a format byte, a 32-bit count, then a name and a 32-bit version
// for each entry. Nothing is checked here, so callers can ask for other formats, repeated names or
// an empty list.
W_Archive VersionArchive(uint8_t format, std::initializer_list<std::pair<const char16_t*, int32_t>> entries) {
    W_Archive archive;
    archive.StoreUInt8(format);
    archive.StoreInt32(static_cast<int32_t>(entries.size()));
    for (const auto& [name, version] : entries) {
        archive.StoreString(W_LStringW(name));
        archive.StoreInt32(version);
    }
    return archive;
}

// The container gets a copy of its own, so a caller may go on changing or reusing the archive it
// passed in.
W_ArchiveContainer ContainerWith(const W_Archive& archive) {
    W_ArchiveContainer container;
    container.AddArchive(u"Versioninfo", new W_Archive(archive));
    return container;
}

}  // namespace

// Queries alone must not create the defaults: an untouched list answers 0 for a known key and
// still counts no entries.
TEST_F(VersionInfoTest, NewListIsEmptyAndNotUnicode) {
    ProbeList list;
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_FALSE(list.IsLoaded());
    EXPECT_EQ(list.GetSatzVersion(u"kd_satz_version"), 0);
    EXPECT_FALSE(list.IsUnicodeBeleg());
    EXPECT_EQ(list.ClassName(), W_LStringW(u"W_TechnikVersionInfoListe"));
    EXPECT_EQ(list.LowerClassName(), W_LStringW(u"w_technikversioninfoliste"));
}

// The first set on an empty list makes all 23 defaults and then changes the one named. The Unicode
// answer turns at pa_satz_version 10, so 10 and 9 stand on either side of the limit.
TEST_F(VersionInfoTest, SetSatzVersionCreatesTheDefaultsAndDecidesUnicode) {
    struct Case {
        int version;
        bool unicode;
        int stored;
    };
    // A negative version is stored as 0: -5 goes in, 0 is read back.
    for (const Case& c : {Case{10, true, 10}, Case{9, false, 9}, Case{-5, false, 0}}) {
        SCOPED_TRACE(c.version);
        ProbeList list;
        list.SetSatzVersion(u"PA_SATZ_VERSION", c.version);
        EXPECT_TRUE(list.IsLoaded());
        ASSERT_EQ(list.GetCount(), 23);
        EXPECT_EQ(list.GetSatzVersion(u"pa_satz_version"), c.stored);
        EXPECT_EQ(list.IsUnicodeBeleg(), c.unicode);
        // Set by its name in capitals, the entry at index 8 is found by folding and only its
        // version changes.
        EXPECT_EQ(list.GetAt(8)->GetName(), W_LStringW(u"pa_satz_version"));  // the default keeps its name
    }
}

// A name outside the defaults goes behind them, so the first one lands at index 23 and makes the
// count 24. It keeps the spelling it was given, while lookup still ignores case.
TEST_F(VersionInfoTest, UnknownNamesAreAppendedWithTheirCase) {
    W_TechnikVersionInfoListe list;
    list.SetSatzVersion(u"kd_satz_version", 1);
    list.SetSatzVersion(u"Neu_Satz_Version", 3);
    ASSERT_EQ(list.GetCount(), 24);
    EXPECT_EQ(list.GetAt(23)->GetName(), W_LStringW(u"Neu_Satz_Version"));
    EXPECT_EQ(list.GetSatzVersion(u"NEU_SATZ_VERSION"), 3);
}

// Names are found by full case folding whatever their first letter: the Kelvin sign folds to k, the long s
// to s, and a name beginning beyond ASCII folds onto one that begins within it.
TEST_F(VersionInfoTest, NamesAreFoundByFullFoldingFromTheirFirstLetter) {
    W_TechnikVersionInfoListe list;
    list.SetSatzVersion(u"kd_satz_version", 4);
    // The name begins with a letter beyond ASCII, so a lookup that sorted names by an unfolded
    // first letter would miss the small form asked for below.
    list.SetSatzVersion(u"\u00C4nderung_satz_version", 6);
    EXPECT_EQ(list.GetSatzVersion(u"\u212AD_SATZ_VERSION"), 4);
    EXPECT_EQ(list.GetSatzVersion(u"\u212Ad_\u017Fatz_version"), 4);
    EXPECT_EQ(list.GetSatzVersion(u"\u00E4NDERUNG_SATZ_VERSION"), 6);
    EXPECT_EQ(list.GetSatzVersion(u"Kf_Satz_Version"), 0);
    // Folds to kf_satz_version, so the default is updated and nothing is appended. The count stays
    // at 24: the 23 defaults and the one name added above.
    list.SetSatzVersion(u"\u212AF_SATZ_VERSION", 2);
    EXPECT_EQ(list.GetCount(), 24);
    EXPECT_EQ(list.GetSatzVersion(u"kf_satz_version"), 2);
}

// Storing an untouched list is enough to make the defaults: afterwards it counts as loaded, and
// the container holds all 23 keys with version 0.
TEST_F(VersionInfoTest, StoreWritesFormatAndDefaultsThatLoadBackInOrder) {
    ProbeList list;
    W_ArchiveContainer container;
    ASSERT_TRUE(list.StoreToContainer(container));
    EXPECT_TRUE(list.IsLoaded());
    W_RefBasis_SC<W_Archive> archive = container.GetArchive(u"Versioninfo");
    ASSERT_FALSE(archive.IsNull());
    // The first stored byte is the format number; a load that meets 2 or 3 there fails.
    EXPECT_EQ(archive->Bytes().at(0), 1);

    ProbeList loaded;
    ASSERT_TRUE(loaded.LoadFromContainer(container));
    EXPECT_TRUE(loaded.IsLoaded());
    ASSERT_EQ(loaded.GetCount(), 23);
    for (int i = 0; i < 23; ++i) {
        // Ties the stored order to the key table: entry i must carry key i, from kd_satz_version
        // at 0 to ze_satz_version at 22.
        EXPECT_EQ(loaded.GetAt(i)->GetName(), W_TechnikVersionInfoListe::SatzVersionKey(i));
        EXPECT_EQ(loaded.GetAt(i)->GetVersion(), 0);
    }
    EXPECT_EQ(W_TechnikVersionInfoListe::SatzVersionKey(22), W_LStringW(u"ze_satz_version"));
}

// The stored form is what documents written earlier hold: read it byte by byte, not through the list.
TEST_F(VersionInfoTest, StoredDefaultsHaveTheFixedNamesOrderAndLayout) {
    // Written out here on purpose, not taken from SatzVersionKey: a key renamed or moved in the
    // table would otherwise change the stored form and the expectation together, and the test
    // would still pass.
    const char16_t* const kNames[] = {
        u"kd_satz_version", u"kf_satz_version", u"kx_satz_version", u"ks_satz_version", u"kv_satz_version",
        u"kt_satz_version", u"kb_satz_version", u"pl_satz_version", u"pa_satz_version", u"pr_satz_version",
        u"ph_satz_version", u"pk_satz_version", u"pb_satz_version", u"rb_satz_version", u"jb_satz_version",
        u"gb_satz_version", u"fm_satz_version", u"dt_satz_version", u"kj_satz_version", u"kw_satz_version",
        u"kh_satz_version", u"cb_satz_version", u"ze_satz_version"};
    W_TechnikVersionInfoListe list;
    W_ArchiveContainer container;
    ASSERT_TRUE(list.StoreToContainer(container));
    W_RefBasis_SC<W_Archive> archive = container.GetArchive(u"Versioninfo");
    ASSERT_FALSE(archive.IsNull());
    // Reading starts from the archive's current position, so it is put back to the beginning
    // before the fields are taken one by one.
    archive->Reset();
    uint8_t format = 0;
    int32_t count = 0;
    ASSERT_TRUE(archive->LoadUInt8(format));
    EXPECT_EQ(format, 1);
    ASSERT_TRUE(archive->LoadInt32(count));
    ASSERT_EQ(count, 23);
    for (int i = 0; i < 23; ++i) {
        W_LStringW name;
        // Starts at -1 so that the expected 0 must come from the archive and not from the
        // variable's first value.
        int32_t version = -1;
        ASSERT_TRUE(archive->LoadString(name));
        ASSERT_TRUE(archive->LoadInt32(version));
        EXPECT_EQ(name, W_LStringW(kNames[i]));
        EXPECT_EQ(version, 0);
        // An element's size is its name's archive size and 4 for the version.
        EXPECT_EQ(list.GetAt(i)->ArchiveSize(), 4 + 2 * static_cast<size_t>(name.GetLength()) + 4);
    }
    // Nothing may follow the last entry. With 15 letters, a name such as kd_satz_version makes an
    // entry of 4 + 30 + 4 = 38 bytes.
    EXPECT_EQ(archive->Remaining(), 0u);
}

// Sends a changed default and an added name through both the container and its packed form. The
// sharp s folds to two letters, so the stored name answers to a spelling in capitals that is one
// letter longer.
TEST_F(VersionInfoTest, StoredVersionsAndUnicodeNamesRoundTrip) {
    W_TechnikVersionInfoListe list;
    list.SetSatzVersion(u"pa_satz_version", 12);
    list.SetSatzVersion(u"größe_satz_version", 4);
    W_ArchiveContainer container;
    ASSERT_TRUE(list.StoreToContainer(container));

    // Through the packed form of the container too.
    W_Archive packed;
    // Packs the whole container into one archive; the load below takes the overload for an archive
    // handle, which has to unpack it before looking for "Versioninfo".
    container.StoreToArchive(packed);
    W_TechnikVersionInfoListe loaded;
    ASSERT_TRUE(loaded.LoadFromContainer(W_RefBasis_SC<W_Archive>(new W_Archive(packed))));
    EXPECT_EQ(loaded.GetCount(), 24);
    EXPECT_EQ(loaded.GetSatzVersion(u"GRÖSSE_SATZ_VERSION"), 4);
    EXPECT_TRUE(loaded.IsUnicodeBeleg());
}

// A container with no "Versioninfo" is a success, not an error. An unloaded list then gets the
// defaults, and a loaded one is left alone.
TEST_F(VersionInfoTest, ContainerWithoutVersioninfoGivesDefaults) {
    ProbeList list;
    W_ArchiveContainer empty;
    EXPECT_TRUE(list.LoadFromContainer(empty));
    EXPECT_EQ(list.GetCount(), 23);
    EXPECT_FALSE(list.IsUnicodeBeleg());

    // A loaded list keeps its versions.
    list.SetSatzVersion(u"kd_satz_version", 6);
    EXPECT_TRUE(list.LoadFromContainer(empty));
    EXPECT_EQ(list.GetSatzVersion(u"kd_satz_version"), 6);
    EXPECT_EQ(list.GetCount(), 23);
}

// A null handle and an archive without bytes both fail. Unlike a container that merely lacks
// "Versioninfo", they do not bring in the defaults, so the list stays unloaded and empty.
TEST_F(VersionInfoTest, EmptyHandlesAndArchivesLoadNothing) {
    ProbeList list;
    EXPECT_FALSE(list.LoadFromContainer(W_RefBasis_SC<W_Archive>()));
    EXPECT_FALSE(list.LoadFromContainer(W_RefBasis_SC<W_Archive>(new W_Archive())));
    EXPECT_FALSE(list.IsLoaded());
    EXPECT_EQ(list.GetCount(), 0);
}

// What was stored becomes the whole list: one entry in, one entry left. Keys absent from the
// archive are not filled up with defaults, so kd_satz_version answers 0 and not its earlier 2.
TEST_F(VersionInfoTest, LoadReplacesTheEntriesInsteadOfAppending) {
    W_TechnikVersionInfoListe list;
    list.SetSatzVersion(u"kd_satz_version", 2);  // 23 entries
    W_ArchiveContainer container = ContainerWith(VersionArchive(1, {{u"pa_satz_version", 11}}));
    ASSERT_TRUE(list.LoadFromContainer(container));
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetSatzVersion(u"pa_satz_version"), 11);
    EXPECT_EQ(list.GetSatzVersion(u"kd_satz_version"), 0);
}

// A load that fails must change nothing, even if entries before the damage could be read. Each
// damaged form also has to give exactly one report.
TEST_F(VersionInfoTest, DamagedArchivesAreReportedAndLeaveTheListAsItWas) {
    W_Archive truncated = VersionArchive(1, {{u"kd_satz_version", 3}, {u"pa_satz_version", 11}});
    // Cuts into the version of the second entry, so the first entry is still whole. It carries 3
    // for kd_satz_version, which must not replace the 7 already in the list.
    truncated.SetSize(truncated.Bufsize() - 2);
    W_Archive hugeCount;
    hugeCount.StoreUInt8(1);
    // Claims over two thousand million entries with no byte behind the count, so the count cannot
    // be taken as a size to prepare for.
    hugeCount.StoreInt32(0x7fffffff);
    W_Archive hugeString;
    hugeString.StoreUInt8(1);
    hugeString.StoreInt32(1);
    hugeString.StoreInt32(0x40000000);  // a name longer than the archive
    W_Archive negative;
    negative.StoreUInt8(1);
    negative.StoreInt32(-1);
    W_Archive onlyFormat;
    onlyFormat.StoreUInt8(1);
    W_Archive wrongFormat = VersionArchive(2, {{u"pa_satz_version", 11}});
    W_Archive empty;

    for (const W_Archive* archive :
         {&truncated, &hugeCount, &hugeString, &negative, &onlyFormat, &wrongFormat, &empty}) {
        // Cleared in each round so that the count of one error belongs to this archive alone.
        env.Handler().Clear();
        ProbeList list;
        list.SetSatzVersion(u"kd_satz_version", 7);
        W_ArchiveContainer container = ContainerWith(*archive);
        EXPECT_FALSE(list.LoadFromContainer(container));
        EXPECT_EQ(list.GetCount(), 23);
        EXPECT_EQ(list.GetSatzVersion(u"kd_satz_version"), 7);
        EXPECT_EQ(env.Handler().Errors().size(), 1u);
    }
    // The handler now holds just the reports of the last round, the one with the empty archive.
    EXPECT_TRUE(env.Handler().Contains(u"WRL_ERR_ARCHIVE_VERSION") ||
                env.Handler().Contains(u"Versioninfo of Technicdata is not available"));
}

// On an unloaded list a refused format must not leave the defaults behind either: the list remains
// unloaded, and the report names the version error.
TEST_F(VersionInfoTest, WrongFormatIsAVersionError) {
    ProbeList list;
    W_ArchiveContainer container = ContainerWith(VersionArchive(2, {{u"pa_satz_version", 11}}));
    EXPECT_FALSE(list.LoadFromContainer(container));
    EXPECT_FALSE(list.IsLoaded());
    EXPECT_TRUE(env.Handler().Contains(u"WRL_ERR_ARCHIVE_VERSION"));
}

// This lookup takes a container and loads from it only while the list is unloaded. After that the
// container is ignored: the second one says 9, but the answer stays 5.
TEST_F(VersionInfoTest, GetSatzVersionFromContainerLoadsOnFirstUse) {
    ProbeList list;
    W_ArchiveContainer container = ContainerWith(VersionArchive(1, {{u"kv_satz_version", 5}}));
    EXPECT_EQ(list.GetSatzVersion(container, u"kv_satz_version"), 5);
    EXPECT_TRUE(list.IsLoaded());
    W_ArchiveContainer other = ContainerWith(VersionArchive(1, {{u"kv_satz_version", 9}}));
    EXPECT_EQ(list.GetSatzVersion(other, u"kv_satz_version"), 5);  // already loaded

    ProbeList broken;
    W_ArchiveContainer bad = ContainerWith(VersionArchive(3, {}));
    // A failed load is not passed on by the lookup; the caller gets 0, the same as for a missing
    // name.
    EXPECT_EQ(broken.GetSatzVersion(bad, u"kv_satz_version"), 0);
}

// Copy construction and assignment each take the entries by value. Setting 8 in the source leaves
// the 4 in the copy made before it.
TEST_F(VersionInfoTest, CopiesAreIndependent) {
    ProbeList list;
    list.SetSatzVersion(u"kd_satz_version", 4);
    W_TechnikVersionInfoListe copy(list);
    list.SetSatzVersion(u"kd_satz_version", 8);
    EXPECT_EQ(copy.GetSatzVersion(u"kd_satz_version"), 4);
    EXPECT_EQ(copy.GetCount(), 23);
    W_TechnikVersionInfoListe assigned;
    assigned = list;
    EXPECT_EQ(assigned.GetSatzVersion(u"kd_satz_version"), 8);
    // Only kd_satz_version was raised; pa_satz_version is still at its default 0, which is below
    // 10.
    EXPECT_TRUE(assigned.IsUnicodeBeleg() == false);
}

// Raising a stored version answers what a list loaded from the container, given the version and stored back,
// leaves in the container: the same bytes in the same place, whatever the stored form.
TEST_F(VersionInfoTest, RaisingAStoredVersionLeavesWhatTheListRoadLeaves) {
    const W_LStringW pa(u"pa_satz_version");
    W_Archive defaults;
    {
        W_TechnikVersionInfoListe list;
        W_ArchiveContainer made;
        ASSERT_TRUE(list.StoreToContainer(made));
        // Copies the archive's content out, since the container that made it ends with this block.
        defaults = *made.GetArchive(u"Versioninfo");
    }
    W_Archive trailing = VersionArchive(1, {{u"pa_satz_version", 3}});
    // One byte more than the count accounts for; both roads have to treat it alike.
    trailing.StoreUInt8(0x55);
    W_Archive truncated = VersionArchive(1, {{u"kd_satz_version", 3}, {u"pa_satz_version", 4}});
    // A single byte short: the version of pa_satz_version has three of its four bytes, while the
    // entry before it is complete.
    truncated.SetSize(truncated.Bufsize() - 1);
    struct Case {
        const char* what;
        std::optional<W_Archive> stored;  // none: no "Versioninfo"
        int lowest;
    };
    // With two equal names the first decides. In "the first of two" the 3 is raised to 10 and the
    // 20 behind it stays; with 30 in front nothing is raised, although a 2 follows. The sharp s in
    // "a longer name beyond ASCII" folds to two letters, giving "verssion", so that entry does not
    // match.
    const Case cases[] = {
        {"the defaults", defaults, 10},
        {"already high enough", VersionArchive(1, {{u"kd_satz_version", 1}, {u"pa_satz_version", 12}}), 10},
        {"exactly the lowest", VersionArchive(1, {{u"pa_satz_version", 10}}), 10},
        {"a negative version", VersionArchive(1, {{u"pa_satz_version", -4}}), 0},
        {"stored in capitals", VersionArchive(1, {{u"kd_satz_version", 1}, {u"PA_SATZ_VERSION", 3}}), 10},
        {"the first of two", VersionArchive(1, {{u"pa_satz_version", 3}, {u"Pa_Satz_Version", 20}}), 10},
        {"the first of two, high enough",
         VersionArchive(1, {{u"pa_satz_version", 30}, {u"pa_satz_version", 2}}), 10},
        {"folded beyond ASCII", VersionArchive(1, {{u"pa_\u017Fatz_version", 3}, {u"pa_satz_version", 4}}),
         10},
        {"a longer name beyond ASCII", VersionArchive(1, {{u"pa_satz_ver\u00DFion", 3}}), 10},
        {"missing", VersionArchive(1, {{u"kd_satz_version", 1}, {u"pa_satz_versio", 1}}), 10},
        {"an empty list", VersionArchive(1, {}), 10},
        {"bytes after the list", trailing, 10},
        {"a truncated list", truncated, 10},
        {"a negative count", VersionArchive(1, {}), 10},
        {"another format", VersionArchive(2, {{u"pa_satz_version", 3}}), 10},
        {"no Versioninfo", std::nullopt, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        W_ArchiveContainer container, reference;
        // Both containers are built alike from separate archives, so a change on one road cannot
        // show up on the other.
        for (W_ArchiveContainer* target : {&container, &reference}) {
            // The archives before and after "Versioninfo" show whether its place in the container
            // is kept.
            target->AddArchive(u"KD|1|1", new W_Archive("kd", 2));
            if (c.stored) {
                W_Archive* stored = new W_Archive(*c.stored);
                // The builder cannot write a count that disagrees with its entries, so the count
                // is overwritten afterwards. It starts at offset 1, right behind the format byte.
                if (std::string(c.what) == "a negative count")
                    W_LE::PutU32(stored->pBuffer() + 1, 0xFFFFFFFFu);
                target->AddArchive(u"Versioninfo", stored);
            }
            target->AddArchive(u"KX", new W_Archive("x", 1));
        }
        W_TechnikVersionInfoListe list;
        const bool listed = list.LoadFromContainer(reference);
        // The reference is stored again only if the list could be read and its version is too low.
        // In the other cases its bytes stay as they were, and the raised container must then be
        // unchanged as well.
        if (listed && list.GetSatzVersion(pa) < c.lowest) {
            list.SetSatzVersion(pa, c.lowest);
            ASSERT_TRUE(list.StoreToContainer(reference));
        }
        // Drops what the reference load reported, so that the check below sees the reports of the
        // raising call alone.
        env.Handler().Clear();
        // True is expected even for a list that cannot be read. Such damage shows in the handler,
        // not in the return value: reports are there exactly when the reference load failed.
        EXPECT_TRUE(W_TechnikVersionInfoListe::RaiseStoredSatzVersion(container, pa, c.lowest));
        EXPECT_EQ(env.Handler().Errors().empty(), listed);
        ASSERT_EQ(container.GetCount(), reference.GetCount());
        for (int i = 0; i < container.GetCount(); ++i) {
            EXPECT_EQ(container.GetName(i), reference.GetName(i));
            EXPECT_EQ(container.GetArchiveByIdx(i)->Bytes(), reference.GetArchiveByIdx(i)->Bytes())
                << container.GetName(i).ToUtf8();
        }
    }
}

// The stored archive may be shared: raising a version gives the container a new one.
TEST_F(VersionInfoTest, RaisingAStoredVersionLeavesASharedArchiveAsItWas) {
    W_ArchiveContainer container = ContainerWith(VersionArchive(1, {{u"pa_satz_version", 3}}));
    // A second handle on the archive inside the container. If the version were written in place,
    // the change would be visible through it.
    W_RefBasis_SC<W_Archive> before = container.GetArchive(u"Versioninfo");
    const std::vector<uint8_t> bytes = before->Bytes();
    ASSERT_TRUE(W_TechnikVersionInfoListe::RaiseStoredSatzVersion(container, u"pa_satz_version", 10));
    EXPECT_EQ(before->Bytes(), bytes);
    W_TechnikVersionInfoListe list;
    ASSERT_TRUE(list.LoadFromContainer(container));
    EXPECT_TRUE(list.IsUnicodeBeleg());
}

// Lookups answer what a walk from the first entry answers (the first entry equal ignoring case), after every
// change of the entries, through the list or its base, and of their names in place.
TEST_F(VersionInfoTest, LookupsFollowEveryChangeOfTheEntriesAndTheirNames) {
    ProbeList list;
    // The plain answer to compare with: the version of the first entry whose name is equal
    // ignoring case, or 0 if there is none.
    auto walk = [&list](const W_LStringW& name) {
        for (int i = 0; i < list.GetCount(); ++i)
            if (list.GetAt(i)->GetName().CompareNoCase(name) == 0) return list.GetAt(i)->GetVersion();
        return 0;
    };
    // Holds several spellings of one name, and names not yet in the list, so a stale lookup shows
    // both as a wrong hit and as a wrong miss.
    std::vector<W_LStringW> names = {u"kd_satz_version",
                                     u"KD_SATZ_VERSION",
                                     u"\u212Ad_satz_version",
                                     u"neu",
                                     u"NEU",
                                     u"pa_satz_version",
                                     u"x",
                                     u"gr\u00F6sse",
                                     u"GR\u00D6SSE"};
    // Checks every name collected so far. The names are captured by reference, so those appended
    // near the end are checked too.
    auto agree = [&](const char* step) {
        SCOPED_TRACE(step);
        for (const W_LStringW& name : names)
            EXPECT_EQ(list.GetSatzVersion(name), walk(name)) << name.ToUtf8();
    };
    list.SetSatzVersion(u"kd_satz_version", 1);
    agree("the defaults");
    list.SetSatzVersion(u"NEU", 2);
    list.SetSatzVersion(u"gr\u00F6sse", 3);
    agree("names appended");
    // Now index 0 is the first match for kd_satz_version, so the answer changes from 1 to 7
    // although the older entry is still there.
    ASSERT_TRUE(list.AddHead(new W_TechnikVersionInfo(u"Kd_Satz_Version", 7)));
    agree("an equal name ahead of the others");
    *list.GetAt(6) = W_TechnikVersionInfo(u"neu", 9);
    // The entry at index 6 stands ahead of the "NEU" appended earlier, so "neu" must now give 9
    // and no longer 2.
    agree("a name changed in place by assignment");
    W_Archive stored;
    stored.StoreString(W_LStringW(u"pa_satz_version"));
    stored.StoreInt32(11);
    // The archive was just written; without going back to its beginning the load would find
    // nothing left to read.
    stored.Reset();
    // The first of two equal names goes: the second is the one found now.
    ASSERT_TRUE(list.GetAt(0)->LoadFromArchive(stored));
    agree("a name changed in place by a load");
    // Takes away the entry that answered 11 for pa_satz_version, so the default behind it, with 0,
    // must be found again.
    ASSERT_TRUE(list.RemoveAt(0));
    agree("the first entry removed");
    ASSERT_TRUE(list.AddTail(new W_TechnikVersionInfo(u"x", 5)));
    agree("an entry added through the base");
    // Taken before x changes from 5 to 6, to show that lookups in a copy do not follow the list it
    // was made from.
    W_TechnikVersionInfoListe copy(list);
    list.SetSatzVersion(u"X", 6);
    EXPECT_EQ(copy.GetSatzVersion(u"x"), 5);
    agree("a copy changed");
    for (int i = 0; i < 300; ++i) {
        // Adds n0 to n299 one at a time, so lookups have to stay right while the list grows far
        // beyond its defaults.
        names.push_back(W_LStringW(u"n") + MakeString(i));
        list.SetSatzVersion(names.back(), i + 1);
    }
    list.SetSatzVersion(u"N7", 70);
    agree("many names appended");
    EXPECT_EQ(list.GetSatzVersion(u"n7"), 70);
    // The 23 defaults, NEU and the umlaut name, x, and the 300 numbered names make 326. The head
    // entry was removed again, and "N7" and "X" changed entries already there.
    EXPECT_EQ(list.GetCount(), 23 + 2 + 1 + 300);
}

namespace {

// An entry of a derived kind, larger than a plain one.
class TaggedVersionInfo : public W_TechnikVersionInfo {
  public:
    // Fills the whole payload with one letter, so that a write into this entry's memory by a
    // neighbour shows up in Intact.
    TaggedVersionInfo(const W_LStringW& name, int32_t version, char tag)
        : W_TechnikVersionInfo(name, version) {
        std::fill(std::begin(payload), std::end(payload), tag);
    }
    bool Intact(char tag) const {
        return std::all_of(std::begin(payload), std::end(payload), [tag](char c) { return c == tag; });
    }
    char payload[256];
};

}  // namespace

// Entries are made and freed by the list's two dozen at a time, plain and derived ones mixed, on several
// threads, and freed on another thread than the one that made them: each keeps what it was given.
TEST_F(VersionInfoTest, EntriesMadeAndFreedInTurnKeepWhatTheyHold) {
    // Declared outside the thread, so the entries outlive the thread that made them.
    std::vector<std::unique_ptr<W_TechnikVersionInfo>> handedOver;
    std::thread maker([&handedOver] {
        for (int round = 0; round < 3; ++round) {
            W_TechnikVersionInfoListe list;
            list.SetSatzVersion(u"kd_satz_version", round);
        }
        for (int i = 0; i < 50; ++i)
            handedOver.emplace_back(new W_TechnikVersionInfo(W_LStringW(u"t") + MakeString(i), i));
    });
    // The join comes before any use here: handedOver has no lock, and the maker must be done with
    // it.
    maker.join();
    handedOver.clear();  // freed here, made there

    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::unique_ptr<TaggedVersionInfo>> tagged;
        W_TechnikVersionInfoListe list;
        for (int i = 0; i < 120; ++i) {
            // A larger entry is made among the plain ones at every tenth step, twelve in a round
            // with the letters a to l. Its index in tagged is i / 10, which gives the letter back
            // in the check below.
            if (i % 10 == 0)
                tagged.emplace_back(new TaggedVersionInfo(u"tag", i, static_cast<char>('a' + i / 10)));
            list.SetSatzVersion(W_LStringW(u"e") + MakeString(i), i);
        }
        W_TechnikVersionInfoListe copy(list);
        // The original's entries are freed while its copy and the tagged entries live on; neither
        // may be touched by that.
        list.RemoveAll();
        for (size_t t = 0; t < tagged.size(); ++t)
            EXPECT_TRUE(tagged[t]->Intact(static_cast<char>('a' + t))) << t;
        for (int i = 0; i < 120; ++i)
            EXPECT_EQ(copy.GetSatzVersion(W_LStringW(u"e") + MakeString(i)), i);
        EXPECT_EQ(copy.GetCount(), 23 + 120);
    }
}

// The stored archive holds what the entries store, whatever size a derived list claims for them.
TEST_F(VersionInfoTest, StoredVersionsAreWhatTheEntriesStoreWhateverTheClaimedSize) {
    // Misreports the size of each entry through the virtual hook, so the test can tell whether the
    // stored bytes depend on it.
    class Claiming : public W_TechnikVersionInfoListe {
      public:
        explicit Claiming(size_t claim) : claim_(claim) {}

      protected:
        size_t ArchiveSizeElement(const W_TechnikVersionInfo&) const override { return claim_; }

      private:
        size_t claim_;
    };
    W_TechnikVersionInfoListe plain;
    W_ArchiveContainer expected;
    ASSERT_TRUE(plain.StoreToContainer(expected));
    // Nothing, too little and far too much. A store that relied on the claim for its layout would
    // cut entries short or leave a gap, and the bytes would differ from the plain list's.
    for (size_t claim : {size_t{0}, size_t{3}, size_t{1000}}) {
        SCOPED_TRACE(claim);
        Claiming list(claim);
        W_ArchiveContainer container;
        ASSERT_TRUE(list.StoreToContainer(container));
        EXPECT_EQ(container.GetArchive(u"Versioninfo")->Bytes(),
                  expected.GetArchive(u"Versioninfo")->Bytes());
    }
}

// Whether the sketch is Unicode is told from the stored versions where they lie: the answer and the reports
// are those of a list loaded from the container, whatever the stored form.
TEST_F(VersionInfoTest, UnicodeFromTheContainerAnswersAndReportsAsALoadedList) {
    W_Archive trailing = VersionArchive(1, {{u"pa_satz_version", 12}});
    trailing.StoreUInt8(0x55);
    W_Archive truncated = VersionArchive(1, {{u"kd_satz_version", 3}, {u"pa_satz_version", 12}});
    truncated.SetSize(truncated.Bufsize() - 1);
    W_Archive hugeCount;
    hugeCount.StoreUInt8(1);
    hugeCount.StoreInt32(0x7fffffff);
    W_Archive negative = VersionArchive(1, {});
    // Puts -1 over the count, which lies behind the format byte at offset 0.
    W_LE::PutU32(negative.pBuffer() + 1, 0xFFFFFFFFu);
    W_Archive onlyFormat;
    onlyFormat.StoreUInt8(1);
    struct Case {
        const char* what;
        std::optional<W_Archive> stored;  // none: no "Versioninfo"
    };
    // The cases carry no expected value; it is worked out for each one by loading a list, so a new
    // case needs just its stored form.
    const Case cases[] = {
        {"no Versioninfo", std::nullopt},
        {"10", VersionArchive(1, {{u"kd_satz_version", 1}, {u"pa_satz_version", 10}})},
        {"9", VersionArchive(1, {{u"pa_satz_version", 9}})},
        {"in capitals", VersionArchive(1, {{u"PA_SATZ_VERSION", 11}})},
        {"folded beyond ASCII", VersionArchive(1, {{u"pa_\u017Fatz_version", 11}})},
        {"the first of two decides", VersionArchive(1, {{u"pa_satz_version", 3}, {u"Pa_Satz_Version", 20}})},
        {"the first of two decides, high",
         VersionArchive(1, {{u"pa_satz_version", 30}, {u"pa_satz_version", 2}})},
        {"missing", VersionArchive(1, {{u"kd_satz_version", 12}, {u"pa_satz_versio", 12}})},
        {"an empty list", VersionArchive(1, {})},
        {"bytes after the list", trailing},
        {"a truncated list", truncated},
        {"a count beyond the bytes", hugeCount},
        {"a negative count", negative},
        {"only the format byte", onlyFormat},
        {"another format", VersionArchive(2, {{u"pa_satz_version", 12}})},
        {"an empty archive", W_Archive()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        W_ArchiveContainer container;
        container.AddArchive(u"KX", new W_Archive("x", 1));
        if (c.stored) container.AddArchive(u"Versioninfo", new W_Archive(*c.stored));

        env.Handler().Clear();
        W_TechnikVersionInfoListe list;
        // The result is not looked at, because failed loads are wanted here too. The list then
        // stays empty, answers that it is not Unicode, and leaves its reports in the handler.
        list.LoadFromContainer(container);
        const bool expected = list.IsUnicodeBeleg();
        std::vector<W_LStringW> expectedReports;
        for (const W_Error& e : env.Handler().Errors())
            expectedReports.push_back(e.ToText());

        // Separates the two roads: without it the reports of the load would be counted again for
        // the static call.
        env.Handler().Clear();
        EXPECT_EQ(W_TechnikVersionInfoListe::IsUnicodeBeleg(container), expected);
        std::vector<W_LStringW> reports;
        for (const W_Error& e : env.Handler().Errors())
            reports.push_back(e.ToText());
        // Compares number, order and text of the reports, so a caller cannot tell from the handler
        // which road was taken.
        EXPECT_EQ(reports, expectedReports);
    }
}

// Entries a load or the defaults make together outlive their list when they leave it, and each keeps its
// own name and version whatever happens to the others.
TEST_F(VersionInfoTest, EntriesMadeTogetherLiveOnApartFromTheirList) {
    // Mixes default keys, a name of its own and an empty name, so the entries made by one load do
    // not all get their names in the same way.
    W_ArchiveContainer container = ContainerWith(VersionArchive(
        1, {{u"kd_satz_version", 1}, {u"eigene_version", 2}, {u"pa_satz_version", 3}, {u"", 4}}));
    std::unique_ptr<W_TechnikVersionInfo> loaded, made;
    {
        ProbeList list;
        ASSERT_TRUE(list.LoadFromContainer(container));
        ASSERT_EQ(list.GetCount(), 4);
        // The caller owns a detached entry from here on, so it is put into a unique_ptr at once.
        loaded.reset(list.DetachAt(1));
        ASSERT_TRUE(list.RemoveAt(0));
        EXPECT_EQ(list.GetSatzVersion(u"PA_SATZ_VERSION"), 3);
        // With the second entry detached and the first removed, pa_satz_version is at index 0 and
        // the entry with the empty name at index 1.
        EXPECT_EQ(list.GetAt(1)->GetName(), W_LStringW(u""));

        ProbeList defaults;
        defaults.SetSatzVersion(u"kf_satz_version", 5);
        made.reset(defaults.DetachAt(1));
        *defaults.GetAt(0) = *made;  // a name taken over in place
        // The first entry has taken over both name and version, so kf_satz_version is found there
        // with 5. No entry is called kd_satz_version any longer, which gives 0 below.
        EXPECT_EQ(defaults.GetSatzVersion(u"kf_satz_version"), 5);
        EXPECT_EQ(defaults.GetSatzVersion(u"kd_satz_version"), 0);
    }
    // Both lists and all their other entries are gone by now; name and version must still be
    // readable.
    EXPECT_EQ(loaded->GetName(), W_LStringW(u"eigene_version"));
    EXPECT_EQ(loaded->GetVersion(), 2);
    EXPECT_EQ(made->GetName(), W_LStringW(u"kf_satz_version"));
    EXPECT_EQ(made->GetVersion(), 5);
    const W_TechnikVersionInfo copy(*made);
    // Frees the source, so the name in the copy cannot lean on it.
    made.reset();
    EXPECT_EQ(copy.GetName(), W_LStringW(u"kf_satz_version"));
}

// The defaults and a whole stored list are found without a walk while they stay where they were made: an
// entry renamed in place, by assignment or by a load, and entries added behind them are found as a walk
// from the first entry finds them.
TEST_F(VersionInfoTest, LookupsFollowEntriesRenamedInPlace) {
    W_ArchiveContainer stored;
    {
        W_TechnikVersionInfoListe defaults;
        ASSERT_TRUE(defaults.StoreToContainer(stored));
    }
    struct Rename {
        const char* what;
        bool byLoad;
        // Position among the defaults, or -1 to rename nothing.
        int index;
        const char16_t* name;
    };
    // Renamed to an earlier key, entry 5 is the second of its name and must not be found. Renamed
    // to pa_satz_version, entry 2 stands ahead of the default at index 8 and must be found in its
    // place.
    const Rename renames[] = {
        {"nothing renamed", false, -1, nullptr},
        {"the first entry renamed by assignment", false, 0, u"x"},
        {"an entry renamed to an earlier key", false, 5, u"kd_satz_version"},
        {"an entry renamed to a later key by a load", true, 2, u"pa_satz_version"},
        {"a key's entry renamed to a name of its own by a load", true, 0, u"Eigen"},
    };
    // Runs each renaming on entries made as defaults and on entries made by a load, since the two
    // are created by different calls.
    for (const bool loaded : {false, true}) {
        for (const Rename& r : renames) {
            SCOPED_TRACE(std::string(loaded ? "loaded, " : "the defaults, ") + r.what);
            ProbeList list;
            if (loaded)
                ASSERT_TRUE(list.LoadFromContainer(stored));
            else
                list.SetSatzVersion(u"kd_satz_version", 0);
            ASSERT_EQ(list.GetCount(), 23);
            list.SetSatzVersion(u"neu_satz_version", 50);  // behind the keys
            if (r.index >= 0) {
                W_TechnikVersionInfo& entry = *list.GetAt(r.index);
                if (r.byLoad) {
                    W_Archive archive;
                    archive.StoreString(W_LStringW(r.name));
                    archive.StoreInt32(0);
                    archive.Reset();
                    ASSERT_TRUE(entry.LoadFromArchive(archive));
                } else {
                    entry = W_TechnikVersionInfo(r.name, 0);
                }
            }
            // Sets every key to its own number from 1 to 23. If an entry was renamed, its former
            // key is missing and this loop appends it behind the others.
            for (int k = 0; k < W_TechnikVersionInfoListe::kSatzVersionCount; ++k)
                list.SetSatzVersion(W_TechnikVersionInfoListe::SatzVersionKey(k), k + 1);
            // Every name answers the version of the first entry of that name, as a walk finds it.
            for (int i = 0; i < list.GetCount(); ++i) {
                const W_LStringW& name = list.GetAt(i)->GetName();
                // The walk needs no end check: entry i itself has the name, so it stops there at
                // the latest.
                int first = 0;
                while (list.GetAt(first)->GetName().CompareNoCase(name) != 0)
                    ++first;
                EXPECT_EQ(list.GetSatzVersion(name), list.GetAt(first)->GetVersion()) << name.ToUtf8();
            }
            // 23 keys and neu_satz_version make 24, and a renaming adds one more for the key that
            // had to be appended.
            EXPECT_EQ(list.GetCount(), 24 + (r.index >= 0 ? 1 : 0)) << "the key renamed away is appended";
        }
    }
    // An entry put ahead of the keys moves them all, also when names are appended afterwards.
    ProbeList list;
    list.SetSatzVersion(u"kd_satz_version", 1);
    ASSERT_TRUE(list.AddHead(new W_TechnikVersionInfo(u"eigen", 2)));
    list.SetSatzVersion(u"neu", 3);
    list.SetSatzVersion(u"kf_satz_version", 4);
    // kf_satz_version stood at index 1 and has moved to 2 behind the new head. A lookup that still
    // used the old place would have written the 4 into kd_satz_version.
    EXPECT_EQ(list.GetAt(2)->GetVersion(), 4);
    EXPECT_EQ(list.GetSatzVersion(u"kd_satz_version"), 1);
    EXPECT_EQ(list.GetSatzVersion(u"kx_satz_version"), 0);
}
