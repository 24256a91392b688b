// pixeltool: drives the deliverables through the host stand-in, by their
// host-visible names only, as a host-language program would.
#include <cstdio>
#include <exception>
#include <map>
#include <string>

#include "tools/commands.h"
#include "tools/tool_common.h"

namespace {

// A usage error: what was wrong, and where to read more.
int Usage() {
    std::fprintf(stderr, "usage: pixeltool COMMAND [ARGUMENTS]; pixeltool --help lists the commands\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    std::string command = argv[1];
    tool::Arguments args(argv + 2, argv + argc);
    if (command == "--version") {
        std::printf("pixeltool %s\n", tool::kToolVersion);
        return 0;
    }
    // pixeltool --help, pixeltool help [COMMAND] and pixeltool COMMAND --help.
    bool help = command == "-h" || command == "--help" || command == "help";
    if (help) {
        command = args.empty() ? "" : args[0];
    } else {
        help = tool::AsksForHelp(args);
    }
    host::HostConfig config;
    if (command == "script" && !args.empty() && args[0] == "--console") {
        config.target = host::Target::Console;
        args.erase(args.begin());
    }
    static const std::map<std::string, int (*)(host::Host&, const tool::Arguments&)> kCommands = {
        {"info", tool::RunInfo}, {"convert", tool::RunConvert}, {"demo", tool::RunDemo},
        {"api", tool::RunApi},   {"formats", tool::RunFormats}, {"script", tool::RunScript},
    };
    auto it = kCommands.find(command);
    if (it == kCommands.end() && !(help && command.empty())) {
        std::fprintf(stderr,
                     "pixeltool: unknown command %s; the commands are info, convert, demo, api, script and formats\n",
                     command.c_str());
        return 2;
    }
    try {
        host::Host h(config);
        tool::LoadAll(h);
        if (help) return tool::RunHelp(h, command);
        return it->second(h, args);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pixeltool: %s\n", e.what());
        return 1;
    }
}
