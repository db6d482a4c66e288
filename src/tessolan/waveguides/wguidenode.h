// Project nodes of waveguides: the plain and project bases of the main
// program's nodes, the slab node and the base of the 2-D waveguide nodes.
#ifndef TESSOLAN_WAVEGUIDES_WGUIDENODE_H
#define TESSOLAN_WAVEGUIDES_WGUIDENODE_H

#include "tessolan/waveguides/wgslabwg.h"
#include "tessolan/waveguides/wguide.h"
#include "zrcore/project/zrnodetype.h"
#include "zrcore/project/zrproject.h"
#include "zrcore/project/zrprojnode.h"

class wgProjectNode : public zrProjectNode {
public:
    static zrClassInfo cinfo_wgProjectNode;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_wgProjectNode; }
    zrClassInfo* getClassInfo() const override;
    ~wgProjectNode() override;
    void OnPublish() override;
    virtual void SetPolishMode(bool on);
};

class wgProject : public zrProject {
public:
    static zrClassInfo cinfo_wgProject;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_wgProject; }
    zrClassInfo* getClassInfo() const override;
    ~wgProject() override;
    void OnPublish() override;
    // Reads the replacement file (then deletes it) when one is set.
    bool LoadFromFile(const ZRString& fileName) override;
    virtual void SetPolishMode(bool on);

    void setReplacementFileName(const ZRString& name) { mReplacement = name; }
    const ZRString& getReplacementFileName() const { return mReplacement; }

private:
    ZRString mReplacement;
};

// Publishes "analderivs_setpolishmode" for a node of either base.
void wgPublishPolishCommand(ZRObject& node);
// SetPolishMode on node and every node below it, depth first.
void wgSetPolishModeTree(zrProjectNode* node, bool on);

// Resolves fileName against the folder of node's root project file and loads
// the database (one reference for the caller), or null with the error
// pending.
Materbase* wgLoadMaterbaseForNode(zrProjectNode& node, const ZRString& fileName);

class wgSlabWGNode : public wgProjectNode {
public:
    static zrClassInfo cinfo_wgSlabWGNode;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_wgSlabWGNode; }
    static TBlockSig getTextBlockSignature() { return TBlockSig{"slabwgNode", 1, 1}; }

    wgSlabWGNode();
    zrClassInfo* getClassInfo() const override;
    ~wgSlabWGNode() override;
    void OnPublish() override;
    // A guide opens its window from the project tree.
    bool CanEnShow() const override { return true; }
    bool CanEnCut() const override;
    bool Copy() override;
    bool ReadTB(TextBlock& block) override;
    bool WriteTB(TextBlock& block) override;
    void Prepare() override;

    void SetMaterbase(const char* fileName);
    // The node holds slab from now on (null changes nothing).
    void SetObject(wgSlabWG* slab);
    wgSlabWG& getSlab() const { return *slab; }
    const ZRString& getMaterialFileName() const { return materialFileName; }

private:
    zrRefPtr<wgSlabWG> slab;
    ZRString materialFileName;
};

class WGuideNode : public wgProject {
public:
    static zrClassInfo cinfo_WGuideNode;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_WGuideNode; }

    zrClassInfo* getClassInfo() const override;
    ~WGuideNode() override;
    void OnPublish() override;
    bool CanEnShow() const override { return true; }
    bool CanEnCut() const override;
    bool Copy() override;
    void OnPaste() override;
    bool ReadTB(TextBlock& block) override;
    bool WriteTB(TextBlock& block) override;
    void Prepare() override;
    void ExtractSFiles(FILE* pack) override;
    void StoreSFiles(FILE* pack) override;
    void SetPolishMode(bool on) override;
    virtual TBlockSig GetBlockSig() const = 0;

    void SetObject(WGuide* guide);
    void SetMaterbase(const char* fileName);
    WGuide* getGuide() const { return guide.get(); }
    const ZRString& getMaterialFileName() const { return materialFileName; }
    void setMaterialFileName(const ZRString& name) { materialFileName = name; }

protected:
    WGuideNode() = default;

private:
    ZRString materialFileName;
    zrRefPtr<WGuide> guide;
    ZRString mPublishedDbName;
};

// A command result owning node (a new, unattached node).
ZRCommandElt MakeNodeCommandElt(WGuideNode* node);

// The waveguide of the waveguide node that name (a node path relative to
// node, as written into element texts) reaches from node; a plain name not
// found below node is looked up below each of its ancestors in turn, the
// nearest first (a device finds the guides beside it).  Null when none.
WGuide* FindWGuideByName(const char* name, zrProjectNode* node);
// The same walk for a slab waveguide node; its slab, or null.  Neither sets
// an error: callers report "could not find slab waveguide %s".
wgSlabWG* FindSlabWGByName(const char* name, zrProjectNode* node);

// Registers the waveguide node types the headless library has with the
// node-type registry (the application adds its views on top).
void wgRegisterWaveguideNodeTypes(zrMetaDataTable& table);

#endif
