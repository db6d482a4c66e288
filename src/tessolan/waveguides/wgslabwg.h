// The slab waveguide: a vertical stack of layers between a bottom and a top
// boundary condition.  Layer 1 is the bottom (substrate), the last layer the
// top (cover).  It is the object of a slab node, the cross-section of every
// slice of a slice waveguide and the input of the 1-D solvers.
#ifndef TESSOLAN_WAVEGUIDES_WGSLABWG_H
#define TESSOLAN_WAVEGUIDES_WGSLABWG_H

#include <string>

#include "tessolan/waveguides/wgregion.h"
#include "zrcore/base/zrlist.h"
#include "zrcore/base/zrtextblock.h"
#include "zrcore/object/zrparameter.h"
#include "zrcore/project/zrnodeobj.h"

#include <memory>

class Materbase;

// A layer range in the numbering before any split; 0, 0 = the whole slab.
struct wgLayerRange {
    int first = 0;
    int last = 0;
};

class wgSlabWG : public zrNodeObject {
public:
    static zrClassInfo cinfo_wgSlabWG;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_wgSlabWG; }
    static TBlockSig getTextBlockSignature() { return TBlockSig{"slabwg", 3, 3}; }

    wgSlabWG();
    wgSlabWG(const wgSlabWG&) = delete;
    wgSlabWG& operator=(const wgSlabWG&) = delete;
    zrClassInfo* getClassInfo() const override;
    ~wgSlabWG() override;
    void OnPublish() override;

    void Clear();
    int nLayers() const { return layers.size(); }
    wgLayer& layer(int i) { return layers[i]; }
    const wgLayer& layer(int i) const { return layers[i]; }
    // posn outside 1..n+1 (insert) or 1..n (delete): "out of range".
    bool InsertLayer(int posn);
    bool DeleteLayer(int posn);
    void AppendLayer(const wgLayer& l);

    double GetHeight() const;
    CheckSum GetCheckSum(int flag) const;
    // At lambda against db (the slab's own database when db is null).
    void Prepare(double lambda, Materbase* db = nullptr);
    void flip();
    bool GetLayerRange(const wgLayerRange& range, int& first, int& last) const;
    void RemoveThinLayers();
    void CopyLayers(const wgSlabWG& source, zrNameSpace* ns);
    // first and last hold as many layers as this slab.
    void SetToWeighted(const wgSlabWG& first, const wgSlabWG& last, const WeightType& w, bool withBoundaries);
    // Splits layers of this slab (A) and of B so that, with B's centre
    // displaced by x from A's towards higher layer numbers, every interface
    // of either slab inside their common extent is one of the other: the
    // overlap integrals can then be taken layer by layer.  pA and pB receive
    // the first layer of each inside the common extent.  Both slabs must be
    // fresh (no split yet): matching twice is a code error and splits nothing.
    void wgMatchslabs(wgSlabWG& B, int& pA, int& pB, double x);

    void SetCachedBlock(const TextBlock& block);
    TextBlock* getCachedBlock() const { return cachedBlock.get(); }
    void EnsureCachedBlock();
    // Block "slabwg" 3.3, cover first.  ReadTB reads versions up to 3.3
    // and returns false when the block was refused or a line did not read
    // (reported as a syntax error naming the line).
    bool WriteTB(TextBlock& block);
    bool ReadTB(TextBlock& block);

    // One reference kept; the previous one released.
    void SetMaterbase(Materbase* db);
    Materbase* GetMaterbase() const { return materbase; }

    const List<int>& getSplits() const { return splits; }
    double getK0() const { return k0; }
    double getLambda() const { return lambda; }

    wgBCpars botBC, topBC;
    zrParameter<double> temp;

protected:
    void OnCopy(const zrNodeObject& source, zrNodeObjCopyList& list) override;

private:
    bool ReadLayerLine(const char* line, const TextBlock& block);
    friend bool wgMatchslabs(wgSlabWG& a, wgSlabWG& b);

    List<wgLayer> layers;
    double k0 = 0;
    List<int> splits;
    std::unique_ptr<TextBlock> cachedBlock;
    Materbase* materbase = nullptr;  // one reference held
    double lambda = 0;
};

// Every layer thickness must be a finite number >= 0 (a thickness 0 is a
// layer the solvers drop).  Otherwise the error "<where>layer i: size v is
// not a finite number >= 0" (where may be empty) and false.
bool wgCheckLayerSizes(const wgSlabWG& slab, const char* where);

// Gives two slabs equal total height and equal layer boundaries.
bool wgMatchslabs(wgSlabWG& a, wgSlabWG& b);

// Next line of block: a name in double quotes (or one blank-delimited word),
// then the rest of the line read into p.  false on a missing line, an
// unclosed quote, a bare word holding a double quote, a parameter missing
// or unreadable, or anything after it.
bool wgReadQuotedName(zrNameSpace* ns, TextBlock& block, ZRString& name, zrParameter<double>& p);

// A name as the definition blocks write it: in double quotes, with the
// command language's escapes for backslash, double quote, LF, tab and CR.
ZRString wgQuoteName(const char* name);
// Reads such a name from s, which starts at the opening quote; end receives
// the position after the closing quote.  A backslash before any other
// character is kept, so that names written before the escapes existed read
// as they were.  false when the quote does not close.
bool wgUnquoteName(const char* s, std::string& out, const char** end);

#endif
