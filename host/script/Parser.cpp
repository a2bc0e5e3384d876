/*
 * Recursive-descent parser that turns the tokens from Tokenize into a Program: its script-level
 * statements, procedures, classes and the optionExplicit flag. The parser walks tokens_ with
 * index_, and because Peek and Next never move past the last token, lookahead stays inside the
 * EndOfFile token. Context shared across methods lives in fields: procedure_ drives where Declare
 * records names and which Exit is valid, loops_ lists the enclosing loops, and withDepth_ allows a
 * leading `.`. ParseProcedureBody saves and clears this context for each procedure, while
 * NestingGuard and Make bound the recursion depth and the tree depth. Parse reads a whole script
 * and ParseExpressionText reads a single expression.
 */
#include "host/script/Parser.h"

#include "host/script/Builtins.h"
#include "host/script/Lexer.h"
#include "host/script/SyntaxError.h"

#include <algorithm>
#include <array>
#include <utility>

namespace script {
namespace {

// Words that cannot name a variable. Control-flow words are reserved now so
// that scripts written today keep their meaning when those statements come.
constexpr std::array<std::u16string_view, 51> kReserved = {
    u"and",    u"byref",   u"byval",  u"call",    u"case",   u"class",  u"const", u"dim",      u"do",
    u"each",   u"else",    u"elseif", u"empty",   u"end",    u"eqv",    u"exit",  u"false",    u"for",
    u"function", u"get",   u"goto",   u"if",      u"imp",    u"in",     u"is",    u"let",      u"loop",
    u"mod",    u"new",     u"next",   u"not",     u"nothing", u"null",  u"on",    u"option",   u"or",
    u"preserve", u"private", u"public", u"redim", u"select", u"set",    u"sub",   u"then",     u"true",
    u"wend",   u"while",   u"with",   u"erase",  u"me",     u"property",
};

// The word is folded first, so `DIM` and `Dim` are reserved in the same way.
bool IsReserved(std::u16string_view name)
{
    std::u16string folded = FoldCase(name);
    return std::find(kReserved.begin(), kReserved.end(), folded) != kReserved.end();
}

class Parser {
public:
    explicit Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

    // Option must come before anything else. Classes and procedures are parsed here or, when
    // written inside a block, through ParseBlock, and they always go into program_. Anything else
    // is a statement of the script's main body.
    Program Run()
    {
        Program program;
        program_ = &program;
        SkipStatementEnds();
        while (!At(TokenKind::EndOfFile)) {
            if (IsWord(Peek(), u"option")) {
                ParseOption(program);
            } else if (IsWord(Peek(), u"class")) {
                seenStatement_ = true;
                ParseClass();
            } else if (AtProcedure()) {
                seenStatement_ = true;
                ParseProcedure();
            } else {
                seenStatement_ = true;
                // A block-ending word found at script level, such as a stray `Next` or `End If`,
                // has no statement to return to and is reported here.
                if (AtBlockEnd())
                    Unexpected(SyntaxCode::ExpectedStatement, "Expected statement");
                ParseStatementInto(program.statements);
            }
            SkipStatementEnds();
        }
        return program;
    }

    // program_ points at a local Program so that anything needing declarations has a target.
    // Trailing statement ends are allowed, but any other token after the expression is an error.
    ExprPtr RunExpression()
    {
        Program program;
        program_ = &program;
        ExprPtr expr = ParseExpression();
        SkipStatementEnds();
        if (!At(TokenKind::EndOfFile))
            Unexpected(SyntaxCode::ExpectedEndOfStatement, "Expected end of statement");
        return expr;
    }

private:
    // An index past the end is clamped to the last token, which Run always makes EndOfFile, so
    // Peek(2) near the end stays inside the vector.
    const Token& Peek(size_t ahead = 0) const { return tokens_[std::min(index_ + ahead, tokens_.size() - 1)]; }
    // Next returns the current token and advances, except at the last token, where it stays put.
    const Token& Next() { return tokens_[index_ < tokens_.size() - 1 ? index_++ : index_]; }
    bool At(TokenKind kind) const { return Peek().kind == kind; }
    bool AtStatementEnd() const { return At(TokenKind::EndOfStatement) || At(TokenKind::EndOfFile); }

    static bool IsWord(const Token& t, std::u16string_view word)
    {
        return t.kind == TokenKind::Identifier && EqualsNoCase(t.text, word);
    }
    bool AcceptWord(std::u16string_view word)
    {
        if (!IsWord(Peek(), word))
            return false;
        ++index_;
        return true;
    }
    bool Accept(TokenKind kind)
    {
        if (!At(kind))
            return false;
        ++index_;
        return true;
    }

    [[noreturn]] void Fail(SyntaxCode code, const std::string& message) const
    {
        throw SyntaxError(code, Peek().pos, message);
    }
    [[noreturn]] void Unexpected(SyntaxCode code, const std::string& expected) const
    {
        // For example, a missing parenthesis gives "Expected ')', found 'x'".
        Fail(code, expected + ", found " + DescribeToken(Peek()));
    }

    void Expect(TokenKind kind, SyntaxCode code, const std::string& expected)
    {
        if (!Accept(kind))
            Unexpected(code, expected);
    }
    void ExpectWord(std::u16string_view word, const std::string& expected,
                    SyntaxCode code = SyntaxCode::SyntaxError)
    {
        if (!AcceptWord(word))
            Unexpected(code, expected);
    }
    void ExpectStatementEnd()
    {
        if (!AtStatementEnd())
            Unexpected(SyntaxCode::ExpectedEndOfStatement, "Expected end of statement");
    }
    void SkipStatementEnds()
    {
        while (Accept(TokenKind::EndOfStatement)) {
        }
    }

    // Both the written spelling and the folded form are kept: the written one for messages and the
    // folded one for lookup.
    static MemberRef Member(ExprPtr object, std::u16string name)
    {
        std::u16string folded = FoldCase(name);
        return MemberRef{std::move(object), std::move(name), std::move(folded)};
    }

    // Names are sorted by precedence: constant first, then built-in, where FindBuiltin's result is
    // kept in `builtin`, then Err and WScript. Any other name keeps the default kind.
    static NameRef MakeName(std::u16string name)
    {
        NameRef ref{std::move(name), {}};
        ref.folded = FoldCase(ref.name);
        if (IsConstantName(ref.folded)) {
            ref.kind = NameKind::Constant;
        } else if ((ref.builtin = FindBuiltin(ref.folded))) {
            ref.kind = NameKind::Builtin;
        } else if (ref.folded == u"err") {
            ref.kind = NameKind::Err;
        } else if (ref.folded == u"wscript") {
            ref.kind = NameKind::WScript;
        }
        return ref;
    }

