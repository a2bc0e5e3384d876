/*
 * Wraps an SQLite connection, its statements and a transaction, turning failing calls into
 * SqliteError. Database keeps a cache of statements prepared once, handed out reset, and clears it
 * before closing the connection. A Statement keeps a pointer to its Database to report errors with
 * the connection's message. Transaction takes the write lock at BEGIN IMMEDIATE and rolls back
 * unless Commit succeeded.
 */
#include "station/journal/Sqlite.h"

namespace station {

Database::Database(const std::string& path, bool create, bool readOnly)
{
    int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (create)
        flags |= SQLITE_OPEN_CREATE;
    // NOMUTEX drops SQLite's per-connection locking, so a connection must be used by one thread at
    // a time.
    int rc = sqlite3_open_v2(path.c_str(), &db_, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite can hand back a handle even when the open fails, so the message is taken from it
        // when present, and the handle is then closed.
        std::string why = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw SqliteError(rc, why);
    }
    sqlite3_extended_result_codes(db_, 1);
    // Another process may hold a write for a moment (a reviewer beside a scan).
    sqlite3_busy_timeout(db_, 10000);
}

Database::~Database()
{
    // The cached statements are finalized before the connection is closed; sqlite3_close_v2 would
    // otherwise keep the connection alive until they are.
    prepared_.clear();
    sqlite3_close_v2(db_);
}

void Database::Fail(int code, const std::string& context) const
{
    throw SqliteError(code, context + ": " + sqlite3_errmsg(db_));
}

void Database::Exec(const char* sql)
{
    char* message = nullptr;
    int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        std::string why = message ? message : sqlite3_errstr(rc);
        sqlite3_free(message);
        throw SqliteError(rc, why);
    }
}

Statement Database::Prepare(std::string_view sql) { return Statement(*this, sql); }

// The SQL text is the cache key. The map owns each Statement through a unique_ptr, so the returned
// reference stays valid as long as the Database does.
Statement& Database::Prepared(const std::string& sql)
{
    auto found = prepared_.find(sql);
    if (found == prepared_.end())
        found = prepared_.emplace(sql, std::make_unique<Statement>(*this, sql)).first;
    // A run that threw left its statement as it stood.
    found->second->Reset();
    return *found->second;
}

Statement::Statement(const Database& db, std::string_view sql) : db_(&db)
{
    int rc = sqlite3_prepare_v2(db.Handle(), sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr);
    if (rc != SQLITE_OK)
        db.Fail(rc, "cannot prepare a statement");
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement& Statement::Bind(int index, std::string_view text)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the view may end as soon as Bind returns.
    sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::BindBlob(int index, std::string_view bytes)
{
    sqlite3_bind_blob(stmt_, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::Bind(int index, int64_t value)
{
    sqlite3_bind_int64(stmt_, index, value);
    return *this;
}

Statement& Statement::Bind(int index, double value)
{
    sqlite3_bind_double(stmt_, index, value);
    return *this;
}

Statement& Statement::BindNull(int index)
{
    sqlite3_bind_null(stmt_, index);
    return *this;
}

Statement& Statement::BindOptional(int index, const std::optional<std::string>& text)
{
    return text ? Bind(index, std::string_view(*text)) : BindNull(index);
}

// Any result other than a row or done, such as busy after the timeout, throws through Fail.
bool Statement::Step()
{
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    db_->Fail(rc, "journal");
}

// Steps past any rows, then resets and clears the bindings so the same statement can be bound and
// run again.
void Statement::Run()
{
    while (Step()) {
    }
    Reset();
}

void Statement::Reset()
{
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

std::string Statement::Text(int column) const
{
    const unsigned char* text = sqlite3_column_text(stmt_, column);
    // The length comes from sqlite3_column_bytes, so embedded zero bytes are kept; NULL reads as
    // an empty string.
    return text ? std::string(reinterpret_cast<const char*>(text), sqlite3_column_bytes(stmt_, column)) : std::string();
}

std::optional<std::string> Statement::OptionalText(int column) const
{
    if (IsNull(column))
        return std::nullopt;
    return Text(column);
}

std::string Statement::Blob(int column) const
{
    const void* bytes = sqlite3_column_blob(stmt_, column);
    return bytes ? std::string(static_cast<const char*>(bytes), sqlite3_column_bytes(stmt_, column)) : std::string();
}

Transaction::Transaction(Database& db) : db_(db) { db_.Exec("BEGIN IMMEDIATE"); }

Transaction::~Transaction()
{
    // The result of ROLLBACK is ignored, since a destructor must not throw.
    if (open_)
        sqlite3_exec(db_.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::Commit()
{
    db_.Exec("COMMIT");
    // open_ is cleared only after COMMIT succeeds, so a failed commit is still rolled back when
    // the scope ends.
    open_ = false;
}

} // namespace station
