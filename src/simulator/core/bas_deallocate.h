#pragma once

// The release of the shared model state at the end of a model read or run.
//
// Callers: the tracker's model loader (after it has copied what it needs and
// after the other packages' release routines, which still read shared
// scalars such as CONDUCTIVITY_RELEASE_MODE and CLN_UNIT) and the simulator's
// driver at the end of a run. Units are left open: the caller closes them.

namespace sim {

// Releases every record of the shared model state (grid sizes, options,
// connectivity, node arrays, stress periods, unit table, budget rows),
// output control with its adaptive-stepping and fast-forward records, the
// named-parameter table, the multiplier and zone arrays and any budget list
// still waiting for entries, and forgets the list unit of the stop notice.
// With a connected linear network (CLN_UNIT >= 1) the network's own release
// runs first. Safe after an input that stopped midway and when called twice;
// afterwards the state is that of a process that never read a model.
void BAS_DEALLOCATE();

// The connected-linear-network package registers its release here; the
// shared state's release calls it while CLN_UNIT is still known.
using release_routine = void (*)();
void set_cln_release(release_routine release);
// The transport package registers its release here; it runs before the
// shared state's, while the flow properties' arrays are still known.
void set_transport_release(release_routine release);

}  // namespace sim