    // A name that may be declared or assigned.
    std::u16string ExpectVariableName()
    {
        // Every reserved word is refused here, Me included.
        if (!At(TokenKind::Identifier) || IsReserved(Peek().text))
            Unexpected(SyntaxCode::ExpectedIdentifier, "Expected identifier");
        return Next().text;
    }

    void ParseOption(Program& program)
    {
        if (seenStatement_)
            Fail(SyntaxCode::ExpectedStatement, "Option Explicit must come before any other statement");
        // This steps past `Option`, which the caller has already seen.
        ++index_;
        ExpectWord(u"explicit", "Expected 'Explicit'");
        program.optionExplicit = true;
        ExpectStatementEnd();
    }

    // ---- declarations ----------------------------------------------------

    std::vector<std::u16string>& DeclaredNames()
    {
        // Inside a procedure, names go to that procedure's list. Otherwise they go to the
        // program's list, which is also used for code inside a block at script level.
        return procedure_ ? procedure_->declared : program_->declared;
    }

    void Declare(const NameRef& name, SourcePos at)
    {
        std::vector<std::u16string>& declared = DeclaredNames();
        // A clash is a name already declared in the same scope or, inside a procedure, one of its
        // parameters. `Sub S(a)` followed by `Dim a` therefore gives "Name redefined". Names are
        // compared in folded form, so case does not matter.
        bool clash = std::find(declared.begin(), declared.end(), name.folded) != declared.end();
        if (procedure_)
            for (const Parameter& p : procedure_->parameters)
                clash = clash || p.name.folded == name.folded;
        if (clash)
            throw SyntaxError(SyntaxCode::NameRedefined, at, "Name redefined");
        declared.push_back(name.folded);
    }

    bool AtProcedure() const
    {
        // This looks ahead at most two words, so `Public Default Function F` is seen as a
        // procedure without consuming anything.
        size_t ahead = IsWord(Peek(), u"public") || IsWord(Peek(), u"private") ? 1 : 0;
        if (ahead == 1 && IsWord(Peek(ahead), u"default"))
            ++ahead;
        return IsWord(Peek(ahead), u"sub") || IsWord(Peek(ahead), u"function") || IsWord(Peek(ahead), u"property");
    }

    // Sub NAME[(params)] ... End Sub, the same for Function, and Property
    // Get|Let|Set inside a class. Not inside another procedure; one written
    // inside a block (`If False Then Sub ...`) is still the script's,
    // declared before anything runs.
    void ParseProcedure()
    {
        // A procedure cannot be declared inside another. This also applies to one written inside a
        // block of a procedure body.
        if (procedure_)
            Unexpected(SyntaxCode::SyntaxError, "Procedures can only be declared at script level");
        auto procedure = ParseProcedureHeading(/*inClass=*/false);
        // Script-level procedure names must be unique. Class procedures are checked by ParseClass
        // against their own class only.
        for (const auto& other : program_->procedures)
            if (other->name.folded == procedure->name.folded)
                throw SyntaxError(SyntaxCode::NameRedefined, procedure->pos, "Name redefined");
        ParseProcedureBody(*procedure);
        program_->procedures.push_back(std::move(procedure));
    }

    // [Public [Default] | Private] Sub|Function|Property Get|Let|Set NAME[(params)]
    std::unique_ptr<Procedure> ParseProcedureHeading(bool inClass)
    {
        auto procedure = std::make_unique<Procedure>();
        SourcePos start = Peek().pos;
        if (AcceptWord(u"public")) {
            // Default is only accepted after Public. After Private it fails at once with its own
            // message.
            procedure->isDefault = AcceptWord(u"default");
        } else if (AcceptWord(u"private")) {
            if (IsWord(Peek(), u"default"))
                Fail(SyntaxCode::DefaultNotPublic, "'Default' must go with 'Public'");
            procedure->isPublic = false;
        }
        if (procedure->isDefault && !inClass)
            throw SyntaxError(SyntaxCode::OutsideClass, start, "Must be defined inside a Class");
        if (AcceptWord(u"function")) {
            procedure->kind = ProcedureKind::Function;
        } else if (AcceptWord(u"sub")) {
            procedure->kind = ProcedureKind::Sub;
        } else {
            SourcePos at = Peek().pos;
            // This is only reached when AtProcedure saw Property, so the word skipped here is
            // always `Property`.
            ++index_; // Property
            if (!inClass)
                throw SyntaxError(SyntaxCode::OutsideClass, at, "Must be defined inside a Class");
            if (AcceptWord(u"get"))
                procedure->kind = ProcedureKind::PropertyGet;
            else if (AcceptWord(u"let"))
                procedure->kind = ProcedureKind::PropertyLet;
            else if (AcceptWord(u"set"))
                procedure->kind = ProcedureKind::PropertySet;
            else
                Unexpected(SyntaxCode::ExpectedPropertyKind, "Expected Let or Set or Get in property declaration");
            if (procedure->isDefault && procedure->kind != ProcedureKind::PropertyGet)
                throw SyntaxError(SyntaxCode::DefaultOnlyOnGet, start,
                                  "'Default' is allowed on Property Get only");
        }
        procedure->pos = Peek().pos;
        procedure->name = MakeName(ExpectVariableName());
        // Both `Sub S` and `Sub S()` declare no parameters.
        if (Accept(TokenKind::LParen) && !Accept(TokenKind::RParen)) {
            do {
                Parameter parameter;
                if (AcceptWord(u"byval"))
                    parameter.byVal = true;
                else
                    AcceptWord(u"byref");
                SourcePos at = Peek().pos;
                parameter.name = MakeName(ExpectVariableName());
                // `a()` marks an array parameter. The empty parentheses are accepted and not
                // recorded.
                if (Accept(TokenKind::LParen))
                    Expect(TokenKind::RParen, SyntaxCode::ExpectedRParen, "Expected ')'");
                for (const Parameter& p : procedure->parameters)
                    if (p.name.folded == parameter.name.folded)
                        throw SyntaxError(SyntaxCode::NameRedefined, at, "Name redefined");
                procedure->parameters.push_back(std::move(parameter));
            } while (Accept(TokenKind::Comma));
            Expect(TokenKind::RParen, SyntaxCode::ExpectedRParen, "Expected ')'");
        }
        // Let and Set receive the assigned value as a parameter, so they need at least one.
        bool setter = procedure->kind == ProcedureKind::PropertyLet || procedure->kind == ProcedureKind::PropertySet;
        if (setter && procedure->parameters.empty())
            throw SyntaxError(SyntaxCode::SetterWithoutArgument, procedure->pos,
                              "Property set or let must have at least one argument");
        ExpectStatementEnd();
        return procedure;
    }

