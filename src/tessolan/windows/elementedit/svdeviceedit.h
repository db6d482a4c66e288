// The device window's element edits (cut, copy, delete, paste, paste as
// reference, new element) as command lines sent through the application's
// command object, so that every edit is echoed and can be recorded.  The
// window supplies the selection (1-based element indices in selection
// order), the insert cursor (elements in front of the insertion point) and
// how lines are run and deletions confirmed; each edit gives back where the
// insert cursor goes.
#ifndef TESSOLAN_WINDOWS_ELEMENTEDIT_SVDEVICEEDIT_H
#define TESSOLAN_WINDOWS_ELEMENTEDIT_SVDEVICEEDIT_H

#include <functional>
#include <string>
#include <vector>

class SVDeviceEditor {
public:
    // Runs one command line; a failure is left in the thread's error.
    using Exec = std::function<void(const std::string&)>;
    // Asks "delete selected items?"; true to go on.
    using Confirm = std::function<bool(const char* question)>;

    // node: the command-language name of the device node.
    SVDeviceEditor(std::string nodeName, Exec run, Confirm ask)
        : node(std::move(nodeName)), exec(std::move(run)), confirm(std::move(ask))
    {
    }

    // "i1,i2,...,in" in selection order; empty for no selection.
    static std::string SelectionText(const std::vector<int>& sel);

    // Each returns true when it ran its commands without error; insertPos
    // is set only then (and left alone otherwise).
    bool Cut(const std::vector<int>& sel, int& insertPos);
    bool Copy(const std::vector<int>& sel);
    bool Delete(const std::vector<int>& sel, int& insertPos);
    // clipboardCount: the elements on the object clipboard (0: nothing to
    // paste).  The pasted elements replace the selection.
    bool Paste(const std::vector<int>& sel, int cursor, int clipboardCount, bool asReference, int& insertPos);
    // The elements on the object clipboard when its first object is an
    // element, else 0.
    static int ElementsOnClipboard();
    // newCall: the creation command after the device path with its opening
    // parenthesis and anything before the position, e.g. ".newsjoint(" or
    // ".newwgsect(" ; tail: what follows the position, e.g. ")" or
    // ",\"U\",1)".  The new element replaces the selection.
    bool NewElement(const std::vector<int>& sel, int cursor, const std::string& newCall, const std::string& tail,
                    int& insertPos);

    static constexpr const char* kDeleteQuestion = "delete selected items?";

private:
    bool Run(const std::string& line);
    bool ConfirmSelection(const std::vector<int>& sel);

    std::string node;
    Exec exec;
    Confirm confirm;
};

#endif
