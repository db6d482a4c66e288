// The project types the program registers, for the benchmarks that open a
// device project: the test project type of the waveguide tests as the
// root, the waveguide node types, the device node and the variables node
// under a waveguide project.
#pragma once

#include "../tests/tessolan/waveguides/wgtest_support.h"
#include "tessolan/devices/svdevicenode.h"
#include "tessolan/waveguides/wguidenode.h"
#include "zrcore/project/zrvarnode.h"

namespace projectbench {

// extra registers further node types after the device node's.
inline void InstallDeviceProjectTypes(zrProjectManager& manager, void (*extra)(zrMetaDataTable&) = nullptr)
{
    zrClassInfo* top[] = {zrProjectManager::getStaticClassInfo(), nullptr};
    manager.getMetaDataTable().AddNode(
        new zrMetaData(&wgtest::TestPrj::cinfo, top, nullptr, nullptr, wgtest::TestPrj::Sig(), "Project", 0, "prj"));
    wgRegisterWaveguideNodeTypes(manager.getMetaDataTable());
    svRegisterDeviceNodeType(manager.getMetaDataTable());
    if (extra) extra(manager.getMetaDataTable());
    zrClassInfo* prj[] = {&wgProject::cinfo_wgProject, nullptr};
    manager.getMetaDataTable().AddNode(new zrMetaData(&zrVariablesNode::cinfo_zrVariablesNode, prj, nullptr, nullptr,
                                                      zrVariablesNode::getTextBlockSignature(), "Variables", 0, ""));
}

}  // namespace projectbench
