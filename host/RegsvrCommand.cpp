// tshost regsvr [-u] MODULE: registers or unregisters an automation module
// by calling its DllRegisterServer / DllUnregisterServer.
#include "host/Commands.h"

#include "host/script/ScriptError.h"
#include "platform/com/Activation.h"
#include "platform/registry/Registry.h"
#include "platform/values/CodePage.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Explains a failed registration: the module does not load, lacks the entry
// point, or the entry point itself failed. The platform tried the loading
// and says why it failed.
void ReportFailure(const std::string& path, const char* entryPoint, HRESULT hr)
{
    const std::string why = LastModuleLoadError();
    if (hr == CO_E_ERRORINDLL) {
        std::fprintf(stderr, "tshost regsvr: module \"%s\" failed to load: %s\n", path.c_str(),
                     why.empty() ? "unknown reason" : why.c_str());
        return;
    }
    if (hr == HResultFromWin32(ERROR_PROC_NOT_FOUND) && !why.empty()) {
        std::fprintf(stderr, "tshost regsvr: module \"%s\" was loaded, but it has no entry point %s\n", path.c_str(),
                     entryPoint);
        return;
    }
    std::string text = WideToUtf8(script::SystemErrorText(hr));
    std::fprintf(stderr, "tshost regsvr: %s in \"%s\" failed with error 0x%08X: %s\n", entryPoint, path.c_str(),
                 static_cast<uint32_t>(hr), text.c_str());
    // The registry file is what a person has to mend: name it, and what is wrong with it.
    if (hr == REGDB_E_READREGDB || hr == REGDB_E_WRITEREGDB) {
        const std::string file = Registry::UserFilePath();
        const auto problem = Registry::FileProblem(file);
        std::fprintf(stderr, "tshost regsvr: the registry file \"%s\" %s%s\n", file.c_str(),
                     problem ? "cannot be used: " : "cannot be written", problem ? problem->c_str() : "");
    }
}

} // namespace

int RunRegsvrCommand(int argc, char** argv)
{
    const cli::ProgramUsage& usage = CommandUsage("regsvr");
    bool unregister = false;
    const char* module = nullptr;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (options && std::strcmp(arg, "--") == 0)
            options = false;
        else if (options && std::strcmp(arg, "-u") == 0)
            unregister = true;
        else if (options && std::strcmp(arg, "-s") == 0)
            continue; // silent: the platform tool's switch; we print nothing on success anyway
        else if (auto status = options ? usage.Standard(arg) : std::nullopt)
            return *status;
        else if (options && arg[0] == '-' && arg[1] != '\0')
            return usage.Fail(std::string("unknown option '") + arg + "'");
        else if (module)
            return usage.Fail(std::string("one module at a time, not also '") + arg + "'");
        else
            module = arg;
    }
    if (!module)
        return usage.Fail("no module given");

    struct stat info {};
    if (stat(module, &info) != 0) {
        std::fprintf(stderr, "tshost regsvr: module \"%s\" not found: %s\n", module, std::strerror(errno));
        return 1;
    }
    if (!S_ISREG(info.st_mode)) {
        std::fprintf(stderr, "tshost regsvr: \"%s\" is not a module file\n", module);
        return 1;
    }
    // The registry records where the module is, so it must be an absolute path.
    char resolved[PATH_MAX];
    if (!realpath(module, resolved)) {
        std::fprintf(stderr, "tshost regsvr: cannot resolve \"%s\": %s\n", module, std::strerror(errno));
        return 1;
    }
    std::string path = resolved;

    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    HRESULT hr = RegisterServerModule(path, unregister);
    CoUninitialize();
    if (SUCCEEDED(hr))
        return 0;
    ReportFailure(path, unregister ? "DllUnregisterServer" : "DllRegisterServer", hr);
    return 1;
}
