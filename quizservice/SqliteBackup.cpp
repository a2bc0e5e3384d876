/*
 * Copies a SQLite database to a new file. The source is opened read-only, and every page is copied
 * in one backup step into a sibling file named with a .partial suffix. That copy is switched out
 * of write-ahead logging and then renamed over the destination. A failed copy or rename removes
 * the partial file and throws StoreError, so the destination is never left half-written.
 */
#include "quizservice/SqliteBackup.h"

#include "quizservice/QuizStore.h"

#include <sqlite3.h>

#include <cstdio>
#include <memory>

namespace tsquiz {

namespace {

using Connection = std::unique_ptr<sqlite3, decltype(&sqlite3_close)>;

// The handle is owned even when opening fails, because sqlite3_open_v2 may still return a handle
// that carries the error message and must be closed.
Connection Open(const std::string& path, int flags)
{
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    Connection connection(db, sqlite3_close);
    if (rc != SQLITE_OK)
        throw StoreError("cannot open " + path + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
    return connection;
}

} // namespace

void BackupSqlite(const std::string& database, const std::string& copy)
{
    const Connection source = Open(database, SQLITE_OPEN_READONLY);
    // Waits up to ten seconds for another connection's lock instead of failing at once with
    // SQLITE_BUSY.
    sqlite3_busy_timeout(source.get(), 10000);
    const std::string partial = copy + ".partial";
    // Any leftover partial file is removed so the backup writes into a fresh database.
    std::remove(partial.c_str());
    {
        const Connection target = Open(partial, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        sqlite3_backup* backup = sqlite3_backup_init(target.get(), "main", source.get(), "main");
        if (!backup)
            throw StoreError("cannot copy " + database + ": " + sqlite3_errmsg(target.get()));
        // All pages in one step: one read transaction, so the copy is of one moment.
        const int stepped = sqlite3_backup_step(backup, -1);
        const int finished = sqlite3_backup_finish(backup);
        if (stepped != SQLITE_DONE || finished != SQLITE_OK) {
            const std::string message = sqlite3_errmsg(target.get());
            std::remove(partial.c_str());
            throw StoreError("cannot copy " + database + ": " + message);
        }
        // The copy stands alone: its log folded in, no -wal file beside it.
        sqlite3_exec(target.get(), "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
    }
    // The target connection was closed when the block above ended, so the file is complete before
    // it replaces the copy.
    if (std::rename(partial.c_str(), copy.c_str()) != 0) {
        std::remove(partial.c_str());
        throw StoreError("cannot write " + copy);
    }
}

} // namespace tsquiz
