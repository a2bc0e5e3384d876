/*
 * Writes and reads the small amount of JSON the web interface needs. JsonString escapes one value
 * into a quoted literal. ParseFlatJsonObject runs a forward-only Reader over a request body,
 * keeping string members, skipping scalars and rejecting nested objects or arrays.
 */
#include "station/web/Json.h"

#include <cstdio>
#include <stdexcept>

namespace station::web {

std::string JsonString(std::string_view text)
{
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '<': out += "\\u003c"; break; // never closes a script element
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

namespace {

// A forward-only cursor over the text. Each reading method skips whitespace first, then either
// consumes what it expects or answers false or throws runtime_error, so the parser never
// backtracks.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    void Space()
    {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\n' || text_[pos_] == '\r' || text_[pos_] == '\t'))
            ++pos_;
    }
    bool Take(char c)
    {
        Space();
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    void Expect(char c)
    {
        if (!Take(c))
            throw std::runtime_error(std::string("the request is not a JSON object (expected '") + c + "')");
    }
    char Peek()
    {
        Space();
        // Answers '\0' at the end of the text, which matches none of the characters the parser
        // looks for.
        return pos_ < text_.size() ? text_[pos_] : '\0';
    }
    // Unescapes a quoted string. An escape not named in the switch, such as \" or \/, keeps the
    // character after the backslash.
    std::string String()
    {
        Expect('"');
        std::string out;
        while (pos_ < text_.size() && text_[pos_] != '"') {
            char c = text_[pos_++];
            if (c != '\\') {
                out += c;
                continue;
            }
            // A backslash as the last character stops the loop, and the closing Expect('"') then
            // throws.
            if (pos_ >= text_.size())
                break;
            char e = text_[pos_++];
            switch (e) {
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'u': {
                if (pos_ + 4 > text_.size())
                    throw std::runtime_error("the request has a broken \\u escape");
                unsigned code = std::stoul(std::string(text_.substr(pos_, 4)), nullptr, 16);
                pos_ += 4;
                if (code < 0x80) {
                    out += static_cast<char>(code);
                } else if (code < 0x800) {
                    out += static_cast<char>(0xC0 | (code >> 6));
                    out += static_cast<char>(0x80 | (code & 0x3F));
                } else {
                    out += static_cast<char>(0xE0 | (code >> 12));
                    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                    out += static_cast<char>(0x80 | (code & 0x3F));
                }
                break;
            }
            default: out += e;
            }
        }
        Expect('"');
        return out;
    }
    // Skips a number, true, false or null.
    void Scalar()
    {
        Space();
        size_t start = pos_;
        // The value itself is not checked: everything up to the next ',' or '}' is skipped, so any
        // bare text passes as a scalar.
        while (pos_ < text_.size() && text_[pos_] != ',' && text_[pos_] != '}')
            ++pos_;
        if (pos_ == start)
            throw std::runtime_error("the request has a member without a value");
    }
    bool AtEnd()
    {
        Space();
        return pos_ == text_.size();
    }

private:
    std::string_view text_;
    size_t pos_ = 0;
};

} // namespace

// "{}" gives an empty map, and a repeated name keeps its last string value. A member whose value
// is an object or array throws rather than being skipped.
std::map<std::string, std::string> ParseFlatJsonObject(std::string_view text)
{
    Reader reader(text);
    std::map<std::string, std::string> members;
    reader.Expect('{');
    if (!reader.Take('}')) {
        do {
            std::string name = reader.String();
            reader.Expect(':');
            if (reader.Peek() == '"')
                members[name] = reader.String();
            else if (reader.Peek() == '{' || reader.Peek() == '[')
                throw std::runtime_error("the request's member \"" + name + "\" must be a string");
            else
                reader.Scalar();
        } while (reader.Take(','));
        reader.Expect('}');
    }
    // Anything but whitespace after the closing brace makes the whole body an error.
    if (!reader.AtEnd())
        throw std::runtime_error("the request has text after its JSON object");
    return members;
}

} // namespace station::web
