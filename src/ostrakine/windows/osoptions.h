// The optimiser node's options dialog: the method and its stopping
// settings, the independent variables and the objective.  Checked on OK,
// then written into the node's settings; Cancel writes nothing.
#ifndef OSTRAKINE_WINDOWS_OSOPTIONS_H
#define OSTRAKINE_WINDOWS_OSOPTIONS_H

#include <vector>

#include "ostrakine/windows/oswindows.h"
#include "zrcore/dialogs/zrlisteditor.h"

class wxCheckBox;
class wxNotebook;
class wxStaticText;
class wxTextCtrl;
class zrChoice;
class OptionsDialog;

// The description of method m ("" outside the table).
const char* osMethodDescription(int m);
// The whole text reads as a real number.
bool osIsNumber(const wxString& text, double* value);

class OptionsDialog : public DDialog {
public:
    OptionsDialog(wxWindow* parent, OptimiserNode* node);

    void OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event) override;
    void GetData() override;
    // Shows the first failing check in a box; false when one failed.
    bool CheckOptions();
    void FillObjectiveChoice();
    void UpdateObjectivePage();
    void OnAdvancedOptions();
    void OnNewObjective();
    void OnEditObjective();
    void OnDeleteObjective();
    int ShownArgFields() const;

    MkGrid* getGrid() const { return mGrid; }
    // The variables' names as the grid holds them now (before OK).
    std::vector<std::string> VariableNames() const;
    wxNotebook* getNotebook() const { return mBook; }
    zrChoice* getObjectiveChoice() const { return mObjective; }
    zrChoice* getMethodChoice() const { return mMethod; }
    wxTextCtrl* getArgField(int i) const { return mArgFields[i]; }
    const List<ZRCommandElt>& getOffered() const { return mOffered; }

private:
    ZRString OfferedName(int i) const;

    OptimiserNode* mNode;     // not owned
    OptimiserParms* mParms;  // the node's, not owned
    wxNotebook* mBook = nullptr;
    DPanel* mVarsPage = nullptr;
    DPanel* mIndepPage = nullptr;
    DPanel* mObjPage = nullptr;
    wxTextCtrl* mPrecision = nullptr;
    wxTextCtrl* mMaxEvals = nullptr;
    MkGrid* mGrid = nullptr;
    zrChoice* mObjective = nullptr;
    zrChoice* mMethod = nullptr;
    wxStaticText* mMethodText = nullptr;
    wxCheckBox* mMaximise = nullptr;
    wxTextCtrl* mArgFields[5] = {};
    wxStaticText* mArgLabels[5] = {};
    wxTextCtrl* mObjText = nullptr;
    wxWindow* mEditObj = nullptr;
    wxWindow* mDeleteObj = nullptr;
    RowClipboard mClipboard;
    List<ZRCommandElt> mOffered;
};

// One user objective function of the node, new (index 0: appended now,
// removed again unless the dialog ends with OK) or the index-th.
class NewObjFuncDialog : public DDialog {
public:
    // copyFrom: the options dialog's chosen objective entry (from 0) offered
    // as the source of a copy, negative for none; offered: its offered
    // objectives.
    NewObjFuncDialog(OptionsDialog* parent, OptimiserNode* node, int index, int copyFrom,
                     const List<ZRCommandElt>& offered);
    int DoExecute() override;
    void OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event) override;
    void GetData() override;
    // Shows the first failing check in a box; false when one failed.
    bool CheckFunction();
    void OnTestCommands();

    MkGrid* getGrid() const { return mGrid; }
    wxTextCtrl* getTypeField() const { return mType; }
    wxTextCtrl* getExpressionField() const { return mExpr; }

private:
    ObjFunc& Edited();

    MkGrid* mGrid = nullptr;
    OptimiserParms* mParms;  // the node's, not owned
    OptimiserNode* mNode;    // not owned
    wxTextCtrl* mExpr = nullptr;
    wxTextCtrl* mType = nullptr;
    RowClipboard mClipboard;
    int mIndex;
    OptionsDialog* mOptions;  // the settings dialog that opened this one
};

// One listed cached run.
struct CacheDialogDataElt {
    int run = 0;
    ZRString method;
    ZRString objective;
    ZRString precision;
    ZRString analytic;
    ZRString date;
};

// "&Previous Calc.": the node's cached runs, newest first; the run to load
// is getRunIndex() when it ends with OK.
class CacheDialog : public ListEditorDlg {
public:
    CacheDialog(wxWindow* parent, OptimiserNode* node);

    void OnGetSelectionString(ZRString& text) override;
    bool OnDeleteElt(int index) override;
    void OnInsertElt(int, const ZRString&) override {}
    void OnLoadElt(int index) override;
    void OnStoreElt(int index) override;
    void OnCopyElt(int) override {}
    void OnPasteElt(int) override {}
    int OnGetNoOfElts() override;

    int getRunIndex() const { return mRun; }
    const std::vector<CacheDialogDataElt>& getEntries() const { return mEntries; }

private:
    OptimiserNode* mNode;  // not owned
    std::vector<CacheDialogDataElt> mEntries;
    int mRun = 0;
    ZRString mMethod, mObjective, mPrecision, mAnalytic, mDate;
};

#endif
