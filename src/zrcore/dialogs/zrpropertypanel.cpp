// The property editor panel and the property editor dialog.
#include "zrcore/dialogs/zrpropertypanel.h"

#include <algorithm>
#include <cstring>

#include "zrcore/app/zrresource.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/dialogs/zrpropcellhandlers.h"

namespace {
// Property texts are taken as UTF-8, and null gives an empty string. wxString::FromUTF8 also
// returns an empty string for malformed bytes, which is why the bounded copies of names and units
// must not end inside a sequence.
wxString PanelU(const char* s) { return wxString::FromUTF8(s ? s : ""); }
}  // namespace

// Runs when the listened-to source announces its deletion. The slot is the address of the panel's
// eventSource member, so clearing it keeps setDirty from raising an event on an object that is
// gone.
void PropEdEventListener::OnEvent(zrEvent&, int)
{
    if (slot) *slot = nullptr;
}

// ---------------------------------------------------------------- panel

PropertyEditorPnl::PropertyEditorPnl() {}

PropertyEditorPnl::PropertyEditorPnl(wxWindow* parent, int x, int y, bool showUnits)
{
    Create(parent, x, y, showUnits);
}

// The listener goes first because it holds the address of a member of this panel. The properties
// are owned here and deleted; the rows belong to the grid and are only forgotten. The grid is a
// child window, which wxWidgets destroys after this body.
PropertyEditorPnl::~PropertyEditorPnl()
{
    delete listener;
    listener = nullptr;
    for (ZRProperty* p : properties) delete p;
    properties.clear();
    rows.clear();
}

bool PropertyEditorPnl::Create(wxWindow* parent, int x, int y, bool showUnits)
{
    // A new panel starts without an event source. The old listener is dropped as well, and
    // setEventSource makes a new one on demand.
    eventSource = nullptr;
    delete listener;
    listener = nullptr;
    if (!wxPanel::Create(parent, wxID_ANY, wxPoint(x, y), wxSize(300, 18), wxTAB_TRAVERSAL | wxNO_BORDER,
                         wxPanelNameStr))
        return false;
    // This window, not the panel, is later given to each property as its owner.
    ownerWindow = parent;
    created = true;
    dirty = false;
    grid = new wxPropEditor(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0);
    grid->SetTabNavigation(true);
    // This must come before AddHeader, which consults unitsColumn to decide whether the units
    // title is passed on.
    if (showUnits) {
        grid->AddExtraColumn();
        unitsColumn = true;
    }
    AddHeader();
    // The cell types must be known before rows of these types are added: AddRow yields no row for
    // an unknown type, and AddProp then deletes the property.
    grid->RegisterDataType("zrComplex", zrCreateComplexCellHandler);
    grid->RegisterDataType("zrFile", zrCreateFileCellHandler);
    grid->RegisterDataType("zrColour", zrCreateColourCellHandler);
    grid->RegisterDataType("zrCustomColour", zrCreateCustomColourCellHandler);
    grid->RegisterDataType("zrShading", zrCreateShadingCellHandler);
    grid->RegisterDataType("zrVoid", zrCreateVoidCellHandler);
    Bind(wxEVT_SIZE, &PropertyEditorPnl::OnSize, this);
    grid->Bind(wxEVT_PROPEDITOR_SHOW_EDITOR, &PropertyEditorPnl::OnShowEditor, this);
    grid->Bind(wxEVT_PROPEDITOR_CHANGED, &PropertyEditorPnl::OnCellChanged, this);
    grid->Bind(wxEVT_PROPEDITOR_END_EDIT, &PropertyEditorPnl::OnEndEdit, this);
    grid->Bind(wxEVT_PROPEDITOR_SEL_CHANGED, &PropertyEditorPnl::OnSelChanged, this);
    return true;
}

void PropertyEditorPnl::AddHeader() { AddHeader("Parameter", "Value", "Units"); }

void PropertyEditorPnl::AddHeader(const wxString& name, const wxString& value, const wxString& units)
{
    // Without a units column the units title is replaced by an empty text, so callers may pass all
    // three titles in either case.
    if (grid) grid->AddHeader(name, value, unitsColumn ? units : wxString());
}

