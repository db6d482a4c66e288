// The formula compiler: the translation of a formula's text into postfix
// elements, their resolution against parameters, functions and constants,
// and the evaluation form built from them.
#include "zrcore/object/zrexpr.h"

#include <clocale>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string>
#include <type_traits>
#include <vector>

#include "zrcore/base/zrfpu.h"
#include "zrcore/object/detail/zrexprimpl.h"
#include "zrcore/object/zrnamedvar.h"

using namespace zrexpr_detail;

namespace {

// More non-call elements than this make a formula too complicated; the
// evaluation stack never needs more.
constexpr int kMaxElements = 5000;
// The translation recurses once per split and per bracket pair.  No formula
// within the element limit needs more than this; deeper nesting is refused
// before it can exhaust a worker's stack.
constexpr int kMaxDepth = 5000;
// The refusal names the bound, as every reader that nests does (a long
// chain of one operator splits level by level as brackets do).
const char* const kTooDeep = "expression too complicated: its translation goes more than 5000 levels deep\n";
const char* const kTooManyElements = "expression too complicated: it holds more than 5000 elements\n";
static_assert(kMaxDepth == 5000 && kMaxElements == 5000, "the refusals' words name the bounds");

thread_local int tTranslateDepth = 0;

// What one compilation may spend, shared by the formula and every
// accumulation body compiled inside it: the characters scanned (time) and
// the body texts and parameters copied into bodies (memory).  The memory
// bound grows with the formula's own text, so a small text can never ask
// for a large amount; nested bodies are also counted against the depth cap.
struct CompileBudget {
    long work = 0;
    long copied = 0;
    long copyLimit = 0;
};
thread_local CompileBudget* tCompileBudget = nullptr;

// Characters of body text (and parameter copies, each weighed as this many
// characters) allowed per character of the formula, and the allowance of
// any formula whatever its size.
constexpr long kCopyPerChar = 16;
constexpr long kCopySlack = 1L << 18;
constexpr long kParamWeight = 16;

class DepthGuard {
public:
    DepthGuard()
    {
        if (++tTranslateDepth > kMaxDepth) {
            --tTranslateDepth;
            throw ZRExprErr(kTooDeep);
        }
    }
    ~DepthGuard() { --tTranslateDepth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
};

}  // namespace

namespace zrexpr_detail {

// Numbers in formulas are read in the C locale, whatever the program set.
static locale_t CLocale()
{
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return loc;
}

// Decimal numbers only: hexadecimal, infinity and NaN spellings are names.
bool ParseReal(const char* s, size_t n, double& v)
{
    if (n == 0) return false;
    if (!((s[0] >= '0' && s[0] <= '9') || s[0] == '.')) return false;
    for (size_t i = 0; i < n; ++i) {
        const char c = s[i];
        if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-')) return false;
    }
    std::string t(s, n);
    char* end = nullptr;
    double d;
    {
        const zrKeepFPFlags keep;  // an out-of-range literal raises overflow
        d = strtod_l(t.c_str(), &end, CLocale());
    }
    if (end != t.c_str() + n) return false;
    v = d;
    return true;
}

}  // namespace zrexpr_detail

// ---------------------------------------------------------------- compiler

template <class T>
class ZRCompilerM {
public:
    ZRCompilerM(ZRExpressionM<T>& expr, const std::string& text);

