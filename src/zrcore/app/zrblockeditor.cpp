/*
 * Keeps the pages of a notebook in step with the text blocks behind them. The window's page list
 * and the notebook run in parallel, so one index names the same page in both, and opening or
 * closing a page changes both. Text goes from node to block to control when a node's page is
 * opened or refreshed, and from control through a scratch block to the node on a commit. Change
 * events from nodes are only queued; idle time works the queue off. Failures are left on zrerr(),
 * which the command handlers display. The frames pass their menu commands down to the window, and
 * one static pointer names the shared frame.
 */
#include "zrcore/app/zrblockeditor.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include <wx/app.h>
#include <wx/sizer.h>

#include "zrcore/app/zrappservices.h"
#include "zrcore/app/zrguihooks.h"
#include "zrcore/app/zrresource.h"
#include "zrcore/app/zrrunlevel.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrfiles.h"
#include "zrcore/base/zrlineends.h"
#include "zrcore/project/zrproject.h"

namespace {
// The control's text as the block holds it: each line end one LF, as the
// control shows them (a lone CR is a line end there too).
std::string BlockText(const wxTextCtrl& c)
{
    // Copied into a string of its own, because the UTF-8 buffer belongs to the temporary value and
    // ends with this statement.
    const std::string text(c.GetValue().utf8_str());
    return zrNormaliseLineEnds(text.data(), text.size());
}
}  // namespace

// ---------------------------------------------------------------- text page

// clang-format off
wxBEGIN_EVENT_TABLE(zrBlockEditorTextCtrl, wxTextCtrl)
    EVT_CHAR(zrBlockEditorTextCtrl::OnChar)
    EVT_TEXT(wxID_ANY, zrBlockEditorTextCtrl::OnText)
wxEND_EVENT_TABLE()
    // clang-format on

    zrBlockEditorTextCtrl::zrBlockEditorTextCtrl(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size,
                                                 long style)
    : wxTextCtrl(parent, id, "", pos, size, style)
{
    // A fixed-pitch family one point larger than the normal GUI font; the family also guides the
    // choice where the named face is not installed.
    wxFont f(wxNORMAL_FONT->GetPointSize() + 1, wxFONTFAMILY_MODERN, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false,
             "Courier New");
    SetFont(f);
    // Gives the history its first state, so that the first change has something to go back to.
    ResetUndo();
}

// A key event that is not skipped never reaches the native control, so returning early swallows
// the key. This covers character input only; the menu and tool-bar commands test the run state
// themselves.
void zrBlockEditorTextCtrl::OnChar(wxKeyEvent& event)
{
    if (running) return;
    event.Skip();
}

void zrBlockEditorTextCtrl::ResetUndo()
{
    // One state holding the present text: index 0 is both the oldest and the newest, so neither
    // undo nor redo is possible until the text changes.
    m_history.assign(1, State{GetValue(), GetInsertionPoint()});
    m_at = 0;
}

// Records one state for each change of the text. With states A, B, C and two undos, m_at is 0;
// typing D cuts the list to A, appends D and sets m_at to 1, so B and C can no longer be redone.
void zrBlockEditorTextCtrl::OnText(wxCommandEvent& event)
{
    event.Skip();
    // A restored state is in the history already; recording it again would cut off the states that
    // can still be redone.
    if (m_restoring) return;
    if (m_history.empty()) ResetUndo();
    const wxString now = GetValue();
    // Text events that leave the text as it was add no step, so an undo always shows a difference.
    if (now == m_history[m_at].text) return;
    m_history.resize(m_at + 1);  // a new change drops what could be redone
    m_history.push_back(State{now, GetInsertionPoint()});
    // One more state than steps: 100 steps need 101 states. The 102nd state pushes out the oldest,
    // and m_at is set afterwards because the erase shifts the indices.
    if (m_history.size() > size_t(MaxUndo) + 1) m_history.erase(m_history.begin());
    m_at = m_history.size() - 1;
}

// Puts a recorded state into the control without recording it as a new change. The caller has
// already moved m_at to that state.
void zrBlockEditorTextCtrl::Restore(const State& state)
{
    m_restoring = true;
    ChangeValue(state.text);
    // Clamped to the end of the text, so a recorded position can't lie beyond what the control now
    // holds.
    SetInsertionPoint(std::min(state.insertion, GetLastPosition()));
    // ChangeValue clears the modified flag, so it is set again here. A page therefore counts as
    // modified after an undo or redo, even when the undo leads back to the text that was loaded.
    MarkDirty();
    m_restoring = false;
}

bool zrBlockEditorTextCtrl::CanUndo() const { return !m_history.empty() && m_at > 0; }
// Written as an addition so that an empty history gives 1 < 0, which is false; size() - 1 would
// wrap around on the unsigned type.
bool zrBlockEditorTextCtrl::CanRedo() const { return m_at + 1 < m_history.size(); }

void zrBlockEditorTextCtrl::Undo()
{
    if (!CanUndo()) return;
    Restore(m_history[--m_at]);
}

void zrBlockEditorTextCtrl::Redo()
{
    if (!CanRedo()) return;
    Restore(m_history[++m_at]);
}

// ---------------------------------------------------------------- window

