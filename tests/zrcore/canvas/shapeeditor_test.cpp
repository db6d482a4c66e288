// The shape editor framework: editors found by the exact shape class, the
// dialog's "&Apply" kept open while the editor refuses, "&Cancel" without
// the editor.
#include <gtest/gtest.h>

#include <wx/textctrl.h>

#include "../dialogs/dialog_run.h"
#include "canvas_env.h"
#include "zrcore/canvas/zrshapeeditor.h"
#include "zrcore/materials/zrshape.h"

namespace {

// Shared by all SeTextEditor instances, because the dialog test holds no pointer to the editor
// behind the dialog. Each case there sets it back to zero before opening its dialog.
int seApplyCalls = 0;

// Accepts the control's text "ok" only.
class SeTextEditor : public ZRShapeEditor {
public:
    static zrClassInfo cinfo_SeTextEditor;
    zrClassInfo* getClassInfo() const override { return &cinfo_SeTextEditor; }
    wxWindow* CreateEditControl(wxWindow* parent, ZRShape*) override
    {
        return new wxTextCtrl(parent, wxID_ANY, "start");
    }
    bool ApplyEditControl(wxWindow* control, ZRShape*) override
    {
        // Counted before the text is checked, so a refused attempt counts as well: "refused"
        // followed by "ok" gives 2.
        ++seApplyCalls;
        return static_cast<wxTextCtrl*>(control)->GetValue() == "ok";
    }
};

// Handed to the class info below, so that an editor can be made from its class info alone.
ZRObject* SeNewTextEditor() { return new SeTextEditor; }
zrClassInfo SeTextEditor::cinfo_SeTextEditor("SeTextEditor", &ZRObject::cinfo_ZRObject, nullptr, SeNewTextEditor);

}  // namespace

TEST(ShapeEditor, EditorsBelongToTheExactShapeClass)
{
    // ZREllipse must have no editor registered for itself, or the two checks below would fail for
    // a reason other than the base class entry.
    ZRShapeEditorFactory::RegisterShapeEditor(&ZRShape::cinfo_ZRShape, &SeTextEditor::cinfo_SeTextEditor);
    ZREllipse e;
    EXPECT_FALSE(ZRShapeEditorFactory::ShapeHasEditor(&e)) << "an editor of the base class does not count";
    EXPECT_EQ(ZRShapeEditorFactory::CreateEditorForShape(&e), nullptr);
    ZRShapeEditorFactory::RegisterShapeEditor(&ZRRectangle::cinfo_ZRRectangle, &SeTextEditor::cinfo_SeTextEditor);
    ZRRectangle r;
    EXPECT_TRUE(ZRShapeEditorFactory::ShapeHasEditor(&r));
    ZRShapeEditor* ed = ZRShapeEditorFactory::CreateEditorForShape(&r);
    ASSERT_NE(ed, nullptr);
    EXPECT_EQ(ed->getClassInfo(), &SeTextEditor::cinfo_SeTextEditor);
    // The editor that the factory returned belongs to the caller.
    delete ed;
}

TEST(ShapeEditor, ApplyClosesOnlyWhenTheEditorAccepts)
{
    // Registered here too, so that this test also passes when run alone. When both tests run, the
    // same pair is registered twice.
    ZRShapeEditorFactory::RegisterShapeEditor(&ZRRectangle::cinfo_ZRRectangle, &SeTextEditor::cinfo_SeTextEditor);
    ZRRectangle r;
    struct Case {
        const char* button;
        int code;
        int applyCalls;
    };
    // The apply case presses wxID_OK twice, first refused and then accepted, hence 2 calls;
    // cancelling must not reach ApplyEditControl at all.
    for (const Case& k : {Case{"apply", wxID_OK, 2}, Case{"cancel", wxID_CANCEL, 0}}) {
        seApplyCalls = 0;
        bool stayedOpen = false;
        auto* d = new ZRGenericShapeEditorDialog(canvastest::Parent(), &r, "shape");
        // ShowModal blocks until the dialog ends, so the second lambda has to work the controls
        // while the dialog is still running.
        const int code = testgui::RunAnswered([&] { return d->ShowModal(); },
                                              [&](wxDialog* m) {
                                                  // The cast relies on CreateEditControl returning a
                                                  // wxTextCtrl.
                                                  auto* text = static_cast<wxTextCtrl*>(
                                                      static_cast<ZRGenericShapeEditorDialog*>(m)->panel->editControl);
                                                  if (std::string(k.button) == "cancel") {
                                                      testgui::ClickButton(m->FindWindow(wxID_CANCEL));
                                                      return;
                                                  }
                                                  text->SetValue("refused");
                                                  testgui::ClickButton(m->FindWindow(wxID_OK));
                                                  // Read between the two clicks, since the accepted
                                                  // one then ends the modal loop.
                                                  stayedOpen = m->IsModal();
                                                  text->SetValue("ok");
                                                  testgui::ClickButton(m->FindWindow(wxID_OK));
                                              });
        EXPECT_EQ(code, k.code) << k.button;
        EXPECT_EQ(seApplyCalls, k.applyCalls) << k.button;
        // The cancel path returns before stayedOpen is set, so the flag says something only for
        // the apply case.
        if (k.code == wxID_OK) {
            EXPECT_TRUE(stayedOpen);
        }
        // Ending the modal loop does not delete a dialog made with new, so each case destroys its
        // own.
        d->Destroy();
    }
}
