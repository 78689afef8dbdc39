/*
 * Opens the SQLite file that the system settings name and copies query results into rows that
 * outlive the statement. GetDatabase compares the settings entry on each call and goes through
 * W_SQLDatabase::Open when the entry has changed or no database is open. Query compiles a
 * statement, checks it and then steps it, passing each column through ColumnValue, while Execute
 * hands its text straight to SQLite. Their SQLite failures go through Report, which reads the
 * connection's last error and so must run before another call on that connection.
 */
#include "wpc/WTaviApplication.h"

#include <sqlite3.h>

#include "waf/WSettings.h"

namespace {

// The schema as the system's queries expect it. A temporary view, so the database file is not changed.
constexpr const char* kSysObjectsView =
    "CREATE TEMP VIEW IF NOT EXISTS SYSOBJECTS(NAME, TYPE) AS "
    "SELECT name, CASE type WHEN 'table' THEN 'U' WHEN 'view' THEN 'V' WHEN 'index' THEN 'I' "
    "WHEN 'trigger' THEN 'TR' ELSE type END FROM main.sqlite_master "
    "WHERE substr(name, 1, 7) <> 'sqlite_'";

// The stored type of this one cell decides the branch, because SQLite lets rows of the same column
// differ in type.
W_DataValue ColumnValue(sqlite3_stmt* stmt, int column) {
    switch (sqlite3_column_type(stmt, column)) {
        case SQLITE_INTEGER:
            return W_DataValue(static_cast<int64_t>(sqlite3_column_int64(stmt, column)));
        case SQLITE_FLOAT:
            return W_DataValue(sqlite3_column_double(stmt, column));
        case SQLITE_TEXT: {
            // The text is fetched before its length: the first call may convert the cell to UTF-8,
            // and the byte count then belongs to that form.
            const unsigned char* text = sqlite3_column_text(stmt, column);
            int bytes = sqlite3_column_bytes(stmt, column);
            return W_DataValue(W_LStringW::FromUtf8(
                std::string_view(reinterpret_cast<const char*>(text), static_cast<size_t>(bytes))));
        }
        case SQLITE_BLOB: {
            const uint8_t* blob = static_cast<const uint8_t*>(sqlite3_column_blob(stmt, column));
            int bytes = sqlite3_column_bytes(stmt, column);
            // SQLite gives a null pointer for a blob of length zero, which becomes an empty vector
            // here, not a null value.
            return W_DataValue(std::vector<uint8_t>(blob, blob + (blob ? bytes : 0)));
        }
        default:
            return W_DataValue();
    }
}

}  // namespace

W_SQLDatabase::~W_SQLDatabase() {
    // sqlite3_close refuses while statements are still open; Query finalizes its own before it
    // returns.
    sqlite3_close(db_);
}

std::unique_ptr<W_SQLDatabase> W_SQLDatabase::Open(const W_FileName& file, bool create, W_Error& error) {
    sqlite3* db = nullptr;
    int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    int rc = sqlite3_open_v2(file.ToUtf8().c_str(), &db, flags, nullptr);
    // Opening alone does not read the file. Creating the view loads the schema, so a file that is
    // no database fails here.
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, kSysObjectsView, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        error.AddTailError("database cannot be opened", rc);
        error.AddTailDetailError(file.GetFileName(), 0);
        // A failed open usually still leaves a handle. Its message must be read before the close
        // below, and it is null only when SQLite had no memory for it.
        if (db) error.AddTailDetailError(W_LStringW(sqlite3_errmsg(db)), 0);
        sqlite3_close(db);
        return nullptr;
    }
    // Waits up to 1000 ms for another connection's lock before a call fails as busy.
    sqlite3_busy_timeout(db, 1000);
    return std::unique_ptr<W_SQLDatabase>(new W_SQLDatabase(db, file));
}