// clang-format off
wxBEGIN_EVENT_TABLE(zrBlockEditorWindow, wxPanel)
    EVT_MENU(wxID_SAVE, zrBlockEditorWindow::OnSave)
    EVT_MENU(wxID_APPLY, zrBlockEditorWindow::OnApply)
    EVT_MENU(wxID_REVERT, zrBlockEditorWindow::OnRevert)
    EVT_MENU(zrBlockEditorWindow::ID_CLOSEPANEL, zrBlockEditorWindow::OnCloseBlock)
    EVT_MENU(wxID_CUT, zrBlockEditorWindow::OnEditCommand)
    EVT_MENU(wxID_COPY, zrBlockEditorWindow::OnEditCommand)
    EVT_MENU(wxID_PASTE, zrBlockEditorWindow::OnEditCommand)
    EVT_MENU(wxID_UNDO, zrBlockEditorWindow::OnEditCommand)
    EVT_MENU(wxID_REDO, zrBlockEditorWindow::OnEditCommand)
    EVT_UPDATE_UI(wxID_SAVE, zrBlockEditorWindow::OnUpdateSave)
    EVT_UPDATE_UI(wxID_APPLY, zrBlockEditorWindow::OnUpdateApply)
    EVT_UPDATE_UI(wxID_REVERT, zrBlockEditorWindow::OnUpdateApply)
    EVT_UPDATE_UI(zrBlockEditorWindow::ID_CLOSEPANEL, zrBlockEditorWindow::OnUpdateNotRunning)
    EVT_UPDATE_UI(wxID_CUT, zrBlockEditorWindow::OnUpdateEdit)
    EVT_UPDATE_UI(wxID_COPY, zrBlockEditorWindow::OnUpdateEdit)
    EVT_UPDATE_UI(wxID_PASTE, zrBlockEditorWindow::OnUpdateEdit)
    EVT_UPDATE_UI(wxID_UNDO, zrBlockEditorWindow::OnUpdateEdit)
    EVT_UPDATE_UI(wxID_REDO, zrBlockEditorWindow::OnUpdateEdit)
    EVT_SIZE(zrBlockEditorWindow::OnSize)
    EVT_IDLE(zrBlockEditorWindow::OnIdle)
wxEND_EVENT_TABLE()
    // clang-format on

    void zrBlockEditorWindow::Listener::OnEvent(zrEvent& e, int)
{
    // Only queues the node. The page is not rewritten inside the event, since the node may still
    // be in the middle of its change.
    if (e.id == NODEEVT_CHANGED && e.data1) m_window->OnNodeChanged(static_cast<zrProjectNode*>(e.data1));
}

zrBlockEditorWindow::zrBlockEditorWindow(wxWindow* parent, int id, int flags, const wxPoint& pos, const wxSize& size,
                                         long style)
    : wxPanel(parent, id, pos, size, style), m_listener(this), m_flags(flags)
{
    // Started here so that the idle handler has a time to compare with before the first refresh
    // has taken place.
    m_refreshWatch.Start();
}

zrBlockEditorWindow::~zrBlockEditorWindow()
{
    // Pages go first: closing one uses the listener, the notebook and the text control, and these
    // child windows live until the base class destructor runs.
    RemoveAllEditors();
    m_listener.RemoveAllSources();
}

// Builds the tool bar and the notebook; until this has run, both AddEditor methods return false.
// Being apart from the constructor, it also reaches overrides of GetToolBarBitmap, which a
// constructor call would not.
bool zrBlockEditorWindow::CreateWindows()
{
    m_toolBar =
        new wxToolBar(this, ID_TOOLBAR, wxPoint(0, 0), wxSize(200, 22), wxTB_HORIZONTAL | wxTB_FLAT | wxNO_BORDER);
    m_toolBar->SetToolBitmapSize(wxSize(16, 16));
    auto add = [this](int id, const char* tip) {
        zrAddTool(m_toolBar, id, GetToolBarBitmap(id).utf8_str(), tip, zrCoreModule());
    };
    // The flags choose the page commands. For example 14 (2 + 4 + 8) gives Close, Commit and
    // Revert but no Save, while the clipboard and undo buttons are there for any flags.
    if (m_flags & FLAG_CLOSE) add(ID_CLOSEPANEL, "Close panel");
    if (m_flags & FLAG_SAVE) add(wxID_SAVE, "Save to disk");
    if (m_flags & FLAG_COMMIT) add(wxID_APPLY, "Commit changes");
    if (m_flags & FLAG_REVERT) add(wxID_REVERT, "Revert (discard changes)");
    if (m_flags & (FLAG_SAVE | FLAG_COMMIT | FLAG_REVERT)) m_toolBar->AddSeparator();
    add(wxID_COPY, "Copy");
    add(wxID_CUT, "Cut");
    add(wxID_PASTE, "Paste");
    m_toolBar->AddSeparator();
    add(wxID_UNDO, "Undo last command");
    add(wxID_REDO, "Redo last command");
    // The toolkit shows added tools only after Realize, and the tool bar's height is read from it
    // in the layout below.
    m_toolBar->Realize();
    m_notebook = new zrBlockEditorNotebook(this, ID_NOTEBOOK, wxDefaultPosition, wxDefaultSize, 0);
    LayoutChildren();
    return true;
}

