#include "zrcore/app/zrnodeselector.h"

#include <string>

#include <wx/app.h>
#include <wx/toplevel.h>
#include <wx/xrc/xmlres.h>

#include "zrcore/app/zrdeferdestroy.h"
#include "zrcore/app/zrguihooks.h"
#include "zrcore/app/zrresource.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtextutil.h"
#include "zrcore/project/zrclipboard.h"
#include "zrcore/project/zrproject.h"

zrNodeDialog* zrNodeDialog::sm_shown = nullptr;

namespace {

const char kUp[] = "../";

// The first "/"-separated component and what follows its "/".
bool SplitFirst(const std::string& s, std::string& head, std::string& rest)
{
    const size_t p = s.find('/');
    head = s.substr(0, p);
    rest = p == std::string::npos ? std::string() : s.substr(p + 1);
    return p != std::string::npos;
}

}  // namespace

int zrNodeDepth(const zrProjectNode* node)
{
    int depth = 0;
    for (const zrProjectNode* p = node ? node->getParent() : nullptr; p; p = p->getParent()) ++depth;
    return depth;
}

ZRString zrNodeSelectorPath(const zrProjectNode* node, const ZRString& name, const zrProjectNode* reference)
{
    const std::string text = name.Chars();
    std::string a = std::string(getAbsolutePathName(node).Chars()) + "/" + text;
    if (!reference) return ZRString(a.c_str());
    std::string r = getAbsolutePathName(reference).Chars();
    for (;;) {
        std::string ah, ar, rh, rr;
        const bool as = SplitFirst(a, ah, ar);
        const bool rs = SplitFirst(r, rh, rr);
        if (ah != rh || (!as && !rs)) break;
        a = ar;
        r = rr;
    }
    if (a.empty()) a = text;
    if (!r.empty()) {
        std::string up;
        for (char c : r)
            if (c == '/') up += kUp;
        a = up + kUp + a;
    }
    return ZRString(a.c_str());
}

zrNodeDialog::zrNodeDialog(wxWindow* parent, const wxString& title, zrProjectNode* start, const ZRString& initialName,
                           zrClassInfo* classFilter, int topDepth, const wxPoint& pos)
    : mCurrent(start), mFilter(classFilter), mTopDepth(topDepth)
{
    if (!wxXmlResourceStat::Get()->LoadDialog(this, parent, "IDD_NODESELECTOR")) {
        // Without its layout the dialog cannot be used; the caller gets no
        // path, and the program (with its unsaved projects) goes on.
        zrMessageBox("IDD_NODESELECTOR", "Resource not found:", wxOK, parent);
        return;
    }
    SetTitle(title);
    if (pos != wxDefaultPosition) Move(pos);
    mList = XRCCTRL(*this, "IDC_NODELIST", wxListBox);
    mName = XRCCTRL(*this, "IDC_NODENAME", wxTextCtrl);
    mLevel = XRCCTRL(*this, "IDC_LEVEL", wxChoice);
    if (!mList || !mName || !mLevel) {
        mList = nullptr;
        zrMessageBox("IDD_NODESELECTOR", "Resource not found:", wxOK, parent);
        return;
    }
    mList->Bind(wxEVT_LISTBOX, &zrNodeDialog::OnSelect, this);
    mList->Bind(wxEVT_LISTBOX_DCLICK, &zrNodeDialog::OnDClick, this);
    mLevel->Bind(wxEVT_CHOICE, &zrNodeDialog::OnLevel, this);
    Bind(wxEVT_BUTTON, &zrNodeDialog::OnOK, this, XRCID("IDOK"));
    Bind(wxEVT_BUTTON, &zrNodeDialog::OnCancel, this, XRCID("IDCANCEL"));
    Fill(nullptr);
    mName->ChangeValue(wxString::FromUTF8(initialName.Chars()));
}

zrNodeDialog::~zrNodeDialog()
{
    if (sm_shown == this) sm_shown = nullptr;
}

bool zrNodeDialog::Wanted(const zrProjectNode* node) const { return !mFilter || node->IsKindOf(mFilter); }

bool zrNodeDialog::HasWantedBelow(const zrProjectNode* node) const
{
    const List<zrProjectNode*>& kids = node->getNodes();
    for (int i = 1; i <= kids.size(); ++i) {
        if (Wanted(kids[i]) || HasWantedBelow(kids[i])) return true;
    }
    return false;
}

zrProjectNode* zrNodeDialog::Child(const ZRString& name) const
{
    if (!mCurrent) return nullptr;
    List<zrProjectNode*>& kids = mCurrent->getNodes();
    for (int i = 1; i <= kids.size(); ++i) {
        if (kids[i]->getName() == name) return kids[i];
    }
    return nullptr;
}

