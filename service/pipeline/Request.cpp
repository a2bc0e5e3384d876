/*
 * Serialises a Request as a bare request element holding the user name and password; reading one
 * back is refused with a TsServiceException.
 */
#include "service/pipeline/Request.h"

#include "service/pipeline/ServiceDom.h"
#include "service/pipeline/TsServiceException.h"

namespace Tessaly {

XmlStuff::ElementPtr Request::ToXmlNode(XmlStuff::DocumentPtr document)
{
    // With no document given, a fresh one is created to own the element.
    if (!document)
        document = XmlStuff::CreateDocument();
    XmlStuff::ElementPtr element = Dom::CreateElement(document, "request");
    Dom::SetAttribute(element, "user_name", credentials_.UserName);
    Dom::SetAttribute(element, "password", credentials_.Password);
    return element;
}

XmlStuff::ElementPtr Request::ToXmlNodeDeep(XmlStuff::DocumentPtr document)
{
    // A request has no children, so its deep form is the same element.
    return ToXmlNode(std::move(document));
}

void Request::FromXmlNode(XmlStuff::NodePtr)
{
    throw TsServiceException(ServiceResult{-2, "Request::FromXmlNode not implemented", {}});
}

} // namespace Tessaly
