/*
 * Helpers for the automation classes: a class label for messages, one-slot message formatting, and
 * VARIANT index resolution, which builds its not-found message through FormatWithText.
 */
#include "automation/ObjectConventions.h"

#include "platform/typeinfo/TypeDescription.h"

namespace Automation {

std::string ClassLabel(const CoClassDescription& coclass)
{
    // A class description with no name is labelled with the library's name.
    return coclass.name ? coclass.name : "TessalyLib";
}

std::string FormatWithText(std::string_view format, std::string_view text)
{
    const auto at = format.find("%s");
    if (at == std::string_view::npos)
        return std::string(format);
    std::string message;
    message.reserve(format.size() + text.size());
    // Only the first "%s" is replaced: "No quiz %s" with "Q7" gives "No quiz Q7", and a format
    // without one comes back unchanged.
    message.append(format.substr(0, at)).append(text).append(format.substr(at + 2));
    return message;
}

std::optional<std::size_t> ResolveVariantIndex(const VARIANT& index, std::size_t count,
                                               const IdentifierLookup& find, std::string_view notFoundFormat)
{
    Variant value;
    if (FAILED(VariantCopyInd(&value, &index)))
        return std::nullopt; // not a value we can read: no member is taken
    if (value.vt == VT_BSTR) {
        if (!value.bstrVal)
            throw ComException(E_INVALIDARG, true, "The index is a null string");
        const std::string identifier = FromBstr(value.bstrVal);
        if (auto position = find(identifier))
            return position;
        // An identifier that matches no member is an error, unlike a value that does not convert,
        // which yields nullopt.
        throw std::runtime_error(FormatWithText(notFoundFormat, identifier));
    }
    Variant number;
    if (FAILED(VariantChangeType(&number, &value, 0, VT_INT)))
        return std::nullopt;
    CheckListIndex(number.intVal, count);
    return static_cast<std::size_t>(number.intVal);
}

} // namespace Automation
