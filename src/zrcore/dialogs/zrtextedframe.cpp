/*
 * Moves one text between a source and a text control that keeps its own undo history. ReadFromSrc
 * brings the text in at the first idle event and on revert, and WriteToSrc takes it out on apply
 * and on close, through the virtual OnLoadTextFromSrc and OnSaveTextToSrc. The control's modified
 * flag gates the writing and enables the apply and revert tools. Edits reach TextEdCtrl::OnText,
 * which compares the control with mShadow and records a Step; Undo and Redo pass steps between two
 * stacks and let Apply change the text. mShadow has to equal the control's text whenever an edit
 * begins.
 */
#include "zrcore/dialogs/zrtextedframe.h"

#include <wx/font.h>
#include <wx/settings.h>

#include "zrcore/app/zrresource.h"
#include "zrcore/base/zrerror.h"

// clang-format off
wxBEGIN_EVENT_TABLE(TextEdCtrl, wxTextCtrl)
    EVT_TEXT(wxID_ANY, TextEdCtrl::OnText)
wxEND_EVENT_TABLE()

wxBEGIN_EVENT_TABLE(TextEdPanel, wxPanel)
    EVT_SIZE(TextEdPanel::OnSize)
wxEND_EVENT_TABLE()

wxBEGIN_EVENT_TABLE(zrTextEdFrame, wxFrame)
    EVT_MENU(wxID_APPLY, zrTextEdFrame::OnApply)
    EVT_MENU(wxID_REVERT, zrTextEdFrame::OnRevert)
    EVT_MENU(wxID_COPY, zrTextEdFrame::OnCopy)
    EVT_MENU(wxID_CUT, zrTextEdFrame::OnCut)
    EVT_MENU(wxID_PASTE, zrTextEdFrame::OnPaste)
    EVT_MENU(wxID_UNDO, zrTextEdFrame::OnUndo)
    EVT_MENU(wxID_REDO, zrTextEdFrame::OnRedo)
    EVT_UPDATE_UI(wxID_APPLY, zrTextEdFrame::OnUpdateApply)
    EVT_UPDATE_UI(wxID_REVERT, zrTextEdFrame::OnUpdateApply)
    EVT_UPDATE_UI(wxID_COPY, zrTextEdFrame::OnUpdateCopy)
    EVT_UPDATE_UI(wxID_CUT, zrTextEdFrame::OnUpdateCut)
    EVT_UPDATE_UI(wxID_PASTE, zrTextEdFrame::OnUpdatePaste)
    EVT_UPDATE_UI(wxID_UNDO, zrTextEdFrame::OnUpdateUndo)
    EVT_UPDATE_UI(wxID_REDO, zrTextEdFrame::OnUpdateRedo)
    EVT_CLOSE(zrTextEdFrame::OnCloseWindow)
    EVT_IDLE(zrTextEdFrame::OnIdle)
wxEND_EVENT_TABLE()
    // clang-format on

    TextEdCtrl::TextEdCtrl(wxWindow* parent)
    : wxTextCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE | wxHSCROLL)
{
    const wxFont gui = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    SetFont(wxFont(gui.GetPointSize() + 1, wxFONTFAMILY_MODERN, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false,
                   "Courier New"));
    // A multi-line control of this toolkit has no length limit (and refuses
    // to be given one); a single-line one is told to take any length.
    if (IsSingleLine()) SetMaxLength(0);
}

// mShadow is taken afresh along with the cleared stacks; with a stale one the next keystroke would
// be recorded as a change from the former text.
void TextEdCtrl::ResetHistory()
{
    mUndo.clear();
    mRedo.clear();
    mUndoChars = 0;
    mShadow = GetValue();
}

// Finds the one span that differs. From "abcd" to "abXd" the common beginning is a = 2 and the
// common end b = 1, so the step is position 2, removed "c", inserted "X".
void TextEdCtrl::OnText(wxCommandEvent& event)
{
    event.Skip();
    // Apply causes this event too; recording it would turn an undo into a new edit and clear
    // mRedo.
    if (mReplaying) return;
    const wxString now = GetValue();
    const size_t n0 = mShadow.length(), n1 = now.length();
    size_t a = 0;
    while (a < n0 && a < n1 && mShadow[a] == now[a]) ++a;
    // The end is matched only within what the beginning left over, so the two cannot overlap: from
    // "aa" to "aaa", a is 2 and b stays 0, giving an insertion of "a" at 2.
    size_t b = 0;
    while (b < n0 - a && b < n1 - a && mShadow[n0 - 1 - b] == now[n1 - 1 - b]) ++b;
    // A text event without a change of text records nothing and keeps the redo steps.
    if (a == n0 && a == n1) return;
    mUndo.push_back(Step{static_cast<long>(a), mShadow.substr(a, n0 - a - b), now.substr(a, n1 - a - b)});
    mUndoChars += mUndo.back().removed.length() + mUndo.back().inserted.length();
    size_t drop = 0;
    // The newest step survives even when it alone exceeds kMaxChars, so the last edit can be
    // undone whatever its size.
    while (mUndo.size() - drop > kMaxSteps || (mUndoChars > kMaxChars && mUndo.size() - drop > 1)) {
        mUndoChars -= mUndo[drop].removed.length() + mUndo[drop].inserted.length();
        ++drop;
    }
    // The dropped steps go in one erase, which shifts the remaining ones once.
    mUndo.erase(mUndo.begin(), mUndo.begin() + static_cast<long>(drop));
    mRedo.clear();
    mShadow = now;
}

