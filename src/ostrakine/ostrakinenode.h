// The optimiser node and its data objects: the settings (OptimiserParms with
// its independent variables and user objective functions), the evaluated
// points with their published view, and the node that holds one
// optimisation, its point store and its settings block "SVOptimiser".
//
// Everything here runs on the main thread, inside command execution.
#ifndef OSTRAKINE_OSTRAKINENODE_H
#define OSTRAKINE_OSTRAKINENODE_H

#include <complex>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "zrcore/base/zrarray.h"
#include "zrcore/base/zrevent.h"
#include "zrcore/base/zrlist.h"
#include "zrcore/base/zrstring.h"
#include "zrcore/base/zrtextblock.h"
#include "zrcore/linalg/zrmatrix.h"
#include "zrcore/object/zrcommandelt.h"
#include "zrcore/object/zrexpr.h"
#include "zrcore/object/zrobject.h"
#include "zrcore/object/zrsfhandler.h"
#include "zrcore/project/zrprojnode.h"

class zrNamedVariable;

// The error of a variable or output-variable name that could not be read
// back from the settings block or used in an expression: an empty name,
// brackets, blanks.  True when the name passes; otherwise the error is set.
bool osCheckVariableName(const ZRString& name);
// Texts kept on one line of the settings block (instruction commands,
// objective expressions) hold no line end.  True when the text passes.
bool osCheckOneLine(const ZRString& text);

// One independent variable: a project variable that the optimiser sets
// between its bounds.
// The most objective evaluations a run may be given (also the limit of a
// run whose maxfnevals is 0).
constexpr int osMaxFnEvals = 10000000;

class IndepVar : public ZRObject {
public:
    static zrClassInfo cinfo_IndepVar;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_IndepVar; }

    IndepVar() = default;
    IndepVar(const ZRString& aName, double aMin, double aMax, double aInit)
        : name(aName), minval(aMin), maxval(aMax), initval(aInit)
    {}
    IndepVar(const IndepVar& o) : ZRObject(), name(o.name), minval(o.minval), maxval(o.maxval), initval(o.initval) {}
    IndepVar& operator=(const IndepVar& o);

    zrClassInfo* getClassInfo() const override { return &cinfo_IndepVar; }
    void OnPublish() override;
    // A new name must pass the name check, so that the block reads it back;
    // a new bound must be finite.
    void SetParam(ZRCommandElt& elt, const char* value, const char* name) override;
    // Whether the bounds are finite and minval <= maxval; the error names
    // the variable, the value and its allowed range otherwise.
    bool CheckRange() const;

    ZRString name;
    double minval = 0;
    double maxval = 0;
    double initval = 0;
};

// One instruction of a user objective: a command text for the work node (or
// an expression) and the output variable that keeps its result (may be
// empty).  The prepared state belongs to the run preparation.
class ObjFuncElt : public ZRObject {
public:
    static zrClassInfo cinfo_ObjFuncElt;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_ObjFuncElt; }

    ObjFuncElt() = default;
    ObjFuncElt(const ObjFuncElt& o);
    ObjFuncElt& operator=(const ObjFuncElt& o);

    zrClassInfo* getClassInfo() const override { return &cinfo_ObjFuncElt; }
    void OnPublish() override;
    void SetParam(ZRCommandElt& elt, const char* value, const char* name) override;

    ZRString command;
    ZRString outvar;
    std::complex<double>* valueslot = nullptr;  // not owned
    ZRExpressionC expr;
    int32_t indexlo = 0;
    int32_t indexhi = -1;
    List<ZRExpressionR> indexexprs;
    ZRString cmdtemplate;
    ZRString exprerror;  // why the text is no expression (a command row)
};

