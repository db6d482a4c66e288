#include "tessolan/engines/wgslicecopy.h"

#include "tessolan/engines/wgevlist.h"
#include "tessolan/waveguides/wguide.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/object/zrsfhandler.h"

zrRefPtr<RWGuide> wgUpdateSliceCopy(RWGGenerator& gen, zrRefPtr<RWGuide>& target, WGuide& source, double lambda,
                                    const NEPOptions& options, WGuide* node)
{
    if (zrerr()) return zrRefPtr<RWGuide>();
    if (!(lambda > 0)) {
        zrerr().set("lambda in solver parms must be positive!\n");
        return zrRefPtr<RWGuide>();
    }
    // The engine's copy of its guide is made again at each evaluation: the
    // generator reads the one in hand. Its checksum is of the structure, not
    // of the object, so an unchanged guide is not generated again.
    gen.SetSource(&source);
    // The node's material data, which its copy was prepared with: part of
    // the generator's checksum, so a changed database is generated again.
    gen.database = node && node->getEVlist() ? node->getEVlist()->GetMaterbase() : nullptr;
    gen.lambda = lambda;
    gen.opts = options;
    gen.opts.DropCachedBlock();
    if (!target) {
        // A fresh output holds nothing yet, whatever the generator last made.
        target = new RWGuide;
        gen.SetCheckSum(CheckSum());
    }
    gen.output = target.get();
    if (node && !SFHandler::getCacheDir().Empty()) gen.setSFHandle(node->getSFHandler(), "rwgGen");
    gen.Update(nullptr);
    if (zrerr()) {
        // A half-written output is no slice copy: the next call starts over.
        target = nullptr;
        gen.SetCheckSum(CheckSum());
        return zrRefPtr<RWGuide>();
    }
    zrRefPtr<RWGuide> copy(new RWGuide);
    copy->CloneFrom(*target, nullptr, ZRNS_OWN, 0);
    if (zrerr()) return zrRefPtr<RWGuide>();
    copy->setGenerated(target->isGenerated());
    if (copy->getEVlist() && source.getEVlist())
        copy->getEVlist()->CopySettingsFrom(copy->GetNameSpace(), *source.getEVlist());
    if (zrerr()) return zrRefPtr<RWGuide>();
    return copy;
}
