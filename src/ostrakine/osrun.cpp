// The run dispatcher and the cached runs of an optimisation.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "ostrakine/osrun.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrfiles.h"
#include "zrcore/object/zrnamedvar.h"
#include "zrcore/project/zrclipboard.h"

namespace {

int gRunning = 0;
const OptimiserParms* gRunningParms = nullptr;

const char* const kSeparator = "************************";

// The box size the Powell and simplex methods start from when the setting
// is left at 0: first steps of a tenth of each variable's range.
constexpr double kDefaultStartBox = 0.01;

// The keys of the settings block that do not take part in matching a
// stored run, per method.  The box size steps the local methods, so it
// matters for every method that uses it.
const char* const* IgnoredKeys(int method)
{
    static const char* const null[] = {"MAXFUNCEVALS", "MAXIMISE", "BOXSIZE", "PRECISION", "ANALYTICMETHOD", nullptr};
    static const char* const qn[] = {"MAXFUNCEVALS", "BOXSIZE", nullptr};
    static const char* const other[] = {"MAXFUNCEVALS", "ANALYTICMETHOD", nullptr};
    if (method == 0) return null;
    if (method == 1) return qn;
    return other;
}

// One line of a file of any length, without its line end (LF or CR LF);
// false at the end of the file.
bool ReadLine(FILE* f, std::string& line)
{
    line.clear();
    int c;
    bool any = false;
    while ((c = getc_unlocked(f)) != EOF) {
        any = true;
        if (c == '\n') break;
        line += char(c);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return any;
}

// The block's lines after its header line, without the ignored keys' lines
// (the key is the text before ":", compared exactly).
std::string Reduced(const std::string& block, int method)
{
    const char* const* keys = IgnoredKeys(method);
    std::string out;
    size_t pos = block.find('\n');
    if (pos == std::string::npos) return out;
    ++pos;
    while (pos < block.size()) {
        size_t end = block.find('\n', pos);
        if (end == std::string::npos) end = block.size();
        std::string line = block.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        pos = end + 1;
        const size_t colon = line.find(':');
        bool drop = false;
        if (colon != std::string::npos) {
            std::string key = line.substr(0, colon);
            const size_t b = key.find_first_not_of(" \t");
            const size_t e = key.find_last_not_of(" \t");
            key = b == std::string::npos ? std::string() : key.substr(b, e - b + 1);
            for (const char* const* k = keys; *k; ++k)
                if (key == *k) drop = true;
        }
        if (!drop) out += line + "\n";
    }
    return out;
}

std::string Header(int version)
{
    std::time_t t = std::time(nullptr);
    std::tm tmv;
    localtime_r(&t, &tmv);
    // asctime's English names whatever the locale; its line end dropped.
    char buf[64];
    if (!asctime_r(&tmv, buf)) buf[0] = '\0';
    std::string stamp = buf;
    if (!stamp.empty() && stamp.back() == '\n') stamp.pop_back();
    return stamp + " VERSION " + std::to_string(version) + "\n";
}

// Reads the header's version and the stored block up to the separator.
bool ReadPreamble(FILE* f, int& version, std::string& block)
{
    std::string line;
    if (!ReadLine(f, line)) return false;
    version = 0;
    const size_t v = line.find("VERSION");
    if (v != std::string::npos && std::sscanf(line.c_str() + v, "VERSION %d", &version) != 1) version = 0;
    block.clear();
    while (ReadLine(f, line)) {
        if (line == kSeparator) return true;
        block += line + "\n";
    }
    return false;
}

double Evaluate(const Vector<double>& x, int e, void* node)
{
    if (!node) {
        zrerr().set("CODEERROR");
        return 0;
    }
    return static_cast<OptimiserNode*>(node)->EvaluateObjective(x, e);
}

void Branch(const OptBranchData& branch, void* node)
{
    if (node) static_cast<OptimiserNode*>(node)->RecordBranch(branch);
}

}  // namespace

bool osAnyRunning() { return gRunning > 0; }

namespace {
std::string gStopNote;
const char* const kMethodNames[] = {"Null", "Local Quasi Newton", "Global", "Local Powell", "Local Simplex"};
}  // namespace

void osNoteStop(const std::string& why) { gStopNote = why; }
const std::string& osStopNote() { return gStopNote; }

bool osRefuseWhileRunning()
{
    if (!osAnyRunning()) return false;
    zrerr().set("an optimisation is already running\n");
    return true;
}

bool osRefuseParmsChange(const OptimiserParms* parms)
{
    if (!gRunning || parms != gRunningParms) return false;
    zrerr().set("an optimisation is already running\n");
    return true;
}

std::string OptimiserNode::RunSettingsText() const { return SettingsText(mRunParms); }

std::string OptimiserNode::SettingsText(const OptimiserParms& parms) const
{
    TextBlock b;
    b.StartWrite(getTextBlockSignature(), getName().Chars(), nullptr);
    parms.WriteSettings(b);
    b.EndWrite();
    return b.getText() ? b.getText() : "";
}

const ZRString& OptimiserNode::getCachedRunPath(int k)
{
    mCachedPath = ZRString(mSFHandler.RegisterSFHandle(std::to_string(k).c_str()));
    return mCachedPath;
}

int OptimiserNode::FindMatchingCachedRun()
{
    // The run whose points are loaded is the current run; with none loaded
    // (a node just made or a project just reopened, whose run settings are
    // the defaults) the settings as they stand find the stored run.
    const OptimiserParms& parms = eventlog.size() > 0 ? mRunParms : mParms;
    const std::string mine = Reduced(SettingsText(parms), parms.optmethod);
    for (int k = 1; k <= mCachedRuns; ++k) {
        FILE* f = std::fopen(getCachedRunPath(k).Chars(), "rb");
        if (!f) continue;
        int version = 0;
        std::string block;
        const bool ok = ReadPreamble(f, version, block);
        std::fclose(f);
        if (!ok) continue;
        // The stored settings must be a settings block: one that does not
        // load is shown and passed over, one of another type never matches.
        TextBlock stored;
        const bool loaded = stored.LoadBlock(block.c_str());
        if (zrerr() && int(zrerr()) != ZRERR_CODE) {
            wlprintf("%s\n", zrerr().chars());
            zrerr().reset();
            continue;
        }
        if (!loaded || !stored.Loaded() || !stored.IsType(getTextBlockSignature().type)) continue;
        if (Reduced(block, parms.optmethod) == mine) return k;
    }
    return 0;
}

void OptimiserNode::CloseCachedRun()
{
    if (mCachedFile) std::fclose(mCachedFile);
    mCachedFile = nullptr;
}

bool OptimiserNode::OpenCachedRun(int k)
{
    CloseCachedRun();
    if (k >= 1) {
        mCachedFile = std::fopen(getCachedRunPath(k).Chars(), "rb");
        if (!mCachedFile) return false;
        std::string block;
        if (!ReadPreamble(mCachedFile, mCachedVersion, block)) {
            CloseCachedRun();
            return false;
        }
        const long start = std::ftell(mCachedFile);
        std::string line;
        mStoredPoints = 0;
        while (ReadLine(mCachedFile, line)) ++mStoredPoints;
        mPointsRead = 0;
        std::fseek(mCachedFile, start, SEEK_SET);
        return true;
    }
    if (mRunMode == 0) return false;
    ++mCachedRuns;
    mCachedVersion = 2;
    const std::string text = Header(mCachedVersion) + RunSettingsText() + kSeparator + "\n";
    mCachedFile = std::fopen(getCachedRunPath(mCachedRuns).Chars(), "wb");
    if (!mCachedFile) return false;
    std::fwrite(text.data(), 1, text.size(), mCachedFile);
    std::fflush(mCachedFile);
    mStoredPoints = mPointsRead = 0;
    mRunMode = 2;
    return true;
}

bool OptimiserNode::SwitchToRecording()
{
    if (!mCachedFile) return false;
    CloseCachedRun();
    FILE* f = std::fopen(mCachedPath.Chars(), "rb");
    if (!f) return false;
    int version = 0;
    std::string block, data, line;
    if (!ReadPreamble(f, version, block)) {
        std::fclose(f);
        return false;
    }
    while (ReadLine(f, line)) data += line + "\n";
    std::fclose(f);
    // The new text goes to a temporary file first, so that a failure leaves
    // the stored run whole.
    const std::string tmp = std::string(mCachedPath.Chars()) + ".tmp";
    const std::string text = Header(mCachedVersion) + RunSettingsText() + kSeparator + "\n" + data;
    FILE* t = std::fopen(tmp.c_str(), "wb");
    if (!t) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), t) == text.size();
    if (std::fclose(t) != 0 || !written || !zrRenameFile(tmp.c_str(), mCachedPath.Chars())) {
        std::remove(tmp.c_str());
        return false;
    }
    mCachedFile = std::fopen(mCachedPath.Chars(), "ab");
    return mCachedFile != nullptr;
}