    void ParseProcedureBody(Procedure& procedure)
    {
        // An Exit in the procedure never leaves a loop around it, nor does
        // `.x` reach a With around it; restored however the procedure ends.
        struct OwnBlocks {
            // OwnBlocks takes the enclosing loop list and With depth and clears both, so inside
            // the body `Exit For` has no loop to leave and `.x` is refused. The destructor
            // restores both and clears procedure_, which also happens when a SyntaxError leaves
            // the body.
            explicit OwnBlocks(Parser& p) : parser(p), withDepth(std::exchange(p.withDepth_, 0)) { loops.swap(p.loops_); }
            ~OwnBlocks()
            {
                parser.loops_.swap(loops);
                parser.withDepth_ = withDepth;
                parser.procedure_ = nullptr;
            }
            Parser& parser;
            std::vector<ExitStmt::Kind> loops;
            int withDepth;
        } ownBlocks(*this);
        procedure_ = &procedure;
        // ParseBlock stops at any block-ending word. ExpectEnd then checks that it is the End
        // matching this procedure's kind.
        procedure.body = ParseBlock();
        switch (procedure.kind) {
        case ProcedureKind::Sub: ExpectEnd(u"sub", "Expected 'End Sub'"); break;
        case ProcedureKind::Function: ExpectEnd(u"function", "Expected 'End Function'"); break;
        default: ExpectEnd(u"property", "Expected 'End Property'"); break;
        }
    }

    // Class NAME ... End Class: variables (Public, Private, Dim) and
    // procedures, nothing else. At script level only, as procedures.
    void ParseClass()
    {
        if (procedure_)
            Unexpected(SyntaxCode::SyntaxError, "Classes can only be declared at script level");
        ++index_; // Class
        auto decl = std::make_unique<ClassDecl>();
        decl->pos = Peek().pos;
        decl->name = MakeName(ExpectVariableName());
        for (const auto& other : program_->classes)
            if (other->name.folded == decl->name.folded)
                throw SyntaxError(SyntaxCode::NameRedefined, decl->pos, "Name redefined");
        ExpectStatementEnd();
        // Field names collected so far, so that later fields and procedures are checked against
        // them.
        std::vector<std::u16string> fieldNames;
        bool hasDefault = false;
        // A field's name clashes with any earlier member of the same name. A procedure clashes
        // unless it and the earlier one are both properties of different kinds. Property Get X
        // followed by Property Let X is allowed, but a second Property Get X, or Sub X followed by
        // Property Get X, is not.
        auto clashes = [&](const std::u16string& folded, const Procedure* property) {
            if (std::find(fieldNames.begin(), fieldNames.end(), folded) != fieldNames.end())
                return true;
            for (const auto& p : decl->procedures) {
                if (p->name.folded != folded)
                    continue;
                // Get, Let and Set of one property share the name; nothing else does.
                bool bothProperties = property && p->kind != ProcedureKind::Sub && p->kind != ProcedureKind::Function;
                if (!bothProperties || p->kind == property->kind)
                    return true;
            }
            return false;
        };
        for (;;) {
            SkipStatementEnds();
            if (IsWord(Peek(), u"end") && IsWord(Peek(1), u"class"))
                break;
            if (At(TokenKind::EndOfFile))
                Unexpected(SyntaxCode::ExpectedClass, "Expected 'End Class'");
            if (AtProcedure()) {
                auto procedure = ParseProcedureHeading(/*inClass=*/true);
                bool isProperty = procedure->kind != ProcedureKind::Sub && procedure->kind != ProcedureKind::Function;
                if (clashes(procedure->name.folded, isProperty ? procedure.get() : nullptr))
                    throw SyntaxError(SyntaxCode::NameRedefined, procedure->pos, "Name redefined");
                // std::exchange returns the previous value, so the first Default member passes and
                // a second one throws.
                if (procedure->isDefault && std::exchange(hasDefault, true))
                    throw SyntaxError(SyntaxCode::MultipleDefaults, procedure->pos,
                                      "Cannot have multiple default property/method in a Class");
                // Class_Initialize and Class_Terminate are only accepted as Subs with no
                // parameters.
                bool special = procedure->name.folded == u"class_initialize" ||
                               procedure->name.folded == u"class_terminate";
                if (special && (!procedure->parameters.empty() || procedure->kind != ProcedureKind::Sub))
                    throw SyntaxError(SyntaxCode::InitializeWithArguments, procedure->pos,
                                      "Class initialize or terminate do not have arguments");
                ParseProcedureBody(*procedure);
                decl->procedures.push_back(std::move(procedure));
            } else {
                bool isPublic = true;
                // A field line must start with Private, Public or Dim. Any other word is reported
                // as a missing End Class, because the class body can hold nothing else.
                if (AcceptWord(u"private"))
                    isPublic = false;
                else if (!AcceptWord(u"public"))
                    ExpectWord(u"dim", "Expected 'End Class'", SyntaxCode::ExpectedClass);
                else if (IsWord(Peek(), u"default"))
                    Unexpected(SyntaxCode::DefaultOnlyOnGet, "'Default' is allowed on Property Get only");
                do {
                    ClassField field;
                    field.isPublic = isPublic;
                    // Bounds are optional for fields, as for Dim. Fields are not recorded through
                    // Declare, because the class keeps its own fieldNames.
                    field.declarator = ParseDeclarator(/*isDim=*/true);
                    if (clashes(field.declarator.name.folded, nullptr))
                        throw SyntaxError(SyntaxCode::NameRedefined, field.declarator.pos, "Name redefined");
                    fieldNames.push_back(field.declarator.name.folded);
                    decl->fields.push_back(std::move(field));
                } while (Accept(TokenKind::Comma));
                ExpectStatementEnd();
            }
        }
        // This skips `End Class`, which the check at the top of the loop has already confirmed.
        index_ += 2; // End Class
        ExpectStatementEnd();
        program_->classes.push_back(std::move(decl));
    }

    // ---- statements ------------------------------------------------------

    // Words that end a block: the parser returns to the statement that opened it.
    bool AtBlockEnd() const { return BlockEndAt(index_); }
    bool BlockEndAt(size_t at) const
    {
        static constexpr std::u16string_view kEnds[] = {u"end", u"else", u"elseif", u"case", u"next", u"loop",
                                                        u"wend"};
        // The index is clamped in the same way as Peek, so ParseLineStatements can look one token
        // ahead without a bounds check.
        const Token& t = tokens_[std::min(at, tokens_.size() - 1)];
        for (std::u16string_view word : kEnds)
            if (IsWord(t, word))
                return true;
        return false;
    }

