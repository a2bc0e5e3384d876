// The script's Subs and Functions: arguments, their scope, and the stack they may use.
#include "host/script/InterpreterInternals.h"

namespace script {

const Procedure* Interpreter::FindProcedure(const std::u16string& folded) const
{
    // `folded` must already be case-folded, since the map is keyed by folded names.
    auto it = procedures_.find(folded);
    return it != procedures_.end() ? it->second : nullptr;
}

void Interpreter::CheckStack()
{
    // The address of this local shows how far the stack has grown; a floor of 0 turns that check
    // off and leaves only the depth limit.
    char here;
    bool low = stackFloor_ != 0 && reinterpret_cast<uintptr_t>(&here) < stackFloor_;
    if (callDepth_ >= limits_.maxCallDepth || low)
        throw ScriptError::Engine(EngineError::OutOfStackSpace);
}

Variant Interpreter::InvokeProcedure(const Procedure& procedure, const CallArguments& args, ScriptObject* self,
                                     const Variant* assigned)
{
    size_t count = args.Count();
    // A property put passes the assigned value as the last parameter, so it counts here: a
    // Property Let X(i, v) called with one argument is 1 + 1 = 2.
    if (count + (assigned ? 1 : 0) != procedure.parameters.size())
        throw ScriptError::Engine(EngineError::WrongArgumentCount, procedure.name.name);
    CheckStack();
    // Arguments are bound in the caller's scope: a variable passed to a ByRef
    // parameter is shared; anything else is a value of the procedure's own.
    Scope scope;
    for (size_t i = 0; i < count; ++i) {
        const Parameter& parameter = procedure.parameters[i];
        if (args.values) {
            *scope.Add(parameter.name.folded).value = Stored(std::move((*args.values)[i]));
            continue;
        }
        const Expr& arg = *(*args.expressions)[i];
        const auto* name = std::get_if<NameRef>(&arg.node);
        // Only a bare, unparenthesized name that can be a variable, is no procedure or member
        // procedure, and is either a plain name or already bound is passed by reference to a
        // non-ByVal parameter.
        if (!parameter.byVal && name && !arg.parenthesized && MayNameVariable(name->kind) &&
            (name->kind == NameKind::Plain || Find(name->folded)) && !FindProcedure(name->folded) &&
            !SelfProcedure(name->folded)) {
            Binding* binding = Find(name->folded);
            // Without Option Explicit an unknown plain name becomes a variable in the caller's
            // scope, so the procedure's writes through it remain visible there.
            if (!binding && !optionExplicit_)
                binding = &scope_->Add(name->folded);
            // A constant falls through and is passed as a copy, so the procedure cannot change it.
            if (binding && !binding->isConst) {
                scope.names.emplace(parameter.name.folded, Binding{binding->value});
                continue;
            }
        }
        // An object goes in as the object; only parentheses ask for its default value.
        Variant value = std::holds_alternative<MissingArg>(arg.node) ? MissingArgument()
                        : arg.parenthesized                          ? EvaluateValue(arg)
                                                                     : Evaluate(arg);
        *scope.Add(parameter.name.folded).value = Stored(std::move(value));
    }
    if (assigned)
        *scope.Add(procedure.parameters.back().name.folded).value = Stored(*assigned);
    // The instance, if any, is held for the whole call, so its members stay reachable from the
    // body.
    scope.self = ComPtr<ScriptObject>(self);
    return RunProcedure(procedure, scope);
}

Variant Interpreter::RunProcedure(const Procedure& procedure, Scope& scope)
{
    CheckStack();
    scope.procedure = &procedure;
    // Declared locals exist before the body runs, so they shadow outer names from the first
    // statement on.
    for (const std::u16string& name : procedure.declared)
        scope.Add(name);
    // A Function's or Property Get's result is the local variable named after it; it is read once
    // the body ends.
    Variant* returned = procedure.ReturnsValue() ? scope.Add(procedure.name.folded).value : nullptr;

    // The guard restores the caller's scope and depth on every exit, exceptions included. Without
    // it, an error would leave later lookups in a dead scope.
    struct Enter {
        Enter(Interpreter& in, Scope& scope) : self(in), saved(in.scope_)
        {
            self.scope_ = &scope;
            self.callScopes_.push_back(&scope);
            ++self.callDepth_;
        }
        ~Enter()
        {
            self.scope_ = saved;
            self.callScopes_.pop_back();
            --self.callDepth_;
        }
        Interpreter& self;
        Scope* saved;
    } enter(*this, scope);

    ExecuteBlock(procedure.body);
    return returned ? std::move(*returned) : Variant();
}

} // namespace script
