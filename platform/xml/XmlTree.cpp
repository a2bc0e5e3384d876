#include "platform/xml/XmlTree.h"

#include <libxml/dict.h>
#include <libxml/xmlerror.h>
#include <libxml/xpathInternals.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace xmldom {

namespace {
void DiscardError(void*, xmlErrorPtr) {}
} // namespace

ScopedErrorHandler::ScopedErrorHandler(void* context, xmlStructuredErrorFunc handler)
    : previous_(xmlStructuredError), previousContext_(xmlStructuredErrorContext)
{
    xmlSetStructuredErrorFunc(context, handler);
}

ScopedErrorHandler::~ScopedErrorHandler()
{
    xmlSetStructuredErrorFunc(previousContext_, previous_);
}

QuietLibxml::QuietLibxml() : ScopedErrorHandler(nullptr, DiscardError) {}

namespace {
const xmlChar* const kUtf8 = reinterpret_cast<const xmlChar*>("UTF-8");
} // namespace

void MarkUtf8(xmlDocPtr document)
{
    // Serialisation writes attribute values of a document without a known
    // encoding as character references; the tree holds UTF-8, so it says so.
    if (document->encoding && xmlStrEqual(document->encoding, kUtf8))
        return;
    const xmlChar* encoding = xmlStrdup(kUtf8);
    if (!encoding)
        throw std::bad_alloc();
    xmlFree(const_cast<xmlChar*>(document->encoding));
    document->encoding = encoding;
}

XmlTree::XmlTree(OwnedDocument document) : document_(std::move(document)) {}

XmlTree::~XmlTree()
{
    QuietLibxml quiet;
    if (xpath_)
        xmlXPathFreeContext(xpath_);
    // Decide which detached nodes are still roots before freeing any: a
    // detached node appended below another is freed with that one. They go
    // before the document, whose dictionary their names may live in.
    // A node may have been detached more than once.
    std::vector<xmlNodePtr> roots;
    for (xmlNodePtr node : detached_)
        if (!node->parent)
            roots.push_back(node);
    std::sort(roots.begin(), roots.end());
    roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
    for (xmlNodePtr node : roots)
        xmlFreeNode(node);
    document_.reset(); // while libxml2 is still quiet
}

std::shared_ptr<XmlTree> XmlTree::CreateEmpty()
{
    OwnedDocument document(xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0")));
    if (!document)
        throw std::bad_alloc();
    // Names of built nodes are kept once in the document's dictionary, as
    // in a parsed one, instead of once per node.
    document->dict = xmlDictCreate();
    if (!document->dict)
        throw std::bad_alloc();
    MarkUtf8(document.get());
    return std::make_shared<XmlTree>(std::move(document));
}

namespace {

bool SameText(const std::u16string& known, std::u16string_view name)
{
    return known.size() == name.size() && std::memcmp(known.data(), name.data(), name.size() * sizeof(char16_t)) == 0;
}

} // namespace

const xmlChar* XmlTree::KnownName(std::u16string_view name)
{
    // The caller's string is usually the one it passed before: found by
    // its address (and then compared) before the texts are compared.
    for (const KnownNameEntry& known : knownNames_)
        if (known.lastSeen == name.data() && SameText(known.wide, name))
            return known.interned;
    for (KnownNameEntry& known : knownNames_)
        if (SameText(known.wide, name)) {
            known.lastSeen = name.data();
            return known.interned;
        }
    return nullptr;
}

const xmlChar* XmlTree::RememberName(std::u16string_view name, const std::string& utf8)
{
    xmlDictPtr dictionary = document_->dict;
    if (!dictionary) {
        // A parsed document always has one; this is only a safeguard.
        dictionary = document_->dict = xmlDictCreate();
        if (!dictionary)
            throw std::bad_alloc();
    }
    const xmlChar* interned = xmlDictLookup(dictionary, reinterpret_cast<const xmlChar*>(utf8.c_str()),
                                            static_cast<int>(utf8.size()));
    if (!interned)
        throw std::bad_alloc();
    if (knownNames_.size() < kKnownNames)
        knownNames_.push_back({std::u16string(name), interned, name.data()});
    return interned;
}

xmlXPathContextPtr XmlTree::XPathContext(const std::shared_ptr<const NamespaceBindings>& bindings)
{
    if (!xpath_) {
        xpath_ = xmlXPathNewContext(document_.get());
        if (!xpath_)
            throw std::bad_alloc();
    }
    if (registered_ != bindings) {
        xmlXPathRegisteredNsCleanup(xpath_);
        registered_.reset();
        if (bindings)
            for (const auto& [prefix, uri] : *bindings)
                if (xmlXPathRegisterNs(xpath_, reinterpret_cast<const xmlChar*>(prefix.c_str()),
                                       reinterpret_cast<const xmlChar*>(uri.c_str())) != 0)
                    throw std::bad_alloc();
        registered_ = bindings;
    }
    return xpath_;
}

} // namespace xmldom
