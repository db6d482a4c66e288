// The input/output section: it closes one end of a device in several
// ports.  Each port is a window (centre offset, width) cut from the end face
// of the one section next to it (the neighbour); the port's waveguide is the
// neighbour's end waveguide cut down to that window, with a mode list of its
// own.  The record couples the neighbour's adjacent modes with the ports'
// modes, port 1's first, each port's block from a joint overlap between the
// neighbour's end guide and the port's guide; ports never couple to each
// other.  The ports form the device's outer side: the record's left side
// when the section opens the device, its right side when it closes it.
#ifndef TESSOLAN_PROPAGATION_SVIOSECTION_H
#define TESSOLAN_PROPAGATION_SVIOSECTION_H

#include <memory>
#include <string>
#include <vector>

#include "tessolan/propagation/svelement.h"
#include "tessolan/propagation/svsimplejoint.h"
#include "zrcore/base/zrtextblock.h"
#include "zrcore/object/zrparameter.h"
#include "zrcore/object/zrupdatable.h"

class SVioSection;
class wgEVlistImpl;

// One port.  Its evaluation builds the port waveguide and its mode list from
// the neighbour's end face.
class SVioPort : public Updatable {
public:
    static zrClassInfo cinfo_SVioPort;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_SVioPort; }

    explicit SVioPort(SVioSection* section);
    zrClassInfo* getClassInfo() const override;
    ~SVioPort() override;
    void OnPublish() override;

    // Offset and width with their expressions (bound to ns), the number of
    // modes, the flag, tilt and curvature; not the waveguide.
    void CopyFrom(zrNameSpace* ns, const SVioPort& other);
    // offset - width/2 < x < offset + width/2.
    bool Contains(double x) const;
    double LeftEdge() const { return portoffset.GetValue() - portwidth.GetValue() / 2; }
    double RightEdge() const { return portoffset.GetValue() + portwidth.GetValue() / 2; }
    // The port waveguide's mode list (null without a waveguide).
    wgEVlistImpl* ModeList() const;
    int ActiveModes() const;
    // "port<index>evlist": the key of the list's state file under the
    // section's state-file handle.
    std::string StateFileKey() const;

    zrRefPtr<WGuide> wg;
    zrParameter<double> portoffset;  // um, from the centre of the neighbour's end face
    zrParameter<double> portwidth;   // um
    zrParameter<int> nummodes;
    int usecurv = 0;  // stored only: the curvature is applied whatever it says
    int index = 0;    // names the state file; unique among the section's ports
    double vaxistilt = 0;  // rad, tilt of the neighbour's walls about the vertical axis
    double vaxiscurv = 0;  // 1/um
    SVioSection* owner;    // not owned

protected:
    void OnDeclareChildren(DepTreeEvent& event) override;
    void OnEvaluate() override;
};

class SVioSectionEvaluator : public Updatable {
public:
    explicit SVioSectionEvaluator(SVioSection* s) : owner(s) {}
    SVioSection* owner;

protected:
    void OnDeclareChildren(DepTreeEvent& event) override;
    void OnEvaluate() override;
};