wxString zrBlockEditorWindow::GetToolBarBitmap(int id)
{
    switch (id) {
        case ID_CLOSEPANEL:
            return "closeed";
        case wxID_SAVE:
            return "save";
        case wxID_REVERT:
            return "revert";
        case wxID_UNDO:
            return "undo";
        case wxID_REDO:
            return "redo";
        case wxID_CUT:
            return "cut";
        case wxID_COPY:
            return "copy";
        case wxID_PASTE:
            return "paste";
        case wxID_APPLY:
            return "apply";
        default:
            return wxString();
    }
}

void zrBlockEditorWindow::LayoutChildren()
{
    // Size events can arrive before CreateWindows has made the children.
    if (!m_toolBar || !m_notebook) return;
    const wxSize c = GetClientSize();
    const int h = m_toolBar->GetSize().GetHeight();
    m_toolBar->SetSize(0, 0, c.GetWidth(), h);
    // The notebook takes what the tool bar leaves: a client area of 500 x 300 with a bar 22 high
    // gives 500 x 278 at y = 22. A panel lower than the bar gives height 0 instead of a negative
    // one.
    m_notebook->SetSize(0, h, c.GetWidth(), std::max(c.GetHeight() - h, 0));
}

void zrBlockEditorWindow::OnSize(wxSizeEvent& event)
{
    LayoutChildren();
    event.Skip();
}

wxString zrBlockEditorWindow::PageLabel(const TextBlock* block, const zrProjectNode* node) const
{
    // The block's own name wins; the node's name is used only when there is no block or its name
    // is empty, and with neither the label is empty.
    ZRString name(block && *block->getName() ? block->getName() : (node ? node->getName().Chars() : ""));
    return wxString::FromUTF8(sFileNameOnly(name).Chars());
}

void zrBlockEditorWindow::AddPage(zrBlockEditorInfo* info, const wxString& label)
{
    // Appended at the end here and in the notebook, which keeps the two orders equal. The list is
    // filled first, so that handlers running while the notebook selects the new page find its
    // entry.
    m_pages.push_back(info);
    if (m_notebook) {
        m_notebook->AddPage(info->textCtrl, label, true);
        m_notebook->SendSizeEvent();
    }
    // Control ids count up from FIRST_CTRL_ID and are not used again after a page closes, so two
    // open pages never share one.
    ++m_nextCtrlId;
}

// Opens a new page without looking for an existing one; EditBlock makes that search first. The
// page owns its block, a copy of the node's text that later serves as the state Revert goes back
// to.
bool zrBlockEditorWindow::AddEditor(zrProjectNode* node)
{
    if (!node || !m_notebook) return false;
    wxTextCtrl* c = new zrBlockEditorTextCtrl(m_notebook, m_nextCtrlId, wxDefaultPosition, wxDefaultSize,
                                              wxTE_MULTILINE | wxHSCROLL | wxTE_DONTWRAP);
    TextBlock* b = new TextBlock;
    node->WriteTB(*b);
    zrBlockEditorInfo* info = new zrBlockEditorInfo(true, b, c, node);
    // Without this the page would not be refreshed when the node changes; ClosePage ends it with
    // the node's last page.
    m_listener.ListenTo(node->getEventNode(), NODEEVT_CHANGED, 0);
    AddPage(info, PageLabel(b, node));
    // AddPage has just appended the page, so the last index is the new one.
    LoadFromBlock(getEditorCount() - 1);
    return true;
}

bool zrBlockEditorWindow::AddEditor(TextBlock* block)
{
    if (!block || !m_notebook) return false;
    wxTextCtrl* c = new zrBlockEditorTextCtrl(m_notebook, m_nextCtrlId, wxDefaultPosition, wxDefaultSize,
                                              wxTE_MULTILINE | wxHSCROLL | wxTE_DONTWRAP);
    // The block stays the caller's: ClosePage does not delete it, so it must outlive the page.
    AddPage(new zrBlockEditorInfo(false, block, c, nullptr), PageLabel(block, nullptr));
    return true;
}

// Gives the first match or -1. A null node would match the first page opened on a bare block, so
// callers that may hold null must test for it before.
int zrBlockEditorWindow::FindPage(const zrProjectNode* node) const
{
    for (size_t k = 0; k < m_pages.size(); ++k)
        if (m_pages[k]->node == node) return static_cast<int>(k);
    return -1;
}

// The one place where a page ends. It asks nothing and drops unsaved edits, so a caller that wants
// to keep them commits first. An index out of range throws from at().
void zrBlockEditorWindow::ClosePage(int index)
{
    zrBlockEditorInfo* info = m_pages.at(static_cast<size_t>(index));
    if (info->node && FindPage(info->node) == index) {
        // Another page of the same node keeps listening.
        bool other = false;
        for (size_t k = 0; k < m_pages.size(); ++k)
            if (static_cast<int>(k) != index && m_pages[k]->node == info->node) other = true;
        if (!other) m_listener.RemoveSource(info->node->getEventNode());
    }
    // Takes the node out of the refresh queue as well. The node may be deleted once its page is
    // gone, and the next idle refresh would otherwise use a dangling pointer.
    for (auto it = m_changed.begin(); it != m_changed.end();)
        it = (*it == info->node && info->node) ? m_changed.erase(it) : it + 1;
    if (info->ownsBlock) delete info->block;
    m_pages.erase(m_pages.begin() + index);
    delete info;
    // Destroys the text control along with the page, so nothing may touch the control after this.
    // The list is already one shorter while the notebook removes its page.
    if (m_notebook) m_notebook->DeletePage(static_cast<size_t>(index));
}

