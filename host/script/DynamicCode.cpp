// Code a script builds as text: Eval reads an expression in the running
// scope, Execute runs statements there and ExecuteGlobal at script level.
// Procedures they declare belong to the script from then on. A syntax error
// in the text is a run-time error of the statement that ran it.
#include "host/script/InterpreterInternals.h"
#include "host/script/Parser.h"
#include "host/script/SyntaxError.h"

namespace script {

namespace {

ScriptError FromSyntaxError(const SyntaxError& error)
{
    return ScriptError(static_cast<LONG>(error.Code()), std::u16string(kHostSource), Utf16(error.what()),
                       ErrorOrigin::Engine);
}

} // namespace

Variant Interpreter::RunCode(const std::u16string& which, const Variant& code)
{
    if (code.vt == VT_NULL)
        throw ScriptError::Engine(EngineError::InvalidUseOfNull);
    std::u16string text = ToText(code);
    // Eval inside Eval inside ... is bounded as nested calls are.
    CheckStack();
    struct Nest {
        explicit Nest(int& depth) : depth(++depth) {}
        ~Nest() { --depth; }
        int& depth;
    } nest(callDepth_);
    if (callDepth_ > limits_.maxCallDepth)
        throw ScriptError::Engine(EngineError::OutOfStackSpace);
    try {
        if (which == u"eval") {
            ExprPtr expr = ParseExpressionText(text);
            return EvaluateValue(*expr);
        }
        // Only code that declares procedures or classes is kept (they may be called
        // later); the rest goes when it has run, so a loop of Execute
        // statements does not pile up syntax trees.
        Program parsed = Parse(text);
        bool keep = !parsed.procedures.empty() || !parsed.classes.empty();
        Program& program = keep ? executed_.emplace_back(std::move(parsed)) : parsed;
        for (const auto& procedure : program.procedures)
            procedures_.insert_or_assign(procedure->name.folded, procedure.get());
        DeclareClasses(program);
        bool global = which == u"executeglobal";
        Scope* scope = global ? &globals_ : scope_;
        for (const std::u16string& name : program.declared)
            scope->Add(name);
        struct Enter {
            Enter(Scope*& current, Scope* scope) : current(current), saved(current) { current = scope; }
            ~Enter() { current = saved; }
            Scope*& current;
            Scope* saved;
        } enter(scope_, scope);
        ExecuteBlock(program.statements);
        return MakeEmpty();
    } catch (const SyntaxError& error) {
        throw FromSyntaxError(error);
    }
}

} // namespace script
