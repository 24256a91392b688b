// Tokens of the script language: names, numbers (decimal, &h hex, with a
// fraction), "strings", operators and line ends. ' and Rem start comments.
#ifndef TOOLS_SCRIPT_SCRIPT_LEXER_H
#define TOOLS_SCRIPT_SCRIPT_LEXER_H

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace script {

enum class TokenKind { Name, Integer, Decimal, String, Symbol, LineEnd, End };

struct Token {
    TokenKind kind;
    std::string text;  // names and symbols as written; string contents without quotes
    int64_t integer = 0;
    double decimal = 0;
    int line = 0;
};

struct SyntaxError : std::runtime_error {
    SyntaxError(int line, const std::string& message) : std::runtime_error(message), line(line) {}
    int line;
};

std::vector<Token> Tokenize(const std::string& source);

// Case-insensitive comparison of a token's text with a keyword.
bool Is(const Token& token, const char* keyword);

}  // namespace script

#endif
