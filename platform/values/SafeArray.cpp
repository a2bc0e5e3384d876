/*
 * Implements the automation array functions over a calloc'd descriptor and one calloc'd block of
 * VARIANT elements, along with the owning SafeArray class. Callers give bounds leftmost first,
 * BoundOf maps them onto the stored last-first order, and ElementAt turns an index list into an
 * offset into the block. A lock count in the descriptor makes SafeArrayDestroy refuse while data
 * is accessed or while an element is being replaced. The SafeArray class holds one descriptor,
 * destroys it on destruction and copies through SafeArrayCopy.
 */
#include "platform/values/SafeArray.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>
#include <vector>

namespace {

// The bound of dimension `dimension` (0 is the leftmost); the descriptor
// keeps them last dimension first. Read through a pointer: the descriptor
// was allocated with room for every dimension.
SAFEARRAYBOUND& BoundOf(SAFEARRAY* array, UINT dimension)
{
    SAFEARRAYBOUND* bounds = array->rgsabound;
    return bounds[array->cDims - 1 - dimension];
}

VARIANT* Elements(SAFEARRAY* array) { return static_cast<VARIANT*>(array->pvData); }

// Elements in all, or false when they would not fit in memory.
bool TotalElements(SAFEARRAY* array, size_t& total)
{
    // Caps the count so the element block's bytes stay within a ULONG; the check runs before each
    // multiply, so the product never overflows.
    constexpr size_t kMost = std::numeric_limits<ULONG>::max() / sizeof(VARIANT);
    total = 1;
    for (UINT d = 0; d < array->cDims; ++d) {
        size_t extent = BoundOf(array, d).cElements;
        // A zero extent makes the total 0, later dimensions keep it at 0, and such an array gets
        // no element block.
        if (extent != 0 && total > kMost / extent)
            return false;
        total *= extent;
    }
    return true;
}

size_t ElementCount(SAFEARRAY* array)
{
    size_t total = 0;
    TotalElements(array, total); // a created array always fits
    return total;
}

// The element at `indexes` (leftmost first), or null outside the bounds.
VARIANT* ElementAt(SAFEARRAY* array, const LONG* indexes)
{
    size_t offset = 0, stride = 1;
    for (UINT d = 0; d < array->cDims; ++d) {
        const SAFEARRAYBOUND& bound = BoundOf(array, d);
        // Computed in 64 bits so a far-off index cannot overflow the subtraction.
        int64_t position = static_cast<int64_t>(indexes[d]) - bound.lLbound;
        if (position < 0 || position >= static_cast<int64_t>(bound.cElements))
            return nullptr;
        // The leftmost index has stride 1: with bounds of 3 and 4 elements, both from 0, indexes
        // {2, 3} sit at 2 + 3 * 3 = 11.
        offset += static_cast<size_t>(position) * stride;
        stride *= bound.cElements;
    }
    return Elements(array) + offset;
}

// The bound of dimension `dimension` as the functions number them (1 is the
// leftmost), checking the arguments of GetLBound and GetUBound.
HRESULT FindBound(SAFEARRAY* array, UINT dimension, const LONG* out, const SAFEARRAYBOUND*& bound)
{
    // A null array or output pointer is reported before the dimension is checked, and dimension 0
    // is never valid.
    if (!array || !out)
        return E_INVALIDARG;
    if (dimension < 1 || dimension > array->cDims)
        return DISP_E_BADINDEX;
    bound = &BoundOf(array, dimension - 1);
    return S_OK;
}

void FreeArray(SAFEARRAY* array)
{
    // pvData is null for an array with no elements, and freeing null does nothing.
    std::free(array->pvData);
    std::free(array);
}

} // namespace

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dimensions, const SAFEARRAYBOUND* bounds)
{
    // Only VARIANT elements exist here, and cDims is a USHORT, so larger dimension counts are
    // refused.
    if (vt != VT_VARIANT || dimensions == 0 || dimensions > std::numeric_limits<USHORT>::max() || !bounds)
        return nullptr;
    // The struct already holds one bound, so room is added for dimensions - 1 more.
    size_t descriptorBytes = sizeof(SAFEARRAY) + (dimensions - 1) * sizeof(SAFEARRAYBOUND);
    // calloc leaves cLocks at 0 and pvData null, which zero-element arrays and the failure path
    // below rely on.
    auto* array = static_cast<SAFEARRAY*>(std::calloc(1, descriptorBytes));
    if (!array)
        return nullptr;
    array->cDims = static_cast<USHORT>(dimensions);
    array->fFeatures = FADF_VARIANT;
    array->cbElements = sizeof(VARIANT);
    for (UINT d = 0; d < dimensions; ++d)
        BoundOf(array, d) = bounds[d];
    size_t total = 0;
    // All zero bits are Empty variants.
    if (!TotalElements(array, total) || (total != 0 && !(array->pvData = std::calloc(total, sizeof(VARIANT))))) {
        // FreeArray also handles a half-built array, whose pvData is still null when no element
        // block was allocated.
        FreeArray(array);
        return nullptr;
    }
    return array;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG elements)
{
    SAFEARRAYBOUND bound{elements, lowerBound};
    return SafeArrayCreate(vt, 1, &bound);
}

