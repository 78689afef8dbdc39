// Commands, their exchange form, the command list and the command managers with their tables.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "settings/WHXCommand.h"
#include "settings/WHxCommandManager.h"
#include "settings/tests/CommandResources.h"
#include "wrl/WError.h"
#include "wrl/WExchange.h"

namespace {

// Installs a recording error handler and the full command resource table for one test.
class CommandsTest : public ::testing::Test {
  protected:
    // Keeps the handler that was active before, so that errors raised by the commands land in
    // handler_ for this test alone.
    void SetUp() override { previous_ = WSetActiveErrorHandler(&handler_); }
    // The recording handler is a member and dies with the fixture, so the earlier one must be
    // active again before that.
    void TearDown() override { WSetActiveErrorHandler(previous_); }

    W_RecordingErrorHandler handler_;
    // Being a member, the table is filled before SetUp and emptied after TearDown. A test that
    // removes or adds an id thus leaves nothing behind for the next one.
    ScopedCommandResources resources_;

  private:
    IErrorHandler* previous_ = nullptr;
};

// Gives the direct children in their order, so a comparison checks order, completeness and
// spelling of the keys at once.
std::vector<std::string> ChildNames(const W_ExchangeNode& node) {
    std::vector<std::string> names;
    for (int i = 0; i < node.GetCount(); ++i)
        names.push_back(node.GetItemByIdx(i)->GetName().ToUtf8());
    return names;
}

// Checks presence and type along with the value. It uses EXPECT because the fatal ASSERT macros
// need a void function; a missing key is recorded as a failure and answered with -1.
int IntValue(const W_ExchangeItemClass& cls, const char* key) {
    const W_ExchangeValue* value = cls.GetItemValue(W_LStringW(key));
    EXPECT_NE(value, nullptr) << key;
    if (!value) return -1;
    EXPECT_EQ(value->GetDataType(), X_TYPE_INT32) << key;
    return value->GetInt32Value();
}

std::string StringValue(const W_ExchangeItemClass& cls, const char* key) {
    const W_ExchangeValue* value = cls.GetItemValue(W_LStringW(key));
    // Records no failure of its own for a missing key: the marker text makes the caller's
    // comparison fail and shows why.
    if (!value) return "<missing>";
    EXPECT_EQ(value->GetDataType(), X_TYPE_STRING) << key;
    return value->GetStringValue().ToUtf8();
}

// The virtual ids of the command descriptions in a sequence, in order.
std::vector<int> VirtIds(const W_ExchangeNode& sequence) {
    std::vector<int> ids;
    for (int i = 0; i < sequence.GetCount(); ++i) {
        const W_ExchangeItemClass* cls = sequence.GetItemClassByIdx(i);
        EXPECT_NE(cls, nullptr);
        // An entry that isn't a class is recorded as a failure and skipped, so the result can be
        // shorter than the sequence.
        if (cls) ids.push_back(IntValue(*cls, "virtcmdid"));
    }
    return ids;
}

// Counts the destructions of the commands it makes.
struct CountedPrintCommand : W_HXPrintCommand {
    CountedPrintCommand(int id, const char* job, int* destroyed)
        : W_HXPrintCommand(id, true, id, At_TecCmdUsedFor_BauteilVw, W_LStringW(job)),
          destroyed_(destroyed) {}
    // Overrides the base destructor, so it also runs when a list or a unique_ptr destroys the
    // command through its base type.
    ~CountedPrintCommand() override { ++*destroyed_; }
    // Borrowed from the test; the counter must outlive the command. In the tests it is therefore
    // declared ahead of the manager or sits outside its scope.
    int* destroyed_;
};

// A manager whose table the test gives; exposes the protected steps.
class TableManager : public W_HxCommandManager {
  public:
    using Row = std::pair<int, const char*>;
    explicit TableManager(std::vector<Row> rows) : rows_(std::move(rows)) {}
    // The &= has no short circuit: after a row that fails, the remaining rows are still added, and
    // the result is false if at least one of them failed.
    bool SetCommandList() override {
        bool ok = true;
        for (const Row& row : rows_)
            ok &= AddFensterEditCommand(row.first, W_LStringW(row.second));
        return ok;
    }
    // Decides the name that appears in the reported errors, here "CommandList for WexlaHX ...".
    At_TecCmdUsedForTyp GetUsedModul() const override { return At_TecCmdUsedFor_WexlaHX; }