    void Translate(int b, int e);
    void Resolve();
    void Finish();
    // Builds the evaluation form from the resolved elements.
    void Program();

private:
    [[noreturn]] static void ParseError() { throw ZRExprErr("parse error\n"); }
    [[noreturn]] static void BracketError(int round)
    {
        if (round != 0) throw ZRExprErr("missing bracket\n");
        throw ZRExprErr("missing square bracket\n");
    }
    static void Count(char c, int& round, int& square)
    {
        switch (c) {
            case '(':
                ++round;
                break;
            case ')':
                --round;
                break;
            case '[':
                ++square;
                break;
            case ']':
                --square;
                break;
            default:
                break;
        }
    }
    // Net bracket counts of [b, e) and the number of characters of a class.
    int NetRound(int b, int e) const { return round_[e] - round_[b]; }
    int NetSquare(int b, int e) const { return square_[e] - square_[b]; }
    void CheckBalance(int b, int e) const
    {
        const int r = NetRound(b, e), q = NetSquare(b, e);
        if (r != 0 || q != 0) BracketError(r);
    }
    void Charge(long n)
    {
        long& work = tCompileBudget->work;
        work += n;
        if (work > kWorkBudget) throw ZRExprErr(kTooMuchWork);
    }
    static void ChargeCopy(long n)
    {
        CompileBudget& b = *tCompileBudget;
        b.copied += n;
        if (b.copied > b.copyLimit)
            throw ZRExprErr("expression too complicated: its accumulation bodies copy more than %ld characters\n",
                            b.copyLimit);
    }
    // A bracket group starting or ending at p that lies inside [b, e) and
    // leaves the other bracket kind balanced: its far end, else -1.  Skipping
    // it changes neither count, and nothing inside it is outside brackets.
    int GroupEnd(int p, int b, int e) const
    {
        const int m = match_[p];
        if (m < b || m >= e) return -1;
        const int lo = m < p ? m : p, hi = m < p ? p : m;
        const char c = s_[p];
        const bool round = c == '(' || c == ')';
        if ((round ? NetSquare(lo, hi + 1) : NetRound(lo, hi + 1)) != 0) return -1;
        return m;
    }
    // Visits, from the right end to the left, every position of [b, e) that
    // lies outside brackets; stops when visit returns true.  The final counts
    // are left in round and square.
    template <class F>
    int ScanRightToLeft(int b, int e, int& round, int& square, F visit)
    {
        round = square = 0;
        int p = e - 1;
        for (; p >= b; --p) {
            const char c = s_[p];
            if (round == 0 && square == 0 && (c == ')' || c == ']')) {
                const int m = GroupEnd(p, b, e);
                if (m >= 0) {
                    p = m;
                    continue;
                }
            }
            Count(c, round, square);
            if (round == 0 && square == 0 && visit(p, c)) break;
        }
        Charge(e - p);
        return p;
    }
    template <class F>
    int ScanLeftToRight(int b, int e, int& round, int& square, F visit)
    {
        round = square = 0;
        int p = b;
        for (; p < e; ++p) {
            const char c = s_[p];
            if (round == 0 && square == 0 && (c == '(' || c == '[')) {
                const int m = GroupEnd(p, b, e);
                if (m >= 0) {
                    p = m;
                    continue;
                }
            }
            Count(c, round, square);
            if (round == 0 && square == 0 && visit(p, c)) break;
        }
        Charge(p - b + 1);
        return p;
    }
    bool IsExponentSign(int b, int p) const;
    CompEltM<T>& Append(int kind)
    {
        out_.emplace_back(kind);
        return out_.back();
    }
    ZRString Text(int b, int e) const { return ZRString(s_.data() + b, e - b); }
    void Conditional(int a0, int a1);
    void Accumulation(int a0, int a1, int which);
    void Call(int nameEnd, int b, int a0, int a1);
    void ResolveToken(CompEltM<T>& el, const ZRFuncParserM<T>& table);
    const ZRParameterM<T>* FindParam(const ZRString& name) const;

    // Characters scanned in one compilation; formulas that need more are
    // refused as too complicated (a bound on the time a remote client can
    // make the compiler spend).
    static constexpr long kWorkBudget = 100000000L;
    static constexpr const char* kTooMuchWork =
        "expression too complicated: its translation scans more than 100000000 characters\n";
    static_assert(kWorkBudget == 100000000L, "the refusal's words name the bound");

