#include "simulator/transport/bct_input.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "simulator/cln/cln_network.h"
#include "simulator/core/bas_deallocate.h"
#include "simulator/core/model_state.h"
#include "simulator/flow/flow_budget.h"
#include "simulator/flow/flow_properties.h"
#include "simulator/processes/node_use.h"
#include "simulator/solvers/finite_values.h"
#include "simulator/solvers/iteration_history.h"
#include "simulator/transport/bct_entries.h"
#include "simulator/transport/bct_state.h"
#include "simulator/transport/pcb_package.h"
#include "simulator/utilities/array_readers.h"
#include "simulator/utilities/format.h"
#include "simulator/utilities/single_precision.h"
#include "simulator/utilities/units.h"
#include "simulator/utilities/words.h"

namespace sim {

namespace {

constexpr int line_length = 200;

std::size_t count(int n) { return n > 0 ? static_cast<std::size_t>(n) : 0; }

int list_unit_of_run() { return global_dimensions.LIST_UNIT; }

// The BCT file (or the CLN file, which holds the network nodes' transport
// arrays) as stop messages name it.
std::string bct_file_text(int unit, const char* kind = "BCT") {
  return std::string(kind) + " FILE " + unit_file_name(unit) + " (UNIT " + std::to_string(unit) + ")";
}

// A refusal: the text in the list file, then the stop (console and standard
// error).
[[noreturn]] void refuse(int unit, const std::string& what, const char* kind = "BCT") {
  const std::string text = bct_file_text(unit, kind) + ": " + what;
  const int iout = list_unit_of_run();
  if (iout > 0) write_record(iout, " " + text);
  STOP_WITH_MESSAGE(text);
}

// The fifteen values of the option record.
struct option_record {
  int ITRNSP = 0, IBCTCB = 0, MCOMP = 0, IC_IBOUND_FLG = 0, ITVD = 0, IADSORB = 0, ICT = 0;
  float CINACT = 0.0f, CICLOSE = 0.0f;
  int IDISP = 0, IXDISP = 0;
  float DIFFNC = 0.0f;
  int IZOD = 0, IFOD = 0, IFMBC = 0;
};

option_record read_option_record(int in, int iout) {
  option_record r;
  if (global_options.FREE_FORMAT_FLAG != 0) {
    std::string line(line_length, ' ');
    READ_LINE_SKIP_COMMENTS(in, iout, line);
    word_reader w{line, in, iout};
    r.ITRNSP = w.next_integer();
    r.IBCTCB = w.next_integer();
    r.MCOMP = w.next_integer();
    r.IC_IBOUND_FLG = w.next_integer();
    r.ITVD = w.next_integer();
    r.IADSORB = w.next_integer();
    r.ICT = w.next_integer();
    r.CINACT = w.next_real();
    r.CICLOSE = w.next_real();
    r.IDISP = w.next_integer();
    r.IXDISP = w.next_integer();
    r.DIFFNC = w.next_real();
    r.IZOD = w.next_integer();
    r.IFOD = w.next_integer();
    r.IFMBC = w.next_integer();
    return r;
  }
  // Fixed fields of 10 columns; a real without a decimal point has three
  // implied decimals.
  static const edit_format fixed("(7I10,2F10.3,2I10,F10.3,3I10)");
  const input_target targets[] = {r.ITRNSP, r.IBCTCB, r.MCOMP,  r.IC_IBOUND_FLG, r.ITVD,
                                  r.IADSORB, r.ICT,   r.CINACT, r.CICLOSE,       r.IDISP,
                                  r.IXDISP, r.DIFFNC, r.IZOD,   r.IFOD,          r.IFMBC};
  std::string line(line_length, ' ');
  if (!read_fixed_record(in, line, iout)) refuse(in, "THE FILE ENDS WHERE THE OPTION RECORD IS REQUIRED");
  text_records record({line});
  read_formatted(record, fixed, targets, read_options{true});
  // An exponent is taken as written, with or without a point: 1E-8 is
  // 1.0E-8, where the implied decimals would make it 1.0E-11.
  const struct {
    std::size_t first;  // the field's first column, from 0
    float& value;
  } reals[] = {{70, r.CINACT}, {80, r.CICLOSE}, {110, r.DIFFNC}};
  for (const auto& [first, value] : reals) {
    const std::string field = line.substr(first, 10);
    if (field.find_first_of("EeDd") == std::string::npos || field.find('.') != std::string::npos) continue;
    text_records as_written({field});
    const input_target target[] = {value};
    read_formatted(as_written, cached_format("(F10.0)"), target);
  }
  return r;
}

void echo_integer(int iout, const char* label, int value) {
  write_formatted(iout, "(1X,A,I3)", {label, value});
}
void echo_real(int iout, const char* label, double value) {
  write_formatted(iout, "(1X,A,G13.5)", {label, value});
}

void echo_options(int iout, const option_record& r, double ciclose) {
  echo_integer(iout, "TRANSPORT FLAG (ITRNSP)                             =", r.ITRNSP);
  echo_integer(iout, "C-B-C FLUX FLAG OR UNIT NUMBER (IBCTCB)             =", r.IBCTCB);
  echo_integer(iout, "NUMBER OF MOBILE COMPONENTS (MCOMP)                 =", r.MCOMP);
  echo_integer(iout, "ACTIVE DOMAIN SAME AS FOR FLOW FLAG (IC_IBOUND_FLG) =", r.IC_IBOUND_FLG);
  echo_integer(iout, "TVD SCHEME FLAG AND FCT COUNT (ITVD)                =", r.ITVD);
  echo_integer(iout, "ADSORPTION FLAG (IADSORB)                           =", r.IADSORB);
  echo_integer(iout, "FLAG TO SOLVE FOR TOTAL CONCENTRATION (ICT)         =", r.ICT);
  echo_real(iout, "CONCENTRATION AT INACTIVE CELLS (CINACT)            =", widen(r.CINACT));
  echo_real(iout, "SOLVER TOLERANCE FOR TRANSPORT (CICLOSE)            =", ciclose);
  echo_integer(iout, "DISPERSION FLAG (IDISP)                             =", r.IDISP);
  echo_integer(iout, "CROSS-DISPERSION FLAG (IXDISP)                      =", r.IXDISP);
  echo_real(iout, "DIFFUSION COEFFICIENT (DIFFNC)                      =", widen(r.DIFFNC));
  echo_integer(iout, "ZERO-ORDER DECAY FLAG (IZOD)                        =", r.IZOD);
  echo_integer(iout, "FIRST-ORDER DECAY FLAG (IFOD)                       =", r.IFOD);
  echo_integer(iout, "FLOW ERROR CORRECTION FLAG OR UNIT NUMBER (IFMBC)   =", r.IFMBC);
}

// Flag combinations whose later steps would use arrays that the settings do
// not create.
void refuse_unusable_flags(int in, const option_record& r) {
  const std::string flags = "IADSORB = " + std::to_string(r.IADSORB) + ", IZOD = " +
                            std::to_string(r.IZOD) + ", IFOD = " + std::to_string(r.IFOD) +
                            ", IDISP = " + std::to_string(r.IDISP);
  // A sorption code other than 1 (linear) and 2 (Freundlich) reads the
  // sorption arrays and counts sorbed mass in the initial mass, yet the
  // storage term holds none, and sorbed-phase first-order decay would take
  // the Freundlich branch without exponents to read.
  if (r.IADSORB < 0 || r.IADSORB > 2)
    refuse(in, "IADSORB MUST BE 0, 1 OR 2 (" + flags + ")");
  // A decay code selects the terms of codes 1 to 3; another, taken as read,
  // selects none, except with sorption: the sorbed-phase decay of the budget
  // takes every code of 2 or more, and would read an array only codes 2 and
  // 3 create and book a decay the equations never apply.
  if ((r.IZOD > 3 || r.IFOD > 3) && r.IADSORB > 0)
    refuse(in, "IZOD AND IFOD MUST EACH BE 0, 1, 2 OR 3 (" + flags + ")");
  if ((r.IZOD == 3 || r.IFOD == 3) && r.IADSORB <= 0)
    refuse(in, "IZOD OR IFOD OF 3 NEEDS SORPTION, IADSORB > 0 (" + flags + ")");
  if (r.IDISP > 2) refuse(in, "IDISP MUST NOT EXCEED 2 (" + flags + ")");
  if (r.IDISP < 0 && global_options.CLN_UNIT > 0)
    refuse(in, "A NEGATIVE IDISP CANNOT BE USED WITH CLN NODES (" + flags + ")");
  // Diffusion enters the dispersion conductances only.
  if (r.IDISP > 0 && r.ITRNSP == 1) check_value("BCT", BCT_DIFFNC, widen(r.DIFFNC), "THE OPTION RECORD");
}

// The pass count of ITVD, formed in 64 bits (-ITVD of the lowest integer
// does not fit in 32).
std::int64_t pass_limit(int itvd) {
  return itvd == 0 ? 1 : std::abs(static_cast<std::int64_t>(itvd));
}

// Counts that size the species arrays, checked in 64 bits before anything
// is created: the species number is printed in three columns, and a
// species array of every node must stay within the 32-bit counts that
// index it.
void refuse_unusable_counts(int in, const option_record& r) {
  if (r.MCOMP > MAXIMUM_SPECIES)
    refuse(in, "MCOMP = " + std::to_string(r.MCOMP) + " SPECIES ARE MORE THAN THE " +
                   std::to_string(MAXIMUM_SPECIES) + " THIS VERSION CAN NUMBER");
  const std::int64_t neqs = std::max(global_dimensions.NEQS, 0);
  const std::int64_t values = neqs * std::max(r.MCOMP, 0);
  if (values > std::numeric_limits<int>::max())
    refuse(in, "MCOMP = " + std::to_string(r.MCOMP) + " SPECIES OF " + std::to_string(neqs) + " NODES NEED " +
                   std::to_string(values) + " CONCENTRATIONS, MORE THAN " +
                   std::to_string(std::numeric_limits<int>::max()));
  if (pass_limit(r.ITVD) > std::numeric_limits<int>::max())
    refuse(in, "ITVD = " + std::to_string(r.ITVD) + " ASKS FOR MORE THAN " +
                   std::to_string(std::numeric_limits<int>::max()) + " PASSES");
}

bool zero_order_water(const bct_transport_record& t) {
  return t.IZOD == 1 || (t.IZOD == 3 && t.IADSORB > 0);
}
bool zero_order_soil(const bct_transport_record& t) {
  return (t.IZOD == 2 || t.IZOD == 3) && t.IADSORB > 0;
}
bool first_order_water(const bct_transport_record& t) {
  return t.IFOD == 1 || (t.IFOD == 3 && t.IADSORB > 0);
}
bool first_order_soil(const bct_transport_record& t) {
  return (t.IFOD == 2 || t.IFOD == 3) && t.IADSORB > 0;
}

void create_arrays(bct_transport_record& t) {
  const global_dimensions_record& d = global_dimensions;
  const std::size_t neqs = count(d.NEQS), nodes = count(d.NODES), species = count(t.MCOMP);
  const std::size_t limit = first_history_length(t.TRANSPORT_ITERATION_LIMIT);
  t.neqs = d.NEQS;
  t.nodes = d.NODES;
  t.ICBUND.allocate(neqs, 0);
  t.POROSITY.allocate(nodes, 0.0f);
  t.CONC.allocate(neqs * species, 0.0);
  t.CONC_OLD.allocate(neqs * species, 0.0);
  t.INITIAL_MASS.allocate(species, 0.0);
  t.ADVECTION_DISPERSION_MATRIX.allocate(count(d.NJA), 0.0);
  t.PCB_NODE_FLAG.allocate(neqs, 0);
  t.FROZEN_NODES.allocate(neqs, 0);
  if (t.IADSORB != 0) t.ADSORPTION_COEFFICIENT.allocate(nodes * species, 0.0f);
  if (t.IADSORB == 2) t.FREUNDLICH_EXPONENT.allocate(nodes * species, 0.0f);
  t.ITERATION_MAX_CHANGE.allocate(limit, 0.0);
  t.ITERATION_MAX_CHANGE_CELL.allocate(3 * limit, 0);
  t.ITERATION_MAX_CHANGE_CLN.allocate(limit, 0.0);
  t.ITERATION_MAX_CHANGE_CLN_NODE.allocate(limit, 0);
  if (t.IDISP > 0) {
    t.NODE_VELOCITY.allocate(3 * neqs, 0.0f);
    t.VELOCITY_WEIGHTS.allocate(3 * neqs, 0.0f);
    t.NODE_DISPERSION.allocate(3 * neqs, 0.0);
    t.LONG_DISPERSIVITY_X.allocate(neqs, 0.0f);
    t.LONG_DISPERSIVITY_Y.allocate(nodes, 0.0f);
    t.LONG_DISPERSIVITY_Z.allocate(nodes, 0.0f);
    t.TRANS_DISPERSIVITY_XY.allocate(neqs, 0.0f);
    t.TRANS_DISPERSIVITY_YZ.allocate(nodes, 0.0f);
    t.TRANS_DISPERSIVITY_XZ.allocate(nodes, 0.0f);
    if (t.IXDISP != 0) {
      t.LONG_DISPERSIVITY_XY.allocate(neqs, 0.0f);
      t.LONG_DISPERSIVITY_YZ.allocate(nodes, 0.0f);
      t.LONG_DISPERSIVITY_XZ.allocate(nodes, 0.0f);
      t.CONC_GRADIENT_X.allocate(nodes, 0.0f);
      t.CONC_GRADIENT_Y.allocate(nodes, 0.0f);
      t.CONC_GRADIENT_Z.allocate(nodes, 0.0f);
      t.GRADIENT_WEIGHTS.allocate(3 * nodes, 0.0f);
    }
  }
  if (zero_order_water(t)) t.ZERO_ORDER_DECAY_WATER.allocate(neqs * species, 0.0f);
  if (zero_order_soil(t)) t.ZERO_ORDER_DECAY_SOIL.allocate(neqs * species, 0.0f);
  if (first_order_water(t)) t.FIRST_ORDER_DECAY_WATER.allocate(neqs * species, 0.0f);
  if (first_order_soil(t)) t.FIRST_ORDER_DECAY_SOIL.allocate(neqs * species, 0.0f);
}

void read_imbalance_units(int in, int iout) {
  global_options_record& o = global_options;
  bct_transport_record& t = bct_transport;
  o.MBEGWUNF = 0;
  t.MBEGWUNT = 0;
  o.MBECLNUNF = 0;
  t.MBECLNUNT = 0;
  if (o.FREE_FORMAT_FLAG != 0) {
    std::string line(line_length, ' ');
    READ_LINE_SKIP_COMMENTS(in, iout, line);
    word_reader w{line, in, iout};
    o.MBEGWUNF = w.next_integer();
    t.MBEGWUNT = w.next_integer();
    o.MBECLNUNF = w.next_integer();
    t.MBECLNUNT = w.next_integer();
  } else {
    read_formatted(in, "(4I10)", {o.MBEGWUNF, t.MBEGWUNT, o.MBECLNUNF, t.MBECLNUNT});
  }
  echo_integer(iout, "UNIT NUMBER FOR OUTPUT OF FLOW IMBALANCE (MBEGWUNF) =", o.MBEGWUNF);
  echo_integer(iout, "UNIT NUMBER FOR OUTPUT OF TRANSPORT IMBAL(MBEGWUNT) =", t.MBEGWUNT);
  write_record(iout, "");
  write_record(iout, "");
  echo_integer(iout, "UNNIT NUMBER FOR OUTPUT OF CLN FLOW IMBAL(MBECLNUNF)=", o.MBECLNUNF);
  echo_integer(iout, "UNIT NUMBER FOR OUTPUT OF TRANSP IMBAL  (MBECLNUNT) =", t.MBECLNUNT);
}

void write_species_header(int iout, int species) {
  write_record(iout, std::string(80, '-'));
  write_formatted(iout, "(1X,'THE FOLLOWING ARRAYS ARE READ FOR SPECIES ',1X,'NUMBER ',I3)",
                  {species});
  write_record(iout, std::string(80, '-'));
}

// The ICBUND rule over nodes first..last: the first node active for
// transport where flow is inactive stops the run.
void check_icbund(int first, int last, int unit, const char* kind) {
  const bct_transport_record& t = bct_transport;
  const model_array<int>& ibound = global_cell_arrays.IBOUND;
  for (int n = first; n <= last; ++n) {
    if (t.ICBUND(n) != 0 && ibound(n) == 0) {
      const int iout = list_unit_of_run();
      write_formatted(iout,
                      "(5X,'*** ACTIVE TRANSPORT NODE WHERE FLOW WAS INACTIVE AT ','NODE: ',I10,"
                      "' ***')",
                      {n});
      const std::string text = bct_file_text(unit, kind) + ": ACTIVE TRANSPORT NODE " +
                               std::to_string(n) + " WHERE FLOW IS INACTIVE (ICBUND " +
                               std::to_string(t.ICBUND(n)) + ", IBOUND 0)";
      write_record(iout, " " + text);
      STOP_WITH_MESSAGE(text);
    }
  }
}

// Whether the values of `rule` enter an equation in this run: none does
// when the run solves no transport (ITRNSP not 1: the file is read, nothing
// is solved), and first-order decay not with total concentrations (ICT),
// whose terms have no decay.
bool rule_used(const value_rule& rule) {
  if (!run_solves_transport()) return false;
  const bool first_order = &rule == &BCT_FIRST_ORDER_WATER || &rule == &BCT_FIRST_ORDER_SOIL;
  return !(first_order && bct_transport.ICT != 0);
}

// Checks values[i] of node first_node + i by `rule` where the node is
// active for transport and the run uses the values.
void check_transport_values(std::span<const float> values, int first_node, const value_rule& rule) {
  if (!rule_used(rule)) return;
  check_node_values("BCT", rule, values, first_node, bct_transport.ICBUND.span());
}

void copy_ibound(int first, int last) {
  for (int n = first; n <= last; ++n) bct_transport.ICBUND(n) = global_cell_arrays.IBOUND(n);
}

// One array of the grid nodes, layer by layer, into destination(1..NODES).
// Layered grids read each layer as rows x columns, unstructured ones as the
// layer's node range. With a rule, each layer's values are checked as soon
// as the layer is read.
void read_grid_real(std::span<float> destination, const char* label, int in, bool layered,
                    const value_rule* rule = nullptr) {
  const global_dimensions_record& d = global_dimensions;
  const int iout = d.LIST_UNIT;
  for (int k = 1; k <= d.NLAY; ++k) {
    std::span<float> part;
    if (layered) {
      const std::size_t per_layer = count(d.NROW) * count(d.NCOL);
      part = destination.subspan(static_cast<std::size_t>(k - 1) * per_layer, per_layer);
      READ_ARRAY_REAL_LAYER(part, label, d.NROW, d.NCOL, k, in, iout);
    } else {
      const model_array<int>& last = global_connectivity.LAST_NODE_IN_LAYER;
      const int first = last(k - 1) + 1, n = last(k) - last(k - 1);
      part = destination.subspan(count(first - 1), count(n));
      READ_ARRAY_REAL_1D(part, label, n, k, in, iout);
    }
    if (rule != nullptr)
      check_transport_values(part, static_cast<int>(part.data() - destination.data()) + 1, *rule);
  }
}

void read_grid_integer(std::span<std::int32_t> destination, const char* label, int in,
                       bool layered) {
  const global_dimensions_record& d = global_dimensions;
  const int iout = d.LIST_UNIT;
  for (int k = 1; k <= d.NLAY; ++k) {
    if (layered) {
      const std::size_t per_layer = count(d.NROW) * count(d.NCOL);
      READ_ARRAY_INTEGER_LAYER(
          destination.subspan(static_cast<std::size_t>(k - 1) * per_layer, per_layer), label,
          d.NROW, d.NCOL, k, in, iout);
    } else {
      const model_array<int>& last = global_connectivity.LAST_NODE_IN_LAYER;
      const int first = last(k - 1) + 1, n = last(k) - last(k - 1);
      READ_ARRAY_INTEGER_1D(destination.subspan(count(first - 1), count(n)), label, n, k, in,
                            iout);
    }
  }
}

// A grid array whose values at the nodes active for transport must lie in
// the rule's range.
void read_grid_checked(std::span<float> destination, const char* label, int in, bool layered,
                       const value_rule& rule) {
  read_grid_real(destination, label, in, layered, &rule);
}

// Species k's slice of a per-node array of `extent` nodes.
std::span<float> species_slice(model_array<float>& a, int extent, int k) {
  return a.span().subspan(count(extent) * count(k - 1), count(extent));
}

// Face angles of a layered grid: 0 toward the previous column of the same
// row, pi/2 toward the previous row or the layer above. A node of column 1
// has no column neighbour below it: its n - 1 is the last cell of the row
// before (with one column, every row pair).
void layered_face_angles() {
  const global_dimensions_record& d = global_dimensions;
  const global_connectivity_record& c = global_connectivity;
  model_array<float>& angle = bcf_flow_properties.FACE_ANGLE;
  const float half_pi = to_single(1.5707963267948966);
  for (int n = 1; n <= d.NODES; ++n) {
    const bool first_column = d.NCOL <= 0 || (n - 1) % d.NCOL == 0;
    for (int p = c.IA(n) + 1; p < c.IA(n + 1); ++p) {
      const int m = c.JA(p);
      if (m >= n) continue;
      angle(c.SYMMETRIC_INDEX(p)) = (m == n - 1 && !first_column) ? 0.0f : half_pi;
    }
  }
}

void read_face_angles(int in, bool layered) {
  bcf_flow_properties_record& f = bcf_flow_properties;
  // Pairs the grid rule does not reach (those of network nodes) read 0.
  if (f.ANISOTROPY_FLAG == 0 || !f.FACE_ANGLE.allocated())
    f.FACE_ANGLE.allocate(count(global_dimensions.NJAS), 0.0f);
  if (layered) {
    layered_face_angles();
    return;
  }
  const global_connectivity_record& c = global_connectivity;
  READ_CONNECTION_ARRAY_REAL(f.FACE_ANGLE.span(), c.GRID_IA.span(), "              FACE ANGLE",
                             c.GRID_NJA, in, global_dimensions.LIST_UNIT,
                             global_dimensions.IDSYMRD);
}

void read_species_arrays(int in, int ic_ibound_flag, bool layered) {
  bct_transport_record& t = bct_transport;
  const global_dimensions_record& d = global_dimensions;
  const int iout = d.LIST_UNIT;
  const std::size_t nodes = count(d.NODES);
  // 1. Transport boundary codes.
  if (ic_ibound_flag == 0) {
    read_grid_integer(t.ICBUND.span().subspan(0, nodes), "                  ICBUND", in, layered);
    check_icbund(1, d.NODES, in, "BCT");
  } else {
    copy_ibound(1, d.NODES);
  }
  // 2, 3. Porosity and bulk density.
  read_grid_checked(t.POROSITY.span(), "                POROSITY", in, layered, BCT_POROSITY);
  std::vector<float> bulk_density;
  if (t.IADSORB != 0) {
    bulk_density.assign(nodes, 0.0f);
    read_grid_checked(bulk_density, "            BULK DENSITY", in, layered, BCT_BULK_DENSITY);
  }
  // 4. Face angles.
  if (t.IDISP != 0) read_face_angles(in, layered);
  // 5. Dispersivities.
  if (t.IDISP == 1) {
    const std::span<float> ax = t.LONG_DISPERSIVITY_X.span().subspan(0, nodes);
    read_grid_checked(ax, "       LONG DISPERSIVITY", in, layered, BCT_LONG_DISPERSIVITY);
    for (std::size_t i = 0; i < nodes; ++i) t.LONG_DISPERSIVITY_Y[i] = t.LONG_DISPERSIVITY_Z[i] = ax[i];
    const std::span<float> txy = t.TRANS_DISPERSIVITY_XY.span().subspan(0, nodes);
    read_grid_checked(txy, "       TRNS DISPERSIVITY", in, layered, BCT_TRNS_DISPERSIVITY);
    for (std::size_t i = 0; i < nodes; ++i)
      t.TRANS_DISPERSIVITY_YZ[i] = t.TRANS_DISPERSIVITY_XZ[i] = txy[i];
  } else if (t.IDISP == 2) {
    const auto grid = [&](model_array<float>& a) { return a.span().subspan(0, nodes); };
    read_grid_checked(grid(t.LONG_DISPERSIVITY_X), " X-DIR LONG DISPERSIVITY", in, layered, BCT_X_LONG_DISPERSIVITY);
    read_grid_checked(grid(t.LONG_DISPERSIVITY_Y), " Y-DIR LONG DISPERSIVITY", in, layered, BCT_Y_LONG_DISPERSIVITY);
    read_grid_checked(grid(t.LONG_DISPERSIVITY_Z), " Z-DIR LONG DISPERSIVITY", in, layered, BCT_Z_LONG_DISPERSIVITY);
    read_grid_checked(grid(t.TRANS_DISPERSIVITY_XY), "XY-DIR TRNS DISPERSIVITY", in, layered, BCT_XY_TRNS_DISPERSIVITY);
    read_grid_checked(grid(t.TRANS_DISPERSIVITY_YZ), "YZ-DIR TRNS DISPERSIVITY", in, layered, BCT_YZ_TRNS_DISPERSIVITY);
    read_grid_checked(grid(t.TRANS_DISPERSIVITY_XZ), "XZ-DIR TRNS DISPERSIVITY", in, layered, BCT_XZ_TRNS_DISPERSIVITY);
  }
  // 6. Per species.
  std::vector<float> concentration(nodes, 0.0f);
  const int neqs = d.NEQS;
  for (int s = 1; s <= t.MCOMP; ++s) {
    write_species_header(iout, s);
    if (t.IADSORB != 0) {
      const std::span<float> kd = species_slice(t.ADSORPTION_COEFFICIENT, d.NODES, s);
      read_grid_checked(kd, "  ADSORPTION COEFFICIENT", in, layered, BCT_ADSORPTION);
      for (std::size_t i = 0; i < nodes; ++i) kd[i] = to_single(widen(kd[i]) * widen(bulk_density[i]));
    }
    if (t.IADSORB == 2)
      read_grid_checked(species_slice(t.FREUNDLICH_EXPONENT, d.NODES, s), "     FREUNDLICH EXPONENT", in,
                        layered, BCT_FREUNDLICH);
    const auto grid_part = [&](model_array<float>& a) {
      return species_slice(a, neqs, s).subspan(0, nodes);
    };
    if (t.IZOD == 1) {
      read_grid_real(grid_part(t.ZERO_ORDER_DECAY_WATER), "  ZERO-ORDER DECAY WATER", in, layered);
    } else if (t.IADSORB > 0 && t.IZOD == 2) {
      read_grid_real(grid_part(t.ZERO_ORDER_DECAY_SOIL), "   ZERO-ORDER DECAY SOIL", in, layered);
    } else if (t.IADSORB > 0 && t.IZOD == 3) {
      read_grid_real(grid_part(t.ZERO_ORDER_DECAY_WATER), "  ZERO-ORDER DECAY WATER", in, layered);
      read_grid_real(grid_part(t.ZERO_ORDER_DECAY_SOIL), "   ZERO-ORDER DECAY SOIL", in, layered);
    }
    if (t.IFOD == 1) {
      read_grid_checked(grid_part(t.FIRST_ORDER_DECAY_WATER), " FIRST-ORDER DECAY WATER", in, layered,
                        BCT_FIRST_ORDER_WATER);
    } else if (t.IADSORB > 0 && t.IFOD == 2) {
      read_grid_checked(grid_part(t.FIRST_ORDER_DECAY_SOIL), "  FIRST-ORDER DECAY SOIL", in, layered,
                        BCT_FIRST_ORDER_SOIL);
    } else if (t.IADSORB > 0 && t.IFOD == 3) {
      read_grid_checked(grid_part(t.FIRST_ORDER_DECAY_WATER), " FIRST-ORDER DECAY WATER", in, layered,
                        BCT_FIRST_ORDER_WATER);
      read_grid_checked(grid_part(t.FIRST_ORDER_DECAY_SOIL), "  FIRST-ORDER DECAY SOIL", in, layered,
                        BCT_FIRST_ORDER_SOIL);
    }
    read_grid_real(concentration, "           CONCENTRATION", in, layered);
    for (int n = 1; n <= d.NODES; ++n) t.conc(n, s) = widen(concentration[count(n - 1)]);
  }
}

// Decay rates of the grid nodes per unit bulk volume: dissolved phase times
// porosity, sorbed zero-order phase times one minus porosity.
void scale_decay_rates() {
  bct_transport_record& t = bct_transport;
  const int nodes = global_dimensions.NODES, neqs = global_dimensions.NEQS;
  const auto scale = [&](model_array<float>& a, bool solid) {
    if (!a.allocated()) return;
    for (int s = 1; s <= t.MCOMP; ++s)
      for (int n = 1; n <= nodes; ++n) {
        float& v = a(static_cast<std::ptrdiff_t>(s - 1) * neqs + n);
        const float phi = t.POROSITY(n);
        v = solid ? v * (1.0f - phi) : v * phi;
      }
  };
  if (t.IZOD == 1 || t.IZOD == 3) scale(t.ZERO_ORDER_DECAY_WATER, false);
  if ((t.IZOD == 2 || t.IZOD == 3) && t.IADSORB != 0) scale(t.ZERO_ORDER_DECAY_SOIL, true);
  if (t.IFOD == 1 || t.IFOD == 3) scale(t.FIRST_ORDER_DECAY_WATER, false);
}

// Harmonic-type mean 2ab/(a+b) in single precision; two zero dispersivities
// give 0 rather than 0/0.
float mean_dispersivity(float a, float b) {
  const float sum = a + b;
  if (sum == 0.0f) return 0.0f;
  return 2.0f * a * b / sum;
}

void mean_longitudinal_dispersivities() {
  bct_transport_record& t = bct_transport;
  if (t.IDISP <= 0 || t.IXDISP == 0) return;
  for (int n = 1; n <= global_dimensions.NODES; ++n) {
    const float ax = t.LONG_DISPERSIVITY_X(n), ay = t.LONG_DISPERSIVITY_Y(n),
                az = t.LONG_DISPERSIVITY_Z(n);
    t.LONG_DISPERSIVITY_XY(n) = mean_dispersivity(ax, ay);
    t.LONG_DISPERSIVITY_YZ(n) = mean_dispersivity(ay, az);
    t.LONG_DISPERSIVITY_XZ(n) = mean_dispersivity(ax, az);
  }
}

// The flow storage of layer types 2 and 5 (and the convertible ones) reads
// SECONDARY_STORAGE as specific yield times area: porosity may replace it
// only when every layer is of type 0, where nothing else reads it.
void porosity_into_secondary_storage() {
  bcf_flow_properties_record& f = bcf_flow_properties;
  if (!f.LAYCON.allocated()) return;
  for (std::size_t k = 0; k < f.LAYCON.size(); ++k)
    if (f.LAYCON[k] != 0) return;
  const int nodes = global_dimensions.NODES;
  if (f.SECONDARY_STORAGE.size() < count(nodes)) f.SECONDARY_STORAGE.allocate(count(nodes), 0.0f);
  for (int n = 1; n <= nodes; ++n) f.SECONDARY_STORAGE(n) = bct_transport.POROSITY(n);
}

}  // namespace

void BCT_READ_SPECIES_ARRAYS_LAYERED(int input_unit, int ic_ibound_flag) {
  read_species_arrays(input_unit, ic_ibound_flag, true);
}

void BCT_READ_SPECIES_ARRAYS_NODES(int input_unit, int ic_ibound_flag) {
  read_species_arrays(input_unit, ic_ibound_flag, false);
}

void BCT_READ_CLN_ARRAYS(int cln_unit, int ic_ibound_flag) {
  bct_transport_record& t = bct_transport;
  const int nodes = global_dimensions.NODES, neqs = global_dimensions.NEQS;
  const int ncln = cln_network.NCLNNDS;
  const int iout = global_dimensions.LIST_UNIT;
  const std::size_t first = count(nodes), cln = count(ncln);
  if (ic_ibound_flag == 0) {
    READ_ARRAY_INTEGER_1D(t.ICBUND.span().subspan(first, cln), "                  ICBUND", ncln, 0,
                          cln_unit, iout);
    check_icbund(nodes + 1, neqs, cln_unit, "CLN");
  } else {
    copy_ibound(nodes + 1, neqs);
  }
  if (t.IDISP != 0) {
    const std::span<float> along = t.LONG_DISPERSIVITY_X.span().subspan(first, cln);
    READ_ARRAY_REAL_1D(along, "DISP COEF ALONG CLN TUBE", ncln, 0, cln_unit, iout);
    check_transport_values(along, nodes + 1, BCT_CLN_LONG_DISPERSION);
    const std::span<float> across = t.TRANS_DISPERSIVITY_XY.span().subspan(first, cln);
    READ_ARRAY_REAL_1D(across, "DISP COEF FOR CLN-MATRIX", ncln, 0, cln_unit, iout);
    check_transport_values(across, nodes + 1, BCT_CLN_TRNS_DISPERSION);
  }
  std::vector<float> work(cln, 0.0f);
  for (int s = 1; s <= t.MCOMP; ++s) {
    write_species_header(iout, s);
    const auto cln_part = [&](model_array<float>& a) {
      return species_slice(a, neqs, s).subspan(first, cln);
    };
    if (t.IZOD == 1 || t.IZOD == 3) {
      READ_ARRAY_REAL_1D(work, "  ZERO-ORDER DECAY WATER", ncln, 0, cln_unit, iout);
      std::copy(work.begin(), work.end(), cln_part(t.ZERO_ORDER_DECAY_WATER).begin());
    }
    if (t.IFOD == 1 || t.IFOD == 3) {
      READ_ARRAY_REAL_1D(work, " FIRST-ORDER DECAY WATER", ncln, 0, cln_unit, iout);
      check_transport_values(work, nodes + 1, BCT_FIRST_ORDER_WATER);
      std::copy(work.begin(), work.end(), cln_part(t.FIRST_ORDER_DECAY_WATER).begin());
    }
    READ_ARRAY_REAL_1D(work, "     INITIAL CONC IN CLN", ncln, 0, cln_unit, iout);
    for (int j = 1; j <= ncln; ++j) t.conc(nodes + j, s) = widen(work[count(j - 1)]);
  }
}

void BCT_ALLOCATE_READ(int input_unit) {
  // Fresh storage for every setting and array; FACE_ANGLE is the flow
  // properties' until the options below decide.
  bct_transport = bct_transport_record{};
  install_transport_release();
  install_transport_entries();
  const int in = input_unit;
  const int iout = global_dimensions.LIST_UNIT;
  bct_transport_record& t = bct_transport;
  global_options_record& o = global_options;

  write_record(iout, "");
  write_record(iout, " BCT -- BLOCK-CENTERED TRANSPORT PACKAGE, VER. 8, 9/12/2009");
  write_formatted(iout, "(9X,'INPUT READ FROM UNIT',I3)", {in});

  const option_record r = read_option_record(in, iout);
  t.OPTION_RECORD_READ_AT = last_read_position();
  o.TRANSPORT_FLAG = r.ITRNSP;
  t.IBCTCB = r.IBCTCB;
  t.MCOMP = r.MCOMP;
  t.ITVD = r.ITVD;
  t.IADSORB = r.IADSORB;
  t.ICT = r.ICT;
  t.CINACT = r.CINACT;
  t.IDISP = r.IDISP;
  t.IXDISP = r.IXDISP;
  t.DIFFNC = r.DIFFNC;
  t.IZOD = r.IZOD;
  t.IFOD = r.IFOD;
  o.FMBE_FLAG = r.IFMBC;
  float ciclose = r.CICLOSE;
  if (ciclose < 1.0e-20f) ciclose = 1.0e-6f;
  t.CICLOSE = widen(ciclose);

  echo_options(iout, r, t.CICLOSE);
  if (t.IBCTCB > 0)
    echo_integer(iout, "CELL-BY-CELL FLUXES WILL BE SAVED ON UNIT (IBCTCB)  =", t.IBCTCB);
  if (r.ITRNSP == 1) {
    write_list(iout, {" TRANSPORT SIMULATION FOLLOWS FLOW (ITRNSP)", "         =  1"});
  } else if (r.ITRNSP == 2) {
    write_list(iout, {" RUN TRANSPORT ON PREVIOUSLY RUN FLOW-FIELD"});
    write_list(iout, {"OPTION CURRENTLY NOT AVAILABLE"});
    refuse(in, "ITRNSP = 2 (TRANSPORT ON A PREVIOUSLY RUN FLOW FIELD) IS NOT AVAILABLE");
  }
  refuse_unusable_flags(in, r);
  refuse_unusable_counts(in, r);
  t.TRANSPORT_ITERATION_LIMIT = static_cast<int>(pass_limit(r.ITVD));

  create_arrays(t);
  o.MBEGWUNF = 0;
  o.MBECLNUNF = 0;
  if (r.IFMBC != 0) read_imbalance_units(in, iout);
  t.TRANSPORT_BUDGET_TERMS.allocate(4 * count(TRANSPORT_BUDGET_ROWS) * count(t.MCOMP), 0.0);
  t.TRANSPORT_BUDGET_LABELS.assign(count(TRANSPORT_BUDGET_ROWS) * count(t.MCOMP), std::string(16, ' '));
  t.TRANSPORT_BUDGET_TERM_COUNT = 1;
  // The flows the flow budget leaves for transport, zero until its first
  // budget.
  transport_flow_exchange.TRANSPORT_CONNECTION_FLOWS.allocate(count(global_dimensions.NJAS), 0.0);
  transport_flow_exchange.TRANSPORT_CONSTANT_HEAD_FLOWS.allocate(count(global_dimensions.NEQS), 0.0f);

  if (global_dimensions.UNSTRUCTURED_FLAG != 0)
    BCT_READ_SPECIES_ARRAYS_NODES(in, r.IC_IBOUND_FLG);
  else
    BCT_READ_SPECIES_ARRAYS_LAYERED(in, r.IC_IBOUND_FLG);
  if (o.CLN_UNIT > 0) BCT_READ_CLN_ARRAYS(o.CLN_UNIT, r.IC_IBOUND_FLG);

  for (std::size_t i = 0; i < t.CONC.size(); ++i) t.CONC_OLD[i] = t.CONC[i];
  scale_decay_rates();
  mean_longitudinal_dispersivities();
  porosity_into_secondary_storage();
}

void BCT_DEALLOCATE() {
  // FACE_ANGLE is the flow properties' array; the transport input creates or
  // overwrites it, and its release goes with the transport state.
  if (bct_transport.IDISP != 0) bcf_flow_properties.FACE_ANGLE.release();
  bct_transport = bct_transport_record{};
}

namespace {

// The transport packages' states go with the shared state's release.
void release_transport_packages() {
  PCB_DEALLOCATE();
  BCT_DEALLOCATE();
}

}  // namespace

void install_transport_release() { set_transport_release(&release_transport_packages); }

}  // namespace sim
