// Record tests: the real XML document component, and small helpers to read
// a record from XML text and to see the XML a record writes.
#pragma once

#include "service/pipeline/ServiceDom.h"
#include "service/xml/XmlStuff.h"
#include "tests/service/PipelineTestFixture.h"

#include "common/Exceptions.h"

#include <cstdio>
#include <exception>
#include <functional>
#include <string>

// What a call throws: "" when nothing, else the message, or
// "platform:<hex>" for a PlatformError.
inline std::string Failure(const std::function<void()>& call)
{
    try {
        call();
    } catch (const std::exception& e) {
        return e.what();
    } catch (const PlatformError& e) {
        char code[32];
        std::snprintf(code, sizeof code, "platform:%08X", static_cast<unsigned>(e.Code()));
        return code;
    }
    return "";
}

class RecordTest : public PipelineTest {
protected:
    // Parses the text and fills the record from the first node the XPath selects.
    template <typename Record>
    static void Read(Record& record, const std::string& xml, const std::string& xpath)
    {
        XmlStuff::DocumentPtr document = XmlStuff::LoadXmlText(xml);
        record.FromXmlNode(Tessaly::Dom::SelectSingle(document, xpath));
    }
    template <typename Record>
    static Record Parsed(const std::string& xml, const std::string& xpath)
    {
        Record record;
        Read(record, xml, xpath);
        return record;
    }

    // The element's serialised text.
    static std::string Xml(const XmlStuff::ElementPtr& element) { return Tessaly::Dom::XmlOf(element); }
};
