// Late-bound reads for the station's loaders: a member by name, its result
// converted, a failure thrown as std::runtime_error naming the member and
// the object's own description of what went wrong.
#pragma once

#include "platform/com/ComPtr.h"
#include "platform/values/Variant.h"

#include <initializer_list>
#include <string>
#include <string_view>

namespace station::late {

// The member's result as it came (property get or method call).
Variant Get(IDispatch* object, std::u16string_view member, std::initializer_list<Variant> args = {});
int32_t GetLong(IDispatch* object, std::u16string_view member, std::initializer_list<Variant> args = {});
// Text in UTF-8.
std::string GetText(IDispatch* object, std::u16string_view member, std::initializer_list<Variant> args = {});
ComPtr<IDispatch> GetObject(IDispatch* object, std::u16string_view member, std::initializer_list<Variant> args = {});

Variant Text(std::string_view utf8);

}  // namespace station::late
