// Budget steps of the connected linear network, run once per converged time
// step: storage, the flows of the network rows, the fixed-head term, the
// network's own face flows and the network side of the exchange with the
// grid. CONNECTION_FLOW, FLOW_COEFFICIENTS, WORK_BUFFER and NODE_FLOW_BALANCE
// are the shared arrays of the flow budget (flow_budget.h); network node n is
// equation NODES + n.

#include "simulator/cln/cln_budget.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "simulator/cln/cln_network.h"
#include "simulator/cln/cln_sections.h"
#include "simulator/core/budget_table.h"
#include "simulator/core/model_state.h"
#include "simulator/core/output_control.h"
#include "simulator/flow/flow_budget.h"
#include "simulator/flow/saturation.h"
#include "simulator/solvers/sms_controls.h"
#include "simulator/utilities/budget_writers.h"
#include "simulator/utilities/figures.h"
#include "simulator/utilities/format.h"
#include "simulator/utilities/single_precision.h"
#include "simulator/utilities/words.h"
#include "simulator/utilities/units.h"

namespace sim {

namespace {

// Cell-by-cell switch of a budget step: 0 nothing, 1 full records, 2 compact
// records, -1 a listing on the list file, 999 transport arrays only.
constexpr int IBD_NONE = 0;
constexpr int IBD_FULL = 1;
constexpr int IBD_COMPACT = 2;
constexpr int IBD_LISTING = -1;
constexpr int IBD_TRANSPORT_ONLY = 999;

// At most this many (partner, flow) pairs on one line of the face listing;
// the record layer continues longer rows on further lines.
constexpr std::string_view FACE_LISTING_FORMAT = "(I10,200(I10,G15.6))";

std::size_t count(int n) { return static_cast<std::size_t>(n > 0 ? n : 0); }

bool transport() { return global_options.TRANSPORT_FLAG > 0; }

// The budget unit's switch when records go to a file (positive unit).
int saved_ibd() { return cln_network.ICLNCB > 0 ? output_control.ICBCFL : IBD_NONE; }

// An idle step still fills the transport arrays in a transport run.
int or_transport(int ibd) { return ibd == IBD_NONE && transport() ? IBD_TRANSPORT_ONLY : ibd; }

int storage_ibd() { return saved_ibd(); }

int constant_head_ibd() {
  if (cln_network.ICLNCB < 0) return or_transport(output_control.ICBCFL != 0 ? IBD_LISTING : IBD_NONE);
  return or_transport(saved_ibd());
}

int face_ibd() { return or_transport(cln_network.ICLNCB < 0 ? IBD_LISTING : saved_ibd()); }

int exchange_ibd() { return or_transport(saved_ibd()); }

// The network's part of WORK_BUFFER (entries NODES + 1 .. NEQS).
std::span<float> network_buffer() {
  const auto& d = global_dimensions;
  return global_cell_arrays.WORK_BUFFER.span().subspan(count(d.NODES), count(d.NEQS - d.NODES));
}

void clear_network_buffer() {
  if (global_dimensions.NEQS > global_dimensions.NODES) std::ranges::fill(network_buffer(), 0.0f);
}

// The transport arrays, sized as the grid's budget sizes them (every
// equation, every distinct connection), whichever budget step comes first.
template <class T>
void ensure_size(model_array<T>& a, std::size_t size) {
  if (!a.allocated() || a.size() != size) a.allocate(size, T{});
}

// Position of partner m in the off-diagonal entries of row n, 0 when m is not
// there.
int off_diagonal_position(int n, int m) {
  const auto& c = global_connectivity;
  for (int p = c.IA(n) + 1; p < c.IA(n + 1); ++p)
    if (c.JA(p) == m) return p;
  return 0;
}

// The network-to-grid connection behind each grid entry of the network rows,
// for the vertical flow correction of CLN_GWF_FLOWS. Kept between calls and
// made again only when an entry no longer names its own connection (a new
// model read); positions are counted from the first network row's start.
struct exchange_index {
  std::vector<int> connection_of_position;
  int first_position = 0;

  void build() {
    const auto& d = global_dimensions;
    const auto& c = global_connectivity;
    const auto& net = cln_network;
    first_position = c.IA(d.NODES + 1);
    connection_of_position.assign(count(c.IA(d.NEQS + 1) - first_position), 0);
    for (int k = 1; k <= net.NCLNGWC; ++k) {
      const int p = off_diagonal_position(d.NODES + net.gwf_cln_node(k), net.gwf_grid_node(k));
      if (p == 0) continue;
      int& slot = connection_of_position[static_cast<std::size_t>(p - first_position)];
      if (slot == 0) slot = k;  // the first connection of the table joining the pair
    }
  }

