/*
 * Turns failures into result codes and back. ComException::Report hands its code to the
 * error-reporting functions. PlatformError holds a failed call's code, and also the thread's error
 * record when the object offers one, and can read that record's description back as narrow text.
 */
#include "common/Exceptions.h"

#include "common/ErrorReporting.h"
#include "platform/values/Bstr.h"
#include "platform/values/CodePage.h"
#include "platform/com/ErrorInfo.h"
#include "platform/values/Messages.h"

#include <cstdio>

HRESULT ComException::Report(REFCLSID clsid, REFIID iid) const
{
    // A success code, or a cleared report flag, returns the code with no error record installed.
    if (SUCCEEDED(code_) || !report_)
        return code_;
    // The exact message "Unknown error" selects the system's text for the code in place of the
    // message itself.
    if (message_ == "Unknown error")
        return ReportSystemError(code_, clsid, iid);
    return ReportError(clsid, message_, iid, code_);
}

bool PlatformError::Description(std::string& text) const
{
    if (!info_)
        return false;
    BStr description;
    if (FAILED(info_->GetDescription(description.Out())))
        return false;
    text = WideToAnsi(description.View());
    return true;
}

std::string PlatformError::SystemMessage() const { return SystemErrorDescription(code_); }

void PlatformError::ThrowIfFailed(HRESULT hr)
{
    if (FAILED(hr))
        throw PlatformError(hr);
}

void PlatformError::ThrowIfFailed(HRESULT hr, IUnknown* object, REFIID iid)
{
    if (SUCCEEDED(hr))
        return;
    ComPtr<IErrorInfo> info;
    if (object) {
        ComPtr<ISupportErrorInfo> support;
        // The thread's record is taken only when the object says it supports error information on
        // this interface; otherwise the record may belong to some other call.
        if (SUCCEEDED(object->QueryInterface(ISupportErrorInfo::iid, support.OutVoid())) && support &&
            support->InterfaceSupportsErrorInfo(iid) == S_OK) {
            // GetErrorInfo can report that there is no record, and Reset then drops whatever the
            // out pointer holds.
            if (GetErrorInfo(0, info.Out()) != S_OK)
                info.Reset();
        }
    }
    throw PlatformError(hr, std::move(info));
}
