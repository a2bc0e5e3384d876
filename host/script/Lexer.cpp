/*
 * Turns source text into a token vector in one pass. Lexer::Run looks at the current UTF-16 unit
 * and hands off to a reader for blanks, line breaks, comments, names, numbers, strings or
 * operators. Each reader advances pos_ and column_ and appends through Emit, which merges runs of
 * statement ends into one token. Run always finishes with a line-break EndOfStatement and then
 * EndOfFile, so the parser sees a terminated last statement even without a final newline.
 * FoldCase, EqualsNoCase and DescribeToken serve the parser for name matching and error messages.
 */
#include "host/script/Lexer.h"

#include "host/script/SyntaxError.h"
#include "platform/values/HexDigit.h"
#include "platform/values/TextCase.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace script {

std::u16string FoldCase(std::u16string_view name) { return AsciiLowered(name); }

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) { return EqualsAsciiNoCase(a, b); }

// Gives the short description used after "found" in syntax errors. Names are quoted, and literals
// are described only by their kind.
std::string DescribeToken(const Token& token)
{
    switch (token.kind) {
    case TokenKind::Identifier: {
        std::string name;
        for (char16_t c : token.text)
            name += static_cast<char>(c); // identifiers are ASCII
        return "'" + name + "'";
    }
    case TokenKind::Integer:
    case TokenKind::Real: return "number";
    case TokenKind::String: return "string";
    case TokenKind::EndOfStatement: return "end of statement";
    case TokenKind::EndOfFile: return "end of script";
    default: break;
    }
    static const char* const symbols[] = {"(", ")", ",", ".", "=", "<>", "<", ">", "<=", ">=",
                                          "+", "-", "*", "/", "\\", "^", "&"};
    // The table is indexed by the kind's distance from LParen. Its 17 entries must follow the
    // TokenKind order from LParen to Ampersand, or messages will name the wrong symbol.
    int index = static_cast<int>(token.kind) - static_cast<int>(TokenKind::LParen);
    return std::string("'") + symbols[index] + "'";
}

namespace {

bool IsLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsIdentifierChar(char16_t c) { return IsLetter(c) || IsDigit(c) || c == u'_'; }
// 0xA0 (no-break space) and 0xFEFF (byte order mark) count as blanks, so a leading byte order mark
// is simply skipped.
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == 0xA0 || c == 0xFEFF; }
// The Unicode line and paragraph separators end a statement just as CR and LF do.
bool IsLineBreak(char16_t c) { return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029; }

class Lexer {
public:
    explicit Lexer(std::u16string_view source) : src_(source) {}

    std::vector<Token> Run()
    {
        while (pos_ < src_.size()) {
            char16_t c = src_[pos_];
            if (IsBlank(c)) {
                Advance(1);
            } else if (IsLineBreak(c)) {
                EndLine();
            } else if (c == u'\'') {
                // The comment is skipped only up to the line break, which stays in place, so the
                // next round still emits the statement end.
                SkipComment();
            } else if (c == u':') {
                Emit(TokenKind::EndOfStatement, Here());
                Advance(1);
            } else if (c == u'_' && IsContinuation()) {
                // IsContinuation has already moved past the line break. An `_` that is not a
                // continuation falls through to ReadOperator and is reported as an invalid
                // character.
                continue;
            } else if (IsLetter(c)) {
                ReadIdentifier();
            } else if (c == u'[') {
                ReadBracketedIdentifier();
            } else if (IsDigit(c) || (c == u'.' && NextIsDigit() && !FollowsOperand())) {
                ReadDecimal();
            } else if (c == u'&' && pos_ + 1 < src_.size() && (src_[pos_ + 1] == u'H' || src_[pos_ + 1] == u'h' ||
                                                              src_[pos_ + 1] == u'O' || src_[pos_ + 1] == u'o')) {
                ReadRadixInteger();
            } else if (c == u'"') {
                ReadString();
            } else {
                ReadOperator();
            }
        }
        // Emit merges this token with a statement end already at the tail, so a script ending in a
        // newline still has exactly one final statement end.
        Emit(TokenKind::EndOfStatement, Here()).lineBreak = true;
        Emit(TokenKind::EndOfFile, Here());
        return std::move(tokens_);
    }

private:
    SourcePos Here() const { return {line_, column_}; }

