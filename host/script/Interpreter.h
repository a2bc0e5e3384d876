// Runs a parsed script: statements and procedures, expressions over VARIANT
// values, objects driven through late binding only, `Err` and `On Error
// Resume Next` as VBScript has them, and the `WScript` object.
//
// The interpreter is re-entrant: while a statement waits inside a call into
// an object, that object may call one of the script's procedures through
// CallProcedure (an event), which runs to its end before the call returns.
#pragma once

#include "host/script/Ast.h"
#include "host/script/ErrObject.h"
#include "host/script/LateBinding.h"
#include "host/script/ScriptClass.h"
#include "host/script/ScriptLimits.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace script {

struct ScriptInfo {
    std::string name;                    // WScript.ScriptName
    std::string fullName;                // WScript.ScriptFullName
    std::vector<std::string> arguments;  // WScript.Arguments
};


class Interpreter : private ClassRuntime {
public:
    Interpreter(std::ostream& out, std::ostream& err, ScriptInfo info = {}, ScriptLimits limits = {});
    ~Interpreter();
    Interpreter(const Interpreter&) = delete;
    Interpreter& operator=(const Interpreter&) = delete;

    // Runs the program and returns the exit status: 0, 1 after an error that
    // was not handled (its one line written to `err`), or WScript.Quit's code.
    // Every object the script held is released before it returns.
    int Run(const Program& program);

    // Calls the script's Sub or Function `name` while Run is in progress, on
    // the thread that runs the script, as an event does: `args` in the procedure's order (they may be VT_BYREF).
    // Parameters the procedure takes ByRef are written back into `args`
    // (through the reference when an argument is one), converted to the type
    // the reference has. A Function's value goes to `result` when given.
    // Returns S_OK; DISP_E_MEMBERNOTFOUND when the script has no such
    // procedure; DISP_E_BADPARAMCOUNT; E_UNEXPECTED outside Run; E_ABORT when
    // the script is ending (an unhandled error in the procedure, already
    // reported, or WScript.Quit): the statement that is waiting in a call is
    // then the script's last.
    HRESULT CallProcedure(std::u16string_view name, VARIANT* args, size_t count, VARIANT* result = nullptr);
    bool HasProcedure(std::u16string_view name) const;

    // What WScript.Sleep does: by default the thread sleeps. A host with a
    // message queue waits on it instead, and delivers events meanwhile.
    void SetSleepHandler(std::function<void(LONG milliseconds)> handler);
    // How CreateObject makes objects: by default through the registry.
    void SetObjectFactory(std::function<Variant(std::u16string_view progId)> factory);
    // How objects' events reach the script's procedures named prefix + event
    // (WScript.ConnectObject, WScript.DisconnectObject, and WScript.CreateObject
    // with a prefix); without a binder those fail.
    void SetEventBinder(std::function<HRESULT(IDispatch* object, std::u16string_view prefix)> connect,
                        std::function<HRESULT(IDispatch* object)> disconnect);
    // A variable the host gives the script before Run (a control placed on its "form").
    void DefineGlobal(std::u16string_view name, Variant value);

    enum class Intrinsic { Err, WScript, Arguments, StdOut, StdErr };

private:
    struct QuitRequest {
        int code;
    };
    // The variables of the script (globals) or of one procedure call.
    struct Scope {
        std::unordered_map<std::u16string, Binding> names; // keyed by folded name
        std::deque<Variant> storage;                       // the values this scope owns
        bool resumeNext = false;
        const Procedure* procedure = nullptr;
        ComPtr<ScriptObject> self; // `Me` in a procedure of a class
        Binding& Add(const std::u16string& folded);
        // The values go in the order they were made (Class_Terminate runs in that order).
        void Release();
        ~Scope() { Release(); }
    };
    // The arguments of a call: expressions (ByRef ones bind to the caller's
    // variables), values, or none.
    struct CallArguments {
        const std::vector<ExprPtr>* expressions = nullptr;
        Arguments* values = nullptr;
        size_t Count() const { return expressions ? expressions->size() : values ? values->size() : 0; }
    };
    enum class Flow { Normal, ExitFor, ExitDo, ExitProcedure };
    struct MemberSpec;
    struct Target;
    static const MemberSpec kMembers[];

