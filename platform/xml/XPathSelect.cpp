/*
 * Turns the SelectionNamespaces text into prefix/namespace pairs and runs XPath selections through
 * the tree's single libxml2 XPath context. ParseSelectionNamespaces moves one cursor through the
 * text and throws E_INVALIDARG at the first defect, so it either returns every binding or none.
 * SelectNodes borrows the context, sets its node and operation budget afresh, and compiles and
 * evaluates while a thread-wide handler collects the first libxml2 message for the error text. The
 * compiled expression and the result object are owned by unique_ptrs with libxml2 deleters, so
 * they are freed on every path, including throws.
 */
#include "platform/xml/XPathSelect.h"

#include "platform/xml/DomError.h"
#include "platform/xml/XmlLimits.h"

#include <libxml/xpathInternals.h>

#include <memory>
#include <set>

namespace xmldom {

namespace {

// Only the four XML white-space characters separate declarations; any other character, such as a
// form feed, reaches the "xmlns" check and is refused there.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

DomError BadNamespaces(const std::string& why)
{
    return DomError(E_INVALIDARG, "SelectionNamespaces: " + why);
}

struct CompiledDeleter {
    void operator()(xmlXPathCompExprPtr compiled) const { xmlXPathFreeCompExpr(compiled); }
};
struct ObjectDeleter {
    void operator()(xmlXPathObjectPtr object) const { xmlXPathFreeObject(object); }
};

// Collects the first XPath error of one selection.
struct XPathErrors {
    std::string message;
    // Keeps the first message only; later reports in the same selection are ignored once message
    // is set. Trailing newlines, spaces and periods are trimmed, so "Invalid expression\n" becomes
    // "Invalid expression".
    static void Collect(void* sink, xmlErrorPtr error)
    {
        auto* self = static_cast<XPathErrors*>(sink);
        if (self->message.empty() && error && error->message) {
            self->message = error->message;
            // Ends where our sentence ends: no line break or closing period.
            while (!self->message.empty() && (self->message.back() == '\n' || self->message.back() == ' ' ||
                                              self->message.back() == '.'))
                self->message.pop_back();
        }
    }
};

DomError BadExpression(const std::string& expression, const XPathErrors& errors)
{
    std::string text = "The XPath expression '" + expression + "' cannot be evaluated";
    // A failure that libxml2 reported without message text gives only the base sentence.
    if (!errors.message.empty())
        text += ": " + errors.message;
    return DomError(E_INVALIDARG, text);
}

} // namespace

NamespaceBindings ParseSelectionNamespaces(std::string_view text)
{
    NamespaceBindings bindings;
    std::set<std::string> prefixes;
    size_t at = 0;
    // The lambda moves the shared cursor `at`. The loop calls it before each declaration and after
    // each one, so leading and trailing white space are accepted, and an empty or all-blank text
    // gives no bindings.
    auto skipSpace = [&] {
        while (at < text.size() && IsSpace(text[at]))
            ++at;
    };
    for (skipSpace(); at < text.size(); skipSpace()) {
        if (text.substr(at, 5) != "xmlns")
            throw BadNamespaces("expected a declaration xmlns:prefix='namespace' at '" +
                                std::string(text.substr(at)) + "'");
        at += 5;
        // A bare "xmlns" followed by the end, '=' or a space is the default-namespace form, which
        // cannot bind unprefixed names in XPath 1.0.
        if (at >= text.size() || text[at] == '=' || IsSpace(text[at]))
            throw BadNamespaces("a default namespace cannot be used in XPath; bind a prefix");
        if (text[at] != ':')
            throw BadNamespaces("expected a declaration xmlns:prefix='namespace'");
        ++at;
        size_t nameStart = at;
        // The prefix runs to the next space or '='; a quote or colon inside it is left for
        // xmlValidateNCName to reject.
        while (at < text.size() && !IsSpace(text[at]) && text[at] != '=')
            ++at;
        std::string prefix(text.substr(nameStart, at - nameStart));
        if (prefix.empty() || xmlValidateNCName(reinterpret_cast<const xmlChar*>(prefix.c_str()), 0) != 0)
            throw BadNamespaces("'" + prefix + "' is not a valid prefix");
        skipSpace();
        if (at >= text.size() || text[at] != '=')
            throw BadNamespaces("expected '=' after xmlns:" + prefix);
        ++at;
        skipSpace();
        if (at >= text.size() || (text[at] != '\'' && text[at] != '"'))
            throw BadNamespaces("the namespace of " + prefix + " must be quoted");
        const char quote = text[at++];
        // The namespace ends at the next quote of the same kind, so "a'b" inside double quotes is
        // kept whole.
        size_t end = text.find(quote, at);
        if (end == std::string_view::npos)
            throw BadNamespaces("the namespace of " + prefix + " lacks its closing quote");
        std::string uri(text.substr(at, end - at));
        at = end + 1;
        if (uri.empty())
            throw BadNamespaces("the prefix " + prefix + " needs a namespace name");
        // The duplicate check comes after the namespace is read, so xmlns:q='x' xmlns:q='y' is
        // reported as bound twice.
        if (!prefixes.insert(prefix).second)
            throw BadNamespaces("the prefix " + prefix + " is bound twice");
        // xmlns:a='x'xmlns:b='y' is refused here, because a closing quote must be followed by
        // white space or the end of the text.
        if (at < text.size() && !IsSpace(text[at]))
            throw BadNamespaces("declarations must be separated by white space");
        bindings.emplace_back(std::move(prefix), std::move(uri));
    }
    return bindings;
}

std::vector<xmlNodePtr> SelectNodes(XmlTree& tree, xmlNodePtr context, const std::string& expression,
                                    const std::shared_ptr<const NamespaceBindings>& bindings, bool firstOnly)
{
    xmlXPathContextPtr xpath = tree.XPathContext(bindings);
    // The shared context still holds the previous selection's node, so the node is set on every
    // call.
    xpath->node = context;
    // The count is the context's and the context is the tree's: each
    // selection starts from nothing.
    xpath->opLimit = kMaxXPathOperations;
    xpath->opCount = 0;
    // The context's own error hook would get no message text; the thread's
    // handler gets it formatted.
    XPathErrors errors;
    // The previous handler comes back when collect is destroyed. That happens before errors is
    // destroyed and also when an exception is thrown.
    ScopedErrorHandler collect(&errors, XPathErrors::Collect);

    std::unique_ptr<xmlXPathCompExpr, CompiledDeleter> compiled(
        xmlXPathCtxtCompile(xpath, reinterpret_cast<const xmlChar*>(expression.c_str())));
    if (!compiled)
        throw BadExpression(expression, errors);
    std::unique_ptr<xmlXPathObject, ObjectDeleter> result(xmlXPathCompiledEval(compiled.get(), xpath));
    if (!result)
        throw BadExpression(expression, errors);
    // An expression such as count(//a) evaluates to a number, not nodes, and is refused.
    if (result->type != XPATH_NODESET)
        throw DomError(E_INVALIDARG, "The XPath expression '" + expression + "' does not select nodes");

    std::vector<xmlNodePtr> nodes;
    // nodesetval can be null for an empty selection, which then gives an empty vector.
    if (xmlNodeSetPtr set = result->nodesetval) {
        nodes.reserve(firstOnly ? 1 : static_cast<size_t>(set->nodeNr));
        for (int i = 0; i < set->nodeNr; ++i) {
            // Namespace nodes are copies owned by the result, not part of
            // the tree: they are left out.
            if (set->nodeTab[i]->type == XML_NAMESPACE_DECL)
                continue;
            nodes.push_back(set->nodeTab[i]);
            // With firstOnly, the first tree node kept ends the loop; a namespace node ahead of it
            // is skipped, not returned.
            if (firstOnly)
                break;
        }
    }
    return nodes;
}

} // namespace xmldom
