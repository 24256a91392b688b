// The script language's built-in functions, spelled as the host language
// spells them: Len, LenB, Mid, MidB, Left, Right, Str, Val, Hex, Chr, Asc, Abs,
// Floor, Ceil, Round, Sqrt, Min, Max.
#ifndef TOOLS_SCRIPT_SCRIPT_BUILTINS_H
#define TOOLS_SCRIPT_SCRIPT_BUILTINS_H

#include <string>
#include <vector>

#include "host/host.h"

namespace script {

// Whether `name` is a built-in function.
bool IsBuiltin(const std::string& name);

// Calls a built-in; throws RuntimeError (with `line`) for wrong arguments.
host::Value CallBuiltin(host::Host& host, const std::string& name, const std::vector<host::Value>& args, int line);

}  // namespace script

#endif