    Flow ExecuteBlock(const Block& block);
    Flow Execute(const Stmt& stmt);
    Flow ExecuteNode(const Stmt& stmt);
    void ExecuteAssign(const AssignStmt& stmt);
    void ExecuteCall(const CallStmt& stmt);
    void ExecuteDim(const DimStmt& stmt);
    void ExecuteReDim(const ReDimStmt& stmt);
    void ExecuteConst(const ConstStmt& stmt);
    Flow ExecuteIf(const IfStmt& stmt);
    Flow ExecuteSelect(const SelectStmt& stmt);
    Flow ExecuteFor(const ForStmt& stmt);
    Flow ExecuteForEach(const ForEachStmt& stmt);
    Flow ExecuteForEachOf(const ForEachStmt& stmt, IEnumVARIANT* enumerator);
    Flow ExecuteDo(const DoStmt& stmt);
    Flow ExecuteWith(const WithStmt& stmt);
    void ExecuteErase(const EraseStmt& stmt);
    void CountStep();

    Variant Evaluate(const Expr& expr);
    // The value of an expression with objects read for their default member.
    Variant EvaluateValue(const Expr& expr);
    bool EvaluateCondition(const Expr& expr);
    Arguments EvaluateArguments(const std::vector<ExprPtr>& args);
    std::vector<LONG> EvaluateIndexes(const std::vector<ExprPtr>& args);
    Variant Resolve(Variant value);
    ComPtr<IDispatch> AsObject(const Variant& value, std::u16string_view name);
    Target EvaluateTarget(const Expr& expr);

    Variant EvaluateName(const NameRef& ref);
    Variant EvaluateMember(const MemberRef& member, Arguments& args);
    Variant EvaluateCall(const CallExpr& call);
    Variant EvaluateBinary(const BinaryExpr& binary);
    Variant CallBuiltin(const NameRef& ref, Arguments& args);
    // Eval, Execute and ExecuteGlobal of `code`.
    Variant RunCode(const std::u16string& which, const Variant& code);
    Variant CallNamed(const NameRef& ref, const std::vector<ExprPtr>& args);
    Variant IndexValue(const Variant& value, const std::vector<ExprPtr>& args, std::u16string_view name);

    // Procedures.
    const Procedure* FindProcedure(const std::u16string& folded) const;
    // `assigned` is the value a Property Let or Set receives as its last parameter.
    Variant InvokeProcedure(const Procedure& procedure, const CallArguments& args, ScriptObject* self = nullptr,
                            const Variant* assigned = nullptr);
    Variant RunProcedure(const Procedure& procedure, Scope& scope);
    // A call from outside (an event, a component calling an instance back):
    // arguments copied in, ByRef parameters written back through VT_BYREF ones.
    Variant CallWithReferences(const Procedure& procedure, ScriptObject* self, VARIANT** args, size_t count,
                               const VARIANT* assigned);
    // Runs script code entered from outside the running statement (an
    // event, a Class_Terminate): an error it does not handle is reported and
    // ends the script, as does WScript.Quit. False then.
    bool RunEntered(const std::function<void()>& run);
    void CheckStack();

    // Variables.
    Binding* Find(const std::u16string& folded);
    Binding& FindOrCreate(const NameRef& ref);
    void AssignVariable(const NameRef& ref, Variant value);
    // `name(indexes) = value`: an element of an array, or an object's default member.
    void AssignIndexed(const NameRef& ref, const std::vector<ExprPtr>& indexes, Variant value, bool isSet);
    void AssignElement(Binding* binding, std::u16string_view name, const CallArguments& indexes, Variant value,
                       bool isSet);

