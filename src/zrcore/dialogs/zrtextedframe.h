// A small top-level frame that edits one piece of text living elsewhere (a
// node's notes, a script, a text of the program).  The frame knows nothing
// of the source: a derived class fills a string from it and stores a string
// into it.  The text is loaded at the first idle event, so that a derived
// frame's own loader is reached (its constructor has finished by then), and
// unapplied edits are written back, without a question, when the frame
// closes.
#ifndef ZRCORE_DIALOGS_ZRTEXTEDFRAME_H
#define ZRCORE_DIALOGS_ZRTEXTEDFRAME_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

#include <vector>

#include "zrcore/base/zrstring.h"

// Multi-line text with a horizontal scroll bar, a fixed-pitch font one point
// larger than the system's GUI font, and no length limit.
//
// The toolkit's multi-line control on this platform has no undo of its own,
// so the control keeps one: every change is recorded as the span it replaced
// (found from the common beginning and end of the old and new text), at most
// kMaxSteps of them holding at most kMaxChars characters together (the
// oldest go first); a new edit forgets what could be redone.
class TextEdCtrl : public wxTextCtrl {
public:
    static constexpr size_t kMaxSteps = 1000;
    static constexpr size_t kMaxChars = size_t(16) << 20;

    explicit TextEdCtrl(wxWindow* parent);

    bool CanUndo() const override { return IsEditable() && !mUndo.empty(); }
    bool CanRedo() const override { return IsEditable() && !mRedo.empty(); }
    void Undo() override;
    void Redo() override;
    // Forgets every step: the text now in the control is the new start.
    void ResetHistory();

private:
    struct Step {
        long pos;
        wxString removed, inserted;
    };
    void OnText(wxCommandEvent& event);
    // Puts one step's text back (undo) or forward (redo).
    void Apply(const Step& step, bool forward);

    std::vector<Step> mUndo, mRedo;
    size_t mUndoChars = 0;  // characters held by the undo steps
    wxString mShadow;       // the text as of the last recorded change
    bool mReplaying = false;

    wxDECLARE_EVENT_TABLE();
};

// Holds the text control and gives it its whole size.
class TextEdPanel : public wxPanel {
public:
    explicit TextEdPanel(wxWindow* parent);
    TextEdCtrl* GetCtrl() const { return mCtrl; }

    void OnSize(wxSizeEvent& event);

private:
    TextEdCtrl* mCtrl;

    wxDECLARE_EVENT_TABLE();
};

class zrTextEdFrame : public wxFrame {
public:
    // Not shown by the constructor.
    zrTextEdFrame(wxWindow* parent, const char* title);

    // Fills text from the source; true when text now holds the source's
    // text.  The frame's own returns true and leaves text empty.
    virtual bool OnLoadTextFromSrc(ZRString& text);
    // Stores text into the source; true when the source took it.
    virtual bool OnSaveTextToSrc(ZRString& text);

    // Replaces the control's text with the source's.
    void ReloadFromSrc() { ReadFromSrc(); }

    TextEdCtrl* GetTextCtrl() const { return mPanel ? mPanel->GetCtrl() : nullptr; }
    wxToolBar* GetToolBarOf() const { return mToolBar; }
    bool IsLoaded() const { return mLoaded; }

protected:
    // When the source delivers its text: the control holds it, unmodified,
    // caret at the start; otherwise the control keeps what it had.
    void ReadFromSrc();
    // Nothing when unmodified; else the whole text to the source, and the
    // control is clean again only when the source took it.
    void WriteToSrc();

    void OnApply(wxCommandEvent& event);
    void OnRevert(wxCommandEvent& event);
    void OnCut(wxCommandEvent& event);
    void OnCopy(wxCommandEvent& event);
    void OnPaste(wxCommandEvent& event);
    void OnUndo(wxCommandEvent& event);
    void OnRedo(wxCommandEvent& event);
    void OnUpdateApply(wxUpdateUIEvent& event);
    void OnUpdateRevert(wxUpdateUIEvent& event) { OnUpdateApply(event); }
    void OnUpdateCut(wxUpdateUIEvent& event);
    void OnUpdateCopy(wxUpdateUIEvent& event);
    void OnUpdatePaste(wxUpdateUIEvent& event);
    void OnUpdateUndo(wxUpdateUIEvent& event);
    void OnUpdateRedo(wxUpdateUIEvent& event);
    void OnCloseWindow(wxCloseEvent& event);
    void OnIdle(wxIdleEvent& event);

private:
    bool mLoaded = false;
    TextEdPanel* mPanel = nullptr;
    wxToolBar* mToolBar = nullptr;

    wxDECLARE_EVENT_TABLE();
};

ZRCORE_API_END
#endif
