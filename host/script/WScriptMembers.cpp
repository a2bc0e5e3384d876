// The members of WScript and WScript.Arguments.
#include "host/script/InterpreterInternals.h"

#include <ostream>

namespace script {

// WScript.Arguments is the arguments object; WScript.Arguments(i) the i-th
// argument after the script's name.
Variant Interpreter::ScriptArguments(Arguments& args)
{
    if (args.empty())
        return IntrinsicObject::Make(Intrinsic::Arguments);
    return ScriptArgument(args[0]);
}

Variant Interpreter::ScriptEcho(Arguments& args)
{
    Echo(args);
    return MakeEmpty();
}

Variant Interpreter::ScriptQuit(Arguments& args)
{
    Variant zero = MakeLong(0);
    throw QuitRequest{static_cast<int>(ToLong(args.empty() || IsMissing(args[0]) ? zero : args[0]))};
}

Variant Interpreter::ScriptSleep(Arguments& args)
{
    LONG ms = ToLong(args[0]);
    if (ms < 0)
        throw ScriptError::Engine(EngineError::InvalidCall, u"WScript.Sleep");
    sleep_(ms);
    return MakeEmpty();
}

Variant Interpreter::ScriptCreateObject(Arguments& args)
{
    Variant object = createObject_(ToText(args[0]));
    if (args.size() > 1 && !IsMissing(args[1])) {
        Arguments connect{object, args[1]};
        ScriptConnectObject(connect);
    }
    return object;
}

Variant Interpreter::ScriptConnectObject(Arguments& args)
{
    ComPtr<IDispatch> object = AsObject(args[0], u"WScript.ConnectObject");
    HRESULT hr = connectEvents_ ? connectEvents_(object.Get(), ToText(args[1])) : E_NOTIMPL;
    if (FAILED(hr))
        throw ScriptError::FromResult(hr);
    return MakeEmpty();
}

Variant Interpreter::ScriptDisconnectObject(Arguments& args)
{
    ComPtr<IDispatch> object = AsObject(args[0], u"WScript.DisconnectObject");
    HRESULT hr = disconnectEvents_ ? disconnectEvents_(object.Get()) : E_NOTIMPL;
    if (FAILED(hr))
        throw ScriptError::FromResult(hr);
    return MakeEmpty();
}

Variant Interpreter::ScriptName(Arguments&) { return MakeString(Utf16(info_.name)); }
Variant Interpreter::ScriptFullName(Arguments&) { return MakeString(Utf16(info_.fullName)); }
Variant Interpreter::HostName(Arguments&) { return MakeString(kHostSource); }
Variant Interpreter::StdOutObject(Arguments&) { return IntrinsicObject::Make(Intrinsic::StdOut); }
Variant Interpreter::StdErrObject(Arguments&) { return IntrinsicObject::Make(Intrinsic::StdErr); }
Variant Interpreter::ArgumentCount(Arguments&) { return MakeLong(static_cast<LONG>(info_.arguments.size())); }
Variant Interpreter::ArgumentItem(Arguments& args) { return ScriptArgument(args[0]); }

Variant Interpreter::ScriptArgument(const Variant& index)
{
    LONG i = ToLong(index);
    if (i < 0 || static_cast<size_t>(i) >= info_.arguments.size())
        throw ScriptError::Engine(EngineError::SubscriptOutOfRange, u"WScript.Arguments");
    return MakeString(Utf16(info_.arguments[static_cast<size_t>(i)]));
}

} // namespace script
