// The DOM calls the request pipeline makes: the XML toolkit's element
// helpers, under the names the pipeline has always used.
#pragma once

#include "service/xml/XmlElements.h"

namespace Tessaly::Dom {

using XmlStuff::AppendChild;
using XmlStuff::AsElement;
using XmlStuff::CreateElement;
using XmlStuff::SelectAll;
using XmlStuff::SelectSingle;
using XmlStuff::SetAttribute;
using XmlStuff::SetProperty;
using XmlStuff::TextOf;
using XmlStuff::XmlOf;

} // namespace Tessaly::Dom
