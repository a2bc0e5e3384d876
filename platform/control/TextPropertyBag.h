// A property bag kept as plain text, one property a line, that a container
// stores in a file:
//
//   # comments and blank lines are kept out of the bag
//   _Version = 65536
//   ComPort = 3
//   Protocol = "9600,n,8,1"
//
// Names are identifiers (letters, digits, '_'; compared without regard to
// case, each given once). A value is either a bare number, True or False,
// or text in double quotes with "" for a quote inside. A bare value is
// read as the type the reader asks for; text is converted the same way, so
// `ComPort = "3"` still reads as a number. Properties keep their order, and
// a write replaces a property in place or appends it. Text is UTF-8.
#pragma once

#include "platform/com/ComPtr.h"
#include "platform/com/ControlInterfaces.h"
#include "platform/com/CountedObject.h"

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class TextPropertyBag final : public CountedObject<IPropertyBag> {
public:
    static ComPtr<TextPropertyBag> Create();
    // Null and *error ("ORIGIN:LINE: what is wrong") when a line is malformed.
    static ComPtr<TextPropertyBag> Parse(std::string_view text, std::string_view origin, std::string* error);
    // Parse on the file's content; null and *error when it cannot be read.
    static ComPtr<TextPropertyBag> ReadFile(const std::string& path, std::string* error);

    std::string Text() const;
    // Writes the text to a temporary file beside `path` and renames it over
    // `path`, so a failure never leaves a torn bag. False and *error on failure.
    bool WriteFile(const std::string& path, std::string* error) const;

    // The stored text of a property as written in the bag (quotes removed).
    bool Lookup(std::u16string_view name, std::u16string* text) const;
    size_t Count() const;

    HRESULT Read(LPCOLESTR name, VARIANT* value, IErrorLog* log) override;
    HRESULT Write(LPCOLESTR name, VARIANT* value) override;

private:
    TextPropertyBag() = default;

    struct Entry {
        std::u16string name;
        std::u16string text;
        bool quoted;
    };
    const Entry* Find(std::u16string_view name) const;

    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};
