// Thin owning wrappers around SQLite handles: a connection and a prepared
// statement, each released on every path; a failing call throws
// SqliteError with SQLite's own text.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace station {

class SqliteError : public std::runtime_error {
public:
    SqliteError(int code, const std::string& what) : std::runtime_error(what), code_(code) {}
    int Code() const { return code_; }

private:
    int code_;
};

class Statement;

class Database {
public:
    // Opens (or, with `create`, creates) the file; throws SqliteError.
    Database(const std::string& path, bool create, bool readOnly = false);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    void Exec(const char* sql);
    Statement Prepare(std::string_view sql);
    // A statement prepared once for this connection and kept (for the
    // statements run for every sheet); reset and without bindings.
    Statement& Prepared(const std::string& sql);
    sqlite3* Handle() const { return db_; }
    int64_t LastRowId() const { return sqlite3_last_insert_rowid(db_); }
    [[noreturn]] void Fail(int code, const std::string& context) const;

private:
    sqlite3* db_ = nullptr;
    std::map<std::string, std::unique_ptr<Statement>> prepared_;
};

class Statement {
public:
    Statement(const Database& db, std::string_view sql);
    ~Statement();
    Statement(Statement&& other) noexcept : db_(other.db_), stmt_(other.stmt_) { other.stmt_ = nullptr; }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Parameters count from 1, as SQLite's do.
    Statement& Bind(int index, std::string_view text);
    Statement& BindBlob(int index, std::string_view bytes);
    Statement& Bind(int index, int64_t value);
    Statement& Bind(int index, double value);
    Statement& BindNull(int index);
    Statement& BindOptional(int index, const std::optional<std::string>& text);

    // True while a row is there; false when done.
    bool Step();
    // Runs a statement that yields no rows.
    void Run();
    void Reset();

    bool IsNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
    std::string Text(int column) const;
    std::optional<std::string> OptionalText(int column) const;
    std::string Blob(int column) const;
    int64_t Int(int column) const { return sqlite3_column_int64(stmt_, column); }
    double Real(int column) const { return sqlite3_column_double(stmt_, column); }

private:
    const Database* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// BEGIN IMMEDIATE ... COMMIT, rolled back when the scope ends without Commit.
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    void Commit();

private:
    Database& db_;
    bool open_ = true;
};

} // namespace station
