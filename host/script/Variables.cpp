// Variables: looking names up in the running scope and the globals, and assigning them.
#include "host/script/InterpreterInternals.h"

namespace script {

Binding* Interpreter::Find(const std::u16string& folded)
{
    if (scope_ != &globals_) {
        auto it = scope_->names.find(folded);
        if (it != scope_->names.end())
            return &it->second;
        // Inside a class, its variables come before the script's.
        if (ScriptObject* self = scope_->self.Get())
            if (const ClassMember* member = self->Class().Find(folded); member && member->IsField())
                return self->Field(member->field);
    }
    auto it = globals_.names.find(folded);
    return it != globals_.names.end() ? &it->second : nullptr;
}

// A variable to write: an undeclared one is made in the current scope (a
// procedure's own when inside one), unless Option Explicit forbids it.
Binding& Interpreter::FindOrCreate(const NameRef& ref)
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

void Interpreter::AssignIndexed(const NameRef& ref, const std::vector<ExprPtr>& indexes, Variant value, bool isSet)
{
    Binding* binding = Find(ref.folded);
    if (!binding && optionExplicit_)
        throw ScriptError::Engine(EngineError::VariableUndefined, ref.name);
    AssignElement(binding, ref.name, {&indexes}, std::move(value), isSet);
}

// `name(indexes) = value` on a variable (or an instance's): an element of an
// array, or the default member of the object it holds.
void Interpreter::AssignElement(Binding* binding, std::u16string_view name, const CallArguments& indexes, Variant value,
                                bool isSet)
{
    if (binding && ScriptArray::Of(*binding->value)) {
        std::vector<LONG> at;
        if (indexes.expressions) {
            at = EvaluateIndexes(*indexes.expressions);
        } else {
            for (Variant& index : *indexes.values)
                at.push_back(ToLong(Resolve(index)));
        }
        // The indexes may have changed the variable (a function that ReDims it).
        ScriptArray* array = ScriptArray::Of(*binding->value);
        if (!array || binding->isConst)
            throw ScriptError::Engine(EngineError::IllegalAssignment, name);
        array->Store(array->At(at), Stored(std::move(value)));
        return;
    }
    if (binding && IsObjectValue(*binding->value)) {
        Variant held = *binding->value;
        if (ScriptObject* instance = ScriptObject::Of(held, *this)) {
            WriteDefault(*instance, indexes, std::move(value), isSet);
            return;
        }
        Arguments args = indexes.expressions ? EvaluateArguments(*indexes.expressions) : *indexes.values;
        if (auto intrinsic = IntrinsicObject::Of(held))
            throw ScriptError::Engine(EngineError::NotSupported, OwnerName(*intrinsic));
        ComPtr<IDispatch> object = AsObject(held, name);
        InvokePutDefault(object.Get(), args, value, isSet);
        return;
    }
    throw ScriptError::Engine(EngineError::TypeMismatch, name);
}

} // namespace script
