// The technical-data evaluator base (root ownership, construction data, add-on keys, temporary files) and
// the sketch evaluator.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "agents/W6erTechnikDatenAuswerter.h"
#include "agents/WTechnikVersionInfo.h"
#include "documents/W6erBinBeleg.h"
#include "testing/PictureDrawing.h"
#include "testing/RecordBuilders.h"
#include "testing/SettingsFixture.h"
#include "testing/SkoRecordBuilder.h"
#include "waf/WPictureHolder.h"
#include "wrl/WContainers.h"
#include "wui/WDrawing.h"
#include "wui/WDrawingObjects.h"

namespace {

// Opens the protected parts of the evaluators to the tests.
class Probe : public W_6erAllgemeineDatenAuswerter {
  public:
    Probe() = default;
    // Passes the root on unchanged. It may be null, which the sketch tests use to build an
    // evaluator without any root.
    explicit Probe(W_ExchangeItemClass* root) : W_6erAllgemeineDatenAuswerter(root) {}
    // Hands over to the base class's copy constructor, whose result CopyIsAFreshEvaluator checks.
    Probe(const Probe& other) : W_6erAllgemeineDatenAuswerter(other) {}
    using W_6erAllgemeineDatenAuswerter::BereiteSkizzeAuf;
    using W_6erTechnikDatenAuswerter::AddAnbauKey;
    using W_6erTechnikDatenAuswerter::AddAnbautenKey;
    using W_6erTechnikDatenAuswerter::GetTechnikDaten;
    using W_6erTechnikDatenAuswerter::OwnsResultData;
};

// Packs a container into one archive, the form in which SetTechnikData takes construction data.
// The counted reference returned here owns the new archive.
W_RefBasis_SC<W_Archive> Pack(const W_ArchiveContainer& container) {
    auto* packed = new W_Archive();
    container.StoreToArchive(*packed);
    packed->SetPosition(packed->Bufsize());  // as a writer leaves it: the evaluator must rewind
    return W_RefBasis_SC<W_Archive>(packed);
}

// Returns a bare pointer; SketchData passes it straight on to AddArchive.
W_Archive* Bytes(const SkoRecordBuilder& records) {
    return new W_Archive(records.Data(), records.Bytes().size());
}

// Construction data with the sketch "KX" and, for a version of 0 or more, the record versions with that
// "pa_satz_version".
W_ArchiveContainer SketchData(const SkoRecordBuilder& records, int paVersion) {
    W_ArchiveContainer container;
    // A second archive beside the sketch, so the evaluator has to find "KX" by name and not by
    // position.
    container.AddArchive(u"KD|1|1", new W_Archive(8));
    container.AddArchive(u"KX", Bytes(records));
    // A negative version leaves the version list out completely, which is a different input from a
    // list that holds version 0.
    if (paVersion >= 0) {
        W_TechnikVersionInfoListe versions;
        versions.SetSatzVersion(u"pa_satz_version", paVersion);
        EXPECT_TRUE(versions.StoreToContainer(container));
    }
    return container;
}

using hxtest::PictureDrawing;
using hxtest::TextAt;

const W_LStringW kRootName(u"technikdaten_im_lesbaren_format");

// ---- base ---------------------------------------------------------------------------------------------

TEST(TechnikDatenAuswerter, NamesAndSlots) {
    Probe probe;
    // The calls go through a reference to the base class, so the names must come from the object's
    // real class, while the static functions below answer for the class they are called on.
    W_6erTechnikDatenAuswerter& evaluator = probe;
    EXPECT_EQ(evaluator.ClassName(), W_LStringW(u"W_6erAllgemeineDatenAuswerter"));
    EXPECT_EQ(evaluator.LowerClassName(), W_LStringW(u"w_6erallgemeinedatenauswerter"));
    EXPECT_TRUE(evaluator.NeedsTechnikData());
    EXPECT_EQ(W_6erTechnikDatenAuswerter::StaticClassName(), W_LStringW(u"W_6erTechnikDatenAuswerter"));
    EXPECT_EQ(W_6erTechnikDatenAuswerter::StaticClassString(), W_LStringW(u"W_6erTechnikDatenAuswerter"));
    EXPECT_EQ(W_6erTechnikDatenAuswerter::StaticLowerClassName(), W_LStringW(u"w_6ertechnikdatenauswerter"));
    EXPECT_EQ(W_6erAllgemeineDatenAuswerter::StaticClassString(),
              W_LStringW(u"W_6erAllgemeineDatenAuswerter"));
}

TEST(TechnikDatenAuswerter, OwnRootIsNamedAndTheAgentResultStaysUnused) {
    Probe probe;
    ASSERT_NE(probe.GetResult(), nullptr);
    EXPECT_EQ(probe.GetResult()->GetName(), kRootName);
    EXPECT_TRUE(probe.OwnsResultData());
    // The evaluator keeps its root apart from the agent's result: the same call through the agent
    // base class answers null, even though the evaluator has a root.
    EXPECT_EQ(static_cast<W_6erAgent&>(probe).GetResult(), nullptr);
}

TEST(TechnikDatenAuswerter, RootThatTheHeapCouldNotGiveMakesDoWorkFail) {
    // Makes the next allocation fail, which is the one for the root in the constructor. The call
    // with 0 after it switches the failure off again, as the archive added below needs memory.
    W_Heap::FailNextAllocations(1);
    Probe probe;
    W_Heap::FailNextAllocations(0);
    EXPECT_EQ(probe.GetResult(), nullptr);
    // An empty sketch is enough for DoWork to succeed, so the missing root is the one reason left
    // for the failure.
    probe.GetTechnikDaten().AddArchive(u"KX", new W_Archive());
    EXPECT_FALSE(probe.DoWork());

    W_ExchangeItemClass answer(u"answer");
    // Supplying a root afterwards repairs the same evaluator: the sketch added before is still
    // there and is now evaluated.
    ASSERT_TRUE(probe.SetResultData(&answer));
    EXPECT_TRUE(probe.DoWork());
}

TEST(TechnikDatenAuswerter, BorrowedRootOutlivesTheEvaluator) {
    W_ExchangeItemClass answer(u"answer");
    {
        // A root given from outside is borrowed. The inner block ends the evaluator's life while
        // answer lives on, so the lines after it touch the root once the destructor has run.
        Probe probe(&answer);
        EXPECT_EQ(probe.GetResult(), &answer);
        EXPECT_FALSE(probe.OwnsResultData());
    }
    // Still alive (a deleted root would be a use after free under the sanitizers).
    answer.AddValue(u"x", X_Int32(1));
    EXPECT_EQ(answer.GetCount(), 1);
}

TEST(TechnikDatenAuswerter, SetResultDataReplacesAnOwnedRootAndRefusesNull) {
    W_ExchangeItemClass answer(u"answer");
    Probe probe;
    W_ExchangeItemClass* own = probe.GetResult();
    // A refused null changes nothing: root and ownership stay as they were.
    EXPECT_FALSE(probe.SetResultData(nullptr));
    EXPECT_EQ(probe.GetResult(), own);
    EXPECT_TRUE(probe.OwnsResultData());

    // From here on the evaluator writes into a class it does not own. Its former root goes away
    // with the swap, so the pointer own must not be used any more.
    ASSERT_TRUE(probe.SetResultData(&answer));
    EXPECT_EQ(probe.GetResult(), &answer);
    EXPECT_FALSE(probe.OwnsResultData());

    // The evaluator now writes into the new class.
    probe.GetTechnikDaten().AddArchive(u"KX", new W_Archive());
    ASSERT_TRUE(probe.DoWork());
    EXPECT_NE(answer.GetItemClass(u"picture"), nullptr);
}

TEST(TechnikDatenAuswerter, HandingBackItsOwnRootKeepsItAlive) {
    Probe probe;
    W_ExchangeItemClass* own = probe.GetResult();
    // The given pointer is the root already owned. Treating it like any other new root would
    // delete the very object being set, so the call has to leave both root and ownership alone.
    ASSERT_TRUE(probe.SetResultData(own));
    EXPECT_EQ(probe.GetResult(), own);
    EXPECT_TRUE(probe.OwnsResultData());  // still deleted once, by the evaluator
    EXPECT_EQ(own->GetName(), kRootName);
}

TEST(TechnikDatenAuswerter, CopyIsAFreshEvaluator) {
    W_ExchangeItemClass answer(u"answer");
    Probe source(&answer);
    // Fills every part a copy might wrongly take over: root, parameter, error text and
    // construction data.
    source.SetParameter(&answer);
    source.GetError().AddTailError(u"alt");
    source.GetTechnikDaten().AddArchive(u"KX", new W_Archive(4));

    Probe copy(source);
    ASSERT_NE(copy.GetResult(), nullptr);
    // Sharing the borrowed root would let two evaluators write into one answer, so the copy makes
    // and owns a root of its own.
    EXPECT_NE(copy.GetResult(), &answer);
    EXPECT_EQ(copy.GetResult()->GetName(), kRootName);
    EXPECT_TRUE(copy.OwnsResultData());
    EXPECT_TRUE(copy.GetTechnikDaten().IsEmpty());
    EXPECT_TRUE(copy.GetError().IsEmpty());
}

// Pack leaves the archive positioned at its end, so this succeeds because SetTechnikData goes back
// to the start before it reads.
TEST(TechnikDatenAuswerter, SetTechnikDataUnpacksFromTheStart) {
    W_ArchiveContainer container;
    container.AddArchive(u"KD|1|1", new W_Archive(3));
    container.AddArchive(u"KX", new W_Archive(52));
    W_RefBasis_SC<W_Archive> packed = Pack(container);

    Probe probe;
    ASSERT_TRUE(probe.SetTechnikData(packed));
    ASSERT_EQ(probe.GetTechnikDaten().GetCount(), 2);
    EXPECT_EQ(probe.GetTechnikDaten().GetName(0), W_LStringW(u"KD|1|1"));
    EXPECT_EQ(probe.GetTechnikDaten().GetArchive(u"KX")->Bufsize(), 52u);
    EXPECT_TRUE(probe.GetError().IsEmpty());

    // A second load replaces the first one's archives.
    W_ArchiveContainer other;
    other.AddArchive(u"PB|1|1", new W_Archive(1));
    W_RefBasis_SC<W_Archive> otherPacked = Pack(other);
    ASSERT_TRUE(probe.SetTechnikData(otherPacked));
    EXPECT_EQ(probe.GetTechnikDaten().GetCount(), 1);
    // The sketch of the first load must be gone, or it would be evaluated together with the data
    // of another document.
    EXPECT_FALSE(probe.GetTechnikDaten().HasArchive(u"KX"));
}

// A null reference and a container without archives are both refused, but neither counts as an
// error worth a report. Damaged data, in the next test, does.
TEST(TechnikDatenAuswerter, SetTechnikDataFailsWithoutArchives) {
    Probe probe;
    W_RefBasis_SC<W_Archive> none;
    EXPECT_FALSE(probe.SetTechnikData(none));

    W_RefBasis_SC<W_Archive> empty = Pack(W_ArchiveContainer());
    EXPECT_FALSE(probe.SetTechnikData(empty));
    EXPECT_TRUE(probe.GetError().IsEmpty());
}

TEST(TechnikDatenAuswerter, DamagedPackGivesFalseAndAReport) {
    W_ArchiveContainer container;
    container.AddArchive(u"KD|1|1", new W_Archive(40));
    W_RefBasis_SC<W_Archive> packed = Pack(container);
    // Takes ten bytes off the end, inside the 40 bytes of the one archive, so its stated length no
    // longer fits what is left.
    packed->SetSize(packed->Bufsize() - 10);  // the last archive is cut short

    Probe probe;
    EXPECT_FALSE(probe.SetTechnikData(packed));
    // No partly unpacked container stays behind after the failure.
    EXPECT_TRUE(probe.GetTechnikDaten().IsEmpty());
    EXPECT_FALSE(probe.GetError().IsEmpty());
}

// The function searches before it creates: the first child that is a class is returned whatever
// its name, and an "anbaute" is added when there is none.
TEST(TechnikDatenAuswerter, AnbauKeyIsTheFirstClassOrANewAnbaute) {
    Probe probe;
    EXPECT_EQ(probe.AddAnbauKey(nullptr), nullptr);

    W_ExchangeItemSequence sequence(u"anbauten");
    W_ExchangeItemClass* created = probe.AddAnbauKey(&sequence);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->GetName(), W_LStringW(u"anbaute"));
    EXPECT_EQ(sequence.GetCount(), 1);
    // The second call finds the class made by the first, so repeated calls do not pile up entries.
    EXPECT_EQ(probe.AddAnbauKey(&sequence), created);  // found again, nothing added
    EXPECT_EQ(sequence.GetCount(), 1);

