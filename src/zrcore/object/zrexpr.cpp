// Formula compiler and evaluator, written once over the value type.
#include "zrcore/object/zrexpr.h"

#include <climits>
#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string>
#include <type_traits>

#include "zrcore/numerics/zrspline.h"
#include "zrcore/object/zrnamedvar.h"

namespace {

typedef std::complex<double> Cx;

// More non-call elements than this make a formula too complicated; the
// evaluation stack never needs more.
constexpr int kMaxElements = 5000;
// The translation recurses once per split and per bracket pair.  No formula
// within the element limit needs more than this; deeper nesting is refused
// before it can exhaust a worker's stack.
constexpr int kMaxDepth = 5000;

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

// The terms that the sums and products of one evaluation may take in all,
// nested ones included; the kill flag is looked at every kKillCheck terms.
constexpr long long kMaxTerms = 10000000LL;
constexpr long long kKillCheck = 4096;

struct TermBudget {
  long long left = kMaxTerms;
};
thread_local TermBudget* tTermBudget = nullptr;

// Installs a term budget for the outermost accumulation of an evaluation;
// nested ones (and formulas evaluated from inside them) share it.
class TermBudgetScope {
 public:
  TermBudgetScope() = default;
  ~TermBudgetScope() {
    if (owner_) tTermBudget = nullptr;
  }
  TermBudgetScope(const TermBudgetScope&) = delete;
  TermBudgetScope& operator=(const TermBudgetScope&) = delete;
  TermBudget& Enter() {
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

class DepthGuard {
 public:
  DepthGuard() {
    if (++tTranslateDepth > kMaxDepth) {
      --tTranslateDepth;
      throw ZRExprErr("expression too complicated\n");
    }
  }
  ~DepthGuard() { --tTranslateDepth; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;
};

// Numbers in formulas are read in the C locale, whatever the program set.
locale_t CLocale() {
  static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return loc;
}

// Decimal numbers only: hexadecimal, infinity and NaN spellings are names.
bool ParseReal(const char* s, size_t n, double& v) {
  if (n == 0) return false;
  if (!((s[0] >= '0' && s[0] <= '9') || s[0] == '.')) return false;
  for (size_t i = 0; i < n; ++i) {
    const char c = s[i];
    if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-')) return false;
  }
  std::string t(s, n);
  char* end = nullptr;
  const double d = strtod_l(t.c_str(), &end, CLocale());
  if (end != t.c_str() + n) return false;
  v = d;
  return true;
}

// Truncation toward zero into an int; values outside the int range and NaN
// give the nearest end (INT_MIN for NaN), which no index range contains.
int TruncToInt(double d) {
  if (!(d > static_cast<double>(INT_MIN) - 1.0)) return INT_MIN;
  if (!(d < static_cast<double>(INT_MAX) + 1.0)) return INT_MAX;
  return static_cast<int>(d);
}

// Instructions of the evaluation form.  "_NUM" and "_PAR" forms take their
// right operand from the instruction (a number, a parameter); NUM_SUB and
// NUM_DIV have a number as their left operand.
enum OpCode {
  OP_NUM,
  OP_PARAM,
  OP_PARAM_SQ,  // a parameter squared (real build)
  OP_NSVAR,
  OP_ADD,
  OP_SUB,
  OP_MUL,
  OP_DIV,
  OP_ADD_NUM,
  OP_SUB_NUM,
  OP_MUL_NUM,
  OP_DIV_NUM,
  OP_ADD_PAR,
  OP_SUB_PAR,
  OP_MUL_PAR,
  OP_DIV_PAR,
  OP_NUM_SUB,
  OP_NUM_DIV,
  OP_NEG,
  OP_SQUARE,
  OP_CALL1,
  OP_CALL2,
  OP_CALLN,
  OP_INDEXED,
  OP_COND,
  OP_BRANCH1,
  OP_EQ,
  OP_NE,
  OP_LT,
  OP_LE,
  OP_GT,
  OP_GE,
  OP_ACCUM
};

template <class T>
bool IsPureBuiltin(ZRExprFunction<T> f);
template <class T>
bool IsBuiltinPower(ZRExprFunction<T> f);
template <>
bool IsPureBuiltin<double>(ZRExprFunction<double> f);
template <>
bool IsPureBuiltin<std::complex<double>>(ZRExprFunction<std::complex<double>> f);
template <>
bool IsBuiltinPower<double>(ZRExprFunction<double> f);
template <>
bool IsBuiltinPower<std::complex<double>>(ZRExprFunction<std::complex<double>> f);

template <class T>
struct ExprTraits;

template <>
struct ExprTraits<double> {
  static double Re(double v) { return v; }
  static bool IsZero(double v) { return v == 0.0; }
  static double Negate(double v) { return -0.0 - v; }
  static bool Eq(double a, double b) { return a == b; }
  static bool Lt(double a, double b) { return a < b; }
  static bool Le(double a, double b) { return a <= b; }
  static double FromVariable(const Cx& z) { return z.real(); }
  static bool ParseNumber(const std::string& tok, double& v) { return ParseReal(tok.data(), tok.size(), v); }
};

template <>
struct ExprTraits<Cx> {
  static double Re(const Cx& v) { return v.real(); }
  static bool IsZero(const Cx& v) { return v.real() == 0.0 && v.imag() == 0.0; }
  static Cx Negate(const Cx& v) { return -v; }
  static bool Eq(const Cx& a, const Cx& b) { return a.real() == b.real() && a.imag() == b.imag(); }
  static bool Lt(const Cx& a, const Cx& b) { return a.real() < b.real(); }
  static bool Le(const Cx& a, const Cx& b) { return a.real() <= b.real(); }
  static Cx FromVariable(const Cx& z) { return z; }
  // "2j", "1.5e-3j": an imaginary number; "j" alone and "...J" are names.
  static bool ParseNumber(const std::string& tok, Cx& v) {
    double d;
    if (ParseReal(tok.data(), tok.size(), d)) {
      v = Cx(d, 0.0);
      return true;
    }
    if (tok.size() >= 2 && tok.back() == 'j' && ParseReal(tok.data(), tok.size() - 1, d)) {
      v = Cx(0.0, d);
      return true;
    }
    return false;
  }
};

}  // namespace

// ---------------------------------------------------------------- ZRExprErr

ZRExprErr::ZRExprErr(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  vformat(format, ap);
  va_end(ap);
}

// ------------------------------------------------------------- ZRParameterM

template <class T>
ZRParameterM<T>::ZRParameterM(const ZRString& aName, const ZRString& aText, int aFirst, int aLast)
    : name(aName), text(aText), first(aFirst), last(aLast) {
  const int ub = aLast > aFirst ? aLast : aFirst;
  values.alloc(aFirst, ub);
  T* p = values;
  for (int i = aFirst; i <= ub; ++i) p[i] = T();
}

template <class T>
ZRParameterM<T>& ZRParameterM<T>::operator=(const ZRParameterM& other) {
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
CompEltM<T>::CompEltM(int aKind)
    : kind(aKind), value(), pvalues(nullptr), accumulation(0), first(0), last(-1), jump(-1) {}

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
      jump(o.jump) {}

template <class T>
CompEltM<T>& CompEltM<T>::operator=(CompEltM&& o) noexcept {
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
  [[noreturn]] static void BracketError(int round) {
    if (round != 0) throw ZRExprErr("missing bracket\n");
    throw ZRExprErr("missing square bracket\n");
  }
  static void Count(char c, int& round, int& square) {
    switch (c) {
      case '(': ++round; break;
      case ')': --round; break;
      case '[': ++square; break;
      case ']': --square; break;
      default: break;
    }
  }
  // Net bracket counts of [b, e) and the number of characters of a class.
  int NetRound(int b, int e) const { return round_[e] - round_[b]; }
  int NetSquare(int b, int e) const { return square_[e] - square_[b]; }
  void CheckBalance(int b, int e) const {
    const int r = NetRound(b, e), q = NetSquare(b, e);
    if (r != 0 || q != 0) BracketError(r);
  }
  void Charge(long n) {
    long& work = tCompileBudget->work;
    work += n;
    if (work > kWorkBudget) throw ZRExprErr("expression too complicated\n");
  }
  static void ChargeCopy(long n) {
    CompileBudget& b = *tCompileBudget;
    b.copied += n;
    if (b.copied > b.copyLimit) throw ZRExprErr("expression too complicated\n");
  }
  // A bracket group starting or ending at p that lies inside [b, e) and
  // leaves the other bracket kind balanced: its far end, else -1.  Skipping
  // it changes neither count, and nothing inside it is outside brackets.
  int GroupEnd(int p, int b, int e) const {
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
  int ScanRightToLeft(int b, int e, int& round, int& square, F visit) {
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
  int ScanLeftToRight(int b, int e, int& round, int& square, F visit) {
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
  CompEltM<T>& Append(int kind) {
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

  ZRExpressionM<T>& ex_;
  CompEltListM<T>& out_;
  const std::string& s_;
  std::vector<int> round_, square_, compare_, sign_;  // prefix counts
  std::vector<int> match_;  // the matching bracket of each bracket, -1 none
};

template <class T>
ZRCompilerM<T>::ZRCompilerM(ZRExpressionM<T>& expr, const std::string& text)
    : ex_(expr), out_(*expr.compiled), s_(text) {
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
bool ZRCompilerM<T>::IsExponentSign(int b, int p) const {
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
void ZRCompilerM<T>::Translate(int b, int e) {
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
void ZRCompilerM<T>::Call(int nameEnd, int b, int a0, int a1) {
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
void ZRCompilerM<T>::Conditional(int a0, int a1) {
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
void ZRCompilerM<T>::Accumulation(int a0, int a1, int which) {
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
const ZRParameterM<T>* ZRCompilerM<T>::FindParam(const ZRString& name) const {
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
void ZRCompilerM<T>::ResolveToken(CompEltM<T>& el, const ZRFuncParserM<T>& table) {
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
      throw ZRExprErr("index %d out of range (%d %d) in variable \"%s\"\n", 0, p->first, p->last, el.text.Chars());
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
void ZRCompilerM<T>::Resolve() {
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
void ZRCompilerM<T>::Finish() {
  int calls = 0, pushes = 0;
  for (const CompEltM<T>& el : out_) {
    if (el.kind == ZRCE_FUNCTION) ++calls;
    if (el.kind == ZRCE_NUMBER || el.kind == ZRCE_PARAM || el.kind == ZRCE_NSVAR) ++pushes;
  }
  if (static_cast<int>(out_.size()) - calls > kMaxElements) throw ZRExprErr("expression too complicated\n");

  // Where each marker continues when its branch is skipped.
  const int n = static_cast<int>(out_.size());
  for (int i = 0; i < n; ++i) {
    const int kind = out_[i].kind;
    if (kind != ZRCE_CONDITION && kind != ZRCE_BRANCH1) continue;
    const int closer = kind == ZRCE_CONDITION ? ZRCE_BRANCH1 : ZRCE_BRANCH2;
    int count = 1;
    for (int j = i + 1; j < n; ++j) {
      if (out_[j].kind == ZRCE_CONDITION) ++count;
      else if (out_[j].kind == closer && --count == 0) {
        out_[i].jump = j + 1;
        break;
      }
    }
  }
  // Every value on the stack was pushed by a number or a reference.
  ex_.stack_.assign(static_cast<size_t>(pushes > 0 ? pushes : 1), T());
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
void ZRCompilerM<T>::Program() {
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
    return op && (op->code == OP_NUM || op->code == OP_PARAM || op->code == OP_PARAM_SQ);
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
          *r = make(OP_ADD_NUM + k, &el);
          r->value = b;
        } else if (r && r->code == OP_PARAM) {
          const T* p = r->pvalue;
          *r = make(OP_ADD_PAR + k, &el);
          r->pvalue = p;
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
      funcParser(nullptr) {}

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
      funcParser(other.funcParser) {}

template <class T>
ZRExpressionM<T>& ZRExpressionM<T>::operator=(const ZRExpressionM& other) {
  if (this == &other) return *this;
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

template <class T>
void ZRExpressionM<T>::setExpression(const ZRString& text) {
  expression = text;
  Clear();
}

template <class T>
void ZRExpressionM<T>::DeclareParam(const ZRString& name, const ZRString& text, int first, int last) {
  this->append(ZRParameterM<T>(name, text, first, last));
}

template <class T>
void ZRExpressionM<T>::setNameSpace(const List<ZRParameterM<T>>& list, int first, int last) {
  external = &list;
  firstPos = first;
  lastPos = last <= 0 ? list.size() : last;
  Clear();
}

template <class T>
void ZRExpressionM<T>::setNameSpace(zrNameSpace* space) {
  nameSpace = space;
  Clear();
}

template <class T>
void ZRExpressionM<T>::setFuncParser(const ZRFuncParserM<T>& table) {
  funcParser = &table;
  Clear();
}

template <class T>
void ZRExpressionM<T>::Reset() {
  Clear();
}

template <class T>
void ZRExpressionM<T>::CompileB() {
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
    ~Release() {
      if (active) tCompileBudget = nullptr;
    }
  } release{outermost};
  ZRCompilerM<T> compiler(*this, text);
  compiler.Translate(0, static_cast<int>(text.size()));
  compiler.Resolve();
  compiler.Finish();
}

template <class T>
void ZRExpressionM<T>::Compile(Error& err) {
  try {
    CompileB();
  } catch (const ZRExprErr& x) {
    Clear();
    err.set("%s", x.Text());
  }
}

template <class T>
T ZRExpressionM<T>::Evaluate(Error& err) {
  try {
    return EvaluateB();
  } catch (const ZRExprErr& x) {
    Clear();
    ok = false;
    err.set("%s", x.Text());
    return T();
  }
}

template <class T>
T ZRExpressionM<T>::EvaluateB() {
  typedef ExprTraits<T> Tr;
  ok = false;
  if (compiled->empty()) CompileB();
  TermBudgetScope termScope;
  T* const base = stack_.data();
  T* sp = base;  // the next free place; the top value is sp[-1]
  const ZRExprOpM<T>* const prog = program_.data();
  const int n = static_cast<int>(program_.size());
  for (int i = 0; i < n; ++i) {
    const ZRExprOpM<T>& o = prog[i];
    switch (o.code) {
      case OP_NUM:
        *sp++ = o.value;
        break;
      case OP_PARAM:
        *sp++ = *o.pvalue;
        break;
      case OP_PARAM_SQ: {
        const T v = *o.pvalue;
        *sp++ = v * v;
        break;
      }
      case OP_NSVAR: {
        const CompEltM<T>& c = *o.element;
        const int idx = nameSpace ? nameSpace->FindVariable(c.text, true) : -1;
        zrNamedVariable* v = idx < 0 ? nullptr : nameSpace->GetVariable(idx);
        if (!v) throw ZRExprErr("undefined variable \"%s\"\n", c.text.Chars());
        *sp++ = Tr::FromVariable(v->GetValue());
        break;
      }
      case OP_ADD:
        --sp;
        sp[-1] = sp[-1] + sp[0];
        break;
      case OP_SUB:
        --sp;
        sp[-1] = sp[-1] - sp[0];
        break;
      case OP_MUL:
        --sp;
        sp[-1] = sp[-1] * sp[0];
        break;
      case OP_DIV:
        --sp;
        if (Tr::IsZero(sp[0])) throw ZRExprErr("division by zero");
        sp[-1] = sp[-1] / sp[0];
        break;
      case OP_ADD_NUM:
        sp[-1] = sp[-1] + o.value;
        break;
      case OP_SUB_NUM:
        sp[-1] = sp[-1] - o.value;
        break;
      case OP_MUL_NUM:
        sp[-1] = sp[-1] * o.value;
        break;
      case OP_DIV_NUM:  // never zero: a zero divisor is not merged
        sp[-1] = sp[-1] / o.value;
        break;
      case OP_ADD_PAR:
        sp[-1] = sp[-1] + *o.pvalue;
        break;
      case OP_SUB_PAR:
        sp[-1] = sp[-1] - *o.pvalue;
        break;
      case OP_MUL_PAR:
        sp[-1] = sp[-1] * *o.pvalue;
        break;
      case OP_DIV_PAR:
        if (Tr::IsZero(*o.pvalue)) throw ZRExprErr("division by zero");
        sp[-1] = sp[-1] / *o.pvalue;
        break;
      case OP_NUM_SUB:
        sp[-1] = o.value - sp[-1];
        break;
      case OP_NUM_DIV:
        if (Tr::IsZero(sp[-1])) throw ZRExprErr("division by zero");
        sp[-1] = o.value / sp[-1];
        break;
      case OP_NEG:
        sp[-1] = Tr::Negate(sp[-1]);
        break;
      case OP_SQUARE:
        sp[-1] = sp[-1] * sp[-1];
        break;
      case OP_CALL1:
        if (sp - base < 1) {
          CodeError("ZRExpressionM::Evaluate", "gen/zrutils/common/zrfnparserComm", __LINE__);
          return T();
        }
        sp[-1] = o.function(ParListM<T>(1, sp - 1));
        break;
      case OP_CALL2:
        if (sp - base < 2) {
          CodeError("ZRExpressionM::Evaluate", "gen/zrutils/common/zrfnparserComm", __LINE__);
          return T();
        }
        sp[-2] = o.function(ParListM<T>(2, sp - 2));
        --sp;
        break;
      case OP_CALLN: {
        const int na = o.n;
        if (sp - base < na) {
          CodeError("ZRExpressionM::Evaluate", "gen/zrutils/common/zrfnparserComm", __LINE__);
          return T();
        }
        const T r = o.function(ParListM<T>(na, sp - na));
        sp -= na;
        *sp++ = r;
        break;
      }
      case OP_INDEXED: {
        const CompEltM<T>& c = *o.element;
        const int k = TruncToInt(Tr::Re(sp[-1]));
        if (c.first <= k && k <= c.last) {
          sp[-1] = c.pvalues[k];
        } else if (boundsCheck) {
          throw ZRExprErr("index %d out of range (%d %d) in variable \"%s\"\n", k, c.first, c.last, c.text.Chars());
        } else {
          sp[-1] = T();
        }
        break;
      }
      case OP_COND:
        --sp;
        if (Tr::IsZero(*sp)) {
          if (o.n < 0) throw ZRExprErr("conditional operator evaluation error\n");
          i = o.n - 1;
        }
        break;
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
        --sp;
        const T& l = sp[-1];
        const T& r = sp[0];
        bool holds = false;
        switch (o.code) {
          case OP_EQ: holds = Tr::Eq(l, r); break;
          case OP_NE: holds = !Tr::Eq(l, r); break;
          case OP_LT: holds = Tr::Lt(l, r); break;
          case OP_LE: holds = Tr::Le(l, r); break;
          case OP_GT: holds = Tr::Lt(r, l); break;
          default: holds = Tr::Le(r, l); break;
        }
        sp[-1] = holds ? T(1) : T(0);
        break;
      }
      case OP_ACCUM:
        sp -= 2;
        *sp = Accumulate(*o.element, sp[0], sp[1], termScope.Enter().left);
        ++sp;
        break;
      default:
        throw ZRExprErr("parse error\n");
    }
  }
  if (sp - base != 1) throw ZRExprErr("parse error\n");
  ok = true;
  return base[0];
}

// One sum or product from start to end (truncated toward zero), the
// enclosing parameters' current values copied into the body's.
template <class T>
T ZRExpressionM<T>::Accumulate(const CompEltM<T>& c, const T& start, const T& end, long long& termsLeft) {
  typedef ExprTraits<T> Tr;
  const int s = TruncToInt(Tr::Re(start));
  const int e = TruncToInt(Tr::Re(end));
  // Every term is counted before it is taken: a range too long for what is
  // left of the evaluation's budget is refused at once.
  const long long count = (e >= s ? static_cast<long long>(e) - s : static_cast<long long>(s) - e) + 1;
  if (count > termsLeft)
    throw ZRExprErr("too many terms in sum or product (more than %lld in one evaluation)\n", kMaxTerms);
  termsLeft -= count;
  ZRExpressionM<T>& body = *c.body;
  // The enclosing parameters' current values, behind the loop variable.
  for (int k = 1; k <= this->size() && k + 1 <= body.size(); ++k) {
    const Array1d<T>& src = (*this)[k].values;
    Array1d<T>& dst = body[k + 1].values;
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
  loop[0] = T(s);
  T r = body.EvaluateB();
  const long long step = e >= s ? 1 : -1;
  for (long long k = s; k != e;) {
    k += step;
    if (((k - s) & (kKillCheck - 1)) == 0 && static_cast<int>(zrerr()) == ZRERR_CANCEL)
      throw ZRExprErr("evaluation cancelled\n");
    loop[0] = T(static_cast<double>(k));
    if (c.accumulation == 1)
      r = r + body.EvaluateB();
    else
      r = r * body.EvaluateB();
  }
  return r;
}

// ---------------------------------------------------------- function tables

template <class T>
void ZRFuncParserM<T>::RegisterFunction(ZRExprFunction<T> function, const ZRString& name, int nargs) {
  this->append(FuncDataEltM<T>(function, name, nargs));
}

template <class T>
void ZRFuncParserM<T>::RegisterConstant(const ZRString& name, const T& value, const ZRString& description) {
  ZRParameterM<T> c(name, description, 0, -1);
  static_cast<T*>(c.values)[0] = value;
  constants.append(c);
}

template <class T>
bool ZRFuncParserM<T>::IsFunctionRegistered(const ZRString& name) const {
  for (int i = 1; i <= this->size(); ++i)
    if ((*this)[i].name == name) return true;
  return false;
}

template <class T>
bool ZRFuncParserM<T>::IsConstantRegistered(const ZRString& name) const {
  for (int i = 1; i <= constants.size(); ++i)
    if (constants[i].name == name) return true;
  return false;
}

// ------------------------------------------------------- built-in functions

namespace {

constexpr double kPi = 3.141592653589793;

[[noreturn]] void TooFew(const char* fn) { throw ZRExprErr("too few arguments in function \"%s\"\n", fn); }

// x followed by n points (x[k], y[k]); the count rules of the
// interpolating functions.
int PointCount(const char* fn, int count) {
  if (count < 5) TooFew(fn);
  if (count % 2 == 0) throw ZRExprErr("wrong number of arguments in function \"%s\"\n", fn);
  return (count - 1) / 2;
}

double LinInterp(double x, const double* xs, const double* ys, int n) {
  for (int k = 1; k < n; ++k)
    if (!(xs[k - 1] < xs[k])) throw ZRExprErr("the x-arguments must be monotonically increasing");
  int e = n;  // 0-based index of the right point of the line used
  for (int k = 1; k < n; ++k)
    if (x <= xs[k]) {
      e = k;
      break;
    }
  if (e == n) e = n - 1;
  return (x - xs[e - 1]) * (ys[e] - ys[e - 1]) / (xs[e] - xs[e - 1]) + ys[e - 1];
}

// Natural cubic spline through the points; two value columns in the
// complex build.
void SplineAt(double x, const std::vector<CSplineData>& pts, bool two, double& v1, double& v2) {
  for (size_t k = 1; k < pts.size(); ++k)
    if (!(pts[k - 1].x < pts[k].x)) throw ZRExprErr("spline: the x-arguments must be monotonically increasing");
  if (std::isnan(x)) {  // no interval holds it
    v1 = v2 = x;
    return;
  }
  CSpline sp;
  sp.Load(pts.data(), static_cast<int>(pts.size()), "spline", two);
  v1 = sp.CalcY1(x);
  v2 = two ? sp.CalcY2(x) : 0.0;
}

// ---- real build

double rSqrt(const ParListR& p) {
  if (p[0] < 0) throw ZRExprErr("negative argument in sqrt\n");
  return std::sqrt(p[0]);
}

double rSign(const ParListR& p) {
  if (p[0] == 0) return 0;
  return p[0] < 0 ? -1 : 1;
}

double RealPow(double x, double y) {
  if (y - std::floor(y) != 0) {  // not an integer (NaN included)
    if (x < 0) throw ZRExprErr("negative argument in non-integer power\n");
    return std::pow(x, y);
  }
  if (x < 0) {
    const double r = std::pow(-x, y);
    const double half = y / 2;
    return half - std::floor(half) != 0 ? -r : r;
  }
  return std::pow(x, y);
}

double rPow(const ParListR& p) { return RealPow(p[0], p[1]); }
double rAbs(const ParListR& p) { return std::fabs(p[0]); }

double rMax(const ParListR& p) {
  if (p.count < 2) TooFew("max");
  double r = p[0];
  for (int i = 1; i < p.count; ++i)
    if (p[i] > r) r = p[i];
  return r;
}

double rMin(const ParListR& p) {
  if (p.count < 2) TooFew("min");
  double r = p[0];
  for (int i = 1; i < p.count; ++i)
    if (p[i] < r) r = p[i];
  return r;
}

double rLinInterp(const ParListR& p) {
  const int n = PointCount("lininterp", p.count);
  std::vector<double> xs(n), ys(n);
  for (int k = 0; k < n; ++k) {
    xs[k] = p[1 + 2 * k];
    ys[k] = p[2 + 2 * k];
  }
  return LinInterp(p[0], xs.data(), ys.data(), n);
}

double rSpline(const ParListR& p) {
  const int n = PointCount("spline", p.count);
  std::vector<CSplineData> pts(n);
  for (int k = 0; k < n; ++k) pts[k] = CSplineData{p[1 + 2 * k], p[2 + 2 * k], 0.0};
  double v1, v2;
  SplineAt(p[0], pts, false, v1, v2);
  return v1;
}

double rExp(const ParListR& p) { return p[0] < -100 ? 0.0 : std::exp(p[0]); }
double rSin(const ParListR& p) { return std::sin(p[0]); }
double rCos(const ParListR& p) { return std::cos(p[0]); }
double rTan(const ParListR& p) { return std::tan(p[0]); }
double rSinh(const ParListR& p) { return std::sinh(p[0]); }
double rCosh(const ParListR& p) { return std::cosh(p[0]); }
double rTanh(const ParListR& p) { return std::tanh(p[0]); }

double rLn(const ParListR& p) {
  if (p[0] <= 0) throw ZRExprErr("DOMAIN error in function \"ln\"\n");
  return std::log(p[0]);
}

double rLog10(const ParListR& p) {
  if (p[0] <= 0) throw ZRExprErr("DOMAIN error in function \"log10\"\n");
  return std::log10(p[0]);
}

double rAsin(const ParListR& p) {
  if (p[0] < -1 || p[0] > 1) throw ZRExprErr("DOMAIN error in function \"asin\"\n");
  return std::asin(p[0]);
}

double rAcos(const ParListR& p) {
  if (p[0] < -1 || p[0] > 1) throw ZRExprErr("DOMAIN error in function \"acos\"\n");
  return std::acos(p[0]);
}

double rAtan(const ParListR& p) { return std::atan(p[0]); }
// Present so that the name is known; "if" is compiled into markers.
double rIf(const ParListR&) { return 0.0; }

// ---- complex build

const Cx kI(0.0, 1.0);

// Principal values lie on the upper side of a branch cut whatever the sign
// of a zero imaginary part (negation leaves -0 there): sqrt(-4) is 2i and
// ln(-1) is i*pi.
Cx Principal(const Cx& z) { return Cx(z.real(), z.imag() + 0.0); }
Cx PSqrt(const Cx& z) { return std::sqrt(Principal(z)); }
Cx PLog(const Cx& z) { return std::log(Principal(z)); }

[[noreturn]] void NoComplex(const char* fn) { throw ZRExprErr("cannot pass complex number to function \"%s\"\n", fn); }

Cx cSqrt(const ParListC& p) { return PSqrt(p[0]); }

Cx cSign(const ParListC& p) {
  if (p[0].imag() != 0) NoComplex("sign");
  const double x = p[0].real();
  return Cx(x == 0 ? 0.0 : (x < 0 ? -1.0 : 1.0), 0.0);
}

// Principal value of x^y.  Real bases with real exponents are computed in
// real arithmetic wherever that value is the principal one, so that
// 2**3 is exactly 8 as in the real build.
Cx cPow(const ParListC& p) {
  const Cx x = p[0], y = p[1];
  if (x.imag() == 0 && y.imag() == 0) {
    const double xr = x.real(), yr = y.real();
    if (yr - std::floor(yr) == 0) {
      if (xr < 0) {
        const double r = std::pow(-xr, yr);
        const double half = yr / 2;
        return Cx(half - std::floor(half) != 0 ? -r : r, 0.0);
      }
      return Cx(std::pow(xr, yr), 0.0);
    }
    if (xr >= 0) return Cx(std::pow(xr, yr), 0.0);
  }
  if (x.real() == 0 && x.imag() == 0) {
    if (y.real() == 0 && y.imag() == 0) return Cx(1.0, 0.0);
    if (y.real() > 0) return Cx(0.0, 0.0);
  }
  return std::exp(y * PLog(x));
}

Cx cAbs(const ParListC& p) { return Cx(std::abs(p[0]), 0.0); }
Cx cReal(const ParListC& p) { return Cx(p[0].real(), 0.0); }
Cx cImag(const ParListC& p) { return Cx(p[0].imag(), 0.0); }
// The principal argument lies in (-pi, pi]: a negative real number written
// as a negation carries -0 as its imaginary part, which must not give -pi.
Cx cArg(const ParListC& p) { return Cx(std::atan2(Principal(p[0]).imag(), p[0].real()), 0.0); }

Cx cMax(const ParListC& p) {
  if (p.count < 2) TooFew("max");
  for (int i = 0; i < p.count; ++i)
    if (p[i].imag() != 0) NoComplex("max");
  double r = p[0].real();
  for (int i = 1; i < p.count; ++i)
    if (p[i].real() > r) r = p[i].real();
  return Cx(r, 0.0);
}

Cx cMin(const ParListC& p) {
  if (p.count < 2) TooFew("min");
  for (int i = 0; i < p.count; ++i)
    if (p[i].imag() != 0) NoComplex("min");
  double r = p[0].real();
  for (int i = 1; i < p.count; ++i)
    if (p[i].real() < r) r = p[i].real();
  return Cx(r, 0.0);
}

Cx cLinInterp(const ParListC& p) {
  const int n = PointCount("lininterp", p.count);
  for (int k = 0; k <= n; ++k) {
    const Cx& xk = p[k == 0 ? 0 : 2 * k - 1];
    if (xk.imag() != 0)
      throw ZRExprErr("cannot pass complex number in this position to function \"lininterp\"\n");
  }
  std::vector<double> xs(n), yr(n), yi(n);
  for (int k = 0; k < n; ++k) {
    xs[k] = p[1 + 2 * k].real();
    yr[k] = p[2 + 2 * k].real();
    yi[k] = p[2 + 2 * k].imag();
  }
  const double x = p[0].real();
  const double re = LinInterp(x, xs.data(), yr.data(), n);
  const double im = LinInterp(x, xs.data(), yi.data(), n);
  return Cx(re, im);
}

Cx cSpline(const ParListC& p) {
  const int n = PointCount("spline", p.count);
  std::vector<CSplineData> pts(n);
  for (int k = 0; k < n; ++k) {
    const Cx& y = p[2 + 2 * k];
    pts[k] = CSplineData{p[1 + 2 * k].real(), y.real(), y.imag()};
  }
  double v1, v2;
  SplineAt(p[0].real(), pts, true, v1, v2);
  return Cx(v1, v2);
}

Cx cExp(const ParListC& p) { return p[0].real() < -100 ? Cx(0.0, 0.0) : std::exp(p[0]); }
Cx cSin(const ParListC& p) { return std::sin(p[0]); }
Cx cCos(const ParListC& p) { return std::cos(p[0]); }
Cx cTan(const ParListC& p) { return std::tan(p[0]); }
Cx cSinh(const ParListC& p) { return std::sinh(p[0]); }
Cx cCosh(const ParListC& p) { return std::cosh(p[0]); }
Cx cTanh(const ParListC& p) { return std::tanh(p[0]); }
Cx cLn(const ParListC& p) { return PLog(p[0]); }
Cx cLog10(const ParListC& p) { return PLog(p[0]) / std::log(10.0); }

Cx cAsin(const ParListC& p) {
  const Cx x = p[0];
  return -kI * PLog(kI * x + PSqrt(1.0 - x * x));
}

Cx cAcos(const ParListC& p) {
  const Cx x = p[0];
  return -kI * PLog(x + kI * PSqrt(1.0 - x * x));
}

Cx cAtan(const ParListC& p) {
  const Cx x = p[0];
  return (kI / 2.0) * PLog((kI + x) / (kI - x));
}

Cx cIf(const ParListC&) { return Cx(0.0, 0.0); }

void RegisterBuiltins(ZRFuncParserR& t) {
  t.RegisterFunction(rSqrt, "sqrt", 1);
  t.RegisterFunction(rSign, "sign", 1);
  t.RegisterFunction(rPow, "pow", 2);
  t.RegisterFunction(rPow, "**", 2);
  t.RegisterFunction(rAbs, "abs", 1);
  t.RegisterFunction(rSpline, "spline", -1);
  t.RegisterFunction(rMax, "max", -1);
  t.RegisterFunction(rMin, "min", -1);
  t.RegisterFunction(rLinInterp, "lininterp", -1);
  t.RegisterFunction(rExp, "exp", 1);
  t.RegisterFunction(rSin, "sin", 1);
  t.RegisterFunction(rCos, "cos", 1);
  t.RegisterFunction(rTan, "tan", 1);
  t.RegisterFunction(rSinh, "sinh", 1);
  t.RegisterFunction(rCosh, "cosh", 1);
  t.RegisterFunction(rTanh, "tanh", 1);
  t.RegisterFunction(rLn, "ln", 1);
  t.RegisterFunction(rLog10, "log10", 1);
  t.RegisterFunction(rAsin, "asin", 1);
  t.RegisterFunction(rAcos, "acos", 1);
  t.RegisterFunction(rAtan, "atan", 1);
  t.RegisterConstant("_PI", kPi, "");
  t.RegisterFunction(rIf, "if", 3);
}

void RegisterBuiltins(ZRFuncParserC& t) {
  t.RegisterFunction(cSqrt, "sqrt", 1);
  t.RegisterFunction(cSign, "sign", 1);
  t.RegisterFunction(cPow, "pow", 2);
  t.RegisterFunction(cPow, "**", 2);
  t.RegisterFunction(cAbs, "abs", 1);
  t.RegisterFunction(cSpline, "spline", -1);
  t.RegisterFunction(cReal, "real", 1);
  t.RegisterFunction(cImag, "imag", 1);
  t.RegisterFunction(cArg, "arg", 1);
  t.RegisterFunction(cMax, "max", -1);
  t.RegisterFunction(cMin, "min", -1);
  t.RegisterFunction(cLinInterp, "lininterp", -1);
  t.RegisterFunction(cExp, "exp", 1);
  t.RegisterFunction(cSin, "sin", 1);
  t.RegisterFunction(cCos, "cos", 1);
  t.RegisterFunction(cTan, "tan", 1);
  t.RegisterFunction(cSinh, "sinh", 1);
  t.RegisterFunction(cCosh, "cosh", 1);
  t.RegisterFunction(cTanh, "tanh", 1);
  t.RegisterFunction(cLn, "ln", 1);
  t.RegisterFunction(cLog10, "log10", 1);
  t.RegisterFunction(cAsin, "asin", 1);
  t.RegisterFunction(cAcos, "acos", 1);
  t.RegisterFunction(cAtan, "atan", 1);
  t.RegisterConstant("_PI", Cx(kPi, 0.0), "");
  t.RegisterFunction(cIf, "if", 3);
}

// The built-ins whose value depends on their arguments alone: every
// function registered above except "if" (never called).  A call of one of
// them with numbers only is evaluated once, when the formula is compiled.
template <>
bool IsPureBuiltin<double>(ZRExprFunction<double> f) {
  static const ZRExprFunction<double> kPure[] = {rSqrt, rSign, rPow,  rAbs,  rSpline, rMax,  rMin,
                                                 rLinInterp, rExp, rSin, rCos, rTan, rSinh, rCosh,
                                                 rTanh, rLn, rLog10, rAsin, rAcos, rAtan};
  for (ZRExprFunction<double> p : kPure)
    if (p == f) return true;
  return false;
}

template <>
bool IsPureBuiltin<Cx>(ZRExprFunction<Cx> f) {
  static const ZRExprFunction<Cx> kPure[] = {cSqrt, cSign, cPow, cAbs,  cSpline, cReal, cImag, cArg,
                                             cMax,  cMin,  cLinInterp, cExp, cSin, cCos, cTan, cSinh,
                                             cCosh, cTanh, cLn,  cLog10, cAsin, cAcos, cAtan};
  for (ZRExprFunction<Cx> p : kPure)
    if (p == f) return true;
  return false;
}

template <>
bool IsBuiltinPower<double>(ZRExprFunction<double> f) {
  return f == rPow;
}

template <>
bool IsBuiltinPower<Cx>(ZRExprFunction<Cx> f) {
  return f == cPow;
}

}  // namespace

template <class T>
ZRFuncParserM<T>::ZRFuncParserM() {
  RegisterBuiltins(*this);
}

template class ZRParameterM<double>;
template class ZRParameterM<std::complex<double>>;
template class CompEltM<double>;
template class CompEltM<std::complex<double>>;
template class ZRFuncParserM<double>;
template class ZRFuncParserM<std::complex<double>>;
template class ZRExpressionM<double>;
template class ZRExpressionM<std::complex<double>>;

// The default tables are built before the other static objects of the
// library, whose registrations may already ask them for names.
template <>
__attribute__((init_priority(200))) ZRFuncParserM<double> ZRFuncParserM<double>::TheFuncParser{};
template <>
__attribute__((init_priority(200))) ZRFuncParserM<std::complex<double>> ZRFuncParserM<std::complex<double>>::TheFuncParser{};
