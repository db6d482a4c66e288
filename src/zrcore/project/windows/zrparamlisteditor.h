// A small modal dialog that edits a list of values in a grid, one row per
// value named by a prefix and the row's number, with "&New" and "&Delete"
// buttons.  Edit shows it and copies the grid back into the list when the
// dialog ends, whichever way it ends; it answers whether the list changed.
#ifndef ZRCORE_PROJECT_WINDOWS_ZRPARAMLISTEDITOR_H
#define ZRCORE_PROJECT_WINDOWS_ZRPARAMLISTEDITOR_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <algorithm>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/grid.h>
#include <wx/sizer.h>

#include "zrcore/app/zrresource.h"
#include "zrcore/base/zrlist.h"
#include "zrcore/base/zrstring.h"

// The text of a value in the grid and back; overloads for further types go
// beside these.
inline wxString zrParamText(const ZRString& v) { return wxString::FromUTF8(v.Chars()); }
inline void zrParamFromText(const wxString& text, ZRString& v) { v = ZRString(text.utf8_str().data()); }

enum { ZRID_PARAM_NEW = 1001, ZRID_PARAM_DELETE = 1002 };

template <class T>
class zrParamListEditor : public wxDialog {
public:
    zrParamListEditor(wxWindow* parent, const wxString& title, const wxPoint& position, List<T>* list,
                      const ZRString& reserved, const ZRString& namePrefix, const ZRString& helpPrefix,
                      const ZRString& units)
        : wxDialog(parent, wxID_ANY, title, position, wxDefaultSize,
                   wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER),
          mList(list),
          mReserved(reserved),
          mNamePrefix(WithBlank(namePrefix)),
          mHelpPrefix(WithBlank(helpPrefix)),
          mUnits(units),
          mPosition(position)
    {
        mGrid = new wxGrid(this, wxID_ANY);
        mGrid->CreateGrid(0, mUnits.Empty() ? 1 : 2, wxGrid::wxGridSelectRows);
        mGrid->SetColLabelValue(0, "Value");
        if (!mUnits.Empty()) mGrid->SetColLabelValue(1, "Units");
        mGrid->SetRowLabelSize(120);
        // Each row tells what it holds under the pointer, as the rows of
        // the property panels do.
        mGrid->GetGridWindow()->Bind(wxEVT_MOTION, &zrParamListEditor::OnPointer, this);
        mGrid->GetGridRowLabelWindow()->Bind(wxEVT_MOTION, &zrParamListEditor::OnPointer, this);
    }

    wxGrid* getGrid() const { return mGrid; }
    void SetValueColumnWidth(int width) { mGrid->SetColSize(0, width); }

    bool Edit()
    {
        if (!mList) return false;
        Bind(wxEVT_BUTTON, &zrParamListEditor::OnNew, this, ZRID_PARAM_NEW);
        Bind(wxEVT_BUTTON, &zrParamListEditor::OnDelete, this, ZRID_PARAM_DELETE);
        const List<T> before = *mList;
        AddRows();
        wxBoxSizer* buttons = new wxBoxSizer(wxHORIZONTAL);
        buttons->Add(new wxButton(this, ZRID_PARAM_NEW, "&New"), 0, wxALL, 5);
        buttons->Add(new wxButton(this, ZRID_PARAM_DELETE, "&Delete"), 0, wxALL, 5);
        wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(mGrid, 1, wxEXPAND);
        sizer->Add(buttons, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
        SetSizerAndFit(sizer);
        if (mPosition == wxDefaultPosition)
            Centre(wxBOTH);
        else
            zrCheckWindowOnScreen(this);
        ShowModal();
        // Every way out of the dialog (there is only the close box) keeps
        // what was typed.
        GetData();
        bool edited = before.size() != mList->size();
        for (int i = 1; !edited && i <= mList->size(); ++i) edited = zrParamText(before[i]) != zrParamText((*mList)[i]);
        Destroy();
        return mChanged || edited;
    }

private:
    static ZRString WithBlank(const ZRString& prefix)
    {
        if (prefix.Empty() || prefix.Chars()[prefix.Length() - 1] == ' ') return prefix;
        return prefix + " ";
    }
    void AddRow(int i)
    {
        const int r = mGrid->GetNumberRows();
        mGrid->AppendRows(1);
        mGrid->SetRowLabelValue(r, wxString::FromUTF8((mNamePrefix + std::to_string(i).c_str()).Chars()));
        mHelps.push_back(wxString::FromUTF8((mHelpPrefix + std::to_string(i).c_str()).Chars()));
        mGrid->SetCellValue(r, 0, zrParamText((*mList)[i]));
        if (!mUnits.Empty()) {
            mGrid->SetCellValue(r, 1, wxString::FromUTF8(mUnits.Chars()));
            mGrid->SetReadOnly(r, 1);
        }
    }
    void AddRows()
    {
        if (mGrid->GetNumberRows() > 0) mGrid->DeleteRows(0, mGrid->GetNumberRows());
        mHelps.clear();
        for (int i = 1; i <= mList->size(); ++i) AddRow(i);
    }
    // Ends an edit in progress and copies the grid into the list.
    void GetData()
    {
        if (mGrid->IsCellEditControlEnabled()) mGrid->SaveEditControlValue(), mGrid->DisableCellEditControl();
        const int n = std::min(mGrid->GetNumberRows(), mList->size());
        for (int r = 0; r < n; ++r) zrParamFromText(mGrid->GetCellValue(r, 0), (*mList)[r + 1]);
    }
    // The help text of the row under the pointer as the window's tip.
    void OnPointer(wxMouseEvent& e)
    {
        e.Skip();
        auto* w = dynamic_cast<wxWindow*>(e.GetEventObject());
        if (!w) return;
        const int row = mGrid->YToRow(mGrid->CalcUnscrolledPosition(e.GetPosition()).y);
        const wxString tip = row >= 0 && size_t(row) < mHelps.size() ? mHelps[size_t(row)] : wxString();
        if (w->GetToolTipText() == tip) return;
        if (tip.empty())
            w->UnsetToolTip();
        else
            w->SetToolTip(tip);
    }
    void OnNew(wxCommandEvent&)
    {
        GetData();
        mGrid->ClearSelection();
        mList->append(T());
        mChanged = true;
        AddRow(mList->size());
        Layout();
        Refresh();
    }
    void OnDelete(wxCommandEvent&)
    {
        GetData();
        const wxArrayInt rows = mGrid->GetSelectedRows();
        if (rows.empty()) return;
        // The row's number is the digits that end its name.
        const wxString name = mGrid->GetRowLabelValue(rows[0]);
        size_t k = name.length();
        while (k > 0 && name[k - 1] >= '0' && name[k - 1] <= '9') --k;
        long index = 0;
        if (k == name.length() || !name.Mid(k).ToLong(&index) || index < 1 || index > mList->size()) return;
        mList->erase(int(index));
        mChanged = true;
        mGrid->ClearSelection();
        AddRows();
        Layout();
        Refresh();
    }

    List<T>* mList;  // not owned
    ZRString mReserved;
    ZRString mNamePrefix;
    ZRString mHelpPrefix;
    ZRString mUnits;
    std::vector<wxString> mHelps;  // the rows' help texts, in row order
    bool mChanged = false;
    wxPoint mPosition;
    wxGrid* mGrid = nullptr;
};

ZRCORE_API_END
#endif
