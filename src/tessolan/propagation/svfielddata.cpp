/*
 * Finds the modal amplitudes at positions inside a device, and publishes field components and
 * dumps matrices for debugging. A lookup by z first updates the amplitude evaluator, which depends
 * on the record list and both input vectors; the list in turn depends on the evaluator that places
 * one record per located element. The record list is the state all three share: placing empties
 * and refills it, matrices are added per record, and amplitudes are derived last. With a negative
 * sample count placing only empties the list, and lookups then fill it one record at a time.
 */
#include "tessolan/propagation/svfielddata.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "tessolan/engines/wgcharfn.h"
#include "tessolan/engines/wgsettings.h"
#include "tessolan/engines/wgtrmatrix.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/svinput.h"
#include "tessolan/propagation/svlayout.h"
#include "tessolan/propagation/svnodecontext.h"
#include "tessolan/propagation/svperiodic.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/object/zrmessage.h"
#include "zrcore/object/zrpublish.h"

using cx = std::complex<double>;

zrClassInfo SVeltData::cinfo_SVeltData("SVeltData", &Updatable::cinfo_Updatable, nullptr, SVeltData::Create);
zrClassInfo SVcoeffData::cinfo_SVcoeffData("SVcoeffData", &Updatable::cinfo_Updatable, nullptr,
                                           SVcoeffData::Create);
zrClassInfo SVfieldData::cinfo_SVfieldData("SVfieldData", &Updatable::cinfo_Updatable, nullptr,
                                           SVfieldData::Create);
zrClassInfo ZField13Data::cinfo_ZField13Data("ZField13Data", &ZRObject::cinfo_ZRObject, nullptr,
                                             ZField13Data::Create);

// ------------------------------------------------------------------ records

void SVfieldDataElt::SetLocation(const SVeltLocation& loc)
{
    elt = loc.elt;
    eltIndex = loc.eltIndex;
    xOffset = loc.xOffset;
    yOffset = loc.yOffset;
    zStart = loc.zStart;
    zLocal = loc.zLocal;
    reversed = loc.reversed;
}

// Each direction is the sum of what both inputs contribute. Amplitudes already present are kept
// even if aL or aR differ from those they were made with, so a caller with new inputs has to empty
// both vectors first, as SVcoeffData::OnEvaluate does. With 3 left and 2 right coefficients, MfwdL
// and MbwdL need 3 columns, MfwdR and MbwdR 2; a mismatch leaves both vectors empty and raises no
// error.
void SVfieldDataElt::CalcCoeffs(const Vector<cx>& aL, const Vector<cx>& aR)
{
    if (fwdCoeffs.alloced() && bwdCoeffs.alloced()) return;
    if (!aL.alloced() || !aR.alloced() || !MfwdL.alloced() || !MfwdR.alloced() || !MbwdL.alloced() ||
        !MbwdR.alloced() || MfwdL.get_cols() != aL.size() || MfwdR.get_cols() != aR.size() ||
        MbwdL.get_cols() != aL.size() || MbwdR.get_cols() != aR.size()) {
        fwdCoeffs.unalloc();
        bwdCoeffs.unalloc();
        return;
    }
    fwdCoeffs = MfwdL * aL + MfwdR * aR;
    bwdCoeffs = MbwdL * aL + MbwdR * aR;
}

// ------------------------------------------------------------ structure sum