wxPropEditorRow* PropertyEditorPnl::AddSubheader(const wxString& text)
{
    return grid ? grid->AddSubheader(text) : nullptr;
}

void PropertyEditorPnl::AddSpacer(int height)
{
    if (grid) grid->AddSpacer(height);
}

// Takes ownership of p in every case: when there is no grid or the grid refuses the row, p is
// deleted and null returned, so callers must not touch it after a null result. On success p and
// its row are appended to two parallel lists, so the third property added sits at index 2 in both
// and has position 3. Subheaders and spacers enter neither list and do not count as positions.
wxPropEditorRow* PropertyEditorPnl::AddProp(ZRProperty* p)
{
    if (!p) return nullptr;
    if (!grid) {
        delete p;
        return nullptr;
    }
    p->setOwner(ownerWindow);
    wxPropEditorRow* row =
        grid->AddRow(nullptr, PanelU(p->getName()), p->PropertyToCell(), unitsColumn ? PanelU(p->getUnits()) : wxString());
    if (!row) {
        // A cell type the grid does not know: the property has no row.
        CodeError("property of an unregistered cell type", __FILE__, __LINE__);
        delete p;
        return nullptr;
    }
    properties.push_back(p);
    if (p->getHelpString() && *p->getHelpString()) grid->SetRowTooltip(row, PanelU(p->getHelpString()));
    if (p->isReadOnly()) grid->SetReadOnly(row, true);
    rows.push_back(row);
    return row;
}

// This overload and those below bind the variable by address. The variable must therefore outlive
// the row, that is, until Clear or the destruction of the panel.
wxPropEditorRow* PropertyEditorPnl::AddProp(const char* n, const char* h, float& v, const char* u, const char* f,
                                            bool ro)
{
    return AddProp(new ZRPropFloat(n, h, u, f, ro, &v));
}

wxPropEditorRow* PropertyEditorPnl::AddProp(const char* n, const char* h, double& v, const char* u, const char* f,
                                            bool ro)
{
    return AddProp(new ZRPropDouble(n, h, u, f, ro, &v));
}

wxPropEditorRow* PropertyEditorPnl::AddProp(const char* n, const char* h, std::complex<double>& v, const char* u,
                                            const char* f, int representation, bool ro)
{
    return AddProp(new ZRPropComplex(n, h, u, f, ro, &v, representation));
}

wxPropEditorRow* PropertyEditorPnl::AddProp(const char* n, const char* h, int& v, const char* u, bool ro)
{
    return AddProp(new ZRPropInt(n, h, u, ro, &v));
}

// The texts in choices are separated by ';'. With a values table, v holds an entry of the table
// instead of the position of the chosen text.
wxPropEditorRow* PropertyEditorPnl::AddProp(const char* n, const char* h, int& v, const char* choices, int* values,
                                            bool ro)
{
    return AddProp(new ZRPropChoice(n, h, &v, choices, values, ro));
}

wxPropEditorRow* PropertyEditorPnl::AddProp(const char* n, const char* h, ZRString& v, const char* u, bool ro)
{
    return AddProp(new ZRPropString(n, h, u, ro, &v));
}

// The size counts the terminator, so a buffer of 20 holds at most 19 characters of text.
wxPropEditorRow* PropertyEditorPnl::AddProp(const char* n, const char* h, char* buffer, int size, bool ro)
{
    return AddProp(new ZRPropCharArray(n, h, ro, buffer, size));
}

wxPropEditorRow* PropertyEditorPnl::AddProp(const char* n, const char* h, bool& v, bool ro)
{
    return AddProp(new ZRPropBool(n, h, ro, &v));
}

wxPropEditorRow* PropertyEditorPnl::AddProp(const char* n, const char* h, wxColour& v, const wxColourData* data,
                                            bool ro)
{
    return AddProp(new ZRPropColour(n, h, ro, &v, data));
}

// The new property owns the editor, so the caller must neither delete it nor hand the same editor
// to a second row.
wxPropEditorRow* PropertyEditorPnl::AddProp(const char* n, const char* h, void* data, PopEditor* editor, const char* u,
                                            bool ro)
{
    return AddProp(new ZRPropVoid(n, h, u, ro, data, editor));
}