// Published: "getwg", "addport", "delport", "nports", "portlist", then the
// element's common commands.
class SVioSection : public SVsection {
public:
    static zrClassInfo cinfo_SVioSection;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_SVioSection; }
    static ZRObject* CreateObject();
    static const TBlockSig tbSig;  // "SVioSection" 1.0
    // The reader keeps at most this many ports.
    enum { MAX_PORTS = 999 };

    SVioSection();
    zrClassInfo* getClassInfo() const override;
    ~SVioSection() override;
    void OnEvent(zrEvent& event, int tag) override;
    void OnPublish() override;

    bool ReadTB(TextBlock& block) override;
    bool WriteTB(TextBlock& block, zrProjectNode* referenceNode) override;
    // Binds the embedded joint's method to the device node and checks the
    // placement ("Found IO Section in middle of device\n").
    void relink(zrProjectNode* node) override;
    void GetOffsets(double& x, double& y, double& a3, double& a4, double z) override;
    double GetLength() override { return 0; }
    void SetToWeighted(SVelement*, SVelement*, const WeightType&) override {}
    Updatable* GetEvaluator() override { return &evaluator; }

    zrRefPtr<WGuide> GetWG(double) override { return zrRefPtr<WGuide>(); }
    // Both: the number of active port modes (0 while a port has no guide).
    int GetLhsNmodes() override { return TotalPortModes(); }
    int GetRhsNmodes() override { return TotalPortModes(); }
    wgEVlistImpl* getLhsEVlist() override { return nullptr; }
    wgEVlistImpl* getRhsEVlist() override { return nullptr; }
    wgZidodParms* getLhsMLP() override { return nullptr; }
    wgZidodParms* getRhsMLP() override { return nullptr; }
    const wgSolverParms* getLhsSVP() override { return nullptr; }
    const wgSolverParms* getRhsSVP() override { return nullptr; }
    RTregionList* getLhsRTregList() override { return nullptr; }
    RTregionList* getRhsRTregList() override { return nullptr; }
    void getLhsSize(double& w, double& h) override { w = h = 0; }
    void getRhsSize(double& w, double& h) override { w = h = 0; }

    // Neighbours, set by the device; kept only when the element is a
    // section.  The section listens to them, so that a dying neighbour
    // clears its pointer.
    void SetLhsNeighbour(SVelement* e);
    void SetRhsNeighbour(SVelement* e);
    SVsection* LhsNeighbour() const { return lhs; }
    SVsection* RhsNeighbour() const { return rhs; }
    // The section opens the device (its neighbour lies on its right).
    bool OnLeftEnd() const { return rhs != nullptr; }
    SVsection* Neighbour() const { return rhs ? rhs : lhs; }
    // The section whose face the ports are cut from: the neighbour, nested
    // devices and periodic sections looked through.
    SVsection* EndSection() const;
    // The neighbour's waveguide at relative position x from the adjacent
    // face (0) into the neighbour (1); empty when there is none.
    zrRefPtr<WGuide> NeighbourWG(double x) const;
    // The neighbour's settings, list and size of the adjacent side.
    wgEVlistImpl* AdjacentList() const;
    const wgSolverParms* AdjacentSVP() const;
    wgZidodParms* AdjacentMLP() const;
    void AdjacentSize(double& w, double& h) const;

    int NPorts() const { return int(ports.size()); }
    SVioPort* Port(int i) const { return i >= 1 && i <= NPorts() ? ports[size_t(i - 1)].get() : nullptr; }
    // The first port that contains x, 0 when none does.
    int FindPort(double x) const;
    // A port centred at a; with w <= 0 its width is twice the distance to
    // the nearer neighbouring port edge, or half the neighbour's face when
    // there is no port.  "No space for new port\n" when a lies in a port.
    void AddPort(double a, double w);
    // Removes the port containing x; false when none does.
    bool DeletePort(double x);
    // Removes port i (1-based) whatever the other ports cover; false when
    // there is no port i.
    bool RemovePort(int i);
    int TotalPortModes() const;

    SVsimpleJoint joint;  // carrier of the method, alignment and tilts of the port overlaps
    SVioSectionEvaluator evaluator{this};

protected:
    void OnCopy(const zrNodeObject& source, zrNodeObjCopyList& list) override;

private:
    void Listen(SVsection*& slot, const void*& source, SVelement* e, int tag);
    SVioPort* AppendPort(int portIndex);

    std::vector<std::unique_ptr<SVioPort>> ports;
    SVsection* lhs = nullptr;  // not owned
    SVsection* rhs = nullptr;  // not owned
    // Their event sources, by which a dying neighbour is known.
    const void* lhsSource = nullptr;
    const void* rhsSource = nullptr;
};

#endif
