// The frame of every member of the scripting objects: a failure becomes the
// control-facility result of its error number (0x800A0000 | number) and
// error information with the platform's text, as script hosts show them.
#pragma once

#include "platform/com/ComPtr.h"
#include "platform/com/GuardedCall.h"
#include "platform/com/Interfaces.h"

#include <string>
#include <utility>

namespace scripting {

// The error numbers the objects report.
enum class ErrorNumber : LONG {
    InvalidCall = 5,
    OutOfMemory = 7,
    TypeMismatch = 13,
    FileNotFound = 53,
    BadFileMode = 54,
    DeviceError = 57,
    FileAlreadyExists = 58,
    DiskFull = 61,
    InputPastEnd = 62,
    PermissionDenied = 70,
    PathNotFound = 76,
    KeyAlreadyExists = 457,
    ElementNotFound = 32811,
};

// A failure inside a member: its number; the text is the platform's for it.
class ScriptingError {
public:
    explicit ScriptingError(ErrorNumber number) : number_(number) {}
    ErrorNumber Number() const { return number_; }

private:
    ErrorNumber number_;
};

// The result code for an error number and the platform's text for it.
HRESULT ResultOf(ErrorNumber number);
const char16_t* TextOf(ErrorNumber number);

// Installs error information (`source` the class's ProgID) and returns the code.
HRESULT ReportScriptingError(HRESULT code, REFIID iid, const char* source, std::u16string_view text) noexcept;

struct ScriptingFailure {
    REFIID iid;
    const char* source;
    HRESULT operator()() const noexcept;
};

// Runs a member's body (returning nothing or its HRESULT) in the frame.
template <typename Body>
HRESULT ScriptingCall(REFIID iid, const char* source, Body&& body) noexcept
{
    return GuardedCall(ScriptingFailure{iid, source}, std::forward<Body>(body));
}

// Checks an out parameter and empties it, as every member does first.
template <typename T>
void ClearOut(T* out)
{
    if (!out)
        throw ScriptingError(ErrorNumber::InvalidCall);
    *out = T{};
}

// A BSTR copy of the text for an out parameter.
BSTR AllocatedText(std::u16string_view text);

// Whether an optional argument was left out (or given as Empty).
bool IsMissing(const VARIANT& argument);

} // namespace scripting

namespace scripting {

// A new object of one of the module's classes, for a member to hand out.
template <typename T>
ComPtr<T> NewObject()
{
    void* created = nullptr;
    HRESULT hr = T::CreateInstance(nullptr, T::PrimaryInterface::iid, &created);
    if (FAILED(hr) || !created)
        throw ScriptingError(ErrorNumber::OutOfMemory);
    return ComPtr<T>::Attach(static_cast<T*>(static_cast<typename T::PrimaryInterface*>(created)));
}

} // namespace scripting
