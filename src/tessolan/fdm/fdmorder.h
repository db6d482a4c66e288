// A fill-reducing elimination order of a finite-difference operator built
// from the places of its unknowns: a geometric nested dissection.
//
// The unknowns of the 2-D operators sit at half-step places of the grid
// (Ex at (2i + 1, 2j), Ey at (2i, 2j + 1)) and couple only to places
// (0, +-2), (+-2, 0) and (+-1, +-1) away (periodic walls add couplings
// across the window; their ends on one side are eliminated last).  In the
// turned places u = x + y, v = x - y every coupling moves u and v by 0 or
// 2, and every unknown has u and v odd: one diagonal line u = c (or v = c)
// is a separator.  Diagonal separators suit the 5-point couplings: a
// part's diagonal cut holds as many unknowns as a straight one, but the
// parts it leaves are diamonds, whose boundaries (the fronts of the
// factorisation) are the shortest for their size, so that on these grids
// the factors have slightly less fill than with the LU library's own nested
// dissection and a quarter fewer operations.  Each part is split into its
// connected pieces first; where the two components couple only in a small
// region (where the permittivity varies), a ring of unknowns around it is
// the separator when it is shorter than the cut, and the rest falls apart
// into the two grids, each dissected on its own.  Parts of a few dozen
// unknowns are ordered by minimum degree.
#ifndef TESSOLAN_FDM_FDMORDER_H
#define TESSOLAN_FDM_FDMORDER_H

#include <cstdint>
#include <vector>

// order[k] is the unknown eliminated k-th (a permutation of 0 .. n - 1).
// colStart / rowIndex: the n x n pattern in compressed columns (any
// symmetry; the diagonal is ignored); placeX / placeY: the half-step place
// of every unknown.  False (order untouched) when n or an index is out of
// range or memory runs out.
bool fdmPlaceOrder(int64_t n, const int64_t* colStart, const int64_t* rowIndex, const int32_t* placeX,
                   const int32_t* placeY, std::vector<int64_t>& order);

#endif  // TESSOLAN_FDM_FDMORDER_H
