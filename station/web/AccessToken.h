// The secret every request of the web interface must carry: fresh random
// bytes for each run of the server, given once in the printed address and
// then kept by the browser as a cookie.
#pragma once

#include <string>
#include <string_view>

namespace station::web {

class AccessToken {
public:
    // 32 random bytes from the kernel, as hex.
    AccessToken();
    const std::string& Text() const { return text_; }
    // Compares in time independent of where the texts differ.
    bool Matches(std::string_view candidate) const;

private:
    std::string text_;
};

} // namespace station::web
