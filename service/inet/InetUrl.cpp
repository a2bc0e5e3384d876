/*
 * Validates an absolute http or https URL and splits it in one left-to-right pass: the scheme,
 * then the authority (user info, host and port), then the path, then the query and fragment. Each
 * rejection throws InetException through Invalid or with the scheme error. RequestUrl rebuilds the
 * URL that goes on the wire from the scheme flag, host, port and path alone, and always writes the
 * port.
 */
#include "service/inet/InetUrl.h"

#include "service/inet/InetException.h"
#include "service/inet/InetTexts.h"
#include "platform/values/TextCase.h"

namespace InetStuff {

namespace {

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

[[noreturn]] void Invalid() { throw InetException("InternetCrackUrl", InetError::InvalidUrl); }

bool IsHostChar(char c)
{
    return IsAlpha(c) || IsDigit(c) || c == '-' || c == '.' || c == '_' || c == '%';
}

} // namespace

InetUrl CrackUrl(std::string_view url)
{
    // Control bytes are rejected before any splitting, so none can reach the host or the request
    // URL.
    for (unsigned char c : url)
        if (c < 0x20 || c == 0x7F)
            Invalid();

    // scheme ":" "//" authority path ["?" query] ["#" fragment]
    const auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0 || !IsAlpha(url[0]))
        Invalid();
    for (char c : url.substr(0, colon))
        if (!IsAlpha(c) && !IsDigit(c) && c != '+' && c != '-' && c != '.')
            Invalid();

    InetUrl result{};
    result.scheme = std::string(url.substr(0, colon));
    result.secure = EqualsAsciiNoCase(result.scheme, "https");
    if (!result.secure && !EqualsAsciiNoCase(result.scheme, "http"))
        throw InetException("InternetCrackUrl", InetError::UnrecognizedScheme);

    std::string_view rest = url.substr(colon + 1);
    if (rest.substr(0, 2) != "//")
        Invalid();
    rest.remove_prefix(2);

    const auto authorityEnd = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, authorityEnd);
    rest = authorityEnd == std::string_view::npos ? std::string_view{} : rest.substr(authorityEnd);

    // rfind takes the last '@', so the user info may itself contain '@'. The password is split at
    // the first ':', so "a:b:c@h" gives user "a" and password "b:c".
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        const std::string_view userInfo = authority.substr(0, at);
        const auto sep = userInfo.find(':');
        result.userName = std::string(userInfo.substr(0, sep));
        if (sep != std::string_view::npos)
            result.password = std::string(userInfo.substr(sep + 1));
        authority.remove_prefix(at + 1);
    }

    std::string_view portText;
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        // For example, "[::1]:8080" gives host "[::1]" and port text "8080". close == 1 rejects
        // the empty "[]".
        if (close == std::string_view::npos || close == 1)
            Invalid();
        for (char c : authority.substr(1, close - 1))
            if (!IsHostChar(c) && c != ':')
                Invalid();
        result.host = std::string(authority.substr(0, close + 1));
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':')
                Invalid();
            portText = after.substr(1);
        }
    } else {
        // Only the first ':' splits the host from the port. "h:80:1" therefore gets port text
        // "80:1", which then fails on the second ':'.
        const auto sep = authority.find(':');
        result.host = std::string(authority.substr(0, sep));
        if (sep != std::string_view::npos)
            portText = authority.substr(sep + 1);
        for (char c : result.host)
            if (!IsHostChar(c))
                Invalid();
    }
    if (result.host.empty())
        Invalid();

    std::uint32_t port = 0;
    // Checking after each digit keeps port at or below 65535 before the next multiply, so the
    // uint32 never wraps. Empty port text, as in "h:", leaves 0, and 0 selects the scheme's
    // default port.
    for (char c : portText) {
        port = port * 10 + static_cast<std::uint32_t>(c - '0');
        if (!IsDigit(c) || port > 65535)
            Invalid();
    }
    result.port = port != 0 ? static_cast<std::uint16_t>(port) : (result.secure ? 443 : 80);

    // "/svc?x=1#f" gives path "/svc" and extra "?x=1#f".
    const auto extraStart = rest.find_first_of("?#");
    result.path = std::string(rest.substr(0, extraStart));
    if (extraStart != std::string_view::npos)
        result.extra = std::string(rest.substr(extraStart));
    if (result.path.empty())
        result.path.push_back('/');  // (assigning "/" trips a GCC 12 false -Wrestrict warning)
    return result;
}

std::string InetUrl::RequestUrl() const
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string url = secure ? "https://" : "http://";
    url += host;
    url += ':';
    url += std::to_string(port);
    // Only blanks and bytes of 0x80 and above are encoded, so a space becomes "%20" and 0xE9
    // becomes "%E9". A '%' already in the path is copied unchanged.
    for (unsigned char c : path) {
        if (c == ' ' || c >= 0x80) {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 0x0F];
        } else {
            url += static_cast<char>(c);
        }
    }
    return url;
}

} // namespace InetStuff
