// The station's side of late binding: objects created by programmatic
// identifier through the registry and driven by member names (reads through
// station/grading/LateCall.h), a failure thrown with the member's own
// description. Text crosses as UTF-8 on our side.
#pragma once

#include "platform/com/ComPtr.h"
#include "platform/values/Variant.h"

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

namespace station {

class AutomationError : public std::runtime_error {
public:
    AutomationError(HRESULT code, const std::string& what) : std::runtime_error(what), code_(code) {}
    HRESULT Code() const { return code_; }

private:
    HRESULT code_;
};

class Remote {
public:
    Remote() = default;
    explicit Remote(ComPtr<IDispatch> object) : object_(std::move(object)) {}
    // Throws AutomationError naming the identifier when it cannot be created.
    static Remote Create(std::u16string_view progId);

    Variant Get(std::u16string_view name, std::initializer_list<Variant> args = {}) const;
    std::string Text(std::u16string_view name, std::initializer_list<Variant> args = {}) const;
    int32_t Long(std::u16string_view name, std::initializer_list<Variant> args = {}) const;
    bool Bool(std::u16string_view name, std::initializer_list<Variant> args = {}) const;
    Remote Object(std::u16string_view name, std::initializer_list<Variant> args = {}) const;
    void Put(std::u16string_view name, const Variant& value, std::initializer_list<Variant> args = {}) const;

    IDispatch* Get() const { return object_.Get(); }
    explicit operator bool() const { return static_cast<bool>(object_); }

private:
    ComPtr<IDispatch> object_;
};

Variant Text(std::string_view utf8);
Variant Long(int32_t value);
Variant Object(const Remote& object);
// The UTF-8 text of any value the platform can convert to text.
std::string TextOf(const VARIANT& value);
// The platform's description of a failure code.
std::string DescribeCode(HRESULT code);

} // namespace station
