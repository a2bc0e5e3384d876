/*
 * Edits the properties of one or more controls through IDispatch, laid out by a PageDescription of
 * text, integer and choice fields. SetObjects reads each field's current value, as text, from the
 * first object. SetFieldText replaces that text and marks the field changed. Apply checks every
 * changed field, writes them by name to every object, and then reads them back. A PageObject holds
 * the description and the module state by reference, so both must outlive it; it counts itself in
 * the module state while it lives.
 */
#include "platform/control/PropertyPage.h"
#include "platform/control/NameCompare.h"

#include "platform/com/ComPtr.h"
#include "platform/com/CountedObject.h"
#include "platform/com/ErrorInfo.h"
#include "platform/values/Variant.h"

#include <charconv>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace {

std::u16string_view Trim(std::u16string_view s)
{
    while (!s.empty() && (s.front() == u' ' || s.front() == u'\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == u' ' || s.back() == u'\t'))
        s.remove_suffix(1);
    return s;
}

std::u16string Decimal(LONG value)
{
    std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

// A whole number written in decimal, or nothing.
std::optional<int64_t> ParseInteger(std::u16string_view text)
{
    text = Trim(text);
    std::string narrow;
    for (char16_t c : text) {
        if (c > 0x7F)
            return std::nullopt;
        narrow += static_cast<char>(c);
    }
    if (!narrow.empty() && narrow[0] == '+')
        narrow.erase(0, 1);
    // More than 12 characters is refused, which keeps any value far inside int64_t so from_chars
    // cannot overflow; callers check the range.
    if (narrow.empty() || narrow.size() > 12)
        return std::nullopt;
    int64_t value = 0;
    // A minus sign is accepted, and the whole text must be consumed: " +42 " gives 42, while "4 2"
    // and "12a" give nothing.
    auto [end, error] = std::from_chars(narrow.data(), narrow.data() + narrow.size(), value);
    if (error != std::errc() || end != narrow.data() + narrow.size())
        return std::nullopt;
    return value;
}

class PageObject final : public CountedObject<IPropertyPageFields> {
public:
    PageObject(const PageDescription& page, ModuleState& module) : page_(page), module_(module)
    {
        module_.ObjectCreated();
        // The fields exist, with empty text, before any SetObjects, so GetField and SetFieldText
        // can index them at once.
        fields_.resize(page_.fields.size());
    }

    HRESULT GetCaption(BSTR* caption) override
    {
        if (!caption)
            return E_POINTER;
        *caption = SysAllocString(page_.caption ? page_.caption : u"");
        return *caption ? S_OK : E_OUTOFMEMORY;
    }

    HRESULT SetObjects(ULONG count, IUnknown** objects) override
    {
        // A count of 0 with null objects is allowed: it drops the objects and resets every field
        // to empty and unchanged.
        if (count && !objects)
            return E_POINTER;
        // Everything is gathered in locals and kept only when every object and every read
        // succeeds, so a failure leaves the page as it was.
        std::vector<ComPtr<IDispatch>> edited;
        for (ULONG i = 0; i < count; ++i) {
            ComPtr<IDispatch> dispatch;
            if (!objects[i] || FAILED(objects[i]->QueryInterface(IDispatch::iid, dispatch.OutVoid())))
                return E_NOINTERFACE;
            edited.push_back(std::move(dispatch));
        }
        std::vector<FieldState> fresh(page_.fields.size());
        if (!edited.empty())
            for (size_t i = 0; i < fresh.size(); ++i) {
                // Only the first object supplies the shown text.
                HRESULT hr = ReadField(edited[0].Get(), page_.fields[i], fresh[i].text);
                if (FAILED(hr))
                    return hr;
            }
        objects_ = std::move(edited);
        fields_ = std::move(fresh);
        return S_OK;
    }

    HRESULT GetFieldCount(ULONG* count) override
    {
        if (!count)
            return E_POINTER;
        *count = static_cast<ULONG>(page_.fields.size());
        return S_OK;
    }

    HRESULT GetField(ULONG index, BSTR* label, DWORD* kind, BSTR* text) override
    {
        if (index >= page_.fields.size())
            return E_INVALIDARG;
        const PageField& field = page_.fields[index];
        if (kind)
            *kind = field.kind;
        if (label)
            *label = SysAllocString(field.label);
        if (text)
            *text = SysAllocStringLen(fields_[index].text.data(), static_cast<UINT>(fields_[index].text.size()));
        return S_OK;
    }

    HRESULT GetChoiceCount(ULONG index, ULONG* count) override
    {
        if (!count)
            return E_POINTER;
        if (index >= page_.fields.size())
            return E_INVALIDARG;
        *count = page_.fields[index].kind == PAGEFIELD_CHOICE ? page_.fields[index].choiceCount : 0;
        return S_OK;
    }

    HRESULT GetChoice(ULONG index, ULONG choice, BSTR* name) override
    {
        if (!name)
            return E_POINTER;
        *name = nullptr;
        if (index >= page_.fields.size() || page_.fields[index].kind != PAGEFIELD_CHOICE ||
            choice >= page_.fields[index].choiceCount)
            return E_INVALIDARG;
        *name = SysAllocString(page_.fields[index].choices[choice]);
        return S_OK;
    }

    HRESULT SetFieldText(ULONG index, LPCOLESTR text) override
    {
        if (index >= page_.fields.size())
            return E_INVALIDARG;
        // Not checked here; Check sees the text only in Apply.
        fields_[index].text = text ? text : u"";
        fields_[index].changed = true;
        return S_OK;
    }

    HRESULT IsPageDirty() override
    {
        for (const FieldState& f : fields_)
            if (f.changed)
                return S_OK;
        return S_FALSE;
    }

    HRESULT Apply(ULONG* refusedField) override
    {
        // Parallel to fields_; the entries of unchanged fields stay empty and are never written.
        std::vector<Variant> values(fields_.size());
        // Every changed field is checked before any write, so one bad field leaves all objects
        // untouched.
        for (size_t i = 0; i < fields_.size(); ++i) {
            if (!fields_[i].changed)
                continue;
            std::u16string message;
            if (!Check(page_.fields[i], fields_[i].text, values[i], message)) {
                if (refusedField)
                    *refusedField = static_cast<ULONG>(i);
                return ReportErrorInfo(IPropertyPageFields::iid, page_.caption, message.c_str(),
                                       CTL_E_INVALIDPROPERTYVALUE);
            }
        }
        // A failing write stops at that object and field; earlier writes stay, and every changed
        // flag is still set.
        for (const ComPtr<IDispatch>& object : objects_)
            for (size_t i = 0; i < fields_.size(); ++i) {
                if (!fields_[i].changed)
                    continue;
                HRESULT hr = WriteField(object.Get(), page_.fields[i], values[i]);
                if (FAILED(hr)) {
                    if (refusedField)
                        *refusedField = static_cast<ULONG>(i);
                    return hr;
                }
            }
        // The fields show what the object now holds, in its own words.
        for (size_t i = 0; i < fields_.size(); ++i) {
            fields_[i].changed = false;
            // The result is ignored; when the read fails, the field keeps the text as typed.
            if (!objects_.empty())
                ReadField(objects_[0].Get(), page_.fields[i], fields_[i].text);
        }
        return S_OK;
    }

private:
    struct FieldState {
        std::u16string text;
        bool changed = false;
    };

    ~PageObject() override { module_.ObjectDestroyed(); }

    static HRESULT IdOf(IDispatch* object, const PageField& field, DISPID& id)
    {
        // The cast only meets GetIDsOfNames's parameter type; the name array is input to it.
        LPOLESTR name = const_cast<LPOLESTR>(field.property);
        return object->GetIDsOfNames(GUID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id);
    }

    static HRESULT ReadField(IDispatch* object, const PageField& field, std::u16string& text)
    {
        DISPID id = DISPID_UNKNOWN;
        HRESULT hr = IdOf(object, field, id);
        if (FAILED(hr))
            return hr;
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        Variant value;
        hr = object->Invoke(id, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr);
        if (FAILED(hr))
            return hr;
        Variant converted;
        // Text fields become BSTR and all others VT_I4, so a property of another type is shown in
        // the field's own form.
        hr = VariantChangeType(&converted, &value, 0, field.kind == PAGEFIELD_TEXT ? VT_BSTR : VT_I4);
        if (FAILED(hr))
            return hr;
        if (field.kind == PAGEFIELD_TEXT) {
            text.assign(converted.bstrVal ? converted.bstrVal : u"", SysStringLen(converted.bstrVal));
        } else if (field.kind == PAGEFIELD_CHOICE) {
            // Computed in 64 bits so the subtraction cannot overflow. With minimum 1 and choices
            // None, Even, Odd, the value 2 shows "Even" and the value 7 shows "7".
            int64_t position = static_cast<int64_t>(converted.lVal) - field.minimum;
            text = position >= 0 && position < field.choiceCount ? std::u16string(field.choices[position])
                                                                 : Decimal(converted.lVal);
        } else {
            text = Decimal(converted.lVal);
        }
        return S_OK;
    }

    static std::u16string RangeMessage(LONG low, LONG high)
    {
        return u"Enter an integer between " + Decimal(low) + u" and " + Decimal(high) + u".";
    }

    static bool Check(const PageField& field, const std::u16string& text, Variant& value, std::u16string& message)
    {
        switch (field.kind) {
        case PAGEFIELD_TEXT:
            // The length is counted in UTF-16 units; with maximum 8, a nine-character text is
            // refused.
            if (text.size() > static_cast<size_t>(field.maximum)) {
                message = u"Enter no more than " + Decimal(field.maximum) + u" characters.";
                return false;
            }
            value = Variant::FromString(text);
            return true;
        case PAGEFIELD_CHOICE: {
            // With minimum 1 and three choices, high is 3.
            LONG high = field.minimum + static_cast<LONG>(field.choiceCount) - 1;
            for (ULONG c = 0; c < field.choiceCount; ++c)
                if (SameNameNoCase(Trim(text), field.choices[c])) {
                    value = Variant::FromLong(field.minimum + static_cast<LONG>(c));
                    return true;
                }
            std::optional<int64_t> number = ParseInteger(text);
            if (!number || *number < field.minimum || *number > high) {
                message = RangeMessage(field.minimum, high);
                return false;
            }
            value = Variant::FromLong(static_cast<LONG>(*number));
            return true;
        }
        default: {
            std::optional<int64_t> number = ParseInteger(text);
            if (!number || *number < field.minimum || *number > field.maximum) {
                message = RangeMessage(field.minimum, field.maximum);
                return false;
            }
            value = Variant::FromLong(static_cast<LONG>(*number));
            return true;
        }
        }
    }

    static HRESULT WriteField(IDispatch* object, const PageField& field, Variant& value)
    {
        DISPID id = DISPID_UNKNOWN;
        HRESULT hr = IdOf(object, field, id);
        if (FAILED(hr))
            return hr;
        // A property put must name its single argument DISPID_PROPERTYPUT.
        DISPID named = DISPID_PROPERTYPUT;
        DISPPARAMS params{&value, &named, 1, 1};
        return object->Invoke(id, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr,
                              nullptr);
    }

    // Held by reference, so the description must outlive every page made from it.
    const PageDescription& page_;
    ModuleState& module_;
    std::vector<ComPtr<IDispatch>> objects_;
    std::vector<FieldState> fields_;
};

} // namespace

HRESULT CreatePropertyPage(const PageDescription& page, ModuleState& module, REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    auto* created = new (std::nothrow) PageObject(page, module);
    if (!created)
        return E_OUTOFMEMORY;
    // QueryInterface hands the caller its reference, or leaves *object null for an interface not
    // offered. The Release then gives up this function's own hold.
    HRESULT hr = created->QueryInterface(riid, object);
    created->Release();
    return hr;
}
