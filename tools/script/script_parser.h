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
    enum class Kind { Integer, Decimal, String, Boolean, Nil, Name, Member, Call, New, Unary, Binary };
    Kind kind;
    int line = 0;
    int depth = 1;  // of the tree below and including this node
    int64_t integer = 0;
    double decimal = 0;
    std::string text;  // name, member name, string literal, operator, class name of New
    ExprPtr left, right;  // Member/Call target, Unary operand, Binary operands
    std::vector<ExprPtr> arguments;  // Call and New
};

struct Stmt;
using StmtPtr = std::unique_ptr<Stmt>;
using Block = std::vector<StmtPtr>;

struct Stmt {
    enum class Kind { Dim, Assign, Evaluate, Print, For, If };
    Kind kind;
    int line = 0;
    std::string name;  // Dim and For variable
    std::string type;  // Dim type (a class name may be qualified)
    bool isNew = false;
    std::vector<ExprPtr> arguments;  // Dim ... As New Type(arguments); Print items
    ExprPtr target, value, limit, step;  // Assign target/value; For start (value), limit, step; If condition (value)
    Block body, otherwise;
};

// Parses a whole program; throws SyntaxError with the line.
Block Parse(const std::vector<Token>& tokens);

}  // namespace script

#endif