bool OptimiserNode::ReadCachedValue(double& x)
{
    if (!mCachedFile || mRunMode == 2) {
        if (mRunMode == 0) zrerr().set(1000, "%s", "");
        if (mRunMode == 1) mRunMode = 2;
        return false;
    }
    bool ok = false;
    if (mPointsRead < mStoredPoints) {
        ++mPointsRead;
        if (mRunScope && mStoredPoints > 0) mRunScope->Progress(double(mPointsRead) / mStoredPoints);
        std::string line;
        if (ReadLine(mCachedFile, line)) {
            if (mCachedVersion >= 2) {
                unsigned lo = 0, hi = 0;
                if (std::sscanf(line.c_str(), "%x %x", &lo, &hi) == 2) {
                    const uint64_t bits = (uint64_t(hi) << 32) | lo;
                    std::memcpy(&x, &bits, sizeof x);
                    ok = true;
                }
            } else {
                ok = std::sscanf(line.c_str(), "%lf", &x) == 1;
            }
        }
    }
    if (ok) return true;
    if (mRunMode == 1) {
        mRunMode = 2;
        SwitchToRecording();
    } else {
        zrerr().set(1000, "%s", "");
    }
    return false;
}

void OptimiserNode::WriteCachedValue(double x)
{
    if (zrerr() || mRunMode != 2 || !mCachedFile) return;
    if (mCachedVersion >= 2) {
        uint64_t bits = 0;
        std::memcpy(&bits, &x, sizeof x);
        std::fprintf(mCachedFile, "%x %x \n", unsigned(bits & 0xffffffffu), unsigned(bits >> 32));
    } else {
        // An older file keeps its own decimal form, so that it reads back.
        std::fprintf(mCachedFile, "%.17g\n", x);
    }
}

