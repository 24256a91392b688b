/*
 * A recursive-descent parser turns the token vector into a Block of statements holding expression
 * trees, entered through Parse and Program. Statement picks the statement kind by its leading
 * keyword. Statements gathers a body until a line starts with one of the words that close it, and
 * the caller then checks those words with Expect. Expressions descend through one function per
 * precedence level, from Or down to Primary, with Postfix adding member access and calls. Nesting
 * guards and the depth that Deeper gives each node bound the recursion, and every failure is a
 * SyntaxError at the line of the token not yet consumed.
 */
#include "tools/script/script_parser.h"

#include <algorithm>

namespace script {

namespace {

// How deeply statements and expressions may nest while parsing, and how deep
// an expression tree may grow (a long chain of operators is a deep tree); the
// evaluator then never recurses further than these allow.
constexpr int kMaxNesting = 200;
constexpr int kMaxDepth = 1000;

class Parser {
public:
    explicit Parser(const std::vector<Token>& tokens) : t_(tokens) {}

    Block Program() {
        // With no closing words, statements run until the End token.
        Block block = Statements({});
        if (Peek().kind != TokenKind::End) Fail("unexpected " + Describe(Peek()));
        return block;
    }

private:
    // Counts one level of nesting while it lives.
    class Nesting {
    public:
        explicit Nesting(Parser& parser) : parser_(parser) {
            // The count is raised before the check, so the 201st nested level fails; the
            // destructor lowers it again when the statement or expression that opened the level
            // returns.
            if (++parser_.nesting_ > kMaxNesting) parser_.Fail("nesting too deep");
        }
        ~Nesting() { --parser_.nesting_; }
        Nesting(const Nesting&) = delete;
        Nesting& operator=(const Nesting&) = delete;

    private:
        Parser& parser_;
    };

    // Gives a node the depth of its deepest child plus one.
    ExprPtr Deeper(ExprPtr e) {
        int depth = 0;
        // Example: in a + b * c the * node is one level above its operands and the + node one
        // above that.
        for (const ExprPtr* child : {&e->left, &e->right})
            if (*child) depth = std::max(depth, (*child)->depth);
        for (const ExprPtr& a : e->arguments) depth = std::max(depth, a->depth);
        e->depth = depth + 1;
        // A left-associative chain such as a + b + c grows one level per operator, so a long
        // enough flat sum fails here even without any parentheses.
        if (e->depth > kMaxDepth) Fail("nesting too deep");
        return e;
    }

    // Peek clamps to the last token (End), so looking past the end always sees End; Next never
    // moves past it either, so repeated reads at the end keep returning End.
    const Token& Peek(size_t ahead = 0) const { return t_[std::min(pos_ + ahead, t_.size() - 1)]; }
    const Token& Next() { return t_[pos_ < t_.size() - 1 ? pos_++ : pos_]; }
    bool Accept(const char* word) {
        // Keywords and symbols match the same way: Accept("(") takes the symbol, and Accept("mod")
        // matches "MOD".
        if (!Is(Peek(), word)) return false;
        ++pos_;
        return true;
    }
    void Expect(const char* word) {
        if (!Accept(word)) Fail(std::string("expected ") + word + ", found " + Describe(Peek()));
    }
    // Errors report the line of the current, unconsumed token.
    [[noreturn]] void Fail(const std::string& message) const { throw SyntaxError(Peek().line, message); }
    static std::string Describe(const Token& t) {
        switch (t.kind) {
            case TokenKind::LineEnd: return "end of line";
            case TokenKind::End: return "end of file";
            case TokenKind::String: return "\"" + t.text + "\"";
            default: return "'" + t.text + "'";
        }
    }
    void EndOfLine() {
        if (Peek().kind != TokenKind::LineEnd && Peek().kind != TokenKind::End) Fail("unexpected " + Describe(Peek()));
        // The End token also ends a line, but it is left in place so that Statements and Program
        // can still see it.
        if (Peek().kind == TokenKind::LineEnd) ++pos_;
    }
    std::string Name() {
        if (Peek().kind != TokenKind::Name) Fail("expected a name, found " + Describe(Peek()));
        return Next().text;
    }
    std::string DottedName() {
        // "a.b.c" is joined back into one dotted string; it is used for type, class and interface
        // names.
        std::string name = Name();
        while (Accept(".")) name += "." + Name();
        return name;
    }

    // Statements up to (not including) a line that starts with one of `ends`.
    Block Statements(std::initializer_list<const char*> ends) {
        Block block;
        for (;;) {
            while (Peek().kind == TokenKind::LineEnd) ++pos_;
            if (Peek().kind == TokenKind::End) return block;
            for (const char* end : ends)
                if (Is(Peek(), end)) return block;
            block.push_back(Statement());
        }
    }

