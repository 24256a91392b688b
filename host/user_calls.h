// What every call from user code goes through, whether it starts at a Value
// (a member of an object) or at the Host (a class, module or global): what
// the target lets user code see, the overload candidates by name, and the
// delivery of an exception that plugin code raised meanwhile.
#ifndef HOST_USER_CALLS_H
#define HOST_USER_CALLS_H

#include <string>
#include <vector>

#include "host/host.h"
#include "host/registry_records.h"

namespace host {

class Engine;

// Turns an exception raised during a call from user code into a C++
// exception (RaisedException), or rethrows what a user-code callable threw.
void DeliverPendingException(Engine& rt);

// Whether a declaration with these flags is visible on the target.
bool VisibleOnTarget(uint32_t flags, Target target);
const char* TargetName(Target target);

// The class of that name when the target sees it; throws UsageError otherwise.
ClassInfo* VisibleClass(Engine& rt, const std::string& name);

// Methods named `name` along the class chain that the target may see.
std::vector<MethodInfo*> Candidates(Engine& rt, ClassInfo* cls, const std::string& name, bool shared);

// Why no candidate was found: "unknown method Class.Name", or, when the
// class has such a method on other targets, that this target lacks it.
std::string NoSuchMethod(Engine& rt, ClassInfo* cls, const std::string& name, bool shared, const char* kind);

// The object a value holds; throws UsageError for anything else.
REALobject ObjectOf(const Value& v);

// Whether the method's last parameter takes its argument by assignment.
bool HasAssignsParameter(const MethodInfo* m);

// A call written as an assignment, "Name=" with the value as the last
// argument: the member's name, and the value taken off the arguments.
struct Assignment {
    bool assigning = false;
    std::string name;
    Value value;
};
Assignment SplitAssignment(const std::string& method, std::vector<Value>& arguments);

}  // namespace host

#endif