HRESULT SafeArrayDestroy(SAFEARRAY* array)
{
    if (!array)
        return S_OK;
    if (array->cLocks != 0)
        return DISP_E_ARRAYISLOCKED;
    // Clearing an element may release an object that uses the array: keep it
    // locked meanwhile.
    ++array->cLocks;
    VARIANT* elements = Elements(array);
    // The element count is recomputed from the bounds, the same product TotalElements checked at
    // creation.
    for (size_t i = 0, n = ElementCount(array); i < n; ++i)
        VariantClear(&elements[i]);
    FreeArray(array);
    return S_OK;
}

HRESULT SafeArrayCopy(SAFEARRAY* array, SAFEARRAY** copy)
{
    if (!copy)
        return E_INVALIDARG;
    *copy = nullptr;
    if (!array)
        return S_OK;
    // The bounds, leftmost first, as SafeArrayCreate takes them.
    SafeArray result;
    {
        SAFEARRAYBOUND* stored = array->rgsabound;
        std::vector<SAFEARRAYBOUND> bounds(stored, stored + array->cDims);
        std::reverse(bounds.begin(), bounds.end());
        result = SafeArray::Attach(SafeArrayCreate(VT_VARIANT, array->cDims, bounds.data()));
    }
    // The source's bounds already passed creation once, so a null result is reported as out of
    // memory.
    if (result.IsNull())
        return E_OUTOFMEMORY;
    VARIANT* from = Elements(array);
    VARIANT* to = Elements(result.Get());
    for (size_t i = 0, n = ElementCount(array); i < n; ++i) {
        HRESULT hr = VariantCopy(&to[i], &from[i]);
        // If an element copy fails, result's destructor destroys the partial copy, and *copy stays
        // null.
        if (FAILED(hr))
            return hr;
    }
    *copy = result.Detach();
    return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* array) { return array ? array->cDims : 0; }

UINT SafeArrayGetElemsize(SAFEARRAY* array) { return array ? array->cbElements : 0; }

HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* vt)
{
    if (!array || !vt)
        return E_INVALIDARG;
    *vt = VT_VARIANT;
    return S_OK;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dimension, LONG* lowerBound)
{
    const SAFEARRAYBOUND* bound = nullptr;
    HRESULT hr = FindBound(array, dimension, lowerBound, bound);
    if (SUCCEEDED(hr))
        *lowerBound = bound->lLbound;
    return hr;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dimension, LONG* upperBound)
{
    const SAFEARRAYBOUND* bound = nullptr;
    HRESULT hr = FindBound(array, dimension, upperBound, bound);
    if (SUCCEEDED(hr))
        *upperBound = static_cast<LONG>(static_cast<int64_t>(bound->lLbound) + bound->cElements - 1);
    return hr;
}