bool zrBlockEditorWindow::RemoveEditor(zrProjectNode* node)
{
    // The null test keeps FindPage from matching a page on a bare block.
    const int k = node ? FindPage(node) : -1;
    if (k < 0) return false;
    ClosePage(k);
    return true;
}

bool zrBlockEditorWindow::RemoveEditor(TextBlock* block)
{
    for (size_t k = 0; k < m_pages.size(); ++k)
        if (m_pages[k]->block == block) {
            ClosePage(static_cast<int>(k));
            return true;
        }
    return false;
}

// Closes from the front until none is left, without asking about modified pages; UpdateAll(true)
// is the way to ask beforehand.
bool zrBlockEditorWindow::RemoveAllEditors()
{
    while (!m_pages.empty()) ClosePage(0);
    return true;
}

bool zrBlockEditorWindow::LoadFromBlock(int index)
{
    zrBlockEditorInfo* info = m_pages.at(static_cast<size_t>(index));
    const char* text = info->block->getText();
    // ChangeValue sends no text event, so loading does not become an undo step.
    info->textCtrl->ChangeValue(wxString::FromUTF8(text ? text : ""));
    info->textCtrl->DiscardEdits();
    info->textCtrl->SetInsertionPoint(0);
    // Undo can't go back past a load, which would otherwise bring back text from before a revert.
    if (zrBlockEditorTextCtrl* c = dynamic_cast<zrBlockEditorTextCtrl*>(info->textCtrl)) c->ResetUndo();
    ShowWindowDirty(index, false);
    return true;
}

// Commits one page to its node. False leaves the node's text, the page's block and the modified
// flag as they were, with the reason on zrerr(). True can still come with a message there, when
// only parts of the text were taken. Showing the message is left to the caller.
bool zrBlockEditorWindow::SaveToBlock(int index)
{
    zrBlockEditorInfo* info = m_pages.at(static_cast<size_t>(index));
    // Holds back the idle refresh, which would otherwise replace the control's text while it is
    // being applied.
    m_applying = true;
    const std::string clean = BlockText(*info->textCtrl);
    bool ok = false;
    if (!info->node) {
        zrerr().set("Your changes could not be applied.\n");
    } else {
        // The edited text goes into a block of its own: the page's block
        // keeps the last applied text until the node took the new one.
        TextBlock edited;
        edited.LoadBlock(clean.c_str());
        // Cleared before the read, so that the test further down sees only what this text caused.
        ResetSyntaxErrFlag();
        // The node reads into a fresh copy first and keeps its subtree when
        // the text is broken.
        ok = edited.Loaded() && info->node->ReadBlock(edited);
        if (!ok) {
            // The general syntax message stands in only when there is no error or a plain syntax
            // error; any other error the node reported is kept, since it says more.
            if (!zrerr() || static_cast<int>(zrerr()) == ZRERR_SYNTAX) {
                zrerr().reset();
                zrerr().set(
                    "The text could not be applied due to syntax errors.\nSee the Warnings window for "
                    "details.");
            }
        } else {
            if (GetSyntaxErrFlag())
                zrerr().set(
                    "Parts of the text could not be applied due to syntax errors.\nSee the Warnings window "
                    "for details.");
            // Reading replaced the node's children, whose pages (if any)
            // closed on the way: this page may stand elsewhere now.
            for (size_t k = 0; k < m_pages.size(); ++k)
                if (m_pages[k] == info) index = static_cast<int>(k);
            *info->block = edited;
            // Only the modified flag is cleared. The text, the insertion point and the undo
            // history stay, so the user can still undo past a commit.
            info->textCtrl->DiscardEdits();
            ShowWindowDirty(index, false);
            zrProjectNode* node = info->node;
            // Reading may have made new children, so the project's listeners are told of them; a
            // node without children needs no such event.
            if (node->getNodes().size() > 0)
                if (zrProjectManager* m = zrProjectManager::getProjectManager())
                    m->getEventNode().RaiseEvent(NODEEVT_ADDED, node, nullptr);
            RaisePropChanged(node->getEventNode());
        }
    }
    m_applying = false;
    return ok;
}

// Rewrites all pages of the node, not just the first, with the text the node gives now. Edits not
// yet committed on them are replaced and their undo history starts anew.
void zrBlockEditorWindow::UpdateBlock(zrProjectNode* node)
{
    for (size_t k = 0; k < m_pages.size(); ++k) {
        zrBlockEditorInfo* info = m_pages[k];
        if (info->node != node) continue;
        TextBlock fresh;
        node->WriteTB(fresh);
        *info->block = fresh;
        const char* text = info->block->getText();
        info->textCtrl->ChangeValue(wxString::FromUTF8(text ? text : ""));
        info->textCtrl->DiscardEdits();
        info->textCtrl->SetInsertionPoint(0);
        if (zrBlockEditorTextCtrl* c = dynamic_cast<zrBlockEditorTextCtrl*>(info->textCtrl)) c->ResetUndo();
    }
}

