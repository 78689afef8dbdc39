// The settings' lazily created calculation-mode catalogues and command managers, and the two print managers
// whose commands depend on the user's rights.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "agents/WCalcModeSettings.h"
#include "settings/W6erSettings.h"
#include "settings/WHxCommandManager.h"
#include "settings/tests/CommandResources.h"
#include "testing/ConstructionReferences.h"
#include "testing/FakeModules.h"
#include "testing/SettingsFixture.h"

namespace {

using hxtest::FakeDispatcher;
using hxtest::FakeModule;

// A getter of the settings, named after the object it creates.
struct Getter {
    // Checked against ClassName() of the created object, so it must be the exact class name; it
    // also labels the traces of the loops.
    const char* className;
    const char* failure;  // the detail of a failed creation
    // Compared exactly with GetLine() of the exception, so a getter that reports another line
    // needs its entry here changed too.
    int line;             // the line the failure names
    // The result type is the common base, so getters with different return types fit one
    // signature. A call throws W_InfoException when the creation fails.
    std::function<const IObject*(W_V6Settings&)> get;
};

// The nine catalogue getters. The F catalogue stands in this list too, but it also has tests of
// its own because its content comes from a module on the bus.
std::vector<Getter> CatalogueGetters() {
    return {
        {"W_BCalcModeSettings", "failure initializing BModeSettings", 1999,
         [](W_V6Settings& s) { return s.GetBModeSettings(); }},
        {"W_HCalcModeSettings", "failure initializing HModeSettings", 2019,
         [](W_V6Settings& s) { return s.GetHModeSettings(); }},
        {"W_KCalcModeSettings", "failure initializing KModeSettings", 2039,
         [](W_V6Settings& s) { return s.GetKModeSettings(); }},
        {"W_RCalcModeSettings", "failure initializing RModeSettings", 2059,
         [](W_V6Settings& s) { return s.GetRModeSettings(); }},
        {"W_JCalcModeSettings", "failure initializing JModeSettings", 2079,
         [](W_V6Settings& s) { return s.GetJModeSettings(); }},
        {"W_CCalcModeSettings", "failure initializing CModeSettings", 2099,
         [](W_V6Settings& s) { return s.GetCModeSettings(); }},
        {"W_UCalcModeSettings", "failure initializing UModeSettings", 2119,
         [](W_V6Settings& s) { return s.GetUModeSettings(); }},
        {"W_GCalcModeSettings", "failure initializing GModeSettings", 2139,
         [](W_V6Settings& s) { return s.GetGModeSettings(); }},
        {"W_FCalcModeSettings", "failure initializing FModeSettings", 2160,
         [](W_V6Settings& s) { return s.GetFModeSettings(); }},
    };
}

// Kept apart from Getter because a catalogue has no command table whose size could be checked.
struct ManagerGetter {
    Getter getter;
    // Must equal both the number of commands the manager holds and the number of descriptions it
    // gives, so a command added to a table needs a new count here.
    int commands;  // the size of its table
};

// The six manager getters with their table sizes. The sizes also serve as a lower bound for the
// heap test, which needs more failed builds than a manager has commands.
std::vector<ManagerGetter> ManagerGetters() {
    return {
        {{"W_HxTVCommandManager", "failure initializing W_HxTVCommandManager", 1873,
          [](W_V6Settings& s) { return s.GetHxTVCommandManager(); }},
         26},
        {{"W_HxPtabCommandManager", "failure initializing W_HxPtabCommandManager", 1894,
          [](W_V6Settings& s) { return s.GetHxPtabCommandManager(); }},
         12},
        {{"W_HxWexlaHXCommandManager", "failure initializing W_HxWexlaHXCommandManager", 1915,
          [](W_V6Settings& s) { return s.GetHxWexlaHXCommandManager(); }},
         7},
        {{"W_HxBaVwCommandManager", "failure initializing W_HxBaVwCommandManager", 1936,
          [](W_V6Settings& s) { return s.GetHxBaVwCommandManager(); }},
         2},
        {{"W_HxVgVwCommandManager", "failure initializing W_HxVgVwCommandManager", 1957,
          [](W_V6Settings& s) { return s.GetHxVgVwCommandManager(); }},
         1},
        {{"W_HxArtVwCommandManager", "failure initializing W_HxArtVwCommandManager", 1978,
          [](W_V6Settings& s) { return s.GetHxArtVwCommandManager(); }},
         4},
    };
}

// Joins the nine catalogues and the six managers into 15 getters, for the tests of behaviour that
// both kinds share: one creation per settings object and the way a creation fails.
std::vector<Getter> AllGetters() {
    std::vector<Getter> all = CatalogueGetters();
    for (const ManagerGetter& m : ManagerGetters())
        all.push_back(m.getter);
    return all;
}

// The settings with the standard-administration module on the bus (the print managers ask it for rights)
// and the full command resource table.
class LazyTest : public hxtest::SettingsTest {
  protected:
    // The base comes first, then both fakes go on the bus. A failed ASSERT here makes googletest
    // skip the test body, so no test runs against a half-attached bus.
    void SetUp() override {
        hxtest::SettingsTest::SetUp();
        ASSERT_TRUE(dispatcher.AttachToBus());
        ASSERT_TRUE(stdvw.AttachToBus());
    }
    // Adds a right to the answer the fake module already holds, so repeated calls add up. It has
    // to run before the manager concerned is requested, because a manager that was already created
    // is kept with the states it has.
    void GrantRight(const char* name, const char* access) {
        W_ExchangeItemClass& answer = stdvw.Answer("$get_technical_user_rights");
        W_ExchangeItemSequence* rights = answer.GetItemSequence("access_rights");
        // The first grant creates the sequence and later ones reuse it, so all granted rights end
        // up in one "access_rights" list.
        if (rights == nullptr)
            rights = answer.AddItem(std::make_unique<W_ExchangeItemSequence>("access_rights"));
        auto* entry = rights->AddItem(std::make_unique<W_ExchangeItemClass>(name));
        entry->AddItem(new W_ExchangeValue("module_access", X_String(access)));
    }
    // Of every command description the manager gives, in order: virtual id, type, used-for and state.
    struct Described {
        int id, typ, usedFor, state;
        // Compares all four fields, which lets a whole list of descriptions be checked with one
        // EXPECT_EQ, order included.
        bool operator==(const Described&) const = default;
    };
    // Reads the commands through the manager's own export. A command whose initialisation did not
    // succeed is missing from the result, so the size of the list tells how far Init came.
    static std::vector<Described> Describe(const W_HxCommandManager& manager) {
        W_ExchangeItemSequence sequence("cmddescriptionlist");
        EXPECT_TRUE(manager.ToExchangeItem(&sequence));
        std::vector<Described> described;
        for (int i = 0; i < sequence.GetCount(); ++i) {
            const W_ExchangeItemClass* cls = sequence.GetItemClassByIdx(i);
            // Each of the four keys must be present in the description, because the result of the
            // lookup is dereferenced at once.
            auto value = [cls](const char* key) { return cls->GetItemValue(key)->GetInt32Value(); };
            described.push_back(
                {value("virtcmdid"), value("cmdtyp"), value("cmdusedfortyp"), value("cmdstate")});
        }
        return described;
    }

