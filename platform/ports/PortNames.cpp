/*
 * Maps COM port numbers to device paths: a registry value "COMn" under kPortsKey overrides the
 * default /dev/ttyS numbering. Mapped lists those values, and ProblemOpening explains why a device
 * cannot be opened for reading and writing.
 */
#include "platform/ports/PortNames.h"

#include "platform/registry/Registry.h"

#include <cerrno>
#include <cstring>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PortNames {

std::string DevicePath(int number)
{
    // Numbers start at 1; 0 and negatives give empty text.
    if (number < 1)
        return {};
    // An empty registry value counts as no mapping; COM3 without a value gives /dev/ttyS2.
    if (auto mapped = Registry::GetString(kPortsKey, "COM" + std::to_string(number)); mapped && !mapped->empty())
        return *mapped;
    return "/dev/ttyS" + std::to_string(number - 1);
}

std::vector<Mapping> Mapped()
{
    std::vector<Mapping> mappings;
    if (!Registry::KeyExists(kPortsKey))
        return mappings;
    // Probes COM1 up to kHighestPort in turn, so results come in number order. Unlike DevicePath,
    // this also lists empty values.
    for (int number = 1; number <= kHighestPort; ++number) {
        if (auto mapped = Registry::GetString(kPortsKey, "COM" + std::to_string(number)))
            mappings.push_back({number, *mapped});
    }
    return mappings;
}

std::string ProblemOpening(const std::string& device)
{
    struct stat info {};
    // EACCES means a directory on the way cannot be searched; any other failure is reported as
    // missing.
    if (stat(device.c_str(), &info) != 0)
        return errno == EACCES ? "no permission to reach it" : "missing";
    if (access(device.c_str(), R_OK | W_OK) == 0)
        return {};
    std::string problem = "no permission";
    // The owning group is named only when its mode bits grant both reading and writing.
    if (group* owner = getgrgid(info.st_gid); owner && (info.st_mode & S_IRGRP) && (info.st_mode & S_IWGRP))
        problem += std::string(" (the group ") + owner->gr_name + " grants it)";
    return problem;
}

} // namespace PortNames
