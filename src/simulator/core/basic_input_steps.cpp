// Steps of the basic input that belong to other records' input. Each is
// called at its place in BAS_ALLOCATE_READ; the input that carries a step out
// is called from here.

#include "simulator/core/basic_input.h"
#include "simulator/core/boundary_array.h"
#include "simulator/core/model_state.h"
#include "simulator/core/mult_zone_input.h"
#include "simulator/core/output_control.h"
#include "simulator/core/package_table.h"

namespace sim {

// Boundary array and starting heads of the grid nodes, layered or node form.
void basic_input_boundary_and_heads() {
  if (global_dimensions.UNSTRUCTURED_FLAG != 0) {
    BAS_READ_ARRAYS_NODES();
  } else {
    BAS_READ_ARRAYS_LAYERED();
  }
}

// Output control on PACKAGE_UNITS(oc_row).
void basic_input_output_control(int oc_row, int cln_row) {
  OC_ALLOCATE_READ(global_dimensions.NLAY, PACKAGE_UNITS(oc_row), global_dimensions.LIST_UNIT,
                   global_options.FREE_FORMAT_FLAG, BUDGET_ROW_COUNT, PACKAGE_UNITS(BCT_ROW),
                   PACKAGE_UNITS(cln_row));
}

// Every budget row zero before the first step.
void basic_input_budget_rows() { budget_accumulators.zero_rows(); }

// Multiplier and zone arrays of the zone and multiplier rows.
void basic_input_mult_zone(int zone_row, int mult_row) {
  MULT_ZONE_ALLOCATE_READ(PACKAGE_UNITS(zone_row), PACKAGE_UNITS(mult_row));
}

}  // namespace sim