    // A value in front of the first class is passed over.
    W_ExchangeItemSequence mixed(u"anbauten");
    mixed.AddValue(u"nr", X_Int32(1));
    auto* first = mixed.AddItem(std::make_unique<W_ExchangeItemClass>(u"erste"));
    mixed.AddItem(std::make_unique<W_ExchangeItemClass>(u"zweite"));
    // Three children, a value and two classes: the value is skipped, the class "erste" is returned
    // and nothing is added.
    EXPECT_EQ(probe.AddAnbauKey(&mixed), first);
    EXPECT_EQ(mixed.GetCount(), 3);
}

// Here the name counts, unlike in AddAnbauKey: the sequence "anbauten" of the given class is
// returned, or created if it is not there.
TEST(TechnikDatenAuswerter, AnbautenKeyIsTheSequenceOfThatName) {
    Probe probe;
    EXPECT_EQ(probe.AddAnbautenKey(nullptr), nullptr);

    W_ExchangeItemClass root(u"root");
    W_ExchangeItemSequence* created = probe.AddAnbautenKey(&root);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->GetName(), W_LStringW(u"anbauten"));
    EXPECT_EQ(probe.AddAnbautenKey(&root), created);
    EXPECT_EQ(root.GetCount(), 1);

    // A child "anbauten" that is no sequence gets a sequence beside it.
    W_ExchangeItemClass other(u"root");
    other.AddValue(u"anbauten", X_Int32(2));
    W_ExchangeItemSequence* beside = probe.AddAnbautenKey(&other);
    ASSERT_NE(beside, nullptr);
    // The name is now used twice, once by the value and once by the sequence. A lookup by type and
    // name still finds the sequence.
    EXPECT_EQ(other.GetCount(), 2);
    EXPECT_EQ(other.GetItemSequence(u"anbauten"), beside);
}