  private:
    std::vector<Row> rows_;
};

// ---------------------------------------------------------------------------------------------------------
// The UI command factory and resource texts.

TEST_F(CommandsTest, FactoryLoadsOnlyIdsOfTheResourceTable) {
    W_WUIFactory& factory = WGetWUIFactory();
    // Creating and loading are two steps: a fresh command has no text yet, and LoadCommand fills
    // it from the resource table.
    std::unique_ptr<W_Command> known(factory.CreateCommand(20721, nullptr));
    ASSERT_NE(known, nullptr);
    EXPECT_FALSE(known->IsLoaded());
    EXPECT_TRUE(factory.LoadCommand(known.get()));
    EXPECT_EQ(known->GetText(), W_LStringW("cmd 20721"));
    EXPECT_EQ(known->GetState(), AT_CMDSTATE_ENABLED);

    // An id without a resource can be created but not loaded, whereas id 0 is already refused at
    // creation, as the last check shows.
    std::unique_ptr<W_Command> unknown(factory.CreateCommand(4242, nullptr));
    ASSERT_NE(unknown, nullptr);
    EXPECT_FALSE(factory.LoadCommand(unknown.get()));
    EXPECT_FALSE(unknown->IsLoaded());
    EXPECT_FALSE(factory.LoadCommand(nullptr));
    EXPECT_EQ(factory.CreateCommand(0, nullptr), nullptr);
}

TEST_F(CommandsTest, FactoryAnswersNullWhenTheHeapFails) {
    // Fails the next allocation only; the count is set back to 0 before the check, so that nothing
    // later is affected.
    W_Heap::FailNextAllocations(1);
    W_Command* command = WGetWUIFactory().CreateCommand(20721, nullptr);
    W_Heap::FailNextAllocations(0);
    EXPECT_EQ(command, nullptr);
}

TEST_F(CommandsTest, UnloadedCommandDescribesNothing) {
    W_Command command(20721, nullptr);
    W_ExchangeItemClass cls(W_LStringW("x"));
    // Without loaded resources there is nothing to describe: the call answers false and must leave
    // the class as it was, with no half-written items.
    EXPECT_FALSE(command.ToExchangeItem(cls, nullptr));
    EXPECT_EQ(cls.GetCount(), 0);
}

TEST(ResourceTest, MissingKeyGivesEmptyTextOrTheFallback) {
    W_Resource& resource = WGetResource();
    // The stored text wins over the fallback. The fallback counts only when the key is missing,
    // and without one a missing key gives the empty string.
    resource.SetText(W_LStringW("HXCTRL_TYP"), W_LStringW("Typ"));
    EXPECT_EQ(resource.GetText(W_LStringW("HXCTRL_TYP")), W_LStringW("Typ"));
    EXPECT_EQ(resource.GetText(W_LStringW("HXCTRL_TYP"), W_LStringW("fallback")), W_LStringW("Typ"));
    EXPECT_EQ(resource.GetText(W_LStringW("hxctrl_typ")), W_LStringW());  // keys are exact
    EXPECT_EQ(resource.GetText(W_LStringW("NOPE"), W_LStringW("NOPE")), W_LStringW("NOPE"));
    EXPECT_TRUE(resource.RemoveText(W_LStringW("HXCTRL_TYP")));
    EXPECT_EQ(resource.GetText(W_LStringW("HXCTRL_TYP")), W_LStringW());
}

// ---------------------------------------------------------------------------------------------------------
// Single commands.

TEST_F(CommandsTest, CommandWhoseUiCommandCannotBeLoadedStaysUninitialisedAndRetries) {
    // Takes the resource away before the first try. The failed InitCommand must keep no UI
    // command, which is why GetCommand and ToExchangeItem both answer null afterwards.
    ScopedCommandResources::Remove(20722);
    W_HXFensterEditCommand command(20722, true, 20722, At_TecCmdUsedFor_WexlaHX, W_LStringW("Bemassung"));
    EXPECT_FALSE(command.InitCommand());
    EXPECT_FALSE(command.IsInitialised());
    EXPECT_EQ(command.GetCommand(), nullptr);
    EXPECT_EQ(command.ToExchangeItem(), nullptr);

    // Once the resource exists, the same object can be initialised: a failed try is not
    // remembered.
    ScopedCommandResources::Add(20722);
    EXPECT_TRUE(command.InitCommand());
    EXPECT_TRUE(command.IsInitialised());
    ASSERT_NE(command.GetCommand(), nullptr);
    EXPECT_TRUE(command.GetCommand()->IsLoaded());
}

TEST_F(CommandsTest, DisabledCommandInitialisesInStateOne) {
    // The second argument is the enabled flag. False doesn't stop the initialisation; it shows up
    // as state 1 in the exchange form, where enabled commands carry 0.
    W_HXPrintCommand command(20745, false, 20745, At_TecCmdUsedFor_Mengenlisten,
                             W_LStringW("PrintMengenlisten"));
    ASSERT_TRUE(command.InitCommand());
    ASSERT_NE(command.GetCommand(), nullptr);
    EXPECT_EQ(command.GetCommand()->GetState(), AT_CMDSTATE_DISABLED);
    std::unique_ptr<W_ExchangeItemClass> cls(command.ToExchangeItem());
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(IntValue(*cls, "cmdstate"), 1);
    EXPECT_EQ(IntValue(*cls, "cmdtyp"), 7);
}

TEST_F(CommandsTest, NewCommandExchangeFormCarriesItsSectionAndEntryTypeAfterTheUiItems) {
    // The section "kunststoff" and the entry type come from the caller, while the additional info
    // "Entwurf" is the class's own.
    W_HXNewCommand command(20703, true, 20703, At_TecCmdTyp_NeuerFenstertyp, At_TecCmdUsedFor_Typverwaltung,
                           W_LStringW("kunststoff"), W_LStringW("hxentrytyp_fenstertyp"));
    EXPECT_EQ(command.GetAdditionalInfo(), W_LStringW("Entwurf"));
    ASSERT_TRUE(command.InitCommand());
    std::unique_ptr<W_ExchangeItemClass> cls(command.ToExchangeItem());
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->GetName(), W_LStringW("cmddescription"));
    // The order is part of the check: four integers of the command, four items of its UI command,
    // then the two items that a new-entry command adds. That makes ten.
    EXPECT_EQ(ChildNames(*cls),
              (std::vector<std::string>{"cmdtyp", "cmdusedfortyp", "virtcmdid", "orgrescmdid", "cmdtext",
                                        "cmdtooltip", "cmdimage", "cmdstate", "modulsektion", "hxentryyp"}));
    EXPECT_EQ(IntValue(*cls, "cmdtyp"), 1);
    EXPECT_EQ(IntValue(*cls, "cmdusedfortyp"), 2);
    EXPECT_EQ(IntValue(*cls, "virtcmdid"), 20703);
    EXPECT_EQ(IntValue(*cls, "orgrescmdid"), 20703);
    EXPECT_EQ(StringValue(*cls, "modulsektion"), "kunststoff");
    EXPECT_EQ(StringValue(*cls, "hxentryyp"), "hxentrytyp_fenstertyp");
}

