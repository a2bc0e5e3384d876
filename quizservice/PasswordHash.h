// Salted slow password hashes (PBKDF2-HMAC-SHA256 from OpenSSL), stored as
// "pbkdf2-sha256$ITERATIONS$SALT_HEX$HASH_HEX"; the password itself is never kept.
#pragma once

#include <string>

namespace tsquiz {

// The strength of new hashes: PBKDF2 iterations.
constexpr int kPasswordIterations = 100000;

std::string HashPassword(const std::string& password, int iterations = kPasswordIterations);
// The iterations of a stored hash; 0 for a malformed one.
int HashIterations(const std::string& stored);
// Whether `password` matches a stored hash; false for a malformed one.
bool VerifyPassword(const std::string& password, const std::string& stored);

} // namespace tsquiz
