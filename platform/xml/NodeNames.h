// Names and kinds of nodes as the DOM reports them.
//
// Elements and attributes created by name keep that name as written
// ("ns1:getQuiz"), so the prefix and local name of such a node come from
// the text of its name; loaded ones carry a resolved namespace.
#pragma once

#include "platform/xml/XmlTree.h"
#include "typelib/TsXmlDom.h"

#include <libxml/tree.h>

#include <string>
#include <string_view>

namespace xmldom {

DOMNodeType DomTypeOf(xmlNodePtr node);

// The qualified name of an element or attribute; "#text", "#document" and
// the like for the other kinds; a processing instruction's target.
std::string NodeName(xmlNodePtr node);
std::string NodePrefix(xmlNodePtr node);
std::string NodeBaseName(xmlNodePtr node);
std::string NodeNamespaceUri(xmlNodePtr node);

// The qualified name of an element or attribute.
std::string QualifiedName(xmlNodePtr node);

// True for a name that may stand as an element or attribute name.
bool IsValidQualifiedName(const std::string& name);

// A caller's element or attribute name (`what`: "element", "attribute"),
// checked and in the tree's dictionary, to name a new node by. Refused
// with E_INVALIDARG: a NUL character ("The element name contains a NUL
// character"), a name that is no qualified name ("'1a' is not a valid
// element name"). The tree must be locked.
const xmlChar* CheckedName(XmlTree& tree, BSTR name, const char* what);

} // namespace xmldom
