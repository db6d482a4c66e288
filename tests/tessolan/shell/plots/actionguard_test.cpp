// What a window's action throws ends that action, never the program: the
// error is shown in a box, and the program goes on answering commands.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

#include <wx/button.h>
#include <wx/frame.h>

#include "plots_support.h"
#include "tessolan/shell/tsapp.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/project/zrcmdobject.h"

namespace {

struct Thrown {
    const char* name;
    void (*raise)();
    const char* box;  // what the box begins with
};

const Thrown kThrown[] = {
    {"out of memory", [] { throw std::bad_alloc(); }, "out of memory"},
    {"a size beyond any allocation", [] { throw std::length_error("vector::_M_default_append"); }, "out of memory"},
    {"anything else", [] { throw 42; }, "unexpected error"},
};

// A button's handler (as any menu, tool bar, tree or dialog handler) that
// throws; then the command line still answers, and a second click is
// handled again.
TEST(ActionGuard, AnExceptionInAWindowsHandlerIsShownAndTheProgramGoesOn)
{
    ASSERT_TRUE(plots::Started());
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "guard");
    wxButton* button = new wxButton(frame, wxID_ANY, "go");
    const Thrown* current = nullptr;
    int handled = 0;
    button->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) {
        ++handled;
        current->raise();
    });
    for (const Thrown& t : kThrown) {
        SCOPED_TRACE(t.name);
        current = &t;
        plots::ClearBoxes();
        zrerr().reset();
        wxCommandEvent click(wxEVT_BUTTON, button->GetId());
        click.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(click);
        ASSERT_EQ(plots::Boxes().size(), 1u);
        EXPECT_EQ(plots::Box(0).rfind(t.box, 0), 0u) << plots::Box(0);
        EXPECT_FALSE(zrerr()) << "the shown error is cleared";
        const char* reply = zrAppBase::getCommandObj().ExecuteFromRemote("app.progversion");
        EXPECT_EQ(std::string(reply).rfind("RETVAL:", 0), 0u) << reply;
    }
    EXPECT_EQ(handled, 3);
    frame->Destroy();
    plots::Pump();
}

// The toolkit's last resort for an exception that reaches the event loop
// reports it and keeps the loop running.
TEST(ActionGuard, TheMainLoopsLastResortReportsAndGoesOn)
{
    ASSERT_TRUE(plots::Started());
    plots::ClearBoxes();
    bool goesOn = false;
    try {
        throw std::bad_alloc();
    } catch (...) {
        goesOn = plots::App()->OnExceptionInMainLoop();
    }
    EXPECT_TRUE(goesOn);
    ASSERT_EQ(plots::Boxes().size(), 1u);
    EXPECT_EQ(plots::Box(0).rfind("out of memory", 0), 0u) << plots::Box(0);
}

}  // namespace