    StmtPtr Statement() {
        // Every statement counts one level, so a body statement inside For inside If is at level
        // 3; Definition and Class test nesting_ against this.
        Nesting nesting(*this);
        auto s = std::make_unique<Stmt>();
        s->line = Peek().line;
        if (Accept("Dim")) {
            s->kind = Stmt::Kind::Dim;
            s->name = Name();
            Expect("As");
            s->isNew = Accept("New");
            s->type = DottedName();
            // Arguments are read only with New (Dim x As New T(1)); an initializer after "=" is
            // read only without it.
            if (s->isNew && Accept("(")) s->arguments = Arguments();
            if (!s->isNew && Accept("=")) s->value = Expression();
            EndOfLine();
        } else if (Accept("Print")) {
            s->kind = Stmt::Kind::Print;
            if (Peek().kind != TokenKind::LineEnd && Peek().kind != TokenKind::End) {
                s->arguments.push_back(Expression());
                while (Accept(",")) s->arguments.push_back(Expression());
            }
            EndOfLine();
        } else if (Accept("For")) {
            s->kind = Stmt::Kind::For;
            s->name = Name();
            Expect("=");
            s->value = Expression();
            Expect("To");
            s->limit = Expression();
            if (Accept("Step")) s->step = Expression();
            EndOfLine();
            s->body = Statements({"Next"});
            Expect("Next");
            // Next may repeat the loop variable in any case; a different name fails, and a bare
            // Next also closes the loop.
            if (Peek().kind == TokenKind::Name && !Is(Peek(), s->name.c_str()))
                Fail("Next does not match For " + s->name);
            if (Peek().kind == TokenKind::Name) ++pos_;
            EndOfLine();
        } else if (Accept("If")) {
            s->kind = Stmt::Kind::If;
            s->value = Expression();
            Expect("Then");
            // In the single-line form the rest of the line is one statement and no End If follows;
            // the inner Statement has already consumed the line end, so this returns at once.
            if (Peek().kind != TokenKind::LineEnd) {  // If cond Then statement
                s->body.push_back(Statement());
                return s;
            }
            EndOfLine();
            s->body = Statements({"Else", "End"});
            if (Accept("Else")) {
                EndOfLine();
                s->otherwise = Statements({"End"});
            }
            Expect("End");
            Expect("If");
            EndOfLine();
        } else if (Accept("While")) {
            s->kind = Stmt::Kind::While;
            s->value = Expression();
            EndOfLine();
            s->body = Statements({"Wend"});
            Expect("Wend");
            EndOfLine();
        } else if (Accept("Do")) {
            s->kind = Stmt::Kind::Do;
            // The assignment always yields true, so it records Until and lets Accept run; Do While
            // x and Do Until x both test at the start.
            if (Accept("While") || (Is(Peek(), "Until") && (s->until = true) && Accept("Until")))
                s->value = Expression();
            EndOfLine();
            s->body = Statements({"Loop"});
            Expect("Loop");
            // A trailing While or Until is read only when the Do line had none, and testAtEnd
            // marks it; given both, the trailing word is left over and EndOfLine fails.
            if (!s->value && (Accept("While") || (Is(Peek(), "Until") && (s->until = true) && Accept("Until")))) {
                s->value = Expression();
                s->testAtEnd = true;
            }
            EndOfLine();
        } else if (Accept("Select")) {
            s->kind = Stmt::Kind::Select;
            Expect("Case");
            s->value = Expression();
            EndOfLine();
            while (Peek().kind == TokenKind::LineEnd) ++pos_;
            while (Accept("Case")) {
                CaseClause clause;
                // Case Else leaves the value list empty; otherwise values are separated by commas,
                // e.g. Case 1, 2, 3.
                if (!Accept("Else")) {
                    do clause.values.push_back(Expression());
                    while (Accept(","));
                }
                EndOfLine();
                // A clause body ends at the next Case or at End Select.
                clause.body = Statements({"Case", "End"});
                s->cases.push_back(std::move(clause));
            }
            Expect("End");
            Expect("Select");
            EndOfLine();
        } else if (Accept("Exit")) {
            s->kind = Stmt::Kind::Exit;
            if (Is(Peek(), "For") || Is(Peek(), "Do") || Is(Peek(), "While") || Is(Peek(), "Sub") ||
                Is(Peek(), "Function"))
                s->name = Next().text;
            else
                Fail("Exit needs For, Do, While, Sub or Function");
            EndOfLine();
        } else if (Is(Peek(), "Sub") || Is(Peek(), "Function")) {
            Definition(*s);
        } else if (Accept("Class")) {
            // The Nesting of this Statement already counts one level, so 1 means the top level.
            if (inClass_ || nesting_ > 1) Fail("a Class is declared at the top level");
            s->kind = Stmt::Kind::Class;
            s->name = Name();
            if (Accept("Implements")) {
                do s->interfaces.push_back(DottedName());
                while (Accept(","));
            }
            EndOfLine();
            inClass_ = true;
            for (;;) {
                while (Peek().kind == TokenKind::LineEnd) ++pos_;
                // A Class body holds only Sub and Function definitions; any other word ends it and
                // must be End Class.
                if (!Is(Peek(), "Sub") && !Is(Peek(), "Function")) break;
                auto method = std::make_unique<Stmt>();
                method->line = Peek().line;
                // Definition is called directly, not through Statement, so nesting_ is still 1
                // here and the method passes its top-level check.
                Definition(*method);
                s->methods.push_back(std::move(method));
            }
            inClass_ = false;
            Expect("End");
            Expect("Class");
            EndOfLine();
        } else if (Accept("Return")) {
            s->kind = Stmt::Kind::Return;
            if (Peek().kind != TokenKind::LineEnd && Peek().kind != TokenKind::End) s->value = Expression();
            EndOfLine();
        } else if (Is(Peek(), "Next") || Is(Peek(), "Else") || Is(Peek(), "End") || Is(Peek(), "Wend") ||
                   Is(Peek(), "Implements") || Is(Peek(), "Loop") || Is(Peek(), "Case")) {
            // A closing word where a statement should begin has no opener, e.g. a stray Wend.
            Fail(Describe(Peek()) + " without a matching statement");
        } else {
            // A postfix expression is read first and the choice is made afterwards: a following
            // "=" assigns (a(1) = 5 assigns to a call form), while inside an expression "="
            // compares.
            ExprPtr e = Postfix();
            if (Accept("=")) {
                if (e->kind != Expr::Kind::Name && e->kind != Expr::Kind::Member && e->kind != Expr::Kind::Call)
                    Fail("cannot assign to this expression");
                s->kind = Stmt::Kind::Assign;
                s->target = std::move(e);
                s->value = Expression();
            } else {
                if (e->kind != Expr::Kind::Call && e->kind != Expr::Kind::Member && e->kind != Expr::Kind::Name)
                    Fail("a statement must be a call or an assignment");
                s->kind = Stmt::Kind::Evaluate;
                s->value = std::move(e);
            }
            EndOfLine();
        }
        return s;
    }

