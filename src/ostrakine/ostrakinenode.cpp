// The optimiser node: its commands, its point store, its settings block and
// its state (the number of cached runs).
#include "ostrakine/ostrakinenode.h"
#include "ostrakine/osrun.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zrcore/base/zrerror.h"
#include "zrcore/object/zrcommandbind.h"
#include "zrcore/object/zrcommandfn.h"
#include "zrcore/object/zrnamedvar.h"
#include "zrcore/object/zrpublish.h"

namespace {

ZRObject* NewOptimiserNode() { return new OptimiserNode; }

ZRCommandElt IntElt(int v)
{
    ZRCommandElt e;
    e.Init(new int(v), ZRCMD_INT, true, false, 0, nullptr, nullptr, nullptr);
    return e;
}

}  // namespace

zrClassInfo OptimiserNode::cinfo_OptimiserNode("OptimiserNode", &zrProjectNode::cinfo_zrProjectNode, nullptr,
                                               NewOptimiserNode);

OptimiserNode::OptimiserNode()
{
    // Handle "0" belongs to the node itself. The cached runs take their own numbers as handles,
    // from 1 upwards, so a run must never be numbered 0.
    setSFHandle(mSFHandler, "0");
    // OnLoadState accepts this version only; a change to what OnSaveState writes needs both
    // changed together.
    mStateVersion = 1;
    ClearPoints();
}

OptimiserNode::~OptimiserNode()
{
    ClearPoints();
    if (mCachedFile) std::fclose(mCachedFile);
    mCachedFile = nullptr;
}

// ------------------------------------------------------------ state

void OptimiserNode::OnSaveState(FILE* f)
{
    // A fixed width keeps the stored form independent of the size of int; OnLoadState reads the
    // same type.
    const int32_t n = mCachedRuns;
    std::fwrite(&n, sizeof n, 1, f);
}

bool OptimiserNode::OnLoadState(FILE* f, int version)
{
    if (version != 1) return false;
    int32_t n = 0;
    if (std::fread(&n, sizeof n, 1, f) != 1) return false;
    // The count comes from a file, so it is checked before it bounds any loop over the runs.
    if (n < 0 || n > MaxCachedRuns) {
        mCachedRuns = 0;
        return false;
    }
    // The handles of runs 1 to n keep their files in the project's state
    // pack.  Only the runs whose files the handler holds are registered: a
    // registration looks through every handle, so registering all n of a
    // count read from a file would take time quadratic in it.
    std::vector<std::string> present;
    // The keys are gathered first and registered after the walk, so that a registration cannot
    // disturb the list being walked.
    for (const List_element<SVcacheElt>* e = mSFHandler.getHandles().first_element(); e; e = e->next) {
        const char* id = e->value.id.Chars();
        char* end = nullptr;
        const long k = std::strtol(id, &end, 10);
        // The whole id must be a number from 1 to n: "12" passes when n is 12 or more, while "0",
        // "3x" and an empty id are left out.
        if (end != id && !*end && k >= 1 && k <= n) present.push_back(id);
    }
    for (const std::string& key : present) mSFHandler.RegisterSFHandle(key.c_str());
    // The full count stands even if some files were not held; FindMatchingCachedRun passes over a
    // run whose file does not open.
    mCachedRuns = n;
    return true;
}

