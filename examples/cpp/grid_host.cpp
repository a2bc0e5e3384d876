// A small C++ host of the installed components. It creates the mark grid
// component by its programmatic identifier through the platform (registry,
// dlopen), calls it through its interface ITsScannerData and late-bound
// through IDispatch, and reports each failure with its text.
//
//   grid_host [SCANNER-DATA [COLUMNS]]
//
// Exit status 0 when every call behaved as the component promises.
#include "platform/com/Activation.h"
#include "platform/com/ComPtr.h"
#include "platform/com/ErrorInfo.h"
#include "platform/typeinfo/AutomationClient.h"
#include "platform/values/Bstr.h"
#include "platform/values/CodePage.h"
#include "platform/values/Messages.h"
#include "platform/values/Variant.h"
#include "typelib/TsScannerLib.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string Utf8(const BStr& text) { return WideToUtf8(text.View()); }

// A failed call through an interface: the result, and the error information
// the object left for this thread (source and description), or the system's
// text for the result when it left none.
void ReportInterfaceError(const char* what, HRESULT hr)
{
    std::string source = "system";
    std::string description = SystemErrorDescription(hr);
    ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, info.Out()) == S_OK && info) {
        BStr s, d;
        if (SUCCEEDED(info->GetSource(s.Out())) && s.Length())
            source = Utf8(s);
        if (SUCCEEDED(info->GetDescription(d.Out())) && d.Length())
            description = Utf8(d);
    }
    std::printf("%s failed: error 0x%08X (%s): %s\n", what, static_cast<uint32_t>(hr), source.c_str(),
                description.c_str());
}

// A failed late-bound call: a member's own report (DISP_E_EXCEPTION) or the
// system's text for the result.
void ReportDispatchError(const char* what, HRESULT hr, ExceptionInfo& exception)
{
    if (hr == DISP_E_EXCEPTION) {
        exception.Fill();
        std::printf("%s failed: error 0x%08X (%s): %s\n", what, static_cast<uint32_t>(exception.scode),
                    WideToUtf8(exception.Source()).c_str(), WideToUtf8(exception.Description()).c_str());
        return;
    }
    std::printf("%s failed: error 0x%08X: %s\n", what, static_cast<uint32_t>(hr),
                SystemErrorDescription(hr).c_str());
}

// The marks of one sheet line as # and . through the interface.
bool PrintLine(ITsScannerData* grid, LONG line, LONG columns)
{
    std::string row;
    for (LONG column = 1; column <= columns; ++column) {
        VARIANT_BOOL marked = VARIANT_FALSE;
        HRESULT hr = grid->get_Value(line, column, &marked);
        if (FAILED(hr)) {
            ReportInterfaceError("ITsScannerData::get_Value", hr);
            return false;
        }
        row += marked ? '#' : '.';
    }
    std::printf("  %s\n", row.c_str());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string data = argc > 1 ? argv[1] : "A`@p@Ox@F@A@";
    const LONG columns = argc > 2 ? std::atoi(argv[2]) : 12;
    bool ok = true;
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    {
        // Early bound: the class id from the registry, then the interface.
        CLSID clsid;
        HRESULT hr = CLSIDFromProgID(u"TsScannerLib.TsScannerData", &clsid);
        ComPtr<ITsScannerData> grid;
        if (SUCCEEDED(hr))
            hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_ITsScannerData, grid.OutVoid());
        if (FAILED(hr)) {
            ReportInterfaceError("creating TsScannerLib.TsScannerData", hr);
            return 1;
        }
        hr = grid->InitFromScannerData(BStr(Utf8ToWide(data)).Get(), columns);
        if (FAILED(hr)) {
            ReportInterfaceError("ITsScannerData::InitFromScannerData", hr);
            return 1;
        }
        LONG lines = 0;
        grid->get_LineCount(&lines);
        std::printf("interface: a sheet of %d lines and %d columns\n", lines, columns);
        for (LONG line = 1; line <= lines && ok; ++line)
            ok = PrintLine(grid.Get(), line, columns);

        // A line that the sheet does not have: the component says why.
        VARIANT_BOOL marked;
        hr = grid->get_Value(lines + 1, 1, &marked);
        if (SUCCEEDED(hr)) {
            std::printf("interface: line %d was accepted\n", lines + 1);
            ok = false;
        } else {
            ReportInterfaceError("interface: ITsScannerData::get_Value", hr);
        }

        // Late bound: members by name, as a script calls them.
        ComPtr<IDispatch> object;
        hr = automation::CreateObject(u"TsScannerLib.TsScannerData", object);
        ExceptionInfo exception;
        if (SUCCEEDED(hr)) {
            Variant init[] = {Variant::FromString(Utf8ToWide(data)), Variant::FromLong(columns)};
            Variant ignored;
            hr = automation::Get(object.Get(), u"InitFromScannerData", init, ignored, &exception);
        }
        if (FAILED(hr)) {
            ReportDispatchError("late bound: InitFromScannerData", hr, exception);
            return 1;
        }
        Variant count;
        hr = automation::Get(object.Get(), u"LineCount", {}, count, &exception);
        if (FAILED(hr) || count.vt != VT_I4 || count.lVal != lines) {
            std::printf("late bound: LineCount differs from the interface's\n");
            ok = false;
        } else {
            std::printf("late bound: LineCount = %d\n", count.lVal);
        }
        Variant outside[] = {Variant::FromLong(0), Variant::FromLong(1)};
        Variant value;
        hr = automation::Get(object.Get(), u"Value", outside, value, &exception);
        if (SUCCEEDED(hr)) {
            std::printf("late bound: line 0 was accepted\n");
            ok = false;
        } else {
            ReportDispatchError("late bound: Value(0, 1)", hr, exception);
        }
        hr = automation::Get(object.Get(), u"Colour", {}, value, &exception);
        if (SUCCEEDED(hr))
            ok = false;
        else
            ReportDispatchError("late bound: Colour", hr, exception);

        // A class nobody registered.
        ComPtr<IDispatch> missing;
        hr = automation::CreateObject(u"TsScannerLib.NoSuchClass", missing);
        if (SUCCEEDED(hr))
            ok = false;
        else
            ReportDispatchError("creating TsScannerLib.NoSuchClass", hr, exception);
    }
    CoUninitialize();
    return ok ? 0 : 1;
}