// ---- temporary calculation files ----------------------------------------------------------------------

// Keeps one file from being deleted while it lives: the immutable flag (which binds root too), else a
// read-only folder.
class Undeletable {
  public:
    // Sets up the protection, if the system allows it. Whether it worked is not thrown but kept in
    // the two flags, and the caller has to ask Active.
    explicit Undeletable(const std::filesystem::path& file) : file_(file) {
        // Reading access is enough to change the flags of a file through ioctl.
        int fd = ::open(file.c_str(), O_RDONLY);
        if (fd >= 0) {
            int flags = 0;
            if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                // The flags are read first and written back with one bit added, so the others stay
                // as they were.
                flags |= FS_IMMUTABLE_FL;
                // This needs privileges and a file system that knows the flag. If either is
                // missing, the member stays false and the folder is tried instead.
                immutable_ = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
            }
            ::close(fd);
        }
        // Deleting a file needs write permission on its folder, not on the file, so the folder is
        // what gets locked. Root ignores such permissions, so the fallback would be no protection
        // there and is left out.
        if (!immutable_ && ::geteuid() != 0) {
            std::filesystem::permissions(
                file.parent_path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
            readOnlyFolder_ = true;
        }
    }
    // Undoes what the constructor did and nothing else. Without it the test's folder could not be
    // cleaned up, as the protected file would resist deletion there too.
    ~Undeletable() {
        if (immutable_) {
            int fd = ::open(file_.c_str(), O_RDONLY);
            int flags = 0;
            if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                // Clears the one bit that was added, starting again from the current flags.
                flags &= ~FS_IMMUTABLE_FL;
                ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
            }
            if (fd >= 0) ::close(fd);
        }
        if (readOnlyFolder_)
            std::filesystem::permissions(file_.parent_path(), std::filesystem::perms::owner_all);
    }
    // A copy would lift the protection when it is destroyed, while the original still counts on
    // it.
    Undeletable(const Undeletable&) = delete;
    Undeletable& operator=(const Undeletable&) = delete;
    // False when neither way worked; a test has to skip then, because the file could be deleted
    // after all.
    bool Active() const { return immutable_ || readOnlyFolder_; }

  private:
    std::filesystem::path file_;
    bool immutable_ = false;
    bool readOnlyFolder_ = false;
};

