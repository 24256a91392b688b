// pixeltool's commands; each returns the process exit status.
#ifndef TOOLS_COMMANDS_H
#define TOOLS_COMMANDS_H

#include <string>
#include <vector>

#include "host/host.h"

namespace tool {

using Arguments = std::vector<std::string>;

int RunInfo(host::Host& h, const Arguments& files);
int RunConvert(host::Host& h, const Arguments& args);
int RunDemo(host::Host& h, const Arguments& args);
int RunApi(host::Host& h, const Arguments& args);
int RunFormats(host::Host& h, const Arguments& args);
int RunScript(host::Host& h, const Arguments& args);

// Help on standard output for COMMAND, or for the tool when it is empty.
int RunHelp(host::Host& h, const std::string& command);
// Whether the arguments ask for help (-h or --help).
bool AsksForHelp(const Arguments& args);

// What the loaded deliverables read and write, as the help and the
// refusals say it.
std::string FormatsRead(host::Host& h);
std::string FormatsWritten(host::Host& h);
std::vector<std::string> ExtensionsWritten(host::Host& h);

// The names of the layouts, "g, gA, ...".
std::string LayoutNames(host::Host& h);

// The tool's version.
constexpr const char* kToolVersion = "1.1";

}  // namespace tool

#endif
