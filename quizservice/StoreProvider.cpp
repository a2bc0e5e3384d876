#include "quizservice/StoreProvider.h"

namespace tsquiz {

StoreLease StorePool::Acquire()
{
    QuizStore* store = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!idle_.empty()) {
            store = idle_.back();
            idle_.pop_back();
        }
    }
    if (!store) {
        // Opened outside the lock: opening may wait for the database.
        std::unique_ptr<QuizStore> opened = open_();
        std::lock_guard<std::mutex> lock(mutex_);
        idle_.reserve(all_.size() + 1);
        all_.push_back(std::move(opened));
        store = all_.back().get();
    }
    return StoreLease(*store, [this, store] {
        std::lock_guard<std::mutex> lock(mutex_);
        idle_.push_back(store);  // reserved when the store was made: cannot throw
    });
}

} // namespace tsquiz
