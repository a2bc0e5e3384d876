// Tests that run the real tshost binary: a registry and a folder of the
// test's own, with a module registered by `tshost regsvr`.
#pragma once

#include "tests/support/ChildProcess.h"
#include "tests/support/TestRegistry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using tstest::ProcessOptions;
using tstest::ProcessResult;
using tstest::RunProcess;

class HostProcessFixture : public ::testing::Test {
protected:
    // Registers `module` into the test's registry with `tshost regsvr`.
    ProcessResult Register(const char* module) { return Host({"regsvr", module}); }

    ProcessResult Host(std::vector<std::string> args, const std::string& input = {}, bool errorOnTerminal = false)
    {
        args.insert(args.begin(), TSHOST_PATH);
        return RunProcess(args, {registry_.Environment(), input, errorOnTerminal});
    }

    // Writes a file of this test's own and gives its path.
    std::string Write(const std::string& name, const std::string& content)
    {
        std::filesystem::path file = dir_ / name;
        std::ofstream(file, std::ios::binary) << content;
        return file.string();
    }

    tstest::TestRegistry registry_;
    const std::filesystem::path dir_ = registry_.Folder();
};
