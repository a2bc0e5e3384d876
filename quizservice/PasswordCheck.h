// Passwords checked against stored hashes, outside any lock shared with
// other requests. A name without an account costs a hash of the same
// strength as the stored ones, so the time taken tells nothing of which
// accounts exist. Correct logins are remembered as a digest of the stored
// hash and the password, so that a client's repeated logins skip the slow
// hash; every comparison is constant-time.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace tsquiz {

class PasswordCheck {
public:
    // `stored` is the account's hash, nullopt when there is no such account.
    bool Verify(const std::string& user, const std::optional<std::string>& stored, const std::string& password);
    // How many slow hashes have run.
    std::uint64_t HashesRun() const { return hashes_; }

private:
    const std::string& StandIn(int iterations);

    std::atomic<std::uint64_t> hashes_{0};
    std::atomic<int> lastIterations_{0};
    std::mutex mutex_;
    std::map<std::string, std::pair<std::string, std::string>> remembered_;  // user -> (stored, digest)
    std::map<int, std::string> standIns_;  // a hash of a random password per strength
};

} // namespace tsquiz
