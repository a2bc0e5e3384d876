// A registry of the benchmark run's own: a temporary folder, removed at exit,
// holding the registry files (so nothing of the user's or the machine's is
// read or written) and whatever else the run puts there. Programs the
// benchmark starts inherit it through the environment.
#pragma once

#include "platform/com/Activation.h"

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>

namespace bench {

// The run's folder, made on first use; empty when it could not be made.
inline const std::string& RunFolder()
{
    static const std::string folder = [] {
        char pattern[] = "/tmp/tessaly-bench-XXXXXX";
        if (!mkdtemp(pattern))
            return std::string();
        setenv("TESSALY_REGISTRY", (std::string(pattern) + "/registry.reg").c_str(), 1);
        setenv("TESSALY_SYSTEM_REGISTRY", (std::string(pattern) + "/system.reg").c_str(), 1);
        return std::string(pattern);
    }();
    // Registered after the string is made, so that it runs before the string is destroyed.
    [[maybe_unused]] static const bool removedAtExit = !folder.empty() && std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(RunFolder(), ignored);
    }) == 0;
    return folder;
}

// Registers each module (a path) in the run's registry; false if one fails.
inline bool RegisterForRun(std::initializer_list<const char*> modules)
{
    if (RunFolder().empty())
        return false;
    for (const char* module : modules)
        if (FAILED(RegisterServerModule(module, false)))
            return false;
    return true;
}

} // namespace bench
