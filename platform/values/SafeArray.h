// Automation arrays: a descriptor with the bounds of each dimension and a
// block of elements in which the first (leftmost) index varies fastest. The
// descriptor keeps its bounds from the last dimension to the first, as the
// platform lays it out; the functions take and give dimensions numbered from
// 1 (the leftmost) and index lists leftmost first. Only arrays of VARIANT
// exist on this platform (VT_ARRAY | VT_VARIANT in a variant).
#pragma once

#include "platform/values/Variant.h"

#include <span>
#include <utility>

struct SAFEARRAYBOUND {
    ULONG cElements;
    LONG lLbound;
};

struct SAFEARRAY {
    USHORT cDims;
    USHORT fFeatures;
    ULONG cbElements;
    ULONG cLocks;
    void* pvData;
    SAFEARRAYBOUND rgsabound[1]; // cDims of them, the last dimension first
};

constexpr USHORT FADF_VARIANT = 0x0800;

// A new array of `dimensions` dimensions with the bounds given leftmost
// first, its elements Empty; null for another element type than VT_VARIANT,
// no dimensions, or when memory is short.
SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dimensions, const SAFEARRAYBOUND* bounds);
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG elements);
// Clears the elements and frees the array; DISP_E_ARRAYISLOCKED (and the
// array untouched) while its data is accessed.
HRESULT SafeArrayDestroy(SAFEARRAY* array);
// A deep copy (every element copied as VariantCopy copies); a null array copies as null.
HRESULT SafeArrayCopy(SAFEARRAY* array, SAFEARRAY** copy);

UINT SafeArrayGetDim(SAFEARRAY* array);
UINT SafeArrayGetElemsize(SAFEARRAY* array);
HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* vt);
// Bounds of dimension `dimension` (1 is the leftmost); DISP_E_BADINDEX for no such dimension.
HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dimension, LONG* lowerBound);
HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dimension, LONG* upperBound);

// One element, by its indexes (one per dimension, leftmost first);
// DISP_E_BADINDEX outside the bounds. GetElement fills `value` (a VARIANT,
// taken as uninitialised) with a copy the caller clears; PutElement stores a
// copy of `value`, clearing the element's old value.
HRESULT SafeArrayGetElement(SAFEARRAY* array, const LONG* indexes, void* value);
HRESULT SafeArrayPutElement(SAFEARRAY* array, const LONG* indexes, const void* value);

// Locks count: an array whose data is accessed cannot be destroyed.
HRESULT SafeArrayLock(SAFEARRAY* array);
HRESULT SafeArrayUnlock(SAFEARRAY* array); // E_UNEXPECTED when not locked
HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data);
HRESULT SafeArrayUnaccessData(SAFEARRAY* array);

// Owns one array; destroys it on destruction. Copies are deep.
class SafeArray {
public:
    SafeArray() = default;
    // Throw std::bad_alloc when memory is short.
    static SafeArray Vector(ULONG elements, LONG lowerBound = 0);
    static SafeArray Create(std::span<const SAFEARRAYBOUND> bounds);
    // Takes ownership of an array handed out by someone else.
    static SafeArray Attach(SAFEARRAY* array)
    {
        SafeArray owned;
        owned.value_ = array;
        return owned;
    }

    SafeArray(const SafeArray& other);
    SafeArray(SafeArray&& other) noexcept : value_(std::exchange(other.value_, nullptr)) {}
    ~SafeArray() { SafeArrayDestroy(value_); }
    SafeArray& operator=(SafeArray other) noexcept
    {
        std::swap(value_, other.value_);
        return *this;
    }

    SAFEARRAY* Get() const { return value_; }
    SAFEARRAY* Detach() { return std::exchange(value_, nullptr); }
    bool IsNull() const { return value_ == nullptr; }

    UINT Dimensions() const { return SafeArrayGetDim(value_); }
    // Bounds of a dimension numbered from 1; one that does not exist reads
    // as empty (0 and -1).
    LONG LowerBound(UINT dimension = 1) const;
    LONG UpperBound(UINT dimension = 1) const;

    // Element access by indexes (leftmost first); the HRESULT of the platform function.
    HRESULT GetElement(std::span<const LONG> indexes, Variant& value) const;
    HRESULT PutElement(std::span<const LONG> indexes, const VARIANT& value);

    // Hands the array to a new VT_ARRAY | VT_VARIANT variant, leaving this null.
    Variant IntoVariant();

private:
    SAFEARRAY* value_ = nullptr;
};
