// The block editor: each page of a notebook holds the text block of one node
// (the text the node writes into the project file); the user edits it and
// commits it, and the node then reads the edited block.  A text the node
// cannot read leaves the node as it was and the page modified, with the
// reason on the error record.  Pages whose node changed elsewhere are
// rewritten at idle time, at most every 50 ms.
//
// zrGlobalBlockEditorFrame is the one shared "Block Editor" frame, reached
// through its static operations.
#ifndef ZRCORE_APP_ZRBLOCKEDITOR_H
#define ZRCORE_APP_ZRBLOCKEDITOR_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <vector>

#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/stopwatch.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

#include "zrcore/base/zrevent.h"
#include "zrcore/base/zrtextblock.h"

class zrProjectNode;
class zrBlockEditorWindow;

// One open page.
struct zrBlockEditorInfo {
    zrBlockEditorInfo(bool aOwnsBlock, TextBlock* aBlock, wxTextCtrl* aCtrl, zrProjectNode* aNode)
        : ownsBlock(aOwnsBlock), block(aBlock), textCtrl(aCtrl), node(aNode)
    {}
    bool ownsBlock;
    TextBlock* block;
    wxTextCtrl* textCtrl;  // owned by the notebook page
    zrProjectNode* node;   // not owned; null for a bare block
};

// The page control: no typing while a calculation runs.  It keeps its own
// undo history (the toolkit's multi-line control has none on every
// platform): every change of the text is one step, at most MaxUndo steps
// are kept, and a text put in by the program starts a new history.
class zrBlockEditorTextCtrl : public wxTextCtrl {
public:
    enum { MaxUndo = 100 };
    zrBlockEditorTextCtrl(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style);
    void OnChar(wxKeyEvent& event);
    void OnText(wxCommandEvent& event);

    void Undo() override;
    void Redo() override;
    bool CanUndo() const override;
    bool CanRedo() const override;
    // Forgets the history; the present text is its first state.
    void ResetUndo();

private:
    struct State {
        wxString text;
        long insertion;
    };
    void Restore(const State& state);
    std::vector<State> m_history;
    size_t m_at = 0;  // the state shown
    bool m_restoring = false;

    wxDECLARE_EVENT_TABLE();
};

// The notebook of the pages.
class zrBlockEditorNotebook : public wxNotebook {
public:
    zrBlockEditorNotebook(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style)
        : wxNotebook(parent, id, pos, size, style)
    {}
};

class zrBlockEditorWindow : public wxPanel {
public:
    enum { FLAG_SAVE = 1, FLAG_COMMIT = 2, FLAG_REVERT = 4, FLAG_CLOSE = 8 };
    enum { ID_CLOSEPANEL = 2004, ID_TOOLBAR = 2003, ID_NOTEBOOK = 2000, FIRST_CTRL_ID = 2100 };

    class Listener : public zrEventListener {
    public:
        explicit Listener(zrBlockEditorWindow* window) : m_window(window) {}
        void OnEvent(zrEvent& event, int tag) override;

    private:
        zrBlockEditorWindow* m_window;
    };

    zrBlockEditorWindow(wxWindow* parent, int id, int flags, const wxPoint& pos, const wxSize& size, long style);
    ~zrBlockEditorWindow() override;

    virtual bool CreateWindows();
    // The name of the bitmap of a tool-bar button ("" for an unknown id).
    virtual wxString GetToolBarBitmap(int id);
    wxToolBar* getToolBar() const { return m_toolBar; }

    bool AddEditor(zrProjectNode* node);
    bool AddEditor(TextBlock* block);
    bool RemoveEditor(zrProjectNode* node);
    bool RemoveEditor(TextBlock* block);
    bool RemoveAllEditors();
    bool LoadFromBlock(int index);
    bool SaveToBlock(int index);
    void UpdateBlock(zrProjectNode* node);
    // Applies every modified page (asking first when ask is set); false only
    // when the user cancelled.
    bool UpdateAll(bool ask);
    void OnNodeChanged(zrProjectNode* node);

