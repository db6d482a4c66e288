// The project node of a layout section: a section node whose element is an
// SVlayout.  The solver and mode-list settings, the boundaries and the
// discretisation options are the layout's own; the node adds the name of
// the material database.  Its text block is "SVLayoutNode" 1.1; 1.0 is read.
#ifndef TESSOLAN_DEVICES_SVLAYOUTNODE_H
#define TESSOLAN_DEVICES_SVLAYOUTNODE_H

#include "tessolan/devices/svsectionnode.h"
#include "tessolan/propagation/svlayout.h"
#include "zrcore/project/zrnodetype.h"

class SVLayoutNode : public SVSectionNode {
public:
    static zrClassInfo cinfo_SVLayoutNode;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_SVLayoutNode; }
    static TBlockSig getTextBlockSignature() { return TBlockSig{"SVLayoutNode", 1, 1}; }

    SVLayoutNode();
    zrClassInfo* getClassInfo() const override;
    ~SVLayoutNode() override;
    void OnPublish() override;
    bool ReadTB(TextBlock& block) override;
    bool WriteTB(TextBlock& block) override;
    // Loads the database (a failure is a warning) and relinks.
    void Prepare() override;
    void ExtractSFiles(FILE* pack) override;
    void StoreSFiles(FILE* pack) override;

    void CopyFrom(SVSectionNode& source, zrNodeObjCopyList& list, zrNameSpace* space) override;
    void SetToWeighted(SVSectionNode& a, SVSectionNode& b, const WeightType& w) override;
    zrParameter<double> GetLambdaParameter() override;
    void SetLambda(const zrParameter<double>& lambda) override;
    // Only a layout is accepted.
    void SetNodeObject(SVelement* object) override;
    TBlockSig GetBlockSig() const override { return getTextBlockSignature(); }
    SVlayout* Layout() const;
    // The cross-section at zpos from the start (refpt 0) or the end (1).
    void CalcFieldProfile(double zpos, int fieldType, int refpt);

    // ---- what the elements see of the node ----
    bool IsDeviceNode() override { return false; }
    zrParameter<double>& SubTemp() override;
    zrParameter<int>& JointMethod() override { return jointMethod; }
    int ModeSharing() override { return 0; }
    wgZidodSettings& DeviceZidod() override;
    ZRString MaterbaseName() override { return ZRString(layoutMaterialName.c_str()); }
    // Resolved against the project's folder; a failed load leaves the
    // name and the database as they were (the error stays pending).
    void SetMaterialDatabase(const char* name) override;
    zrParameter<double>& PropTolerance() override { return propTolerance; }
    zrParameter<double>& PropMinStepFrac() override { return propMinStepFrac; }
    zrParameter<int>& PropMethod() override { return propMethod; }
    zrParameter<int>& EnableEVScan() override { return enableEVScan; }
    zrParameter<double>& PSWidth() override { return psWidth; }
    zrParameter<double>& PSEtchDepth() override { return psEtchDepth; }
    wgBCpars& BC(int side) override;

    std::string layoutMaterialName;

private:
    // Node-level values the layout does not hold (its sub-elements follow
    // the layout, not the node).
    zrParameter<int> jointMethod{3};
    zrParameter<double> propTolerance{0.01}, propMinStepFrac{0.01};
    zrParameter<int> propMethod{1}, enableEVScan{0};
    zrParameter<double> psWidth{5.0}, psEtchDepth{0.3};
};

// Registers the layout node type ("SVLayoutNode" 1.1, below projects).
void svRegisterLayoutNodeType(zrMetaDataTable& table);

#endif
