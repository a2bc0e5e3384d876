// Bounds that keep any script, however wrong, from exhausting the process,
// and the checks that hold them. Every size is checked before the memory is
// taken. The limits are those of the interpreter running on the calling
// thread (the defaults when none runs), so that built-ins and values reach
// them without a global anyone could change under a running script.
#pragma once

#include "platform/values/Variant.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace script {

struct ScriptLimits {
    int maxCallDepth = 2000;                       // nested procedure calls ("Out of stack space")
    size_t maxArrayElements = size_t{1} << 23;     // elements of one array ("Out of memory")
    size_t maxTextLength = size_t{1} << 25;        // characters of one text ("Out of memory")
    size_t maxTotalBytes = size_t{1} << 30;        // texts and arrays the script's variables hold
    uint64_t maxSteps = 0;                         // statements and loop rounds run; 0: no limit
};

// The limits of the script running on this thread.
const ScriptLimits& CurrentLimits();

// "Out of memory" (7) unless a text of `length` characters may be built.
void RequireTextLength(size_t length);
// "Out of memory" unless an array of `count` elements may be built.
void RequireArrayElements(size_t count);
// Called before the script keeps `bytes` more (a text or array made, a value
// stored): once enough has been kept since the last count, the running
// interpreter counts what its variables hold, and "Out of memory" when that
// and `bytes` would pass maxTotalBytes. The cost of counting is spread over
// the bytes kept in between, so it stays proportional to the work done.
void ChargeBytes(size_t bytes);
// The bytes of texts and arrays (with their elements) a value holds.
size_t ValueBytes(const VARIANT& value);

// Makes `limits` current on this thread for its lifetime; `census` gives
// the bytes the script's variables hold now.
class ActiveLimits {
public:
    ActiveLimits(const ScriptLimits& limits, std::function<size_t()> census);
    ~ActiveLimits();
    ActiveLimits(const ActiveLimits&) = delete;
    ActiveLimits& operator=(const ActiveLimits&) = delete;

private:
    friend void ChargeBytes(size_t bytes);
    friend const ScriptLimits& CurrentLimits();
    const ScriptLimits& limits_;
    std::function<size_t()> census_;
    size_t sinceCensus_ = 0;
    size_t nextCensus_;
    ActiveLimits* previous_;
};

} // namespace script
