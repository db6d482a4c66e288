// The editor of a list of like elements beside a property panel.
#include "zrcore/dialogs/zrhomolisteditor.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/sashwin.h>

namespace {
// Products with the ratio are taken in single precision and truncated.
int Share(int w, float r) { return int(float(w) * r); }
}  // namespace

// An event from the source shared with the panel selects the current element again, which collects
// the panel's values and rebuilds the list lines, so the list follows the edit.
void lheEventListener::OnEvent(zrEvent&, int)
{
    if (controller && controller->editor) controller->editor->OnChangeSelection(controller->editor->current);
}

// ---------------------------------------------------------------- controller

zrHomoListEditorController::zrHomoListEditorController(zrHomoListEditorBase* e) : editor(e)
{
    // Only the pointer is kept here. The editor is still under construction, so its virtual
    // functions cannot be called until CreateControls.
    Bind(wxEVT_CLOSE_WINDOW, &zrHomoListEditorController::OnCloseWindow, this);
}

zrHomoListEditorController::~zrHomoListEditorController()
{
    delete listener;
    listener = nullptr;
    // The host is null when it was destroyed first; OnHostDestroy has then already taken the
    // handler off its chain.
    if (host) host->RemoveEventHandler(this);
    host = nullptr;
}

void zrHomoListEditorController::CreateControls()
{
    host = editor->getWindow();
    // Without a host no control is made and the pointers stay null, which the other methods test
    // for.
    if (!host) return;
    host->PushEventHandler(this);
    // The host going first takes the controller off its chain (the
    // destroy event passes the controller, which heads the chain).
    Bind(wxEVT_DESTROY, &zrHomoListEditorController::OnHostDestroy, this);
    // A dialog or a parentless host is measured itself, another host by its parent's client
    // height.
    wxWindow* measured = wxDynamicCast(host, wxDialog) || !host->GetParent() ? host : host->GetParent();
    const int ch = measured->GetClientSize().GetHeight();
    const int W = host->GetSize().GetWidth();
    sashRatio = 0.35f;
    const float r = sashRatio;
    newButton = new wxButton(host, ID_NEW, "&New", wxPoint(5, 5), wxSize(50, 22), 0);
    cutButton = new wxButton(host, ID_CUT, "C&ut", wxPoint(5, 30), wxSize(50, 22), 0);
    copyButton = new wxButton(host, ID_COPY, "&Copy", wxPoint(5, 55), wxSize(50, 22), 0);
    pasteButton = new wxButton(host, ID_PASTE, "&Paste", wxPoint(5, 80), wxSize(50, 22), 0);
    // For a host 601 wide and ratio 0.35, Share gives 210: the sash is 155 wide and runs from 60
    // to 215, and the panel starts at 220.
    sash =
        new wxSashWindow(host, ID_SASH, wxPoint(60, 0), wxSize(Share(W, r) - 5 - 60 + 10, ch), wxSW_3D, "sashWindow");
    sash->SetSashVisible(wxSASH_RIGHT, true);
    sash->SetSashVisible(wxSASH_BOTTOM, false);
    panel = new PropertyEditorPnl(host, Share(W, r) + 10, 0, true);
    listener = new lheEventListener(this);
    panel->setEventSource(&events);
    listener->ListenTo(events, 0, 0);
    const wxSize ss = sash->GetSize();
    // The list is 10 pixels narrower than the sash window, which leaves its right edge free for
    // dragging.
    listBox = new wxListBox(sash, ID_LIST, wxDefaultPosition, wxSize(ss.GetWidth() - 10, ss.GetHeight()), 0, nullptr,
                            wxLB_SINGLE);
    // The loop relies on the four button ids being consecutive, with ID_COPY the lowest and ID_NEW
    // the highest.
    for (int id = ID_COPY; id <= ID_NEW; ++id) Bind(wxEVT_BUTTON, &zrHomoListEditorController::OnCommand, this, id);
    Bind(wxEVT_LISTBOX, &zrHomoListEditorController::OnCommand, this, ID_LIST);
    Bind(wxEVT_LISTBOX_DCLICK, &zrHomoListEditorController::OnCommand, this, ID_LIST);
    Bind(wxEVT_SIZE, &zrHomoListEditorController::OnSize, this, host->GetId());
    Bind(wxEVT_SASH_DRAGGED, &zrHomoListEditorController::OnSashDragged, this, ID_SASH);
}

