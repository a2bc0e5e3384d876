// An enumerator over values taken when it was made (a collection's keys or
// objects), as a collection's _NewEnum hands it out for For Each.
#pragma once

#include "platform/com/EnumVariant.h"

#include <vector>

namespace scripting {

// A new enumerator over `values`, returned as IUnknown with one reference.
IUnknown* NewVariantEnumerator(std::vector<Variant> values);

} // namespace scripting
