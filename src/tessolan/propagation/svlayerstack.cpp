/*
 * Each plane wave is handled as a scalar scattering problem of its own: entry k of a result is
 * worked out from entry k of the inputs. SetInterface and SetPropagation fill the elementary
 * records, Combine joins two of them, and the two cascades alternate interfaces and layers from
 * either end. Their partial records meet in LayerFieldAmplitudes: for layer k of a stack the left
 * part is partial[k - 1] of CascadeLayers and the right part is partial[k] of
 * CascadeLayersFromRight. Records that are joined must share one grid and routinetype.
 */
#include "tessolan/propagation/svlayerstack.h"

#include <cmath>

namespace {

using cx = std::complex<double>;
constexpr double kTwoPi = 6.283185307179586;

int BlockSize(const FSgrid& g) { return (g.nx + 1) * (g.ny + 1); }
int BlockCount(int routinetype) { return routinetype == 2 ? 4 : 2; }

}  // namespace

int PlaneWaveCount(const FSgrid& grid, int routinetype) { return BlockCount(routinetype) * BlockSize(grid); }

int SpectrumIndex(int i, int j, int Nx, int Ny) { return Ny * ((i + Nx / 2) % Nx) + ((j + Ny / 2) % Ny) + 1; }

void TRstructV::SetInterface(const FSgrid& grid, double na, double nb, int routinetype)
{
    const int NN = BlockSize(grid), P = PlaneWaveCount(grid, routinetype);
    lr.alloc(P);
    rl.alloc(P);
    ll.alloc(P);
    rr.alloc(P);
    // The sum must not be zero. For na = 1 and nb = 1.5 the E factors are lr = 0.8, rl = 1.2, ll =
    // -0.2 and rr = 0.2; the H factors swap the two transmissions and both signs. Equal indices
    // give transmission 1 and reflection 0.
    const double s = na + nb;
    // E blocks are the even-numbered blocks (Ex, Ey), H blocks the odd ones.
    for (int b = 0; b < BlockCount(routinetype); ++b) {
        const bool e = b % 2 == 0;
        const cx tlr = e ? 2 * na / s : 2 * nb / s, trl = e ? 2 * nb / s : 2 * na / s;
        const cx rll = e ? (na - nb) / s : (nb - na) / s;
        for (int k = b * NN + 1; k <= (b + 1) * NN; ++k) {
            lr[k] = tlr;
            rl[k] = trl;
            ll[k] = rll;
            rr[k] = -rll;
        }
    }
}

void TRstructV::SetPropagation(const FSgrid& grid, double n, int routinetype, double d, double lambda)
{
    const int Nx = grid.nx + 1, Ny = grid.ny + 1, NN = Nx * Ny, P = PlaneWaveCount(grid, routinetype);
    lr.alloc(P);
    ll.alloc(P);
    rr.alloc(P);
    // The step is 2π over the Fourier period: nx = 3 across 3 um gives 4 points, a period of 4 um
    // and a step of about 1.571 per um. An axis with nx = 0 gets step 0, which avoids a division
    // by zero and also cancels the frequency number 1 its single point would have.
    const double dkx = grid.nx > 0 ? kTwoPi / (Nx * (grid.x1 - grid.x0) / grid.nx) : 0;
    const double dky = grid.ny > 0 ? kTwoPi / (Ny * (grid.y1 - grid.y0) / grid.ny) : 0;
    const double k = kTwoPi * n / lambda;
    for (int i = 1; i <= Nx; ++i) {
        const double kx = dkx * (i - Nx / 2);
        for (int j = 1; j <= Ny; ++j) {
            const double ky = dky * (j - Ny / 2);
            cx kz = std::sqrt(cx(k * k - kx * kx - ky * ky, 0));
            if (kz.real() != 0) {
                if (kz.real() < 0) kz = -kz;
            } else if (kz.imag() < 0) {
                kz = -kz;
            }
            cx f;
            if (kz.imag() != 0) {
                const cx w = cx(0, 1) * kz * d;
                // For an evanescent wave kz is i·κ, so w is -κd. Beyond 80 the factor is set to
                // exactly 0 instead of a tiny number that would be carried through every later
                // product.
                f = w.real() < -80 ? cx(0) : std::exp(w);
            } else {
                f = cx(std::cos(kz.real() * d), std::sin(kz.real() * d));
            }
            const int pos = SpectrumIndex(i, j, Nx, Ny);
            // The phase depends on kz alone, so all field blocks get the same factor at the same
            // position.
            for (int b = 0; b < BlockCount(routinetype); ++b) lr[b * NN + pos] = f;
        }
    }
    rl = lr;
}

