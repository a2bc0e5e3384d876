// Reading record elements, beyond what the XML toolkit offers.
#pragma once

#include "service/xml/XmlStuff.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Tessaly::RecordXml {

// An integer attribute read only when present (as
// XmlStuff::GetAttributeTextIfPresent): nullopt when the element does not
// have it; a value that does not convert throws PlatformError with the
// conversion's code.
std::optional<std::int32_t> OptionalInt(const XmlStuff::ElementPtr& element, const std::string& name);

// The first child element of that name, or an empty reference.
XmlStuff::ElementPtr FirstChildElement(const XmlStuff::NodePtr& node, const std::string& name);

} // namespace Tessaly::RecordXml