    // Sub Name(params) ... End Sub, or Function Name(params) As Type ... End Function.
    void Definition(Stmt& s) {
        // Both the top level and a Class body reach here with nesting_ at 1; from inside any other
        // statement it is higher and fails.
        if (nesting_ > 1) Fail("a Sub or Function is declared at the top level or in a Class");
        s.kind = Stmt::Kind::Sub;
        s.isFunction = Is(Peek(), "Function");
        const char* word = s.isFunction ? "Function" : "Sub";
        Next();
        s.name = Name();
        Expect("(");
        if (!Accept(")")) {
            do {
                ParamDecl p;
                // ByRef is recorded; ByVal is accepted and changes nothing, since by value is the
                // default.
                p.byRef = Accept("ByRef");
                if (!p.byRef) Accept("ByVal");
                p.name = Name();
                Expect("As");
                p.type = DottedName();
                s.parameters.push_back(std::move(p));
            } while (Accept(","));
            Expect(")");
        }
        if (s.isFunction) {
            Expect("As");
            s.type = DottedName();
        }
        EndOfLine();
        s.body = Statements({"End"});
        Expect("End");
        // The closing word must match the opening one, so Function ... End Sub fails.
        Expect(word);
        EndOfLine();
    }

    // The caller has already consumed "("; "()" gives an empty list.
    std::vector<ExprPtr> Arguments() {  // after "(", through ")"
        std::vector<ExprPtr> args;
        if (Accept(")")) return args;
        do args.push_back(Expression());
        while (Accept(","));
        Expect(")");
        return args;
    }

    ExprPtr Make(Expr::Kind kind) {
        auto e = std::make_unique<Expr>();
        e->kind = kind;
        // The node takes the line of the next token, which for a binary node is the token after
        // its operator.
        e->line = Peek().line;
        return e;
    }