CheckSum DeviceStructureCheckSum(SVelement* e)
{
    // SVeltData appends this sum to its own, so replacing an element inside the device leads to
    // new records. Records hold bare element pointers and would otherwise keep naming the element
    // that was replaced.
    CheckSum c;
    if (!e) return c;
    if (e->IsKindOf(SVcomponent::getStaticClassInfo())) {
        SVcomponent* d = static_cast<SVcomponent*>(e);
        for (int i = 1; i <= d->nElts(); ++i) c.Append(DeviceStructureCheckSum(d->Elt(i)));
    } else if (e->IsKindOf(SVlayout::getStaticClassInfo())) {
        // A layout's slices are rebuilt whenever its shapes change.
        SVlayout* l = static_cast<SVlayout*>(e);
        for (int i = 1; i <= l->nSubElts(); ++i) c.Append(DeviceStructureCheckSum(l->SubElt(i)));
    } else if (e->IsKindOf(SVperiodic::getStaticClassInfo())) {
        SVperiodic* p = static_cast<SVperiodic*>(e);
        c.Append(DeviceStructureCheckSum(p->subsect.get()));
        c.Append(DeviceStructureCheckSum(p->subjoint.get()));
    } else {
        // A serial number, never an address: a new element at the address
        // of a deleted one is another element.
        c.Append(static_cast<long long>(e->Serial()));
    }
    return c;
}

// -------------------------------------------------------------- SVeltData

ZRObject* SVeltData::Create() { return new SVeltData; }
zrClassInfo* SVeltData::getClassInfo() const { return &cinfo_SVeltData; }

void SVeltData::OnDeclareChildren(DepTreeEvent& event)
{
    SVelement* dev = owner ? owner->Device() : nullptr;
    if (!dev) return;
    if (CheckSum* c = getEvtCsum(event)) {
        // The sample count decides how many records are made and whether they are made at all, so
        // a change of it has to count as a change of input.
        c->Append(owner->nSamples);
        double lambda = owner->GetDeviceNode()->GetLambda();
        // The wavelength reaches the device before its evaluator is declared, because elements may
        // prepare wavelength-dependent data on this message; the free-space joint prepares its
        // filter layers there, and its evaluator sums them.
        dev->sendMessage("", SVMSG_LAMBDA, &lambda, nullptr);
        if (Updatable* ev = dev->GetEvaluator()) event.DeclareChild(ev);
        c->Append(DeviceStructureCheckSum(dev));
    } else if (Updatable* ev = dev->GetEvaluator()) {
        event.DeclareChild(ev);
    }
}

namespace {

// The last (or first) elementary element of e, through compound and
// layout elements (not into periodic sections).
SVelement* LastElementary(SVelement* e, bool first = false)
{
    // The depth limit ends the descent after 256 levels of nesting. An empty compound on the way
    // gives null, so callers test the result.
    for (int depth = 0; e && depth < 256; ++depth) {
        if (e->IsKindOf(SVcomponent::getStaticClassInfo())) {
            SVcomponent* d = static_cast<SVcomponent*>(e);
            if (d->nElts() == 0) return nullptr;
            e = d->Elt(first ? 1 : d->nElts());
        } else if (e->IsKindOf(SVlayout::getStaticClassInfo())) {
            // A layout without slices (or one solved as a whole) is its
            // own elementary element.
            SVlayout* l = static_cast<SVlayout*>(e);
            if (l->nSubElts() == 0 || l->CountElts() != l->nSubElts()) return e;
            e = l->SubElt(first ? 1 : l->nSubElts());
        } else {
            return e;
        }
    }
    return e;
}

}  // namespace

