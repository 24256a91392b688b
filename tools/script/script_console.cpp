#include "tools/script/script_console.h"

#include <editline/readline.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tools/script/script_interpreter.h"
#include "tools/script/script_lexer.h"
#include "tools/script/script_parser.h"

namespace script {

namespace {

// A block that the input has not finished yet (a For without its Next, ...).
bool Unfinished(const SyntaxError& e) { return std::string(e.what()).find("end of file") != std::string::npos; }

}  // namespace

int RunConsole(host::Host& host) {
    std::printf("pixeltool script console: statements run as they are complete; Ctrl-D ends.\n");
    Interpreter interpreter(host, stdout);
    std::vector<Block> kept;  // Subs and Classes stay declared: the interpreter refers to them
    std::string pending;
    int firstLine = 1, lines = 0;
    for (;;) {
        std::unique_ptr<char, decltype(&std::free)> input(readline(pending.empty() ? "> " : ". "), &std::free);
        if (input == nullptr) {
            std::printf("\n");
            return 0;
        }
        const std::string line = input.get();
        if (!line.empty()) add_history(line.c_str());
        if (pending.empty()) firstLine = lines + 1;
        ++lines;
        pending += line + "\n";
        Block block;
        try {
            block = Parse(Tokenize(pending));
        } catch (const SyntaxError& e) {
            if (Unfinished(e)) continue;
            std::fprintf(stderr, "console:%d: syntax error: %s\n", firstLine + e.line - 1, e.what());
            pending.clear();
            continue;
        }
        pending.clear();
        kept.push_back(std::move(block));
        try {
            interpreter.Run(kept.back());
        } catch (const RuntimeError& e) {
            std::fflush(stdout);
            std::fprintf(stderr, "console:%d: error: %s\n", firstLine + e.line - 1, e.what());
        }
        std::fflush(stdout);
    }
}

}  // namespace script
