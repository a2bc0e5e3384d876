// A registry of the test's own, sealed from the machine: a fresh folder whose
// registry.reg is the user's file ($TESSALY_REGISTRY) and whose system.reg
// stands for the machine-wide fallback ($TESSALY_SYSTEM_REGISTRY), so a copy
// of the modules registered in /etc/tessaly never shows through. Programs the
// test starts inherit both. The variables come back as they were, and the
// folder goes, when the object ends.
//
//     tstest::TestRegistry registry;
//     ASSERT_TRUE(registry.Register(TS_XMLDOM_MODULE));
//     ... CoCreateInstance(...) ...
#pragma once

#include "tests/support/ScopedEnvVar.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace tstest {

class TestRegistry {
public:
    TestRegistry();
    ~TestRegistry();
    TestRegistry(const TestRegistry&) = delete;
    TestRegistry& operator=(const TestRegistry&) = delete;

    // The test's own folder; files written there go with it.
    const std::filesystem::path& Folder() const { return folder_; }
    std::string UserFile() const { return (folder_ / "registry.reg").string(); }
    std::string SystemFile() const { return (folder_ / "system.reg").string(); }

    // Registers (or unregisters) a module in this process through its
    // DllRegisterServer, as `tshost regsvr` does; a failure carries the
    // loader's reason.
    testing::AssertionResult Register(const std::string& modulePath);
    testing::AssertionResult Unregister(const std::string& modulePath);

    // The two variables, for a program started with an environment of its own.
    std::vector<std::pair<std::string, std::string>> Environment() const;

    static std::string Read(const std::string& path);
    static void Write(const std::string& path, const std::string& text);

private:
    static std::filesystem::path MakeFolder();

    std::filesystem::path folder_;
    ScopedEnvVar user_;
    ScopedEnvVar system_;
};

} // namespace tstest