    // A member, so the command table is there before a test body requests its first manager. Tests
    // take single ids out with Remove and put them back with Add.
    ScopedCommandResources resources;
    FakeDispatcher dispatcher;
    FakeModule stdvw{"taviacs32"};
};

// The second request must give the same pointer, which shows that the settings keep the object
// instead of building an equal one.
TEST_F(LazyTest, EachGetterCreatesItsObjectOnceAndKeepsIt) {
    for (const Getter& g : AllGetters()) {
        SCOPED_TRACE(g.className);
        const IObject* first = g.get(Settings());
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->ClassName(), W_LStringW(g.className));
        EXPECT_EQ(g.get(Settings()), first);
    }
}

TEST_F(LazyTest, ManagersAreInitialisedWithTheirTables) {
    for (const ManagerGetter& m : ManagerGetters()) {
        SCOPED_TRACE(m.getter.className);
        // The getter hands out the base type, so the cast also proves that the object is a command
        // manager; it gives null for anything else.
        const auto* manager = dynamic_cast<const W_HxCommandManager*>(m.getter.get(Settings()));
        ASSERT_NE(manager, nullptr);
        // Two different counts: this one is the size of the table, the next one the number of
        // commands that can be described. They differ when Init stops early.
        EXPECT_EQ(manager->GetCommands().Anzahl(), m.commands);
        EXPECT_EQ(static_cast<int>(Describe(*manager).size()), m.commands);  // every command initialised
    }
    EXPECT_TRUE(env.Handler().Errors().empty());
}