// A step's position holds only for the text as it was right after the step (undo) or right before
// it (redo), so steps have to be applied in stack order. Undoing position 2, removed "c", inserted
// "X" on "abXd" replaces the range 2 to 3 by "c".
void TextEdCtrl::Apply(const Step& step, bool forward)
{
    const wxString& from = forward ? step.removed : step.inserted;
    const wxString& to = forward ? step.inserted : step.removed;
    mReplaying = true;
    Replace(step.pos, step.pos + static_cast<long>(from.length()), to);
    mReplaying = false;
    // OnText returned early during the replay, so the shadow is brought up to date here.
    mShadow = GetValue();
    SetInsertionPoint(step.pos + static_cast<long>(to.length()));
    // The text differs from the one last loaded or applied.
    MarkDirty();
}

void TextEdCtrl::Undo()
{
    if (!CanUndo()) return;
    // Copied, not referenced: pop_back destroys the element, and the step is still needed for
    // Apply and mRedo.
    const Step step = mUndo.back();
    mUndo.pop_back();
    mUndoChars -= step.removed.length() + step.inserted.length();
    Apply(step, false);
    mRedo.push_back(step);
}

void TextEdCtrl::Redo()
{
    if (!CanRedo()) return;
    const Step step = mRedo.back();
    mRedo.pop_back();
    Apply(step, true);
    mUndo.push_back(step);
    // Gives back what Undo subtracted; a step replacing "c" by "X" counts 2 characters while it is
    // on the undo stack.
    mUndoChars += step.removed.length() + step.inserted.length();
}

TextEdPanel::TextEdPanel(wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER),
      mCtrl(new TextEdCtrl(this))
{}

void TextEdPanel::OnSize(wxSizeEvent&)
{
    if (mCtrl) mCtrl->SetSize(GetClientSize());
}

zrTextEdFrame::zrTextEdFrame(wxWindow* parent, const char* title)
    : wxFrame(parent, wxID_ANY, wxString::FromUTF8(title ? title : ""), wxDefaultPosition, wxSize(450, 250),
              zrOwnWindowStyle(wxDEFAULT_FRAME_STYLE | wxFRAME_FLOAT_ON_PARENT | wxFRAME_NO_TASKBAR), "zrTextEdFrame")
{
    mToolBar = CreateToolBar(wxTB_HORIZONTAL | wxTB_FLAT | wxNO_BORDER, wxID_ANY);
    // wxFrame stretches a sole child over its client area, and TextEdPanel::OnSize hands that size
    // on to the control.
    mPanel = new TextEdPanel(this);
    // Only this class's loader is reachable here: the control ends empty and
    // clean; a derived frame's text arrives at the first idle event.
    ReadFromSrc();

    zrname__* core = zrCoreModule();
    zrAddTool(mToolBar, wxID_APPLY, "apply", "Commit changes", core);
    zrAddTool(mToolBar, wxID_REVERT, "revert", "Revert (discard changes)", core);
    mToolBar->AddSeparator();
    zrAddTool(mToolBar, wxID_COPY, "copy", "Copy", core);
    zrAddTool(mToolBar, wxID_CUT, "cut", "Cut", core);
    zrAddTool(mToolBar, wxID_PASTE, "paste", "Paste", core);
    mToolBar->AddSeparator();
    zrAddTool(mToolBar, wxID_UNDO, "undo", "Undo last command", core);
    zrAddTool(mToolBar, wxID_REDO, "redo", "Redo last command", core);
    // The toolbar shows its tools once realized, so this follows the last of them.
    mToolBar->Realize();
}

bool zrTextEdFrame::OnLoadTextFromSrc(ZRString&) { return true; }

// Without an override the edits count as taken, and WriteToSrc clears the modified flag.
bool zrTextEdFrame::OnSaveTextToSrc(ZRString&) { return true; }

