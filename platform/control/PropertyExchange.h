// One walk over a control's persisted properties that loads, checks, saves
// or resets them, so that a control names each property, its type and its
// default once:
//
//   void DoPropExchange(PropertyExchange& px)
//   {
//       px.Value(u"ComPort", comPort_, SHORT(1));
//       px.AnsiText(u"Protocol", protocol_, "9600,n,8,1");
//   }
//
// Check reads every property from the bag and refuses a value of the wrong
// type without touching the fields; Load then assigns (a property the bag
// lacks takes its default); Save writes the fields in the order walked;
// Reset assigns the defaults. After the first refusal the walk does nothing
// more and Result()/Message() tell why.
#pragma once

#include "platform/com/ControlInterfaces.h"
#include "platform/values/Variant.h"

#include <string>
#include <string_view>
#include <type_traits>

class PropertyExchange {
public:
    enum class Mode { Check, Load, Save, Reset };

    PropertyExchange(Mode mode, IPropertyBag* bag, IErrorLog* log = nullptr) : mode_(mode), bag_(bag), log_(log) {}

    Mode GetMode() const { return mode_; }
    bool IsLoading() const { return mode_ == Mode::Check || mode_ == Mode::Load; }

    // 16- and 32-bit integers (enumerations too), reals and C++ booleans.
    // VARIANT_BOOL is a 16-bit integer to the compiler: use Bool for it.
    template <typename T>
    void Value(LPCOLESTR name, T& field, T defaultValue)
    {
        VARIANT value;
        VariantInit(&value);
        Encode(field, value);
        bool found = Exchange(name, value, TypeOf<T>());
        if (mode_ == Mode::Load || mode_ == Mode::Reset)
            field = found ? Decode<T>(value) : defaultValue;
        VariantClear(&value);
    }
    void Bool(LPCOLESTR name, VARIANT_BOOL& field, VARIANT_BOOL defaultValue)
    {
        bool value = field != VARIANT_FALSE;
        Value(name, value, defaultValue != VARIANT_FALSE);
        field = value ? VARIANT_TRUE : VARIANT_FALSE;
    }
    void Text(LPCOLESTR name, std::u16string& field, std::u16string_view defaultValue);
    // Text kept in the ANSI code page by the control.
    void AnsiText(LPCOLESTR name, std::string& field, std::string_view defaultValue);

    HRESULT Result() const { return result_; }
    const std::u16string& Message() const { return message_; }

private:
    template <typename T>
    static constexpr VARTYPE TypeOf()
    {
        if constexpr (std::is_same_v<T, bool>)
            return VT_BOOL;
        else if constexpr (std::is_floating_point_v<T>)
            return VT_R8;
        else if constexpr (sizeof(T) == 2)
            return VT_I2;
        else
            return VT_I4;
    }
    template <typename T>
    static void Encode(const T& field, VARIANT& value)
    {
        value.vt = TypeOf<T>();
        if constexpr (std::is_same_v<T, bool>)
            value.boolVal = field ? VARIANT_TRUE : VARIANT_FALSE;
        else if constexpr (std::is_floating_point_v<T>)
            value.dblVal = static_cast<double>(field);
        else if constexpr (sizeof(T) == 2)
            value.iVal = static_cast<SHORT>(field);
        else
            value.lVal = static_cast<LONG>(field);
    }
    template <typename T>
    static T Decode(const VARIANT& value)
    {
        if constexpr (std::is_same_v<T, bool>)
            return value.boolVal != VARIANT_FALSE;
        else if constexpr (std::is_floating_point_v<T>)
            return static_cast<T>(value.dblVal);
        else if constexpr (sizeof(T) == 2)
            return static_cast<T>(value.iVal);
        else
            return static_cast<T>(value.lVal);
    }

    // Save: writes `value`. Check/Load: reads the property as `type` into
    // `value`; true when the bag had a usable one. Reset: false.
    bool Exchange(LPCOLESTR name, VARIANT& value, VARTYPE type);
    void Refuse(LPCOLESTR name, HRESULT code, VARTYPE type);

    Mode mode_;
    IPropertyBag* bag_;
    IErrorLog* log_;
    HRESULT result_ = S_OK;
    std::u16string message_;
};
