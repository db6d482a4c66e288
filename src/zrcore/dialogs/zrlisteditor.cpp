// List editors over resource dialogs and panels.
#include "zrcore/dialogs/zrlisteditor.h"

#include <cstdlib>
#include <cstring>

#include <wx/control.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/radiobox.h>
#include <wx/stattext.h>

#include "zrcore/app/zrguihooks.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/dialogs/zrchoice.h"

namespace {

wxString U(const ZRString& s) { return wxString::FromUTF8(s.Chars(), s.Length()); }

// Used for setup mistakes that leave the editor unusable. It ends the process, so code after a
// call can rely on not being reached.
[[noreturn]] void Fatal(const char* text)
{
    zrMessageBox(text, wxMessageBoxCaptionStr, wxOK, nullptr);
    std::exit(1);
}

}  // namespace

ListEditorBase::~ListEditorBase() {}

DDialogB* ListEditorBase::Owner() const
{
    // Each constructor sets one of the two pointers to itself before it calls Init.
    if (ownerDialog) return ownerDialog;
    return ownerPanel;
}

wxWindow* ListEditorBase::OwnerWindow() const
{
    if (ownerDialog) return ownerDialog;
    return ownerPanel;
}

void ListEditorBase::OwnerSetData()
{
    // The qualified call skips the list editor's own SetData. That one refills the list, which
    // ends in UpdateListSelection and would come back here without end.
    if (ownerDialog) ownerDialog->DDialog::SetData();
    if (ownerPanel) ownerPanel->DPanel::SetData();
}

void ListEditorBase::OwnerGetDataAll()
{
    // Not qualified, unlike in OwnerSetData, so that the list editor's own GetData can run and
    // store the shown element too.
    if (DDialogB* o = Owner()) o->GetData();
}

wxString ListEditorBase::CheckShownPanels()
{
    wxString all;
    if (!Selected()) return all;
    for (ListEditorTypeInfo& t : types)
        if (t.panel && (t.typeName.Empty() || t.typeName == currentType)) all += t.panel->CheckInput();
    return all;
}

bool ListEditorBase::StoreShown()
{
    DDialogB* o = Owner();
    // Refused input stops here, before anything is read. False tells the caller to drop its
    // command, so the element and the typed text stay as they are.
    if (o && o->RefuseInput()) return false;
    OwnerGetDataAll();
    if (!zrerr()) return true;
    ShowPendingError();
    return false;
}

void ListEditorBase::ShowPendingError()
{
    if (zrerr()) zrerr().display(1);
}

void ListEditorBase::Init()
{
    // Elements count from 1, so the editor starts on the first one.
    selection = 1;
    DDialogB* o = Owner();
    wxWindow* list = o ? o->FindChild("IDC_DATALIST") : nullptr;
    if (!list) Fatal("fatal error in ListEditorPanel. IDC_DATALIST Resource not found.");
    // The list may be one of three kinds of control. Exactly one of these pointers is set when
    // Init returns, and later code tests them to see which it has.
    if ((listBox = wxDynamicCast(list, wxListBox))) return;
    if ((radioBox = wxDynamicCast(list, wxRadioBox))) return;
    if ((choice = wxDynamicCast(list, zrChoice))) return;
    Fatal("fatal error in ListEditorPanel. IDC_DATALIST is of incompatible type.");
}

void ListEditorBase::DConnectType(DPanel* panel, const char* placeholderName, const char* typeName)
{
    ListEditorTypeInfo t;
    // A null type name becomes the empty one, which stands for a control shown with each type.
    t.typeName = ZRString(typeName ? typeName : "");
    t.panel = panel;
    t.placeholder = placeholderName;
    types.push_back(t);
}

void ListEditorBase::DConnectType(wxControl* control, const char* typeName)
{
    ListEditorTypeInfo t;
    t.typeName = ZRString(typeName ? typeName : "");
    t.control = control;
    types.push_back(t);
}

void ListEditorBase::SetListSelection(unsigned int index)
{
    // The fields of the element being left are not read back first.
    selection = index;
    UpdateListSelection();
}

// Default: editors with typed elements must say the type themselves.
void ListEditorBase::OnGetSelectionType(ZRString&)
{
    if (typeNames.empty()) return;
    Fatal("ListEditorBase fatal error 101");
}

void ListEditorBase::OnGetSelectionString(ZRString& text)
{
    char buf[32];
    // With element 3 selected the text is "3 - item", or "3 - item = T" when its type is T.
    std::snprintf(buf, sizeof buf, "%u", selection);
    text = ZRString(buf);
    if (currentType.Empty()) {
        text += " - item";
    } else {
        text += " - item = ";
        text += currentType;
    }
}

