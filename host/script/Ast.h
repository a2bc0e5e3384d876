// The syntax tree the parser builds and the interpreter walks. Statements
// and expressions are closed sets of node types (std::variant), so a new
// statement kind is one more alternative and one more visitor case.
#pragma once

#include "host/script/Operators.h"
#include "host/script/Token.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace script {

struct Expr;
using ExprPtr = std::unique_ptr<Expr>;
struct Builtin;

// What a plain name stands for, as far as the parser can tell: the fixed
// names (constants, built-in functions, the intrinsic objects) are known
// before the script runs; every other name is a variable or a procedure.
enum class NameKind { Plain, Constant, Builtin, Err, WScript };
// A built-in function's name may also name a variable or parameter, which
// then hides the function where it is visible.
inline bool MayNameVariable(NameKind kind) { return kind == NameKind::Plain || kind == NameKind::Builtin; }

// Literal values as written in the script.
struct EmptyLiteral {};
struct NullLiteral {};
struct NothingLiteral {};
struct IntegerLiteral {
    int32_t value;
    bool isShort; // VBScript Integer (16 bits) rather than Long
};
using LiteralValue = std::variant<EmptyLiteral, NullLiteral, NothingLiteral, bool, IntegerLiteral, double, std::u16string>;

struct Literal {
    LiteralValue value;
};
// A plain name: variable, constant, procedure, built-in function or
// intrinsic object. `folded` is the name in lower case, the key of every look-up.
struct NameRef {
    std::u16string name;
    std::u16string folded;
    NameKind kind = NameKind::Plain;
    const Builtin* builtin = nullptr; // when kind is Builtin
};
// object.name; `folded` is the name in lower case.
struct MemberRef {
    ExprPtr object;
    std::u16string name;
    std::u16string folded;
};
// callee(arguments): a function call, a member read with arguments, or a
// default-member call on an object.
struct CallExpr {
    ExprPtr callee;
    std::vector<ExprPtr> args;
};
// An argument left out between commas: `f(1, , 3)`.
struct MissingArg {};
// The object of the innermost `With` block: what `.Member` inside it starts from.
struct WithObject {};
// `Me`: the instance of the class whose procedure runs.
struct MeRef {};
// `New ClassName`: a new instance of a class of the script.
struct NewExpr {
    NameRef className;
};
struct UnaryExpr {
    UnaryOp op;
    ExprPtr operand;
};
struct BinaryExpr {
    BinaryOp op;
    ExprPtr left;
    ExprPtr right;
};

struct Expr {
    SourcePos pos;
    int depth = 1; // height of the tree below and including this node
    bool parenthesized = false; // `(x)`: passed by value even to a ByRef parameter
    std::variant<Literal, NameRef, MemberRef, CallExpr, MissingArg, UnaryExpr, BinaryExpr, WithObject, MeRef, NewExpr>
        node;
};

struct Stmt;
using Block = std::vector<Stmt>;

// `x = value`, `Set x = object`, `obj.Prop(args) = value`, `a(i, j) = value`.
struct AssignStmt {
    ExprPtr target;
    ExprPtr value;
    bool isSet;
};
// `obj.Method args`, `obj.Method(args)`, `Call obj.Method(args)`, `MySub a, b`.
struct CallStmt {
    ExprPtr target; // NameRef or MemberRef (or any expression naming an object)
    std::vector<ExprPtr> args;
};
// One name of Dim or ReDim: `a`, `a()`, `a(3, 4)`.
struct Declarator {
    NameRef name;
    SourcePos pos;
    bool isArray = false;          // with parentheses
    std::vector<ExprPtr> bounds;   // upper bounds; none for a dynamic array
};
struct DimStmt {
    std::vector<Declarator> names;
};
struct ReDimStmt {
    bool preserve;
    std::vector<Declarator> names;
};
struct ConstStmt {
    std::vector<std::pair<NameRef, ExprPtr>> constants;
};
struct OnErrorStmt {
    bool resumeNext; // false: On Error GoTo 0
};
struct IfStmt {
    struct Branch {
        ExprPtr condition;
        Block body;
    };
    std::vector<Branch> branches; // If and each ElseIf
    Block otherwise;              // Else
};
struct SelectStmt {
    struct Clause {
        std::vector<ExprPtr> values; // empty for Case Else
        Block body;
    };
    ExprPtr subject;
    std::vector<Clause> clauses;
};
struct ForStmt {
    NameRef counter;
    ExprPtr from;
    ExprPtr to;
    ExprPtr step; // null: 1
    Block body;
};
struct ForEachStmt {
    NameRef element;
    ExprPtr group;
    Block body;
};
// Do [While|Until c] ... Loop [While|Until c], and While c ... Wend.
struct DoStmt {
    enum class Test { None, Before, After };
    Test test = Test::None;
    bool until = false;
    bool isWend = false; // While ... Wend, which `Exit Do` passes through
    ExprPtr condition;
    Block body;
};
// With object ... End With.
struct WithStmt {
    ExprPtr object;
    Block body;
};
// Erase a, b: a fixed array's elements become Empty, a dynamic array empty.
struct EraseStmt {
    std::vector<NameRef> names;
};
struct ExitStmt {
    enum class Kind { For, Do, Sub, Function, Property };
    Kind kind;
};

