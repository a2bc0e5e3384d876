// Just enough JSON for the web interface: strings escaped, objects and
// arrays written in order by the caller.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace station::web {

// A JSON string literal, quotes included.
std::string JsonString(std::string_view text);

// The string members of a flat JSON object ({"name": "value", ...});
// anything else in it is ignored. Throws on text that is not such an object.
std::map<std::string, std::string> ParseFlatJsonObject(std::string_view text);

} // namespace station::web
