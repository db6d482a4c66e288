// Node-type registration with the GUI halves: each node type's table entry
// carries its icons, and the tree view manager learns them.  Node types are
// described by two static halves (node and view) that the deliverables link
// into process-wide lists; RegisterProjectNodes pairs them, loads the
// resource chapters the view half names and enters the types.
#ifndef ZRCORE_APP_ZRNODEREG_H
#define ZRCORE_APP_ZRNODEREG_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <wx/bitmap.h>
#include <wx/icon.h>

#include "zrcore/project/zrnodetype.h"

struct zrname__;

class zrMetaDataGUI : public zrMetaData {
public:
    zrMetaDataGUI(zrClassInfo* aClass, zrClassInfo* const* aParents, zrClassInfo* aNodeView, zrClassInfo* aTreeView,
                  const TBlockSig& aSig, const ZRString& aLabel, long aFlags, const ZRString& aSuffix,
                  const wxIcon& icon, const wxIcon& typeHeaderIcon);
    ~zrMetaDataGUI() override;

    wxIcon icon;
    wxIcon typeHeaderIcon;
    wxBitmap bitmap;  // of the node icon, for the new-item tools
};

// Loads one resource chapter for a node type; the application passes its
// own chapter loader (null: the resource layer's).
typedef bool (*zrChapterLoaderFn)(const char* name, const char* type, void (*callback)(char*), zrname__* module);

// Pairs every node half with its view half and registers the types (the
// last linked half first).  Always true; failures are warned about.
bool RegisterProjectNodes(zrChapterLoaderFn loader);
bool AddMetaDataEntry(zrClassInfo* nodeClass, zrClassInfo* const* parents, zrClassInfo* viewClass,
                      zrClassInfo* treeViewClass, const TBlockSig& sig, const ZRString& label, long flags,
                      const ZRString& suffix, const wxIcon& icon, const wxIcon& typeHeaderIcon);
bool AddMetaDataEntry(zrClassInfo* nodeClass, zrClassInfo* parent1, zrClassInfo* parent2, zrClassInfo* viewClass,
                      zrClassInfo* treeViewClass, const TBlockSig& sig, const ZRString& label, long flags,
                      const ZRString& suffix, const wxIcon& icon, const wxIcon& typeHeaderIcon);
bool AddMetaDataAlias(zrClassInfo* nodeClass, const TBlockSig& sig);

ZRCORE_API_END
#endif
