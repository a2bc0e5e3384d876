// Automation text (BSTR) and the 8-bit text of the ANSI code page, the way
// every component's members turn one into the other: a null BSTR is an
// empty text, and a character the code page cannot hold becomes '?'.
#pragma once

#include "platform/com/Types.h"

#include <string>
#include <string_view>

std::string AnsiFromBstr(BSTR text);
// A new BSTR holding the text (never null for a text that fits, also when
// empty); null when memory is short.
BSTR NewBstrFromAnsi(std::string_view text);
