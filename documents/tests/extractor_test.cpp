/*
 * Checks how numbered and bare records are pulled out of a packed archive into a list of
 * extractors. Packed builds the input, Extract unpacks it and appends one extractor per record
 * found, and Bytes turns an extractor back into a string for comparison. Further tests cover
 * damaged input, a failing heap, copying, and writing an extractor's bytes to a file. The
 * failing-heap tests arm a process-wide allocation failure, which has to be disarmed before other
 * code allocates.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "documents/W6erTypExtractor.h"
#include "testing/SettingsFixture.h"

namespace {

W_RefBasis_SC<W_Archive> Packed(std::initializer_list<std::pair<const char16_t*, std::string>> archives) {
    W_ArchiveContainer container;
    for (const auto& [name, bytes] : archives)
        container.AddArchive(name, new W_Archive(bytes.data(), bytes.size()));
    auto packed = W_RefBasis_SC<W_Archive>(new W_Archive());
    container.StoreToArchive(*packed);
    packed->SetPosition(packed->Bufsize());  // Extract must start from the beginning
    return packed;
}

// The count decides before the buffer is touched, because an extractor without bytes has a null
// buffer.
std::string Bytes(const W_6erTypExtractor* e) {
    return e->GetCount() ? std::string(reinterpret_cast<const char*>(e->GetBuffer()), e->GetCount()) : "";
}

// The records go in as 2, 1, 4 and come out as 1, 2. The run ends at the first missing number, so
// with no KD|1|3 the record "gap" is left out, and KF belongs to another kind. Both values of
// single give the same result here.
TEST(TypeExtractor, MultipleKindGivesEveryNumberInOrder) {
    for (bool single : {true, false}) {
        auto data =
            Packed({{u"KD|1|2", "second"}, {u"KD|1|1", "first"}, {u"KD|1|4", "gap"}, {u"KF|1|1", "f"}});
        W_6erTypExtractorContainer extractors;
        ASSERT_TRUE(extractors.Extract(data, u"KD", single));
        ASSERT_EQ(extractors.GetCount(), 2);
        EXPECT_EQ(Bytes(extractors.GetAt(0)), "first");
        EXPECT_EQ(Bytes(extractors.GetAt(1)), "second");
    }
}

TEST(TypeExtractor, SingleKindAndBareName) {
    struct Case {
        const char16_t* kind;
        bool single;
        bool found;
        std::string bytes;
    };
    // With single false a kind without numbered records falls back to the archive bearing its bare
    // name; with single true it does not, so KX is found once and missed once.
    const Case cases[] = {
        {u"ZE", true, true, "ze"},  {u"ZE", false, true, "ze"},  // found as number 1 either way
        {u"KX", false, true, "kx"}, {u"KX", true, false, ""},    // the joined sketch archive has a bare name
        {u"PB", false, false, ""},
    };
    for (const Case& c : cases) {
        auto data = Packed({{u"ZE|1|1", "ze"}, {u"KX", "kx"}});
        W_6erTypExtractorContainer extractors;
        EXPECT_EQ(extractors.Extract(data, c.kind, c.single), c.found) << W_LStringW(c.kind).ToUtf8();
        // An assertion rather than an expectation, since GetAt(0) below needs the element to
        // exist.
        ASSERT_EQ(extractors.GetCount(), c.found ? 1 : 0);
        if (c.found) {
            EXPECT_EQ(Bytes(extractors.GetAt(0)), c.bytes);
        }
    }
}

class TypeExtractorReports : public hxtest::PlatformTest {
  protected:
    // An assertion that fails leaves the test body at once, possibly with a failure still armed;
    // disarming here keeps it from hitting a later test.
    void TearDown() override { W_Heap::FailNextAllocations(0); }
};

TEST_F(TypeExtractorReports, EmptyMissingOrDamagedInput) {
    W_6erTypExtractorContainer extractors;
    W_RefBasis_SC<W_Archive> none;
    // A null handle gives false but no error entry, as the empty handler checked below shows.
    EXPECT_FALSE(extractors.Extract(none, u"KD", true));
    auto empty = W_RefBasis_SC<W_Archive>(new W_Archive());
    // An archive or container with nothing in it counts as success, whereas a filled container
    // lacking the kind gives false.
    EXPECT_TRUE(extractors.Extract(empty, u"KD", true));
    auto emptyContainer = Packed({});
    EXPECT_TRUE(extractors.Extract(emptyContainer, u"KD", true));
    EXPECT_TRUE(env.Handler().Errors().empty());

    // A damaged pack is a failure, not an empty container.
    auto damaged = W_RefBasis_SC<W_Archive>(new W_Archive("\x05\0\0\0xy", 6));
    EXPECT_FALSE(extractors.Extract(damaged, u"KD", true));
    // The same list went through all four calls, so a count of 0 shows that none of them added
    // anything.
    EXPECT_EQ(extractors.GetCount(), 0);
    ASSERT_EQ(env.Handler().Errors().size(), 1u);
    EXPECT_TRUE(env.Handler().Contains(u"WRL_ERR_ARCHIVE_DAMAGED"));
}

// With the heap failing at each allocation in turn (the unpack's archives, then each extractor), Extract
// gives either every record of the kind, or false with a report and nothing added: a failed run of
// numbered archives never falls back to the bare one.
TEST_F(TypeExtractorReports, HeapFailureAddsNothingAndIsReported) {
    auto data = Packed({{u"KD|1|1", "first"}, {u"KD|1|2", "second"}, {u"KD", "bare"}});
    const W_LStringW reports[] = {u"WRL_ERR_ARCHIVE_DAMAGED", u"No memory for the extractor of \"KD|1|1\"",
                                  u"No memory for the extractor of \"KD|1|2\""};
    std::set<int> seen;
    // Each round lets skip allocations through and fails the next one. The loop ends with the
    // first round in which Extract finishes before reaching the failing allocation.
    for (int skip = 0;; ++skip) {
        // Bounds the sweep, which would otherwise run on if the failure were hit every time.
        ASSERT_LT(skip, 100);
        env.Handler().Clear();
        W_6erTypExtractorContainer extractors;
        W_Archive held("held", 4);
        // An element already in the list shows that a failed Extract leaves earlier contents
        // alone. It is added before arming, so its own allocations are not counted.
        extractors.AddTail(new W_6erTypExtractor(&held));
        W_Heap::FailAllocationsAfter(skip, 1);
        const bool ok = extractors.Extract(data, u"KD", false);
        // Has to be read before the next line disarms the heap, because it tells whether the armed
        // failure was used up.
        const bool hit = W_Heap::FailuresPending() == 0;
        W_Heap::FailNextAllocations(0);
        if (!hit) {
            ASSERT_TRUE(ok);
            // The held element plus first and second make 3, which puts "second" at index 2.
            ASSERT_EQ(extractors.GetCount(), 3);
            EXPECT_EQ(Bytes(extractors.GetAt(2)), "second");
            break;
        }
        EXPECT_FALSE(ok) << skip;
        ASSERT_EQ(extractors.GetCount(), 1) << skip;  // neither part of the run nor the bare archive
        EXPECT_EQ(env.Handler().Errors().size(), 1u) << skip;
        // Notes which of the three reports this round produced; a round yields just one error.
        for (int r = 0; r < 3; ++r)
            if (env.Handler().Contains(reports[r])) seen.insert(r);
    }
    // All three seen means the sweep failed the unpacking and the creation of each of the two
    // extractors.
    EXPECT_EQ(seen, (std::set<int>{0, 1, 2}));
}

// Unpacks the container beforehand and calls ExtractSingle directly, so the one failing allocation
// falls on the extractor and not on the unpacking. The report names the archive actually chosen:
// the numbered ZE|1|1 or the bare KX.
TEST_F(TypeExtractorReports, SingleRecordThatCannotBeHadIsReported) {
    for (bool single : {true, false}) {
        env.Handler().Clear();
        auto data = Packed({{u"ZE|1|1", "ze"}, {u"KX", "kx"}});
        W_ArchiveContainer container;
        W_Error error;
        // Packed leaves the position at the end, so it is rewound before loading.
        data->Reset();
        ASSERT_TRUE(container.LoadFromArchive(*data, error));
        W_6erTypExtractorContainer extractors;
        W_Heap::FailNextAllocations(1);
        EXPECT_FALSE(extractors.ExtractSingle(container, single ? u"ZE" : u"KX", single));
        W_Heap::FailNextAllocations(0);
        EXPECT_EQ(extractors.GetCount(), 0);
        EXPECT_TRUE(env.Handler().Contains(single ? u"No memory for the extractor of \"ZE|1|1\""
                                                  : u"No memory for the extractor of \"KX\""));
    }
}

TEST(TypeExtractor, ExtractionsAppend) {
    auto data = Packed({{u"KD|1|1", "a"}, {u"ZE|1|1", "z"}});
    W_6erTypExtractorContainer extractors;
    extractors.Extract(data, u"KD", true);
    // The same handle serves a second extraction, although the first has already read it.
    extractors.Extract(data, u"ZE", true);
    ASSERT_EQ(extractors.GetCount(), 2);
    EXPECT_EQ(Bytes(extractors.GetAt(1)), "z");

    W_6erTypExtractorContainer copy(extractors);
    // Emptying the source after copying shows that the copied list does not depend on the source's
    // elements.
    extractors.RemoveAll();
    ASSERT_EQ(copy.GetCount(), 2);
    EXPECT_EQ(Bytes(copy.GetAt(0)), "a");
}

TEST(TypeExtractor, CopiesOwnTheirBytes) {
    W_Archive archive("abc", 3);
    W_6erTypExtractor original(&archive);
    W_6erTypExtractor copy(original);
    // Built from null and so empty, which makes the assignment below the only source of its bytes.
    W_6erTypExtractor assigned(nullptr);
    assigned = original;
    EXPECT_NE(copy.GetBuffer(), original.GetBuffer());
    EXPECT_EQ(Bytes(&assigned), "abc");
    W_6erTypExtractor none(nullptr);
    EXPECT_EQ(none.GetCount(), 0);
    EXPECT_EQ(none.GetBuffer(), nullptr);
    EXPECT_EQ(none.LowerClassName(), W_LStringW(u"w_6ertypextractor"));
}

class TypeExtractorFile : public hxtest::PlatformTest {};

TEST_F(TypeExtractorFile, WritesTheBytesUnchanged) {
    // The length is given explicitly because the data starts with a zero byte, at which a plain C
    // string would end.
    W_Archive archive(std::string("\0\1\2\3", 4).data(), 4);
    W_6erTypExtractor extractor(&archive);
    W_Error error;
    auto path = env.Root() / "kd.bin";
    ASSERT_TRUE(extractor.WriteToFile(hxtest::Environment::Text(path), error));
    EXPECT_EQ(hxtest::Environment::ReadFile(path), std::string("\0\1\2\3", 4));

    W_6erTypExtractor empty(nullptr);
    // The old content makes the size of 0 below meaningful: writing an empty extractor truncates
    // an existing file.
    env.WriteFile("empty.bin", "old content");
    ASSERT_TRUE(empty.WriteToFile(hxtest::Environment::Text(env.Root() / "empty.bin"), error));
    EXPECT_EQ(std::filesystem::file_size(env.Root() / "empty.bin"), 0u);
    EXPECT_TRUE(error.IsEmpty());

    EXPECT_FALSE(
        extractor.WriteToFile(hxtest::Environment::Text(env.Root() / "no/such/folder/x.bin"), error));
    EXPECT_FALSE(error.IsEmpty());
    // A failed write is told through the error argument alone; the active handler receives
    // nothing.
    EXPECT_TRUE(env.Handler().Errors().empty());
}

}  // namespace