void zrTextEdFrame::ReadFromSrc()
{
    TextEdCtrl* ctrl = GetTextCtrl();
    if (!ctrl) return;
    ZRString text;
    // The source is asked before the control is touched, so a refused load costs the user nothing.
    if (!OnLoadTextFromSrc(text)) return;
    ctrl->Clear();
    ctrl->ChangeValue(wxString::FromUTF8(text.Chars(), text.Length()));
    ctrl->DiscardEdits();
    // Clear sends a text event, which OnText records as a step; the reset has to come after it, or
    // Undo could bring the replaced text back.
    ctrl->ResetHistory();
    ctrl->SetInsertionPoint(0);
}

void zrTextEdFrame::WriteToSrc()
{
    TextEdCtrl* ctrl = GetTextCtrl();
    if (!ctrl || !ctrl->IsModified()) return;
    // The conversion points into the string's own buffer: keep it alive.
    const wxString value = ctrl->GetValue();
    const wxScopedCharBuffer utf8 = value.ToUTF8();
    // The length is in bytes, not characters: "é" is one character and two bytes.
    ZRString text(utf8.data(), static_cast<int>(utf8.length()));
    // The undo steps are kept after a write; undoing one marks the control modified, so the older
    // text can be applied in turn.
    if (OnSaveTextToSrc(text)) ctrl->DiscardEdits();
}

void zrTextEdFrame::OnApply(wxCommandEvent&) { WriteToSrc(); }

void zrTextEdFrame::OnRevert(wxCommandEvent&)
{
    ReadFromSrc();
    if (zrerr()) zrerr().display(1);
}

// The tools are enabled only at UI updates, so this and the other editing commands test the
// control's state again when they run.
void zrTextEdFrame::OnCut(wxCommandEvent&)
{
    TextEdCtrl* ctrl = GetTextCtrl();
    if (ctrl && ctrl->CanCut()) ctrl->Cut();
}

void zrTextEdFrame::OnCopy(wxCommandEvent&)
{
    TextEdCtrl* ctrl = GetTextCtrl();
    if (ctrl && ctrl->CanCopy()) ctrl->Copy();
}

void zrTextEdFrame::OnPaste(wxCommandEvent&)
{
    TextEdCtrl* ctrl = GetTextCtrl();
    if (ctrl && ctrl->CanPaste()) ctrl->Paste();
}

void zrTextEdFrame::OnUndo(wxCommandEvent&)
{
    TextEdCtrl* ctrl = GetTextCtrl();
    if (ctrl && ctrl->CanUndo()) ctrl->Undo();
}

void zrTextEdFrame::OnRedo(wxCommandEvent&)
{
    TextEdCtrl* ctrl = GetTextCtrl();
    if (ctrl && ctrl->CanRedo()) ctrl->Redo();
}

// Serves the revert tool as well. The control is null until the constructor has made the panel,
// which comes after the toolbar.
void zrTextEdFrame::OnUpdateApply(wxUpdateUIEvent& event)
{
    TextEdCtrl* ctrl = GetTextCtrl();
    event.Enable(ctrl && ctrl->IsModified());
}

void zrTextEdFrame::OnUpdateCut(wxUpdateUIEvent& event)
{
    TextEdCtrl* ctrl = GetTextCtrl();
    event.Enable(ctrl && ctrl->CanCut());
}

void zrTextEdFrame::OnUpdateCopy(wxUpdateUIEvent& event)
{
    TextEdCtrl* ctrl = GetTextCtrl();
    event.Enable(ctrl && ctrl->CanCopy());
}

void zrTextEdFrame::OnUpdatePaste(wxUpdateUIEvent& event)
{
    TextEdCtrl* ctrl = GetTextCtrl();
    event.Enable(ctrl && ctrl->CanPaste());
}

void zrTextEdFrame::OnUpdateUndo(wxUpdateUIEvent& event)
{
    TextEdCtrl* ctrl = GetTextCtrl();
    event.Enable(ctrl && ctrl->CanUndo());
}

void zrTextEdFrame::OnUpdateRedo(wxUpdateUIEvent& event)
{
    TextEdCtrl* ctrl = GetTextCtrl();
    event.Enable(ctrl && ctrl->CanRedo());
}

void zrTextEdFrame::OnCloseWindow(wxCloseEvent& event)
{
    // Edits are kept without a question; a source that refuses them does
    // not keep the frame open.
    WriteToSrc();
    // Skipping lets the default handler destroy the frame. A frame closed before its first idle
    // event holds unmodified text, so WriteToSrc has not overwritten the source with an empty
    // string.
    event.Skip();
}

void zrTextEdFrame::OnIdle(wxIdleEvent& event)
{
    if (!mLoaded) {
        // Set before loading, so that a loader which runs an event loop of its own does not start
        // a second load. A refused load is not repeated at later idle events.
        mLoaded = true;
        ReadFromSrc();
    }
    event.Skip();
}