  bool names(int p, int k, int n, int grid_node) const {
    const auto& net = cln_network;
    return p >= first_position && static_cast<std::size_t>(p - first_position) < connection_of_position.size() &&
           k >= 1 && k <= net.NCLNGWC && net.gwf_cln_node(k) == n && net.gwf_grid_node(k) == grid_node;
  }

  // The connection of entry p (row of network node n, partner grid_node); 0
  // when the table has none.
  int connection(int p, int n, int grid_node) {
    const auto at = [&] {
      const std::size_t i = static_cast<std::size_t>(p - first_position);
      return i < connection_of_position.size() ? connection_of_position[i] : 0;
    };
    if (!names(p, at(), n, grid_node)) build();
    const int k = at();
    return names(p, k, n, grid_node) ? k : 0;
  }
};

exchange_index exchange_connections;

// The face-flow work array of CLN_BUDGET_FACE_FLOWS, kept between calls so
// that a step's budget does not allocate; it is cleared in every call.
std::vector<float> face_flows;
std::vector<format_item> face_listing_items;

// Head difference of entry j (row N, partner M) that drives its flow: the
// plain difference, or, under the vertical flow correction, the difference to
// the downstream node's effective head.
double driving_difference(int n, int N, int M, int j) {
  const auto& cells = global_cell_arrays;
  const auto& net = cln_network;
  const double hN = cells.HNEW(N), hM = cells.HNEW(M);
  if (CLN_WADI_FLAG != 1) return hN - hM;
  const int nodes = global_dimensions.NODES;
  const int D = hN < hM ? N : M;
  const int U = D == N ? M : N;
  double bottom = 0.0;
  if (M > nodes) {
    const int d = D - nodes;
    if (net.ICCWADI(d) == 0) return hN - hM;
    bottom = net.BOT_ELEVATION(d);
  } else {
    const int k = exchange_connections.connection(j, n, M);
    if (k == 0 || net.ICGWADI(k) == 0) return hN - hM;
    bottom = std::max(cells.BOT(M), net.BOT_ELEVATION(n));
  }
  double ramp = 0.0;
  BCF_SMOOTH_RAMP(cells.HNEW(D) - bottom, ramp);
  const double g = (cells.HNEW(U) - bottom) - ramp;
  return U == N ? g : -g;
}

}  // namespace

void CLN_BUDGET_STORAGE(int& time_step, int& period) {
  double rate_in = 0.0, rate_out = 0.0;
  if (time_discretization.STEADY_STATE_FLAGS(period) == 0) {
    const auto& d = global_dimensions;
    const auto& c = global_connectivity;
    const auto& t = time_discretization;
    const auto& net = cln_network;
    auto& cells = global_cell_arrays;
    const int ibd = storage_ibd();
    // The storage record holds one value per network node from the buffer's
    // first entry.
    const std::span<float> buffer = cells.WORK_BUFFER.span().first(count(net.NCLNNDS));
    std::ranges::fill(buffer, 0.0f);
    const double inverse_delt = 1.0 / t.DELT;
    for (int n = 1; n <= net.NCLNNDS; ++n) {
      const int N = d.NODES + n;
      if (cells.IBOUND(N) == 0 || net.IFLIN(n) >= 1) continue;
      double bottom = net.BOT_ELEVATION(n);
      double saturation = 0.0;
      CLN_SATURATED_FRACTION(n, cells.HNEW(N), bottom, saturation);
      const double q = inverse_delt * cells.AREA(N) * net.CLN_LENGTH(n) * (cells.CELL_SATURATION_OLD(N) - saturation);
      buffer[static_cast<std::size_t>(n - 1)] = to_single(q);
      cells.CONNECTION_FLOW(c.IA(N)) = -q;
      if (q >= 0.0)
        rate_in += q;
      else
        rate_out -= q;
    }
    if (ibd == IBD_FULL)
      UBUDSV(time_step, period, LABEL_CLN_STORAGE, net.ICLNCB, buffer, net.NCLNNDS, 1, 1, d.LIST_UNIT);
    if (ibd == IBD_COMPACT)
      UBDSV1(time_step, period, LABEL_CLN_STORAGE, net.ICLNCB, buffer, net.NCLNNDS, 1, 1, d.LIST_UNIT, t.DELT,
             t.PERTIM, t.TOTIM);
  }
  add_budget_row(LABEL_CLN_STORAGE, rate_in, rate_out);
}

void CLN_GWF_FLOWS() {
  const auto& d = global_dimensions;
  const auto& c = global_connectivity;
  auto& cells = global_cell_arrays;
  const auto& FC = FLOW_COEFFICIENTS;
  const bool chtoch = global_options.CHTOCH_FLAG != 0;
  for (int n = 1; n <= cln_network.NCLNNDS; ++n) {
    const int N = d.NODES + n;
    const int ib_N = cells.IBOUND(N);
    if (ib_N == 0) continue;
    for (int j = c.IA(N) + 1; j < c.IA(N + 1); ++j) {
      const int M = c.JA(j);
      const int ib_M = cells.IBOUND(M);
      if (ib_M == 0) continue;
      if (!chtoch && ib_N <= 0 && ib_M <= 0) continue;  // between two fixed heads
      cells.CONNECTION_FLOW(j) = driving_difference(n, N, M, j) * FC(j);
    }
  }
}

void CLN_BUDGET_CONSTANT_HEAD(int& time_step, int& period) {
  const auto& d = global_dimensions;
  const auto& c = global_connectivity;
  const auto& t = time_discretization;
  const auto& net = cln_network;
  auto& cells = global_cell_arrays;
  clear_network_buffer();
  const int ibd = constant_head_ibd();
  if (ibd == IBD_COMPACT) {
    int fixed = 0;
    for (int n = 1; n <= net.NCLNNDS; ++n)
      if (cells.IBOUND(d.NODES + n) < 0) ++fixed;
    UBDSV2U(time_step, period, LABEL_CLN_CONSTANT_HEAD, net.ICLNCB, net.NCLNNDS, fixed, d.LIST_UNIT, t.DELT,
            t.PERTIM, t.TOTIM);
  }
  if (transport()) ensure_size(transport_flow_exchange.TRANSPORT_CONSTANT_HEAD_FLOWS, count(d.NEQS));
  double rate_in = 0.0, rate_out = 0.0;
  bool listed_heading = false;
  for (int n = 1; n <= net.NCLNNDS; ++n) {
    const int N = d.NODES + n;
    if (cells.IBOUND(N) >= 0) continue;
    // Each connection counts on its own side, so one node can add to both.
    double rate = 0.0;
    for (int p = c.IA(N) + 1; p < c.IA(N + 1); ++p) {
      const double x = cells.CONNECTION_FLOW(p);
      rate += x;
      if (x >= 0.0)
        rate_in += x;
      else
        rate_out -= x;
    }
    if (ibd == IBD_LISTING) {
      if (!listed_heading) {
        write_formatted(d.LIST_UNIT, "(1X,/1X,A,'   PERIOD',I3,'   STEP',I3)",
                        {LABEL_CLN_CONSTANT_HEAD, period, time_step});
        listed_heading = true;
      }
      if (!std::isfinite(rate))
        require_finite_figure("CLN", "CONSTANT-HEAD RATE OF CLN NODE " + std::to_string(n), rate, period, time_step);
      write_formatted(d.LIST_UNIT, "(1X,'NODE',I8,'   RATE',G15.6)", {n, rate});
    }
    if (ibd == IBD_COMPACT) WRITE_BUDGET_LIST_ENTRY_NODE(net.ICLNCB, net.NCLNNDS, n, to_single(rate));
    cells.NODE_FLOW_BALANCE(N) += rate;
    cells.WORK_BUFFER(N) = to_single(rate);
    if (transport()) transport_flow_exchange.TRANSPORT_CONSTANT_HEAD_FLOWS(N) = to_single(rate);
  }
  if (ibd == IBD_FULL)
    UBUDSVU(time_step, period, LABEL_CLN_CONSTANT_HEAD, net.ICLNCB, network_buffer(), net.NCLNNDS, d.LIST_UNIT);
  add_budget_row(LABEL_CLN_CONSTANT_HEAD, rate_in, rate_out);
}

void CLN_BUDGET_FACE_FLOWS(int& time_step, int& period) {
  const int ibd = face_ibd();
  if (ibd == IBD_NONE) return;
  const auto& d = global_dimensions;
  const auto& c = global_connectivity;
  const auto& t = time_discretization;
  const auto& net = cln_network;
  const auto& cells = global_cell_arrays;
  const bool chtoch = global_options.CHTOCH_FLAG != 0;
  face_flows.assign(count(net.NJA_CLN), 0.0f);
  if (transport()) ensure_size(transport_flow_exchange.TRANSPORT_CONNECTION_FLOWS, count(d.NJAS));
  for (int n = 1; n <= net.NCLNNDS; ++n) {
    const int ib_N = cells.IBOUND(d.NODES + n);
    if (ib_N == 0) continue;
    for (int k = net.IA_CLN(n) + 1; k < net.IA_CLN(n + 1); ++k) {
      const int ib_M = cells.IBOUND(d.NODES + net.JA_CLN(k));
      if (ib_M == 0 || (!chtoch && ib_N <= 0 && ib_M <= 0)) continue;
      const int p = net.CLN_GLOBAL_POSITION(k);
      const double inflow = -cells.CONNECTION_FLOW(p);  // from m into n
      face_flows[static_cast<std::size_t>(k - 1)] = to_single(inflow);
      if (transport()) transport_flow_exchange.TRANSPORT_CONNECTION_FLOWS(c.SYMMETRIC_INDEX(p)) = inflow;
    }
  }
  if (ibd == IBD_FULL)
    UBUDSVU(time_step, period, LABEL_CLN_FACE_FLOW, net.ICLNCB, face_flows, net.NJA_CLN, d.LIST_UNIT);
  if (ibd == IBD_COMPACT)
    UBDSV1U(time_step, period, LABEL_CLN_FACE_FLOW, net.ICLNCB, face_flows, net.NJA_CLN, d.LIST_UNIT, t.DELT,
            t.PERTIM, t.TOTIM);
  if (ibd != IBD_LISTING) return;
  require_finite_figures("CLN", "FACE FLOW OF CLN CONNECTION ENTRY", face_flows, period, time_step);
  write_formatted(d.LIST_UNIT, "(1X,/1X,'WRITING \"',A,'\" BELOW AT TIME STEP',I7,', STRESS PERIOD',I7)",
                  {LABEL_CLN_FACE_FLOW, time_step, period});
  write_formatted(d.LIST_UNIT, "(1X,'CLN CELL AND LIST OF CONNECTED CLN CELLS AND FLOWS')", {});
  const edit_format& row_format = cached_format(FACE_LISTING_FORMAT);
  for (int n = 1; n <= net.NCLNNDS; ++n) {
    auto& items = face_listing_items;
    items.clear();
    items.emplace_back(n);
    for (int k = net.IA_CLN(n) + 1; k < net.IA_CLN(n + 1); ++k) {
      items.emplace_back(net.JA_CLN(k));
      items.emplace_back(face_flows[static_cast<std::size_t>(k - 1)]);
    }
    write_formatted(d.LIST_UNIT, row_format, items);
  }
}

void CLN1BDGWFWR(int& time_step, int& period) {
  const int ibd = exchange_ibd();
  if (ibd == IBD_NONE) return;
  const auto& d = global_dimensions;
  const auto& t = time_discretization;
  const auto& net = cln_network;
  auto& cells = global_cell_arrays;
  clear_network_buffer();
  if (ibd == IBD_COMPACT)
    UBDSV2U(time_step, period, LABEL_CLN_GWF, net.ICLNCB, net.NCLNNDS, net.NCLNGWC, d.LIST_UNIT, t.DELT, t.PERTIM,
            t.TOTIM);
  const bool chtoch = global_options.CHTOCH_FLAG != 0;
  for (int k = 1; k <= net.NCLNGWC; ++k) {
    const int n = net.gwf_cln_node(k);
    const int N = d.NODES + n;
    const int G = net.gwf_grid_node(k);
    const int j = off_diagonal_position(N, G);
    if (j == 0) STOP_WITH_MESSAGE("error in CLN1BDGWFWR");
    const int ib_N = cells.IBOUND(N), ib_G = cells.IBOUND(G);
    float rate = to_single(-cells.CONNECTION_FLOW(j));  // from the grid node into the network node
    if (ib_N == 0 || ib_G == 0 || (!chtoch && ib_N < 0 && ib_G < 0)) rate = 0.0f;
    if (ibd == IBD_FULL) cells.WORK_BUFFER(N) += rate;
    if (ibd == IBD_COMPACT) WRITE_BUDGET_LIST_ENTRY_NODE(net.ICLNCB, net.NCLNNDS, n, rate);
  }
  if (ibd == IBD_FULL)
    UBUDSVU(time_step, period, LABEL_CLN_GWF, net.ICLNCB, network_buffer(), net.NCLNNDS, d.LIST_UNIT);
}

void CLN_SATURATION_FROM_HEADS() {
  const auto& net = cln_network;
  auto& cells = global_cell_arrays;
  for (int n = 1; n <= net.NCLNNDS; ++n) {
    const int N = net.global_node(n);
    if (cells.IBOUND(N) == 0 || net.IFLIN(n) >= 1) continue;
    double bottom = net.BOT_ELEVATION(n);
    double saturation = cells.CELL_SATURATION(N);
    CLN_SATURATED_FRACTION(n, cells.HNEW(N), bottom, saturation);
    cells.CELL_SATURATION(N) = saturation;
  }
}

void release_cln_budget_work() {
  exchange_connections = exchange_index{};
  face_flows = {};
  face_listing_items = {};
}

}  // namespace sim
