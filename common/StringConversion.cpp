/*
 * Thin wrappers over the ANSI conversions; ToBstr turns a null result into a thrown PlatformError
 * for the member frame.
 */
#include "common/StringConversion.h"

#include "common/Exceptions.h"
#include "platform/values/AnsiText.h"

std::string FromBstr(BSTR text)
{
    return AnsiFromBstr(text);
}

BSTR ToBstr(std::string_view text)
{
    BSTR result = NewBstrFromAnsi(text);
    if (!result)
        throw PlatformError(E_OUTOFMEMORY);
    return result;
}