    // Statements up to a word that ends the block (or the end of the script).
    Block ParseBlock()
    {
        // Blocks count toward the same nesting limit as expressions, so deeply nested Ifs or loops
        // are refused before they exhaust the stack.
        NestingGuard guard(*this);
        Block block;
        for (;;) {
            SkipStatementEnds();
            if (At(TokenKind::EndOfFile) || AtBlockEnd())
                return block;
            if (IsWord(Peek(), u"option"))
                Fail(SyntaxCode::ExpectedStatement, "Option Explicit must come before any other statement");
            // A procedure or class written inside a block is parsed as a script-level one and
            // added to program_, not to this block.
            if (AtProcedure()) {
                ParseProcedure();
                continue;
            }
            if (IsWord(Peek(), u"class")) {
                ParseClass();
                continue;
            }
            ParseStatementInto(block);
        }
    }

    // One statement and the end of its statement.
    void ParseStatementInto(Block& block)
    {
        block.push_back(ParseStatement());
        ExpectStatementEnd();
    }

    void ExpectEnd(std::u16string_view word, const std::string& expected)
    {
        if (!AcceptWord(u"end"))
            Unexpected(SyntaxCode::SyntaxError, expected);
        ExpectWord(word, expected);
    }

    Stmt ParseStatement()
    {
        Stmt stmt;
        stmt.pos = Peek().pos;
        // A statement starting with `.` is only valid inside With. Elsewhere the check below
        // reports "Expected statement".
        if (At(TokenKind::Dot) && withDepth_ > 0) {
            stmt.node = ParseAssignmentOrCall(); // `.Member = value`, `.Method args`
            return stmt;
        }
        if (!At(TokenKind::Identifier))
            Unexpected(SyntaxCode::ExpectedStatement, "Expected statement");
        // Inside a procedure, Public and Private are not accepted as declarations. As reserved
        // words they then reach the check below and give "Expected statement".
        if (AcceptWord(u"dim") || (!procedure_ && (AcceptWord(u"public") || AcceptWord(u"private")))) {
            // At script level Public and Private declare as Dim does.
            stmt.node = DimStmt{ParseDeclarators(true)};
        } else if (AcceptWord(u"redim")) {
            bool preserve = AcceptWord(u"preserve");
            // ReDim declares nothing. It is read with isDim false, so every name must have bounds.
            stmt.node = ReDimStmt{preserve, ParseDeclarators(false)};
        } else if (AcceptWord(u"const")) {
            stmt.node = ParseConst();
        } else if (AcceptWord(u"on")) {
            stmt.node = ParseOnError();
        } else if (AcceptWord(u"set")) {
            stmt.node = ParseAssignment(true);
        } else if (AcceptWord(u"let")) {
            stmt.node = ParseAssignment(false);
        } else if (AcceptWord(u"call")) {
            stmt.node = ParseCallStatement();
        } else if (AcceptWord(u"if")) {
            stmt.node = ParseIf();
        } else if (AcceptWord(u"select")) {
            stmt.node = ParseSelect();
        } else if (AcceptWord(u"for")) {
            if (AcceptWord(u"each"))
                stmt.node = ParseForEach();
            else
                stmt.node = ParseFor();
        } else if (AcceptWord(u"do")) {
            stmt.node = ParseDo();
        } else if (AcceptWord(u"while")) {
            stmt.node = ParseWhile();
        } else if (AcceptWord(u"exit")) {
            stmt.node = ParseExit();
        } else if (AcceptWord(u"with")) {
            stmt.node = ParseWith();
        } else if (AcceptWord(u"erase")) {
            EraseStmt erase;
            do
                erase.names.push_back(MakeName(ExpectVariableName()));
            while (Accept(TokenKind::Comma));
            stmt.node = std::move(erase);
        } else if (IsReserved(Peek().text) && !IsWord(Peek(), u"me")) {
            Unexpected(SyntaxCode::ExpectedStatement, "Expected statement");
        } else {
            stmt.node = ParseAssignmentOrCall();
        }
        return stmt;
    }

    // Dim a, b(3), c(), d(2, 3) and ReDim [Preserve] a(n)[, b(m, k)].
    std::vector<Declarator> ParseDeclarators(bool isDim)
    {
        std::vector<Declarator> names;
        do {
            Declarator d = ParseDeclarator(isDim);
            // Only Dim declares names, so `Dim a, a` fails on its second name.
            if (isDim)
                Declare(d.name, d.pos);
            names.push_back(std::move(d));
        } while (Accept(TokenKind::Comma));
        return names;
    }

    Declarator ParseDeclarator(bool isDim)
    {
        Declarator d;
        d.pos = Peek().pos;
        d.name = MakeName(ExpectVariableName());
        if (Accept(TokenKind::LParen)) {
            d.isArray = true;
            // `Dim a()` gives an array with no bounds, which is dynamic until a ReDim.
            if (!At(TokenKind::RParen)) {
                do {
                    d.bounds.push_back(ParseExpression());
                } while (Accept(TokenKind::Comma));
            }
            Expect(TokenKind::RParen, SyntaxCode::ExpectedRParen, "Expected ')'");
        }
        // Both `ReDim a` and `ReDim a()` are refused, because ReDim needs bounds.
        if (!isDim && d.bounds.empty())
            throw SyntaxError(SyntaxCode::ExpectedLParen, Peek().pos, "Expected '(' and array bounds");
        return d;
    }

    ConstStmt ParseConst()
    {
        ConstStmt stmt;
        do {
            SourcePos at = Peek().pos;
            NameRef name = MakeName(ExpectVariableName());
            Expect(TokenKind::Equal, SyntaxCode::ExpectedEqual, "Expected '='");
            // The name is declared before its value is parsed, and the error position is that of
            // the name.
            Declare(name, at);
            stmt.constants.emplace_back(std::move(name), ParseExpression());
        } while (Accept(TokenKind::Comma));
        return stmt;
    }

    OnErrorStmt ParseOnError()
    {
        ExpectWord(u"error", "Expected 'Error'");
        if (AcceptWord(u"resume")) {
            ExpectWord(u"next", "Expected 'Next'");
            return {true};
        }
        ExpectWord(u"goto", "Expected 'Resume' or 'GoTo'");
        // Only the literal 0 is accepted after GoTo. Since only the value is compared, `&H0`
        // passes too.
        if (!At(TokenKind::Integer) || Peek().integer != 0)
            Unexpected(SyntaxCode::ExpectedInteger, "Expected '0'");
        ++index_;
        return {false};
    }