// The name space is not owned by the property, so for this and the other parameter overloads it
// must live as long as the row. It may be null.
wxPropEditorRow* PropertyEditorPnl::AddProp(const char* n, const char* h, zrParameter<int>& v, const char* u,
                                            zrNameSpace* ns, bool ro)
{
    return AddProp(new ZRPropParamInt(n, h, u, ro, &v, ns));
}

wxPropEditorRow* PropertyEditorPnl::AddProp(const char* n, const char* h, zrParameter<float>& v, const char* u,
                                            zrNameSpace* ns, bool ro)
{
    return AddProp(new ZRPropParamFloat(n, h, u, ro, &v, ns));
}

wxPropEditorRow* PropertyEditorPnl::AddProp(const char* n, const char* h, zrParameter<double>& v, const char* u,
                                            zrNameSpace* ns, bool ro)
{
    return AddProp(new ZRPropParamDouble(n, h, u, ro, &v, ns));
}

wxPropEditorRow* PropertyEditorPnl::AddProp(const char* n, const char* h, zrParameter<std::complex<double>>& v,
                                            const char* u, zrNameSpace* ns, bool ro)
{
    return AddProp(new ZRPropParamComplex(n, h, u, ro, &v, ns));
}

wxPropEditorRow* PropertyEditorPnl::AddCharProp(const char* n, const char* h, char& v, bool ro)
{
    return AddProp(new ZRPropChar(n, h, ro, &v));
}

wxPropEditorRow* PropertyEditorPnl::AddFileProp(const char* n, const char* h, ZRString& path, const char* wildcard,
                                                const char* ext, int flags, bool ro)
{
    return AddProp(new ZRPropFile(n, h, ro, &path, wildcard, ext, flags));
}

// Differs from the wxColour overload of AddProp in the type of data. Under the same name, a
// literal null for data would be ambiguous between the two.
wxPropEditorRow* PropertyEditorPnl::AddColourProp(const char* n, const char* h, wxColour& v, const zrColourData* data,
                                                  bool ro)
{
    return AddProp(new ZRPropCustomColour(n, h, ro, &v, data));
}

wxPropEditorRow* PropertyEditorPnl::AddShadingProp(const char* n, const char* h, zrShading& v, bool ro)
{
    return AddProp(new ZRPropShading(n, h, ro, &v));
}

void PropertyEditorPnl::Clear()
{
    // Forgotten before the grid drops its rows, so that no handler can go back to a row that no
    // longer exists.
    reformatted = nullptr;
    if (grid) grid->Clear();
    // Deleted only after the grid is cleared, because the cells carry pointers to their properties
    // as client data.
    for (ZRProperty* p : properties) delete p;
    properties.clear();
    rows.clear();
}

// ---------------------------------------------------------------- values

void PropertyEditorPnl::SetData()
{
    if (!grid) return;
    // Every row gets its display form below, so none is left in its edit form.
    reformatted = nullptr;
    for (size_t i = 0; i < properties.size(); ++i) grid->SetRowValue(rows[i], properties[i]->PropertyToCell());
}

void PropertyEditorPnl::GetData()
{
    if (!grid) return;
    for (size_t i = 0; i < properties.size(); ++i) {
        ZRProperty* p = properties[i];
        // A row is skipped only when the property and its grid row are both read-only. If one of
        // the two flags is off, the cell is still read back.
        if (p->isReadOnly() && grid->IsReadOnly(rows[i])) continue;
        p->CellToProperty(grid->GetRowValue(rows[i]));
        // Sets the flag directly instead of through setDirty, so reading back raises no change
        // event.
        if (p->isModified()) dirty = true;
    }
}

