// Values held by reference (VT_BYREF): reading one as a plain value and
// writing a value through one, in the type the reference has. Shared by the
// variant functions, late binding and hosts that receive by-reference
// arguments (a script's event handlers).
#pragma once

#include "platform/values/Variant.h"

// True for the type tags this platform stores in a VARIANT (of arrays,
// only VT_ARRAY | VT_VARIANT, by value or by reference).
bool IsValidVariantType(VARTYPE vt);

// Fills `view` with the plain (non-reference) value of `source`, following a
// VT_BYREF one level (and a VT_BYREF | VT_VARIANT to the variant it names).
// The view shares strings and interfaces with the source: it owns nothing and
// must not be cleared.
HRESULT DereferenceVariant(const VARIANT& source, VARIANT& view);

// The inverse: stores `value` where the VT_BYREF `reference` points, converted
// to the referenced type (a VT_BYREF | VT_VARIANT receives a copy as it is),
// releasing the string or interface it held. On failure (DISP_E_TYPEMISMATCH,
// DISP_E_OVERFLOW, E_INVALIDARG for a reference without a target or not a
// reference at all, DISP_E_BADVARTYPE, E_OUTOFMEMORY) the target is unchanged.
HRESULT WriteThroughReference(const VARIANT& reference, const VARIANT& value);
