// The script's arrays: VBScript arrays of Variants with one or more
// dimensions, each from 0 to its upper bound. A script value holds one as an
// object of the interpreter's own (VT_UNKNOWN answering IScriptArray), so the
// platform's VariantCopy and VariantClear count its references; arrays are
// copied whenever a script assigns or passes one by value.
#pragma once

#include "platform/com/ComPtr.h"
#include "platform/com/CountedObject.h"
#include "platform/values/Variant.h"

#include <cstddef>
#include <vector>

namespace script {

struct IScriptArray : IUnknown {
    static constexpr IID iid = MakeGuid("{6C1D2B7E-3F0A-4E59-9B1C-58E2A7D40C11}");
};

class ScriptArray final : public CountedObject<IScriptArray> {
public:
    // Upper bounds of each dimension (-1 makes a dimension empty). Fails
    // with "Out of memory" beyond the script's element limit in all, and with
    // "Subscript out of range" for a bound below -1.
    static ComPtr<ScriptArray> Create(const std::vector<LONG>& upperBounds);
    // An array of one dimension holding `values`.
    static ComPtr<ScriptArray> FromValues(std::vector<Variant> values);

    // The array a value holds, or null when it holds none.
    static ScriptArray* Of(const VARIANT& value);

    ComPtr<ScriptArray> Copy() const;

    size_t Dimensions() const { return upper_.size(); }
    LONG UpperBound(size_t dimension) const { return upper_[dimension]; }
    size_t Count() const { return elements_.size(); }
    // How deeply arrays nest in this one (1: no array among its elements).
    // Nesting is bounded, so that no release of a nested array can exhaust the stack.
    int Depth() const { return depth_; }
    // Stores `value` (already a copy of the caller's) into `slot`, one of
    // this array's elements; "Out of stack space" when it would nest arrays too deeply.
    void Store(Variant& slot, Variant value);
    static constexpr int kMaxDepth = 256;

    // A fixed array (Dim a(3)) cannot be resized.
    bool IsFixed() const { return fixed_; }
    void SetFixed() { fixed_ = true; }

    // The element at `indexes` (one per dimension); "Subscript out of range" otherwise.
    Variant& At(const std::vector<LONG>& indexes);
    Variant& AtOffset(size_t offset) { return elements_[offset]; }
    const Variant& AtOffset(size_t offset) const { return elements_[offset]; }

    // ReDim Preserve: only the last dimension may change; the elements kept
    // keep their values.
    ComPtr<ScriptArray> Resized(const std::vector<LONG>& upperBounds) const;

    Variant AsValue();

private:
    ScriptArray() = default;

    std::vector<LONG> upper_;
    std::vector<Variant> elements_; // first index varies fastest
    bool fixed_ = false;
    int depth_ = 1;
};

} // namespace script