void ListEditorBase::PlaceTypePanels()
{
    DDialogB* o = Owner();
    for (ListEditorTypeInfo& t : types) {
        if (!t.panel) continue;
        wxWindow* place = o ? o->FindChild(t.placeholder) : nullptr;
        // A panel sits where its placeholder is, or at the top left corner when there is none.
        t.panel->Move(place ? place->GetPosition() : wxPoint(0, 0));
    }
}

void ListEditorBase::SetupWindow()
{
    newTypeIndex = 0;
    clipboardFull = false;
    currentType = ZRString("");
    // An editor without connected types needs neither panels nor the type controls set up below.
    if (types.empty()) return;
    typeNames.clear();
    for (const ListEditorTypeInfo& t : types) {
        if (t.typeName.Empty()) continue;
        bool seen = false;
        // Several controls may share a type; its name is listed once, in the order of first
        // connection.
        for (const char* n : typeNames) seen = seen || std::strcmp(n, t.typeName.Chars()) == 0;
        // This points into the string held by the types entry, so no type may be connected after
        // this setup.
        if (!seen) typeNames.push_back(t.typeName.Chars());
    }
    DDialogB* o = Owner();
    for (ListEditorTypeInfo& t : types) {
        if (t.panel) {
            // Hidden before its setup, so it does not appear until ShowCurrentType picks it.
            t.panel->Hide();
            t.panel->SetupWindow();
            // The error stays pending and the rest of the setup is left out.
            if (zrerr()) return;
            t.panel->Fit();
            if (wxWindow* place = o ? o->FindChild(t.placeholder) : nullptr) place->Hide();
        } else if (t.control) {
            t.control->Hide();
        }
    }
    PlaceTypePanels();
    if (o && o->FindChild("IDC_NEWTYPE") && !typeNames.empty()) {
        // Types A and B give "A;B". The index chosen lands in newTypeIndex, and IDC_NEW looks it
        // up in typeNames, so both must keep the same order.
        typeChoices.clear();
        for (size_t i = 0; i < typeNames.size(); ++i) {
            if (i) typeChoices += ';';
            typeChoices += typeNames[i];
        }
        o->DConnect(newTypeIndex, "IDC_NEWTYPE", 0, typeChoices.c_str());
    }
    wxWindow* label = o ? o->FindChild("IDC_TYPESTRING") : nullptr;
    // The label is optional. Without one, or with a control of another kind, the pointer stays
    // null and the type is not displayed.
    typeLabel = nullptr;
    if (label) {
        typeLabel = wxDynamicCast(label, wxStaticText);
        if (!typeLabel)
            CodeError("ListEditor error 100", "zrlisteditor", 145);
        else
            typeLabel->SetLabel(wxString());
    }
}

void ListEditorBase::RefillListBox()
{
    if (!listBox) return;
    listBox->Clear();
    const int n = OnGetNoOfElts();
    for (int i = 1; i <= n; ++i) {
        // Loading each element in turn replaces the one being worked on. The UpdateListSelection
        // at the end is needed to load the selected element again.
        OnLoadElt(i);
        ZRString line;
        OnGetSelectionString(line);
        listBox->Append(U(line));
    }
    // The extra empty line lets the user add behind the last element; a fixed list has none.
    if (!Fixed()) listBox->Append(wxString());
    UpdateListSelection();
}

void ListEditorBase::UpdateListSelection()
{
    ZRString type("");
    if (Selected()) {
        // The element is loaded first because its type is asked for next and decides which panels
        // appear.
        OnLoadElt(int(selection));
        OnGetSelectionType(type);
        if (zrerr()) return;
        const int want = int(selection) - 1;
        // The count test guards the index: selection 4 needs at least four entries. The selection
        // is set only when it differs.
        if (listBox && int(listBox->GetCount()) >= int(selection)) {
            if (listBox->GetSelection() != want) listBox->SetSelection(want);
        } else if (radioBox && int(radioBox->GetCount()) >= int(selection)) {
            if (radioBox->GetSelection() != want) radioBox->SetSelection(want);
        } else if (choice && int(choice->GetCount()) >= int(selection)) {
            if (choice->GetSelection() != want) choice->SetSelection(want);
        }
        currentType = type;
    } else {
        currentType = ZRString("");
    }
    ShowCurrentType();
    OwnerSetData();
}

