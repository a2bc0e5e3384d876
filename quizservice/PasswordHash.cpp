/*
 * Builds and checks strings made of the scheme, iteration count, hex salt and hex hash, joined by
 * '$'. HashPassword draws a 16-byte salt and derives 32 bytes. VerifyPassword splits a stored
 * string at its first three '$' and rejects a wrong scheme, a count outside 1 to 10000000, or a
 * field that is not lowercase hex. It then derives as many bytes as the stored hash holds and
 * compares them in constant time.
 */
#include "quizservice/PasswordHash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>
#include <vector>

namespace tsquiz {

namespace {

const char* const kScheme = "pbkdf2-sha256";
const int kSaltBytes = 16;
const int kHashBytes = 32;

std::string Hex(const std::vector<unsigned char>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : bytes) {
        // High nibble first: the byte 0x3c becomes "3c".
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

bool FromHex(const std::string& text, std::vector<unsigned char>& bytes)
{
    // An odd length cannot be whole bytes; nibble refuses uppercase digits, matching what Hex
    // writes.
    if (text.size() % 2)
        return false;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    bytes.clear();
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = nibble(text[i]), low = nibble(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes.push_back(static_cast<unsigned char>(high * 16 + low));
    }
    return true;
}

std::vector<unsigned char> Derive(const std::string& password, const std::vector<unsigned char>& salt, int iterations,
                                  std::size_t length)
{
    std::vector<unsigned char> hash(length);
    // PKCS5_PBKDF2_HMAC returns 1 on success; any other result throws rather than returning an
    // unfilled hash.
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                          static_cast<int>(salt.size()), iterations, EVP_sha256(), static_cast<int>(length),
                          hash.data()) != 1)
        throw std::runtime_error("password hashing failed");
    return hash;
}

} // namespace

std::string HashPassword(const std::string& password, int iterations)
{
    std::vector<unsigned char> salt(kSaltBytes);
    // Failing to get random bytes throws, so a hash is never made with an all-zero or predictable
    // salt.
    if (RAND_bytes(salt.data(), kSaltBytes) != 1)
        throw std::runtime_error("no random bytes for the salt");
    return std::string(kScheme) + "$" + std::to_string(iterations) + "$" + Hex(salt) + "$" +
           Hex(Derive(password, salt, iterations, kHashBytes));
}

int HashIterations(const std::string& stored)
{
    const auto first = stored.find('$');
    // Without a first '$' the search starts at npos and also gives npos, so the check below
    // returns 0.
    const auto second = stored.find('$', first == std::string::npos ? first : first + 1);
    if (second == std::string::npos || stored.substr(0, first) != kScheme)
        return 0;
    try {
        // std::stoi reads a leading number and ignores the rest, so "12x" gives 12. An empty or
        // non-numeric field, or one out of int range, throws and yields 0.
        const int iterations = std::stoi(stored.substr(first + 1, second - first - 1));
        return iterations >= 1 && iterations <= 10000000 ? iterations : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

bool VerifyPassword(const std::string& password, const std::string& stored)
{
    const auto first = stored.find('$');
    const auto second = stored.find('$', first == std::string::npos ? first : first + 1);
    const auto third = stored.find('$', second == std::string::npos ? second : second + 1);
    // Everything after the third '$' is taken as the hash, so a fourth '$' in it makes FromHex
    // fail.
    if (third == std::string::npos || stored.substr(0, first) != kScheme)
        return false;
    int iterations = 0;
    try {
        iterations = std::stoi(stored.substr(first + 1, second - first - 1));
    } catch (const std::exception&) {
        return false;
    }
    std::vector<unsigned char> salt, expected;
    if (iterations < 1 || iterations > 10000000 || !FromHex(stored.substr(second + 1, third - second - 1), salt) ||
        !FromHex(stored.substr(third + 1), expected) || expected.empty())
        return false;
    const std::vector<unsigned char> got = Derive(password, salt, iterations, expected.size());
    // got was derived to expected.size() bytes, so the comparison covers both buffers whole.
    return CRYPTO_memcmp(got.data(), expected.data(), expected.size()) == 0;
}

} // namespace tsquiz
