// The application object of the platform services and its SQL database (SQLite). The database is the file
// that the system settings name (role Database); without one the application has no database.
#pragma once

#include <memory>

#include "wdi/WDataObject.h"
#include "wrl/WError.h"
#include "wrl/WFile.h"

struct sqlite3;

// An open SQL database. Besides its own tables it offers the view SYSOBJECTS(NAME, TYPE) over its schema:
// TYPE is "U" for a table, "V" for a view, "I" for an index and "TR" for a trigger.
class W_SQLDatabase {
  public:
    ~W_SQLDatabase();
    W_SQLDatabase(const W_SQLDatabase&) = delete;
    W_SQLDatabase& operator=(const W_SQLDatabase&) = delete;

    // Opens the database file; `create` makes a new one when it is missing. Null, with a report, when the
    // file cannot be opened as a database.
    static std::unique_ptr<W_SQLDatabase> Open(const W_FileName& file, bool create, W_Error& error);

    // Runs one reading statement and answers its rows in the order delivered, each row holding every
    // result column by name. `flags` is reserved (0). Null, with a report, when the text is not exactly one
    // reading statement or the database fails; the first form reports to the active error handler.
    std::unique_ptr<W_DynamicDataObjectSequence> Query(const W_LStringW& sql, int flags);
    std::unique_ptr<W_DynamicDataObjectSequence> Query(const W_LStringW& sql, int flags, W_Error& error);

    // Runs statements that change the database (the host's own setup). False, with a report, on failure.
    bool Execute(const W_LStringW& sql, W_Error& error);

    const W_FileName& GetFileName() const { return file_; }

  private:
    W_SQLDatabase(sqlite3* db, const W_FileName& file) : db_(db), file_(file) {}
    void Report(W_Error& error, const char* what, const W_LStringW& sql) const;

    sqlite3* db_;
    W_FileName file_;
};

// The application object. Its database follows the system settings: it is opened on first use, opened anew
// when the entry names another file, and closed when the entry is emptied.
class W_TaviApplication {
  public:
    W_TaviApplication();
    ~W_TaviApplication();
    W_TaviApplication(const W_TaviApplication&) = delete;
    W_TaviApplication& operator=(const W_TaviApplication&) = delete;

    // The database, or null when none is configured or it cannot be opened (reported to the active error
    // handler). The application keeps ownership.
    W_SQLDatabase* GetDatabase();

  private:
    W_LStringW openedEntry_;
    std::unique_ptr<W_SQLDatabase> database_;
};

W_TaviApplication& WGetTaviApplication();
