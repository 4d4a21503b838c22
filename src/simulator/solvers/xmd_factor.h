#pragma once

// Helpers of the XMD incomplete factorisations (xmdprecl, xmdnfctr and
// xmdprecd are declared in xmd.h).

#include "simulator/core/model_array.h"

namespace sim {

// Makes sure that the 1-based array can take entry k: nothing when k is below
// its length, else new storage of twice the length with the old entries
// copied. Callers write entries one by one from 1 into arrays created with
// length 1, so the lengths run 1, 2, 4, 8, ... A failed creation stops the
// run with "allocate error".
void XMD_GROW_INT_ARRAY(model_array<int>& array, int k);
void XMD_GROW_REAL_ARRAY(model_array<double>& array, int k);

// Releases the work arrays that xmdnfctr keeps between numeric
// factorisations (so that a repeated factorisation allocates nothing).
// Safe to call when none exist.
void xmd_release_factor_work();

}  // namespace sim
