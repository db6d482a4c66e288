// The property editor panel: a property grid whose value rows are bound to
// program variables, one ZRProperty per row.  Add rows, Execute (fill the
// grid, fit the columns), let the user edit, GetData (copy the edits back).
// zrPropertyEditor is the resizable modal dialog around one panel: closing
// it keeps the edits, and Execute tells whether a variable changed.
#ifndef ZRCORE_DIALOGS_ZRPROPERTYPANEL_H
#define ZRCORE_DIALOGS_ZRPROPERTYPANEL_H

#include "zrcore/platform/zrapi.h"
// Keeps two lists behind a wxPropEditor grid, one of rows and one of ZRProperty objects, and wraps
// such a panel in a modal dialog. The dialog's adding and appearance functions only pass their
// arguments on, and while it has no panel they do nothing or give null, false or an empty font. A
// refill takes a detour: the dialog's panel overrides SetData to go through the dialog, and
// SetDataOwn is the way to the plain fill. Variables are bound by reference or pointer, so they
// must outlive the last GetData.
ZRCORE_API_BEGIN

#include <complex>
#include <vector>

#include <wx/dialog.h>
#include <wx/panel.h>

#include "zrcore/base/zrevent.h"
#include "zrcore/dialogs/zrproperty.h"
#include "zrcore/dialogs/zrpropeditor.h"

class PopEditor;
class zrNameSpace;

// Forgets the event source it watches when that source is destroyed.
class PropEdEventListener : public zrEventListener {
public:
    // Takes the address of the holder's pointer, not the pointer itself, so that the holder's own
    // variable can be changed from here. That variable must therefore outlive the listener.
    explicit PropEdEventListener(zrEventSource** target) : slot(target) {}
    ~PropEdEventListener() override {}
    void OnEvent(zrEvent& e, int tag) override;

private:
    zrEventSource** slot;
};

class PropertyEditorPnl : public wxPanel {
public:
    // Two-step creation in the wxWidgets manner: construct the panel empty, then call Create with
    // the arguments the other constructor takes. IsCreated tells the two stages apart.
    PropertyEditorPnl();
    PropertyEditorPnl(wxWindow* parent, int x, int y, bool showUnits);
    ~PropertyEditorPnl() override;

    bool Create(wxWindow* parent, int x, int y, bool showUnits);
    bool IsCreated() const { return created; }

    // Rows
    void AddHeader();
    void AddHeader(const wxString& name, const wxString& value, const wxString& units);
    wxPropEditorRow* AddSubheader(const wxString& text);
    void AddSpacer(int height = -1);
    wxPropEditorRow* AddProp(ZRProperty* property);
    // This and the other AddProp overloads take the variable by non-const reference or pointer
    // because GetData writes to it later. A local variable that has gone out of scope by then
    // would be written after its end.
    wxPropEditorRow* AddProp(const char* name, const char* help, float& v, const char* units, const char* format,
                             bool readOnly = false);
    wxPropEditorRow* AddProp(const char* name, const char* help, double& v, const char* units, const char* format,
                             bool readOnly = false);
    wxPropEditorRow* AddProp(const char* name, const char* help, std::complex<double>& v, const char* units,
                             const char* format, int representation, bool readOnly = false);
    wxPropEditorRow* AddProp(const char* name, const char* help, int& v, const char* units, bool readOnly = false);
    // An int array or pointer as fifth argument selects this overload and not the units one above,
    // because an exact pointer match beats the conversion of a pointer to bool. With true or false
    // in that place the call means units and readOnly.
    wxPropEditorRow* AddProp(const char* name, const char* help, int& v, const char* choices, int* values,
                             bool readOnly = false);
    wxPropEditorRow* AddProp(const char* name, const char* help, ZRString& v, const char* units, bool readOnly = false);
    // A char pointer carries no length of its own, so the size must travel with the buffer. Pass
    // the size of the array, not the length of the text now in it.
    wxPropEditorRow* AddProp(const char* name, const char* help, char* buffer, int size, bool readOnly = false);
    wxPropEditorRow* AddProp(const char* name, const char* help, bool& v, bool readOnly = false);
    wxPropEditorRow* AddProp(const char* name, const char* help, wxColour& v, const wxColourData* data,
                             bool readOnly = false);
    wxPropEditorRow* AddProp(const char* name, const char* help, void* data, PopEditor* editor, const char* units,
                             bool readOnly = false);
    wxPropEditorRow* AddProp(const char* name, const char* help, zrParameter<int>& v, const char* units,
                             zrNameSpace* ns, bool readOnly = false);
    wxPropEditorRow* AddProp(const char* name, const char* help, zrParameter<float>& v, const char* units,
                             zrNameSpace* ns, bool readOnly = false);
    wxPropEditorRow* AddProp(const char* name, const char* help, zrParameter<double>& v, const char* units,
                             zrNameSpace* ns, bool readOnly = false);
    wxPropEditorRow* AddProp(const char* name, const char* help, zrParameter<std::complex<double>>& v,
                             const char* units, zrNameSpace* ns, bool readOnly = false);
    wxPropEditorRow* AddCharProp(const char* name, const char* help, char& v, bool readOnly = false);
    wxPropEditorRow* AddFileProp(const char* name, const char* help, ZRString& path, const char* wildcard,
                                 const char* defaultExtension, int flags, bool readOnly = false);
    // Has a name of its own next to the wxColour overload of AddProp. Under one name, a null data
    // argument would be ambiguous between wxColourData and zrColourData.
    wxPropEditorRow* AddColourProp(const char* name, const char* help, wxColour& v, const zrColourData* data,
                                   bool readOnly = false);
    wxPropEditorRow* AddShadingProp(const char* name, const char* help, zrShading& v, bool readOnly = false);
    void RemovePropA(const char*) {}
    void Clear();

