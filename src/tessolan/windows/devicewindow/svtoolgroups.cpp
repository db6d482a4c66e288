#include "tessolan/windows/devicewindow/svtoolgroups.h"

void SVToolGroup::AddTool(const SVToolData& t)
{
    tools.push_back(t);
    if (tools.size() == 1) selectedId = t.id;
}

const SVToolData* SVToolGroup::Find(int id) const
{
    for (const SVToolData& t : tools)
        if (t.id == id) return &t;
    return nullptr;
}

bool SVToolGroup::OwnsDropDownId(int eventId) const
{
    const int id = eventId - kDropDownOffset;
    return id > groupId && id < groupId + 10;
}

int SVToolGroup::Select(int dropDownEventId)
{
    const int id = dropDownEventId - kDropDownOffset;
    // An id without a tool leaves the button as it was.
    if (Find(id)) selectedId = id;
    return id;
}

SVDeviceToolGroups::SVDeviceToolGroups()
{
    wgSectionTools.AddTool({51, "IDB_SVWGsection", "new WG-Section",
                            "add a waveguide-section using an RWG or MWG or FWG cross-section"});
    wgSectionTools.AddTool({52, "IDB_SVbend", "new Bend-Section",
                            "add a bent waveguide-section using an RWG or MWG or FWG cross-section"});
    wgSectionTools.AddTool({53, "IDB_SVtaper", "new Taper-Section",
                            "add a tapered waveguide-section using two RWG or MWG or FWG cross-sections"});
    wgSectionTools.AddTool(
        {54, "IDB_SVWGLens", "new WGLens-Section", "add a lens-section using an RWG or MWG or FWG cross-section"});
    planarTools.AddTool({81, "IDB_SVstraightRidge", "Straight Guide Planar Section",
                         "add a Planar Section section with a straight waveguide"});
    planarTools.AddTool(
        {82, "IDB_SVtaperRidge", "Taper Guide Planar Section", "add a Planar Section with a tapered waveguide"});
    planarTools.AddTool(
        {83, "IDB_SVsinRidge", "S-Bend Guide Planar Section", "add a Planar Section with an S-bend waveguide"});
    planarTools.AddTool(
        {84, "IDB_SVtwinRidge", "Twin Guide Planar Section", "add a Planar Section with twin waveguides"});
    jointTools.AddTool({61, "IDB_SVsimpleJoint", "simple joint", "add a simple joint"});
    jointTools.AddTool({62, "IDB_SVfspaceJoint", "free-space joint", "add a free-space joint"});
    jointTools.AddTool({65, "IDB_SVioSection", "new I/O-Section", "add an I/O port section at end of device"});
    periodicTools.AddTool({72, "IDB_SVsimplePeriodic", "simple periodic section",
                           "add a simple periodic section, using a waveguide section"});
    periodicTools.AddTool({71, "IDB_SVperiodic", "general periodic section",
                           "add a general periodic section, using a waveguide section and a joint"});
}

SVToolGroup* SVDeviceToolGroups::Group(int groupId)
{
    for (SVToolGroup* g : {&wgSectionTools, &jointTools, &periodicTools, &planarTools})
        if (g->GroupId() == groupId) return g;
    return nullptr;
}

int SVDeviceToolGroups::MapGroupButton(int id) const
{
    // All four buttons, 70 included, perform what they show.
    for (const SVToolGroup* g : {&wgSectionTools, &jointTools, &periodicTools, &planarTools})
        if (g->GroupId() == id) return g->SelectedId();
    return id;
}

SVToolGroup* SVDeviceToolGroups::GroupOfDropDownId(int eventId)
{
    for (SVToolGroup* g : {&wgSectionTools, &jointTools, &periodicTools, &planarTools})
        if (g->OwnsDropDownId(eventId)) return g;
    return nullptr;
}
