// TsHostTest.Sample: the automation class the host's end-to-end tests drive.
#include "typelib/TsHostTest.h"

#include "platform/values/Bstr.h"
#include "platform/com/ComObject.h"
#include "platform/com/CountedObject.h"
#include "platform/com/EnumVariant.h"
#include "platform/com/ErrorInfo.h"
#include "platform/values/Variant.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

// Leaves error information as a failing member of this class does.
HRESULT Report(const std::u16string& description, HRESULT code)
{
    // Builds an error record carrying the interface's IID, a fixed source name and the
    // description, and installs it as the thread's error information. It returns `code` unchanged,
    // so a member can write `return Report(...)`. If the record cannot be created, only the code
    // goes back. The local copies exist because the setters take writable pointers, and `data()`
    // on the const parameter would not give one.
    ComPtr<ICreateErrorInfo> info;
    if (SUCCEEDED(CreateErrorInfo(info.Out()))) {
        info->SetGUID(IID_ITsHostSample);
        std::u16string source = u"TsHostTest.Sample.1";
        info->SetSource(source.data());
        std::u16string text = description;
        info->SetDescription(text.data());
        if (auto record = info.As<IErrorInfo>())
            SetErrorInfo(0, record.Get());
    }
    return code;
}

// std::to_string yields only ASCII digits and a minus sign, so widening each char to char16_t
// gives the same text; for example -3 becomes u"-3".
std::u16string Digits(long long value)
{
    std::string s = std::to_string(value);
    return std::u16string(s.begin(), s.end());
}

// Hands out texts one at a time, as a collection's enumerator does.
class LetterEnumerator final : public CountedObject<IEnumVARIANT> {
public:
    explicit LetterEnumerator(std::vector<std::u16string> items) : items_(std::move(items)) {}
    // Copies up to `count` items from the current position, each as a newly allocated string
    // variant. For example, with 2 items left and `count` 3, `fetched` is 2 and the result is
    // S_FALSE. `fetched` may be null.
    HRESULT Next(ULONG count, VARIANT* items, ULONG* fetched) override
    {
        ULONG given = 0;
        for (; given < count && next_ < items_.size(); ++given, ++next_)
            items[given] = Variant::FromString(items_[next_]).Detach();
        if (fetched)
            *fetched = given;
        return given == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) override
    {
        // Clamps at the end instead of running past it. Skipping exactly onto the end also returns
        // S_FALSE, because the position is no longer below the size.
        next_ = std::min(items_.size(), next_ + count);
        return next_ < items_.size() ? S_OK : S_FALSE;
    }
    HRESULT Reset() override
    {
        next_ = 0;
        return S_OK;
    }
    HRESULT Clone(IEnumVARIANT**) override { return E_NOTIMPL; }

private:
    std::vector<std::u16string> items_;
    size_t next_ = 0;
};

// Holds a name, a sparse grid of boolean cells, a call counter and a child reference, each read
// and written under the object's lock. Add, Describe and get_Ratio only compute from their
// arguments and take no lock.
class CTsHostSample : public DispatchObject<CTsHostSample, ITsHostSample> {
public:
    static const CoClassDescription& CoClass() { return TsHostSample_CoClass; }

