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

// A resource panel that shows colours as painted patches in the place of
// placeholder controls.  Each patch pairs a placeholder with an edit
// control: a button that opens the colour chooser, or a choice of the
// numbered colours whose selection is the patch's colour.
class DPaintPanel : public DPanel {
public:
    enum { MaxPatches = 10, MaxName = 29 };
    DPaintPanel(wxWindow* parent, const char* resourceName);
    ~DPaintPanel() override = default;

    // Registers a patch while fewer than ten are registered.
    void AddPatch(const char* patchName, const char* editName, zvColour colour);
    void PaintPatch(wxDC& dc);
    void UpdateCanvas() { Refresh(true); }
    // The handler of a colour edit button; `target` is the colour it edits.
    void EditColours(const char* editName, void* target);
    int CountPatches() const { return count; }
    zvColour PatchColour(int i) const { return colours[i]; }

private:
    void OnPaint(wxPaintEvent& e);
    void LinkPatch();

    std::string patchNames[MaxPatches], editNames[MaxPatches];
    zvColour colours[MaxPatches];
    int count = 0;
};

// The handler of a scheme choice's "Edit" button in another dialog:
// `userData` is the int bound to that choice.
void DoSchemeEditor(const char* name, DDialogB* dialog, void* userData);

ZRCORE_API_END
#endif
