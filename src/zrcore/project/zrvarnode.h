// The variables node: an ordered list of named variables of the project's
// name space, written as "name = expression" lines.  When a project is read,
// every variables block is preloaded before any node reads its parameters,
// so an expression may use a variable defined later in the file or in
// another variables node.
#ifndef ZRCORE_PROJECT_ZRVARNODE_H
#define ZRCORE_PROJECT_ZRVARNODE_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <vector>

#include "zrcore/base/zrevent.h"
#include "zrcore/base/zrstring.h"
#include "zrcore/base/zrtextblock.h"
#include "zrcore/project/zrprojnode.h"

class zrNamedVariable;

// Variable events, raised on a variables node's variable event source with
// data1 = the node and data2 = the variable concerned (after
// ZREVT_VARIABLE_REMOVED only an identity, not to be dereferenced).
extern int ZREVT_VARIABLE_ADDED;
extern int ZREVT_VARIABLE_WILL_REMOVE;
extern int ZREVT_VARIABLE_REMOVED;
extern int ZREVT_VARIABLE_NAME_CHANGED;
extern int ZREVT_VARIABLE_RAISED;
extern int ZREVT_VARIABLE_LOWERED;
extern int ZREVT_VARIABLE_SET;

class zrVariablesNode : public zrProjectNode {
public:
    static zrClassInfo cinfo_zrVariablesNode;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_zrVariablesNode; }

    zrVariablesNode();
    zrVariablesNode(const zrVariablesNode&) = delete;
    zrVariablesNode& operator=(const zrVariablesNode&) = delete;

    zrClassInfo* getClassInfo() const override;
    ~zrVariablesNode() override;
    void OnPublish() override;
    bool CanEnShow() const override { return true; }
    bool CanShowAsText() const override { return false; }
    bool PreloadVariables(TextBlock& block) override;
    bool ReadTB(TextBlock& block) override;
    bool WriteTB(TextBlock& block) override;

    static TBlockSig getTextBlockSignature();
    static bool CanReadTextBlockVersion(int major, int minor) { return major == 1 && minor == 0; }

    unsigned int GetNumVariables() const { return unsigned(mVariables.size()); }
    zrEventSource& GetEventSource() { return mVarEvents; }
    zrNamedVariable* GetVariable(int i);
    zrNamedVariable* GetVariable(const ZRString& name);

    // Refusals are printed as warnings; the node and the name space then
    // stay as they were.
    void AddVariable(const ZRString& name);
    void RemoveVariable(const ZRString& name);
    void RenameVariable(const ZRString& oldName, const ZRString& newName);
    void RaiseVariable(const ZRString& name);
    void LowerVariable(const ZRString& name);
    void SetVariable(const ZRString& name, const ZRString& expression);

    // The "setvariable" command for the node addressed by nodePath
    // ("app.subnodes[1]..."), name and expression quoted so that each stays
    // one argument whatever it holds (commas, brackets, semicolons).
    static ZRString MakeSetVariableCommand(const ZRString& nodePath, const ZRString& name, const ZRString& expression);

private:
    // The position in the list of the variable of that name (found in the
    // name space including its parents), or -1; v receives the variable
    // found in the name space, member or not.
    int FindMember(const ZRString& name, zrNamedVariable*& v);
    // FindMember for operations on the node's own variables: warns when the
    // variable is missing or belongs to another node, and then gives -1.
    int FindOwnMember(const ZRString& name, zrNamedVariable*& v);
    zrNamedVariable* VariableAt(int slot);
    void Raise(int id, zrNamedVariable* v);
    // pass 0 preloads, pass 1 takes the preloaded variables into the list.
    bool ReadBody(TextBlock& block, int pass);

    std::vector<int> mVariables;  // name-space slots, in display and file order
    zrEventSource mVarEvents;
};

ZRCORE_API_END
#endif