void ListEditorBase::ShowCurrentType()
{
    // Hiding and showing panels can move the keyboard focus, so it is remembered here and put back
    // at the end.
    wxWindow* focus = wxWindow::FindFocus();
    if (typeLabel) typeLabel->SetLabel(U(currentType));
    auto window = [](ListEditorTypeInfo& t) -> wxWindow* {
        if (t.panel) return t.panel;
        return t.control;
    };
    if (!Selected()) {
        for (ListEditorTypeInfo& t : types)
            if (wxWindow* w = window(t)) w->Hide();
        return;
    }
    // The panels of other types are hidden before the matching ones are shown, since panels may
    // share one place.
    for (ListEditorTypeInfo& t : types)
        if (!(t.typeName == currentType) && !t.typeName.Empty())
            if (wxWindow* w = window(t)) w->Hide();
    for (ListEditorTypeInfo& t : types) {
        if (!(t.typeName.Empty() || t.typeName == currentType)) continue;
        if (wxWindow* w = window(t)) w->Show();
        // Fills the panel from the element, which must be loaded by now.
        if (t.panel) t.panel->SetData();
    }
    if (focus) focus->SetFocus();
}

void ListEditorBase::CopySelectionToListElt()
{
    if (!Selected()) return;
    // The shown panels are read first, then OnStoreElt puts the result into element number
    // selection. This must therefore run before selection moves to another element.
    for (ListEditorTypeInfo& t : types)
        if (t.panel && (t.typeName.Empty() || t.typeName == currentType)) t.panel->GetData();
    OnStoreElt(int(selection));
    // The line is rewritten only when storing raised no error, so a failed store leaves the old
    // text standing.
    if (listBox && !zrerr() && int(listBox->GetCount()) >= int(selection)) {
        ZRString line;
        OnGetSelectionString(line);
        listBox->SetString(selection - 1, U(line));
    }
}

void ListEditorBase::InsertIntoListBox()
{
    if (!listBox || Fixed()) return;
    OnLoadElt(int(selection));
    ZRString line;
    OnGetSelectionString(line);
    // The new element must already be in the data at this position. With two elements and
    // selection 3 the line goes in at index 2 and pushes the empty line to index 3.
    listBox->Insert(U(line), selection - 1);
    listBox->SetSelection(int(selection) - 1);
    ZRString type("");
    OnGetSelectionType(type);
    if (zrerr()) return;
    currentType = type;
    ShowCurrentType();
    OwnerSetData();
}

void ListEditorBase::DeleteEltFromList()
{
    if (Fixed()) return;
    // The data goes first; the list line is removed only when OnDeleteElt reports success and no
    // error is pending.
    const bool removed = OnDeleteElt(int(selection));
    if (zrerr()) {
        ShowPendingError();
        return;
    }
    // A single remaining line is the empty one and must stay.
    if (!removed || !listBox || listBox->GetCount() <= 1 || selection < 1) return;
    if (selection - 1 >= listBox->GetCount()) return;
    listBox->Delete(selection - 1);
    const unsigned remaining = listBox->GetCount();
    // The empty line is not counted. Deleting the third of three elements leaves three lines, so
    // selection drops from 3 to 2; deleting the only element leaves selection 0.
    if (selection > remaining - 1) selection = remaining - 1;
    UpdateListSelection();
    ShowPendingError();
}

