#include "host/script/Interpreter.h"

#include "host/script/Builtins.h"
#include "host/script/Lexer.h"
#include "host/script/ScriptArray.h"
#include "host/script/Values.h"
#include "platform/com/CountedObject.h"
#include "platform/values/CodePage.h"
#include "platform/values/VariantReference.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <ostream>
#include <thread>

namespace script {

namespace {

// Default members that return objects again are followed this far, no further.
constexpr int kMaxDefaultDepth = 8;
// Stack kept free below the deepest procedure call, for the statements and
// expressions it runs (whose nesting the parser bounds) and for the library
// calls below them: 2 MB, or a quarter of a smaller stack.
constexpr uintptr_t kStackReserve = 2 * 1024 * 1024;

std::u16string Utf16(const std::string& text) { return Utf8ToWide(text); }

std::u16string NameOf(const Expr& expr)
{
    if (const auto* name = std::get_if<NameRef>(&expr.node))
        return name->name;
    if (const auto* member = std::get_if<MemberRef>(&expr.node))
        return NameOf(*member->object) + u"." + member->name;
    if (const auto* call = std::get_if<CallExpr>(&expr.node))
        return NameOf(*call->callee);
    return {};
}

void RequireArgumentCount(const Arguments& args, size_t min, size_t max, std::u16string_view name)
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

std::u16string_view OwnerName(Interpreter::Intrinsic owner)
{
    static const std::u16string_view names[] = {u"Err", u"WScript", u"WScript.Arguments", u"WScript.StdOut",
                                                u"WScript.StdErr"};
    return names[static_cast<int>(owner)];
}

// The script error for a value that could not be written through a
// by-reference argument, as VBScript names conversion failures.
ScriptError ByReferenceFailure(HRESULT hr, std::u16string_view parameter)
{
    if (hr == DISP_E_OVERFLOW)
        return ScriptError::Engine(EngineError::Overflow, parameter);
    if (hr == DISP_E_TYPEMISMATCH)
        return ScriptError::Engine(EngineError::TypeMismatch, parameter);
    if (hr == E_OUTOFMEMORY)
        throw std::bad_alloc();
    return ScriptError::FromResult(hr);
}

// A value as a variable keeps it: arrays are copied, so that no two
// variables share one.
Variant Stored(Variant value)
{
    if (ScriptArray* array = ScriptArray::Of(value))
        return array->Copy()->AsValue();
    return value;
}

// The lowest stack address procedure calls of the calling thread may reach,
// or 0 when the thread's stack is unknown.
uintptr_t StackFloor()
{
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0)
        return 0;
    void* address = nullptr;
    size_t size = 0;
    int failed = pthread_attr_getstack(&attributes, &address, &size);
    pthread_attr_destroy(&attributes);
    if (failed)
        return 0;
    return reinterpret_cast<uintptr_t>(address) + std::min<uintptr_t>(kStackReserve, size / 4);
}

} // namespace

// ---- the intrinsic objects' members ----------------------------------------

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
};

constexpr uint8_t kAny = 255;

const Interpreter::MemberSpec Interpreter::kMembers[] = {
    {Intrinsic::Err, u"number", 0, 0, &Interpreter::ErrNumber, &Interpreter::PutErrNumber},
    {Intrinsic::Err, u"description", 0, 0, &Interpreter::ErrDescription, &Interpreter::PutErrDescription},
    {Intrinsic::Err, u"source", 0, 0, &Interpreter::ErrSource, &Interpreter::PutErrSource},
    {Intrinsic::Err, u"helpfile", 0, 0, &Interpreter::ErrHelpFile, nullptr},
    {Intrinsic::Err, u"helpcontext", 0, 0, &Interpreter::ErrHelpContext, nullptr},
    {Intrinsic::Err, u"clear", 0, 0, &Interpreter::ErrClear, nullptr},
    {Intrinsic::Err, u"raise", 1, 5, &Interpreter::ErrRaise, nullptr},
    {Intrinsic::WScript, u"arguments", 0, 1, &Interpreter::ScriptArguments, nullptr},
    {Intrinsic::WScript, u"echo", 0, kAny, &Interpreter::ScriptEcho, nullptr},
    {Intrinsic::WScript, u"quit", 0, 1, &Interpreter::ScriptQuit, nullptr},
    {Intrinsic::WScript, u"sleep", 1, 1, &Interpreter::ScriptSleep, nullptr},
    {Intrinsic::WScript, u"createobject", 1, 2, &Interpreter::ScriptCreateObject, nullptr},
    {Intrinsic::WScript, u"connectobject", 2, 2, &Interpreter::ScriptConnectObject, nullptr},
    {Intrinsic::WScript, u"disconnectobject", 1, 1, &Interpreter::ScriptDisconnectObject, nullptr},
    {Intrinsic::WScript, u"scriptname", 0, 0, &Interpreter::ScriptName, nullptr},
    {Intrinsic::WScript, u"scriptfullname", 0, 0, &Interpreter::ScriptFullName, nullptr},
    {Intrinsic::WScript, u"name", 0, 0, &Interpreter::HostName, nullptr},
    {Intrinsic::WScript, u"stdout", 0, 0, &Interpreter::StdOutObject, nullptr},
    {Intrinsic::WScript, u"stderr", 0, 0, &Interpreter::StdErrObject, nullptr},
    {Intrinsic::Arguments, u"count", 0, 0, &Interpreter::ArgumentCount, nullptr},
    {Intrinsic::Arguments, u"length", 0, 0, &Interpreter::ArgumentCount, nullptr},
    {Intrinsic::Arguments, u"item", 1, 1, &Interpreter::ArgumentItem, nullptr},
    {Intrinsic::StdOut, u"write", 1, 1, &Interpreter::StreamWrite<Intrinsic::StdOut>, nullptr},
    {Intrinsic::StdOut, u"writeline", 0, 1, &Interpreter::StreamWriteLine<Intrinsic::StdOut>, nullptr},
    {Intrinsic::StdOut, u"writeblanklines", 1, 1, &Interpreter::StreamBlankLines<Intrinsic::StdOut>, nullptr},
    {Intrinsic::StdErr, u"write", 1, 1, &Interpreter::StreamWrite<Intrinsic::StdErr>, nullptr},
    {Intrinsic::StdErr, u"writeline", 0, 1, &Interpreter::StreamWriteLine<Intrinsic::StdErr>, nullptr},
    {Intrinsic::StdErr, u"writeblanklines", 1, 1, &Interpreter::StreamBlankLines<Intrinsic::StdErr>, nullptr},
};