// Compares addresses without following them, so it can be asked about a page that has been closed
// and deleted meanwhile.
int zrBlockEditorWindow::IndexOf(const zrBlockEditorInfo* info) const
{
    for (size_t k = 0; k < m_pages.size(); ++k)
        if (m_pages[k] == info) return static_cast<int>(k);
    return -1;
}

bool zrBlockEditorWindow::UpdateAll(bool ask)
{
    // Applying a page may close the pages of the node's old children.
    const std::vector<zrBlockEditorInfo*> pages = m_pages;
    // Runs over a copy of the list, which stays valid while SaveToBlock changes the real one.
    for (zrBlockEditorInfo* info : pages) {
        const int k = IndexOf(info);
        // The order of the two tests matters: with k < 0 the entry has been deleted and its
        // control must not be touched.
        if (k < 0 || !info->textCtrl->IsModified()) continue;
        if (ask) {
            const wxString name = info->node ? wxString::FromUTF8(info->node->getName().Chars())
                                             : wxString::FromUTF8(info->block->getName());
            const int a =
                zrMessageBox("Commit changes to " + name + "?", "Block Editor", wxYES_NO | wxCANCEL | wxCENTRE, this);
            // Stops at once, but pages committed earlier in the loop stay committed.
            if (a == wxCANCEL) return false;
            // No leaves the page open and still modified; the loop goes on to the next one.
            if (a == wxNO) continue;
        }
        SaveToBlock(k);
    }
    if (zrerr()) zrerr().display(1);
    return true;
}

// Queues each node once, however many changes it reports, so a burst of events costs one rewrite.
void zrBlockEditorWindow::OnNodeChanged(zrProjectNode* node)
{
    for (zrProjectNode* n : m_changed)
        if (n == node) return;
    m_changed.push_back(node);
}

void zrBlockEditorWindow::RefreshChanged()
{
    std::vector<zrProjectNode*> nodes;
    // The queue is emptied before the work starts. A change reported during the rewriting lands in
    // the fresh queue for the next round and doesn't disturb this loop.
    nodes.swap(m_changed);
    for (zrProjectNode* n : nodes) UpdateBlock(n);
    // Counts from the end of the refresh, so a slow one is still followed by a full pause.
    m_refreshWatch.Start();
}

void zrBlockEditorWindow::OnIdle(wxIdleEvent& event)
{
    // A change 20 ms after the last refresh waits for an idle event at 50 ms or later. Skipping
    // the event lets the toolkit's own idle work go on.
    if (!m_applying && !m_changed.empty() && m_refreshWatch.Time() >= 50) RefreshChanged();
    event.Skip();
}

int zrBlockEditorWindow::getSelection() const { return m_notebook ? m_notebook->GetSelection() : -1; }

// An index out of range is ignored, and the result is true all the same.
bool zrBlockEditorWindow::setSelection(int index)
{
    if (m_notebook && index >= 0 && index < getEditorCount()) m_notebook->SetSelection(static_cast<size_t>(index));
    return true;
}

wxTextCtrl* zrBlockEditorWindow::getSelectedTextCtrl() const
{
    const int k = getSelection();
    // Checked against the page list and not just the notebook, because during ClosePage the
    // notebook still counts a page that the list has already lost.
    return k >= 0 && k < getEditorCount() ? m_pages[static_cast<size_t>(k)]->textCtrl : nullptr;
}

bool zrBlockEditorWindow::getDirty() const
{
    for (const zrBlockEditorInfo* i : m_pages)
        if (i->textCtrl->IsModified()) return true;
    return false;
}

// Changes only the mark on the tab; the control's own modified flag is untouched. The mark is
// tested first, so repeated calls neither add a second star nor remove a letter: "a.txt" becomes
// "a.txt*" and stays so.
void zrBlockEditorWindow::ShowWindowDirty(int index, bool dirty)
{
    if (!m_notebook || index < 0 || index >= static_cast<int>(m_notebook->GetPageCount())) return;
    wxString label = m_notebook->GetPageText(static_cast<size_t>(index));
    const bool marked = label.EndsWith("*");
    if (dirty && !marked) label += "*";
    if (!dirty && marked) label.RemoveLast();
    m_notebook->SetPageText(static_cast<size_t>(index), label);
}

void zrBlockEditorWindow::ShowNoWindowDirty()
{
    for (int k = 0; k < getEditorCount(); ++k) ShowWindowDirty(k, false);
}

