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
    work_ += n;
    if (work_ > kWorkBudget) throw ZRExprErr("expression too complicated\n");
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
  long work_ = 0;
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
        ZRExpressionM<T>& body = *el.body;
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
  T* st = stack_.data();
  int sp = 0;
  const CompEltM<T>* el = compiled->data();
  const int n = static_cast<int>(compiled->size());
  for (int i = 0; i < n; ++i) {
    const CompEltM<T>& c = el[i];
    switch (c.kind) {
      case ZRCE_NUMBER:
        st[sp++] = c.value;
        break;
      case ZRCE_PARAM:
        st[sp++] = c.pvalues[0];
        break;
      case ZRCE_NSVAR: {
        const int idx = nameSpace ? nameSpace->FindVariable(c.text, true) : -1;
        zrNamedVariable* v = idx < 0 ? nullptr : nameSpace->GetVariable(idx);
        if (!v) throw ZRExprErr("undefined variable \"%s\"\n", c.text.Chars());
        st[sp++] = Tr::FromVariable(v->GetValue());
        break;
      }
      case ZRCE_FUNCTION: {
        const int na = c.function.nargs;
        if (sp < na) {
          CodeError("ZRExpressionM::Evaluate", "gen/zrutils/common/zrfnparserComm", __LINE__);
          return T();
        }
        const T r = c.function.function(ParListM<T>(na, st + sp - na));
        sp -= na;
        st[sp++] = r;
        break;
      }
      case ZRCE_ADD:
        --sp;
        st[sp - 1] = st[sp - 1] + st[sp];
        break;
      case ZRCE_SUB:
        --sp;
        st[sp - 1] = st[sp - 1] - st[sp];
        break;
      case ZRCE_MUL:
        --sp;
        st[sp - 1] = st[sp - 1] * st[sp];
        break;
      case ZRCE_DIV:
        --sp;
        if (Tr::IsZero(st[sp])) throw ZRExprErr("division by zero");
        st[sp - 1] = st[sp - 1] / st[sp];
        break;
      case ZRCE_PLUS:
        break;
      case ZRCE_NEGATE:
        st[sp - 1] = Tr::Negate(st[sp - 1]);
        break;
      case ZRCE_INDEXED: {
        const int k = TruncToInt(Tr::Re(st[sp - 1]));
        if (c.first <= k && k <= c.last) {
          st[sp - 1] = c.pvalues[k];
        } else if (boundsCheck) {
          throw ZRExprErr("index %d out of range (%d %d) in variable \"%s\"\n", k, c.first, c.last, c.text.Chars());
        } else {
          st[sp - 1] = T();
        }
        break;
      }
      case ZRCE_CONDITION:
        --sp;
        if (Tr::IsZero(st[sp])) {
          if (c.jump < 0) throw ZRExprErr("conditional operator evaluation error\n");
          i = c.jump - 1;
        }
        break;
      case ZRCE_BRANCH1:
        if (c.jump < 0) throw ZRExprErr("conditional operator evaluation error\n");
        i = c.jump - 1;
        break;
      case ZRCE_BRANCH2:
        break;
      case ZRCE_EQ:
      case ZRCE_NE:
      case ZRCE_LT:
      case ZRCE_LE:
      case ZRCE_GT:
      case ZRCE_GE: {
        --sp;
        const T& l = st[sp - 1];
        const T& r = st[sp];
        bool holds = false;
        switch (c.kind) {
          case ZRCE_EQ: holds = Tr::Eq(l, r); break;
          case ZRCE_NE: holds = !Tr::Eq(l, r); break;
          case ZRCE_LT: holds = Tr::Lt(l, r); break;
          case ZRCE_LE: holds = Tr::Le(l, r); break;
          case ZRCE_GT: holds = Tr::Lt(r, l); break;
          default: holds = Tr::Le(r, l); break;
        }
        st[sp - 1] = holds ? T(1) : T(0);
        break;
      }
      case ZRCE_ACCUM: {
        const int s = TruncToInt(Tr::Re(st[sp - 2]));
        const int e = TruncToInt(Tr::Re(st[sp - 1]));
        sp -= 2;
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
          loop[0] = T(static_cast<double>(k));
          if (c.accumulation == 1)
            r = r + body.EvaluateB();
          else
            r = r * body.EvaluateB();
        }
        st[sp++] = r;
        break;
      }
      default:
        throw ZRExprErr("parse error\n");
    }
  }
  if (sp != 1) throw ZRExprErr("parse error\n");
  ok = true;
  return st[0];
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
Cx cArg(const ParListC& p) { return Cx(std::atan2(p[0].imag(), p[0].real()), 0.0); }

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
