// The shared block editor: a frame with one text page per node, holding the
// node's text block as it is written into the project file.  The user edits
// the text and commits it; the node then reads the edited block.
#ifndef ZRCORE_APP_ZRBLOCKEDITOR_H
#define ZRCORE_APP_ZRBLOCKEDITOR_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

class zrProjectNode;

class zrGlobalBlockEditorFrame {
public:
    // Opens (or brings forward) the node's page in the shared frame.
    static bool EditBlock(zrProjectNode* node);
    // Closes the node's page, if one is open; the node is going away.
    static void RemoveBlock(zrProjectNode* node);
    // Closes the shared frame with all its pages.
    static void CloseFrame();
};

ZRCORE_API_END
#endif
