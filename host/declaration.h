// Parsing of declaration texts in the host language's syntax:
//   Name(ByRef a as Integer, b as String = "x") as Type
// The parse keeps the character positions of every type so that the host can
// write the text again with type names qualified as it qualifies them.
#ifndef HOST_DECLARATION_H
#define HOST_DECLARATION_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

struct TextSpan {
    size_t begin = 0;
    size_t end = 0;
};

struct ParameterDecl {
    std::string name;
    std::string type;  // as written, without "()" for arrays
    bool isArray = false;
    bool byRef = false;
    bool assigns = false;
    std::optional<std::string> defaultValue;  // as written
    TextSpan typeSpan;
};

struct Declaration {
    std::string name;
    std::vector<ParameterDecl> parameters;
    std::string returnType;  // empty for none
    bool returnsArray = false;
    TextSpan returnTypeSpan;
    bool hasParentheses = false;
};

// Parses a method or delegate declaration; throws std::invalid_argument with a
// message naming the text when it is malformed.
Declaration ParseDeclaration(const std::string& text);

// Parses "name = value" (enum entries and constants); throws std::invalid_argument.
std::pair<std::string, std::string> ParseNameValue(const std::string& text);

// A constant: "Name = value" or "Name as Type = value" (type empty when not written).
struct ConstantDecl {
    std::string name;
    std::string type;
    std::string value;
};
// Parses a constant's declaration; throws std::invalid_argument when malformed.
ConstantDecl ParseConstant(const std::string& text);

// Literals as declarations write them. An integer is decimal without leading
// zeros ("-12", "0") or hexadecimal ("&hFF"); a real number may have a
// fraction and an exponent ("10.5", "1e-3"). Anything else is not a literal.
std::optional<int64_t> ParseIntegerLiteral(std::string_view text);
std::optional<double> ParseRealLiteral(std::string_view text);
// A name of the host language: a letter or '_', then letters, digits or '_'.
bool IsIdentifier(std::string_view text);

// Case-insensitive comparison of ASCII words.
bool SameWord(const std::string& a, const std::string& b);

}  // namespace host

#endif
