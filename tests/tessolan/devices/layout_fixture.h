// A project of the application with the layout node type, driven by
// commands, and the stripe layouts of the layout tests: stripes of a core
// index in a cladding that fills the layout, between metal side walls.
#ifndef TESTS_TESSOLAN_DEVICES_LAYOUT_FIXTURE_H
#define TESTS_TESSOLAN_DEVICES_LAYOUT_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_project.h"
#include "tessolan/devices/svlayoutnode.h"
#include "tessolan/ribproject_support.h"

namespace laytest {

// The project with the layout node type.
class LayoutProject : public devtest::CommandProject {
protected:
    void RegisterNodeTypes() override { svRegisterLayoutNodeType(manager.getMetaDataTable()); }
    // A new layout node of the project; its path.
    std::string AddLayout(const std::string& name) { return AddNode("SVLayoutNode", name); }
    // A rectangle of the given size and index at (z, x) in layout l,
    // inserted at pos (shapes first in the list lie on top).
    void Rect(const std::string& l, int pos, double z, double x, double dz, double dx, double n)
    {
        const std::string s = l + ".cdev.shapes[" + std::to_string(pos) + "]";
        Do(l + ".cdev.insertshape(" + std::to_string(pos) + ",\"rectangle\"," + ribtest::Fmt(z) + "," +
           ribtest::Fmt(x) + ")");
        Do(s + ".width = " + ribtest::Fmt(dz));
        Do(s + ".height = " + ribtest::Fmt(dx));
        for (const char* c : {"11", "22", "33"}) Do(s + ".nr" + c + " = " + ribtest::Fmt(n));
    }
    // A layout 20 um long and height across between metal side walls at
    // lambda, its modes those with E along y (TE fraction teMin to teMax): a
    // cladding of index clad fills it, the stripes (from z, to z, width) of
    // index core lie over it, each on top of the ones before; its path.
    std::string StripeLayout(const std::string& name, double height, double lambda, double clad, double core,
                             const std::vector<std::vector<double>>& stripes, int teMin = 0, int teMax = 0)
    {
        const std::string l = AddLayout(name);
        Do(l + ".cdev.width = 20");
        Do(l + ".cdev.height = " + ribtest::Fmt(height));
        Do(l + ".cdev.lhsbc.type = 1");
        Do(l + ".cdev.rhsbc.type = 1");
        Do(l + ".svp.lambda = " + ribtest::Fmt(lambda));
        Do(l + ".mlp.mintefrac = " + std::to_string(teMin));
        Do(l + ".mlp.maxtefrac = " + std::to_string(teMax));
        Rect(l, 1, 10, 0, 20, height, clad);
        for (const auto& s : stripes) Rect(l, 1, 0.5 * (s[0] + s[1]), 0, s[1] - s[0], s[2], core);
        return l;
    }
};

}  // namespace laytest

#endif
