/*
 * Enforces ScriptLimits for the interpreter on the calling thread. Each ActiveLimits links itself
 * onto a thread-local chain and unlinks on destruction, and the free checks read the innermost one
 * or the defaults. The length and element checks compare a single size against a limit, while
 * ChargeBytes accumulates charged bytes and calls the census only now and then to measure what the
 * script really holds.
 */
#include "host/script/ScriptLimits.h"

#include "host/script/ScriptArray.h"
#include "host/script/ScriptError.h"

#include <algorithm>

namespace script {

namespace {

// The innermost ActiveLimits on this thread; previous_ links to the outer one, so instances must
// be destroyed in reverse order of creation.
thread_local ActiveLimits* active = nullptr;
// Bytes kept between two counts at least; the next count waits for half of
// what was held at the last one, so counting costs a constant per byte kept.
constexpr size_t kCensusStep = size_t{16} << 20;

[[noreturn]] void OutOfMemory() { throw ScriptError::Engine(EngineError::OutOfMemory); }

} // namespace

// limits_ is a reference, so the ScriptLimits passed in must outlive this object.
ActiveLimits::ActiveLimits(const ScriptLimits& limits, std::function<size_t()> census)
    : limits_(limits), census_(std::move(census)), nextCensus_(kCensusStep), previous_(active)
{
    active = this;
}

ActiveLimits::~ActiveLimits() { active = previous_; }

const ScriptLimits& CurrentLimits()
{
    static const ScriptLimits defaults;
    return active ? active->limits_ : defaults;
}

void RequireTextLength(size_t length)
{
    if (length > CurrentLimits().maxTextLength)
        OutOfMemory();
}

void RequireArrayElements(size_t count)
{
    if (count > CurrentLimits().maxArrayElements)
        OutOfMemory();
}

void ChargeBytes(size_t bytes)
{
    ActiveLimits* limits = active;
    if (!limits)
        return;
    // A single charge above the whole limit fails without counting; it also keeps maxTotalBytes -
    // bytes below from wrapping.
    if (bytes > limits->limits_.maxTotalBytes)
        OutOfMemory();
    limits->sinceCensus_ += bytes;
    if (limits->sinceCensus_ < limits->nextCensus_)
        return;
    // With no census, holdings count as 0, so only the single-charge check can fail. Example: a
    // census of 100 MiB sets the next count after another 50 MiB is charged; below 32 MiB held,
    // the wait stays at 16 MiB.
    size_t held = limits->census_ ? limits->census_() : 0;
    limits->sinceCensus_ = 0;
    limits->nextCensus_ = std::max(kCensusStep, held / 2);
    if (held > limits->limits_.maxTotalBytes - bytes)
        OutOfMemory();
}

size_t ValueBytes(const VARIANT& value)
{
    // A text counts its byte length plus a two-byte terminator; a null text and any value that is
    // neither text nor array count 0. Arrays count one VARIANT per element plus what each element
    // holds, recursively.
    if (value.vt == VT_BSTR)
        return value.bstrVal ? SysStringByteLen(value.bstrVal) + sizeof(char16_t) : 0;
    ScriptArray* array = ScriptArray::Of(value);
    if (!array)
        return 0;
    size_t bytes = array->Count() * sizeof(VARIANT);
    for (size_t i = 0; i < array->Count(); ++i)
        bytes += ValueBytes(array->AtOffset(i));
    return bytes;
}

} // namespace script