TEST_F(LazyTest, AManagerIsInitialisedOnlyOnceEvenWhenItsInitFails) {
    // Id 20721 follows 20720 in the table of 26 commands. Init stops there, so the 18 commands
    // 20700 to 20717 and 20720 remain, 19 in all.
    ScopedCommandResources::Remove(20721);
    W_HxCommandManager* manager = Settings().GetHxTVCommandManager();
    ASSERT_EQ(env.Handler().Errors().size(), 1u);
    EXPECT_TRUE(env.Handler().Contains("CommandList for WexlaHX could not be initialized"));

    // With the resource back, a second Init could succeed. The unchanged pointer, error count and
    // 19 commands therefore show that none was run.
    ScopedCommandResources::Add(20721);
    EXPECT_EQ(Settings().GetHxTVCommandManager(), manager);
    EXPECT_EQ(env.Handler().Errors().size(), 1u);  // no second Init
    EXPECT_EQ(Describe(*manager).size(), 19u);     // 20700-20717 and 20720; the rest never tried again
}

// Unlike an Init that lacks a resource, a failed allocation leaves nothing behind: the getter
// throws, and the same settings object can still create the object on a later request.
TEST_F(LazyTest, AFailedCreationThrowsAndALaterRequestTriesAgain) {
    for (const Getter& g : AllGetters()) {
        SCOPED_TRACE(g.className);
        W_Heap::FailNextAllocations(1);
        // The checks in the handler are skipped when nothing is thrown, so the flag is needed to
        // notice a getter that returns normally.
        bool thrown = false;
        try {
            g.get(Settings());
        } catch (const W_InfoException& e) {
            thrown = true;
            EXPECT_EQ(e.GetSource(), W_LStringW("W6erSettings"));
            EXPECT_EQ(e.GetLine(), g.line);
            ASSERT_EQ(e.GetError().GetCount(), 1);
            const W_ErrorEntry& entry = e.GetError().GetEntry(0);
            EXPECT_EQ(entry.kind, W_ErrorEntry::Kind::DetailText);
            EXPECT_EQ(entry.text, W_LStringW(g.failure));
            EXPECT_EQ(entry.number, 0);
            EXPECT_TRUE(e.GetError().IsSammelModus());
        }
        // Withdraws a failure that was not used up, so that it cannot hit the second request or
        // the test's own allocations.
        W_Heap::FailNextAllocations(0);
        EXPECT_TRUE(thrown);
        const IObject* created = g.get(Settings());
        ASSERT_NE(created, nullptr);
        EXPECT_EQ(created->ClassName(), W_LStringW(g.className));
    }
}

TEST_F(LazyTest, ANewEnvironmentStartsWithNothingCreated) {
    // The missing resource makes each Init report one error, which turns the error count into a
    // count of Inits: one before the release, two after it.
    ScopedCommandResources::Remove(20731);
    Settings().GetHxWexlaHXCommandManager();
    ASSERT_EQ(env.Handler().Errors().size(), 1u);
    // The old settings must go first. Their managers go with them, so the next request has to
    // create one again.
    W_V6Settings::ReleaseInstance();
    W_Error error;
    ASSERT_TRUE(W_V6Settings::InitInstance(error));
    Settings().GetHxWexlaHXCommandManager();  // created and initialised anew
    EXPECT_EQ(env.Handler().Errors().size(), 2u);
}

