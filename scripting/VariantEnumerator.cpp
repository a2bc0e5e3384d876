/*
 * Implements IEnumVARIANT over a fixed list of values: NewVariantEnumerator moves them into a
 * shared read-only vector. Each enumerator and each of its clones holds that vector plus its own
 * next index, so clones advance independently without copying the values.
 */
#include "scripting/VariantEnumerator.h"

#include "platform/com/CountedObject.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace scripting {

namespace {

// The values are shared between an enumerator and its clones; each keeps its
// own position.
class VariantEnumerator final : public CountedObject<IEnumVARIANT> {
public:
    VariantEnumerator(std::shared_ptr<const std::vector<Variant>> values, size_t next)
        : values_(std::move(values)), next_(next)
    {
    }

    HRESULT Next(ULONG count, VARIANT* items, ULONG* fetched) override
    {
        // A null fetched pointer is allowed only when one item is asked for.
        if (!items || (!fetched && count != 1))
            return E_POINTER;
        ULONG given = 0;
        for (; given < count && next_ < values_->size(); ++given, ++next_) {
            HRESULT hr = VariantCopy(&items[given], &(*values_)[next_]);
            if (FAILED(hr)) {
                // On a failed copy the items already copied are cleared, so a failing Next hands
                // back nothing.
                for (ULONG i = 0; i < given; ++i)
                    VariantClear(&items[i]);
                return hr;
            }
        }
        if (fetched)
            *fetched = given;
        return given == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) override
    {
        size_t left = values_->size() - next_;
        next_ += std::min<size_t>(left, count);
        // Example: with 2 values left, Skip(5) moves to the end and returns S_FALSE.
        return count <= left ? S_OK : S_FALSE;
    }
    HRESULT Reset() override
    {
        next_ = 0;
        return S_OK;
    }
    HRESULT Clone(IEnumVARIANT** copy) override
    {
        if (!copy)
            return E_POINTER;
        *copy = new (std::nothrow) VariantEnumerator(values_, next_);
        return *copy ? S_OK : E_OUTOFMEMORY;
    }

private:
    std::shared_ptr<const std::vector<Variant>> values_;
    size_t next_;
};

} // namespace

IUnknown* NewVariantEnumerator(std::vector<Variant> values)
{
    auto shared = std::make_shared<const std::vector<Variant>>(std::move(values));
    return new VariantEnumerator(std::move(shared), 0);
}

} // namespace scripting
