// pixeltool: drives the deliverables through the host stand-in, by their
// host-visible names only, as a host-language program would.
#include <cstdio>
#include <exception>
#include <map>
#include <string>

#include "tools/commands.h"
#include "tools/tool_common.h"

namespace {

int Usage() {
    std::fprintf(
        stderr,
        "usage: pixeltool COMMAND [ARGUMENTS]\n"
        "  info [--pixels] [--max-pixels N] FILE...\n"
        "                                    what image files declare; with --pixels, the imported bitmap\n"
        "  convert IN OUT [--layout NAME] [--set [CLASS.]NAME=VALUE]... [--max-pixels N]\n"
        "                                    read IN, optionally convert, write OUT (by extension)\n"
        "  demo [DIR]                        draw a scene and save it in every writable format\n"
        "  api [--tsv | NAME]                the declarations with their descriptions, or one class or member\n"
        "  script [--console] FILE|-         run a program in the script language (--console: as a\n"
        "                                    console program, with the host's console pictures)\n"
        "  formats [WIDTH HEIGHT]            a bitmap of every layout and its properties\n"
        "Deliverables are loaded from $RAWBITMAP_PLUGIN_DIR or the build tree. Imports are refused\n"
        "beyond 2^28 pixels unless --max-pixels or $PIXELTOOL_MAX_PIXELS allows more.\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const std::string command = argv[1];
    tool::Arguments args(argv + 2, argv + argc);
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
    if (it == kCommands.end()) return Usage();
    try {
        host::Host h(config);
        tool::LoadAll(h);
        return it->second(h, args);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pixeltool: %s\n", e.what());
        return 1;
    }
}
