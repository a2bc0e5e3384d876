/*
 * Fills message once, at construction; a null lookup selects the fallback, e.g. "Send: Error: 12"
 * for step "Send" and code 12.
 */
#include "service/inet/InetException.h"

#include "service/inet/InetTexts.h"

namespace InetStuff {

InetException::InetException(std::string_view step, std::uint32_t code)
{
    if (const char* text = LookupText(InetErrorTexts, code))
        message = text;
    else
        message = std::string(step) + ": Error: " + std::to_string(code);
}

} // namespace InetStuff
