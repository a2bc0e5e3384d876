// What an administrator may change about the transport, in the registry under
// HKEY_LOCAL_MACHINE\SOFTWARE\Tessaly\Inet:
//
//     "VerifyHostName"=dword:00000001     the server certificate must name the host
//     "Proxy"="http://proxy.example:3128" requests go through this proxy
//
// Without either value the transport keeps its own behaviour: the name on
// the certificate is not checked and the connection is direct.
#pragma once

#include <string>

namespace InetStuff {

inline constexpr const char* InetSettingsKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Tessaly\\Inet";

struct InetSettings {
    bool verifyHostName = false;
    std::string proxy;  // a URL libcurl understands; empty: direct connection
};

// Read afresh for every call, so a change applies to the next send.
InetSettings ReadInetSettings();

} // namespace InetStuff