void zrHomoListEditorController::OnHostDestroy(wxWindowDestroyEvent& e)
{
    e.Skip();
    // Destroy events of child windows travel up to the host as well, so only the host's own may
    // detach the controller.
    if (!host || e.GetEventObject() != host) return;
    host->RemoveEventHandler(this);
    host = nullptr;
    // The child windows die with the host. With panel null, PropEd() returns null and the editor's
    // operations leave the panel alone.
    panel = nullptr;
    listBox = nullptr;
    sash = nullptr;
}

void zrHomoListEditorController::LayoutControls()
{
    if (!host || !sash || !panel) return;
    const wxSize c = host->GetClientSize();
    const int w = c.GetWidth(), h = c.GetHeight();
    const float r = sashRatio;
    sash->SetSize(Share(w, r) - 5 - 60 + 10, h);
    const wxSize ss = sash->GetSize();
    if (listBox) listBox->SetSize(ss.GetWidth() - 10, ss.GetHeight());
    // The panel takes the rest of the width: with 601 pixels and a share of 210 it starts at 220
    // and is 381 wide.
    panel->SetSize(Share(w, r) + 10, 0, w - Share(w, r) - 10, h);
}

void zrHomoListEditorController::RefreshList()
{
    if (!listBox) return;
    int line = listBox->GetSelection();
    listBox->Clear();
    const int n = editor->getCount();
    for (int i = 1; i <= n; ++i) listBox->Append(editor->getListLine(i));
    // The empty last line is the place for adding behind the last element.
    listBox->Append(wxString());
    // The selection stays only on a line that now holds an element. With two elements and the
    // empty line (index 2) selected, a paste makes n 3 and index 2 stays selected on the third
    // element.
    if (line == wxNOT_FOUND || line >= n) line = 0;
    if (n == 0 && panel) panel->Hide();
    // Setting the selection from code sends no list box event, so this does not lead back into
    // OnCommand.
    listBox->SetSelection(line);
}

void zrHomoListEditorController::OnCommand(wxCommandEvent& e)
{
    if (!listBox || !panel) return;
    panel->Show();
    const int sel = listBox->GetSelection();
    // Elements count from 1 and list lines from 0; 0 means no line is selected, count + 1 the
    // empty line.
    int d = sel == wxNOT_FOUND ? 0 : sel + 1;
    const int count = editor->getCount();
    switch (e.GetId()) {
        case ID_COPY:
            if (d >= 1 && d <= count) editor->OnCopy(d);
            break;
        case ID_PASTE:
            // With no usable line the paste goes behind the last element: 4 in a list of three.
            if (d < 1 || d > count + 1) d = count + 1;
            editor->OnPaste(d);
            RefreshList();
            panel->SetData();
            editor->current = d;
            break;
        case ID_CUT:
            if (d >= 1 && d <= count) {
                editor->OnCut(d);
                RefreshList();
                editor->OnChangeSelection(d);
                editor->current = d;
            }
            break;
        case ID_NEW:
            if (d < 1) d = 1;
            editor->OnNew(d);
            RefreshList();
            editor->current = d;
            panel->SetData();
            break;
        case ID_LIST:
            if (d >= 1 && d <= count) {
                // A double click or a second click on the shown element must not reload it, so
                // only a change of element goes on.
                if (d != editor->current) {
                    editor->OnChangeSelection(d);
                    editor->current = d;
                }
            } else {
                // The empty line has no element to show. The index in current stays on the element
                // shown last.
                panel->Hide();
            }
            break;
        default:
            e.Skip();
    }
}

void zrHomoListEditorController::OnSize(wxSizeEvent& e)
{
    LayoutControls();
    e.Skip();
}

