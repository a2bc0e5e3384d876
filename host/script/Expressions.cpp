// Expressions: names, members, calls, built-ins and operators.
#include "host/script/InterpreterInternals.h"


namespace script {

std::optional<Interpreter::Intrinsic> Interpreter::AsIntrinsic(const Expr& expr) const
{
    // A member counts only when its object is itself the bare name WScript, so `WScript.StdOut`
    // matches but `x.StdOut`, `Err.StdOut` and `WScript.Arguments.Item` give nullopt; member names
    // are compared without regard to case.
    if (const auto* member = std::get_if<MemberRef>(&expr.node)) {
        if (AsIntrinsic(*member->object) != Intrinsic::WScript)
            return std::nullopt;
        if (EqualsNoCase(member->name, u"arguments"))
            return Intrinsic::Arguments;
        if (EqualsNoCase(member->name, u"stdout"))
            return Intrinsic::StdOut;
        if (EqualsNoCase(member->name, u"stderr"))
            return Intrinsic::StdErr;
        return std::nullopt;
    }
    const auto* name = std::get_if<NameRef>(&expr.node);
    if (!name)
        return std::nullopt;
    if (name->kind == NameKind::Err)
        return Intrinsic::Err;
    if (name->kind == NameKind::WScript)
        return Intrinsic::WScript;
    return std::nullopt;
}

// Gives the raw value of an expression: an object stays an object here, and EvaluateValue reads it
// for its default member.
Variant Interpreter::Evaluate(const Expr& expr)
{
    return std::visit(
        [&](const auto& node) -> Variant {
            using Node = std::decay_t<decltype(node)>;
            if constexpr (std::is_same_v<Node, Literal>) {
                return std::visit(
                    [](const auto& v) -> Variant {
                        using V = std::decay_t<decltype(v)>;
                        if constexpr (std::is_same_v<V, EmptyLiteral>)
                            return MakeEmpty();
                        else if constexpr (std::is_same_v<V, NullLiteral>)
                            return MakeNull();
                        else if constexpr (std::is_same_v<V, NothingLiteral>)
                            return Variant::FromDispatch(nullptr);
                        else if constexpr (std::is_same_v<V, bool>)
                            return MakeBool(v);
                        else if constexpr (std::is_same_v<V, IntegerLiteral>)
                            return v.isShort ? MakeInteger(static_cast<int16_t>(v.value)) : MakeLong(v.value);
                        else if constexpr (std::is_same_v<V, double>)
                            return MakeDouble(v);
                        else
                            return MakeString(v);
                    },
                    node.value);
            } else if constexpr (std::is_same_v<Node, NameRef>) {
                return EvaluateName(node);
            } else if constexpr (std::is_same_v<Node, MemberRef>) {
                // EvaluateMember takes its arguments by non-const reference, so a member read
                // without parentheses needs a named empty list.
                Arguments none;
                return EvaluateMember(node, none);
            } else if constexpr (std::is_same_v<Node, CallExpr>) {
                return EvaluateCall(node);
            } else if constexpr (std::is_same_v<Node, MissingArg>) {
                // An omitted argument, as the middle one in `F(1, , 3)`, evaluates to the
                // missing-argument marker and is not an error here.
                return MissingArgument();
            } else if constexpr (std::is_same_v<Node, WithObject>) {
                return withObjects_.back(); // the parser allows `.x` only inside With
            } else if constexpr (std::is_same_v<Node, MeRef>) {
                return MeValue();
            } else if constexpr (std::is_same_v<Node, NewExpr>) {
                return NewInstance(node);
            } else if constexpr (std::is_same_v<Node, UnaryExpr>) {
                // The operand is read for its default member before the operator applies, so a
                // unary operator never sees an object.
                return ApplyUnary(node.op, EvaluateValue(*node.operand));
            } else {
                return EvaluateBinary(node);
            }
        },
        expr.node);
}

Variant Interpreter::EvaluateValue(const Expr& expr)
{
    return Resolve(Evaluate(expr));
}

// Reads default members repeatedly until the value is no longer an object: WScript/Err
// pseudo-objects first, then script class instances, then COM objects through IDispatch. An object
// whose default member returns an object again counts one more step each time; at kMaxDefaultDepth
// steps the read fails with TypeMismatch.
Variant Interpreter::Resolve(Variant value)
{
    for (int depth = 0; IsObjectValue(value); ++depth) {
        if (depth == kMaxDefaultDepth)
            throw ScriptError::Engine(EngineError::TypeMismatch);
        Arguments none;
        if (auto intrinsic = IntrinsicObject::Of(value)) {
            value = IntrinsicDefault(*intrinsic, none);
            continue;
        }
        if (ScriptObject* instance = ScriptObject::Of(value, *this)) {
            Variant held = value; // the instance stays while its default member runs
            value = ReadDefault(*instance, {});
            continue;
        }
        ComPtr<IDispatch> object = AsObject(value, {});
        // If an event handler run during the call ended the script, EndIfStopped throws
        // QuitRequest instead of returning the value.
        value = EndIfStopped(InvokeDefault(object.Get(), none));
    }
    return value;
}

// A null VT_DISPATCH or a null VT_UNKNOWN raises ObjectNotSet; any other value, a non-null
// VT_UNKNOWN included, raises ObjectRequired. `name` only labels the error message.
ComPtr<IDispatch> Interpreter::AsObject(const Variant& value, std::u16string_view name)
{
    if (value.vt == VT_DISPATCH) {
        if (!value.pdispVal)
            throw ScriptError::Engine(EngineError::ObjectNotSet, name);
        return ComPtr<IDispatch>(value.pdispVal);
    }
    if (value.vt == VT_UNKNOWN && !value.punkVal)
        throw ScriptError::Engine(EngineError::ObjectNotSet, name);
    throw ScriptError::Engine(EngineError::ObjectRequired, name);
}

// Resolves the object part of a member access or call. Err, WScript and WScript's members are
// recognised from the syntax before anything is evaluated. A value that evaluates to an intrinsic
// object, such as a variable holding WScript, is recognised next. Any other value must be an
// object; `instance` is set only for a script class instance, and otherwise calls go through
// `object` by late binding.
Interpreter::Target Interpreter::EvaluateTarget(const Expr& expr)
{
    if (auto intrinsic = AsIntrinsic(expr))
        return {intrinsic, {}};
    Variant value = Evaluate(expr);
    if (auto intrinsic = IntrinsicObject::Of(value))
        return {intrinsic, {}};
    Target target{std::nullopt, AsObject(value, NameOf(expr))};
    target.instance = ScriptObject::Of(value, *this);
    return target;
}

Arguments Interpreter::EvaluateArguments(const std::vector<ExprPtr>& args)
{
    Arguments values;
    values.reserve(args.size());
    for (const ExprPtr& arg : args)
        values.push_back(Evaluate(*arg)); // a script array goes to an object as a copy (LateBinding.cpp)
    return values;
}

std::vector<LONG> Interpreter::EvaluateIndexes(const std::vector<ExprPtr>& args)
{
    std::vector<LONG> indexes;
    indexes.reserve(args.size());
    for (const ExprPtr& arg : args) {
        // An omitted index, as in `a(1, )`, raises SubscriptOutOfRange before any index is
        // converted.
        if (std::holds_alternative<MissingArg>(arg->node))
            throw ScriptError::Engine(EngineError::SubscriptOutOfRange);
        // Each index is read for its default member and converted with ToLong, so an object whose
        // default value is a number can serve as an index.
        indexes.push_back(ToLong(EvaluateValue(*arg)));
    }
    return indexes;
}

Variant Interpreter::EvaluateName(const NameRef& ref)
{
    switch (ref.kind) {
    case NameKind::Constant: return *FindConstant(ref.folded);
    case NameKind::Err: return MakeLong(errObject_.number); // Err's default member is Number
    case NameKind::WScript: return IntrinsicObject::Make(Intrinsic::WScript);
    // A built-in name used without parentheses is called with no arguments, unless a variable of
    // that name is found.
    case NameKind::Builtin: {
        // A variable or parameter may take a built-in's name.
        if (Binding* binding = Find(ref.folded))
            return *binding->value;
        Arguments none;
        return CallBuiltin(ref, none);
    }
    case NameKind::Plain: break;
    }
    // For a plain name the lookup order is: a procedure or property of Me, then a variable, then a
    // procedure called with no arguments. Because Me's members come first, they win over a global
    // variable of the same name.
    if (const ClassMember* member = SelfProcedure(ref.folded))
        return ReadMember(*scope_->self.Get(), *member, {});
    if (Binding* binding = Find(ref.folded))
        return *binding->value;
    if (const Procedure* procedure = FindProcedure(ref.folded))
        return InvokeProcedure(*procedure, {});
    if (optionExplicit_)
        throw ScriptError::Engine(EngineError::VariableUndefined, ref.name);
    // Without Option Explicit, an unknown name reads as Empty and creates no variable.
    return MakeEmpty();
}

// Dispatches `object.name(args)` three ways: intrinsic members, script instance members, and COM
// members fetched by name through InvokeGet.
Variant Interpreter::EvaluateMember(const MemberRef& member, Arguments& args)
{
    Target target = EvaluateTarget(*member.object);
    if (target.intrinsic)
        return IntrinsicMember(*target.intrinsic, member.name, args);
    if (target.instance)
        return ReadMember(*target.instance, MemberOf(*target.instance, member.folded, NameOf(*member.object) + u"." + member.name), {nullptr, &args});
    return EndIfStopped(InvokeGet(target.object.Get(), member.name, args));
}

Variant Interpreter::CallBuiltin(const NameRef& ref, Arguments& args)
{
    const Builtin* builtin = ref.builtin;
    RequireArgumentCount(args, static_cast<size_t>(builtin->minArgs), static_cast<size_t>(builtin->maxArgs),
                         ref.name);
    // Built-ins marked takesObjects receive their arguments unresolved, and every other built-in
    // receives plain values.
    if (!builtin->takesObjects)
        for (Variant& arg : args)
            arg = Resolve(std::move(arg));
    // A null `call` marks the built-ins handled here: CreateObject goes through the factory, and
    // every other one goes to RunCode with its first argument.
    if (builtin->call == nullptr && ref.folded != u"createobject")
        return RunCode(ref.folded, args[0]);
    if (builtin->call == nullptr) { // CreateObject goes through the host's factory
        // A second argument that is present and not empty makes creation fail, with that text in
        // the error; otherwise the ProgID goes to createObject_.
        if (args.size() > 1 && !IsMissing(args[1]) && !ToText(args[1]).empty())
            throw ScriptError::Engine(EngineError::CannotCreateObject, ToText(args[1]));
        return createObject_(ToText(args[0]));
    }
    return builtin->call(args);
}

// `name(args)` as a value or `name args` as a statement: a built-in, an
// element of an array, the default member of an object, or a procedure.
Variant Interpreter::CallNamed(const NameRef& ref, const std::vector<ExprPtr>& argExprs)
{
    // For a procedure of Me, the argument expressions are passed so that ByRef parameters bind to
    // the caller's variables.
    if (ref.kind == NameKind::Plain)
        if (const ClassMember* member = SelfProcedure(ref.folded))
            return ReadMember(*scope_->self.Get(), *member, {&argExprs});
    // A built-in runs only when no variable of that name is found. Its arguments are evaluated raw
    // here and resolved inside CallBuiltin.
    if (ref.kind == NameKind::Builtin && !Find(ref.folded)) {
        Arguments args;
        args.reserve(argExprs.size());
        for (const ExprPtr& arg : argExprs)
            args.push_back(Evaluate(*arg));
        return CallBuiltin(ref, args);
    }
    if (MayNameVariable(ref.kind)) {
        Binding* binding = Find(ref.folded);
        // Only a variable holding an array or an object can be indexed. For example, `x = 5: y =
        // x(1)` falls through to TypeMismatch naming x.
        if (binding && (ScriptArray::Of(*binding->value) || IsObjectValue(*binding->value)))
            return IndexValue(*binding->value, argExprs, ref.name);
        // `F(n - 1)` inside the class's own F calls it again, as a Function does.
        if (ScriptObject* self = scope_->self.Get())
            if (const ClassMember* member = self->Class().Find(ref.folded); member && !member->IsField())
                return ReadMember(*self, *member, {&argExprs});
        if (const Procedure* procedure = FindProcedure(ref.folded))
            return InvokeProcedure(*procedure, {&argExprs});
        if (!binding && optionExplicit_)
            throw ScriptError::Engine(EngineError::VariableUndefined, ref.name);
    }
    // `Err(...)` and `WScript(...)` call the intrinsic's default member with evaluated arguments.
    if (ref.kind == NameKind::Err || ref.kind == NameKind::WScript) {
        Arguments args = EvaluateArguments(argExprs);
        return IntrinsicDefault(ref.kind == NameKind::Err ? Intrinsic::Err : Intrinsic::WScript, args);
    }
    throw ScriptError::Engine(EngineError::TypeMismatch, ref.name);
}

// value(args): an array element, or the default member of an object.
Variant Interpreter::IndexValue(const Variant& value, const std::vector<ExprPtr>& args, std::u16string_view name)
{
    if (ScriptArray* array = ScriptArray::Of(value)) {
        ComPtr<ScriptArray> held(array); // the indexes may replace the variable's array
        std::vector<LONG> at = EvaluateIndexes(args);
        return held->At(at);
    }
    Variant object = value; // the arguments may change the variable
    // A script instance receives the argument expressions, so ByRef binding still works. Other
    // objects receive values, which is why the arguments are evaluated only after this check.
    if (ScriptObject* instance = ScriptObject::Of(object, *this))
        return ReadDefault(*instance, {&args});
    Arguments values = EvaluateArguments(args);
    if (auto intrinsic = IntrinsicObject::Of(object))
        return IntrinsicDefault(*intrinsic, values);
    ComPtr<IDispatch> dispatch = AsObject(object, name);
    return EndIfStopped(InvokeDefault(dispatch.Get(), values));
}

// The callee's shape picks the route: a bare name goes to CallNamed, a member access goes by its
// target, and anything else must yield an array or an object to index.
Variant Interpreter::EvaluateCall(const CallExpr& call)
{
    const Expr& callee = *call.callee;
    if (const auto* name = std::get_if<NameRef>(&callee.node))
        return CallNamed(*name, call.args);
    if (const auto* member = std::get_if<MemberRef>(&callee.node)) {
        // The target is evaluated before the arguments, so side effects of evaluating the object
        // happen first.
        Target target = EvaluateTarget(*member->object);
        if (target.instance)
            return ReadMember(*target.instance, MemberOf(*target.instance, member->folded, NameOf(callee)),
                              {&call.args});
        Arguments args = EvaluateArguments(call.args);
        if (target.intrinsic)
            return IntrinsicMember(*target.intrinsic, member->name, args);
        return EndIfStopped(InvokeGet(target.object.Get(), member->name, args));
    }
    // This covers callees such as `a(1)(2)` or `(obj)(1)`, whose value is indexed or has its
    // default member called.
    Variant value = Evaluate(callee);
    if (!IsObjectValue(value) && !ScriptArray::Of(value))
        throw ScriptError::Engine(EngineError::TypeMismatch, NameOf(callee));
    return IndexValue(value, call.args, NameOf(callee));
}

Variant Interpreter::EvaluateBinary(const BinaryExpr& binary)
{
    // `Is` compares identity: neither operand is read for its default member, and both must be
    // objects or the comparison fails with ObjectRequired.
    if (binary.op == BinaryOp::Is) {
        Variant left = Evaluate(*binary.left);
        Variant right = Evaluate(*binary.right);
        if (!IsObjectValue(left) || !IsObjectValue(right))
            throw ScriptError::Engine(EngineError::ObjectRequired);
        // In a VARIANT, punkVal shares storage with pdispVal, so this works for both VT_DISPATCH
        // and VT_UNKNOWN values.
        return MakeBool(SameObject(left.punkVal, right.punkVal));
    }
    // The left operand is fully evaluated and resolved before the right one, so ApplyBinary only
    // ever receives non-object values.
    Variant left = EvaluateValue(*binary.left);
    Variant right = EvaluateValue(*binary.right);
    return ApplyBinary(binary.op, left, right);
}

} // namespace script
