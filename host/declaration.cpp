#include "host/declaration.h"

#include <cctype>
#include <stdexcept>

namespace host {

namespace {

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

void parseType(Scanner& in, std::string* type, bool* isArray, TextSpan* span) {
    *type = in.name(span);
    if (in.take('(')) {
        in.expect(')');
        *isArray = true;
    }
}

}  // namespace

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
                    if (in.keyword("ByRef")) param.byRef = true;
                    else if (in.keyword("ByVal") || in.keyword("Optional")) continue;
                    else if (in.keyword("Assigns")) param.assigns = true;
                    else break;
                }
                param.name = in.name();
                if (!in.keyword("as")) in.fail("expected 'as'");
                parseType(in, &param.type, &param.isArray, &param.typeSpan);
                if (in.take('=')) param.defaultValue = in.valueText();
                decl.parameters.push_back(std::move(param));
            } while (in.take(','));
            in.expect(')');
        }
    }
    if (in.keyword("as")) parseType(in, &decl.returnType, &decl.returnsArray, &decl.returnTypeSpan);
    if (!in.atEnd()) in.fail("unexpected text");
    return decl;
}

std::pair<std::string, std::string> ParseNameValue(const std::string& text) {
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
