// script FILE|-: runs a program in the script language (docs/SCRIPT.md);
// with no argument on a terminal, the interactive console.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "tools/commands.h"
#include "tools/script/script_console.h"
#include "tools/script/script_interpreter.h"
#include "tools/tool_common.h"

namespace tool {

int RunScript(host::Host& h, const Arguments& args) {
    // The console runs only with no argument and a terminal on standard input; with no argument
    // and piped input, the usage error follows.
    if (args.empty() && isatty(STDIN_FILENO)) return script::RunConsole(h);
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: pixeltool script FILE|- (or no argument on a terminal, for the console)\n");
        return 2;
    }
    const std::string& name = args[0];
    std::stringstream source;
    // With "-", all of standard input is read before parsing starts.
    if (name == "-") {
        source << std::cin.rdbuf();
    } else {
        // The path is checked with InputProblem before it is opened.
        if (const std::string problem = InputProblem(name); !problem.empty()) {
            std::fprintf(stderr, "pixeltool: %s: %s\n", name.c_str(), problem.c_str());
            return 1;
        }
        std::ifstream in(name);
        if (!in) {
            std::fprintf(stderr, "pixeltool: cannot read %s\n", name.c_str());
            return 1;
        }
        source << in.rdbuf();
    }
    script::Block program;
    try {
        // Tokenize and Parse run before anything executes, so a syntax error anywhere stops the
        // program before it produces any output.
        program = script::Parse(script::Tokenize(source.str()));
    } catch (const script::SyntaxError& e) {
        std::fprintf(stderr, "%s:%d: syntax error: %s\n", name.c_str(), e.line, e.what());
        return 1;
    }
    try {
        script::Interpreter(h, stdout).Run(program);
    } catch (const script::RuntimeError& e) {
        // Standard output is flushed first so the program's printed output appears before the
        // error message.
        std::fflush(stdout);
        std::fprintf(stderr, "%s:%d: error: %s\n", name.c_str(), e.line, e.what());
        return 1;
    }
    return 0;
}

}  // namespace tool
