// Ridge paths of a planar section: at each fraction z of the section's
// length (0 left end, 1 right end) a path covers the lateral band
// [left, right] of the cross-section, where the slab is either etched to
// the path's depth or receives a grown layer of the path's material.  A
// mirrored path adds its image as a second band.  The paths of a section
// in list order give its ridges numbered from 1: a path its own ridge, a
// mirrored path two consecutive ones (itself, then its image).
#ifndef TESSOLAN_PROPAGATION_SVPATH_H
#define TESSOLAN_PROPAGATION_SVPATH_H

#include "tessolan/waveguides/wgregion.h"
#include "zrcore/base/zrlist.h"
#include "zrcore/base/zrtextblock.h"
#include "zrcore/object/zrchecksum.h"
#include "zrcore/object/zrobject.h"
#include "zrcore/object/zrparameter.h"

class SVPlanarSection;
class zrNameSpace;

// Width and offset kinds of a path.
enum { SVPATH_CONST = 0, SVPATH_LINEAR = 1, SVPATH_FUNCTION = 2, SVPATH_SFUNC = 3, SVPATH_ARC = 4 };
// What a path does to the slab it covers; any other value only cuts slices.
enum { SVPATH_ETCH = 0, SVPATH_GROW = 1 };

class SVPath : public ZRObject {
public:
    static zrClassInfo cinfo_SVPath;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_SVPath; }
    static const TBlockSig tbSig;  // "SVPath" 1.0

    // Both kinds constant, an etch path, not mirrored, plain zeros for the
    // widths and offsets and "0" for the depth and the grow thickness.
    explicit SVPath(SVPlanarSection* owner = nullptr);
    SVPath(const SVPath&) = delete;
    SVPath& operator=(const SVPath&) = delete;
    zrClassInfo* getClassInfo() const override;
    ~SVPath() override;
    void OnPublish() override;

    // The band at fraction z (the mirror image when mirror is set).  The
    // parameters are taken as they evaluate now: functions of Z see the
    // position the caller set.  A negative width gives left > right.
    void GetEdges(double z, bool mirror, double& left, double& right) const;
    // Kinds, flags, parameters (into this path's name space) and material.
    void CopyFrom(const SVPath& other);
    // What the section's structure checksum takes from this path.
    void AppendCheckSum(CheckSum& sum) const;

    // Block "SVPath" 1.0: six lines.  Reading needs the exact version; a
    // line that does not read is reported and the next one is read.
    bool ReadTB(TextBlock& block);
    void WriteTB(TextBlock& block) const;

    // The space in which every parameter of the path evaluates: the owner's
    // path name space (where Z is the fraction), or none.
    zrNameSpace* PathNameSpace() const;
    SVPlanarSection* getOwner() const { return owner; }

    int widthtype = SVPATH_CONST;
    int offsettype = SVPATH_CONST;
    int etchgrowtype = SVPATH_ETCH;
    wgRegion growlayer;
    zrParameter<double> offsetL, widthL, offsetR, widthR, offsetfn, widthfn, depth, growthickness;
    bool ismirrored = false;

private:
    // "type L R \"fn\"": false (nothing reported) when a field does not read.
    bool ReadTypeLine(const char* line, int& type, zrParameter<double>& l, zrParameter<double>& r,
                      zrParameter<double>& fn);
    void ReadQuotedExpression(const char* line, zrParameter<double>& p);

    SVPlanarSection* owner;
};

// The ordered paths of a section; it always holds its own copies.
class SVPathList : public ZRObject {
public:
    static zrClassInfo cinfo_SVPathList;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_SVPathList; }

    explicit SVPathList(SVPlanarSection* owner = nullptr);
    SVPathList(const SVPathList&) = delete;
    zrClassInfo* getClassInfo() const override;
    ~SVPathList() override;
    void OnPublish() override;

    int count() const { return paths.size(); }
    // Path i (1-based); null outside 1..count.
    SVPath* path(int i) const;
    // A copy of p at position i (1..count + 1); false outside that range.
    bool insert(int i, const SVPath& p);
    void append(const SVPath& p) { insert(count() + 1, p); }
    // Path i deleted; nothing outside 1..count.
    void remove(int i);
    void clear();
    // Copies of other's paths in order (each in this list's owner's path
    // name space); nothing when other is this list.
    void CopyFrom(const SVPathList& other);
    SVPathList& operator=(const SVPathList& other);

    SVPlanarSection* getOwner() const { return owner; }

private:
    List<SVPath*> paths;  // owned
    SVPlanarSection* owner;
    int sizeShown = 0;  // the count as last published
};

#endif