class TempFilesTest : public hxtest::SettingsTest {
  protected:
    // The names of the temporary calculation files of the current document, in the order in which
    // the settings list them. The failure test below relies on the deletion following the same
    // order.
    std::vector<std::filesystem::path> KalkFiles() {
        W_FileNameList list;
        EXPECT_TRUE(Settings().GetTempKalkFileNames(list));
        std::vector<std::filesystem::path> paths;
        for (const W_FileName& name : list)
            paths.emplace_back(name.ToUtf8());
        return paths;
    }
};

TEST_F(TempFilesTest, NoFilesPresentIsSuccess) {
    EXPECT_TRUE(W_6erTechnikDatenAuswerter::ClearAllTempAuswertFiles());
    EXPECT_TRUE(env.Handler().Errors().empty());
}

TEST_F(TempFilesTest, DeletesThePresentFilesAndLeavesOthers) {
    std::vector<std::filesystem::path> files = KalkFiles();
    ASSERT_GE(files.size(), 3u);
    env.WriteFile(files[0], "a");
    // The first and the last file exist and those between do not, so a missing file must not end
    // the walk early.
    env.WriteFile(files.back(), "b");
    // Lies in the same folder but is not in the list: files are deleted by name and not by
    // clearing the folder.
    std::filesystem::path bystander = files[0].parent_path() / "bystander.txt";
    env.WriteFile(bystander, "c");

    EXPECT_TRUE(W_6erTechnikDatenAuswerter::ClearAllTempAuswertFiles());
    EXPECT_FALSE(std::filesystem::exists(files[0]));
    EXPECT_FALSE(std::filesystem::exists(files.back()));
    EXPECT_TRUE(std::filesystem::exists(bystander));
}

