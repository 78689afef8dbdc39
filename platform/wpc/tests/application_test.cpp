/*
 * Exercises the application's database against real SQLite files created under the test
 * environment's root. Most tests build a file with MakeDatabase, name it in the settings with
 * Configure and only then ask the application for its database, since GetDatabase reads the entry
 * at that moment. The application object is shared by the whole process, so it is the settings
 * entry that moves it from one file to the next.
 */
#include <gtest/gtest.h>

#include "testing/SettingsFixture.h"
#include "waf/WSettings.h"
#include "wpc/WTaviApplication.h"

namespace {

class ApplicationTest : public hxtest::PlatformTest {
  protected:
    // Creates a database file and names it in the system settings.
    W_FileName MakeDatabase(const char* name, const char* setup) {
        W_FileName file(hxtest::Environment::Text(env.Root() / name));
        W_Error error;
        // This connection is separate from the application's own and closes when the helper
        // returns.
        auto db = W_SQLDatabase::Open(file, true, error);
        EXPECT_TRUE(db) << error.ToText().ToUtf8();
        if (db) {
            EXPECT_TRUE(db->Execute(setup, error)) << error.ToText().ToUtf8();
        }
        return file;
    }
    static void Configure(const W_FileName& file) {
        WGetSettings().SystemSettings().SetSetting(W_SystemSettingRole::Database, file.GetFileName());
    }
    // Collects one column's texts in row order. The column must exist in each row, because the
    // result of GetAt is used without a check.
    static std::vector<W_LStringW> Column(const W_DynamicDataObjectSequence& rows, const char* column) {
        std::vector<W_LStringW> out;
        for (int i = 0; i < rows.GetAnzahl(); ++i)
            out.push_back(rows.GetElement(i)->GetValueList().GetAt(column)->GetText());
        return out;
    }
};

TEST_F(ApplicationTest, NoDatabaseWithoutAnEntryAndAMissingFileIsReported) {
    // An empty entry is a normal state: null comes back and nothing is reported.
    EXPECT_EQ(WGetTaviApplication().GetDatabase(), nullptr);
    EXPECT_TRUE(env.Handler().Errors().empty());

    // GetDatabase opens with create set to false, so the missing file is an error and must not
    // appear on disk afterwards.
    Configure(W_FileName(hxtest::Environment::Text(env.Root() / "absent.db")));
    EXPECT_EQ(WGetTaviApplication().GetDatabase(), nullptr);
    EXPECT_FALSE(env.Handler().Errors().empty());
    EXPECT_FALSE(std::filesystem::exists(env.Root() / "absent.db"));
}

TEST_F(ApplicationTest, SysObjectsListsTheSchemaAndTheSystemsQueryRunsUnchanged) {
    // HANDH002 is created before HANDH001 so that the sorted result proves the ORDER BY. HANDA001
    // fails the LIKE pattern, and HANDH003 is a view, which TYPE='U' leaves out.
    Configure(MakeDatabase("app.db",
                           "CREATE TABLE \"BTR_HANDH002.DAT_U\"(x);"
                           "CREATE TABLE \"BTR_HANDH001.DAT_U\"(x);"
                           "CREATE TABLE \"BTR_HANDA001.DAT_U\"(x);"
                           "CREATE VIEW \"BTR_HANDH003.DAT_U\" AS SELECT 1;"
                           "CREATE TABLE other(y);"));
    W_SQLDatabase* db = WGetTaviApplication().GetDatabase();
    ASSERT_NE(db, nullptr);
    auto rows = db->Query(
        "SELECT NAME FROM SYSOBJECTS WHERE TYPE='U' AND NAME  LIKE('%BTR_HANDH%.DAT_U%') ORDER BY NAME ASC",
        0);
    ASSERT_TRUE(rows);
    EXPECT_EQ(Column(*rows, "NAME"), (std::vector<W_LStringW>{"BTR_HANDH001.DAT_U", "BTR_HANDH002.DAT_U"}));

    auto types = db->Query("SELECT NAME, TYPE FROM SYSOBJECTS ORDER BY NAME", 0);
    ASSERT_TRUE(types);
    // Five are the four tables and one view of the file; SYSOBJECTS itself is temporary and so
    // missing from main.sqlite_master.
    ASSERT_EQ(types->GetAnzahl(), 5);
    // In name order these are HANDA001, HANDH001, HANDH002, the view HANDH003 and then "other", as
    // lower case sorts after upper case. Asking for "type" also shows that column lookup ignores
    // case.
    EXPECT_EQ(Column(*types, "type"), (std::vector<W_LStringW>{"U", "U", "U", "V", "U"}));
    // The view lives with the connection, not in the file.
    auto stored = db->Query("SELECT count(*) AS N FROM main.sqlite_master WHERE name = 'SYSOBJECTS'", 0);
    ASSERT_TRUE(stored);
    EXPECT_EQ(Column(*stored, "N"), std::vector<W_LStringW>{"0"});
}

TEST_F(ApplicationTest, RowsCarryEveryColumnByNameWithNullsAndNumbers) {
    // The columns have no declared type, so SQLite keeps each value as written. The two rows
    // together reach every branch of ColumnValue: text, null, integer, float and blob. The bytes
    // C3 A4 are the UTF-8 form of U+00E4.
    Configure(MakeDatabase("values.db",
                           "CREATE TABLE t(a, b, c); INSERT INTO t VALUES ('x', NULL, 42);"
                           "INSERT INTO t VALUES ('\xC3\xA4', 1.5, X'0102');"));
    auto rows = WGetTaviApplication().GetDatabase()->Query("SELECT * FROM t ORDER BY rowid", 0);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->GetAnzahl(), 2);
    const W_DataValueList& first = rows->GetElement(0)->GetValueList();
    EXPECT_EQ(first.GetCount(), 3);
    EXPECT_TRUE(first.GetAt("B")->IsNull());
    EXPECT_EQ(first.GetAt("c")->GetText(), W_LStringW("42"));
    const W_DataValueList& second = rows->GetElement(1)->GetValueList();
    EXPECT_EQ(second.GetAt("a")->GetText(), W_LStringW(u"\u00e4"));
    EXPECT_EQ(second.GetAt("b")->GetText(), W_LStringW("1.5"));
    ASSERT_NE(second.GetAt("c")->GetBlob(), nullptr);
    EXPECT_EQ(second.GetAt("c")->GetBlob()->size(), 2u);
}

