// System message texts for result codes (the role of FormatMessage), from one
// table in our own words. Texts end with "\r\n" as the platform's do.
#pragma once

#include "platform/com/Types.h"

#include <optional>
#include <string>

constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x1000;
constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x200;

// The text for a result code (or a plain Win32 error number), or nullopt when
// the table has none.
std::optional<std::string> SystemMessageText(HRESULT code);

// The text to describe a failure with: the system's text without its
// trailing line break; for a code the table lacks, "IDispatch error #N"
// (N the low 16 bits of code - 0x200) for codes 0x80040200..0x8004FFFF
// whose N is not 0, otherwise "Unknown error 0x%X".
std::string SystemErrorDescription(HRESULT code);

// FormatMessageA for FORMAT_MESSAGE_FROM_SYSTEM: writes the text (truncated
// to fit, always terminated) and returns its length, 0 when there is none.
DWORD FormatMessageA(DWORD flags, const void* source, DWORD messageId, DWORD languageId, char* buffer, DWORD size,
                     void* arguments);
