/*
 * Checks how record sets are read from an exchange item tree into a buffer, fetched again as
 * copies, and transferred into a binary document. The helpers build the tree from the inside out:
 * Record makes one "satz", Set groups records under a key, and Sets makes the sequence given to
 * ReadHXSets. Afterwards GetHXSatz looks up one record by key and index, while
 * InsertKonstruktionsdaten moves the core sets KD, KF, KT and KV. Reading and inserting both stop
 * at the first fatal defect and keep what was done before it. The heap tests repeat these calls
 * while failing one allocation after another.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "documents/W6erBinBeleg.h"
#include "documents/W6erHXBeleg.h"
#include "testing/ErrorEntries.h"
#include "testing/ItemBuilder.h"

namespace {

using hxtest::CountMissing;
using hxtest::ItemBuilder;

W_Archive Bytes(const std::string& bytes) {
    return W_Archive(bytes.data(), bytes.size());
}

// Release gives up the builder's hold on the item, so the raw pointer has to be placed in a
// sequence by the caller.
W_ExchangeItemClass* Record(int32_t index, const std::string& bytes) {
    return ItemBuilder("satz").Int("satzzaehler", index).Blob("technikblob", Bytes(bytes)).Release();
}

// An empty list of records still produces a "satzliste", just one without items, which differs
// from a set lacking the list altogether.
W_ExchangeItemClass* Set(const char16_t* key, std::initializer_list<W_ExchangeItem*> records) {
    ItemBuilder set("set");
    set.Str("satzkey", key);
    set.Sequence("satzliste", records);
    return set.Release();
}

std::unique_ptr<W_ExchangeItemSequence> Sets(std::initializer_list<W_ExchangeItem*> sets) {
    auto sequence = std::make_unique<W_ExchangeItemSequence>(W_LStringW(u"saetze"));
    for (W_ExchangeItem* set : sets)
        sequence->AddItem(set);
    return sequence;
}

std::string Text(const W_RefBasis_SC<W_Archive>& archive) {
    return std::string(reinterpret_cast<const char*>(archive->pBuffer()), archive->Bufsize());
}

// A null set, as for a key that was not found, gives an empty vector instead of a crash, so a
// comparison simply fails.
std::vector<int> Indexes(const W_BelegFileBufferSet* set) {
    std::vector<int> indexes;
    for (int i = 0; set && i < set->GetCount(); ++i)
        indexes.push_back(set->GetAt(i)->GetIndex());
    return indexes;
}

TEST(HXBelegTest, NamesItsClass) {
    W_6erHXBeleg beleg;
    EXPECT_EQ(beleg.ClassName(), W_LStringW(u"W_6erHXBeleg"));
    EXPECT_EQ(beleg.LowerClassName(), W_LStringW(u"w_6erhxbeleg"));
    EXPECT_EQ(W_6erHXBeleg::StaticClassString(), W_LStringW(u"W_6erHXBeleg"));
}

// An empty sequence is valid input and leaves the buffer empty. A null sequence is refused, yet no
// error entry is made, so callers have only the return value to go by.
TEST(HXBelegTest, EmptySequenceReadsNothingAndNoSequenceFailsSilently) {
    W_6erHXBeleg beleg;
    auto empty = Sets({});
    EXPECT_TRUE(beleg.ReadHXSets(empty.get()));
    EXPECT_EQ(beleg.GetBuffer().Anzahl(), 0);
    EXPECT_FALSE(beleg.ReadHXSets(nullptr));
    EXPECT_TRUE(beleg.GetError().IsEmpty());
}

// Indexes are labels stored with the records, not positions, so -1 is as valid as 1 or 2. A lookup
// needs both the exact key and the exact index.
TEST(HXBelegTest, RecordsOfASetAreKeptByIndexAndTakenOutAsCopies) {
    W_6erHXBeleg beleg;
    auto sets = Sets({Set(u"KD", {Record(1, "first"), Record(2, "second")}), Set(u"Kb", {Record(-1, "b")})});
    ASSERT_TRUE(beleg.ReadHXSets(sets.get()));
    EXPECT_EQ(Indexes(beleg.GetBuffer().FindSet(u"KD")), (std::vector<int>{1, 2}));
    EXPECT_EQ(Indexes(beleg.GetBuffer().FindSet(u"Kb")), (std::vector<int>{-1}));

    W_RefBasis_SC<W_Archive> record;
    ASSERT_TRUE(beleg.GetHXSatz(u"KD", record, 2));
    EXPECT_EQ(Text(record), "second");
    ASSERT_TRUE(beleg.GetHXSatz(u"Kb", record, -1));
    EXPECT_EQ(Text(record), "b");
    // The archive is a copy: changing it leaves the buffer alone.
    record->pBuffer()[0] = 'X';
    ASSERT_TRUE(beleg.GetHXSatz(u"Kb", record, -1));
    EXPECT_EQ(Text(record), "b");

    // Missing index, missing key, and a key of another case: false and the handle untouched.
    const W_Archive* held = record.Get();
    EXPECT_FALSE(beleg.GetHXSatz(u"KD", record, 3));
    EXPECT_FALSE(beleg.GetHXSatz(u"KF", record, 1));
    // The stored key is Kb; keys are compared with regard to case, so KB does not match.
    EXPECT_FALSE(beleg.GetHXSatz(u"KB", record, -1));
    EXPECT_EQ(record.Get(), held);
}

// Reading twice merges by key and does not replace. KD holds index 1 from the first call and gets
// 1 and 2 from the second, which gives 1, 1, 2 in order of arrival.
TEST(HXBelegTest, SecondReadAddsToTheSetsAlreadyHeld) {
    W_6erHXBeleg beleg;
    auto first = Sets({Set(u"KD", {Record(1, "a")})});
    auto second = Sets({Set(u"KD", {Record(1, "b"), Record(2, "c")}), Set(u"KF", {Record(1, "f")})});
    ASSERT_TRUE(beleg.ReadHXSets(first.get()));
    ASSERT_TRUE(beleg.ReadHXSets(second.get()));
    // A duplicate index is neither refused nor overwritten, which is why the lookup below has two
    // candidates.
    EXPECT_EQ(Indexes(beleg.GetBuffer().FindSet(u"KD")), (std::vector<int>{1, 1, 2}));
    W_RefBasis_SC<W_Archive> record;
    ASSERT_TRUE(beleg.GetHXSatz(u"KD", record, 1));
    EXPECT_EQ(Text(record), "a");  // the first record of an index wins
}

// Puts each kind of defective set between a good KF and a good KV, to see both what is reported
// and how far reading gets.
TEST(HXBelegTest, DefectiveSetItemsFailWithTheMissingValue) {
    struct Case {
        const char* what;
        // A function and not a finished item, so that the item is built only when its case runs.
        std::function<W_ExchangeItem*()> make;
        const char16_t* parameter;  // null: false without an error entry
    };
    // The expected parameter depends on how far reading came. While the key itself cannot be read,
    // the entry names "Sequence of HXSets"; once the key is known, a defect in the list or in a
    // record names that key, here KD.
    const Case cases[] = {
        {"set is a value", [] { return new W_ExchangeValue(u"set", X_String(W_LStringW(u"KD"))); },
         u"Sequence of HXSets"},
        {"set is a sequence", [] { return new W_ExchangeItemSequence(u"set"); }, u"Sequence of HXSets"},
        {"no satzkey",
         [] {
             ItemBuilder set("set");
             set.Sequence("satzliste", {Record(1, "a")});
             return set.Release();
         },
         u"Sequence of HXSets"},
        {"null satzkey",
         [] {
             ItemBuilder set("set");
             set.Null("satzkey", X_TYPE_STRING).Sequence("satzliste", {Record(1, "a")});
             return set.Release();
         },
         u"Sequence of HXSets"},
        {"satzkey not a string",
         [] {
             ItemBuilder set("set");
             set.Int("satzkey", 7).Sequence("satzliste", {Record(1, "a")});
             return set.Release();
         },
         u"Sequence of HXSets"},
        {"no satzliste", [] { return ItemBuilder("set").Str("satzkey", u"KD").Release(); }, u"KD"},
        {"empty satzliste", [] { return Set(u"KD", {}); }, u"KD"},
        {"record is a value", [] { return Set(u"KD", {new W_ExchangeValue(u"satz", X_Int32(1))}); }, u"KD"},
        {"no satzzaehler",
         [] { return Set(u"KD", {ItemBuilder("satz").Blob("technikblob", Bytes("a")).Release()}); }, u"KD"},
        {"null satzzaehler",
         [] {
             return Set(u"KD", {ItemBuilder("satz")
                                    .Null("satzzaehler", X_TYPE_INT32)
                                    .Blob("technikblob", Bytes("a"))
                                    .Release()});
         },
         u"KD"},
        {"no technikblob", [] { return Set(u"KD", {ItemBuilder("satz").Int("satzzaehler", 1).Release()}); },
         u"KD"},
        {"null technikblob",
         [] {
             return Set(
                 u"KD",
                 {ItemBuilder("satz").Int("satzzaehler", 1).Null("technikblob", X_TYPE_BLOB).Release()});
         },
         u"KD"},
        {"empty blob",
         [] {
             return Set(
                 u"KD",
                 {ItemBuilder("satz").Int("satzzaehler", 1).Blob("technikblob", W_Archive()).Release()});
         },
         nullptr},
    };
    for (const Case& c : cases) {
        W_6erHXBeleg beleg;
        // A good set before the defective one stays in the buffer.
        auto sets = Sets({Set(u"KF", {Record(1, "f")}), c.make(), Set(u"KV", {Record(0, "v")})});
        EXPECT_FALSE(beleg.ReadHXSets(sets.get())) << c.what;
        if (c.parameter) {
            // One entry in all and one matching entry together rule out a second, differing report
            // for the same defect.
            EXPECT_EQ(beleg.GetError().GetCount(), 1) << c.what;
            EXPECT_EQ(CountMissing(beleg.GetError(), c.parameter), 1) << c.what;
        } else {
            EXPECT_TRUE(beleg.GetError().IsEmpty()) << c.what;
        }
        // KF before the defect is kept and KV after it is never reached, so a false result can
        // leave a partly filled buffer.
        EXPECT_TRUE(beleg.GetBuffer().ContainsSet(u"KF")) << c.what;
        EXPECT_FALSE(beleg.GetBuffer().ContainsSet(u"KV")) << c.what;
    }
}

// The second record has no "technikblob". The call fails, but record 1 of the same set has already
// been stored and is not taken back, so a set can be present yet incomplete.
TEST(HXBelegTest, RecordsBeforeADefectiveOneStay) {
    W_6erHXBeleg beleg;
    auto sets = Sets({Set(u"KD", {Record(1, "a"), ItemBuilder("satz").Int("satzzaehler", 2).Release()})});
    EXPECT_FALSE(beleg.ReadHXSets(sets.get()));
    EXPECT_EQ(Indexes(beleg.GetBuffer().FindSet(u"KD")), (std::vector<int>{1}));
}

// Shares the allocation sweep among the heap tests and disarms the heap after each of them.
class HXBelegHeapTest : public ::testing::Test {
  protected:
    // Needed when an assertion ends a test between arming and disarming.
    void TearDown() override { W_Heap::FailNextAllocations(0); }
    // Runs `prepare` and then `road` with the heap failing at the first, second, ... allocation of the
    // road, until the road no longer reaches the failing one; `check` sees whether each run succeeded.
    static void Sweep(const std::function<void()>& prepare, const std::function<bool()>& road,
                      const std::function<void(bool ok, int skip)>& check) {
        for (int skip = 0;; ++skip) {
            // Ends the sweep with a failure if the road still reaches the failing allocation after
            // 100 rounds.
            ASSERT_LT(skip, 100);
            // Runs before arming, so the allocations of the preparation neither fail nor shift the
            // count for the road.
            prepare();
            W_Heap::FailAllocationsAfter(skip, 1);
            const bool ok = road();
            // Nothing pending means the armed failure was used up within the road. It must be read
            // before the next line resets the state.
            const bool hit = W_Heap::FailuresPending() == 0;
            W_Heap::FailNextAllocations(0);
            if (hit) {
                EXPECT_FALSE(ok) << skip;
            }
            // Called with the heap disarmed, so the check may allocate freely. It also sees the
            // last round, in which nothing failed.
            check(ok, skip);
            if (!hit) return;
        }
    }
};

// The copy is made before the handle is changed, so a failed allocation leaves the caller's
// archive in place.
TEST_F(HXBelegHeapTest, RecordThatCannotBeCopiedLeavesTheHandle) {
    W_6erHXBeleg beleg;
    auto sets = Sets({Set(u"KD", {Record(1, "first")})});
    ASSERT_TRUE(beleg.ReadHXSets(sets.get()));
    // Starts with an archive of its own, because an empty handle could not show whether the failed
    // call had cleared it.
    W_RefBasis_SC<W_Archive> record(new W_Archive("held", 4));
    const W_Archive* held = record.Get();
    W_Heap::FailNextAllocations(1);
    EXPECT_FALSE(beleg.GetHXSatz(u"KD", record, 1));
    W_Heap::FailNextAllocations(0);
    EXPECT_EQ(record.Get(), held);
    EXPECT_EQ(hxtest::Entries(beleg.GetError()), hxtest::Names{u"No memory for the record of \"KD\""});
    // The same lookup succeeds once memory is back, so the failure has not damaged the stored
    // record.
    ASSERT_TRUE(beleg.GetHXSatz(u"KD", record, 1));
    EXPECT_EQ(Text(record), "first");
}

TEST_F(HXBelegHeapTest, SetsThatCannotBeHadFailWithAReport) {
    std::unique_ptr<W_ExchangeItemSequence> sets;
    std::unique_ptr<W_6erHXBeleg> beleg;
    Sweep(
        [&] {
            // Tree and reader are rebuilt for each round, since sets kept from a failed round
            // would otherwise mix with the next one.
            sets = Sets({Set(u"KD", {Record(1, "d")}), Set(u"KF", {Record(1, "f")})});
            beleg = std::make_unique<W_6erHXBeleg>();
        },
        [&] { return beleg->ReadHXSets(sets.get()); },
        [&](bool ok, int skip) {
            // KF is the last set, so its presence stands for a complete read. It must be there
            // exactly when the call succeeded, and the error must be empty in the same rounds.
            EXPECT_EQ(ok, beleg->GetBuffer().ContainsSet(u"KF")) << skip;
            EXPECT_EQ(ok, beleg->GetError().IsEmpty()) << skip;
        });
}

// Tells a set that is there but cannot be copied from one that is absent. The source is read once
// and reused in each round; only the target document is made anew.
TEST_F(HXBelegHeapTest, CoreSetsThatCannotBeCopiedFailAndAreNotReportedAsMissing) {
    W_6erHXBeleg beleg;
    auto sets = Sets({Set(u"KD", {Record(1, "d")}), Set(u"KF", {Record(1, "f")}),
                      Set(u"KT", {Record(-1, "t")}), Set(u"KV", {Record(0, "v")})});
    ASSERT_TRUE(beleg.ReadHXSets(sets.get()));
    std::unique_ptr<W_6erBinBeleg> document;
    Sweep(
        [&] {
            document = std::make_unique<W_6erBinBeleg>();
            document->Open(false);
        },
        [&] { return beleg.InsertKonstruktionsdaten(*document); },
        [&](bool ok, int skip) {
            if (ok) {
                for (const char16_t* key : {u"KD", u"KF", u"KT", u"KV"})
                    EXPECT_EQ(document->GetSetCount(key), 1) << skip;
                EXPECT_TRUE(document->GetError().IsEmpty()) << skip;
                return;
            }
            const hxtest::Names entries = hxtest::Entries(document->GetError());
            // A single entry with the memory text leaves no room for an added "not found" entry,
            // which would wrongly blame the source data.
            ASSERT_EQ(entries.size(), 1u) << skip;
            // The compared prefix, with its trailing space, is 14 characters long; the rest varies
            // with the allocation that failed.
            EXPECT_EQ(entries[0].Left(14), W_LStringW(u"No memory for ")) << skip;
        });
}

// Gives each test a fresh source and an opened document, so that a test only has to state which
// sets the source contains.
class HXBelegInsertTest : public ::testing::Test {
  protected:
    void SetUp() override { document.Open(false); }  // read mode: the document writes no file
    // A failed assertion in here returns from this helper only; the calling test goes on.
    void Read(std::initializer_list<W_ExchangeItem*> sets) {
        auto sequence = Sets(sets);
        ASSERT_TRUE(beleg.ReadHXSets(sequence.get()));
    }
    W_6erHXBeleg beleg;
    W_6erBinBeleg document;
};

// KT is optional: its absence leaves an entry in the document's error although the call returns
// true. Callers therefore cannot take a non-empty error as failure.
TEST_F(HXBelegInsertTest, CopiesTheCoreSetsWithoutNeedingKT) {
    Read({Set(u"KD", {Record(1, "d1"), Record(2, "d2")}), Set(u"KF", {Record(1, "f")}),
          Set(u"KV", {Record(0, "v")}), Set(u"PB", {Record(-1, "p")})});
    ASSERT_TRUE(beleg.InsertKonstruktionsdaten(document));
    EXPECT_EQ(document.GetSetCount(u"KD"), 2);
    EXPECT_EQ(document.GetSetCount(u"KF"), 1);
    EXPECT_EQ(document.GetSetCount(u"KV"), 1);
    EXPECT_FALSE(document.ContainsSingleSet(u"PB"));  // only the core sets move
    ASSERT_EQ(document.GetError().GetCount(), 1);
    EXPECT_EQ(document.GetError().GetEntry(0).text, W_LStringW(u"Set \"KT\" not found"));
}

// The counterpart of the test above: with KT present, the successful transfer leaves no entry.
TEST_F(HXBelegInsertTest, CopiesKTWhenPresent) {
    Read({Set(u"KD", {Record(1, "d")}), Set(u"KF", {Record(1, "f")}), Set(u"KT", {Record(-1, "t")}),
          Set(u"KV", {Record(0, "v")})});
    ASSERT_TRUE(beleg.InsertKonstruktionsdaten(document));
    EXPECT_EQ(document.GetSetCount(u"KT"), 1);
    EXPECT_TRUE(document.GetError().IsEmpty());
}

TEST_F(HXBelegInsertTest, DocumentThatHasKDAlreadyGetsNothing) {
    Read({Set(u"KD", {Record(1, "d")}), Set(u"KF", {Record(1, "f")}), Set(u"KV", {Record(0, "v")})});
    // The document now has a KD of its own, with the 3 bytes of "old" under index 1.
    document.InsertSet(u"KD", "old", 3, 1);
    // KD is the first set to be transferred, so its refusal ends the call before KF and KV are
    // tried.
    EXPECT_FALSE(beleg.InsertKonstruktionsdaten(document));
    EXPECT_EQ(document.GetSetCount(u"KD"), 1);
    EXPECT_FALSE(document.ContainsSingleSet(u"KF"));
    EXPECT_FALSE(document.ContainsSingleSet(u"KV"));
    // The source does have KD, but a refused insertion is entered with the same text as an absent
    // set.
    EXPECT_EQ(document.GetError().GetEntry(0).text, W_LStringW(u"Set \"KD\" not found"));
}

// Shows the order KD, KF, KV and that nothing is rolled back. Without KF the document keeps KD and
// never receives KV; without KV it keeps KF as well, yet the result is false.
TEST_F(HXBelegInsertTest, MissingKFStopsAndMissingKVFails) {
    Read({Set(u"KD", {Record(1, "d")}), Set(u"KV", {Record(0, "v")})});
    EXPECT_FALSE(beleg.InsertKonstruktionsdaten(document));
    EXPECT_TRUE(document.ContainsSingleSet(u"KD"));
    EXPECT_FALSE(document.ContainsSingleSet(u"KV"));

    W_6erHXBeleg withoutKV;
    auto sets = Sets({Set(u"KD", {Record(1, "d")}), Set(u"KF", {Record(1, "f")})});
    ASSERT_TRUE(withoutKV.ReadHXSets(sets.get()));
    W_6erBinBeleg other;
    other.Open(false);
    EXPECT_FALSE(withoutKV.InsertKonstruktionsdaten(other));
    EXPECT_TRUE(other.ContainsSingleSet(u"KF"));
    // Searched for instead of read from entry 0, because KT is absent here too and is looked for
    // before KV.
    EXPECT_TRUE(other.GetError().Contains(u"Set \"KV\" not found"));
}

}  // namespace