    // If c Then <line break> ... [ElseIf c Then ...] [Else ...] End If, or
    // the one-line form: If c Then s1 : s2 [Else s3 : s4].
    IfStmt ParseIf()
    {
        IfStmt stmt;
        ExprPtr condition = ParseExpression();
        ExpectWord(u"then", "Expected 'Then'", SyntaxCode::ExpectedThen);
        // Anything after Then on the same line selects the one-line form. It has its own
        // NestingGuard because it does not go through ParseBlock.
        if (!AtStatementEnd()) {
            NestingGuard guard(*this);
            IfStmt::Branch branch{std::move(condition), ParseLineStatements()};
            stmt.branches.push_back(std::move(branch));
            if (AcceptWord(u"else"))
                stmt.otherwise = ParseLineStatements();
            // The one-line form may end with an optional `End If`.
            if (AcceptWord(u"end"))
                ExpectWord(u"if", "Expected 'If'", SyntaxCode::ExpectedIf);
            return stmt;
        }
        stmt.branches.push_back({std::move(condition), ParseBlock()});
        for (;;) {
            if (AcceptWord(u"elseif")) {
                ExprPtr next = ParseExpression();
                ExpectWord(u"then", "Expected 'Then'", SyntaxCode::ExpectedThen);
                ExpectStatementEnd();
                stmt.branches.push_back({std::move(next), ParseBlock()});
            } else if (AcceptWord(u"else")) {
                // ParseBlock begins by skipping statement ends, so the Else branch may start on
                // the next line or directly after `Else`.
                stmt.otherwise = ParseBlock(); // may start on the line of `Else`
                ExpectEnd(u"if", "Expected 'End If'");
                return stmt;
            } else {
                ExpectEnd(u"if", "Expected 'End If'");
                return stmt;
            }
        }
    }

    // The statements of a one-line If: separated by ':', ended by the line's
    // end, by `Else`, or by a word that ends an enclosing block
    // (`For i = 1 To 9: If i = 5 Then Exit For: Next`).
    Block ParseLineStatements()
    {
        Block block;
        for (;;) {
            // Else or End If ends the list without being consumed. The caller handles them.
            if (IsWord(Peek(), u"else") || (IsWord(Peek(), u"end") && IsWord(Peek(1), u"if")))
                return block;
            if (AtProcedure() || AtBlockEnd())
                Unexpected(SyntaxCode::ExpectedStatement, "Expected statement");
            block.push_back(ParseStatement());
            // A statement end that holds a line break ends the one-line If. A `:` alone does not.
            if (At(TokenKind::EndOfFile) || (At(TokenKind::EndOfStatement) && Peek().lineBreak))
                return block;
            // Take `For i = 1 To 9: If i = 5 Then Exit For: Next`. After `Exit For` the current
            // token is the `:` and the next one is `Next`, which ends a block. The list stops
            // there and leaves the `:` for the enclosing For.
            if (At(TokenKind::EndOfStatement) && !IsWord(Peek(1), u"else") &&
                !(IsWord(Peek(1), u"end") && IsWord(Peek(2), u"if")) && BlockEndAt(index_ + 1))
                return block;
            // Else or End may follow a statement without a separator, as in `If c Then x = 1 Else
            // x = 2`.
            if (!Accept(TokenKind::EndOfStatement) && !IsWord(Peek(), u"else") && !IsWord(Peek(), u"end"))
                Unexpected(SyntaxCode::ExpectedEndOfStatement, "Expected end of statement");
            // The check repeats after the separator has been consumed, so a trailing `:` at the
            // end of the script or line also ends the list.
            if (At(TokenKind::EndOfFile) || (At(TokenKind::EndOfStatement) && Peek().lineBreak))
                return block;
        }
    }

    SelectStmt ParseSelect()
    {
        ExpectWord(u"case", "Expected 'Case'", SyntaxCode::ExpectedCase);
        SelectStmt stmt;
        stmt.subject = ParseExpression();
        ExpectStatementEnd();
        SkipStatementEnds();
        bool sawElse = false;
        while (AcceptWord(u"case")) {
            // Any Case after Case Else is reported as a missing End Select.
            if (sawElse)
                Unexpected(SyntaxCode::ExpectedSelect, "Expected 'End Select'");
            SelectStmt::Clause clause;
            if (AcceptWord(u"else")) {
                sawElse = true;
            } else {
                do {
                    clause.values.push_back(ParseExpression());
                } while (Accept(TokenKind::Comma));
            }
            // EndOfFile is let through here, so an unfinished Select is reported by ExpectEnd as a
            // missing End Select.
            if (!Accept(TokenKind::EndOfStatement) && !At(TokenKind::EndOfFile))
                Unexpected(SyntaxCode::ExpectedEndOfStatement, "Expected end of statement");
            clause.body = ParseBlock();
            stmt.clauses.push_back(std::move(clause));
        }
        ExpectEnd(u"select", "Expected 'End Select'");
        return stmt;
    }

    // LoopScope records the loop kind for ParseExit while the body is read and removes it on any
    // exit, a thrown SyntaxError included.
    struct LoopScope {
        LoopScope(Parser& p, ExitStmt::Kind kind) : parser(p) { parser.loops_.push_back(kind); }
        ~LoopScope() { parser.loops_.pop_back(); }
        Parser& parser;
    };

    ForStmt ParseFor()
    {
        ForStmt stmt;
        stmt.counter = MakeName(ExpectVariableName());
        Expect(TokenKind::Equal, SyntaxCode::ExpectedEqual, "Expected '='");
        stmt.from = ParseExpression();
        ExpectWord(u"to", "Expected 'To'", SyntaxCode::ExpectedTo);
        stmt.to = ParseExpression();
        if (AcceptWord(u"step"))
            stmt.step = ParseExpression();
        ExpectStatementEnd();
        // Only the body is inside the scope, so an Exit in the From, To or Step expressions has no
        // effect on this loop.
        LoopScope scope(*this, ExitStmt::Kind::For);
        stmt.body = ParseBlock();
        ExpectNext(stmt.counter);
        return stmt;
    }

    ForEachStmt ParseForEach()
    {
        ForEachStmt stmt;
        stmt.element = MakeName(ExpectVariableName());
        ExpectWord(u"in", "Expected 'In'", SyntaxCode::ExpectedIn);
        stmt.group = ParseExpression();
        ExpectStatementEnd();
        LoopScope scope(*this, ExitStmt::Kind::For);
        stmt.body = ParseBlock();
        ExpectNext(stmt.element);
        return stmt;
    }

    // Next [counter]: the name, when given, must be the loop's own.
    void ExpectNext(const NameRef& counter)
    {
        ExpectWord(u"next", "Expected 'Next'", SyntaxCode::ExpectedNext);
        // A reserved word after Next is not taken as a counter, so it is left for the
        // statement-end check. Any other name must match the loop's variable, compared in folded
        // form.
        if (At(TokenKind::Identifier) && !IsReserved(Peek().text)) {
            if (FoldCase(Peek().text) != counter.folded)
                Unexpected(SyntaxCode::ExpectedEndOfStatement, "Expected end of statement");
            ++index_;
        }
    }