TEST_F(TempFilesTest, FailedDeletionIsReportedAndStopsTheWalk) {
    std::vector<std::filesystem::path> files = KalkFiles();
    ASSERT_GE(files.size(), 3u);
    env.WriteFile(files[0], "a");
    env.WriteFile(files[1], "b");
    env.WriteFile(files[2], "c");
    // Protects the middle one of three files. As a local object it is released at the end of the
    // test body, before the fixture is torn down.
    Undeletable locked(files[1]);
    if (!locked.Active()) GTEST_SKIP() << "this file system cannot keep a file from being deleted";

    EXPECT_FALSE(W_6erTechnikDatenAuswerter::ClearAllTempAuswertFiles());
    EXPECT_FALSE(std::filesystem::exists(files[0]));
    EXPECT_TRUE(std::filesystem::exists(files[1]));
    // The walk goes in list order: file 0 is deleted, file 1 fails, and file 2 is left untouched.
    EXPECT_TRUE(std::filesystem::exists(files[2]));  // after the failure nothing more is deleted
    ASSERT_EQ(env.Handler().Errors().size(), 1u);
    const W_LStringW report = env.Handler().Errors()[0].ToText();
    // The report has to name the file that could not be deleted.
    EXPECT_NE(report.Find(W_LStringW(files[1].filename().string())), -1) << report.ToUtf8();
}

TEST_F(TempFilesTest, UnsafeDocumentNameDeletesNothing) {
    // The paths are fetched before the document number changes, since they depend on it.
    std::vector<std::filesystem::path> files = KalkFiles();
    env.WriteFile(files[0], "a");
    // A number with a step to the parent folder would lead the file names out of the temporary
    // folder, so the call fails before anything is deleted.
    W_LStringW unsafe(u"../x");
    Settings().SetBelegNummer(unsafe);
    EXPECT_FALSE(W_6erTechnikDatenAuswerter::ClearAllTempAuswertFiles());
    EXPECT_TRUE(std::filesystem::exists(files[0]));
}

// ---- sketch evaluator ---------------------------------------------------------------------------------

class SketchTest : public ::testing::Test {
  protected:
    // Installs the recording handler and remembers the one before it, which TearDown puts back
    // before handler_ is destroyed with the fixture.
    void SetUp() override { previous_ = WSetActiveErrorHandler(&handler_); }
    void TearDown() override { WSetActiveErrorHandler(previous_); }

    // Runs the sketch evaluator on the packed construction data.
    bool Run(Probe& probe, const W_ArchiveContainer& container) {
        // Goes through packing and unpacking on purpose, so each sketch takes the same way as real
        // construction data. The result is that of DoWork; a failed load shows up as a test
        // failure of its own.
        W_RefBasis_SC<W_Archive> packed = Pack(container);
        EXPECT_TRUE(probe.SetTechnikData(packed));
        return probe.DoWork();
    }

