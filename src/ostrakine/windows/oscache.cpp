// The cached-run dialog: the node's stored runs, newest first, with the
// date and main settings of each; deletes runs and names the one to load.
#include <cstdio>
#include <string>

#include <wx/msgdlg.h>

#include "ostrakine/windows/osoptions.h"
#include "zrcore/app/zrguihooks.h"
#include "zrcore/base/zrconvert.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtextblock.h"

namespace {

// Writes a pending error as a warning and clears it; the internal code
// error is left for its own display.
void WarnAndClear()
{
    const int code = int(zrerr());
    if (code == 0 || code == 507) return;
    wlprintf("%s\n", zrerr().chars());
    zrerr().reset();
}

}  // namespace

CacheDialog::CacheDialog(wxWindow* parent, OptimiserNode* node)
    : ListEditorDlg(parent, "ID_CACHEDIALOG", 0), mNode(node)
{
    DConnectID(mMethod, 30686);
    DConnectID(mObjective, 30722);
    DConnectID(mPrecision, 30685);
    DConnectID(mAnalytic, 30684);
    DConnectID(mDate, 30716);
    const int n = node->getCachedRunCount();
    for (int i = 1; i <= n; ++i) {
        if (int(zrerr()) != 0) WarnAndClear();
        FBuff file;
        file.LoadFile(node->getCachedRunPath(i).Chars());
        if (int(zrerr()) != 0 || !file.getText()) {
            WarnAndClear();
            continue;
        }
        const std::string text = file.getText();
        const size_t eol = text.find('\n');
        const std::string first = text.substr(0, eol);
        const size_t v = first.find("VERSION");
        CacheDialogDataElt e;
        e.date = ZRString((v == std::string::npos ? first : first.substr(0, v)).c_str());
        if (eol == std::string::npos) continue;
        file.setPosn(unsigned(eol + 1));
        TextBlock block;
        if (!block.LoadBlock(file)) {
            WarnAndClear();
            continue;
        }
        if (!block.Loaded()) continue;
        const TBlockSig sig = OptimiserNode::getTextBlockSignature();
        block.StartRead(TBlockSig{sig.type, 0, 0}, false);
        if (int(zrerr()) != 0 && int(zrerr()) != 507) {
            WarnAndClear();
            continue;
        }
        OptimiserParms parms;
        FBuff others;
        if (!parms.ReadSettings(block, others)) {
            WarnAndClear();
            continue;
        }
        e.run = i;
        e.method = osMethodName(parms.optmethod);
        e.objective = ObjectiveCallString(parms);
        e.precision = numtoA(parms.precision);
        e.analytic = parms.analyticderivs > 0 ? "yes" : "no";
        mEntries.insert(mEntries.begin(), e);
    }
    const int k = node->FindMatchingCachedRun();
    for (size_t p = 0; p < mEntries.size(); ++p)
        if (k > 0 && mEntries[p].run == k) SetListSelectionA(unsigned(p + 1));
}

int CacheDialog::OnGetNoOfElts() { return int(mEntries.size()); }

void CacheDialog::OnGetSelectionString(ZRString& text)
{
    text.sprintf("%s   ;   %s   ;   %s", mDate.Chars(), mMethod.Chars(), mObjective.Chars());
}

void CacheDialog::OnLoadElt(int index)
{
    if (index < 1 || index > int(mEntries.size())) return;
    const CacheDialogDataElt& e = mEntries[size_t(index - 1)];
    mRun = e.run;
    mMethod = e.method;
    mObjective = e.objective;
    mPrecision = e.precision;
    mAnalytic = e.analytic;
    mDate = e.date;
}

void CacheDialog::OnStoreElt(int index)
{
    if (index < 1 || index > int(mEntries.size())) return;
    CacheDialogDataElt& e = mEntries[size_t(index - 1)];
    e.run = mRun;
    e.method = mMethod;
    e.objective = mObjective;
    e.precision = mPrecision;
    e.analytic = mAnalytic;
    e.date = mDate;
}

bool CacheDialog::OnDeleteElt(int index)
{
    if (index < 1 || index > int(mEntries.size())) return false;
    if (zrMessageBox("This will erase all data in the highlighted run.\nDo you want to continue?", "",
                     wxOK | wxCANCEL | wxICON_QUESTION, this) != wxOK)
        return false;
    const int n = mNode->getCachedRunCount();
    const int run = mEntries[size_t(index - 1)].run;
    osExecuteOnNode(mNode, ".deletecachedrun(" + std::to_string(run) + ")");
    // A deletion that failed keeps its entry: removing it and renumbering
    // would no longer match the node's runs, and OK would load another one.
    if (int(zrerr()) != 0 || mNode->getCachedRunCount() != n - 1) {
        if (int(zrerr()) != 0) {
            zrerr().display(1);
            zrerr().reset();
        }
        return false;
    }
    mEntries.erase(mEntries.begin() + (index - 1));
    // The node moved its last run into the gap.
    for (CacheDialogDataElt& e : mEntries)
        if (e.run == n) e.run = run;
    if (mRun == n) mRun = run;
    return true;
}