    // Precedence, loosest first: Or, And, Not, comparisons, + -, * / \ Mod, unary -.
    ExprPtr Expression() {
        Nesting nesting(*this);
        return Or();
    }
    ExprPtr Binary(ExprPtr left, const std::string& op, ExprPtr right) {
        auto e = Make(Expr::Kind::Binary);
        e->text = op;
        e->left = std::move(left);
        e->right = std::move(right);
        return Deeper(std::move(e));
    }
    ExprPtr Or() {
        ExprPtr e = And();
        while (Accept("Or")) e = Binary(std::move(e), "Or", And());
        return e;
    }
    ExprPtr And() {
        ExprPtr e = NotExpr();
        while (Accept("And")) e = Binary(std::move(e), "And", NotExpr());
        return e;
    }
    ExprPtr NotExpr() {
        if (Accept("Not")) {
            Nesting nesting(*this);
            auto e = Make(Expr::Kind::Unary);
            e->text = "Not";
            // Not takes a whole NotExpr, so "Not a = b" is Not (a = b), and "Not Not x" nests.
            e->left = NotExpr();
            return Deeper(std::move(e));
        }
        return Comparison();
    }
    ExprPtr Comparison() {
        ExprPtr e = Sum();
        // Since "<=" is lexed as one symbol, Accept("<") cannot take its first half; at most one
        // comparison is read, so in a < b < c the second "<" is left for the enclosing statement
        // to reject.
        for (const char* op : {"=", "<>", "<", ">", "<=", ">="})
            if (Accept(op)) return Binary(std::move(e), op, Sum());
        return e;
    }
    ExprPtr Sum() {
        ExprPtr e = Product();
        for (;;) {
            if (Accept("+"))
                e = Binary(std::move(e), "+", Product());
            else if (Accept("-"))
                e = Binary(std::move(e), "-", Product());
            else
                return e;
        }
    }
    ExprPtr Product() {
        ExprPtr e = Unary();
        for (;;) {
            const char* op = Accept("*")     ? "*"
                             : Accept("/")   ? "/"
                             : Accept("\\")  ? "\\"
                             : Accept("Mod") ? "Mod"
                                             : nullptr;
            if (op == nullptr) return e;
            // Each operator takes a Unary on its right, so a * b / c becomes (a * b) / c.
            e = Binary(std::move(e), op, Unary());
        }
    }
    ExprPtr Unary() {
        if (Accept("-")) {
            Nesting nesting(*this);
            auto e = Make(Expr::Kind::Unary);
            e->text = "-";
            // Unary minus binds tighter than the product operators and recurses, so "- -x" nests
            // and "-a.b" negates the member.
            e->left = Unary();
            return Deeper(std::move(e));
        }
        return Postfix();
    }
    ExprPtr Postfix() {
        ExprPtr e = Primary();
        for (;;) {
            // Member access and calls chain from left to right: a.b(1).c becomes
            // Member(Call(Member(a, b)), c).
            if (Accept(".")) {
                auto m = Make(Expr::Kind::Member);
                m->text = Name();
                m->left = std::move(e);
                e = Deeper(std::move(m));
            } else if (Accept("(")) {
                auto c = Make(Expr::Kind::Call);
                c->left = std::move(e);
                c->arguments = Arguments();
                e = Deeper(std::move(c));
            } else {
                return e;
            }
        }
    }
    ExprPtr Primary() {
        const Token& t = Peek();
        switch (t.kind) {
            case TokenKind::Integer: {
                auto e = Make(Expr::Kind::Integer);
                e->integer = Next().integer;
                return e;
            }
            case TokenKind::Decimal: {
                auto e = Make(Expr::Kind::Decimal);
                e->decimal = Next().decimal;
                return e;
            }
            case TokenKind::String: {
                auto e = Make(Expr::Kind::String);
                e->text = Next().text;
                return e;
            }
            default: break;
        }
        if (Accept("(")) {
            // Parentheses give no node of their own; the inner tree is returned as it is, while
            // Expression's Nesting counts the level.
            ExprPtr e = Expression();
            Expect(")");
            return e;
        }
        if (Is(t, "True") || Is(t, "False")) {
            auto e = Make(Expr::Kind::Boolean);
            // Boolean literals store 1 for True and 0 for False in the integer field.
            e->integer = Is(Next(), "True");
            return e;
        }
        if (Accept("Nil")) return Make(Expr::Kind::Nil);
        if (Accept("AddressOf")) {
            auto e = Make(Expr::Kind::AddressOf);
            e->text = Name();
            return e;
        }
        if (Accept("New")) {
            auto e = Make(Expr::Kind::New);
            e->text = DottedName();
            if (Accept("(")) e->arguments = Arguments();
            return e;
        }
        if (t.kind != TokenKind::Name) Fail("unexpected " + Describe(t));
        auto e = Make(Expr::Kind::Name);
        e->text = Next().text;
        return e;
    }

    const std::vector<Token>& t_;
    int nesting_ = 0;
    size_t pos_ = 0;
    bool inClass_ = false;
};

}  // namespace

// A fresh Parser is used for each call; the vector must end with an End token, as Tokenize's
// output does, because Peek and Next clamp to that last token.
Block Parse(const std::vector<Token>& tokens) { return Parser(tokens).Program(); }

}  // namespace script
