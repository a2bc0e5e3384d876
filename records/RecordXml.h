// Reading record elements, beyond what the XML toolkit offers.
#pragma once

#include "platform/values/Bstr.h"
#include "service/xml/XmlElements.h"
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

// The attribute's value as the text the document holds (UTF-16, before any
// code-page conversion), nullopt when the element is empty or lacks it. For
// comparing identifiers exactly as the document writes them.
std::optional<std::u16string> DocumentText(const XmlStuff::ElementPtr& element, const BStr& name);

// The forms of XmlStuff::GetAttributeText and GetAttributeInt with a
// default, with the same results, that look the attribute up instead of
// catching the toolkit's XmlException: a record of many elements reads
// absent attributes without building a message for each.
std::string TextOr(const XmlStuff::ElementPtr& element, const std::string& name, const std::string& defaultText);
std::int32_t IntOr(const XmlStuff::ElementPtr& element, const std::string& name, std::int32_t defaultValue);
double RealOr(const XmlStuff::ElementPtr& element, const std::string& name, double defaultValue);

// An attribute name with its UTF-16 form made once, for records that read
// or write the same attributes of many elements. The readers taking one
// have the results of the toolkit's (XmlStuff::GetAttributeText and
// GetAttributeInt, with or without a default).
using AttributeName = XmlStuff::XmlName;
std::string Text(const XmlStuff::ElementPtr& element, const AttributeName& name);
std::string TextOr(const XmlStuff::ElementPtr& element, const AttributeName& name, const std::string& defaultText);
std::int32_t IntOr(const XmlStuff::ElementPtr& element, const AttributeName& name, std::int32_t defaultValue);

// The first child element of that name, or an empty reference.
XmlStuff::ElementPtr FirstChildElement(const XmlStuff::NodePtr& node, const std::string& name);

} // namespace Tessaly::RecordXml
