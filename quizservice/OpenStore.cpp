/*
 * Picks the store from the db string's prefix: a PostgreSQL URI opens PgStore, and anything else,
 * including an empty string, is taken as a SQLite file path.
 */
#include "quizservice/OpenStore.h"

#include "quizservice/PgStore.h"
#include "quizservice/SqliteStore.h"

namespace tsquiz {

std::unique_ptr<QuizStore> OpenStore(const std::string& db)
{
    if (IsPostgresUri(db))
        return std::make_unique<PgStore>(db);
    return std::make_unique<SqliteStore>(db);
}

} // namespace tsquiz