    // The While or Until condition of a Do loop, when there is one.
    bool ParseLoopTest(DoStmt& stmt)
    {
        if (AcceptWord(u"while")) {
            stmt.until = false;
        } else if (AcceptWord(u"until")) {
            stmt.until = true;
        } else {
            return false;
        }
        stmt.condition = ParseExpression();
        return true;
    }

    DoStmt ParseDo()
    {
        DoStmt stmt;
        // A test after Do makes the loop check its condition before each pass.
        if (ParseLoopTest(stmt))
            stmt.test = DoStmt::Test::Before;
        if (!AtStatementEnd())
            Unexpected(SyntaxCode::ExpectedWhileOrUntil, "Expected 'While', 'Until' or end of statement");
        {
            LoopScope scope(*this, ExitStmt::Kind::Do);
            stmt.body = ParseBlock();
        }
        ExpectWord(u"loop", "Expected 'Loop'", SyntaxCode::ExpectedLoop);
        // A test after Loop is only read when Do had none. With `Do While a ... Loop Until b`, the
        // Until is left in place and causes "Expected end of statement".
        if (stmt.test == DoStmt::Test::None && ParseLoopTest(stmt))
            stmt.test = DoStmt::Test::After;
        return stmt;
    }

    DoStmt ParseWhile()
    {
        DoStmt stmt;
        stmt.test = DoStmt::Test::Before;
        stmt.isWend = true;
        stmt.condition = ParseExpression();
        ExpectStatementEnd();
        // `Exit Do` does not leave a While loop: it has no Exit of its own.
        stmt.body = ParseBlock();
        ExpectWord(u"wend", "Expected 'Wend'", SyntaxCode::ExpectedWend);
        return stmt;
    }

    WithStmt ParseWith()
    {
        WithStmt stmt;
        stmt.object = ParseExpression();
        ExpectStatementEnd();
        // withDepth_ counts nested Withs. While it is above zero, a leading `.` is read as a
        // member of the With object.
        ++withDepth_;
        stmt.body = ParseBlock();
        --withDepth_;
        ExpectEnd(u"with", "Expected 'End With'");
        return stmt;
    }

    ExitStmt ParseExit()
    {
        ExitStmt::Kind kind;
        if (AcceptWord(u"for"))
            kind = ExitStmt::Kind::For;
        else if (AcceptWord(u"do"))
            kind = ExitStmt::Kind::Do;
        else if (AcceptWord(u"sub"))
            kind = ExitStmt::Kind::Sub;
        else if (AcceptWord(u"function"))
            kind = ExitStmt::Kind::Function;
        else if (AcceptWord(u"property"))
            kind = ExitStmt::Kind::Property;
        else
            Unexpected(SyntaxCode::InvalidExit, "Expected 'For', 'Do', 'Sub', 'Function' or 'Property'");
        bool valid;
        // Exit Sub requires an enclosing Sub, Exit Function an enclosing Function, and Exit
        // Property any of the three Property kinds. Exit For and Exit Do need a matching loop in
        // loops_, which is cleared on entry to a procedure.
        if (kind == ExitStmt::Kind::Sub)
            valid = procedure_ && procedure_->kind == ProcedureKind::Sub;
        else if (kind == ExitStmt::Kind::Function)
            valid = procedure_ && procedure_->kind == ProcedureKind::Function;
        else if (kind == ExitStmt::Kind::Property)
            valid = procedure_ && procedure_->kind != ProcedureKind::Sub && procedure_->kind != ProcedureKind::Function;
        else
            valid = std::find(loops_.begin(), loops_.end(), kind) != loops_.end();
        if (!valid)
            throw SyntaxError(SyntaxCode::InvalidExit, tokens_[index_ - 2].pos, "Invalid 'Exit' statement");
        return {kind};
    }

    AssignStmt ParseAssignment(bool isSet)
    {
        // The target comes from ParseReference, so it is always a name, `.Member`, or Me followed
        // by members or argument lists, never a literal.
        ExprPtr target = ParseReference();
        Expect(TokenKind::Equal, SyntaxCode::ExpectedEqual, "Expected '='");
        return AssignStmt{std::move(target), ParseExpression(), isSet};
    }

    CallStmt ParseCallStatement()
    {
        ExprPtr target = ParseReference();
        return SplitCall(std::move(target));
    }

    // A call's target and its argument list, from `obj.M(args)` or `obj.M`.
    static CallStmt SplitCall(ExprPtr target)
    {
        CallStmt call;
        // A reference ending in a parenthesised list becomes the callee plus its arguments. `Call
        // M` without parentheses has no arguments.
        if (auto* c = std::get_if<CallExpr>(&target->node)) {
            call.target = std::move(c->callee);
            call.args = std::move(c->args);
        } else {
            call.target = std::move(target);
        }
        return call;
    }

    // Statements that start with a name: `x = 1`, `g.Value(1, 2) = True`,
    // `g.Flip`, `g.Init "@AB@", 12`, `g.Init("@AB@")`, `g.Init (1) + 2, 3`.
    decltype(Stmt::node) ParseAssignmentOrCall()
    {
        // Zero serves as "none", since a '(' can never be the first token.
        size_t lastParen = 0;
        ExprPtr target = ParseReference(&lastParen);
        if (Accept(TokenKind::Equal))
            return AssignStmt{std::move(target), ParseExpression(), false};
        if (AtStatementEnd()) {
            // `MySub (x)`: the parentheses make the one argument a value, as in VBScript.
            CallStmt call = SplitCall(std::move(target));
            // The flag is only set when the statement is exactly a name followed by a single
            // parenthesised argument.
            if (lastParen != 0 && call.args.size() == 1)
                call.args[0]->parenthesized = true;
            return call;
        }
        // Arguments without parentheses. When the reference ended in a
        // parenthesised list, that list was really the start of the first
        // argument (`M (1) + 2, 3`): read the arguments again from there.
        if (auto* c = std::get_if<CallExpr>(&target->node); c && lastParen != 0) {
            ExprPtr callee = std::move(c->callee);
            target = std::move(callee);
            index_ = lastParen;
        }
        CallStmt call;
        call.target = std::move(target);
        call.args = ParseArgumentList(/*parenthesised=*/false);
        return call;
    }

