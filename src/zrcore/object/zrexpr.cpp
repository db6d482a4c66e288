// Formula records and the evaluation of a compiled formula, written once
// over the value type.
#include "zrcore/object/zrexpr.h"

#include <cstdarg>
#include <cstring>
#include <string>
#include <type_traits>

#include "zrcore/base/zrerror.h"
#include "zrcore/object/detail/zrexprimpl.h"
#include "zrcore/object/zrnamedvar.h"

using namespace zrexpr_detail;

namespace {

// The terms that the sums and products of one evaluation may take in all,
// nested ones included; the kill flag is looked at every kKillCheck terms.
constexpr long long kMaxTerms = 10000000LL;
// Must stay a power of two: Accumulate uses kKillCheck - 1 as a bit mask on the distance from the
// start.
constexpr long long kKillCheck = 4096;

struct TermBudget {
    long long left = kMaxTerms;
};
// Null until an evaluation on this thread meets a sum or product; from then until that evaluation
// ends it points at the budget_ inside that EvaluateB's own stack frame.
thread_local TermBudget* tTermBudget = nullptr;

// Installs a term budget for the outermost accumulation of an evaluation;
// nested ones (and formulas evaluated from inside them) share it.
class TermBudgetScope {
public:
    TermBudgetScope() = default;
    // The owner alone clears the pointer, also when a ZRExprErr unwinds the evaluation; otherwise
    // the next evaluation would count down a budget in a dead stack frame.
    ~TermBudgetScope()
    {
        if (owner_) tTermBudget = nullptr;
    }
    // A copy would carry owner_ along while the thread's pointer still named the budget of the
    // first object.
    TermBudgetScope(const TermBudgetScope&) = delete;
    TermBudgetScope& operator=(const TermBudgetScope&) = delete;
    // Installs nothing before the first call, so a formula without sums leaves the thread's
    // pointer alone. Later sums of the same evaluation continue the same count: after one of
    // 6,000,000 terms, 4,000,000 are left for the next.
    TermBudget& Enter()
    {
        if (!tTermBudget) {
            tTermBudget = &budget_;
            owner_ = true;
        }
        return *tTermBudget;
    }

private:
    TermBudget budget_;
    bool owner_ = false;
};

}  // namespace

// ---------------------------------------------------------------- ZRExprErr

ZRExprErr::ZRExprErr(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    vformat(format, ap);
    va_end(ap);
}

// ------------------------------------------------------------- ZRParameterM

template <class T>
ZRParameterM<T>::ZRParameterM(const ZRString& aName, const ZRString& aText, int aFirst, int aLast)
    : name(aName), text(aText), first(aFirst), last(aLast)
{
    // At least one element is allocated even when aLast lies below aFirst: 0 and -1 give the
    // single subscript 0, while 1 and 5 give 1 to 5. The members first and last keep the values as
    // passed.
    const int ub = aLast > aFirst ? aLast : aFirst;
    values.alloc(aFirst, ub);
    T* p = values;
    for (int i = aFirst; i <= ub; ++i) p[i] = T();
}

template <class T>
ZRParameterM<T>& ZRParameterM<T>::operator=(const ZRParameterM& other)
{
    if (this == &other) return *this;
    name = other.name;
    text = other.text;
    first = other.first;
    last = other.last;
    values = other.values;
    return *this;
}

// ------------------------------------------------------------------ CompEltM

template <class T>
CompEltM<T>::CompEltM(int aKind) : kind(aKind), value(), pvalues(nullptr), accumulation(0), first(0), last(-1), jump(-1)
{}

// Only body changes hands; the other members are copied, so pvalues in both elements points at the
// same parameter storage.
template <class T>
CompEltM<T>::CompEltM(CompEltM&& o) noexcept
    : kind(o.kind),
      value(o.value),
      pvalues(o.pvalues),
      function(o.function),
      text(o.text),
      body(std::move(o.body)),
      accumulation(o.accumulation),
      first(o.first),
      last(o.last),
      jump(o.jump)
{}

template <class T>
CompEltM<T>& CompEltM<T>::operator=(CompEltM&& o) noexcept
{
    kind = o.kind;
    value = o.value;
    pvalues = o.pvalues;
    function = o.function;
    text = o.text;
    body = std::move(o.body);
    accumulation = o.accumulation;
    first = o.first;
    last = o.last;
    jump = o.jump;
    return *this;
}

template <class T>
CompEltM<T>::~CompEltM() = default;