void OptimiserNode::EndCachedRecord()
{
    if (mRunMode == 2 && mCachedFile) std::fflush(mCachedFile);
}

bool OptimiserNode::DeleteCachedRun(int k)
{
    if (k < 1 || k > mCachedRuns) {
        zrerr().set("idx out of range\n");
        return false;
    }
    const std::string last = getCachedRunPath(mCachedRuns).Chars();
    if (k != mCachedRuns) {
        const std::string target = getCachedRunPath(k).Chars();
        if (!zrRenameFile(last.c_str(), target.c_str())) {
            zrerr().set("could not delete cached run %d\n", k);
            return false;
        }
    }
    mSFHandler.DeleteSFHandle(std::to_string(mCachedRuns).c_str());
    --mCachedRuns;
    RaisePropChanged(getEventNode());
    return true;
}

bool OptimiserNode::DeleteMatchingCachedRun()
{
    const int k = FindMatchingCachedRun();
    if (k >= 1) DeleteCachedRun(k);
    return true;
}

ZRString OptimiserNode::RecoveryListPath()
{
    std::string abs = getAbsolutePathName(this).Chars();
    std::string enc;
    for (char c : abs) {
        if (c == '/')
            enc += "@@@";
        else
            enc += c;
    }
    std::string dir = SFHandler::getCacheDir().Chars();
    if (dir.empty()) return ZRString("");
    if (dir.back() != '/') dir += '/';
    const ZRString name = SFHandler::EncodeFileName("optimiser", enc.c_str());
    if (name.Empty()) return ZRString("");
    return ZRString((dir + name.Chars() + ".bak").c_str());
}

ZRString OptimiserNode::CreateRecoveryList()
{
    const ZRString path = RecoveryListPath();
    FILE* f = path.Empty() ? nullptr : std::fopen(path.Chars(), "wb");
    if (!f) {
        wlprintf("cannot create recovery backup");
        return ZRString("");
    }
    for (int k = 1; k <= mCachedRuns; ++k) std::fprintf(f, "%s\n", getCachedRunPath(k).Chars());
    std::fclose(f);
    return path;
}

bool OptimiserNode::RecoverLostCacheFiles()
{
    const ZRString path = RecoveryListPath();
    if (path.Empty()) return false;
    FILE* f = std::fopen(path.Chars(), "rb");
    if (!f) return false;
    std::vector<std::string> files;
    std::string line;
    while (ReadLine(f, line) && int(files.size()) < MaxCachedRuns)
        if (!line.empty()) files.push_back(line);
    std::fclose(f);
    mCachedRuns = 0;
    for (const std::string& from : files) {
        ++mCachedRuns;
        const std::string to = getCachedRunPath(mCachedRuns).Chars();
        if (from != to) zrRenameFile(from.c_str(), to.c_str());
    }
    std::remove(path.Chars());
    if (files.empty()) return false;
    lprintf("recovered lost cache files\n");
    return true;
}

