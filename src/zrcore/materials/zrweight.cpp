/*
 * Turns a short definition text into up to three curves that map a position x to the weights used
 * for interpolation. WeightFunc parses the text into its components D, X and Y, and each
 * DWeightFac evaluates one curve: a constant, a built-in function, a spline read from a file or a
 * compiled formula. An evaluation runs in a fixed order: parse the text, prepare the components,
 * then hand the parameter values to the formula. WeightVal can then be asked for weights, with D
 * standing in for an X or Y that the text does not define. The prepared flag of a component
 * records whether its file or formula is ready.
 */
#include "zrcore/materials/zrweight.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "zrcore/base/zrconvert.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrfiles.h"
#include "zrcore/numerics/zrspline.h"
#include "zrcore/object/zrcommandelt.h"
#include "zrcore/object/zrcommand.h"
#include "zrcore/object/zrnamedvar.h"
#include "zrcore/object/zrpublish.h"

namespace {

ZRObject* NewWeightFunc() { return new WeightFunc; }

}  // namespace

zrClassInfo WeightFunc::cinfo_WeightFunc("WeightFunc", &Updatable::cinfo_Updatable, nullptr, NewWeightFunc);

// ---------------------------------------------------------------- DWeightFac

DWeightFac::DWeightFac() : kind(ZRWF_NONE), param(0), z1(0), z2(1), fileName(""), prepared(false), spline(new CSpline)
{}

DWeightFac::~DWeightFac() { delete spline; }

// The loaded spline is not copied, just the file name; clearing prepared makes the target load or
// compile for itself on its next Prepare or Value.
void DWeightFac::CopySettings(const DWeightFac& other)
{
    if (&other == this) return;
    kind = other.kind;
    param = other.param;
    z1 = other.z1;
    z2 = other.z2;
    fileName = other.fileName;
    formula = other.formula;
    prepared = false;
}

namespace {

// Reads the curve of a FILE component: a title line, then pairs x, y.
bool ReadCurveFile(const char* name, CSpline& spline)
{
    FILE* f = efopen(name, "r");
    if (!f) return false;
    char title[1000] = "";
    if (!std::fgets(title, sizeof title, f)) title[0] = '\0';
    const size_t tl = std::strlen(title);
    const bool titleEnded = tl > 0 && title[tl - 1] == '\n';
    if (titleEnded) title[tl - 1] = '\0';
    // tl is still the length before the line feed was cut. For "abc" with a Windows line end it is
    // 5, so index 4 loses the line feed and index 3 the carriage return.
    if (tl > 1 && title[tl - 2] == '\r') title[tl - 2] = '\0';
    // A title longer than the buffer ends at its line end.
    int c;
    if (!titleEnded && tl > 0)
        while ((c = std::fgetc(f)) != EOF && c != '\n') {}
    // The number of data lines becomes the upper bound for the points; a last line without a line
    // end counts too.
    long lines = 0;
    bool partial = false;
    while ((c = std::fgetc(f)) != EOF) {
        partial = true;
        if (c == '\n') {
            ++lines;
            partial = false;
        }
    }
    if (partial) ++lines;
    std::rewind(f);
    while ((c = std::fgetc(f)) != EOF && c != '\n') {}
    std::vector<CSplineData> pts;
    double x, y;
    // fscanf skips line ends like blanks, so a pair is not tied to one line. Reading stops at the
    // first text that is not a number and keeps the pairs found before it.
    while (static_cast<long>(pts.size()) < lines && std::fscanf(f, "%lf %lf", &x, &y) == 2)
        pts.push_back(CSplineData{x, y, 0.0});
    std::fclose(f);
    spline.Load(pts.data(), static_cast<int>(pts.size()), title, false);
    return true;
}

}  // namespace