TEST_F(CommandsTest, OtherCommandsCarryFourIntegersAndTheUiItems) {
    // The first argument is the resource id and the third the virtual id. Here they differ on
    // purpose: "orgrescmdid" must be 20730 and "virtcmdid" 20731, while the text "cmd 20730"
    // follows the resource id. With equal ids a mix-up would go unnoticed.
    W_HXGdEditCommand gd(20730, true, 20731, At_TecCmdUsedFor_Preistabellen);  // virtual id kept apart
    W_HXAvEditCommand av(20731, true, 20731, At_TecCmdUsedFor_BauteilVw);
    EXPECT_EQ(gd.GetAdditionalInfo(), W_LStringW("Rolladen"));
    EXPECT_EQ(av.GetAdditionalInfo(), W_LStringW());
    // This command reports the window-edit type and has no additional info of its own.
    EXPECT_EQ(av.GetCmdTyp(), At_TecCmdTyp_FensterEdit);
    ASSERT_TRUE(gd.InitCommand());
    std::unique_ptr<W_ExchangeItemClass> cls(gd.ToExchangeItem());
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(ChildNames(*cls),
              (std::vector<std::string>{"cmdtyp", "cmdusedfortyp", "virtcmdid", "orgrescmdid", "cmdtext",
                                        "cmdtooltip", "cmdimage", "cmdstate"}));
    EXPECT_EQ(IntValue(*cls, "cmdtyp"), 5);
    EXPECT_EQ(IntValue(*cls, "cmdusedfortyp"), 1);
    EXPECT_EQ(IntValue(*cls, "virtcmdid"), 20731);
    EXPECT_EQ(IntValue(*cls, "orgrescmdid"), 20730);
    EXPECT_EQ(StringValue(*cls, "cmdtext"), "cmd 20730");
}

