// Statements: assignments, calls, declarations and the control flow.
#include "host/script/InterpreterInternals.h"


#include <limits>
#include <ostream>

namespace script {

// Counts one statement or loop round against maxSteps; steps_ only grows when a limit is set. On
// passing it, earlier output is flushed so the message follows it, and QuitRequest{1} ends the
// script instead of a ScriptError, so On Error Resume Next does not catch it.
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
    // Runs the statements in order and stops at the first whose flow is not Normal, handing that
    // flow to the enclosing loop or procedure.
    for (const Stmt& stmt : block) {
        Flow flow = Execute(stmt);
        if (flow != Flow::Normal)
            return flow;
    }
    return Flow::Normal;
}

Interpreter::Flow Interpreter::Execute(const Stmt& stmt)
{
    // The step is counted before the statement runs, so a statement past the limit never starts.
    CountStep();
    Flow flow = Flow::Normal;
    try {
        try {
            flow = ExecuteNode(stmt);
        } catch (const ScriptError&) {
            // ScriptError is caught first because it is itself a std::exception and would
            // otherwise be rewrapped as an internal error.
            throw;
        } catch (const std::bad_alloc&) {
            // Allocation failures inside the statement become Err 7, so scripts can trap them like
            // the limit checks.
            throw ScriptError::Engine(EngineError::OutOfMemory);
        } catch (const std::length_error&) {
            throw ScriptError::Engine(EngineError::OutOfMemory);
        } catch (const QuitRequest&) {
            throw;
        } catch (const std::exception& e) {
            // Any other standard exception becomes Err 51, with its message as the detail.
            throw ScriptError::Engine(EngineError::InternalError, Utf16(e.what()));
        }
    } catch (ScriptError& error) {
        // SetLine keeps the first line recorded, so an error from a nested statement keeps its own
        // line while it passes through the outer ones.
        error.SetLine(stmt.pos.line);
        // Under On Error Resume Next the error is stored in Err and execution goes on with the
        // next statement, with the flow left Normal.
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
    // Dispatches on the statement's node type; only the control statements and Exit produce a flow
    // other than Normal, and node types not listed here do nothing.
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
                // On Error changes the handling of the current scope only, and it clears Err.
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
            } else if constexpr (std::is_same_v<Node, WithStmt>) {
                return ExecuteWith(node);
            } else if constexpr (std::is_same_v<Node, EraseStmt>) {
                ExecuteErase(node);
            } else if constexpr (std::is_same_v<Node, ExitStmt>) {
                // Exit For and Exit Do become flows that the matching loop consumes; every other
                // kind ends the procedure.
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
    // Set requires an object on the right, otherwise Err 424 naming the expression.
    if (stmt.isSet) {
        value = Evaluate(*stmt.value);
        if (!IsObjectValue(value))
            throw ScriptError::Engine(EngineError::ObjectRequired, NameOf(*stmt.value));
    } else {
        value = EvaluateValue(*stmt.value);
    }

    const Expr& target = *stmt.target;
    // A plain name inside a class method may name a property of the instance; it goes through
    // WriteMember on self, and any other name goes to the variable.
    if (const auto* name = std::get_if<NameRef>(&target.node)) {
        // Inside a class, a property of the instance is assigned by its bare name.
        if (const ClassMember* member = name->kind == NameKind::Plain ? SelfProcedure(name->folded) : nullptr)
            WriteMember(*scope_->self.Get(), *member, {}, std::move(value), stmt.isSet);
        else
            AssignVariable(*name, std::move(value));
        return;
    }
    const Expr* reference = &target;
    const std::vector<ExprPtr>* indexes = nullptr;
    // For `name(i) = v` where the name can be a variable, the indexes are handed to AssignIndexed
    // as expressions.
    if (const auto* call = std::get_if<CallExpr>(&target.node)) {
        reference = call->callee.get();
        indexes = &call->args;
        if (const auto* name = std::get_if<NameRef>(&reference->node); name && MayNameVariable(name->kind)) {
            AssignIndexed(*name, *indexes, std::move(value), stmt.isSet);
            return;
        }
    }
    CallArguments indexExprs{indexes};
    if (const auto* member = std::get_if<MemberRef>(&reference->node)) {
        Target object = EvaluateTarget(*member->object);
        // Script class instances get the index expressions unevaluated; intrinsic and COM objects
        // get them evaluated first and receive the value through a put.
        if (object.instance) {
            const ClassMember& field = MemberOf(*object.instance, member->folded, NameOf(*reference));
            WriteMember(*object.instance, field, indexExprs, std::move(value), stmt.isSet);
            return;
        }
        Arguments args = indexes ? EvaluateArguments(*indexes) : Arguments{};
        if (object.intrinsic)
            IntrinsicPut(*object.intrinsic, member->name, args, value);
        else
            InvokePut(object.object.Get(), member->name, args, value, stmt.isSet);
        return;
    }
    // `x(1) = v` on an object writes its default member.
    if (indexes) {
        Variant held = Evaluate(*reference);
        if (ScriptObject* instance = ScriptObject::Of(held, *this)) {
            WriteDefault(*instance, indexExprs, std::move(value), stmt.isSet);
            return;
        }
        ComPtr<IDispatch> object = AsObject(held, NameOf(*reference));
        Arguments args = EvaluateArguments(*indexes);
        InvokePutDefault(object.Get(), args, value, stmt.isSet);
        return;
    }
    // Any other target shape is Err 501 naming the target.
    throw ScriptError::Engine(EngineError::IllegalAssignment, NameOf(target));
}

void Interpreter::ExecuteCall(const CallStmt& stmt)
{
    // A call statement discards any result. Script instance members receive the argument
    // expressions, while intrinsic and COM members get evaluated arguments.
    const Expr& target = *stmt.target;
    if (const auto* name = std::get_if<NameRef>(&target.node)) {
        CallNamed(*name, stmt.args);
        return;
    }
    if (const auto* member = std::get_if<MemberRef>(&target.node)) {
        Target object = EvaluateTarget(*member->object);
        if (object.instance) {
            ReadMember(*object.instance, MemberOf(*object.instance, member->folded, NameOf(target)), {&stmt.args});
            return;
        }
        Arguments args = EvaluateArguments(stmt.args);
        if (object.intrinsic)
            IntrinsicMember(*object.intrinsic, member->name, args);
        else
            EndIfStopped(InvokeGet(object.object.Get(), member->name, args));
        return;
    }
    // Anything else is evaluated and its default member called: a script instance through
    // ReadDefault; otherwise the arguments are evaluated before the value is turned into an
    // IDispatch.
    Variant held = Evaluate(target);
    if (ScriptObject* instance = ScriptObject::Of(held, *this)) {
        ReadDefault(*instance, {&stmt.args});
        return;
    }
    Arguments args = EvaluateArguments(stmt.args);
    ComPtr<IDispatch> object = AsObject(held, NameOf(target));
    InvokeDefault(object.Get(), args);
}

void Interpreter::ExecuteDim(const DimStmt& stmt)
{
    for (const Declarator& d : stmt.names) {
        Binding& binding = scope_->Add(d.name.folded);
        // Only array declarators build anything here. A binding that already holds an array is
        // left alone, so a Dim that runs a second time, for example inside a loop, does not reset
        // it.
        if (!d.isArray || ScriptArray::Of(*binding.value))
            continue; // a Dim run again keeps its array
        // Dim a() gives an empty dynamic array that ReDim can size; Dim a(3) gives a fixed array
        // that ReDim refuses with Err 10.
        if (d.bounds.empty()) {
            *binding.value = ScriptArray::Create({})->AsValue();
        } else {
            ComPtr<ScriptArray> array = ScriptArray::Create(EvaluateIndexes(d.bounds));
            array->SetFixed();
            *binding.value = array->AsValue();
        }
    }
}

void Interpreter::ExecuteReDim(const ReDimStmt& stmt)
{
    for (const Declarator& d : stmt.names) {
        // The bounds are evaluated before the name is looked up; an unknown name is declared in
        // the current scope.
        std::vector<LONG> bounds = EvaluateIndexes(d.bounds);
        Binding* binding = Find(d.name.folded);
        if (!binding)
            binding = &scope_->Add(d.name.folded);
        // Constants and names that can't be variables are Err 501; a fixed array is Err 10.
        if (binding->isConst || !MayNameVariable(d.name.kind))
            throw ScriptError::Engine(EngineError::IllegalAssignment, d.name.name);
        ScriptArray* current = ScriptArray::Of(*binding->value);
        if (current && current->IsFixed())
            throw ScriptError::Engine(EngineError::ArrayFixed, d.name.name);
        // Preserve keeps the contents only when an array with at least one dimension exists;
        // otherwise, including a first ReDim Preserve, a fresh array is built.
        if (stmt.preserve && current && current->Dimensions() > 0)
            *binding->value = current->Resized(bounds)->AsValue();
        else
            *binding->value = ScriptArray::Create(bounds)->AsValue();
    }
}

void Interpreter::ExecuteConst(const ConstStmt& stmt)
{
    for (const auto& [name, expr] : stmt.constants) {
        // The value is evaluated before the name's kind is checked, and each constant is bound
        // before the next is evaluated, so a later constant can use an earlier one.
        Variant value = Stored(EvaluateValue(*expr));
        if (!MayNameVariable(name.kind))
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
    // Branches are tried in order, and only the conditions up to the first true one are evaluated;
    // when none is true the Else block runs, which may be empty.
    for (const IfStmt::Branch& branch : stmt.branches)
        if (EvaluateCondition(*branch.condition))
            return ExecuteBlock(branch.body);
    return ExecuteBlock(stmt.otherwise);
}

Interpreter::Flow Interpreter::ExecuteSelect(const SelectStmt& stmt)
{
    // The subject is evaluated once. Each clause's values are evaluated only until one equals the
    // subject, and a comparison that is not a True Boolean, such as one involving Null, is no
    // match. With no match and no Case Else, nothing runs.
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
        // Integer, Long and Double are kept as they are; any other value is converted to Double.
        if (v.vt == VT_I2 || v.vt == VT_I4 || v.vt == VT_R8)
            return v;
        return MakeDouble(ToDouble(v));
    };
    Variant from = number(*stmt.from);
    Variant to = number(*stmt.to);
    Variant step = stmt.step ? number(*stmt.step) : MakeInteger(1);
    // The direction comes from the step's sign, once; a step of 0 counts as upward.
    bool down = ToDouble(step) < 0;
    // The counter gets the start value before the first test, so a loop that runs no round still
    // leaves it at the start.
    Binding& counter = FindOrCreate(stmt.counter);
    *counter.value = std::move(from);
    auto isInteger = [](const VARIANT& v) { return v.vt == VT_I2 || v.vt == VT_I4; };
    auto integer = [](const VARIANT& v) -> int64_t { return v.vt == VT_I2 ? v.iVal : v.lVal; };
    for (;;) {
        Variant& value = *counter.value;
        // Integer counters, the usual case, step without the general operators
        // (with the same result types: Integer, widening to Long, then Double).
        bool fast = isInteger(value) && isInteger(step) && isInteger(to);
        // Example: For i = 1 To 3 runs rounds 1, 2 and 3, then i becomes 4, 4 > 3 ends the loop
        // and i stays 4. Downward loops end when the counter drops below the end.
        if (fast) {
            if (down ? integer(value) < integer(to) : integer(value) > integer(to))
                return Flow::Normal;
        } else {
            // The general comparison covers Doubles and mixed types; a result that is not Boolean,
            // such as Null, ends the loop.
            Variant beyond = ApplyBinary(down ? BinaryOp::Less : BinaryOp::Greater, value, to);
            if (beyond.vt != VT_BOOL || beyond.boolVal)
                return Flow::Normal;
        }
        Flow flow = ExecuteBlock(stmt.body);
        // Exit For ends this loop only; any other flow, such as Exit Do or leaving the procedure,
        // passes out through it.
        if (flow == Flow::ExitFor)
            return Flow::Normal;
        if (flow != Flow::Normal)
            return flow;
        // Each completed round counts one step besides the body's own statements, so even an empty
        // body reaches the step limit.
        CountStep();
        Variant& next = *counter.value; // the body may have given the counter another type
        if (isInteger(next) && isInteger(step)) {
            int64_t sum = integer(next) + integer(step);
            // Example: Integer 32767 plus Integer 1 gives 32768, too big for an Integer, so the
            // counter becomes a Long; past the Long range it becomes a Double.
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
        // The Arguments intrinsic is walked as texts of the host's arguments, gathered before the
        // first round.
        for (const std::string& argument : info_.arguments)
            items.push_back(MakeString(Utf16(argument)));
    } else if (group.vt == VT_DISPATCH && group.pdispVal) {
        // A COM object must supply an enumerator, otherwise Err 451.
        ComPtr<IEnumVARIANT> enumerator = EnumeratorOf(group.pdispVal);
        if (!enumerator)
            throw ScriptError::Engine(EngineError::NotACollection, NameOf(*stmt.group));
        return ExecuteForEachOf(stmt, enumerator.Get());
    } else {
        throw ScriptError::Engine(EngineError::NotACollection, NameOf(*stmt.group));
    }
    size_t count = array ? array->Count() : items.size();
    // The array's count is checked again each round, so an array that shrinks during the loop ends
    // it early, while one that grows is walked only up to the first count.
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

// For Each over a collection: its enumerator's items one at a time, so that
// the body sees each as it comes (an endless enumerator runs into the step limit).
Interpreter::Flow Interpreter::ExecuteForEachOf(const ForEachStmt& stmt, IEnumVARIANT* enumerator)
{
    for (;;) {
        Variant item;
        ULONG fetched = 0;
        // A failing Next becomes an error with the system's text, and the Err number comes from
        // the result code.
        HRESULT hr = enumerator->Next(1, &item, &fetched);
        if (FAILED(hr))
            throw ScriptError::FromResult(hr);
        // Any success other than S_OK, or a fetch of anything but one item, ends the loop
        // normally.
        if (hr != S_OK || fetched != 1)
            return Flow::Normal;
        Binding& element = FindOrCreate(stmt.element);
        *element.value = Stored(Normalize(std::move(item)));
        Flow flow = ExecuteBlock(stmt.body);
        if (flow == Flow::ExitFor)
            return Flow::Normal;
        if (flow != Flow::Normal)
            return flow;
        CountStep();
    }
}

Interpreter::Flow Interpreter::ExecuteDo(const DoStmt& stmt)
{
    // proceed is the While test as written, inverted for Until: `Do Until x` goes on while x is
    // false.
    auto proceed = [&] { return EvaluateCondition(*stmt.condition) != stmt.until; };
    for (;;) {
        // Loops tested before may run no round; loops tested after run the body at least once.
        if (stmt.test == DoStmt::Test::Before && !proceed())
            return Flow::Normal;
        Flow flow = ExecuteBlock(stmt.body);
        // Exit Do ends a Do loop, but it passes outward unchanged from a While...Wend, to be
        // consumed by an enclosing Do.
        if (flow == Flow::ExitDo && !stmt.isWend)
            return Flow::Normal;
        if (flow != Flow::Normal)
            return flow;
        if (stmt.test == DoStmt::Test::After && !proceed())
            return Flow::Normal;
        CountStep();
    }
}

// The object is evaluated once; `.Member` inside reads it, nested blocks
// hide it, and it is let go when the block ends however it ends.
Interpreter::Flow Interpreter::ExecuteWith(const WithStmt& stmt)
{
    Variant object;
    if (auto intrinsic = AsIntrinsic(*stmt.object))
        object = IntrinsicObject::Make(*intrinsic); // `With Err`: the object, not its default value
    else
        object = Evaluate(*stmt.object);
    if (!IsObjectValue(object))
        throw ScriptError::Engine(EngineError::ObjectRequired, NameOf(*stmt.object));
    // Enter pushes the object for `.Member` lookups, and its destructor pops it, so an error or
    // early flow out of the body still brings back the outer With object.
    struct Enter {
        Enter(std::vector<Variant>& stack, Variant object) : stack(stack) { stack.push_back(std::move(object)); }
        ~Enter() { stack.pop_back(); }
        std::vector<Variant>& stack;
    } enter(withObjects_, std::move(object));
    return ExecuteBlock(stmt.body);
}

void Interpreter::ExecuteErase(const EraseStmt& stmt)
{
    for (const NameRef& name : stmt.names) {
        // Each name must hold an array, otherwise Err 13; a constant is Err 501.
        Binding* binding = Find(name.folded);
        ScriptArray* array = binding ? ScriptArray::Of(*binding->value) : nullptr;
        if (!array)
            throw ScriptError::Engine(EngineError::TypeMismatch, name.name);
        if (binding->isConst)
            throw ScriptError::Engine(EngineError::IllegalAssignment, name.name);
        // A fixed array is replaced by a new fixed array with the same upper bounds, keeping its
        // shape; a dynamic array becomes an empty one with no dimensions.
        if (array->IsFixed()) {
            std::vector<LONG> bounds;
            for (size_t d = 0; d < array->Dimensions(); ++d)
                bounds.push_back(array->UpperBound(d));
            ComPtr<ScriptArray> cleared = ScriptArray::Create(bounds);
            cleared->SetFixed();
            *binding->value = cleared->AsValue();
        } else {
            *binding->value = ScriptArray::Create({})->AsValue();
        }
    }
}

} // namespace script
