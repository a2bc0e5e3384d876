// The live sheet streams wait on the journal folder: a commit wakes them,
// while a page's own reading of a journal (which opens and closes the
// shared-memory file for writing) does not, or every open stream would wake
// itself for ever.
#include "station/web/FolderWatch.h"

#include "tests/support/TestRegistry.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

namespace {

void Exec(const std::string& path, int flags, const char* sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, flags, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

TEST(FolderWatch, AJournalReadLeavesItAsleepAndACommitWakesIt)
{
    tstest::TestRegistry scratch;
    const std::string journal = (scratch.Folder() / "job.db").string();
    Exec(journal, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
         "PRAGMA journal_mode=WAL; CREATE TABLE sheets(n INTEGER); INSERT INTO sheets VALUES (1);");
    // A writer that stays open keeps the WAL and its index in place, as a running scan does.
    sqlite3* scan = nullptr;
    ASSERT_EQ(sqlite3_open_v2(journal.c_str(), &scan, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(scan, "SELECT count(*) FROM sheets", nullptr, nullptr, nullptr), SQLITE_OK);

    station::web::FolderWatch watch(scratch.Folder().string());
    for (int i = 0; i < 3; ++i)
        Exec(journal, SQLITE_OPEN_READONLY, "SELECT count(*) FROM sheets");
    EXPECT_FALSE(watch.Await(300));

    ASSERT_EQ(sqlite3_exec(scan, "INSERT INTO sheets VALUES (2)", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_TRUE(watch.Await(30000));
    sqlite3_close(scan);
}

} // namespace
