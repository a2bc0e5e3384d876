// The late-binding client of hosts, tests and benchmarks: objects created by
// programmatic identifier, members found by name and invoked with their
// arguments in reading order (left to right), the exception information of a
// failing member owned by an ExceptionInfo.
#pragma once

#include "platform/com/ComPtr.h"
#include "platform/values/Variant.h"

#include <span>
#include <string_view>

// An EXCEPINFO that frees its strings; deferred fill-in is done on request.
class ExceptionInfo : public EXCEPINFO {
public:
    ExceptionInfo() : EXCEPINFO{} {}
    ~ExceptionInfo() { Clear(); }
    ExceptionInfo(const ExceptionInfo&) = delete;
    ExceptionInfo& operator=(const ExceptionInfo&) = delete;

    void Clear();
    // Runs the member's deferred fill-in, when it left one.
    void Fill();
    std::u16string_view Source() const;
    std::u16string_view Description() const;
};

namespace automation {

// Creates an object in process and asks it for IDispatch. `name` is a
// programmatic identifier ("TsScannerLib.TsScannerData.1") or a braced class id.
HRESULT CreateObject(std::u16string_view name, ComPtr<IDispatch>& object);

// The dispatch id of a member (names ignore case).
HRESULT GetId(IDispatch* object, std::u16string_view name, DISPID& id);

// One Invoke: `args` left to right; `putValue`, when given, is the new value
// of a property put (passed as the named DISPID_PROPERTYPUT argument).
// `exception` receives a failing member's report (DISP_E_EXCEPTION).
HRESULT Invoke(IDispatch* object, DISPID id, WORD flags, std::span<const Variant> args, const VARIANT* putValue,
               Variant* result, ExceptionInfo* exception, UINT* argumentError = nullptr);

// By name: a property read or method call (DISPATCH_METHOD | DISPATCH_PROPERTYGET),
// and a property write (DISPATCH_PROPERTYPUT unless `flags` says PUTREF).
HRESULT Get(IDispatch* object, std::u16string_view name, std::span<const Variant> args, Variant& result,
            ExceptionInfo* exception = nullptr);
HRESULT Put(IDispatch* object, std::u16string_view name, std::span<const Variant> args, const VARIANT& value,
            ExceptionInfo* exception = nullptr, WORD flags = DISPATCH_PROPERTYPUT);

} // namespace automation
