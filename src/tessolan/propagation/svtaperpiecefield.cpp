// The field cross-section inside a taper piece.  The piece knows the modes
// of its two end cross-sections only: the field at a depth z is the left
// end's modes carried forward to z from the left end and the right end's
// carried back to z from the right end, mixed linearly along the piece.
#include <complex>

#include "tessolan/engines/wgcharfn.h"
#include "tessolan/engines/wgevlist.h"
#include "tessolan/engines/wgevprofile.h"
#include "tessolan/engines/wgsettings.h"
#include "tessolan/propagation/svdevice.h"
#include "tessolan/propagation/svfielddata.h"
#include "tessolan/propagation/svprofiles.h"
#include "tessolan/propagation/svtaperpiece.h"
#include "zrcore/base/zrerror.h"

namespace {

using cx = std::complex<double>;

wgEVlistImpl* PieceList(const zrRefPtr<WGuide>& g) { return g ? dynamic_cast<wgEVlistImpl*>(g->getEVlist()) : nullptr; }

// The diagonal of the relative permittivity of g at (x, y) from its centre,
// its materials at the wavelength of its modes.
bool PermittivityAt(WGuide& g, wgEVlistImpl& list, Materbase* db, double x, double y, cx e[3])
{
    double W = 0, H = 0;
    g.GetSize(W, H);
    g.Prepare(list.GetSettings().GetActiveSolverParms().lambda.GetValue(), db);
    if (zrerr()) return false;
    CStensor eps;
    wgGetRixWorkSp ws;
    g.GetEpsAt(eps, W / 2 + x, H / 2 + y, ws);
    g.FreeWorkSpace(ws);
    if (zrerr()) return false;
    e[0] = eps.xx;
    e[1] = eps.yy;
    e[2] = eps.zz;
    return true;
}

}  // namespace

void SVTPsection::getXYfield(wgVMProfile& out, Vector<cx>& fwd, Vector<cx>& bwd, zrRefPtr<WGuide>& guide,
                             const Vector<cx>& Clf, const Vector<cx>& Crb, int type, double z)
{
    guide = lhsGuide;
    if (zrerr()) return;
    wgEVlistImpl* L = PieceList(lhsGuide);
    wgEVlistImpl* R = PieceList(rhsGuide);
    if (!L || !R) {
        out.Clear();
        return;
    }
    // What leaves the piece at either end, from what enters it.
    Vector<cx> bwdLeft, fwdRight;
    calcOutputVectors(smat, bwdLeft, fwdRight, Clf, Crb);
    if (zrerr()) return;
    const double len = GetLength();
    const double w = len > 0 ? z / len : 0;
    const wgZidodSettings ls = L->GetSettings(), rs = R->GetSettings();
    const wgProfileGrid gl =
        wgGetProfileGrid(*lhsGuide, ls.GetActiveSolverParms(), ls.mlp.nx.GetValue(), ls.mlp.ny.GetValue());
    wgVMProfile atRight;
    Vector<cx> fl, bl, fr, br;
    // Both ends as sections of length 0 at distance z and z - len.
    buildXYprofile(out, gl, fl, bl, L, 0, Clf, bwdLeft, type, z);
    if (zrerr()) return;
    const wgProfileGrid gr =
        wgGetProfileGrid(*rhsGuide, rs.GetActiveSolverParms(), rs.mlp.nx.GetValue(), rs.mlp.ny.GetValue());
    buildXYprofile(atRight, gr, fr, br, R, 0, fwdRight, Crb, type, z - len);
    if (zrerr()) return;
    if (fl.size() == fr.size() && bl.size() == br.size()) {
        fwd.alloc(fl.size());
        bwd.alloc(bl.size());
        for (int i = 1; i <= fl.size(); ++i) fwd[i] = (1 - w) * fl[i] + w * fr[i];
        for (int i = 1; i <= bl.size(); ++i) bwd[i] = (1 - w) * bl[i] + w * br[i];
    } else {
        // Ends of different mode counts: the amplitudes of the nearer end.
        fwd = w < 0.5 ? fl : fr;
        bwd = w < 0.5 ? bl : br;
    }
    if (type == SV_FIELD_AMPLITUDES) return;
    MorphVmp(out, atRight, w);
    if (zrerr()) return;
    out.components = WG_CPT_ALL;
    out.bidirectional = type == SV_FIELD_TOTAL;
}

