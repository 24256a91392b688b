/*
 * Serves the calls that user code makes into registered classes. It decides what the configured
 * target may see from declaration flag bits, collects the overload candidates for a name along the
 * superclass chain, and builds the message used when none is found. It also splits a "Name=" call
 * into a member name and an assigned value. After each plugin routine runs, the caller calls
 * DeliverPendingException, which turns whatever the routine left pending into a thrown C++
 * exception.
 */
#include "host/user_calls.h"

#include <utility>

#include "host/engine.h"

namespace host {

// Turns an exception raised during a call from user code into a C++ exception.
// A C++ exception that a user-code callable threw while plugin code ran
// comes first; an exception raised after it is dropped with it.
void DeliverPendingException(Engine& rt) {
    // A pending exception thrown by a user-code callable wins over any exception the engine
    // recorded. That engine exception object is taken and unlocked, so its reference is released
    // rather than delivered.
    if (rt.pendingUserError) {
        if (REALobject raised = rt.TakePendingException()) rt.Unlock(raised);
        // std::exchange clears the field before rethrowing, so a later call does not deliver the
        // same exception again.
        std::rethrow_exception(std::exchange(rt.pendingUserError, nullptr));
    }
    REALobject raised = rt.TakePendingException();
    if (raised == nullptr) return;
    // AdoptObject takes over the reference that TakePendingException handed back without locking
    // it again, so unwinding from the throw unlocks it.
    Value exception = Value::AdoptObject(raised);
    std::string className = exception.ClassName();
    std::string message = exception.Get("Message").AsString();
    int64_t code = exception.Get("ErrorNumber").AsInteger();
    throw RaisedException(className, message, code);
}

bool VisibleOnTarget(uint32_t flags, Target target) {
    switch (target) {
        // Console sees only declarations flagged console-safe or console-only; a declaration with
        // flags 0 is hidden here.
        case Target::Console: return (flags & (REALconsoleSafe | REALconsoleOnly)) != 0;
        // Unlike desktop and mobile, the console-only bit is masked out before testing for "no
        // target bits", so only the other target bits can restrict a web declaration.
        case Target::Web: return (flags & REALtargetMask & ~REALconsoleOnly) == 0 || (flags & REALwebTarget) != 0;
        // A declaration carrying no target bits is visible everywhere; otherwise it needs this
        // target's bit.
        case Target::Desktop: return (flags & REALtargetMask) == 0 || (flags & REALdesktopTarget) != 0;
        case Target::Mobile: return (flags & REALtargetMask) == 0 || (flags & REALmobileTarget) != 0;
    }
    // Reached only for a Target value outside the enumerators.
    return false;
}

const char* TargetName(Target target) {
    switch (target) {
        case Target::Console: return "console";
        case Target::Web: return "web";
        case Target::Desktop: return "desktop";
        case Target::Mobile: return "mobile";
    }
    return "?";
}

ClassInfo* VisibleClass(Engine& rt, const std::string& name) {
    rt.Seal();
    ClassInfo* cls = rt.FindClass(name);
    if (cls == nullptr) throw UsageError("unknown class " + name);
    if (!VisibleOnTarget(cls->flags, rt.config.target))
        throw UsageError("class " + cls->name + " is not available on the " + TargetName(rt.config.target) + " target");
    return cls;
}

// Candidates named `name` along the class chain that the target may see.
std::vector<MethodInfo*> Candidates(Engine& rt, ClassInfo* cls, const std::string& name, bool shared) {
    std::vector<MethodInfo*> found;
    // Walks from the class up through super, so a subclass's matches come before inherited ones in
    // the result.
    for (ClassInfo* c = cls; c != nullptr; c = c->super) {
        for (auto& m : shared ? c->sharedMethods : c->methods)
            if (SameWord(m->decl.name, name) && VisibleOnTarget(m->flags, rt.config.target)) found.push_back(m.get());
        // Constructors are not inherited past a class that declares its own.
        if (SameWord(name, "Constructor") && !found.empty()) break;
    }
    return found;
}

std::string NoSuchMethod(Engine& rt, ClassInfo* cls, const std::string& name, bool shared, const char* kind) {
    // Target visibility is ignored here on purpose. A method of that name anywhere in the chain
    // means only this target lacks it; otherwise the message reads, for example, "unknown method
    // Foo.Bar".
    for (ClassInfo* c = cls; c != nullptr; c = c->super)
        for (auto& m : shared ? c->sharedMethods : c->methods)
            if (SameWord(m->decl.name, name))
                return cls->name + "." + m->decl.name + " is not available to " + TargetName(rt.config.target) +
                       " programs";
    return std::string(kind) + " " + cls->name + "." + name;
}

REALobject ObjectOf(const Value& v) {
    if (v.GetKind() != Value::Kind::Object) throw UsageError("not an object");
    return v.AsObject();
}

// A method with no parameters never takes an argument by assignment.
bool HasAssignsParameter(const MethodInfo* m) {
    return !m->decl.parameters.empty() && m->decl.parameters.back().assigns;
}

Assignment SplitAssignment(const std::string& method, std::vector<Value>& arguments) {
    Assignment a;
    // For "Pixel=" with arguments (x, y, v), the name becomes "Pixel", the value becomes v and the
    // arguments shrink to (x, y). An empty method string is not an assignment.
    a.assigning = !method.empty() && method.back() == '=';
    a.name = a.assigning ? method.substr(0, method.size() - 1) : method;
    if (a.assigning) {
        if (arguments.empty()) throw UsageError("assignment without a value");
        a.value = std::move(arguments.back());
        arguments.pop_back();
    }
    return a;
}

}  // namespace host