    // name { .member | (arguments) }. `lastParen` receives the token index of
    // the '(' of a final argument list (0 when the reference does not end in one).
    ExprPtr ParseReference(size_t* lastParen = nullptr)
    {
        SourcePos at = Peek().pos;
        // A leading dot inside With becomes a member of the With object.
        if (withDepth_ > 0 && Accept(TokenKind::Dot)) { // `.Member` inside With
            if (!At(TokenKind::Identifier))
                Unexpected(SyntaxCode::ExpectedIdentifier, "Expected identifier");
            ExprPtr member = Make(at, Member(Make(at, WithObject{}), Next().text));
            return ParsePostfix(std::move(member), lastParen);
        }
        if (AcceptWord(u"me"))
            return ParsePostfix(Make(at, MeRef{}), lastParen);
        ExprPtr expr = Make(at, MakeName(ExpectVariableName()));
        return ParsePostfix(std::move(expr), lastParen);
    }

    ExprPtr ParsePostfix(ExprPtr expr, size_t* lastParen = nullptr)
    {
        for (;;) {
            // The mark is reset on every round, so only a list that ends the reference is
            // reported. `M(1).X` and `M(1)(2)` leave it at the last list or at zero.
            if (lastParen)
                *lastParen = 0;
            SourcePos at = Peek().pos;
            // Inside With, a dot after a blank starts an argument (`.Write .Name`).
            if (At(TokenKind::Dot) && withDepth_ > 0 && Peek().spaceBefore)
                return expr;
            if (Accept(TokenKind::Dot)) {
                if (!At(TokenKind::Identifier))
                    Unexpected(SyntaxCode::ExpectedIdentifier, "Expected identifier");
                expr = Make(at, Member(std::move(expr), Next().text));
            } else if (At(TokenKind::LParen)) {
                size_t open = index_;
                ++index_;
                std::vector<ExprPtr> args = ParseArgumentList(/*parenthesised=*/true);
                Expect(TokenKind::RParen, SyntaxCode::ExpectedRParen, "Expected ')'");
                expr = Make(at, CallExpr{std::move(expr), std::move(args)});
                if (lastParen) {
                    // A list followed by `.` or another '(' continues the chain, so it is not
                    // recorded as the last one.
                    if (!At(TokenKind::Dot) && !At(TokenKind::LParen)) {
                        *lastParen = open;
                        return expr;
                    }
                }
            } else {
                return expr;
            }
        }
    }

    // Comma-separated arguments, any of which may be left out. Inside
    // parentheses `()` is no argument at all; without them the list ends at
    // the end of the statement.
    std::vector<ExprPtr> ParseArgumentList(bool parenthesised)
    {
        std::vector<ExprPtr> args;
        auto atListEnd = [&] { return parenthesised ? At(TokenKind::RParen) : AtStatementEnd(); };
        if (atListEnd())
            return args;
        for (;;) {
            SourcePos at = Peek().pos;
            // A comma or the end of the list where an argument should be gives MissingArg. `M(1, ,
            // 3)` has a left-out second argument, and `M 1,` has a left-out second one at the end.
            if (At(TokenKind::Comma) || atListEnd())
                args.push_back(Make(at, MissingArg{}));
            else
                args.push_back(ParseExpression());
            if (!Accept(TokenKind::Comma))
                return args;
        }
    }

    // Precedence, lowest first: Imp, Eqv, Xor, Or, And, Not, comparisons,
    // &, + -, Mod, \, * /, ^, unary - +.
    ExprPtr ParseExpression()
    {
        // Each ParseExpression, ParseNot, ParseSigned and ParseBlock adds one level. More than 600
        // open levels fail with "Expression too deeply nested".
        NestingGuard guard(*this);
        return ParseImp();
    }

    // Deeply nested or very long expressions would exhaust the stack of the
    // parser, the evaluator or the tree's destructor: they are refused here.
    static constexpr int kMaxNesting = 600;
    // Tree depth is checked apart from recursion, because left-associative loops such as
    // `1+1+1+...` grow the tree without recursing.
    static constexpr int kMaxTreeDepth = 1000;

    struct NestingGuard {
        explicit NestingGuard(Parser& p) : parser(p)
        {
            if (++parser.nesting_ > kMaxNesting)
                parser.Fail(SyntaxCode::SyntaxError, "Expression too deeply nested");
        }
        ~NestingGuard() { --parser.nesting_; }
        Parser& parser;
    };

    // Every node is built here, so no tree ever grows deeper than the limit.
    template <typename Node>
    static ExprPtr Make(SourcePos pos, Node node)
    {
        ExprPtr e = MakeExpr(pos, std::move(node));
        // MakeExpr computes depth from the new node's children, so the limit is enforced the
        // moment a node would exceed it.
        if (e->depth > kMaxTreeDepth)
            throw SyntaxError(SyntaxCode::SyntaxError, pos, "Expression too complex");
        return e;
    }

    template <typename Operand>
    ExprPtr ParseLeftAssociative(Operand operand, std::initializer_list<std::pair<std::u16string_view, BinaryOp>> words)
    {
        ExprPtr left = (this->*operand)();
        for (;;) {
            SourcePos at = Peek().pos;
            const std::pair<std::u16string_view, BinaryOp>* match = nullptr;
            // The words are matched in folded form. Each list used here has a single entry.
            for (const auto& w : words)
                if (IsWord(Peek(), w.first))
                    match = &w;
            if (!match)
                return left;
            ++index_;
            ExprPtr right = (this->*operand)();
            // The loop builds left-associative trees: `a Imp b Imp c` reads as `(a Imp b) Imp c`.
            left = Make(at, BinaryExpr{match->second, std::move(left), std::move(right)});
        }
    }

    ExprPtr ParseImp() { return ParseLeftAssociative(&Parser::ParseEqv, {{u"imp", BinaryOp::Imp}}); }
    ExprPtr ParseEqv() { return ParseLeftAssociative(&Parser::ParseXor, {{u"eqv", BinaryOp::Eqv}}); }
    ExprPtr ParseXor() { return ParseLeftAssociative(&Parser::ParseOr, {{u"xor", BinaryOp::Xor}}); }
    ExprPtr ParseOr() { return ParseLeftAssociative(&Parser::ParseAnd, {{u"or", BinaryOp::Or}}); }
    ExprPtr ParseAnd() { return ParseLeftAssociative(&Parser::ParseNot, {{u"and", BinaryOp::And}}); }

    ExprPtr ParseNot()
    {
        NestingGuard guard(*this);
        SourcePos at = Peek().pos;
        if (AcceptWord(u"not"))
            return Make(at, UnaryExpr{UnaryOp::Not, ParseNot()});
        return ParseComparison();
    }

