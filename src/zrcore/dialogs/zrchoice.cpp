/*
 * Implements a combo box that cannot be typed into and paints its own entries, and teaches the XRC
 * loader to build it. The loader asks the handler whether a node matches, then the handler
 * default-constructs the control and calls Create. Registration has to precede loading any
 * resource that uses the class.
 */
#include "zrcore/dialogs/zrchoice.h"

#include <mutex>

#include <wx/dc.h>
#include <wx/xrc/xmlres.h>

#include "zrcore/app/zrresource.h"

wxIMPLEMENT_DYNAMIC_CLASS(zrChoice, wxOwnerDrawnComboBox);

zrChoice::zrChoice(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                   const wxString& name)
{
    Create(parent, id, pos, size, style, name);
}

bool zrChoice::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                      const wxString& name)
{
    return wxOwnerDrawnComboBox::Create(parent, id, wxEmptyString, pos, size, 0, nullptr, style | wxCB_READONLY,
                                        wxDefaultValidator, name);
}

void zrChoice::OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const
{
    if (item == wxNOT_FOUND) return;
    // A highlighted entry keeps the text colour already set in the DC, so it stays readable on the
    // selection background.
    if (!(flags & wxODCB_PAINTING_SELECTED)) dc.SetTextForeground(GetForegroundColour());
    const wxString text = GetString(static_cast<unsigned>(item));
    dc.DrawText(text, rect.x + 3, rect.y + (rect.height - dc.GetCharHeight()) / 2);
}

namespace {

class zrChoiceXmlHandler : public wxXmlResourceHandler {
public:
    zrChoiceXmlHandler() { AddWindowStyles(); }
    wxObject* DoCreateResource() override
    {
        XRC_MAKE_INSTANCE(control, zrChoice)
        control->Create(m_parentAsWindow, GetID(), GetPosition(), GetSize(), GetStyle(), GetName());
        SetupWindow(control);
        return control;
    }
    bool CanHandle(wxXmlNode* node) override { return IsOfClass(node, "zrChoice"); }
};

}  // namespace

void zrRegisterDialogXmlHandlers()
{
    static std::once_flag once;
    // The resource object takes ownership of the handler; call_once prevents a second one.
    std::call_once(once, [] { wxXmlResourceStat::Get()->resource()->AddHandler(new zrChoiceXmlHandler); });
}