struct Stmt {
    SourcePos pos;
    std::variant<AssignStmt, CallStmt, DimStmt, ReDimStmt, ConstStmt, OnErrorStmt, IfStmt, SelectStmt, ForStmt,
                 ForEachStmt, DoStmt, ExitStmt, WithStmt, EraseStmt>
        node;
};

struct Parameter {
    NameRef name;
    bool byVal = false;
};

enum class ProcedureKind { Sub, Function, PropertyGet, PropertyLet, PropertySet };

// A Sub, Function or Property of the script or of one of its classes; all
// of them exist before the first statement runs.
struct Procedure {
    NameRef name;
    SourcePos pos;
    ProcedureKind kind = ProcedureKind::Sub;
    bool isPublic = true;   // members of a class
    bool isDefault = false; // the class's default member
    bool ReturnsValue() const { return kind == ProcedureKind::Function || kind == ProcedureKind::PropertyGet; }
    std::vector<Parameter> parameters;
    Block body;
    // Names declared with Dim or Const anywhere in the body (folded), made
    // when the procedure is entered, as VBScript does.
    std::vector<std::u16string> declared;
};

// A variable of a class: `Public x`, `Private a(3)`, `Dim y` (public).
struct ClassField {
    Declarator declarator;
    bool isPublic = true;
};

// Class NAME ... End Class: its variables and procedures in the order written.
struct ClassDecl {
    NameRef name;
    SourcePos pos;
    std::vector<ClassField> fields;
    std::vector<std::unique_ptr<Procedure>> procedures;
};

struct Program {
    Block statements;
    std::vector<std::unique_ptr<ClassDecl>> classes;
    bool optionExplicit = false;
    // Names declared with Dim or Const anywhere at script level (folded);
    // they exist before the first statement runs, as in VBScript.
    std::vector<std::u16string> declared;
    std::vector<std::unique_ptr<Procedure>> procedures;
};

namespace ast_detail {
inline int Height(const ExprPtr& e) { return e ? e->depth : 0; }
inline int Height(const Literal&) { return 0; }
inline int Height(const NameRef&) { return 0; }
inline int Height(const MissingArg&) { return 0; }
inline int Height(const WithObject&) { return 0; }
inline int Height(const MeRef&) { return 0; }
inline int Height(const NewExpr&) { return 0; }
inline int Height(const MemberRef& m) { return Height(m.object); }
inline int Height(const UnaryExpr& u) { return Height(u.operand); }
inline int Height(const BinaryExpr& b) { return std::max(Height(b.left), Height(b.right)); }
inline int Height(const CallExpr& c)
{
    int h = Height(c.callee);
    for (const ExprPtr& a : c.args)
        h = std::max(h, Height(a));
    return h;
}
} // namespace ast_detail

// Builds a node at a position.
template <typename Node>
ExprPtr MakeExpr(SourcePos pos, Node node)
{
    auto e = std::make_unique<Expr>();
    e->pos = pos;
    e->depth = 1 + ast_detail::Height(node);
    e->node = std::move(node);
    return e;
}

} // namespace script
