#include "zrcore/object/zrpublish.h"

#include <cstring>
#include <exception>
#include <string>

#include "zrcore/base/zrerror.h"
#include "zrcore/object/zrupdatable.h"
#include "zrcore/object/zrvaluekeeper.h"

namespace {

// Places a request in the object around its OnPublish and puts the previous
// one back, so that nested requests on the same object work.
class RequestScope {
public:
    RequestScope(PublishRequest*& slot, PublishRequest* r) : slot_(slot), saved_(slot) { slot = r; }
    ~RequestScope() { slot_ = saved_; }
    RequestScope(const RequestScope&) = delete;
    RequestScope& operator=(const RequestScope&) = delete;

private:
    PublishRequest*& slot_;
    PublishRequest* saved_;
};

// Whether the path's first component can be named `name`: the name followed
// by the end, '(', '[' or '.'.  Lets every member that is not asked for
// return after one comparison.
bool MayName(const ZRString& path, const char* name)
{
    const size_t n = std::strlen(name);
    if (path.Length() < n || std::strncmp(path.Chars(), name, n) != 0) return false;
    const char c = path.Chars()[n];
    return c == '\0' || c == '(' || c == '[' || c == '.';
}

thread_local zrValueKeeper tValueKeeper;

// A path is resolved one name per level, each level copying the rest of
// the path: more names than any published tree holds (a command's
// arguments resolving paths of their own count on) are refused before the
// stack or the copying runs away.
const int kMaxPathDepth = 256;
thread_local int tPathDepth = 0;
struct PathLevel {
    PathLevel() { ++tPathDepth; }
    ~PathLevel() { --tPathDepth; }
    PathLevel(const PathLevel&) = delete;
    PathLevel& operator=(const PathLevel&) = delete;
};

}  // namespace

void zrNoteValueKeeper(ZRObject* keeper, zrValueKeeperFn changed)
{
    if (!tValueKeeper.keeper && keeper && changed) {
        tValueKeeper.keeper = keeper;
        tValueKeeper.changed = changed;
    }
}

zrValueKeeper zrTakeValueKeeper()
{
    const zrValueKeeper k = tValueKeeper;
    tValueKeeper = zrValueKeeper();
    return k;
}

zrPublishResults::zrPublishResults(ZRObject& publisher, Updatable* source)
    : request_(publisher.mPublishRequest), saved_(nullptr)
{
    if (!request_) return;
    saved_ = request_->results;
    request_->results = source;
}

zrPublishResults::~zrPublishResults()
{
    if (request_) request_->results = saved_;
}

zrPublishFills::zrPublishFills(ZRObject& publisher, Updatable* fill) : request_(publisher.mPublishRequest), saved_(nullptr)
{
    if (!request_) return;
    saved_ = request_->fills;
    request_->fills = fill;
}

zrPublishFills::~zrPublishFills()
{
    if (request_) request_->fills = saved_;
}

void zrResultFill::OnDeclareChildren(DepTreeEvent& event)
{
    if (mData) event.DeclareChild(mData);
}

zrRequestOutcome::zrRequestOutcome(Updatable* fill)
    : fill_(zrerr() ? nullptr : fill), since_(Updatable::OutcomeStamp()), uncaught_(std::uncaught_exceptions())
{}

zrRequestOutcome::~zrRequestOutcome()
{
    if (fill_) fill_->MarkRequestOutcome(since_, std::uncaught_exceptions() > uncaught_);
}

ZRCommandElt ZRObject::getPublishedElt(const char* path, bool withInfo)
{
    if (!path || !*path) return ZRCommandEltRef(*this);
    const PathLevel level;
    if (tPathDepth > kMaxPathDepth) {
        if (!zrerr()) zrerr().set("command path nested more than %d names deep\n", kMaxPathDepth);
        return ZRCommandElt();
    }
    // A component that does not parse is refused as such whatever it names:
    // every member would split it the same way before comparing names, so it
    // is split once here ("x[1][2][3]" is "too many indices!", not "could
    // not find item").
    {
        ZRString cname, args, rest;
        int k = 0, i = 1, j = 1;
        ParsePathComponent(ZRString(path), cname, args, k, i, j, rest);
        if (zrerr()) return ZRCommandElt();
    }
    PublishRequest r;
    r.mode = 1;
    r.path = path;
    r.withInfo = withInfo;
    {
        RequestScope scope(mPublishRequest, &r);
        OnPublish();
    }
    return r.result;
}

