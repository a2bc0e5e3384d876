/*
 * Builds a class's member table from its declaration and makes its instances, which are automation
 * objects. A late-bound caller looks a name up through GetIDsOfNames, which gives the member's
 * index plus one. Invoke maps that id back to the member, reorders the arguments and hands the
 * call to the ClassRuntime that made the instance. Detach cuts an instance off from its runtime,
 * after which lookups and calls fail with E_UNEXPECTED. TookOverEnd lets the runtime run
 * Class_Terminate once when the last reference goes.
 */
#include "host/script/ScriptClass.h"

#include "host/script/Lexer.h"

namespace script {

ScriptClass::ScriptClass(const ClassDecl& declaration) : declaration_(declaration)
{
    // Parts that share a folded name merge into one member. A property's Get, Let and Set end up
    // in one entry, found by one index.
    auto add = [&](const std::u16string& folded, const std::u16string& name, bool isPublic) -> ClassMember& {
        auto [it, added] = index_.try_emplace(folded, members_.size());
        if (added)
            members_.push_back(ClassMember{name, isPublic});
        return members_[it->second];
    };
    // The table never reallocates past this size, so the member pointers kept in defaultMember_
    // stay valid.
    members_.reserve(declaration.fields.size() + declaration.procedures.size());
    for (size_t i = 0; i < declaration.fields.size(); ++i) {
        const ClassField& field = declaration.fields[i];
        add(field.declarator.name.folded, field.declarator.name.name, field.isPublic).field = static_cast<int>(i);
    }
    for (const auto& procedure : declaration.procedures) {
        ClassMember& member = add(procedure->name.folded, procedure->name.name, procedure->isPublic);
        // A property is public when any of its parts is.
        member.isPublic = member.isPublic || procedure->isPublic;
        switch (procedure->kind) {
        case ProcedureKind::Sub:
        case ProcedureKind::Function: member.call = procedure.get(); break;
        case ProcedureKind::PropertyGet: member.get = procedure.get(); break;
        case ProcedureKind::PropertyLet: member.let = procedure.get(); break;
        case ProcedureKind::PropertySet: member.set = procedure.get(); break;
        }
        if (procedure->isDefault)
            defaultMember_ = &member;
        // Folded names are compared with the lower-case spelling.
        if (procedure->kind == ProcedureKind::Sub && procedure->name.folded == u"class_initialize")
            initialize_ = procedure.get();
        if (procedure->kind == ProcedureKind::Sub && procedure->name.folded == u"class_terminate")
            terminate_ = procedure.get();
    }
}

const ClassMember* ScriptClass::Find(const std::u16string& folded) const
{
    auto it = index_.find(folded);
    return it != index_.end() ? &members_[it->second] : nullptr;
}

ComPtr<ScriptObject> ScriptObject::Create(const ScriptClass& type, ClassRuntime& runtime)
{
    return ComPtr<ScriptObject>::Attach(new ScriptObject(type, runtime));
}

ScriptObject::ScriptObject(const ScriptClass& type, ClassRuntime& runtime)
    : type_(type), runtime_(&runtime), fields_(type.FieldCount())
{
    // Each binding points into fields_, which is never resized after construction.
    bindings_.reserve(fields_.size());
    for (Variant& field : fields_)
        bindings_.push_back(Binding{&field});
}

ScriptObject::~ScriptObject()
{
    // The runtime is told first, while the instance is still whole.
    if (runtime_)
        runtime_->Forget(*this);
    // The variables go in the order declared, each while the others are still whole.
    for (Variant& field : fields_)
        field.Clear();
}

namespace {

ScriptObject* InstanceIn(const VARIANT& value)
{
    if (value.vt != VT_DISPATCH || !value.pdispVal)
        return nullptr;
    ComPtr<IScriptObject> object;
    if (FAILED(value.pdispVal->QueryInterface(IScriptObject::iid, object.OutVoid())))
        return nullptr;
    return static_cast<ScriptObject*>(object.Get()); // the value keeps it
}

} // namespace

ScriptObject* ScriptObject::Of(const VARIANT& value, const ClassRuntime& runtime)
{
    ScriptObject* instance = InstanceIn(value);
    // An instance made by another interpreter is treated as a foreign object.
    return instance && instance->runtime_ == &runtime ? instance : nullptr;
}

const ScriptClass* ScriptObject::ClassOf(const VARIANT& value)
{
    ScriptObject* instance = InstanceIn(value);
    return instance ? &instance->type_ : nullptr;
}

void ScriptObject::Detach()
{
    runtime_ = nullptr;
    for (Variant& field : fields_)
        field.Clear();
}

bool ScriptObject::TookOverEnd()
{
    // Class_Terminate runs at most once, only while attached and only if the class declares it.
    if (!runtime_ || terminated_ || !type_.Terminate())
        return false;
    terminated_ = true;
    // The extra reference keeps the instance alive while Class_Terminate runs, even if the script
    // drops other references to it meanwhile.
    AddRef();
    runtime_->Terminate(*this);
    Release();
    return true;
}

HRESULT ScriptObject::QueryInterface(REFIID riid, void** object)
{
    if (object && riid == IDispatch::iid) {
        *object = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    return CountedObject::QueryInterface(riid, object);
}

HRESULT ScriptObject::GetTypeInfoCount(UINT* count)
{
    if (!count)
        return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT ScriptObject::GetTypeInfo(UINT, LCID, ITypeInfo** info)
{
    if (info)
        *info = nullptr;
    return DISP_E_BADINDEX;
}

HRESULT ScriptObject::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids)
{
    if (!names || !ids || count == 0)
        return E_POINTER;
    for (UINT i = 0; i < count; ++i)
        ids[i] = DISPID_UNKNOWN;
    if (!runtime_)
        return E_UNEXPECTED;
    // Only the first name is the member; any others would be parameter names.
    const ClassMember* member = names[0] ? type_.Find(FoldCase(names[0])) : nullptr;
    if (!member || !member->isPublic)
        return DISP_E_UNKNOWNNAME;
    // Ids start at 1 so that 0 (DISPID_VALUE) stays for the default member. Invoke subtracts 1
    // again, so index 0 gets id 1.
    ids[0] = static_cast<DISPID>(type_.IndexOf(*member)) + 1;
    return count == 1 ? S_OK : DISP_E_UNKNOWNNAME; // parameters are not named
}

HRESULT ScriptObject::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                             EXCEPINFO* exception, UINT*)
{
    if (!runtime_)
        return E_UNEXPECTED;
    const ClassMember* member = id == DISPID_VALUE ? type_.DefaultMember()
                                : id > 0           ? type_.Member(static_cast<size_t>(id) - 1)
                                                   : nullptr;
    if (!member || !member->isPublic)
        return DISP_E_MEMBERNOTFOUND;
    DISPPARAMS none{};
    if (!params)
        params = &none;
    if (params->cArgs > 0 && !params->rgvarg)
        return E_POINTER;
    bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    const VARIANT* assigned = nullptr;
    UINT positional = params->cArgs;
    if (put) {
        // A put must carry exactly one named argument, DISPID_PROPERTYPUT, which is rgvarg[0]: the
        // value assigned.
        if (params->cNamedArgs != 1 || !params->rgdispidNamedArgs ||
            params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT || params->cArgs == 0)
            return DISP_E_PARAMNOTFOUND;
        assigned = &params->rgvarg[0];
        --positional;
    } else if (params->cNamedArgs != 0) {
        return DISP_E_NONAMEDARGS;
    }
    // DISPPARAMS hold the arguments last first.
    std::vector<VARIANT*> args(positional);
    // With a put of cArgs 3, the positional count is 2, and args becomes {rgvarg[2], rgvarg[1]}.
    for (UINT i = 0; i < positional; ++i)
        args[i] = &params->rgvarg[params->cArgs - 1 - i];
    // Keeps the instance alive until the runtime returns, even if the call drops the caller's last
    // reference.
    ComPtr<ScriptObject> hold(this); // the call may drop the caller's reference
    return runtime_->InvokeMember(*this, *member, flags, args.data(), args.size(), assigned, result, exception);
}

} // namespace script