HRESULT SafeArrayGetElement(SAFEARRAY* array, const LONG* indexes, void* value)
{
    if (!array || !indexes || !value)
        return E_INVALIDARG;
    VARIANT* element = ElementAt(array, indexes);
    if (!element)
        return DISP_E_BADINDEX;
    auto* out = static_cast<VARIANT*>(value);
    // VariantInit gives VariantCopy a valid Empty destination, since the caller's VARIANT may hold
    // anything.
    VariantInit(out);
    return VariantCopy(out, element);
}

HRESULT SafeArrayPutElement(SAFEARRAY* array, const LONG* indexes, const void* value)
{
    if (!array || !indexes || !value)
        return E_INVALIDARG;
    VARIANT* element = ElementAt(array, indexes);
    if (!element)
        return DISP_E_BADINDEX;
    // The array stays alive while the old value is released.
    ++array->cLocks;
    HRESULT hr = VariantCopy(element, static_cast<const VARIANT*>(value));
    --array->cLocks;
    return hr;
}

HRESULT SafeArrayLock(SAFEARRAY* array)
{
    if (!array)
        return E_INVALIDARG;
    // Refuses to wrap the counter back to 0, which would make a locked array destroyable.
    if (array->cLocks == std::numeric_limits<ULONG>::max())
        return E_UNEXPECTED;
    ++array->cLocks;
    return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* array)
{
    if (!array)
        return E_INVALIDARG;
    if (array->cLocks == 0)
        return E_UNEXPECTED;
    --array->cLocks;
    return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data)
{
    if (!array || !data)
        return E_INVALIDARG;
    HRESULT hr = SafeArrayLock(array);
    *data = SUCCEEDED(hr) ? array->pvData : nullptr;
    return hr;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* array) { return SafeArrayUnlock(array); }

// ---- SafeArray ----

SafeArray SafeArray::Vector(ULONG elements, LONG lowerBound)
{
    SAFEARRAYBOUND bound{elements, lowerBound};
    return Create({&bound, 1});
}

SafeArray SafeArray::Create(std::span<const SAFEARRAYBOUND> bounds)
{
    // An empty span also yields null from SafeArrayCreate, so it throws bad_alloc too.
    SafeArray owned = Attach(SafeArrayCreate(VT_VARIANT, static_cast<UINT>(bounds.size()), bounds.data()));
    if (owned.IsNull())
        throw std::bad_alloc();
    return owned;
}

SafeArray::SafeArray(const SafeArray& other)
{
    // Copying a null SafeArray succeeds and leaves value_ null.
    if (FAILED(SafeArrayCopy(other.value_, &value_)))
        throw std::bad_alloc();
}

LONG SafeArray::LowerBound(UINT dimension) const
{
    LONG bound = 0;
    // Falls back to 0 and -1 for a null array or a missing dimension, so a loop from LowerBound to
    // UpperBound runs no times.
    return SUCCEEDED(SafeArrayGetLBound(value_, dimension, &bound)) ? bound : 0;
}

LONG SafeArray::UpperBound(UINT dimension) const
{
    LONG bound = -1;
    return SUCCEEDED(SafeArrayGetUBound(value_, dimension, &bound)) ? bound : -1;
}

HRESULT SafeArray::GetElement(std::span<const LONG> indexes, Variant& value) const
{
    // Checked here because ElementAt reads one index per dimension from the span's data.
    if (indexes.size() != Dimensions())
        return DISP_E_BADINDEX;
    Variant element;
    HRESULT hr = SafeArrayGetElement(value_, indexes.data(), static_cast<VARIANT*>(&element));
    // value is left untouched when the read fails.
    if (SUCCEEDED(hr))
        value = std::move(element);
    return hr;
}

HRESULT SafeArray::PutElement(std::span<const LONG> indexes, const VARIANT& value)
{
    if (indexes.size() != Dimensions())
        return DISP_E_BADINDEX;
    return SafeArrayPutElement(value_, indexes.data(), &value);
}

Variant SafeArray::IntoVariant()
{
    Variant v;
    v.vt = VT_ARRAY | VT_VARIANT;
    // Ownership passes to the variant; this SafeArray is null afterwards, so its destructor
    // destroys nothing.
    v.parray = Detach();
    return v;
}