    W_RecordingErrorHandler handler_;
    IErrorHandler* previous_ = nullptr;
};

TEST_F(SketchTest, SketchBecomesThePictureTechnik) {
    SkoRecordBuilder records;
    records.Line(0, 0, 10, 0).Text(1, 2, "Fenster");
    Probe probe;
    // Without a version list the evaluator takes the 8-bit decoder, which fits the records built
    // here.
    ASSERT_TRUE(Run(probe, SketchData(records, -1)));
    EXPECT_TRUE(probe.GetError().IsEmpty());

    const W_ExchangeItemClass& root = *probe.GetResult();
    // The root gets exactly one child, and the drawing is read back from it: item 0 is the line
    // and item 1 the text.
    ASSERT_EQ(root.GetCount(), 1);
    EXPECT_EQ(root.GetItemByIdx(0)->GetName(), W_LStringW(u"picture"));
    std::unique_ptr<W_Drawing> drawing = PictureDrawing(root);
    ASSERT_NE(drawing, nullptr);
    ASSERT_EQ(drawing->GetCount(), 2);
    EXPECT_EQ(TextAt(*drawing, 1), "Fenster");
}

TEST_F(SketchTest, RecordVersionChoosesTheDecoder) {
    struct Case {
        int paVersion;  // -1: no "Versioninfo"
        bool unicodeDecoder;
    };
    // The switch lies between 9 and 10. A missing version list behaves like a low version.
    const Case cases[] = {{-1, false}, {0, false}, {9, false}, {10, true}, {11, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paVersion);
        // 52-byte records with a UTF-16 text: only the Unicode decoder takes them; the 8-bit decoder
        // refuses the size (three records are no multiple of 50 bytes).
        SkoRecordBuilder unicode(true);
        unicode.Line(0, 0, 10, 0).Line(0, 0, 0, 10).Text(0, 0, "Tür");
        Probe onUnicode;
        EXPECT_EQ(Run(onUnicode, SketchData(unicode, c.paVersion)), c.unicodeDecoder);

        // The reverse case: three 50-byte records make 150 bytes, no multiple of 52, so the
        // Unicode decoder refuses them. Each version therefore accepts exactly one of the two
        // inputs.
        SkoRecordBuilder bytes;
        bytes.Line(0, 0, 10, 0).Line(0, 0, 0, 10).Text(0, 0, "Tür");
        Probe onBytes;
        EXPECT_EQ(Run(onBytes, SketchData(bytes, c.paVersion)), !c.unicodeDecoder);

        Probe& decoded = c.unicodeDecoder ? onUnicode : onBytes;
        Probe& refused = c.unicodeDecoder ? onBytes : onUnicode;
        std::unique_ptr<W_Drawing> drawing = PictureDrawing(*decoded.GetResult());
        ASSERT_NE(drawing, nullptr);
        ASSERT_EQ(drawing->GetCount(), 3);
        EXPECT_EQ(TextAt(*drawing, 2), "Tür");

        // The refused input leaves the root without a picture and the reason in the error object.
        EXPECT_EQ(refused.GetResult()->GetCount(), 0);
        EXPECT_TRUE(refused.GetError().Contains(u"wrong buffer size"))
            << refused.GetError().ToText().ToUtf8();
    }
}

TEST_F(SketchTest, UnicodePicturesComeFromTheConstructionData) {
    SkoRecordBuilder records(true);
    records.Fill(240, 1).Line(0, 0, 1, 0).Picture(20, 1);
    W_ArchiveContainer container = SketchData(records, 10);
    std::vector<uint8_t> jpeg = TestJpegBytes();
    // The image data follows a head of 24 bytes. The position is set behind the head before the
    // JPEG bytes are stored, or they would overwrite it.
    auto* picture = new W_Archive(24);
    picture->SetPosition(24);
    picture->StoreBytes(jpeg.data(), jpeg.size());
    // The picture lies in an archive of its own beside the sketch, so the decoder needs access to
    // the whole container and not just to "KX".
    container.AddArchive(u"KJ|1|1", picture);

    Probe probe;
    ASSERT_TRUE(Run(probe, container));
    std::unique_ptr<W_Drawing> drawing = PictureDrawing(*probe.GetResult());
    ASSERT_NE(drawing, nullptr);
    ASSERT_GE(drawing->GetCount(), 1);
    // Has to stop the test if the item is no group, because the cast below is unchecked.
    ASSERT_TRUE(drawing->GetAt(0)->IsGroup());
    EXPECT_NE(static_cast<const W_DrawingGroupBase*>(drawing->GetAt(0))->GetFillPicture(), nullptr);
}

