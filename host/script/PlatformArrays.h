// Arrays crossing between scripts and objects: an object's array
// (VT_ARRAY | VT_VARIANT) becomes a script array when received, and a script
// array becomes one when handed to an object, by value either way.
#pragma once

#include "host/script/ScriptArray.h"
#include "platform/values/SafeArray.h"

namespace script {

// A script array holding copies of the elements (each made plain as
// Normalize makes a received value). Every dimension starts at 0 in the
// script, whatever lower bound the object gave it. The script's limits apply.
Variant ScriptArrayFrom(SAFEARRAY* array);

// An object's array of copies of the elements, the dimensions and their
// order kept; arrays nested in the elements are converted as well.
Variant PlatformArrayFrom(const ScriptArray& array);

// `value` as an object receives it: a script array as an object's array,
// anything else as it is.
Variant ForObject(Variant value);
// The same without copying what needs no conversion: `value` itself, or
// `converted` made to hold the object's array.
const VARIANT& ForObject(const VARIANT& value, Variant& converted);

} // namespace script
