/*
 * Runs an interactive loop that reads lines with libedit's readline and appends each to a pending
 * text until the parser accepts it. A parse error that mentions the end of file means the block is
 * still open, so the loop waits for more lines. Each complete block goes to one Interpreter, so
 * its variables, Subs and classes stay from one block to the next. Tab completion reaches a
 * Completer through a global pointer, because libedit callbacks carry no context. Ctrl-C sets a
 * flag that both the read loop and the interpreter check.
 */
#include "tools/script/script_console.h"

#include <editline/readline.h>
#include <signal.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tools/commands.h"
#include "tools/script/script_interpreter.h"
#include "tools/script/script_lexer.h"
#include "tools/script/script_parser.h"

namespace script {

namespace {

// Set by Ctrl-C: at the prompt it abandons the line, while a statement runs
// it stops the program before its next statement.
volatile std::sig_atomic_t gInterrupted = 0;

void OnInterrupt(int) { gInterrupted = 1; }

// Ctrl-C reaches the console as this flag, and interrupts a read at the
// prompt (no restart) so that the line can be abandoned.
void CatchInterrupts() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
}

// A block that the input has not finished yet (a For without its Next, ...).
bool Unfinished(const SyntaxError& e) { return std::string(e.what()).find("end of file") != std::string::npos; }

// Offered only when the word has no dot. Matching ignores case, so the spelling here is what Tab
// inserts.
const char* const kKeywords[] = {"AddressOf",  "And",    "As",     "ByRef", "Case",  "Class", "Dim",      "Do",
                                 "Else",       "ElseIf", "End",    "Exit",  "False", "For",   "Function", "If",
                                 "Implements", "Loop",   "Mod",    "New",   "Next",  "Nil",   "Not",      "Or",
                                 "Print",      "Return", "Select", "Step",  "Sub",   "Then",  "To",       "True",
                                 "Until",      "Wend",   "While",  "help"};

// What Tab completes: keywords, class, module and interface names, the
// console's variables, and after a dot the members of the class (or of the
// class of the object a variable holds) before it.
class Completer {
public:
    // Class, module and interface names are stored qualified by their owner, such as
    // "RawBitmap.RawBitmapFormat". Every other declaration that has an owner becomes a member name
    // of that owner. Declarations with neither are dropped.
    Completer(host::Host& host, const Interpreter& interpreter) : interpreter_(interpreter) {
        for (const host::DeclaredItem& item : host.Declarations()) {
            if (item.kind == "class" || item.kind == "module" || item.kind == "interface") {
                owners_.insert(Qualified(item.owner, item.text));
            } else if (!item.owner.empty()) {
                members_[item.owner].insert(MemberName(item.text));
            }
        }
    }

    // A std::set sorts and removes duplicates. For example, "img.Fl", where img holds a RawBitmap,
    // looks up RawBitmap's members and offers names such as "img.FloodFill", keeping the typed
    // prefix "img".
    std::vector<std::string> Candidates(const std::string& word) const {
        std::set<std::string> names;
        const size_t dot = word.rfind('.');
        if (dot == std::string::npos) {
            names.insert(std::begin(kKeywords), std::end(kKeywords));
            names.insert(owners_.begin(), owners_.end());
            for (const std::string& variable : interpreter_.VariableNames()) names.insert(variable);
        } else {
            const std::string before = word.substr(0, dot);
            // A class name typed in any case wins over a variable with the same name.
            // VariableClass is asked only when no class matches.
            std::string owner = OwnerNamed(before);
            if (owner.empty()) owner = interpreter_.VariableClass(before);
            auto found = members_.find(owner);
            if (found != members_.end())
                for (const std::string& member : found->second) names.insert(before + "." + member);
            // Names nested in a class: RawBitmap.RawBitmapFormat.
            for (const std::string& nested : owners_)
                if (!owner.empty() && nested.size() > owner.size() + 1 &&
                    nested.compare(0, owner.size() + 1, owner + ".") == 0)
                    names.insert(before + nested.substr(owner.size()));
        }
        // The comparison lowercases both sides, but each candidate keeps its own spelling, so
        // readline replaces "dim" with "Dim".
        std::vector<std::string> matches;
        for (const std::string& name : names)
            if (name.size() >= word.size() && Lower(name.substr(0, word.size())) == Lower(word))
                matches.push_back(name);
        return matches;
    }

private:
    static std::string Qualified(const std::string& owner, const std::string& name) {
        return owner.empty() ? name : owner + "." + name;
    }
    // Keeps the leading identifier characters, so "FloodFill(x as Integer)" gives "FloodFill".
    static std::string MemberName(const std::string& declaration) {
        size_t end = 0;
        while (end < declaration.size() &&
               (std::isalnum(static_cast<unsigned char>(declaration[end])) || declaration[end] == '_'))
            ++end;
        return declaration.substr(0, end);
    }
    // Uses a linear scan because owners_ is keyed by exact case. Returns an empty string when
    // nothing matches.
    std::string OwnerNamed(const std::string& name) const {
        for (const std::string& owner : owners_)
            if (Lower(owner) == Lower(name)) return owner;
        return {};
    }
    // The Completer must not outlive the interpreter. RunConsole declares the interpreter first,
    // so it is destroyed last.
    const Interpreter& interpreter_;
    std::set<std::string> owners_;
    std::map<std::string, std::set<std::string>> members_;
};

// Points to a local in RunConsole, so it is valid only while the console runs.
Completer* gCompleter = nullptr;
// Holds the candidates from the state-0 call of NextMatch for the calls that follow.
std::vector<std::string> gMatches;

// readline calls this with state 0, 1, 2 and so on. Returning nullptr ends the list, and each
// returned string is a malloc'd copy for readline to free.
char* NextMatch(const char* word, int state) {
    if (state == 0) gMatches = gCompleter->Candidates(word);
    if (static_cast<size_t>(state) >= gMatches.size()) return nullptr;
    return strdup(gMatches[static_cast<size_t>(state)].c_str());
}

// The start and end positions are ignored; word is the text readline split off before the cursor.
char** Complete(const char* word, int, int) {
    rl_attempted_completion_over = 1;  // no file names
    return rl_completion_matches(word, NextMatch);
}

void PrintHelp() {
    std::printf(
        "Type statements of the script language; a block (For ... Next, If ... End If, Sub ... End Sub)\n"
        "runs once it is complete, and variables stay from one to the next. A bare expression prints\n"
        "its value.\n"
        "  help NAME   the reference of a class or member: help RawBitmap, help RawBitmap.FloodFill\n"
        "  Tab         completes keywords, class names, variables and, after a dot, members\n"
        "  Ctrl-C      abandons the line being typed, or stops the running statement\n"
        "  Ctrl-D      ends the console\n");
}

// "help" or "help NAME" typed at the prompt; false for anything else.
bool Help(host::Host& host, const std::string& line) {
    // Surrounding whitespace is trimmed so that "  help  " still prints the usage.
    std::string text = line;
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    size_t start = 0;
    while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
    text = text.substr(start);
    if (Lower(text) == "help") {
        PrintHelp();
        return true;
    }
    // A line such as help(...), help = 3 or one holding a quote is a statement, so it falls
    // through to the parser. "help RawBitmap" gives the name "RawBitmap".
    if (Lower(text.substr(0, 5)) != "help " || text.find_first_of("(=\"") != std::string::npos) return false;
    std::string name = text.substr(5);
    name.erase(0, name.find_first_not_of(' '));
    // Flushing before and after the call keeps buffered stdout in order around what tool::RunApi
    // does.
    std::fflush(stdout);
    tool::RunApi(host, {name});
    std::fflush(stdout);
    return true;
}

}  // namespace