    // Values
    virtual void SetData();
    void GetData();
    void Execute(bool readOnly);
    bool getDirty() const { return dirty; }
    // Null until a source has been set, so test the result before using it.
    zrEventSource* getEventSource() const { return eventSource; }
    void setEventSource(zrEventSource* source);

    // Read-only state
    void SetPropReadOnly(const char* name, bool readOnly);
    // Greying is no state of its own: this is the same call as SetPropReadOnly by name. A row
    // cannot be grey and read-only independently, and the later call of either function counts.
    void GreyProp(const char* name, bool grey) { SetPropReadOnly(name, grey); }
    void GreyAll(bool grey);

    // Look-up (1-based)
    ZRProperty* GetProperty(int n) const;
    wxPropEditorRow* GetRow(int n) const;
    int GetRowIndex(wxPropEditorRow* row) const;
    int GetNumRows() const { return int(rows.size()); }
    // Counted from a different list than GetNumRows. A subheader is a row made from text alone, so
    // property n need not stand on row n; do not use one number for the other.
    int GetNoOfProperties() const { return int(properties.size()); }

    // Selection and editing
    void SetSelection(int n);
    // A literal 0 selects the int overload and nullptr selects this one, so the two calls are not
    // interchangeable.
    void SetSelection(wxPropEditorRow* row);
    wxPropEditorRow* GetSelection() const;
    bool GetSelectionName(wxString& name) const;
    void UnsetSelection();
    void CloseCell();

    // Appearance
    void SetNameColumnWidth(int w) { nameWidth = w; }
    void SetValueColumnWidth(int w) { valueWidth = w; }
    void SetUnitsColumnWidth(int w) { unitsWidth = w; }
    void GetSettledWidths(int* name, int* value, int* units) const;
    bool SetPropEditorFont(const wxFont& font);
    wxFont GetPropEditorFont() const;
    bool HasUnitsColumn() const { return unitsColumn; }
    wxPropEditor* GetGrid() const { return grid; }

    void SetPropReadOnly(int n, bool readOnly);
    // The untyped result can be tested for null or compared, but needs a cast for anything more.
    const void* FindPropertyInList(const char* name) const;
    // Success is the return value and the index comes back through n, so check the result before
    // reading n.
    bool GetPropListIdx(const char* name, int& n) const;
    void setDirty(bool d);

protected:
    // wxWidgets calls this through GetBestSize and caches the answer. After a change that alters
    // the wanted size, InvalidateBestSize makes sizers ask again.
    wxSize DoGetBestSize() const override;

    void OnSize(wxSizeEvent& e);
    void OnShowEditor(wxPropEditorEvent& e);
    void OnCellChanged(wxPropEditorEvent& e);
    void OnEndEdit(wxPropEditorEvent& e);
    void OnSelChanged(wxPropEditorEvent& e);

private:
    // Gives a row shown in its edit form its display form again.
    void RestoreDisplay(wxPropEditorRow* row);

