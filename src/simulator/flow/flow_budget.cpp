// Budgets of the flow-property package.

#include "simulator/flow/flow_budget.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "simulator/core/budget_table.h"
#include "simulator/cln/cln_network.h"
#include "simulator/core/model_state.h"
#include "simulator/core/output_control.h"
#include "simulator/flow/conductance.h"
#include "simulator/flow/flow_properties.h"
#include "simulator/flow/saturation.h"
#include "simulator/solvers/sms_controls.h"
#include "simulator/utilities/budget_writers.h"
#include "simulator/utilities/figures.h"
#include "simulator/utilities/format.h"
#include "simulator/utilities/single_precision.h"
#include "simulator/utilities/units.h"
#include "simulator/utilities/words.h"

namespace sim {

namespace {

// What a budget routine writes in this step.
enum class output_mode { none, full, compact, listing, transport_only };

// A negative size would wrap round to a huge one when cast to an unsigned type, so it becomes 0,
// an empty array.
std::size_t count(int n) { return static_cast<std::size_t>(n > 0 ? n : 0); }

// ICBCFL 1 and 2 choose the record form; any other value, 0 included, gives no record.
output_mode from_icbcfl() {
  switch (output_control.ICBCFL) {
    case 1: return output_mode::full;
    case 2: return output_mode::compact;
    default: return output_mode::none;
  }
}

bool transport() { return global_options.TRANSPORT_FLAG > 0; }

// The transport arrays outlive a model read: sized again for the next model.
template <class T>
void ensure_size(model_array<T>& a, std::size_t size) {
  // An array that already has the right size keeps its contents, so elements the caller does not
  // write still hold earlier values. A newly sized one starts at zero.
  if (!a.allocated() || a.size() != size) a.allocate(size, T{});
}

// Storage takes no part in the transport or listing modes: without a positive unit its rates still
// reach the budget table, but no record is written.
output_mode storage_mode() {
  return bcf_flow_properties.BCF_CBC_UNIT > 0 ? from_icbcfl() : output_mode::none;
}

// Face flows and the network exchange: saved on a positive unit when ICBCFL
// asks, otherwise computed for transport only.
output_mode face_mode() {
  const output_mode idle = transport() ? output_mode::transport_only : output_mode::none;
  if (bcf_flow_properties.BCF_CBC_UNIT > 0 && output_control.ICBCFL != 0) return from_icbcfl();
  return idle;
}

// A negative unit lists the constant-head rates in the list file instead of saving them, provided
// ICBCFL is not 0. Otherwise the choice is the one made for the face flows.
output_mode constant_head_mode() {
  const int u = bcf_flow_properties.BCF_CBC_UNIT;
  if (u < 0 && output_control.ICBCFL != 0) return output_mode::listing;
  return face_mode();
}

// WORK_BUFFER also covers network nodes, which BCF_CONSTANT_HEAD_NODE_FLOWS fills up to NEQS. A
// grid record takes the first NODES values and leaves those out.
std::span<const float> grid_values(const model_array<float>& values) {
  return values.span().subspan(0, count(global_dimensions.NODES));
}

// A full-array record of per-node values under `label`.
void save_full(int kstp, int kper, std::string_view label, std::span<const float> values,
               int node_count) {
  // node_count matters for an unstructured grid alone, where it may be a count of connection
  // entries (NJAG) as well as of nodes. The layered form takes its size from the grid dimensions.
  const auto& d = global_dimensions;
  const int unit = bcf_flow_properties.BCF_CBC_UNIT;
  if (d.UNSTRUCTURED_FLAG != 0)
    UBUDSVU(kstp, kper, label, unit, values, node_count, d.LIST_UNIT);
  else
    UBUDSV(kstp, kper, label, unit, values, d.NCOL, d.NROW, d.NLAY, d.LIST_UNIT);
}

void save_compact(int kstp, int kper, std::string_view label, std::span<const float> values,
                  int node_count) {
  const auto& d = global_dimensions;
  const auto& t = time_discretization;
  const int unit = bcf_flow_properties.BCF_CBC_UNIT;
  if (d.UNSTRUCTURED_FLAG != 0)
    UBDSV1U(kstp, kper, label, unit, values, node_count, d.LIST_UNIT, t.DELT, t.PERTIM, t.TOTIM);
  else
    UBDSV1(kstp, kper, label, unit, values, d.NCOL, d.NROW, d.NLAY, d.LIST_UNIT, t.DELT, t.PERTIM,
           t.TOTIM);
}

// The modes none, listing and transport_only fall through without writing, so callers may call
// this without testing the mode first.
void save(output_mode mode, int kstp, int kper, std::string_view label, std::span<const float> values,
          int node_count) {
  if (mode == output_mode::full) save_full(kstp, kper, label, values, node_count);
  if (mode == output_mode::compact) save_compact(kstp, kper, label, values, node_count);
}

// Header of a compact list record of `entries` cells.
void list_header(int kstp, int kper, std::string_view label, int entries) {
  // The header states the number of entries before any is written, so the caller must know the
  // count beforehand and follow with exactly that many list_entry calls.
  const auto& d = global_dimensions;
  const auto& t = time_discretization;
  const int unit = bcf_flow_properties.BCF_CBC_UNIT;
  if (d.UNSTRUCTURED_FLAG != 0)
    UBDSV2U(kstp, kper, label, unit, d.NODES, entries, d.LIST_UNIT, t.DELT, t.PERTIM, t.TOTIM);
  else
    UBDSV2(kstp, kper, label, unit, d.NCOL, d.NROW, d.NLAY, entries, d.LIST_UNIT, t.DELT, t.PERTIM,
           t.TOTIM);
}

void list_entry(int node, float value) {
  const auto& d = global_dimensions;
  const int unit = bcf_flow_properties.BCF_CBC_UNIT;
  if (d.UNSTRUCTURED_FLAG != 0) {
    WRITE_BUDGET_LIST_ENTRY_NODE(unit, d.NODES, node, value);
  } else {
    // The layered record identifies a cell by column, row and layer, so the node number is split
    // first. The writer takes them in that order, the reverse of cell_index.
    const cell_index cell = layered_cell(node);
    WRITE_BUDGET_LIST_ENTRY(unit, d.NCOL, d.NROW, cell.column, cell.row, cell.layer, value);
  }
}

// WORK_BUFFER is scratch space shared by the budget routines, so each record starts by clearing
// the grid part; otherwise skipped cells would be saved with the previous routine's values.
void zero_grid_work_buffer() {
  auto& w = global_cell_arrays.WORK_BUFFER;
  const int nodes = global_dimensions.NODES;
  for (int n = 1; n <= nodes; ++n) w(n) = 0.0f;
}

// These are the layer types whose storage changes at the cell top, and the ones the vertical flow
// correction applies to. An index outside LAYCON answers false instead of being read.
bool convertible_storage_layer(int k) {
  const auto& laycon = bcf_flow_properties.LAYCON;
  return laycon.in_range(k) && (laycon(k) == 2 || laycon(k) == 3);
}

// Storage rate of node n of layer k, positive when water leaves storage.
double storage_rate(int n, int k, double delt) {
  const auto& cells = global_cell_arrays;
  const auto& f = bcf_flow_properties;
  const double h = cells.HNEW(n), h0 = cells.HEAD_OLD(n);
  const double top = cells.TOP(n), bot = cells.BOT(n);
  const int type = f.LAYCON(k);
  const double sc1 = widen(f.PRIMARY_STORAGE(n));
  // The secondary storage array holds one element when no layer converts, so
  // it is read only for the layer types that have it.
  const bool has_secondary = type >= 2 && type <= 5;
  const double sc2 = has_secondary ? widen(f.SECONDARY_STORAGE(n)) : 0.0;
  // Types 4 and 5 weight primary storage by the current saturated fraction and add the water
  // drained as the fraction falls. With sc2 = 10, a thickness of 20, S0 = 0.8, S = 0.7 and delt =
  // 10, the second term gives 10 * 20 * 0.1 / 10 = 2 out of storage.
  if (type == 4 || type == 5) {
    double S = 0.0;
    BCF_SATURATED_FRACTION(n, h, top - bot, bot, S, k);
    const double S0 = cells.CELL_SATURATION_OLD(n);
    return (sc1 * (h0 - h) * S + sc2 * (top - bot) * (S0 - S)) / delt;
  }
  // The head change is split at the cell top, each part with the coefficient of its own side. With
  // top = 10, h0 = 12, h = 9, sc1 = 1, sc2 = 100 and delt = 1 the rate is 100 * 1 + 1 * 2 = 102.
  // When both heads lie on one side, top cancels out.
  if (type == 2 || type == 3) {
    const auto rho = [&](double x) { return x > top ? sc1 / delt : sc2 / delt; };
    return rho(h) * (top - h) + rho(h0) * (h0 - top);
  }
  return sc1 / delt * (h0 - h);
}

}  // namespace

void BCF_BUDGET_STORAGE(int& time_step, int& period, int& tvm_unit) {
  double rate_in = 0.0, rate_out = 0.0;
  // A steady period computes no storage and saves no record, but the row below is still added,
  // with zero rates.
  if (time_discretization.STEADY_STATE_FLAGS(period) == 0) {
    const output_mode mode = storage_mode();
    zero_grid_work_buffer();
    const auto& c = global_connectivity;
    auto& cells = global_cell_arrays;
    const double delt = time_discretization.DELT;
    for (int k = 1; k <= global_dimensions.NLAY; ++k) {
      for (int n = c.LAST_NODE_IN_LAYER(k - 1) + 1; n <= c.LAST_NODE_IN_LAYER(k); ++n) {
        if (cells.IBOUND(n) == 0) continue;
        const double q = storage_rate(n, k, delt);
        cells.WORK_BUFFER(n) = to_single(q);
        // Storage sits on the diagonal of the cell's row. Connection flows are positive when
        // leaving the cell, so water released from storage, which enters it, is negative.
        // BCF_NODE_NET_FLOWS includes this entry in its sum, so storage has to be written before
        // it runs.
        cells.CONNECTION_FLOW(c.IA(n)) = -q;
        if (q < 0.0)
          rate_out -= q;
        else
          rate_in += q;
      }
    }
    // The hook may be unset, hence the second test. It is called before the record is saved and
    // the row added, with the totals summed over all layers.
    if (tvm_unit > 0 && TVM_STORAGE_BUDGET) TVM_STORAGE_BUDGET(time_step, period, rate_in, rate_out);
    save(mode, time_step, period, LABEL_STORAGE, grid_values(cells.WORK_BUFFER), global_dimensions.NODES);
  }
  add_budget_row(LABEL_STORAGE, rate_in, rate_out);
}

// Fills the off-diagonal entries of the grid rows with flow from n to m, positive when leaving n.
// The diagonal stays as BCF_BUDGET_STORAGE left it, and skipped connections keep whatever value
// they held.
void BCF_CELL_TO_CELL_FLOWS() {
  const auto& c = global_connectivity;
  auto& cells = global_cell_arrays;
  const auto& FC = FLOW_COEFFICIENTS;
  auto& flow = cells.CONNECTION_FLOW;
  const bool chtoch = global_options.CHTOCH_FLAG != 0;
  const bool vfc = global_options.NOVFC == 0;
  const int nodes = global_dimensions.NODES;
  for (int k = 1; k <= global_dimensions.NLAY; ++k) {
    for (int n = c.LAST_NODE_IN_LAYER(k - 1) + 1; n <= c.LAST_NODE_IN_LAYER(k); ++n) {
      const int ib_n = cells.IBOUND(n);
      if (ib_n == 0) continue;
      for (int p = c.IA(n) + 1; p < c.IA(n + 1); ++p) {
        const int m = c.JA(p);
        const int ib_m = cells.IBOUND(m);
        // Without CHTOCH a connection from a constant-head cell needs an active partner; with it,
        // flow between two constant heads counts too and an inactive partner alone is left out.
        if (!chtoch && ib_n <= 0 && ib_m <= 0) continue;
        if (chtoch && ib_m == 0) continue;
        double h_n = cells.HNEW(n), h_m = cells.HNEW(m);
        // The vertical flow correction: a lower cell of convertible storage
        // whose head is below its top passes on its top elevation. Both rows
        // of the connection see the same lower head, so the two directions
        // carry equal and opposite flows, as in the solved equations.
        if (vfc && m <= nodes && c.VERT_CONNECT_INDEX(c.SYMMETRIC_INDEX(p)) == 1) {
          // A higher node number means the lower cell, so its layer is searched from k on. With
          // heads 20 above and 5 below and a lower top at 10, this row uses 20 - 10 = 10 instead
          // of 15; the lower cell's own row uses 10 - 20 = -10.
          if (m > n) {
            if (convertible_storage_layer(layer_of_node(m, k))) h_m = std::max(h_m, cells.TOP(m));
          } else if (convertible_storage_layer(k)) {
            h_n = std::max(h_n, cells.TOP(n));
          }
        }
        flow(p) = (h_n - h_m) * FC(p);
      }
    }
  }
}

void BCF_NODE_NET_FLOWS() {
  const auto& c = global_connectivity;
  auto& cells = global_cell_arrays;
  const int neqs = global_dimensions.NEQS;
  if (!cells.NODE_FLOW_BALANCE.allocated()) cells.NODE_FLOW_BALANCE.allocate(count(neqs), 0.0);
  for (int n = 1; n <= neqs; ++n) {
    double sum = 0.0;
    // The sum starts at the diagonal, so it takes in storage. A cell releasing 3 from storage and
    // passing 3 to a neighbour sums to -3 + 3 = 0.
    for (int p = c.IA(n); p < c.IA(n + 1); ++p) sum += cells.CONNECTION_FLOW(p);
    // The sign is turned: a positive balance means more water enters the node than leaves it.
    cells.NODE_FLOW_BALANCE(n) = -sum;
  }
}

void BCF_BUDGET_CONSTANT_HEAD(int& time_step, int& period) {
  const auto& d = global_dimensions;
  const auto& c = global_connectivity;
  auto& cells = global_cell_arrays;
  const output_mode mode = constant_head_mode();
  if (d.NODES >= 1) zero_grid_work_buffer();
  if (mode == output_mode::compact) {
    // The cells are counted in a pass of their own because the compact header must state their
    // number before the first entry.
    int constant_heads = 0;
    for (int n = 1; n <= d.NODES; ++n)
      if (cells.IBOUND(n) < 0) ++constant_heads;
    list_header(time_step, period, LABEL_CONSTANT_HEAD, constant_heads);
  }
  if (transport()) ensure_size(transport_flow_exchange.TRANSPORT_CONSTANT_HEAD_FLOWS, count(d.NEQS));
  double rate_in = 0.0, rate_out = 0.0;
  bool listed_header = false;
  for (int n = 1; n <= d.NODES; ++n) {
    if (cells.IBOUND(n) >= 0) continue;
    double rate = 0.0;
    // The row's flows are positive when leaving the cell, so a positive rate is water the constant
    // head supplies to the model.
    for (int p = c.IA(n); p < c.IA(n + 1); ++p) {
      const double x = cells.CONNECTION_FLOW(p);
      rate += x;
      // Inflow and outflow are totalled per connection, not per cell: flows of 5 and -2 add 5 to
      // the inflow and 2 to the outflow, while the cell's own rate is 3.
      if (x >= 0.0)
        rate_in += x;
      else
        rate_out -= x;
    }
    // The rate is listed, saved and summed into the budget: a flow that is
    // not finite stops here, naming the cell.
    if (!std::isfinite(rate))
      require_finite_figure("BCF", "CONSTANT-HEAD FLOW OF " + node_description(n), rate, period, time_step);
    if (mode == output_mode::listing) {
      // The heading waits for the first constant-head cell, so a model without any lists nothing.
      if (!listed_header) {
        write_record(d.LIST_UNIT, " ");
        write_record(d.LIST_UNIT, " " + std::string(LABEL_CONSTANT_HEAD) + "   PERIOD" +
                                      edit_integer(period, 3) + "   STEP" + edit_integer(time_step, 3));
        listed_header = true;
      }
      if (d.UNSTRUCTURED_FLAG != 0) {
        write_record(d.LIST_UNIT, " NODE" + edit_integer(n, 8) + "   RATE" + edit_general(rate, 15, 6, 1));
      } else {
        const cell_index cell = layered_cell(n);
        write_record(d.LIST_UNIT, " LAYER" + edit_integer(cell.layer, 3) + "   ROW" +
                                      edit_integer(cell.row, 4) + "   COL" + edit_integer(cell.column, 4) +
                                      "   RATE" + edit_general(rate, 15, 6, 1));
      }
    }
    if (mode == output_mode::compact) list_entry(n, to_single(rate));
    // BCF_NODE_NET_FLOWS left minus this same row sum here, so adding the rate closes the cell's
    // balance. That routine must therefore run first; it also allocates the array.
    cells.NODE_FLOW_BALANCE(n) += rate;
    cells.WORK_BUFFER(n) = to_single(rate);
    if (transport()) transport_flow_exchange.TRANSPORT_CONSTANT_HEAD_FLOWS(n) = to_single(rate);
  }
  if (mode == output_mode::full) save_full(time_step, period, LABEL_CONSTANT_HEAD, grid_values(cells.WORK_BUFFER), d.NODES);
  add_budget_row(LABEL_CONSTANT_HEAD, rate_in, rate_out);
}

void BCF_BUDGET_FACE_FLOWS(int& time_step, int& period) {
  const output_mode mode = face_mode();
  if (mode == output_mode::none) return;
  const auto& d = global_dimensions;
  const auto& c = global_connectivity;
  const auto& flow = global_cell_arrays.CONNECTION_FLOW;
  if (transport()) {
    auto& exchange = transport_flow_exchange.TRANSPORT_CONNECTION_FLOWS;
    ensure_size(exchange, count(d.NJAS));
    // Each connection is stored once under its symmetric index, taken from the row of its
    // lower-numbered node, so a positive value flows from the lower to the higher number.
    for (int n = 1; n <= d.NODES; ++n)
      for (int p = c.IA(n) + 1; p < c.IA(n + 1); ++p)
        if (c.JA(p) > n && c.SYMMETRIC_INDEX(p) > 0) exchange(c.SYMMETRIC_INDEX(p)) = flow(p);
  }
  if (d.UNSTRUCTURED_FLAG != 0) {
    std::vector<float> faces(count(d.NJAG), 0.0f);
    std::size_t o = 0;
    int g = 1;
    for (int n = 1; n <= d.NODES; ++n) {
      for (int p = c.IA(n); p < c.IA(n + 1) && g <= d.NJAG; ++p) {
        // g steps through the grid's own connection list while p runs over the full one, which
        // also holds network partners. An entry that does not match is skipped without advancing
        // g, so both lists must hold the grid entries in the same order.
        if (c.JA(p) != c.GRID_JA(g)) continue;
        // The record has the opposite sign: positive flow enters cell n. On the diagonal this
        // turns the stored -q back into the storage rate.
        faces[o++] = to_single(-flow(p));
        ++g;
      }
    }
    save(mode, time_step, period, LABEL_FLOW_JA_FACE, faces, d.NJAG);
    return;
  }
  std::vector<float> right(count(d.NODES), 0.0f), front(count(d.NODES), 0.0f), lower(count(d.NODES), 0.0f);
  for (int n = 1; n <= d.NODES; ++n) {
    const auto i = static_cast<std::size_t>(n - 1);
    for (int p = c.IA(n) + 1; p < c.IA(n + 1); ++p) {
      const int m = c.JA(p);
      // Only grid partners have faces: a network node joined to the last
      // cell is numbered n + 1, and one joined to cell n may be n + NCOL.
      if (m <= n || m > d.NODES) continue;
      // The vertical test must come first: in a grid with one row of 10 columns, the cell below
      // node 5 is node 15, which is also n + NCOL. Likewise the front test precedes the right one,
      // since with a single column the next row is n + 1.
      if (c.VERT_CONNECT_INDEX(c.SYMMETRIC_INDEX(p)) == 1)
        lower[i] = to_single(flow(p));
      else if (m == n + d.NCOL)
        front[i] = to_single(flow(p));
      else if (m == n + 1)
        right[i] = to_single(flow(p));
    }
  }
  save(mode, time_step, period, LABEL_FLOW_RIGHT_FACE, right, d.NODES);
  save(mode, time_step, period, LABEL_FLOW_FRONT_FACE, front, d.NODES);
  save(mode, time_step, period, LABEL_FLOW_LOWER_FACE, lower, d.NODES);
}

void GWF2BCFU1BDCLNWR(int& time_step, int& period) {
  const output_mode mode = face_mode();
  if (mode == output_mode::none) return;
  const auto& d = global_dimensions;
  const auto& c = global_connectivity;
  auto& cells = global_cell_arrays;
  const auto& net = cln_network;
  if (d.NODES >= 1) zero_grid_work_buffer();
  // The header announces NCLNGWC entries, so the loop writes one for every connection, even where
  // the flow is set to 0.
  if (mode == output_mode::compact) list_header(time_step, period, LABEL_CLN, net.NCLNGWC);
  const bool chtoch = global_options.CHTOCH_FLAG != 0;
  for (int i = 1; i <= net.NCLNGWC; ++i) {
    const int k = net.gwf_cln_node(i);
    const int g = net.gwf_grid_node(i);
    const int h = net.global_node(k);
    int position = 0;
    // The flow is read from the network node's row, so a positive value leaves the network and
    // enters the grid cell. Position 0 can stand for not found because the search begins after a
    // diagonal.
    for (int p = c.IA(h) + 1; p < c.IA(h + 1); ++p)
      if (c.JA(p) == g) position = p;
    if (position == 0) STOP_WITH_MESSAGE("error in GWF2BCFU1BDCLNWR");
    float v = to_single(cells.CONNECTION_FLOW(position));
    // CONNECTION_FLOW may hold an old value where the flow routines skip a connection, so the same
    // kind of pairs are zeroed here before being saved.
    if (cells.IBOUND(h) == 0 || cells.IBOUND(g) == 0 || (!chtoch && cells.IBOUND(h) < 0 && cells.IBOUND(g) < 0))
      v = 0.0f;
    // Several network nodes may join one grid cell: the full record adds their flows up, while the
    // compact one lists them separately.
    if (mode == output_mode::full) cells.WORK_BUFFER(g) += v;
    if (mode == output_mode::compact) list_entry(g, v);
  }
  if (mode == output_mode::full) save_full(time_step, period, LABEL_CLN, grid_values(cells.WORK_BUFFER), d.NODES);
}

void BCF_CONSTANT_HEAD_NODE_FLOWS() {
  const auto& d = global_dimensions;
  const auto& c = global_connectivity;
  auto& cells = global_cell_arrays;
  const auto& FC = FLOW_COEFFICIENTS;
  const bool chtoch = global_options.CHTOCH_FLAG != 0;
  const bool vfc = global_options.NOVFC != 1;
  // Network nodes can be constant heads too, so the buffer is cleared up to NEQS and not just over
  // the grid.
  for (int n = 1; n <= d.NEQS; ++n) cells.WORK_BUFFER(n) = 0.0f;
  if (transport()) ensure_size(transport_flow_exchange.TRANSPORT_CONSTANT_HEAD_FLOWS, count(d.NEQS));
  for (int j = 1; j <= d.NEQS; ++j) {
    if (cells.IBOUND(j) >= 0) continue;
    // Only grid nodes have a layer; the correction is a grid rule.
    const bool grid = j <= d.NODES;
    const int k = grid ? layer_of_node(j) : 0;
    double sum = 0.0;
    // The flow is formed anew from heads and coefficients, not read from CONNECTION_FLOW, and the
    // diagonal is passed over, so storage has no share in it.
    for (int p = c.IA(j) + 1; p < c.IA(j + 1); ++p) {
      const int m = c.JA(p);
      if (cells.IBOUND(m) == 0 || (!chtoch && cells.IBOUND(m) < 0)) continue;
      double difference = cells.HNEW(j) - cells.HNEW(m);
      if (grid && vfc && m <= d.NODES && c.VERT_CONNECT_INDEX(c.SYMMETRIC_INDEX(p)) == 1) {
        if (m > j) {
          // The same correction as in BCF_CELL_TO_CELL_FLOWS, written on the head difference; the
          // two must stay alike or the constant-head flows would no longer agree with the
          // cell-to-cell flows.
          if (convertible_storage_layer(layer_of_node(m, k))) difference = cells.HNEW(j) - std::max(cells.HNEW(m), cells.TOP(m));
        } else if (convertible_storage_layer(k)) {
          difference = std::max(cells.HNEW(j), cells.TOP(j)) - cells.HNEW(m);
        }
      }
      sum += FC(p) * difference;
    }
    cells.WORK_BUFFER(j) = to_single(sum);
    // Transport receives grid nodes alone here; the result for a constant-head network node stays
    // in WORK_BUFFER, until another routine reuses it.
    if (transport() && grid) transport_flow_exchange.TRANSPORT_CONSTANT_HEAD_FLOWS(j) = to_single(sum);
  }
}

}  // namespace sim