void ZRObject::getChildList(List<ZRCommandElt>& list, bool withInfo)
{
    PublishRequest r;
    r.mode = 2;
    r.target = &list;
    r.withInfo = withInfo;
    RequestScope scope(mPublishRequest, &r);
    OnPublish();
}

ZRCommandElt ZRCommandElt::getChildElt(const char* path, bool withInfo)
{
    if (mType == ZRCMD_OBJECT && mDims == 0 && alloced())
        return static_cast<ZRObject*>(getScalarPtr())->getPublishedElt(path, withInfo);
    return ZRCommandElt();
}

void ZRCommandElt::getChildList(List<ZRCommandElt>& list, bool withInfo)
{
    if (mType == ZRCMD_OBJECT && mDims == 0 && alloced())
        static_cast<ZRObject*>(getScalarPtr())->getChildList(list, withInfo);
}

void ZRObject::PublishObj(const char* name, PublishContainer& c, const char* description, bool readOnly, void* userPtr,
                          void* commandObject, int memSize, const char* aux1, const char* aux2, const char* aux3)
{
    PublishRequest* r = mPublishRequest;
    if (!r) return;
    if (!name) name = "";

    if (r->mode == 2) {
        if (*name) {
            r->target->append(ZRCommandElt());
            ZRCommandElt& e = r->target->last_cpt();
            e.mDims = c.getNdims();
            c.GetPtrArray(*e.mTable, e.mType, e.mDims, 0, 0);
            e.mReadOnly = readOnly;
            e.mResultOf = r->results;
            if (dynamic_cast<ZRCommandFNClass*>(&c)) e.mFills = r->fills;
            e.mMemSize = memSize;
            e.mName = name;
            if (r->withInfo) {
                e.mParent = this;
                e.mDescription = description ? description : "";
                e.mAux1 = aux1 ? aux1 : "";
                e.mAux2 = aux2 ? aux2 : "";
                e.mAux3 = aux3 ? aux3 : "";
            }
            return;
        }
        // A member without a name merges an object's members into these.
        ZRCommandElt tmp;
        tmp.mDims = c.getNdims();
        c.GetPtrArray(*tmp.mTable, tmp.mType, tmp.mDims, 0, 0);
        if (!tmp.alloced()) return;
        if (tmp.mType != ZRCMD_OBJECT || tmp.mDims != 0) {
            ZRCODEERROR("ZRObject::PublishVar 3");
            return;
        }
        static_cast<ZRObject*>(tmp.getScalarPtr())->getChildList(*r->target, r->withInfo);
        return;
    }

    if (r->mode != 1 || r->result.mType != 0 || zrerr()) return;

    ZRString cname, args, rest;
    int k = 0, i = 1, j = 1;
    if (*name) {
        if (!MayName(r->path, name)) return;
        ParsePathComponent(r->path, cname, args, k, i, j, rest);
        if (zrerr() || cname != name) return;
        if (r->results && !r->withInfo) {
            bool memory = false;
            const std::string failure = r->results->GetFailureInTree(&memory);
            // A request that fills results tries again what memory running
            // out stopped; a read, a command that reads included, answers
            // with it.
            if (!failure.empty() && !(memory && r->fills && dynamic_cast<ZRCommandFNClass*>(&c))) {
                zrerr().set("%s", failure.c_str());
                // A request to fill results that cannot run fails as
                // one that ran would.
                if (r->fills && dynamic_cast<ZRCommandFNClass*>(&c)) {
                    Error pending;
                    zrerr().transferto(pending);
                    {
                        const zrRequestOutcome outcome(r->fills);
                        pending.transferto(zrerr());
                    }
                }
                return;
            }
        }
    } else {
        rest = r->path;
    }

    // A command on the way («cmd(1,2).value») runs now, exactly once.
    ZRCommandElt e;
    if (!rest.Empty() || k > 0) {
        auto* fn = dynamic_cast<ZRCommandFNClass*>(&c);
        // A call that does not keep to the command's declaration is refused
        // as such: it never was a request.
        if (fn && !zrCheckCommandCall(name, description, fn, commandObject, ZRCommandArgList(args))) return;
        const zrRequestOutcome outcome(fn ? r->fills : nullptr);
        c.Resolve(e, commandObject, args.Chars(), userPtr);
    }
    if (zrerr()) return;
    PublishContainer& s = e.alloced() ? static_cast<PublishContainer&>(e) : c;
    const int nd = s.getNdims();
    const int open = nd - k;
    if (open < 0) {
        if (nd > 0)
            zrerr().set("too many indices in %s!\n", name);
        else
            zrerr().set("%s is not an array!\n", name);
        return;
    }
    if (!rest.Empty() && open > 0) {
        zrerr().set("too few indices in %s!\n", name);
        return;
    }
    ZRCommandElt& res = r->result;
    s.GetPtrArray(*res.mTable, res.mType, open, i, j);
    res.mDims = open;
    if (!*name) {
        if (res.mType != ZRCMD_OBJECT) {
            ZRCODEERROR("ZRObject::PublishVar 1");
            res = ZRCommandElt();
            return;
        }
        if (nd >= 1) {
            ZRCODEERROR("ZRObject::PublishVar 2");
            res = ZRCommandElt();
            return;
        }
    }
    if (zrerr()) return;
    if (e.IsCopy()) res.keepAlive(e);

    if (rest.Empty()) {
        res.mReadOnly = readOnly;
        res.mMemSize = memSize;
        res.mParent = this;
        res.mCommandObject = commandObject;
        res.mUserPtr = userPtr;
        res.mName = name;
        if (res.mType == ZRCMD_FUNCTION) res.mFills = r->fills;
        // A command's description names its arguments, which a refused
        // argument is called by.
        if (!r->withInfo && res.mType == ZRCMD_FUNCTION) res.mDescription = description ? description : "";
        if (r->withInfo) {
            res.mDescription = description ? description : "";
            res.mAux1 = aux1 ? aux1 : "";
            res.mAux2 = aux2 ? aux2 : "";
            res.mAux3 = aux3 ? aux3 : "";
        }
        return;
    }
    if (res.mType != ZRCMD_OBJECT || open != 0) {
        // Only an object has members.  Handing back the value with the rest
        // ignored would also drop its read-only flag («ro.x=1» would write).
        res = ZRCommandElt();
        return;
    }
    ZRObject* o = static_cast<ZRObject*>(res.getScalarPtr());
    if (!o) {
        // An empty object member has no members: nothing was found.
        res = ZRCommandElt();
        return;
    }
    ZRCommandElt inner = o->getPublishedElt(rest.Chars(), r->withInfo);
    if (e.IsCopy()) inner.keepAlive(e);
    res = inner;
    if (zrerr()) return;
    if (res.mType != 0 && readOnly) res.mReadOnly = true;
    if (!res.mUserPtr) res.mUserPtr = userPtr;
}

