// Feeds arbitrary text through the script language: the lexer, the parser
// and the interpreter, for scripts that touch no object (CreateObject fails,
// Sleep returns at once). Besides memory and undefined-behaviour faults it
// finds hangs and crashes: every run is bounded by the interpreter's own
// limits (steps, call depth, array and text sizes), so a fault is a finding.
#include "host/script/Interpreter.h"
#include "host/script/Parser.h"
#include "host/script/ScriptError.h"
#include "host/script/SourceText.h"
#include "host/script/SyntaxError.h"
#include "host/script/Values.h"

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <streambuf>
#include <string_view>

namespace {

// Output goes nowhere; it is still formatted.
class NullBuffer : public std::streambuf {
protected:
    int overflow(int c) override { return c; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::u16string source =
        script::DecodeScriptText(std::string_view(reinterpret_cast<const char*>(data), size));
    script::Program program;
    try {
        program = script::Parse(source);
    } catch (const script::SyntaxError&) {
        return 0;
    }
    NullBuffer nowhere;
    std::ostream out(&nowhere), err(&nowhere);
    script::ScriptLimits limits;
    limits.maxSteps = 20000;
    limits.maxCallDepth = 200;
    limits.maxArrayElements = 1 << 14;
    limits.maxTextLength = 1 << 16;
    limits.maxTotalBytes = size_t{64} << 20;
    script::Interpreter interpreter(out, err, {"fuzz.vbs", "/fuzz/fuzz.vbs", {"first", "2"}}, limits);
    interpreter.SetSleepHandler([](LONG) {});
    interpreter.SetObjectFactory([](std::u16string_view) -> Variant {
        throw script::ScriptError::Engine(script::EngineError::CannotCreateObject);
    });
    interpreter.Run(program);
    return 0;
}
