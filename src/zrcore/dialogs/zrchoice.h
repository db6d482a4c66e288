// zrChoice: the drop-down choice control of the framework, a read-only
// owner-drawn combo box that draws its entries in the control's text colour.
// Its selections arrive as combo-box selection events.  XRC names it
// "zrChoice".
#ifndef ZRCORE_DIALOGS_ZRCHOICE_H
#define ZRCORE_DIALOGS_ZRCHOICE_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <wx/odcombo.h>

class zrChoice : public wxOwnerDrawnComboBox {
public:
    zrChoice() {}
    zrChoice(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
             const wxSize& size = wxDefaultSize, long style = 0, const wxString& name = "zrChoice");
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = 0, const wxString& name = "zrChoice");

    void OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const override;

private:
    wxDECLARE_DYNAMIC_CLASS(zrChoice);
};

// Makes the XRC loader know the framework's own controls (idempotent).
void zrRegisterDialogXmlHandlers();

ZRCORE_API_END
#endif
