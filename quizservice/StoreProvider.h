// Stores lent to requests, one request per store at a time: a single store
// shared under a lock (the in-memory store), or a pool of connections made
// on demand (one SQLite connection per request running at once).
#pragma once

#include "quizservice/QuizStore.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace tsquiz {

// One store for one request until the lease ends.
class StoreLease {
public:
    StoreLease(QuizStore& store, std::function<void()> release) : store_(&store), release_(std::move(release)) {}
    ~StoreLease()
    {
        if (release_)
            release_();
    }
    StoreLease(StoreLease&& other) noexcept : store_(other.store_), release_(std::move(other.release_))
    {
        other.release_ = nullptr;
    }
    StoreLease(const StoreLease&) = delete;
    StoreLease& operator=(const StoreLease&) = delete;
    StoreLease& operator=(StoreLease&&) = delete;

    QuizStore& operator*() const { return *store_; }
    QuizStore* operator->() const { return store_; }

private:
    QuizStore* store_;
    std::function<void()> release_;
};

class StoreProvider {
public:
    virtual ~StoreProvider() = default;
    // Waits while the store is lent elsewhere; throws StoreError when no
    // store can be opened.
    virtual StoreLease Acquire() = 0;
};

// One store, lent to one request at a time.
class SharedStore : public StoreProvider {
public:
    explicit SharedStore(QuizStore& store) : store_(store) {}
    StoreLease Acquire() override
    {
        mutex_.lock();
        return StoreLease(store_, [this] { mutex_.unlock(); });
    }

private:
    QuizStore& store_;
    std::mutex mutex_;
};

// Stores made by `open` as requests need them, kept for the next requests.
class StorePool : public StoreProvider {
public:
    using Open = std::function<std::unique_ptr<QuizStore>()>;
    explicit StorePool(Open open) : open_(std::move(open)) {}
    StoreLease Acquire() override;

private:
    Open open_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<QuizStore>> all_;
    std::vector<QuizStore*> idle_;
};

} // namespace tsquiz
