#include "zrcore/app/zrblockeditor.h"

bool zrGlobalBlockEditorFrame::EditBlock(zrProjectNode*) { return false; }
void zrGlobalBlockEditorFrame::RemoveBlock(zrProjectNode*) {}
void zrGlobalBlockEditorFrame::CloseFrame() {}
