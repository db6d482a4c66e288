// The program's project node, and the small text-block helpers that the
// propagation nodes use for their own blocks.
#ifndef TESSOLAN_SHELL_TSPROJECT_H
#define TESSOLAN_SHELL_TSPROJECT_H

#include "tessolan/waveguides/wguidenode.h"
#include "zrcore/base/zrtextblock.h"

class FMMProject : public wgProject {
public:
    static zrClassInfo cinfo_FMMProject;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_FMMProject; }
    static TBlockSig getTextBlockSignature() { return TBlockSig{"tessolan_prj", 1, 0}; }

    FMMProject();
    ~FMMProject() override;
    zrClassInfo* getClassInfo() const override;
    bool CanEnShow() const override { return true; }
    bool ReadTB(TextBlock& block) override;
    bool WriteTB(TextBlock& block) override;
};

TBlockSig MakeTBlockSig(const ZRObject& obj, int major, int minor);
// The text in double quotes, a backslash before every double quote in it.
ZRString QuoteString(const char* text);
// Reads a string written by QuoteString from the start of in; out must hold
// strlen(in) + 1 characters.
void ReadQuotedString(char* out, const char* in);

#endif