// ---- set-up and the entry points -------------------------------------------

Interpreter::Interpreter(std::ostream& out, std::ostream& err, ScriptInfo info, ScriptLimits limits)
    : out_(out), err_(err), info_(std::move(info)), limits_(limits)
{
    sleep_ = [this](LONG ms) {
        out_.flush();
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    };
    createObject_ = [](std::u16string_view progId) { return CreateObjectByName(progId); };
}

Interpreter::~Interpreter() = default;

void Interpreter::SetSleepHandler(std::function<void(LONG)> handler) { sleep_ = std::move(handler); }

void Interpreter::SetObjectFactory(std::function<Variant(std::u16string_view)> factory)
{
    createObject_ = std::move(factory);
}

// An event handler inside the call ended the script: the rest of the
// statement that made the call does not run.
Variant Interpreter::EndIfStopped(Variant value)
{
    if (stopStatus_ >= 0)
        throw QuitRequest{stopStatus_};
    return value;
}

void Interpreter::SetEventBinder(std::function<HRESULT(IDispatch*, std::u16string_view)> connect,
                                 std::function<HRESULT(IDispatch*)> disconnect)
{
    connectEvents_ = std::move(connect);
    disconnectEvents_ = std::move(disconnect);
}

void Interpreter::DefineGlobal(std::u16string_view name, Variant value)
{
    *globals_.Add(FoldCase(name)).value = std::move(value);
}

Interpreter::Binding& Interpreter::Scope::Add(const std::u16string& folded)
{
    auto [it, added] = names.try_emplace(folded, Binding{nullptr});
    if (added)
        it->second.value = &storage.emplace_back();
    return it->second;
}

int Interpreter::Run(const Program& program)
{
    program_ = &program;
    optionExplicit_ = program.optionExplicit;
    for (const auto& procedure : program.procedures)
        procedures_.emplace(procedure->name.folded, procedure.get());
    for (const std::u16string& name : program.declared)
        globals_.Add(name);
    stackFloor_ = StackFloor();
    running_ = true;
    stopStatus_ = -1;
    int status = 0;
    try {
        ExecuteBlock(program.statements);
    } catch (const ScriptError& error) {
        out_.flush();
        err_ << FormatErrorLine(error) << '\n';
        err_.flush();
        status = 1;
    } catch (const QuitRequest& quit) {
        status = quit.code;
    }
    running_ = false;
    out_.flush();
    // Releases every object before the caller unloads modules.
    globals_.names.clear();
    globals_.storage.clear();
    return status;
}

bool Interpreter::HasProcedure(std::u16string_view name) const
{
    return running_ && FindProcedure(FoldCase(name)) != nullptr;
}

