/*
 * Builds an error record for the calling thread from a class id, an interface id and a text, then
 * returns the result code the caller passes on; ReportSystemError first looks up the system's text
 * for a code and then goes through ReportError.
 */
#include "common/ErrorReporting.h"

#include "platform/com/Activation.h"
#include "platform/values/CodePage.h"
#include "platform/com/ComPtr.h"
#include "platform/com/ErrorInfo.h"
#include "platform/values/Messages.h"

#include <cstdio>

HRESULT ReportError(REFCLSID clsid, const std::string& description, REFIID iid, HRESULT code)
{
    ComPtr<ICreateErrorInfo> create;
    // If the record cannot be created, the code is still returned, only without error information.
    if (SUCCEEDED(CreateErrorInfo(create.Out())) && create) {
        create->SetGUID(iid);
        LPOLESTR progId = nullptr;
        if (SUCCEEDED(ProgIDFromCLSID(clsid, &progId)) && progId) {
            create->SetSource(progId);
            CoTaskMemFree(progId);
        }
        std::u16string wide = AnsiToWide(description);
        create->SetDescription(wide.data());
        if (auto info = create.As<IErrorInfo>())
            SetErrorInfo(0, info.Get());
    }
    return code == 0 ? DISP_E_EXCEPTION : code;
}

HRESULT ReportSystemError(HRESULT code, REFCLSID clsid, REFIID iid)
{
    std::string description;
    if (auto text = SystemMessageText(code)) {
        description = *text;
    } else {
        char buffer[48];
        // The cast through uint32_t makes a failure code, whose high bit is set, print as a large
        // positive number rather than a negative one.
        std::snprintf(buffer, sizeof buffer, "Unknown error %lu", static_cast<unsigned long>(static_cast<uint32_t>(code)));
        description = buffer;
    }
    return ReportError(clsid, description, iid, code);
}
