// The script's classes as the interpreter runs them: New, Me, members of
// instances read, written and called from the script, calls into instances
// from components (through IDispatch), Class_Terminate, and letting go of
// what is left when the script ends.
#include "host/script/InterpreterInternals.h"
#include "host/script/PlatformArrays.h"

#include "platform/values/Bstr.h"

#include <new>

namespace script {

void Interpreter::DeclareClasses(const Program& program)
{
    for (const auto& declaration : program.classes) {
        const ScriptClass& type = classStore_.emplace_back(*declaration);
        classes_.insert_or_assign(declaration->name.folded, &type);
    }
}

Variant Interpreter::NewInstance(const NewExpr& expr)
{
    auto it = classes_.find(expr.className.folded);
    if (it == classes_.end())
        throw ScriptError::Engine(EngineError::ClassNotDefined, expr.className.name);
    const ScriptClass& type = *it->second;
    ComPtr<ScriptObject> object = ScriptObject::Create(type, *this);
    instances_.insert(object.Get());
    const std::vector<ClassField>& fields = type.Declaration().fields;
    for (size_t i = 0; i < fields.size(); ++i) {
        const Declarator& d = fields[i].declarator;
        if (!d.isArray)
            continue;
        ComPtr<ScriptArray> array = ScriptArray::Create(d.bounds.empty() ? std::vector<LONG>{} : EvaluateIndexes(d.bounds));
        if (!d.bounds.empty())
            array->SetFixed();
        *object->Field(i)->value = array->AsValue();
    }
    if (const Procedure* initialize = type.Initialize())
        InvokeProcedure(*initialize, {}, object.Get());
    return object->AsValue();
}

Variant Interpreter::MeValue() const
{
    if (!scope_->self)
        throw ScriptError::Engine(EngineError::ObjectRequired, u"Me");
    return scope_->self->AsValue();
}

const ClassMember& Interpreter::MemberOf(ScriptObject& object, const std::u16string& folded,
                                        std::u16string_view name) const
{
    const ClassMember* member = object.Class().Find(folded);
    if (!member || (!member->isPublic && scope_->self.Get() != &object))
        throw ScriptError::Engine(EngineError::NotSupported, name);
    return *member;
}

const ClassMember* Interpreter::SelfProcedure(const std::u16string& folded) const
{
    ScriptObject* self = scope_->self.Get();
    if (!self || scope_->names.count(folded))
        return nullptr;
    const ClassMember* member = self->Class().Find(folded);
    return member && !member->IsField() ? member : nullptr;
}

Variant Interpreter::ReadMember(ScriptObject& object, const ClassMember& member, const CallArguments& args)
{
    if (member.IsField()) {
        Variant value = *object.Field(member.field)->value;
        if (args.Count() == 0)
            return value;
        if (args.expressions)
            return IndexValue(value, *args.expressions, member.name);
        if (ScriptArray* array = ScriptArray::Of(value)) {
            std::vector<LONG> at;
            for (Variant& index : *args.values)
                at.push_back(ToLong(Resolve(index)));
            return array->At(at);
        }
        if (ScriptObject* inner = ScriptObject::Of(value, *this))
            return ReadDefault(*inner, args);
        return EndIfStopped(InvokeDefault(AsObject(value, member.name).Get(), *args.values));
    }
    const Procedure* procedure = member.call ? member.call : member.get;
    if (!procedure) // a property that can only be written
        throw ScriptError::Engine(EngineError::NotSupported, member.name);
    return InvokeProcedure(*procedure, args, &object);
}

void Interpreter::WriteMember(ScriptObject& object, const ClassMember& member, const CallArguments& args,
                              Variant value, bool isSet)
{
    if (member.IsField()) {
        Binding* field = object.Field(member.field);
        if (args.Count() == 0)
            *field->value = Stored(std::move(value));
        else
            AssignElement(field, member.name, args, std::move(value), isSet);
        return;
    }
    // Set prefers Property Set and takes Property Let when there is none, as
    // a put by reference does through IDispatch.
    const Procedure* procedure = isSet && member.set ? member.set : member.let;
    if (!procedure)
        throw ScriptError::Engine(EngineError::NotSupported, member.name);
    InvokeProcedure(*procedure, args, &object, &value);
}

Variant Interpreter::ReadDefault(ScriptObject& object, const CallArguments& args)
{
    const ClassMember* member = object.Class().DefaultMember();
    if (!member)
        throw ScriptError::Engine(EngineError::NotSupported);
    return ReadMember(object, *member, args);
}

void Interpreter::WriteDefault(ScriptObject& object, const CallArguments& args, Variant value, bool isSet)
{
    const ClassMember* member = object.Class().DefaultMember();
    if (!member)
        throw ScriptError::Engine(EngineError::NotSupported);
    WriteMember(object, *member, args, std::move(value), isSet);
}

// A component calls an instance: the member runs as a call from the script
// would, and a failure goes back to the component as its exception.
HRESULT Interpreter::InvokeMember(ScriptObject& self, const ClassMember& member, WORD flags, VARIANT** args,
                                  size_t count, const VARIANT* assigned, VARIANT* result, EXCEPINFO* exception)
{
    if (!running_)
        return E_UNEXPECTED;
    if (stopStatus_ >= 0)
        return E_ABORT;
    bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    try {
        Variant value;
        if (member.IsField()) {
            if (count != 0)
                return DISP_E_BADPARAMCOUNT;
            Variant& field = *self.Field(member.field)->value;
            if (put) {
                Variant given;
                if (FAILED(VariantCopyInd(&given, assigned)))
                    return DISP_E_TYPEMISMATCH;
                field = Stored(Normalize(std::move(given)));
                return S_OK;
            }
            value = field;
        } else {
            const Procedure* procedure = nullptr;
            if (put)
                procedure = (flags & DISPATCH_PROPERTYPUTREF) && member.set ? member.set : member.let;
            else
                procedure = member.call ? member.call : member.get;
            if (!procedure)
                return DISP_E_MEMBERNOTFOUND;
            if (count + (assigned ? 1 : 0) != procedure->parameters.size())
                return DISP_E_BADPARAMCOUNT;
            value = CallWithReferences(*procedure, &self, args, count, assigned);
        }
        if (result && !put) {
            Variant sent = ForObject(std::move(value));
            VariantCopy(result, &sent);
        }
        return stopStatus_ >= 0 ? E_ABORT : S_OK;
    } catch (const ScriptError& error) {
        if (exception) {
            *exception = EXCEPINFO{};
            exception->scode = ResultFromErrNumber(error.Number());
            exception->bstrSource = SysAllocStringLen(error.Source().data(), static_cast<UINT>(error.Source().size()));
            exception->bstrDescription =
                SysAllocStringLen(error.Description().data(), static_cast<UINT>(error.Description().size()));
        }
        return DISP_E_EXCEPTION;
    } catch (const QuitRequest& quit) {
        stopStatus_ = quit.code;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return E_ABORT;
}

// Class_Terminate, when the last reference to an instance went. It runs
// wherever that happened, so nothing escapes it: an error in it is reported
// and ends the script, as an unhandled error in an event does.
void Interpreter::Terminate(ScriptObject& self)
{
    if (!running_ || stopStatus_ >= 0)
        return;
    RunEntered([&] { InvokeProcedure(*self.Class().Terminate(), {}, &self); });
}

void Interpreter::Forget(ScriptObject& self) { instances_.erase(&self); }

void Interpreter::ReleaseInstances()
{
    // Held here while every one is emptied, so that none goes away in the middle.
    std::vector<ComPtr<ScriptObject>> left;
    left.reserve(instances_.size());
    for (ScriptObject* object : instances_)
        left.emplace_back(object);
    instances_.clear();
    for (ComPtr<ScriptObject>& object : left)
        object->Detach();
}

size_t Interpreter::InstanceBytes() const
{
    size_t held = 0;
    for (ScriptObject* object : instances_)
        for (size_t i = 0; i < object->FieldCount(); ++i)
            held += ValueBytes(*object->Field(i)->value);
    return held;
}

} // namespace script