    void Advance(size_t count)
    {
        pos_ += count;
        // Columns count UTF-16 units, so a character outside the Basic Multilingual Plane advances
        // the column by two.
        column_ += static_cast<int>(count);
    }

    void EndLine()
    {
        Emit(TokenKind::EndOfStatement, Here()).lineBreak = true;
        // CR LF is one line break and advances the line count once.
        if (src_[pos_] == u'\r' && pos_ + 1 < src_.size() && src_[pos_ + 1] == u'\n')
            ++pos_;
        ++pos_;
        ++line_;
        column_ = 1;
    }

    void SkipComment()
    {
        while (pos_ < src_.size() && !IsLineBreak(src_[pos_]))
            Advance(1);
    }

    // `_` after a blank (or at line start) and before the end of the line joins
    // the next line to this one.
    bool IsContinuation()
    {
        // `_` must stand alone after a blank or at line start. In `x=_` the `_` follows `=`, so it
        // is not a continuation.
        if (pos_ > 0 && !IsBlank(src_[pos_ - 1]) && !IsLineBreak(src_[pos_ - 1]))
            return false;
        size_t p = pos_ + 1;
        while (p < src_.size() && IsBlank(src_[p]))
            ++p;
        // Anything after the `_` other than blanks, a comment included, means it is not a
        // continuation.
        if (p < src_.size() && !IsLineBreak(src_[p]))
            return false;
        if (p < src_.size()) {
            if (src_[p] == u'\r' && p + 1 < src_.size() && src_[p + 1] == u'\n')
                ++p;
            ++p;
        }
        // The line break is consumed without emitting a statement end, which joins the two lines
        // into one statement. Line and column move to the next line.
        pos_ = p;
        ++line_;
        column_ = 1;
        return true;
    }

    bool NextIsDigit() const { return pos_ + 1 < src_.size() && IsDigit(src_[pos_ + 1]); }

    // A '.' right after a name or ')' is member access, not the start of a number.
    bool FollowsOperand() const
    {
        // With nothing emitted yet, at the very start, or after a blank, the dot cannot be member
        // access.
        if (tokens_.empty() || pos_ == 0 || IsBlank(src_[pos_ - 1]))
            return false;
        TokenKind last = tokens_.back().kind;
        return last == TokenKind::Identifier || last == TokenKind::RParen;
    }

    Token& Emit(TokenKind kind, SourcePos at)
    {
        // Runs of line breaks and ':' collapse into one statement end.
        if (kind == TokenKind::EndOfStatement && !tokens_.empty() && tokens_.back().kind == TokenKind::EndOfStatement)
            return tokens_.back();
        Token t;
        t.kind = kind;
        t.pos = at;
        tokens_.push_back(std::move(t));
        return tokens_.back();
    }

    [[noreturn]] void Fail(SyntaxCode code, SourcePos at, const std::string& message)
    {
        throw SyntaxError(code, at, message);
    }

    void ReadIdentifier()
    {
        SourcePos at = Here();
        size_t start = pos_;
        while (pos_ < src_.size() && IsIdentifierChar(src_[pos_]))
            Advance(1);
        std::u16string_view name = src_.substr(start, pos_ - start);
        // `Rem` at the start of a statement comments out the rest of the line.
        if (EqualsNoCase(name, u"rem") && (tokens_.empty() || tokens_.back().kind == TokenKind::EndOfStatement)) {
            SkipComment();
            return;
        }
        Emit(TokenKind::Identifier, at).text = name;
    }

