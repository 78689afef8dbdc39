#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "wrl/WError.h"
#include "wrl/WMemory.h"
#include "wrl/WObject.h"

namespace {
// Installs a recording handler for one test and then restores what was active before. Member order
// matters: handler must exist before the initializer of before passes on its address, and the
// destructor body uninstalls it while it is still alive.
struct HandlerScope {
    W_RecordingErrorHandler handler;
    IErrorHandler* before;
    HandlerScope() : before(WSetActiveErrorHandler(&handler)) {}
    ~HandlerScope() { WSetActiveErrorHandler(before == &handler ? nullptr : before); }
};
}  // namespace

TEST(ErrorObject, HeadAndTailOrderWithNesting) {
    W_Error inner;
    inner.AddTailError("inner", 7);
    W_Error e;
    e.AddTailErrKey("KEY", "param");
    e.AddHeadDetailError("first", 0);
    e.AddTailDetailError(inner);
    ASSERT_EQ(e.GetCount(), 3);
    EXPECT_EQ(e.GetEntry(0).text, W_LStringW("first"));
    EXPECT_EQ(e.GetEntry(0).kind, W_ErrorEntry::Kind::DetailText);
    EXPECT_EQ(e.GetEntry(1).parameter, W_LStringW("param"));
    EXPECT_EQ(e.GetEntry(2).kind, W_ErrorEntry::Kind::NestedDetail);
    EXPECT_TRUE(e.Contains("inner"));
    inner.AddTailError("later");  // the nested copy is a snapshot
    EXPECT_FALSE(e.Contains("later"));
}

// Head and tail additions mixed in numbers that make the head room grow several times; copies, moves,
// appends and clearing see exactly the entries, in order, and never the room before them.
TEST(ErrorObject, ManyHeadAdditionsKeepOrderThroughCopiesMovesAndAppends) {
    W_Error e;
    std::vector<W_LStringW> expected;  // the model
    // Two of three steps add at the head, giving 200 head and 100 tail entries. The last step, i =
    // 299, leaves remainder 2 and adds a head key, hence the kind Key expected at entry 0.
    for (int i = 0; i < 300; ++i) {
        if (i % 3 == 0) {
            e.AddTailError(MakeString(i));
            expected.push_back(MakeString(i));
        } else {
            e.AddHeadErrKey(MakeString(i));
            expected.insert(expected.begin(), MakeString(i));
        }
    }
    auto texts = [](const W_Error& error) {
        std::vector<W_LStringW> out;
        for (const W_ErrorEntry& entry : error.Entries())
            out.push_back(entry.text);
        return out;
    };
    EXPECT_EQ(texts(e), expected);
    EXPECT_EQ(e.GetEntry(0).kind, W_ErrorEntry::Kind::Key);
    EXPECT_THROW(e.GetEntry(-1), std::out_of_range);
    EXPECT_THROW(e.GetEntry(300), std::out_of_range);

    W_Error copy = e;
    copy.AddHeadError("copy");
    EXPECT_EQ(e.GetCount(), 300);
    EXPECT_EQ(copy.GetEntry(0).text, W_LStringW("copy"));

    W_Error joined;
    joined.AddHeadError("own");
    joined.Append(e);
    ASSERT_EQ(joined.GetCount(), 301);
    EXPECT_EQ(joined.GetEntry(1).text, expected.front());
    // Source and target are the same object, so the append must stop at the entries present when
    // it began: 301 become 602, and the second run starts at index 301, again with "own".
    joined.Append(joined);
    EXPECT_EQ(joined.GetCount(), 602);
    EXPECT_EQ(joined.GetEntry(301).text, W_LStringW("own"));

    W_Error moved = std::move(copy);
    EXPECT_EQ(moved.GetCount(), 301);
    EXPECT_TRUE(copy.IsEmpty());
    // A moved-from error object must stay usable, and none of the 301 moved entries may show up
    // again.
    copy.AddHeadError("again");
    EXPECT_EQ(texts(copy), std::vector<W_LStringW>{W_LStringW("again")});
    moved.Clear();
    EXPECT_TRUE(moved.IsEmpty());
    moved.AddHeadDetailKey("after");
    EXPECT_EQ(moved.GetCount(), 1);
    EXPECT_TRUE(moved.Contains("after"));
}

// An object whose entries begin behind room made by head additions, assigned from one that has none (and
// the other way round), copied and moved: the target holds exactly the source's entries.
TEST(ErrorObject, AssigningOverHeadAdditionsGivesExactlyTheSourcesEntries) {
    auto texts = [](const W_Error& error) {
        std::vector<W_LStringW> out;
        for (const W_ErrorEntry& entry : error.Entries())
            out.push_back(entry.text);
        return out;
    };
    auto headed = [](int count) {
        W_Error e;
        for (int i = 0; i < count; ++i)
            e.AddHeadError(W_LStringW("head") + MakeString(i));
        return e;
    };
    auto tailed = [](int count) {
        W_Error e;
        for (int i = 0; i < count; ++i)
            e.AddTailError(W_LStringW("tail") + MakeString(i));
        return e;
    };
    const struct {
        int count;
        bool head;
    } sources[] = {{0, false}, {1, false}, {2, false}, {6, false}, {2, true}, {5, true}};
    for (int targetHeads : {1, 3, 9}) {
        for (const auto& s : sources) {
            SCOPED_TRACE(std::to_string(targetHeads) + " " + std::to_string(s.count) +
                         (s.head ? " head" : ""));
            const W_Error source = s.head ? headed(s.count) : tailed(s.count);
            W_Error copied = headed(targetHeads);
            copied = source;
            EXPECT_EQ(texts(copied), texts(source));
            W_Error moved = headed(targetHeads);
            W_Error from = s.head ? headed(s.count) : tailed(s.count);  // with its own head room
            moved = std::move(from);
            EXPECT_EQ(texts(moved), texts(source));
            moved.AddHeadError("new");
            ASSERT_EQ(moved.GetCount(), s.count + 1);
            EXPECT_EQ(moved.GetEntry(0).text, W_LStringW("new"));
        }
    }
}

