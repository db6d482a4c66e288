// The optimiser node's options dialog: the method and its stopping
// settings, the independent variables and the objective.  Checked on OK,
// then written into the node's settings; Cancel writes nothing.
#ifndef OSTRAKINE_WINDOWS_OSOPTIONS_H
#define OSTRAKINE_WINDOWS_OSOPTIONS_H

#include "ostrakine/windows/oswindows.h"

class wxCheckBox;
class wxNotebook;
class wxStaticText;
class wxTextCtrl;
class zrChoice;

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
    void OnDeleteObjective();
    int ShownArgFields() const;

    MkGrid* getGrid() const { return mGrid; }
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

#endif