    bool created = false;
    // The vectors hold raw pointers: erasing an entry or clearing a vector does not by itself free
    // the object it points to.
    std::vector<ZRProperty*> properties;
    std::vector<wxPropEditorRow*> rows;
    wxWindow* ownerWindow = nullptr;
    bool dirty = false;
    PropEdEventListener* listener = nullptr;
    zrEventSource* eventSource = nullptr;
    bool unitsColumn = false;
    // Each stays at -1 until its setter is called. The setters only record the number and do not
    // touch the grid, so set widths before Execute fits the columns.
    int nameWidth = -1, valueWidth = -1, unitsWidth = -1;
    wxPropEditor* grid = nullptr;
    // The row now showing its edit form (a parameter's bare expression).
    wxPropEditorRow* reformatted = nullptr;
};

class zrPropertyEditor;

// The dialog's panel: its refill runs through the dialog.
class PropertyEditorEdPnl : public PropertyEditorPnl {
public:
    PropertyEditorEdPnl(zrPropertyEditor* owner, int x, int y, bool showUnits);
    void SetData() override;
    // The qualified call bypasses virtual dispatch. The dialog's own fill needs this entry,
    // because calling SetData on the panel would lead back to the dialog and recurse without end.
    void SetDataOwn() { PropertyEditorPnl::SetData(); }

private:
    zrPropertyEditor* dialog;
};

class zrPropertyEditor : public wxDialog {
public:
    zrPropertyEditor(wxWindow* parent, const wxString& title, const wxPoint& position = wxDefaultPosition,
                     bool showUnits = true);
    ~zrPropertyEditor() override;

    // Fills the rows, shows the dialog modally and copies the edits back
    // when it closes; true when a variable changed.  The window stays for
    // its owner to destroy (a dialog on the stack goes with its scope).
    virtual bool Execute(bool readOnly = false);
    // Virtual, like SetData and Execute, so a derived dialog can move data of its own together
    // with the rows.
    virtual void GetData();
    virtual void SetData();
    bool getDirty() const { return panel ? panel->getDirty() : false; }
    PropertyEditorPnl* GetPanel() const { return panel; }

    // Perfect forwarding keeps references as references, so the panel binds the caller's variable
    // and not a copy. A literal 0 arrives as an int and no longer converts to a pointer, so write
    // nullptr for a null pointer argument. All overloads return a row, hence the single return
    // type.
    template <class... A>
    wxPropEditorRow* AddProp(A&&... a)
    {
        return panel ? panel->AddProp(std::forward<A>(a)...) : nullptr;
    }
    template <class... A>
    wxPropEditorRow* AddCharProp(A&&... a)
    {
        return panel ? panel->AddCharProp(std::forward<A>(a)...) : nullptr;
    }
    template <class... A>
    wxPropEditorRow* AddFileProp(A&&... a)
    {
        return panel ? panel->AddFileProp(std::forward<A>(a)...) : nullptr;
    }
    template <class... A>
    wxPropEditorRow* AddColourProp(A&&... a)
    {
        return panel ? panel->AddColourProp(std::forward<A>(a)...) : nullptr;
    }
    template <class... A>
    wxPropEditorRow* AddShadingProp(A&&... a)
    {
        return panel ? panel->AddShadingProp(std::forward<A>(a)...) : nullptr;
    }
    wxPropEditorRow* AddSubheader(const wxString& text) { return panel ? panel->AddSubheader(text) : nullptr; }
    void AddSpacer(int height = -1)
    {
        if (panel) panel->AddSpacer(height);
    }
    void RemovePropA(const char*) {}
    void SetNameColumnWidth(int w)
    {
        if (panel) panel->SetNameColumnWidth(w);
    }
    void SetValueColumnWidth(int w)
    {
        if (panel) panel->SetValueColumnWidth(w);
    }
    void SetUnitsColumnWidth(int w)
    {
        if (panel) panel->SetUnitsColumnWidth(w);
    }
    bool SetPropEditorFont(const wxFont& f) { return panel ? panel->SetPropEditorFont(f) : false; }
    // Without a panel the result is a default wxFont, whose IsOk is false; test it before
    // measuring or drawing with it.
    wxFont GetPropEditorFont() const { return panel ? panel->GetPropEditorFont() : wxFont(); }

protected:
    const void* FindPropertyInList(const char* name) const { return panel ? panel->FindPropertyInList(name) : nullptr; }
    void OnSize(wxSizeEvent& e);
    void OnClose(wxCloseEvent& e);
    void OnPropEditorClose(wxPropEditorEvent& e);

    // Declared with the derived type because SetDataOwn exists only there. It starts null, which
    // is why every forwarding function tests it first.
    PropertyEditorEdPnl* panel = nullptr;
    wxPoint requested;
};

ZRCORE_API_END
#endif