// Empties the list and walks the device from z = 0 to its end, appending one record per located
// element. Only the location is set here; SVfieldData::OnEvaluate adds the matrices. Record
// pointers handed out earlier do not survive this call.
void SVeltData::OnEvaluate()
{
    if (zrerr() || !owner) return;
    if (wgMsgLevel >= 2) lprintf("evaluating SVeltData...\n");
    SVfieldData& list = *owner;
    list.unalloc();
    // On-demand mode stops here with an empty list, before the length test. A device of length 0
    // is therefore an error only when sampled, and getDataEltAtEnd can still serve it on demand.
    if (list.nSamples < 0) return;
    SVelement* dev = list.Device();
    if (!dev) return;
    const double L = dev->GetLength();
    const double step = list.nSamples > 0 ? L / list.nSamples : 0;
    if (!(L > 0)) {
        zrerr().set("device length must be > zero!");
        return;
    }
    // Sections and joints alternate, so a device of this many elementary
    // elements holds more sections than records are allowed.
    if (dev->CountElts() > 2 * kSVMaxFieldRecords + 1) {
        zrerr().set("too many field positions\n");
        return;
    }
    double z = 0;
    bool first = true;
    int previous = 0;
    SVeltLocation last;
    while (z < L) {
        if (wgRunStep()) return;
        const SVeltLocation loc = dev->LocateZ(z, true);
        if (!loc.elt) {
            CodeError("SVfieldData::OnEvaluate 1", "svutils", __LINE__);
            return;
        }
        // Two successive positions in one element would mean that z did not get past the element's
        // end; stopping here also keeps the walk from repeating itself.
        if (loc.eltIndex == previous) {
            CodeError("SVfieldData::OnEvaluate 2", "svutils", __LINE__);
            return;
        }
        if (list.size() >= kSVMaxFieldRecords) {
            zrerr().set("too many field positions\n");
            return;
        }
        SVfieldDataElt r;
        r.SetLocation(loc);
        list.append(r);
        // The extra 1e-10 carries z past the element's end. Steps alternate: the first, third and
        // later odd records advance just beyond their element, the even ones by at least the
        // sample step. With a step of 10 and 3 left in the element, an odd record moves z by 3 and
        // an even one by 10.
        const double d = loc.elt->GetLength() - loc.zLocal + 1e-10;
        z += first ? d : std::max(d, step);
        first = !first;
        previous = loc.eltIndex;
        last = loc;
    }
    const int N = dev->CountElts();
    if (previous < N) {
        SVelement* e = LastElementary(dev);
        // The walk may step over the last element. A closing record at z = L then names it, which
        // also gives the record before it an upper limit in getDataEltFromZ. The offsets and the
        // reversed flag are those of the last located position; a device ending in an SVioSection
        // gets no such record.
        if (e && std::strcmp(e->getClassInfo()->name, "SVioSection") != 0) {
            SVfieldDataElt r;
            r.SetLocation(last);
            r.elt = e;
            r.eltIndex = N;
            r.zStart = L;
            r.zLocal = 0;
            list.append(r);
        }
    }
}

// ------------------------------------------------------------ SVcoeffData

ZRObject* SVcoeffData::Create() { return new SVcoeffData; }
zrClassInfo* SVcoeffData::getClassInfo() const { return &cinfo_SVcoeffData; }

void SVcoeffData::OnDeclareChildren(DepTreeEvent& event)
{
    if (!owner) return;
    // The record list comes first, so its matrices are current before amplitudes are derived from
    // them; the two inputs are separate children, so a new excitation alone needs no new matrices.
    event.DeclareChild(static_cast<Updatable*>(owner));
    if (SVnodeContext* node = owner->GetDeviceNode()) {
        event.DeclareChild(&node->Input(SV_SIDE_LHS));
        event.DeclareChild(&node->Input(SV_SIDE_RHS));
    }
}

void SVcoeffData::OnEvaluate()
{
    if (zrerr() || !owner) return;
    if (wgMsgLevel >= 2) lprintf("evaluating SVcoeffData...\n");
    const Vector<cx>*aL = nullptr, *aR = nullptr;
    if (!owner->Inputs(aL, aR)) return;
    for (List_element<SVfieldDataElt>* e = owner->first_element(); e; e = e->next) {
        // Emptied first, because CalcCoeffs returns at once when both vectors are there and would
        // keep the amplitudes of the previous inputs.
        e->value.fwdCoeffs.unalloc();
        e->value.bwdCoeffs.unalloc();
        e->value.CalcCoeffs(*aL, *aR);
    }
}

// ------------------------------------------------------------ SVfieldData

ZRObject* SVfieldData::Create() { return static_cast<Updatable*>(new SVfieldData); }
SVfieldData::SVfieldData(int samples) : nSamples(samples) {}
zrClassInfo* SVfieldData::getClassInfo() const { return &cinfo_SVfieldData; }
SVfieldData::~SVfieldData() = default;

