/*
 * Stores the script's arrays and does their bookkeeping. Every creation and copy first checks the
 * element limit and charges the bytes it will take. Only then is the array built, so a failed
 * charge leaves nothing half made. Elements are kept in one flat vector with the first index
 * varying fastest. At turns a list of indexes into an offset in that vector, and Resized relies on
 * the same order to keep a prefix. Store tracks how deeply arrays nest so that a nesting limit can
 * be enforced.
 */
#include "host/script/ScriptArray.h"

#include "host/script/ScriptError.h"
#include "host/script/ScriptLimits.h"

#include <algorithm>
#include <new>

namespace script {

namespace {

// Multiplies the dimensions' extents together, rejecting a product above the element limit before
// it can overflow.
size_t ElementCount(const std::vector<LONG>& upperBounds)
{
    const size_t maxElements = CurrentLimits().maxArrayElements;
    size_t count = 1;
    for (LONG upper : upperBounds) {
        // A bound of -1 gives an extent of 0, which makes an empty dimension; anything lower is an
        // error.
        if (upper < -1)
            throw ScriptError::Engine(EngineError::SubscriptOutOfRange);
        size_t extent = static_cast<size_t>(static_cast<int64_t>(upper) + 1);
        // Dividing instead of multiplying avoids overflow. With a limit of 1000 and bounds {9,
        // 99}, the count is 10, then 10 > 1000 / 100 is false, so 1000 elements pass.
        if (extent != 0 && count > maxElements / extent)
            throw ScriptError::Engine(EngineError::OutOfMemory);
        count *= extent;
    }
    RequireArrayElements(count);
    ChargeBytes(count * sizeof(VARIANT));
    return count;
}

} // namespace

ComPtr<ScriptArray> ScriptArray::Create(const std::vector<LONG>& upperBounds)
{
    size_t count = ElementCount(upperBounds);
    // Attach takes over the reference the new object starts with, so none is added.
    ComPtr<ScriptArray> array = ComPtr<ScriptArray>::Attach(new ScriptArray());
    array->upper_ = upperBounds;
    array->elements_.resize(count);
    return array;
}

ComPtr<ScriptArray> ScriptArray::FromValues(std::vector<Variant> values)
{
    RequireArrayElements(values.size());
    ChargeBytes(values.size() * sizeof(VARIANT));
    ComPtr<ScriptArray> array = ComPtr<ScriptArray>::Attach(new ScriptArray());
    // No values give an upper bound of -1, an empty array.
    array->upper_ = {static_cast<LONG>(values.size()) - 1};
    array->elements_.resize(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        array->Store(array->elements_[i], std::move(values[i]));
    return array;
}

void ScriptArray::Store(Variant& slot, Variant value)
{
    // This array's depth is one more than the deepest array stored in it. Depths are never lowered
    // when an element is overwritten.
    if (ScriptArray* inner = Of(value)) {
        if (inner->depth_ >= kMaxDepth)
            throw ScriptError::Engine(EngineError::OutOfStackSpace);
        depth_ = std::max(depth_, inner->depth_ + 1);
    }
    slot = std::move(value);
}

ScriptArray* ScriptArray::Of(const VARIANT& value)
{
    if (value.vt != VT_UNKNOWN || !value.punkVal)
        return nullptr;
    ComPtr<IScriptArray> array;
    if (FAILED(value.punkVal->QueryInterface(IScriptArray::iid, array.OutVoid())))
        return nullptr;
    return static_cast<ScriptArray*>(array.Get()); // the value keeps it alive
}

ComPtr<ScriptArray> ScriptArray::Copy() const
{
    // The charge covers the slots plus what each element holds, made before any allocation.
    size_t bytes = elements_.size() * sizeof(VARIANT);
    for (const Variant& element : elements_)
        bytes += ValueBytes(element);
    ChargeBytes(bytes);
    ComPtr<ScriptArray> array = ComPtr<ScriptArray>::Attach(new ScriptArray());
    array->upper_ = upper_;
    array->elements_ = elements_;
    array->fixed_ = fixed_;
    array->depth_ = depth_;
    return array;
}

Variant& ScriptArray::At(const std::vector<LONG>& indexes)
{
    if (indexes.size() != upper_.size())
        throw ScriptError::Engine(EngineError::SubscriptOutOfRange);
    size_t offset = 0, stride = 1;
    for (size_t d = 0; d < indexes.size(); ++d) {
        if (indexes[d] < 0 || indexes[d] > upper_[d])
            throw ScriptError::Engine(EngineError::SubscriptOutOfRange);
        // With bounds {2, 3} and indexes {1, 2}, the offset is 1 + 2 * 3 = 7.
        offset += static_cast<size_t>(indexes[d]) * stride;
        stride *= static_cast<size_t>(upper_[d]) + 1;
    }
    return elements_[offset];
}

ComPtr<ScriptArray> ScriptArray::Resized(const std::vector<LONG>& upperBounds) const
{
    if (upperBounds.size() != upper_.size())
        throw ScriptError::Engine(EngineError::SubscriptOutOfRange);
    // Every bound but the last must stay as it is, because only then do the kept elements form a
    // prefix of the flat vector.
    for (size_t d = 0; d + 1 < upper_.size(); ++d)
        if (upperBounds[d] != upper_[d])
            throw ScriptError::Engine(EngineError::SubscriptOutOfRange);
    ComPtr<ScriptArray> array = Create(upperBounds);
    // The first index varies fastest, so the kept elements are a prefix.
    size_t kept = std::min(array->elements_.size(), elements_.size());
    size_t bytes = 0;
    for (size_t i = 0; i < kept; ++i)
        bytes += ValueBytes(elements_[i]);
    ChargeBytes(bytes);
    for (size_t i = 0; i < kept; ++i)
        array->elements_[i] = elements_[i];
    // The old depth is kept even when the dropped elements held the deepest arrays.
    array->depth_ = depth_;
    return array;
}

Variant ScriptArray::AsValue()
{
    // The value takes its own reference to this array.
    return Variant::FromUnknown(static_cast<IScriptArray*>(this));
}

} // namespace script
