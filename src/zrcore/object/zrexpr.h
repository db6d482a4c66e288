// Formula compiler and evaluator.
//
// A formula typed by a user is translated into a postfix program over named
// parameters, registered functions and constants, and evaluated as often as
// the caller needs.  One template over the value type gives the real build
// (ZRExpressionR, double) and the complex build (ZRExpressionC,
// std::complex<double>); the per-type differences live in the traits of the
// implementation file.
//
// Failures inside the compiler travel as ZRExprErr; Compile and Evaluate
// catch it and add its message to the caller's Error record.
#ifndef ZRCORE_OBJECT_ZREXPR_H
#define ZRCORE_OBJECT_ZREXPR_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <complex>
#include <memory>
#include <vector>

#include "zrcore/base/zrarray.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrlist.h"
#include "zrcore/base/zrstring.h"

class zrNameSpace;

// The compiler's exception; the message is formatted printf-style.
class ZRExprErr : public zrExceptionError {
public:
    explicit ZRExprErr(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The message, or "" when there is none.
    const char* Text() const { return message ? message : ""; }
};

// A named parameter of a formula: a scalar (last < first, one value at
// index first) or a vector (values first..last).
template <class T>
class ZRParameterM {
public:
    ZRString name;  // compared exactly
    ZRString text;  // description; never read by the compiler
    int first;
    int last;
    Array1d<T> values;  // bounds first .. max(first, last)

    ZRParameterM() : first(0), last(-1) {}
    ZRParameterM(const ZRString& aName, const ZRString& aText, int aFirst, int aLast);
    // Copies owned values, shares viewed ones (the Array1d copy rules).
    ZRParameterM(const ZRParameterM& other) = default;
    ZRParameterM& operator=(const ZRParameterM& other);

    bool IsScalar() const { return last < first; }
};

// The arguments handed to a registered function, in the order written.
// Points into the evaluation stack: valid only during the call.
template <class T>
class ParListM {
public:
    int count;
    const T* values;

    ParListM() : count(0), values(nullptr) {}
    ParListM(int n, const T* p) : count(n), values(p) {}
    const T& operator[](int i) const { return values[i]; }
};

template <class T>
using ZRExprFunction = T (*)(const ParListM<T>&);

// One entry of a function table; nargs -1 accepts any number of arguments.
template <class T>
class FuncDataEltM {
public:
    ZRExprFunction<T> function;
    ZRString name;
    int nargs;

    FuncDataEltM() : function(nullptr), nargs(0) {}
    FuncDataEltM(ZRExprFunction<T> f, const ZRString& n, int count) : function(f), name(n), nargs(count) {}
};

// A function table: the functions in registration order, and the constants
// (scalars whose value at index 0 is the constant, text its description).
template <class T>
class ZRFuncParserM : public List<FuncDataEltM<T>> {
public:
    List<ZRParameterM<T>> constants;

    // Registers the built-in functions and constants.
    ZRFuncParserM();

    void RegisterFunction(ZRExprFunction<T> function, const ZRString& name, int nargs);
    void RegisterConstant(const ZRString& name, const T& value, const ZRString& description);
    bool IsFunctionRegistered(const ZRString& name) const;
    bool IsConstantRegistered(const ZRString& name) const;

    // The table of every expression that has not been given another.
    static ZRFuncParserM TheFuncParser;
};

template <class T>
class ZRExpressionM;

// Element kinds of a compiled formula.
enum ZRCompEltKind {
    ZRCE_NUMBER = 1,
    ZRCE_PARAM = 2,
    ZRCE_TOKEN = 3,
    ZRCE_NSVAR = 4,
    ZRCE_FUNCTION = 5,
    ZRCE_ACCUM = 6,
    ZRCE_ADD = 7,
    ZRCE_SUB = 8,
    ZRCE_MUL = 9,
    ZRCE_DIV = 10,
    ZRCE_PLUS = 11,
    ZRCE_NEGATE = 12,
    ZRCE_INDEXED = 13,
    ZRCE_CONDITION = 14,
    ZRCE_BRANCH1 = 15,
    ZRCE_BRANCH2 = 16,
    ZRCE_EQ = 17,
    ZRCE_NE = 18,
    ZRCE_LT = 19,
    ZRCE_LE = 20,
    ZRCE_GT = 21,
    ZRCE_GE = 22
};

// One element of a compiled formula.
template <class T>
class CompEltM {
public:
    int kind;
    T value;                                 // number
    T* pvalues;                              // parameter storage, addressed by the parameter's own indices
    FuncDataEltM<T> function;                // bound function; nargs is the count written at the call
    ZRString text;                           // token, variable name, loop variable or marker text
    std::unique_ptr<ZRExpressionM<T>> body;  // accumulation body
    int accumulation;                        // 1 sum, 2 product
    int first;
    int last;
    int jump;  // markers: index of the element behind the matching marker, -1 none