// ---------------------------------------------------------------- ZRExpressionM

template <class T>
ZRExpressionM<T>::ZRExpressionM()
    : boundsCheck(true),
      expression(""),
      ok(false),
      external(nullptr),
      firstPos(1),
      lastPos(0),
      nameSpace(nullptr),
      compiled(new CompEltListM<T>()),
      funcParser(nullptr)
{}

// The compiled form is not taken over, because its operations point into the parameter storage of
// the other expression. The copy starts with an empty list and compiles at its first evaluation.
// external, nameSpace and funcParser still refer to the same objects as in the source.
template <class T>
ZRExpressionM<T>::ZRExpressionM(const ZRExpressionM& other)
    : List<ZRParameterM<T>>(other),
      boundsCheck(other.boundsCheck),
      expression(other.expression),
      ok(false),
      external(other.external),
      firstPos(other.firstPos),
      lastPos(other.lastPos),
      nameSpace(other.nameSpace),
      compiled(new CompEltListM<T>()),
      funcParser(other.funcParser)
{}

template <class T>
ZRExpressionM<T>& ZRExpressionM<T>::operator=(const ZRExpressionM& other)
{
    if (this == &other) return *this;
    // The old compiled form goes first, since replacing the parameter list below pulls away the
    // storage its operations point to.
    Clear();
    List<ZRParameterM<T>>::operator=(other);
    expression = other.expression;
    funcParser = other.funcParser;
    external = other.external;
    firstPos = other.firstPos;
    lastPos = other.lastPos;
    nameSpace = other.nameSpace;
    boundsCheck = other.boundsCheck;
    ok = false;
    return *this;
}

template <class T>
ZRExpressionM<T>::~ZRExpressionM() = default;

// Nothing is parsed here; a mistake in the text shows at the next Compile or Evaluate.
template <class T>
void ZRExpressionM<T>::setExpression(const ZRString& text)
{
    expression = text;
    Clear();
}

// The order of declaration matters: Accumulate matches parameters by position, not by name.
template <class T>
void ZRExpressionM<T>::DeclareParam(const ZRString& name, const ZRString& text, int first, int last)
{
    this->append(ZRParameterM<T>(name, text, first, last));
}

template <class T>
void ZRExpressionM<T>::setNameSpace(const List<ZRParameterM<T>>& list, int first, int last)
{
    // Only the address is kept, so the list must outlive its use by this expression.
    external = &list;
    firstPos = first;
    // A last of 0 or less means up to the end: with 7 entries, first 3 and last 0 give positions 3
    // to 7.
    lastPos = last <= 0 ? list.size() : last;
    Clear();
}

// OP_NSVAR looks a variable up by name at each evaluation, so a changed value counts without a new
// compile. Another space, however, discards the compiled form.
template <class T>
void ZRExpressionM<T>::setNameSpace(zrNameSpace* space)
{
    nameSpace = space;
    Clear();
}

namespace {

// The compiler's reason; "^" is a power in many languages and no operator
// here, which the reason alone would not tell.
void SetReason(Error& err, const ZRExprErr& x, const char* text)
{
    if (!text || !std::strchr(text, '^')) {
        // The reason may quote formula text, so it goes through "%s"; a percent sign in it would
        // otherwise be read as a format.
        err.set("%s", x.Text());
        return;
    }
    std::string why = x.Text();
    // The hint goes before trailing newlines and blanks, so "parse error\n" still ends with its
    // newline after the insertion.
    size_t end = why.size();
    while (end > 0 && (why[end - 1] == '\n' || why[end - 1] == ' ')) --end;
    why.insert(end, " (a power is written **, as in x**2, not ^)");
    err.set("%s", why.c_str());
}

}  // namespace

template <class T>
void ZRExpressionM<T>::setFuncParser(const ZRFuncParserM<T>& table)
{
    // As with the parameter list, only the address is stored; the table must stay alive while
    // formulas use it.
    funcParser = &table;
    Clear();
}

template <class T>
void ZRExpressionM<T>::Reset()
{
    Clear();
}

template <class T>
void ZRExpressionM<T>::Compile(Error& err)
{
    try {
        CompileB();
    } catch (const ZRExprErr& x) {
        // EvaluateB takes any non-empty compiled list as finished, so a partly built one must not
        // remain after a failure.
        Clear();
        SetReason(err, x, getExpression().Chars());
    }
}

