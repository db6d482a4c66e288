// Fixture pieces of the tests that build a device of a project through
// commands: the device and variables node types beside the project types
// of the program, and a device made of guide sections joined by
// mode-matching joints.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tessolan/devices/svdevicenode.h"
#include "tessolan/ribproject_support.h"
#include "tessolan/waveguides/wguidenode.h"
#include "zrcore/project/zrvarnode.h"

namespace ribtest {

// InstallProjectTypes, and the device node and the variables node under a
// waveguide project.
inline void InstallDeviceProjectTypes(zrProjectManager& manager)
{
    InstallProjectTypes(manager);
    svRegisterDeviceNodeType(manager.getMetaDataTable());
    zrClassInfo* prj[] = {&wgProject::cinfo_wgProject, nullptr};
    manager.getMetaDataTable().AddNode(new zrMetaData(&zrVariablesNode::cinfo_zrVariablesNode, prj, nullptr, nullptr,
                                                      zrVariablesNode::getTextBlockSignature(), "Variables", 0, ""));
}

// Sections on the named guides with the given lengths in the device of
// command name dev, each two joined by a mode-matching joint (method 0);
// every command goes through run.
inline void JoinSections(const std::function<std::string(const std::string&)>& run, const std::string& dev,
                         const std::vector<std::pair<const char*, double>>& sections)
{
    int pos = 1;
    for (size_t i = 0; i < sections.size(); ++i) {
        if (i) {
            run(dev + ".cdev.newsjoint(" + std::to_string(pos) + ")");
            run(dev + ".cdev.eltlist[" + std::to_string(pos) + "].method = 0");
            ++pos;
        }
        run(dev + ".cdev.newwgsect(" + std::to_string(pos) + ",\"" + sections[i].first + "\",1)");
        run(dev + ".cdev.eltlist[" + std::to_string(pos) + "].length = " + Fmt(sections[i].second));
        ++pos;
    }
}

// The guide of command name g as a symmetric slab of one layer, 1 um
// high, in three slices (cladding, core, cladding) of the given widths and
// indices, with magnetic walls all round; every command goes through run.
inline void SlabSlices(const std::function<std::string(const std::string&)>& run, const std::string& g,
                       const double (&widths)[3], const double (&index)[3])
{
    for (int i = 1; i <= 3; ++i) {
        run(g + ".insertslice(" + std::to_string(i) + ")");
        const std::string l = g + ".slices[" + std::to_string(i) + "]";
        run(l + ".width = " + Fmt(widths[i - 1]));
        run(l + ".layers[1].size = 1");
        for (const char* c : {"11", "22", "33"}) run(l + ".layers[1].nr" + c + " = " + Fmt(index[i - 1]));
    }
    for (const char* side : {".lhsbc", ".rhsbc", ".topbc", ".botbc"}) run(g + side + ".type = 1");
}

}  // namespace ribtest