// The missing module is treated differently from a failed allocation: the getter does not throw,
// and the uninitialised catalogue is kept.
TEST_F(LazyTest, TheFCatalogueIsKeptEvenWhenItsModuleWasAwayAndNotInitialisedAgain) {
    FakeModule constructref{"constructref32"};  // not installed yet
    const W_FCalcModeSettings* f = Settings().GetFModeSettings();
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->IsInitialised());

    // The module could answer from here on, so a call count of 0 shows that the later request did
    // not try Init again.
    ASSERT_TRUE(constructref.AttachToBus());
    EXPECT_EQ(Settings().GetFModeSettings(), f);
    EXPECT_EQ(constructref.CallCount(), 0);  // Init ran once, with the first request only
    EXPECT_FALSE(f->IsInitialised());
}

// A manager whose Init the heap failed would offer fewer commands for the life of the settings, with one
// report long gone: the getter fails as a failed creation does, and the next request builds it whole.
TEST_F(LazyTest, AManagerThatTheHeapLeftShortIsNotKept) {
    GrantRight("tec_mengenlisten_drucken", "access_full");
    for (const ManagerGetter& m : ManagerGetters()) {
        SCOPED_TRACE(m.getter.className);
        int failedBuilds = 0;
        // Each round fails one allocation further on: skip 0 hits the first, skip 1 the second,
        // and so on. The loop ends with the first build that finishes before the failure is due.
        for (int skip = 0;; ++skip) {
            SCOPED_TRACE(skip);
            // Fresh settings in each round, because the manager completed in the round before
            // would otherwise be returned without any allocation to fail.
            W_V6Settings::ReleaseInstance();
            W_Error error;
            ASSERT_TRUE(W_V6Settings::InitInstance(error));
            // Armed after the settings are set up, so the count begins with the getter's own
            // allocations.
            W_Heap::FailAllocationsAfter(skip, 1);
            bool thrown = false;
            try {
                m.getter.get(Settings());
            } catch (const W_InfoException& e) {
                thrown = true;
                EXPECT_EQ(e.GetLine(), m.getter.line);
                EXPECT_EQ(e.GetError().GetEntry(0).text, W_LStringW(m.getter.failure));
            }
            // Has to be read before the next line clears the counter. Zero pending means that the
            // failure struck during the build; otherwise the build needed at most skip
            // allocations.
            const bool reached = W_Heap::FailuresPending() == 0;
            W_Heap::FailNextAllocations(0);
            if (!reached) break;
            ASSERT_TRUE(thrown) << "a manager the heap failed at allocation " << skip + 1 << " is kept";
            ++failedBuilds;
            // Same settings object, heap working again: the retry must give the full table, with
            // nothing left over from the broken build.
            const auto* manager = dynamic_cast<const W_HxCommandManager*>(m.getter.get(Settings()));
            ASSERT_NE(manager, nullptr);
            EXPECT_EQ(static_cast<int>(Describe(*manager).size()), m.commands);
        }
        // For the table of 26 commands this asks for at least 27 failed builds, so the loop cannot
        // pass by ending early.
        EXPECT_GT(failedBuilds, m.commands);  // at least the creation and each command
    }
}