void DWeightFac::Prepare()
{
    switch (kind) {
        case ZRWF_FILE:
            if (!ReadCurveFile(fileName.Chars(), *spline)) {
                zrerr().set("Failure in Weighting function\n");
                return;
            }
            break;
        case ZRWF_FORMULA:
            // Compile errors go to the shared error state and prepared is still set; Value looks
            // at that state before it evaluates.
            formula.Compile(zrerr());
            break;
        case ZRWF_NONE:
            ZRCODEERROR("DWeightFac::Prepare");
            return;
        default:
            break;
    }
    prepared = true;
}

double DWeightFac::Value(double x)
{
    // With an error pending no preparation is tried: a file would not be
    // opened anyway, and each attempt would add its message again.
    if (zrerr()) return 0;
    if (!prepared) Prepare();
    if (zrerr()) return 0;
    // x from 0 to 1 runs over the chosen part of the curve: with RANGE 0.2 0.7, x = 0.5 gives t =
    // 0.45. x itself is not clamped.
    const double t = z1 + (z2 - z1) * x;
    switch (kind) {
        case ZRWF_FLAT:
            return param;
        case ZRWF_LIN:
            return t;
        case ZRWF_EXP:
            // (exp(p·t) - 1) / (exp(p) - 1), written so that neither exponential
            // overflows for a steep curve (p of several hundred).
            if (std::fabs(param) <= 1e-8) return t;
            // Multiplying top and bottom by exp(-p) leaves no positive exponent for t within 0 to
            // 1. For p = 1000 and t = 0.5 the result is about exp(-500), where exp(1000) would
            // overflow.
            if (param > 0) return std::exp(param * (t - 1)) * std::expm1(-param * t) / std::expm1(-param);
            return std::expm1(param * t) / std::expm1(param);
        case ZRWF_POWER: {
            // Exponents beyond any sensible curve are capped rather than
            // overflowing the integer they are truncated to.
            const double p = param > 1e6 ? 1e6 : param;
            // The exponent is cut to a whole number and raised to at least 1: 2.7 counts as 2, and
            // t = 0.5 then gives 0.75.
            int n = static_cast<int>(p);
            if (n < 1) n = 1;
            return 1 - std::pow(1 - t, n);
        }
        case ZRWF_SFUNC:
            // Half a cosine wave, level at both ends: t = 0, 0.25, 0.5 and 1 give 0, about 0.15,
            // 0.5 and 1.
            return (1 - std::cos(M_PI * t)) / 2;
        case ZRWF_FILE:
            return spline->CalcY1(t);
        case ZRWF_FORMULA: {
            // The first declared name is the curve variable; a formula without parameters has no
            // place for t.
            if (formula.size() >= 1) formula[1].values[formula[1].first] = t;
            Error quietErr;  // evaluation failures of a compiled formula are not reported
            return formula.Evaluate(quietErr);
        }
        default:
            return 0;
    }
}

// ---------------------------------------------------------------- WeightFunc

WeightFunc::WeightFunc()
    : cmdString(" "), quiet(0), weightD(new DWeightFac), weightX(new DWeightFac), weightY(new DWeightFac)
{
    baseDir[0] = '\0';
}

// Delegates first because the assignment copies settings into components that must already exist.
WeightFunc::WeightFunc(const WeightFunc& other) : WeightFunc() { *this = other; }

void WeightFunc::CopyComponents(const WeightFunc& other)
{
    weightD->CopySettings(*other.weightD);
    weightX->CopySettings(*other.weightX);
    weightY->CopySettings(*other.weightY);
}

WeightFunc& WeightFunc::operator=(const WeightFunc& other)
{
    if (&other == this) return *this;
    Updatable::operator=(other);
    cmdString = other.cmdString;
    CopyComponents(other);
    paramNames = other.paramNames;
    params = other.params;
    return *this;
}

