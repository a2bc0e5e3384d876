// The intrinsic objects (Err, WScript, WScript.Arguments, WScript.StdOut and
// StdErr): one table of their members, and the output streams.
#include "host/script/InterpreterInternals.h"

#include <ostream>

namespace script {

// Each row ties an owner and a lower-case member name to its handler. FindMember scans the rows in
// order and matches on owner and folded name, so a name may appear under several owners, as write
// does under StdOut and StdErr. IntrinsicMember enforces minArgs and maxArgs, where kAny means no
// upper limit. A null put makes the member read-only, and IntrinsicPut refuses it. Count and
// Length share one handler. The stream rows instantiate one template per stream, so both streams
// run the same body.
const Interpreter::MemberSpec Interpreter::kMembers[] = {
    {Intrinsic::Err, u"number", 0, 0, &Interpreter::ErrNumber, &Interpreter::PutErrNumber},
    {Intrinsic::Err, u"description", 0, 0, &Interpreter::ErrDescription, &Interpreter::PutErrDescription},
    {Intrinsic::Err, u"source", 0, 0, &Interpreter::ErrSource, &Interpreter::PutErrSource},
    {Intrinsic::Err, u"helpfile", 0, 0, &Interpreter::ErrHelpFile, nullptr},
    {Intrinsic::Err, u"helpcontext", 0, 0, &Interpreter::ErrHelpContext, nullptr},
    {Intrinsic::Err, u"clear", 0, 0, &Interpreter::ErrClear, nullptr},
    {Intrinsic::Err, u"raise", 1, 5, &Interpreter::ErrRaise, nullptr},
    {Intrinsic::WScript, u"arguments", 0, 1, &Interpreter::ScriptArguments, nullptr},
    {Intrinsic::WScript, u"echo", 0, kAny, &Interpreter::ScriptEcho, nullptr},
    {Intrinsic::WScript, u"quit", 0, 1, &Interpreter::ScriptQuit, nullptr},
    {Intrinsic::WScript, u"sleep", 1, 1, &Interpreter::ScriptSleep, nullptr},
    {Intrinsic::WScript, u"createobject", 1, 2, &Interpreter::ScriptCreateObject, nullptr},
    {Intrinsic::WScript, u"connectobject", 2, 2, &Interpreter::ScriptConnectObject, nullptr},
    {Intrinsic::WScript, u"disconnectobject", 1, 1, &Interpreter::ScriptDisconnectObject, nullptr},
    {Intrinsic::WScript, u"scriptname", 0, 0, &Interpreter::ScriptName, nullptr},
    {Intrinsic::WScript, u"scriptfullname", 0, 0, &Interpreter::ScriptFullName, nullptr},
    {Intrinsic::WScript, u"name", 0, 0, &Interpreter::HostName, nullptr},
    {Intrinsic::WScript, u"stdout", 0, 0, &Interpreter::StdOutObject, nullptr},
    {Intrinsic::WScript, u"stderr", 0, 0, &Interpreter::StdErrObject, nullptr},
    {Intrinsic::Arguments, u"count", 0, 0, &Interpreter::ArgumentCount, nullptr},
    {Intrinsic::Arguments, u"length", 0, 0, &Interpreter::ArgumentCount, nullptr},
    {Intrinsic::Arguments, u"item", 1, 1, &Interpreter::ArgumentItem, nullptr},
    {Intrinsic::StdOut, u"write", 1, 1, &Interpreter::StreamWrite<Intrinsic::StdOut>, nullptr},
    {Intrinsic::StdOut, u"writeline", 0, 1, &Interpreter::StreamWriteLine<Intrinsic::StdOut>, nullptr},
    {Intrinsic::StdOut, u"writeblanklines", 1, 1, &Interpreter::StreamBlankLines<Intrinsic::StdOut>, nullptr},
    {Intrinsic::StdErr, u"write", 1, 1, &Interpreter::StreamWrite<Intrinsic::StdErr>, nullptr},
    {Intrinsic::StdErr, u"writeline", 0, 1, &Interpreter::StreamWriteLine<Intrinsic::StdErr>, nullptr},
    {Intrinsic::StdErr, u"writeblanklines", 1, 1, &Interpreter::StreamBlankLines<Intrinsic::StdErr>, nullptr},
};

const Interpreter::MemberSpec& Interpreter::FindMember(Intrinsic owner, std::u16string_view member) const
{
    // The name is folded once before the scan, so `WScript.StdOut.WriteLine` and
    // `wscript.stdout.writeline` find the same row.
    std::u16string folded = FoldCase(member);
    for (const MemberSpec& spec : kMembers)
        if (spec.owner == owner && spec.name == folded)
            return spec;
    // The error names the member as the script wrote it, not in folded form. For example,
    // `WScript.Foo` reports "WScript.Foo".
    throw ScriptError::Engine(EngineError::NotSupported, std::u16string(OwnerName(owner)) + u"." + std::u16string(member));
}

Variant Interpreter::IntrinsicMember(Intrinsic owner, std::u16string_view member, Arguments& args)
{
    const MemberSpec& spec = FindMember(owner, member);
    std::u16string qualified = std::u16string(OwnerName(owner)) + u"." + std::u16string(member);
    // kAny is widened to SIZE_MAX so that Echo accepts any count. Err.Raise called with six
    // arguments fails here with WrongArgumentCount naming "Err.Raise", before any argument is
    // resolved.
    RequireArgumentCount(args, spec.minArgs, spec.maxArgs == kAny ? SIZE_MAX : spec.maxArgs, qualified);
    // Event connections take the object itself, not its default value.
    bool takesObject = spec.get == &Interpreter::ScriptConnectObject || spec.get == &Interpreter::ScriptDisconnectObject;
    // Missing placeholders are kept as they are, so handlers can tell that an argument was left
    // out. For ConnectObject and DisconnectObject the first argument is not resolved, because it
    // must stay the object itself.
    for (size_t i = takesObject ? 1 : 0; i < args.size(); ++i)
        if (!IsMissing(args[i]))
            args[i] = Resolve(std::move(args[i]));
    // The member pointer is called on this interpreter, so every handler has the signature
    // Variant(Arguments&).
    return (this->*spec.get)(args);
}

Variant Interpreter::IntrinsicDefault(Intrinsic owner, Arguments& args)
{
    switch (owner) {
    // With Number as Err's default, `x = Err` reads the error number. With Item as the default of
    // Arguments, `WScript.Arguments(0)` reads the first argument.
    case Intrinsic::Err: return IntrinsicMember(owner, u"Number", args);
    case Intrinsic::Arguments: return IntrinsicMember(owner, u"Item", args);
    // WScript and the two streams have no default member, so using them as a plain value fails
    // with NotSupported.
    default: throw ScriptError::Engine(EngineError::NotSupported, OwnerName(owner));
    }
}

void Interpreter::IntrinsicPut(Intrinsic owner, std::u16string_view member, Arguments& args, const Variant& value)
{
    const MemberSpec& spec = FindMember(owner, member);
    // An assignment with arguments, such as `Err.Number(1) = 5`, is refused in the same way as one
    // to a read-only member.
    if (!spec.put || !args.empty())
        throw ScriptError::Engine(EngineError::NotSupported,
                                  std::u16string(OwnerName(owner)) + u"." + std::u16string(member));
    (this->*spec.put)(value);
}

void Interpreter::Echo(Arguments& args)
{
    std::u16string line;
    // Arguments are joined by single spaces. A left-out argument adds no text but keeps its
    // separator, so `WScript.Echo 1, , 2` prints "1  2" with two spaces.
    for (size_t i = 0; i < args.size(); ++i) {
        if (i > 0)
            line += u' ';
        if (!IsMissing(args[i]))
            line += ToDisplayText(args[i]);
    }
    // Output is flushed after every line, so it keeps its order with text written by other means.
    out_ << WideToUtf8(line) << '\n';
    out_.flush();
}

void Interpreter::Write(Intrinsic stream, std::u16string_view text)
{
    if (stream == Intrinsic::StdErr) {
        // Standard output is flushed before writing to standard error, so text written to both
        // keeps the script's order when they share one terminal.
        out_.flush();
        err_ << WideToUtf8(text);
        err_.flush();
    } else {
        out_ << WideToUtf8(text);
        out_.flush();
    }
}

template <Interpreter::Intrinsic Stream>
Variant Interpreter::StreamWrite(Arguments& args)
{
    Write(Stream, ToDisplayText(args[0]));
    return MakeEmpty();
}

template <Interpreter::Intrinsic Stream>
Variant Interpreter::StreamWriteLine(Arguments& args)
{
    // WriteLine with no argument writes only the line break.
    Write(Stream, (args.empty() ? std::u16string() : ToDisplayText(args[0])) + u"\n");
    return MakeEmpty();
}

template <Interpreter::Intrinsic Stream>
Variant Interpreter::StreamBlankLines(Arguments& args)
{
    // The count goes through ToLong and must lie between 0 and 100000. Anything outside that range
    // raises InvalidCall before anything is written.
    LONG count = ToLong(args[0]);
    if (count < 0 || count > 100000)
        throw ScriptError::Engine(EngineError::InvalidCall);
    Write(Stream, std::u16string(static_cast<size_t>(count), u'\n'));
    return MakeEmpty();
}

} // namespace script