HRESULT Interpreter::CallProcedure(std::u16string_view name, VARIANT* args, size_t count, VARIANT* result)
{
    if (!running_)
        return E_UNEXPECTED;
    if (stopStatus_ >= 0)
        return E_ABORT;
    const Procedure* procedure = FindProcedure(FoldCase(name));
    if (!procedure)
        return DISP_E_MEMBERNOTFOUND;
    if (count != procedure->parameters.size())
        return DISP_E_BADPARAMCOUNT;
    try {
        Scope scope;
        for (size_t i = 0; i < count; ++i) {
            Binding& binding = scope.Add(procedure->parameters[i].name.folded);
            if (FAILED(VariantCopyInd(binding.value, &args[i])))
                return DISP_E_TYPEMISMATCH;
            *binding.value = Stored(Normalize(std::move(*binding.value)));
        }
        Variant value = RunProcedure(*procedure, scope);
        for (size_t i = 0; i < count; ++i) {
            if (procedure->parameters[i].byVal)
                continue;
            const Variant& local = *scope.names.at(procedure->parameters[i].name.folded).value;
            VARIANT& arg = args[i];
            if (arg.vt & VT_BYREF) {
                // Written through the reference in the type it refers to; a
                // value that does not fit is the handler's error, reported as
                // one, not dropped.
                HRESULT hr = WriteThroughReference(arg, local);
                if (FAILED(hr)) {
                    ScriptError error = ByReferenceFailure(hr, procedure->parameters[i].name.name);
                    error.SetLine(procedure->pos.line);
                    throw error;
                }
            } else {
                VariantCopy(&arg, &local);
            }
        }
        if (result)
            VariantCopy(result, &value);
        return S_OK;
    } catch (const ScriptError& error) {
        out_.flush();
        err_ << FormatErrorLine(error) << '\n';
        err_.flush();
        stopStatus_ = 1;
    } catch (const QuitRequest& quit) {
        stopStatus_ = quit.code;
    } catch (const std::bad_alloc&) {
        err_ << FormatErrorLine(ScriptError::Engine(EngineError::OutOfMemory)) << '\n';
        stopStatus_ = 1;
    }
    return E_ABORT;
}

// ---- statements ------------------------------------------------------------

void Interpreter::CountStep()
{
    if (limits_.maxSteps != 0 && ++steps_ > limits_.maxSteps) {
        out_.flush();
        err_ << "error 0x800A0007 (tshost): Script stopped after " << limits_.maxSteps << " steps\n";
        throw QuitRequest{1};
    }
}

Interpreter::Flow Interpreter::ExecuteBlock(const Block& block)
{
    for (const Stmt& stmt : block) {
        Flow flow = Execute(stmt);
        if (flow != Flow::Normal)
            return flow;
    }
    return Flow::Normal;
}

Interpreter::Flow Interpreter::Execute(const Stmt& stmt)
{
    CountStep();
    Flow flow = Flow::Normal;
    try {
        try {
            flow = ExecuteNode(stmt);
        } catch (const ScriptError&) {
            throw;
        } catch (const std::bad_alloc&) {
            throw ScriptError::Engine(EngineError::OutOfMemory);
        } catch (const std::length_error&) {
            throw ScriptError::Engine(EngineError::OutOfMemory);
        } catch (const QuitRequest&) {
            throw;
        } catch (const std::exception& e) {
            throw ScriptError::Engine(EngineError::InternalError, Utf16(e.what()));
        }
    } catch (ScriptError& error) {
        error.SetLine(stmt.pos.line);
        if (!scope_->resumeNext)
            throw;
        errObject_.Set(error);
    }
    // An event that ran during this statement ended the script.
    if (stopStatus_ >= 0)
        throw QuitRequest{stopStatus_};
    return flow;
}

Interpreter::Flow Interpreter::ExecuteNode(const Stmt& stmt)
{
    return std::visit(
        [&](const auto& node) -> Flow {
            using Node = std::decay_t<decltype(node)>;
            if constexpr (std::is_same_v<Node, AssignStmt>) {
                ExecuteAssign(node);
            } else if constexpr (std::is_same_v<Node, CallStmt>) {
                ExecuteCall(node);
            } else if constexpr (std::is_same_v<Node, DimStmt>) {
                ExecuteDim(node);
            } else if constexpr (std::is_same_v<Node, ReDimStmt>) {
                ExecuteReDim(node);
            } else if constexpr (std::is_same_v<Node, ConstStmt>) {
                ExecuteConst(node);
            } else if constexpr (std::is_same_v<Node, OnErrorStmt>) {
                scope_->resumeNext = node.resumeNext;
                errObject_.Clear();
            } else if constexpr (std::is_same_v<Node, IfStmt>) {
                return ExecuteIf(node);
            } else if constexpr (std::is_same_v<Node, SelectStmt>) {
                return ExecuteSelect(node);
            } else if constexpr (std::is_same_v<Node, ForStmt>) {
                return ExecuteFor(node);
            } else if constexpr (std::is_same_v<Node, ForEachStmt>) {
                return ExecuteForEach(node);
            } else if constexpr (std::is_same_v<Node, DoStmt>) {
                return ExecuteDo(node);
            } else if constexpr (std::is_same_v<Node, ExitStmt>) {
                switch (node.kind) {
                case ExitStmt::Kind::For: return Flow::ExitFor;
                case ExitStmt::Kind::Do: return Flow::ExitDo;
                default: return Flow::ExitProcedure;
                }
            }
            return Flow::Normal;
        },
        stmt.node);
}

