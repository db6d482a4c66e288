// Editing and plotting a weighting function that a project object
// publishes (a taper's shape, a scanner's interpolation function): its
// formula text in a multi-line editor, its declared user parameters
// in a list, and a chart of its three weights over the unit interval.  Edits
// reach the object as commands on its published "string" and "params".
#ifndef TESSOLAN_SHELL_TSWEIGHTEDIT_H
#define TESSOLAN_SHELL_TSWEIGHTEDIT_H

#include "zrcore/base/zrarray.h"
#include "zrcore/dialogs/zrlisteditor.h"
#include "zrcore/object/zrparameter.h"

class WeightFunc;
class ZRCommandBase;
class wxWindow;
class zrNameSpace;
class zvChart;

// The help text the formula editor shows.
extern const char* const kWeightFuncSyntax;

// Each runs its dialog modally, applies what was confirmed through the
// command object (the application's when none is given) and shows any
// pending error before it returns.
void EditWeightFuncPV(const ZRString& path, wxWindow* parent, zrNameSpace* space,
                      ZRCommandBase* commands = nullptr);
void EditWeightFuncParsPV(const ZRString& path, wxWindow* parent, zrNameSpace* space,
                          ZRCommandBase* commands = nullptr);
// A chart window under the application's top window; returned for callers
// that place it.
zvChart* PlotWeightFunction(WeightFunc& w);

// The weighting function published at the path, or null.
WeightFunc* FindWeightFunc(ZRCommandBase* commands, const ZRString& path);

// A fixed-length list of parameters, one line "[i]:   expression" each.
class ParamListDlg : public ListEditorDlg {
public:
    ParamListDlg(wxWindow* parent, const char* resourceName, zrNameSpace* space);

    void OnGetSelectionString(ZRString& text) override;
    bool OnDeleteElt(int index) override;
    void OnInsertElt(int, const ZRString&) override {}
    void OnLoadElt(int index) override;
    void OnStoreElt(int index) override;
    void OnCopyElt(int) override {}
    void OnPasteElt(int) override {}
    int OnGetNoOfElts() override;

    Array1d<zrParameter<double>> params;
    zrParameter<double> edited;
    int currentIndex = 0;
};

#endif
