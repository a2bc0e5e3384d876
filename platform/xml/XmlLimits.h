// Limits that protect the component from hostile or runaway documents.
#pragma once

namespace xmldom {

// Deepest element nesting a document may have, loaded or built. Legitimate
// documents stay far below it; without a bound, deep trees make selections
// and copies slow (work per level) and recursion inside libxml2 unsafe.
constexpr int kMaxElementDepth = 1024;

// Work one XPath selection may do, in libxml2's evaluation steps (about one
// per node visited). Selections over the largest replies need a few million;
// nested whole-document scans such as //*[count(//*[count(//*)>0])>0] grow
// with the cube of the document and would hold its lock for hours.
constexpr unsigned long kMaxXPathOperations = 50'000'000;

} // namespace xmldom
