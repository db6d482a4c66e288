// The notes node: free text kept in the project, stored as a "notesTB"
// block of ">"-prefixed lines.
#ifndef ZRCORE_PROJECT_ZRNOTESNODE_H
#define ZRCORE_PROJECT_ZRNOTESNODE_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include "zrcore/base/zrstring.h"
#include "zrcore/base/zrtextblock.h"
#include "zrcore/base/zrtextfile.h"
#include "zrcore/project/zrprojnode.h"

// Writes text as ">" lines into block (a final line end added when the
// text lacks one); shared by the notes and script nodes.
void zrWriteQuotedTextLines(TextBlock& block, const FBuff& text);
// Reads the ">" lines from block's position to its end into text.
void zrReadQuotedTextLines(TextBlock& block, FBuff& text);

class zrNotesNode : public zrProjectNode {
public:
    static zrClassInfo cinfo_zrNotesNode;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_zrNotesNode; }
    static TBlockSig getTextBlockSignature() { return TBlockSig{"notesTB", 1, 0}; }

    zrNotesNode();
    zrNotesNode(const zrNotesNode&) = delete;
    zrNotesNode& operator=(const zrNotesNode&) = delete;

    zrClassInfo* getClassInfo() const override;
    ~zrNotesNode() override;
    void OnPublish() override;
    bool CanEnShow() const override { return true; }
    bool ReadTB(TextBlock& block) override;
    bool WriteTB(TextBlock& block) override;

    const FBuff& getText() const { return mText; }
    // Replaces the text as a whole (the editor window does this).
    void setText(const char* text);
    void AppendText(const char* text);
    void ClearText();

private:
    FBuff mText;
    ZRString mPublishedText;  // the text as of the last publishing
};

ZRCORE_API_END
#endif