void WeightFunc::CopyFrom(zrNameSpace* ns, const WeightFunc& other)
{
    if (&other == this) return;
    ::SetNameSpace(this, ns);
    cmdString = other.cmdString;
    CopyComponents(other);
    // The formulas get a null space when ns is not a real name space. They are set after
    // CopyComponents, which assigns whole formulas.
    zrNameSpace* fns = zrIsNameSpace(ns) ? ns : nullptr;
    weightD->formula.setNameSpace(fns);
    weightX->formula.setNameSpace(fns);
    weightY->formula.setNameSpace(fns);
    paramNames = other.paramNames;
    const int n = other.params.size();
    while (params.size() > n) params.erase(params.size());
    while (params.size() < n) params.append(zrParameter<double>());
    for (int k = 1; k <= n; ++k) params[k].CopyFrom(ns, other.params[k]);
}

zrClassInfo* WeightFunc::getClassInfo() const { return &cinfo_WeightFunc; }

WeightFunc::~WeightFunc()
{
    delete weightD;
    delete weightX;
    delete weightY;
}

void WeightFunc::OnDeclareChildren(DepTreeEvent& event)
{
    CheckSum* cs = getEvtCsum(event);
    if (!cs) return;
    const DWeightFac* comps[3] = {weightD, weightX, weightY};
    // The modification time enters the sum, so an edited curve file counts as a change although
    // the definition text is the same.
    for (const DWeightFac* c : comps)
        if (c->kind == ZRWF_FILE) cs->Append(static_cast<long long>(zrFileModDate(c->fileName.Chars())));
    cs->Append(cmdString.Chars());
    // A file named without a folder is another file in another folder.
    cs->Append(baseDir);
    for (List_element<zrParameter<double>>* e = params.first_element(); e; e = e->next) cs->Append(e->value.GetValue());
}

void WeightFunc::OnPublish()
{
    Updatable::OnPublish();
    PublishVar("string", cmdString, "definition", false);
    PublishContainerList<zrParameter<double>> c(params);
    PublishObj("params", c, "parameters used if a FORMULA is used", false, nullptr, nullptr, 0, nullptr, nullptr,
               nullptr);
}

void WeightFunc::SetParam(ZRCommandElt& elt, const char* value, const char* name)
{
    // The object base's storing of the value.
    zrStoreParam(elt, value, name);
    if (zrerr()) return;
    // A new definition, recognised by address or by name, is parsed at once, so that params
    // matches it before the next evaluation.
    if (elt.getScalarPtr() == &cmdString || (name && std::strcmp(name, "string") == 0)) ParseCmdString();
}

void WeightFunc::OnEvaluate()
{
    // Parsing rebuilds kinds, formulas and params, so it has to come first; the parameter values
    // go into the compiled formula last. D needs no test for ZRWF_NONE below, because parsing
    // gives it LIN when the text names no curve.
    ParseCmdString();
    weightD->prepared = false;
    weightX->prepared = false;
    weightY->prepared = false;
    weightD->Prepare();
    if (weightX->kind != ZRWF_NONE) weightX->Prepare();
    if (weightY->kind != ZRWF_NONE) weightY->Prepare();
    UpdateParamValues();
}

WeightType WeightFunc::WeightVal(double x)
{
    WeightType w;
    // D comes first because X and Y fall back on its weight. For "X POWER 2", x = 0.5 gives 0.5 as
    // default and y weight and 0.75 as x weight.
    w.defaultWeight = weightD->kind == ZRWF_NONE ? 1.0 : weightD->Value(x);
    w.xWeight = weightX->kind == ZRWF_NONE ? w.defaultWeight : weightX->Value(x);
    w.yWeight = weightY->kind == ZRWF_NONE ? w.defaultWeight : weightY->Value(x);
    return w;
}

void WeightFunc::UpdateParamValues()
{
    ZRExpressionR& f = weightD->formula;
    // Parameter 1 of the formula is the curve variable, so params[1] feeds f[2]. The loop ends
    // with the shorter of the two lists.
    for (int k = 2; k <= f.size() && k - 1 <= params.size(); ++k) f[k].values[f[k].first] = params[k - 1].GetValue();
}

// ---- the definition text

namespace {

// Words of a definition text, read one after another.
class WordReader {
public:
    explicit WordReader(const char* text) : s_(text ? text : ""), pos_(0) {}

