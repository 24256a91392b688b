// The syntax tree of the script language and its recursive-descent parser.
#ifndef TOOLS_SCRIPT_SCRIPT_PARSER_H
#define TOOLS_SCRIPT_SCRIPT_PARSER_H

#include <memory>
#include <string>
#include <vector>

#include "tools/script/script_lexer.h"

namespace script {

struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

struct Expr {
    enum class Kind { Integer, Decimal, String, Boolean, Nil, Name, Member, Call, New, Unary, Binary, AddressOf };
    Kind kind;
    int line = 0;
    int depth = 1;  // of the tree below and including this node
    int64_t integer = 0;
    double decimal = 0;
    std::string text;                // name, member name, string literal, operator, class name of New
    ExprPtr left, right;             // Member/Call target, Unary operand, Binary operands
    std::vector<ExprPtr> arguments;  // Call and New
};

struct Stmt;
using StmtPtr = std::unique_ptr<Stmt>;
using Block = std::vector<StmtPtr>;

// A parameter of a Sub or Function.
struct ParamDecl {
    std::string name;
    std::string type;
    bool byRef = false;
};

// One Case of a Select Case: its values (none for Case Else) and statements.
struct CaseClause {
    std::vector<ExprPtr> values;
    Block body;
};

struct Stmt {
    enum class Kind { Dim, Assign, Evaluate, Print, For, If, While, Do, Select, Exit, Sub, Return, Class };
    Kind kind;
    int line = 0;
    std::string name;  // Dim and For variable; what Exit leaves ("For", "Do", "While")
    std::string type;  // Dim type (a class name may be qualified)
    bool isNew = false;
    std::vector<ExprPtr> arguments;  // Dim ... As New Type(arguments); Print items
    // Assign target/value; For start (value), limit, step; If, While and Do condition (value); Select subject (value)
    ExprPtr target, value, limit, step;
    Block body, otherwise;
    bool until = false;             // Do: the condition ends the loop when True
    bool testAtEnd = false;         // Do: the condition follows Loop
    std::vector<CaseClause> cases;  // Select
    // Sub and Function (name, parameters, type = result type, body); Class (name, interfaces, methods).
    std::vector<ParamDecl> parameters;
    bool isFunction = false;
    std::vector<std::string> interfaces;
    Block methods;
};

// Parses a whole program; throws SyntaxError with the line.
Block Parse(const std::vector<Token>& tokens);

}  // namespace script

#endif