// An objective function: its name and formal parameters, its instructions
// and its objective expression.
class ObjFunc : public ZRObject {
public:
    static zrClassInfo cinfo_ObjFunc;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_ObjFunc; }

    ObjFunc() = default;
    ObjFunc(const ObjFunc& o);
    ObjFunc& operator=(const ObjFunc& o);

    zrClassInfo* getClassInfo() const override { return &cinfo_ObjFunc; }
    void OnPublish() override;

    // The instruction list's operations; errors through the error record.
    bool AddInstruction(const ZRString& command, const ZRString& outvar);
    void RemoveInstruction(int idx);
    void ClearInstructions();

    // The name, or the name with the formal parameters in parentheses.
    ZRString CallText() const;
    // The sub-objective names, rebuilt when the instruction list changed.
    const List<ZRString>& SubobjNames();
    // An objective built from a command that the source node offers.
    void BuildOfferedObjective(const ZRString& command, const ZRString& name, const List<ZRString>& params,
                               const ZRString& args);
    bool BuildModePower(const ZRString& name, const ZRString& args);

    // One "SVOptimiserObjFuncData" block.
    void WriteBlock(TextBlock& block) const;
    bool ReadBlock(TextBlock& block);

    ZRString objfnname;
    List<ZRString> argnames;
    ZRExpressionC objexpr;
    int32_t modepower = 0;
    List<ObjFuncElt> instructionlist;
    List<ZRString> subobjnames;
    bool subobjnamesdirty = true;
};

// The optimiser's settings; a node holds the editable copy and a run copy.
class OptimiserParms : public ZRObject {
public:
    static zrClassInfo cinfo_OptimiserParms;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_OptimiserParms; }

    enum { NumMethods = 5 };  // method numbers 0 to 4

    OptimiserParms() = default;
    OptimiserParms(const OptimiserParms& o);
    OptimiserParms& operator=(const OptimiserParms& o);

    zrClassInfo* getClassInfo() const override { return &cinfo_OptimiserParms; }
    void OnPublish() override;
    // optmethod takes method numbers only: lists of method names are
    // indexed by it.
    void SetParam(ZRCommandElt& elt, const char* value, const char* name) override;

    // The commands' operations; errors through the error record.
    void SetObjFunc(const ZRString& text);
    bool AddIndepVar(const ZRString& name, double minval, double maxval, double initval);
    void RemoveIndepVar(int idx);
    ObjFunc* CreateUserObjFunc(const ZRString& text);
    void RemoveUserObjFunc(const ZRString& name);
    ObjFunc* FindUserObjFunc(const ZRString& name);

    // The objective call text of line "OBJFUNCTYPE".
    ZRString ObjFuncText() const;

    // The body of the "SVOptimiser" block: the keyword lines and the
    // objective blocks (WriteSettings), and their reader, which appends
    // every other nested block to others.  Both use the C locale.
    bool WriteSettings(TextBlock& block) const;
    bool ReadSettings(TextBlock& block, FBuff& others);

    ZRString sourcenode;
    int32_t optmethod = 0;
    int32_t maximise = 0;
    double precision = 0.0001;
    int32_t maxfnevals = 0;
    int32_t analyticderivs = 0;
    // 0: the global method splits until its budget ends, and the Powell
    // and simplex methods start from their own steps (osrun.cpp).
    double minboxsize = 0.0;
    List<IndepVar> indepvarlist;
    List<ObjFunc> userobjfunclist;
    ZRString objfuncname;
    List<ZRString> objfuncargs;
};

// The records that a run reports; owned through this base.
class OptBaseData {
public:
    OptBaseData() = default;
    OptBaseData(const OptBaseData&) = default;
    OptBaseData& operator=(const OptBaseData&) = default;
    virtual ~OptBaseData() = default;
};

// One evaluated point.
class OptPointData : public OptBaseData {
public:
    int32_t evalNumber = 0;
    double objval = 0;
    Vector<std::complex<double>> subobjvals;
    Vector<double> pars;
    Vector<double> derivs;
};

// Summary of one box of the global method.
struct HRectInfo {
    int32_t evalNumber = 0;
    int32_t boxNumber = 0;
    double value = 0;
    double volume = 0;
};

// One box split of the global method.
class OptBranchData : public OptBaseData {
public:
    HRectInfo parent;
    List<HRectInfo> children;
};

// One entry of a node's event log; the log owns data.
struct EventDataElt {
    int32_t code = 0;
    OptBaseData* data = nullptr;
};

// The published view of one point.
class OptPointDataPV : public ZRObject {
public:
    static zrClassInfo cinfo_OptPointDataPV;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_OptPointDataPV; }

    zrClassInfo* getClassInfo() const override { return &cinfo_OptPointDataPV; }
    void OnPublish() override;

    OptPointData point;
};

// Run event codes.
enum {
    OPTEVT_RUNSTARTED = 0,
    OPTEVT_RUNFINISHED = 1,
    OPTEVT_POINTSDELETED = 2,
    OPTEVT_POINTADDED = 3,
    OPTEVT_BOXSPLIT = 4,
    OPTEVT_SELECTIONCHANGED = 5
};

