// One script from text to exit status: parse it whole (a syntax error is
// reported with its line before anything runs), then run it.
#pragma once

#include "host/script/Interpreter.h"

#include <functional>
#include <iosfwd>
#include <string_view>

namespace script {

// `prepare`, when given, sets up the interpreter before the script runs (a
// host's sleep handler, object factory or event connections).
int RunScript(std::u16string_view source, const ScriptInfo& info, std::ostream& out, std::ostream& err,
              const std::function<void(Interpreter&)>& prepare = {});

} // namespace script