    ZRExpressionM<T>& ex_;
    CompEltListM<T>& out_;
    const std::string& s_;
    std::vector<int> round_, square_, compare_, sign_;  // prefix counts
    std::vector<int> match_;                            // the matching bracket of each bracket, -1 none
};

template <class T>
ZRCompilerM<T>::ZRCompilerM(ZRExpressionM<T>& expr, const std::string& text) : ex_(expr), out_(*expr.compiled), s_(text)
{
    const int n = static_cast<int>(s_.size());
    round_.assign(n + 1, 0);
    square_.assign(n + 1, 0);
    compare_.assign(n + 1, 0);
    sign_.assign(n + 1, 0);
    match_.assign(n, -1);
    std::vector<int> openRound, openSquare;
    for (int i = 0; i < n; ++i) {
        const char c = s_[i];
        round_[i + 1] = round_[i] + (c == '(') - (c == ')');
        square_[i + 1] = square_[i] + (c == '[') - (c == ']');
        compare_[i + 1] = compare_[i] + (c == '=' || c == '!' || c == '<' || c == '>');
        sign_[i + 1] = sign_[i] + (c == '+' || c == '-');
        std::vector<int>* open = c == '(' || c == ')' ? &openRound : (c == '[' || c == ']' ? &openSquare : nullptr);
        if (!open) continue;
        if (c == '(' || c == '[') {
            open->push_back(i);
        } else if (!open->empty()) {
            match_[i] = open->back();
            match_[open->back()] = i;
            open->pop_back();
        }
    }
}

template <class T>
bool ZRCompilerM<T>::IsExponentSign(int b, int p) const
{
    if (p - b < 2) return false;
    const char e = s_[p - 1];
    if (e != 'e' && e != 'E') return false;
    auto numChar = [](char c) { return (c >= '0' && c <= '9') || c == '.'; };
    if (!numChar(s_[p - 2])) return false;
    int q = p - 2;
    while (q >= b && numChar(s_[q])) --q;
    if (q < b) return true;
    const char c = s_[q];
    return c == ' ' || c == '(' || c == '*' || c == '+' || c == '-' || c == '/';
}

template <class T>
void ZRCompilerM<T>::Translate(int b, int e)
{
    DepthGuard guard;
    if (e <= b) ParseError();
    int round = 0, square = 0;

    // Comparisons, loosest first, each split at its rightmost occurrence.
    if (compare_[e] - compare_[b] == 0) {
        CheckBalance(b, e);  // what every search would report on reaching the left end
    } else {
        static const char* const kOps[6] = {"==", "!=", "<", "<=", ">", ">="};
        for (int k = 0; k < 6; ++k) {
            const char* op = kOps[k];
            const bool twoChars = op[1] != '\0';
            int split = -1;
            bool stopped = false;
            ScanRightToLeft(b, e, round, square, [&](int p, char c) {
                if (c != op[0]) return false;
                if (twoChars) {
                    if (p < e - 1 && s_[p + 1] == op[1]) split = p;
                    return split >= 0;
                }
                if (p < e - 1 && s_[p + 1] == '=')
                    stopped = true;  // belongs to "<=" or ">=", searched next
                else
                    split = p;
                return true;
            });
            if (split >= 0) {
                Translate(b, split);
                Translate(split + (twoChars ? 2 : 1), e);
                Append(ZRCE_EQ + k);
                return;
            }
            if (!stopped && (round != 0 || square != 0)) BracketError(round);
        }
    }

    // Binary "+" and "-", left-associative: split at the rightmost.
    if (sign_[e] - sign_[b] == 0) {
        CheckBalance(b, e);
    } else {
        int split = -1;
        ScanRightToLeft(b, e, round, square, [&](int p, char c) {
            if (c != '+' && c != '-') return false;
            if (p == e - 1) ParseError();
            if (p > b) {
                const char pc = s_[p - 1];
                if (c == '+' && (pc == '*' || pc == '/' || pc == '-')) ParseError();
                if (c == '-' && (pc == '*' || pc == '/' || pc == '+')) ParseError();
            }
            const char nc = s_[p + 1];
            if (nc == '*' || nc == '/' || nc == '+' || nc == '-') ParseError();
            if (p > b && !IsExponentSign(b, p)) split = p;
            return split >= 0;
        });
        if (split >= 0) {
            Translate(b, split);
            Translate(split + 1, e);
            Append(s_[split] == '+' ? ZRCE_ADD : ZRCE_SUB);
            return;
        }
        if (round != 0 || square != 0) BracketError(round);
    }

    // Leading sign: covers everything up to the next binary "+" or "-".
    if (s_[b] == '+' || s_[b] == '-') {
        Translate(b + 1, e);
        Append(s_[b] == '+' ? ZRCE_PLUS : ZRCE_NEGATE);
        return;
    }

    // "*" and "/", left-associative; a "*" beside another belongs to "**".
    {
        int split = -1;
        ScanRightToLeft(b, e, round, square, [&](int c, char ch) {
            if (ch == '*') {
                if (c == e - 1 || c == b || s_[c - 1] == '/' || s_[c + 1] == '/') ParseError();
                if (s_[c - 1] != '*' && s_[c + 1] != '*') split = c;
            } else if (ch == '/') {
                if (c == e - 1 || c == b || s_[c - 1] == '*' || s_[c + 1] == '*' || s_[c + 1] == '/') ParseError();
                split = c;
            }
            return split >= 0;
        });
        if (split >= 0) {
            Translate(b, split);
            Translate(split + 1, e);
            Append(s_[split] == '*' ? ZRCE_MUL : ZRCE_DIV);
            return;
        }
        if (round != 0 || square != 0) BracketError(round);
    }

    // Power, right-associative: split at the leftmost "**".
    {
        int d = -1;
        ScanLeftToRight(b, e, round, square, [&](int p, char ch) {
            if (ch != '*') return false;
            d = p;
            return true;
        });
        if (d >= 0) {
            if (d >= e - 2 || s_[d + 2] == '*') ParseError();
            Translate(b, d);
            Translate(d + 2, e);
            CompEltM<T>& el = Append(ZRCE_FUNCTION);
            el.function.name = "**";
            el.function.nargs = 2;
            return;
        }
    }

    // Brackets, calls, indexing and tokens.
    Charge(e - b);
    if (s_[b] == '(') {
        if (s_[e - 1] != ')') throw ZRExprErr("missing bracket\n");
        Translate(b + 1, e - 1);
        return;
    }
    if (s_[e - 1] == ')') {
        const size_t lp0 = s_.find('(', b);
        const int lp = lp0 == std::string::npos || static_cast<int>(lp0) >= e ? -1 : static_cast<int>(lp0);
        if (lp < 0) throw ZRExprErr("missing bracket\n");
        const int a0 = lp + 1, a1 = e - 1;
        const int nameLen = lp - b;
        if (nameLen == 2 && s_.compare(b, 2, "if") == 0) {
            Conditional(a0, a1);
        } else if (nameLen == 3 && s_.compare(b, 3, "sum") == 0) {
            Accumulation(a0, a1, 1);
        } else if (nameLen == 4 && s_.compare(b, 4, "prod") == 0) {
            Accumulation(a0, a1, 2);
        } else {
            Call(lp, b, a0, a1);
        }
        return;
    }
    if (s_[e - 1] == ']') {
        const size_t lb0 = s_.find('[', b);
        const int lb = lb0 == std::string::npos || static_cast<int>(lb0) >= e ? -1 : static_cast<int>(lb0);
        if (lb < 0) throw ZRExprErr("missing square bracket\n");
        Translate(lb + 1, e - 1);
        CompEltM<T>& el = Append(ZRCE_INDEXED);
        el.text = Text(b, lb);
        return;
    }
    CompEltM<T>& el = Append(ZRCE_TOKEN);
    el.text = Text(b, e);
}

template <class T>
void ZRCompilerM<T>::Call(int nameEnd, int b, int a0, int a1)
{
    if (a0 < a1 && s_[a0] == ',') ParseError();
    std::vector<int> cuts;  // commas outside brackets
    int round = 0, square = 0;
    ScanLeftToRight(a0, a1, round, square, [&](int p, char c) {
        if (c == ',') cuts.push_back(p);
        return false;
    });
    if (round != 0 || square != 0) throw ZRExprErr("missing bracket\n");
    int start = a0;
    for (int cut : cuts) {
        Translate(start, cut);
        start = cut + 1;
    }
    Translate(start, a1);
    CompEltM<T>& el = Append(ZRCE_FUNCTION);
    el.function.name = Text(b, nameEnd);
    el.function.nargs = static_cast<int>(cuts.size()) + 1;
}

template <class T>
void ZRCompilerM<T>::Conditional(int a0, int a1)
{
    if (a0 < a1 && s_[a0] == ',') ParseError();
    int commas[2] = {-1, -1};
    int n = 0;
    int round = 0, square = 0;
    ScanLeftToRight(a0, a1, round, square, [&](int p, char c) {
        if (c != ',') return false;
        if (n == 2) throw ZRExprErr("too many arguments to if function\n");
        commas[n++] = p;
        return false;
    });
    if (round != 0 || square != 0) throw ZRExprErr("missing bracket\n");
    const int condEnd = n >= 1 ? commas[0] : a1;
    const int b1 = n >= 1 ? commas[0] + 1 : a1, e1 = n >= 2 ? commas[1] : a1;
    const int b2 = n >= 2 ? commas[1] + 1 : a1;
    Translate(a0, condEnd);
    Append(ZRCE_CONDITION).text = "condition";
    Translate(b1, e1);
    Append(ZRCE_BRANCH1).text = "expression1";
    Translate(b2, a1);
    Append(ZRCE_BRANCH2).text = "expression2";
}

template <class T>
void ZRCompilerM<T>::Accumulation(int a0, int a1, int which)
{
    Charge(a1 - a0);
    const size_t eq0 = s_.find('=', a0);
    const int eq = eq0 == std::string::npos || static_cast<int>(eq0) >= a1 ? -1 : static_cast<int>(eq0);
    if (eq < 0) ParseError();  // no range at all
    auto findOutside = [&](int from, char what) {
        int round = 0, square = 0, at = -1;
        ScanLeftToRight(from, a1, round, square, [&](int p, char c) {
            if (c != what) return false;
            at = p;
            return true;
        });
        return at;
    };
    const int colon = findOutside(eq + 1, ':');
    if (colon < 0) ParseError();  // the start is left empty
    const int comma = findOutside(colon + 1, ',');
    Translate(eq + 1, colon);
    if (comma < 0) ParseError();  // the end is left empty
    Translate(colon + 1, comma);
    CompEltM<T>& el = Append(ZRCE_ACCUM);
    el.accumulation = which;
    el.text = Text(a0, eq);
    el.body.reset(new ZRExpressionM<T>());
    el.body->expression = Text(comma + 1, a1);
}

template <class T>
const ZRParameterM<T>* ZRCompilerM<T>::FindParam(const ZRString& name) const
{
    for (int i = 1; i <= ex_.size(); ++i)
        if (ex_[i].name == name) return &ex_[i];
    if (ex_.external) {
        const int n = ex_.external->size();
        const int lo = ex_.firstPos < 1 ? 1 : ex_.firstPos;
        const int hi = ex_.lastPos > n ? n : ex_.lastPos;
        for (int i = lo; i <= hi; ++i)
            if ((*ex_.external)[i].name == name) return &(*ex_.external)[i];
    }
    return nullptr;
}

template <class T>
void ZRCompilerM<T>::ResolveToken(CompEltM<T>& el, const ZRFuncParserM<T>& table)
{
    const std::string tok(el.text.Chars(), el.text.Length());
    T v;
    if (ExprTraits<T>::ParseNumber(tok, v)) {
        el.kind = ZRCE_NUMBER;
        el.value = v;
        return;
    }
    for (int i = 1; i <= table.constants.size(); ++i) {
        const ZRParameterM<T>& c = table.constants[i];
        if (c.name == el.text) {
            el.kind = ZRCE_NUMBER;
            el.value = static_cast<const T*>(c.values)[0];
            return;
        }
    }
    if (const ZRParameterM<T>* p = FindParam(el.text)) {
        // A plain reference reads index 0, which must exist.
        const int ub = p->last > p->first ? p->last : p->first;
        if (0 < p->first || 0 > ub)
            throw ZRExprErr("index %d out of range (%d %d) in variable \"%s\"\n", 0, p->first, p->last,
                            el.text.Chars());
        el.kind = ZRCE_PARAM;
        el.pvalues = const_cast<T*>(static_cast<const T*>(p->values));
        return;
    }
    if (ex_.nameSpace) {
        el.kind = ZRCE_NSVAR;
        return;
    }
    throw ZRExprErr("undefined variable \"%s\"\n", el.text.Chars());
}

template <class T>
void ZRCompilerM<T>::Resolve()
{
    const ZRFuncParserM<T>& table = ex_.funcParser ? *ex_.funcParser : ZRFuncParserM<T>::TheFuncParser;
    for (CompEltM<T>& el : out_) {
        switch (el.kind) {
            case ZRCE_TOKEN:
                ResolveToken(el, table);
                break;
            case ZRCE_INDEXED: {
                const ZRParameterM<T>* p = FindParam(el.text);
                if (!p) throw ZRExprErr("undefined variable \"%s\"\n", el.text.Chars());
                if (p->last < p->first) throw ZRExprErr("variable \"%s\" is not a vector\n", el.text.Chars());
                el.pvalues = const_cast<T*>(static_cast<const T*>(p->values));
                el.first = p->first;
                el.last = p->last;
                break;
            }
            case ZRCE_ACCUM: {
                DepthGuard nested;  // each body one level deeper than its formula
                ZRExpressionM<T>& body = *el.body;
                ChargeCopy(static_cast<long>(body.expression.Length()) + kParamWeight * (ex_.size() + 1L));
                body.external = ex_.external;
                body.firstPos = ex_.firstPos;
                body.lastPos = ex_.lastPos;
                body.unalloc();
                body.append(ZRParameterM<T>(el.text, ZRString(""), 0, -1));
                for (int i = 1; i <= ex_.size(); ++i) body.append(ex_[i]);
                body.CompileB();
                break;
            }
            case ZRCE_FUNCTION: {
                bool found = false;
                for (int i = 1; i <= table.size(); ++i) {
                    const FuncDataEltM<T>& f = table[i];
                    if (!(f.name == el.function.name)) continue;
                    if (f.nargs >= 0 && f.nargs != el.function.nargs)
                        throw ZRExprErr("wrong number of arguments in function \"%s\"\n", el.function.name.Chars());
                    el.function.function = f.function;
                    found = true;
                }
                if (!found) throw ZRExprErr("undefined function \"%s\"\n", el.function.name.Chars());
                break;
            }
            default:
                break;
        }
    }
}

template <class T>
void ZRCompilerM<T>::Finish()
{
    int calls = 0, pushes = 0;
    for (const CompEltM<T>& el : out_) {
        if (el.kind == ZRCE_FUNCTION) ++calls;
        if (el.kind == ZRCE_NUMBER || el.kind == ZRCE_PARAM || el.kind == ZRCE_NSVAR) ++pushes;
    }
    if (static_cast<int>(out_.size()) - calls > kMaxElements) throw ZRExprErr(kTooManyElements);

    // Where each marker continues when its branch is skipped.
    const int n = static_cast<int>(out_.size());
    for (int i = 0; i < n; ++i) {
        const int kind = out_[i].kind;
        if (kind != ZRCE_CONDITION && kind != ZRCE_BRANCH1) continue;
        const int closer = kind == ZRCE_CONDITION ? ZRCE_BRANCH1 : ZRCE_BRANCH2;
        int count = 1;
        for (int j = i + 1; j < n; ++j) {
            if (out_[j].kind == ZRCE_CONDITION)
                ++count;
            else if (out_[j].kind == closer && --count == 0) {
                out_[i].jump = j + 1;
                break;
            }
        }
    }
    // Every value on the stack was pushed by a number or a reference.
    ex_.stack_.assign(static_cast<size_t>(pushes) + 1, T());  // and the empty first place
    Program();
}

// The evaluation form gives bit for bit the values of the elements taken
// one by one: numbers are folded only through operations that cannot fail
// (a zero divisor and a failing function are left to the evaluation, which
// reports them), a pure built-in function of numbers is called once here,
// and operands are merged into operations only where the order of the
// arithmetic stays the same (the real build also uses that addition and
// multiplication are commutative, exactly, in IEEE arithmetic).  Nothing is
// merged across the markers of a conditional (barrier): a value behind one
// is not what the instructions before it left.
template <class T>
void ZRCompilerM<T>::Program()
{
    typedef ExprTraits<T> Tr;
    constexpr bool kReal = std::is_same<T, double>::value;
    std::vector<ZRExprOpM<T>>& prog = ex_.program_;
    prog.clear();
    prog.reserve(out_.size());
    const int n = static_cast<int>(out_.size());
    std::vector<int> pos(static_cast<size_t>(n) + 1, 0);  // element -> instruction
    size_t barrier = 0;
    auto make = [](int code, const CompEltM<T>* el) {
        ZRExprOpM<T> op;
        op.code = code;
        op.n = 0;
        op.value = T();
        op.pvalue = nullptr;
        op.pvalue2 = nullptr;
        op.function = nullptr;
        op.element = el;
        return op;
    };
    // The instruction k from the end, when it lies behind the barrier.
    auto last = [&](size_t k) -> ZRExprOpM<T>* {
        if (prog.size() < barrier + k) return nullptr;
        return &prog[prog.size() - k];
    };
    auto isNum = [](const ZRExprOpM<T>* op) { return op && op->code == OP_NUM; };
    auto isPush = [](const ZRExprOpM<T>* op) {
        return op && (op->code == OP_NUM || op->code == OP_PARAM || op->code == OP_PARAM_SQ ||
                      (op->code >= OP_PN_ADD && op->code <= OP_PP_DIV));
    };
    for (int i = 0; i < n; ++i) {
        const CompEltM<T>& el = out_[i];
        pos[i] = static_cast<int>(prog.size());
        switch (el.kind) {
            case ZRCE_NUMBER: {
                ZRExprOpM<T> op = make(OP_NUM, &el);
                op.value = el.value;
                prog.push_back(op);
                break;
            }
            case ZRCE_PARAM: {
                ZRExprOpM<T> op = make(OP_PARAM, &el);
                op.pvalue = el.pvalues;
                prog.push_back(op);
                break;
            }
            case ZRCE_NSVAR:
                prog.push_back(make(OP_NSVAR, &el));
                break;
            case ZRCE_PLUS:
                break;
            case ZRCE_NEGATE:
                if (ZRExprOpM<T>* a = last(1); isNum(a)) {
                    a->value = Tr::Negate(a->value);
                } else {
                    prog.push_back(make(OP_NEG, &el));
                }
                break;
            case ZRCE_ADD:
            case ZRCE_SUB:
            case ZRCE_MUL:
            case ZRCE_DIV: {
                const int k = el.kind - ZRCE_ADD;  // 0 add, 1 sub, 2 mul, 3 div
                ZRExprOpM<T>* r = last(1);
                ZRExprOpM<T>* l = last(2);
                const bool zeroDivisor = k == 3 && isNum(r) && Tr::IsZero(r->value);
                if (isNum(l) && isNum(r) && !zeroDivisor) {
                    const T a = l->value, b = r->value;
                    l->value = k == 0 ? a + b : k == 1 ? a - b : k == 2 ? a * b : a / b;
                    prog.pop_back();
                } else if (isNum(r) && !zeroDivisor) {
                    const T b = r->value;
                    if (l && l->code == OP_PARAM) {  // parameter op number: one push
                        const T* p = l->pvalue;
                        *l = make(OP_PN_ADD + k, &el);
                        l->pvalue = p;
                        l->value = b;
                        prog.pop_back();
                    } else {
                        *r = make(OP_ADD_NUM + k, &el);
                        r->value = b;
                    }
                } else if (r && r->code == OP_PARAM) {
                    const T* q = r->pvalue;
                    if (l && l->code == OP_PARAM) {  // parameter op parameter: one push
                        const T* p = l->pvalue;
                        *l = make(OP_PP_ADD + k, &el);
                        l->pvalue = p;
                        l->pvalue2 = q;
                        prog.pop_back();
                    } else {
                        *r = make(OP_ADD_PAR + k, &el);
                        r->pvalue = q;
                    }
                } else if (isNum(l) && isPush(r) && (k == 1 || k == 3 || (kReal || k == 0))) {
                    // A number on the left of a single push: the push first, then the
                    // operation with the number (order kept for "-" and "/").
                    const T a = l->value;
                    *l = *r;
                    prog.pop_back();
                    const int code = k == 0 ? OP_ADD_NUM : k == 1 ? OP_NUM_SUB : k == 2 ? OP_MUL_NUM : OP_NUM_DIV;
                    ZRExprOpM<T> op = make(code, &el);
                    op.value = a;
                    prog.push_back(op);
                } else {
                    prog.push_back(make(OP_ADD + k, &el));
                }
                break;
            }
            case ZRCE_FUNCTION: {
                const int na = el.function.nargs;
                const ZRExprFunction<T> fn = el.function.function;
                bool allNumbers = na >= 1 && prog.size() >= barrier + static_cast<size_t>(na);
                for (int a = 1; allNumbers && a <= na; ++a) allNumbers = isNum(last(a));
                if (allNumbers && IsPureBuiltin<T>(fn)) {
                    std::vector<T> args(static_cast<size_t>(na));
                    for (int a = 0; a < na; ++a) args[a] = prog[prog.size() - na + a].value;
                    bool folded = false;
                    T v = T();
                    try {
                        v = fn(ParListM<T>(na, args.data()));
                        folded = true;
                    } catch (const ZRExprErr&) {
                        // left to the evaluation, which reports it
                    }
                    if (folded) {
                        prog.resize(prog.size() - na + 1);
                        prog.back() = make(OP_NUM, &el);
                        prog.back().value = v;
                        break;
                    }
                }
                // x**2 in the real build: one multiplication, exactly the power.
                if (kReal && na == 2 && IsBuiltinPower<T>(fn) && isNum(last(1)) && last(1)->value == T(2)) {
                    ZRExprOpM<T>* base = last(2);
                    if (base && base->code == OP_PARAM) {
                        prog.pop_back();
                        base->code = OP_PARAM_SQ;
                    } else {
                        prog.back() = make(OP_SQUARE, &el);
                    }
                    break;
                }
                if (na == 1) {
                    const int code = InlineUnaryCode<T>(fn);
                    if (code >= 0) {
                        prog.push_back(make(code, &el));
                        break;
                    }
                }
                ZRExprOpM<T> op = make(na == 1 ? OP_CALL1 : na == 2 ? OP_CALL2 : OP_CALLN, &el);
                op.function = fn;
                op.n = na;
                prog.push_back(op);
                break;
            }
            case ZRCE_INDEXED:
                prog.push_back(make(OP_INDEXED, &el));
                break;
            case ZRCE_CONDITION:
                prog.push_back(make(OP_COND, &el));
                barrier = prog.size();
                break;
            case ZRCE_BRANCH1:
                prog.push_back(make(OP_BRANCH1, &el));
                barrier = prog.size();
                break;
            case ZRCE_BRANCH2:
                barrier = prog.size();
                break;
            case ZRCE_EQ:
            case ZRCE_NE:
            case ZRCE_LT:
            case ZRCE_LE:
            case ZRCE_GT:
            case ZRCE_GE:
                prog.push_back(make(OP_EQ + (el.kind - ZRCE_EQ), &el));
                break;
            case ZRCE_ACCUM:
                prog.push_back(make(OP_ACCUM, &el));
                break;
            default:
                throw ZRExprErr("parse error\n");
        }
        // Merging only ever shortens the tail: elements that started inside it
        // start where it now ends.
        for (int j = i; j >= 0 && pos[j] > static_cast<int>(prog.size()); --j) pos[j] = static_cast<int>(prog.size());
    }
    pos[n] = static_cast<int>(prog.size());
    for (ZRExprOpM<T>& op : prog)
        if (op.code == OP_COND || op.code == OP_BRANCH1) op.n = op.element->jump < 0 ? -1 : pos[op.element->jump];
}

template <class T>
void ZRExpressionM<T>::CompileB()
{
    Clear();
    std::string text;
    text.reserve(expression.Length());
    for (const char* p = expression.Chars(); *p; ++p)
        if (*p != ' ' && *p != '\t' && *p != '\n') text.push_back(*p);
    // The outermost compilation owns the budget; bodies compiled inside it
    // spend from the same one.
    CompileBudget own;
    const bool outermost = tCompileBudget == nullptr;
    if (outermost) {
        own.copyLimit = kCopyPerChar * static_cast<long>(text.size()) + kCopySlack;
        tCompileBudget = &own;
    }
    struct Release {
        bool active;
        ~Release()
        {
            if (active) tCompileBudget = nullptr;
        }
    } release{outermost};
    ZRCompilerM<T> compiler(*this, text);
    compiler.Translate(0, static_cast<int>(text.size()));
    compiler.Resolve();
    compiler.Finish();
}

template void ZRExpressionM<double>::CompileB();
template void ZRExpressionM<std::complex<double>>::CompileB();
