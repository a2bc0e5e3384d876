// Benchmarks that use the XML document component register it once per run
// into a registry file of the run's own, removed at exit.
#pragma once

#include "platform/com/Activation.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#ifndef TS_XMLDOM_MODULE
#error "TS_XMLDOM_MODULE must name the XML document component's module"
#endif

inline bool RegisterXmlComponent()
{
    static const bool registered = [] {
        char folder[] = "/tmp/tessaly-bench-xml-XXXXXX";
        if (!mkdtemp(folder))
            return false;
        static const std::string path = folder;
        setenv("TESSALY_REGISTRY", (path + "/registry.reg").c_str(), 1);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        });
        return SUCCEEDED(RegisterServerModule(TS_XMLDOM_MODULE, false));
    }();
    return registered;
}
