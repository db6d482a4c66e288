// A small modal dialog in which the user picks a project node of a wanted
// kind and gets its path back as text, absolute or relative to a reference
// node, ready to be put into a command or a parameter.  One node's children
// are listed at a time: entries under which wanted nodes exist carry
// " [...]" (in brackets when the entry itself is not of the wanted kind) and
// are entered by double click; "../" and the level choice go up again, never
// above the top depth.  The name field takes the selected entry's name, or
// whatever the user types.
#ifndef ZRCORE_APP_ZRNODESELECTOR_H
#define ZRCORE_APP_ZRNODESELECTOR_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <vector>

#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include "zrcore/base/zrstring.h"

class zrProjectNode;
class zrClassInfo;

// Number of ancestors: 0 for the top of the tree, 1 for a project.
int zrNodeDepth(const zrProjectNode* node);

// The path of the name under node, relative to reference when one is given
// (the common leading components dropped, one "../" for each component of
// the reference's path that is left), else absolute.
ZRString zrNodeSelectorPath(const zrProjectNode* node, const ZRString& name, const zrProjectNode* reference);

class zrNodeDialog : public wxDialog {
public:
    zrNodeDialog(wxWindow* parent, const wxString& title, zrProjectNode* start, const ZRString& initialName,
                 zrClassInfo* classFilter, int topDepth, const wxPoint& pos = wxDefaultPosition);
    ~zrNodeDialog() override;

    // False when the layout could not be loaded (the user has been told).
    bool IsLoaded() const { return mList != nullptr; }
    zrProjectNode* getCurrentNode() const { return mCurrent; }
    wxListBox* getList() const { return mList; }
    wxTextCtrl* getNameField() const { return mName; }
    wxChoice* getLevelChoice() const { return mLevel; }
    const std::vector<ZRString>& getNames() const { return mNames; }
    // The result for OK: the trimmed name field under the current node.
    ZRString getPath(const zrProjectNode* reference) const;

    // The dialog being shown by zrNodeSelector, if any (lets a caller that is
    // not a person drive it).
    static zrNodeDialog* getShown() { return sm_shown; }

    void OnSelect(wxCommandEvent& event);
    void OnDClick(wxCommandEvent& event);
    void OnLevel(wxCommandEvent& event);
    void OnOK(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);

private:
    friend ZRString zrNodeSelector(const wxString&, zrProjectNode*, const ZRString&, zrClassInfo*, int, zrProjectNode*,
                                   wxWindow*);
    bool Wanted(const zrProjectNode* node) const;
    bool HasWantedBelow(const zrProjectNode* node) const;
    zrProjectNode* Child(const ZRString& name) const;
    // Refills the list and the level choice; preselect, when listed, is
    // selected and its name (if wanted) put into the name field.
    void Fill(const zrProjectNode* preselect);

    zrProjectNode* mCurrent;
    zrClassInfo* mFilter;
    int mTopDepth;
    std::vector<ZRString> mNames;
    wxListBox* mList = nullptr;
    wxTextCtrl* mName = nullptr;
    wxChoice* mLevel = nullptr;

    static zrNodeDialog* sm_shown;
};

// Shows the dialog modally, starting at start (null: the top of the tree);
// returns the chosen path on OK and an empty string on anything else.  The
// dialog opens above the window in use (owner, the window that asks, when
// none is active): closed, it leaves that window in front, not the main
// window.
ZRString zrNodeSelector(const wxString& title, zrProjectNode* start, const ZRString& initialName,
                        zrClassInfo* classFilter, int topDepth, zrProjectNode* relativeTo, wxWindow* owner = nullptr);

ZRCORE_API_END
#endif
