/*
 * Turns edits of an element selection into command lines on the device's cdev path and runs them
 * one at a time. Run gates the lines: it sends nothing while an error is pending, and takes the
 * error state afterwards as the result. Edits that replace a selection insert first and then
 * delete the old elements, whose indices have moved up by the number inserted. The caller's
 * insertPos is written after the last command has succeeded.
 */
#include "tessolan/windows/elementedit/svdeviceedit.h"

#include <algorithm>

#include "tessolan/propagation/svelement.h"
#include "tessolan/waveguides/wgobjclip.h"
#include "zrcore/base/zrerror.h"

std::string SVDeviceEditor::SelectionText(const std::vector<int>& sel)
{
    std::string t;
    for (size_t i = 0; i < sel.size(); ++i) {
        if (i) t += ',';
        t += std::to_string(sel[i]);
    }
    return t;
}

bool SVDeviceEditor::Run(const std::string& line)
{
    if (zrerr()) return false;
    exec(line);
    return !zrerr();
}

bool SVDeviceEditor::ConfirmSelection(const std::vector<int>& sel)
{
    // An empty selection has nothing to lose, so no question is asked; an editor built without a
    // confirm callback goes ahead as if the answer were yes.
    return sel.empty() || !confirm || confirm(kDeleteQuestion);
}

bool SVDeviceEditor::Cut(const std::vector<int>& sel, int& insertPos)
{
    if (sel.empty()) return false;
    if (!Run(node + ".cdev.cutsubelt(" + SelectionText(sel) + ")")) return false;
    insertPos = sel.front() - 1;
    return true;
}

bool SVDeviceEditor::Copy(const std::vector<int>& sel)
{
    if (sel.empty()) return false;
    return Run(node + ".cdev.copysubelt(" + SelectionText(sel) + ")");
}

bool SVDeviceEditor::Delete(const std::vector<int>& sel, int& insertPos)
{
    if (sel.empty() || !ConfirmSelection(sel)) return false;
    if (!Run(node + ".cdev.deletesubelt(" + SelectionText(sel) + ")")) return false;
    insertPos = sel.front() - 1;
    return true;
}

int SVDeviceEditor::ElementsOnClipboard()
{
    ObjClipboard& clip = wgObjClipboard();
    ZRObject* first = clip.size() >= 1 ? clip.getObject(1) : nullptr;
    return first && first->IsKindOf(SVelement::getStaticClassInfo()) ? clip.size() : 0;
}

bool SVDeviceEditor::Paste(const std::vector<int>& sel, int cursor, int clipboardCount, bool asReference,
                           int& insertPos)
{
    if (clipboardCount < 1 || !ConfirmSelection(sel)) return false;
    const int k = clipboardCount;
    // c starts just behind the cursor and drops to the lowest selected index, so the selected
    // elements sit at or after c and move up by k. With sel 3,4, cursor 5 and k = 2, c is 3, the
    // delete names 5,6, and insertPos becomes 4, just behind the pasted pair.
    int c = cursor + 1;
    std::vector<int> shifted;
    for (int i : sel) {
        shifted.push_back(i + k);
        c = std::min(c, i);
    }
    if (!Run(node + (asReference ? ".cdev.insertsubeltasref(" : ".cdev.insertsubelt(") + std::to_string(c) + ")"))
        return false;
    if (!shifted.empty() && !Run(node + ".cdev.deletesubelt(" + SelectionText(shifted) + ")")) return false;
    insertPos = c + k - 1;
    return true;
}

bool SVDeviceEditor::NewElement(const std::vector<int>& sel, int cursor, const std::string& newCall,
                                const std::string& tail, int& insertPos)
{
    if (!ConfirmSelection(sel)) return false;
    int h = cursor + 1;
    std::vector<int> shifted;
    for (int i : sel) {
        h = std::min(h, i);
        shifted.push_back(i + 1);
    }
    if (!Run(node + ".cdev" + newCall + std::to_string(h) + tail)) return false;
    if (!shifted.empty() && !Run(node + ".cdev.deletesubelt(" + SelectionText(shifted) + ")")) return false;
    insertPos = h;
    return true;
}
