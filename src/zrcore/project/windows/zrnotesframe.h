// The windows in which the text of a notes node and the script of a script
// node are edited: text-editor frames bound to their node's view.  The
// script frame adds three tools (run the script, edit its parameters,
// choose its language), each acting through a command on the node, so that
// what the window does can also be done from a script.
#ifndef ZRCORE_PROJECT_WINDOWS_ZRNOTESFRAME_H
#define ZRCORE_PROJECT_WINDOWS_ZRNOTESFRAME_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include "zrcore/app/zrnodeview.h"
#include "zrcore/base/zrstring.h"
#include "zrcore/dialogs/zrtextedframe.h"

class zrNotesFrame;

// Tool ids of the script frame.
enum { ZRID_SCRIPT_RUN = 6000, ZRID_SCRIPT_EDITPARS = 6001, ZRID_SCRIPT_EDITLANG = 6002 };

// The text as the node keeps it: every CR LF becomes LF, a lone CR stays.
ZRString zrTextWithLFLineEnds(const ZRString& text);

class zrNotesNodeView : public zrNodeView {
public:
    static zrClassInfo cinfo_zrNotesNodeView;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_zrNotesNodeView; }
    zrClassInfo* getClassInfo() const override { return &cinfo_zrNotesNodeView; }

    explicit zrNotesNodeView(zrProjectNode* node = nullptr);
    ~zrNotesNodeView() override;

    bool IsDisplayed() override { return mFrame != nullptr; }
    bool Display() override;
    bool Undisplay() override;
    zrNotesFrame* getNotesFrame() const { return mFrame; }
    // The frame tells its view that it goes.
    void FrameGone(wxFrame* frame);

private:
    zrNotesFrame* mFrame = nullptr;  // a top-level window: the toolkit destroys it
};

class zrNotesFrame : public zrTextEdFrame {
public:
    zrNotesFrame(zrNodeView* view, wxWindow* parent);
    ~zrNotesFrame() override;

    bool OnLoadTextFromSrc(ZRString& text) override;
    bool OnSaveTextToSrc(ZRString& text) override;

    zrNodeView* getNodeView() const { return mView; }
    void setNodeView(zrNodeView* view) { mView = view; }
    // Stores edits not yet applied (the view does so before it destroys
    // the frame, so that closing a window never loses typed text).
    void StoreEdits() { WriteToSrc(); }

private:
    zrNodeView* mView;  // not owned
};

class zrScriptFrame : public zrTextEdFrame {
public:
    zrScriptFrame(zrNodeView* view, wxWindow* parent);
    ~zrScriptFrame() override;

    bool OnLoadTextFromSrc(ZRString& text) override;
    bool OnSaveTextToSrc(ZRString& text) override;

    void OnRunScript(wxCommandEvent& e);
    void OnEditPars(wxCommandEvent& e);
    void OnEditLanguage(wxCommandEvent& e);

    zrNodeView* getNodeView() const { return mView; }
    void setNodeView(zrNodeView* view) { mView = view; }
    void StoreEdits() { WriteToSrc(); }

private:
    // Runs "<node path><tail>" through the application's command object.
    void Execute(const ZRString& tail);

    zrNodeView* mView;  // not owned

    wxDECLARE_EVENT_TABLE();
};

ZRCORE_API_END
#endif