// Binding the same node again keeps the records. Another node drops them, since their element
// pointers and matrices belong to the former device.
void SVfieldData::SetDeviceNode(SVnodeContext* node)
{
    if (node == deviceNode) return;
    unalloc();
    deviceNode = node;
}

SVelement* SVfieldData::Device() const { return deviceNode ? deviceNode->Element() : nullptr; }

bool SVfieldData::Inputs(const Vector<cx>*& aL, const Vector<cx>*& aR)
{
    if (!deviceNode) return false;
    aL = &deviceNode->Input(SV_SIDE_LHS).coeffs;
    aR = &deviceNode->Input(SV_SIDE_RHS).coeffs;
    return true;
}

void SVfieldData::OnDeclareChildren(DepTreeEvent& event)
{
    if (!deviceNode) {
        CodeError("SVfieldData::OnDeclareChildren", "svutils", __LINE__);
        return;
    }
    event.DeclareChild(&eltData);
    if (CheckSum* c = getEvtCsum(event)) c->Append(deviceNode->GetLambda());
}

// Fetches both matrices at interface k: GetTR1 fills left, GetTR2 fills right. Element k lies
// between interfaces k and k + 1, so its forward matrices need the pair at k and its backward ones
// the pair at k + 1. The caller must have a device.
void SVfieldData::FetchPair(wgTRmatrix& left, wgTRmatrix& right, int k)
{
    SVelement* dev = Device();
    dev->GetTR1(left, k);
    if (zrerr()) return;
    dev->GetTR2(right, k);
    trFetches += 2;
}

// Visits the records in ascending element order and reuses what neighbours share. Three
// consecutive elements need the pairs at interfaces 1 to 4, so 8 fetches instead of the 12 that
// separate records would take.
void SVfieldData::OnEvaluate()
{
    if (wgMsgLevel >= 2) lprintf("evaluating SVfieldData...\n");
    if (zrerr() || !Device()) return;
    // The pairs at the previous record's interfaces k and k + 1: records
    // in one element share both, consecutive elements share one.
    wgTRmatrix atK[2], atK1[2];
    int prev = 0;
    SVfieldDataElt* prevRec = nullptr;
    for (List_element<SVfieldDataElt>* e = first_element(); e; e = e->next) {
        if (wgRunStep()) return;
        SVfieldDataElt& r = e->value;
        const int k = r.eltIndex;
        if (prevRec && k == prev) {
            r.MfwdL = prevRec->MfwdL;
            r.MfwdR = prevRec->MfwdR;
            r.MbwdL = prevRec->MbwdL;
            r.MbwdR = prevRec->MbwdR;
            prevRec = &r;
            continue;
        }
        if (prevRec && k == prev + 1) {
            // The pair at the previous record's right interface is the pair at this one's left.
            // Swapping avoids copying the matrices; the old left pair is overwritten by the next
            // fetch.
            std::swap(atK[0], atK1[0]);
            std::swap(atK[1], atK1[1]);
        } else {
            FetchPair(atK[0], atK[1], k);
        }
        if (zrerr()) return;
        CalcMintf(r.MfwdL, r.MfwdR, atK[0], atK[1]);
        if (zrerr()) return;
        FetchPair(atK1[0], atK1[1], k + 1);
        if (zrerr()) return;
        CalcCintb(r.MbwdL, r.MbwdR, atK1[0], atK1[1]);
        if (zrerr()) return;
        prev = k;
        prevRec = &r;
    }
}