void Interpreter::ExecuteAssign(const AssignStmt& stmt)
{
    // The new value first, as VBScript does: a failing right side leaves the target alone.
    Variant value;
    if (stmt.isSet) {
        value = Evaluate(*stmt.value);
        if (!IsObjectValue(value))
            throw ScriptError::Engine(EngineError::ObjectRequired, NameOf(*stmt.value));
    } else {
        value = EvaluateValue(*stmt.value);
    }

    const Expr& target = *stmt.target;
    if (const auto* name = std::get_if<NameRef>(&target.node)) {
        AssignVariable(*name, std::move(value));
        return;
    }
    const Expr* reference = &target;
    const std::vector<ExprPtr>* indexes = nullptr;
    if (const auto* call = std::get_if<CallExpr>(&target.node)) {
        reference = call->callee.get();
        indexes = &call->args;
        if (const auto* name = std::get_if<NameRef>(&reference->node); name && name->kind == NameKind::Plain) {
            AssignIndexed(*name, *indexes, std::move(value));
            return;
        }
    }
    Arguments args = indexes ? EvaluateArguments(*indexes) : Arguments{};
    if (const auto* member = std::get_if<MemberRef>(&reference->node)) {
        Target object = EvaluateTarget(*member->object);
        if (object.intrinsic)
            IntrinsicPut(*object.intrinsic, member->name, args, value);
        else
            InvokePut(object.object.Get(), member->name, args, value, stmt.isSet);
        return;
    }
    // `x(1) = v` on an object writes its default member.
    if (indexes) {
        ComPtr<IDispatch> object = AsObject(Evaluate(*reference), NameOf(*reference));
        InvokePutDefault(object.Get(), args, value);
        return;
    }
    throw ScriptError::Engine(EngineError::IllegalAssignment, NameOf(target));
}

void Interpreter::ExecuteCall(const CallStmt& stmt)
{
    const Expr& target = *stmt.target;
    if (const auto* name = std::get_if<NameRef>(&target.node)) {
        CallNamed(*name, stmt.args);
        return;
    }
    Arguments args = EvaluateArguments(stmt.args);
    if (const auto* member = std::get_if<MemberRef>(&target.node)) {
        EvaluateMember(*member, args);
        return;
    }
    ComPtr<IDispatch> object = AsObject(Evaluate(target), NameOf(target));
    InvokeDefault(object.Get(), args);
}

void Interpreter::ExecuteDim(const DimStmt& stmt)
{
    for (const Declarator& d : stmt.names) {
        Binding& binding = scope_->Add(d.name.folded);
        if (!d.isArray || ScriptArray::Of(*binding.value))
            continue; // a Dim run again keeps its array
        if (d.bounds.empty()) {
            *binding.value = ScriptArray::Create({}, limits_.maxArrayElements)->AsValue();
        } else {
            ComPtr<ScriptArray> array = ScriptArray::Create(EvaluateIndexes(d.bounds), limits_.maxArrayElements);
            array->SetFixed();
            *binding.value = array->AsValue();
        }
    }
}

void Interpreter::ExecuteReDim(const ReDimStmt& stmt)
{
    for (const Declarator& d : stmt.names) {
        std::vector<LONG> bounds = EvaluateIndexes(d.bounds);
        Binding* binding = Find(d.name.folded);
        if (!binding)
            binding = &scope_->Add(d.name.folded);
        if (binding->isConst || d.name.kind != NameKind::Plain)
            throw ScriptError::Engine(EngineError::IllegalAssignment, d.name.name);
        ScriptArray* current = ScriptArray::Of(*binding->value);
        if (current && current->IsFixed())
            throw ScriptError::Engine(EngineError::ArrayFixed, d.name.name);
        if (stmt.preserve && current && current->Dimensions() > 0)
            *binding->value = current->Resized(bounds, limits_.maxArrayElements)->AsValue();
        else
            *binding->value = ScriptArray::Create(bounds, limits_.maxArrayElements)->AsValue();
    }
}

void Interpreter::ExecuteConst(const ConstStmt& stmt)
{
    for (const auto& [name, expr] : stmt.constants) {
        Variant value = Stored(EvaluateValue(*expr));
        if (name.kind != NameKind::Plain)
            throw ScriptError::Engine(EngineError::IllegalAssignment, name.name);
        Binding& binding = scope_->Add(name.folded);
        *binding.value = std::move(value);
        binding.isConst = true;
    }
}

bool Interpreter::EvaluateCondition(const Expr& expr)
{
    Variant value = EvaluateValue(expr);
    return value.vt != VT_NULL && ToBool(value); // Null counts as False
}

Interpreter::Flow Interpreter::ExecuteIf(const IfStmt& stmt)
{
    for (const IfStmt::Branch& branch : stmt.branches)
        if (EvaluateCondition(*branch.condition))
            return ExecuteBlock(branch.body);
    return ExecuteBlock(stmt.otherwise);
}

Interpreter::Flow Interpreter::ExecuteSelect(const SelectStmt& stmt)
{
    Variant subject = EvaluateValue(*stmt.subject);
    for (const SelectStmt::Clause& clause : stmt.clauses) {
        bool match = clause.values.empty(); // Case Else
        for (const ExprPtr& value : clause.values) {
            Variant equal = ApplyBinary(BinaryOp::Equal, subject, EvaluateValue(*value));
            if (equal.vt == VT_BOOL && equal.boolVal) {
                match = true;
                break;
            }
        }
        if (match)
            return ExecuteBlock(clause.body);
    }
    return Flow::Normal;
}

