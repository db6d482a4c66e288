// Helpers shared by the implementation files of the shape kinds; not part
// of the shapes' interface.
#ifndef ZRCORE_MATERIALS_DETAIL_ZRSHAPEIMPL_H
#define ZRCORE_MATERIALS_DETAIL_ZRSHAPEIMPL_H

#include "zrcore/base/zrgeom.h"
#include "zrcore/base/zrstring.h"
#include "zrcore/object/zrparameter.h"

class ZRShape;
class ZRPlacement;
class zrNameSpace;

namespace zrshape_detail {

// The name space a copy is made in: ZRNS_OWN stands for the source's.
zrNameSpace* CopySpace(const ZRShape& source, zrNameSpace* ns);
// Gives a new copy its own name space (markers give none).
void InitCopy(ZRShape& copy, zrNameSpace* space);
// p moves past its next ","; false (and p at the end) without one.
bool SkipPastComma(const char*& p);
// Reads one parameter from the front of p as zrParameter::Read does and
// moves p behind it, copying only the value's own characters (so a long
// definition reads in linear time).  A number that is not finite is
// refused: it could not be written back as a text the reader takes.
bool ReadValue(zrNameSpace* ns, const char*& p, zrParameter<double>& out);
bool ReadValue(zrNameSpace* ns, const char*& p, zrParameter<int>& out);
// Reads the optional int first, then the doubles, each after the next ",";
// false when a value fails or nothing follows a comma.
bool ReadParameters(zrNameSpace* ns, const char* args, zrParameter<double>* const* doubles, int nDoubles,
                    zrParameter<int>* first);
// Appends a written value and "," (or ")" after the last).
void AppendParameter(ZRString& out, const ZRString& text, bool last);
bool IsQuarterTurn(double angle);
bool IsHalfTurn(double angle);
// The placement's planar position: where it puts the object origin.
PointT<double> PlacementOrigin(const ZRPlacement& pl);

}  // namespace zrshape_detail

#endif
