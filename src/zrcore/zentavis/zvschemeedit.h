// The colour map scheme editor: name, distortion and up to eight colour
// path points of one scheme, with a painted stripe beside each point's
// line.  OK writes the edited copy over the scheme; Cancel leaves it.
#ifndef ZRCORE_ZENTAVIS_ZVSCHEMEEDIT_H
#define ZRCORE_ZENTAVIS_ZVSCHEMEEDIT_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <string>

#include "zrcore/dialogs/ddialog.h"
#include "zrcore/zentavis/zvcolour.h"

class wxDC;
class wxListBox;

class EditMapScheme : public DDialog {
public:
    EditMapScheme(wxWindow* parent, zvMapScheme& scheme);

    void SetData() override;
    void GetData() override;
    void OnCommand(wxWindow& control, const wxString& name, wxCommandEvent& event) override;
    void PaintPatch(wxDC& dc);
    void CmAdd(int at);
    void CmDelete();

    const zvMapScheme& Working() const { return work; }
    int Selected() const { return selected; }
    // The point list's line for point i.
    std::string PointLine(int i) const;

private:
    void OnPaint(wxPaintEvent& e);
    wxListBox* PointList() const;

    zvMapScheme work;
    zvMapScheme& target;
    int selected = 0;
    float fvalue = 0;
};

// The handler of a scheme choice's "Edit" button in another dialog:
// `userData` is the int bound to that choice.
void DoSchemeEditor(const char* name, DDialogB* dialog, void* userData);

ZRCORE_API_END
#endif
