/*
 * Turns failures of the scripting objects into COM results that carry an error record.
 * ScriptingFailure rethrows the exception being handled and picks an error number.
 * ReportScriptingError then attaches the number's text, the interface and the source before
 * returning the code. AllocatedText and IsMissing are small helpers for member bodies.
 */
#include "scripting/ScriptingCall.h"

#include "platform/com/ComPtr.h"
#include "platform/com/ErrorInfo.h"
#include "platform/values/Bstr.h"
#include "platform/values/CodePage.h"
#include "platform/values/Variant.h"

#include <new>

namespace scripting {

HRESULT ResultOf(ErrorNumber number)
{
    // The number goes into the low bits under 0x800A0000, so number 5 gives 0x800A0005.
    return MakeHResult(0x800A0000u | static_cast<uint32_t>(number));
}

const char16_t* TextOf(ErrorNumber number)
{
    switch (number) {
    case ErrorNumber::InvalidCall: return u"Invalid procedure call or argument";
    case ErrorNumber::OutOfMemory: return u"Out of memory";
    case ErrorNumber::TypeMismatch: return u"Type mismatch";
    case ErrorNumber::FileNotFound: return u"File not found";
    case ErrorNumber::BadFileMode: return u"Bad file mode";
    case ErrorNumber::FileAlreadyExists: return u"File already exists";
    case ErrorNumber::DiskFull: return u"Disk full";
    case ErrorNumber::DeviceError: return u"Device I/O error";
    case ErrorNumber::InputPastEnd: return u"Input past end of file";
    case ErrorNumber::PermissionDenied: return u"Permission denied";
    case ErrorNumber::PathNotFound: return u"Path not found";
    case ErrorNumber::KeyAlreadyExists: return u"This key is already associated with an element of this collection";
    case ErrorNumber::ElementNotFound: return u"Element not found";
    }
    // Numbers outside the switch get this generic text.
    return u"Unexpected error";
}

HRESULT ReportScriptingError(HRESULT code, REFIID iid, const char* source, std::u16string_view text) noexcept
{
    try {
        ComPtr<ICreateErrorInfo> create;
        if (FAILED(CreateErrorInfo(create.Out())) || !create)
            return code;
        create->SetGUID(iid);
        std::u16string from = Utf8ToWide(source);
        create->SetSource(from.data());
        // The source and description are copied into strings because the setters take non-const
        // pointers.
        std::u16string description(text);
        create->SetDescription(description.data());
        if (ComPtr<IErrorInfo> info = create.As<IErrorInfo>())
            SetErrorInfo(0, info.Get());
    } catch (...) {
        // Without memory for the record the code alone must do.
    }
    // The given code is returned whether or not the record was set, so reporting never changes the
    // result.
    return code;
}

HRESULT ScriptingFailure::operator()() const noexcept
{
    ErrorNumber number = ErrorNumber::InvalidCall;
    try {
        // Must run inside a catch handler, because the bare throw rethrows the exception being
        // handled.
        throw;
    } catch (const ScriptingError& e) {
        number = e.Number();
    } catch (const std::bad_alloc&) {
        number = ErrorNumber::OutOfMemory;
    } catch (...) {
        // An exception of any other kind becomes E_FAIL rather than a scripting error number.
        return ReportScriptingError(E_FAIL, iid, source, u"Unexpected failure in the scripting objects");
    }
    return ReportScriptingError(ResultOf(number), iid, source, TextOf(number));
}

BSTR AllocatedText(std::u16string_view text)
{
    // The length comes from the view, so embedded null characters are copied too.
    BSTR copy = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (!copy)
        throw ScriptingError(ErrorNumber::OutOfMemory);
    return copy;
}

bool IsMissing(const VARIANT& argument)
{
    // An omitted optional argument arrives either as Empty or as VT_ERROR carrying
    // DISP_E_PARAMNOTFOUND; both count as missing.
    return argument.vt == VT_EMPTY || (argument.vt == VT_ERROR && argument.scode == DISP_E_PARAMNOTFOUND);
}

} // namespace scripting
