/*
 * Holds a per-instance secret of 32 kernel random bytes written as 64 lowercase hex characters,
 * and checks candidates against it.
 */
#include "station/web/AccessToken.h"

#include <sys/random.h>

#include <array>
#include <stdexcept>

namespace station::web {

AccessToken::AccessToken()
{
    std::array<unsigned char, 32> bytes{};
    size_t filled = 0;
    while (filled < bytes.size()) {
        // getrandom may return fewer bytes than asked, so the loop resumes where it stopped; only
        // a negative return throws.
        ssize_t n = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (n < 0)
            throw std::runtime_error("no random bytes for the access token");
        filled += static_cast<size_t>(n);
    }
    static constexpr char kHex[] = "0123456789abcdef";
    for (unsigned char b : bytes) {
        text_ += kHex[b >> 4];
        text_ += kHex[b & 15];
    }
}

bool AccessToken::Matches(std::string_view candidate) const
{
    if (candidate.size() != text_.size())
        return false;
    unsigned char difference = 0;
    for (size_t i = 0; i < text_.size(); ++i)
        difference |= static_cast<unsigned char>(text_[i] ^ candidate[i]);
    return difference == 0;
}

} // namespace station::web