void W_SQLDatabase::Report(W_Error& error, const char* what, const W_LStringW& sql) const {
    error.AddTailError(W_LStringW(what), sqlite3_errcode(db_));
    error.AddTailDetailError(W_LStringW(sqlite3_errmsg(db_)), 0);
    error.AddTailDetailError(sql, 0);
    error.AddTailDetailError(file_.GetFileName(), 0);
}

std::unique_ptr<W_DynamicDataObjectSequence> W_SQLDatabase::Query(const W_LStringW& sql, int flags) {
    W_Error error;
    auto rows = Query(sql, flags, error);
    if (!rows) WGetActiveErrorHandler().ReportError(error);
    return rows;
}

std::unique_ptr<W_DynamicDataObjectSequence> W_SQLDatabase::Query(const W_LStringW& sql, int /*flags*/,
                                                                  W_Error& error) {
    std::string text = sql.ToUtf8();
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    // Compiles the first statement only and leaves tail behind it, pointing into text. For "SELECT
    // 1; DROP TABLE t" the tail is " DROP TABLE t".
    if (sqlite3_prepare_v2(db_, text.c_str(), static_cast<int>(text.size()), &stmt, &tail) != SQLITE_OK) {
        Report(error, "SQL query cannot be prepared", sql);
        return nullptr;
    }
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(stmt, sqlite3_finalize);
    // One reading statement only: nothing but blanks and semicolons may follow it.
    bool single = true;
    for (const char* p = tail; p && *p; ++p)
        if (*p != ';' && !W_IsSpace(static_cast<char16_t>(static_cast<unsigned char>(*p)))) single = false;
    // Empty text compiles without error but gives no statement. A DELETE has been compiled yet not
    // stepped, so refusing it here leaves the data as it was.
    if (!stmt || !single || !sqlite3_stmt_readonly(stmt)) {
        error.AddTailError("SQL query must be exactly one reading statement", 0);
        error.AddTailDetailError(sql, 0);
        return nullptr;
    }

    auto rows = std::make_unique<W_DynamicDataObjectSequence>();
    int columns = sqlite3_column_count(stmt);
    for (;;) {
        int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE) break;
        // A failure after some rows drops those already collected; the caller gets the full result
        // or null.
        if (rc != SQLITE_ROW) {
            Report(error, "SQL query failed", sql);
            return nullptr;
        }
        auto row = std::make_unique<W_DynamicDataObject>();
        for (int c = 0; c < columns; ++c) {
            const char* name = sqlite3_column_name(stmt, c);
            row->GetValueList().Add(W_LStringW(name ? name : ""), ColumnValue(stmt, c));
        }
        rows->Add(std::move(row));
    }
    return rows;
}

bool W_SQLDatabase::Execute(const W_LStringW& sql, W_Error& error) {
    char* message = nullptr;
    // Statements run in turn up to the first failure, and the effects of the earlier ones remain
    // unless the text opened a transaction.
    int rc = sqlite3_exec(db_, sql.ToUtf8().c_str(), nullptr, nullptr, &message);
    sqlite3_free(message);
    if (rc == SQLITE_OK) return true;
    Report(error, "SQL statement failed", sql);
    return false;
}

W_TaviApplication::W_TaviApplication() = default;
W_TaviApplication::~W_TaviApplication() = default;

W_SQLDatabase* W_TaviApplication::GetDatabase() {
    W_LStringW entry = WGetSettings().GetSystemSetting().GetSetting(W_SystemSettingRole::Database);
    if (database_ && entry == openedEntry_) return database_.get();
    database_.reset();
    // Noted before the attempt. If opening fails, database_ stays null, so the next call tries
    // again and reports again. Pointers handed out earlier end with the reset above.
    openedEntry_ = entry;
    if (entry.IsEmpty()) return nullptr;
    W_Error error;
    database_ = W_SQLDatabase::Open(W_FileName(entry, false), false, error);
    if (!database_) WGetActiveErrorHandler().ReportError(error);
    return database_.get();
}

W_TaviApplication& WGetTaviApplication() {
    static W_TaviApplication application;
    return application;
}
