// The project node of a device: a section node whose element is an
// SVcomponent, with the settings every section inherits or uses (the
// wavelength and substrate temperature, the material database, the solver
// and mode-list settings, the four boundary conditions, the propagation and
// joint options, the defaults of planar sections).  Its text block is
// "SVdeviceNode" 1.4; 1.0 to 1.3 are read.
#ifndef TESSOLAN_DEVICES_SVDEVICENODE_H
#define TESSOLAN_DEVICES_SVDEVICENODE_H

#include "tessolan/devices/svsectionnode.h"
#include "tessolan/engines/wgsolverparms.h"
#include "tessolan/waveguides/wgregion.h"
#include "zrcore/project/zrnodetype.h"

class SVcomponent;

class SVDeviceNode : public SVSectionNode {
public:
    static zrClassInfo cinfo_SVDeviceNode;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_SVDeviceNode; }
    static TBlockSig getTextBlockSignature() { return TBlockSig{"SVdeviceNode", 1, 4}; }

    SVDeviceNode();
    zrClassInfo* getClassInfo() const override;
    ~SVDeviceNode() override;
    void OnPublish() override;
    // "lambda" goes through SetLambda (checked, announced); every other
    // name is stored as the command language stores it.
    void SetParam(ZRCommandElt& elt, const char* value, const char* name) override;
    bool ReadTB(TextBlock& block) override;
    bool WriteTB(TextBlock& block) override;
    void Prepare() override;
    void ExtractSFiles(FILE* pack) override;
    void StoreSFiles(FILE* pack) override;

    void CopyFrom(SVSectionNode& source, zrNodeObjCopyList& list, zrNameSpace* space) override;
    void SetToWeighted(SVSectionNode& a, SVSectionNode& b, const WeightType& w) override;
    void Run(const char* text) override;
    zrParameter<double> GetLambdaParameter() override;
    void SetLambda(const zrParameter<double>& lambda) override;
    void SetNodeObject(SVelement* object) override;
    // The expression's new value goes to the solver settings and the
    // element (setting an equal expression again would change nothing).
    void ReapplyLambda() override;
    TBlockSig GetBlockSig() const override { return getTextBlockSignature(); }

    // The device's options, the inputs included; not the wavelength nor
    // the material name.
    void CopyOptions(SVDeviceNode& source, zrNameSpace* space);
    // The cross-section at zpos from the start (refpt 0) or end (1) of
    // sub-element refelt (0: the whole device).
    void CalcFieldProfile(double zpos, int fieldType, int refelt, int refpt);
    SVcomponent* Component() const;

    // ---- what the elements see of the node ----
    bool IsDeviceNode() override { return true; }
    double GetLambda() override { return lambda.GetValue(); }
    zrParameter<double>& SubTemp() override { return substrateTemp; }
    zrParameter<int>& JointMethod() override { return jointMethod; }
    int ModeSharing() override { return enModeSharing; }
    wgZidodSettings& DeviceZidod() override { return zidodSettings; }
    ZRString MaterbaseName() override { return materialName; }
    // Loads the database (relative to the project's folder) and gives it to
    // the element; the name is kept only when the load succeeded.  An empty
    // name leaves the device without a database.
    void SetMaterialDatabase(const char* name) override;
    zrParameter<double>& PropTolerance() override { return propTolerance; }
    zrParameter<double>& PropMinStepFrac() override { return propMinStepFrac; }
    zrParameter<int>& PropMethod() override { return propMethod; }
    zrParameter<int>& EnableEVScan() override { return enableEVScan; }
    zrParameter<double>& PSWidth() override { return psWidth; }
    zrParameter<double>& PSEtchDepth() override { return psEtchDepth; }
    wgBCpars& BC(int side) override;

    ZRString materialName;
    wgZidodSettings zidodSettings;
    int enModeSharing = 1;
    wgBCpars lhsBC, rhsBC, topBC, botBC;
    zrParameter<double> propTolerance{0.01};
    zrParameter<double> propMinStepFrac{0.01};
    zrParameter<int> propMethod{1};
    zrParameter<int> jointMethod{3};
    zrParameter<int> jointNormalise{0};
    zrParameter<int> enableEVScan{1};
    zrParameter<double> psWidth{5.0};
    zrParameter<double> psEtchDepth{0.3};
    zrParameter<double> substrateTemp;
    zrParameter<double> lambda;
};

// Registers the device node type ("SVdeviceNode" 1.4, below projects).
void svRegisterDeviceNodeType(zrMetaDataTable& table);

#endif
