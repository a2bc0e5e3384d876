/*
 * Backs the quiz service double with libxml2. Parsed nodes are copied into XmlElementView trees.
 * Install gives the HTTP peer a handler that parses each request, may hold it for a while, then
 * answers with the reply scripted for its operation. Scripted replies and hold counters live under
 * mutex_, and held calls wait on heldChanged_. Calls and LastCall parse the recorded requests
 * again, and the static builders make reply texts.
 */
#include "tests/support/QuizServiceDouble.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <memory>

namespace tstest {

namespace {

// A null libxml2 string becomes the empty string.
std::string Utf8(const xmlChar* text)
{
    return text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

std::string QualifiedName(const xmlNode* node)
{
    std::string name = Utf8(node->name);
    if (node->ns && node->ns->prefix)
        return Utf8(node->ns->prefix) + ":" + name;
    return name;
}

// Namespace declarations come first, as xmlns attributes, then attributes in document order with
// their prefix kept. Only element children recurse; text and CDATA pieces are joined into `text`,
// and other node kinds such as comments are dropped.
XmlElementView ViewOf(const xmlNode* element)
{
    XmlElementView view;
    view.name = QualifiedName(element);
    if (element->ns)
        view.namespaceUri = Utf8(element->ns->href);
    for (const xmlNs* ns = element->nsDef; ns; ns = ns->next)
        view.attributes.emplace_back(ns->prefix ? "xmlns:" + Utf8(ns->prefix) : std::string("xmlns"), Utf8(ns->href));
    for (const xmlAttr* attribute = element->properties; attribute; attribute = attribute->next) {
        std::string name = Utf8(attribute->name);
        if (attribute->ns && attribute->ns->prefix)
            name = Utf8(attribute->ns->prefix) + ":" + name;
        // xmlNodeListGetString allocates the value with entities resolved; the unique_ptr frees it
        // with xmlFree.
        std::unique_ptr<xmlChar, void (*)(void*)> value(
            xmlNodeListGetString(element->doc, attribute->children, 1), xmlFree);
        view.attributes.emplace_back(name, Utf8(value.get()));
    }
    for (const xmlNode* child = element->children; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE)
            view.children.push_back(ViewOf(child));
        else if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE)
            view.text += Utf8(child->content);
    }
    return view;
}

// Skips whitespace text and comments between elements, such as the newline between Envelope and
// Body.
const xmlNode* FirstElement(const xmlNode* node)
{
    for (; node; node = node->next)
        if (node->type == XML_ELEMENT_NODE)
            return node;
    return nullptr;
}

} // namespace

QuizServiceDouble::QuizServiceDouble() { Install(); }

QuizServiceDouble::QuizServiceDouble(const HttpPeer::TlsFiles& tls) : peer_(tls) { Install(); }

void QuizServiceDouble::Install()
{
    // Parsing runs before the lock, so overlapping calls parse in parallel. While a hold is set,
    // each call counts itself in held_ and waits until hold_ passes or gathered_ turns true. With
    // gather 3, the first two calls wait and the third sets gathered_ and wakes them, so all three
    // leave together. gathered_ stays set until HoldCalls runs again, so later calls pass without
    // waiting.
    peer_.SetHandler([this](const RecordedRequest& request) {
        const ServiceCall call = Parse(request);
        std::unique_lock<std::mutex> lock(mutex_);
        if (hold_.count() > 0) {
            ++held_;
            maxHeld_ = std::max(maxHeld_, held_);
            if (gather_ && held_ >= gather_)
                gathered_ = true;
            heldChanged_.notify_all();
            heldChanged_.wait_for(lock, hold_, [this] { return gathered_; });
            --held_;
        }
        // The lookup runs under mutex_, so a Respond from the test thread cannot race it; the
        // reply goes out as a copy.
        const auto found = replies_.find(call.operation);
        if (found == replies_.end())
            return PeerReply::Status(500, "no reply scripted for operation '" + call.operation + "'");
        return found->second;
    });
}

void QuizServiceDouble::Respond(const std::string& operation, PeerReply reply)
{
    std::lock_guard<std::mutex> lock(mutex_);
    replies_.insert_or_assign(operation, std::move(reply));
}

