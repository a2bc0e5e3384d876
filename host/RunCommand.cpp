// tshost run FILE|-: runs an automation script.
#include "host/Commands.h"

#include "host/controls/ScriptControls.h"

#include "host/script/Script.h"
#include "host/script/ScriptError.h"
#include "host/script/SourceText.h"
#include "platform/com/Activation.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Copies the stream through its buffer; only a bad stream counts as failure, so empty input gives
// empty bytes and true.
bool ReadAll(std::istream& in, std::string& bytes)
{
    std::ostringstream buffer;
    buffer << in.rdbuf();
    bytes = std::move(buffer).str();
    return !in.bad();
}

// Turns errno into an HRESULT for the message: ENOENT becomes file-not-found, EACCES access
// denied, and anything else E_FAIL. The status is always 1.
int CannotRead(const char* file, int error)
{
    HRESULT code = error == ENOENT ? HResultFromWin32(ERROR_FILE_NOT_FOUND)
                 : error == EACCES ? E_ACCESSDENIED
                                   : E_FAIL;
    std::fprintf(stderr, "error 0x%08X (tshost): Cannot read script \"%s\": %s\n", static_cast<uint32_t>(code), file,
                 std::strerror(error));
    return 1;
}

} // namespace

int RunScriptCommand(int argc, char** argv)
{
    const cli::ProgramUsage& usage = CommandUsage("run");
    std::vector<host::ControlSpec> controls;
    bool designMode = false;
    // Options come before FILE; everything after it is the script's.
    int next = 1;
    // The first argument that is not an option is FILE and ends the loop, so script arguments
    // beginning with '-' reach the script untouched.
    for (; next < argc; ++next) {
        std::string option = argv[next];
        if (option == "--") {
            ++next;
            break;
        } else if (option == "--design") {
            designMode = true;
        } else if (option == "--control") {
            if (next + 1 >= argc)
                return usage.Fail("--control needs NAME=PROGID[:BAGFILE]");
            // The pre-increment consumes the spec, so scanning resumes after it.
            auto spec = host::ParseControlSpec(argv[++next]);
            if (!spec)
                return usage.Fail(std::string("--control takes NAME=PROGID[:BAGFILE], not \"") + argv[next] + "\"");
            controls.push_back(*spec);
        } else if (auto status = usage.Standard(option)) {
            return *status;
        } else if (option.size() > 1 && option[0] == '-') {
            return usage.Fail("unknown option '" + option + "'");
        } else {
            break;
        }
    }
    if (next >= argc)
        return usage.Fail("no script given (FILE, or - for standard input)");
    const char* file = argv[next];

    std::string bytes;
    script::ScriptInfo info;
    if (std::strcmp(file, "-") == 0) {
        if (!ReadAll(std::cin, bytes))
            return CannotRead("-", EIO);
        info.name = info.fullName = "-";
    } else {
        // errno is cleared so an old value is not reported; if the open fails without setting it,
        // ENOENT is assumed.
        errno = 0;
        std::ifstream in(file, std::ios::binary);
        if (!in)
            return CannotRead(file, errno ? errno : ENOENT);
        if (!ReadAll(in, bytes))
            return CannotRead(file, errno ? errno : EIO);
        const char* slash = std::strrchr(file, '/');
        info.name = slash ? slash + 1 : file;
        char resolved[PATH_MAX];
        // When realpath fails, the full name falls back to the path as given.
        info.fullName = realpath(file, resolved) ? resolved : file;
    }

    info.arguments.assign(argv + next + 1, argv + argc);

    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    int status = 1;
    {
        host::ScriptControls placed;
        // The script runs only if every control was placed; otherwise status stays 1. The callback
        // hands the interpreter to the placed controls.
        if (placed.Place(controls, designMode, std::cerr))
            status = script::RunScript(script::DecodeScriptText(bytes), info, std::cout, std::cerr,
                                       [&](script::Interpreter& interpreter) { placed.Prepare(interpreter); });
        placed.Finish();
    }
    CoFreeUnusedLibraries();
    CoUninitialize();
    return status;
}