// Reads the settings block of run k into local objects, and only when all of it has been read
// replaces mParms and replays the run. A caller must first make sure that no optimisation is
// running, as the loadcachedrun command does, because mParms changes before RunOptimiser makes its
// own check.
void OptimiserNode::LoadCachedRun(int k)
{
    if (k < 1 || k > mCachedRuns) {
        zrerr().set("idx out of range\n");
        return;
    }
    // The stored settings become the node's, then the run replays them.
    FILE* f = std::fopen(getCachedRunPath(k).Chars(), "rb");
    if (!f) {
        zrerr().set("could not open cached run %d\n", k);
        return;
    }
    std::string text, line;
    bool separated = false;
    int c = 0;
    bool first = true;
    while ((c = std::fgetc(f)) != EOF) {
        if (c != '\n') {
            line += char(c);
            continue;
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The first line is the date and version header, which is no part of the settings block.
        if (!first) {
            // Must stay equal to kSeparator in osrun.cpp, which ends the block when a run is
            // stored. Without it the file is refused below, since the block may be cut short.
            if (line == "************************") {
                separated = true;
                break;
            }
            text += line + "\n";
        }
        first = false;
        line.clear();
    }
    std::fclose(f);
    TextBlock b;
    OptimiserParms parms;
    FBuff others;
    if (!separated || !b.LoadBlock(text.c_str()) ||
        !b.StartRead(TBlockSig{getTextBlockSignature().type, 0, 0}, false) || !parms.ReadSettings(b, others)) {
        // A more exact error set while reading the block is kept; the general one only fills the
        // gap.
        if (!zrerr()) zrerr().set("cached run %d cannot be read\n", k);
        return;
    }
    mParms = parms;
    // The settings' views learn of the stored settings before the replay.
    RaisePropChanged(getEventNode());
    // k is at least 1 here, so this is a replay; 0 would start a new run.
    RunOptimiser(k);
}

void OptimiserNode::Prepare()
{
    // OnLoadState can return without touching the count, so it is cleared first and a node without
    // usable state has no runs.
    mCachedRuns = 0;
    LoadState();
    zrProjectNode::Prepare();
}

void OptimiserNode::ExtractSFiles(FILE* pack)
{
    mSFHandler.ExtractSFiles(pack, getSFHandlerName(this).Chars());
    zrProjectNode::ExtractSFiles(pack);
}

void OptimiserNode::StoreSFiles(FILE* pack)
{
    // Keeps the order and the name that ExtractSFiles uses: the node's own files, then those of
    // the base class.
    mSFHandler.StoreSFiles(pack, getSFHandlerName(this).Chars());
    zrProjectNode::StoreSFiles(pack);
}

// ------------------------------------------------------------ text block

bool OptimiserNode::WriteTB(TextBlock& block)
{
    block.StartWrite(getTextBlockSignature(), getName().Chars(), nullptr);
    // The result tells of the settings only; child nodes and state are written whatever it is.
    const bool ok = mParms.WriteSettings(block);
    WriteChildNodes(block);
    block.EndWrite();
    SaveState();
    return ok;
}

bool OptimiserNode::ReadTB(TextBlock& block)
{
    if (!block.Loaded()) return false;
    if (!block.StartRead(TBlockSig{getTextBlockSignature().type, 0, 0}, false)) return false;
    FBuff others;
    // What ReadSettings leaves in others goes on to CreateChildNodes, the counterpart of the child
    // nodes that WriteTB puts after the settings.
    const bool ok = mParms.ReadSettings(block, others);
    block.EndRead();
    others.setPosn(0);  // appending left the position at the end
    CreateChildNodes(others);
    return ok;
}

// ------------------------------------------------------------ source and work node

ZRCommandElt OptimiserNode::FindSourceNode()
{
    // Looks up the source of the settings as they stand now, whereas FindWorkNode prefers the
    // source that the last run used.
    if (mParms.sourcenode.Empty()) {
        zrerr().set("must specify a source node\n");
        return ZRCommandElt();
    }
    if (!mParent) {
        zrerr().set("could not find node \"%s\"\n", mParms.sourcenode.Chars());
        return ZRCommandElt();
    }
    ZRCommandElt find = mParent->getPublishedElt("findnode", false);
    return find.ExecuteFn(InsertCtlChars(mParms.sourcenode).Chars());
}

void OptimiserNode::FindWorkNode()
{
    // The run's own source comes first, so that editing the settings after a run does not turn its
    // results to another node. Before any run has set one, the current setting serves.
    const ZRString& name = mRunParms.sourcenode.Empty() ? mParms.sourcenode : mRunParms.sourcenode;
    // Dropped before the lookup, so that a failure leaves no reference to an earlier node.
    mWorkNode = ZRCommandElt();
    if (!mParent) {
        zrerr().set("could not find node \"%s\"\n", name.Chars());
        return;
    }
    ZRCommandElt find = mParent->getPublishedElt("findnode", false);
    mWorkNode = find.ExecuteFn(InsertCtlChars(name).Chars());
}

// Writes each value to its value slot and its project variable, where these exist. The order is
// that of the run's variable list, not of the current settings; a shorter vector sets only the
// leading variables.
void OptimiserNode::SetWorkNodeVariables(const Vector<double>& values, bool updateViews)
{
    if (!mWorkNode.alloced()) return;
    const int n = mRunParms.indepvarlist.size();
    for (int i = 1; i <= n && i <= values.size(); ++i) {
        const std::complex<double> z(values[i], 0.0);
        // The arrays may be shorter than the variable list and may hold null entries, so the
        // bounds are tested before the entry.
        if (mValueSlots.get_lbd() <= i && i <= mValueSlots.get_ubd() && mValueSlots[i]) *mValueSlots[i] = z;
        if (mProjectVars.get_lbd() <= i && i <= mProjectVars.get_ubd() && mProjectVars[i]) mProjectVars[i]->SetValue(z);
    }
    if (updateViews) {
        ZRCommandElt e = mWorkNode.getChildElt("updateviews", false);
        if (e.alloced()) e.ExecuteFn("");
    }
}

// ------------------------------------------------------------ point store

void OptimiserNode::AddPoint(const OptPointData& point)
{
    // The size tests must come before the append. ClearPoints leaves both extremes at 0, so a
    // first value of 5 has to set both; by comparison alone the minimum would stay 0.
    if (pointlist.size() == 0 || minobjval > point.objval) minobjval = point.objval;
    if (pointlist.size() == 0 || point.objval > maxobjval) maxobjval = point.objval;
    OptPointData* p = new OptPointData(point);
    pointlist.append(p);
    // The list and the event log now share this pointer. The log owns it, and ClearPoints deletes
    // it from there only.
    RaiseRunEvent(OPTEVT_POINTADDED, p);
}

void OptimiserNode::RecordBranch(const OptBranchData& branch)
{
    // The log keeps its data until ClearPoints, so it gets a heap copy rather than the caller's
    // object.
    RaiseRunEvent(OPTEVT_BOXSPLIT, new OptBranchData(branch));
}

void OptimiserNode::RaiseRunEvent(int code, OptBaseData* data)
{
    // Logged before it is raised, so a listener that reads the log finds the event there. data may
    // be null, as for the start and end of a run; otherwise the log takes ownership.
    eventlog.append(EventDataElt());
    EventDataElt& e = eventlog[eventlog.size()];
    if (e.data != data) delete e.data;
    e.code = code;
    e.data = data;
    mRunEvents.RaiseEvent(code, data, nullptr);
}

void OptimiserNode::ClearPoints()
{
    // This also frees the points that pointlist refers to, so the two lists must be emptied
    // together. The selected point is a separate object and stays.
    for (int i = 1; i <= eventlog.size(); ++i) delete eventlog[i].data;
    eventlog.unalloc();
    pointlist.unalloc();
    minobjval = maxobjval = 0;
}

void OptimiserNode::DeletePoints()
{
    ClearPoints();
    // Raised directly, not through RaiseRunEvent, which would add an entry to the log just
    // emptied; FindMatchingCachedRun takes a log with entries to mean that a run is loaded.
    mRunEvents.RaiseEvent(OPTEVT_POINTSDELETED, nullptr, nullptr);
}

// Copies the point's fields, so the selection does not depend on the point list. The work node is
// not moved; updateworknode does that.
void OptimiserNode::SelectPoint(const OptPointData& point)
{
    OptPointData& s = selectedpoint.point;
    s.evalNumber = point.evalNumber;
    s.objval = point.objval;
    s.subobjvals = point.subobjvals;
    s.pars = point.pars;
    s.derivs = point.derivs;
    mRunEvents.RaiseEvent(OPTEVT_SELECTIONCHANGED, nullptr, nullptr);
}

const OptPointData* OptimiserNode::BestPoint() const
{
    if (pointlist.size() == 0) return nullptr;
    // The direction is that of the run that made the points, even if the setting has been changed
    // since.
    const bool maximising = mRunParms.maximise != 0;
    const OptPointData* best = pointlist[1];
    for (int i = 2; i <= pointlist.size(); ++i) {
        const OptPointData* p = pointlist[i];
        // Strict comparisons keep the earliest of equal points: minimising over 4, 2, 2 gives the
        // second.
        if (maximising ? p->objval > best->objval : p->objval < best->objval) best = p;
    }
    return best;
}

// ------------------------------------------------------------ commands

void OptimiserNode::OnPublish()
{
    PublishVar("params", mParms, "optimisation parameters", false, nullptr);
    PublishVar("selectedpoint", selectedpoint, "selected point", true, nullptr);
    zrPublishCommand(this, "pointlistsize", "point list size", [](OptimiserNode* n, ZRCommandArgList&) -> ZRCommandElt {
        return IntElt(n->getPointList().size());
    });
    zrPublishCommand(this, "run", "(): run optimiser", [](OptimiserNode* n, ZRCommandArgList&) -> ZRCommandElt {
        if (!zrerr()) n->RunOptimiser(0);
        return ZRCommandElt();
    });
    zrPublishCommand(this, "loadcachedrun", "(idx): load cached run. omitting idx will just reload current run",
                     [](OptimiserNode* n, ZRCommandArgList& a) -> ZRCommandElt {
                         if (zrerr() || osRefuseWhileRunning()) return ZRCommandElt();
                         int k = 0;
                         if (a.nargs() >= 1) {
                             // Reading the argument can itself set an error, so k is used only
                             // after the check that follows.
                             k = a[1];
                             if (zrerr()) return ZRCommandElt();
                         } else {
                             k = n->FindMatchingCachedRun();
                             // No stored run matches: the command ends without an error.
                             if (k < 1) return ZRCommandElt();
                         }
                         n->LoadCachedRun(k);
                         return ZRCommandElt();
                     });
    zrPublishCommand(this, "deletecachedrun", "(idx): delete cached run. omitting idx will just delete current run",
                     [](OptimiserNode* n, ZRCommandArgList& a) -> ZRCommandElt {
                         if (zrerr() || osRefuseWhileRunning()) return ZRCommandElt();
                         if (a.nargs() >= 1) {
                             const int k = a[1];
                             if (!zrerr()) n->DeleteCachedRun(k);
                         } else {
                             // The run must be found before the points go. While events are logged
                             // the match uses the settings of the loaded run; once they are
                             // cleared it would use the current ones and could pick a different
                             // run.
                             n->DeleteMatchingCachedRun();
                             n->DeletePoints();
                         }
                         return ZRCommandElt();
                     });
    zrPublishCommand(this, "setselectedpointtobest", "(): sets selected point to best point in point list",
                     [](OptimiserNode* n, ZRCommandArgList&) -> ZRCommandElt {
                         // With no points there is nothing to select, and the selection stays as
                         // it was.
                         if (const OptPointData* best = n->BestPoint()) n->SelectPoint(*best);
                         return ZRCommandElt();
                     });
    zrPublishCommand(this, "setselectedpoint", "(idx): sets selected point to idx point in point list",
                     [](OptimiserNode* n, ZRCommandArgList& a) -> ZRCommandElt {
                         const int idx = a[1];
                         if (zrerr()) return ZRCommandElt();
                         if (idx < 1 || idx > n->getPointList().size())
                             zrerr().set("point idx out of range\n");
                         else
                             n->SelectPoint(*n->getPointList()[idx]);
                         return ZRCommandElt();
                     });
    zrPublishCommand(this, "setinitialpoint", "(): sets initial value of independent variables to selected point",
                     [](OptimiserNode* n, ZRCommandArgList&) -> ZRCommandElt {
                         if (osRefuseWhileRunning()) return ZRCommandElt();
                         List<IndepVar>& vars = n->getParms().indepvarlist;
                         const Vector<double>& pars = n->getSelectedPoint().point.pars;
                         // Values are matched to variables by position, so the counts must agree
                         // before any initial value is changed.
                         if (vars.size() != pars.size()) {
                             zrerr().set("Unable to update: incompatible parameters!\n");
                             return ZRCommandElt();
                         }
                         for (int i = 1; i <= vars.size(); ++i) vars[i].initval = pars[i];
                         RaisePropChanged(n->getEventNode());
                         return ZRCommandElt();
                     });
    zrPublishCommand(this, "updateworknode", "(): updates the work node to selected point",
                     [](OptimiserNode* n, ZRCommandArgList&) -> ZRCommandElt {
                         if (osRefuseWhileRunning()) return ZRCommandElt();
                         const Vector<double>& pars = n->getSelectedPoint().point.pars;
                         // Tested against the run's list, unlike setinitialpoint, because
                         // SetWorkNodeVariables goes by that list.
                         if (n->getRunParms().indepvarlist.size() != pars.size()) {
                             zrerr().set("Unable to update: incompatible parameters!\n");
                             return ZRCommandElt();
                         }
                         n->MoveWorkNodeTo(pars);
                         return ZRCommandElt();
                     });
    zrPublishCommand(this, "getworknode",
                     ": returns a reference to the work node. Use syntax \"Ref& a = getworknode()\"",
                     [](OptimiserNode* n, ZRCommandArgList&) -> ZRCommandElt {
                         // Looked up anew on each call, so the reference does not rest on an
                         // earlier lookup; a failed one yields an empty element.
                         n->FindWorkNode();
                         const ZRCommandElt& w = n->getWorkNode();
                         if (w.alloced() && w.IsKindOf(ZRCMD_OBJECT)) return w;
                         return ZRCommandElt();
                     });
    zrProjectNode::OnPublish();
}