int RunConsole(host::Host& host) {
    std::printf("pixeltool script console: statements run as they are complete; help for help; Ctrl-D ends.\n");
    Interpreter interpreter(host, stdout);
    // With echo on, a bare expression typed at the top level prints its value.
    interpreter.SetEcho(true);
    // The interpreter reads the same flag the signal handler sets, so Ctrl-C stops a running
    // program at its next statement.
    interpreter.SetInterruptFlag(&gInterrupted);
    Completer completer(host, interpreter);
    gCompleter = &completer;
    rl_attempted_completion_function = Complete;
    rl_catch_signals = 0;  // Ctrl-C is the console's own
    CatchInterrupts();
    std::vector<Block> kept;  // Subs and Classes stay declared: the interpreter refers to them
    std::string pending;
    int firstLine = 1, lines = 0;
    for (;;) {
        // Cleared before each read, so only a Ctrl-C that arrives during this read counts as
        // abandoning the line.
        gInterrupted = 0;
        // The ". " prompt marks a continued block. readline returns malloc'd memory, so free
        // releases it.
        std::unique_ptr<char, decltype(&std::free)> input(readline(pending.empty() ? "> " : ". "), &std::free);
        if (gInterrupted) {
            // Ctrl-C at the prompt: the line and any unfinished block are abandoned.
            gInterrupted = 0;
            pending.clear();
            std::printf("^C\n");
            std::fflush(stdout);
            continue;
        }
        // A null result is the end of input (Ctrl-D).
        if (input == nullptr) {
            std::printf("\n");
            return 0;
        }
        const std::string line = input.get();
        if (!line.empty()) add_history(line.c_str());
        // Help is recognized only at the start of a block; inside a block the line goes to the
        // parser.
        if (pending.empty() && Help(host, line)) continue;
        if (pending.empty()) firstLine = lines + 1;
        ++lines;
        pending += line + "\n";
        Block block;
        try {
            // The whole pending text is tokenized and parsed again each time a line is added.
            block = Parse(Tokenize(pending));
        } catch (const SyntaxError& e) {
            // Keep the pending text and prompt for the next line.
            if (Unfinished(e)) continue;
            std::fprintf(stderr, "console:%d: syntax error: %s\n", firstLine + e.line - 1, e.what());
            pending.clear();
            continue;
        }
        pending.clear();
        // The block is kept even when Run throws, because Declare may already have registered its
        // Subs and class methods, which point into it.
        kept.push_back(std::move(block));
        try {
            interpreter.Run(kept.back());
        } catch (const RuntimeError& e) {
            // Flushing stdout before writing to stderr keeps the program's output ahead of the
            // message.
            std::fflush(stdout);
            // An interrupt is reported as "interrupted", without the "error: " prefix.
            std::fprintf(stderr, "console:%d: %s%s\n", firstLine + e.line - 1,
                         std::string(e.what()) == "interrupted" ? "" : "error: ", e.what());
        }
        std::fflush(stdout);
    }
}

}  // namespace script
