// The application's object clipboard: copies of objects (layers, slabs,
// slices, elements) put there by copy and cut commands and read back in
// order by paste commands, each with the node object it was taken from,
// and the state files of a copied waveguide.  Main thread only.
#ifndef TESSOLAN_WAVEGUIDES_WGOBJCLIP_H
#define TESSOLAN_WAVEGUIDES_WGOBJCLIP_H

#include <memory>
#include <vector>

#include "zrcore/object/zrobject.h"
#include "zrcore/object/zrsfhandler.h"
#include "zrcore/project/zrnodeobj.h"

class ObjClipboard {
public:
    ObjClipboard() = default;
    ObjClipboard(const ObjClipboard&) = delete;
    ObjClipboard& operator=(const ObjClipboard&) = delete;

    // Deletes every entry and its object, front to back.  Objects being
    // destroyed may call back into ForgetObject: the entries are taken off
    // the clipboard first.
    void Clear();
    // Inserts at 1-based index (clamped to 1..size()+1); the clipboard owns
    // object (may be null) and holds a reference to owner (may be null).
    void Insert(int index, std::unique_ptr<ZRObject> object, zrNodeObject* owner);
    int size() const { return int(entries.size()); }
    // Entry i (1-based); null outside 1..size().
    ZRObject* getObject(int i) const;
    zrNodeObject* getOwner(int i) const;
    // The object the entry was copied from, or null.  The clipboard does not
    // keep it alive: when it is destroyed the delete notifier clears the link
    // and the copy stays.
    void setSource(int i, zrNodeObject* source);
    zrNodeObject* getSource(int i) const;
    // Clears the source of every entry copied from object.
    void ForgetObject(const zrNodeObject* object);
    SFHandler& getSFHandler() { return sfHandler; }

private:
    struct Entry {
        std::unique_ptr<ZRObject> object;
        std::unique_ptr<zrRefPtr<zrNodeObject>> owner;
        zrNodeObject* source = nullptr;  // not owned
    };
    std::vector<Entry> entries;
    SFHandler sfHandler;
};

// The program's clipboard.  Its first use registers wgClipboardDeleteNotifier
// with the node objects, so that no entry outlives its source's address.
ObjClipboard& wgObjClipboard();
// The node objects' delete notifier: forgets object on the program's
// clipboard (nothing once the clipboard itself is gone).
void wgClipboardDeleteNotifier(zrNodeObject* object);

// The entry's owner and target both belong to project nodes of the same
// root project.
bool wgSameOwners(const ObjClipboard& clip, int entry, const zrNodeObject* target);

class WGuide;
// What a "pastewg" command pastes: the guide whose copy is the one entry of
// the program's clipboard, when that entry is a waveguide of target's
// project; null otherwise ("operation not allowed\n" when it belongs to
// another project).
WGuide* wgClipboardGuideFor(const zrNodeObject* target);

#endif
