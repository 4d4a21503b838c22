// Steps of the basic input that belong to other records' input. Each is
// called at its place in BAS_ALLOCATE_READ; the input that carries a step out
// is called from here.

#include "simulator/core/basic_input.h"
#include "simulator/core/model_state.h"

namespace sim {

// Boundary array and starting heads of the grid nodes: read by the
// boundary-array input (layered or node form). Until it exists the arrays
// keep their start values (IBOUND 0, STRT 0).
void basic_input_boundary_and_heads() {}

// Output control on PACKAGE_UNITS(oc_row). Its name-file entry is refused
// until the output-control input exists.
void basic_input_output_control(int /*oc_row*/, int /*cln_row*/) {}

// Every budget row zero before the first step.
void basic_input_budget_rows() { budget_accumulators.zero_rows(); }

// Multiplier and zone arrays of the zone and multiplier rows. Their
// name-file entries are refused until their input exists.
void basic_input_mult_zone(int /*zone_row*/, int /*mult_row*/) {}

}  // namespace sim
