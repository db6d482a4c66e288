// The two region list editors of the propagation model: the reflective
// regions of a section interface ("Reflective Layer Editor") and the
// intensity windows of an input field ("Intensity Window Editor").  Each
// edits a copy of its list; the button callbacks copy it back on OK only.
#ifndef TESSOLAN_WINDOWS_LAYOUTWINDOW_SVREGIONLISTS_H
#define TESSOLAN_WINDOWS_LAYOUTWINDOW_SVREGIONLISTS_H

#include "tessolan/engines/wgjointalign.h"
#include "tessolan/propagation/svregions.h"
#include "tessolan/windows/elementedit/svalignment.h"
#include "zrcore/base/zrstring.h"
#include "zrcore/dialogs/zrlisteditor.h"
#include "zrcore/materials/zrshape.h"

class zrNameSpace;

class RTregionListEditorDlg : public ListEditorDlg {
public:
    RTregionListEditorDlg(wxWindow* parent, RTregionList* list, zrNameSpace* ns);

    void OnGetSelectionType(ZRString& type) override;
    void OnGetSelectionString(ZRString& text) override;
    bool OnDeleteElt(int index) override;
    void OnInsertElt(int index, const ZRString& type) override;
    void OnLoadElt(int index) override;
    void OnStoreElt(int index) override;
    void OnCopyElt(int index) override;
    void OnPasteElt(int index) override;
    int OnGetNoOfElts() override;

    RTregionList& getList() { return copy; }

private:
    RTregionList copy;
    RTregion clipboard;
    double reflectivity = 0;
    double phase = 0;
    // What the loaded region showed: a store that finds both unchanged
    // keeps the region's own coefficients.
    double loadedReflectivity = 0;
    double loadedPhase = 0;
    wgJointAlignment alignment;
    AlignmentEditRecord alignEdit;
    ZRRectangle rectangle;
    ZREllipse ellipse;
    ZRString typeName;
};

class IntensityWindowEditorDlg : public ListEditorDlg {
public:
    IntensityWindowEditorDlg(wxWindow* parent, IntensityWindowList* list, zrNameSpace* ns);

    void OnGetSelectionType(ZRString& type) override;
    void OnGetSelectionString(ZRString& text) override;
    bool OnDeleteElt(int index) override;
    void OnInsertElt(int index, const ZRString& type) override;
    void OnLoadElt(int index) override;
    void OnStoreElt(int index) override;
    void OnCopyElt(int index) override;
    void OnPasteElt(int index) override;
    int OnGetNoOfElts() override;

    IntensityWindowList& getList() { return copy; }

private:
    IntensityWindowList copy;
    IntensityWindow clipboard;
    zrParameter<double> transmission;
    wgJointAlignment alignment;
    AlignmentEditRecord alignEdit;
    ZRRectangle rectangle;
    ZREllipse ellipse;
    ZRString typeName;
};

// Button callbacks (DDialogB::DConnect): data is the list.
void EditRTregionList(const char* name, DDialogB* dialog, void* data);
void EditIntensityWindowList(const char* name, DDialogB* dialog, void* data);

#endif
