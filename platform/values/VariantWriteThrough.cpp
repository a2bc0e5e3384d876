/*
 * Stores a value into the slot a VT_BYREF variant points at, taking one of three paths by the
 * reference's type. An array slot receives a SafeArrayCopy of the source array. A variant slot
 * receives a VariantCopyInd of the source, or is written through when it itself refers to a typed
 * slot. Any other slot receives the source converted by VariantChangeType to the slot's base type.
 * Each path finishes its copy or conversion before it writes anything into the slot.
 */
#include "platform/values/VariantReference.h"

#include "platform/com/Interfaces.h"
#include "platform/values/SafeArray.h"

HRESULT WriteThroughReference(const VARIANT& reference, const VARIANT& value)
{
    if (!(reference.vt & VT_BYREF) || !reference.byref)
        return E_INVALIDARG;
    if (!IsValidVariantType(reference.vt))
        return DISP_E_BADVARTYPE;
    // Arrays are handled ahead of the base-type test because masking VT_ARRAY | VT_VARIANT with
    // VT_TYPEMASK leaves VT_VARIANT, which would otherwise enter the variant branch.
    if (reference.vt & VT_ARRAY) {
        // An array slot takes a copy of an array, and nothing else.
        VARIANT view;
        HRESULT hr = DereferenceVariant(value, view);
        if (FAILED(hr))
            return hr;
        if (view.vt != (VT_ARRAY | VT_VARIANT))
            return DISP_E_TYPEMISMATCH;
        SAFEARRAY* made = nullptr;
        hr = SafeArrayCopy(view.parray, &made);
        if (FAILED(hr))
            return hr;
        SafeArray copy = SafeArray::Attach(made);
        SAFEARRAY* old = *reference.pparray;
        // A locked array stays where it is, and the SafeArray holder destroys the new copy on
        // return.
        if (old && old->cLocks != 0)
            return DISP_E_ARRAYISLOCKED;
        *reference.pparray = copy.Detach();
        SafeArrayDestroy(old);
        return S_OK;
    }
    const VARTYPE base = reference.vt & VT_TYPEMASK;
    if (base == VT_VARIANT) {
        VARIANT& inner = *reference.pvarVal;
        // A variant that itself refers to a typed slot is written through, as
        // DereferenceVariant reads it; one level only.
        if (inner.vt & VT_BYREF)
            return inner.vt == (VT_BYREF | VT_VARIANT) ? E_INVALIDARG : WriteThroughReference(inner, value);
        Variant copy;
        HRESULT hr = VariantCopyInd(&copy, &value);
        if (FAILED(hr))
            return hr;
        VariantClear(&inner);
        inner = copy.Detach();
        return S_OK;
    }
    Variant converted;
    HRESULT hr = VariantChangeType(&converted, &value, 0, base);
    if (FAILED(hr))
        return hr;
    // The signed and unsigned tags of one width share a union member, so each group copies the
    // same bits, and VT_CY copies its 64-bit scaled integer.
    switch (base) {
    case VT_I1:
    case VT_UI1: *reference.pbVal = converted.bVal; break;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL: *reference.piVal = converted.iVal; break;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_ERROR: *reference.plVal = converted.lVal; break;
    case VT_R4: *reference.pfltVal = converted.fltVal; break;
    case VT_R8:
    case VT_DATE: *reference.pdblVal = converted.dblVal; break;
    case VT_I8:
    case VT_UI8:
    case VT_CY: *reference.pllVal = converted.llVal; break;
    case VT_BSTR:
        SysFreeString(*reference.pbstrVal);
        *reference.pbstrVal = converted.Detach().bstrVal;
        break;
    case VT_DISPATCH:
    case VT_UNKNOWN: {
        IUnknown* old = *reference.ppunkVal;
        *reference.ppunkVal = converted.Detach().punkVal;
        if (old)
            old->Release();
        break;
    }
    default:
        // A decimal does not fit this variant's value union.
        return DISP_E_BADVARTYPE;
    }
    return S_OK;
}