    explicit CompEltM(int aKind);
    CompEltM(CompEltM&&) noexcept;
    CompEltM& operator=(CompEltM&&) noexcept;
    ~CompEltM();
};

// One instruction of the evaluation form of a compiled formula: the
// elements after constant folding, with an operand that is a number or a
// parameter merged into the operation that uses it.
template <class T>
struct ZRExprOpM {
    int code;
    int n;                       // arguments of a call; jump target
    T value;                     // number operand
    const T* pvalue;             // parameter operand
    const T* pvalue2;            // second parameter operand
    ZRExprFunction<T> function;  // bound function
    const CompEltM<T>* element;  // the element behind (names, bodies, ranges)
};

// A compiled formula; empty means not compiled.
template <class T>
class CompEltListM : public std::vector<CompEltM<T>> {
public:
    virtual ~CompEltListM() {}
};

// A formula with its declared parameters (the list, 1-based positions) and
// its sources of names.
template <class T>
class ZRExpressionM : public List<ZRParameterM<T>> {
public:
    ZRExpressionM();
    ZRExpressionM(const ZRExpressionM& other);
    ZRExpressionM& operator=(const ZRExpressionM& other);
    ~ZRExpressionM();

    void setExpression(const ZRString& text);
    const ZRString& getExpression() const { return expression; }

    void DeclareParam(const ZRString& name, const ZRString& text, int first, int last);

    // Binds a caller-owned parameter list; positions first..last (1-based) are
    // searched, last <= 0 meaning the list's count now.
    void setNameSpace(const List<ZRParameterM<T>>& list, int first, int last);
    const List<ZRParameterM<T>>& getNameSpace() const { return *external; }
    void setNameSpace(zrNameSpace* space);
    zrNameSpace* getVariableNameSpace() const { return nameSpace; }

    void setFuncParser(const ZRFuncParserM<T>& table);
    void EnableBoundsCheck(bool on) { boundsCheck = on; }
    void Reset();

    // Compiles now; a failure is added to err and leaves the formula uncompiled.
    void Compile(Error& err);
    // Evaluates, compiling first when needed; a failure is added to err and
    // gives 0.
    T Evaluate(Error& err);
    bool IsOk() const { return ok; }
    bool IsCompiled() const { return !compiled->empty(); }

private:
    void CompileB();
    T EvaluateB();
    T Accumulate(const CompEltM<T>& c, const T& start, const T& end, long long& termsLeft);
    void Clear()
    {
        compiled->clear();
        program_.clear();
    }

    bool boundsCheck;
    ZRString expression;
    bool ok;
    const List<ZRParameterM<T>>* external;
    int firstPos;
    int lastPos;
    zrNameSpace* nameSpace;
    std::unique_ptr<CompEltListM<T>> compiled;
    const ZRFuncParserM<T>* funcParser;
    std::vector<T> stack_;               // evaluation stack, sized when compiled
    std::vector<ZRExprOpM<T>> program_;  // what Evaluate runs, built when compiled

    template <class U>
    friend class ZRCompilerM;
};

typedef ZRParameterM<double> ZRParameterR;
typedef ZRParameterM<std::complex<double>> ZRParameterC;
typedef ParListM<double> ParListR;
typedef ParListM<std::complex<double>> ParListC;
typedef FuncDataEltM<double> FuncDataEltR;
typedef FuncDataEltM<std::complex<double>> FuncDataEltC;
typedef ZRFuncParserM<double> ZRFuncParserR;
typedef ZRFuncParserM<std::complex<double>> ZRFuncParserC;
typedef CompEltM<double> CompEltR;
typedef CompEltM<std::complex<double>> CompEltC;
typedef CompEltListM<double> CompEltListR;
typedef CompEltListM<std::complex<double>> CompEltListC;
typedef ZRExpressionM<double> ZRExpressionR;
typedef ZRExpressionM<std::complex<double>> ZRExpressionC;

// Declared before the instantiations below, which must not define them.
template <>
ZRFuncParserM<double> ZRFuncParserM<double>::TheFuncParser;
template <>
ZRFuncParserM<std::complex<double>> ZRFuncParserM<std::complex<double>>::TheFuncParser;

extern template class ZRParameterM<double>;
extern template class ZRParameterM<std::complex<double>>;
extern template class ZRFuncParserM<double>;
extern template class ZRFuncParserM<std::complex<double>>;
extern template class CompEltM<double>;
extern template class CompEltM<std::complex<double>>;
extern template class ZRExpressionM<double>;
extern template class ZRExpressionM<std::complex<double>>;

ZRCORE_API_END
#endif