void TRstructV::Combine(const TRstructV& A, const TRstructV& B)
{
    // B is read up to A's length, so a shorter B would be read past its end.
    const int P = A.lr.size();
    // Entry k of the result depends on entry k of A and B alone, so the
    // result may be A or B itself.
    if (this != &A) {
        for (Vector<cx>* v : {&lr, &rl, &ll, &rr})
            if (v->size() != P) v->alloc(P);
    }
    cx *Rlr = lr.get_block(), *Rrl = rl.get_block(), *Rll = ll.get_block(), *Rrr = rr.get_block();
    const cx *alr = A.lr.get_block(), *arl = A.rl.get_block(), *all = A.ll.get_block(), *arr = A.rr.get_block();
    const cx *blr = B.lr.get_block(), *brl = B.rl.get_block(), *bll = B.ll.get_block(), *brr = B.rr.get_block();
    for (int k = 0; k < P; ++k) {
        // The waves bouncing between A's right side and B's left side form a geometric series with
        // the sum 1/D. Joining the E factors of 1 to 1.5 directly with those of 1.5 to 1 gives D =
        // 1 - 0.2·0.2 = 0.96, lr = 1.2·0.8/0.96 = 1 and ll = -0.2 + 1.2·0.2·0.8/0.96 = 0, as for
        // no layer at all.
        const cx D = 1.0 - bll[k] * arr[k];
        const double m2 = D.real() * D.real() + D.imag() * D.imag();
        // 1/D without the library's scaled division: |D| lies near 1 for
        // every physical stack, far from overflow.
        const cx q = std::fabs(D.real()) + std::fabs(D.imag()) == 0 ? cx(0) : std::conj(D) / m2;
        // All eight inputs are copied before the first write, because the result's storage may be
        // that of A or B.
        const cx a_lr = alr[k], a_rl = arl[k], a_ll = all[k], a_rr = arr[k];
        const cx b_lr = blr[k], b_rl = brl[k], b_ll = bll[k], b_rr = brr[k];
        Rlr[k] = b_lr * q * a_lr;
        Rrl[k] = a_rl * q * b_rl;
        Rll[k] = a_ll + a_rl * q * b_ll * a_lr;
        Rrr[k] = b_rr + b_lr * q * a_rr * b_rl;
    }
}

double StackLayerIndex(const wgLayer& l) { return l.GetNTensor()[1].real(); }
double StackLayerThickness(const wgLayer& l) { return l.size.GetValue(); }

void CascadeLayers(TRstructV& result, const FSgrid& grid, double nLeft, double nRight, int routinetype, double lambda,
                   const List<wgLayer>& layers, Array1d<TRstructV>& partial)
{
    const int L = layers.size();
    if (L < 1) {
        partial.alloc(0, -1);
        result.SetInterface(grid, nLeft, nRight, routinetype);
        return;
    }
    partial.alloc(0, L - 1);
    partial[0].SetInterface(grid, nLeft, StackLayerIndex(layers[1]), routinetype);
    TRstructV P, X, I;
    const TRstructV* before = &partial[0];
    // Each pass appends layer i and the interface behind it. With two layers, partial[1] is the
    // entry interface, layer 1 and interface 1-2; the second pass adds layer 2 and the exit
    // interface and goes to result alone.
    for (int i = 1; i <= L; ++i) {
        const double ni = StackLayerIndex(layers[i]);
        const double next = i == L ? nRight : StackLayerIndex(layers[i + 1]);
        P.SetPropagation(grid, ni, routinetype, StackLayerThickness(layers[i]), lambda);
        X.Combine(*before, P);
        I.SetInterface(grid, ni, next, routinetype);
        result.Combine(X, I);
        if (i < L) {
            partial[i] = result;
            before = &partial[i];
        }
    }
}

void CascadeLayersFromRight(const FSgrid& grid, double nRight, int routinetype, double lambda,
                            const List<wgLayer>& layers, Array1d<TRstructV>& partial)
{
    const int L = layers.size();
    if (L < 1) {
        partial.alloc(1, 0);
        return;
    }
    partial.alloc(1, L);
    partial[L].SetInterface(grid, StackLayerIndex(layers[L]), nRight, routinetype);
    TRstructV P, X, I;
    for (int k = L; k >= 2; --k) {
        const double nk = StackLayerIndex(layers[k]);
        P.SetPropagation(grid, nk, routinetype, StackLayerThickness(layers[k]), lambda);
        X.Combine(P, partial[k]);
        I.SetInterface(grid, StackLayerIndex(layers[k - 1]), nk, routinetype);
        // The new interface goes on the left of layer k and all that follows it, so partial[k - 1]
        // leaves out the thickness of layer k - 1 itself.
        partial[k - 1].Combine(I, X);
    }
}

void LayerFieldAmplitudes(Vector<cx>& forward, Vector<cx>& backward, const FSgrid& grid, double n, int routinetype,
                          double t, double z, double lambda, const TRstructV& leftPart, const TRstructV& rightPart,
                          const Vector<cx>& aL, const Vector<cx>& aR)
{
    // R1 is all that lies right of the layer's left edge, R2 all that lies left of its right edge.
    // The forward wave is solved at the left edge and carried on by z, the backward wave at the
    // right edge and carried back by t - z. Depth z must lie in 0..t, or an evanescent factor
    // would grow. The outputs must not share storage with aL or aR, which the second loop still
    // reads.
    TRstructV Pt, Pz, Pr, R1, R2;
    Pt.SetPropagation(grid, n, routinetype, t, lambda);
    Pz.SetPropagation(grid, n, routinetype, z, lambda);
    Pr.SetPropagation(grid, n, routinetype, t - z, lambda);
    R1.Combine(Pt, rightPart);
    R2.Combine(leftPart, Pt);
    auto div = [](const cx& num, const cx& den) {
        return std::fabs(den.real()) + std::fabs(den.imag()) == 0 ? cx(0) : num / den;
    };
    const int nf = std::min(forward.size(), std::min(aL.size(), aR.size()));
    for (int k = 1; k <= nf && k <= Pz.lr.size(); ++k)
        forward[k] = Pz.lr[k] * div(leftPart.lr[k] * aL[k] + leftPart.rr[k] * R1.rl[k] * aR[k],
                                    1.0 - leftPart.rr[k] * R1.ll[k]);
    const int nb = std::min(backward.size(), std::min(aL.size(), aR.size()));
    for (int k = 1; k <= nb && k <= Pr.rl.size(); ++k)
        backward[k] = Pr.rl[k] * div(rightPart.rl[k] * aR[k] + rightPart.ll[k] * R2.lr[k] * aL[k],
                                     1.0 - rightPart.ll[k] * R2.rr[k]);
}
