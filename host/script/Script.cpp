/*
 * Parses the whole script before anything runs. A syntax error is written to `err` with its error
 * code, source, message, line and column, and the status is 1. Otherwise an interpreter is made,
 * the optional `prepare` callback may set it up, and the interpreter's Run result becomes the
 * status.
 */
#include "host/script/Script.h"

#include "host/script/Parser.h"
#include "host/script/ScriptError.h"
#include "host/script/SyntaxError.h"

#include <cstdio>
#include <ostream>

namespace script {

int RunScript(std::u16string_view source, const ScriptInfo& info, std::ostream& out, std::ostream& err,
              const std::function<void(Interpreter&)>& prepare)
{
    Program program;
    try {
        program = Parse(source);
    } catch (const SyntaxError& syntax) {
        // "0x" plus eight hex digits plus the terminator needs 11 bytes, so 16 always holds it.
        char code[16];
        std::snprintf(code, sizeof code, "0x%08X",
                      static_cast<uint32_t>(ResultFromErrNumber(static_cast<LONG>(syntax.Code()))));
        err << "error " << code << " (" << std::string(kHostSource.begin(), kHostSource.end())
            << "): " << syntax.what() << " (line " << syntax.Pos().line << ", column " << syntax.Pos().column
            << ")\n";
        err.flush();
        return 1;
    }
    Interpreter interpreter(out, err, info);
    if (prepare)
        prepare(interpreter);
    return interpreter.Run(program);
}

} // namespace script