TEST(ErrorObject, HandleErrorsReportsACopyUnlessCollecting) {
    HandlerScope scope;
    W_Error e;
    EXPECT_FALSE(e.HandleErrors());
    e.AddTailError("boom");
    W_Error collecting = e.MitSammelModus();
    EXPECT_TRUE(collecting.HandleErrors());
    EXPECT_FALSE(scope.handler.HasErrors());
    EXPECT_TRUE(e.HandleErrors());
    ASSERT_EQ(scope.handler.Errors().size(), 1u);
    EXPECT_TRUE(scope.handler.Contains("boom"));
    EXPECT_EQ(e.GetCount(), 1);  // kept
    W_Error taken;
    EXPECT_TRUE(scope.handler.TakeOverErrors(taken));
    EXPECT_FALSE(scope.handler.HasErrors());
    EXPECT_TRUE(taken.Contains("boom"));
}

TEST(ErrorObject, NoErrorDropsEverything) {
    NoError().AddTailError("x");
    NoError().AddTailErrKey("y");
    EXPECT_TRUE(NoError().IsEmpty());
    W_Error full;
    full.AddTailError("z");
    NoError() = full;  // assigning to the sink keeps it a sink
    NoError().AddTailError("w");
    EXPECT_TRUE(NoError().IsEmpty());
    W_Error copy = NoError();  // a copy of the sink is an ordinary error object
    copy.AddTailError("kept");
    EXPECT_EQ(copy.GetCount(), 1);
}

TEST(ErrorObject, ExceptionReportsNameTheSourceAndLine) {
    W_Error cause;
    cause.AddTailDetailError("failure initializing BModeSettings", 0);
    W_InfoException ex("W6erSettings", 123, cause);
    W_Error e;
    WRL_ReportInfoException(e, ex, "W6erTecAgent", 257);
    EXPECT_TRUE(e.Contains("failure initializing BModeSettings"));
    EXPECT_TRUE(e.ToText().Find("W6erTecAgent line 257") >= 0);
    W_Error u;
    WRL_ReportUncaughtException(u, "caught exception", "WUserServiceCall", 101);
    EXPECT_TRUE(u.Contains("caught exception"));
}

namespace {
struct OnHeap {
    W_DECLARE_HEAP
    int value = 5;
};
}  // namespace

TEST(RuntimeHeap, FailedAllocationGivesNullWithoutConstructing) {
    W_Heap::FailNextAllocations(1);
    OnHeap* p = new OnHeap;
    // When a class's own non-throwing operator new yields null, the new expression skips the
    // constructor and answers null.
    EXPECT_EQ(p, nullptr);
    OnHeap* q = new OnHeap;
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->value, 5);
    delete q;
    // Lets one allocation pass and fails the next, so a is built and b is null. The failure must
    // be used up here, or it would hit a later test's allocation.
    W_Heap::FailAllocationsAfter(1, 1);
    OnHeap* a = new OnHeap;
    OnHeap* b = new OnHeap;
    EXPECT_NE(a, nullptr);
    EXPECT_EQ(b, nullptr);
    delete a;
    EXPECT_EQ(W_Heap::FailuresPending(), 0);
}

// A build that must come out whole learns from the count whether the heap refused anything on its way:
// every null answer counts, of objects and of byte blocks alike, and nothing else does.
TEST(RuntimeHeap, EveryRefusalIsCounted) {
    const long before = W_Heap::RefusalCount();
    delete new OnHeap;
    W_ByteBlock whole = W_AllocateByteBlock(64);
    ASSERT_TRUE(whole);
    EXPECT_EQ(W_Heap::RefusalCount(), before);

    W_Heap::FailNextAllocations(2);
    EXPECT_EQ(new OnHeap, nullptr);
    EXPECT_FALSE(W_AllocateByteBlock(64));
    EXPECT_EQ(W_Heap::RefusalCount(), before + 2);

    W_Heap::FailNextAllocations(1);
    W_Heap::BeginExempt();  // the test doubles' own allocations neither fail nor count
    OnHeap* exempt = new OnHeap;
    W_Heap::EndExempt();
    W_Heap::FailNextAllocations(0);
    EXPECT_NE(exempt, nullptr);
    delete exempt;
    EXPECT_EQ(W_Heap::RefusalCount(), before + 2);
}
