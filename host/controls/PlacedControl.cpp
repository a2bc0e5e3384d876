/*
 * Creates controls for the host, parses the --control argument and builds the host's error lines.
 * Place keeps a fixed order: it resolves the programmatic identifier to a class id, creates the
 * object in-process as IDispatch, puts it on a ClientSite, and then either loads it from a
 * TextPropertyBag file through IPersistPropertyBag or calls InitNew with an empty bag. Any failure
 * returns nullopt with a line from DescribeFailure in `error`. The destructor takes the object off
 * its site.
 */
#include "host/controls/PlacedControl.h"

#include "platform/com/Activation.h"
#include "platform/com/ErrorInfo.h"
#include "platform/values/CodePage.h"
#include "platform/values/Messages.h"

#include <cctype>
#include <cstdio>
#include <iostream>
#include <sys/stat.h>

namespace host {

namespace {

// The first character must be a letter; the rest may be letters, digits or underscores. "a_1"
// passes, while "_a" and "" fail.
bool IsIdentifier(const std::string& name)
{
    if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0]))))
        return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            return false;
    return true;
}

std::string Hex(HRESULT code)
{
    char text[16];
    // The cast gives %08X the unsigned value, because failure codes are negative as HRESULT.
    std::snprintf(text, sizeof text, "0x%08X", static_cast<uint32_t>(code));
    return text;
}

} // namespace

// Splits at the first '=' and then at the first ':' after it. "c=P:C:\bag" gives name c, progId P
// and bagFile "C:\bag". "c=P" has no bag file. "c=P:" and "=P" are rejected.
std::optional<ControlSpec> ParseControlSpec(const std::string& text)
{
    size_t equals = text.find('=');
    if (equals == std::string::npos)
        return std::nullopt;
    ControlSpec spec;
    spec.name = text.substr(0, equals);
    std::string rest = text.substr(equals + 1);
    size_t colon = rest.find(':');
    spec.progId = rest.substr(0, colon);
    if (colon != std::string::npos)
        spec.bagFile = rest.substr(colon + 1);
    if (!IsIdentifier(spec.name) || spec.progId.empty() || (colon != std::string::npos && spec.bagFile.empty()))
        return std::nullopt;
    return spec;
}

ComPtr<IDialogService> TerminalDialogService()
{
    // The flush makes a message appear before later output even when standard output is piped.
    return CreateDialogService([](std::u16string_view caption, std::u16string_view text) {
        std::cout << "[" << WideToUtf8(caption) << "]\n" << WideToUtf8(text) << "\n" << std::flush;
    });
}

std::string DescribeFailure(HRESULT code, const std::string& context)
{
    std::string text;
    ComPtr<IErrorInfo> info;
    // Prefers the thread's error information. It falls back to the system's text for `code`, with
    // trailing CR/LF removed, or to "Unknown error". The result reads like "error 0xHHHHHHHH
    // (tshost): cannot create P: text".
    if (GetErrorInfo(0, info.Out()) == S_OK && info) {
        BStr description;
        info->GetDescription(description.Out());
        text = WideToUtf8(description.View());
    }
    if (text.empty()) {
        text = SystemMessageText(code).value_or("Unknown error");
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
    }
    return "error " + Hex(code) + " (tshost): " + (context.empty() ? "" : context + ": ") + text;
}

std::optional<PlacedControl> PlacedControl::Place(const std::string& progId, const std::string& bagFile,
                                                  const std::u16string& displayName, bool userMode,
                                                  bool missingBagIsNew, std::string& error)
{
    PlacedControl placed;
    std::u16string wideProgId = AnsiToWide(progId);
    CLSID clsid{};
    HRESULT hr = CLSIDFromProgID(wideProgId.c_str(), &clsid);
    // CoCreateInstance runs only when the identifier resolved, and either failure is reported as
    // "cannot create".
    if (SUCCEEDED(hr))
        hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IDispatch::iid, placed.object_.OutVoid());
    if (FAILED(hr)) {
        error = DescribeFailure(hr, "cannot create " + progId);
        return std::nullopt;
    }
    // The site comes before any load or InitNew. `userMode` picks run or design mode, and a
    // failure to site the object means it is not a control.
    placed.site_ = ClientSite::Create(userMode, displayName, TerminalDialogService().Get());
    hr = placed.site_->Place(placed.object_.Get());
    if (FAILED(hr)) {
        error = DescribeFailure(hr, progId + " is not a control");
        return std::nullopt;
    }
    ComPtr<IPersistPropertyBag> persist = placed.object_.As<IPersistPropertyBag>();
    if (!persist) {
        error = DescribeFailure(E_NOINTERFACE, progId + " keeps no properties");
        return std::nullopt;
    }
    struct stat info{};
    // The stat result matters only when `missingBagIsNew` is true. In that case a missing file
    // falls through to InitNew with a new bag. Otherwise ReadFile reports the missing file.
    if (!bagFile.empty() && (!missingBagIsNew || stat(bagFile.c_str(), &info) == 0)) {
        std::string why;
        placed.bag_ = TextPropertyBag::ReadFile(bagFile, &why);
        if (!placed.bag_) {
            // A read failure has no HRESULT of its own, so it is reported as an invalid argument
            // with the reader's reason.
            error = "error " + Hex(E_INVALIDARG) + " (tshost): " + why;
            return std::nullopt;
        }
        hr = persist->Load(placed.bag_.Get(), nullptr);
        if (FAILED(hr)) {
            error = DescribeFailure(hr, bagFile);
            return std::nullopt;
        }
    } else {
        placed.bag_ = TextPropertyBag::Create();
        hr = persist->InitNew();
        if (FAILED(hr)) {
            error = DescribeFailure(hr, progId);
            return std::nullopt;
        }
    }
    return placed;
}

PlacedControl::~PlacedControl()
{
    // A moved-from instance holds no object, so only the live one removes the control from its
    // site.
    if (object_)
        ClientSite::Remove(object_.Get());
}

} // namespace host
