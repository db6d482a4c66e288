// The windows of the program's project nodes other than waveguides, and the
// node view that opens them.  A script node opens its script editor; a
// plain project (or any node without a window
// of its own kind) opens an empty 400 by 300 frame with a tool bar; the
// device, layout and scanner windows derive from PrjNodeFrame and extend
// OnFrameCommand.
#ifndef TESSOLAN_SHELL_PRJNODEFRAME_H
#define TESSOLAN_SHELL_PRJNODEFRAME_H

#include "tessolan/waveguides/windows/wgnodeframe.h"

class PrjNodeFrame : public wgObjectFrame {
public:
    static zrClassInfo cinfo_PrjNodeFrame;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_PrjNodeFrame; }
    zrClassInfo* getClassInfo() const override { return &cinfo_PrjNodeFrame; }

    PrjNodeFrame(zrNodeView* view, wxWindow* parent, bool withToolBar, int width, int height);
    ~PrjNodeFrame() override;

    // Every menu command of the frame; derived frames pass on the ids they
    // do not handle.  111 hides the frame, 136 copies its node.
    virtual void OnFrameCommand(int id);

protected:
    void DispatchMenuCommand(int id) override { OnFrameCommand(id); }
};

// The frames of node kinds whose windows live above this layer register a
// factory by the node's class name at start-up; Display opens the frame of
// the first registered class the node is a kind of, else the plain frame.
typedef PrjNodeFrame* (*PrjNodeFrameFactory)(zrNodeView* view, wxWindow* parent);
// A null factory removes the class's entry; registering again replaces it.
void PrjRegisterNodeFrame(const char* className, PrjNodeFrameFactory factory);
PrjNodeFrameFactory PrjFindNodeFrame(const zrProjectNode* node);

class PrjNodeFrameView : public zrNodeView {
public:
    static zrClassInfo cinfo_PrjNodeFrameView;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_PrjNodeFrameView; }
    zrClassInfo* getClassInfo() const override { return &cinfo_PrjNodeFrameView; }

    explicit PrjNodeFrameView(zrProjectNode* node = nullptr);
    ~PrjNodeFrameView() override;

    void OnPublish() override;
    bool IsDisplayed() override { return getFrame() != nullptr; }
    // Raises the frame it has, else opens the frame of the node's kind; the
    // frame comes to the front at the next idle time.
    bool Display() override;
    bool Undisplay() override;

    PrjNodeFrame* getNodeFrame() const;
};

#endif