    bool Next(std::string& word)
    {
        SkipBlanks();
        if (pos_ >= s_.size()) return false;
        const size_t start = pos_;
        while (pos_ < s_.size() && !std::isspace(static_cast<unsigned char>(s_[pos_]))) ++pos_;
        word = s_.substr(start, pos_ - start);
        return true;
    }

    // The next word read as a number; on failure nothing is consumed.
    bool Number(double& v)
    {
        const size_t keep = pos_;
        std::string w;
        if (Next(w) && zrStringToNumber<double>(ZRString(w.c_str()), v)) return true;
        pos_ = keep;
        return false;
    }

    // A name in double quotes (blanks allowed) or the next word.
    bool Name(std::string& name)
    {
        SkipBlanks();
        if (pos_ < s_.size() && s_[pos_] == '"') {
            const size_t close = s_.find('"', pos_ + 1);
            // Without a closing quote the whole rest of the text becomes the name.
            if (close == std::string::npos) {
                name = s_.substr(pos_ + 1);
                pos_ = s_.size();
            } else {
                name = s_.substr(pos_ + 1, close - pos_ - 1);
                pos_ = close + 1;
            }
            return true;
        }
        return Next(name);
    }

    // Moves behind the next "("; false when there is none or nothing
    // follows it.
    bool SkipThroughBracket()
    {
        const size_t open = s_.find('(', pos_);
        if (open == std::string::npos) return false;
        pos_ = open + 1;
        SkipBlanks();
        return pos_ < s_.size();
    }

private:
    void SkipBlanks()
    {
        while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_]))) ++pos_;
    }

    std::string s_;
    size_t pos_;
};

bool Is(const std::string& word, const char* keyword) { return strcasecmp(word.c_str(), keyword) == 0; }

void ClearFormula(ZRExpressionR& f)
{
    f.unalloc();
    f.Reset();
}

}  // namespace

