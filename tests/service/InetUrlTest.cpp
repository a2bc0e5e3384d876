#include "service/inet/InetUrl.h"

#include <gtest/gtest.h>

namespace {

using InetStuff::CrackUrl;
using InetStuff::InetException;

TEST(CrackUrl, SplitsSchemeHostPortAndPath)
{
    struct Case {
        const char* url;
        const char* host;
        std::uint16_t port;
        const char* path;
        bool secure;
        const char* requestUrl;
    };
    const Case cases[] = {
        {"http://quiz.example/svc", "quiz.example", 80, "/svc", false, "http://quiz.example:80/svc"},
        {"https://quiz.example/svc", "quiz.example", 443, "/svc", true, "https://quiz.example:443/svc"},
        {"HTTPS://quiz.example/svc", "quiz.example", 443, "/svc", true, "https://quiz.example:443/svc"},
        {"Http://quiz.example/svc", "quiz.example", 80, "/svc", false, "http://quiz.example:80/svc"},
        {"http://quiz.example:8443/svc", "quiz.example", 8443, "/svc", false, "http://quiz.example:8443/svc"},
        {"https://quiz.example:8080/svc", "quiz.example", 8080, "/svc", true, "https://quiz.example:8080/svc"},
        {"https://quiz.example:0/svc", "quiz.example", 443, "/svc", true, "https://quiz.example:443/svc"},
        {"http://quiz.example:/svc", "quiz.example", 80, "/svc", false, "http://quiz.example:80/svc"},
        {"http://quiz.example:65535", "quiz.example", 65535, "/", false, "http://quiz.example:65535/"},
        {"http://quiz.example", "quiz.example", 80, "/", false, "http://quiz.example:80/"},
        {"http://quiz.example?x=1", "quiz.example", 80, "/", false, "http://quiz.example:80/"},
        {"http://quiz.example/a/b.php?x=1&y=2#top", "quiz.example", 80, "/a/b.php", false,
         "http://quiz.example:80/a/b.php"},
        {"http://user:secret@quiz.example:81/svc", "quiz.example", 81, "/svc", false, "http://quiz.example:81/svc"},
        {"http://[::1]:8080/svc", "[::1]", 8080, "/svc", false, "http://[::1]:8080/svc"},
        {"http://quiz.example/a b/\xE9", "quiz.example", 80, "/a b/\xE9", false, "http://quiz.example:80/a%20b/%E9"},
        {"http://quiz.example/../x", "quiz.example", 80, "/../x", false, "http://quiz.example:80/../x"},
    };
    for (const auto& c : cases) {
        const auto url = CrackUrl(c.url);
        EXPECT_EQ(url.host, c.host) << c.url;
        EXPECT_EQ(url.port, c.port) << c.url;
        EXPECT_EQ(url.path, c.path) << c.url;
        EXPECT_EQ(url.secure, c.secure) << c.url;
        EXPECT_EQ(url.RequestUrl(), c.requestUrl) << c.url;
    }

    const auto withUser = CrackUrl("http://user:secret@quiz.example/svc?q#f");
    EXPECT_EQ(withUser.userName, "user");
    EXPECT_EQ(withUser.password, "secret");
    EXPECT_EQ(withUser.extra, "?q#f");
}

TEST(CrackUrl, RefusesUrlsItCannotPostTo)
{
    const std::string invalid = "The URL is invalid.";
    const std::string scheme = "The URL scheme could not be recognized or is not supported.";
    struct Case {
        std::string url;
        const std::string& message;
    };
    const Case cases[] = {
        {"", invalid},
        {"/svc/quiz.php", invalid},
        {"quiz.example/svc", invalid},
        {"quiz.example:80/svc", scheme},  // reads as scheme "quiz.example"
        {"http:quiz.example/svc", invalid},
        {"http:/quiz.example/svc", invalid},
        {"http://", invalid},
        {"http:///svc", invalid},
        {"http://user@/svc", invalid},
        {"http://quiz.example:65536/svc", invalid},
        {"http://quiz.example:99999999999999999999/svc", invalid},
        {"http://quiz.example:-1/svc", invalid},
        {"http://quiz.example:8o/svc", invalid},
        {"http://quiz example/svc", invalid},
        {"http://[::1/svc", invalid},
        {"http://[::1]x/svc", invalid},
        {"http://quiz.example/svc\r\nX-Injected: 1", invalid},
        {std::string("http://quiz.example/\0svc", 24), invalid},
        {"ftp://quiz.example/svc", scheme},
        {"file:///etc/passwd", scheme},
        {"httpx://quiz.example/svc", scheme},
        {"httpss://quiz.example/svc", scheme},
        {"1http://quiz.example/svc", invalid},
    };
    for (const auto& c : cases) {
        try {
            CrackUrl(c.url);
            ADD_FAILURE() << "accepted " << c.url;
        } catch (const InetException& error) {
            EXPECT_EQ(error.message, c.message) << c.url;
        }
    }
}

} // namespace