// With readOnly true every property and row is locked; with false each keeps the state it has. The
// values are refreshed before the columns are measured, so that the widths suit what is shown.
void PropertyEditorPnl::Execute(bool readOnly)
{
    if (!grid) return;
    if (readOnly) {
        for (size_t i = 0; i < properties.size(); ++i) {
            properties[i]->setReadOnly(true);
            grid->SetReadOnly(rows[i], true);
        }
    }
    SetData();
    grid->SetColumnWidths(-1, -1, -1);
    int fitName = 0, fitValue = 0, fitUnits = 0;
    grid->GetColumnWidths(&fitName, &fitValue, &fitUnits);
    // A width of -1 means not settled yet, so a second call keeps the widths of the first. For
    // example, fitted widths of 90, 300 and 40 settle at 110, 240 and 50: name and units have only
    // a lower limit, while the value column stays between 160 and 240.
    if (nameWidth == -1) nameWidth = std::max(fitName, 110);
    if (valueWidth == -1) valueWidth = std::min(std::max(fitValue, 160), 240);
    if (unitsColumn && unitsWidth == -1) unitsWidth = std::max(fitUnits, 50);
    grid->SetColumnWidths(nameWidth, valueWidth, unitsColumn ? unitsWidth : -1);
    SetSize(DoGetBestSize());
}

// Any of the pointers may be null. The units width is not settled by Execute when there is no
// units column.
void PropertyEditorPnl::GetSettledWidths(int* name, int* value, int* units) const
{
    if (name) *name = nameWidth;
    if (value) *value = valueWidth;
    if (units) *units = unitsWidth;
}

void PropertyEditorPnl::setDirty(bool d)
{
    dirty = d;
    // Raised on each call, also when d is false or equal to the former state.
    if (eventSource) RaisePropChanged(eventSource);
}

// The listener is created once and watches through the address of eventSource, so it serves
// whichever source is current. Former sources must be removed first, or the deletion of an old one
// would clear the pointer to the new one. Passing null just detaches the panel.
void PropertyEditorPnl::setEventSource(zrEventSource* source)
{
    eventSource = source;
    if (!listener) listener = new PropEdEventListener(&eventSource);
    listener->RemoveAllSources();
    if (source) listener->ListenTo(*source, ZREVT_DELETING, 0);
}

// ---------------------------------------------------------------- read-only

void PropertyEditorPnl::SetPropReadOnly(int n, bool readOnly)
{
    ZRProperty* p = GetProperty(n);
    if (!p) return;
    // The flag is kept in the property and in the grid row. Both are set together, since GetData
    // skips a row only if both say read-only.
    p->setReadOnly(readOnly);
    grid->SetReadOnly(rows[size_t(n - 1)], readOnly);
}

void PropertyEditorPnl::SetPropReadOnly(const char* name, bool readOnly)
{
    int n = 0;
    // An unknown name is ignored silently, unlike a position out of range, which GetProperty
    // reports.
    if (GetPropListIdx(name, n)) SetPropReadOnly(n, readOnly);
}

void PropertyEditorPnl::GreyAll(bool grey)
{
    // Enables or disables the grid as a whole; the read-only flags of the single rows stay as they
    // are.
    if (grid) grid->Enable(!grey);
}

// ---------------------------------------------------------------- look-up

ZRProperty* PropertyEditorPnl::GetProperty(int n) const
{
    // Positions count from 1 to the number of properties, so 0 is already out of range.
    if (n < 1 || n > int(properties.size())) {
        CodeError("property position out of range", __FILE__, __LINE__);
        return nullptr;
    }
    return properties[size_t(n - 1)];
}

wxPropEditorRow* PropertyEditorPnl::GetRow(int n) const
{
    if (n < 1 || n > int(rows.size())) {
        CodeError("property row position out of range", __FILE__, __LINE__);
        return nullptr;
    }
    return rows[size_t(n - 1)];
}

// Gives the position counted from 1, or -1 for null and for rows without a property, such as
// subheaders. The event handlers rely on this to ignore those rows.
int PropertyEditorPnl::GetRowIndex(wxPropEditorRow* row) const
{
    if (!row) return -1;
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i] == row) return int(i) + 1;
    return -1;
}

// Returns the address of the bound variable, not the property. The caller has to know the
// variable's type; null means that no property has this name.
const void* PropertyEditorPnl::FindPropertyInList(const char* name) const
{
    int n = 0;
    return GetPropListIdx(name, n) ? properties[size_t(n - 1)]->getValue() : nullptr;
}

