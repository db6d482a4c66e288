// Isolation of the roots of one symmetry class between two scan points: the
// sign changes of the tracked singular values are confirmed by three
// monotone samples, refined by a damped secant on the tracked value, turned
// into modes, and the interval is split where a root lies inside it.  Also
// the mode finders' debug trace and the ordered mode list they fill.
#ifndef TESSOLAN_ENGINES_WGROOTISO_H
#define TESSOLAN_ENGINES_WGROOTISO_H

#include <string>
#include <vector>

#include "tessolan/engines/wgcalcengine.h"
#include "tessolan/engines/wgsvtrack.h"

// A trace line of the mode finders, written only while bit 0x80 of "debug"
// is set: to the message window and to a private trace file in the user's
// cache folder (created 0600, never through a symbolic link, truncated at
// the first line of a run).  kind is accepted and not used.
void ModeFinderTrace(int kind, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Closes the trace file; the next line opens it afresh.
void wgCloseModeFinderTrace();
// The path of the trace file ("" when the user has no cache folder).
std::string wgModeFinderTracePath();

// Inserts a copy of m before the first mode whose real eigenvalue is not
// larger; returns its 1-based position, or -1 (nothing inserted) when the
// list already holds the same mode.
int wgInsertMode(std::vector<wgEval>& list, const wgEval& m, wgCalcEngine* e);

// Builds the matrices of the selected classes at beta2 into ws.  With one
// class selected its matrix is left in ws[class] as well as in `work`.  An
// engine of one class that only builds through BuildW is served by BuildW.
// false when an error is set or the engine built nothing.
bool wgBuildClasses(wgRCalcEngine& e, Array1d<Matrix<double>>& ws, double beta2, const Array1d<int>& sel,
                    const wgZidodParms& zp);

// Fills mode from the state at singular index `index`: the engine's
// parameters, the eigenvalue st.x, the right singular vector as `evec`.
void ModeFromState(wgRCalcEngine& e, wgEval& mode, const wgSVDstateR& st, int index);

// Secant on s(index) projected on G's vectors between G.x and F.x:
// 0 no root, 1 at G.x, 2 at F.x, 3 inside at root.
int SVDrefineRoot(double& root, Array1d<Matrix<double>>& ws, int cls, int ncls, const wgSVDstateR& G,
                  const wgSVDstateR& F, wgRCalcEngine& e, int index, double tol, const wgZidodParms& zp);

struct wgRootSearch {
    std::vector<wgEval>* modes;  // ordered, no repeats
    int nx = 60, ny = 60;
    int cls = 1, ncls = 1;
    wgRCalcEngine* engine;
    Vector<double>* change;
    Array1d<Matrix<double>>* ws;
    bool record = false;
    std::vector<wgSVDstateR>* recorded = nullptr;  // states of new modes
    const wgZidodParms* zp;
};

// The modes of class s.cls between S1.x and S2.x (S3 a third sample
// outside), at most maxRoots new ones; returns the number filed.
int SVDfindroots(wgRootSearch& s, wgSVDstateR& S1, wgSVDstateR& S2, wgSVDstateR& S3, int maxRoots);

#endif