// Returns true when the command was for the list editor, even if it did nothing, so that the owner
// does not handle it again.
bool ListEditorBase::OnCommand(wxWindow&, const wxString& name, wxCommandEvent& event)
{
    if (name == "IDC_DATALIST") {
        unsigned entries = 0;
        if (listBox) entries = listBox->GetCount();
        if (radioBox) entries = radioBox->GetCount();
        if (choice) entries = choice->GetCount();
        // With one entry in an editable list only the empty line exists, so there is nothing to
        // select or to store.
        if ((entries == 1 && !Fixed()) || (entries == 0 && Fixed())) return true;
        // The fields still belong to the old element and are stored under the old selection before
        // it changes. An error is shown, but the move goes on.
        OwnerGetDataAll();
        ShowPendingError();
        selection = unsigned(event.GetSelection() + 1);
        UpdateListSelection();
        ShowPendingError();
        return true;
    }
    if (name == "IDC_CUT") {
        if (Fixed()) return true;
        // Typed values are stored first so that the copy contains them, and the copy is made
        // before the element is deleted.
        if (Selected() && StoreShown()) {
            OnCopyElt(int(selection));
            clipboardFull = true;
            DeleteEltFromList();
        }
        return true;
    }
    if (name == "IDC_DELETE") {
        if (Fixed()) return true;
        // Nothing is stored first: what was typed goes away with the element.
        if (Selected()) DeleteEltFromList();
        return true;
    }
    if (name == "IDC_COPY") {
        if (!StoreShown()) return true;
        if (Selected()) {
            OnCopyElt(int(selection));
            clipboardFull = true;
        }
        return true;
    }
    if (name == "IDC_PASTE") {
        if (!StoreShown()) return true;
        // Stays false until an element has been cut or copied since SetupWindow.
        if (clipboardFull) {
            // On the empty line of a list of three this gives 4, so the element is added at the
            // end.
            if (!Selected()) selection = unsigned(OnGetNoOfElts() + 1);
            OnPasteElt(int(selection));
            InsertIntoListBox();
            ShowPendingError();
        }
        return true;
    }
    if (name == "IDC_NEW") {
        if (Fixed()) return true;
        if (!StoreShown()) return true;
        if (!Selected()) selection = unsigned(OnGetNoOfElts() + 1);
        ZRString t("");
        // Without types, or with an index out of range, the element is created with an empty type.
        if (!typeNames.empty() && newTypeIndex >= 0 && newTypeIndex < int(typeNames.size()))
            t = ZRString(typeNames[size_t(newTypeIndex)]);
        OnInsertElt(int(selection), t);
        // After an error no line is added, so the list keeps matching the data.
        if (!zrerr()) InsertIntoListBox();
        ShowPendingError();
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- dialog

ListEditorDlg::ListEditorDlg(wxWindow* parent, const char* resourceName, int aStyle) : DDialog(parent, resourceName, 0)
{
    style = aStyle;
    // Must come before Init, which looks for the list control through Owner().
    ownerDialog = this;
    ListEditorBase::Init();
}

bool ListEditorDlg::Layout()
{
    const bool done = DDialog::Layout();
    // Done after the layout, because that is what can move the placeholders the panels follow.
    PlaceTypePanels();
    return done;
}

void ListEditorDlg::SetupWindow()
{
    // The editor part goes first because it connects IDC_NEWTYPE, which the dialog's own setup
    // should find in place. The selection is brought up last, when the fields are ready.
    ListEditorBase::SetupWindow();
    DDialog::SetupWindow();
    UpdateListSelection();
}

void ListEditorDlg::SetData()
{
    // Refilling a list box loads the selected element, from which the dialog's fields are then
    // filled.
    RefillListBox();
    DDialog::SetData();
}

void ListEditorDlg::GetData()
{
    // The dialog's own fields are read first, so the element stored next includes them.
    DDialog::GetData();
    CopySelectionToListElt();
}

// Both checks run, so the user sees the complaints about the dialog and the shown panels together.
wxString ListEditorDlg::CheckInput() { return DDialog::CheckInput() + CheckShownPanels(); }

void ListEditorDlg::OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event)
{
    if (name == "IDOK") {
        // A refused field keeps the dialog open with what was typed.
        if (RefuseInput()) return;
        GetData();
        // A failed store shows the error, loads the element again and keeps the dialog open.
        if (zrerr()) {
            ShowPendingError();
            UpdateListSelection();
            return;
        }
        DDialog::OnCommand(control, name, event);
        return;
    }
    if (!ListEditorBase::OnCommand(control, name, event)) DDialog::OnCommand(control, name, event);
}

// ---------------------------------------------------------------- panel

ListEditorPanel::ListEditorPanel(wxWindow* parent, const char* resourceName, int aStyle)
    : DPanel(parent, resourceName, 0)
{
    style = aStyle;
    // As in the dialog, Init depends on this pointer.
    ownerPanel = this;
    ListEditorBase::Init();
}

void ListEditorPanel::SetupWindow()
{
    ListEditorBase::SetupWindow();
    DPanel::SetupWindow();
    UpdateListSelection();
}

void ListEditorPanel::SetData()
{
    // Same order as in the dialog: the element is loaded by the refill, then shown.
    RefillListBox();
    DPanel::SetData();
}

void ListEditorPanel::GetData()
{
    DPanel::GetData();
    CopySelectionToListElt();
}

wxString ListEditorPanel::CheckInput() { return DPanel::CheckInput() + CheckShownPanels(); }

void ListEditorPanel::OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event)
{
    // There is no OK branch here: a panel stores its element when GetData is called or a list
    // command runs.
    if (!ListEditorBase::OnCommand(control, name, event)) DPanel::OnCommand(control, name, event);
}