class OptimiserNode : public zrProjectNode {
public:
    static zrClassInfo cinfo_OptimiserNode;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_OptimiserNode; }
    static TBlockSig getTextBlockSignature() { return TBlockSig{"SVOptimiser", 1, 2}; }
    // A state file holds at most this many cached runs.
    enum { MaxCachedRuns = 100000 };

    OptimiserNode();
    OptimiserNode(const OptimiserNode&) = delete;
    OptimiserNode& operator=(const OptimiserNode&) = delete;

    zrClassInfo* getClassInfo() const override { return &cinfo_OptimiserNode; }
    ~OptimiserNode() override;

protected:
    void OnSaveState(FILE* f) override;
    bool OnLoadState(FILE* f, int version) override;

public:
    void OnPublish() override;
    bool CanEnShow() const override { return true; }
    bool ReadTB(TextBlock& block) override;
    bool WriteTB(TextBlock& block) override;
    void Prepare() override;
    void ExtractSFiles(FILE* pack) override;
    void StoreSFiles(FILE* pack) override;

    // The source node by the settings' name, through the parent's
    // "findnode"; empty with the error set when there is none.
    ZRCommandElt FindSourceNode();
    // The same with the run settings' name (the settings' when that is
    // empty), kept as the work node.
    void FindWorkNode();
    // values[1..n], one per variable of the run settings.
    void SetWorkNodeVariables(const Vector<double>& values, bool updateViews);
    // Resolves the work node, binds the run settings' variables to the
    // project's variables of the same names and sets them to values[1..n]
    // with view update; false with the error set.
    bool MoveWorkNodeTo(const Vector<double>& values);

    // The point store.
    void AddPoint(const OptPointData& point);
    void RecordBranch(const OptBranchData& branch);
    void RaiseRunEvent(int code, OptBaseData* data);
    void ClearPoints();
    void DeletePoints();
    void SelectPoint(const OptPointData& point);
    // Null when the point list is empty.
    const OptPointData* BestPoint() const;

    OptimiserParms& getParms() { return mParms; }
    OptimiserParms& getRunParms() { return mRunParms; }
    const List<OptPointData*>& getPointList() const { return pointlist; }
    const List<EventDataElt>& getEventLog() const { return eventlog; }
    OptPointDataPV& getSelectedPoint() { return selectedpoint; }
    zrEventSource& getRunEventSource() { return mRunEvents; }
    SFHandler& getSFHandler() { return mSFHandler; }
    int getCachedRunCount() const { return mCachedRuns; }
    bool IsRunning() const { return mRunning; }
    const ZRCommandElt& getWorkNode() const { return mWorkNode; }

    // A run: cachedRun 0 starts one (replaying a matching cached run
    // first), k >= 1 replays cached run k.  Failures in the error record.
    void RunOptimiser(int cachedRun);
    // Reads cached run k's settings into the settings and replays it.
    void LoadCachedRun(int k);
    // The current objective of the run; null with the error set.
    ObjFunc* getCurrObjFunc();
    // One evaluation at x (values 1..n): the value to minimise.
    double EvaluateObjective(const Vector<double>& x, int evalNumber);
    // The objective's instructions and expression at the variables' present
    // values; s receives the sub-objective values.  An objective whose value
    // is not real there gives NaN (the point is invalid, never its real part).
    double RunObjective(Vector<std::complex<double>>& s);
    // What a run would evaluate for objective f at the project's present
    // values of the settings' variables, on the source node: every row and
    // then the objective.  rows: each row that keeps a value, as its text
    // (or output variable with index) and the value; false with the error
    // set as a run would set it.
    // (variables, when given, are the names of the variables in place of
    // the settings', as a settings dialog holds them before its OK).
    bool TestObjective(const ObjFunc& f, std::vector<std::pair<std::string, std::complex<double>>>& rows,
                       double& value, const std::vector<std::string>* variables = nullptr);
    // The quasi-Newton method's value at x (no point recorded; fresh tells
    // whether the work node now holds x) and its forward-difference
    // gradient at the same x, given the value f the method received; the
    // gradient request records the point with its derivatives.
    double EvaluateValueQN(const Vector<double>& x, Vector<std::complex<double>>& s, bool& fresh);
    void GradientFD(double f, const Vector<double>& x, Vector<double>& g, int evalNumber,
                    const Vector<std::complex<double>>& subobjvals);
    // The adjoint gradient of a Mode Power objective from a device node's
    // derivative commands at the point of the value f; fresh: the work node
    // still holds x.  Records the point like GradientFD.
    void GradientAnalytic(double f, const Vector<double>& x, Vector<double>& g, int evalNumber,
                          const Vector<std::complex<double>>& subobjvals, bool fresh);
    // The adjoint inputs of the objective for output coefficients b
    // (backward, left end) and a (forward, right end): q like b, p like a;
    // false with the error set.
    bool ComputeAdjointInputs(Vector<std::complex<double>>& q, Vector<std::complex<double>>& p,
                              const Vector<std::complex<double>>& b, const Vector<std::complex<double>>& a);
    // The objective's value with its coefficient variables taken from b and a.
    double EvaluateFromCoefficients(const Vector<std::complex<double>>& b, const Vector<std::complex<double>>& a);
    // Whether a run of the run settings on the work node takes its
    // gradients from the device's derivative commands.
    bool UsesAnalyticGradient();

    // Cached runs.
    int FindMatchingCachedRun();
    bool DeleteCachedRun(int k);
    bool DeleteMatchingCachedRun();
    bool RecoverLostCacheFiles();
    ZRString RecoveryListPath();
    // The run settings' block as stored in a cached-run file.
    std::string RunSettingsText() const;
    std::string SettingsText(const OptimiserParms& parms) const;
    const ZRString& getCachedRunPath(int k);

    double minobjval = 0;
    double maxobjval = 0;