// Sampled records are only searched, and zLocal stays as sampled. In on-demand mode a missing
// record is computed and cached, and zLocal follows z on a cache hit. The returned pointer belongs
// to the list and lasts until the list is emptied.
SVfieldDataElt* SVfieldData::getDataEltFromZ(double z)
{
    if (!deviceNode) {
        CodeError("SVfieldData::getDataEltFromZ", "svutils", __LINE__);
        return nullptr;
    }
    SVelement* dev = Device();
    if (!dev || zrerr()) return nullptr;
    // A changed input must not leave the amplitudes of the last one.
    coeffData.Update(nullptr);
    if (zrerr()) return nullptr;
    if (z < 0 || z > dev->GetLength()) return nullptr;
    const Vector<cx>*aL = nullptr, *aR = nullptr;
    Inputs(aL, aR);
    if (nSamples >= 0) {
        SVfieldDataElt* chosen = nullptr;
        // A record covers the range up to the next record's start, both ends included. At a shared
        // boundary the earlier one wins: with starts 0, 10 and 25, z = 10 gives the record at 0.
        for (List_element<SVfieldDataElt>* e = first_element(); e && e->next; e = e->next)
            if (e->value.zStart <= z && z <= e->next->value.zStart) {
                chosen = &e->value;
                break;
            }
        // The last record has no successor, so its range is its own element's length.
        if (!chosen) {
            List_element<SVfieldDataElt>* l = last_element();
            if (l && l->value.elt && l->value.zStart <= z && z <= l->value.zStart + l->value.elt->GetLength())
                chosen = &l->value;
        }
        if (chosen) chosen->CalcCoeffs(*aL, *aR);
        return chosen;
    }
    // Starts decrease along the cache, so pos ends at the first record starting at or below z.
    // With starts 30, 20 and 5 and a new element starting at 10, z = 12 gives pos 3 and the order
    // becomes 30, 20, 10, 5.
    int pos = 1;
    for (List_element<SVfieldDataElt>* e = first_element(); e; e = e->next, ++pos) {
        SVfieldDataElt& r = e->value;
        if (r.zStart > z) continue;
        if (r.elt && z < r.zStart + r.elt->GetLength()) {
            r.CalcCoeffs(*aL, *aR);
            r.zLocal = z - r.zStart;
            return &r;
        }
        break;
    }
    const SVeltLocation loc = dev->LocateZ(z, true);
    if (!loc.elt) return nullptr;
    SVfieldDataElt r;
    r.SetLocation(loc);
    // Inserted only once complete, so a failed computation leaves nothing in the cache.
    if (!FillRecord(r, *aL, *aR)) return nullptr;
    insert(pos, r);
    return &(*this)[pos];
}

bool SVfieldData::FillRecord(SVfieldDataElt& r, const Vector<cx>& aL, const Vector<cx>& aR)
{
    wgTRmatrix left, right;
    FetchPair(left, right, r.eltIndex);
    CalcMintf(r.MfwdL, r.MfwdR, left, right);
    FetchPair(left, right, r.eltIndex + 1);
    CalcCintb(r.MbwdL, r.MbwdR, left, right);
    if (zrerr()) return false;
    r.CalcCoeffs(aL, aR);
    return true;
}

SVfieldDataElt* SVfieldData::getDataEltAtEnd(int side)
{
    SVelement* dev = Device();
    if (!dev || zrerr()) return nullptr;
    const double L = dev->GetLength();
    // Slightly inside the device, so that an element is found at either end: for L = 100 the
    // positions are 1e-10 and 99.9999999999.
    if (L > 0) return getDataEltFromZ(side == 0 ? L * 1e-12 : L * 0.999999999999);
    coeffData.Update(nullptr);
    if (zrerr()) return nullptr;
    const int N = dev->CountElts();
    SVelement* e = LastElementary(dev, side == 0);
    if (!e || N < 1) return nullptr;
    const Vector<cx>*aL = nullptr, *aR = nullptr;
    Inputs(aL, aR);
    // One record serves both ends of a zero-length device, so a second call overwrites what an
    // earlier returned pointer shows.
    endRecord = SVfieldDataElt();
    endRecord.elt = e;
    endRecord.eltIndex = side == 0 ? 1 : N;
    return FillRecord(endRecord, *aL, *aR) ? &endRecord : nullptr;
}

