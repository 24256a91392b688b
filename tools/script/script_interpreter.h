// Runs a parsed script against the host, through the same user-code API as
// the tests. Exceptions raised by plugin code are printed and the script goes
// on; misuse of the host (an unknown member, a wrong argument) stops it.
#ifndef TOOLS_SCRIPT_SCRIPT_INTERPRETER_H
#define TOOLS_SCRIPT_SCRIPT_INTERPRETER_H

#include <csignal>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/host.h"
#include "tools/script/script_parser.h"

namespace script {

struct RuntimeError : std::runtime_error {
    RuntimeError(int line, const std::string& message) : std::runtime_error(message), line(line) {}
    int line;
};

// The printed form of a value: integers in decimal, doubles with up to 15
// significant digits, True/False, strings as they are, colours as &hTTRRGGBB,
// Nil, objects as <ClassName>, String arrays as [a, b].
std::string Format(const host::Value& value);

// Names compare case-insensitively: the lower-case key of one.
std::string Lower(std::string text);

class Interpreter {
public:
    Interpreter(host::Host& host, std::FILE* out) : host_(host), out_(out) {}
    // Runs the program; throws RuntimeError when it must stop. Variables, Subs
    // and classes stay for the next program run by the same interpreter.
    void Run(const Block& program);

    // A flag a signal handler sets: the running program stops with
    // "interrupted" before its next statement or loop turn (and the flag is
    // cleared).
    void SetInterruptFlag(volatile std::sig_atomic_t* flag) { interrupt_ = flag; }
    // Whether a statement that is a bare expression prints its value, as a
    // console answers what is typed (a call that gives nothing prints nothing).
    void SetEcho(bool echo) { echo_ = echo; }
    // The names of the program's variables, as declared, and the class of
    // the object one holds (empty for other values).
    std::vector<std::string> VariableNames() const;
    std::string VariableClass(const std::string& name) const;

private:
    struct Variable {
        host::Value value;
        std::string type;
    };

    // Sub and Function definitions and Classes, made known before the program runs.
    void Declare(const Block& program);
    // Calls a Sub or Function: arguments bound to its parameters (ByRef ones
    // written back into `arguments`), `self` as Me in a class method.
    host::Value CallUser(const Stmt& definition, std::vector<host::Value>& arguments, const host::Value* self,
                         int line);
    // A delegate of `type` that calls the named Sub or Function.
    host::Value AddressOf(const std::string& name, const std::string& type, int line);
    // A variable of the running Sub, else of the program; null when there is none.
    Variable* Find(const std::string& name);
    bool IsVariable(const std::string& name) const;

    void Execute(const Block& block);
    void Execute(const Stmt& s);
    host::Value Evaluate(const Expr& e);
    host::Value EvaluateMember(const Expr& e);
    host::Value EvaluateCall(const Expr& e);
    // The operator of `e` (or `op` when given) applied to two values.
    host::Value Operate(const Expr& e, const host::Value& l, const host::Value& r, const std::string& op = "");
    bool Condition(const Expr& e, const char* statement);
    // Throws RuntimeError("interrupted") when the interrupt flag is set.
    void CheckInterrupt(int line);
    // The value a variable of `type` starts with: 0, 0.0, False, "", a black
    // colour, or Nil.
    static host::Value DefaultOf(const std::string& type);

    // One loop while it runs: Exit statements know which loops enclose them.
    class Loop {
    public:
        Loop(Interpreter& interpreter, const char* kind);
        ~Loop();
        Loop(const Loop&) = delete;
        Loop& operator=(const Loop&) = delete;
        // Runs the body once; false when an Exit ends this loop (or an outer one).
        bool Body(const Block& body);

    private:
        Interpreter& interpreter_;
        std::string kind_;
    };
    void Assign(const Expr& target, host::Value value);
    std::vector<host::Value> EvaluateAll(const std::vector<ExprPtr>& args);
    // The dotted name an expression spells when it does not start at a variable.
    bool PathOf(const Expr& e, std::string* path) const;
    // Splits "Class.Member" at the longest prefix that names a class.
    bool SplitClass(const std::string& path, std::string* cls, std::string* member) const;
    // The value as a variable of `type` holds it; a value of another type is an error at `line`.
    host::Value Coerce(const host::Value& value, const std::string& type, int line) const;

    host::Host& host_;
    std::FILE* out_;
    std::map<std::string, Variable> variables_;     // lower-case names
    std::vector<std::string> loops_;                // kinds of the loops running, innermost last ("for", "do", "while")
    std::map<std::string, const Stmt*> functions_;  // Subs and Functions by lower-case name
    std::map<std::string, Variable>* globals_ = nullptr;  // the program's variables while a Sub runs
    int calls_ = 0;                                       // Subs running
    bool returning_ = false;
    host::Value returned_;
    std::string exiting_;  // the kind of loop an Exit is leaving, or empty
    volatile std::sig_atomic_t* interrupt_ = nullptr;
    bool echo_ = false;
    std::map<std::string, std::string> declaredNames_;  // lower-case name -> as declared
};

}  // namespace script

#endif
