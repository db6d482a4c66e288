// The device window's four "new element" tool groups (sections 50, joints
// 60, periodic sections 70, planar sections 80).  Each group button
// performs the group's selected tool; its drop-down lists the tools with
// ids raised by 1000, and choosing one selects it and performs it.  Every
// device frame keeps a set of its own, so that closing a frame leaves no
// other frame's buttons pointing at it and a second frame never resets the
// selections (and so the inserted elements) of the first.
#ifndef TESSOLAN_WINDOWS_DEVICEWINDOW_SVTOOLGROUPS_H
#define TESSOLAN_WINDOWS_DEVICEWINDOW_SVTOOLGROUPS_H

#include <string>
#include <vector>

struct SVToolData {
    int id;
    const char* bitmapName;
    const char* shortHelp;
    const char* longHelp;
};

class SVToolGroup {
public:
    static constexpr int kDropDownOffset = 1000;
    static constexpr int kBitmapWidth = 28, kBitmapHeight = 20;

    explicit SVToolGroup(int id = 0) : groupId(id) {}
    // The first tool appended becomes the selected one.
    void AddTool(const SVToolData& t);
    int GroupId() const { return groupId; }
    int SelectedId() const { return selectedId; }
    const std::vector<SVToolData>& Tools() const { return tools; }
    // The tool of id, or null.
    const SVToolData* Find(int id) const;
    const SVToolData* Selected() const { return Find(selectedId); }
    // A drop-down row's command (id + 1000) chosen: selects that tool when
    // the group holds it; the tool id to perform (event id - 1000).
    int Select(int dropDownEventId);
    // True when the drop-down command id belongs to this group's range.
    bool OwnsDropDownId(int eventId) const;

private:
    int groupId;
    int selectedId = 0;
    std::vector<SVToolData> tools;
};

// The four groups of one device frame, filled with the device tools.
class SVDeviceToolGroups {
public:
    SVDeviceToolGroups();
    SVToolGroup wgSectionTools{50}, jointTools{60}, periodicTools{70}, planarTools{80};
    SVToolGroup* Group(int groupId);
    // A group button's id (50, 60, 70, 80) becomes its selected tool;
    // every other id is returned as it is.
    int MapGroupButton(int id) const;
    // The group whose drop-down range holds eventId, or null.
    SVToolGroup* GroupOfDropDownId(int eventId);
};

#endif
