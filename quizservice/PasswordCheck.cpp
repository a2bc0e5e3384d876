/*
 * Verify checks a password against an account's stored hash and can take a shortcut around the
 * slow hash. For a missing account it runs the slow hash against a cached hash of a random
 * password, then fails. For an existing account it first compares a SHA-256 of the stored hash and
 * password with the pair remembered from the user's last correct login. Only on a miss does the
 * slow check run, and a success is remembered. One mutex guards both maps and is never held during
 * a slow hash.
 */
#include "quizservice/PasswordCheck.h"

#include "quizservice/PasswordHash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace tsquiz {

namespace {

// When the map reaches this size it is emptied whole before the next login is stored.
const std::size_t kRememberedLogins = 10000;

std::string Digest(const std::string& stored, const std::string& password)
{
    const std::string input = stored + '\0' + password;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(input.data(), input.size(), digest, &length, EVP_sha256(), nullptr);
    return std::string(reinterpret_cast<char*>(digest), length);
}

bool SameBytes(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace

const std::string& PasswordCheck::StandIn(int iterations)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = standIns_.find(iterations);
        if (found != standIns_.end())
            return found->second;  // map nodes stay where they are
    }
    // Made outside the lock (it is a slow hash itself); a second one made meanwhile is dropped.
    unsigned char random[16];
    RAND_bytes(random, sizeof random);
    std::string made = HashPassword(std::string(reinterpret_cast<char*>(random), sizeof random), iterations);
    std::lock_guard<std::mutex> lock(mutex_);
    return standIns_.emplace(iterations, std::move(made)).first->second;
}

bool PasswordCheck::Verify(const std::string& user, const std::optional<std::string>& stored,
                           const std::string& password)
{
    if (!stored) {
        // As strong as the last account's hash seen, or as new hashes are.
        const int seen = lastIterations_;
        // Before any account's hash has been seen, lastIterations_ is 0 and the strength of new
        // hashes is used.
        const std::string& standIn = StandIn(seen > 0 ? seen : kPasswordIterations);
        ++hashes_;
        VerifyPassword(password, standIn);
        return false;
    }
    // A malformed stored hash gives 0 and leaves the last strength seen as it was.
    if (const int iterations = HashIterations(*stored))
        lastIterations_ = iterations;
    const std::string digest = Digest(*stored, password);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto known = remembered_.find(user);
        // Both the stored hash and the digest must match. A changed password hash therefore misses
        // even with the old password, and the slow check runs.
        if (known != remembered_.end() && SameBytes(known->second.first, *stored) &&
            SameBytes(known->second.second, digest))
            return true;
    }
    ++hashes_;
    if (!VerifyPassword(password, *stored))
        return false;
    std::lock_guard<std::mutex> lock(mutex_);
    // Clearing the whole map keeps its size bounded without tracking age; the logins forgotten
    // this way just take the slow hash once more.
    if (remembered_.size() >= kRememberedLogins)
        remembered_.clear();
    remembered_[user] = {*stored, digest};
    return true;
}

} // namespace tsquiz