void zrNodeDialog::Fill(const zrProjectNode* preselect)
{
    if (!mList || !mCurrent) return;
    mList->Clear();
    mNames.clear();
    const int depth = zrNodeDepth(mCurrent);
    if (mTopDepth < depth) {
        mList->Append(kUp);
        mNames.push_back(ZRString(kUp));
    }
    int selected = -1;
    const List<zrProjectNode*>& kids = mCurrent->getNodes();
    for (int i = 1; i <= kids.size(); ++i) {
        const zrProjectNode* child = kids[i];
        const std::string name = child->getName().Chars();
        std::string label;
        if (Wanted(child)) {
            const bool more = child->getNodes().size() > 0 && (!mFilter || HasWantedBelow(child));
            label = more ? name + " [...]" : name;
        } else if (HasWantedBelow(child)) {
            label = "[" + name + "] [...]";
        } else {
            continue;
        }
        if (child == preselect) selected = int(mNames.size());
        mList->Append(wxString::FromUTF8(label.c_str()));
        mNames.push_back(child->getName());
    }
    if (selected >= 0) {
        mList->SetSelection(selected);
        mName->ChangeValue(Wanted(preselect) ? wxString::FromUTF8(preselect->getName().Chars()) : wxString());
    } else {
        mName->ChangeValue(wxString());
    }

    // One entry per level from the top depth down to the current node,
    // shallowest first, each indented two blanks more than the one before.
    std::vector<const zrProjectNode*> chain;
    for (const zrProjectNode* p = mCurrent; p && zrNodeDepth(p) >= mTopDepth; p = p->getParent()) chain.push_back(p);
    mLevel->Clear();
    std::string indent;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const bool top = (*it)->getParent() == nullptr;
        const std::string label = indent + (top ? std::string("<ROOT>") : std::string((*it)->getName().Chars()));
        mLevel->Append(wxString::FromUTF8(label.c_str()));
        indent += "  ";
    }
    if (!chain.empty()) mLevel->SetSelection(int(chain.size()) - 1);
}

void zrNodeDialog::OnSelect(wxCommandEvent& event)
{
    const int sel = event.GetInt() >= 0 ? event.GetInt() : (mList ? mList->GetSelection() : -1);
    if (sel < 0 || sel >= int(mNames.size()) || mNames[sel] == kUp) return;
    zrProjectNode* child = Child(mNames[sel]);
    if (!child) {
        ZRCODEERROR("a listed node is no longer there");
        zrerr().unit = "zrNodeDialog::OnSelect";
        zrerr().display(1);
        return;
    }
    if (Wanted(child)) mName->ChangeValue(wxString::FromUTF8(child->getName().Chars()));
}

void zrNodeDialog::OnDClick(wxCommandEvent& event)
{
    const int sel = event.GetInt() >= 0 ? event.GetInt() : (mList ? mList->GetSelection() : -1);
    if (sel < 0 || sel >= int(mNames.size())) return;
    if (mNames[sel] == kUp) {
        if (mTopDepth < zrNodeDepth(mCurrent) && mCurrent->getParent()) {
            const zrProjectNode* from = mCurrent;
            mCurrent = mCurrent->getParent();
            Fill(from);
        }
        return;
    }
    zrProjectNode* child = Child(mNames[sel]);
    if (!child) {
        ZRCODEERROR("a listed node is no longer there");
        zrerr().unit = "zrNodeDialog::OnDClick";
        zrerr().display(1);
        return;
    }
    if (child->getNodes().size() > 0) {
        mCurrent = child;
        Fill(nullptr);
    }
}

void zrNodeDialog::OnLevel(wxCommandEvent& event)
{
    const int k = event.GetInt();
    if (k < 0 || !mCurrent) return;
    const int target = mTopDepth + k;
    if (zrNodeDepth(mCurrent) <= target) return;
    const zrProjectNode* onTheWay = mCurrent;
    while (onTheWay->getParent() && zrNodeDepth(onTheWay->getParent()) > target) onTheWay = onTheWay->getParent();
    mCurrent = onTheWay->getParent();
    Fill(onTheWay);
}

void zrNodeDialog::OnOK(wxCommandEvent&) { EndModal(wxID_OK); }

void zrNodeDialog::OnCancel(wxCommandEvent&) { EndModal(wxID_CANCEL); }

ZRString zrNodeDialog::getPath(const zrProjectNode* reference) const
{
    ZRString text(mName ? static_cast<const char*>(mName->GetValue().utf8_str()) : "");
    minimisestring(text);
    return zrNodeSelectorPath(mCurrent, text, reference);
}

ZRString zrNodeSelector(const wxString& title, zrProjectNode* start, const ZRString& initialName,
                        zrClassInfo* classFilter, int topDepth, zrProjectNode* relativeTo, wxWindow* owner)
{
    if (!start) start = zrProjectManager::getProjectManager();
    if (!start) return ZRString("");
    // Over the dialog the user is in, else over the window that asks.
    wxWindow* top = owner ? wxGetTopLevelParent(owner) : nullptr;
    wxWindow* parent = zrTopModalDialog() ? zrTopModalDialog()
                       : top && top->IsShownOnScreen() && !top->IsBeingDeleted() ? top
                                                                                   : zrBoxParent(nullptr);
    zrNodeDialog dialog(parent, title, start, initialName, classFilter, topDepth);
    if (!dialog.IsLoaded()) return ZRString("");
    zrNodeDialog::sm_shown = &dialog;
    const int code = dialog.ShowModal();
    zrNodeDialog::sm_shown = nullptr;
    if (code != wxID_OK) return ZRString("");
    return dialog.getPath(relativeTo);
}
