/*
 * Moves one property between a control's field and the property bag. It also words the refusal
 * when the bag holds a value that cannot be given as the field's type. Text and AnsiText wrap the
 * field in a variant, let Exchange read or write it, and assign the result or the default only in
 * Load and Reset.
 */
#include "platform/control/PropertyExchange.h"

#include "platform/values/CodePage.h"
#include "platform/values/Variant.h"

namespace {

// Any type not listed here is called text in a refusal message, VT_BSTR among them.
std::u16string_view TypeWords(VARTYPE type)
{
    switch (type) {
    case VT_I2:
        return u"a 16-bit integer";
    case VT_I4:
        return u"a 32-bit integer";
    case VT_BOOL:
        return u"True or False";
    case VT_R8:
        return u"a number";
    default:
        return u"text";
    }
}

} // namespace

bool PropertyExchange::Exchange(LPCOLESTR name, VARIANT& value, VARTYPE type)
{
    // In Reset the false answer is what makes the caller assign the default.
    if (FAILED(result_) || mode_ == Mode::Reset)
        return false;
    if (!bag_) {
        result_ = E_POINTER;
        message_ = u"There is no property bag.";
        return false;
    }
    if (mode_ == Mode::Save) {
        HRESULT hr = bag_->Write(name, &value);
        if (FAILED(hr)) {
            result_ = hr;
            message_ = u"The property \"" + std::u16string(name) + u"\" could not be stored.";
        }
        return false;
    }
    VariantClear(&value);
    // Following IPropertyBag's rule, the wanted type is set in vt before Read, so the bag is asked
    // for that type.
    value.vt = type;
    HRESULT hr = bag_->Read(name, &value, log_);
    if (hr == E_INVALIDARG) { // not in the bag: the default
        VariantInit(&value);
        return false;
    }
    if (FAILED(hr) || value.vt != type) {
        VariantClear(&value);
        // A read that succeeds in another type still counts as a type mismatch.
        Refuse(name, FAILED(hr) ? hr : DISP_E_TYPEMISMATCH, type);
        return false;
    }
    return true;
}

void PropertyExchange::Refuse(LPCOLESTR name, HRESULT code, VARTYPE type)
{
    // Reads the property again as text, without the error log, only to quote it; if that read
    // fails an empty string is quoted. A VT_I2 property "ComPort" holding "abc" gives: The
    // property "ComPort" holds "abc", which is not a 16-bit integer.
    Variant raw;
    raw.vt = VT_BSTR;
    raw.bstrVal = nullptr;
    std::u16string shown;
    if (SUCCEEDED(bag_->Read(name, &raw, nullptr)) && raw.vt == VT_BSTR && raw.bstrVal)
        shown = std::u16string(raw.bstrVal, SysStringLen(raw.bstrVal));
    result_ = code;
    message_ = u"The property \"" + std::u16string(name) + u"\" holds \"" + shown + u"\", which is not " +
               std::u16string(TypeWords(type)) + (code == DISP_E_OVERFLOW ? u" in range." : u".");
}

void PropertyExchange::Text(LPCOLESTR name, std::u16string& field, std::u16string_view defaultValue)
{
    Variant value = Variant::FromString(field);
    bool found = Exchange(name, value, VT_BSTR);
    if (mode_ == Mode::Load || mode_ == Mode::Reset)
        field = found ? std::u16string(value.bstrVal ? value.bstrVal : u"", SysStringLen(value.bstrVal))
                      : std::u16string(defaultValue);
}

void PropertyExchange::AnsiText(LPCOLESTR name, std::string& field, std::string_view defaultValue)
{
    // Only Load and Reset convert back, so Check leaves the ANSI field as it was.
    std::u16string wide = AnsiToWide(field);
    Text(name, wide, AnsiToWide(defaultValue));
    if (mode_ == Mode::Load || mode_ == Mode::Reset)
        field = WideToAnsi(wide);
}