TEST_F(CommandsTest, ExchangeFormGivesNullWhenTheHeapFails) {
    W_HXNewCommand command(20715, true, 20715, At_TecCmdTyp_NeueAnbaute, At_TecCmdUsedFor_Typverwaltung,
                           W_LStringW("*"), W_LStringW("hxentrytyp_rolladen"));
    ASSERT_TRUE(command.InitCommand());
    // The class, the first value, a later value, the UI command's values, the new command's own values.
    for (int skip : {0, 1, 3, 5, 8, 9}) {
        // Lets `skip` allocations pass and fails the one after them. Counted along the ten
        // children, 0 hits the class itself, 1 "cmdtyp", 3 "virtcmdid", 5 "cmdtext", 8 "cmdstate"
        // and 9 "modulsektion". In each case the result must be null, not a class with items
        // missing.
        W_Heap::FailAllocationsAfter(skip, 1);
        W_ExchangeItemClass* cls = command.ToExchangeItem();
        W_Heap::FailNextAllocations(0);
        EXPECT_EQ(cls, nullptr) << "failing allocation " << skip;
        // Does nothing for the expected null; it frees the class in case the expectation above did
        // not hold.
        delete cls;
    }
    // The command itself must come through the failed tries unharmed and describe itself as soon
    // as memory is available again.
    std::unique_ptr<W_ExchangeItemClass> cls(command.ToExchangeItem());
    EXPECT_NE(cls, nullptr);
}

// ---------------------------------------------------------------------------------------------------------
// The command list.

TEST_F(CommandsTest, ListRunsInBucketOrderAndWithinABucketInInsertionOrder) {
    // 30 buckets, the key as hash: 20760 and 20730 share bucket 0, 20761 and 20731 bucket 1.
    TableManager manager({{20761, "d"}, {20731, "b"}, {20760, "c"}, {20730, "a"}, {20732, "e"}});
    ASSERT_TRUE(manager.Init());
    std::unique_ptr<W_ExchangeItemSequence> list(manager.GetCommands().ToExchangeItem());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetName(), W_LStringW("cmddescriptionlist"));
    // 20732 has remainder 2 and so comes last. Bucket 0 holds 20760 before 20730 because 20760 was
    // added first; neither the ids nor the overall order of adding decides alone.
    EXPECT_EQ(VirtIds(*list), (std::vector<int>{20760, 20730, 20761, 20731, 20732}));
}

TEST_F(CommandsTest, InitCommandsStopsAtTheFirstFailure) {
    ScopedCommandResources::Remove(20702);
    // The remainders by 30 are 1, 2 and 3, so the list visits these commands in the order of their
    // ids, and the second one is the first to fail.
    TableManager manager({{20701, "first"}, {20702, "second"}, {20703, "third"}});
    EXPECT_FALSE(manager.Init());
    const W_HXCommandListe& list = manager.GetCommands();
    W_HXCommand* command = nullptr;
    // Lookup finds initialised and uninitialised commands alike: a failed Init does not remove
    // anything from the list.
    ASSERT_TRUE(list.Lookup(20701, command));
    EXPECT_TRUE(command->IsInitialised());
    ASSERT_TRUE(list.Lookup(20702, command));
    EXPECT_FALSE(command->IsInitialised());
    ASSERT_TRUE(list.Lookup(20703, command));
    EXPECT_FALSE(command->IsInitialised());  // never tried

    std::unique_ptr<W_ExchangeItemSequence> sequence(list.ToExchangeItem());
    // Commands without initialisation are left out of the exchange form, which therefore holds the
    // first one alone.
    EXPECT_EQ(VirtIds(*sequence), (std::vector<int>{20701}));

    // One failed run gives exactly one entry, however many commands were left uninitialised.
    ASSERT_EQ(handler_.Errors().size(), 1u);
    EXPECT_TRUE(handler_.Contains(W_LStringW("CommandList for WexlaHX could not be initialized")));
}

