// The entry point for events: a procedure of the script called from outside
// while a statement waits in a call into an object.
#include "host/script/InterpreterInternals.h"
#include "host/script/PlatformArrays.h"

#include "platform/values/VariantReference.h"

#include <new>
#include <ostream>

namespace script {

namespace {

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

} // namespace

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
    bool done = RunEntered([&] {
        std::vector<VARIANT*> references(count);
        for (size_t i = 0; i < count; ++i)
            references[i] = &args[i];
        Variant value = CallWithReferences(*procedure, nullptr, references.data(), count, nullptr);
        if (result) {
            Variant sent = ForObject(std::move(value));
            VariantCopy(result, &sent);
        }
    });
    return done ? S_OK : E_ABORT;
}

bool Interpreter::RunEntered(const std::function<void()>& run)
{
    try {
        run();
        return true;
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
    return false;
}

Variant Interpreter::CallWithReferences(const Procedure& procedure, ScriptObject* self, VARIANT** args, size_t count,
                                        const VARIANT* assigned)
{
    Scope scope;
    scope.self = ComPtr<ScriptObject>(self);
    auto bind = [&](const Parameter& parameter, const VARIANT& arg) {
        Binding& binding = scope.Add(parameter.name.folded);
        if (FAILED(VariantCopyInd(binding.value, &arg)))
            throw ScriptError::Engine(EngineError::TypeMismatch, parameter.name.name);
        *binding.value = Stored(Normalize(std::move(*binding.value)));
    };
    for (size_t i = 0; i < count; ++i)
        bind(procedure.parameters[i], *args[i]);
    if (assigned)
        bind(procedure.parameters.back(), *assigned);
    Variant value = RunProcedure(procedure, scope);
    for (size_t i = 0; i < count; ++i) {
        if (procedure.parameters[i].byVal)
            continue;
        Variant converted;
        const VARIANT& local = ForObject(*scope.names.at(procedure.parameters[i].name.folded).value, converted);
        VARIANT& arg = *args[i];
        if (arg.vt & VT_BYREF) {
            // Written through the reference in the type it refers to; a
            // value that does not fit is the handler's error, reported as
            // one, not dropped.
            HRESULT hr = WriteThroughReference(arg, local);
            if (FAILED(hr)) {
                ScriptError error = ByReferenceFailure(hr, procedure.parameters[i].name.name);
                error.SetLine(procedure.pos.line);
                throw error;
            }
        } else if (!self) {
            // An event's arguments are the host's own, read back after the
            // call; a component's are its caller's, and stay as they were.
            VariantCopy(&arg, &local);
        }
    }
    return value;
}

} // namespace script