    // Classes and their instances.
    void DeclareClasses(const Program& program);
    Variant NewInstance(const NewExpr& expr);
    Variant MeValue() const;
    // The member `name` of an instance as the running code may use it (a
    // private one only from the instance's own procedures).
    const ClassMember& MemberOf(ScriptObject& object, const std::u16string& folded, std::u16string_view name) const;
    // A Sub, Function or property of `Me` that a bare name inside the class calls.
    const ClassMember* SelfProcedure(const std::u16string& folded) const;
    Variant ReadMember(ScriptObject& object, const ClassMember& member, const CallArguments& args);
    void WriteMember(ScriptObject& object, const ClassMember& member, const CallArguments& args, Variant value,
                     bool isSet);
    Variant ReadDefault(ScriptObject& object, const CallArguments& args);
    void WriteDefault(ScriptObject& object, const CallArguments& args, Variant value, bool isSet);
    // At the end of Run: the instances still alive (cycles, or held outside)
    // are let go of without their Class_Terminate.
    void ReleaseInstances();
    size_t InstanceBytes() const;
    HRESULT InvokeMember(ScriptObject& self, const ClassMember& member, WORD flags, VARIANT** args, size_t count,
                         const VARIANT* assigned, VARIANT* result, EXCEPINFO* exception) override;
    void Terminate(ScriptObject& self) override;
    void Forget(ScriptObject& self) override;

    // Err, WScript and the objects they hand out.
    std::optional<Intrinsic> AsIntrinsic(const Expr& expr) const;
    const MemberSpec& FindMember(Intrinsic owner, std::u16string_view member) const;
    Variant IntrinsicMember(Intrinsic owner, std::u16string_view member, Arguments& args);
    Variant IntrinsicDefault(Intrinsic owner, Arguments& args);
    void IntrinsicPut(Intrinsic owner, std::u16string_view member, Arguments& args, const Variant& value);
    Variant ScriptArgument(const Variant& index);
    void Echo(Arguments& args);
    void Write(Intrinsic stream, std::u16string_view text);
    template <Intrinsic Stream>
    Variant StreamWrite(Arguments& args);
    template <Intrinsic Stream>
    Variant StreamWriteLine(Arguments& args);
    template <Intrinsic Stream>
    Variant StreamBlankLines(Arguments& args);

    Variant ErrNumber(Arguments&);
    Variant ErrDescription(Arguments&);
    Variant ErrSource(Arguments&);
    Variant ErrHelpFile(Arguments&);
    Variant ErrHelpContext(Arguments&);
    Variant ErrClear(Arguments&);
    Variant ErrRaise(Arguments& args);
    void PutErrNumber(const Variant& value);
    void PutErrDescription(const Variant& value);
    void PutErrSource(const Variant& value);
    Variant ScriptArguments(Arguments& args);
    Variant ScriptEcho(Arguments& args);
    Variant ScriptQuit(Arguments& args);
    Variant ScriptSleep(Arguments& args);
    Variant ScriptCreateObject(Arguments& args);
    Variant EndIfStopped(Variant value);
    Variant ScriptConnectObject(Arguments& args);
    Variant ScriptDisconnectObject(Arguments& args);
    Variant ScriptName(Arguments&);
    Variant ScriptFullName(Arguments&);
    Variant HostName(Arguments&);
    Variant StdOutObject(Arguments&);
    Variant StdErrObject(Arguments&);
    Variant ArgumentCount(Arguments&);
    Variant ArgumentItem(Arguments& args);

    std::ostream& out_;
    std::ostream& err_;
    ScriptInfo info_;
    ScriptLimits limits_;
    std::function<void(LONG)> sleep_;
    std::function<Variant(std::u16string_view)> createObject_;
    std::function<HRESULT(IDispatch*, std::u16string_view)> connectEvents_;
    std::function<HRESULT(IDispatch*)> disconnectEvents_;

    const Program* program_ = nullptr;
    std::unordered_map<std::u16string, const Procedure*> procedures_;
    Scope globals_;
    Scope* scope_ = &globals_; // the running procedure's scope, or the globals
    std::vector<const Scope*> callScopes_; // every procedure call's scope, outermost first
    std::vector<Variant> withObjects_;     // the objects of the running With blocks, innermost last
    std::deque<Program> executed_;         // code run by Execute and ExecuteGlobal: its procedures stay
    std::deque<ScriptClass> classStore_;   // every class declared, for as long as instances may use it
    std::unordered_map<std::u16string, const ScriptClass*> classes_; // by folded name
    std::unordered_set<ScriptObject*> instances_; // the instances alive
    ErrObject errObject_;
    bool optionExplicit_ = false;
    bool running_ = false;
    int stopStatus_ = -1;      // >= 0: the script ends with this status once control returns to it
    int callDepth_ = 0;
    uint64_t steps_ = 0;
    uintptr_t stackFloor_ = 0; // the lowest stack address procedure calls may reach
};

} // namespace script