// Settings go to the current component, chosen by D, X or Y. A completed curve returns to D, so
// RANGE has to come before the curve: "X RANGE 0.2 0.8 LIN" narrows X, while "X LIN RANGE 0.2 0.8"
// narrows D. An unrecognised word is noted and parsing goes on.
void WeightFunc::ParseCmdString()
{
    zrNameSpace* ns = GetNameSpace();
    zrNameSpace* fns = zrIsNameSpace(ns) ? ns : nullptr;

    weightD->kind = ZRWF_LIN;
    weightD->z1 = 0;
    weightD->z2 = 1;
    weightX->kind = ZRWF_NONE;
    weightY->kind = ZRWF_NONE;
    // The user's values and expressions survive a new parse by position.
    List<zrParameter<double>> saved;
    for (List_element<zrParameter<double>>* e = params.first_element(); e; e = e->next) {
        saved.append(zrParameter<double>());
        saved.last_cpt().CopyFrom(ns, e->value);
    }
    params.unalloc();
    paramNames.unalloc();
    ClearFormula(weightD->formula);
    ClearFormula(weightX->formula);
    ClearFormula(weightY->formula);

    DWeightFac* cur = weightD;
    bool error = false;
    auto unrecognised = [&](const std::string& w) {
        if (!quiet) lprintf("Unrecognised symbol \"%s\"\n", w.c_str());
        error = true;
    };

    WordReader in(cmdString.Chars());
    std::string word;
    while (in.Next(word)) {
        if (Is(word, "RANGE")) {
            double a, b;
            if (!in.Number(a) || !in.Number(b)) {
                unrecognised(word);
                continue;
            }
            // Equal limits, a first one below 0 or a second one above 1 fall back to 0 and 1. A
            // reversed pair such as 0.8 0.2 is kept and runs the curve backwards.
            if (a == b || a < 0 || b > 1) {
                lprintf("WARNING: silly range in Weighting Function\n");
                a = 0;
                b = 1;
            }
            cur->z1 = a;
            cur->z2 = b;
            continue;
        }
        std::string w = word;
        // One leading separator is taken off, so ", X" and ",X" read alike; a lone separator
        // leaves nothing and is skipped.
        if (w[0] == ',' || w[0] == ';' || w[0] == ':') w.erase(0, 1);
        if (w.empty()) continue;
        if (Is(w, "D")) {
            cur = weightD;
        } else if (Is(w, "X") || Is(w, "Y")) {
            DWeightFac* c = Is(w, "X") ? weightX : weightY;
            // X or Y starts as a copy of D as read so far, so later changes to D do not reach it.
            // "RANGE 0.2 0.8 X POWER 2" gives X the range of D.
            c->CopySettings(*weightD);
            cur = c;
        } else if (Is(w, "LIN") || Is(w, "SFUNC")) {
            cur->kind = Is(w, "LIN") ? ZRWF_LIN : ZRWF_SFUNC;
            cur = weightD;
        } else if (Is(w, "FLAT") || Is(w, "EXP") || Is(w, "POWER")) {
            double p;
            // A missing number leaves cur where it is, and the word tried as a number is read
            // again as a keyword: in "X EXP LIN" EXP is reported and LIN still applies to X.
            if (!in.Number(p)) {
                unrecognised(word);
                continue;
            }
            cur->kind = Is(w, "FLAT") ? ZRWF_FLAT : Is(w, "EXP") ? ZRWF_EXP : ZRWF_POWER;
            cur->param = p;
            cur = weightD;
        } else if (Is(w, "FILE")) {
            std::string name;
            if (!in.Name(name)) {
                unrecognised(word);
                continue;
            }
            cur->kind = ZRWF_FILE;
            const ZRString n(name.c_str());
            // A bare file name is joined to baseDir, any other is taken as given. The result is
            // kept in the component, and cmdString stays as written.
            if (baseDir[0] && sPathOnly(n).Empty()) {
                ZRString full(baseDir);
                full += "\\";
                full += n;
                cur->fileName = full;
            } else {
                cur->fileName = n;
            }
            cur = weightD;
        } else if (Is(w, "FORMULA")) {
            cur->kind = ZRWF_FORMULA;
            ZRExpressionR& f = cur->formula;
            // Cleared again because X or Y may just have copied D's formula, and a text can hold
            // more than one FORMULA for a component.
            ClearFormula(f);
            f.setNameSpace(fns);
            if (!in.SkipThroughBracket()) break;
            std::string p;
            bool closed = false;
            int declared = 0;
            while (!closed && in.Next(p)) {
                // The closing bracket may stand alone or end a word: "b)" declares b and closes,
                // ")" just closes.
                if (!p.empty() && p.back() == ')') {
                    p.pop_back();
                    closed = true;
                }
                if (p.empty()) continue;
                const size_t eq = p.find('=');
                const std::string pname = p.substr(0, eq);
                if (pname.empty()) continue;
                f.DeclareParam(ZRString(pname.c_str()), ZRString(""), 0, -1);
                double v;
                if (eq != std::string::npos && zrStringToNumber<double>(ZRString(p.c_str() + eq + 1), v))
                    f[f.size()].values[0] = v;
                // The first name is the curve variable, which Value fills; the names after it get
                // an entry in params.
                if (++declared > 1) {
                    params.append(zrParameter<double>());
                    paramNames.append(ZRString(pname.c_str()));
                }
            }
            std::string text;
            // The expression is a single word and so holds no blanks; what follows it is read as
            // further keywords. An unclosed bracket sets no expression.
            if (closed && in.Next(text)) f.setExpression(ZRString(text.c_str()));
            cur = weightD;
        } else {
            unrecognised(word);
        }
    }
    if (error && !quiet)
        lprintf("There were syntax error(s) in interpolation command:\n   \"%s\"\n", cmdString.Chars());
    // Silence lasts for one parse.
    quiet = 0;

    // Values return by position, not by name: with three saved and two declared now, the third is
    // dropped.
    const int n = params.size() < saved.size() ? params.size() : saved.size();
    for (int k = 1; k <= n; ++k) params[k].CopyFrom(ns, saved[k]);
}