// A failure returns T(), which looks like a genuine result of 0; the caller has to consult err to
// tell them apart. On success err is not touched.
template <class T>
T ZRExpressionM<T>::Evaluate(Error& err)
{
    try {
        return EvaluateB();
    } catch (const ZRExprErr& x) {
        Clear();
        ok = false;
        SetReason(err, x, getExpression().Chars());
        return T();
    }
}

// The top of the stack is kept in acc; the values below it are in the
// stack array, whose first place holds no value (the first push stores the
// empty acc there), so that sp - base is the number of values.
template <class T>
T ZRExpressionM<T>::EvaluateB()
{
    typedef ExprTraits<T> Tr;
    // Set before anything can throw, and set to true only at the very end, so every early exit
    // leaves it false.
    ok = false;
    if (compiled->empty()) CompileB();
    TermBudgetScope termScope;
    // Fetched after compiling, because the pushes below do not check for room: stack_ must already
    // fit the deepest point of the program, including the slot a call writes at sp. The stack
    // belongs to the object, so one expression cannot run two evaluations at the same time.
    T* const base = stack_.data();
    T* sp = base;
    T acc = T();
    const ZRExprOpM<T>* const prog = program_.data();
    const int n = static_cast<int>(program_.size());
    // Example: NUM 2, NUM 3, MUL_NUM 4, ADD. The first push stores the empty acc and the second
    // stores 2; acc becomes 3, then 12, and ADD pops the 2 to give 14, leaving sp - base at 1.
    for (int i = 0; i < n; ++i) {
        const ZRExprOpM<T>& o = prog[i];
        switch (o.code) {
            case OP_NUM:
                *sp++ = acc;
                acc = o.value;
                break;
            case OP_PARAM:
                *sp++ = acc;
                acc = *o.pvalue;
                break;
            case OP_PARAM_SQ: {
                *sp++ = acc;
                const T v = *o.pvalue;
                acc = v * v;
                break;
            }
            case OP_NSVAR: {
                const CompEltM<T>& c = *o.element;
                // Without a name space the index is -1, which ends in the same refusal as an
                // unknown name.
                const int idx = nameSpace ? nameSpace->FindVariable(c.text, true) : -1;
                zrNamedVariable* v = idx < 0 ? nullptr : nameSpace->GetVariable(idx);
                if (!v) throw ZRExprErr("undefined variable \"%s\"\n", c.text.Chars());
                const T value = Tr::FromVariable(v->GetValue());
                *sp++ = acc;
                acc = value;
                break;
            }
            case OP_ADD:
                acc = *--sp + acc;
                break;
            // The left operand is the one on the stack, the right one is acc; the order matters
            // here and in OP_DIV.
            case OP_SUB:
                acc = *--sp - acc;
                break;
            case OP_MUL:
                acc = *--sp * acc;
                break;
            case OP_DIV:
                if (Tr::IsZero(acc)) throw ZRExprErr("division by zero");
                acc = *--sp / acc;
                break;
            // In the merged forms the right operand comes with the operation, so acc is changed in
            // place and sp does not move.
            case OP_ADD_NUM:
                acc = acc + o.value;
                break;
            case OP_SUB_NUM:
                acc = acc - o.value;
                break;
            case OP_MUL_NUM:
                acc = acc * o.value;
                break;
            case OP_DIV_NUM:  // never zero: a zero divisor is not merged
                acc = acc / o.value;
                break;
            case OP_ADD_PAR:
                acc = acc + *o.pvalue;
                break;
            case OP_SUB_PAR:
                acc = acc - *o.pvalue;
                break;
            case OP_MUL_PAR:
                acc = acc * *o.pvalue;
                break;
            case OP_DIV_PAR:
                // Unlike a constant divisor, a parameter can become zero between two evaluations
                // of the same program, so it is tested at run time.
                if (Tr::IsZero(*o.pvalue)) throw ZRExprErr("division by zero");
                acc = acc / *o.pvalue;
                break;
            // The PN and PP forms do two loads and an operation in one step, with a single push
            // for the result.
            case OP_PN_ADD:
                *sp++ = acc;
                acc = *o.pvalue + o.value;
                break;
            case OP_PN_SUB:
                *sp++ = acc;
                acc = *o.pvalue - o.value;
                break;
            case OP_PN_MUL:
                *sp++ = acc;
                acc = *o.pvalue * o.value;
                break;
            case OP_PN_DIV:  // never zero: a zero divisor is not merged
                *sp++ = acc;
                acc = *o.pvalue / o.value;
                break;
            case OP_PP_ADD:
                *sp++ = acc;
                acc = *o.pvalue + *o.pvalue2;
                break;
            case OP_PP_SUB:
                *sp++ = acc;
                acc = *o.pvalue - *o.pvalue2;
                break;
            case OP_PP_MUL:
                *sp++ = acc;
                acc = *o.pvalue * *o.pvalue2;
                break;
            case OP_PP_DIV:
                if (Tr::IsZero(*o.pvalue2)) throw ZRExprErr("division by zero");
                *sp++ = acc;
                acc = *o.pvalue / *o.pvalue2;
                break;
            // Here the constant is the left operand: for 1 - x, acc holds x and o.value is 1.
            case OP_NUM_SUB:
                acc = o.value - acc;
                break;
            case OP_NUM_DIV:
                if (Tr::IsZero(acc)) throw ZRExprErr("division by zero");
                acc = o.value / acc;
                break;
            case OP_NEG:
                acc = Tr::Negate(acc);
                break;
            case OP_SQUARE:
                acc = acc * acc;
                break;
            case OP_SQRT:
                acc = KSqrt(acc);
                break;
            case OP_EXP:
                acc = KExp(acc);
                break;
            case OP_SIN:
                acc = KSin(acc);
                break;
            case OP_COS:
                acc = KCos(acc);
                break;
            case OP_LN:
                acc = KLn(acc);
                break;
            case OP_ABS:
                acc = KAbs(acc);
                break;
            case OP_CALL1:
            case OP_CALL2:
            case OP_CALLN: {
                const int na = o.n;
                // With one value on hand and na 2, the arguments would begin at base, the place
                // that holds no value.
                if (sp - base < na) {
                    CodeError("ZRExpressionM::Evaluate", "gen/zrutils/common/zrfnparserComm", __LINE__);
                    return T();
                }
                *sp = acc;  // the arguments, first deepest, are now contiguous
                acc = o.function(ParListM<T>(na, sp + 1 - na));
                // The result replaces na values. For na 2, sp drops by one; for na 0 it rises by
                // one, as the former acc was just stored at sp and now lies below the result.
                sp -= na - 1;
                break;
            }
            case OP_INDEXED: {
                const CompEltM<T>& c = *o.element;
                // The subscript is the real part cut to an integer, so 2.9 reads element 2.
                // pvalues is indexed by the declared subscript itself, without subtracting first.
                const int k = TruncToInt(Tr::Re(acc));
                if (c.first <= k && k <= c.last) {
                    acc = c.pvalues[k];
                } else if (boundsCheck) {
                    throw ZRExprErr("index %d out of range (%d %d) in variable \"%s\"\n", k, c.first, c.last,
                                    c.text.Chars());
                } else {
                    // With boundsCheck off, an element outside the range reads as 0.
                    acc = T();
                }
                break;
            }
            case OP_COND: {
                const bool skip = Tr::IsZero(acc);
                // The condition is dropped and the value beneath it returns to acc, so both
                // branches start from the same stack depth.
                acc = *--sp;
                if (skip) {
                    if (o.n < 0) throw ZRExprErr("conditional operator evaluation error\n");
                    // One less than the target, because the loop's ++i follows: for target 9, i
                    // becomes 8. The skipped operations do not run, so a division by zero among
                    // them raises no error.
                    i = o.n - 1;
                }
                break;
            }
            // Jumps unconditionally and leaves acc alone, so the value computed by the branch just
            // finished is carried to the target.
            case OP_BRANCH1:
                if (o.n < 0) throw ZRExprErr("conditional operator evaluation error\n");
                i = o.n - 1;
                break;
            case OP_EQ:
            case OP_NE:
            case OP_LT:
            case OP_LE:
            case OP_GT:
            case OP_GE: {
                const T l = *--sp;
                const T r = acc;
                bool holds = false;
                switch (o.code) {
                    case OP_EQ:
                        holds = Tr::Eq(l, r);
                        break;
                    case OP_NE:
                        holds = !Tr::Eq(l, r);
                        break;
                    case OP_LT:
                        holds = Tr::Lt(l, r);
                        break;
                    case OP_LE:
                        holds = Tr::Le(l, r);
                        break;
                    // Greater-than swaps the operands instead of negating less-or-equal; in
                    // ordinary floating-point comparison the negation would hold for a NaN
                    // operand.
                    case OP_GT:
                        holds = Tr::Lt(r, l);
                        break;
                    default:
                        holds = Tr::Le(r, l);
                        break;
                }
                // The outcome is an ordinary number, usable in further arithmetic or as the
                // condition of OP_COND.
                acc = holds ? T(1) : T(0);
                break;
            }
            case OP_ACCUM: {
                // The start lies on the stack and the end is in acc; the result takes the place of
                // both.
                const T s = *--sp;
                acc = Accumulate(*o.element, s, acc, termScope.Enter().left);
                break;
            }
            default:
                throw ZRExprErr("parse error\n");
        }
    }
    // Exactly one value may remain, the one in acc. An empty program leaves 0 and is refused here
    // too.
    if (sp - base != 1) throw ZRExprErr("parse error\n");
    ok = true;
    return acc;
}

