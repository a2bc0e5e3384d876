/*
 * Locks an array for the life of the object and exposes its element block as a span sized from the
 * bounds.
 */
#include "platform/values/SafeArrayAccess.h"

#include <stdexcept>

SafeArrayAccess::SafeArrayAccess(SAFEARRAY* array) : array_(array)
{
    void* data = nullptr;
    if (FAILED(SafeArrayAccessData(array, &data)))
        throw std::invalid_argument("no array to access");
    size_t count = 1;
    for (UINT d = 1; d <= SafeArrayGetDim(array); ++d) {
        LONG lower = 0, upper = -1;
        SafeArrayGetLBound(array, d, &lower);
        SafeArrayGetUBound(array, d, &upper);
        // Bounds of 3 and 4 elements give 12.
        count *= static_cast<size_t>(static_cast<int64_t>(upper) - lower + 1);
    }
    elements_ = {static_cast<VARIANT*>(data), count};
}
