// Failed logins counted per client address and user name, and per address
// alone: after a few failures further attempts are refused at once, without
// checking the password, for a pause that doubles with every attempt made
// during it (up to a quarter of an hour). A correct login ends the pause of
// its user name at its address only; other addresses are never held up.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace tsquiz {

class LoginGuard {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr int kFreeFailuresPerUser = 3;
    static constexpr int kFreeFailuresPerAddress = 20;
    static constexpr std::chrono::seconds kFirstPause{2};
    static constexpr std::chrono::seconds kLongestPause{15 * 60};

    // Whether a password for `user` from `address` may be checked now; an
    // attempt refused counts as a failure and lengthens the pause.
    bool MayTry(const std::string& address, const std::string& user);
    // Failures so far for `user` from `address` (for the log).
    int Failures(const std::string& address, const std::string& user);
    void Failed(const std::string& address, const std::string& user);
    void Succeeded(const std::string& address, const std::string& user);

private:
    struct Record {
        int failures = 0;
        Clock::time_point until{};  // attempts before this are refused
    };
    // A record for the address alone has an empty user and a leading marker.
    using Key = std::pair<std::string, std::string>;

    void Count(const Key& key, int freeFailures, Clock::time_point now);
    void Forget(Clock::time_point now);

    std::mutex mutex_;
    std::map<Key, Record> records_;
    std::size_t forgetAt_ = 1024;
};

} // namespace tsquiz
