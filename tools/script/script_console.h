// The interactive console: statements typed line by line on a terminal, with
// history and line editing (libedit). A block runs once it is complete;
// errors are printed and the console goes on, keeping its variables.
#ifndef TOOLS_SCRIPT_SCRIPT_CONSOLE_H
#define TOOLS_SCRIPT_SCRIPT_CONSOLE_H

#include "host/host.h"

namespace script {

// Runs until the end of input (Ctrl-D); returns the exit status.
int RunConsole(host::Host& host);

}  // namespace script

#endif