// Compares with the stored name, which is cut to 29 bytes, so a longer name must be looked up in
// its cut form. Among duplicates the first one added wins. On failure n is one past the last
// position: with 4 properties it becomes 5, which GetProperty rejects.
bool PropertyEditorPnl::GetPropListIdx(const char* name, int& n) const
{
    for (size_t i = 0; i < properties.size(); ++i) {
        if (name && std::strcmp(properties[i]->getName(), name) == 0) {
            n = int(i) + 1;
            return true;
        }
    }
    n = int(properties.size()) + 1;
    return false;
}

// ---------------------------------------------------------------- selection

void PropertyEditorPnl::SetSelection(int n)
{
    if (wxPropEditorRow* r = GetRow(n)) SetSelection(r);
}

void PropertyEditorPnl::SetSelection(wxPropEditorRow* row)
{
    if (grid) grid->SetSelection(row);
}

wxPropEditorRow* PropertyEditorPnl::GetSelection() const { return grid ? grid->GetSelection() : nullptr; }

bool PropertyEditorPnl::GetSelectionName(wxString& name) const { return grid ? grid->GetSelectionName(name) : false; }

void PropertyEditorPnl::UnsetSelection()
{
    if (!grid) return;
    // Remembered beforehand, because a selection event raised by the next call may reset the
    // member through OnSelChanged.
    wxPropEditorRow* r = reformatted;
    grid->UnsetSelection();
    RestoreDisplay(r);
}

void PropertyEditorPnl::CloseCell()
{
    if (grid) grid->EndEdit(false);
}

bool PropertyEditorPnl::SetPropEditorFont(const wxFont& font) { return grid ? grid->SetFont(font) : false; }

wxFont PropertyEditorPnl::GetPropEditorFont() const { return grid ? grid->GetFont() : wxFont(); }

wxSize PropertyEditorPnl::DoGetBestSize() const
{
    if (!grid) return wxDefaultSize;
    wxSize s = grid->GetBestSize();
    // Keeps a panel with few rows at least 150 high; Execute takes its size from here.
    s.SetHeight(std::max(s.GetHeight(), 150));
    return s;
}

// ---------------------------------------------------------------- events

void PropertyEditorPnl::OnSize(wxSizeEvent& e)
{
    e.Skip();
    if (!grid) return;
    const wxSize client = GetClientSize();
    grid->SetSize(0, 0, client.GetWidth(), client.GetHeight());
    if (unitsColumn) {
        // The value column absorbs the width left over. With settled widths 110, 160 and 50, a
        // client width of 400 gives it 400 - 110 - 50 = 240; a client width of 250 is below the
        // sum of 320, so it keeps its 160 and the columns extend beyond the panel.
        const int sum = nameWidth + valueWidth + unitsWidth;
        grid->SetColumnWidths(nameWidth, std::max(client.GetWidth(), sum) - nameWidth - unitsWidth, unitsWidth);
    }
}

// Before a cell editor opens, a row whose edit form differs from its display form is switched to
// the edit form. The row is remembered so that RestoreDisplay can switch it back if no edit
// follows.
void PropertyEditorPnl::OnShowEditor(wxPropEditorEvent& e)
{
    e.Skip();
    wxPropEditorRow* row = e.GetRow();
    const int n = GetRowIndex(row);
    if (n < 0) return;
    ZRProperty* p = properties[size_t(n - 1)];
    if (!p->ShouldReformatForEdit()) return;
    grid->SetRowValue(row, p->PropertyToCellForEdit());
    reformatted = row;
}

void PropertyEditorPnl::OnCellChanged(wxPropEditorEvent& e) { e.Skip(); }

// Rows with a separate edit form are written to their variable as soon as the edit ends; the
// others wait for GetData. The cell must be read before it is overwritten with the display form,
// which then shows the result the property accepted. The dirty flag is not touched here but
// follows in GetData from isModified.
void PropertyEditorPnl::OnEndEdit(wxPropEditorEvent& e)
{
    e.Skip();
    wxPropEditorRow* row = e.GetRow();
    const int n = GetRowIndex(row);
    if (n < 0) return;
    ZRProperty* p = properties[size_t(n - 1)];
    if (!p->ShouldReformatForEdit()) return;
    p->CellToProperty(grid->GetRowValue(row));
    grid->SetRowValue(row, p->PropertyToCell());
    if (reformatted == row) reformatted = nullptr;
}

