// What the propagation elements need of the project node that owns their
// device.  The section nodes (device and layout nodes) implement it; the
// elements never see those node classes themselves.
#ifndef TESSOLAN_PROPAGATION_SVNODECONTEXT_H
#define TESSOLAN_PROPAGATION_SVNODECONTEXT_H

#include "zrcore/base/zrstring.h"
#include "zrcore/object/zrparameter.h"

class SVelement;
class SVInputDefinition;
class wgZidodSettings;
class zrProjectNode;

class SVnodeContext {
public:
    virtual ~SVnodeContext() = default;

    // A device node (as against a layout node).
    virtual bool IsDeviceNode() = 0;
    virtual SVelement* Element() = 0;
    // The substrate temperature that sections follow ("subtemp").
    virtual zrParameter<double>& SubTemp() = 0;
    // The joint method that unset joint methods follow ("joint_method").
    virtual zrParameter<int>& JointMethod() = 0;
    // "prop_enablemodesharing": sections may share mode lists.
    virtual int ModeSharing() = 0;
    // The device's solver and mode-list settings, parent of the sections'.
    virtual wgZidodSettings& DeviceZidod() = 0;
    virtual ZRString MaterbaseName() = 0;
    virtual void SetMaterialDatabase(const char* name) = 0;
    virtual double GetLambda() = 0;
    virtual SVInputDefinition& Input(int side) = 0;
};

// The node's context, or null when the node is not a section node.
SVnodeContext* SVgetNodeContext(zrProjectNode* node);

#endif
