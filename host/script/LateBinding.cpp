/*
 * Turns script member reads, writes and default-member calls into IDispatch calls. LookUp maps a
 * name to its DISPID, and Call converts each argument with ForObject and invokes. Read and Write
 * then turn the HRESULT into a value or a ScriptError. Every value read back passes through
 * Normalize, so the interpreter only sees plain values, IDispatch objects and script arrays. A
 * DISP_E_EXCEPTION becomes the member's own report, and any other failure becomes an error from
 * the HRESULT.
 */
#include "host/script/LateBinding.h"

#include "host/script/PlatformArrays.h"
#include "host/script/ScriptError.h"
#include "platform/typeinfo/AutomationClient.h"

#include <string>

namespace script {

namespace {

// Both flags are sent so that one name works whether the object implements it as a property or as
// a method, and the script need not say which.
constexpr WORD kReadFlags = DISPATCH_METHOD | DISPATCH_PROPERTYGET;

DISPID LookUp(IDispatch* object, std::u16string_view name)
{
    DISPID id = DISPID_UNKNOWN;
    HRESULT hr = automation::GetId(object, name, id);
    if (FAILED(hr))
        throw ScriptError::FromResult(hr);
    return id;
}

// A failing member's own report becomes the script's error. Script arrays
// go to the object as its kind of array, by value.
HRESULT Call(IDispatch* object, DISPID id, WORD flags, Arguments& args, const Variant* value, Variant* result)
{
    // The arguments are converted in place, so after the call the caller's vector holds the
    // converted values.
    for (Variant& arg : args)
        arg = ForObject(std::move(arg));
    Variant converted;
    // `converted` lives until Invoke returns, so the pointer taken from ForObject stays valid for
    // the whole call.
    const VARIANT* sent = value ? &ForObject(*value, converted) : nullptr;
    ExceptionInfo exception;
    HRESULT hr = automation::Invoke(object, id, flags, args, sent, result, &exception);
    if (hr == DISP_E_EXCEPTION)
        throw ScriptError::FromException(exception);
    return hr;
}

Variant Read(IDispatch* object, DISPID id, Arguments& args)
{
    Variant result;
    HRESULT hr = Call(object, id, kReadFlags, args, nullptr, &result);
    if (FAILED(hr))
        throw ScriptError::FromResult(hr);
    return Normalize(std::move(result));
}

void Write(IDispatch* object, DISPID id, Arguments& args, const Variant& value, bool byReference)
{
    // Starting from DISP_E_MEMBERNOTFOUND sends a plain assignment straight to PROPERTYPUT. For
    // `Set`, PROPERTYPUTREF is tried first, and PROPERTYPUT only when the object reports it has no
    // PUTREF for this member. Any other failure of PUTREF is final.
    HRESULT hr = DISP_E_MEMBERNOTFOUND;
    if (byReference)
        hr = Call(object, id, DISPATCH_PROPERTYPUTREF, args, &value, nullptr);
    if (hr == DISP_E_MEMBERNOTFOUND)
        hr = Call(object, id, DISPATCH_PROPERTYPUT, args, &value, nullptr);
    if (FAILED(hr))
        throw ScriptError::FromResult(hr);
}

} // namespace

Variant MissingArgument()
{
    Variant v;
    v.vt = VT_ERROR;
    // A VT_ERROR holding DISP_E_PARAMNOTFOUND is the automation convention for an omitted optional
    // parameter, so objects see `M 1, , 3` as a left-out second argument.
    v.scode = DISP_E_PARAMNOTFOUND;
    return v;
}

Variant InvokeGet(IDispatch* object, std::u16string_view name, Arguments& args)
{
    return Read(object, LookUp(object, name), args);
}

Variant InvokeDefault(IDispatch* object, Arguments& args)
{
    return Read(object, DISPID_VALUE, args);
}

ComPtr<IEnumVARIANT> EnumeratorOf(IDispatch* object)
{
    Variant result;
    // A failing call, a non-object result or a failed QueryInterface all give a null enumerator
    // rather than an error. Callers take that as "not a collection".
    HRESULT hr = automation::Invoke(object, DISPID_NEWENUM, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {}, nullptr,
                                    &result, nullptr);
    ComPtr<IEnumVARIANT> enumerator;
    if (SUCCEEDED(hr) && (result.vt == VT_UNKNOWN || result.vt == VT_DISPATCH) && result.punkVal)
        result.punkVal->QueryInterface(IEnumVARIANT::iid, enumerator.OutVoid());
    return enumerator;
}

void InvokePut(IDispatch* object, std::u16string_view name, Arguments& args, const Variant& value, bool byReference)
{
    Write(object, LookUp(object, name), args, value, byReference);
}

void InvokePutDefault(IDispatch* object, Arguments& args, const Variant& value, bool byReference)
{
    Write(object, DISPID_VALUE, args, value, byReference);
}

bool SameObject(IUnknown* a, IUnknown* b)
{
    // Two nulls are the same, and a null never matches an object.
    if (!a || !b)
        return a == b;
    ComPtr<IUnknown> first, second;
    // By the COM identity rule, QueryInterface for IUnknown returns one pointer per object. Two
    // different interface pointers on the same object therefore compare equal here.
    a->QueryInterface(IUnknown::iid, first.OutVoid());
    b->QueryInterface(IUnknown::iid, second.OutVoid());
    return first.Get() == second.Get();
}

Variant Normalize(Variant value)
{
    if (value.vt & VT_BYREF) {
        Variant plain;
        // VariantCopyInd follows the reference into a new value. A reference that cannot be
        // followed is reported as a type mismatch.
        if (FAILED(VariantCopyInd(&plain, &value)))
            throw ScriptError::Engine(EngineError::TypeMismatch);
        value = std::move(plain);
    }
    // Only arrays of VARIANT become script arrays. Arrays of other element types are returned as
    // they came.
    if (value.vt == (VT_ARRAY | VT_VARIANT))
        return ScriptArrayFrom(value.parray);
    if (value.vt == VT_UNKNOWN && value.punkVal) {
        ComPtr<IDispatch> dispatch;
        if (SUCCEEDED(value.punkVal->QueryInterface(IDispatch::iid, dispatch.OutVoid())) && dispatch)
            value = Variant::FromDispatch(dispatch.Get());
    }
    return value;
}

} // namespace script
