// Reading and writing record elements, beyond the toolkit's attribute readers.
#pragma once

#include "service/xml/XmlStuff.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Tessaly::RecordXml {

// An attribute read only when present: nullopt when the element does not
// have it; otherwise the value converted with the platform's rules
// (PlatformError with the conversion's code when it does not convert). An
// empty element reference throws PlatformError (E_POINTER).
std::optional<std::string> OptionalText(const XmlStuff::ElementPtr& element, const std::string& name);
std::optional<std::int32_t> OptionalInt(const XmlStuff::ElementPtr& element, const std::string& name);

// The node's name (its tag name, prefix included, for an element).
std::string NodeName(const XmlStuff::NodePtr& node);

// The first child element of that name, or an empty reference.
XmlStuff::ElementPtr FirstChildElement(const XmlStuff::NodePtr& node, const std::string& name);

// ASCII letters compared without regard to case; other bytes as they are.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

} // namespace Tessaly::RecordXml
