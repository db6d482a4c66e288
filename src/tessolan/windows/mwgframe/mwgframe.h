// The editor window of a shape waveguide node: a waveguide frame whose
// drawing is an MwgCanvas, with the snap-to-grid tools and menu items, the
// undo of the last move, the printer set-up and the "print" and "export"
// commands.
#ifndef TESSOLAN_WINDOWS_MWGFRAME_MWGFRAME_H
#define TESSOLAN_WINDOWS_MWGFRAME_MWGFRAME_H

#include "tessolan/windows/mwgframe/mwgcanvas.h"
#include "tessolan/windows/rwgframe/rwgframe.h"

class MWGuide;

enum { MWGID_UNDOMOVE = 34, MWGID_TOGGLESNAP = 35, MWGID_SNAPPARS = 36 };

class MWGuideFrame : public WGuideFrame {
public:
    static zrClassInfo cinfo_MWGuideFrame;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_MWGuideFrame; }
    zrClassInfo* getClassInfo() const override { return &cinfo_MWGuideFrame; }

    MWGuideFrame(zrNodeView* view, wxWindow* parent);
    ~MWGuideFrame() override;

    void OnRefreshView() override;
    void OnMenuCommand(int id) override;
    void EditWaveguide() override;
    void OnPublish() override;

    MwgCanvas* getCanvas() const { return canvas; }
    MWGuide* getGuide() const { return guide; }

protected:
    uiCanvas* PrintCanvas() override { return canvas; }

private:
    MWGuide* guide = nullptr;
    MwgCanvas* canvas = nullptr;
    // The node's material database file, shown read-only by the editor.
    ZRString materialFile;
};

#endif