Interpreter::Flow Interpreter::ExecuteFor(const ForStmt& stmt)
{
    // The bounds and the step are read once, as numbers.
    auto number = [&](const Expr& expr) {
        Variant v = EvaluateValue(expr);
        if (v.vt == VT_I2 || v.vt == VT_I4 || v.vt == VT_R8)
            return v;
        return MakeDouble(ToDouble(v));
    };
    Variant from = number(*stmt.from);
    Variant to = number(*stmt.to);
    Variant step = stmt.step ? number(*stmt.step) : MakeInteger(1);
    bool down = ToDouble(step) < 0;
    Binding& counter = FindOrCreate(stmt.counter);
    *counter.value = std::move(from);
    auto isInteger = [](const VARIANT& v) { return v.vt == VT_I2 || v.vt == VT_I4; };
    auto integer = [](const VARIANT& v) -> int64_t { return v.vt == VT_I2 ? v.iVal : v.lVal; };
    for (;;) {
        Variant& value = *counter.value;
        // Integer counters, the usual case, step without the general operators
        // (with the same result types: Integer, widening to Long, then Double).
        bool fast = isInteger(value) && isInteger(step) && isInteger(to);
        if (fast) {
            if (down ? integer(value) < integer(to) : integer(value) > integer(to))
                return Flow::Normal;
        } else {
            Variant beyond = ApplyBinary(down ? BinaryOp::Less : BinaryOp::Greater, value, to);
            if (beyond.vt != VT_BOOL || beyond.boolVal)
                return Flow::Normal;
        }
        Flow flow = ExecuteBlock(stmt.body);
        if (flow == Flow::ExitFor)
            return Flow::Normal;
        if (flow != Flow::Normal)
            return flow;
        CountStep();
        Variant& next = *counter.value; // the body may have given the counter another type
        if (isInteger(next) && isInteger(step)) {
            int64_t sum = integer(next) + integer(step);
            if (next.vt == VT_I2 && step.vt == VT_I2 && sum >= -32768 && sum <= 32767)
                next.iVal = static_cast<SHORT>(sum);
            else if (sum >= std::numeric_limits<LONG>::min() && sum <= std::numeric_limits<LONG>::max())
                next = MakeLong(static_cast<LONG>(sum));
            else
                next = MakeDouble(static_cast<double>(sum));
        } else {
            next = ApplyBinary(BinaryOp::Add, next, step);
        }
    }
}

Interpreter::Flow Interpreter::ExecuteForEach(const ForEachStmt& stmt)
{
    Variant group = Evaluate(*stmt.group);
    std::vector<Variant> items;
    ComPtr<ScriptArray> array;
    if (ScriptArray* a = ScriptArray::Of(group)) {
        array = ComPtr<ScriptArray>(a); // held: the body may replace the variable's array
    } else if (IntrinsicObject::Of(group) == Intrinsic::Arguments) {
        for (const std::string& argument : info_.arguments)
            items.push_back(MakeString(Utf16(argument)));
    } else {
        throw ScriptError::Engine(EngineError::NotACollection, NameOf(*stmt.group));
    }
    size_t count = array ? array->Count() : items.size();
    for (size_t i = 0; i < count && (!array || i < array->Count()); ++i) {
        Binding& element = FindOrCreate(stmt.element);
        *element.value = Stored(array ? Variant(array->AtOffset(i)) : items[i]);
        Flow flow = ExecuteBlock(stmt.body);
        if (flow == Flow::ExitFor)
            return Flow::Normal;
        if (flow != Flow::Normal)
            return flow;
        CountStep();
    }
    return Flow::Normal;
}

Interpreter::Flow Interpreter::ExecuteDo(const DoStmt& stmt)
{
    auto proceed = [&] { return EvaluateCondition(*stmt.condition) != stmt.until; };
    for (;;) {
        if (stmt.test == DoStmt::Test::Before && !proceed())
            return Flow::Normal;
        Flow flow = ExecuteBlock(stmt.body);
        if (flow == Flow::ExitDo && !stmt.isWend)
            return Flow::Normal;
        if (flow != Flow::Normal)
            return flow;
        if (stmt.test == DoStmt::Test::After && !proceed())
            return Flow::Normal;
        CountStep();
    }
}

// ---- variables ---------------------------------------------------------------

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
    if (ref.kind != NameKind::Plain || (FindProcedure(ref.folded) && !Find(ref.folded)))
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

// ---- procedures --------------------------------------------------------------

const Procedure* Interpreter::FindProcedure(const std::u16string& folded) const
{
    auto it = procedures_.find(folded);
    return it != procedures_.end() ? it->second : nullptr;
}

void Interpreter::CheckStack()
{
    char here;
    bool low = stackFloor_ != 0 && reinterpret_cast<uintptr_t>(&here) < stackFloor_;
    if (callDepth_ >= limits_.maxCallDepth || low)
        throw ScriptError::Engine(EngineError::OutOfStackSpace);
}

