/*
 * Turns source text into a flat token vector in one left-to-right pass, and each token and each
 * SyntaxError carries the line being read. Whitespace and comments (from ' or the word Rem to the
 * end of the line) give no tokens. Each newline gives a LineEnd, and the stream always closes with
 * a LineEnd and then an End, so the parser can rely on both. Numbers, strings and names are read
 * greedily by moving an end index past their characters, and Is compares token text with keywords
 * without regard to case.
 */
#include "tools/script/script_lexer.h"

#include <cctype>

namespace script {

bool Is(const Token& token, const char* keyword) {
    // Only names and symbols can match a keyword, so a quoted "If" stays a String and never acts
    // as a keyword.
    if (token.kind != TokenKind::Name && token.kind != TokenKind::Symbol) return false;
    const std::string& t = token.text;
    size_t i = 0;
    for (; keyword[i] != '\0'; ++i)
        if (i >= t.size() ||
            std::tolower(static_cast<unsigned char>(t[i])) != std::tolower(static_cast<unsigned char>(keyword[i])))
            return false;
    // Every keyword character matched, and the token must also end here: "Dimx" against "Dim"
    // stops with i = 3 while the size is 4, so it does not match.
    return i == t.size();
}

std::vector<Token> Tokenize(const std::string& source) {
    std::vector<Token> tokens;
    int line = 1;
    size_t i = 0;
    auto push = [&](TokenKind kind, std::string text) { tokens.push_back(Token{kind, std::move(text), 0, 0, line}); };
    while (i < source.size()) {
        const char c = source[i];
        if (c == '\n') {
            // The LineEnd is pushed before the counter moves, so it carries the number of the line
            // it ends.
            push(TokenKind::LineEnd, "");
            ++line;
            ++i;
        } else if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '\'') {
            while (i < source.size() && source[i] != '\n') ++i;
        } else if (c == '"') {
            std::string text;
            ++i;
            for (;;) {
                // A string must close on its own line; a newline or the end of input before the
                // closing quote is an error.
                if (i >= source.size() || source[i] == '\n') throw SyntaxError(line, "unterminated string");
                if (source[i] == '"') {
                    if (i + 1 < source.size() && source[i + 1] == '"') {  // "" is a quote inside a string
                        text += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                text += source[i++];
            }
            push(TokenKind::String, text);
        } else if (c == '&' && i + 1 < source.size() && (source[i + 1] == 'h' || source[i + 1] == 'H')) {
            size_t j = i + 2;
            while (j < source.size() && std::isxdigit(static_cast<unsigned char>(source[j]))) ++j;
            if (j == i + 2) throw SyntaxError(line, "&h needs hexadecimal digits");
            Token t{TokenKind::Integer, source.substr(i, j - i), 0, 0, line};
            // At most 16 digits (leading zeros aside): the bits of one Integer.
            const std::string digits = source.substr(i + 2, j - i - 2);
            const size_t first = digits.find_first_not_of('0');
            // Leading zeros do not count toward the limit, and all zeros gives npos and the value
            // 0; 16 significant digits fill 64 bits, so a literal with the top bit set comes out
            // negative after the cast.
            if (first != std::string::npos && digits.size() - first > 16)
                throw SyntaxError(line, "&h literal too large for an Integer: " + t.text);
            t.integer = static_cast<int64_t>(std::stoull(digits, nullptr, 16));
            tokens.push_back(t);
            i = j;
        } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                   (c == '.' && i + 1 < source.size() && std::isdigit(static_cast<unsigned char>(source[i + 1])))) {
            size_t j = i;
            while (j < source.size() && std::isdigit(static_cast<unsigned char>(source[j]))) ++j;
            bool fraction = false;
            if (j < source.size() && source[j] == '.') {
                fraction = true;
                ++j;
                while (j < source.size() && std::isdigit(static_cast<unsigned char>(source[j]))) ++j;
            }
            // An exponent makes the literal a Decimal even without a dot: "1e3" gives 1000.0.
            if (j < source.size() && (source[j] == 'e' || source[j] == 'E')) {
                fraction = true;
                ++j;
                if (j < source.size() && (source[j] == '+' || source[j] == '-')) ++j;
                while (j < source.size() && std::isdigit(static_cast<unsigned char>(source[j]))) ++j;
            }
            const std::string text = source.substr(i, j - i);
            Token t{fraction ? TokenKind::Decimal : TokenKind::Integer, text, 0, 0, line};
            try {
                if (fraction)
                    t.decimal = std::stod(text);
                else
                    t.integer = std::stoll(text);
            } catch (const std::exception&) {
                // stoll and stod throw when the value is beyond their range, e.g.
                // "9223372036854775808", and that becomes a syntax error.
                throw SyntaxError(line, "number out of range: " + text);
            }
            tokens.push_back(t);
            i = j;
        } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            size_t j = i;
            while (j < source.size() && (std::isalnum(static_cast<unsigned char>(source[j])) || source[j] == '_')) ++j;
            Token t{TokenKind::Name, source.substr(i, j - i), 0, 0, line};
            i = j;
            // Rem is recognized only as a whole word, in any case, so "Remark" stays a name; the
            // newline is left in place, so a LineEnd still follows.
            if (Is(t, "Rem")) {
                while (i < source.size() && source[i] != '\n') ++i;
                continue;
            }
            tokens.push_back(t);
        } else {
            static const char* kTwo[] = {"<>", "<=", ">="};
            std::string symbol(1, c);
            // The one-character symbol is the default; "<>", "<=" and ">=" replace it when the
            // next two characters match.
            for (const char* two : kTwo)
                if (source.compare(i, 2, two) == 0) symbol = two;
            // Only the first character is checked, and each two-character operator starts with an
            // allowed one.
            if (std::string("+-*/\\()=<>,.").find(c) == std::string::npos)
                throw SyntaxError(line, std::string("unexpected character '") + c + "'");
            push(TokenKind::Symbol, symbol);
            i += symbol.size();
        }
    }
    // The closing LineEnd lets a last statement without a trailing newline end like any other.
    push(TokenKind::LineEnd, "");
    push(TokenKind::End, "");
    return tokens;
}

}  // namespace script
