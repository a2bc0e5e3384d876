/*
 * Wraps IDispatch late binding. CreateObject turns a braced class id or a programmatic identifier
 * into a CLSID and creates the object in process. Get and Put find a member's dispatch id with
 * GetId and then call Invoke. Invoke reverses the arguments into DISPPARAMS and clears the
 * ExceptionInfo before the call. ExceptionInfo owns the strings of an EXCEPINFO and frees them in
 * Clear.
 */
#include "platform/typeinfo/AutomationClient.h"

#include "platform/com/Activation.h"
#include "platform/com/Guid.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

void ExceptionInfo::Clear()
{
    SysFreeString(bstrSource);
    SysFreeString(bstrDescription);
    SysFreeString(bstrHelpFile);
    // Zeroing the whole structure also drops pfnDeferredFillIn, so the object can be passed to
    // another call.
    static_cast<EXCEPINFO&>(*this) = EXCEPINFO{};
}

void ExceptionInfo::Fill()
{
    if (pfnDeferredFillIn) {
        pfnDeferredFillIn(this);
        // Reset so that a second Fill does not run the fill-in again.
        pfnDeferredFillIn = nullptr;
    }
}

std::u16string_view ExceptionInfo::Source() const
{
    // The length comes from SysStringLen, so embedded zero characters are kept.
    return bstrSource ? std::u16string_view(bstrSource, SysStringLen(bstrSource)) : std::u16string_view();
}

std::u16string_view ExceptionInfo::Description() const
{
    return bstrDescription ? std::u16string_view(bstrDescription, SysStringLen(bstrDescription))
                           : std::u16string_view();
}

namespace automation {

namespace {
constexpr size_t kInlineArguments = 8;
}

HRESULT CreateObject(std::u16string_view name, ComPtr<IDispatch>& object)
{
    std::u16string text(name);
    CLSID clsid{};
    // A leading '{' selects CLSIDFromString; anything else is looked up as a programmatic
    // identifier. The copy supplies the terminating zero that c_str needs.
    HRESULT hr = !text.empty() && text[0] == u'{' ? CLSIDFromString(text.c_str(), &clsid)
                                                  : CLSIDFromProgID(text.c_str(), &clsid);
    if (SUCCEEDED(hr))
        hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IDispatch::iid, object.OutVoid());
    return hr;
}

HRESULT GetId(IDispatch* object, std::u16string_view name, DISPID& id)
{
    std::u16string text(name);
    LPOLESTR names[] = {text.data()};
    // Preset so a failed look-up leaves DISPID_UNKNOWN.
    id = DISPID_UNKNOWN;
    return object->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
}

HRESULT Invoke(IDispatch* object, DISPID id, WORD flags, std::span<const Variant> args, const VARIANT* putValue,
               Variant* result, ExceptionInfo* exception, UINT* argumentError)
{
    // DISPPARAMS holds the arguments last to first, the put value before them.
    // The copies are shallow: the callee owns none of its arguments. The usual
    // few live on the stack, so a call allocates nothing.
    const size_t count = args.size() + (putValue ? 1 : 0);
    std::array<VARIANTARG, kInlineArguments> inlineArguments;
    std::vector<VARIANTARG> heapArguments;
    VARIANTARG* reversed = inlineArguments.data();
    // More than 8 entries, the put value included, go to the vector.
    if (count > inlineArguments.size()) {
        heapArguments.resize(count);
        reversed = heapArguments.data();
    }
    VARIANTARG* next = reversed;
    if (putValue)
        *next++ = *putValue;
    // Arguments (a, b, c) with put value v become [v, c, b, a], so the one named argument sits at
    // rgvarg[0].
    std::copy(args.rbegin(), args.rend(), next);
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS params{reversed, putValue ? &putId : nullptr, static_cast<UINT>(count), putValue ? 1u : 0u};
    if (exception)
        exception->Clear();
    // The callee always gets somewhere to write the argument error.
    UINT unusedArgumentError = 0;
    HRESULT hr = object->Invoke(id, GUID_NULL, LOCALE_USER_DEFAULT, flags, &params, result ? result->Out() : nullptr,
                                exception, argumentError ? argumentError : &unusedArgumentError);
    // The deferred fill-in runs only for a member exception.
    if (hr == DISP_E_EXCEPTION && exception)
        exception->Fill();
    return hr;
}

HRESULT Get(IDispatch* object, std::u16string_view name, std::span<const Variant> args, Variant& result,
            ExceptionInfo* exception)
{
    DISPID id = DISPID_UNKNOWN;
    HRESULT hr = GetId(object, name, id);
    if (FAILED(hr))
        return hr;
    // Both flags let the same call read a property or call a method.
    return Invoke(object, id, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args, nullptr, &result, exception);
}

HRESULT Put(IDispatch* object, std::u16string_view name, std::span<const Variant> args, const VARIANT& value,
            ExceptionInfo* exception, WORD flags)
{
    DISPID id = DISPID_UNKNOWN;
    HRESULT hr = GetId(object, name, id);
    if (FAILED(hr))
        return hr;
    // A put asks for no result.
    return Invoke(object, id, flags, args, &value, nullptr, exception);
}

} // namespace automation
