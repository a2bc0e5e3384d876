// Variables: looking names up in the running scope and the globals, and assigning them.
#include "host/script/InterpreterInternals.h"

namespace script {

Interpreter::Binding* Interpreter::Find(const std::u16string& folded)
{
    if (scope_ != &globals_) {
        auto it = scope_->names.find(folded);
        if (it != scope_->names.end())
            return &it->second;
    }
    auto it = globals_.names.find(folded);
    return it != globals_.names.end() ? &it->second : nullptr;
}

// A variable to write: an undeclared one is made in the current scope (a
// procedure's own when inside one), unless Option Explicit forbids it.
Interpreter::Binding& Interpreter::FindOrCreate(const NameRef& ref)
{
    if (!MayNameVariable(ref.kind) || (FindProcedure(ref.folded) && !Find(ref.folded)))
        throw ScriptError::Engine(EngineError::IllegalAssignment, ref.name);
    Binding* binding = Find(ref.folded);
    if (!binding) {
        if (optionExplicit_)
            throw ScriptError::Engine(EngineError::VariableUndefined, ref.name);
        binding = &scope_->Add(ref.folded);
    }
    if (binding->isConst)
        throw ScriptError::Engine(EngineError::IllegalAssignment, ref.name);
    return *binding;
}

void Interpreter::AssignVariable(const NameRef& ref, Variant value)
{
    Binding& binding = FindOrCreate(ref);
    *binding.value = Stored(std::move(value));
}

void Interpreter::AssignIndexed(const NameRef& ref, const std::vector<ExprPtr>& indexes, Variant value)
{
    Binding* binding = Find(ref.folded);
    if (binding && ScriptArray::Of(*binding->value)) {
        std::vector<LONG> at = EvaluateIndexes(indexes);
        // The indexes may have changed the variable (a function that ReDims it).
        ScriptArray* array = ScriptArray::Of(*binding->value);
        if (!array || binding->isConst)
            throw ScriptError::Engine(EngineError::IllegalAssignment, ref.name);
        array->Store(array->At(at), Stored(std::move(value)));
        return;
    }
    if (binding && IsObjectValue(*binding->value)) {
        Arguments args = EvaluateArguments(indexes);
        if (auto intrinsic = IntrinsicObject::Of(*binding->value))
            throw ScriptError::Engine(EngineError::NotSupported, OwnerName(*intrinsic));
        ComPtr<IDispatch> object = AsObject(*binding->value, ref.name);
        InvokePutDefault(object.Get(), args, value);
        return;
    }
    if (!binding && optionExplicit_)
        throw ScriptError::Engine(EngineError::VariableUndefined, ref.name);
    throw ScriptError::Engine(EngineError::TypeMismatch, ref.name);
}

} // namespace script
