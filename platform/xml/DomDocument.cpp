/*
 * Implements the document object, which keeps the current tree, the last parse failure, the async
 * flag and the selection namespaces under stateMutex_. Every member runs inside DomCall, so
 * exceptions become result codes and error information. Members get the tree as a shared_ptr copy
 * through CurrentTree or Ref and take the tree's own TreeLock for edits. Because of this, loadXML
 * can swap in a new tree while holders of the old one keep their copy. Document members report
 * against IXMLDOMDocument, and the property members report against IXMLDOMDocument2.
 */
#include "platform/xml/DomDocument.h"

#include "platform/values/TextCase.h"
#include "platform/xml/DomCall.h"
#include "platform/xml/DomParseError.h"
#include "platform/xml/NodeNames.h"
#include "platform/xml/TreeEdit.h"
#include "platform/xml/Utf8Text.h"
#include "platform/xml/XPathSelect.h"

#include <libxml/parser.h>

#include <mutex>

namespace xmldom {

namespace {

enum class Property { SelectionLanguage, SelectionNamespaces };

// Property names match regardless of ASCII case, so "selectionlanguage" is accepted; any other
// name gives E_INVALIDARG.
Property PropertyNamed(const std::string& name)
{
    if (EqualsAsciiNoCase(name, "SelectionLanguage"))
        return Property::SelectionLanguage;
    if (EqualsAsciiNoCase(name, "SelectionNamespaces"))
        return Property::SelectionNamespaces;
    throw DomError(E_INVALIDARG, "The document has no property named '" + name + "'");
}

template <typename Body>
HRESULT OnDocument(Body&& body)
{
    return DomCall(IXMLDOMDocument::iid, body);
}

} // namespace

HRESULT DomDocument::FinalConstruct()
{
    static std::once_flag initialised;
    return DomCall(IXMLDOMDocument::iid, [&] {
        // libxml2's global initialisation runs once per process, whichever document is constructed
        // first, even when several threads construct documents at once.
        std::call_once(initialised, [] { xmlInitParser(); });
        tree_ = XmlTree::CreateEmpty();
        return S_OK;
    });
}

std::shared_ptr<XmlTree> DomDocument::CurrentTree()
{
    // The pointer is copied under the lock, so the tree lives as long as the caller's copy even if
    // loadXML replaces it in the meantime.
    std::lock_guard<std::mutex> guard(stateMutex_);
    return tree_;
}

std::shared_ptr<const NamespaceBindings> DomDocument::SelectionBindings()
{
    std::lock_guard<std::mutex> guard(stateMutex_);
    return bindings_;
}

NodeRef DomDocument::Ref()
{
    std::shared_ptr<XmlTree> tree = CurrentTree();
    xmlNodePtr node = tree->DocumentNode();
    return NodeRef{this, std::move(tree), node};
}

HRESULT DomDocument::get_documentElement(IXMLDOMElement** element)
{
    return OnDocument([&] {
        ClearOut(element);
        NodeRef ref = Ref();
        TreeLock lock(*ref.tree);
        *element = WrapElement(ref, xmlDocGetRootElement(ref.tree->Document())).Detach();
        // An empty document, such as the one left by a failed load, has no root, so the result is
        // null with S_FALSE.
        return *element ? S_OK : S_FALSE;
    });
}

HRESULT DomDocument::createElement(BSTR tagName, IXMLDOMElement** element)
{
    return OnDocument([&] {
        ClearOut(element);
        RefuseNul(tagName, "The element name");
        NodeRef ref = Ref();
        TreeLock lock(*ref.tree);
        *element = WrapElement(ref, CreateElement(*ref.tree, CheckedName(*ref.tree, tagName, "element"))).Detach();
        return S_OK;
    });
}

HRESULT DomDocument::createTextNode(BSTR data, IXMLDOMNode** text)
{
    return OnDocument([&] {
        ClearOut(text);
        std::string content = Utf8Argument(data, "The text");
        NodeRef ref = Ref();
        TreeLock lock(*ref.tree);
        *text = WrapNode(ref, CreateText(*ref.tree, content)).Detach();
        return S_OK;
    });
}

HRESULT DomDocument::get_async(VARIANT_BOOL* isAsync)
{
    return OnDocument([&] {
        ClearOut(isAsync);
        std::lock_guard<std::mutex> guard(stateMutex_);
        *isAsync = async_ ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    });
}

// Loading text is always complete when loadXML returns; the flag is kept
// for callers that set and read it.
HRESULT DomDocument::put_async(VARIANT_BOOL isAsync)
{
    return OnDocument([&] {
        std::lock_guard<std::mutex> guard(stateMutex_);
        async_ = isAsync != VARIANT_FALSE;
        return S_OK;
    });
}

HRESULT DomDocument::loadXML(BSTR xmlString, VARIANT_BOOL* isSuccessful)
{
    return OnDocument([&] {
        ClearOut(isSuccessful);
        // Parsing runs without stateMutex_ held, so a long parse does not block the other members.
        ParseOutcome outcome = ParseDocument(Utf8FromBstr(xmlString));
        // A failed load leaves the document empty, as a fresh one.
        std::shared_ptr<XmlTree> tree = outcome.tree ? outcome.tree : XmlTree::CreateEmpty();
        // The tree and the failure are replaced together, so get_parseError describes the text
        // behind the current tree; after a success the failure is the default one, with code 0.
        std::lock_guard<std::mutex> guard(stateMutex_);
        tree_ = std::move(tree);
        lastError_ = outcome.failure;
        *isSuccessful = outcome.tree ? VARIANT_TRUE : VARIANT_FALSE;
        return outcome.tree ? S_OK : S_FALSE;
    });
}

HRESULT DomDocument::get_parseError(IXMLDOMParseError** errorObj)
{
    return OnDocument([&] {
        ClearOut(errorObj);
        ParseFailure failure;
        {
            std::lock_guard<std::mutex> guard(stateMutex_);
            failure = lastError_;
        }
        ComPtr<DomParseError> error = CreateComponentObject<DomParseError>();
        error->Bind(std::move(failure));
        *errorObj = error.Detach();
        return S_OK;
    });
}

HRESULT DomDocument::setProperty(BSTR name, VARIANT value)
{
    return DomCall(IXMLDOMDocument2::iid, [&] {
        std::string propertyName = Utf8FromBstr(name);
        Property property = PropertyNamed(propertyName);
        Variant text;
        HRESULT hr = VariantChangeType(&text, &value, 0, VT_BSTR);
        if (FAILED(hr))
            throw DomError(hr, "The value of " + propertyName + " must be text");
        std::string utf8 = Utf8Argument(text.bstrVal, "The property value");
        // SelectionLanguage is only validated: nothing is stored, and getProperty always reports
        // "XPath".
        if (property == Property::SelectionLanguage) {
            if (!EqualsAsciiNoCase(utf8, "XPath"))
                throw DomError(E_INVALIDARG, "SelectionLanguage '" + utf8 + "' is not supported; only XPath is");
            return S_OK;
        }
        // The bindings are parsed before the lock is taken; if parsing throws, the previous
        // bindings and text remain.
        auto bindings = std::make_shared<const NamespaceBindings>(ParseSelectionNamespaces(utf8));
        std::lock_guard<std::mutex> guard(stateMutex_);
        // Declarations that yield no bindings are stored as null, while the raw text is still kept
        // for getProperty.
        bindings_ = bindings->empty() ? nullptr : std::move(bindings);
        selectionNamespaces_ = std::move(utf8);
        return S_OK;
    });
}

HRESULT DomDocument::getProperty(BSTR name, VARIANT* value)
{
    return DomCall(IXMLDOMDocument2::iid, [&] {
        ClearOut(value);
        Property property = PropertyNamed(Utf8FromBstr(name));
        std::string text = "XPath";
        if (property == Property::SelectionNamespaces) {
            std::lock_guard<std::mutex> guard(stateMutex_);
            text = selectionNamespaces_;
        }
        // vt is set last, so if allocating the string throws, the out value stays empty.
        value->bstrVal = BstrFromUtf8(text);
        value->vt = VT_BSTR;
        return S_OK;
    });
}

} // namespace xmldom
