/*
 * Parses a line-per-property "Name = value" text into an ordered list of entries, renders it back
 * as text, and serves that list as an IPropertyBag. Parse and ReadFile build a bag, Text and
 * WriteFile write it out, and Read and Write convert between the stored text and VARIANTs. Lookup,
 * Count, Text, Read and Write take mutex_ before touching entries_. Find takes no lock of its own:
 * Lookup and Read call it while holding mutex_, and Parse calls it on a bag nobody else holds yet.
 * Names match without regard to case, so each name is stored once.
 */
#include "platform/control/TextPropertyBag.h"
#include "platform/control/NameCompare.h"

#include "platform/values/CodePage.h"
#include "platform/values/Variant.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Names are ASCII identifiers; Write checks that a char16_t is at most 0x7F before narrowing it,
// so these tests never see a truncated unit.
bool IsNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }

// Strips only spaces and tabs, so " \tx \t" gives "x"; an all-blank input gives an empty view.
std::string_view Trim(std::string_view s)
{
    size_t begin = s.find_first_not_of(" \t");
    if (begin == std::string_view::npos)
        return {};
    size_t end = s.find_last_not_of(" \t");
    return s.substr(begin, end - begin + 1);
}

std::string Where(std::string_view origin, size_t line)
{
    return std::string(origin) + ":" + std::to_string(line) + ": ";
}

// The value of a quoted text: "" inside stands for one quote. False when
// the closing quote is missing or something other than blanks follows it.
bool Unquote(std::string_view value, std::string& text)
{
    text.clear();
    // Starts at 1 because value[0] is the opening quote; for "a""b" the doubled quote adds one
    // quote, giving a"b.
    for (size_t i = 1; i < value.size(); ++i) {
        if (value[i] != '"') {
            text += value[i];
            continue;
        }
        if (i + 1 < value.size() && value[i + 1] == '"') {
            text += '"';
            ++i;
            continue;
        }
        // A single quote closes the text; anything but blanks after it, as in "a"x, fails.
        return Trim(value.substr(i + 1)).empty();
    }
    // Running out of characters without a single quote means the closing quote is missing.
    return false;
}

// The inverse of Unquote: each quote is doubled and the whole is wrapped, so a"b becomes "a""b".
std::string Quote(std::string_view text)
{
    std::string out = "\"";
    for (char c : text) {
        out += c;
        if (c == '"')
            out += '"';
    }
    return out + "\"";
}

} // namespace

ComPtr<TextPropertyBag> TextPropertyBag::Create()
{
    // nothrow new gives null instead of throwing; Parse reports an empty result as out of memory.
    auto* bag = new (std::nothrow) TextPropertyBag();
    return ComPtr<TextPropertyBag>::Attach(bag);
}

ComPtr<TextPropertyBag> TextPropertyBag::Parse(std::string_view text, std::string_view origin, std::string* error)
{
    ComPtr<TextPropertyBag> bag = Create();
    if (!bag) {
        if (error)
            *error = "out of memory";
        return nullptr;
    }
    // The first malformed line ends parsing: the partly filled bag is dropped, null is returned
    // and *error holds "origin:line: what".
    auto fail = [&](size_t line, const std::string& what) {
        if (error)
            *error = Where(origin, line) + what;
        return nullptr;
    };
    size_t lineNumber = 0;
    size_t start = 0;
    // Splits on '\n'; the last line needs no newline, and a trailing '\r' is dropped so CRLF text
    // parses the same.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        start = end == std::string_view::npos ? text.size() : end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        std::string_view content = Trim(line);
        // Blank and comment lines are skipped and not stored, so Text does not reproduce them.
        if (content.empty() || content[0] == '#' || content[0] == ';')
            continue;
        // Only the first '=' splits, so in A = x=y the value is "x=y".
        size_t equals = content.find('=');
        if (equals == std::string_view::npos)
            return fail(lineNumber, "expected \"Name = value\"");
        std::string_view name = Trim(content.substr(0, equals));
        std::string_view value = Trim(content.substr(equals + 1));
        if (name.empty() || !IsNameStart(name[0]))
            return fail(lineNumber, "expected a property name before '='");
        for (char c : name)
            if (!IsNameChar(c))
                return fail(lineNumber, "the property name \"" + std::string(name) +
                                            "\" may hold only letters, digits and '_'");
        // quoted records the form so that Text writes the value back the way it was read.
        Entry entry{Utf8ToWide(name), {}, false};
        if (!value.empty() && value[0] == '"') {
            std::string unquoted;
            if (!Unquote(value, unquoted))
                return fail(lineNumber, "the quoted value of \"" + std::string(name) + "\" is not closed");
            entry.text = Utf8ToWide(unquoted);
            entry.quoted = true;
        } else {
            // A bare value may hold no quote at all, so A = 3" is refused.
            if (value.find('"') != std::string_view::npos)
                return fail(lineNumber, "the value of \"" + std::string(name) + "\" has a stray quote");
            entry.text = Utf8ToWide(value);
        }
        // Find compares without case, so ComPort and comport on two lines count as the same
        // property.
        if (bag->Find(entry.name))
            return fail(lineNumber, "the property \"" + std::string(name) + "\" is given twice");
        bag->entries_.push_back(std::move(entry));
    }
    return bag;
}

ComPtr<TextPropertyBag> TextPropertyBag::ReadFile(const std::string& path, std::string* error)
{
    // Binary mode leaves '\r' in place for Parse to strip.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error)
            *error = path + ": cannot read: " + std::strerror(errno);
        return nullptr;
    }
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad()) {
        if (error)
            *error = path + ": cannot read";
        return nullptr;
    }
    // The path becomes the origin, so errors read "path:line: what".
    return Parse(content.str(), path, error);
}