void SVTPsection::getVZfield(float& rmin, float& rmax, List<PlotDataElt>& list, const Vector<cx>& Clf,
                             const Vector<cx>& Crb, uint32_t code, int type, int n, int direction, bool cut,
                             double cutOffset)
{
    svLogVZentry("buildVZprofile", Clf, Crb);
    const double len = GetLength();
    if (!svZProfileStarts(rmin, rmax, len, n, direction)) return;
    wgEVlistImpl* L = PieceList(lhsGuide);
    wgEVlistImpl* R = PieceList(rhsGuide);
    if (!L || !R) return;
    Vector<cx> bwdLeft, fwdRight;
    calcOutputVectors(smat, bwdLeft, fwdRight, Clf, Crb);
    if (zrerr()) return;
    double wl = 0, hl = 0, wr = 0, hr = 0;
    lhsGuide->GetSize(wl, hl);
    rhsGuide->GetSize(wr, hr);
    const double El = direction == 1 ? wl : hl, Er = direction == 1 ? wr : hr;
    const double dz = len / n;
    for (int i = 0; i < n; ++i) {
        const double g = double(i) / n, z = g * len;
        double a1 = 0, a2 = 0, dh = 0, dv = 0;
        GetOffsets(a1, a2, dh, dv, z);
        // The slice sits at the offset in the plane shown; the cut line
        // across it (along the other direction) moves with the offset in
        // that other direction.
        const double D = direction == 1 ? dh : dv, across = cutOffset - (direction == 1 ? dv : dh);
        // Each end as a section of length 0: the left one's modes carried
        // forward to z, the right one's back to z - len.
        Array1d<float> A1, A2, B1, B2;
        const int ga = BuildSectionVZprofile(A1, A2, L, 0, Clf, bwdLeft, code, type, direction, cut, across, z);
        if (wgRunStep() || ga == 0 || zrerr()) return;
        const int gb = BuildSectionVZprofile(B1, B2, R, 0, fwdRight, Crb, code, type, direction, cut, across, z - len);
        if (wgRunStep() || gb == 0 || zrerr()) return;
        // Ends sampled on different grids: the nearer end's samples alone.
        const bool same = A1.get_ubd() == B1.get_ubd() && ga == gb;
        const double wa = same ? 1 - g : (g < 0.5 ? 1 : 0), wb = same ? g : 1 - wa;
        const Array1d<float>& ref = wa >= wb ? A1 : B1;
        const int m = ref.get_ubd();
        const int arrays = wa >= wb ? ga : gb;
        list.append(PlotDataElt());
        PlotDataElt& rec = list[list.size()];
        rec.field1.alloc(0, 1);
        if (arrays > 1) rec.field2.alloc(0, 1);
        rec.field1[0].alloc(0, m);
        if (arrays > 1) rec.field2[0].alloc(0, m);
        for (int j = 0; j <= m; ++j) {
            rec.field1[0][j] = float(wa * (wa > 0 ? A1[j] : 0) + wb * (wb > 0 ? B1[j] : 0));
            if (arrays > 1) rec.field2[0][j] = float(wa * (wa > 0 ? A2[j] : 0) + wb * (wb > 0 ? B2[j] : 0));
        }
        rec.field1[1] = rec.field1[0];
        if (arrays > 1) rec.field2[1] = rec.field2[0];
        GetProfileRange(rmin, rmax, rec.field1[0], arrays > 1 ? rec.field2[0] : rec.field1[0], arrays);
        const double E = (1 - g) * El + g * Er;
        rec.xaxis.alloc(0, m);
        for (int j = 0; j <= m; ++j) rec.xaxis[j] = float(D - E / 2 + (m > 0 ? double(j) / m * E : 0));
        rec.zaxis.alloc(0, 1);
        rec.zaxis[0] = float(z);
        rec.zaxis[1] = float(z + dz);
    }
}

void SVTPsection::getZsequence(Array2d<cx>& total, Array2d<cx>& fwd, Array2d<cx>& bwd, const Vector<cx>& Clf,
                               const Vector<cx>& Crb, double z0, int count, double x, double y, double dz)
{
    if (zrerr()) return;
    wgEVlistImpl* L = PieceList(lhsGuide);
    wgEVlistImpl* R = PieceList(rhsGuide);
    if (!L || !R) {
        CodeError("SVTPsection::getZsequence", "wx/tessolan/svtaper", __LINE__);
        return;
    }
    Vector<cx> bwdLeft, fwdRight;
    calcOutputVectors(smat, bwdLeft, fwdRight, Clf, Crb);
    if (zrerr()) return;
    cx epsL[3], epsR[3];
    if (!PermittivityAt(*lhsGuide, *L, GetMaterbase(), x, y, epsL) ||
        !PermittivityAt(*rhsGuide, *R, GetMaterbase(), x, y, epsR))
        return;
    const double len = GetLength();
    // Both ends as sections of length 0: the left one's samples at z, the
    // right one's at z - len.
    Array2d<cx> tl, fl, bl, tr, fr, br;
    buildZseqinXY(tl, fl, bl, L, 0, Clf, bwdLeft, z0, count, dz, x, y, epsL, epsL);
    if (zrerr()) return;
    buildZseqinXY(tr, fr, br, R, 0, fwdRight, Crb, z0 - len, count, dz, x, y, epsR, epsR);
    if (zrerr()) return;
    Array2d<cx>* out[3] = {&total, &fwd, &bwd};
    const Array2d<cx>* atLeft[3] = {&tl, &fl, &bl};
    const Array2d<cx>* atRight[3] = {&tr, &fr, &br};
    for (int k = 0; k < 3; ++k) {
        out[k]->alloc(1, count, 1, SV_ZS_COUNT);
        for (int j = 1; j <= count; ++j) {
            const double w = len > 0 ? (z0 + (j - 1) * dz) / len : 0;
            for (int c = 1; c <= SV_ZS_COUNT; ++c)
                (*out[k])[j][c] = (1 - w) * (*atLeft[k])[j][c] + w * (*atRight[k])[j][c];
        }
    }
}
