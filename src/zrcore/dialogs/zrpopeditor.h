// Pop-up editors of values a grid cell cannot hold (a structured object, a
// list of like elements): the row only names the value ("more..." unless
// the editor says otherwise) and its edit action runs the editor.
// zrListPropEditorBase is the list dialog such an editor may open, with
// New, Cut, Copy, Paste and Edit around a list of the elements and a
// trailing empty line standing for the place after the last one.
#ifndef ZRCORE_DIALOGS_ZRPOPEDITOR_H
#define ZRCORE_DIALOGS_ZRPOPEDITOR_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <wx/gdicmn.h>
#include <wx/string.h>

#include "zrcore/dialogs/ddialog.h"

class wxListBox;
class wxWindow;

class PopEditor {
public:
    PopEditor(wxWindow* parent, const char* title);
    virtual ~PopEditor();
    PopEditor(const PopEditor&) = delete;
    PopEditor& operator=(const PopEditor&) = delete;

    // Edits the bound data; true when it changed.
    virtual bool Edit(bool flag) = 0;
    // The text the grid cell shows.
    virtual wxString GetValueString() { return "more..."; }

    void* getProp() const { return prop; }
    void setProp(void* data) { prop = data; }
    wxWindow* getParent() const { return parent; }
    void setParent(wxWindow* w) { parent = w; }
    void setTitle(const char* t) { title = wxString::FromUTF8(t ? t : ""); }
    void setTitle(const wxString& t) { title = t; }
    const wxString& getTitle() const { return title; }
    // Where a subclass places its pop-up: the parent's position + (40, 40).
    wxPoint GetEditorPosn() const;

protected:
    void* prop = nullptr;
    wxWindow* parent;
    wxString title;
};

class zrHomoListPopEditor : public PopEditor {
public:
    zrHomoListPopEditor(wxWindow* aParent, const char* aTitle) : PopEditor(aParent, aTitle) {}
    virtual wxString getListLine(void* element, int n);
};

class zrListPropEditorBase : public DDialog {
public:
    zrListPropEditorBase(wxWindow* parent, const char* title, PopEditor* editor);

    void SetData() override;
    void OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event) override;

    virtual wxString getListLine(int n);
    virtual int getCount() = 0;
    virtual void newItem(int n) = 0;
    virtual void cutItem(int n) = 0;
    virtual void copyItem(int n) = 0;
    virtual void pasteItem(int n) = 0;
    virtual void editItem(int n) = 0;

    wxListBox* GetListBox() const { return listBox; }
    int GetCurrent() const { return current; }

protected:
    PopEditor* editor;
    wxListBox* listBox = nullptr;
    char lineBuffer[100];
    int current = 0;
};

ZRCORE_API_END
#endif
