/*
 * Implements the script language's built-in functions and returns their results as host Values.
 * IsBuiltin and CallBuiltin both compare the name after passing it through Lower. CallBuiltin
 * dispatches on that name, checks the argument count and kinds, and throws RuntimeError with the
 * caller's line, usually carrying the usage text. String functions count characters as UTF-8
 * sequences through a table of character start offsets, while MidB works on bytes and LenB is
 * handed to the host. Any name matched by no earlier branch is handled as Min or Max.
 */
#include "tools/script/script_builtins.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "tools/script/script_interpreter.h"

namespace script {

namespace {

using Kind = host::Value::Kind;

// Byte offsets of the characters of UTF-8 text, and its length in bytes at the end.
std::vector<size_t> Characters(const std::string& s) {
    // Any byte that is not a continuation byte (10xxxxxx) starts a character, so "aé" (61 C3 A9)
    // gives starts 0 and 1 plus the end 3, a length of 2.
    std::vector<size_t> starts;
    for (size_t i = 0; i < s.size(); ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) starts.push_back(i);
    starts.push_back(s.size());
    return starts;
}

// Characters [from, from + count) of UTF-8 text, clipped.
std::string Slice(const std::string& s, int64_t from, int64_t count) {
    const std::vector<size_t> at = Characters(s);
    const int64_t length = static_cast<int64_t>(at.size()) - 1;
    // Clamping from to [0, length] and count to what remains keeps both table indexes in range:
    // Slice("hello", 3, 10) gives "lo".
    from = std::clamp<int64_t>(from, 0, length);
    count = std::clamp<int64_t>(count, 0, length - from);
    return s.substr(at[size_t(from)], at[size_t(from + count)] - at[size_t(from)]);
}

// Encodes a code point as 1 to 4 UTF-8 bytes; Chr keeps its input within 0 to 0x10FFFF.
std::string Utf8(uint32_t c) {
    std::string out;
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        // For example 0xE9 gives 0xC0 | 3 = C3, then 0x80 | 0x29 = A9.
        out += char(0xC0 | c >> 6);
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | c >> 12);
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | c >> 18);
        out += char(0x80 | (c >> 12 & 0x3F));
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
    return out;
}

// The first character's code point when the text starts with a well-formed
// UTF-8 sequence; otherwise (binary bytes, a broken sequence) its first byte.
uint32_t FirstCodePoint(const std::string& s) {
    if (s.empty()) return 0;
    const auto b = [&](size_t i) { return i < s.size() ? uint32_t(static_cast<unsigned char>(s[i])) : 0u; };
    const uint32_t c = b(0);
    // The lead byte's high bits give the sequence length; a stray continuation byte or any other
    // pattern gives 0 and the byte itself is returned.
    const int length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (length == 1 || length == 0) return c;
    // 0x7F >> length keeps the lead byte's payload bits: 5 for a 2-byte, 4 for a 3-byte and 3 for
    // a 4-byte sequence.
    uint32_t code = c & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        // b() gives 0 past the end, which fails this test, so a truncated sequence also falls back
        // to the lead byte.
        if ((b(size_t(i)) & 0xC0) != 0x80) return c;
        code = code << 6 | (b(size_t(i)) & 0x3F);
    }
    static constexpr uint32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
    // Rejects overlong forms (C0 80 decodes to 0, below 0x80, and gives 0xC0), values above
    // 0x10FFFF and surrogates.
    const bool valid = code >= kSmallest[length] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
    return valid ? code : c;
}

bool IsNumber(const host::Value& v) { return v.GetKind() == Kind::Integer || v.GetKind() == Kind::Double; }

}  // namespace

// Every name CallBuiltin matches must be listed here, since CallBuiltin sends any unmatched name
// to the Min and Max code.
bool IsBuiltin(const std::string& name) {
    static const char* kNames[] = {"len", "lenb", "mid",   "midb", "left",  "right", "str", "val", "hex",     "chr",
                                   "asc", "abs",  "floor", "ceil", "round", "sqrt",  "min", "max", "doevents"};
    const std::string n = Lower(name);
    for (const char* k : kNames)
        if (n == k) return true;
    return false;
}