bool zrBlockEditorWindow::SaveToFile(int index)
{
    if (index < 0 || index >= getEditorCount()) return false;
    zrBlockEditorInfo* info = m_pages[static_cast<size_t>(index)];
    // A node's page is committed to its node (the project file keeps it);
    // only a page opened on a bare block has a file of its own.
    const char* file = info->block->getName();
    if (info->node || !file || !*file) {
        zrerr().set("This page has no file to save to.\n");
        return false;
    }
    const std::string text = BlockText(*info->textCtrl);
    // Written beside the old file and renamed over it: a failed write
    // leaves the old file as it was.
    const std::string path(file), temp = path + ".saving";
    // Binary mode keeps each line end a single LF on every platform.
    FILE* f = std::fopen(temp.c_str(), "wb");
    bool ok = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // Buffered data may be written only at the close, so a full disk can show up here first. The
    // file is also closed before the rename.
    if (f && std::fclose(f) != 0) ok = false;
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) {
        std::remove(temp.c_str());
        zrerr().set("cannot write file \"%s\"\n", file);
        return false;
    }
    // Saved, the text is the block's.
    TextBlock saved;
    if (saved.LoadBlock(text.c_str())) {
        // Named before the assignment, because the name pointer came from the very block that is
        // overwritten next.
        saved.setName(file);
        *info->block = saved;
    }
    info->textCtrl->DiscardEdits();
    ShowWindowDirty(index, false);
    return true;
}

void zrBlockEditorWindow::OnSave(wxCommandEvent&)
{
    if (running) return;
    // With no page selected the index is -1, and the call returns without setting an error.
    SaveToFile(getSelection());
    if (zrerr()) zrerr().display(1);
}

void zrBlockEditorWindow::OnUpdateSave(wxUpdateUIEvent& event)
{
    wxTextCtrl* c = getSelectedTextCtrl();
    const int k = getSelection();
    // A non-null control proves that k is in range, so it has to be tested before the list is
    // indexed.
    const bool file = c && !m_pages[static_cast<size_t>(k)]->node && *m_pages[static_cast<size_t>(k)]->block->getName();
    event.Enable(!running && file && c->IsModified());
}

// Commits all modified pages, not just the selected one, and asks nothing. Errors are shown once,
// after the last page.
void zrBlockEditorWindow::OnApply(wxCommandEvent&)
{
    if (running) return;
    const std::vector<zrBlockEditorInfo*> pages = m_pages;
    for (zrBlockEditorInfo* info : pages) {
        const int k = IndexOf(info);
        if (k >= 0 && info->textCtrl->IsModified()) SaveToBlock(k);
    }
    if (zrerr()) zrerr().display(1);
}

// Reloads every page from its block, which holds the last loaded or committed text; the nodes are
// not read again. Undo histories start anew, on unmodified pages too.
void zrBlockEditorWindow::OnRevert(wxCommandEvent&)
{
    if (running) return;
    for (int k = 0; k < getEditorCount(); ++k) LoadFromBlock(k);
    if (zrerr()) zrerr().display(1);
}

// Asks only when the selected page is modified. Cancel keeps it open, and No closes it along with
// its edits.
void zrBlockEditorWindow::OnCloseBlock(wxCommandEvent&)
{
    if (running) return;
    const int k = getSelection();
    if (k < 0 || k >= getEditorCount()) return;
    zrBlockEditorInfo* info = m_pages[static_cast<size_t>(k)];
    if (info->textCtrl->IsModified()) {
        const wxString name =
            info->node ? wxString::FromUTF8(info->node->getName().Chars()) : wxString::FromUTF8(info->block->getName());
        const int a =
            zrMessageBox("Commit changes to " + name + "?", "Block Editor", wxYES_NO | wxCANCEL | wxCENTRE, this);
        if (a == wxCANCEL) return;
        if (a == wxYES) SaveToBlock(k);
    }
    ClosePage(k);
}

void zrBlockEditorWindow::OnEditCommand(wxCommandEvent& event)
{
    wxTextCtrl* c = getSelectedTextCtrl();
    if (running || !c) return;
    // Undo and Redo are virtual, so they reach the page's own history through the plain control
    // pointer. Each command tests again whether it is possible, not relying on the state of the
    // button or menu entry.
    switch (event.GetId()) {
        case wxID_CUT:
            if (c->CanCut()) c->Cut();
            break;
        case wxID_COPY:
            if (c->CanCopy()) c->Copy();
            break;
        case wxID_PASTE:
            if (c->CanPaste()) c->Paste();
            break;
        case wxID_UNDO:
            if (c->CanUndo()) c->Undo();
            break;
        case wxID_REDO:
            if (c->CanRedo()) c->Redo();
            break;
        default:
            break;
    }
    if (zrerr()) zrerr().display(1);
}

// Serves both Commit and Revert. Since these work on all pages, one modified page anywhere is
// enough to enable them.
void zrBlockEditorWindow::OnUpdateApply(wxUpdateUIEvent& event) { event.Enable(!running && getDirty()); }
void zrBlockEditorWindow::OnUpdateNotRunning(wxUpdateUIEvent& event) { event.Enable(!running); }

// Stays disabled without a page and during a run, Copy included, which matches the early return in
// OnEditCommand.
void zrBlockEditorWindow::OnUpdateEdit(wxUpdateUIEvent& event)
{
    wxTextCtrl* c = getSelectedTextCtrl();
    bool can = false;
    if (c && !running) switch (event.GetId()) {
            case wxID_CUT:
                can = c->CanCut();
                break;
            case wxID_COPY:
                can = c->CanCopy();
                break;
            case wxID_PASTE:
                can = c->CanPaste();
                break;
            case wxID_UNDO:
                can = c->CanUndo();
                break;
            case wxID_REDO:
                can = c->CanRedo();
                break;
            default:
                break;
        }
    event.Enable(can);
}

// ---------------------------------------------------------------- frames

