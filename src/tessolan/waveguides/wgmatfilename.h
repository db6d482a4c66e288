// The name of a node's material database as the project text being written
// holds it.
#ifndef TESSOLAN_WAVEGUIDES_WGMATFILENAME_H
#define TESSOLAN_WAVEGUIDES_WGMATFILENAME_H

#include <functional>

#include "zrcore/base/zrstring.h"

class Materbase;
class zrProjectNode;

// The database's name (as node keeps it) as the project text being written
// holds it: when the name, read against the folder of the file being
// written (the project's file, or the one a save writes), no longer reaches
// the loaded database db, as after a save into another folder, the path
// from that folder to db's file, or db's absolute name where no relative
// path reaches it.  Names that reach db (beside the file or in the
// program's material folder), absolute names and names without a loaded
// database stay as they are.  A save that writes another name hands it to
// adopt once the file is written, so that the node names the database as its
// file now does.
ZRString wgMaterialNameToWrite(zrProjectNode& node, const ZRString& name, const Materbase* db,
                               const std::function<void(const ZRString&)>& adopt = {});

#endif
