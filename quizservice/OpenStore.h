// The store that `--db` names: a PostgreSQL connection URI (postgresql://
// or postgres://) or else a SQLite file.
#pragma once

#include "quizservice/QuizStore.h"

#include <memory>
#include <string>

namespace tsquiz {

// Throws StoreError when it cannot be opened.
std::unique_ptr<QuizStore> OpenStore(const std::string& db);

} // namespace tsquiz