TEST_F(SketchTest, EmptySketchGivesAPictureClassWithoutContent) {
    W_ArchiveContainer container;
    // The sketch exists but has no bytes. That counts as success with an empty picture class,
    // unlike a sketch that is not there at all.
    container.AddArchive(u"KX", new W_Archive());
    Probe probe;
    ASSERT_TRUE(Run(probe, container));
    const W_ExchangeItemClass* picture = probe.GetResult()->GetItemClass(u"picture");
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->GetCount(), 0);
    EXPECT_TRUE(probe.GetError().IsEmpty());
}

TEST_F(SketchTest, WithoutSketchNothingIsWritten) {
    W_ArchiveContainer container;
    container.AddArchive(u"KD|1|1", new W_Archive(8));
    // The name begins with "KX" but is not equal to it, so the lookup has to compare the whole
    // name.
    container.AddArchive(u"KXO|1|1", new W_Archive(52));  // a page, not the joined sketch
    Probe probe;
    EXPECT_FALSE(Run(probe, container));
    EXPECT_EQ(probe.GetResult()->GetCount(), 0);
    EXPECT_TRUE(probe.GetError().IsEmpty());
}

TEST_F(SketchTest, NullRootIsAPlainFailure) {
    // With no root there is nowhere to write, so DoWork answers false even for a good sketch and
    // leaves the error object empty.
    Probe probe(nullptr);
    EXPECT_EQ(probe.GetResult(), nullptr);
    SkoRecordBuilder records;
    records.Line(0, 0, 1, 1);
    EXPECT_FALSE(Run(probe, SketchData(records, -1)));
    EXPECT_TRUE(probe.GetError().IsEmpty());
}

TEST_F(SketchTest, DecodingFailureLandsInTheErrorObjectAndAddsNothing) {
    SkoRecordBuilder records;
    // A good line comes first, so this also shows that items decoded before the failure do not
    // reach the root.
    records.Line(0, 0, 1, 1).Raw(6);  // a record kind outside 1 to 5
    Probe probe;
    EXPECT_FALSE(Run(probe, SketchData(records, -1)));
    EXPECT_EQ(probe.GetResult()->GetCount(), 0);
    EXPECT_TRUE(probe.GetError().Contains(u"unknown action type 6")) << probe.GetError().ToText().ToUtf8();
}

