// What the interpreter's files share and nothing else includes: the
// intrinsic objects as values, the member table's row, and small helpers.
#pragma once

#include "host/script/Builtins.h"
#include "host/script/Interpreter.h"
#include "host/script/Lexer.h"
#include "host/script/ScriptArray.h"
#include "host/script/Values.h"
#include "platform/com/CountedObject.h"
#include "platform/values/CodePage.h"

#include <optional>
#include <string>

namespace script {

// Default members that return objects again are followed this far, no further.
constexpr int kMaxDefaultDepth = 8;

inline std::u16string Utf16(const std::string& text) { return Utf8ToWide(text); }

inline std::u16string NameOf(const Expr& expr)
{
    if (const auto* name = std::get_if<NameRef>(&expr.node))
        return name->name;
    if (const auto* member = std::get_if<MemberRef>(&expr.node))
        return NameOf(*member->object) + u"." + member->name;
    if (const auto* call = std::get_if<CallExpr>(&expr.node))
        return NameOf(*call->callee);
    return {};
}

inline void RequireArgumentCount(const Arguments& args, size_t min, size_t max, std::u16string_view name)
{
    if (args.size() < min || args.size() > max)
        throw ScriptError::Engine(EngineError::WrongArgumentCount, name);
}

// Err, WScript, WScript.Arguments, WScript.StdOut and WScript.StdErr as values
// (`Set args = WScript.Arguments`): an object of the interpreter's own.
struct IIntrinsicObject : IUnknown {
    static constexpr IID iid = MakeGuid("{0E6A41C3-95B8-4F0D-A3E2-7C5B19D86F24}");
};

class IntrinsicObject final : public CountedObject<IIntrinsicObject> {
public:
    static Variant Make(Interpreter::Intrinsic which)
    {
        ComPtr<IntrinsicObject> object = ComPtr<IntrinsicObject>::Attach(new IntrinsicObject(which));
        return Variant::FromUnknown(static_cast<IIntrinsicObject*>(object.Get()));
    }
    static std::optional<Interpreter::Intrinsic> Of(const VARIANT& value)
    {
        if (value.vt != VT_UNKNOWN || !value.punkVal)
            return std::nullopt;
        ComPtr<IIntrinsicObject> object;
        if (FAILED(value.punkVal->QueryInterface(IIntrinsicObject::iid, object.OutVoid())))
            return std::nullopt;
        return static_cast<IntrinsicObject*>(object.Get())->which_;
    }

private:
    explicit IntrinsicObject(Interpreter::Intrinsic which) : which_(which) {}
    Interpreter::Intrinsic which_;
};

inline std::u16string_view OwnerName(Interpreter::Intrinsic owner)
{
    static const std::u16string_view names[] = {u"Err", u"WScript", u"WScript.Arguments", u"WScript.StdOut",
                                                u"WScript.StdErr"};
    return names[static_cast<int>(owner)];
}

// A value as a variable keeps it: arrays are copied, so that no two
// variables share one.
inline Variant Stored(Variant value)
{
    if (ScriptArray* array = ScriptArray::Of(value))
        return array->Copy()->AsValue();
    ChargeBytes(ValueBytes(value));
    return value;
}

// One member of an intrinsic object, as the member table lists it.
struct Interpreter::MemberSpec {
    Intrinsic owner;
    std::u16string_view name; // lower case
    uint8_t minArgs;
    uint8_t maxArgs;
    Variant (Interpreter::*get)(Arguments& args); // reads the property or calls the method
    void (Interpreter::*put)(const Variant& value); // null for what cannot be written
};

struct Interpreter::Target {
    std::optional<Intrinsic> intrinsic;
    ComPtr<IDispatch> object;
    ScriptObject* instance = nullptr; // `object` when it is an instance of the script's own
};

inline constexpr uint8_t kAny = 255;

} // namespace script
