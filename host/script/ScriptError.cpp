/*
 * Builds the script errors the host raises and prints. A ScriptError carries an Err number, a
 * source, a description and an origin, and its what() text is the description in UTF-8. Engine,
 * FromResult and FromException are the three ways to make one; each picks a number and, when no
 * description is given, looks one up with EngineErrorText or SystemErrorText. ErrNumberFromResult
 * and ResultFromErrNumber convert between small VBScript numbers and 0x800A result codes, so
 * Err.Number shows 13 while a report shows 0x800A000D. FormatErrorLine turns a finished error into
 * the single printed line, adding the line that the statement runner records through SetLine.
 */
#include "host/script/ScriptError.h"

#include "platform/values/Bstr.h"
#include "platform/values/CodePage.h"
#include "platform/values/Messages.h"

#include <cstdio>

namespace script {

namespace {

std::string ToUtf8(std::u16string_view text) { return WideToUtf8(text); }

// A report is exactly one line, whatever line breaks a component put in its texts.
std::string OneLine(std::u16string_view text)
{
    // Trailing breaks and spaces are cut first, then each inner CR or LF becomes a space:
    // "Bad\r\nvalue\r\n" gives "Bad  value".
    std::string line = ToUtf8(text);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    for (char& c : line)
        if (c == '\n' || c == '\r')
            c = ' ';
    return line;
}

} // namespace

// The std::runtime_error base gets the description converted to UTF-8, so what() reads the same
// text, while the UTF-16 originals are kept for Err.
ScriptError::ScriptError(LONG number, std::u16string source, std::u16string description, ErrorOrigin origin)
    : std::runtime_error(ToUtf8(description)),
      number_(number),
      source_(std::move(source)),
      description_(std::move(description)),
      origin_(origin)
{
}

ScriptError ScriptError::Engine(EngineError code, std::u16string_view detail)
{
    // The enum's value is the Err number itself, so TypeMismatch gives 13 with "Type mismatch",
    // and a detail of x makes it "Type mismatch: 'x'". The source is always kHostSource.
    LONG number = static_cast<LONG>(code);
    std::u16string text = EngineErrorText(number);
    if (!detail.empty())
        text = WithDetail(text, detail);
    return ScriptError(number, std::u16string(kHostSource), std::move(text), ErrorOrigin::Engine);
}

ScriptError ScriptError::FromResult(HRESULT code)
{
    // The number goes through ErrNumberFromResult, so a 0x800Axxxx code becomes its small number,
    // while the text is still looked up from the full code.
    return ScriptError(ErrNumberFromResult(code), std::u16string(kHostSource), SystemErrorText(code),
                       ErrorOrigin::System);
}

ScriptError ScriptError::FromException(const ExceptionInfo& exception)
{
    // The number comes from wCode when it is set, else from scode, else from E_FAIL, so the error
    // never carries 0.
    HRESULT code = exception.scode;
    LONG number;
    if (exception.wCode != 0)
        number = exception.wCode;
    else if (code != 0)
        number = ErrNumberFromResult(code);
    else
        number = ErrNumberFromResult(code = E_FAIL);

    // A member that gave no description is described by its number: VBScript's
    // text for the small numbers, the system's text for result codes.
    std::u16string text(exception.Description());
    // Example: wCode 13 with no description gives "Type mismatch"; a result code with no engine
    // text comes back unchanged from ResultFromErrNumber and gets the system's text.
    if (text.empty())
        text = EngineErrorText(number);
    if (text.empty())
        text = SystemErrorText(ResultFromErrNumber(number));
    std::u16string from(exception.Source());
    if (from.empty())
        from = kHostSource;
    return ScriptError(number, std::move(from), std::move(text), ErrorOrigin::Component);
}

LONG ErrNumberFromResult(HRESULT code)
{
    // Only codes with the 0x800A prefix and a nonzero low word are reduced: 0x800A000D gives 13,
    // while 0x800A0000 and every other code come back unchanged.
    uint32_t bits = static_cast<uint32_t>(code);
    if ((bits & 0xFFFF0000u) == 0x800A0000u && (bits & 0xFFFFu) != 0)
        return static_cast<LONG>(bits & 0xFFFFu);
    return code;
}

HRESULT ResultFromErrNumber(LONG number)
{
    // Numbers 1 to 65535 map back to 0x800A0000 plus the number (13 gives 0x800A000D); 0, negative
    // numbers and larger ones are already full result codes and pass through.
    if (number > 0 && number <= 0xFFFF)
        return MakeHResult(0x800A0000u | static_cast<uint32_t>(number));
    return number;
}

std::u16string EngineErrorText(LONG number)
{
    // Every number not listed gives an empty text, which FromException uses to fall back to the
    // system's text.
    switch (number) {
    case 5: return u"Invalid procedure call or argument";
    case 6: return u"Overflow";
    case 7: return u"Out of memory";
    case 9: return u"Subscript out of range";
    case 10: return u"This array is fixed or temporarily locked";
    case 11: return u"Division by zero";
    case 13: return u"Type mismatch";
    case 28: return u"Out of stack space";
    case 51: return u"Internal error";
    case 91: return u"Object variable not set";
    case 94: return u"Invalid use of Null";
    case 424: return u"Object required";
    case 429: return u"Cannot create object";
    case 438: return u"Object doesn't support this property or method";
    case 450: return u"Wrong number of arguments or invalid property assignment";
    case 451: return u"Object not a collection";
    case 500: return u"Variable is undefined";
    case 506: return u"Class not defined";
    case 501: return u"Illegal assignment";
    default: return {};
    }
}

// The system's description comes in the ANSI code page and is widened here.
std::u16string SystemErrorText(HRESULT code) { return AnsiToWide(SystemErrorDescription(code)); }

std::u16string WithDetail(std::u16string_view message, std::u16string_view detail)
{
    // Trailing periods and spaces are cut from the message first: "Type mismatch." with detail x
    // gives "Type mismatch: 'x'".
    while (!message.empty() && (message.back() == u'.' || message.back() == u' '))
        message.remove_suffix(1);
    std::u16string text(message);
    text += u": '";
    text += detail;
    text += u"'";
    return text;
}

std::string FormatErrorLine(const ScriptError& error)
{
    char code[16];
    // The number is printed as a result code, so Err 13 reads 0x800A000D, while a number that is
    // already a full code prints as it is.
    std::snprintf(code, sizeof code, "0x%08X", static_cast<uint32_t>(ResultFromErrNumber(error.Number())));
    std::string line = "error ";
    line += code;
    line += " (" + OneLine(error.Source()) + "): " + OneLine(error.Description());
    if (error.Origin() != ErrorOrigin::Component && error.Line() > 0)
        line += " (line " + std::to_string(error.Line()) + ")";
    return line;
}

} // namespace script