// Every allocation of a sketch evaluation failed in turn: the evaluation either answers false, adds
// nothing to the root and leaves a report (in the error object or at the active error handler), or answers
// true with the whole picture "technik".
TEST_F(SketchTest, EachFailedAllocationGivesFalseWithAReportOrTheWholePicture) {
    SkoRecordBuilder records;
    records.Line(0, 0, 10, 0).Text(1, 2, "Fenster");
    const W_ArchiveContainer container = SketchData(records, -1);
    int failures = 0;
    // Each round lets skip allocations pass and fails the one after them. The limit of 10000 just
    // keeps the loop finite; it normally ends at the break.
    for (int skip = 0; skip < 10000; ++skip) {
        SCOPED_TRACE(skip);
        handler_.Clear();
        Probe probe;
        // Packing and loading come before the failure is armed, so that the allocations counted
        // are those of DoWork alone.
        W_RefBasis_SC<W_Archive> packed = Pack(container);
        ASSERT_TRUE(probe.SetTechnikData(packed));
        W_Heap::FailAllocationsAfter(skip, 1);
        const bool done = probe.DoWork();
        // Nothing pending means that the planned failure did happen. It has to be read before the
        // next line resets the counter.
        const bool failedAllocation = W_Heap::FailuresPending() == 0;
        // Switched off before the checks, which allocate memory themselves.
        W_Heap::FailNextAllocations(0);
        if (done) {
            std::unique_ptr<W_Drawing> drawing = PictureDrawing(*probe.GetResult());
            ASSERT_NE(drawing, nullptr);
            EXPECT_EQ(probe.GetResult()->GetCount(), 1);
        } else {
            // A false answer without a failed allocation would mean that the evaluation broke for
            // another reason.
            EXPECT_TRUE(failedAllocation);
            EXPECT_EQ(probe.GetResult()->GetCount(), 0);
            EXPECT_TRUE(handler_.HasErrors() || probe.GetError().HasErrors());
            ++failures;
        }
        if (!failedAllocation) break;  // the evaluation made fewer allocations than were skipped
    }
    // Guards against a loop that proves nothing, for instance if the failures never reached the
    // evaluation.
    EXPECT_GT(failures, 0);
    // Losing a value of the picture is reported under its key.
    W_PictureHolder holder;
    holder.SetPicture(u"technik", W_RefBasis_SC<W_Archive>(new W_Archive(8)));
    for (int skip = 0; skip < 3; ++skip) {
        SCOPED_TRACE(skip);
        handler_.Clear();
        // Created before the failure is armed, so the first allocation to fail belongs to
        // ToExchangeItem.
        W_ExchangeItemClass picture(u"picture");
        W_Heap::FailAllocationsAfter(skip, 1);
        EXPECT_FALSE(holder.ToExchangeItem(&picture, nullptr));
        W_Heap::FailNextAllocations(0);
        // Both values are added or none: with skip 1 or 2 the name could already be made, yet it
        // must not remain in the class without its data.
        EXPECT_EQ(picture.GetCount(), 0);
        EXPECT_TRUE(handler_.Contains(skip == 0 ? u"W_PictureHolder - picture: no memory for \"name\""
                                                : u"W_PictureHolder - picture: no memory for \"data\""));
    }
}

// The sketch as a document stores it: pages of Unicode sketch items, joined into "KX" when the
// construction data is read from the document.
class DocumentSketch : public W_6erBinBeleg {
  public:
    using W_6erBinBeleg::ReadKXSaetze;
    ~DocumentSketch() override { Open(false); }  // nothing is written to a file
    // Stores one page: a head of 24 bytes, then the number of items and the first-page mark as
    // 16-bit numbers, so the items start at byte 28. The page index keeps the sets apart under the
    // common name "KX".
    void AddPage(int index, const SkoRecordBuilder& items, uint16_t firstPage) {
        std::string page(24, 'h');  // the record head, not looked at by the join
        hxtest::PutU16(page, static_cast<uint16_t>(items.Count()));
        hxtest::PutU16(page, firstPage);
        page.append(reinterpret_cast<const char*>(items.Data()), items.Bytes().size());
        InsertSet(u"KX", page.data(), static_cast<int>(page.size()), index);
    }
};

TEST_F(SketchTest, PagesOfADocumentBecomeOneDrawing) {
    SkoRecordBuilder first(true);
    first.Line(0, 0, 10, 0).Text(0, 0, "Seite 1");
    SkoRecordBuilder second(true);
    second.Text(0, 5, "Seite 2");
    DocumentSketch document;
    document.Create();
    document.AddPage(1, first, 1);
    // The second page has a 0 where the first has a 1, which marks it as a continuation of the
    // same sketch.
    document.AddPage(2, second, 0);
    document.Open(false);

    W_ArchiveContainer container;
    ASSERT_TRUE(document.ReadKXSaetze(container));
    W_TechnikVersionInfoListe versions;
    // The items are Unicode records, so the version has to be at least 10; without it the 8-bit
    // decoder would be chosen.
    versions.SetSatzVersion(u"pa_satz_version", 10);
    ASSERT_TRUE(versions.StoreToContainer(container));

    Probe probe;
    ASSERT_TRUE(Run(probe, container));
    std::unique_ptr<W_Drawing> drawing = PictureDrawing(*probe.GetResult());
    ASSERT_NE(drawing, nullptr);
    // Two items from the first page and one from the second, in page order: the line is item 0 and
    // the texts are items 1 and 2.
    ASSERT_EQ(drawing->GetCount(), 3);
    EXPECT_EQ(TextAt(*drawing, 1), "Seite 1");
    EXPECT_EQ(TextAt(*drawing, 2), "Seite 2");
}

}  // namespace
