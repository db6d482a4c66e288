// Project files as the program opens them, with every node type it knows
// (waveguides of each kind, devices and their elements, layouts, both
// scanners, variables, notes, scripts and the optimiser); what opens is
// saved and opened again, as a user's next save and open would.
#include "fuzz_support.h"
#include "ostrakine/osentry.h"
#include "tessolan/devices/svdevicenode.h"
#include "tessolan/devices/svlayoutnode.h"
#include "tessolan/devices/svscannode.h"
#include "tessolan/devices/wgscannode.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/shell/tsengines.h"
#include "tessolan/waveguides/wguidenode.h"
#include "zrcore/materials/zrmaterbase.h"
#include "zrcore/materials/zrmaterial.h"
#include "zrcore/object/zrsfhandler.h"
#include "zrcore/project/zrnotesnode.h"
#include "zrcore/project/zrproject.h"
#include "zrcore/project/zrscriptnode.h"
#include "zrcore/project/zrvarnode.h"

namespace {

// The program's project block: its child nodes.
class FuzzPrj : public wgProject {
public:
    static ZRObject* Make() { return new FuzzPrj; }
    static inline zrClassInfo cinfo{"FuzzPrj", &wgProject::cinfo_wgProject, nullptr, Make};
    // The one place for the block's signature: ReadTB, WriteTB and the type table all take it from
    // here, so a saved project is recognised when opened again.
    static TBlockSig Sig() { return TBlockSig{"tessolan_prj", 1, 0}; }
    zrClassInfo* getClassInfo() const override { return &cinfo; }
    bool ReadTB(TextBlock& b) override
    {
        // On a mismatch nothing has been opened, so the early return needs no EndRead.
        if (!b.StartRead(Sig(), true)) return false;
        CreateChildNodes(b);
        b.EndRead();
        return true;
    }
    bool WriteTB(TextBlock& b) override
    {
        b.StartWrite(Sig(), getName().Chars(), nullptr);
        WriteChildNodes(b);
        b.EndWrite();
        return true;
    }
};

// Sets up the manager on the first call and returns the same one afterwards. It is never
// destroyed, so the registered types and factories serve all inputs of the process.
zrProjectManager& Manager()
{
    static zrProjectManager* m = [] {
        SFHandler::InitialiseCacheDir(fuzzsupport::ScratchPath("cache").c_str());
        auto* manager = new zrProjectManager;
        // The lambda captures nothing; each call hands back a newly allocated material of the
        // given name.
        Materbase::setNewMaterFn([](const char* name) { return new MaterB(name); });
        tsRegisterCalcEngines(nullptr);
        wgInstallEVlistFactory();
        zrMetaDataTable& t = manager->getMetaDataTable();
        // Parent lists end with a null pointer. This one places the project directly below the
        // manager, while prj further down places nodes below a project.
        zrClassInfo* top[] = {zrProjectManager::getStaticClassInfo(), nullptr};
        t.AddNode(new zrMetaData(&FuzzPrj::cinfo, top, nullptr, nullptr, FuzzPrj::Sig(), "Project", 0, "prj"));
        wgRegisterWaveguideNodeTypes(t);
        svRegisterDeviceNodeType(t);
        svRegisterLayoutNodeType(t);
        svRegisterScanNodeType(t);
        wgRegisterScanNodeType(t);
        zrClassInfo* prj[] = {&wgProject::cinfo_wgProject, nullptr};
        t.AddNode(new zrMetaData(&zrVariablesNode::cinfo_zrVariablesNode, prj, nullptr, nullptr,
                                 zrVariablesNode::getTextBlockSignature(), "Variables", 0, ""));
        t.AddNode(new zrMetaData(zrNotesNode::getStaticClassInfo(), prj, nullptr, nullptr,
                                 zrNotesNode::getTextBlockSignature(), "Notes", 0, ""));
        t.AddNode(new zrMetaData(zrScriptNode::getStaticClassInfo(), prj, nullptr, nullptr,
                                 zrScriptNode::getTextBlockSignature(), "Script", 0, ""));
        zrProjectNodeInfo info = OstrakineNodeInfo().GetInfo();
        // Only an empty parent list is changed: an optimiser info that already names a parent
        // keeps it.
        if (!info.parents[0]) info.parents[0] = &wgProject::cinfo_wgProject;
        t.AddNode(new zrMetaData(info.classInfo, info.parents, nullptr, nullptr, info.sig, info.label, info.flags,
                                 info.suffix));
        return manager;
    }();
    return *m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zrProjectManager& m = Manager();
    fuzzsupport::Clear();
    const std::string path = fuzzsupport::Write("in.prj", data, size);
    // The open must succeed and also leave a node, because the node list counts from 1 and element
    // 1 is read below.
    if (m.ProjectOpen(path.c_str(), "") && m.getNodes().size() > 0) {
        // Errors noted during a successful open are cleared here so that they cannot be taken for
        // errors of the save.
        fuzzsupport::Clear();
        const std::string again = fuzzsupport::ScratchPath("again.prj");
        // A first node that is no project gives a null p, and the second round is skipped just as
        // after a failed save.
        if (auto* p = dynamic_cast<zrProject*>(m.getNodes()[1]); p && p->SaveToFile(again.c_str())) {
            // The first copy is closed before its saved form is opened, so the two are not loaded
            // together. p must not be used after this point.
            m.ProjectCloseAll();
            fuzzsupport::Clear();
            m.ProjectOpen(again.c_str(), "");
        }
    }
    // Reached on every path, failed opens included. The manager outlives the input, so nodes left
    // here would still be present for the next one.
    m.ProjectCloseAll();
    fuzzsupport::Clear();
    return 0;
}