void QuizServiceDouble::Respond(const std::string& operation, std::string replyText)
{
    Respond(operation, PeerReply::Ok(std::move(replyText)));
}

// Resetting gathered_ lets a new group gather; maxHeld_ is kept across calls of this method.
void QuizServiceDouble::HoldCalls(std::chrono::milliseconds hold, std::size_t gather)
{
    std::lock_guard<std::mutex> lock(mutex_);
    hold_ = hold;
    gather_ = gather;
    gathered_ = false;
}

std::size_t QuizServiceDouble::MaxConcurrentCalls() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return maxHeld_;
}

// Each recorded request is parsed anew, so an unparsable one still appears, with an empty
// operation.
std::vector<ServiceCall> QuizServiceDouble::Calls() const
{
    std::vector<ServiceCall> calls;
    for (const auto& request : peer_.Requests())
        calls.push_back(Parse(request));
    return calls;
}

ServiceCall QuizServiceDouble::LastCall() const
{
    const auto requests = peer_.Requests();
    if (requests.empty()) {
        ADD_FAILURE() << "the quiz service double received no call";
        return {};
    }
    return Parse(requests.back());
}

// Only the structure is checked: the root's first element child is taken as Body and its first
// element child as the operation, whatever their names. `operation` is the local name without
// prefix, while `element` keeps the prefix. An unparsable body gives a call with an empty
// operation and no element.
ServiceCall QuizServiceDouble::Parse(const RecordedRequest& request)
{
    ServiceCall call;
    call.request = request;
    call.path = request.target;
    call.soapAction = request.Header("SOAPAction").value_or("");
    // XML_PARSE_NONET blocks network fetches, and the other two flags keep libxml2 from printing
    // errors for bodies that fail to parse.
    std::unique_ptr<xmlDoc, void (*)(xmlDoc*)> document(
        xmlReadMemory(request.body.data(), static_cast<int>(request.body.size()), "request.xml", nullptr,
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
        xmlFreeDoc);
    if (!document)
        return call;
    const xmlNode* envelope = xmlDocGetRootElement(document.get());
    const xmlNode* body = envelope ? FirstElement(envelope->children) : nullptr;
    const xmlNode* operation = body ? FirstElement(body->children) : nullptr;
    if (!operation)
        return call;
    call.operation = Utf8(operation->name);
    call.element = ViewOf(operation);
    return call;
}

std::optional<XmlElementView> QuizServiceDouble::ParseElement(std::string_view xml)
{
    std::unique_ptr<xmlDoc, void (*)(xmlDoc*)> document(
        xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "element.xml", nullptr,
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
        xmlFreeDoc);
    const xmlNode* root = document ? xmlDocGetRootElement(document.get()) : nullptr;
    if (!root)
        return std::nullopt;
    return ViewOf(root);
}

std::string QuizServiceDouble::Envelope(std::string_view bodyXml)
{
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
        "<SOAP-ENV:Body>";
    // The body text goes in as it stands, with no escaping.
    text.append(bodyXml);
    text += "</SOAP-ENV:Body></SOAP-ENV:Envelope>\r\n";
    return text;
}

std::string QuizServiceDouble::FaultUnderOtherPrefix(std::string_view faultChildren)
{
    return "<?xml version=\"1.0\"?><soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
           "<soap:Body><soap:Fault>" +
           std::string(faultChildren) + "</soap:Fault></soap:Body></soap:Envelope>";
}

// E.g. Response(17, "Unknown user") gives a response element with error_code="17" and
// error_text="Unknown user" and no content, inside ns1:reply and the envelope.
std::string QuizServiceDouble::Response(std::optional<long> errorCode, std::optional<std::string> errorText,
                                        std::string_view inner)
{
    std::string response = "<ns1:reply xmlns:ns1=\"urn:tessalyReply\"><response";
    if (errorCode)
        response += " error_code=\"" + std::to_string(*errorCode) + "\"";
    if (errorText)
        response += " error_text=\"" + *errorText + "\"";
    response += ">";
    response.append(inner);
    response += "</response></ns1:reply>";
    return Envelope(response);
}

} // namespace tstest
