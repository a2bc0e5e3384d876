/*
 * Runs one SOAP exchange and turns its outcome into a ServiceResult. The ANSI body is converted to
 * UTF-8 and posted with the action and the current time-out. The reply bytes are turned back into
 * ANSI text and parsed, and the SOAP-ENV prefix is bound for XPath. CheckReply then reports a
 * fault, a missing response or the response's own code. Transport failures, and runtime errors
 * while parsing or checking, become code -1 with their text.
 */
#include "service/pipeline/ServiceCall.h"

#include "common/Exceptions.h"
#include "service/inet/InetStuff.h"
#include "service/pipeline/ServiceDom.h"
#include "service/pipeline/ServiceTimeout.h"
#include "service/pipeline/ServiceWireText.h"

#include <stdexcept>

namespace Tessaly {

namespace {

// The SOAP 1.1 envelope namespace, as the request envelope declares it.
constexpr const char* SoapEnvelopeSelection = "xmlns:SOAP-ENV='http://schemas.xmlsoap.org/soap/envelope/'";

ServiceResult Failure(std::string text)
{
    return ServiceResult{-1, std::move(text), {}};
}

// The text of a required child of a fault; a missing one is an empty reference.
std::string FaultPart(const XmlStuff::NodePtr& fault, const char* name)
{
    // The path is relative to the fault node, so only a faultcode or faultstring child of that
    // fault is taken.
    XmlStuff::NodePtr part = Dom::SelectSingle(fault, name);
    if (!part)
        throw PlatformError(E_POINTER);
    return Dom::TextOf(part);
}

} // namespace

ServiceResult CallService(const UserCredentials& user, const std::string& soapAction, const std::string& body)
{
    // -1 reaches the transport as the largest unsigned wait: no limit.
    const auto timeoutMs = static_cast<std::uint32_t>(ServiceTimeoutMs());
    std::string reply;
    try {
        reply = InetStuff::PostSoapRequest(user.ServerURL, soapAction, BodyToWire(body), timeoutMs);
    } catch (const InetStuff::InetException& e) {
        return Failure(e.message);
    }
    try {
        XmlStuff::DocumentPtr document = XmlStuff::LoadXmlText(ReplyFromWire(reply));
        // Both properties must be set before CheckReply queries //SOAP-ENV:Fault; without the
        // selection namespaces that prefix would be unbound.
        Dom::SetProperty(document, "SelectionLanguage", "XPath");
        Dom::SetProperty(document, "SelectionNamespaces", SoapEnvelopeSelection);
        return CheckReply(document);
    } catch (const std::runtime_error& e) {
        return Failure(e.what());
    }
}

ServiceResult CheckReply(const XmlStuff::DocumentPtr& reply)
{
    // The parsed reply stays in the result on every path, so callers can still inspect a reply
    // that carried an error.
    ServiceResult result{0, {}, reply};
    // A Fault node that is not an element is ignored, and the search goes on to the response
    // element.
    if (XmlStuff::NodePtr fault = Dom::SelectSingle(reply, "//SOAP-ENV:Fault"); fault && Dom::AsElement(fault)) {
        const std::string code = FaultPart(fault, "faultcode");
        const std::string text = FaultPart(fault, "faultstring");
        result.ErrorCode = -1;
        // For example, faultcode SOAP-ENV:Server with faultstring Bad id gives "Fault
        // (SOAP-ENV:Server) Bad id".
        result.ErrorText = "Fault (" + code + ") " + text;
        return result;
    }
    XmlStuff::NodePtr response = Dom::SelectSingle(reply, "//response");
    if (!response) {
        result.ErrorCode = -3;
        result.ErrorText = "No response found";
        return result;
    }
    // A response node that is not an element leaves code 0 and empty text.
    if (XmlStuff::ElementPtr element = Dom::AsElement(response)) {
        try {
            // A readable error_code is passed through unchanged, so a non-zero code from the
            // service becomes the result code; only an XmlException from the read maps to -4.
            result.ErrorCode = XmlStuff::GetAttributeInt(element, "error_code");
        } catch (const XmlStuff::XmlException&) {
            result.ErrorCode = -4;
        }
        result.ErrorText = XmlStuff::GetAttributeText(element, "error_text", "No error text specified");
    }
    return result;
}

} // namespace Tessaly
