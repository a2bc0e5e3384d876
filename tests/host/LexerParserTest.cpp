/*
 * Tests the script front end in two layers: Tokenize on text converted from UTF-8, checked token
 * by token, and Parse on whole sources, checked through the SyntaxError it throws or the shape of
 * the Program it returns. Lexer cases fix literal types and where statements end. Parser cases fix
 * each error's code, line and 1-based column, the nodes built for calls and assignments, the
 * refusal of overly deep nesting, and the names gathered for Option Explicit.
 */
#include "host/script/Lexer.h"
#include "host/script/Parser.h"
#include "host/script/SyntaxError.h"
#include "platform/values/CodePage.h"

#include <gtest/gtest.h>

using namespace script;

namespace {

// Only the first token is kept, so each case must begin with the literal under test.
Token FirstToken(const std::string& source)
{
    return Tokenize(Utf8ToWide(source)).front();
}

TEST(Lexer, IntegerLiteralsTakeVBScriptTypes)
{
    struct Case {
        const char* source;
        int32_t value;
        bool isShort;
    };
    // Hex and octal literals that fit 16 bits become signed Integers, so &HFFFF is 65535 - 65536 =
    // -1. A trailing & forces a Long, so &HFFFF& stays 65535, and &h10000 needs 17 bits so it is a
    // Long too. Decimal 32768 exceeds the Integer range, so it is a Long, and &O17 is 1 * 8 + 7 =
    // 15.
    const Case cases[] = {
        {"32767", 32767, true},         {"32768", 32768, false},
        {"&HFFFF", -1, true},           {"&H8000", -32768, true},
        {"&h10000", 65536, false},      {"&HFFFF&", 65535, false},
        {"&H80020009", -2147352567, false}, {"&O17", 15, true},
        {"2147483647", 2147483647, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        Token t = FirstToken(c.source);
        ASSERT_EQ(t.kind, TokenKind::Integer);
        EXPECT_EQ(t.integer, c.value);
        EXPECT_EQ(t.isShortInteger, c.isShort);
    }
}

TEST(Lexer, RealsAndStrings)
{
    struct Case {
        const char* source;
        double value;
    };
    // 2147483648 is one past the largest Long, so a decimal literal too big for int32 becomes a
    // Real instead of an error.
    const Case reals[] = {{"2147483648", 2147483648.0}, {"1.5E3", 1500}, {".25", 0.25}, {"1e-3", 0.001}, {"2.", 2}};
    for (const Case& c : reals) {
        SCOPED_TRACE(c.source);
        Token t = FirstToken(c.source);
        ASSERT_EQ(t.kind, TokenKind::Real);
        EXPECT_DOUBLE_EQ(t.real, c.value);
    }
    Token s = FirstToken(R"("say ""hi"" ")");
    ASSERT_EQ(s.kind, TokenKind::String);
    EXPECT_EQ(s.text, u"say \"hi\" ");
}

TEST(Lexer, DotAfterNameIsMemberAccessNotANumber)
{
    // The tokens are x . 5 = a .5. Right after a name the dot is member access and 5 is an
    // Integer, but after a blank the dot begins the Real .5.
    std::vector<Token> tokens = Tokenize(u"x.5 = a .5");
    EXPECT_EQ(tokens[1].kind, TokenKind::Dot);
    EXPECT_EQ(tokens[2].kind, TokenKind::Integer);
    EXPECT_EQ(tokens[5].kind, TokenKind::Real);
}

TEST(Lexer, CommentsContinuationsAndSeparators)
{
    // The _ before CR LF joins the next line, so no EndOfStatement falls between + and 2. The
    // comment and the Rem line yield no tokens, and the line ends around them give a single
    // EndOfStatement.
    std::vector<Token> tokens = Tokenize(u"a = 1 + _\r\n  2 ' note\nRem all of this\n b = 3 : c = 4");
    std::vector<TokenKind> kinds;
    for (const Token& t : tokens)
        kinds.push_back(t.kind);
    using K = TokenKind;
    std::vector<TokenKind> expected = {K::Identifier, K::Equal, K::Integer, K::Plus, K::Integer, K::EndOfStatement,
                                       K::Identifier, K::Equal, K::Integer, K::EndOfStatement,
                                       K::Identifier, K::Equal, K::Integer, K::EndOfStatement, K::EndOfFile};
    EXPECT_EQ(kinds, expected);
    EXPECT_EQ(tokens[4].pos.line, 2); // after the continuation
    EXPECT_EQ(tokens[6].pos.line, 4);
}

TEST(Parser, SyntaxErrorsCarryTheirCodeAndPosition)
{
    struct Case {
        const char* source;
        SyntaxCode code;
        int line;
        int column;
    };
    // At the end of input the column is one past the last character, for example 13 for the
    // 12-character g.Value(1, 2. An unclosed string points at its opening quote, and A redefines a
    // because names ignore case.
    const Case cases[] = {
        {"x = \"open", SyntaxCode::UnterminatedString, 1, 5},
        {"WScript.Echo 1\nx = ", SyntaxCode::SyntaxError, 2, 5},
        {"g.Value(1, 2", SyntaxCode::ExpectedRParen, 1, 13},
        {"x = 1 2", SyntaxCode::ExpectedEndOfStatement, 1, 7},
        {"Dim If", SyntaxCode::ExpectedIdentifier, 1, 5},
        {"On Error Resume", SyntaxCode::SyntaxError, 1, 16},
        {"On Error GoTo 1", SyntaxCode::ExpectedInteger, 1, 15},
        {"x = 1\nOption Explicit", SyntaxCode::ExpectedStatement, 2, 1},
        {"x = $", SyntaxCode::InvalidCharacter, 1, 5},
        {"x = 1E", SyntaxCode::InvalidNumber, 1, 5},
        {"x = &H123456789", SyntaxCode::InvalidNumber, 1, 5},
        {"Dim a\nDim b, A", SyntaxCode::NameRedefined, 2, 8},
        {"Set = 1", SyntaxCode::ExpectedIdentifier, 1, 5},
        {"Set x 1", SyntaxCode::ExpectedEqual, 1, 7},
        {"If x Then", SyntaxCode::SyntaxError, 1, 10},
        {"x = 1 + _\n\n+ 2", SyntaxCode::SyntaxError, 2, 1},
        {"ReDim a", SyntaxCode::ExpectedLParen, 1, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        try {
            Parse(Utf8ToWide(c.source));
            ADD_FAILURE() << "parsed without error";
        } catch (const SyntaxError& e) {
            EXPECT_EQ(e.Code(), c.code) << e.what();
            EXPECT_EQ(e.Pos().line, c.line) << e.what();
            EXPECT_EQ(e.Pos().column, c.column) << e.what();
        }
    }
}

// The statement forms of calls and assignments.
TEST(Parser, CallAndAssignmentShapes)
{
    Program p = Parse(u"g.Flip\n"
                      u"g.Init \"@AB@\", 12\n"
                      u"g.Init(\"x\")\n"
                      u"Call g.Flip()\n"
                      u"g.M (1) + 2, 3\n"
                      u"g.Value(1, 2) = True\n"
                      u"Set x = g\n"
                      u"f 1, , 3\n");
    ASSERT_EQ(p.statements.size(), 8u);
    auto call = [&](size_t i) -> const CallStmt& { return std::get<CallStmt>(p.statements[i].node); };
    EXPECT_TRUE(call(0).args.empty());
    EXPECT_TRUE(std::holds_alternative<MemberRef>(call(0).target->node));
    EXPECT_EQ(call(1).args.size(), 2u);
    EXPECT_EQ(call(2).args.size(), 1u);
    EXPECT_TRUE(call(3).args.empty());
    EXPECT_TRUE(std::holds_alternative<MemberRef>(call(3).target->node));
    ASSERT_EQ(call(4).args.size(), 2u);
    // (1) + 2 continues past the parenthesis, so it is one BinaryExpr argument rather than an
    // argument list.
    EXPECT_TRUE(std::holds_alternative<BinaryExpr>(call(4).args[0]->node));
    const auto& put = std::get<AssignStmt>(p.statements[5].node);
    EXPECT_FALSE(put.isSet);
    ASSERT_TRUE(std::holds_alternative<CallExpr>(put.target->node));
    EXPECT_EQ(std::get<CallExpr>(put.target->node).args.size(), 2u);
    EXPECT_TRUE(std::get<AssignStmt>(p.statements[6].node).isSet);
    ASSERT_EQ(call(7).args.size(), 3u);
    EXPECT_TRUE(std::holds_alternative<MissingArg>(call(7).args[1]->node));
}

// Nesting that would exhaust the stack is a syntax error, not a crash.
TEST(Parser, RefusesExpressionsTooDeepToEvaluate)
{
    // Each source is deep in the tree even when it is flat in text, as with the left-associative
    // chain of 20000 additions. The x = added at the call turns the assignments inside into
    // comparisons.
    const std::u16string deep[] = {
        std::u16string(20000, u'(') + u"1" + std::u16string(20000, u')'),
        u"x = " + std::u16string(20000, u'-') + u"1",
        u"x = Not " + [] { std::u16string s; for (int i = 0; i < 10000; ++i) s += u"Not "; return s; }() + u"1",
        u"x = 1" + [] { std::u16string s; for (int i = 0; i < 20000; ++i) s += u" + 1"; return s; }(),
        u"x = a" + [] { std::u16string s; for (int i = 0; i < 20000; ++i) s += u".b"; return s; }(),
    };
    for (const std::u16string& source : deep)
        EXPECT_THROW(Parse(u"x = " + source), SyntaxError);
    // 100 nested parentheses still parse, so the depth limit lies above that.
    EXPECT_NO_THROW(Parse(u"x = " + std::u16string(100, u'(') + u"1" + std::u16string(100, u')')));
}

TEST(Parser, DeclarationsAreCollectedForOptionExplicit)
{
    // Keywords ignore case, and a comment may come before Option Explicit. declared holds
    // lower-cased names, so Dim X adds x.
    Program p = Parse(u"' heading\nOPTION EXPLICIT\nx = 1\nDim X, y");
    EXPECT_TRUE(p.optionExplicit);
    EXPECT_EQ(p.declared, (std::vector<std::u16string>{u"x", u"y"}));
}

} // namespace
