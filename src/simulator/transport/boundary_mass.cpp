/*
 * Adds the solute carried by boundary flows of one species to the shared system.
 * BCT_BOUNDARY_FORMULATE calls the routine of each package in use, and these read flows already
 * stored by the flow side. Water leaving a node takes solute at the node's own concentration, a
 * diagonal term; water entering brings a given concentration, a right-hand side term with negative
 * sign. The routines accumulate, so the system must have been initialised beforehand. Constant
 * heads also use a node-to-row table that is filled before their loop and cleared after it.
 */
#include "simulator/transport/boundary_mass.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "simulator/boundaries/boundary_common.h"
#include "simulator/boundaries/ets_package.h"
#include "simulator/boundaries/evt_package.h"
#include "simulator/boundaries/recharge.h"
#include "simulator/boundaries/return_flow_lists.h"
#include "simulator/core/model_state.h"
#include "simulator/flow/flow_budget.h"
#include "simulator/transport/bct_state.h"
#include "simulator/utilities/single_precision.h"

namespace sim {

namespace {

// CHD row of each node (index n, 0 = none), NEQS + 1 entries; sized on the
// first call of a model and kept at zero between calls.
std::vector<int> chd_row_table;

// IA(n) is the position of the diagonal entry, the first one in the row of node n.
double& diagonal(int n) { return global_cell_arrays.MATRIX_COEFFICIENTS(global_connectivity.IA(n)); }
double& rhs(int n) { return global_cell_arrays.RIGHT_HAND_SIDE(n); }
bool transport_active(int n) { return bct_transport.ICBUND(n) != 0; }

// WEL, GHB and RIV: outflow on the diagonal, inflow at the row's
// concentration of the species on the right-hand side.
void list_formulate(const list_package_state& s, int fixed, int species) {
  // The flow of a row is in its last column. A flow of -5 adds -5 to the diagonal; a flow of 5 at
  // concentration 2 adds -10 to the right-hand side. Inflow without a concentration column adds
  // nothing, which amounts to a concentration of 0.
  if (s.count <= 0 || !s.list.allocated()) return;
  const int column = species_concentration_column(s, fixed, species);
  const int width = s.row_width;
  for (int i = 1; i <= s.count; ++i) {
    const int n = s.list.node(i);
    if (!transport_active(n)) continue;
    const double q = widen(s.list(i, width));
    if (q <= 0.0) {
      diagonal(n) += q;
    } else if (column > 0) {
      rhs(n) -= q * widen(s.list(i, column));
    }
  }
}

// EVT and ETS: the columns' ET flows (never positive) times the species'
// solute fraction leave at the node's concentration.
void et_formulate(const std::vector<int>& nodes, const std::vector<float>& flows, int count,
                  double fraction, bool imbalance) {
  auto& cells = global_cell_arrays;
  // The count is cut to the shorter of the two vectors, so a column without a stored node or flow
  // isn't read.
  const int limit = std::min<int>(count, static_cast<int>(std::min(nodes.size(), flows.size())));
  for (int k = 1; k <= limit; ++k) {
    const int n = nodes[static_cast<std::size_t>(k - 1)];
    if (n < 1 || !transport_active(n)) continue;
    diagonal(n) += fraction * widen(flows[static_cast<std::size_t>(k - 1)]);
    // Has the opposite sign to the flow-imbalance correction in
    // BCT_BUILD_ADVECTION_DISPERSION_MATRIX and so offsets it at this node.
    if (imbalance) diagonal(n) += cells.NODE_FLOW_BALANCE(n);
  }
}

// A species without an entry has fraction 0: evapotranspiration then takes water and leaves the
// solute behind.
float species_fraction(const std::vector<float>& fractions, int species) {
  return species >= 1 && static_cast<std::size_t>(species) <= fractions.size()
             ? fractions[static_cast<std::size_t>(species - 1)]
             : 0.0f;
}

}  // namespace

// Finds the auxiliary value named C plus the two-digit species number, counted from 1, or gives 0.
// Species 7 matches "C07" and "C07 " followed by anything after the blank, but not "C7" or "C070".
// The first match wins.
void TRANSPORT_AUX_SPECIES_COLUMN(int species, int aux_count, std::span<const std::string> names,
                                  int& result) {
  result = 0;
  if (species < 1 || species > 20) return;
  const char tens = static_cast<char>('0' + species / 10);
  const char ones = static_cast<char>('0' + species % 10);
  const int limit = std::min<int>(aux_count, static_cast<int>(names.size()));
  for (int a = 1; a <= limit; ++a) {
    const std::string& name = names[static_cast<std::size_t>(a - 1)];
    if (name.size() < 3 || name[0] != 'C' || name[1] != tens || name[2] != ones) continue;
    if (name.size() > 3 && name[3] != ' ') continue;
    result = a;
    return;
  }
}

// Converts the auxiliary position into a column of the list row: after 4 fixed columns, the second
// auxiliary value is column 6. A result of 0 means that inflow has no concentration for this
// species.
int species_concentration_column(const list_package_state& s, int fixed, int species) {
  int position = 0;
  TRANSPORT_AUX_SPECIES_COLUMN(species, s.auxiliary_count, s.aux_names, position);
  // The name stands among the auxiliary values, which end before the row's
  // last column; a row too short to hold it reads nothing.
  if (position == 0 || fixed + position > s.row_width) return 0;
  return fixed + position;
}

// Fills the table for chd_row_of_node. Must be paired with chd_rows_by_node_end, and the list must
// not change between the two, or rows would stay behind for the next call.
void chd_rows_by_node_begin() {
  const int neqs = global_dimensions.NEQS;
  // Reallocates, and zeroes, only when the number of equations differs; otherwise it relies on the
  // table having been cleared after the last use.
  if (chd_row_table.size() != static_cast<std::size_t>(neqs) + 1) chd_row_table.assign(static_cast<std::size_t>(neqs) + 1, 0);
  const list_package_state& s = chd_state;
  if (PACKAGE_UNITS(CHD_PACKAGE_ROW) <= 0 || !s.list.allocated()) return;
  // From the last row back, so that the first row naming a node wins.
  for (int i = s.count; i >= 1; --i) {
    const int n = s.list.node(i);
    if (n >= 1 && n <= neqs) chd_row_table[static_cast<std::size_t>(n)] = i;
  }
}

// Gives 0 for a node without a CHD row and for a number outside the table, including when the
// table was not yet sized.
int chd_row_of_node(int n) {
  return n >= 1 && static_cast<std::size_t>(n) < chd_row_table.size() ? chd_row_table[static_cast<std::size_t>(n)] : 0;
}

// Clears just the entries named in the list, so the cost follows the number of CHD rows and not
// the size of the model.
void chd_rows_by_node_end() {
  const list_package_state& s = chd_state;
  if (PACKAGE_UNITS(CHD_PACKAGE_ROW) <= 0 || !s.list.allocated()) return;
  for (int i = 1; i <= s.count; ++i) {
    const int n = s.list.node(i);
    if (n >= 1 && static_cast<std::size_t>(n) < chd_row_table.size()) chd_row_table[static_cast<std::size_t>(n)] = 0;
  }
}

// Works on nodes with negative IBOUND, whether or not a CHD row names them. Outflow is removed in
// either case; inflow carries solute only when a row and a concentration column exist.
void CHD_TRANSPORT_FORMULATE(int species) {
  const auto& cells = global_cell_arrays;
  const auto& flows = transport_flow_exchange.TRANSPORT_CONSTANT_HEAD_FLOWS;
  if (!flows.allocated()) return;
  const int neqs = global_dimensions.NEQS;
  const list_package_state& s = chd_state;
  const bool chd = PACKAGE_UNITS(CHD_PACKAGE_ROW) > 0 && s.list.allocated();
  const int column = chd ? species_concentration_column(s, CHD_FIXED_COLUMNS, species) : 0;
  // The table is needed for inflow concentrations alone, so it is filled and cleared under the
  // same condition.
  if (column > 0) chd_rows_by_node_begin();
  for (int n = 1; n <= neqs; ++n) {
    if (cells.IBOUND(n) >= 0 || !transport_active(n)) continue;
    const double w = widen(flows(n));
    if (w <= 0.0) {
      diagonal(n) += w;
    } else if (column > 0) {
      const int row = chd_row_of_node(n);
      if (row > 0) rhs(n) -= w * widen(s.list(row, column));
    }
  }
  if (column > 0) chd_rows_by_node_end();
}

void WEL_TRANSPORT_FORMULATE(int species) { list_formulate(wel_state, WEL_FIXED_COLUMNS, species); }
void GHB_TRANSPORT_FORMULATE(int species) { list_formulate(ghb_state, GHB_FIXED_COLUMNS, species); }
void RIV_TRANSPORT_FORMULATE(int species) { list_formulate(riv_state, RIV_FIXED_COLUMNS, species); }

// The species number isn't used, because drained water takes the node's own concentration and the
// coefficient is the same for all species.
void DRN_TRANSPORT_FORMULATE(int) {
  const list_package_state& s = drn_state;
  if (s.count <= 0 || !s.list.allocated()) return;
  for (int i = 1; i <= s.count; ++i) {
    const int n = s.list.node(i);
    if (transport_active(n)) diagonal(n) += widen(s.list(i, s.row_width));
  }
}

// Drained water leaves through the diagonal, and its returned part enters node r at the drained
// node's current concentration. That coupling is on the right-hand side, so it needs no matrix
// entry between the two nodes but lags until the concentration is updated. A returned flow of 3 at
// concentration 2 adds -6 to row r.
void DRT_TRANSPORT_FORMULATE(int species) {
  const return_flow_state& s = drt_state;
  if (s.count <= 0 || !s.list.allocated()) return;
  const auto& icbund = bct_transport.ICBUND;
  const int width = s.row_width;
  for (int i = 1; i <= s.count; ++i) {
    const int n = s.list.node(i);
    if (!transport_active(n)) continue;
    diagonal(n) += widen(s.list(i, width));
    if (s.return_columns <= 0) continue;
    // Column 6 holds the recipient node as a floating-point value; 0 or less means no return. It
    // is read only when the list has return columns, since otherwise the row holds something else
    // there.
    const int r = static_cast<int>(s.list(i, 6));
    if (r > 0 && icbund(r) > 0) rhs(r) -= widen(s.list(i, width - 1)) * bct_transport.conc(n, species);
  }
}

// Like the DRT routine, but a row can have several recipients. These lie in two parallel arrays
// shared by all rows, and column 5 of the row tells how many belong to it.
void QRT_TRANSPORT_FORMULATE(int species) {
  const return_flow_state& s = qrt_state;
  if (s.count <= 0 || !s.list.allocated()) return;
  const auto& icbund = bct_transport.ICBUND;
  const int width = s.row_width;
  // Each row's recipients start where the flow side put them: after those
  // of every earlier row with a positive count, whether or not that row's
  // node takes part in transport.
  int first = 0;
  for (int i = 1; i <= s.count; ++i) {
    const int n = s.list.node(i);
    // Read before the activity test because an inactive row must still move the starting position.
    // With counts 2, 0 and 3, the third row starts at index 2.
    const int m = s.return_columns > 0 ? static_cast<int>(s.list(i, 5)) : 0;
    if (transport_active(n)) {
      diagonal(n) -= widen(s.list(i, width));
      if (m > 0) {
        const double c = bct_transport.conc(n, species);
        for (int j = first; j < first + m; ++j) {
          const int rn = s.recipient_nodes[static_cast<std::size_t>(j)];
          if (icbund(rn) > 0) rhs(rn) -= widen(s.recipient_flows[static_cast<std::size_t>(j)]) * c;
        }
      }
    }
    if (m > 0) first += m;
  }
}

void EVT_TRANSPORT_FORMULATE(int species) {
  const evt_state_record& e = evt_state;
  const float fraction = species_fraction(e.EVT_SOLUTE_FRACTION, species);
  // With the imbalance correction switched on, it is offset at ET nodes for a species that is
  // practically not taken up.
  const bool imbalance = global_options.FMBE_FLAG != 0 && std::fabs(fraction) < 1.0e-5f;
  et_formulate(e.budget_nodes, e.EVT_TRANSPORT_FLOW, e.EVT_COLUMN_COUNT, widen(fraction), imbalance);
}

void ETS_TRANSPORT_FORMULATE(int species) {
  const ets_state_record& e = ets_state;
  et_formulate(e.budget_nodes, e.ETS_TRANSPORT_FLOW, e.ETS_COLUMN_COUNT, widen(species_fraction(e.ESFRACTION, species)),
               false);
}

// Concentrations are stored only for species whose flag is 1, so the slot is the rank among those.
// With flags 1, 0, 1, species 3 has slot 2 and species 2 has slot 0, meaning no concentration.
int recharge_concentration_slot(int species) {
  const std::vector<int>& flags = rch_state.IRCHCONC;
  if (species < 1 || static_cast<std::size_t>(species) > flags.size() ||
      flags[static_cast<std::size_t>(species - 1)] != 1)
    return 0;
  int slot = 0;
  for (int k = 1; k <= species; ++k)
    if (flags[static_cast<std::size_t>(k - 1)] == 1) ++slot;
  return slot;
}

// Negative recharge is treated as outflow at the node's concentration; positive recharge without a
// slot enters free of solute.
void RCH_TRANSPORT_FORMULATE(int species) {
  const rch_state_record& r = rch_state;
  const int slot = recharge_concentration_slot(species);
  const std::size_t capacity = static_cast<std::size_t>(r.RCH_COLUMN_CAPACITY);
  const int limit = std::min<int>(r.RCH_COLUMN_COUNT, static_cast<int>(std::min(r.budget_nodes.size(),
                                                                                 r.RECH_TRANSPORT_FLOW.size())));
  for (int k = 1; k <= limit; ++k) {
    const std::size_t i = static_cast<std::size_t>(k - 1);
    const int n = r.budget_nodes[i];
    if (n < 1 || !transport_active(n)) continue;
    const double q = widen(r.RECH_TRANSPORT_FLOW[i]);
    if (q < 0.0) {
      diagonal(n) += q;
    } else if (slot > 0) {
      // The concentrations are laid out slot after slot, each RCH_COLUMN_CAPACITY long and not
      // RCH_COLUMN_COUNT. With a capacity of 100, column 5 of slot 2 is at index 100 + 4 = 104.
      rhs(n) -= q * widen(r.RECH_CONCENTRATION[static_cast<std::size_t>(slot - 1) * capacity + i]);
    }
  }
}

// Constant heads are handled without a package test, since their flows can exist without the CHD
// package; that routine checks for itself what is available. The others run only when their unit
// number is positive. The contributions are sums, so the order affects no more than rounding.
void BCT_BOUNDARY_FORMULATE(int species) {
  CHD_TRANSPORT_FORMULATE(species);
  if (PACKAGE_UNITS(WEL_PACKAGE_ROW) > 0) WEL_TRANSPORT_FORMULATE(species);
  if (PACKAGE_UNITS(GHB_PACKAGE_ROW) > 0) GHB_TRANSPORT_FORMULATE(species);
  if (PACKAGE_UNITS(DRN_PACKAGE_ROW) > 0) DRN_TRANSPORT_FORMULATE(species);
  if (PACKAGE_UNITS(DRT_PACKAGE_ROW) > 0) DRT_TRANSPORT_FORMULATE(species);
  if (PACKAGE_UNITS(QRT_PACKAGE_ROW) > 0) QRT_TRANSPORT_FORMULATE(species);
  if (PACKAGE_UNITS(RIV_PACKAGE_ROW) > 0) RIV_TRANSPORT_FORMULATE(species);
  if (PACKAGE_UNITS(EVT_PACKAGE_ROW) > 0) EVT_TRANSPORT_FORMULATE(species);
  if (PACKAGE_UNITS(ETS_PACKAGE_ROW) > 0) ETS_TRANSPORT_FORMULATE(species);
  if (PACKAGE_UNITS(RCH_PACKAGE_ROW) > 0) RCH_TRANSPORT_FORMULATE(species);
}

}  // namespace sim
