#include "tessolan/shell/tsprojman.h"

#include "tessolan/shell/tsconvert.h"
#include "tessolan/waveguides/wguidenode.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/platform/zrfolders.h"

AppProjectManager::~AppProjectManager() = default;

zrProjectNode* AppProjectManager::OnOpenFile(const ZRString& fileName, const ZRString& nodeName)
{
    const ZRString converted = ConvertOldFormat(fileName);
    if (zrerr()) return nullptr;
    if (converted.Empty()) return zrProjectManager::OnOpenFile(fileName, nodeName);
    zrProjectNode* node = zrProjectManager::OnOpenFile(converted, nodeName);
    if (node && node->IsKindOf(wgProject::getStaticClassInfo())) {
        // The project reads the converted file in place of the old one and
        // deletes it; its file name stays the one the user opened.
        static_cast<wgProject*>(node)->setReplacementFileName(converted);
        return node;
    }
    // Nothing will read the converted file: it must not stay behind.
    zrPlatformRemoveFile(converted.Chars());
    if (node && !zrerr()) zrerr().set("You can only open a node of type zrProject");
    delete node;
    return nullptr;
}