host::Value CallBuiltin(host::Host& host, const std::string& name, const std::vector<host::Value>& args, int line) {
    const std::string n = Lower(name);
    // Each helper throws the usage line when the check fails; integer accepts only Integer values,
    // while number also takes Double and returns it as a double.
    auto need = [&](size_t count, const char* usage) {
        if (args.size() != count) throw RuntimeError(line, std::string("usage: ") + usage);
    };
    auto text = [&](size_t i, const char* usage) {
        if (i >= args.size() || args[i].GetKind() != Kind::String)
            throw RuntimeError(line, std::string("usage: ") + usage);
        return args[i].AsString();
    };
    auto integer = [&](size_t i, const char* usage) {
        if (i >= args.size() || args[i].GetKind() != Kind::Integer)
            throw RuntimeError(line, std::string("usage: ") + usage);
        return args[i].AsInteger();
    };
    auto number = [&](size_t i, const char* usage) {
        if (i >= args.size() || !IsNumber(args[i])) throw RuntimeError(line, std::string("usage: ") + usage);
        return args[i].AsDouble();
    };
    if (n == "len") {
        need(1, "Len(s as String) as Integer");
        // One less than the table size, since Characters appends the end offset: Len("aé") is 2.
        return host::Value(int64_t(Characters(text(0, "Len(s as String) as Integer")).size() - 1));
    }
    if (n == "lenb") {
        need(1, "LenB(s as String) as Integer");
        text(0, "LenB(s as String) as Integer");
        // After checking the argument is a String, LenB is passed to the host's global function of
        // the same name.
        return host.CallGlobal("LenB", args);
    }
    if (n == "mid") {
        const char* usage = "Mid(s as String, start as Integer [, length as Integer]) as String";
        if (args.size() != 2 && args.size() != 3) throw RuntimeError(line, std::string("usage: ") + usage);
        const int64_t start = integer(1, usage);
        if (start < 1) throw RuntimeError(line, "Mid: start must be 1 or more");
        // Start is 1-based; without a length, a very large count is clamped in Slice to the rest
        // of the text, so Mid("hello", 2) gives "ello".
        return host::Value(Slice(text(0, usage), start - 1, args.size() == 3 ? integer(2, usage) : INT64_MAX / 2));
    }
    if (n == "midb") {
        const char* usage = "MidB(s as String, start as Integer [, length as Integer]) as String";
        if (args.size() != 2 && args.size() != 3) throw RuntimeError(line, std::string("usage: ") + usage);
        const std::string s = text(0, usage);
        const int64_t start = integer(1, usage);
        if (start < 1) throw RuntimeError(line, "MidB: start must be 1 or more");
        // Byte offsets: a start past the end gives from = size and an empty result, and a negative
        // length counts as 0.
        const size_t from = size_t(std::min<int64_t>(start - 1, int64_t(s.size())));
        const int64_t count = args.size() == 3 ? std::max<int64_t>(integer(2, usage), 0) : INT64_MAX;
        // Unlike the character functions, which build a Value from plain text, MidB passes on the
        // argument's encoding.
        return host::Value::String(s.substr(from, size_t(std::min<int64_t>(count, int64_t(s.size() - from)))),
                                   args[0].Encoding());
    }
    if (n == "left" || n == "right") {
        const char* usage = n == "left" ? "Left(s as String, count as Integer) as String"
                                        : "Right(s as String, count as Integer) as String";
        need(2, usage);
        const std::string s = text(0, usage);
        const int64_t count = integer(1, usage);
        const int64_t length = int64_t(Characters(s).size()) - 1;
        // Right starts at length minus the clamped count: Right("hello", 2) starts at 3 and gives
        // "lo"; a count above the length gives the whole text.
        return host::Value(n == "left" ? Slice(s, 0, count)
                                       : Slice(s, length - std::clamp<int64_t>(count, 0, length), count));
    }
    if (n == "str") {
        need(1, "Str(value) as String");
        return host::Value(Format(args[0]));
    }
    if (n == "val") {
        const std::string s = text(0, "Val(s as String) as Double");
        need(1, "Val(s as String) as Double");
        // A "&h" or "&H" prefix means hexadecimal ("&hFF" gives 255), with digits ending at the
        // first non-hex character; other text goes through strtod, which gives 0 when nothing
        // parses.
        if (s.size() > 2 && s[0] == '&' && (s[1] == 'h' || s[1] == 'H'))
            return host::Value(static_cast<double>(std::strtoull(s.c_str() + 2, nullptr, 16)));
        return host::Value(std::strtod(s.c_str(), nullptr));
    }
    if (n == "hex") {
        need(1, "Hex(value as Integer) as String");
        char buffer[24];
        // Printed as unsigned 64-bit, so -1 gives FFFFFFFFFFFFFFFF; 24 bytes hold the 16 digits
        // and the null.
        std::snprintf(buffer, sizeof buffer, "%llX",
                      static_cast<unsigned long long>(integer(0, "Hex(value as Integer) as String")));
        return host::Value(std::string(buffer));
    }
    if (n == "chr") {
        need(1, "Chr(codePoint as Integer) as String");
        const int64_t c = integer(0, "Chr(codePoint as Integer) as String");
        if (c < 0 || c > 0x10FFFF) throw RuntimeError(line, "Chr: no such code point");
        return host::Value(Utf8(uint32_t(c)));
    }
    if (n == "asc") {
        need(1, "Asc(s as String) as Integer");
        // Text in UTF-8 gives its first code point; any other String (binary
        // bytes) its first byte.
        const std::string s = text(0, "Asc(s as String) as Integer");
        if (args[0].Encoding() != kREALEncodingUTF8) return host::Value(int64_t(s.empty() ? 0 : uint8_t(s[0])));
        return host::Value(int64_t(FirstCodePoint(s)));
    }
    if (n == "doevents") {
        // Turns the host's event loop, so that background work (RunAsync tasks) completes.
        const char* usage = "DoEvents(milliseconds as Integer)";
        need(1, usage);
        const int64_t ms = integer(0, usage);
        if (ms < 0 || ms > 60000) throw RuntimeError(line, "DoEvents: milliseconds must lie in 0 to 60000");
        host.DoEvents(ms);
        return host::Value::Nil();
    }
    if (n == "abs") {
        need(1, "Abs(value) as number");
        if (args[0].GetKind() == Kind::Integer) {
            // INT64_MIN has no positive counterpart in int64_t, so it is refused rather than
            // negated.
            if (args[0].AsInteger() == INT64_MIN) throw RuntimeError(line, "integer overflow");
            return host::Value(std::abs(args[0].AsInteger()));
        }
        // Anything that is not an Integer goes through number, which rejects non-numbers with the
        // usage line; a Double gives a Double.
        return host::Value(std::fabs(number(0, "Abs(value) as number")));
    }
    if (n == "floor" || n == "ceil" || n == "round" || n == "sqrt") {
        need(1, "Floor, Ceil, Round and Sqrt take one number");
        const double v = number(0, "Floor, Ceil, Round and Sqrt take one number");
        // The result is a Double even for Integer input; Round rounds halves away from zero, so
        // Round(2.5) gives 3.0 and Round(-2.5) gives -3.0.
        return host::Value(n == "floor"   ? std::floor(v)
                           : n == "ceil"  ? std::ceil(v)
                           : n == "round" ? std::round(v)
                                          : std::sqrt(v));
    }
    // Min and Max
    need(2, "Min(a, b) and Max(a, b) take two numbers");
    if (!IsNumber(args[0]) || !IsNumber(args[1])) throw RuntimeError(line, "Min(a, b) and Max(a, b) take two numbers");
    // Ties favour the first argument: Min(2, 2.0) picks the first, yet returns the Double 2.0
    // because the kinds differ.
    const bool firstWins =
        n == "min" ? args[0].AsDouble() <= args[1].AsDouble() : args[0].AsDouble() >= args[1].AsDouble();
    // Two Integers return the chosen argument itself, keeping its Integer kind; any Double makes
    // the result a Double.
    if (args[0].GetKind() == Kind::Integer && args[1].GetKind() == Kind::Integer) return firstWins ? args[0] : args[1];
    return host::Value(firstWins ? args[0].AsDouble() : args[1].AsDouble());
}

}  // namespace script
