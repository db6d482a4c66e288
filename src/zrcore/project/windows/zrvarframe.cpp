#include "zrcore/project/windows/zrvarframe.h"

#include <algorithm>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/grid.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

#include "zrcore/app/zrapp.h"
#include "zrcore/app/zrappservices.h"
#include "zrcore/app/zrresource.h"
#include "zrcore/app/zrrunlevel.h"
#include "zrcore/app/zrtreeview.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/dialogs/zrmsgdialogs.h"
#include "zrcore/object/zrcommandfn.h"
#include "zrcore/object/zrnamedvar.h"
#include "zrcore/project/zrclipboard.h"
#include "zrcore/object/zrcommand.h"
#include "zrcore/project/zrproject.h"
#include "zrcore/project/zrvarnode.h"

namespace {

ZRObject* MakeVariablesNodeView() { return new zrVariablesNodeView(nullptr); }

wxString W(const ZRString& s) { return wxString::FromUTF8(s.Chars()); }
ZRString Z(const wxString& s) { return ZRString(s.utf8_str().data()); }

// Holds warnings back while a grid edit becomes a command, on every way out.
class DeferWarningsScope {
public:
    DeferWarningsScope()
    {
        if (zrApp* a = zrApp::getInstance()) a->DeferWarnings(true);
    }
    ~DeferWarningsScope()
    {
        if (zrApp* a = zrApp::getInstance()) a->DeferWarnings(false);
    }
    DeferWarningsScope(const DeferWarningsScope&) = delete;
    DeferWarningsScope& operator=(const DeferWarningsScope&) = delete;
};

enum { COL_NAME = 0, COL_EXPR = 1, COL_VALUE = 2 };

}  // namespace

// ---------------------------------------------------------------- view

zrClassInfo zrVariablesNodeView::cinfo_zrVariablesNodeView("zrVariablesNodeView", &zrNodeView::cinfo_zrNodeView,
                                                           nullptr, MakeVariablesNodeView);

zrVariablesNodeView::zrVariablesNodeView(zrProjectNode* node) : zrNodeView(node) {}

zrVariablesNodeView::~zrVariablesNodeView() { Undisplay(); }

zrVariablesFrame* zrVariablesNodeView::getVariablesFrame() const { return dynamic_cast<zrVariablesFrame*>(getFrame()); }

