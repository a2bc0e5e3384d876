/*
 * Gives each test a private temporary folder and points TESSALY_REGISTRY and
 * TESSALY_SYSTEM_REGISTRY at two files in it through ScopedEnvVar members. It registers or
 * unregisters modules against that setup. A failing HRESULT becomes a gtest assertion failure that
 * carries the loader's last error.
 */
#include "tests/support/TestRegistry.h"

#include "platform/com/Activation.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tstest {

namespace {

testing::AssertionResult Outcome(const char* what, const std::string& modulePath, HRESULT hr)
{
    if (SUCCEEDED(hr))
        return testing::AssertionSuccess();
    char code[16];
    // The unsigned cast prints a failing HRESULT such as E_FAIL as "0x80004005" rather than as a
    // negative number.
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
    return testing::AssertionFailure() << what << " \"" << modulePath << "\" failed with " << code << " "
                                       << LastModuleLoadError();
}

} // namespace

std::filesystem::path TestRegistry::MakeFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "tsreg-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    return pattern;
}

// folder_ is declared before the two variables, so it already exists when UserFile() and
// SystemFile() build their values.
TestRegistry::TestRegistry()
    : folder_(MakeFolder()),
      user_("TESSALY_REGISTRY", UserFile()),
      system_("TESSALY_SYSTEM_REGISTRY", SystemFile())
{
}

TestRegistry::~TestRegistry()
{
    std::error_code ignored;
    // Errors are ignored so the destructor never throws; the members' destructors restore the
    // variables after this body runs.
    std::filesystem::remove_all(folder_, ignored);
}

testing::AssertionResult TestRegistry::Register(const std::string& modulePath)
{
    return Outcome("registering", modulePath, RegisterServerModule(modulePath, false));
}

testing::AssertionResult TestRegistry::Unregister(const std::string& modulePath)
{
    return Outcome("unregistering", modulePath, RegisterServerModule(modulePath, true));
}

std::vector<std::pair<std::string, std::string>> TestRegistry::Environment() const
{
    return {{"TESSALY_REGISTRY", UserFile()}, {"TESSALY_SYSTEM_REGISTRY", SystemFile()}};
}

std::string TestRegistry::Read(const std::string& path)
{
    // A path that cannot be opened yields an empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void TestRegistry::Write(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

} // namespace tstest
