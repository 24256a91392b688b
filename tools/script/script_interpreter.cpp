/*
 * Executes parsed Blocks by walking their trees. Run first registers the block's Subs, Functions
 * and Classes (classes with the host), then Execute runs the statements, Evaluate computes
 * expressions and Operate applies operators. Coerce enforces declared types whenever a variable or
 * parameter is set. Shared state covers variables_ (the current scope), globals_ (the program's
 * variables while a call runs), loops_ (the stack of enclosing loop kinds), the exiting_ and
 * returning_ flags that stop enclosing Execute calls, and calls_ (the call depth). Host usage
 * errors become RuntimeErrors that carry a line. Host-raised exceptions are printed, and execution
 * goes on.
 */
#include "tools/script/script_interpreter.h"

#include "tools/script/script_builtins.h"

#include <algorithm>

#include <cctype>
#include <cmath>

namespace script {

namespace {

using host::Value;
using Kind = Value::Kind;

// Colors count as numbers, so they take part in arithmetic and comparisons.
bool Numeric(const Value& v) {
    return v.GetKind() == Kind::Integer || v.GetKind() == Kind::Double || v.GetKind() == Kind::Color;
}

}  // namespace

// Names are matched by this ASCII lowercasing throughout: variables, Subs, types and Exit kinds.
// The cast to unsigned char keeps tolower defined for bytes above 127.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The type of a value, for messages.
std::string Describe(const Value& v) {
    switch (v.GetKind()) {
        case Kind::Nil: return "Nil";
        case Kind::Integer: return "Integer";
        case Kind::Double: return "Double";
        case Kind::Boolean: return "Boolean";
        case Kind::Color: return "Color";
        case Kind::String: return "String";
        case Kind::Array: return "array";
        // Enums and objects report their own type name, so messages name the actual class.
        case Kind::Enum: return v.TypeName();
        case Kind::Object: return v.ClassName();
        default: return "value";
    }
}

// The text used by Print and by the console's echo.
std::string Format(const Value& v) {
    char buffer[64];
    switch (v.GetKind()) {
        case Kind::Nil: return "Nil";
        case Kind::Integer:
        case Kind::Enum: return std::to_string(v.AsInteger());
        // %.15g gives at most 15 significant digits, so 0.1 prints as "0.1" and 1e20 as "1e+20".
        case Kind::Double: std::snprintf(buffer, sizeof buffer, "%.15g", v.AsDouble()); return buffer;
        case Kind::Boolean: return v.AsBoolean() ? "True" : "False";
        // A color prints as &h followed by 8 uppercase hex digits; &hFF0000FF is one example.
        case Kind::Color: std::snprintf(buffer, sizeof buffer, "&h%08X", v.AsColor()); return buffer;
        case Kind::String: return v.AsString();
        case Kind::Array: {
            std::string out = "[";
            // The items are joined with ", ", so the items a and b print as "[a, b]".
            for (const std::string& item : v.AsStrings()) out += (out.size() > 1 ? ", " : "") + item;
            return out + "]";
        }
        case Kind::Object: return v.IsNil() ? "Nil" : "<" + v.ClassName() + ">";
        default: return "?";
    }
}

// Declaring before executing lets a statement call a Sub that appears later in the same block.
void Interpreter::Run(const Block& program) {
    // A run that an error stopped leaves no loop or Exit behind for the next (the console's).
    loops_.clear();
    exiting_.clear();
    returning_ = false;
    Declare(program);
    Execute(program);
}

namespace {

// User calls nested deeper than this raise "calls nested too deep" instead of recursing without
// limit.
constexpr int kMaxCalls = 200;

// The declaration text of a Sub or Function as the host would write it.
std::string DeclarationOf(const Stmt& d) {
    // Sub Fill(ByRef x as Integer) gives "Fill(ByRef x as Integer)", and a Function also gets " as
    // " and its type appended.
    std::string text = d.name + "(";
    for (size_t i = 0; i < d.parameters.size(); ++i) {
        const ParamDecl& p = d.parameters[i];
        text += (i ? ", " : "") + std::string(p.byRef ? "ByRef " : "") + p.name + " as " + p.type;
    }
    text += ")";
    if (d.isFunction) text += " as " + d.type;
    return text;
}

}  // namespace

// Only the block's top-level statements are scanned. functions_ persists across runs and keeps raw
// pointers into the Block, so the Block must stay alive. A name declared in an earlier run raises
// "declared twice" as well.
void Interpreter::Declare(const Block& program) {
    for (const StmtPtr& s : program) {
        if (s->kind == Stmt::Kind::Sub) {
            if (!functions_.emplace(Lower(s->name), s.get()).second)
                throw RuntimeError(s->line, s->name + " is declared twice");
        } else if (s->kind == Stmt::Kind::Class) {
            host::Host::UserClass cls{s->name, "", s->interfaces, {}};
            for (const StmtPtr& m : s->methods) {
                const Stmt* method = m.get();
                // A method of an implemented interface is declared with the interface's own text,
                // as plugins look it up by that text.
                std::string declaration = DeclarationOf(*method);
                for (const std::string& interface : s->interfaces)
                    for (const std::string& text : host_.InterfaceDeclarations(interface))
                        if (Lower(text.substr(0, text.find('('))) == Lower(method->name)) declaration = text;
                // The host calls this lambda with the receiving object and the arguments. CallUser
                // then runs the method's body with that object bound as Me.
                cls.methods.push_back({declaration, [this, method](const Value& self, std::vector<Value>& args) {
                                           return CallUser(*method, args, &self, method->line);
                                       }});
            }
            // A host UsageError is reported at the line of the Class statement.
            try {
                host_.DefineClass(cls);
            } catch (const host::UsageError& e) {
                throw RuntimeError(s->line, e.what());
            }
        }
    }
}

bool Interpreter::IsVariable(const std::string& name) const {
    const std::string key = Lower(name);
    return variables_.count(key) != 0 || (globals_ != nullptr && globals_->count(key) != 0);
}

// Local variables shadow program variables. At the top level globals_ is null, and only variables_
// is searched.
Interpreter::Variable* Interpreter::Find(const std::string& name) {
    const std::string key = Lower(name);
    auto it = variables_.find(key);
    if (it != variables_.end()) return &it->second;
    if (globals_ != nullptr) {
        it = globals_->find(key);
        if (it != globals_->end()) return &it->second;
    }
    return nullptr;
}

// The argument count must match exactly, and the depth limit is checked before any state changes.
Value Interpreter::CallUser(const Stmt& d, std::vector<Value>& args, const Value* self, int line) {
    if (args.size() != d.parameters.size())
        throw RuntimeError(line, d.name + " takes " + std::to_string(d.parameters.size()) + " arguments");
    if (calls_ >= kMaxCalls) throw RuntimeError(line, "calls nested too deep");
    std::map<std::string, Variable> locals;
    for (size_t i = 0; i < args.size(); ++i) {
        // A ByRef argument arrives as a Reference. Its target's value is coerced, so an Integer
        // parameter given 2.7 holds 2.
        const Value& given = args[i].GetKind() == Kind::Reference ? *args[i].Target() : args[i];
        locals[Lower(d.parameters[i].name)] = Variable{Coerce(given, d.parameters[i].type, line), d.parameters[i].type};
    }
    if (self != nullptr) locals["me"] = Variable{*self, ""};
    // A Function's result variable starts as Nil under the Function's own name.
    if (d.isFunction) locals[Lower(d.name)] = Variable{Value(), d.type};
    // The Sub's own variables; the program's stay reachable.
    std::swap(variables_, locals);
    std::map<std::string, Variable>* outerGlobals = globals_;
    // Only the outermost call sets globals_, pointing at the program's variables now held in
    // locals. A nested call keeps that pointer, so a Sub sees its own variables and the program's,
    // never its caller's.
    if (globals_ == nullptr) globals_ = &locals;
    std::vector<std::string> outerLoops;
    // With loops_ emptied, an Exit For inside the Sub cannot reach a loop of its caller.
    std::swap(loops_, outerLoops);
    ++calls_;
    // The destructor also runs when the body throws, so an error or interrupt leaves the caller's
    // scope, loop stack and depth in place. It also clears exiting_ and returning_, so an Exit Sub
    // or a Return ends only this call.
    struct Restore {
        Interpreter& in;
        std::map<std::string, Variable>& locals;
        std::map<std::string, Variable>* outerGlobals;
        std::vector<std::string>& outerLoops;
        ~Restore() {
            std::swap(in.variables_, locals);
            in.globals_ = outerGlobals;
            std::swap(in.loops_, outerLoops);
            in.exiting_.clear();
            in.returning_ = false;
            --in.calls_;
        }
    };
    Value result;
    {
        Restore restore{*this, locals, outerGlobals, outerLoops};
        // Pushing "sub" or "function" lets Exit Sub and Exit Function find a matching kind in
        // loops_.
        loops_.push_back(d.isFunction ? "function" : "sub");
        // Cleared so that a value from an earlier Return cannot leak into this call.
        returned_ = Value();
        Execute(d.body);
        // A Function gives what Return gave, else what was assigned to its name.
        if (d.isFunction) result = Coerce(returning_ ? returned_ : variables_[Lower(d.name)].value, d.type, line);
        returned_ = Value();
        // What the Sub left in its ByRef parameters goes back to the caller (variables_ are still the Sub's).
        for (size_t i = 0; i < args.size(); ++i)
            if (d.parameters[i].byRef) {
                Value out = variables_[Lower(d.parameters[i].name)].value;
                if (args[i].GetKind() == Kind::Reference)
                    *args[i].Target() = out;
                else
                    args[i] = out;
            }
    }
    return result;
}

// Looks the Sub up by name without case. The host wraps the lambda as a delegate of the given
// type, and each call runs with no Me, reporting errors at the Sub's line.
Value Interpreter::AddressOf(const std::string& name, const std::string& type, int line) {
    auto it = functions_.find(Lower(name));
    if (it == functions_.end()) throw RuntimeError(line, "AddressOf: no Sub or Function " + name);
    const Stmt* d = it->second;
    try {
        return host_.MakeDelegate(type,
                                  [this, d](std::vector<Value>& args) { return CallUser(*d, args, nullptr, d->line); });
    } catch (const host::UsageError& e) {
        throw RuntimeError(line, e.what());
    }
}

// Pushes the loop's kind so that Exit can check it; the destructor pops it, even when the body
// throws.
Interpreter::Loop::Loop(Interpreter& interpreter, const char* kind) : interpreter_(interpreter), kind_(kind) {
    interpreter_.loops_.push_back(kind_);
}

Interpreter::Loop::~Loop() { interpreter_.loops_.pop_back(); }

// Checks for an interrupt before each pass, using the line of the body's first statement. Returns
// whether the loop should go on.
bool Interpreter::Loop::Body(const Block& body) {
    interpreter_.CheckInterrupt(body.empty() ? 0 : body.front()->line);
    interpreter_.Execute(body);
    if (interpreter_.exiting_.empty()) return true;
    // For example, an Exit Do inside a For inside a Do: the For's Body sees "do", which is not
    // "for", and returns false with exiting_ still set; the Do's Body then clears it.
    if (interpreter_.exiting_ == kind_) interpreter_.exiting_.clear();  // this loop ends; an outer one goes on
    return false;
}

// Only a Boolean is accepted; there is no truthiness for numbers or strings.
bool Interpreter::Condition(const Expr& e, const char* statement) {
    const Value v = Evaluate(e);
    if (v.GetKind() != Kind::Boolean) throw RuntimeError(e.line, std::string(statement) + " needs a Boolean condition");
    return v.AsBoolean();
}

// Resetting the flag makes one Ctrl-C raise exactly one "interrupted".
void Interpreter::CheckInterrupt(int line) {
    if (interrupt_ == nullptr || *interrupt_ == 0) return;
    *interrupt_ = 0;
    throw RuntimeError(line, "interrupted");
}

// Any type not listed here, such as a class, an enum or a delegate, starts as Nil.
Value Interpreter::DefaultOf(const std::string& type) {
    const std::string t = Lower(type);
    if (t == "integer" || t == "int64" || t == "int32" || t == "uint8" || t == "uint32" || t == "uint64")
        return Value(int64_t{0});
    if (t == "double" || t == "single") return Value(0.0);
    if (t == "boolean") return Value(false);
    if (t == "string") return Value("");
    if (t == "color") return Value::Color(0);
    return Value();
}

// Lists the current scope's variables under the spelling recorded by a top-level Dim, or otherwise
// the lowercase key.
std::vector<std::string> Interpreter::VariableNames() const {
    std::vector<std::string> names;
    for (const auto& [key, variable] : variables_) {
        auto declared = declaredNames_.find(key);
        names.push_back(declared != declaredNames_.end() ? declared->second : key);
    }
    return names;
}

// Searches only the current scope. Returns an empty string when the variable is missing or holds
// no object.
std::string Interpreter::VariableClass(const std::string& name) const {
    auto found = variables_.find(Lower(name));
    if (found == variables_.end() || found->second.value.GetKind() != Kind::Object) return {};
    return found->second.value.ClassName();
}

// Before each statement, it stops if an Exit or Return is pending and checks for an interrupt. A
// host-raised exception is printed, and the next statement runs. A RuntimeError passes through
// unchanged.
void Interpreter::Execute(const Block& block) {
    for (const StmtPtr& s : block) {
        if (!exiting_.empty() || returning_) return;  // an Exit or Return leaves the rest of the body
        CheckInterrupt(s->line);
        try {
            Execute(*s);
        } catch (const host::RaisedException& e) {
            std::fprintf(out_, "exception %s %lld: %s\n", e.ClassName().c_str(), static_cast<long long>(e.Code()),
                         e.Message().c_str());
        } catch (const host::UsageError& e) {
            throw RuntimeError(s->line, e.what());
        }
    }
}

namespace {

[[noreturn]] void Overflow(int line) { throw RuntimeError(line, "integer overflow"); }

}  // namespace

// A Double truncated to an Integer; outside the Integer range it is an overflow.
int64_t ToInteger(double d, int line) {
    // NaN fails both comparisons, so it counts as an overflow. Values in range truncate toward
    // zero: 2.9 gives 2 and -2.9 gives -2.
    if (!(d > -9223372036854775808.0 - 1024.0 && d < 9223372036854775808.0)) Overflow(line);
    if (d <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(d);
}

// For example, 3.7 into an Integer gives 3, and 5 into a Double gives 5.0. Booleans and Strings
// take only their own kind.
Value Interpreter::Coerce(const Value& value, const std::string& type, int line) const {
    const std::string t = Lower(type);
    const Kind k = value.GetKind();
    auto refuse = [&]() -> Value {
        throw RuntimeError(line, "a " + Describe(value) + " cannot be assigned to a variable of type " + type);
    };
    const bool integerType = t == "integer" || t == "int8" || t == "int16" || t == "int32" || t == "int64" ||
                             t == "uint8" || t == "uint16" || t == "uint32" || t == "uint64" || t == "byte";
    if (integerType) {
        if (k == Kind::Integer) return value;
        if (k == Kind::Double) return Value(ToInteger(value.AsDouble(), line));
        return refuse();
    }
    if (t == "double" || t == "single") {
        if (k == Kind::Double) return value;
        if (k == Kind::Integer) return Value(static_cast<double>(value.AsInteger()));
        return refuse();
    }
    if (t == "color") {
        if (k == Kind::Color) return value;
        // Only the low 32 bits are kept, so -1 becomes &hFFFFFFFF.
        if (k == Kind::Integer) return Value::Color(static_cast<uint32_t>(value.AsInteger()));
        return refuse();
    }
    // A Boolean or String type accepts only a value of that same kind; anything else is refused.
    if (t == "boolean") return k == Kind::Boolean ? value : refuse();
    if (t == "string") return k == Kind::String ? value : refuse();
    // An enum: a value of that enum.
    if (k == Kind::Enum) return Lower(value.TypeName()) == t ? value : refuse();
    // A class or interface: an object of it (or a subclass or implementer), or Nil.
    if (k == Kind::Nil) return value;
    // For a class or interface type, the host decides whether the object is of that class, a
    // subclass or an implementer.
    if (k != Kind::Object || !host_.IsA(value, type)) return refuse();
    return value;
}

void Interpreter::Execute(const Stmt& s) {
    switch (s.kind) {
        case Stmt::Kind::Dim: {
            // Declared first, with its type's starting value, so that it
            // exists and holds a value of its type even when its
            // initializer fails or raises.
            const std::string key = Lower(s.name);
            variables_[key] = Variable{DefaultOf(s.type), s.type};
            // The spelling is recorded only at the top level, where completion lists it.
            if (calls_ == 0) declaredNames_[key] = s.name;
            // The initializer builds a separate Variable, so the stored one keeps its starting
            // value until the initializer succeeds. With New, the host's object is still checked
            // against the declared type.
            Variable v{DefaultOf(s.type), s.type};
            if (s.isNew)
                v.value = Coerce(host_.New(s.type, EvaluateAll(s.arguments)), s.type, s.line);
            else if (s.value && s.value->kind == Expr::Kind::AddressOf)
                v.value = AddressOf(s.value->text, s.type, s.line);
            else if (s.value)
                v.value = Coerce(Evaluate(*s.value), s.type, s.line);
            variables_[key] = std::move(v);
            break;
        }
        // AddressOf needs a delegate type, which comes from the target's declared type or from the
        // host's property type.
        case Stmt::Kind::Assign:
            if (s.value->kind == Expr::Kind::AddressOf) {
                // The delegate takes the type of what it is assigned to.
                std::string type;
                if (s.target->kind == Expr::Kind::Name) {
                    if (Variable* v = Find(s.target->text)) type = v->type;
                } else if (s.target->kind == Expr::Kind::Member) {
                    const Value object = Evaluate(*s.target->left);
                    if (object.GetKind() == Kind::Object) type = host_.PropertyType(object.ClassName(), s.target->text);
                }
                if (type.empty())
                    throw RuntimeError(s.line, "AddressOf needs a property or variable of a delegate type");
                Assign(*s.target, AddressOf(s.value->text, type, s.line));
                break;
            }
            Assign(*s.target, Evaluate(*s.value));
            break;
        case Stmt::Kind::Evaluate: {
            const Value value = Evaluate(*s.value);
            // A console answers a bare expression with its value; a call that
            // gives nothing answers nothing.
            if (echo_ && calls_ == 0 && loops_.empty() &&
                (value.GetKind() != Kind::Nil || s.value->kind == Expr::Kind::Name))
                std::fprintf(out_, "%s\n", Format(value).c_str());
            break;
        }
        case Stmt::Kind::Print: {
            std::string line;
            // The items are joined with single spaces.
            for (size_t i = 0; i < s.arguments.size(); ++i) line += (i ? " " : "") + Format(Evaluate(*s.arguments[i]));
            std::fprintf(out_, "%s\n", line.c_str());
            break;
        }
        case Stmt::Kind::For: {
            // The start, limit and step are evaluated once. For i = 1 To 10 Step 3 runs with 1, 4,
            // 7 and 10; a negative step runs while i >= to.
            const int64_t from = Evaluate(*s.value).AsInteger(), to = Evaluate(*s.limit).AsInteger();
            const int64_t step = s.step ? Evaluate(*s.step).AsInteger() : 1;
            if (step == 0) throw RuntimeError(s.line, "For with Step 0");
            // A counter that was never declared is created here, typed Integer.
            Variable& counter = variables_[Lower(s.name)];
            if (counter.type.empty()) counter.type = "Integer";
            Loop loop(*this, "for");
            for (int64_t i = from; step > 0 ? i <= to : i >= to;) {
                // The counter is set from i on every pass, so an assignment to it inside the body
                // does not change the iteration.
                variables_[Lower(s.name)].value = Value(i);
                if (!loop.Body(s.body)) break;
                // The counter moves past the limit; a counter that cannot is an overflow.
                if (__builtin_add_overflow(i, step, &i)) Overflow(s.line);
            }
            break;
        }
        case Stmt::Kind::If: {
            const Value condition = Evaluate(*s.value);
            if (condition.GetKind() != Kind::Boolean) throw RuntimeError(s.line, "If needs a Boolean condition");
            Execute(condition.AsBoolean() ? s.body : s.otherwise);
            break;
        }
        case Stmt::Kind::While: {
            Loop loop(*this, "while");
            // The condition is tested before each pass, and the loop stops when the body reports
            // an Exit.
            while (Condition(*s.value, "While") && loop.Body(s.body)) {
            }
            break;
        }
        case Stmt::Kind::Do: {
            Loop loop(*this, "do");
            // With no condition, the loop runs until an Exit. Until inverts the test, so Do Until
            // x > 3 stops once x > 3 is True.
            auto goOn = [&] { return !s.value || Condition(*s.value, s.until ? "Until" : "While") != s.until; };
            // Without testAtEnd, the condition is checked before the first pass.
            if (!s.testAtEnd && !goOn()) break;
            while (loop.Body(s.body) && goOn()) {
            }
            break;
        }
        // The subject is evaluated once and compared with each Case value through the = operator.
        // Only the first matching clause runs, and values after a match are not evaluated.
        case Stmt::Kind::Select: {
            const Value subject = Evaluate(*s.value);
            for (const CaseClause& clause : s.cases) {
                bool match = clause.values.empty();  // Case Else
                for (const ExprPtr& v : clause.values) {
                    const Value candidate = Evaluate(*v);
                    const Value same = Operate(*v, subject, candidate, "=");
                    if (same.GetKind() == Kind::Boolean && same.AsBoolean()) match = true;
                    if (match) break;
                }
                if (match) {
                    Execute(clause.body);
                    break;
                }
            }
            break;
        }
        case Stmt::Kind::Sub:
        case Stmt::Kind::Class: break;  // declared before the program ran
        // Setting returning_ makes every enclosing Execute stop; CallUser then reads returned_.
        case Stmt::Kind::Return:
            if (calls_ == 0) throw RuntimeError(s.line, "Return outside a Sub or Function");
            returned_ = s.value ? Evaluate(*s.value) : Value();
            returning_ = true;
            break;
        // Exit For becomes "for", which must be on the loop stack. That stack also holds the "sub"
        // or "function" pushed by CallUser.
        case Stmt::Kind::Exit: {
            const std::string kind = Lower(s.name);
            if (std::find(loops_.begin(), loops_.end(), kind) == loops_.end())
                throw RuntimeError(s.line, "Exit " + s.name + " outside a " + s.name + " loop");
            exiting_ = kind;
            break;
        }
    }
}

std::vector<Value> Interpreter::EvaluateAll(const std::vector<ExprPtr>& args) {
    std::vector<Value> values;
    for (const ExprPtr& a : args) values.push_back(Evaluate(*a));
    return values;
}

// Builds a dotted path only when the chain starts with a name that is not a variable.
// RawBitmap.RawBitmapFormat.RGBA gives true with that path; img.Width, where img is a variable,
// gives false.
bool Interpreter::PathOf(const Expr& e, std::string* path) const {
    if (e.kind == Expr::Kind::Name) {
        if (IsVariable(e.text)) return false;
        *path = e.text;
        return true;
    }
    if (e.kind == Expr::Kind::Member && PathOf(*e.left, path)) {
        *path += "." + e.text;
        return true;
    }
    return false;
}

// Tries the longest class prefix first: "A.B.C" checks "A.B" and then "A".
bool Interpreter::SplitClass(const std::string& path, std::string* cls, std::string* member) const {
    for (size_t dot = path.rfind('.'); dot != std::string::npos;
         dot = dot ? path.rfind('.', dot - 1) : std::string::npos) {
        if (host_.HasClass(path.substr(0, dot))) {
            *cls = path.substr(0, dot);
            *member = path.substr(dot + 1);
            return true;
        }
        if (dot == 0) break;
    }
    return false;
}

Value Interpreter::Evaluate(const Expr& e) {
    switch (e.kind) {
        case Expr::Kind::Integer: return Value(e.integer);
        case Expr::Kind::Decimal: return Value(e.decimal);
        case Expr::Kind::String: return Value(e.text);
        case Expr::Kind::Boolean: return Value(e.integer != 0);
        case Expr::Kind::Nil: return Value();
        case Expr::Kind::Name: {
            // A variable wins over a Sub with the same name.
            if (Variable* v = Find(e.text)) return v->value;
            // A Sub or Function without arguments may be called by its name alone.
            auto f = functions_.find(Lower(e.text));
            if (f != functions_.end()) {
                std::vector<Value> none;
                return CallUser(*f->second, none, nullptr, e.line);
            }
            throw RuntimeError(e.line, "unknown name " + e.text);
        }
        case Expr::Kind::AddressOf:
            throw RuntimeError(
                e.line,
                "AddressOf " + e.text + " needs a delegate type: assign it to a property or a variable of that type");
        case Expr::Kind::Member: return EvaluateMember(e);
        case Expr::Kind::Call: return EvaluateCall(e);
        case Expr::Kind::New: return host_.New(e.text, EvaluateAll(e.arguments));
        case Expr::Kind::Unary: {
            const Value v = Evaluate(*e.left);
            if (e.text == "Not") {
                if (v.GetKind() != Kind::Boolean) throw RuntimeError(e.line, "Not needs a Boolean");
                return Value(!v.AsBoolean());
            }
            if (v.GetKind() == Kind::Double) return Value(-v.AsDouble());
            if (v.GetKind() == Kind::Integer) {
                if (v.AsInteger() == INT64_MIN) Overflow(e.line);
                return Value(-v.AsInteger());
            }
            throw RuntimeError(e.line, "- needs a number");
        }
        case Expr::Kind::Binary: {
            const Value l = Evaluate(*e.left);
            if (e.text == "And" || e.text == "Or") {
                if (l.GetKind() != Kind::Boolean) throw RuntimeError(e.line, e.text + " needs Booleans");
                // The result is the Boolean operand itself, and the right side is evaluated only
                // when it decides the result.
                if (e.text == "And" ? !l.AsBoolean() : l.AsBoolean()) return l;  // short-circuit
                const Value r = Evaluate(*e.right);
                if (r.GetKind() != Kind::Boolean) throw RuntimeError(e.line, e.text + " needs Booleans");
                return r;
            }
            return Operate(e, l, Evaluate(*e.right));
        }
    }
    // Reached only by an expression kind the switch does not handle; it gives Nil.
    return Value();
}

// A static path is tried as an enum entry, then as a constant, then as a shared method. For
// RawBitmap.RawBitmapFormat.RGBA, the class is RawBitmap and the entry is RGBA. A UsageError from
// one form only moves on to the next.
Value Interpreter::EvaluateMember(const Expr& e) {
    std::string path, cls, member;
    if (PathOf(e, &path)) {
        // Enum.Entry of a class (RawBitmap.RawBitmapFormat.RGBA), a constant, or a shared method without arguments.
        const size_t dot = path.rfind('.');
        const std::string owner = path.substr(0, dot);
        const size_t ownerDot = owner.rfind('.');
        if (ownerDot != std::string::npos && host_.HasClass(owner.substr(0, ownerDot))) {
            try {
                return host_.Enum(owner, path.substr(dot + 1));
            } catch (const host::UsageError&) {
            }
        }
        // A class or module constant (RawBMPImporter.Version).
        if (host_.HasClass(owner)) {
            try {
                return host_.Constant(path);
            } catch (const host::UsageError&) {
            }
        }
        if (SplitClass(path, &cls, &member)) return host_.CallShared(cls, member);
        throw RuntimeError(e.line, "unknown name " + path);
    }
    const Value target = Evaluate(*e.left);
    if (target.GetKind() != Kind::Object)
        throw RuntimeError(e.line, "." + e.text + " needs an object, found " + Format(target));
    return target.Get(e.text);
}

Value Interpreter::EvaluateCall(const Expr& e) {
    // All arguments are evaluated before the name is resolved.
    std::vector<Value> args = EvaluateAll(e.arguments);
    std::string path, cls, member;
    // A call of a Sub or Function (inside a Function its name is also its result variable).
    if (e.left->kind == Expr::Kind::Name) path = e.left->text;
    if (e.left->kind == Expr::Kind::Name || PathOf(*e.left, &path)) {
        if (auto f = functions_.find(Lower(path)); f != functions_.end()) {
            // Variables given for ByRef parameters receive what the Sub leaves in them.
            const Stmt& d = *f->second;
            // Only plain variable names are passed ByRef; any other expression is passed by value.
            for (size_t i = 0; i < args.size() && i < d.parameters.size(); ++i)
                if (d.parameters[i].byRef && e.arguments[i]->kind == Expr::Kind::Name)
                    if (Variable* v = Find(e.arguments[i]->text)) args[i] = Value::ByRef(v->value);
            return CallUser(d, args, nullptr, e.line);
        }
        // Builtins are looked up only for names without a dot.
        if (path.find('.') == std::string::npos && IsBuiltin(path)) return CallBuiltin(host_, path, args, e.line);
        if (e.left->kind == Expr::Kind::Name && Find(path) != nullptr)
            throw RuntimeError(e.line, path + " is a variable, not a method");
        if (Lower(path) == "getfolderitem") {
            if (args.size() != 1 || args[0].GetKind() != Kind::String)
                throw RuntimeError(e.line, "GetFolderItem(path as String)");
            return host_.New("FolderItem", args);
        }
        // An enum's conversion of an Integer, RawBitmap.RawBitmapFormat(5), as
        // host programs write it; any number converts, listed or not.
        if (args.size() == 1 && args[0].GetKind() == Kind::Integer) {
            try {
                return host_.EnumCast(path, args[0].AsInteger());
            } catch (const host::UsageError&) {
            }
        }
        if (SplitClass(path, &cls, &member)) return host_.CallShared(cls, member, std::move(args));
        throw RuntimeError(e.line, "unknown method " + path);
    }
    // Anything else must be object.Method(...) on an evaluated object.
    if (e.left->kind != Expr::Kind::Member) throw RuntimeError(e.line, "only methods can be called");
    const Value target = Evaluate(*e.left->left);
    if (target.GetKind() != Kind::Object) throw RuntimeError(e.line, e.left->text + " needs an object");
    // A variable given where the method takes an argument ByRef receives what the method writes.
    const std::vector<bool> byRef = host_.ByRefParameters(target.ClassName(), e.left->text);
    for (size_t i = 0; i < args.size() && i < byRef.size(); ++i) {
        if (!byRef[i] || e.arguments[i]->kind != Expr::Kind::Name) continue;
        if (Variable* v = Find(e.arguments[i]->text)) args[i] = Value::ByRef(v->value);
    }
    return target.Call(e.left->text, std::move(args));
}

// A variable is coerced to its declared type, and assigning to an undeclared name is an error.
void Interpreter::Assign(const Expr& target, Value value) {
    if (target.kind == Expr::Kind::Name) {
        Variable* variable = Find(target.text);
        if (variable == nullptr)
            throw RuntimeError(target.line, "assignment to undeclared " + target.text + " (use Dim)");
        variable->value = Coerce(value, variable->type, target.line);
        return;
    }
    if (target.kind == Expr::Kind::Member) {
        // Class.Member = value: a shared get/set pair.
        if (target.left->kind == Expr::Kind::Name && Find(target.left->text) == nullptr &&
            host_.HasClass(target.left->text)) {
            // A shared property is set by calling its name followed by "=", with the value as the
            // only argument.
            host_.CallShared(target.left->text, target.text + "=", {std::move(value)});
            return;
        }
        const Value object = Evaluate(*target.left);
        if (object.GetKind() != Kind::Object) throw RuntimeError(target.line, "." + target.text + " needs an object");
        object.Set(target.text, value);
        return;
    }
    // A get/set pair: object.Member(arguments) = value.
    if (target.left->kind != Expr::Kind::Member) throw RuntimeError(target.line, "cannot assign to this call");
    const Value object = Evaluate(*target.left->left);
    if (object.GetKind() != Kind::Object) throw RuntimeError(target.line, target.left->text + " needs an object");
    // For object.Member(a, b) = v, the call is Member= with the arguments a, b, v; the value goes
    // last.
    std::vector<Value> args = EvaluateAll(target.arguments);
    args.push_back(value);
    object.Call(target.left->text + "=", std::move(args));
}

// A non-empty given replaces the expression's operator; Select passes "=".
Value Interpreter::Operate(const Expr& e, const Value& l, const Value& r, const std::string& given) {
    const std::string& op = given.empty() ? e.text : given;
    if (l.GetKind() == Kind::String && r.GetKind() == Kind::String) {
        if (op == "+") return Value(l.AsString() + r.AsString());
        if (op == "=") return Value(l.AsString() == r.AsString());
        if (op == "<>") return Value(l.AsString() != r.AsString());
        throw RuntimeError(e.line, "strings support only +, = and <>");
    }
    if (l.GetKind() == Kind::Boolean && r.GetKind() == Kind::Boolean && (op == "=" || op == "<>"))
        return Value((l.AsBoolean() == r.AsBoolean()) == (op == "="));
    if (l.GetKind() == Kind::Object || r.GetKind() == Kind::Object || l.GetKind() == Kind::Nil ||
        r.GetKind() == Kind::Nil) {
        // Objects compare by identity, and Nil counts as a null object, so Nil = Nil is True.
        const bool same = (l.IsNil() ? nullptr : l.AsObject()) == (r.IsNil() ? nullptr : r.AsObject());
        if (op == "=") return Value(same);
        if (op == "<>") return Value(!same);
        throw RuntimeError(e.line, "objects support only = and <>");
    }
    if (!Numeric(l) || !Numeric(r)) throw RuntimeError(e.line, "operator " + op + " needs numbers");
    // Division with / always gives a Double, so 7 / 2 gives 3.5. Comparisons go through doubles
    // even for Integers.
    const bool real = l.GetKind() == Kind::Double || r.GetKind() == Kind::Double || op == "/";
    if (op == "=" || op == "<>" || op == "<" || op == ">" || op == "<=" || op == ">=") {
        const double a = l.AsDouble(), b = r.AsDouble();
        const bool result = op == "="    ? a == b
                            : op == "<>" ? a != b
                            : op == "<"  ? a < b
                            : op == ">"  ? a > b
                            : op == "<=" ? a <= b
                                         : a >= b;
        return Value(result);
    }
    if (real) {
        // A Color is read as its 32-bit value.
        const double a = l.GetKind() == Kind::Color ? double(l.AsColor()) : l.AsDouble();
        const double b = r.GetKind() == Kind::Color ? double(r.AsColor()) : r.AsDouble();
        if (op == "+") return Value(a + b);
        if (op == "-") return Value(a - b);
        if (op == "*") return Value(a * b);
        if (op == "/") return Value(a / b);
        if (op == "\\" || op == "Mod") {
            if (b == 0) throw RuntimeError(e.line, "division by zero");
            return op == "\\" ? Value(ToInteger(a / b, e.line)) : Value(std::fmod(a, b));
        }
    }
    const int64_t a = l.AsInteger(), b = r.AsInteger();
    int64_t result = 0;
    // The checked built-ins turn any result that does not fit into an overflow error instead of
    // wrapping.
    if (op == "+" || op == "-" || op == "*") {
        const bool overflow = op == "+"   ? __builtin_add_overflow(a, b, &result)
                              : op == "-" ? __builtin_sub_overflow(a, b, &result)
                                          : __builtin_mul_overflow(a, b, &result);
        if (overflow) Overflow(e.line);
        return Value(result);
    }
    if (b == 0) throw RuntimeError(e.line, "division by zero");
    if (a == INT64_MIN && b == -1) {
        if (op == "\\") Overflow(e.line);
        return Value(int64_t{0});  // the remainder is 0; the C++ expression would overflow
    }
    return op == "\\" ? Value(a / b) : Value(a % b);
}

}  // namespace script