// clang-format off
wxBEGIN_EVENT_TABLE(zrBlockEditorFrame, wxFrame)
    EVT_MENU(wxID_SAVE, zrBlockEditorFrame::OnSave)
    EVT_MENU(wxID_APPLY, zrBlockEditorFrame::OnApply)
    EVT_MENU(wxID_REVERT, zrBlockEditorFrame::OnRevert)
    EVT_MENU(wxID_CLOSE, zrBlockEditorFrame::OnExit)
    EVT_MENU(wxID_CUT, zrBlockEditorFrame::OnEditCommand)
    EVT_MENU(wxID_COPY, zrBlockEditorFrame::OnEditCommand)
    EVT_MENU(wxID_PASTE, zrBlockEditorFrame::OnEditCommand)
    EVT_MENU(wxID_UNDO, zrBlockEditorFrame::OnEditCommand)
    EVT_MENU(wxID_REDO, zrBlockEditorFrame::OnEditCommand)
    EVT_UPDATE_UI(wxID_SAVE, zrBlockEditorFrame::OnUpdateSave)
    EVT_UPDATE_UI(wxID_APPLY, zrBlockEditorFrame::OnUpdateApply)
    EVT_UPDATE_UI(wxID_REVERT, zrBlockEditorFrame::OnUpdateApply)
    EVT_UPDATE_UI(wxID_CUT, zrBlockEditorFrame::OnUpdateEdit)
    EVT_UPDATE_UI(wxID_COPY, zrBlockEditorFrame::OnUpdateEdit)
    EVT_UPDATE_UI(wxID_PASTE, zrBlockEditorFrame::OnUpdateEdit)
    EVT_UPDATE_UI(wxID_UNDO, zrBlockEditorFrame::OnUpdateEdit)
    EVT_UPDATE_UI(wxID_REDO, zrBlockEditorFrame::OnUpdateEdit)
    EVT_SIZE(zrBlockEditorFrame::OnSize)
    EVT_CLOSE(zrBlockEditorFrame::OnCloseWindow)
wxEND_EVENT_TABLE()
    // clang-format on

    zrBlockEditorFrame::zrBlockEditorFrame(wxWindow* parent, int id, const wxString& title, int flags,
                                           const wxPoint& pos, const wxSize& size, long style)
    : wxFrame(parent, id, title, pos, size, style), m_menuFlags(flags)
{
    const wxIcon icon = zrGetIcon("blocked", zrMainProgramModule());
    // Without a usable icon the frame keeps the toolkit's default.
    if (icon.IsOk()) SetIcon(icon);
}

// The menus belong to the bar once appended, and the bar belongs to the caller until a frame takes
// it. FLAG_CLOSE has no effect here: the Close entry is always present and closes the frame, not a
// page.
wxMenuBar* zrBlockEditorFrame::CreateMenuBar()
{
    wxMenu* file = new wxMenu;
    if (m_menuFlags & zrBlockEditorWindow::FLAG_SAVE)
        file->Append(wxID_SAVE, "&Save\tCtrl+S", "Save the text file to disk");
    if (m_menuFlags & zrBlockEditorWindow::FLAG_COMMIT)
        file->Append(wxID_APPLY, "&Update\tCtrl+U", "Update the text file");
    if (m_menuFlags & zrBlockEditorWindow::FLAG_REVERT)
        file->Append(wxID_REVERT, "&Revert\tCtrl+R", "Revert changes to the text file");
    if (m_menuFlags &
        (zrBlockEditorWindow::FLAG_SAVE | zrBlockEditorWindow::FLAG_COMMIT | zrBlockEditorWindow::FLAG_REVERT))
        file->AppendSeparator();
    file->Append(wxID_CLOSE, "&Close\tCtrl+W", "Close the editor");
    wxMenu* edit = new wxMenu;
    edit->Append(wxID_UNDO, "Undo\tCtrl+Z", "Undo the last command");
    edit->Append(wxID_REDO, "Redo\tCtrl+Y", "Redo the last command");
    edit->AppendSeparator();
    edit->Append(wxID_CUT, "Cu&t\tCtrl+X", "Cut the current selection");
    edit->Append(wxID_COPY, "&Copy\tCtrl+C", "Copy the current selection");
    edit->Append(wxID_PASTE, "&Paste\tCtrl+V", "Paste text into the editor");
    wxMenuBar* bar = new wxMenuBar;
    bar->Append(file, "&File");
    bar->Append(edit, "&Edit");
    return bar;
}

// Command events travel up from child to parent, so a menu command that arrives at the frame has
// to be handed down to the editor by hand. This and the handlers below do nothing, or disable the
// entry, while no editor is set.
void zrBlockEditorFrame::OnSave(wxCommandEvent& event)
{
    if (m_editor) m_editor->OnSave(event);
}

void zrBlockEditorFrame::OnApply(wxCommandEvent& event)
{
    if (m_editor) m_editor->OnApply(event);
}

void zrBlockEditorFrame::OnRevert(wxCommandEvent& event)
{
    if (m_editor) m_editor->OnRevert(event);
}

void zrBlockEditorFrame::OnExit(wxCommandEvent&) { Close(true); }

void zrBlockEditorFrame::OnEditCommand(wxCommandEvent& event)
{
    if (m_editor) m_editor->OnEditCommand(event);
}

