// List editors: an ordered list of elements in the control "IDC_DATALIST"
// (one line per element), the selected element edited in the controls and
// type panels of the same window, and the buttons "IDC_NEW", "IDC_CUT",
// "IDC_COPY", "IDC_PASTE" and "IDC_DELETE"; "IDC_NEWTYPE" picks the type of
// the next new element and "IDC_TYPESTRING" shows the current type.
//
// Positions are 1-based; selection 0 is none, and count + 1 stands for the
// empty line after the last element, where new elements are appended.  A
// concrete editor implements the element operations over its own list.
#ifndef ZRCORE_DIALOGS_ZRLISTEDITOR_H
#define ZRCORE_DIALOGS_ZRLISTEDITOR_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <vector>

#include "zrcore/base/zrstring.h"
#include "zrcore/dialogs/ddialog.h"

class wxControl;
class wxListBox;
class wxRadioBox;
class wxStaticText;
class zrChoice;
class ListEditorDlg;
class ListEditorPanel;

enum { LISTEDITOR_FIXED_LENGTH = 1 };

struct ListEditorTypeInfo {
    ZRString typeName;
    DPanel* panel = nullptr;
    wxControl* control = nullptr;
    const char* placeholder = nullptr;
};

class ListEditorBase {
public:
    virtual ~ListEditorBase();

    virtual void OnGetSelectionType(ZRString& type);
    virtual void OnGetSelectionString(ZRString& text);
    virtual bool OnDeleteElt(int index) = 0;
    virtual void OnInsertElt(int index, const ZRString& type) = 0;
    virtual void OnLoadElt(int index) = 0;
    virtual void OnStoreElt(int index) = 0;
    virtual void OnCopyElt(int index) = 0;
    virtual void OnPasteElt(int index) = 0;
    virtual int OnGetNoOfElts() = 0;

    void DConnectType(DPanel* panel, const char* placeholderName, const char* typeName);
    void DConnectType(wxControl* control, const char* typeName);

    void SetListSelection(unsigned int index);
    void SetListSelectionA(unsigned int index) { selection = index; }
    unsigned int GetListSelection() const { return selection; }
    const ZRString& GetCurrentType() const { return currentType; }
    bool IsClipboardFull() const { return clipboardFull; }
    int GetStyle() const { return style; }
    wxListBox* GetListBox() const { return listBox; }

    void CopySelectionToListElt();
    void ShowCurrentType();
    void UpdateListSelection();
    void InsertIntoListBox();
    void RefillListBox();
    void DeleteEltFromList();
    void SetupWindow();
    // Each type's panel moved onto its placeholder.  A panel lies over the
    // hidden placeholder, outside the owner's sizers: after each layout of
    // the owner it is moved again, or it stays where the placeholder was
    // and covers what moved under it (a click on OK reaches the panel).
    void PlaceTypePanels();
    bool OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event);

protected:
    ListEditorBase() = default;
    void Init();
    bool Fixed() const { return (style & LISTEDITOR_FIXED_LENGTH) != 0; }
    bool Selected() { return selection >= 1 && int(selection) <= OnGetNoOfElts(); }
    // The owner's own data exchange (bindings and slave panels), without
    // the list editor's additions.
    void OwnerSetData();
    // The owner's full read-back (which also stores the element under edit).
    void OwnerGetDataAll();
    DDialogB* Owner() const;
    wxWindow* OwnerWindow() const;
    static void ShowPendingError();
    // Reads the owner back and stores what was typed for the element shown
    // (New, Cut, Copy and Paste would otherwise load other values over it);
    // false, with the refusal or the error shown, when it cannot be stored.
    bool StoreShown();
    // What the type panels shown for the selected element refuse.
    wxString CheckShownPanels();

    unsigned int selection = 1;
    int style = 0;
    ZRString currentType;
    std::vector<ListEditorTypeInfo> types;
    std::vector<const char*> typeNames;
    int newTypeIndex = 0;
    bool clipboardFull = false;
    wxListBox* listBox = nullptr;
    wxRadioBox* radioBox = nullptr;
    zrChoice* choice = nullptr;
    wxStaticText* typeLabel = nullptr;
    ListEditorPanel* ownerPanel = nullptr;
    ListEditorDlg* ownerDialog = nullptr;
    // The type names as a ';' list for the new-type choice (built by set-up).
    std::string typeChoices;
};

class ListEditorDlg : public DDialog, public ListEditorBase {
public:
    ListEditorDlg(wxWindow* parent, const char* resourceName, int style);
    void OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event) override;
    void GetData() override;
    void SetData() override;
    void SetupWindow() override;
    // The owner's fields and those of the type panels shown.
    wxString CheckInput() override;
    virtual void OnDefaultAction(wxControl*) {}
    // Every layout (rows hidden, the dialog resized) keeps the type panels
    // on their placeholders.
    bool Layout() override;

    friend class ListEditorBase;
};

class ListEditorPanel : public DPanel, public ListEditorBase {
public:
    ListEditorPanel(wxWindow* parent, const char* resourceName, int style);
    void OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event) override;
    void GetData() override;
    void SetData() override;
    void SetupWindow() override;
    // The owner's fields and those of the type panels shown.
    wxString CheckInput() override;
    virtual void OnDefaultAction(wxControl*) {}

    friend class ListEditorBase;
};

ZRCORE_API_END
#endif