// One sum or product from start to end (truncated toward zero), the
// enclosing parameters' current values copied into the body's.
template <class T>
T ZRExpressionM<T>::Accumulate(const CompEltM<T>& c, const T& start, const T& end, long long& termsLeft)
{
    typedef ExprTraits<T> Tr;
    // Bounds of 2.7 and 5.9 run over 2, 3, 4, 5. For complex bounds the imaginary part is ignored.
    const int s = TruncToInt(Tr::Re(start));
    const int e = TruncToInt(Tr::Re(end));
    // Every term is counted before it is taken: a range too long for what is
    // left of the evaluation's budget is refused at once.
    const long long count = (e >= s ? static_cast<long long>(e) - s : static_cast<long long>(s) - e) + 1;
    // Bounds 5 and 2 count 4 terms, as the range then runs downwards. The count is taken in long
    // long, since the distance between two int values can exceed int.
    if (count > termsLeft)
        throw ZRExprErr("too many terms in sum or product (more than %lld in one evaluation)\n", kMaxTerms);
    // termsLeft refers to the shared budget itself and is lowered before the body runs, so sums
    // inside the body see what is left. An outer sum of 1000 terms around an inner one of 1000
    // uses 1,001,000.
    termsLeft -= count;
    ZRExpressionM<T>& body = *c.body;
    // The enclosing parameters' current values, behind the loop variable.
    for (int k = 1; k <= this->size() && k + 1 <= body.size(); ++k) {
        const Array1d<T>& src = (*this)[k].values;
        // Parameter 1 of the body is the loop variable, hence k + 1. In nested sums this passes
        // values down level by level: x is parameter 1 of the formula, 2 in the outer body and 3
        // in the inner one.
        Array1d<T>& dst = body[k + 1].values;
        // With equal shape the values are copied in place, which keeps the pointers in the body's
        // compiled program valid and avoids compiling it again.
        if (src.get_dim() == dst.get_dim() && src.get_lbd() == dst.get_lbd()) {
            const T* ps = src;
            T* pd = dst;
            for (int j = src.get_lbd(); j <= src.get_ubd(); ++j) pd[j] = ps[j];
        } else {
            dst = src;
            body.Clear();  // its references pointed into the old storage
        }
    }
    T* loop = body[1].values;
    // The compiled body reads the loop variable through a pointer to this storage, so writing the
    // element is enough to move to the next term.
    loop[0] = T(s);
    // Starting from the first term needs no neutral 0 or 1, and it means a range has at least one
    // term. An error in the body passes up to the outer Evaluate, which reports it with the outer
    // formula's text.
    T r = body.EvaluateB();
    const long long step = e >= s ? 1 : -1;
    // Stepping at the head of the loop ends exactly on e; equal bounds skip the loop, and a long
    // long k can step up to the largest int.
    for (long long k = s; k != e;) {
        k += step;
        // From s = 1 the first look at the flag comes at k = 4097. Downwards the distance is
        // negative, but -4096 under the mask is 0 as well.
        if (((k - s) & (kKillCheck - 1)) == 0 && static_cast<int>(zrerr()) == ZRERR_CANCEL)
            throw ZRExprErr("evaluation cancelled\n");
        loop[0] = T(static_cast<double>(k));
        // 1 means a sum, any other value a product: for the body k over 1 to 4 that is 10 or 24.
        if (c.accumulation == 1)
            r = r + body.EvaluateB();
        else
            r = r * body.EvaluateB();
    }
    return r;
}

// The template members are defined in this source file, so other sources can link only against the
// value types instantiated here; a further type needs its own lines.
template class ZRParameterM<double>;
template class ZRParameterM<std::complex<double>>;
template class CompEltM<double>;
template class CompEltM<std::complex<double>>;
template class ZRExpressionM<double>;
template class ZRExpressionM<std::complex<double>>;