    void ReadBracketedIdentifier()
    {
        SourcePos at = Here();
        // The closing bracket must be on the same line. Everything between the brackets, spaces
        // included, becomes the name, and `[]` gives an empty one.
        size_t close = src_.find(u']', pos_);
        size_t lineEnd = pos_;
        while (lineEnd < src_.size() && !IsLineBreak(src_[lineEnd]))
            ++lineEnd;
        if (close == std::u16string_view::npos || close > lineEnd)
            Fail(SyntaxCode::ExpectedIdentifier, at, "Expected ']'");
        std::u16string_view name = src_.substr(pos_ + 1, close - pos_ - 1);
        // This advances past the closing bracket, moving the column by the whole bracketed length.
        Advance(close + 1 - pos_);
        Emit(TokenKind::Identifier, at).text = name;
    }

    void ReadDecimal()
    {
        SourcePos at = Here();
        size_t start = pos_;
        bool real = false;
        while (pos_ < src_.size() && IsDigit(src_[pos_]))
            Advance(1);
        if (pos_ < src_.size() && src_[pos_] == u'.') {
            real = true;
            Advance(1);
            while (pos_ < src_.size() && IsDigit(src_[pos_]))
                Advance(1);
        }
        if (pos_ < src_.size() && (src_[pos_] == u'e' || src_[pos_] == u'E')) {
            real = true;
            Advance(1);
            if (pos_ < src_.size() && (src_[pos_] == u'+' || src_[pos_] == u'-'))
                Advance(1);
            // An exponent needs at least one digit, so `1e` and `1e+` fail.
            if (pos_ >= src_.size() || !IsDigit(src_[pos_]))
                Fail(SyntaxCode::InvalidNumber, at, "Invalid number");
            while (pos_ < src_.size() && IsDigit(src_[pos_]))
                Advance(1);
        }
        // A number running straight into a letter, digit or underscore, as in `12abc` or `1.5x`,
        // is refused.
        if (pos_ < src_.size() && IsIdentifierChar(src_[pos_]))
            Fail(SyntaxCode::InvalidNumber, at, "Invalid number");

        std::string digits;
        for (size_t i = start; i < pos_; ++i)
            digits += static_cast<char>(src_[i]);
        if (!real) {
            // Decimal literals are Integer up to 32767, Long up to 2^31-1, Double beyond.
            uint64_t value = 0;
            bool big = false;
            for (char d : digits) {
                value = value * 10 + static_cast<uint64_t>(d - '0');
                if (value > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
                    big = true;
                    break;
                }
            }
            // For example, "40000" becomes an Integer token with isShortInteger false, which is a
            // Long. "3000000000" exceeds the limit and is read again as a Real through strtod.
            if (!big) {
                Token& t = Emit(TokenKind::Integer, at);
                t.integer = static_cast<int32_t>(value);
                t.isShortInteger = value <= 32767;
                return;
            }
        }
        // The text holds only ASCII digits, '.', 'e' and a sign. A literal too large for a double,
        // such as 1e999, gives infinity and fails.
        double value = std::strtod(digits.c_str(), nullptr);
        if (!std::isfinite(value))
            Fail(SyntaxCode::InvalidNumber, at, "Invalid number");
        Emit(TokenKind::Real, at).real = value;
    }

    // &Hxxxx and &Oooo: 16-bit Integer when the value fits in 16 bits (so
    // &HFFFF is -1), 32-bit Long when it fits in 32 (&H80020009 is negative);
    // the suffix `&` reads the digits as 32 bits.
    void ReadRadixInteger()
    {
        SourcePos at = Here();
        int radix = (src_[pos_ + 1] == u'H' || src_[pos_ + 1] == u'h') ? 16 : 8;
        Advance(2);
        uint64_t value = 0;
        int count = 0;
        while (pos_ < src_.size()) {
            // A digit that is valid hex but too large for the radix ends the digits. With no
            // digits at all, as in `&O8`, the literal is rejected further down.
            int d = HexDigitValue(src_[pos_]);
            if (d < 0 || d >= radix)
                break;
            value = value * static_cast<uint64_t>(radix) + static_cast<uint64_t>(d);
            // The check runs after every digit, so the value never exceeds 32 bits and the
            // uint64_t cannot overflow.
            if (value > 0xFFFFFFFFu)
                Fail(SyntaxCode::InvalidNumber, at, "Invalid number");
            ++count;
            Advance(1);
        }
        bool longSuffix = false;
        if (pos_ < src_.size() && src_[pos_] == u'&') {
            longSuffix = true;
            Advance(1);
        }
        if (count == 0 || (pos_ < src_.size() && IsIdentifierChar(src_[pos_])))
            Fail(SyntaxCode::InvalidNumber, at, "Invalid number");
        Token& t = Emit(TokenKind::Integer, at);
        if (value <= 0xFFFF && !longSuffix) {
            // For example, &HFFFF is 0xFFFF, and read as a 16-bit signed value it becomes -1.
            t.integer = static_cast<int16_t>(static_cast<uint16_t>(value));
            t.isShortInteger = true;
        } else {
            // With or without the `&`, the 32-bit value decides: one that fits
            // in 16 bits is an Integer (&hFFFFFFFF& is -1, &hFFFF& is 65535).
            t.integer = static_cast<int32_t>(static_cast<uint32_t>(value));
            t.isShortInteger = t.integer >= -32768 && t.integer <= 32767;
        }
    }

