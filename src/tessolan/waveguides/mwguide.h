// The shape waveguide: a width x height window with four boundary
// conditions, filled with an ordered list of shapes on vacuum.  Shape 1 is
// the front-most: at a point the first opaque shape decides the material and
// incremental shapes in front of it add to it.
#ifndef TESSOLAN_WAVEGUIDES_MWGUIDE_H
#define TESSOLAN_WAVEGUIDES_MWGUIDE_H

#include "tessolan/waveguides/mwgshape.h"
#include "tessolan/waveguides/wguide.h"
#include "tessolan/waveguides/wguidenode.h"

class MWGuide : public WGuide {
public:
    static zrClassInfo cinfo_MWGuide;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_MWGuide; }
    static TBlockSig getTextBlockSignature() { return TBlockSig{"mwg_wguide", 1, 0}; }
    static TBlockSig getShapeListSignature() { return TBlockSig{"mwgshape_list", 1, 7}; }
    // The range of the window's width and height [um], wherever they are
    // set.
    static constexpr double kMinWindowSize = 1e-6, kMaxWindowSize = 1e7;
    // Bounds on what a block may ask for.
    enum { MAX_SHAPES = 100000, MAX_HINT = MWGShape::MAX_HINT, MAX_LINE = 29999 };

    MWGuide();
    zrClassInfo* getClassInfo() const override;
    ~MWGuide() override;
    void OnPublish() override;
    void SetParam(ZRCommandElt& elt, const char* value, const char* name) override;

    bool ReadTB(TextBlock& block, ZRString& materialFileName) override;
    void WriteTB(TextBlock& block, const char* materialFileName) override;
    void Clear() override;
    void SetToWeighted(const WGuide& a, const WGuide& b, const WeightType& w, bool withBoundaries) override;
    void GetRegionAt(wgRegion& region, double x, double y, wgGetRixWorkSp& ws) override;
    bool IsLossless() override;
    bool IsIsotropic() override;
    void GetSize(double& w, double& h) override;
    void GetPMLPars(double& left, double& right, double& bottom, double& top) override;
    void Prepare(double lambda, Materbase* materials) override;
    CheckSum GetCheckSum(int kind, Materbase* db) override;
    void FreeWorkSpace(wgGetRixWorkSp& ws) override;

    // Positioning pass: placements from published positions (toAbsolute) or
    // the reverse; index 0 processes every shape.
    void Prepare(bool toAbsolute, int index);

    int nShapes() const { return shapes.size(); }
    // The shapes themselves, for holders that publish them as their own.
    List<MWGShape*>& ShapeList() { return shapes; }
    MWGShape* GetShape(int i) const { return i >= 1 && i <= shapes.size() ? shapes[i] : nullptr; }
    // Takes ownership; appended at the back.
    void AppendShape(MWGShape* s);
    // Takes ownership of s and inserts it at pos (1 .. count+1); the shape
    // is attached to the guide.  False (s deleted, error set) beyond the
    // range or the bound on the number of shapes.
    bool InsertShape(int pos, MWGShape* s);
    // A new shape of type "rectangle", "ellipse", "polygon" or "holeyfibre"
    // at (x, y), inserted at pos; a new rectangle or ellipse is centred on
    // (x, y) and a tenth of the window in size.  Nothing while an error is
    // pending; "out of range" for pos outside 1 .. count+1.
    void InsertNewShape(int pos, const char* type, double x, double y);
    bool DeleteShape(int i);
    // Shape from moved to position to of the shortened list (1 .. its
    // count + 1); false when either lies outside.
    bool MoveShape(int from, int to);
    // Removes and destroys every shape whose selected mark is set.
    void DeleteSelected();
    // s's mark becomes mark; exclusive clears every other shape's mark.
    void SelectShape(MWGShape* s, bool mark, bool exclusive);
    int FindShapeAt(const PointT<double>& p) const;
    MWGShape* GetShapeAt(const PointT<double>& p) const { return GetShape(FindShapeAt(p)); }
    // Selects sub-shape sub of a holey fibre (returns 100); any other shape
    // is an internal error (returns 0).
    int SelectSubShape(MWGShape* s, int sub);
    // New window size; shapes positioned relative to the window (codes 0 to
    // 3) keep their distance to the right (mode 0), left (1) or centre (2)
    // in x, to the top (0), bottom (1) or centre (2) in y.
    void Resize(double newWidth, double newHeight, int xmode, int ymode);

    // Project index profiles live in the auxiliary-object list.
    RixProfile* FindRixProfile(const char* name);
    bool LinkProjectProfile(MWGShape& s);
    // A new project profile "::RixProfile:<k>" (smallest free k) linked to s.
    RixProfile* NewRixProfile(MWGShape& s);
    // Loads (or keeps, when unchanged) the file profile named by s's
    // importFile, relative to the project file's folder.
    void ImportFileProfile(MWGShape& s);

    // The shape-list writer and reader, usable on any list of shapes.
    // The writer returns false (CodeError) on a line over MAX_LINE
    // characters; the reader stops at the first faulty line.
    static bool WriteShapeList(List<MWGShape*>& list, TextBlock& block);
    static void ReadShapeList(zrNameSpace* ns, List<MWGShape*>& list, TextBlock& block);

    zrParameter<double> width, height;
    int xOriginMode = 0, yOriginMode = 0;
    int defaultXAlign = 0, defaultYAlign = 0;
    double snapX = 0.2, snapY = 0.2;
    wgBCpars lhsbc, rhsbc, topbc, botbc;

protected:
    void OnCopy(const zrNodeObject& source, zrNodeObjCopyList& list) override;

private:
    List<MWGShape*> shapes;           // owned
    Materbase* preparedDb = nullptr;  // not owned; the database of the last preparation
};

class MWGuideNode : public WGuideNode {
public:
    static zrClassInfo cinfo_MWGuideNode;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_MWGuideNode; }
    static TBlockSig getTextBlockSignature() { return TBlockSig{"mwguideNode", 1, 0}; }
    MWGuideNode();
    explicit MWGuideNode(MWGuide* guide);
    zrClassInfo* getClassInfo() const override;
    ~MWGuideNode() override;
    TBlockSig GetBlockSig() const override { return getTextBlockSignature(); }
};

#endif
