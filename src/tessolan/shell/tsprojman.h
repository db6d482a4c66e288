// The program's project manager: opening a file converts the old project
// and waveguide formats first.
#ifndef TESSOLAN_SHELL_TSPROJMAN_H
#define TESSOLAN_SHELL_TSPROJMAN_H

#include "zrcore/project/zrproject.h"

class AppProjectManager : public zrProjectManager {
public:
    AppProjectManager() = default;
    ~AppProjectManager() override;
    zrProjectNode* OnOpenFile(const ZRString& fileName, const ZRString& nodeName) override;
};

#endif