TEST_F(ApplicationTest, QueryRunsExactlyOneReadingStatement) {
    Configure(MakeDatabase("guard.db", "CREATE TABLE t(a); INSERT INTO t VALUES (1);"));
    W_SQLDatabase* db = WGetTaviApplication().GetDatabase();
    ASSERT_NE(db, nullptr);
    // The first text is refused for its tail, DELETE and DROP because they write, and the empty
    // one because it yields no statement. The unknown table and the misspelt keyword already fail
    // to compile.
    for (const char* sql : {"SELECT a FROM t; DROP TABLE t", "DELETE FROM t", "DROP TABLE t",
                            "SELECT nothing FROM nowhere", "", "SELEC a FROM t"}) {
        W_Error error;
        EXPECT_FALSE(db->Query(sql, 0, error)) << sql;
        EXPECT_TRUE(error.HasErrors()) << sql;
    }
    // Blanks after the semicolon are accepted, and the single row shows that none of the refused
    // statements touched the table.
    auto rows = db->Query("SELECT a FROM t;  ", 0);
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->GetAnzahl(), 1);
    // The form without an error object reports to the active error handler.
    env.Handler().Clear();
    EXPECT_FALSE(db->Query("DELETE FROM t", 0));
    // One failed query makes one report, although its error also carries a detail with the SQL
    // text.
    EXPECT_EQ(env.Handler().Errors().size(), 1u);
}

TEST_F(ApplicationTest, TheDatabaseFollowsTheSettingsEntry) {
    W_FileName a = MakeDatabase("a.db", "CREATE TABLE only_a(x);");
    W_FileName b = MakeDatabase("b.db", "CREATE TABLE only_b(x);");
    Configure(a);
    W_SQLDatabase* db = WGetTaviApplication().GetDatabase();
    ASSERT_NE(db, nullptr);
    // An unchanged entry gives the same object back without reopening the file.
    EXPECT_EQ(WGetTaviApplication().GetDatabase(), db);
    EXPECT_EQ(db->GetFileName(), a);
    Configure(b);
    // The earlier pointer is dead once this call has closed the first database, so db is assigned
    // anew.
    db = WGetTaviApplication().GetDatabase();
    ASSERT_NE(db, nullptr);
    auto rows = db->Query("SELECT NAME FROM SYSOBJECTS", 0);
    ASSERT_TRUE(rows);
    EXPECT_EQ(Column(*rows, "NAME"), std::vector<W_LStringW>{"only_b"});
    WGetSettings().SystemSettings().SetSetting(W_SystemSettingRole::Database, W_LStringW());
    EXPECT_EQ(WGetTaviApplication().GetDatabase(), nullptr);
}

}  // namespace
