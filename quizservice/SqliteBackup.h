// A consistent copy of a SQLite database that may be in use: read in one
// transaction through SQLite's backup interface (with the write-ahead log,
// writers go on meanwhile), written beside the target and renamed into place.
#pragma once

#include <string>

namespace tsquiz {

// Throws StoreError when the source cannot be read or the copy written.
void BackupSqlite(const std::string& database, const std::string& copy);

} // namespace tsquiz