void zrBlockEditorFrame::OnUpdateSave(wxUpdateUIEvent& event)
{
    if (m_editor)
        m_editor->OnUpdateSave(event);
    else
        event.Enable(false);
}

void zrBlockEditorFrame::OnUpdateApply(wxUpdateUIEvent& event)
{
    if (m_editor)
        m_editor->OnUpdateApply(event);
    else
        event.Enable(false);
}

void zrBlockEditorFrame::OnUpdateEdit(wxUpdateUIEvent& event)
{
    if (m_editor)
        m_editor->OnUpdateEdit(event);
    else
        event.Enable(false);
}

void zrBlockEditorFrame::OnSize(wxSizeEvent& event)
{
    // Size events can arrive before SetEditorWindow has been called.
    if (m_editor) m_editor->SetSize(GetClientSize());
    event.Skip();
}

void zrBlockEditorFrame::OnCloseWindow(wxCloseEvent& event)
{
    // Asks about modified pages first. Cancel keeps the frame only if the event can be vetoed; a
    // forced close goes on regardless.
    if (m_editor && !m_editor->UpdateAll(true) && event.CanVeto()) {
        event.Veto();
        return;
    }
    Destroy();
}

zrGlobalBlockEditorFrame* zrGlobalBlockEditorFrame::sm_blockEditorFrame = nullptr;

zrGlobalBlockEditorFrame::zrGlobalBlockEditorFrame(wxWindow* parent, int id, const wxString& title, int flags,
                                                   const wxPoint& pos, const wxSize& size, long style)
    : zrBlockEditorFrame(parent, id, title, flags, pos, size, style)
{
    // The frame registers itself, which is why CreateFrame can ignore the result of new.
    sm_blockEditorFrame = this;
    zrBlockEditorWindow* w = new zrBlockEditorWindow(
        this, 1056,
        zrBlockEditorWindow::FLAG_COMMIT | zrBlockEditorWindow::FLAG_REVERT | zrBlockEditorWindow::FLAG_CLOSE,
        wxDefaultPosition, wxDefaultSize, wxNO_BORDER);
    w->CreateWindows();
    SetEditorWindow(w);
}

zrGlobalBlockEditorFrame::~zrGlobalBlockEditorFrame()
{
    // The pointer may already name a newer frame: after CloseFrame forgets this one, another can
    // be created before the deferred deletion gets here, and it must stay registered.
    if (sm_blockEditorFrame == this) sm_blockEditorFrame = nullptr;
}

bool zrGlobalBlockEditorFrame::CreateFrame()
{
    if (sm_blockEditorFrame) return true;
    // The application's hook has the first say on the parent; otherwise the toolkit's top window
    // is used, or none when there is no application object.
    wxWindow* parent =
        zrGetAppServices().topWindow ? zrGetAppServices().topWindow() : (wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
    // 15 sets all four flags, but for the frame's menu only; the editor window gets its own set
    // without Save in the constructor.
    new zrGlobalBlockEditorFrame(parent, 1057, "Block Editor", 15, wxDefaultPosition, wxSize(500, 300),
                                 wxDEFAULT_FRAME_STYLE | wxFRAME_FLOAT_ON_PARENT | wxFRAME_NO_TASKBAR);
    return true;
}

bool zrGlobalBlockEditorFrame::ShowFrame()
{
    CreateFrame();
    sm_blockEditorFrame->Show();
    sm_blockEditorFrame->Raise();
    return true;
}

// A node has at most one page when opened through here: an existing page is selected with its
// uncommitted edits intact, and only otherwise is a new one added.
bool zrGlobalBlockEditorFrame::EditBlock(zrProjectNode* node)
{
    if (!node) return false;
    CreateFrame();
    zrBlockEditorWindow* w = sm_blockEditorFrame->getEditorWindow();
    const int k = w->FindPage(node);
    if (k >= 0)
        w->setSelection(k);
    else
        w->AddEditor(node);
    sm_blockEditorFrame->Show();
    sm_blockEditorFrame->Raise();
    return true;
}

// To be called while the node still exists, since closing the page uses the node to stop
// listening. It does not create the frame when there is none.
bool zrGlobalBlockEditorFrame::RemoveBlock(zrProjectNode* node)
{
    if (!sm_blockEditorFrame || !sm_blockEditorFrame->getEditorWindow()) return false;
    return sm_blockEditorFrame->getEditorWindow()->RemoveEditor(node);
}

bool zrGlobalBlockEditorFrame::CloseFrame()
{
    zrGlobalBlockEditorFrame* f = sm_blockEditorFrame;
    if (!f) return true;
    // Asked, not forced: the frame is forgotten only when it really goes.
    if (!f->Close(false)) return false;
    if (sm_blockEditorFrame == f) {
        // Destroy() is deferred; the frame must not be reached any more.
        f->Hide();
        // Closed now and not with the deferred deletion: once the frame is forgotten, RemoveBlock
        // can't reach its pages, and a node deleted in between would leave them with a dangling
        // pointer.
        if (f->getEditorWindow()) f->getEditorWindow()->RemoveAllEditors();
        sm_blockEditorFrame = nullptr;
    }
    return true;
}
