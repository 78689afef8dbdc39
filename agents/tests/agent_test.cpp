/*
 * Tests the agent base class through a small derived agent: its empty start, the borrowed
 * parameter, who deletes the result, what copying leaves behind, and the mapping of material names
 * to letters. Ownership is observed through a result item that raises a counter owned by the test
 * when it is destroyed.
 */
#include <gtest/gtest.h>

#include "agents/W6erAgent.h"

namespace {

// Counts destructions so the tests see who deletes a result item.
class CountedItem : public W_ExchangeItemClass {
  public:
    explicit CountedItem(int* destroyed) : W_ExchangeItemClass(u"result"), destroyed_(destroyed) {}
    ~CountedItem() override { ++*destroyed_; }

  private:
    // Points to a local of the test, which must outlive the item.
    int* destroyed_;
};

// Makes the base class concrete and, through the using declarations, lets the tests call its
// members directly. The copy operations forward to the base class, so the tests exercise the
// base's own copy behaviour.
class TestAgent : public W_6erAgent {
  public:
    TestAgent() = default;
    TestAgent(const TestAgent& other) : W_6erAgent(other) {}
    TestAgent& operator=(const TestAgent& other) {
        W_6erAgent::operator=(other);
        return *this;
    }
    W_LStringW ClassName() const override { return u"TestAgent"; }

    using W_6erAgent::GetParameter;
    using W_6erAgent::GetSD0MatArtKennung;
    using W_6erAgent::SetResult;
};

TEST(AgentBase, StartsEmpty) {
    TestAgent agent;
    EXPECT_TRUE(agent.GetError().IsEmpty());
    EXPECT_EQ(agent.GetResult(), nullptr);
    EXPECT_EQ(agent.GetParameter(), nullptr);
    EXPECT_EQ(W_6erAgent::StaticClassName(), W_LStringW(u"W_6erAgent"));
    EXPECT_EQ(W_6erAgent::StaticClassString(), W_LStringW(u"W_6erAgent"));
    EXPECT_EQ(W_6erAgent::StaticLowerClassName(), W_LStringW(u"w_6eragent"));
}

TEST(AgentBase, ParameterIsBorrowedAndReplaced) {
    W_ExchangeItemClass first(u"a");
    W_ExchangeItemClass second(u"b");
    TestAgent agent;
    agent.SetParameter(&first);
    agent.SetParameter(&second);
    EXPECT_EQ(agent.GetParameter(), &second);
}

// Three resets meet one item: the first finds nothing, the second deletes, the third must not
// delete again, so the counter ends at 1.
TEST(AgentBase, ResetResultDeletesOnceAndIsHarmlessWhenRepeated) {
    int destroyed = 0;
    TestAgent agent;
    agent.ResetResult();  // nothing to delete
    agent.SetResult(new CountedItem(&destroyed));
    ASSERT_NE(agent.GetResult(), nullptr);
    agent.ResetResult();
    agent.ResetResult();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(agent.GetResult(), nullptr);
}

TEST(AgentBase, DestroyingTheAgentLeavesAnUnresetResultAlive) {
    int destroyed = 0;
    auto agent = std::make_unique<TestAgent>();
    agent->SetResult(new CountedItem(&destroyed));
    // Fetched before the agent goes away, as it is the test's remaining way to reach the item.
    W_ExchangeItemClass* result = agent->GetResult();
    agent.reset();
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(result->GetName(), W_LStringW(u"result"));
    // Without this delete the item would leak, since the agent's destructor does not free it.
    delete result;  // the host took it over
    EXPECT_EQ(destroyed, 1);
}

TEST(AgentBase, CopyIsAFreshAgentAndAssignmentChangesNothing) {
    int destroyed = 0;
    W_ExchangeItemClass parameter(u"p");
    TestAgent source;
    // The source gets an error, a parameter and a result, so that anything carried over by a copy
    // or an assignment would show.
    source.GetError().AddTailError(u"source failed", 1);
    source.SetParameter(&parameter);
    source.SetResult(new CountedItem(&destroyed));

    TestAgent copy(source);
    EXPECT_TRUE(copy.GetError().IsEmpty());
    EXPECT_EQ(copy.GetParameter(), nullptr);
    EXPECT_EQ(copy.GetResult(), nullptr);

    TestAgent target;
    target.GetError().AddTailError(u"target's own", 2);
    copy = source;  // an empty target stays empty
    target = source;
    EXPECT_EQ(copy.GetResult(), nullptr);
    // A count of 1 with the target's own text shows that the source's error was neither appended
    // nor put in its place.
    ASSERT_EQ(target.GetError().GetCount(), 1);
    EXPECT_EQ(target.GetError().GetEntry(0).text, W_LStringW(u"target's own"));
    EXPECT_EQ(target.GetParameter(), nullptr);
    EXPECT_EQ(target.GetResult(), nullptr);
    // The source still holds its item after being copied and assigned from, and has to free it
    // explicitly; the counter confirms a single deletion.
    source.ResetResult();
    EXPECT_EQ(destroyed, 1);
}

TEST(AgentBase, MaterialLetters) {
    struct Case {
        const char16_t* name;
        bool found;
        char letter;
    };
    // Case is ignored but the whole name must match: "holz " and " alu" fail because of their
    // blanks. The combined names have letters of their own, 'U' for HOLZALU and 'P' for ALUPLUS,
    // not the 'H' or 'A' of their first part.
    const Case cases[] = {
        {u"holz", true, 'H'},       {u"Holz", true, 'H'},    {u"HOLZALU", true, 'U'}, {u"alu", true, 'A'},
        {u"Kunststoff", true, 'K'}, {u"ALUPLUS", true, 'P'}, {u"alu plus", false, 0}, {u"", false, 0},
        {u"holz ", false, 0},       {u" alu", false, 0},     {u"stahl", false, 0},
    };
    TestAgent agent;
    for (const Case& c : cases) {
        // Preset to a value that is no material letter, so the second check can tell that an
        // unknown name leaves the output untouched.
        uint8_t letter = 'x';
        EXPECT_EQ(agent.GetSD0MatArtKennung(W_LStringW(c.name), letter), c.found)
            << W_LStringW(c.name).ToUtf8();
        EXPECT_EQ(letter, c.found ? static_cast<uint8_t>(c.letter) : static_cast<uint8_t>('x'))
            << W_LStringW(c.name).ToUtf8();
    }
}

}  // namespace
