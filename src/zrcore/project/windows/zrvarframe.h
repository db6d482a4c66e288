// The window of a variables node: a grid of the node's variables (name,
// expression, current value) with menu items and tools to add, rename,
// move and delete variables and to save the project.  The window never
// changes the node itself: every edit becomes a command addressed to the
// node and runs through the application's command object, so an edit in
// the window has the same effect and leaves the same log as the command
// typed by hand.  The window then follows the node's variable events and
// the name space's change events.
#ifndef ZRCORE_PROJECT_WINDOWS_ZRVARFRAME_H
#define ZRCORE_PROJECT_WINDOWS_ZRVARFRAME_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <memory>
#include <vector>

#include <wx/dialog.h>

#include "zrcore/app/zrnodeview.h"
#include "zrcore/base/zrevent.h"
#include "zrcore/base/zrstring.h"

class wxGrid;
class wxGridEvent;
class wxStaticText;
class wxTextCtrl;
class wxUpdateUIEvent;
class zrNameSpace;
class zrVariablesFrame;
class zrVariablesNode;

// Command ids of the variables frame.
enum {
    ZRID_VAR_SAVEPROJECT = 100,
    ZRID_VAR_SAVEPROJECTAS = 101,
    ZRID_VAR_CLOSE = 102,
    ZRID_VAR_NEW = 103,
    ZRID_VAR_RENAME = 104,
    ZRID_VAR_RAISE = 105,
    ZRID_VAR_LOWER = 106,
    ZRID_VAR_DELETE = 107
};

class zrVariablesNodeView : public zrNodeView {
public:
    static zrClassInfo cinfo_zrVariablesNodeView;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_zrVariablesNodeView; }
    zrClassInfo* getClassInfo() const override { return &cinfo_zrVariablesNodeView; }

    explicit zrVariablesNodeView(zrProjectNode* node = nullptr);
    ~zrVariablesNodeView() override;

    bool IsDisplayed() override { return getFrame() != nullptr; }
    bool Display() override;
    bool Undisplay() override;
    zrVariablesFrame* getVariablesFrame() const;
};

// Hands the events the frame's listener receives to the frame.
class zrVariablesFrameEventHandler : public ZRObject {
public:
    explicit zrVariablesFrameEventHandler(zrVariablesFrame* frame) : mFrame(frame) {}
    void OnEvent(zrEvent& event, int tag) override;

private:
    zrVariablesFrame* mFrame;  // not owned
};

class zrVariablesFrame : public zrNodeFrame {
public:
    zrVariablesFrame(zrNodeView* view, wxWindow* parent);
    ~zrVariablesFrame() override;

    void InitMenuBar();
    void InitToolBar();
    void InitPropertyEditor();
    void UpdatePropertyEditor();
    using wxFrame::SetTitle;
    void SetTitle();
    void OnEvent(zrEvent& event, int tag);

    wxGrid* getGrid() const { return mGrid; }
    // The selected row (0-based), or -1.
    int getSelectedRow() const;
    void SelectRow(int row);

    void OnSize(wxSizeEvent& e);
    void OnClose(wxCloseEvent& e);
    void OnActivateFrame(wxActivateEvent& e);
    void OnPropEditorChanged(wxGridEvent& e);
    void OnSaveProject(wxCommandEvent& e);
    void OnSaveProjectAs(wxCommandEvent& e);
    void OnCloseMenu(wxCommandEvent& e);
    void OnNewVariable(wxCommandEvent& e);
    void OnRenameVariable(wxCommandEvent& e);
    void OnRaiseVariable(wxCommandEvent& e);
    void OnLowerVariable(wxCommandEvent& e);
    void OnDeleteVariable(wxCommandEvent& e);
    void OnSaveProjectUiUpdate(wxUpdateUIEvent& e);
    void OnSaveProjectAsUiUpdate(wxUpdateUIEvent& e);
    void OnVariableSelectedUiUpdate(wxUpdateUIEvent& e);
    void OnRaiseVariableUiUpdate(wxUpdateUIEvent& e);
    void OnLowerVariableUiUpdate(wxUpdateUIEvent& e);

protected:
    zrVariablesNode* GetVariablesNode() const;
    // Runs "<node path>.<command>" through the application's command object.
    void Execute(const ZRString& command);
    void HandleVariableChanged();

private:
    void FitGrid();
    // Ends an edit in progress without taking it.
    void CloseCell();
    ZRString RowName(int row) const;

    std::unique_ptr<zrVariablesFrameEventHandler> mHandler;
    zrEventListener mListener;
    zrEventSource* mVarSource = nullptr;   // the node's variable events
    zrEventSource* mNameSource = nullptr;  // the name space's change events
    zrNameSpace* mNameSpace = nullptr;
    wxGrid* mGrid = nullptr;
    std::vector<std::unique_ptr<ZRString>> mCopies;  // one expression per row

    wxDECLARE_EVENT_TABLE();
};

// Asks for a variable name: only letters, digits and underscores, a letter
// first, not used in the name space or its parents.
class zrVariableNameDialog : public wxDialog {
public:
    zrVariableNameDialog(zrNameSpace* ns, wxWindow* parent, const wxString& title, const wxString& initialName,
                         const wxPoint& position);
    ~zrVariableNameDialog() override;

    wxString GetEnteredName() const;
    wxTextCtrl* getNameField() const { return mName; }
    wxStaticText* getMessage() const { return mMessage; }
    wxStaticText* getPrompt() const { return mPrompt; }
    // The OK button's check of the entered text: wxID_OK or wxID_CANCEL to
    // end the dialog, or 0 to keep it open (message and prompt set).
    int CheckName();
    void OnOK(wxCommandEvent& e);

private:
    // Shows text in the message line, the dialog grown to hold it whole.
    void Say(const wxString& text);
    zrNameSpace* mNameSpace;
    wxString mInitial;
    wxStaticText* mMessage = nullptr;
    wxStaticText* mPrompt = nullptr;
    wxTextCtrl* mName = nullptr;

    wxDECLARE_EVENT_TABLE();
};

ZRCORE_API_END
#endif
