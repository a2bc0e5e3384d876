// The members of Err.
#include "host/script/InterpreterInternals.h"

namespace script {

Variant Interpreter::ErrNumber(Arguments&) { return MakeLong(errObject_.number); }
Variant Interpreter::ErrDescription(Arguments&) { return MakeString(errObject_.description); }
Variant Interpreter::ErrSource(Arguments&) { return MakeString(errObject_.source); }
Variant Interpreter::ErrHelpFile(Arguments&) { return MakeString(u""); }
Variant Interpreter::ErrHelpContext(Arguments&) { return MakeLong(0); }
Variant Interpreter::ErrClear(Arguments&)
{
    errObject_.Clear();
    return MakeEmpty();
}
void Interpreter::PutErrNumber(const Variant& value) { errObject_.number = ToLong(value); }
void Interpreter::PutErrDescription(const Variant& value) { errObject_.description = ToText(value); }
void Interpreter::PutErrSource(const Variant& value) { errObject_.source = ToText(value); }

// Err.Raise number[, source[, description[, helpfile[, helpcontext]]]]
Variant Interpreter::ErrRaise(Arguments& args)
{
    if (IsMissing(args[0]))
        throw ScriptError::Engine(EngineError::InvalidCall);
    LONG number = ToLong(args[0]);
    if (number == 0)
        throw ScriptError::Engine(EngineError::InvalidCall);
    std::u16string source = args.size() > 1 && !IsMissing(args[1]) ? ToText(args[1]) : std::u16string(kHostSource);
    std::u16string description;
    if (args.size() > 2 && !IsMissing(args[2]))
        description = ToText(args[2]);
    else if (description = EngineErrorText(number); description.empty())
        description = u"Unknown runtime error";
    throw ScriptError(number, std::move(source), std::move(description), ErrorOrigin::Engine);
}

} // namespace script
