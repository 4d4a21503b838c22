#pragma once

// The flow-property package's part of every outer iteration: conductances,
// relative permeabilities, vertical conductances of convertible layers,
// diagonals, storage terms and the vertical flow correction, written into
// the system that BAS_FORMULATE has zeroed.

namespace sim {

// Seven steps in order: wetting and drying (and cell saturations of Richards
// layers); relative permeabilities (created when RICHARDS_LAYER_FLAG is 1 or
// a network is present); conductances from the stored factors; vertical
// conductances of convertible layers (layer-property input only, when
// CONSTANTCV is 0); diagonals; storage of transient periods; the vertical
// flow correction with VFC_HEAD (unless NOVFC is 1). The per-iteration arrays
// it creates are released by the solver's outer iteration that follows.
void BCF_FORMULATE(int& iteration, int& time_step, int& period);

// Vertical flow correction head of a node: TOP plus the smoothed positive
// part of HNEW - TOP.
double vfc_head(double head, double top);

}  // namespace sim
