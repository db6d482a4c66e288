#include "zrcore/app/zrnodereg.h"

#include <string>

#include "zrcore/app/zrresource.h"
#include "zrcore/app/zrtreeview.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/project/zrproject.h"

zrMetaDataGUI::zrMetaDataGUI(zrClassInfo* aClass, zrClassInfo* const* aParents, zrClassInfo* aNodeView,
                             zrClassInfo* aTreeView, const TBlockSig& aSig, const ZRString& aLabel, long aFlags,
                             const ZRString& aSuffix, const wxIcon& anIcon, const wxIcon& aTypeHeaderIcon)
    : zrMetaData(aClass, aParents, aNodeView, aTreeView, aSig, aLabel, aFlags, aSuffix),
      icon(anIcon),
      typeHeaderIcon(aTypeHeaderIcon)
{
    if (icon.IsOk()) bitmap.CopyFromIcon(icon);
}

zrMetaDataGUI::~zrMetaDataGUI() {}

namespace {

zrMetaDataTable* Table()
{
    zrProjectManager* m = zrProjectManager::getProjectManager();
    return m ? &m->getMetaDataTable() : nullptr;
}

// Enters the entry; on refusal deletes it.  The icons go to the tree.
bool Enter(zrMetaDataGUI* entry)
{
    zrMetaDataTable* t = Table();
    if (!t || !t->AddNode(entry)) {
        delete entry;
        return false;
    }
    if (zrTreeViewManager* tv = zrTreeViewManager::getTreeViewManager()) {
        if (entry->icon.IsOk()) tv->AddIcon(entry->label, entry->icon);
        if (entry->typeHeaderIcon.IsOk()) tv->AddIcon(entry->label + "_TypeHeader", entry->typeHeaderIcon);
    }
    return true;
}

void WarnFailure(const zrClassInfo* c) { wlprintf("failure in registering node type \"%s\"\n", c ? c->name : "?"); }

}  // namespace

bool AddMetaDataEntry(zrClassInfo* nodeClass, zrClassInfo* const* parents, zrClassInfo* viewClass,
                      zrClassInfo* treeViewClass, const TBlockSig& sig, const ZRString& label, long flags,
                      const ZRString& suffix, const wxIcon& icon, const wxIcon& typeHeaderIcon)
{
    zrClassInfo* none[] = {nullptr};
    return Enter(new zrMetaDataGUI(nodeClass, parents ? parents : none, viewClass, treeViewClass, sig, label, flags,
                                   suffix, icon, typeHeaderIcon));
}

bool AddMetaDataEntry(zrClassInfo* nodeClass, zrClassInfo* parent1, zrClassInfo* parent2, zrClassInfo* viewClass,
                      zrClassInfo* treeViewClass, const TBlockSig& sig, const ZRString& label, long flags,
                      const ZRString& suffix, const wxIcon& icon, const wxIcon& typeHeaderIcon)
{
    zrClassInfo* parents[] = {parent1, parent2, nullptr};
    return AddMetaDataEntry(nodeClass, parents, viewClass, treeViewClass, sig, label, flags, suffix, icon,
                            typeHeaderIcon);
}

bool AddMetaDataAlias(zrClassInfo* nodeClass, const TBlockSig& sig)
{
    zrMetaDataTable* t = Table();
    zrMetaData* e = t ? t->FindMetaDataByClassInfo(nodeClass) : nullptr;
    if (!e) return false;
    e->aliases.append(sig);
    return true;
}

bool RegisterProjectNodes(zrChapterLoaderFn loader)
{
    if (!loader) loader = zrLoadResourceChapter;
    int guard = 0;
    for (zrProjectNodeInfoClass* n = zrProjectNodeInfoClass::TheInfoList; n && guard < 100000; n = n->next, ++guard) {
        zrProjectNodeInfo info = n->GetInfo();
        const zrProjectNodeViewInfoClass* vh = zrProjectNodeViewInfoClass::TheInfoList;
        int vguard = 0;
        for (; vh && vguard < 100000; vh = vh->next, ++vguard)
            if (vh->GetInfo().classInfo == info.classInfo) break;
        if (!vh) {
            WarnFailure(info.classInfo);
            continue;
        }
        const zrProjectNodeViewInfo view = vh->GetInfo();
        if (!info.parents[0]) info.parents[0] = zrProject::getStaticClassInfo();
        zrname__* module = view.module ? *static_cast<zrname__**>(view.module) : nullptr;
        const wxIcon icon = view.iconName ? zrGetIcon(view.iconName, module) : wxIcon();
        const wxIcon header = view.typeHeaderIconName ? zrGetIcon(view.typeHeaderIconName, module) : wxIcon();

        // The chapters: blank-separated names, the first with the filter.
        bool ok = true;
        std::string chapters = view.chapters ? view.chapters : "";
        bool first = true;
        for (int k = 0; k < 1000; ++k) {
            const size_t b = chapters.find_first_not_of(" \t\r\n");
            if (b == std::string::npos) break;
            chapters.erase(0, b);
            const size_t e = chapters.find_first_of(" \t\r\n");
            const std::string name = chapters.substr(0, e);
            chapters.erase(0, e == std::string::npos ? chapters.size() : e);
            if (!loader(name.c_str(), "WXRDATA", first ? view.chapterFilter : nullptr, module)) {
                ok = false;
                break;
            }
            first = false;
        }
        if (!ok) {
            WarnFailure(info.classInfo);
            continue;
        }
        Enter(new zrMetaDataGUI(info.classInfo, info.parents, view.nodeViewClass, view.treeViewClass, info.sig,
                                info.label, info.flags, info.suffix, icon, header));
    }
    return true;
}
