// The transport's administrator settings under
// HKEY_LOCAL_MACHINE\SOFTWARE\Tessaly\Inet, written to the machine-wide
// file of a registry of the test's own.
#include "service/inet/InetStuff.h"
#include "tests/support/ForwardingProxy.h"
#include "tests/support/HttpPeer.h"
#include "tests/support/ScopedEnvVar.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TestRegistry.h"

#include <gtest/gtest.h>

namespace {

using InetStuff::InetException;
using InetStuff::PostSoapRequest;
using tstest::ForwardingProxy;
using tstest::HttpPeer;
using tstest::PeerReply;
using tstest::ScopedEnvVar;
using tstest::TestCertificates;
using tstest::TestRegistry;

constexpr std::uint32_t Generous = 10000;

std::string Post(const std::string& url)
{
    try {
        return PostSoapRequest(url, "urn:tessalyQuiz", "<ns1:ping/>", Generous);
    } catch (const InetException& error) {
        return "failed: " + error.message;
    }
}

class InetSettingsTest : public ::testing::Test {
protected:
    // values: lines such as "VerifyHostName"=dword:00000001; empty: no key.
    void Administer(const std::string& values)
    {
        std::string text = "Windows Registry Editor Version 5.00\n\n";
        if (!values.empty())
            text += "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tessaly\\Inet]\n" + values + "\n";
        TestRegistry::Write(registry.SystemFile(), text);
    }

    TestRegistry registry;
    const TestCertificates& certificates = TestCertificates::Get();
    ScopedEnvVar trustTestCa{"SSL_CERT_FILE", certificates.caFile};
    ScopedEnvVar noCaDir{"SSL_CERT_DIR", std::nullopt};
};

TEST_F(InetSettingsTest, VerifyHostNameRefusesACertificateMadeOutForAnotherHost)
{
    struct Case {
        const char* values;
        const HttpPeer::TlsFiles& files;
        std::string outcome;
    };
    const std::string refused = "failed: Invalid security certificate.";
    const Case cases[] = {
        {"", certificates.valid, "<secure/>"},
        {"\"VerifyHostName\"=dword:00000000", certificates.valid, "<secure/>"},
        {"\"VerifyHostName\"=dword:00000001", certificates.valid, refused},
        {"\"VerifyHostName\"=\"1\"", certificates.valid, refused},
        {"\"VerifyHostName\"=dword:00000001", certificates.loopback, "<secure/>"},
        {"\"VerifyHostName\"=dword:00000000", certificates.loopback, "<secure/>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.values);
        Administer(c.values);
        HttpPeer peer(c.files);
        peer.SetHandler([](const tstest::RecordedRequest&) { return PeerReply::Ok("<secure/>"); });
        EXPECT_EQ(Post(peer.Url("/svc")), c.outcome);
        EXPECT_EQ(peer.RequestCount(), c.outcome == refused ? 0u : 1u);
    }
}

TEST_F(InetSettingsTest, ProxyCarriesPlainAndTunnelledRequests)
{
    ForwardingProxy proxy;
    Administer("\"Proxy\"=\"" + proxy.Url() + "\"");

    HttpPeer plain;
    plain.Enqueue(PeerReply::Ok("<through/>"));
    EXPECT_EQ(Post(plain.Url("/svc")), "<through/>");
    ASSERT_EQ(plain.RequestCount(), 1u);
    EXPECT_EQ(plain.Requests()[0].target, "/svc");
    EXPECT_EQ(plain.Requests()[0].HeaderCount("SOAPAction"), 1u);

    HttpPeer secure(certificates.valid);
    secure.Enqueue(PeerReply::Ok("<tunnelled/>"));
    EXPECT_EQ(Post(secure.Url("/svc")), "<tunnelled/>");
    ASSERT_EQ(secure.RequestCount(), 1u);

    EXPECT_EQ(proxy.RequestLines(),
              (std::vector<std::string>{"POST " + plain.Url("/svc") + " HTTP/1.0",
                                        "CONNECT 127.0.0.1:" + std::to_string(secure.Port()) + " HTTP/1.1"}));
}

TEST_F(InetSettingsTest, WithoutAProxySettingTheConnectionIsDirectWhateverTheEnvironmentSays)
{
    ForwardingProxy proxy;
    ScopedEnvVar http("http_proxy", proxy.Url());
    ScopedEnvVar all("ALL_PROXY", proxy.Url());
    for (const char* values : {"", "\"Proxy\"=\"\""}) {
        Administer(values);
        HttpPeer peer;
        peer.Enqueue(PeerReply::Ok("<direct/>"));
        EXPECT_EQ(Post(peer.Url("/svc")), "<direct/>") << values;
    }
    EXPECT_TRUE(proxy.RequestLines().empty());
}

} // namespace