// ---------------------------------------------------------------- PublishVar

namespace {

template <class T>
void PublishScalar(ZRObject& o, const char* name, T& v, const char* description, bool readOnly, void* userPtr = nullptr)
{
    PublishContainerScalar<T> c(v);
    o.PublishObj(name, c, description, readOnly, userPtr, nullptr, 0, nullptr, nullptr, nullptr);
}

}  // namespace

void ZRObject::PublishVar(const char* name, bool& v, const char* description, bool readOnly)
{
    PublishScalar(*this, name, v, description, readOnly);
}

void ZRObject::PublishVar(const char* name, char& v, const char* description, bool readOnly)
{
    PublishScalar(*this, name, v, description, readOnly);
}

void ZRObject::PublishVar(const char* name, short& v, const char* description, bool readOnly)
{
    PublishScalar(*this, name, v, description, readOnly);
}

void ZRObject::PublishVar(const char* name, int& v, const char* description, bool readOnly)
{
    PublishScalar(*this, name, v, description, readOnly);
}

void ZRObject::PublishVar(const char* name, float& v, const char* description, bool readOnly)
{
    PublishScalar(*this, name, v, description, readOnly);
}

void ZRObject::PublishVar(const char* name, double& v, const char* description, bool readOnly)
{
    PublishScalar(*this, name, v, description, readOnly);
}

void ZRObject::PublishVar(const char* name, std::complex<double>& v, const char* description, bool readOnly)
{
    PublishScalar(*this, name, v, description, readOnly);
}

void ZRObject::PublishVar(const char* name, char* buffer, int size, const char* description, bool readOnly)
{
    _specialHack c(buffer);
    PublishObj(name, c, description, readOnly, nullptr, nullptr, size, nullptr, nullptr, nullptr);
}

void ZRObject::PublishVar(const char* name, ZRString& v, const char* description, bool readOnly)
{
    PublishScalar(*this, name, v, description, readOnly);
}

void ZRObject::PublishVar(const char* name, ZRObject& v, const char* description, bool readOnly, void* userPtr)
{
    PublishScalar(*this, name, v, description, readOnly, userPtr);
}