void OptimiserNode::RunOptimiser(int cachedRun)
{
    if (osRefuseWhileRunning()) return;
    if (cachedRun < 0 || cachedRun > mCachedRuns) {
        zrerr().set("idx out of range\n");
        return;
    }
    // The run indicator for the whole run, on every path: while it stands
    // the application keeps other commands out of the run.
    zrProjectRunScope scope;
    struct ScopeLink {
        zrProjectRunScope*& link;
        ~ScopeLink() { link = nullptr; }
    } scopeLink{mRunScope};
    mRunScope = &scope;
    const bool newRun = cachedRun == 0;
    mEvalMode = newRun ? 1 : 0;
    mRunMode = newRun ? 1 : 0;
    mRunParms = mParms;
    const std::vector<std::string> userValues = VariableTexts();
    ZRString varNames;
    if (!PrepareOptimiser(newRun, varNames)) return;
    const int n = mRunParms.indepvarlist.size();
    mRunVars = n;
    if (mRunParms.optmethod >= 1 && mRunParms.optmethod <= 4 && n < 1) {
        zrerr().set("no independent variables\n");
        return;
    }
    ++gRunning;
    gRunningParms = &mParms;
    // Only now: showing progress lets pending events through, and a second
    // run must find this one going.
    scope.Progress(0);
    zrProjNodeLock lock(this);
    RecoverLostCacheFiles();
    if (cachedRun == 0) cachedRun = FindMatchingCachedRun();
    if (!OpenCachedRun(cachedRun)) {
        if (!newRun) {
            --gRunning;
            gRunningParms = nullptr;
            return;
        }
        mRunMode = 2;
    }
    const ZRString recovery = CreateRecoveryList();
    mRunning = true;
    ClearPoints();
    RaiseRunEvent(OPTEVT_RUNSTARTED, nullptr);
    Vector<double> x(n);
    mLower.alloc(n);
    mUpper.alloc(n);
    for (int i = 1; i <= n; ++i) {
        x[i] = mRunParms.indepvarlist[i].initval;
        mLower[i] = mRunParms.indepvarlist[i].minval;
        mUpper[i] = mRunParms.indepvarlist[i].maxval;
    }
    if (newRun) SetWorkNodeVariables(x, true);
    gStopNote.clear();
    if (mRunParms.optmethod == 0)
        Evaluate(x, 1, this);
    else
        RunMethod(x, n);
    ReportStop(newRun, cachedRun);
    if (int(zrerr()) == 1000) zrerr().reset();
    mRunning = false;
    RaiseRunEvent(OPTEVT_RUNFINISHED, nullptr);
    // The run's result is shown at once: its one point (method Null) or
    // its best point becomes the selected point, and the work node is left
    // there when nothing failed.
    const OptPointData* chosen =
        pointlist.size() == 0 ? nullptr : mRunParms.optmethod == 0 ? pointlist[1] : BestPoint();
    if (chosen && zrerr()) {
        SelectPoint(*chosen);
    } else if (chosen) {
        OptPointData& s = selectedpoint.point;
        const OptPointData& p = *chosen;
        s.evalNumber = p.evalNumber;
        s.objval = p.objval;
        s.subobjvals = p.subobjvals;
        s.pars = p.pars;
        s.derivs = p.derivs;
        if (MoveWorkNodeTo(s.pars)) ReportVariablesLeft(userValues, p.evalNumber);
        mRunEvents.RaiseEvent(OPTEVT_SELECTIONCHANGED, nullptr, nullptr);
    }
    CloseCachedRun();
    if (!recovery.Empty()) std::remove(recovery.Chars());
    --gRunning;
    gRunningParms = nullptr;
}

std::vector<std::string> OptimiserNode::VariableTexts()
{
    std::vector<std::string> texts;
    if (zrerr()) return texts;
    zrNameSpace* ns = GetNameSpace();
    for (int i = 1; i <= mRunParms.indepvarlist.size(); ++i) {
        const int idx = zrIsNameSpace(ns) ? ns->FindVariable(mRunParms.indepvarlist[i].name, true) : -1;
        zrNamedVariable* v = idx < 0 ? nullptr : ns->GetVariable(idx);
        texts.push_back(!v ? std::string() : v->IsConstant() ? v->GetValueString().Chars() : v->GetExpression().Chars());
    }
    zrerr().reset();  // a variable that gives no value now is simply not reported
    return texts;
}