TEST_F(CommandsTest, EmptyListInitialisesAndDescribesNothing) {
    W_HXCommandListe list;
    // Having nothing to initialise counts as success, and the exchange form is an empty sequence
    // rather than null.
    EXPECT_TRUE(list.InitCommands());
    std::unique_ptr<W_ExchangeItemSequence> sequence(list.ToExchangeItem());
    ASSERT_NE(sequence, nullptr);
    EXPECT_EQ(sequence->GetCount(), 0);
}

// ---------------------------------------------------------------------------------------------------------
// Managers.

TEST_F(CommandsTest, AddCommandKeepsTheFirstCommandAndDestroysTheRejectedOne) {
    TableManager manager({});
    int destroyedFirst = 0;
    int destroyedSecond = 0;
    // The manager takes ownership with the unique_ptr even when it refuses the command: a second
    // one under the same id is destroyed at once, and the first stays in place with its info
    // "first".
    EXPECT_TRUE(
        manager.AddCommand(20740, std::make_unique<CountedPrintCommand>(20740, "first", &destroyedFirst)));
    EXPECT_FALSE(
        manager.AddCommand(20740, std::make_unique<CountedPrintCommand>(20740, "second", &destroyedSecond)));
    EXPECT_EQ(destroyedSecond, 1);
    EXPECT_EQ(destroyedFirst, 0);
    EXPECT_EQ(manager.GetAdditionalInfo(20740), W_LStringW("first"));
    // A null command is refused under an unused id too, so the count stays at 1.
    EXPECT_FALSE(manager.AddCommand(20741, nullptr));
    EXPECT_EQ(manager.GetCommands().Anzahl(), 1);
}

TEST_F(CommandsTest, ListDestroysItsCommands) {
    int destroyed = 0;
    {
        TableManager manager({});
        manager.AddCommand(1, std::make_unique<CountedPrintCommand>(1, "a", &destroyed));
        // 1 and 31 leave the same remainder by 30 and so share a bucket. The list must destroy
        // each command of a bucket, not just the first.
        manager.AddCommand(31, std::make_unique<CountedPrintCommand>(31, "b", &destroyed));
    }
    EXPECT_EQ(destroyed, 2);
}

TEST_F(CommandsTest, ManagerExchangeFormNeedsASequence) {
    W_HxTVCommandManager manager;
    ASSERT_TRUE(manager.Init());
    // The name matches the one used for sequences, so it is the node's type that gets it refused.
    // Neither this class nor null may be filled or cause a crash.
    W_ExchangeItemClass cls(W_LStringW("cmddescriptionlist"));
    EXPECT_FALSE(manager.ToExchangeItem(&cls));
    EXPECT_EQ(cls.GetCount(), 0);
    EXPECT_FALSE(manager.ToExchangeItem(nullptr));

    W_ExchangeItemSequence sequence(W_LStringW("cmddescriptionlist"));
    sequence.AddItem(new W_ExchangeValue(W_LStringW("before"), X_Int32(1)));
    EXPECT_TRUE(manager.ToExchangeItem(&sequence));
    // One item was there before and the type administration adds 26 commands: 18 with the ids
    // 20700 to 20717 and 8 with 20720 to 20727.
    EXPECT_EQ(sequence.GetCount(), 27);  // appended after what was there
    EXPECT_EQ(sequence.GetItemByIdx(0)->GetName(), W_LStringW("before"));
}

// A host handed a list short of a command would never offer it: the heap failing on any command's class
// fails the whole list with a report, and the host's sequence keeps only what it held before.
TEST_F(CommandsTest, ACommandListTheHeapCannotGiveWholeFailsAndLeavesTheSequenceAsItWas) {
    TableManager manager({{20730, "a"}, {20731, "b"}, {20732, "c"}});
    ASSERT_TRUE(manager.Init());
    int failed = 0;
    for (int skip = 0;; ++skip) {
        SCOPED_TRACE(skip);
        handler_.Clear();
        W_ExchangeItemSequence sequence(W_LStringW("cmddescriptionlist"));
        sequence.AddItem(new W_ExchangeValue(W_LStringW("before"), X_Int32(1)));
        W_Heap::FailAllocationsAfter(skip, 1);
        const bool whole = manager.ToExchangeItem(&sequence);
        const bool reached = W_Heap::FailuresPending() == 0;
        W_Heap::FailNextAllocations(0);
        if (!reached) {
            ASSERT_TRUE(whole);
            EXPECT_EQ(sequence.GetCount(), 4);
            break;
        }
        ++failed;
        EXPECT_FALSE(whole);
        EXPECT_EQ(ChildNames(sequence), std::vector<std::string>{"before"});
        ASSERT_EQ(handler_.Errors().size(), 1u);
        EXPECT_EQ(handler_.Errors()[0].GetEntry(0).text.Left(48),
                  W_LStringW("W_HXCommandListe - cmddescriptionlist: no memory"));

        W_Heap::FailAllocationsAfter(skip, 1);
        std::unique_ptr<W_ExchangeItemSequence> list(manager.GetCommands().ToExchangeItem());
        W_Heap::FailNextAllocations(0);
        EXPECT_EQ(list, nullptr);
    }
    EXPECT_GT(failed, 6);  // a class and its values for each of the three
}