// The F catalogue is built through the module's answer, which crosses the bus. Wherever the heap fails on
// the way, the getter fails as a failed creation does and keeps nothing; the next request builds it whole.
TEST_F(LazyTest, TheFCatalogueThatTheHeapLeftShortIsNotKept) {
    FakeModule constructref{"constructref32"};
    ASSERT_TRUE(constructref.AttachToBus());
    // Three references with the flag set for F1 and F3. The finished catalogue lists just these
    // two, as "F1;F3".
    hxtest::AnswerConstructionReferences(constructref, {{u"F1", true}, {u"F2", false}, {u"F3", true}});
    int failedBuilds = 0;
    for (int skip = 0;; ++skip) {
        SCOPED_TRACE(skip);
        W_V6Settings::ReleaseInstance();
        W_Error error;
        ASSERT_TRUE(W_V6Settings::InitInstance(error));
        // Drops what the failed build of the previous round reported, so reports do not pile up
        // over the rounds.
        env.Handler().Clear();
        W_Heap::FailAllocationsAfter(skip, 1);
        bool thrown = false;
        try {
            Settings().GetFModeSettings();
        } catch (const W_InfoException& e) {
            thrown = true;
            EXPECT_EQ(e.GetLine(), 2160);
            EXPECT_EQ(e.GetError().GetEntry(0).text, W_LStringW("failure initializing FModeSettings"));
        }
        const bool reached = W_Heap::FailuresPending() == 0;
        W_Heap::FailNextAllocations(0);
        if (!reached) {  // past the build: the catalogue came out whole
            EXPECT_FALSE(thrown);
            break;
        }
        ASSERT_TRUE(thrown) << "a build the heap failed at allocation " << skip + 1 << " is kept";
        ++failedBuilds;
        // Taken after the failed build, which may or may not have got as far as asking the module.
        // Only the difference of one belongs to the retry.
        const int calls = constructref.CallCount(u"liste_KonsBezug");
        const W_FCalcModeSettings* f = Settings().GetFModeSettings();
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(f->IsInitialised());
        EXPECT_EQ(f->GetAllKeys(), W_LStringW(u"F1;F3"));
        EXPECT_EQ(constructref.CallCount(u"liste_KonsBezug"), calls + 1);  // asked again
    }
    EXPECT_GT(failedBuilds, 2);  // the creation, the call over the bus and the entries
}

// State 0 is an available print command, 1 a disabled one. The cases show that each right governs
// its own command, that the access is compared ignoring case and that read access is not enough.
TEST_F(LazyTest, PrintCommandsAreDisabledWithoutFullAccess) {
    struct Case {
        const char* right;   // granted right, or null
        const char* access;  // its access
        int baVwState;       // state of 20740
        int vgVwState;       // state of 20745
    };
    const Case cases[] = {
        {nullptr, nullptr, 1, 1},
        {"tec_fertigungsauftrag_drucken", "access_full", 0, 1},
        {"tec_mengenlisten_drucken", "ACCESS_FULL", 1, 0},
        {"tec_mengenlisten_drucken", "access_read", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.right ? c.right : "no right");
        // Replaces the whole answer, which drops the right granted in the previous case. It must
        // come before GrantRight, which adds to this answer.
        stdvw.SetAnswer("$get_technical_user_rights", hxtest::MakeReturnAnswer(true));
        if (c.right) GrantRight(c.right, c.access);
        // Managers keep the states they were built with, so new settings are needed for the rights
        // of this case to count.
        W_V6Settings::ReleaseInstance();
        W_Error error;
        ASSERT_TRUE(W_V6Settings::InitInstance(error));

        // Component administration: the editor tab, then the print command (map order).
        EXPECT_EQ(Describe(*Settings().GetHxBaVwCommandManager()),
                  (std::vector<Described>{{20731, 6, 5, 0}, {20740, 7, 5, c.baVwState}}));
        // This manager has the print command alone, so its single description shows the effect of
        // the right directly.
        EXPECT_EQ(Describe(*Settings().GetHxVgVwCommandManager()),
                  (std::vector<Described>{{20745, 7, 6, c.vgVwState}}));
        EXPECT_EQ(Settings().GetHxBaVwCommandManager()->GetAdditionalInfo(20731), W_LStringW("Uebersicht"));
        EXPECT_EQ(Settings().GetHxBaVwCommandManager()->GetAdditionalInfo(20740),
                  W_LStringW("PrintAvListen"));
        EXPECT_EQ(Settings().GetHxVgVwCommandManager()->GetAdditionalInfo(20745),
                  W_LStringW("PrintMengenlisten"));
    }
}

}  // namespace
