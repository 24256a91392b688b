/*
 * Parses declaration texts, constants, name-value entries and literals. A Scanner walks the text,
 * skipping blanks before each token, and throws std::invalid_argument with the text and the
 * current position on a malformed token. ParseDeclaration uses it to read the name, an optional
 * parenthesised parameter list (modifiers, name, "as", type, optional default) and an optional
 * "as" return type. ParseConstant builds on ParseNameValue, and ParseRealLiteral tries
 * ParseIntegerLiteral first.
 */
#include "host/declaration.h"

#include <cctype>
#include <stdexcept>

namespace host {

namespace {

// Holds a reference to the text, so the text must outlive the scanner, as it does inside
// ParseDeclaration.
class Scanner {
public:
    explicit Scanner(const std::string& text) : text_(text) {}

    void skipBlanks() {
        while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    }
    bool atEnd() {
        skipBlanks();
        return pos_ >= text_.size();
    }
    bool peek(char c) {
        skipBlanks();
        return pos_ < text_.size() && text_[pos_] == c;
    }
    bool take(char c) {
        if (!peek(c)) return false;
        ++pos_;
        return true;
    }
    void expect(char c) {
        if (!take(c)) fail(std::string("expected '") + c + "'");
    }
    // An identifier, possibly qualified with dots.
    std::string name(TextSpan* span = nullptr) {
        skipBlanks();
        size_t begin = pos_;
        // Dots are accepted, so a qualified name such as "Outer.Inner" is one token; a leading
        // digit is not rejected here.
        while (pos_ < text_.size() &&
               (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_' || text_[pos_] == '.'))
            ++pos_;
        if (begin == pos_) fail("expected a name");
        if (span != nullptr) *span = {begin, pos_};
        return text_.substr(begin, pos_ - begin);
    }
    // Takes the keyword if the next word is it (case-insensitive).
    bool keyword(const char* word) {
        skipBlanks();
        size_t save = pos_;
        size_t end = pos_;
        while (end < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[end])) || text_[end] == '_')) ++end;
        if (SameWord(text_.substr(pos_, end - pos_), word)) {
            pos_ = end;
            return true;
        }
        pos_ = save;
        return false;
    }
    // Text up to a top-level ',' or ')', for default values.
    std::string valueText() {
        skipBlanks();
        size_t begin = pos_;
        bool quoted = false;
        while (pos_ < text_.size()) {
            char c = text_[pos_];
            // A comma or ')' inside a quoted string does not end the value: for b as String = "x,
            // y") the value is "x, y" with its quotes.
            if (c == '"') quoted = !quoted;
            if (!quoted && (c == ',' || c == ')')) break;
            ++pos_;
        }
        size_t end = pos_;
        while (end > begin && std::isspace(static_cast<unsigned char>(text_[end - 1]))) --end;
        if (end == begin) fail("expected a default value");
        return text_.substr(begin, end - begin);
    }
    [[noreturn]] void fail(const std::string& what) const {
        throw std::invalid_argument("malformed declaration \"" + text_ + "\" at " + std::to_string(pos_) + ": " + what);
    }

private:
    const std::string& text_;
    size_t pos_ = 0;
};

// The span covers only the type name; a following "()" marks an array and is left out of the span.
void parseType(Scanner& in, std::string* type, bool* isArray, TextSpan* span) {
    *type = in.name(span);
    if (in.take('(')) {
        in.expect(')');
        *isArray = true;
    }
}

}  // namespace

std::optional<int64_t> ParseIntegerLiteral(std::string_view text) {
    auto digit = [](char c, int base) -> int {
        // Any character that is not a hex digit maps to 99, which no base accepts, so digit
        // answers -1.
        int v = (c >= '0' && c <= '9')   ? c - '0'
                : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                         : 99;
        return v < base ? v : -1;
    };
    // Requiring more than two characters ensures at least one hex digit follows "&h".
    if (text.size() > 2 && text[0] == '&' && (text[1] == 'h' || text[1] == 'H')) {
        // Allows at most 16 hex digits. Their bits are reinterpreted as signed, so
        // "&hFFFFFFFFFFFFFFFF" gives -1.
        if (text.size() > 18) return std::nullopt;
        uint64_t v = 0;
        for (char c : text.substr(2)) {
            int d = digit(c, 16);
            if (d < 0) return std::nullopt;
            v = v << 4 | static_cast<uint64_t>(d);
        }
        return static_cast<int64_t>(v);
    }
    bool negative = !text.empty() && text[0] == '-';
    std::string_view digits = negative ? text.substr(1) : text;
    // Rejects "" and "-" and leading zeros: "0" and "-0" pass, "007" fails.
    if (digits.empty() || (digits.size() > 1 && digits[0] == '0')) return std::nullopt;
    uint64_t v = 0;
    for (char c : digits) {
        int d = digit(c, 10);
        // Checks before multiplying that v * 10 + d still fits in 64 unsigned bits.
        if (d < 0 || v > (UINT64_MAX - static_cast<uint64_t>(d)) / 10) return std::nullopt;
        v = v * 10 + static_cast<uint64_t>(d);
    }
    // A negative number may reach 2^63, so "-9223372036854775808" is accepted; 0 - v then wraps to
    // INT64_MIN when cast.
    const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    if (v > limit) return std::nullopt;
    return negative ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
}