// ------------------------------------------------------------ ZField13Data

ZRObject* ZField13Data::Create() { return new ZField13Data; }
zrClassInfo* ZField13Data::getClassInfo() const { return &cinfo_ZField13Data; }

// Names join component and table: row 1 of Total is "ExTotal", row 13 of Bwg "RefZZBwg", row 10 of
// Bwg "Intensitybwg".
void ZField13Data::OnPublish()
{
    static const char* const parts[13] = {"Ex",  "Ey",  "Ez",  "Hx",        "Hy",    "Hz",   "Pxx",
                                          "Pyy", "Pzz", "Intensity", "RefXX", "RefYY", "RefZZ"};
    struct Table {
        Array2d<cx>* t;
        const char* suffix;
    } tables[3] = {{&Total, "Total"}, {&Fwg, "Fwg"}, {&Bwg, "Bwg"}};
    for (const Table& t : tables)
        for (int c = 1; c <= 13; ++c) {
            // The one spelled with a lower-case b: the name scripts use.
            const bool lower = t.t == &Bwg && c == 10;
            char name[32];
            std::snprintf(name, sizeof name, "%s%s", parts[c - 1], lower ? "bwg" : t.suffix);
            // A table that is empty or lacks the row still publishes the name, with an empty
            // array, so the set of names does not depend on what has been computed.
            if (!t.t->alloced() || c < t.t->get_lbd1() || c > t.t->get_ubd1()) {
                static Array1d<cx> none;
                PublishContainerArray1d<cx> e(none);
                PublishObj(name, e, "", true, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
                continue;
            }
            PublishContainerArray1d<cx> e((*t.t)[c]);
            PublishObj(name, e, "", true, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
        }
    ZRObject::OnPublish();
}

// ------------------------------------------------------------------- dumps

namespace {

// Guards the log file and gLogStarted; both dump functions hold it from opening to closing, so
// dumps from different threads do not mix.
std::mutex gLogLock;
bool gLogStarted = false;

// The caller holds gLogLock. A failed open leaves the flag unset, so the first successful one
// still truncates the file.
FILE* OpenLog()
{
    FILE* f = std::fopen("logfile.txt", gLogStarted ? "a" : "w");
    if (f) gLogStarted = true;
    return f;
}

void WriteElt(FILE* f, cx v) { std::fprintf(f, " {%.14g,%.14g} ", v.real(), v.imag()); }

}  // namespace

// Rows are separated by semicolons: a 2 by 1 matrix M holding 1 and 2i is written as "matrix M = [
// {1,0}  ;  {0,2} ]". A name longer than 399 characters is cut, and a file that cannot be opened
// drops the dump silently.
void LogMatrix(const Matrix<cx>& m, const char* nameFormat, ...)
{
    char name[400];
    va_list ap;
    va_start(ap, nameFormat);
    std::vsnprintf(name, sizeof name, nameFormat, ap);
    va_end(ap);
    std::lock_guard<std::mutex> hold(gLogLock);
    FILE* f = OpenLog();
    if (!f) return;
    std::fprintf(f, "matrix %s = [", name);
    for (int i = 1; i <= m.get_rows(); ++i) {
        if (i > 1) std::fprintf(f, " ; ");
        for (int j = 1; j <= m.get_cols(); ++j) WriteElt(f, m(i, j));
    }
    std::fprintf(f, "]\n");
    std::fclose(f);
}

void LogVector(const Vector<cx>& v, const char* nameFormat, ...)
{
    char name[400];
    va_list ap;
    va_start(ap, nameFormat);
    std::vsnprintf(name, sizeof name, nameFormat, ap);
    va_end(ap);
    std::lock_guard<std::mutex> hold(gLogLock);
    FILE* f = OpenLog();
    if (!f) return;
    std::fprintf(f, "vector %s = [", name);
    for (int i = 1; i <= v.size(); ++i) WriteElt(f, v[i]);
    std::fprintf(f, "]\n");
    std::fclose(f);
}
