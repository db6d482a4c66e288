// The text editor of a shape's sampled index profile: the profile's text
// block is shown as text, and applying the text reads it back into the
// profile.
//
// The editor is a free-standing frame, while the shape it edits may be the
// edit buffer of a dialog or one shape of a guide: it lets go of its shape
// (and closes) when the guide it belongs to goes, when a change of that
// guide leaves the shape out of its list, or when the panel that opened it
// says so (Detach).  A detached editor never touches a shape again.
//
// A text that does not read leaves the profile exactly as it was: the text
// is read into a scratch profile, which replaces the profile only when the
// whole text read without an error.
#ifndef TESSOLAN_WINDOWS_RIXPROFILE_RIXPROFILEEDITOR_H
#define TESSOLAN_WINDOWS_RIXPROFILE_RIXPROFILEEDITOR_H

#include <vector>

#include "zrcore/base/zrevent.h"
#include "zrcore/dialogs/zrtextedframe.h"

class MWGShape;
class MWGuide;
class RixProfile;

class RixProfileEditor : public zrTextEdFrame {
public:
    // guide: the guide the shape belongs to, or whose project profiles the
    // shape names (may be null); opener: a token of the panel that opened
    // it (CloseOpenedBy), may be null.  Shown by the constructor.
    RixProfileEditor(wxWindow* parent, const char* title, MWGuide* guide, MWGShape* shape, const void* opener);
    ~RixProfileEditor() override;

    bool OnLoadTextFromSrc(ZRString& text) override;
    bool OnSaveTextToSrc(ZRString& text) override;

    // Forgets the shape and the guide and closes the frame.
    void Detach();

    MWGShape* getShape() const { return shape; }
    // The profile the editor reads and writes: a project profile of the
    // guide named by the shape, else the shape's own; null without one.
    RixProfile* GetProfile() const;

    // Detaches every open editor of the shape; every editor opened by the
    // token, except those of the shape keep.
    static void CloseEditorsOf(const MWGShape* shape);
    static void CloseOpenedBy(const void* opener, const MWGShape* keep = nullptr);
    // The open (not detached) editors.
    static const std::vector<RixProfileEditor*>& OpenEditors() { return open; }

private:
    struct GuideWatch : zrEventListener {
        RixProfileEditor* owner = nullptr;
        void OnEvent(zrEvent& e, int tag) override;
    };
    void OnGuideEvent(zrEvent& e);

    MWGuide* guide;
    MWGShape* shape;
    const void* opener;
    // Whether the shape stood in the guide's list when the editor opened:
    // only then does leaving the list mean that the shape is gone.
    bool listed = false;
    GuideWatch watch;

    static std::vector<RixProfileEditor*> open;
};

#endif
