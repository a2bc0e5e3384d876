// Which device a COM number names: the registry value "COMn" under
// [HKEY_LOCAL_MACHINE\SOFTWARE\Tessaly\Ports] when there is one, otherwise
// /dev/ttyS<n-1>.
#pragma once

#include <string>
#include <vector>

namespace PortNames {

inline constexpr const char* kPortsKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Tessaly\\Ports";
inline constexpr int kHighestPort = 256;

// The device of port `number` (1 and up; an empty text below 1).
std::string DevicePath(int number);

struct Mapping {
    int number;
    std::string device;
};
// The ports that the registry maps, in number order.
std::vector<Mapping> Mapped();

// Why the device cannot be opened for reading and writing, or an empty
// text when it can: "missing", or "no permission (the group dialout grants it)".
std::string ProblemOpening(const std::string& device);

} // namespace PortNames