// A row left without an edit (the selection moved on before editing
// began) shows its display form again.
void PropertyEditorPnl::OnSelChanged(wxPropEditorEvent& e)
{
    e.Skip();
    // While the event names the same row, its edit form stays.
    if (reformatted && reformatted != e.GetRow()) RestoreDisplay(reformatted);
}

void PropertyEditorPnl::RestoreDisplay(wxPropEditorRow* row)
{
    if (!row || !grid) return;
    if (row == reformatted) reformatted = nullptr;
    // Replacing the value of a row under edit would disturb the edit. OnEndEdit gives such a row
    // its display form later.
    if (row == grid->GetEditedRow()) return;
    const int n = GetRowIndex(row);
    if (n < 0) return;
    grid->SetRowValue(row, properties[size_t(n - 1)]->PropertyToCell());
}

// ---------------------------------------------------------------- dialog

PropertyEditorEdPnl::PropertyEditorEdPnl(zrPropertyEditor* owner, int x, int y, bool showUnits)
    : PropertyEditorPnl(owner, x, y, showUnits), dialog(owner)
{}

// Routes a refresh of the panel through the dialog, so that the dialog's SetData takes part in it.
void PropertyEditorEdPnl::SetData()
{
    if (dialog)
        dialog->SetData();
    else
        PropertyEditorPnl::SetData();
}

zrPropertyEditor::zrPropertyEditor(wxWindow* parent, const wxString& title, const wxPoint& position, bool showUnits)
    : wxDialog(parent, wxID_ANY, title, position, wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      requested(position)
{
    panel = new PropertyEditorEdPnl(this, 0, 0, showUnits);
    Bind(wxEVT_SIZE, &zrPropertyEditor::OnSize, this);
    Bind(wxEVT_CLOSE_WINDOW, &zrPropertyEditor::OnClose, this);
    Bind(wxEVT_PROPEDITOR_CLOSE, &zrPropertyEditor::OnPropEditorClose, this);
}

// The panel is a child window of the dialog, so wxWidgets destroys it and nothing is deleted here.
zrPropertyEditor::~zrPropertyEditor() {}

void zrPropertyEditor::GetData()
{
    if (panel) panel->GetData();
}

void zrPropertyEditor::SetData()
{
    // Calling the panel's SetData here would lead straight back to this method without end.
    if (panel) panel->SetDataOwn();
}

// Shows the dialog modally and tells whether the panel is dirty. The answer is ready after the
// modal loop because OnClose has run GetData by then. The flag is not reset here, so a dirty state
// from before the call also gives true.
bool zrPropertyEditor::Execute(bool readOnly)
{
    if (!panel) return false;
    panel->Execute(readOnly);
    SetClientSize(panel->GetSize());
    // The default position stands for no request: the dialog is then centred on its parent.
    if (requested == wxDefaultPosition) {
        CentreOnParent(wxBOTH);
        ShowModal();
    } else {
        Move(requested);
        zrCheckWindowOnScreen(this);
        // Passes the current position instead of the requested one, since the check before it may
        // have moved the window.
        zrShowModalAt(*this, GetPosition());
    }
    return panel->getDirty();
}

void zrPropertyEditor::OnSize(wxSizeEvent& e)
{
    e.Skip();
    // Resizing the panel triggers its own OnSize, which in turn fits the grid and its columns.
    if (panel) panel->SetSize(GetClientSize());
}

void zrPropertyEditor::OnClose(wxCloseEvent& e)
{
    // An open cell editor is closed first, so that GetData reads rows that are no longer being
    // edited.
    if (panel) panel->CloseCell();
    GetData();
    // Lets the default close handling of wxDialog go on, which ends the modal loop.
    e.Skip();
}

// Turns the grid's request into an ordinary close, so that the values are read back in OnClose on
// this path too.
void zrPropertyEditor::OnPropEditorClose(wxPropEditorEvent&) { Close(false); }
