// The script node: a text of application commands (language 0) or a Python
// program (language 1) with a list of parameters, stored as a "scriptTB"
// block and run through the application's command object.
#ifndef ZRCORE_PROJECT_ZRSCRIPTNODE_H
#define ZRCORE_PROJECT_ZRSCRIPTNODE_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include "zrcore/base/zrlist.h"
#include "zrcore/base/zrstring.h"
#include "zrcore/base/zrtextblock.h"
#include "zrcore/base/zrtextfile.h"
#include "zrcore/project/zrprojnode.h"

class zrCommandObject;

class zrScriptNode : public zrProjectNode {
public:
    static zrClassInfo cinfo_zrScriptNode;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_zrScriptNode; }
    static TBlockSig getTextBlockSignature() { return TBlockSig{"scriptTB", 1, 0}; }

    zrScriptNode();
    zrScriptNode(const zrScriptNode&) = delete;
    zrScriptNode& operator=(const zrScriptNode&) = delete;

    zrClassInfo* getClassInfo() const override;
    ~zrScriptNode() override;
    void OnPublish() override;
    void SetParam(ZRCommandElt& elt, const char* value, const char* name) override;
    bool CanEnShow() const override { return true; }
    bool ReadTB(TextBlock& block) override;
    bool WriteTB(TextBlock& block) override;

    // Runs the script through the application's command object; nothing
    // while an error is pending.
    void RunScript();

    const FBuff& getText() const { return mText; }
    void setText(const char* text);
    void AppendText(const char* text);
    void ClearText();
    int getLanguage() const { return mLanguage; }
    void setLanguage(int language);
    const List<ZRString>& getParameters() const { return mParams; }
    void AppendParameter(const ZRString& parameter);
    void ClearParameters();

    // The command object scripts run through; the application sets it once
    // at start.
    static void SetCommandObject(zrCommandObject* object) { sm_commandObject = object; }
    static zrCommandObject* GetCommandObject() { return sm_commandObject; }

    // Command texts for a node addressed by nodePath ("app.subnodes[1]..."),
    // with the text argument quoted so that it stays one argument whatever
    // it holds.
    static ZRString MakeAppendParCommand(const ZRString& nodePath, const ZRString& parameter);
    static ZRString MakeAppendTextCommand(const ZRString& nodePath, const ZRString& text);

private:
    List<ZRString> mParams;
    FBuff mText;
    int mLanguage;
    ZRString mPublishedText;

    static zrCommandObject* sm_commandObject;
};

ZRCORE_API_END
#endif