    void ReadString()
    {
        SourcePos at = Here();
        Advance(1);
        std::u16string text;
        for (;;) {
            if (pos_ >= src_.size() || IsLineBreak(src_[pos_]))
                Fail(SyntaxCode::UnterminatedString, at, "Unterminated string constant");
            char16_t c = src_[pos_];
            Advance(1);
            if (c == u'"') {
                // Two quotes in a row inside a string stand for one quote character, so `"a""b"`
                // reads as a"b.
                if (pos_ < src_.size() && src_[pos_] == u'"') {
                    text += u'"';
                    Advance(1);
                    continue;
                }
                break;
            }
            text += c;
        }
        Emit(TokenKind::String, at).text = std::move(text);
    }

    void ReadOperator()
    {
        SourcePos at = Here();
        char16_t c = src_[pos_];
        char16_t next = pos_ + 1 < src_.size() ? src_[pos_ + 1] : 0;
        TokenKind kind;
        size_t length = 1;
        switch (c) {
        case u'(': kind = TokenKind::LParen; break;
        case u')': kind = TokenKind::RParen; break;
        case u',': kind = TokenKind::Comma; break;
        case u'.': kind = TokenKind::Dot; break;
        case u'=': kind = TokenKind::Equal; break;
        case u'+': kind = TokenKind::Plus; break;
        case u'-': kind = TokenKind::Minus; break;
        case u'*': kind = TokenKind::Star; break;
        case u'/': kind = TokenKind::Slash; break;
        case u'\\': kind = TokenKind::Backslash; break;
        case u'^': kind = TokenKind::Caret; break;
        case u'&': kind = TokenKind::Ampersand; break;
        case u'<':
            if (next == u'>') {
                kind = TokenKind::NotEqual;
                length = 2;
            } else if (next == u'=') {
                kind = TokenKind::LessEqual;
                length = 2;
            } else {
                kind = TokenKind::Less;
            }
            break;
        case u'>':
            if (next == u'=') {
                kind = TokenKind::GreaterEqual;
                length = 2;
            } else {
                kind = TokenKind::Greater;
            }
            break;
        default: {
            char buffer[48];
            // The message names the offending unit in hexadecimal, for example "Invalid character
            // U+0040" for `@`.
            std::snprintf(buffer, sizeof buffer, "Invalid character U+%04X", static_cast<unsigned>(c));
            Fail(SyntaxCode::InvalidCharacter, at, buffer);
        }
        }
        // Only a space or tab directly before the operator counts. The parser uses this flag to
        // tell `.Write .Name` inside a With from a member chain.
        bool spaceBefore = pos_ > 0 && (src_[pos_ - 1] == u' ' || src_[pos_ - 1] == u'\t');
        Advance(length);
        Emit(kind, at).spaceBefore = spaceBefore;
    }

    std::u16string_view src_;
    size_t pos_ = 0;
    int line_ = 1;
    int column_ = 1;
    std::vector<Token> tokens_;
};

} // namespace

std::vector<Token> Tokenize(std::u16string_view source)
{
    return Lexer(source).Run();
}

} // namespace script
