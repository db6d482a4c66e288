// What the propagation elements need of the project node that owns their
// device.  The section nodes (device and layout nodes) implement it; the
// elements never see those node classes themselves.
#ifndef TESSOLAN_PROPAGATION_SVNODECONTEXT_H
#define TESSOLAN_PROPAGATION_SVNODECONTEXT_H

#include "zrcore/base/zrstring.h"
#include "zrcore/object/zrparameter.h"

class SVelement;
class SVInputDefinition;
class wgBCpars;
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
    // A result of the element is about to be read: when an input changed
    // since the element was computed, it is computed again now, so that no
    // old value is handed out as current.  A failed update leaves its error
    // pending for the reader.
    virtual void BringUpToDate() {}
    // Whether a run of the node is under way on this thread (its own steps
    // read the matrices they build as they stand).
    virtual bool InRun() const { return false; }

    // The propagation settings that tapers and planar sections inherit when
    // their own expression is empty.
    virtual zrParameter<double>& PropTolerance() = 0;    // "prop_tolerance"
    virtual zrParameter<double>& PropMinStepFrac() = 0;  // "prop_min_stepfrac"
    virtual zrParameter<int>& PropMethod() = 0;          // "prop_method"
    virtual zrParameter<int>& EnableEVScan() = 0;        // "prop_enableevscan"
    virtual zrParameter<double>& PSWidth() = 0;          // "pswidth"
    virtual zrParameter<double>& PSEtchDepth() = 0;      // "psetchdepth"
    // The device's boundary conditions, side one of SV_BC_LEFT .. SV_BC_TOP
    // ("lhsbc", "rhsbc", "botbc", "topbc").
    virtual wgBCpars& BC(int side) = 0;
};

enum { SV_BC_LEFT = 0, SV_BC_RIGHT = 1, SV_BC_BOTTOM = 2, SV_BC_TOP = 3 };

// The node's context, or null when the node is not a section node.
SVnodeContext* SVgetNodeContext(zrProjectNode* node);

#endif