TEST_F(CommandsTest, AManagerWhoseTableCannotBeSetReportsIt) {
    W_HxWexlaHXCommandManager manager;
    W_Heap::FailNextAllocations(1);  // the first command of the table
    EXPECT_FALSE(manager.Init());
    W_Heap::FailNextAllocations(0);
    EXPECT_TRUE(handler_.Contains(W_LStringW("CommandList for WexlaHX could not be set")));
    // The table has seven rows. The failed allocation costs the first one, and the other six are
    // still added although Init answers false.
    EXPECT_EQ(manager.GetCommands().Anzahl(), 6);
}

TEST_F(CommandsTest, AFailedLoadLeavesTheCommandsAfterItInMapOrderUninitialised) {
    // The ids 20700 to 20727 leave the remainders 0 to 27, so map order equals id order here.
    // Initialisation stops at 20725, and 20726 and 20727 are not reached.
    ScopedCommandResources::Remove(20725);
    W_HxTVCommandManager manager;
    EXPECT_FALSE(manager.Init());
    EXPECT_TRUE(handler_.Contains(W_LStringW("CommandList for WexlaHX could not be initialized")));
    W_ExchangeItemSequence sequence(W_LStringW("cmddescriptionlist"));
    // The manager can still be described after the failed Init: it answers true and gives the 23
    // commands that were initialised before the stop, 18 from the first range and 5 from the
    // second.
    ASSERT_TRUE(manager.ToExchangeItem(&sequence));
    std::vector<int> expected;
    for (int id = 20700; id <= 20717; ++id)
        expected.push_back(id);
    for (int id = 20720; id <= 20724; ++id)
        expected.push_back(id);
    EXPECT_EQ(VirtIds(sequence), expected);
    EXPECT_EQ(manager.GetAdditionalInfo(20726), W_LStringW("Fuellungen"));  // still there, not initialised
}

// One expected row of a command table, in the map's order.
struct Row {
    int id;
    // The expected "cmdtyp" as a plain number, so that a changed enumeration value makes the test
    // fail too.
    int typ;
    // Compared with GetAdditionalInfo of the manager; it isn't an item of the exchange form.
    const char* info;
    // Null marks a row whose exchange form must do without the two extra items and have eight
    // children.
    const char* section;  // new-entry commands only
    const char* entry;
};

struct TableCase {
    const char* name;
    // A plain function pointer to one instance of Make, so that a single test body can build
    // managers of different classes.
    std::unique_ptr<W_HxCommandManager> (*make)();
    int usedFor;
    // Must be listed in the order in which the manager's list runs, by bucket and not by id,
    // because the test compares row by row.
    std::vector<Row> rows;
};

// M must be default constructible and derive from W_HxCommandManager; the manager is returned
// uninitialised, and the test calls Init itself.
template <class M>
std::unique_ptr<W_HxCommandManager> Make() {
    return std::make_unique<M>();
}

