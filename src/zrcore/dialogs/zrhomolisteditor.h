// An editor for a list of like elements inside any host window: New, Cut,
// Copy and Paste buttons at the left, the list of elements in a sash window
// next to them, and a property panel on the right showing the selected
// element.  A subclass supplies the host, the elements and their
// operations, and binds the panel's rows to the element being shown.
#ifndef ZRCORE_DIALOGS_ZRHOMOLISTEDITOR_H
#define ZRCORE_DIALOGS_ZRHOMOLISTEDITOR_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <complex>

#include <wx/event.h>
#include <wx/string.h>

#include "zrcore/base/zrevent.h"
#include "zrcore/dialogs/zrpropertypanel.h"

class wxButton;
class wxListBox;
class wxSashEvent;
class wxSashWindow;
class wxWindow;
class zrHomoListEditorBase;
class zrHomoListEditorController;

// Passes panel events on to the editor. It holds a plain back pointer to the controller, which
// owns it and deletes it.
class lheEventListener : public zrEventListener {
public:
    explicit lheEventListener(zrHomoListEditorController* c) : controller(c) {}
    ~lheEventListener() override {}
    void OnEvent(zrEvent& e, int tag) override;

private:
    zrHomoListEditorController* controller;
};

// Owns the wiring between host window, controls and editor. It pushes itself onto the host's event
// handler chain, so it must leave that chain before either of the two is gone.
class zrHomoListEditorController : public wxEvtHandler {
public:
    // The button ids must stay consecutive from ID_COPY to ID_NEW, because they are bound in a
    // loop over that range.
    enum { ID_COPY = 1001, ID_PASTE = 1002, ID_CUT = 1003, ID_NEW = 1004, ID_SASH = 1005, ID_LIST = 1006 };

    explicit zrHomoListEditorController(zrHomoListEditorBase* editor);
    ~zrHomoListEditorController() override;

    void CreateControls();
    void LayoutControls();
    void RefreshList();

    // The share of the host's width at which the left part ends; setSashRatio and a sash drag
    // accept only values strictly between 0 and 1.
    float sashRatio = 0.35f;
    wxSashWindow* sash = nullptr;
    wxButton* copyButton = nullptr;
    wxButton* pasteButton = nullptr;
    wxButton* cutButton = nullptr;
    wxButton* newButton = nullptr;
    wxListBox* listBox = nullptr;
    // Null until the controls exist and again once the host is destroyed.
    PropertyEditorPnl* panel = nullptr;
    wxWindow* host = nullptr;
    zrHomoListEditorBase* editor;
    // False until SetupWindow is done; until then ratio changes are stored without moving the
    // controls.
    bool laidOut = false;
    lheEventListener* listener = nullptr;
    // The source handed to the panel, on which the listener listens.
    zrEventSource events;

    void OnCommand(wxCommandEvent& e);
    void OnSize(wxSizeEvent& e);
    void OnSashDragged(wxSashEvent& e);
    void OnCloseWindow(wxCloseEvent& e);
    void OnHostDestroy(wxWindowDestroyEvent& e);
};

// Base of the concrete list editors. Element numbers run from 1 to getCount(), while the new and
// paste operations may also receive getCount() + 1, meaning the empty last line. The base tracks
// the current element and the dirty flag; the elements themselves belong to the subclass.
class zrHomoListEditorBase {
    friend class zrHomoListEditorController;
    friend class lheEventListener;

public:
    zrHomoListEditorBase();
    ~zrHomoListEditorBase();
    zrHomoListEditorBase(const zrHomoListEditorBase&) = delete;
    zrHomoListEditorBase& operator=(const zrHomoListEditorBase&) = delete;

    virtual void SetupWindow();
    virtual wxString getListLine(int n) = 0;
    virtual int getCount() = 0;
    virtual void newItem(int n) = 0;
    virtual void cutItem(int n) = 0;
    virtual void copyItem(int n) = 0;
    virtual void pasteItem(int n) = 0;
    // Makes element n the one behind the panel's rows; the panel is refilled right after this
    // call.
    virtual void showItem(int n) = 0;
    // Asked for when the controls are created, which the first Add call may trigger, so it must be
    // ready by then. Null means no controls.
    virtual wxWindow* getWindow() = 0;

    template <class... A>
    wxPropEditorRow* AddProp(A&&... a)
    {
        // Creates the controls on first use, so rows can be added before SetupWindow. The result
        // is null when there is no panel; the other Add functions work the same way.
        Create();
        return PropEd() ? PropEd()->AddProp(std::forward<A>(a)...) : nullptr;
    }
    template <class... A>
    wxPropEditorRow* AddCharProp(A&&... a)
    {
        Create();
        return PropEd() ? PropEd()->AddCharProp(std::forward<A>(a)...) : nullptr;
    }
    template <class... A>
    wxPropEditorRow* AddFileProp(A&&... a)
    {
        Create();
        return PropEd() ? PropEd()->AddFileProp(std::forward<A>(a)...) : nullptr;
    }
    template <class... A>
    wxPropEditorRow* AddColourProp(A&&... a)
    {
        Create();
        return PropEd() ? PropEd()->AddColourProp(std::forward<A>(a)...) : nullptr;
    }
    template <class... A>
    wxPropEditorRow* AddShadingProp(A&&... a)
    {
        Create();
        return PropEd() ? PropEd()->AddShadingProp(std::forward<A>(a)...) : nullptr;
    }
    wxPropEditorRow* AddSubheader(const wxString& text)
    {
        Create();
        return PropEd() ? PropEd()->AddSubheader(text) : nullptr;
    }
    void AddSpacer(int height = -1)
    {
        Create();
        if (PropEd()) PropEd()->AddSpacer(height);
    }
    void RemovePropA(const char*) {}

    void SetListBoxFont(const wxFont& font);
    void setSashRatio(float r);
    float getSashRatio() const;
    bool getDirty() const { return dirty; }
    void setEventSource(zrEventSource* source) { eventSource = source; }
    int getCurrentIdx() const { return current; }
    zrHomoListEditorController* GetController() const { return controller; }

protected:
    // Null without a panel, so it is tested at each use.
    PropertyEditorPnl* PropEd() const { return controller ? controller->panel : nullptr; }
    void setDirty(bool d);

private:
    void Create();
    void CloseCell();
    void OnNew(int n);
    void OnCut(int n);
    void OnCopy(int n);
    void OnPaste(int n);
    void OnChangeSelection(int n);

    // Number of the element shown, counted from 1; -1 as long as none has been chosen.
    int current = -1;
    zrHomoListEditorController* controller;
    bool dirty = false;
    bool controlsCreated = false;
    // Not owned; when null, changes of the dirty flag are not announced.
    zrEventSource* eventSource = nullptr;
};

ZRCORE_API_END
#endif