bool zrVariablesNodeView::Display()
{
    if (wxFrame* f = getFrame()) {
        f->Iconize(false);
        f->Show();
        if (zrNodeFrame* nf = dynamic_cast<zrNodeFrame*>(f)) nf->MustRaise(true);
        return true;
    }
    zrVariablesFrame* f = new zrVariablesFrame(this, wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
    setFrame(f);
    setTitle();
    if (zrApp* a = zrApp::getInstance())
        if (a->getFrameIcon().IsOk()) f->SetIcon(a->getFrameIcon());
    f->Show();
    return true;
}

bool zrVariablesNodeView::Undisplay()
{
    if (wxFrame* f = getFrame()) {
        if (zrNodeFrame* nf = dynamic_cast<zrNodeFrame*>(f)) nf->setNodeView(nullptr);
        f->Hide();
        f->Destroy();
        setFrame(nullptr);
    }
    return true;
}

void zrVariablesFrameEventHandler::OnEvent(zrEvent& event, int tag)
{
    if (mFrame) mFrame->OnEvent(event, tag);
}

// ---------------------------------------------------------------- frame

// clang-format off
wxBEGIN_EVENT_TABLE(zrVariablesFrame, zrNodeFrame)
    EVT_SIZE(zrVariablesFrame::OnSize)
    EVT_CLOSE(zrVariablesFrame::OnClose)
    EVT_ACTIVATE(zrVariablesFrame::OnActivateFrame)
    EVT_GRID_CELL_CHANGED(zrVariablesFrame::OnPropEditorChanged)
    EVT_MENU(ZRID_VAR_SAVEPROJECT, zrVariablesFrame::OnSaveProject)
    EVT_MENU(ZRID_VAR_SAVEPROJECTAS, zrVariablesFrame::OnSaveProjectAs)
    EVT_MENU(ZRID_VAR_CLOSE, zrVariablesFrame::OnCloseMenu)
    EVT_MENU(ZRID_VAR_NEW, zrVariablesFrame::OnNewVariable)
    EVT_MENU(ZRID_VAR_RENAME, zrVariablesFrame::OnRenameVariable)
    EVT_MENU(ZRID_VAR_RAISE, zrVariablesFrame::OnRaiseVariable)
    EVT_MENU(ZRID_VAR_LOWER, zrVariablesFrame::OnLowerVariable)
    EVT_MENU(ZRID_VAR_DELETE, zrVariablesFrame::OnDeleteVariable)
    EVT_UPDATE_UI(ZRID_VAR_SAVEPROJECT, zrVariablesFrame::OnSaveProjectUiUpdate)
    EVT_UPDATE_UI(ZRID_VAR_SAVEPROJECTAS, zrVariablesFrame::OnSaveProjectAsUiUpdate)
    EVT_UPDATE_UI(ZRID_VAR_RENAME, zrVariablesFrame::OnVariableSelectedUiUpdate)
    EVT_UPDATE_UI(ZRID_VAR_DELETE, zrVariablesFrame::OnVariableSelectedUiUpdate)
    EVT_UPDATE_UI(ZRID_VAR_RAISE, zrVariablesFrame::OnRaiseVariableUiUpdate)
    EVT_UPDATE_UI(ZRID_VAR_LOWER, zrVariablesFrame::OnLowerVariableUiUpdate)
wxEND_EVENT_TABLE()
    // clang-format on

    zrVariablesFrame::zrVariablesFrame(zrNodeView* view, wxWindow* parent)
    : zrNodeFrame(view, parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                  wxDEFAULT_FRAME_STYLE | wxFRAME_FLOAT_ON_PARENT | wxFRAME_NO_TASKBAR),
      mHandler(new zrVariablesFrameEventHandler(this))
{
    mListener.setEventHandler(*mHandler);
    if (zrVariablesNode* node = GetVariablesNode()) {
        zrEventSource& s = node->GetEventSource();
        for (int id : {ZREVT_VARIABLE_ADDED, ZREVT_VARIABLE_WILL_REMOVE, ZREVT_VARIABLE_REMOVED,
                       ZREVT_VARIABLE_NAME_CHANGED, ZREVT_VARIABLE_RAISED, ZREVT_VARIABLE_LOWERED, ZREVT_VARIABLE_SET})
            mListener.ListenTo(s, id);
        mNameSpace = node->GetNameSpace();
        if (zrIsNameSpace(mNameSpace))
            mListener.ListenTo(mNameSpace->GetEventSource(), ZREVT_NAME_SPACE_VARIABLE_CHANGED);
        else
            mNameSpace = nullptr;
    }
    InitMenuBar();
    InitToolBar();
    InitPropertyEditor();
    zrCheckWindowOnScreen(this);
}

zrVariablesFrame::~zrVariablesFrame()
{
    mListener.RemoveAllSources();
    mCopies.clear();
}

zrVariablesNode* zrVariablesFrame::GetVariablesNode() const { return dynamic_cast<zrVariablesNode*>(getProjectNode()); }

void zrVariablesFrame::InitMenuBar()
{
    wxMenu* file = new wxMenu;
    file->Append(ZRID_VAR_SAVEPROJECT, "&Save Project\tCtrl+S");
    file->Append(ZRID_VAR_SAVEPROJECTAS, "Save Project &As...");
    file->AppendSeparator();
    file->Append(ZRID_VAR_CLOSE, "&Close");
    wxMenu* edit = new wxMenu;
    edit->Append(ZRID_VAR_NEW, "&New Variable\tCtrl+N");
    edit->Append(ZRID_VAR_RENAME, "&Rename Variable\tCtrl+R");
    edit->Append(ZRID_VAR_RAISE, "R&aise Variable\tCtrl+A");
    edit->Append(ZRID_VAR_LOWER, "&Lower Variable\tCtrl+L");
    edit->Append(ZRID_VAR_DELETE, "&Delete Variable\tCtrl+D");
    for (wxMenu* m : {file, edit})
        for (wxMenuItem* it : m->GetMenuItems()) it->SetHelp(wxEmptyString);
    wxMenuBar* bar = new wxMenuBar;
    bar->Append(file, "&File");
    bar->Append(edit, "&Edit");
    SetMenuBar(bar);
}

void zrVariablesFrame::InitToolBar()
{
    wxToolBar* bar = CreateToolBar();
    struct Tool {
        int id;
        const char* bitmap;
        const char* label;
        const char* tip;
    };
    // clang-format off
    static const Tool tools[] = {
        {ZRID_VAR_NEW, "IDB_variable_new", "New variable", "Create a new variable"},
        {ZRID_VAR_RENAME, "IDB_variable_rename", "Rename variable", "Rename the selected variable"},
        {ZRID_VAR_RAISE, "IDB_variable_raise", "Raise variable", "Raise the selected variable"},
        {ZRID_VAR_LOWER, "IDB_variable_lower", "Lower variable", "Lower the selected variable"},
        {ZRID_VAR_DELETE, "IDB_variable_delete", "Delete variable", "Delete the selected variable"},
    };
    // clang-format on
    for (const Tool& t : tools) {
        wxBitmap b = zrGetMaskedBitmap(t.bitmap, zrCoreModule());
        if (!b.IsOk()) b = wxBitmap(16, 16);
        bar->AddTool(t.id, t.label, b, t.tip);
    }
    bar->Realize();
}

void zrVariablesFrame::InitPropertyEditor()
{
    mGrid = new wxGrid(this, 0, wxDefaultPosition, wxDefaultSize, 0);
    mGrid->CreateGrid(0, 3, wxGrid::wxGridSelectRows);
    mGrid->SetColLabelValue(COL_NAME, "Name");
    mGrid->SetColLabelValue(COL_EXPR, "Expression");
    mGrid->SetColLabelValue(COL_VALUE, "Value");
    mGrid->SetColSize(COL_NAME, 120);
    mGrid->SetColSize(COL_EXPR, 200);
    mGrid->SetColSize(COL_VALUE, 144);
    mGrid->SetRowLabelSize(0);
    UpdatePropertyEditor();
    mGrid->SetMinSize(wxSize(120 + 200 + 144, 150));
    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(mGrid, 1, wxEXPAND, 0);
    SetSizer(sizer);
    sizer->SetSizeHints(this);
    Layout();
}

void zrVariablesFrame::UpdatePropertyEditor()
{
    if (!mGrid) return;
    zrVariablesNode* node = GetVariablesNode();
    const int n = node ? int(node->GetNumVariables()) : 0;
    mCopies.clear();
    if (mGrid->GetNumberRows() > 0) mGrid->DeleteRows(0, mGrid->GetNumberRows());
    if (n > 0) mGrid->AppendRows(n);
    for (int i = 0; i < n; ++i) {
        zrNamedVariable* v = node->GetVariable(i);
        const ZRString expr = v ? v->GetExpression() : ZRString("");
        mCopies.emplace_back(new ZRString(expr));
        mGrid->SetCellValue(i, COL_NAME, v ? W(v->GetName()) : wxString());
        mGrid->SetCellValue(i, COL_EXPR, W(expr));
        mGrid->SetCellValue(i, COL_VALUE, v ? W(v->GetValueString()) : wxString());
        mGrid->SetReadOnly(i, COL_NAME);
        mGrid->SetReadOnly(i, COL_VALUE);
    }
}

void zrVariablesFrame::SetTitle()
{
    zrProjectNode* node = getProjectNode();
    if (!node) return;
    SetTitle(wxString::Format("%s: %s", W(node->getTypeName()), W(node->getName())));
}

int zrVariablesFrame::getSelectedRow() const
{
    if (!mGrid) return -1;
    const wxArrayInt rows = mGrid->GetSelectedRows();
    if (!rows.empty()) return rows[0];
    return -1;
}

void zrVariablesFrame::SelectRow(int row)
{
    if (!mGrid) return;
    mGrid->ClearSelection();
    if (row >= 0 && row < mGrid->GetNumberRows()) mGrid->SelectRow(row);
}

ZRString zrVariablesFrame::RowName(int row) const
{
    if (!mGrid || row < 0 || row >= mGrid->GetNumberRows()) return ZRString("");
    return Z(mGrid->GetCellValue(row, COL_NAME));
}

void zrVariablesFrame::Execute(const ZRString& command)
{
    zrProjectNode* node = getProjectNode();
    ZRCommandBase* cmd = zrGetAppServices().commandObject;
    if (!node || !cmd) return;
    const ZRString text = getCommandName(node) + "." + command;
    cmd->Execute(text.Chars());
}

void zrVariablesFrame::FitGrid()
{
    if (mGrid) mGrid->SetSize(GetClientSize());
}

void zrVariablesFrame::CloseCell()
{
    if (mGrid && mGrid->IsCellEditControlEnabled()) {
        mGrid->HideCellEditControl();
        mGrid->DisableCellEditControl();
    }
}

// ---------------------------------------------------------------- following the node

void zrVariablesFrame::HandleVariableChanged()
{
    zrVariablesNode* node = GetVariablesNode();
    if (!node || !mGrid) return;
    const int n = std::min<int>(int(node->GetNumVariables()), mGrid->GetNumberRows());
    for (int i = 0; i < n; ++i) {
        zrNamedVariable* v = node->GetVariable(i);
        if (!v) continue;
        mGrid->SetCellValue(i, COL_EXPR, W(v->GetExpression()));
        mGrid->SetCellValue(i, COL_VALUE, W(v->GetValueString()));
        if (size_t(i) < mCopies.size()) *mCopies[size_t(i)] = v->GetExpression();
    }
    mGrid->ForceRefresh();
}

void zrVariablesFrame::OnEvent(zrEvent& e, int)
{
    zrVariablesNode* node = GetVariablesNode();
    if (!node) return;
    if (e.id == ZREVT_NAME_SPACE_VARIABLE_CHANGED) {
        if (e.data1 == mNameSpace) HandleVariableChanged();
        return;
    }
    if (e.id == ZREVT_VARIABLE_REMOVED) {
        UpdatePropertyEditor();
        FitGrid();
        return;
    }
    if (e.data1 != node) return;
    zrNamedVariable* v = static_cast<zrNamedVariable*>(e.data2);
    int pos = -1;
    for (int i = 0; i < int(node->GetNumVariables()); ++i)
        if (node->GetVariable(i) == v) pos = i;
    if (e.id == ZREVT_VARIABLE_ADDED) {
        UpdatePropertyEditor();
        FitGrid();
    } else if (e.id == ZREVT_VARIABLE_WILL_REMOVE) {
        // The rows are rebuilt once the variable is gone.
    } else if (e.id == ZREVT_VARIABLE_RAISED || e.id == ZREVT_VARIABLE_LOWERED) {
        UpdatePropertyEditor();
        FitGrid();
        SelectRow(pos);
    } else if (e.id == ZREVT_VARIABLE_NAME_CHANGED) {
        if (pos >= 0 && pos < mGrid->GetNumberRows()) mGrid->SetCellValue(pos, COL_NAME, W(v->GetName()));
        mGrid->ForceRefresh();
    } else if (e.id == ZREVT_VARIABLE_SET) {
        if (pos >= 0 && pos < mGrid->GetNumberRows()) {
            mGrid->SetCellValue(pos, COL_EXPR, W(v->GetExpression()));
            mGrid->SetCellValue(pos, COL_VALUE, W(v->GetValueString()));
            if (size_t(pos) < mCopies.size()) *mCopies[size_t(pos)] = v->GetExpression();
        }
        mGrid->ForceRefresh();
    }
}

// ---------------------------------------------------------------- handlers

void zrVariablesFrame::OnSize(wxSizeEvent& e)
{
    FitGrid();
    e.Skip();
}

void zrVariablesFrame::OnClose(wxCloseEvent& e)
{
    CloseCell();
    mListener.RemoveAllSources();
    if (getNodeView()) {
        zrNodeFrame::OnCloseWindow(e);  // the view remembers the place and destroys the frame
        return;
    }
    Destroy();
}

void zrVariablesFrame::OnActivateFrame(wxActivateEvent& e)
{
    if (!e.GetActive() && mGrid) {
        CloseCell();
        mGrid->ClearSelection();
    }
    zrNodeFrame::OnActivate(e);
}

void zrVariablesFrame::OnPropEditorChanged(wxGridEvent& e)
{
    DeferWarningsScope defer;
    const int row = e.GetRow();
    if (!mGrid || e.GetCol() != COL_EXPR || row < 0 || size_t(row) >= mCopies.size()) return;
    const ZRString text = Z(mGrid->GetCellValue(row, COL_EXPR));
    if (text == *mCopies[size_t(row)]) return;
    const ZRString name = RowName(row);
    Execute("setvariable(" + InsertCtlChars(name) + ", " + InsertCtlChars(text) + ")");
    // A refused expression leaves the node as it was: show what it holds.
    if (zrVariablesNode* node = GetVariablesNode())
        if (zrNamedVariable* v = node->GetVariable(name)) {
            if (row < mGrid->GetNumberRows() && Z(mGrid->GetCellValue(row, COL_NAME)) == name) {
                mGrid->SetCellValue(row, COL_EXPR, W(v->GetExpression()));
                mGrid->SetCellValue(row, COL_VALUE, W(v->GetValueString()));
                *mCopies[size_t(row)] = v->GetExpression();
            }
        }
}

void zrVariablesFrame::OnSaveProject(wxCommandEvent&)
{
    zrProjectNode* node = getProjectNode();
    if (!node) return;
    ProjectSave(node->getRootProject());
    if (zrerr()) zrerr().display();
}

void zrVariablesFrame::OnSaveProjectAs(wxCommandEvent&)
{
    zrProjectNode* node = getProjectNode();
    if (!node) return;
    ProjectSaveAs(node->getRootProject());
    if (zrerr()) zrerr().display();
}

void zrVariablesFrame::OnCloseMenu(wxCommandEvent&) { Close(false); }

void zrVariablesFrame::OnNewVariable(wxCommandEvent&)
{
    zrVariableNameDialog dlg(mNameSpace, this, "New Variable", wxEmptyString, wxDefaultPosition);
    if (dlg.ShowModal() != wxID_OK) return;
    Execute("addvariable(" + InsertCtlChars(Z(dlg.GetEnteredName())) + ")");
}

void zrVariablesFrame::OnRenameVariable(wxCommandEvent&)
{
    const int row = getSelectedRow();
    if (row < 0) return;
    const ZRString old = RowName(row);
    zrVariableNameDialog dlg(mNameSpace, this, "Rename Variable", W(old), wxDefaultPosition);
    if (dlg.ShowModal() != wxID_OK) return;
    Execute("renamevariable(" + InsertCtlChars(old) + ", " + InsertCtlChars(Z(dlg.GetEnteredName())) + ")");
}

void zrVariablesFrame::OnRaiseVariable(wxCommandEvent&)
{
    const int row = getSelectedRow();
    if (row < 0) return;
    Execute("raisevariable(" + InsertCtlChars(RowName(row)) + ")");
}

void zrVariablesFrame::OnLowerVariable(wxCommandEvent&)
{
    const int row = getSelectedRow();
    if (row < 0) return;
    Execute("lowervariable(" + InsertCtlChars(RowName(row)) + ")");
}

void zrVariablesFrame::OnDeleteVariable(wxCommandEvent&)
{
    const int row = getSelectedRow();
    if (row < 0) return;
    const ZRString name = RowName(row);
    zrTwoButtonDialog dlg(this, "Delete Variable", "Are you sure you want to delete the variable " + W(name) + "?",
                          "Delete", "Cancel", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE);
    if (dlg.ShowModal() != wxID_OK) return;
    Execute("removevariable(" + InsertCtlChars(name) + ")");
}

void zrVariablesFrame::OnSaveProjectUiUpdate(wxUpdateUIEvent& e)
{
    zrProjectNode* node = getProjectNode();
    zrProject* p = node ? node->getRootProject() : nullptr;
    e.Enable(running == 0 && p && p->getDirty());
}

void zrVariablesFrame::OnSaveProjectAsUiUpdate(wxUpdateUIEvent& e) { e.Enable(running == 0); }

void zrVariablesFrame::OnVariableSelectedUiUpdate(wxUpdateUIEvent& e) { e.Enable(mGrid && getSelectedRow() >= 0); }

void zrVariablesFrame::OnRaiseVariableUiUpdate(wxUpdateUIEvent& e)
{
    const int row = getSelectedRow();
    e.Enable(row > 0);
}

void zrVariablesFrame::OnLowerVariableUiUpdate(wxUpdateUIEvent& e)
{
    const int row = getSelectedRow();
    e.Enable(mGrid && row >= 0 && row + 1 < mGrid->GetNumberRows());
}

// ---------------------------------------------------------------- name dialog

wxBEGIN_EVENT_TABLE(zrVariableNameDialog, wxDialog) EVT_BUTTON(wxID_OK, zrVariableNameDialog::OnOK) wxEND_EVENT_TABLE()

    zrVariableNameDialog::zrVariableNameDialog(zrNameSpace* ns, wxWindow* parent, const wxString& title,
                                               const wxString& initialName, const wxPoint& position)
    : wxDialog(parent, wxID_ANY, title, position, wxDefaultSize, wxDEFAULT_DIALOG_STYLE),
      mNameSpace(zrIsNameSpace(ns) ? ns : nullptr),
      mInitial(initialName)
{
    mMessage = new wxStaticText(this, wxID_ANY, wxEmptyString);
    const int h = mMessage->GetBestSize().y;
    mMessage->SetMinSize(wxSize(320, 2 * h));
    mMessage->SetSize(wxSize(320, 2 * h));
    mMessage->SetForegroundColour(*wxRED);
    mPrompt = new wxStaticText(this, wxID_ANY, "Enter a name for the variable:", wxDefaultPosition, wxSize(320, -1));
    mName = new wxTextCtrl(this, wxID_ANY, initialName, wxDefaultPosition, wxSize(320, -1));
    wxButton* ok = new wxButton(this, wxID_OK, "&OK");
    wxButton* cancel = new wxButton(this, wxID_CANCEL, "&Cancel");
    wxBoxSizer* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(ok, 0, wxALL, 5);
    buttons->Add(cancel, 0, wxALL, 5);
    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->AddSpacer(10);
    sizer->Add(mPrompt, 0, wxLEFT | wxRIGHT | wxBOTTOM, 5);
    sizer->Add(mName, 0, wxLEFT | wxRIGHT | wxBOTTOM, 5);
    sizer->Add(mMessage, 0, wxLEFT | wxRIGHT, 5);
    sizer->AddSpacer(2);
    sizer->Add(buttons, 0, wxALIGN_CENTER_HORIZONTAL);
    ok->SetDefault();
    mName->SetFocus();
    SetSizer(sizer);
    sizer->SetSizeHints(this);
    Layout();
    if (position == wxDefaultPosition)
        Centre(wxBOTH);
    else
        zrCheckWindowOnScreen(this);
}

zrVariableNameDialog::~zrVariableNameDialog() = default;

wxString zrVariableNameDialog::GetEnteredName() const { return mName ? mName->GetValue() : wxString(); }

int zrVariableNameDialog::CheckName()
{
    const wxString text = GetEnteredName();
    const std::string s(text.utf8_str().data());
    const char* valid = "Enter a valid name for the variable:";
    if (s.empty()) {
        mPrompt->SetLabel("Enter a name for the variable:");
        return 0;
    }
    if (text == mInitial) return wxID_CANCEL;
    if (s.find(' ') != std::string::npos) {
        Say("Variable names must not contain spaces.");
        mPrompt->SetLabel(valid);
        return 0;
    }
    if (!zrNamedVariable::IsStartCharacter(s[0])) {
        Say("Variable names must start with a letter (A-Z or a-z).");
        mPrompt->SetLabel(valid);
        return 0;
    }
    for (size_t i = 1; i < s.size(); ++i)
        if (!zrNamedVariable::IsContinuationCharacter(s[i])) {
            Say(
                "Variable names must contain only letters (A-Z and a-z),\ndigits (0-9) and "
                "underscores (_).");
            mPrompt->SetLabel(valid);
            return 0;
        }
    if (mNameSpace && mNameSpace->FindVariable(ZRString(s.c_str()), true) != -1) {
        Say(
            "This name has already been used for another variable in the same\nvariables node or "
            "another variables node in the same root project.");
        mPrompt->SetLabel("Enter a unique name for the variable:");
        return 0;
    }
    return wxID_OK;
}

void zrVariableNameDialog::Say(const wxString& text)
{
    // The dialog grows to the message: the longest of them is wider than
    // the name field and was cut at its edge.
    mMessage->SetLabel(text);
    const wxSize best = mMessage->GetBestSize();
    const wxSize least = mMessage->GetMinSize();
    mMessage->SetMinSize(wxSize(std::max(least.x, best.x), std::max(least.y, best.y)));
    if (wxSizer* sizer = GetSizer()) sizer->SetSizeHints(this);
    Layout();
}

void zrVariableNameDialog::OnOK(wxCommandEvent&)
{
    const int r = CheckName();
    if (r != 0) EndModal(r);
}
