/*
 * Exercises the one process-wide control logger from its creation to the files it writes. A test
 * creates the logger under a name, feeds it copies of exchange items, durations and typed lines,
 * and then checks what it holds in memory or what Save leaves in the "logs" folder. Items go into
 * a tree that becomes an XML file named after the logger, typed lines go into one .dat file per
 * entry name, and durations go into TimeLog.dat as well as the tree. InitInstance must succeed
 * before the Logger() helper is used, and the teardown releases the logger so that the next test
 * starts without one.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "settings/WHxCtrlLogger.h"
#include "testing/SettingsFixture.h"
#include "waf/WSettings.h"
#include "wrl/WExchangeXml.h"
#include "wrl/WObject.h"

namespace fs = std::filesystem;

namespace {

// Builds on the platform environment, whose log base folder holds the files and whose handler
// collects the reported errors.
class LoggerTest : public hxtest::PlatformTest {
  protected:
    // The logger does not create its folder and writes nothing without it, so the folder has to
    // exist before a test saves.
    void SetUp() override { fs::create_directories(LogDir()); }
    // The logger is static and would outlive the test, and a later InitInstance with another name
    // would then be refused. Releasing is also fine when the test made no logger.
    void TearDown() override { W_HxCtrlLogger::ReleaseInstance(); }
    fs::path LogDir() const { return env.LogBaseDir() / "logs"; }
    std::string Read(const char* file) const { return hxtest::Environment::ReadFile(LogDir() / file); }
    // Dereferences the instance unchecked, so call it only after an InitInstance that succeeded.
    static W_HxCtrlLogger& Logger() { return *W_HxCtrlLogger::GetInstance(); }

    // Builds a small item with a text and a number, so a test can check that both kinds of value
    // survive the copy. The caller owns it.
    static std::unique_ptr<W_ExchangeItemClass> Request(const char* text) {
        auto item = std::make_unique<W_ExchangeItemClass>("request");
        item->AddItem(std::make_unique<W_ExchangeValue>("text", X_String(W_LStringW(text))));
        item->AddItem(std::make_unique<W_ExchangeValue>("count", X_Int32(3)));
        return item;
    }
    // Counts by name because the tree may hold several children of the same name, such as one
    // "timelog" for each save.
    static int CountChildren(const W_ExchangeItemClass& tree, const char* name) {
        int n = 0;
        for (int i = 0; i < tree.GetCount(); ++i)
            if (tree.GetItemByIdx(i)->GetName() == name) ++n;
        return n;
    }
};

TEST_F(LoggerTest, InitInstanceCreatesOneLoggerAndComparesNamesIgnoringCase) {
    EXPECT_EQ(W_HxCtrlLogger::GetInstance(), nullptr);
    EXPECT_TRUE(W_HxCtrlLogger::InitInstance("Run"));
    W_HxCtrlLogger* first = W_HxCtrlLogger::GetInstance();
    ASSERT_NE(first, nullptr);
    // Asking again under the same name is a success but creates nothing: the instance and the
    // spelling "Run" stay. A different name is refused while a logger exists.
    EXPECT_TRUE(W_HxCtrlLogger::InitInstance("run"));
    EXPECT_FALSE(W_HxCtrlLogger::InitInstance("other"));
    EXPECT_EQ(W_HxCtrlLogger::GetInstance(), first);
    EXPECT_EQ(first->GetName(), W_LStringW("Run"));
    W_HxCtrlLogger::ReleaseInstance();
    EXPECT_EQ(W_HxCtrlLogger::GetInstance(), nullptr);
    W_HxCtrlLogger::ReleaseInstance();  // harmless without a logger
}

// A logger name and an entry name both become file names, so path separators of either kind,
// parent folders and control characters are refused, and the refusal is reported.
TEST_F(LoggerTest, NamesThatAreNotOneSafeFileNameAreRefused) {
    for (const char* name : {"../x", "a/b", "a\\b", "..", "", "tab\there"}) {
        EXPECT_FALSE(W_HxCtrlLogger::InitInstance(name)) << name;
        EXPECT_EQ(W_HxCtrlLogger::GetInstance(), nullptr) << name;
    }
    EXPECT_TRUE(env.Handler().Contains("HXCTRL_ERR_UNSAFE_FILENAME"));

    ASSERT_TRUE(W_HxCtrlLogger::InitInstance("Run"));
    // The same rule holds for entries, and it is applied before the entry is made: the list is
    // still empty after both calls.
    EXPECT_FALSE(Logger().AddUniLog("../../escape", "a", "b", 1));
    EXPECT_FALSE(Logger().AddUniLog("sub/entry", "a", "b", 1));
    EXPECT_EQ(Logger().GetEntries().GetCount(), 0);
}

TEST_F(LoggerTest, AllocationFailuresGiveNoLoggerOrALoggerWithoutTree) {
    // The first allocation is the logger itself. Without it InitInstance fails and no instance is
    // left.
    W_Heap::FailNextAllocations(1);
    EXPECT_FALSE(W_HxCtrlLogger::InitInstance("Run"));
    W_Heap::FailNextAllocations(0);
    EXPECT_EQ(W_HxCtrlLogger::GetInstance(), nullptr);

    // The logger is had but its tree is not: it collects everything except copies of items.
    W_Heap::FailAllocationsAfter(1, 1);
    EXPECT_TRUE(W_HxCtrlLogger::InitInstance("Run"));
    W_Heap::FailNextAllocations(0);
    ASSERT_NE(W_HxCtrlLogger::GetInstance(), nullptr);
    EXPECT_EQ(Logger().GetTree(), nullptr);
    EXPECT_FALSE(Logger().Add("req", *Request("x")));
    EXPECT_TRUE(Logger().AddTime("step", 1));
    EXPECT_TRUE(Logger().AddUniLog("calc", "a", "b", 1));
    Logger().Save(false);
    EXPECT_TRUE(fs::exists(LogDir() / "calc.dat"));
    EXPECT_TRUE(fs::exists(LogDir() / "TimeLog.dat"));
    // The XML file is the saved tree, so without a tree there is none, while the two .dat files do
    // not depend on it.
    EXPECT_FALSE(fs::exists(LogDir() / "Run.xml"));
}

// The first item under a name gets the plain key, later ones a counter starting at 1: "req",
// "req_1", "req_2". Another name is not affected by that counter.
TEST_F(LoggerTest, AddFilesDeepCopiesUnderUniqueKeys) {
    ASSERT_TRUE(W_HxCtrlLogger::InitInstance("Run"));
    auto item = Request("first");
    EXPECT_TRUE(Logger().Add("req", *item));
    EXPECT_TRUE(Logger().Add("req", *item));
    EXPECT_TRUE(Logger().Add("req", *item));
    EXPECT_TRUE(Logger().Add("other", *item));
    const W_ExchangeItemClass* tree = Logger().GetTree();
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->GetName(), W_LStringW("hxctrl_log"));
    ASSERT_EQ(tree->GetCount(), 4);
    EXPECT_EQ(tree->GetItemByIdx(0)->GetName(), W_LStringW("req"));
    EXPECT_EQ(tree->GetItemByIdx(1)->GetName(), W_LStringW("req_1"));
    EXPECT_EQ(tree->GetItemByIdx(2)->GetName(), W_LStringW("req_2"));
    EXPECT_EQ(tree->GetItemByIdx(3)->GetName(), W_LStringW("other"));

    // The filed item is a copy: later changes of the original do not reach it.
    item->GetItemValue("text")->SetValue(X_String(W_LStringW("changed")));
    // The key names a wrapper, and the copied item sits inside it under its own name, so two
    // lookups are needed.
    const W_ExchangeItemClass* filed = tree->GetItemClass("req")->GetItemClass("request");
    ASSERT_NE(filed, nullptr);
    EXPECT_EQ(filed->GetItemValue("text")->GetStringValue(), W_LStringW("first"));
    EXPECT_EQ(filed->GetItemValue("count")->GetInt32Value(), 3);
}

// The key is the first free one even when callers file under counted names themselves or a copy fails, and
// filing many items under one name does not search the taken counters again each time.
TEST_F(LoggerTest, UniqueKeysSkipTakenCountersAndStayLinear) {
    ASSERT_TRUE(W_HxCtrlLogger::InitInstance("Run"));
    auto item = Request("x");
    // With "req" and "req_2" taken, the next three "req" calls become "req_1", "req_3" and, after
    // the explicit "req_5", "req_4". The last one skips 5 and becomes "req_6".
    for (const char* name : {"req", "req_2", "req", "req", "req_5", "req", "req"})
        ASSERT_TRUE(Logger().Add(name, *item)) << name;
    // A failed copy adds nothing and takes no key.
    W_Heap::FailNextAllocations(1);
    // The counter must not move on when the copy fails, so the next successful call gets "req_7"
    // and leaves no gap.
    EXPECT_FALSE(Logger().Add("req", *item));
    W_Heap::FailNextAllocations(0);
    ASSERT_TRUE(Logger().Add("req", *item));
    const W_ExchangeItemClass* tree = Logger().GetTree();
    std::vector<std::string> keys;
    for (int i = 0; i < tree->GetCount(); ++i)
        keys.push_back(tree->GetItemByIdx(i)->GetName().ToUtf8());
    EXPECT_EQ(keys, (std::vector<std::string>{"req", "req_2", "req_1", "req_3", "req_5", "req_4", "req_6",
                                              "req_7"}));

    // Quadratic filing would make this take minutes.
    constexpr int kMany = 20000;
    // The first item is plain "bulk" and the second "bulk_1", so the last of the 20000 is
    // "bulk_19999".
    for (int i = 0; i < kMany; ++i)
        ASSERT_TRUE(Logger().Add("bulk", W_ExchangeItemClass("v")));
    EXPECT_NE(Logger().GetTree()->GetItem(W_LStringW("bulk_") + MakeString(kMany - 1)), nullptr);
}

// A line holds the two texts, a type letter and the value, separated by tabs. The letters are b,
// i, d and s, and a call with "CALC" or "Calc" adds to the entry first created as "calc".
TEST_F(LoggerTest, UniversalLinesCarryTheTypeLetterAndEntriesAreFoundIgnoringCase) {
    ASSERT_TRUE(W_HxCtrlLogger::InitInstance("Run"));
    EXPECT_TRUE(Logger().AddUniLog("calc", "a", "b", true));
    EXPECT_TRUE(Logger().AddUniLog("CALC", "a", "b", false));
    EXPECT_TRUE(Logger().AddUniLog("calc", "x", "y", 42));
    EXPECT_TRUE(Logger().AddUniLog("Calc", "x", "y", 2.5));
    EXPECT_TRUE(Logger().AddUniLog("calc", "x", "y", W_LStringW("text")));
    // In C++ a pointer converts to bool ahead of a class type, so a literal needs care in the
    // overloads to be logged as s and not as b with True.
    EXPECT_TRUE(Logger().AddUniLog("calc", "x", "y", "literal"));
    EXPECT_TRUE(Logger().AddUniLog("second", "p", "q", -7));
    ASSERT_EQ(Logger().GetEntries().GetCount(), 2);
    const auto* calc = Logger().GetEntries().GetAt(0);
    EXPECT_EQ(calc->name, W_LStringW("calc"));
    EXPECT_EQ(calc->lines, (W_String_Array{"a\tb\tb\tTrue", "a\tb\tb\tFalse", "x\ty\ti\t42", "x\ty\td\t2.500",
                                           "x\ty\ts\ttext", "x\ty\ts\tliteral"}));
    EXPECT_EQ(Logger().GetEntries().GetAt(1)->lines, W_String_Array{"p\tq\ti\t-7"});
}

// Names compare with full Unicode case folding ("STRASSE" is "straße"), however many entries there are;
// each entry keeps the spelling it was created with.
TEST_F(LoggerTest, EntriesAreFoundIgnoringCaseAmongMany) {
    ASSERT_TRUE(W_HxCtrlLogger::InitInstance("Run"));
    // Fills positions 0 to 1999, so the two names added next land at 2000 and 2001 and the total
    // is 2002.
    for (int i = 0; i < 2000; ++i)
        ASSERT_TRUE(Logger().AddUniLog(W_LStringW("entry") + MakeString(i), "a", "b", i));
    EXPECT_TRUE(Logger().AddUniLog(W_LStringW(u"straße"), "a", "b", 1));
    // Simple lower-casing would not match this pair, because the folded forms have different
    // lengths: one letter in the first spelling stands for two in the second.
    EXPECT_TRUE(Logger().AddUniLog(W_LStringW(u"STRASSE"), "a", "b", 2));
    EXPECT_TRUE(Logger().AddUniLog(W_LStringW(u"ÄRGER"), "a", "b", 3));
    EXPECT_TRUE(Logger().AddUniLog(W_LStringW(u"ärger"), "a", "b", 4));
    // Must reach the existing entry at position 1999 and add a second line to it, not create
    // another entry.
    EXPECT_TRUE(Logger().AddUniLog("ENTRY1999", "c", "d", 5));
    EXPECT_FALSE(Logger().AddUniLog("../Entry7", "c", "d", 6));  // still refused as a file name
    ASSERT_EQ(Logger().GetEntries().GetCount(), 2002);
    EXPECT_EQ(Logger().GetEntries().GetAt(2000)->name, W_LStringW(u"straße"));
    EXPECT_EQ(Logger().GetEntries().GetAt(2000)->lines.size(), 2u);
    EXPECT_EQ(Logger().GetEntries().GetAt(2001)->name, W_LStringW(u"ÄRGER"));
    EXPECT_EQ(Logger().GetEntries().GetAt(2001)->lines.size(), 2u);
    EXPECT_EQ(Logger().GetEntries().GetAt(1999)->lines, (W_String_Array{"a\tb\ti\t1999", "c\td\ti\t5"}));

    // The entries outlive a release of the tree and are still found by their names.
    Logger().Save(true);
    EXPECT_TRUE(Logger().AddUniLog("Entry0", "e", "f", 7));
    EXPECT_EQ(Logger().GetEntries().GetCount(), 2002);
    EXPECT_EQ(Logger().GetEntries().GetAt(0)->lines.size(), 2u);
}

TEST_F(LoggerTest, DurationsAreWrittenWithThreeDecimalsAndAPoint) {
    ASSERT_TRUE(W_HxCtrlLogger::InitInstance("Run"));
    // The values cover rounding (12.3456 gives 12.346), padding with zeros, a sign, zero and a
    // size at which some number formats switch to an exponent.
    const std::pair<double, const char*> cases[] = {
        {12.3456, "12.346"}, {0.5, "0.500"}, {-1.25, "-1.250"}, {0, "0.000"}, {1e12, "1000000000000.000"}};
    W_String_Array expected;
    for (const auto& [value, text] : cases) {
        Logger().AddTime("t", value);
        expected.push_back(W_LStringW("TimeLog: t - ") + text + " ms");
        // The typed lines must use the same number format as the durations; the last one is
        // checked below with 1e12.
        Logger().AddUniLog("d", "a", "b", value);
    }
    EXPECT_EQ(Logger().GetTimeLines(), expected);
    EXPECT_EQ(Logger().GetEntries().GetAt(0)->lines.back(), W_LStringW("a\tb\td\t1000000000000.000"));
}

TEST_F(LoggerTest, SaveWritesEveryFileAndAnswersFalse) {
    ASSERT_TRUE(W_HxCtrlLogger::InitInstance("Run"));
    Logger().AddUniLog("calc", "a", "b", true);
    Logger().AddUniLog("calc", "c", "d", 1);
    Logger().AddUniLog("other", "e", "f", "g");
    EXPECT_TRUE(Logger().AddTime("step", 12.3456));
    EXPECT_TRUE(Logger().AddTime("next", 0.5));
    EXPECT_EQ(Logger().GetTimeLines(),
              (W_String_Array{"TimeLog: step - 12.346 ms", "TimeLog: next - 0.500 ms"}));
    Logger().Add("req", *Request("hello"));

    // False is the answer even though all files are written, so the result cannot be used to tell
    // whether the saving worked.
    EXPECT_FALSE(Logger().Save(false));
    EXPECT_EQ(Read("calc.dat"), "a\tb\tb\tTrue\nc\td\ti\t1\n");
    EXPECT_EQ(Read("other.dat"), "e\tf\ts\tg\n");
    // Each record has the readable line, a semicolon and the bare number again.
    EXPECT_EQ(Read("TimeLog.dat"), "TimeLog: step - 12.346 ms;12.346\nTimeLog: next - 0.500 ms;0.500\n");

    // The XML file holds the whole tree, the time lines included.
    W_Error error;
    // Parsing the file back checks its content without tying the test to the layout of the XML
    // text.
    auto parsed = WExchangeItemFromXML(Read("Run.xml"), error);
    ASSERT_TRUE(parsed) << error.ToText().ToUtf8();
    const W_ExchangeItemClass* root = parsed->GetExchangeItemClass();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetName(), W_LStringW("hxctrl_log"));
    ASSERT_NE(root->GetItemClass("req"), nullptr);
    const W_ExchangeItemSequence* timelog = root->GetItemSequence("timelog");
    ASSERT_NE(timelog, nullptr);
    ASSERT_EQ(timelog->GetCount(), 2);
    EXPECT_EQ(timelog->GetItemByIdx(0)->GetName(), W_LStringW("timetrace"));
    EXPECT_EQ(timelog->GetItemByIdx(1)->GetExchangeValue()->GetStringValue(),
              W_LStringW("TimeLog: next - 0.500 ms"));
}

TEST_F(LoggerTest, EachSaveAddsATimelogSequenceAndAppendsTheTimeLog) {
    ASSERT_TRUE(W_HxCtrlLogger::InitInstance("Run"));
    Logger().AddTime("step", 1);
    Logger().AddUniLog("calc", "a", "b", 1);
    Logger().Save(false);
    Logger().Save(false);
    EXPECT_EQ(CountChildren(*Logger().GetTree(), "timelog"), 2);
    EXPECT_EQ(Read("TimeLog.dat"), "TimeLog: step - 1.000 ms;1.000\nTimeLog: step - 1.000 ms;1.000\n");
    // Entry files are written whole each time.
    EXPECT_EQ(Read("calc.dat"), "a\tb\ti\t1\n");
}

// An empty list of durations makes neither a file nor a "timelog" child, while the XML file is
// written all the same.
TEST_F(LoggerTest, WithoutTimeRecordsThereIsNoTimeLog) {
    ASSERT_TRUE(W_HxCtrlLogger::InitInstance("Run"));
    Logger().Save(false);
    EXPECT_FALSE(fs::exists(LogDir() / "TimeLog.dat"));
    EXPECT_EQ(CountChildren(*Logger().GetTree(), "timelog"), 0);
    EXPECT_TRUE(fs::exists(LogDir() / "Run.xml"));
}

// After Save(true) the instance still exists but has lost its tree, name and durations. The
// entries stay, and both durations and typed lines can still be added.
TEST_F(LoggerTest, SaveWithReleaseKeepsOnlyTheEntries) {
    ASSERT_TRUE(W_HxCtrlLogger::InitInstance("Run"));
    Logger().AddTime("step", 2);
    Logger().AddUniLog("calc", "a", "b", 1);
    Logger().Add("req", *Request("x"));
    EXPECT_FALSE(Logger().Save(true));
    EXPECT_EQ(Logger().GetTree(), nullptr);
    EXPECT_TRUE(Logger().GetName().IsEmpty());
    EXPECT_TRUE(Logger().GetTimeLines().empty());
    EXPECT_EQ(Logger().GetEntries().GetCount(), 1);
    // The instance now has an empty name, which does not match "Run", so it is refused as a
    // different name. ReleaseInstance has to come before a new start.
    EXPECT_FALSE(W_HxCtrlLogger::InitInstance("Run"));

    EXPECT_FALSE(Logger().Add("req", *Request("y")));
    EXPECT_TRUE(Logger().AddTime("later", 3));
    EXPECT_TRUE(Logger().AddUniLog("calc", "c", "d", 2));
    // Removes the file of the first save, so that finding one afterwards could only mean that the
    // second save wrote it.
    fs::remove(LogDir() / "Run.xml");
    Logger().Save(false);
    // The entry kept its first line, so the rewritten file holds both.
    EXPECT_EQ(Read("calc.dat"), "a\tb\ti\t1\nc\td\ti\t2\n");
    // "step" appears once because the release cleared it after the first save; the second save
    // appends "later" alone.
    EXPECT_EQ(Read("TimeLog.dat"), "TimeLog: step - 2.000 ms;2.000\nTimeLog: later - 3.000 ms;3.000\n");
    EXPECT_FALSE(fs::exists(LogDir() / "Run.xml"));
    // An empty logger name plus the extension would give this file, so it is checked separately.
    EXPECT_FALSE(fs::exists(LogDir() / ".xml"));
}

TEST_F(LoggerTest, NothingIsWrittenWithoutTheLogFolderOrItsBase) {
    ASSERT_TRUE(W_HxCtrlLogger::InitInstance("Run"));
    Logger().AddTime("step", 1);
    Logger().AddUniLog("calc", "a", "b", 1);
    Logger().Add("req", *Request("x"));
    // Removed after the logger was filled, so there is content to write and the missing folder is
    // the one reason for writing nothing.
    fs::remove_all(LogDir());
    EXPECT_FALSE(Logger().Save(false));
    EXPECT_FALSE(fs::exists(LogDir()));
    EXPECT_FALSE(env.Handler().HasErrors());  // logging is off, which is no failure

    // Without a log base the folder would be relative to the current one: nothing is written there either.
    env.EnterRoot();
    // A "logs" folder that does exist below the current one, so a relative path would find it and
    // leave files there.
    fs::create_directories(env.Root() / "logs");
    WGetSettings().SystemSettings().SetSetting(W_SystemSettingRole::LogBaseFolder, W_LStringW());
    // The empty path marks that there is no place to log to; the logger must not fall back to a
    // bare "logs/".
    EXPECT_TRUE(Logger().GetLogPath().IsEmpty());
    Logger().Save(false);
    EXPECT_TRUE(fs::is_empty(env.Root() / "logs"));
    EXPECT_FALSE(fs::exists(env.Root() / "TimeLog.dat"));
    EXPECT_FALSE(env.Handler().HasErrors());
}

TEST_F(LoggerTest, LogPathIsLogsBelowTheLogBase) {
    ASSERT_TRUE(W_HxCtrlLogger::InitInstance("Run"));
    W_FileName path = Logger().GetLogPath();
    EXPECT_TRUE(path.IsFolder());
    EXPECT_EQ(path.GetDir(), hxtest::Environment::Text(LogDir()) + "/");
    // The path follows the setting at the time of the call, without a new logger. A base that
    // already ends in a slash must not lead to a doubled one.
    WGetSettings().SystemSettings().SetSetting(W_SystemSettingRole::LogBaseFolder, "/elsewhere/");
    EXPECT_EQ(Logger().GetLogPath().GetDir(), W_LStringW("/elsewhere/logs/"));
}

}  // namespace