private:
    bool PrepareOptimiser(bool newRun, ZRString& varNames);
    // The project variables of the run settings' variables, by name;
    // false with the error set when one is missing.
    bool BindProjectVariables();
    // The objective's own value at x, from the cached run or computed
    // (computed then true); false with the error set.
    bool ValueAt(const Vector<double>& x, Vector<std::complex<double>>& s, double& v, bool& computed);
    // The error that ends a run whose objective is v (not finite) at x.
    // (named: the variables' names, the run settings' when null)
    void RefuseValueAt(const Vector<double>& x, double v, const std::vector<std::string>* named = nullptr);
    // The objective's last value as the expression gave it (RefuseValueAt
    // names a complex one).
    std::complex<double> mLastObjective;
    double ObjectiveValue(const std::complex<double>& z);
    void SetPolishMode(const char* mode);
    // Runs one method of the run settings (1 to 4) from x.
    void RunMethod(Vector<double>& x, int n);
    // Says in the messages why the run's method ended.
    void ReportStop(bool newRun, int cachedRun);
    // The texts of the independent variables in the project (a value, or
    // the expression that gives it), in the run's order.
    std::vector<std::string> VariableTexts();
    void ReportVariablesLeft(const std::vector<std::string>& before, int evaluation);
    bool ChooseObjective();
    bool PrepareObjective();
    bool OpenCachedRun(int k);
    bool SwitchToRecording();
    void CloseCachedRun();
    bool ReadCachedValue(double& x);
    void WriteCachedValue(double x);
    // Ends one evaluation's values: they reach the file now, so that a run
    // killed at any moment resumes from every point it recorded.
    void EndCachedRecord();
    ZRString CreateRecoveryList();

    OptimiserParms mParms;
    int32_t mRunMode = 2;
    List<ZRParameterC> mObjNameSpace;
    int32_t mCachedRuns = 0;
    int32_t mRunVars = 0;
    Vector<double> mLower, mUpper;
    ZRCommandElt mWorkNode;
    FILE* mCachedFile = nullptr;
    ZRString mCachedPath;
    SFHandler mSFHandler;
    int32_t mEvalMode = 1;
    bool mRunning = false;
    zrEventSource mRunEvents;
    List<EventDataElt> eventlog;
    OptimiserParms mRunParms;
    OptPointDataPV selectedpoint;
    int32_t mCachedVersion = 0, mStoredPoints = 0, mPointsRead = 0;
    List<OptPointData*> pointlist;
    Array1d<std::complex<double>*> mValueSlots;
    Array1d<zrNamedVariable*> mProjectVars;
    ObjFunc mOwnObjFunc;
    int32_t mCurrObjFunc = -1;
    zrProjectRunScope* mRunScope = nullptr;  // the running run's indicator
};

#endif
