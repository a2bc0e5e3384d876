// The elements of an array, accessed in place: the array stays locked (and
// cannot be destroyed) while this lives.
#pragma once

#include "platform/values/SafeArray.h"

#include <span>

class SafeArrayAccess {
public:
    // Throws std::invalid_argument for a null array.
    explicit SafeArrayAccess(SAFEARRAY* array);
    ~SafeArrayAccess() { SafeArrayUnaccessData(array_); }
    SafeArrayAccess(const SafeArrayAccess&) = delete;
    SafeArrayAccess& operator=(const SafeArrayAccess&) = delete;

    // Every element, the leftmost index varying fastest.
    std::span<VARIANT> Elements() const { return elements_; }

private:
    SAFEARRAY* array_;
    std::span<VARIANT> elements_;
};