// Derives the fifteen material rows from a running id, three per material: "holz" gets 20700 to
// 20702, "alu" 20706 to 20708. The order of the materials therefore fixes the ids, and the loop
// ends just before 20715, where the written-out rows go on.
std::vector<Row> TypeAdministrationRows() {
    std::vector<Row> rows;
    int id = 20700;
    for (const char* material : {"holz", "kunststoff", "alu", "holzalu", "aluplus"}) {
        rows.push_back({id++, 1, "Entwurf", material, "hxentrytyp_fenstertyp"});
        rows.push_back({id++, 2, "Entwurf", material, "hxentrytyp_vorlage"});
        rows.push_back({id++, 2, "Entwurf", material, "hxentrytyp_vorlage_aus_etyp"});
    }
    rows.push_back({20715, 3, "Entwurf", "*", "hxentrytyp_rolladen"});
    rows.push_back({20716, 3, "Entwurf", "*", "hxentrytyp_jalousie"});
    rows.push_back({20717, 3, "Entwurf", "*", "hxentrytyp_fliegengitter"});
    rows.push_back({20720, 5, "Rolladen", nullptr, nullptr});
    rows.push_back({20721, 6, "Uebersicht", nullptr, nullptr});
    rows.push_back({20722, 6, "Bemassung", nullptr, nullptr});
    rows.push_back({20723, 6, "Rahmen", nullptr, nullptr});
    rows.push_back({20724, 6, "Fluegel", nullptr, nullptr});
    rows.push_back({20725, 6, "Beschlag", nullptr, nullptr});
    rows.push_back({20726, 6, "Fuellungen", nullptr, nullptr});
    rows.push_back({20727, 6, "Sprossen", nullptr, nullptr});
    return rows;
}

// Takes the handler and the resource table from CommandsTest; the parameter is an index into
// TableCases.
class CommandTableTest : public CommandsTest, public ::testing::WithParamInterface<int> {};

// The position of a case is its test parameter, so a new case belongs at the end and needs a
// larger range at the instantiation.
std::vector<TableCase> TableCases() {
    std::vector<TableCase> cases;
    cases.push_back({"W_HxTVCommandManager", &Make<W_HxTVCommandManager>, 2, TypeAdministrationRows()});
    // Pairs of ids with the same remainder stand together: 20730 and 20760 both give 0, 20731 and
    // 20761 both give 1. This is why the 2076x ids appear near the top, each behind its 2073x
    // partner, which must have been added first.
    cases.push_back({"W_HxPtabCommandManager",
                     &Make<W_HxPtabCommandManager>,
                     1,
                     {{20730, 5, "Rolladen", nullptr, nullptr},
                      {20760, 6, "Handelstyp", nullptr, nullptr},
                      {20731, 6, "Uebersicht", nullptr, nullptr},
                      {20761, 6, "Konstruktionsbezug", nullptr, nullptr},
                      {20732, 6, "Bemassung", nullptr, nullptr},
                      {20733, 6, "Rahmen", nullptr, nullptr},
                      {20734, 6, "Fluegel", nullptr, nullptr},
                      {20735, 6, "Beschlag", nullptr, nullptr},
                      {20736, 6, "Fuellungen", nullptr, nullptr},
                      {20737, 6, "Sprossen", nullptr, nullptr},
                      {20738, 6, "Entwurf", nullptr, nullptr},
                      {20739, 6, "Anbaute", nullptr, nullptr}}});
    // The ids 20731 to 20737 also occur in the table before. That is no clash, as each manager has
    // its own list; the expected "cmdusedfortyp" is 3 here instead of 1.
    cases.push_back({"W_HxWexlaHXCommandManager",
                     &Make<W_HxWexlaHXCommandManager>,
                     3,
                     {{20731, 6, "Uebersicht", nullptr, nullptr},
                      {20732, 6, "Bemassung", nullptr, nullptr},
                      {20733, 6, "Rahmen", nullptr, nullptr},
                      {20734, 6, "Fluegel", nullptr, nullptr},
                      {20735, 6, "Beschlag", nullptr, nullptr},
                      {20736, 6, "Fuellungen", nullptr, nullptr},
                      {20737, 6, "Sprossen", nullptr, nullptr}}});
    // These are new-entry commands throughout, so each row has a section and an entry type and its
    // exchange form carries the extra items.
    cases.push_back({"W_HxArtVwCommandManager",
                     &Make<W_HxArtVwCommandManager>,
                     4,
                     {{20750, 4, "Entwurf", "*", "hxentrytyp_technikprofil"},
                      {20751, 4, "Entwurf", "*", "hxentrytyp_technikbeschlag"},
                      {20752, 4, "Entwurf", "*", "hxentrytyp_rolladenprofil"},
                      {20753, 4, "Entwurf", "*", "hxentrytyp_aluplusprofil"}}});
    return cases;
}

