// Node names, node paths, command names of nodes, and the node clipboard.
//
// The local clipboard (one text block and the path of the last copied node)
// works in-process.  The system clipboard is reached through a hook that the
// GUI installs; without it the system clipboard counts as unavailable.
#ifndef ZRCORE_PROJECT_ZRCLIPBOARD_H
#define ZRCORE_PROJECT_ZRCLIPBOARD_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include "zrcore/base/zrstring.h"
#include "zrcore/base/zrtextblock.h"

class zrProjectNode;
class ZRCommandBase;

// Longest node name: what a block header gives back.
const unsigned kMaxNodeName = 255;

// Not empty, at most kMaxNodeName bytes, and none of < > | ? : , ; " \ / LF
// CR =: the names that read back from a project file as they were given.
bool zrIsNodeNameValid(const ZRString& name);

ZRString getAbsolutePathName(const zrProjectNode* node);
ZRString getRelativePathName(const zrProjectNode* target, const zrProjectNode* reference);
// "app", "app.subnodes[2].subnodes[1]", or the name of a global variable of
// the command interpreter set with zrSetCommandNameInterpreter that refers
// to the node.
ZRString getCommandName(const zrProjectNode* node);
void zrSetCommandNameInterpreter(ZRCommandBase* interpreter);

bool zrGetBlockSignature(TextBlock& block, TBlockSig* out);
bool zrLoadIntoBlock(TextBlock& block, const char* text);
ZRString zrConvertFromClipboardFormat(const char* text);
bool zrGetBlockFromLocalClipboard(TextBlock& block);
bool zrCopyBlockToLocalClipboard(TextBlock& block);
bool zrCopyBlockToClipboard(TextBlock& block);
bool zrExportCB();
bool zrImportCB();
bool zrGetBlockFromClipboard(TextBlock& block);
void zrClearClipboard();
bool zrCopyPrjNodeRefToClipboard(zrProjectNode* node);
zrProjectNode* zrGetPrjNodeRefFromClipboard();
ZRString zrFindExtensionForFilterIndex(int index, const ZRString& filter);

// The system clipboard as the GUI provides it.  open: false when unavailable
// or busy.  getText: false when it holds no plain text.
struct zrSystemClipboard {
    bool (*open)();
    void (*close)();
    bool (*setText)(const char* text);
    bool (*getText)(ZRString& text);
};
// Installs (or, with null, removes) the system clipboard.
void zrSetSystemClipboard(const zrSystemClipboard* clipboard);

ZRCORE_API_END
#endif