std::optional<double> ParseRealLiteral(std::string_view text) {
    // Integer forms come first, so "12" gives 12.0 and "&h10" gives 16.0.
    if (auto integer = ParseIntegerLiteral(text)) return static_cast<double>(*integer);
    // -?digits.digits([eE][+-]?digits)? or -?digits[eE][+-]?digits
    size_t i = 0;
    auto digits = [&] {
        size_t begin = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        return i > begin;
    };
    if (i < text.size() && text[i] == '-') ++i;
    if (!digits()) return std::nullopt;
    bool fraction = false, exponent = false;
    if (i < text.size() && text[i] == '.') {
        ++i;
        if (!digits()) return std::nullopt;
        fraction = true;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        if (!digits()) return std::nullopt;
        exponent = true;
    }
    // A fraction or exponent is required, and the whole text must match. "1." and ".5" fail, while
    // "01.5" passes because leading zeros are allowed here.
    if (i != text.size() || (!fraction && !exponent)) return std::nullopt;
    return std::stod(std::string(text));
}

bool IsIdentifier(std::string_view text) {
    if (text.empty() || std::isdigit(static_cast<unsigned char>(text[0]))) return false;
    for (char c : text)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

ConstantDecl ParseConstant(const std::string& text) {
    auto [left, value] = ParseNameValue(text);
    ConstantDecl c{left, "", value};
    std::string lower = left;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    // The lowercased copy has the same length as left, so its positions index left directly. "Max
    // As Integer = 5" gives name "Max", type "Integer" and value "5".
    if (size_t as = lower.find(" as "); as != std::string::npos) {
        c.name = left.substr(0, as);
        c.type = left.substr(as + 4);
        c.name.erase(c.name.find_last_not_of(" \t") + 1);
        c.type.erase(0, c.type.find_first_not_of(" \t"));
    }
    return c;
}

bool SameWord(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

Declaration ParseDeclaration(const std::string& text) {
    Scanner in(text);
    Declaration decl;
    decl.name = in.name();
    if (in.take('(')) {
        decl.hasParentheses = true;
        if (!in.take(')')) {
            do {
                ParameterDecl param;
                for (;;) {
                    // Modifiers may come in any order and may repeat; ByVal and Optional are read
                    // and dropped.
                    if (in.keyword("ByRef"))
                        param.byRef = true;
                    else if (in.keyword("ByVal") || in.keyword("Optional"))
                        continue;
                    else if (in.keyword("Assigns"))
                        param.assigns = true;
                    else
                        break;
                }
                param.name = in.name();
                // Every parameter needs a type: "a" alone fails with "expected 'as'".
                if (!in.keyword("as")) in.fail("expected 'as'");
                parseType(in, &param.type, &param.isArray, &param.typeSpan);
                if (in.take('=')) param.defaultValue = in.valueText();
                decl.parameters.push_back(std::move(param));
            } while (in.take(','));
            in.expect(')');
        }
    }
    // Also reached for a declaration without parentheses, as in "Name as Integer".
    if (in.keyword("as")) parseType(in, &decl.returnType, &decl.returnsArray, &decl.returnTypeSpan);
    // Rejects any trailing text, such as a second return type or an unclosed list.
    if (!in.atEnd()) in.fail("unexpected text");
    return decl;
}

std::pair<std::string, std::string> ParseNameValue(const std::string& text) {
    // Splits at the first '=', so the value itself may contain '='.
    size_t eq = text.find('=');
    if (eq == std::string::npos) throw std::invalid_argument("malformed entry \"" + text + "\": expected '='");
    auto trim = [](std::string s) {
        size_t b = s.find_first_not_of(" \t");
        size_t e = s.find_last_not_of(" \t");
        return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
    };
    std::string name = trim(text.substr(0, eq));
    std::string value = trim(text.substr(eq + 1));
    if (name.empty() || value.empty()) throw std::invalid_argument("malformed entry \"" + text + "\"");
    return {name, value};
}

}  // namespace host