    HRESULT get_Name(BSTR* pVal) override
    {
        if (!pVal)
            return E_POINTER;
        std::lock_guard lock(ObjectLock());
        *pVal = SysAllocStringLen(name_.data(), static_cast<UINT>(name_.size()));
        return S_OK;
    }
    HRESULT put_Name(BSTR newVal) override
    {
        std::lock_guard lock(ObjectLock());
        name_ = newVal ? std::u16string(newVal, SysStringLen(newVal)) : std::u16string();
        return S_OK;
    }
    HRESULT get_Cell(LONG nRow, LONG nCol, VARIANT_BOOL* pVal) override
    {
        if (!pVal)
            return E_POINTER;
        std::lock_guard lock(ObjectLock());
        // Cells are indexed from 1. A row or column below 1 fails with DISP_E_EXCEPTION and a
        // description naming both indexes, such as "row=0 col=2".
        if (nRow < 1 || nCol < 1)
            return Report(u"Cell index out of bounds: row=" + Digits(nRow) + u" col=" + Digits(nCol),
                          DISP_E_EXCEPTION);
        // `find` is used instead of `operator[]`, so reading a cell that was never set gives false
        // without adding an entry.
        auto it = cells_.find({nRow, nCol});
        *pVal = it != cells_.end() && it->second ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT put_Cell(LONG nRow, LONG nCol, VARIANT_BOOL newVal) override
    {
        std::lock_guard lock(ObjectLock());
        if (nRow < 1 || nCol < 1)
            return Report(u"Cell index out of bounds: row=" + Digits(nRow) + u" col=" + Digits(nCol),
                          DISP_E_EXCEPTION);
        // Only exactly VARIANT_TRUE is stored as true; any other value, including other nonzero
        // ones, is stored as false.
        cells_[{nRow, nCol}] = newVal == VARIANT_TRUE;
        return S_OK;
    }
    HRESULT Add(LONG a, LONG b, LONG* pVal) override
    {
        if (!pVal)
            return E_POINTER;
        *pVal = a + b;
        return S_OK;
    }
    // "<type tag>:<value as text>", so tests see exactly what the host passed.
    HRESULT Describe(VARIANT value, BSTR* pVal) override
    {
        if (!pVal)
            return E_POINTER;
        // The tag is the numeric VARTYPE, so a VT_I4 holding 7 gives "3:7". VARIANT_ALPHABOOL
        // turns booleans into words instead of numbers. When the conversion fails, the text is
        // just the tag and the colon.
        std::u16string text = Digits(value.vt) + u":";
        if (value.vt == VT_DISPATCH) {
            text += value.pdispVal ? u"object" : u"nothing";
        } else {
            Variant converted;
            if (SUCCEEDED(VariantChangeType(&converted, &value, VARIANT_ALPHABOOL, VT_BSTR)))
                text += std::u16string(converted.bstrVal, SysStringLen(converted.bstrVal));
        }
        *pVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        return S_OK;
    }
    HRESULT CreateChild(BSTR name, ITsHostSample** ppChild) override
    {
        if (!ppChild)
            return E_POINTER;
        *ppChild = nullptr;
        ComPtr<ITsHostSample> child;
        // The child is a new object of this same class. Its name comes from `name`, and a null
        // BSTR gives an empty name.
        HRESULT hr = CreateInstance(nullptr, ITsHostSample::iid, child.OutVoid());
        if (FAILED(hr))
            return hr;
        child->put_Name(name);
        *ppChild = child.Detach();
        return S_OK;
    }
    HRESULT Fail(BSTR message) override
    {
        // A null message gives an empty description, and the result is always DISP_E_EXCEPTION.
        return Report(message ? std::u16string(message, SysStringLen(message)) : std::u16string(), DISP_E_EXCEPTION);
    }
    // Fails with a bare result code and no error information.
    HRESULT FailWith(LONG code) override { return code; }
    HRESULT Touch() override
    {
        std::lock_guard lock(ObjectLock());
        ++count_;
        return S_OK;
    }
    HRESULT get_Count(LONG* pVal) override
    {
        if (!pVal)
            return E_POINTER;
        std::lock_guard lock(ObjectLock());
        *pVal = count_;
        return S_OK;
    }
    HRESULT get_Ratio(DOUBLE* pVal) override
    {
        if (!pVal)
            return E_POINTER;
        *pVal = 2.5;
        return S_OK;
    }
    HRESULT get_Child(ITsHostSample** ppVal) override
    {
        std::lock_guard lock(ObjectLock());
        return child_.CopyTo(ppVal);
    }
    HRESULT putref_Child(ITsHostSample* newVal) override
    {
        std::lock_guard lock(ObjectLock());
        // Replaces the held reference, so a null `newVal` clears the child.
        child_ = ComPtr<ITsHostSample>(newVal);
        return S_OK;
    }
    HRESULT CallBack(IDispatch* target, BSTR method, VARIANT argument, VARIANT* pVal) override
    {
        if (!target || !pVal)
            return E_POINTER;
        DISPID id = DISPID_UNKNOWN;
        std::u16string name = method ? std::u16string(method, SysStringLen(method)) : std::u16string();
        LPOLESTR names[] = {name.data()};
        // The name is looked up on the target first. If the lookup fails, the member reports "No
        // member <name>" with the lookup's own failure code.
        HRESULT hr = target->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
        if (FAILED(hr))
            return Report(u"No member " + name, hr);
        // The fields are the argument array, the named-argument IDs, the argument count and the
        // named count: one positional argument and no named ones.
        DISPPARAMS params{&argument, nullptr, 1, 0};
        EXCEPINFO exception{};
        // Both DISPATCH_METHOD and DISPATCH_PROPERTYGET are allowed, so the target may expose the
        // member as either a function or a property.
        hr = target->Invoke(id, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &params, pVal, &exception, nullptr);
        if (hr == DISP_E_EXCEPTION) {
            // The callee's report, passed on as this member's own.
            std::u16string text = exception.bstrDescription
                                      ? std::u16string(exception.bstrDescription, SysStringLen(exception.bstrDescription))
                                      : std::u16string();
            HRESULT code = exception.scode;
            // The strings in EXCEPINFO belong to the caller once Invoke returns, so all three are
            // freed after the description has been copied out.
            SysFreeString(exception.bstrSource);
            SysFreeString(exception.bstrDescription);
            SysFreeString(exception.bstrHelpFile);
            return Report(text, code);
        }
        return hr;
    }
    HRESULT get__NewEnum(IUnknown** ppEnum) override
    {
        if (!ppEnum)
            return E_POINTER;
        // The letters are copied under the lock, so a later change of Name does not alter an
        // enumeration in progress. Each UTF-16 unit becomes its own one-character text, so "Ab"
        // enumerates as "A" then "b".
        std::vector<std::u16string> letters;
        {
            std::lock_guard lock(ObjectLock());
            for (char16_t c : name_)
                letters.emplace_back(1, c);
        }
        *ppEnum = new LetterEnumerator(std::move(letters));
        return S_OK;
    }

private:
    std::u16string name_;
    std::map<std::pair<LONG, LONG>, bool> cells_;
    LONG count_ = 0;
    ComPtr<ITsHostSample> child_;
};

const ModuleDescription& DescribeModule()
{
    // The class count given to the module description (1) must match the number of entries in
    // `classes`.
    static const ClassEntry classes[] = {{&TsHostSample_CoClass, &CTsHostSample::CreateInstance}};
    static const ModuleDescription module{&TsHostTest_TypeLib, classes, 1, &ThisModule()};
    return module;
}

} // namespace

TS_DEFINE_MODULE(DescribeModule)