Variant Interpreter::InvokeProcedure(const Procedure& procedure, const std::vector<ExprPtr>& args)
{
    if (args.size() != procedure.parameters.size())
        throw ScriptError::Engine(EngineError::WrongArgumentCount, procedure.name.name);
    CheckStack();
    // Arguments are bound in the caller's scope: a variable passed to a ByRef
    // parameter is shared; anything else is a value of the procedure's own.
    Scope scope;
    for (size_t i = 0; i < args.size(); ++i) {
        const Parameter& parameter = procedure.parameters[i];
        const Expr& arg = *args[i];
        const auto* name = std::get_if<NameRef>(&arg.node);
        if (!parameter.byVal && name && !arg.parenthesized && name->kind == NameKind::Plain &&
            !FindProcedure(name->folded)) {
            Binding* binding = Find(name->folded);
            if (!binding && !optionExplicit_)
                binding = &scope_->Add(name->folded);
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
    return RunProcedure(procedure, scope);
}

Variant Interpreter::RunProcedure(const Procedure& procedure, Scope& scope)
{
    CheckStack();
    scope.procedure = &procedure;
    for (const std::u16string& name : procedure.declared)
        scope.Add(name);
    Variant* returned = procedure.isFunction ? scope.Add(procedure.name.folded).value : nullptr;

    struct Enter {
        Enter(Interpreter& in, Scope& scope) : self(in), saved(in.scope_)
        {
            self.scope_ = &scope;
            ++self.callDepth_;
        }
        ~Enter()
        {
            self.scope_ = saved;
            --self.callDepth_;
        }
        Interpreter& self;
        Scope* saved;
    } enter(*this, scope);

    ExecuteBlock(procedure.body);
    return returned ? std::move(*returned) : Variant();
}

// ---- expressions -------------------------------------------------------------

std::optional<Interpreter::Intrinsic> Interpreter::AsIntrinsic(const Expr& expr) const
{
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
                Arguments none;
                return EvaluateMember(node, none);
            } else if constexpr (std::is_same_v<Node, CallExpr>) {
                return EvaluateCall(node);
            } else if constexpr (std::is_same_v<Node, MissingArg>) {
                return MissingArgument();
            } else if constexpr (std::is_same_v<Node, UnaryExpr>) {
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
        ComPtr<IDispatch> object = AsObject(value, {});
        value = EndIfStopped(InvokeDefault(object.Get(), none));
    }
    return value;
}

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

Interpreter::Target Interpreter::EvaluateTarget(const Expr& expr)
{
    if (auto intrinsic = AsIntrinsic(expr))
        return {intrinsic, {}};
    Variant value = Evaluate(expr);
    if (auto intrinsic = IntrinsicObject::Of(value))
        return {intrinsic, {}};
    return {std::nullopt, AsObject(value, NameOf(expr))};
}

Arguments Interpreter::EvaluateArguments(const std::vector<ExprPtr>& args)
{
    Arguments values;
    values.reserve(args.size());
    for (const ExprPtr& arg : args) {
        values.push_back(Evaluate(*arg));
        if (ScriptArray::Of(values.back()))
            throw ScriptError::Engine(EngineError::TypeMismatch, NameOf(*arg)); // objects take no script arrays
    }
    return values;
}

std::vector<LONG> Interpreter::EvaluateIndexes(const std::vector<ExprPtr>& args)
{
    std::vector<LONG> indexes;
    indexes.reserve(args.size());
    for (const ExprPtr& arg : args) {
        if (std::holds_alternative<MissingArg>(arg->node))
            throw ScriptError::Engine(EngineError::SubscriptOutOfRange);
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
    case NameKind::Builtin: {
        Arguments none;
        return CallBuiltin(ref, none);
    }
    case NameKind::Plain: break;
    }
    if (Binding* binding = Find(ref.folded))
        return *binding->value;
    if (const Procedure* procedure = FindProcedure(ref.folded))
        return InvokeProcedure(*procedure, {});
    if (optionExplicit_)
        throw ScriptError::Engine(EngineError::VariableUndefined, ref.name);
    return MakeEmpty();
}

Variant Interpreter::EvaluateMember(const MemberRef& member, Arguments& args)
{
    Target target = EvaluateTarget(*member.object);
    if (target.intrinsic)
        return IntrinsicMember(*target.intrinsic, member.name, args);
    return EndIfStopped(InvokeGet(target.object.Get(), member.name, args));
}

Variant Interpreter::CallBuiltin(const NameRef& ref, Arguments& args)
{
    const Builtin* builtin = ref.builtin;
    RequireArgumentCount(args, static_cast<size_t>(builtin->minArgs), static_cast<size_t>(builtin->maxArgs),
                         ref.name);
    if (!builtin->takesObjects)
        for (Variant& arg : args)
            arg = Resolve(std::move(arg));
    if (builtin->call == nullptr) { // CreateObject goes through the host's factory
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
    if (ref.kind == NameKind::Builtin) {
        Arguments args;
        args.reserve(argExprs.size());
        for (const ExprPtr& arg : argExprs)
            args.push_back(Evaluate(*arg));
        return CallBuiltin(ref, args);
    }
    if (ref.kind == NameKind::Plain) {
        Binding* binding = Find(ref.folded);
        if (binding && (ScriptArray::Of(*binding->value) || IsObjectValue(*binding->value)))
            return IndexValue(*binding->value, argExprs, ref.name);
        if (const Procedure* procedure = FindProcedure(ref.folded))
            return InvokeProcedure(*procedure, argExprs);
        if (!binding && optionExplicit_)
            throw ScriptError::Engine(EngineError::VariableUndefined, ref.name);
    }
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
    Arguments values = EvaluateArguments(args);
    if (auto intrinsic = IntrinsicObject::Of(object))
        return IntrinsicDefault(*intrinsic, values);
    ComPtr<IDispatch> dispatch = AsObject(object, name);
    return EndIfStopped(InvokeDefault(dispatch.Get(), values));
}

Variant Interpreter::EvaluateCall(const CallExpr& call)
{
    const Expr& callee = *call.callee;
    if (const auto* name = std::get_if<NameRef>(&callee.node))
        return CallNamed(*name, call.args);
    if (const auto* member = std::get_if<MemberRef>(&callee.node)) {
        Target target = EvaluateTarget(*member->object);
        Arguments args = EvaluateArguments(call.args);
        if (target.intrinsic)
            return IntrinsicMember(*target.intrinsic, member->name, args);
        return EndIfStopped(InvokeGet(target.object.Get(), member->name, args));
    }
    Variant value = Evaluate(callee);
    if (!IsObjectValue(value) && !ScriptArray::Of(value))
        throw ScriptError::Engine(EngineError::TypeMismatch, NameOf(callee));
    return IndexValue(value, call.args, NameOf(callee));
}

Variant Interpreter::EvaluateBinary(const BinaryExpr& binary)
{
    if (binary.op == BinaryOp::Is) {
        Variant left = Evaluate(*binary.left);
        Variant right = Evaluate(*binary.right);
        if (!IsObjectValue(left) || !IsObjectValue(right))
            throw ScriptError::Engine(EngineError::ObjectRequired);
        return MakeBool(SameObject(left.punkVal, right.punkVal));
    }
    Variant left = EvaluateValue(*binary.left);
    Variant right = EvaluateValue(*binary.right);
    return ApplyBinary(binary.op, left, right);
}

// ---- Err, WScript and their objects -------------------------------------------

const Interpreter::MemberSpec& Interpreter::FindMember(Intrinsic owner, std::u16string_view member) const
{
    std::u16string folded = FoldCase(member);
    for (const MemberSpec& spec : kMembers)
        if (spec.owner == owner && spec.name == folded)
            return spec;
    throw ScriptError::Engine(EngineError::NotSupported, std::u16string(OwnerName(owner)) + u"." + std::u16string(member));
}

Variant Interpreter::IntrinsicMember(Intrinsic owner, std::u16string_view member, Arguments& args)
{
    const MemberSpec& spec = FindMember(owner, member);
    std::u16string qualified = std::u16string(OwnerName(owner)) + u"." + std::u16string(member);
    RequireArgumentCount(args, spec.minArgs, spec.maxArgs == kAny ? SIZE_MAX : spec.maxArgs, qualified);
    // Event connections take the object itself, not its default value.
    bool takesObject = spec.get == &Interpreter::ScriptConnectObject || spec.get == &Interpreter::ScriptDisconnectObject;
    for (size_t i = takesObject ? 1 : 0; i < args.size(); ++i)
        if (!IsMissing(args[i]))
            args[i] = Resolve(std::move(args[i]));
    return (this->*spec.get)(args);
}

Variant Interpreter::IntrinsicDefault(Intrinsic owner, Arguments& args)
{
    switch (owner) {
    case Intrinsic::Err: return IntrinsicMember(owner, u"Number", args);
    case Intrinsic::Arguments: return IntrinsicMember(owner, u"Item", args);
    default: throw ScriptError::Engine(EngineError::NotSupported, OwnerName(owner));
    }
}

void Interpreter::IntrinsicPut(Intrinsic owner, std::u16string_view member, Arguments& args, const Variant& value)
{
    const MemberSpec& spec = FindMember(owner, member);
    if (!spec.put || !args.empty())
        throw ScriptError::Engine(EngineError::NotSupported,
                                  std::u16string(OwnerName(owner)) + u"." + std::u16string(member));
    (this->*spec.put)(value);
}

Variant Interpreter::ErrNumber(Arguments&) { return MakeLong(errObject_.number); }
Variant Interpreter::ErrDescription(Arguments&) { return MakeString(errObject_.description); }
Variant Interpreter::ErrSource(Arguments&) { return MakeString(errObject_.source); }
Variant Interpreter::ErrHelpFile(Arguments&) { return MakeString(u""); }
Variant Interpreter::ErrHelpContext(Arguments&) { return MakeLong(0); }
Variant Interpreter::ErrClear(Arguments&)
{
    errObject_.Clear();
    return MakeEmpty();
}
void Interpreter::PutErrNumber(const Variant& value) { errObject_.number = ToLong(value); }
void Interpreter::PutErrDescription(const Variant& value) { errObject_.description = ToText(value); }
void Interpreter::PutErrSource(const Variant& value) { errObject_.source = ToText(value); }

// Err.Raise number[, source[, description[, helpfile[, helpcontext]]]]
Variant Interpreter::ErrRaise(Arguments& args)
{
    if (IsMissing(args[0]))
        throw ScriptError::Engine(EngineError::InvalidCall);
    LONG number = ToLong(args[0]);
    if (number == 0)
        throw ScriptError::Engine(EngineError::InvalidCall);
    std::u16string source = args.size() > 1 && !IsMissing(args[1]) ? ToText(args[1]) : std::u16string(kHostSource);
    std::u16string description;
    if (args.size() > 2 && !IsMissing(args[2]))
        description = ToText(args[2]);
    else if (description = EngineErrorText(number); description.empty())
        description = u"Unknown runtime error";
    throw ScriptError(number, std::move(source), std::move(description), ErrorOrigin::Engine);
}

// WScript.Arguments is the arguments object; WScript.Arguments(i) the i-th
// argument after the script's name.
Variant Interpreter::ScriptArguments(Arguments& args)
{
    if (args.empty())
        return IntrinsicObject::Make(Intrinsic::Arguments);
    return ScriptArgument(args[0]);
}

Variant Interpreter::ScriptEcho(Arguments& args)
{
    Echo(args);
    return MakeEmpty();
}

Variant Interpreter::ScriptQuit(Arguments& args)
{
    Variant zero = MakeLong(0);
    throw QuitRequest{static_cast<int>(ToLong(args.empty() || IsMissing(args[0]) ? zero : args[0]))};
}

Variant Interpreter::ScriptSleep(Arguments& args)
{
    LONG ms = ToLong(args[0]);
    if (ms < 0)
        throw ScriptError::Engine(EngineError::InvalidCall, u"WScript.Sleep");
    sleep_(ms);
    return MakeEmpty();
}

Variant Interpreter::ScriptCreateObject(Arguments& args)
{
    Variant object = createObject_(ToText(args[0]));
    if (args.size() > 1 && !IsMissing(args[1])) {
        Arguments connect{object, args[1]};
        ScriptConnectObject(connect);
    }
    return object;
}

Variant Interpreter::ScriptConnectObject(Arguments& args)
{
    ComPtr<IDispatch> object = AsObject(args[0], u"WScript.ConnectObject");
    HRESULT hr = connectEvents_ ? connectEvents_(object.Get(), ToText(args[1])) : E_NOTIMPL;
    if (FAILED(hr))
        throw ScriptError::FromResult(hr);
    return MakeEmpty();
}

Variant Interpreter::ScriptDisconnectObject(Arguments& args)
{
    ComPtr<IDispatch> object = AsObject(args[0], u"WScript.DisconnectObject");
    HRESULT hr = disconnectEvents_ ? disconnectEvents_(object.Get()) : E_NOTIMPL;
    if (FAILED(hr))
        throw ScriptError::FromResult(hr);
    return MakeEmpty();
}

Variant Interpreter::ScriptName(Arguments&) { return MakeString(Utf16(info_.name)); }
Variant Interpreter::ScriptFullName(Arguments&) { return MakeString(Utf16(info_.fullName)); }
Variant Interpreter::HostName(Arguments&) { return MakeString(kHostSource); }
Variant Interpreter::StdOutObject(Arguments&) { return IntrinsicObject::Make(Intrinsic::StdOut); }
Variant Interpreter::StdErrObject(Arguments&) { return IntrinsicObject::Make(Intrinsic::StdErr); }
Variant Interpreter::ArgumentCount(Arguments&) { return MakeLong(static_cast<LONG>(info_.arguments.size())); }
Variant Interpreter::ArgumentItem(Arguments& args) { return ScriptArgument(args[0]); }

Variant Interpreter::ScriptArgument(const Variant& index)
{
    LONG i = ToLong(index);
    if (i < 0 || static_cast<size_t>(i) >= info_.arguments.size())
        throw ScriptError::Engine(EngineError::SubscriptOutOfRange, u"WScript.Arguments");
    return MakeString(Utf16(info_.arguments[static_cast<size_t>(i)]));
}

void Interpreter::Echo(Arguments& args)
{
    std::u16string line;
    for (size_t i = 0; i < args.size(); ++i) {
        if (i > 0)
            line += u' ';
        if (!IsMissing(args[i]))
            line += ToDisplayText(args[i]);
    }
    out_ << WideToUtf8(line) << '\n';
    out_.flush();
}

void Interpreter::Write(Intrinsic stream, std::u16string_view text)
{
    if (stream == Intrinsic::StdErr) {
        out_.flush();
        err_ << WideToUtf8(text);
        err_.flush();
    } else {
        out_ << WideToUtf8(text);
        out_.flush();
    }
}

template <Interpreter::Intrinsic Stream>
Variant Interpreter::StreamWrite(Arguments& args)
{
    Write(Stream, ToDisplayText(args[0]));
    return MakeEmpty();
}

template <Interpreter::Intrinsic Stream>
Variant Interpreter::StreamWriteLine(Arguments& args)
{
    Write(Stream, (args.empty() ? std::u16string() : ToDisplayText(args[0])) + u"\n");
    return MakeEmpty();
}

template <Interpreter::Intrinsic Stream>
Variant Interpreter::StreamBlankLines(Arguments& args)
{
    LONG count = ToLong(args[0]);
    if (count < 0 || count > 100000)
        throw ScriptError::Engine(EngineError::InvalidCall);
    Write(Stream, std::u16string(static_cast<size_t>(count), u'\n'));
    return MakeEmpty();
}

} // namespace script