    int getEditorCount() const { return static_cast<int>(m_pages.size()); }
    wxNotebook* getNotebook() const { return m_notebook; }
    int getSelection() const;
    bool setSelection(int index);
    TextBlock* getBlock(int index) const { return m_pages.at(static_cast<size_t>(index))->block; }
    zrProjectNode* getNode(int index) const { return m_pages.at(static_cast<size_t>(index))->node; }
    wxTextCtrl* getTextCtrl(int index) const { return m_pages.at(static_cast<size_t>(index))->textCtrl; }
    wxTextCtrl* getSelectedTextCtrl() const;
    bool getDirty() const;
    int FindPage(const zrProjectNode* node) const;

    void ShowWindowDirty(int index, bool dirty);
    void ShowCurrentWindowDirty(bool dirty) { ShowWindowDirty(getSelection(), dirty); }
    void ShowNoWindowDirty();

    // Writes a page's text to the file its block is named after; only a
    // page opened on a bare block has one (a node's page is committed).
    bool SaveToFile(int index);

    void OnSave(wxCommandEvent& event);
    void OnApply(wxCommandEvent& event);
    void OnRevert(wxCommandEvent& event);
    void OnCloseBlock(wxCommandEvent& event);
    void OnEditCommand(wxCommandEvent& event);
    void OnUpdateSave(wxUpdateUIEvent& event);
    void OnUpdateApply(wxUpdateUIEvent& event);
    void OnUpdateNotRunning(wxUpdateUIEvent& event);
    void OnUpdateEdit(wxUpdateUIEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnIdle(wxIdleEvent& event);
    // Runs the pending page refreshes now (idle time does it by itself).
    void RefreshChanged();

private:
    void ClosePage(int index);
    void LayoutChildren();
    int IndexOf(const zrBlockEditorInfo* info) const;
    wxString PageLabel(const TextBlock* block, const zrProjectNode* node) const;
    void AddPage(zrBlockEditorInfo* info, const wxString& label);

    Listener m_listener;
    wxNotebook* m_notebook = nullptr;
    wxToolBar* m_toolBar = nullptr;
    std::vector<zrBlockEditorInfo*> m_pages;  // owned, in page order
    int m_nextCtrlId = FIRST_CTRL_ID;
    int m_flags;
    bool m_applying = false;
    wxStopWatch m_refreshWatch;
    std::vector<zrProjectNode*> m_changed;

    wxDECLARE_EVENT_TABLE();
};

class zrBlockEditorFrame : public wxFrame {
public:
    zrBlockEditorFrame(wxWindow* parent, int id, const wxString& title, int flags, const wxPoint& pos,
                       const wxSize& size, long style);
    bool SetEditorWindow(zrBlockEditorWindow* window)
    {
        m_editor = window;
        return true;
    }
    zrBlockEditorWindow* getEditorWindow() const { return m_editor; }
    // A new menu bar with the File entries of the menu flags and the Edit
    // entries; the frame does not install it itself.
    virtual wxMenuBar* CreateMenuBar();

    void OnCloseWindow(wxCloseEvent& event);
    // Menu commands, forwarded to the editor window.
    void OnSave(wxCommandEvent& event);
    void OnApply(wxCommandEvent& event);
    void OnRevert(wxCommandEvent& event);
    void OnExit(wxCommandEvent& event);
    void OnEditCommand(wxCommandEvent& event);
    void OnUpdateSave(wxUpdateUIEvent& event);
    void OnUpdateApply(wxUpdateUIEvent& event);
    void OnUpdateEdit(wxUpdateUIEvent& event);
    void OnSize(wxSizeEvent& event);

protected:
    zrBlockEditorWindow* m_editor = nullptr;
    int m_menuFlags;

    wxDECLARE_EVENT_TABLE();
};

class zrGlobalBlockEditorFrame : public zrBlockEditorFrame {
public:
    zrGlobalBlockEditorFrame(wxWindow* parent, int id, const wxString& title, int flags, const wxPoint& pos,
                             const wxSize& size, long style);
    ~zrGlobalBlockEditorFrame() override;

    static bool CreateFrame();
    static bool ShowFrame();
    // Opens (or brings forward) the node's page in the shared frame.
    static bool EditBlock(zrProjectNode* node);
    // Closes the node's page without asking; false when there was none.
    static bool RemoveBlock(zrProjectNode* node);
    // Closes the shared frame, asking about modified pages.  False when the
    // user kept it open: it then stays the shared frame, so the pages of
    // nodes deleted later are still closed before their nodes go.
    static bool CloseFrame();

    static zrGlobalBlockEditorFrame* sm_blockEditorFrame;
};

ZRCORE_API_END
#endif