// The run leaves the project's variables at the point it chose, in place of
// what the user had set (an expression becomes a number): the messages say
// which changed and from what, so that nothing changes without a word.
void OptimiserNode::ReportVariablesLeft(const std::vector<std::string>& before, int evaluation)
{
    std::string moved;
    const std::vector<std::string> after = VariableTexts();
    for (size_t i = 0; i < after.size() && i < before.size(); ++i) {
        if (after[i] == before[i]) continue;
        moved += moved.empty() ? "" : ", ";
        moved += std::string(mRunParms.indepvarlist[int(i) + 1].name.Chars()) + " = " + after[i] + " (was " +
                 (before[i].empty() ? std::string("unset") : before[i]) + ")";
    }
    if (moved.empty()) return;
    lprintf("optimiser \"%s\": the variables are left at evaluation %d, the point chosen: %s\n",
            getCommandName(this).Chars(), evaluation, moved.c_str());
}

void OptimiserNode::ReportStop(bool newRun, int cachedRun)
{
    const int method = mRunParms.optmethod;
    const char* name = method >= 0 && method <= 4 ? kMethodNames[method] : "?";
    const int points = pointlist.size();
    const int limit = mRunParms.maxfnevals;
    const int code = int(zrerr());
    std::string why;
    if (code == 1000)
        why = newRun ? "the limit of " + std::to_string(limit) + " evaluations was reached"
                     : "cached run " + std::to_string(cachedRun) + " was replayed to its end";
    else if (code == 503)
        why = "the calculation was killed";
    else if (code != 0) {
        std::string m = zrerr().chars();
        m = m.substr(0, m.find('\n'));
        why = "an error stopped it: " + m;
    } else if (method == 0)
        why = "method Null evaluates the initial point only";
    else
        why = gStopNote.empty() ? std::string("the method ended") : gStopNote;
    // Only Powell's and the global method take the evaluation limit.
    std::string of;
    if (limit >= 1 && (method == 2 || method == 3))
        of = " of at most " + std::to_string(limit);
    else if (limit >= 1 && method != 0)
        of = " (the limit of " + std::to_string(limit) + " evaluations is not one that " + name + " takes)";
    lprintf("optimiser \"%s\": %s ended after %d evaluation%s%s: %s\n", getCommandName(this).Chars(), name,
            points, points == 1 ? "" : "s", of.c_str(), why.c_str());
}

void OptimiserNode::RunMethod(Vector<double>& x, int n)
{
    const int method = mRunParms.optmethod;
    const int limit = mRunParms.maxfnevals >= 1 ? int(mRunParms.maxfnevals) : osMaxFnEvals;
    int iterations = 0;
    double value = 0;
    if (method == 1) {
        // Gradients by forward differences, or on a device node from its
        // adjoint calculation, told the variables once per new run.
        QNContext context;
        context.node = this;
        const bool analytic = UsesAnalyticGradient();
        if (analytic && mRunMode != 0) {
            std::string names;
            for (int i = 1; i <= mRunParms.indepvarlist.size(); ++i) {
                if (i > 1) names += ",";
                names += mRunParms.indepvarlist[i].name.Chars();
            }
            osExecuteCommandText("analderivs_declarevars(" + names + ")", mWorkNode);
            if (zrerr()) return;
        }
        QuasiNewtonOptimise(x, mLower, mUpper, n, mRunParms.precision, iterations, value, EvaluateObjectiveQN,
                            analytic ? BFGSOpt_analytic_dobjfunc : BFGSOpt_dobjfunc, context);
    } else if (method == 2) {
        Vector<double> best;
        ParetoOptimise(mLower, mUpper, n, 0.01, mRunParms.precision, mRunParms.minboxsize, limit, best, value,
                       Evaluate, Branch, this);
    } else if (method == 3 || method == 4) {
        // The setting left at its default 0 (the global method's "no
        // limit") gives these methods first steps of a tenth of each range,
        // so that a run from the defaults runs; any other value not above 0
        // is refused, saying where it is set (a user meets this from Run).
        const double box = mRunParms.minboxsize == 0 ? kDefaultStartBox : mRunParms.minboxsize;
        if (!(box > 0)) {
            zrerr().set(
                "minBoxSize must be positive!\n"
                "Set \"min. box size\" in Optimiser > Edit Settings > Advanced options... (params.minboxsize).\n");
            return;
        }
        Vector<double> step(n);
        for (int i = 1; i <= n; ++i) step[i] = (mUpper[i] - mLower[i]) * 10.0 * box;
        if (method == 4) {
            SimplexOptimise(x, n, step, mRunParms.precision, iterations, Evaluate, this);
        } else if (!(mRunParms.precision > 0)) {
            // Its relative test would never end.
            zrerr().set("precision must be positive for the Powell method\n");
        } else {
            PowellOptimise(x, n, step, mRunParms.precision, limit, iterations, value, Evaluate, this);
        }
    }
}
