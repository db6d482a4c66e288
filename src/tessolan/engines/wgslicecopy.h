// The slice copy that the slice-based engines (finite differences, effective
// index, film mode matching) solve or integrate over when their waveguide is
// not itself made of slices: the output of one generator per engine, kept
// between evaluations and, with a cache directory, in the guide's state file
// "rwgGen", so that it is generated again only when the source, the
// wavelength or the generator options change.
#ifndef TESSOLAN_ENGINES_WGSLICECOPY_H
#define TESSOLAN_ENGINES_WGSLICECOPY_H

#include "tessolan/waveguides/rwggenerator.h"
#include "tessolan/waveguides/rwguide.h"
#include "zrcore/object/zrobject.h"

class WGuide;

// The slice copy of source (the engine's prepared copy of its guide) at
// lambda with options: a guide of its own for the caller, copied from gen's
// output, which is brought up to date first into kept (made on first use and
// then kept: the generator writes into the same guide each time). A copy
// that a window or a profile still holds is never rewritten under it. node
// is the engine's waveguide node, whose state-file handler holds "rwgGen".
// Null with the error set when the generator refuses.
zrRefPtr<RWGuide> wgUpdateSliceCopy(RWGGenerator& gen, zrRefPtr<RWGuide>& kept, WGuide& source, double lambda,
                                    const NEPOptions& options, WGuide* node);

#endif
