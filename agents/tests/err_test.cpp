/*
 * Writes small ERR files from ErrRecord bytes and checks what W_6erErrErrorDatenAufbereiter makes
 * of them. The reader has two variants: into a W_Error it takes the error lines, into a W_ErrorLog
 * the lines of all known kinds, with a continuation taking the kind of the line before it. A
 * failed read leaves the caller's object empty and goes to the reader's own error object and the
 * recording handler. Heap failures are armed right before a read and disarmed right after it, so
 * that the checks themselves can allocate. The last fixture lets the settings choose the file.
 */
#include <gtest/gtest.h>

#include "agents/W6erErrErrorDatenAufbereiter.h"
#include "testing/RecordBuilders.h"
#include "testing/SettingsFixture.h"

namespace {

using hxtest::ErrRecord;

class ErrFileTest : public hxtest::PlatformTest {
  protected:
    // The name is the same for each call, so a test must read one file before it writes the next.
    W_FileName Write(const std::string& bytes) {
        return W_FileName(hxtest::Environment::Text(env.WriteFile("ang/4711.err_U", bytes)));
    }
    std::vector<W_ErrorLog::Kind> Kinds(const W_ErrorLog& log) {
        std::vector<W_ErrorLog::Kind> kinds;
        for (int i = 0; i < log.GetCount(); ++i)
            kinds.push_back(log.GetEntry(i).kind);
        return kinds;
    }
    // Every entry's text, one a line.
    static std::string Texts(const W_Error& error) {
        std::string out;
        for (int i = 0; i < error.GetCount(); ++i)
            out += error.GetEntry(i).text.ToUtf8() + "\n";
        return out;
    }
    // A new reader for each test, so its own error object starts empty.
    W_6erErrErrorDatenAufbereiter reader;
};

using K = W_ErrorLog::Kind;

// A file that does not exist means that nothing was logged: both variants answer true and add
// nothing. Callers must look at the filled object, not at the result, to learn whether there were
// errors.
TEST_F(ErrFileTest, MissingFileIsNoError) {
    W_FileName missing(hxtest::Environment::Text(env.Root() / "ang/none.err_U"));
    W_Error error;
    W_ErrorLog log;
    EXPECT_TRUE(reader.GetAufbereiteteDaten(missing, error));
    EXPECT_TRUE(reader.GetAufbereiteteDaten(missing, log));
    EXPECT_TRUE(error.IsEmpty());
    EXPECT_TRUE(log.IsEmpty());
    EXPECT_TRUE(reader.GetError().IsEmpty());
    EXPECT_TRUE(env.Handler().Errors().empty());
}

TEST_F(ErrFileTest, ErrorVariantTakesOnlyErrorLinesWithNumberZero) {
    // Of the six records the two of kind 1 arrive. The continuation "more" follows an info line
    // and is left out with it.
    W_FileName file = Write(ErrRecord(2, u"warn") + ErrRecord(1, u"Profil fehlt") + ErrRecord(3, u"info") +
                            ErrRecord(4, u"more") + ErrRecord(1, u"") + ErrRecord(7, u"odd"));
    W_Error error;
    ASSERT_TRUE(reader.GetAufbereiteteDaten(file, error));
    ASSERT_EQ(error.GetCount(), 2);
    EXPECT_EQ(error.GetEntry(0).kind, W_ErrorEntry::Kind::Text);
    EXPECT_EQ(error.GetEntry(0).text, W_LStringW(u"Profil fehlt"));
    EXPECT_EQ(error.GetEntry(0).number, 0);
    EXPECT_EQ(error.GetEntry(1).text, W_LStringW());  // an empty error line still counts
    EXPECT_TRUE(env.Handler().Errors().empty());      // unknown kinds are passed over here
}

TEST_F(ErrFileTest, ErrorVariantWithoutErrorLinesAddsNothing) {
    W_FileName file = Write(ErrRecord(2, u"a") + ErrRecord(3, u"b"));
    W_Error error;
    EXPECT_TRUE(reader.GetAufbereiteteDaten(file, error));
    EXPECT_TRUE(error.IsEmpty());
}

// Kind 4 repeats the last known kind, and at the start of a file, with nothing to repeat, it
// counts as an error. In {3, 9, 4} the 9 gives no entry and is not remembered, so the 4 is still
// Info and two entries remain.
TEST_F(ErrFileTest, LogKindsFollowContinuations) {
    struct Case {
        std::vector<int16_t> kinds;
        std::vector<K> expected;
    };
    const Case cases[] = {
        {{2, 4, 4, 1, 4}, {K::Warning, K::Warning, K::Warning, K::Error, K::Error}},
        {{4, 3, 4}, {K::Error, K::Info, K::Info}},
        {{3, 9, 4}, {K::Info, K::Info}},  // an unknown kind does not become the remembered one
    };
    for (const Case& c : cases) {
        std::string bytes;
        for (int16_t kind : c.kinds)
            bytes += ErrRecord(kind, u"line");
        W_ErrorLog log;
        ASSERT_TRUE(reader.GetAufbereiteteDaten(Write(bytes), log));
        EXPECT_EQ(Kinds(log), c.expected);
    }
}

TEST_F(ErrFileTest, LogKeepsTextsInFileOrder) {
    W_ErrorLog log;
    // A continuation stays an entry of its own; its text is not joined to the line before.
    ASSERT_TRUE(reader.GetAufbereiteteDaten(Write(ErrRecord(1, u"erste") + ErrRecord(4, u"zweite")), log));
    ASSERT_EQ(log.GetCount(), 2);
    EXPECT_EQ(log.GetEntry(0).text, W_LStringW(u"erste"));
    EXPECT_EQ(log.GetEntry(1).text, W_LStringW(u"zweite"));
}

TEST_F(ErrFileTest, EachUnknownRecordIsReportedOnceWithItsSignedKind) {
    W_ErrorLog log;
    ASSERT_TRUE(reader.GetAufbereiteteDaten(
        Write(ErrRecord(7, u"x") + ErrRecord(1, u"ok") + ErrRecord(static_cast<int16_t>(65535), u"y")), log));
    // Unknown records do not stop the reading: the known line between them still arrives, and the
    // result stays true.
    EXPECT_EQ(Kinds(log), std::vector<K>{K::Error});
    const auto& reports = env.Handler().Errors();
    ASSERT_EQ(reports.size(), 2u);
    const char16_t* expected[] = {u"unbekannter Fehlersatzart 7", u"unbekannter Fehlersatzart -1"};
    for (size_t i = 0; i < 2; ++i) {
        // One key and one detail for each report. An error object carried over from the first
        // record would give the second report four entries.
        ASSERT_EQ(reports[i].GetCount(), 2) << "report " << i << " repeats an earlier record";
        EXPECT_EQ(reports[i].GetEntry(0).kind, W_ErrorEntry::Kind::Key);
        EXPECT_EQ(reports[i].GetEntry(0).text, W_LStringW(u"HXCTRL_ERR_UNKNOWNSET"));
        EXPECT_EQ(reports[i].GetEntry(1).kind, W_ErrorEntry::Kind::DetailText);
        EXPECT_EQ(reports[i].GetEntry(1).text, W_LStringW(expected[i]));
    }
}

TEST_F(ErrFileTest, TextIsCutAt250CharactersAndEndsAtNul) {
    std::u16string longText(300, u'\u00e4');
    std::string stopped = ErrRecord(1, u"abc");
    // The text starts at byte 68 with two bytes a character: "abc" takes six and its NUL two, so
    // this is the first byte behind the NUL. It must not show in the text.
    stopped[68 + 8] = 'z';  // after the NUL that ends "abc"
    W_Error error;
    ASSERT_TRUE(reader.GetAufbereiteteDaten(Write(ErrRecord(1, longText) + stopped), error));
    ASSERT_EQ(error.GetCount(), 2);
    EXPECT_EQ(error.GetEntry(0).text, W_LStringW(std::u16string(250, u'\u00e4')));
    EXPECT_EQ(error.GetEntry(1).text, W_LStringW(u"abc"));
}

TEST_F(ErrFileTest, TrailingPartialRecordIsIgnored) {
    // The second record breaks off after 300 bytes, well below the 608 a record needs. It is
    // dropped without a report, and the reads still succeed.
    std::string bytes = ErrRecord(1, u"whole") + ErrRecord(1, u"part").substr(0, 300);
    W_Error error;
    W_ErrorLog log;
    ASSERT_TRUE(reader.GetAufbereiteteDaten(Write(bytes), error));
    ASSERT_TRUE(reader.GetAufbereiteteDaten(Write(bytes), log));
    EXPECT_EQ(error.GetCount(), 1);
    EXPECT_EQ(log.GetCount(), 1);
}

TEST_F(ErrFileTest, UnreadableFileIsReportedInBothVariants) {
    // Write would create the directory too, but it is called later than the helper that needs it.
    std::filesystem::create_directories(env.Root() / "ang");
    std::filesystem::path unopenable = env.Root() / "ang/sock.err_U";
    hxtest::MakeUnopenableFile(unopenable);
    const W_FileName records = Write(ErrRecord(1, u"Profil fehlt") + ErrRecord(2, u"Warnung"));
    struct Case {
        const char* what;
        W_FileName file;
        // Zero arms nothing, so the first case fails through the file alone.
        int refusedAllocations;  // of the platform heap, from the read on
        const char* reportNames;
    };
    const Case cases[] = {
        {"a file that cannot be opened", W_FileName(hxtest::Environment::Text(unopenable)), 0, "sock.err_U"},
        {"no memory for the records", records, 1, "no memory for"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        env.Handler().Clear();
        // A new reader for each case; otherwise the error object checked below could still hold
        // the failure of the case before.
        W_6erErrErrorDatenAufbereiter fresh;
        W_Error error;
        W_Heap::FailNextAllocations(c.refusedAllocations);
        const bool intoError = fresh.GetAufbereiteteDaten(c.file, error);
        // Disarmed before the first check, since a failure still pending would hit whatever
        // allocates next.
        W_Heap::FailNextAllocations(0);
        EXPECT_FALSE(intoError);
        EXPECT_TRUE(error.IsEmpty());                  // not into the caller's lines
        EXPECT_FALSE(fresh.GetError().IsEmpty());      // but into the reader's own error object
        ASSERT_EQ(env.Handler().Errors().size(), 1u);  // and to the handler
        EXPECT_NE(Texts(env.Handler().Errors()[0]).find(c.reportNames), std::string::npos);

        W_ErrorLog log;
        W_Heap::FailNextAllocations(c.refusedAllocations);
        // The same reader is used again after its failure, and the second read adds a report of
        // its own to the handler.
        const bool intoLog = fresh.GetAufbereiteteDaten(c.file, log);
        W_Heap::FailNextAllocations(0);
        EXPECT_FALSE(intoLog);
        EXPECT_TRUE(log.IsEmpty());
        ASSERT_EQ(env.Handler().Errors().size(), 2u);
        EXPECT_NE(Texts(env.Handler().Errors()[1]).find(c.reportNames), std::string::npos);
    }
}

TEST(ErrRecord, DecodesOnlyWholeRecords) {
    std::string bytes = ErrRecord(3, u"t");
    // The span only views the string, so bytes must outlive it.
    auto span = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    auto record = W_ERRRecord::FromBytes(span);
    ASSERT_TRUE(record.has_value());
    EXPECT_TRUE(record->IsInfoLine());
    EXPECT_FALSE(record->IsErrorLine() || record->IsWarningLine() || record->IsContinuation());
    // One byte short of a whole record is refused, so no field can be read from beyond the buffer.
    EXPECT_FALSE(W_ERRRecord::FromBytes(span.first(607)).has_value());
    EXPECT_EQ(W_6erErrErrorDatenAufbereiter::StaticClassName(), W_LStringW(u"W_6erErrErrorDatenAufbereiter"));
    EXPECT_EQ(W_6erErrErrorDatenAufbereiter().LowerClassName(), W_LStringW(u"w_6ererrerrordatenaufbereiter"));
}

}  // namespace

namespace {

// Without a file name the reader takes the current document's ERR file from the settings.
class CurrentErrFileTest : public hxtest::SettingsTest {};

TEST_F(CurrentErrFileTest, ReadsTheSettingsErrFile) {
    W_6erErrErrorDatenAufbereiter reader;
    W_Error error;
    W_ErrorLog log;
    // The settings name a file before there is one, and the reader treats that like any missing
    // file.
    EXPECT_TRUE(reader.GetAufbereiteteDaten(error));  // none written yet
    EXPECT_TRUE(reader.GetAufbereiteteDaten(log));

    // The path is asked from the settings, as the reader does it, so both meet at the same file.
    std::filesystem::path path(Settings().GetTempERRFileName().ToUtf8());
    env.WriteFile(path, hxtest::ErrRecord(1, u"Fehler") + hxtest::ErrRecord(3, u"Hinweis"));
    ASSERT_TRUE(reader.GetAufbereiteteDaten(error));
    ASSERT_TRUE(reader.GetAufbereiteteDaten(log));
    ASSERT_EQ(error.GetCount(), 1);
    EXPECT_EQ(error.GetEntry(0).text, W_LStringW(u"Fehler"));
    // The same two records give one entry in the W_Error and two in the log, because the hint is
    // not an error line.
    EXPECT_EQ(log.GetCount(), 2);
}

}  // namespace
