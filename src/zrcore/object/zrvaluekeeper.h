// The keeper of saved values that an assignment changes.
//
// An object that keeps saved values below it (a project node) names itself
// while a lookup passes it, together with what to call when a value was
// stored through the element found.  The assignment of the command language
// clears the note before it looks up its left side, takes it after the
// lookup and tells the keeper after a successful store, so that a change
// marks its keeper whichever way the statement came (command line, script,
// dialog, client).  The first object named during a lookup is kept (the
// project nodes on one path all belong to the same project).  Notes are per
// thread.
#ifndef ZRCORE_OBJECT_ZRVALUEKEEPER_H
#define ZRCORE_OBJECT_ZRVALUEKEEPER_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

class ZRObject;

typedef void (*zrValueKeeperFn)(ZRObject* keeper);

struct zrValueKeeper {
    ZRObject* keeper = nullptr;
    zrValueKeeperFn changed = nullptr;
    void Tell() const
    {
        if (keeper && changed) changed(keeper);
    }
};

void zrNoteValueKeeper(ZRObject* keeper, zrValueKeeperFn changed);
// The note as it stands, which is cleared.
zrValueKeeper zrTakeValueKeeper();

ZRCORE_API_END
#endif