std::string TextPropertyBag::Text() const
{
    // The lock is held for the whole walk so the text is one consistent snapshot, one "name =
    // value" line per entry in stored order.
    std::lock_guard guard(mutex_);
    std::string out;
    for (const Entry& e : entries_) {
        std::string value = WideToUtf8(e.text);
        out += WideToUtf8(e.name) + " = " + (e.quoted ? Quote(value) : value) + "\n";
    }
    return out;
}

bool TextPropertyBag::WriteFile(const std::string& path, std::string* error) const
{
    // The text is taken first, so the lock is not held during file I/O.
    std::string text = Text();
    // mkstemp replaces the six X's with a unique suffix and creates the file beside path, so
    // rename stays within one file system.
    std::string temporary = path + ".tmp-XXXXXX";
    int fd = mkstemp(temporary.data());
    // Closes the descriptor if still open and removes the temporary file, leaving path as it was.
    auto fail = [&](const char* what) {
        if (error)
            *error = path + ": cannot " + what + ": " + std::strerror(errno);
        if (fd >= 0)
            close(fd);
        unlink(temporary.c_str());
        return false;
    };
    if (fd < 0) {
        if (error)
            *error = path + ": cannot write: " + std::strerror(errno);
        return false;
    }
    // mkstemp creates the file readable only by its owner; the bag file is given 0644.
    fchmod(fd, 0644);
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        // An interrupted write is retried, and a short write continues from done.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail("write");
        done += static_cast<size_t>(n);
    }
    // The data reaches the disk before the rename makes it visible under path.
    if (fsync(fd) != 0)
        return fail("write");
    if (close(fd) != 0) {
        // close releases the descriptor even when it reports an error, so fd is cleared to keep
        // fail from closing it again.
        fd = -1;
        return fail("write");
    }
    fd = -1;
    if (rename(temporary.c_str(), path.c_str()) != 0)
        return fail("replace");
    return true;
}

// Linear search in stored order.
const TextPropertyBag::Entry* TextPropertyBag::Find(std::u16string_view name) const
{
    for (const Entry& e : entries_)
        if (SameNameNoCase(e.name, name))
            return &e;
    return nullptr;
}

// text may be null to test only whether the property exists.
bool TextPropertyBag::Lookup(std::u16string_view name, std::u16string* text) const
{
    std::lock_guard guard(mutex_);
    const Entry* e = Find(name);
    if (e && text)
        *text = e->text;
    return e != nullptr;
}

size_t TextPropertyBag::Count() const
{
    std::lock_guard guard(mutex_);
    return entries_.size();
}

HRESULT TextPropertyBag::Read(LPCOLESTR name, VARIANT* value, IErrorLog* log)
{
    if (!name || !value)
        return E_POINTER;
    // The vt the caller sets on entry picks the target type; VT_EMPTY asks for text.
    VARTYPE wanted = value->vt;
    Variant text;
    {
        std::lock_guard guard(mutex_);
        const Entry* e = Find(name);
        if (!e)
            return E_INVALIDARG;
        // The text is copied under the lock so the conversion runs without it.
        text = Variant::FromString(e->text);
        if (wanted == VT_EMPTY)
            wanted = VT_BSTR;
    }
    Variant converted;
    // Quoted and bare values go through the same conversion, so "3" read with VT_I4 wanted gives
    // 3.
    HRESULT hr = VariantChangeType(&converted, &text, 0, wanted);
    if (FAILED(hr)) {
        // The failure is logged with only scode filled in, and *value is left unchanged.
        if (log) {
            EXCEPINFO info{};
            info.scode = hr;
            log->AddError(name, &info);
        }
        return hr;
    }
    *value = converted.Detach();
    return S_OK;
}

HRESULT TextPropertyBag::Write(LPCOLESTR name, VARIANT* value)
{
    if (!name || !value)
        return E_POINTER;
    // Names must be identifiers as Parse requires, so a written bag parses again; units above 0x7F
    // are refused before narrowing to char.
    std::u16string_view key(name);
    if (key.empty() || key[0] > 0x7F || !IsNameStart(static_cast<char>(key[0])))
        return E_INVALIDARG;
    for (char16_t c : key)
        if (c > 0x7F || !IsNameChar(static_cast<char>(c)))
            return E_INVALIDARG;
    Variant plain;
    // VariantCopyInd follows a by-reference VARIANT to its value, so quoting depends on the type
    // pointed to.
    HRESULT hr = VariantCopyInd(&plain, value);
    if (FAILED(hr))
        return hr;
    // Only strings are stored quoted; numbers and booleans are stored bare as their text form.
    bool quoted = plain.vt == VT_BSTR;
    Variant text;
    hr = VariantChangeType(&text, &plain, 0, VT_BSTR);
    if (FAILED(hr))
        return hr;
    // A value is one line of the file.
    for (UINT i = 0; i < SysStringLen(text.bstrVal); ++i)
        if (text.bstrVal[i] == u'\n' || text.bstrVal[i] == u'\r')
            return E_INVALIDARG;
    // A null BSTR becomes empty text.
    Entry entry{std::u16string(key), std::u16string(text.bstrVal ? text.bstrVal : u"", SysStringLen(text.bstrVal)),
                quoted};
    std::lock_guard guard(mutex_);
    // An existing name keeps its spelling and position, and only its text and form change; a new
    // name is appended.
    for (Entry& e : entries_)
        if (SameNameNoCase(e.name, key)) {
            e.text = std::move(entry.text);
            e.quoted = quoted;
            return S_OK;
        }
    entries_.push_back(std::move(entry));
    return S_OK;
}
