#include "host/script/PlatformArrays.h"

#include "host/script/LateBinding.h"
#include "host/script/ScriptError.h"
#include "platform/values/SafeArrayAccess.h"

#include <new>
#include <vector>

namespace script {

namespace {

// Arrays nested in an object's array are converted inside the conversion of
// the one holding them: bound the nesting before it exhausts the stack, as
// script arrays bound theirs.
thread_local int t_nesting = 0;

class NestingLevel {
public:
    NestingLevel()
    {
        if (t_nesting >= ScriptArray::kMaxDepth)
            throw ScriptError::Engine(EngineError::OutOfStackSpace);
        ++t_nesting;
    }
    ~NestingLevel() { --t_nesting; }
    NestingLevel(const NestingLevel&) = delete;
    NestingLevel& operator=(const NestingLevel&) = delete;
};

} // namespace

Variant ScriptArrayFrom(SAFEARRAY* array)
{
    if (!array)
        throw ScriptError::Engine(EngineError::TypeMismatch);
    NestingLevel level;
    std::vector<LONG> upperBounds;
    for (UINT d = 1; d <= SafeArrayGetDim(array); ++d) {
        LONG lower = 0, upper = -1;
        SafeArrayGetLBound(array, d, &lower);
        SafeArrayGetUBound(array, d, &upper);
        upperBounds.push_back(static_cast<LONG>(static_cast<int64_t>(upper) - lower));
    }
    ComPtr<ScriptArray> converted = ScriptArray::Create(upperBounds);
    SafeArrayAccess access(array);
    std::span<VARIANT> elements = access.Elements();
    // Both lay the first index fastest: the elements correspond one to one.
    for (size_t i = 0; i < elements.size(); ++i)
        converted->Store(converted->AtOffset(i), Normalize(Variant(elements[i])));
    return converted->AsValue();
}

Variant PlatformArrayFrom(const ScriptArray& array)
{
    std::vector<SAFEARRAYBOUND> bounds;
    for (size_t d = 0; d < array.Dimensions(); ++d)
        bounds.push_back({static_cast<ULONG>(static_cast<int64_t>(array.UpperBound(d)) + 1), 0});
    if (bounds.empty()) // a dynamic array not yet dimensioned is empty
        bounds.push_back({0, 0});
    SafeArray converted = SafeArray::Create(bounds);
    {
        SafeArrayAccess access(converted.Get());
        std::span<VARIANT> elements = access.Elements();
        for (size_t i = 0; i < elements.size(); ++i) {
            Variant element = ForObject(array.AtOffset(i));
            elements[i] = element.Detach();
        }
    }
    return converted.IntoVariant();
}

Variant ForObject(Variant value)
{
    if (const ScriptArray* array = ScriptArray::Of(value))
        return PlatformArrayFrom(*array);
    return value;
}

const VARIANT& ForObject(const VARIANT& value, Variant& converted)
{
    const ScriptArray* array = ScriptArray::Of(value);
    if (!array)
        return value;
    converted = PlatformArrayFrom(*array);
    return converted;
}

} // namespace script