void zrHomoListEditorController::OnSashDragged(wxSashEvent& e)
{
    if (!host) return;
    const int W = host->GetSize().GetWidth();
    if (W == 0) return;
    // The buttons take the 60 pixels left of the sash: a drag to 150 in a host 600 wide gives (150
    // + 60) / 600 = 0.35.
    const float r = float(e.GetDragRect().GetWidth() + 60) / float(W);
    if (!(r > 0.0f && r < 1.0f)) return;
    sashRatio = r;
    if (laidOut) LayoutControls();
}

void zrHomoListEditorController::OnCloseWindow(wxCloseEvent& e)
{
    // Selecting the current element again collects a cell still open in the panel before the
    // window goes; Skip then lets the close proceed.
    if (editor && panel) editor->OnChangeSelection(editor->current);
    e.Skip();
}

// ---------------------------------------------------------------- editor

zrHomoListEditorBase::zrHomoListEditorBase() : controller(new zrHomoListEditorController(this)) {}

zrHomoListEditorBase::~zrHomoListEditorBase()
{
    delete controller;
    controller = nullptr;
}

void zrHomoListEditorBase::Create()
{
    if (controlsCreated || !controller) return;
    // Set before the controls are made, so a nested call through an Add function does not build
    // them twice.
    controlsCreated = true;
    controller->CreateControls();
}

void zrHomoListEditorBase::SetupWindow()
{
    Create();
    // An empty list leaves current at -1.
    if (getCount() > 0) current = 1;
    PropertyEditorPnl* p = PropEd();
    if (!p) return;
    p->Execute(false);
    p->SetFocus();
    controller->LayoutControls();
    controller->RefreshList();
    // Set last: until now a new sash ratio is only stored, afterwards it also moves the controls.
    controller->laidOut = true;
}

void zrHomoListEditorBase::SetListBoxFont(const wxFont& font)
{
    if (controller && controller->listBox) controller->listBox->SetFont(font);
}

void zrHomoListEditorBase::setSashRatio(float r)
{
    if (!controller || !(r > 0.0f && r < 1.0f)) return;
    controller->sashRatio = r;
    if (controller->laidOut) controller->LayoutControls();
}

float zrHomoListEditorBase::getSashRatio() const { return controller ? controller->sashRatio : 0.0f; }

void zrHomoListEditorBase::setDirty(bool d)
{
    dirty = d;
    // Raised on each call, even when the flag keeps its value.
    if (eventSource) RaisePropChanged(eventSource);
}

void zrHomoListEditorBase::CloseCell()
{
    PropertyEditorPnl* p = PropEd();
    if (!p) return;
    // The open cell is closed first so that its text is among the values GetData collects.
    p->CloseCell();
    p->GetData();
}

void zrHomoListEditorBase::OnNew(int n)
{
    // The panel's values must be collected before newItem changes the data behind the rows;
    // cutting and pasting keep the same order.
    CloseCell();
    if (PropEd()) PropEd()->UnsetSelection();
    newItem(n);
    setDirty(true);
}

void zrHomoListEditorBase::OnCut(int n)
{
    CloseCell();
    if (PropEd()) PropEd()->UnsetSelection();
    cutItem(n);
    if (PropEd()) PropEd()->SetData();
    setDirty(true);
}

void zrHomoListEditorBase::OnCopy(int n)
{
    CloseCell();
    // Copying changes no element, so the editor only becomes dirty when the panel has edits of its
    // own.
    if (PropEd() && PropEd()->getDirty()) setDirty(true);
    copyItem(n);
}

void zrHomoListEditorBase::OnPaste(int n)
{
    CloseCell();
    if (PropEd()) PropEd()->UnsetSelection();
    pasteItem(n);
    setDirty(true);
}

void zrHomoListEditorBase::OnChangeSelection(int n)
{
    // The old element's values are collected before showItem switches to element n, and SetData
    // then fills the panel from the new one. The list is rebuilt last, so its lines include the
    // edits. Callers set current themselves.
    CloseCell();
    if (PropEd()) PropEd()->UnsetSelection();
    if (PropEd() && PropEd()->getDirty()) setDirty(true);
    showItem(n);
    if (PropEd()) PropEd()->SetData();
    if (controller) controller->RefreshList();
}