TEST_P(CommandTableTest, TableIsTranscribedExactlyAndComesOutInMapOrder) {
    // TableCases returns a temporary vector that is gone after this statement, so the case is
    // moved out into an object of its own instead of being bound by reference.
    const TableCase tc = std::move(TableCases()[GetParam()]);
    std::unique_ptr<W_HxCommandManager> manager = tc.make();
    EXPECT_EQ(manager->ClassName(), W_LStringW(tc.name));
    ASSERT_TRUE(manager->Init());
    EXPECT_TRUE(handler_.Errors().empty());
    // Compares the count before the rows: a command too many would otherwise stay unseen, and a
    // missing one would make the loop read past the sequence.
    EXPECT_EQ(manager->GetCommands().Anzahl(), static_cast<int>(tc.rows.size()));

    W_ExchangeItemSequence sequence(W_LStringW("cmddescriptionlist"));
    ASSERT_TRUE(manager->ToExchangeItem(&sequence));
    ASSERT_EQ(sequence.GetCount(), static_cast<int>(tc.rows.size()));
    for (size_t i = 0; i < tc.rows.size(); ++i) {
        const Row& row = tc.rows[i];
        SCOPED_TRACE(row.id);
        const W_ExchangeItemClass* cls = sequence.GetItemClassByIdx(static_cast<int>(i));
        ASSERT_NE(cls, nullptr);
        EXPECT_EQ(IntValue(*cls, "virtcmdid"), row.id);
        // In these tables the resource id and the virtual id are the same number, unlike in the
        // single-command test that keeps them apart.
        EXPECT_EQ(IntValue(*cls, "orgrescmdid"), row.id);
        EXPECT_EQ(IntValue(*cls, "cmdtyp"), row.typ);
        EXPECT_EQ(IntValue(*cls, "cmdusedfortyp"), tc.usedFor);
        EXPECT_EQ(IntValue(*cls, "cmdstate"), 0);
        EXPECT_EQ(manager->GetAdditionalInfo(row.id), W_LStringW(row.info));
        if (row.section) {
            EXPECT_EQ(StringValue(*cls, "modulsektion"), row.section);
            EXPECT_EQ(StringValue(*cls, "hxentryyp"), row.entry);
        } else {
            EXPECT_EQ(cls->GetItemValue(W_LStringW("modulsektion")), nullptr);
            // Eight children are the four integers and the four UI items; together with the
            // missing "modulsektion" this rules out a leftover of the new-entry form.
            EXPECT_EQ(cls->GetCount(), 8);
        }
    }
}

// The end of the range is exclusive, giving the indexes 0 to 3 for the four cases. A larger end
// without a further case would index past the vector.
INSTANTIATE_TEST_SUITE_P(Managers, CommandTableTest, ::testing::Range(0, 4));

TEST_F(CommandsTest, AdditionalInfoOfTheTypeAdministration) {
    W_HxTVCommandManager manager;
    manager.Init();
    EXPECT_EQ(manager.GetAdditionalInfo(20721), W_LStringW("Uebersicht"));
    EXPECT_EQ(manager.GetAdditionalInfo(20700), W_LStringW("Entwurf"));
    EXPECT_EQ(manager.GetAdditionalInfo(20720), W_LStringW("Rolladen"));
    // 20718 lies in the gap between the two id ranges of this manager. An unknown id, negative
    // ones included, gives the empty string and no failure.
    EXPECT_EQ(manager.GetAdditionalInfo(20718), W_LStringW());
    EXPECT_EQ(manager.GetAdditionalInfo(-1), W_LStringW());
}

TEST_F(CommandsTest, ClassNames) {
    // The name comes from the object here and from the class below; both forms must agree with the
    // spelling of the class, and the lower-case form is derived from it.
    W_HxTVCommandManager tv;
    EXPECT_EQ(tv.ClassName(), W_LStringW("W_HxTVCommandManager"));
    EXPECT_EQ(tv.LowerClassName(), W_LStringW("w_hxtvcommandmanager"));
    EXPECT_EQ(W_HxCommandManager::StaticClassName(), W_LStringW("W_HxCommandManager"));
    EXPECT_EQ(W_HxVgVwCommandManager::StaticClassName(), W_LStringW("W_HxVgVwCommandManager"));
    EXPECT_EQ(W_HxPtabCommandManager::StaticClassString(), W_LStringW("W_HxPtabCommandManager"));
}

}  // namespace
