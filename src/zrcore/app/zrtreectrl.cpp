#include "zrcore/app/zrtreectrl.h"

wxIMPLEMENT_CLASS(zrTreeCtrl, wxTreeCtrl);

wxBEGIN_EVENT_TABLE(zrTreeCtrl, wxTreeCtrl) wxEND_EVENT_TABLE()

    zrTreeCtrl::zrTreeCtrl(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style)
    : wxTreeCtrl(parent, id, pos, size, style)
{}

zrTreeCtrl::~zrTreeCtrl() {}

bool zrTreeCtrl::ProcessEvent(wxEvent& event) { return wxTreeCtrl::ProcessEvent(event); }

void zrTreeCtrl::OnSelChanged(wxTreeEvent& event) { event.Skip(); }
void zrTreeCtrl::OnRightDown(wxMouseEvent& event) { event.Skip(); }
void zrTreeCtrl::OnLeftDown(wxMouseEvent& event) { event.Skip(); }
void zrTreeCtrl::OnLeftDoubleClick(wxMouseEvent& event) { event.Skip(); }
void zrTreeCtrl::OnKeyEvent(wxKeyEvent& event) { event.Skip(); }
