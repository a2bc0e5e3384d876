// The classes a script declares (Class ... End Class) as they run: a class's
// member table, and its instances, which are automation objects (IDispatch,
// names looked up case-insensitively) so that components can hold them and
// call them back late-bound. The interpreter that made an instance runs its
// procedures; an instance it has let go of answers nothing any more.
#pragma once

#include "host/script/Ast.h"
#include "platform/com/ComPtr.h"
#include "platform/com/CountedObject.h"
#include "platform/values/Variant.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace script {

// A variable as a scope or an instance holds it.
struct Binding {
    Variant* value;
    bool isConst = false;
};

// One member of a class by name: a variable, a Sub or Function, or the Get,
// Let and Set of a property.
struct ClassMember {
    std::u16string name;
    bool isPublic = true;
    int field = -1;                  // the variable's slot in an instance
    const Procedure* call = nullptr; // Sub or Function
    const Procedure* get = nullptr;
    const Procedure* let = nullptr;
    const Procedure* set = nullptr;
    bool IsField() const { return field >= 0; }
};

class ScriptClass {
public:
    explicit ScriptClass(const ClassDecl& declaration);

    const std::u16string& Name() const { return declaration_.name.name; }
    const ClassDecl& Declaration() const { return declaration_; }
    // The member of that (folded) name, or null.
    const ClassMember* Find(const std::u16string& folded) const;
    const ClassMember* Member(size_t index) const { return index < members_.size() ? &members_[index] : nullptr; }
    size_t IndexOf(const ClassMember& member) const { return static_cast<size_t>(&member - members_.data()); }
    // The Public Default member, or null.
    const ClassMember* DefaultMember() const { return defaultMember_; }
    size_t FieldCount() const { return declaration_.fields.size(); }
    const Procedure* Initialize() const { return initialize_; }
    const Procedure* Terminate() const { return terminate_; }

private:
    const ClassDecl& declaration_;
    std::vector<ClassMember> members_;
    std::unordered_map<std::u16string, size_t> index_;
    const ClassMember* defaultMember_ = nullptr;
    const Procedure* initialize_ = nullptr;
    const Procedure* terminate_ = nullptr;
};

class ScriptObject;

// What an instance asks of the interpreter that runs its class.
class ClassRuntime {
public:
    // A call through IDispatch: `args` in the procedure's order (each may be
    // VT_BYREF, written back for ByRef parameters), `assigned` the value of
    // a property put.
    virtual HRESULT InvokeMember(ScriptObject& self, const ClassMember& member, WORD flags, VARIANT** args,
                                 size_t count, const VARIANT* assigned, VARIANT* result, EXCEPINFO* exception) = 0;
    // The last reference went: Class_Terminate runs.
    virtual void Terminate(ScriptObject& self) = 0;
    // The instance is being deleted.
    virtual void Forget(ScriptObject& self) = 0;

protected:
    ~ClassRuntime() = default;
};

struct IScriptObject : IDispatch {
    static constexpr IID iid = MakeGuid("{6B0E3F52-1C4A-4E8B-9D27-A35C8E10F4B9}");
};

class ScriptObject final : public CountedObject<IScriptObject> {
public:
    static ComPtr<ScriptObject> Create(const ScriptClass& type, ClassRuntime& runtime);
    // The instance a value holds, or null when it holds none (or one that
    // `runtime` did not make). The value keeps the reference.
    static ScriptObject* Of(const VARIANT& value, const ClassRuntime& runtime);
    // The class of the instance a value holds, whoever made it, or null.
    static const ScriptClass* ClassOf(const VARIANT& value);

    const ScriptClass& Class() const { return type_; }
    Binding* Field(size_t slot) { return &bindings_[slot]; }
    size_t FieldCount() const { return bindings_.size(); }
    Variant AsValue() { return Variant::FromDispatch(this); }

    // The interpreter lets go of the instance: nothing of it runs from now
    // on, Class_Terminate included, and its variables are emptied, which
    // frees what only a cycle through them kept alive.
    void Detach();

    HRESULT QueryInterface(REFIID riid, void** object) override;
    HRESULT GetTypeInfoCount(UINT* count) override;
    HRESULT GetTypeInfo(UINT index, LCID, ITypeInfo** info) override;
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                   UINT* argumentError) override;

private:
    ScriptObject(const ScriptClass& type, ClassRuntime& runtime);
    ~ScriptObject() override;
    bool TookOverEnd() override;

    const ScriptClass& type_;
    ClassRuntime* runtime_;
    bool terminated_ = false;
    std::vector<Variant> fields_;
    std::vector<Binding> bindings_;
};

} // namespace script