    ExprPtr ParseComparison()
    {
        ExprPtr left = ParseConcatenation();
        for (;;) {
            SourcePos at = Peek().pos;
            BinaryOp op;
            switch (Peek().kind) {
            case TokenKind::Equal: op = BinaryOp::Equal; break;
            case TokenKind::NotEqual: op = BinaryOp::NotEqual; break;
            case TokenKind::Less: op = BinaryOp::Less; break;
            case TokenKind::Greater: op = BinaryOp::Greater; break;
            case TokenKind::LessEqual: op = BinaryOp::LessEqual; break;
            case TokenKind::GreaterEqual: op = BinaryOp::GreaterEqual; break;
            default:
                // `Is` is a word rather than a symbol, so it is checked last.
                if (!IsWord(Peek(), u"is"))
                    return left;
                op = BinaryOp::Is;
            }
            ++index_;
            // Comparisons chain to the left: `a = b = c` compares the result of `a = b` with c.
            left = Make(at, BinaryExpr{op, std::move(left), ParseConcatenation()});
        }
    }

    ExprPtr ParseSymbolic(ExprPtr (Parser::*operand)(), std::initializer_list<std::pair<TokenKind, BinaryOp>> ops)
    {
        ExprPtr left = (this->*operand)();
        for (;;) {
            SourcePos at = Peek().pos;
            const std::pair<TokenKind, BinaryOp>* match = nullptr;
            for (const auto& o : ops)
                if (At(o.first))
                    match = &o;
            if (!match)
                return left;
            ++index_;
            ExprPtr right = (this->*operand)();
            left = Make(at, BinaryExpr{match->second, std::move(left), std::move(right)});
        }
    }

    ExprPtr ParseConcatenation()
    {
        // & binds looser than + and -, so `1 + 2 & 3` concatenates 3 with 3.
        return ParseSymbolic(&Parser::ParseAdditive, {{TokenKind::Ampersand, BinaryOp::Concatenate}});
    }
    ExprPtr ParseAdditive()
    {
        return ParseSymbolic(&Parser::ParseModulo,
                             {{TokenKind::Plus, BinaryOp::Add}, {TokenKind::Minus, BinaryOp::Subtract}});
    }
    ExprPtr ParseModulo() { return ParseLeftAssociative(&Parser::ParseIntegerDivision, {{u"mod", BinaryOp::Modulo}}); }
    ExprPtr ParseIntegerDivision()
    {
        return ParseSymbolic(&Parser::ParseMultiplicative, {{TokenKind::Backslash, BinaryOp::IntegerDivide}});
    }
    ExprPtr ParseMultiplicative()
    {
        return ParseSymbolic(&Parser::ParseUnary,
                             {{TokenKind::Star, BinaryOp::Multiply}, {TokenKind::Slash, BinaryOp::Divide}});
    }

    // Unary minus binds more tightly than ^, as the language has it: -3^2 is
    // 9, 2^-1 is 0.5.
    ExprPtr ParseUnary()
    {
        ExprPtr left = ParseSigned();
        for (;;) {
            SourcePos at = Peek().pos;
            if (!Accept(TokenKind::Caret))
                return left;
            // ^ is left-associative, so `2^3^2` reads as `(2^3)^2`, which is 64. Each operand
            // comes from ParseSigned, which is why `2^-1` parses.
            left = Make(at, BinaryExpr{BinaryOp::Power, std::move(left), ParseSigned()});
        }
    }
    ExprPtr ParseSigned()
    {
        NestingGuard guard(*this);
        SourcePos at = Peek().pos;
        if (Accept(TokenKind::Minus))
            return Make(at, UnaryExpr{UnaryOp::Negate, ParseSigned()});
        if (Accept(TokenKind::Plus))
            return Make(at, UnaryExpr{UnaryOp::Identity, ParseSigned()});
        return ParsePrimary();
    }

    ExprPtr ParsePrimary()
    {
        const Token& t = Peek();
        SourcePos at = t.pos;
        switch (t.kind) {
        case TokenKind::Integer:
            ++index_;
            // The token's isShortInteger flag travels with the value, telling an Integer from a
            // Long literal.
            return Make(at, Literal{IntegerLiteral{t.integer, t.isShortInteger}});
        case TokenKind::Real:
            ++index_;
            return Make(at, Literal{t.real});
        case TokenKind::String:
            ++index_;
            return Make(at, Literal{t.text});
        case TokenKind::LParen: {
            ++index_;
            ExprPtr inner = ParseExpression();
            Expect(TokenKind::RParen, SyntaxCode::ExpectedRParen, "Expected ')'");
            // The flag records that parentheses were written around the value. ParsePostfix still
            // allows members or arguments after it, as in `(x).Name`.
            inner->parenthesized = true;
            return ParsePostfix(std::move(inner));
        }
        case TokenKind::Identifier: break;
        case TokenKind::Dot:
            // Inside With, `.Member` is also valid as an expression, for example as an argument.
            if (withDepth_ > 0)
                return ParseReference();
            Unexpected(SyntaxCode::SyntaxError, "Expected expression");
        default: Unexpected(SyntaxCode::SyntaxError, "Expected expression");
        }
        // These five words are literals. They are checked before the reserved-word test below,
        // which would otherwise refuse them.
        if (AcceptWord(u"true"))
            return Make(at, Literal{true});
        if (AcceptWord(u"false"))
            return Make(at, Literal{false});
        if (AcceptWord(u"empty"))
            return Make(at, Literal{EmptyLiteral{}});
        if (AcceptWord(u"null"))
            return Make(at, Literal{NullLiteral{}});
        if (AcceptWord(u"nothing"))
            return Make(at, Literal{NothingLiteral{}});
        // New takes the class name, and the node carries the position of that name rather than of
        // `New`.
        if (AcceptWord(u"new")) {
            SourcePos name = Peek().pos;
            NewExpr created{MakeName(ExpectVariableName())};
            return Make(name, std::move(created));
        }
        if (IsWord(t, u"me"))
            return ParseReference();
        // Any other reserved word, such as `Dim` or `Then`, cannot start an expression.
        if (IsReserved(t.text))
            Unexpected(SyntaxCode::SyntaxError, "Expected expression");
        return ParseReference();
    }

    std::vector<Token> tokens_;
    // The position of the next unread token in tokens_.
    size_t index_ = 0;
    // The current depth counted by NestingGuard.
    int nesting_ = 0;
    // Set by the first statement, class or procedure at script level. After that, Option Explicit
    // is refused.
    bool seenStatement_ = false;
    Program* program_ = nullptr;
    Procedure* procedure_ = nullptr;         // the Sub or Function being read
    std::vector<ExitStmt::Kind> loops_;      // enclosing For and Do loops, for Exit
    int withDepth_ = 0;                      // enclosing With blocks, for `.Member`
};

} // namespace

Program Parse(std::u16string_view source)
{
    // Lexing runs first, so a SyntaxError from either stage comes out of Parse.
    return Parser(Tokenize(source)).Run();
}

ExprPtr ParseExpressionText(std::u16string_view source)
{
    // The same parser is used for a single expression, and any text left after it is an error.
    return Parser(Tokenize(source)).RunExpression();
}

} // namespace script
