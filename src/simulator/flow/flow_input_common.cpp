// Steps the BCF and LPF inputs share.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "simulator/core/grid_ranges.h"
#include "simulator/core/model_state.h"
#include "simulator/flow/conductance.h"
#include "simulator/flow/flow_input.h"
#include "simulator/flow/flow_properties.h"
#include "simulator/flow/flow_ranges.h"
#include "simulator/flow/saturation.h"
#include "simulator/utilities/array_control.h"
#include "simulator/utilities/array_readers.h"
#include "simulator/utilities/parameter_activation.h"
#include "simulator/utilities/records.h"
#include "simulator/utilities/single_precision.h"
#include "simulator/utilities/format.h"
#include "simulator/utilities/words.h"

namespace sim {

// Visits each grid connection once, from the row of its higher-numbered node, and stores the angle
// under the symmetric index that both directions share. Links to network nodes, numbered above
// NODES, are passed over and keep what FACE_ANGLE already holds.
void set_layered_face_angles() {
  const global_dimensions_record& d = global_dimensions;
  const global_connectivity_record& c = global_connectivity;
  bcf_flow_properties_record& f = bcf_flow_properties;
  const float column_angle = to_single(std::numbers::pi / 2.0);
  for (int n = 1; n <= d.NODES; ++n) {
    for (int pos = c.IA(n) + 1; pos < c.IA(n + 1); ++pos) {
      const int m = c.JA(pos);
      if (m >= n || m > d.NODES) continue;
      // The previous column of the same row is the one neighbour along a
      // row; in a one-column grid n - 1 is the previous row (or layer).
      const bool along_row = m == n - 1 && (n - 1) % d.NCOL != 0;
      // With NCOL = 5, node 7 and neighbour 6 give 6 % 5 = 1, a connection along a row with angle
      // 0, while neighbour 2 is not n - 1 and gets pi/2. With NCOL = 1 the remainder is 0 for any
      // n, so no connection counts as along a row.
      f.FACE_ANGLE(c.SYMMETRIC_INDEX(pos)) = along_row ? 0.0f : column_angle;
    }
  }
  if (global_options.PRINTFV_FLAG == 0) return;
  const int iout = d.LIST_UNIT;
  write_list(iout, {"FACE ANGLE IS BELOW, 22G15.6, UNSYMMETRIC"});
  std::vector<float> by_position(static_cast<std::size_t>(d.NJA), 0.0f);
  for (int pos = 1; pos <= d.NJA; ++pos) {
    const int p = c.SYMMETRIC_INDEX(pos);
    // Spreads the one stored angle over both JA positions of a connection. Positions without a
    // symmetric index above 0 stay at 0 in the listing.
    if (p > 0) by_position[static_cast<std::size_t>(pos - 1)] = f.FACE_ANGLE(p);
  }
  write_formatted_values(iout, "(1P,22G15.6)", by_position);
}

void check_connection_values(std::string_view package, const value_rule& rule, std::span<const float> values,
                             const read_position& origin) {
  // Which connections use a value matters only for one out of range.
  if (std::all_of(values.begin(), values.end(), [&](float v) { return value_in_range(rule.range, v); })) return;
  // Walks the upper triangle (m > n), so a bad value is met once per pair, in the order of the
  // lower node.
  const global_connectivity_record& c = global_connectivity;
  const int nodes = global_dimensions.NODES;
  for (int n = 1; n <= nodes; ++n) {
    for (int pos = c.IA(n) + 1; pos < c.IA(n + 1); ++pos) {
      const int m = c.JA(pos);
      if (m <= n || m > nodes) continue;
      // Symmetric indices count from 1 and the span from 0. An index of 0 wraps to the largest
      // size_t here, so the size test on the next line skips it as well as positions beyond the
      // input.
      const std::size_t p = static_cast<std::size_t>(c.SYMMETRIC_INDEX(pos) - 1);
      if (p >= values.size() || value_in_range(rule.range, values[p])) continue;
      // A connection with an end that takes no part is used only once a
      // transient boundary array turns that end on.
      // The value of a pair is the one the row of its lower node lists.
      const read_position held_at = connection_value_position(origin, n, m);
      // A pair in use stops the run at once; the value is kept for later only when at least one
      // end takes no part now.
      if (node_takes_part(n) && node_takes_part(m))
        stop_value_out_of_range(package, rule, values[p], connection_description(n, m), &held_at);
      keep_connection_value_until_used(package, rule, values[p], n, m, kept_place::connection, &held_at);
    }
  }
}

// Needs HNEW to hold the starting heads and LAYCON, TOP and BOT to be set. Cells with IBOUND 0
// keep the saturations they have.
void set_starting_saturation() {
  const global_dimensions_record& d = global_dimensions;
  const global_connectivity_record& c = global_connectivity;
  global_cell_arrays_record& cells = global_cell_arrays;
  const bcf_flow_properties_record& f = bcf_flow_properties;
  for (int k = 1; k <= d.NLAY; ++k) {
    if (f.LAYCON(k) != 4 && f.LAYCON(k) != 5) continue;
    for (int n = c.LAST_NODE_IN_LAYER(k - 1) + 1; n <= c.LAST_NODE_IN_LAYER(k); ++n) {
      if (cells.IBOUND(n) == 0) continue;
      double s = 0.0;
      BCF_SATURATED_FRACTION(n, cells.HNEW(n), cells.TOP(n) - cells.BOT(n), cells.BOT(n), s, k);
      // Old and current saturation start out equal, so the first time step begins without a change
      // in saturation between them.
      cells.CELL_SATURATION(n) = s;
      cells.CELL_SATURATION_OLD(n) = s;
    }
  }
}

// Sized for the whole grid, not just the layers of type 5, so that the arrays can be indexed by
// node number directly. Nodes outside those layers keep the initial values.
void allocate_richards_arrays() {
  bcf_flow_properties_record& f = bcf_flow_properties;
  const std::size_t nodes = static_cast<std::size_t>(global_dimensions.NODES);
  f.alpha.allocate(nodes, INITIAL_ALPHA);
  f.beta.allocate(nodes, INITIAL_BETA);
  f.sr.allocate(nodes, INITIAL_SR);
  f.brook.allocate(nodes, INITIAL_BROOK);
}

void check_richards_residual_saturation() {
  const global_dimensions_record& d = global_dimensions;
  const global_connectivity_record& c = global_connectivity;
  const global_cell_arrays_record& cells = global_cell_arrays;
  const bcf_flow_properties_record& f = bcf_flow_properties;
  for (int k = 1; k <= d.NLAY; ++k) {
    if (f.LAYCON(k) != 5) continue;
    for (int n = c.LAST_NODE_IN_LAYER(k - 1) + 1; n <= c.LAST_NODE_IN_LAYER(k); ++n) {
      // A value of exactly 1 stops, 0.999 passes. A NaN also stops, because its comparison with 1
      // is false.
      if (cells.IBOUND(n) == 0 || f.sr(n) < 1.0f) continue;
      STOP_WITH_REPORT(d.LIST_UNIT, "(1X,'RESIDUAL SATURATION sr OF NODE',I9,' IN LAYER',I4,' IS',1PG13.5,"
                      "' -- IT MUST BE BELOW 1 IN AN ACTIVE CELL')", {n, k, f.sr(n)});
    }
  }
}

// Reads IBOUND, LAYCON, LAYWET and WETDRY as they stand at the call, so it has to follow their
// input. WETDRY is looked up only in layers that wet.
void record_rewettable_nodes() {
  const global_dimensions_record& d = global_dimensions;
  const global_connectivity_record& c = global_connectivity;
  const global_cell_arrays_record& cells = global_cell_arrays;
  const bcf_flow_properties_record& f = bcf_flow_properties;
  std::vector<unsigned char> flags;
  for (int k = 1; k <= d.NLAY; ++k) {
    // Only layers of type 1 and 3 dry and wet (BCF_WET_DRY_CELLS).
    if ((f.LAYCON(k) != 1 && f.LAYCON(k) != 3) || f.LAYWET(k) == 0) continue;
    for (int n = c.LAST_NODE_IN_LAYER(k - 1) + 1; n <= c.LAST_NODE_IN_LAYER(k); ++n) {
      if (cells.IBOUND(n) != 0 || f.WETDRY(n) == 0.0f) continue;
      // The flags are created at the first cell found, one per grid node with node n at n - 1, so
      // a model without such cells allocates nothing.
      if (flags.empty()) flags.assign(static_cast<std::size_t>(d.NODES), 0);
      flags[static_cast<std::size_t>(n - 1)] = 1;
    }
  }
  // Called even with an empty vector: this function runs again after IBOUND or WETDRY change, when
  // cells flagged earlier may no longer qualify.
  set_rewettable_nodes(std::move(flags));
}

void derive_conductivity_from_conductances(bool higher_only) {
  const global_dimensions_record& d = global_dimensions;
  const global_connectivity_record& c = global_connectivity;
  const global_cell_arrays_record& cells = global_cell_arrays;
  bcf_flow_properties_record& f = bcf_flow_properties;
  for (int n = 1; n <= d.NODES; ++n) {
    const float thickness = to_single(cells.TOP(n) - cells.BOT(n));
    // First pass: the connections the rule names; second pass, only when
    // the first found none: every grid connection of the node.
    for (int pass = higher_only ? 0 : 1; pass < 2; ++pass) {
      // The sum is rounded to single precision after each term, though each term is worked out in
      // double. Accumulating in double instead could change the last digits of HK.
      float sum = 0.0f;
      int count = 0;
      for (int pos = c.IA(n) + 1; pos < c.IA(n + 1); ++pos) {
        const int m = c.JA(pos);
        if (m > d.NODES || (pass == 0 && m < n)) continue;
        const int p = c.SYMMETRIC_INDEX(pos);
        // CL1 is the distance to the face from the lower-numbered node of the pair and CL2 from
        // the higher, so the choice depends on which side n is.
        const float to_face = n < m ? c.CL1(p) : c.CL2(p);
        // For example, a conductance of 20, a thickness of 10 and a distance of 50 add 20 / 10 x
        // 50 = 100; a second connection that adds 300 makes HK (100 + 300) / 2 = 200.
        sum = to_single(widen(sum) + c.GEOMETRIC_FACTOR(p) / widen(thickness) * widen(to_face));
        ++count;
      }
      if (count > 0) {
        f.HK(n) = sum / static_cast<float>(count);
        break;
      }
    }
  }
}

// Both buffers are sized for the largest layer, since later calls take spans of a layer's length
// from them without a check. The package name is held as a view, so its text must outlive the
// reader.
layer_array_reader::layer_array_reader(int input_unit, std::string_view package)
    : input_unit_(input_unit), package_(package), layered_(global_dimensions.UNSTRUCTURED_FLAG == 0) {
  const global_dimensions_record& d = global_dimensions;
  const std::size_t cells = layered_ ? static_cast<std::size_t>(d.NROW) * d.NCOL
                                     : static_cast<std::size_t>(d.MAX_NODES_PER_LAYER);
  work_.assign(cells, 0.0f);
  check_.assign(cells, 0.0f);
}

// The last node of the layer above, counted from 1, is also the offset of this layer's first
// value, counted from 0. With last nodes 100 and 250 the span starts at offset 100 and has 150
// values, nodes 101 to 250. Layer 1 relies on LAST_NODE_IN_LAYER(0).
std::span<float> layer_array_reader::layer_values(model_array<float>& array, int k) {
  const model_array<int>& last = global_connectivity.LAST_NODE_IN_LAYER;
  const std::size_t first = static_cast<std::size_t>(last(k - 1));
  return array.span().subspan(first, static_cast<std::size_t>(last(k) - last(k - 1)));
}

// Run from finish() for one queued array and layer. An array used by the cell's own equation goes
// through the range check and then the capacity check; one used by the connection below is judged
// by the pairs of cells it joins, and its capacity is not looked at.
void layer_array_reader::check(model_array<float>& array, int k, const value_check& check,
                               const read_position& origin) {
  if (check.rule == nullptr) return;
  const global_connectivity_record& c = global_connectivity;
  const int first = c.LAST_NODE_IN_LAYER(k - 1) + 1, last = c.LAST_NODE_IN_LAYER(k);
  const std::span<const float> values(layer_values(array, k));
  if (check.use == value_use::active_cell) {
    // The range comes first, so that a value outside it is reported as such and not as a capacity
    // that is too large.
    check_node_values(package_, *check.rule, values, first, &origin);
    check_capacity(array, k, check, origin);
    return;
  }
  // Which nodes use a value matters only for one out of range.
  if (std::all_of(values.begin(), values.end(), [&](float v) { return value_in_range(check.rule->range, v); }))
    return;
  // The codes of the whole node range up to this layer's last node, 0 where
  // no equation uses the value: check_node_values reads node n's at n - 1.
  codes_.assign(static_cast<std::size_t>(last), 0);
  for (int n = first; n <= last; ++n) {
    if (!node_takes_part(n)) continue;
    int used = 0;
    for (int pos = c.IA(n) + 1; pos < c.IA(n + 1) && used == 0; ++pos) {
      const int m = c.JA(pos);
      // Only vertical connections to a higher-numbered grid node count as below; one such cell
      // taking part is enough to make the value used, and the loop ends there.
      if (m <= n || m > global_dimensions.NODES || c.VERT_CONNECT_INDEX(c.SYMMETRIC_INDEX(pos)) != 1) continue;
      if (node_takes_part(m)) used = 1;
    }
    codes_[static_cast<std::size_t>(n - 1)] = used;
  }
  // A value out of range on a connection below that is not used now: used
  // once a transient boundary array turns both its cells on.
  for (int n = first; n <= last; ++n) {
    const std::size_t i = static_cast<std::size_t>(n - first);
    const float value = values[i];
    if (codes_[static_cast<std::size_t>(n - 1)] != 0 || value_in_range(check.rule->range, value)) continue;
    read_position held_at;
    const read_position* where = value_read_at(&origin, &values[i], i, held_at);
    for (int pos = c.IA(n) + 1; pos < c.IA(n + 1); ++pos) {
      const int m = c.JA(pos);
      if (m <= n || m > global_dimensions.NODES || c.VERT_CONNECT_INDEX(c.SYMMETRIC_INDEX(pos)) != 1) continue;
      // Kept once for each cell below, because any one of these pairs may be the first to have
      // both cells turned on.
      keep_connection_value_until_used(package_, *check.rule, value, n, m, kept_place::node, where);
    }
  }
  check_node_values(package_, *check.rule, values, first, codes_, &origin);
}

// Computes the capacity on trial and stores nothing. It relies on check.rule being set, which
// holds because check() returns early without a rule.
void layer_array_reader::check_capacity(model_array<float>& array, int k, const value_check& check,
                                        const read_position& origin) {
  if (check.capacity == capacity_scale::none) return;
  const global_connectivity_record& c = global_connectivity;
  const bool thickness = check.capacity == capacity_scale::thickness_area;
  const int first = c.LAST_NODE_IN_LAYER(k - 1) + 1;
  for (int n = first; n <= c.LAST_NODE_IN_LAYER(k); ++n) {
    const float value = array(n);
    // Single precision ends near 3.4E38: a value of 1E35 on an area of 1E4 would need 1E39 and
    // comes out infinite, although the value itself can be held.
    const float capacity = storage_capacity(value, n, thickness);
    if (std::isfinite(capacity)) continue;
    std::string detail = product_too_large_text(value, thickness ? "THE CELL'S THICKNESS AND AREA" : "THE CELL'S AREA",
                                                capacity, "A STORAGE CAPACITY OF ");
    // The line that holds the value.
    read_position held_at;
    const read_position* where = value_read_at(&origin, &array(n), static_cast<std::size_t>(n - first), held_at);
    // A cell that a transient boundary array turns on later uses it then.
    if (!node_takes_part(n)) {
      // The text is moved away here, which is sound only because this branch continues and never
      // reaches the stop below.
      keep_stop_until_node_is_used(package_, *check.rule, std::move(detail), n, where);
      continue;
    }
    STOP_WITH_MESSAGE_AT(std::string(package_) + " INPUT: " + std::string(check.rule->variable) + " OF " +
                             node_description(n) + detail,
                         where);
  }
}

// The cells that can wet must be recorded before the first check, as the checks depend on which
// nodes use their values. The queue holds pointers, so the arrays must still exist, and their
// values are tested as they are now: scaling them to capacities has to wait until after this call.
void layer_array_reader::finish() {
  record_rewettable_nodes();
  for (const pending_check& p : pending_) check(*p.array, p.layer, p.check, p.origin);
  pending_.clear();
}

// Only reads and queues; without a rule the values are never checked by this class.
void layer_array_reader::read(model_array<float>& array, std::string_view label, int k, value_check check) {
  const global_dimensions_record& d = global_dimensions;
  std::span<float> target = layer_values(array, k);
  if (layered_) {
    std::span<float> work(work_.data(), target.size());
    READ_ARRAY_REAL_LAYER(work, label, d.NROW, d.NCOL, k, input_unit_, d.LIST_UNIT);
    std::copy(work.begin(), work.end(), target.begin());
  } else {
    READ_ARRAY_REAL_1D(target, label, static_cast<int>(target.size()), k, input_unit_, d.LIST_UNIT);
  }
  // Taken straight after the read, before another array control record replaces the position.
  last_origin_ = last_array_control_position();
  if (check.rule != nullptr) pending_.push_back({&array, k, check, last_origin_});
}

void layer_array_reader::read_by_parameters(model_array<float>& array, std::string_view label,
                                            int k, std::string_view type,
                                            std::string_view check_type, int slot,
                                            int no_check, value_check check) {
  const global_dimensions_record& d = global_dimensions;
  const int iout = d.LIST_UNIT;
  // A reference into the stored flags, so reading the record below also keeps the print flag for
  // this slot and layer.
  int& print_flag = bcf_flow_properties.parameter_flag(slot, k);
  read_list(input_unit_, {print_flag});
  const read_position origin = last_read_position();
  last_origin_ = origin;
  write_formatted(iout, "(/,1X,A,' FOR LAYER',I4,' WILL BE DEFINED BY PARAMETERS',/,"
                        "1X,'(PRINT FLAG=',I4,')')", {label, k, print_flag});
  std::span<float> target = layer_values(array, k);
  const int count = static_cast<int>(target.size());
  // An unstructured layer is passed as a single row: 150 nodes become 1 row of 150 columns.
  const int ncol = layered_ ? d.NCOL : count;
  const int nrow = layered_ ? d.NROW : 1;
  SUBSTITUTE_ARRAY_PARAMETERS(target, ncol, nrow, k, type, iout, label, print_flag);
  if (check.rule != nullptr) pending_.push_back({&array, k, check, origin});
  // Skips only the test that parameters cover the active cells; the range check is already queued.
  if (no_check == 1) return;
  const model_array<int>& ibound = global_cell_arrays.IBOUND;
  // Network equations above NODES are cut off. A layered grid passes the boundary codes of the
  // whole grid, an unstructured one just those of layer k.
  std::span<const int> boundary = ibound.span().first(static_cast<std::size_t>(d.NODES));
  if (!layered_) boundary = boundary.subspan(static_cast<std::size_t>(global_connectivity.LAST_NODE_IN_LAYER(k - 1)), target.size());
  UPARARRCK(std::span<float>(check_.data(), target.size()), boundary, iout, k, ncol, d.NLAY,
            nrow, d.UNSTRUCTURED_FLAG, check_type);
}

// The order of the calls is the order of the arrays in the input file, so it cannot change. The
// bubbling-point heads carry no rule and are read only when BUBBLEPT is 1, after the other four.
void read_richards_layer(layer_array_reader& reader, int k) {
  bcf_flow_properties_record& f = bcf_flow_properties;
  reader.read(f.alpha, RICHARDS_LABELS[0], k, &RICHARDS_ALPHA);
  reader.read(f.beta, RICHARDS_LABELS[1], k, &RICHARDS_BETA);
  reader.read(f.sr, RICHARDS_LABELS[2], k, &RICHARDS_SR);
  reader.read(f.brook, RICHARDS_LABELS[3], k, &RICHARDS_BROOK);
  if (f.BUBBLEPT == 1) reader.read(f.BUBBLING_POINT_HEAD, LABEL_BUBBLING_POINT, k);
}

// A unit of 0 writes no budget line, while the dry-cell head is echoed in each case. The formats
// come from the caller, so each must suit its single value: the unit number, then the head.
void echo_budget_unit_and_dry_head(std::string_view saved_format, std::string_view dry_format) {
  const bcf_flow_properties_record& f = bcf_flow_properties;
  const int iout = global_dimensions.LIST_UNIT;
  if (f.BCF_CBC_UNIT < 0) {
    write_formatted(iout, "(1X,'CONSTANT-HEAD CELL-BY-CELL FLOWS WILL BE PRINTED',"
                          "' WHEN ICBCFL IS NOT 0')", {});
  } else if (f.BCF_CBC_UNIT > 0) {
    write_formatted(iout, saved_format, {f.BCF_CBC_UNIT});
  }
  write_formatted(iout, dry_format, {f.DRY_CELL_HEAD});
}

void echo_connection_input_flag(std::string_view one_format) {
  const int iout = global_dimensions.LIST_UNIT;
  switch (bcf_flow_properties.IKCFLAG) {
    case 0:
      write_formatted(iout, "(1X,'IKCFLAG=0, NODAL INPUT OF HY AND CV')", {});
      break;
    case 1:
      // The one wording that differs between callers; a flag other than 0, 1 and -1 writes
      // nothing.
      write_formatted(iout, one_format, {});
      break;
    case -1:
      write_formatted(iout, "(1X,'IKCFLAG=-1, CONNECTIVITY INPUT OF CONDUCTANCE')", {});
      break;
    default:
      break;
  }
}

}  // namespace sim
