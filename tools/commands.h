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

}  // namespace tool

#endif
