/*
 * Shows a profile's text block in a text frame and parses applied text back into the profile,
 * while a static list keeps track of the frames still attached. Guide events and the static close
 * functions all end in Detach, which clears both pointers before it closes the frame. Loading and
 * saving look the profile up through GetProfile on each call, so without a shape they return false
 * and change nothing.
 */
#include "tessolan/windows/rixprofile/rixprofileeditor.h"

#include <algorithm>

#include "tessolan/waveguides/mwgholeyfibre.h"
#include "tessolan/waveguides/mwgshape.h"
#include "tessolan/waveguides/mwguide.h"
#include "tessolan/waveguides/rixprofile.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrtextblock.h"

std::vector<RixProfileEditor*> RixProfileEditor::open;

RixProfileEditor::RixProfileEditor(wxWindow* parent, const char* title, MWGuide* g, MWGShape* s, const void* o)
    : zrTextEdFrame(parent, title), guide(g), shape(s), opener(o)
{
    watch.owner = this;
    if (guide) {
        List<MWGShape*>& list = guide->ShapeList();
        // The list counts from 1. A shape that is not found leaves listed false, so later changes
        // of the list do not detach this editor.
        for (int i = 1; i <= list.size() && !listed; ++i) listed = list[i] == shape;
        watch.ListenTo(guide->getEventNode(), 0, 0);
    }
    open.push_back(this);
    Show();
}

RixProfileEditor::~RixProfileEditor()
{
    watch.RemoveAllSources();
    open.erase(std::remove(open.begin(), open.end(), this), open.end());
}

void RixProfileEditor::GuideWatch::OnEvent(zrEvent& e, int) { owner->OnGuideEvent(e); }

void RixProfileEditor::OnGuideEvent(zrEvent& e)
{
    if (!shape) return;
    if (e.id == ZREVT_DELETING) {
        Detach();
        return;
    }
    if (e.id != ZREVT_PROPCHANGED || !listed || !guide) return;
    List<MWGShape*>& list = guide->ShapeList();
    for (int i = 1; i <= list.size(); ++i)
        if (list[i] == shape) return;
    Detach();
}

void RixProfileEditor::Detach()
{
    if (!shape && !guide) return;
    shape = nullptr;
    guide = nullptr;
    watch.RemoveAllSources();
    // The entry goes before Close, and the destructor's own erase then finds nothing to remove.
    // With both pointers null, a second Detach returns at once.
    open.erase(std::remove(open.begin(), open.end(), this), open.end());
    // Unapplied text has nowhere to go: closing writes nothing back.
    Close(true);
}

void RixProfileEditor::CloseEditorsOf(const MWGShape* s)
{
    if (!s) return;
    // The loop runs over a copy because Detach erases from open, which would invalidate the
    // iterators of a loop over open itself.
    const std::vector<RixProfileEditor*> all = open;
    for (RixProfileEditor* e : all)
        if (e->shape == s) e->Detach();
}

void RixProfileEditor::CloseOpenedBy(const void* o, const MWGShape* keep)
{
    if (!o) return;
    const std::vector<RixProfileEditor*> all = open;
    for (RixProfileEditor* e : all)
        if (e->opener == o && (!keep || e->shape != keep)) e->Detach();
}

RixProfile* RixProfileEditor::GetProfile() const
{
    if (!shape) return nullptr;
    // A project profile belongs to the guide: a shape under edit in a
    // dialog holds only a copy of it, which would go with the dialog.
    if (guide && shape->fileimport == 0 && shape->transparencymode >= MWG_OPQFILE)
        if (RixProfile* p = guide->FindRixProfile(shape->importFile.Chars())) return p;
    return shape->GetRixProfile();
}

bool RixProfileEditor::OnLoadTextFromSrc(ZRString& text)
{
    RixProfile* p = GetProfile();
    if (!p) return false;
    TextBlock block;
    if (!p->WriteTB(block)) return false;
    const char* t = block.getText();
    text = ZRString(t ? t : "");
    return !zrerr();
}

bool RixProfileEditor::OnSaveTextToSrc(ZRString& text)
{
    RixProfile* p = GetProfile();
    if (!shape || !p) return false;
    TextBlock block;
    if (!block.LoadBlock(text.Chars()) || zrerr()) {
        if (!zrerr()) zrerr().set("The text is no rix profile block\n");
        zrerr().display(1);
        return false;
    }
    // Read aside: a reader that stops half-way leaves the profile as it was.
    RixProfile scratch;
    scratch.SetNameSpace(p->GetNameSpace());
    const bool read = scratch.ReadTB(block);
    if (!read || zrerr() || !scratch.loaded) {
        if (!zrerr()) zrerr().set("The rix profile text did not read - see Message Window\n");
        zrerr().display(1);
        return false;
    }
    // Whatever name the text carried is replaced by the shape's importFile, the string that
    // GetProfile looks a project profile up by.
    scratch.name = shape->importFile;
    static_cast<RixProfile&>(*p) = scratch;
    // The shape takes the profile's size only when both sides are positive, and a holey fibre
    // keeps its own size.
    if (p->width > 0 && p->height > 0 && shape->GetShapeType() != MWGHoleyFibre::SHAPE_TYPE)
        shape->SetSize(p->width, p->height);
    if (zrerr()) {
        zrerr().display(1);
        return false;
    }
    if (guide) RaisePropChanged(guide->getEventNode());
    return true;
}
