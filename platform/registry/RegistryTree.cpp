/*
 * Turns .reg text into a Tree of named keys and values and back again. Parse reads one line at a
 * time: it skips a UTF-8 byte order mark and requires the header first. Key lines create or delete
 * a subtree through SplitPath, Tree::Create and Tree::Remove, and value lines go through
 * ParseValueLine into the key last opened. The first problem ends the parse with a ParseError
 * carrying a 1-based line number. Create and Remove keep the tree's key count up to date, so Parse
 * can check kMaxKeys after every key line. Serialize writes the header, then each root depth
 * first.
 */
#include "platform/registry/RegistryTree.h"

#include "platform/values/HexDigit.h"
#include "platform/values/TextCase.h"

#include <algorithm>
#include <array>

namespace Registry::detail {

namespace {

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";

// SplitPath matches a path's first name against these without regard to case and swaps in the
// spelling here, so "hkey_users\X" and "HKEY_USERS\X" reach the same key.
constexpr std::array<std::string_view, 5> kRoots = {
    "HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_USERS", "HKEY_CURRENT_CONFIG",
};


bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Only spaces and tabs are stripped; Parse removes a trailing '\r' itself before trimming.
std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// One body serves both Tree::Find overloads. An empty path yields `key` itself, and the walk stops
// with null at the first name that is missing.
template <typename K>
auto FindIn(K& key, const std::vector<std::string>& path) -> K*
{
    K* at = &key;
    for (const std::string& name : path) {
        at = at->Child(name);
        if (!at)
            return nullptr;
    }
    return at;
}

// Reads a quoted string starting at text[pos] == '"'; pos ends after the closing quote.
bool ReadQuoted(std::string_view text, size_t& pos, std::string& out)
{
    out.clear();
    for (++pos; pos < text.size(); ++pos) {
        char c = text[pos];
        if (c == '"') {
            ++pos;
            return true;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        // A backslash as the last character of the text cannot start an escape, so the read fails.
        if (++pos == text.size())
            return false;
        switch (text[pos]) {
        case '\\': out += '\\'; break;
        case '"': out += '"'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        // Any escape other than the four above, such as \t, fails the read instead of being kept
        // as written.
        default: return false;
        }
    }
    // The text ended before a closing quote.
    return false;
}

// Escapes exactly the four characters ReadQuoted decodes, so every name and string value reads
// back unchanged; all other bytes, UTF-8 included, are copied as they are.
void WriteQuoted(std::string& out, std::string_view text)
{
    out += '"';
    for (char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    out += '"';
}

// At most 8 digits, so the value never passes 0xFFFFFFFF and cannot overflow. For example "1a"
// gives 1*16+10 = 26.
std::optional<DWORD> ParseHex(std::string_view digits)
{
    if (digits.empty() || digits.size() > 8)
        return std::nullopt;
    DWORD value = 0;
    for (char c : digits) {
        int d = HexDigitValue(c);
        if (d < 0)
            return std::nullopt;
        value = value * 16 + static_cast<DWORD>(d);
    }
    return value;
}

// A repeated name replaces the earlier data in place, so the value keeps its first position. For
// example "Foo"="a" followed by "FOO"="b" leaves one value named Foo holding "b".
void SetValue(Key& key, std::string_view name, Value value)
{
    if (Value* existing = key.FindValue(name)) {
        value.name = existing->name; // the first spelling stays
        *existing = std::move(value);
        return;
    }
    value.name = std::string(name);
    key.values.Add(std::move(value));
}

// One value line: `@=...` or `"Name"=...`. Returns an error text, or nothing.
std::optional<std::string> ParseValueLine(std::string_view line, Key& key)
{
    size_t pos = 0;
    std::string name;
    // Parse calls this only for lines that start with '@' or '"', so line[0] exists. '@' leaves
    // the name "", which is the default value.
    if (line[0] == '@') {
        pos = 1;
    } else if (!ReadQuoted(line, pos, name)) {
        return "unterminated or badly escaped value name";
    }
    while (pos < line.size() && IsBlank(line[pos]))
        ++pos;
    if (pos == line.size() || line[pos] != '=')
        return "expected '=' after the value name";
    std::string_view data = Trim(line.substr(pos + 1));
    // "Name"=- removes the value; removing a name that is not there changes nothing.
    if (data == "-") {
        key.values.Remove(name);
        return std::nullopt;
    }
    Value value;
    if (!data.empty() && data[0] == '"') {
        // data[0] is the opening quote, and ReadQuoted starts there.
        size_t end = 0;
        if (!ReadQuoted(data, end, value.text))
            return "unterminated or badly escaped string value";
        if (end != data.size())
            return "unexpected text after the string value";
    } else if (data.size() >= 6 && EqualsAsciiNoCase(data.substr(0, 6), "dword:")) {
        auto number = ParseHex(data.substr(6));
        if (!number)
            return "a dword value needs 1 to 8 hexadecimal digits";
        value.isDword = true;
        value.dword = *number;
    } else {
        return "unsupported value type (only strings and dword values are understood)";
    }
    SetValue(key, name, std::move(value));
    return std::nullopt;
}

// The key and all below it (recursion bounded by kMaxKeyDepth).
size_t CountKeys(const Key& key)
{
    // Remove subtracts this count so the tree's key count also drops by every descendant.
    size_t count = 1;
    for (const Key& child : key.children)
        count += CountKeys(child);
    return count;
}

// `path` is one buffer shared by the whole walk. Each call appends its own name and cuts the
// buffer back to `mark` at the end, so siblings start from their parent's path.
void SerializeKey(std::string& out, const Key& key, std::string& path, bool isRoot)
{
    size_t mark = path.size();
    if (!path.empty())
        path += '\\';
    path += key.name;
    // A root gets a section of its own only when it holds values; when read back, a descendant's
    // key line recreates it, because Create makes any missing parents.
    if (!isRoot || !key.values.empty()) {
        out += '[';
        out += path;
        out += "]\n";
        for (const Value& v : key.values) {
            if (v.name.empty())
                out += '@';
            else
                WriteQuoted(out, v.name);
            out += '=';
            if (v.isDword) {
                static const char digits[] = "0123456789abcdef";
                out += "dword:";
                // Eight lowercase hex digits, most significant first: 26 is written as "0000001a",
                // which ParseHex accepts.
                for (int shift = 28; shift >= 0; shift -= 4)
                    out += digits[(v.dword >> shift) & 0xF];
            } else {
                WriteQuoted(out, v.text);
            }
            out += '\n';
        }
        out += '\n';
    }
    for (const Key& child : key.children)
        SerializeKey(out, child, path, false);
    path.resize(mark);
}

} // namespace

size_t NameHash::operator()(std::string_view name) const
{
    // FNV-1a over the folded bytes.
    size_t hash = 14695981039346656037ull;
    // Hashing the folded bytes puts names that NameEqual treats as equal in the same bucket, as
    // the unordered index needs.
    for (char c : name) {
        hash ^= static_cast<unsigned char>(AsciiLower(c));
        hash *= 1099511628211ull;
    }
    return hash;
}

bool NameEqual::operator()(std::string_view a, std::string_view b) const { return EqualsAsciiNoCase(a, b); }

std::optional<std::vector<std::string>> SplitPath(std::string_view path)
{
    std::vector<std::string> names;
    size_t start = 0;
    while (true) {
        // The check comes before each name is added, so kMaxKeyDepth names pass and one more
        // fails.
        if (names.size() == kMaxKeyDepth)
            return std::nullopt;
        size_t end = path.find('\\', start);
        std::string_view name = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // The length 3 keeps the zero character in the set. An empty name catches a leading,
        // trailing or doubled backslash, as in "HKEY_USERS\\X".
        if (name.empty() || name.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
            return std::nullopt;
        names.emplace_back(name);
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    auto root = std::find_if(kRoots.begin(), kRoots.end(), [&](std::string_view r) { return EqualsAsciiNoCase(r, names[0]); });
    if (root == kRoots.end())
        return std::nullopt;
    names[0] = std::string(*root);
    return names;
}

const Key* Tree::Find(const std::vector<std::string>& path) const { return FindIn(top_, path); }
Key* Tree::Find(const std::vector<std::string>& path) { return FindIn(top_, path); }

// Adds only the keys that are missing and counts each one. A new key keeps the spelling of the
// path that first made it; existing keys are reused whatever their case.
Key& Tree::Create(const std::vector<std::string>& path)
{
    Key* at = &top_;
    for (const std::string& name : path) {
        Key* next = at->Child(name);
        if (!next) {
            next = &at->children.Add(Key{name, {}, {}});
            ++keyCount_;
        }
        at = next;
    }
    return *at;
}

// An empty path, a missing parent or a missing key is a no-op. The subtree is counted before
// erasing it, because erasing destroys it.
void Tree::Remove(const std::vector<std::string>& path)
{
    if (path.empty())
        return;
    std::vector<std::string> parentPath(path.begin(), path.end() - 1);
    Key* parent = Find(parentPath);
    const Key* key = parent ? parent->Child(path.back()) : nullptr;
    if (!key)
        return;
    keyCount_ -= CountKeys(*key);
    parent->children.Remove(path.back());
}

std::variant<Tree, ParseError> Parse(std::string_view text)
{
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    Tree tree;
    bool sawHeader = false;
    std::optional<std::vector<std::string>> current;
    bool afterDeletion = false;
    size_t lineNumber = 0;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view raw = text.substr(0, end);
        // A last line without '\n' is taken whole.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++lineNumber;
        // This is checked on the raw line, before trimming, so a zero byte anywhere is caught.
        if (raw.find('\0') != std::string_view::npos)
            return ParseError{lineNumber, "zero byte in the text"};
        if (!raw.empty() && raw.back() == '\r')
            raw.remove_suffix(1);
        std::string_view line = Trim(raw);
        // Only blank lines may come before the header; a ';' comment there is an error.
        if (!sawHeader) {
            if (line.empty())
                continue;
            if (line != kHeader)
                return ParseError{lineNumber, "expected the header \"" + std::string(kHeader) + "\""};
            sawHeader = true;
            continue;
        }
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[') {
            if (line.back() != ']')
                return ParseError{lineNumber, "a key line must end with ']'"};
            // "[]" leaves an empty inner part, which SplitPath rejects as an empty name.
            std::string_view inner = line.substr(1, line.size() - 2);
            bool deletion = !inner.empty() && inner[0] == '-';
            // A separate pre-check so depth gets its own message: 64 backslashes mean 65 names.
            if (static_cast<size_t>(std::count(inner.begin(), inner.end(), '\\')) >= kMaxKeyDepth)
                return ParseError{lineNumber, "a key nested deeper than " + std::to_string(kMaxKeyDepth) + " levels"};
            auto path = SplitPath(deletion ? inner.substr(1) : inner);
            if (!path)
                return ParseError{lineNumber, "unusable key path (it must start with a root such as HKEY_CLASSES_ROOT "
                                              "and have no empty names)"};
            // Deleting a key that is absent is allowed. Clearing `current` makes the value lines
            // that follow fail.
            if (deletion) {
                tree.Remove(*path);
                current.reset();
            } else {
                tree.Create(*path);
                // Checked after Create, which may add several parents at once.
                if (tree.KeyCount() > kMaxKeys)
                    return ParseError{lineNumber, "more than " + std::to_string(kMaxKeys) + " keys"};
                current = std::move(path);
            }
            afterDeletion = deletion;
            continue;
        }
        if (line[0] == '@' || line[0] == '"') {
            if (!current)
                return ParseError{lineNumber, afterDeletion ? "a value under a deleted key" : "a value before any key"};
            // Find cannot return null here: `current` was just created, and any later deletion
            // clears `current` first.
            if (auto problem = ParseValueLine(line, *tree.Find(*current)))
                return ParseError{lineNumber, *problem};
            continue;
        }
        return ParseError{lineNumber, "unrecognised line"};
    }
    // Empty text, or text with only blank lines, gives an empty tree even without a header.
    return tree;
}

// Each section ends with a blank line; Parse reads this output back as the same tree.
std::string Serialize(const Tree& tree)
{
    std::string out(kHeader);
    out += "\n\n";
    std::string path;
    for (const Key& root : tree.Top().children)
        SerializeKey(out, root, path, true);
    return out;
}

} // namespace Registry::detail
