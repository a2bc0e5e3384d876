// Setting up the interpreter and running a whole program.
#include "host/script/InterpreterInternals.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <ostream>
#include <thread>

namespace script {

namespace {

// Stack kept free below the deepest procedure call, for the statements and
// expressions it runs (whose nesting the parser bounds) and for the library
// calls below them: 2 MB, or a quarter of a smaller stack.
constexpr uintptr_t kStackReserve = 2 * 1024 * 1024;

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

Interpreter::Interpreter(std::ostream& out, std::ostream& err, ScriptInfo info, ScriptLimits limits)
    : out_(out), err_(err), info_(std::move(info)), limits_(limits)
{
    sleep_ = [this](LONG ms) {
        out_.flush();
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    };
    createObject_ = [](std::u16string_view progId) { return CreateObjectByName(progId); };
}

Interpreter::~Interpreter() { ReleaseInstances(); }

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

Binding& Interpreter::Scope::Add(const std::u16string& folded)
{
    auto [it, added] = names.try_emplace(folded, Binding{nullptr});
    if (added)
        it->second.value = &storage.emplace_back();
    return it->second;
}

void Interpreter::Scope::Release()
{
    // By index: a Class_Terminate run here may add a variable.
    for (size_t i = 0; i < storage.size(); ++i)
        storage[i].Clear();
}

int Interpreter::Run(const Program& program)
{
    program_ = &program;
    optionExplicit_ = program.optionExplicit;
    for (const auto& procedure : program.procedures)
        procedures_.emplace(procedure->name.folded, procedure.get());
    for (const std::u16string& name : program.declared)
        globals_.Add(name);
    DeclareClasses(program);
    stackFloor_ = StackFloor();
    running_ = true;
    stopStatus_ = -1;
    ActiveLimits limits(limits_, [this] {
        size_t held = 0;
        for (const Variant& value : globals_.storage)
            held += ValueBytes(value);
        for (const Scope* scope : callScopes_)
            for (const Variant& value : scope->storage)
                held += ValueBytes(value);
        return held + InstanceBytes();
    });
    int status = 0;
    try {
        ExecuteBlock(program.statements);
    } catch (const ScriptError& error) {
        out_.flush();
        err_ << FormatErrorLine(error) << '\n';
        err_.flush();
        status = stopStatus_ = 1;
    } catch (const QuitRequest& quit) {
        status = stopStatus_ = quit.code;
    }
    // A script stopped by an error or by WScript.Quit runs no more of its
    // code (stopStatus_ is set), Class_Terminate included.
    // Releases every object before the caller unloads modules: the script's
    // variables in the order they were made (Class_Terminate runs for what
    // they held last), then whatever only a cycle still holds.
    globals_.Release();
    if (stopStatus_ >= 0)
        status = stopStatus_; // a Class_Terminate failed or quit
    running_ = false;
    out_.flush();
    globals_.names.clear();
    globals_.storage.clear();
    ReleaseInstances();
    return status;
}

} // namespace script
