// Routing, formulation and budget of the simple stream package: one reach
// pass serves both the formulation (which adds matrix terms) and the budget
// (which books the final flows).

#include <algorithm>
#include <cmath>
#include <span>
#include <string>

#include "simulator/boundaries/boundary_common.h"
#include "simulator/core/budget_table.h"
#include "simulator/core/model_state.h"
#include "simulator/core/output_control.h"
#include "simulator/streams/str_state.h"
#include "simulator/utilities/budget_writers.h"
#include "simulator/utilities/figures.h"
#include "simulator/utilities/records.h"
#include "simulator/utilities/single_precision.h"

namespace sim {

namespace {

// What the pass tells the caller about each row once its leakage is known:
// the node, the leakage L, and whether the reach takes part in the equations
// with a head-dependent term (conductance C, stage) or a fixed flow L.
struct reach_result {
  int node;
  float leakage;
  float inflow;
  float conductance;
  float stage;
  bool active;          // IBOUND > 0
  bool head_dependent;  // else a fixed flow
};

// What segment p passes on when `flow` reaches its end: its diversions are
// served in segment order, each from what the earlier ones left. When any one
// of them asks for more than is left, the segment has a shortfall and none of
// its diversions gets water: the flow leaves the segment whole, so that what
// the diversions do not take stays in the stream.
struct segment_end {
  float left;
  bool shortfall;
};

segment_end serve_diversions(const str_state_record& s, int p, float flow) {
  segment_end end{flow, false};
  float left = flow;
  for (const int diversion : s.diversions_of(p)) {
    const int m = s.segment_first_row(diversion);
    if (m == 0) continue;  // a diversion without reaches asks for nothing
    const float rest = left - s.reach_values(1, m);
    if (rest >= 0.0f)
      left = rest;
    else
      end.shortfall = true;
  }
  if (!end.shortfall) end.left = left;
  return end;
}

// What the diversions of segment p ask for together, when all are served
// (0 without any).
float diversion_demand(const str_state_record& s, int p) {
  float demand = 0.0f;
  for (const int diversion : s.diversions_of(p)) {
    const int m = s.segment_first_row(diversion);
    if (m != 0) demand += s.reach_values(1, m);
  }
  return demand;
}

// Closes segment p with the flow F left at its last reach: records what it
// passes on, its shortfall, and which of its diversions are served.
float close_segment(str_state_record& s, int p, float flow) {
  const segment_end end = serve_diversions(s, p, flow);
  if (end.shortfall) {
    s.diversion_shortfall(p) = 1;
  } else {
    for (const int diversion : s.diversions_of(p)) s.diversion_served(diversion) = 1;
  }
  s.segment_flow_out(p) = end.left;
  return end.left;
}

// Depth of a reach by the Manning relation for the mean of its flows in and
// out: ((roughness x (Qin + Qout) / 2) / (constant x width x sqrt(slope)))
// to the power 0.6, and 0 where the mean is not above 0. `v` is the reach's
// row of reach_values.
float manning_depth(const float* v, float constant, float inflow, float outflow) {
  const float base = (v[7] * 0.5f * (inflow + outflow)) / (constant * v[5] * std::sqrt(v[6]));
  return base > 0.0f ? std::pow(base, 0.6f) : 0.0f;
}

// The depth of a reach whose stage follows from the flows it takes and passes
// on, found within the pass itself: d = manning_depth(Qin, Qout(d)), where
// Qout(d) = Qin - L(d) - taken and L(d) = C x (top + d - level) is the
// leakage at that stage, cut at Qin. `taken` is what the diversions at the
// end of the reach take from its outflow when they are served, 0 for a reach
// that ends no segment with diversions: the flow left after them is the flow
// out the reach reports, and its stage is that of the water it passes on.
// `level` is the head, or the streambed bottom where the head lies below it;
// `leaks` is false for a cell outside the equations. Such a reach, and one
// without conductance, passes on all it takes.
//
// Taking Qout from the previous pass instead turns the stage into a lagged
// fixed point whose gain, C x 0.3 x depth / mean flow, is well above 1 for
// narrow or rough channels: a reach then loses all its inflow under a high
// stage in one outer iteration and gains under a low one in the next, and the
// heads never settle. Every state the lagged form converges to solves this
// equation too, so a run that converged keeps its result.
//
// With `taken` above 0 only the depths at which the reach still passes that
// much on count (the diversions are served there); when none of them solves
// the equation the result is -1, and the caller solves it again with the
// diversions unserved (`taken` 0), as the segment then passes all it carries.
//
// Where the reach loses all it takes, or takes part in no equation, the depth
// is the relation's own single-precision figure. Otherwise the root of
// g(d) = d - depth(mean flow at d) is found in double precision and rounded
// once: in single precision the leakage C x (top + d - level) moves in steps
// of C ulps of the stage, g turns ragged near its root, and a depth taken
// from it would jump between neighbouring heads by more than the head
// closure. g rises with d and is convex while the reach keeps some water, so
// Newton steps from the depth at which it would lose all it takes (or from
// the depth of its flow at the bed top, if lower) descend onto the root; a
// step that leaves the bracket halves it instead.
float reach_depth(const float* v, float constant, float inflow, float level, bool leaks, float taken) {
  if (!leaks || !(v[2] > 0.0f)) {
    if (taken > 0.0f && inflow - taken < 0.0f) return -1.0f;
    return manning_depth(v, constant, inflow, inflow - taken);
  }
  if (taken <= 0.0f) {
    const float all_lost = manning_depth(v, constant, inflow, 0.0f);
    const float lost = v[2] * ((all_lost + v[4]) - level);
    if (inflow - (inflow < lost ? inflow : lost) <= 0.0f) return all_lost;
  }

  const double k = widen(v[7]) / (widen(constant) * widen(v[5]) * std::sqrt(widen(v[6])));
  const double q = widen(inflow), c = widen(v[2]), rise = widen(v[4]) - widen(level), off = widen(taken);
  const auto mean_flow = [&](double d) { return q - 0.5 * std::min(q, c * (rise + d)) - 0.5 * off; };
  const auto depth_of = [&](double mean) { return mean > 0.0 ? std::pow(k * mean, 0.6) : 0.0; };
  double lo = depth_of(0.5 * q);
  double hi = std::min(depth_of(mean_flow(0.0)), q / c - rise);
  if (off > 0.0) {
    // The diversions are served while the reach passes them on: up to the
    // depth at which its outflow falls to what they take.
    const double served_to = (q - off) / c - rise;
    if (served_to < hi) {
      if (!(served_to >= 0.0) || served_to - depth_of(mean_flow(served_to)) < 0.0) return -1.0f;
      hi = served_to;
    }
    lo = std::min(lo, hi);
  }
  double d = hi;
  for (int step = 0; step < 200; ++step) {
    const double mean = mean_flow(d), depth = depth_of(mean), g = d - depth;
    if (g > 0.0) {
      hi = d;
    } else if (g < 0.0) {
      lo = d;
    } else {
      break;
    }
    const double slope = c * (rise + d) <= q && mean > 0.0 ? 1.0 + 0.3 * c * depth / mean : 1.0;
    double next = d - g / slope;
    if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
    if (next <= lo || next >= hi || std::abs(next - d) <= 1e-14 * d) break;
    d = next;
  }
  return to_single(d);
}

template <class RowSink>
void reach_pass(RowSink&& sink) {
  str_state_record& s = str_state;
  const auto& cells = global_cell_arrays;
  if (s.segment_count >= 1) {
    // A segment without reaches this period passes nothing on. Without
    // tributary and diversion rows the pass reads only the segments of its
    // rows (every other entry is 0 since the period's input): those alone
    // are cleared, whatever the declared count.
    if (s.rows_per_segment()) {
      s.diversion_shortfall.fill(0);
      s.diversion_served.fill(0);
      s.segment_flow_out.fill(0.0f);
    } else {
      for (const int segment : s.period_segments) {
        s.diversion_shortfall(segment) = 0;
        s.diversion_served(segment) = 0;
        s.segment_flow_out(segment) = 0.0f;
      }
    }
  }
  const bool computed_stage = s.stage_calculation_flag > 0;
  for (int l = 1; l <= s.reach_count; ++l) {
    float* v = &s.reach_values(1, l);
    const int n = s.reach_location(1, l);
    const int segment = s.reach_location(4, l);
    const int reach = s.reach_location(5, l);

    float inflow = 0.0f;
    if (reach > 1) {
      inflow = s.reach_values(9, l - 1);
    } else {
      inflow = v[0];
      if (l > 1) {
        // The segment above ends here: the last reach reports what is left
        // after its diversions.
        const int p = s.reach_location(4, l - 1);
        s.reach_values(9, l - 1) = close_segment(s, p, s.reach_values(9, l - 1));
      }
      if (s.diversion_source(segment) > 0 && s.diversion_served(segment) == 0) inflow = 0.0f;
      if (inflow < 0.0f) {
        inflow = 0.0f;
        for (int k = 1; k <= s.tributary_count; ++k) {
          const int t = s.tributary_segments(segment, k);
          if (t > 0) inflow += s.segment_flow_out(t);
        }
      }
    }

    const bool active = cells.IBOUND(n) > 0;
    const float head = active ? to_single(cells.HNEW(n)) : 0.0f;
    const float bottom = v[3];
    // A reach that takes no water stands at its bed top, given or computed
    // stage alike: the aquifer may feed it, but what it gains from a dry bed
    // is the bed's exchange at that level.
    const bool dry = active && inflow <= 0.0f;
    // The last reach of a segment reports, and carries at its stage, what is
    // left once the segment's diversions are served.
    const bool ends_segment = l == s.reach_count || s.reach_location(5, l + 1) <= 1;
    const float taken = computed_stage && ends_segment ? diversion_demand(s, segment) : 0.0f;

    reach_result r{n, 0.0f, inflow, v[2], dry ? v[4] : v[1], active, false};
    const auto exchange = [&](float stage) {
      r.head_dependent = head > bottom;
      r.leakage = r.conductance * (stage - (head > bottom ? head : bottom));
      if (inflow < r.leakage) {
        r.leakage = inflow;
        r.head_dependent = false;
      }
    };
    if (computed_stage && !dry) {
      const float level = head > bottom ? head : bottom;
      float depth = -1.0f;
      if (taken != 0.0f) {
        depth = reach_depth(v, s.manning_constant, inflow, level, active, taken);
        // The diversions are served only if the outflow at that stage, as
        // this pass will reckon it, still covers them.
        if (depth >= 0.0f) {
          float outflow = inflow;
          if (active) {
            exchange(depth + v[4]);
            outflow = inflow - r.leakage;
          }
          if (serve_diversions(s, segment, outflow).shortfall) depth = -1.0f;
        }
      }
      if (depth < 0.0f) depth = reach_depth(v, s.manning_constant, inflow, level, active, 0.0f);
      v[1] = depth + v[4];
      r.stage = v[1];
    }
    r.leakage = 0.0f;
    r.head_dependent = false;
    if (r.active) exchange(r.stage);
    if (computed_stage && dry) {
      // The stage listed is still that of the water the reach passes on.
      const float outflow = inflow - r.leakage;
      const float passed = taken != 0.0f ? serve_diversions(s, segment, outflow).left : outflow;
      v[1] = manning_depth(v, s.manning_constant, inflow, passed) + v[4];
    }
    v[9] = inflow;
    v[8] = inflow - r.leakage;
    v[10] = r.leakage;
    sink(l, r);
  }
  // The last segment is closed too, so that every segment's flow out holds.
  if (s.reach_count >= 1) {
    const int l = s.reach_count;
    s.reach_values(9, l) = close_segment(s, s.reach_location(4, l), s.reach_values(9, l));
  }
}

// What a head-dependent reach's leakage C x (stage - single(h)), formed in
// single precision, has rounded that its equation, C x h - single(C x
// stage) with the head h in double, has not: the head's rounding and the
// difference's, each times C, and the equation's product's. Each is the
// single-precision value less the double one it came from (a product of
// two single-precision values is exact in double, and so is a difference of
// two of like size).
double leakage_rounding(const reach_result& r, double head) {
  const double c = widen(r.conductance), stage = widen(r.stage);
  const float h = to_single(head);
  const double head_rounding = widen(h) - head;
  const double difference_rounding = widen(r.stage - h) - (stage - widen(h));
  const double product_rounding = widen(r.conductance * r.stage) - c * stage;
  return std::fabs(c) * (std::fabs(head_rounding) + std::fabs(difference_rounding)) + std::fabs(product_rounding);
}

void add_matrix_terms(const reach_result& r) {
  if (!r.active || !(r.inflow > 0.0f || r.leakage < 0.0f)) return;
  auto& cells = global_cell_arrays;
  if (r.head_dependent) {
    cells.RIGHT_HAND_SIDE(r.node) -= widen(r.conductance * r.stage);
    cells.MATRIX_COEFFICIENTS(global_connectivity.IA(r.node)) -= widen(r.conductance);
  } else {
    cells.RIGHT_HAND_SIDE(r.node) -= widen(r.leakage);
  }
}

void write_list_entry(int unit, int node, float value, std::span<const float> row, int row_width, int naux) {
  const auto& d = global_dimensions;
  if (d.UNSTRUCTURED_FLAG != 0) {
    WRITE_BUDGET_LIST_ENTRY_NODE_AUX(unit, d.NEQS, node, value, row, row_width, naux, STR_FIXED_COLUMNS + 1);
  } else {
    const grid_cell c = cell_of_node(node);
    WRITE_BUDGET_LIST_ENTRY_CELL_AUX(unit, d.NCOL, d.NROW, c.column, c.row, c.layer, value, row, row_width, naux,
                                     STR_FIXED_COLUMNS + 1);
  }
}

void write_list_header(int kstp, int kper, std::string_view text, int naux, int unit, int entries) {
  const auto& d = global_dimensions;
  const auto& t = time_discretization;
  const std::span<const std::string> names(str_state.STR_AUX_NAMES);
  if (d.UNSTRUCTURED_FLAG != 0) {
    UBDSV4U(kstp, kper, text, naux, names, unit, d.NEQS, entries, d.LIST_UNIT, t.DELT, t.PERTIM, t.TOTIM);
  } else {
    UBDSV4(kstp, kper, text, naux, names, unit, d.NCOL, d.NROW, d.NLAY, entries, d.LIST_UNIT, t.DELT, t.PERTIM,
           t.TOTIM);
  }
}

void write_array(int kstp, int kper, std::string_view text, int unit) {
  const auto& d = global_dimensions;
  const std::span<const float> buffer = global_cell_arrays.WORK_BUFFER.span();
  if (d.UNSTRUCTURED_FLAG != 0) {
    UBUDSVU(kstp, kper, text, unit, buffer.first(static_cast<std::size_t>(d.NEQS)), d.NEQS, d.LIST_UNIT);
  } else {
    UBUDSV(kstp, kper, text, unit, buffer, d.NCOL, d.NROW, d.NLAY, d.LIST_UNIT);
  }
}

// " OF ROW 3 (SEGMENT 2, REACH 1)": the row a figure belongs to, in a stop.
std::string row_text(const str_state_record& s, int l) {
  return " OF ROW " + std::to_string(l) + " (SEGMENT " + std::to_string(s.reach_location(4, l)) + ", REACH " +
         std::to_string(s.reach_location(5, l)) + ")";
}

void print_reach_listing(const str_state_record& s, int kper, int kstp) {
  const auto& d = global_dimensions;
  const int iout = d.LIST_UNIT;
  const bool stages = s.stage_calculation_flag > 0;
  const bool unstructured = d.UNSTRUCTURED_FLAG != 0;
  if (unstructured) {
    write_formatted(iout, stages ? "(/,12X,'NODE',6X,'STREAM',4X,'REACH',6X,'FLOW INTO',5X,'FLOW INTO',5X,"
                                   "'FLOW OUT OF',5X,'HEAD IN',/,22X,'NUMBER',4X,'NUMBER',4X,'STREAM REACH',4X,"
                                   "'AQUIFER',6X,'STREAM REACH',5X,'STREAM',/,/)"
                                 : "(/,12X,'NODE',6X,'STREAM',4X,'REACH',6X,'FLOW INTO',5X,'FLOW INTO',5X,"
                                   "'FLOW OUT OF',/,22X,'NUMBER',4X,'NUMBER',4X,'STREAM REACH',4X,"
                                   "'AQUIFER',6X,'STREAM REACH',/,/)",
                    {});
  } else {
    write_formatted(iout, stages ? "(/,12X,'LAYER',6X,'ROW',5X,'COLUMN',5X,'STREAM',4X,'REACH',6X,'FLOW INTO',5X,"
                                   "'FLOW INTO',5X,'FLOW OUT OF',5X,'HEAD IN',/,42X,'NUMBER',4X,'NUMBER',4X,"
                                   "'STREAM REACH',4X,'AQUIFER',6X,'STREAM REACH',5X,'STREAM',/,/)"
                                 : "(/,12X,'LAYER',6X,'ROW',5X,'COLUMN',5X,'STREAM',4X,'REACH',6X,'FLOW INTO',5X,"
                                   "'FLOW INTO',5X,'FLOW OUT OF',/,42X,'NUMBER',4X,'NUMBER',4X,"
                                   "'STREAM REACH',4X,'AQUIFER',6X,'STREAM REACH',/,/)",
                    {});
  }
  for (int l = 1; l <= s.reach_count; ++l) {
    const int n = s.reach_location(1, l);
    const int segment = s.reach_location(4, l), reach = s.reach_location(5, l);
    const float in = s.reach_values(10, l), leak = s.reach_values(11, l), out = s.reach_values(9, l);
    const float stage = s.reach_values(2, l);
    if (!std::isfinite(in) || !std::isfinite(leak) || !std::isfinite(out) || !std::isfinite(stage)) {
      const std::string row = row_text(s, l);
      require_finite_figure("STR", "FLOW INTO STREAM REACH" + row, in, kper, kstp);
      require_finite_figure("STR", "FLOW INTO AQUIFER" + row, leak, kper, kstp);
      require_finite_figure("STR", "FLOW OUT OF STREAM REACH" + row, out, kper, kstp);
      require_finite_figure("STR", "STREAM STAGE" + row, stage, kper, kstp);
    }
    if (unstructured) {
      if (stages) {
        write_formatted(iout, "(1X,5X,3I10,4X,G14.7,1X,G14.7,1X,G14.7,2X,F9.2)",
                        {n, segment, reach, in, leak, out, stage});
      } else {
        write_formatted(iout, "(1X,5X,3I10,4X,G14.7,1X,G14.7,1X,G14.7)", {n, segment, reach, in, leak, out});
      }
    } else {
      const grid_cell c = cell_of_node(n);
      if (stages) {
        write_formatted(iout, "(1X,5X,5I10,4X,G14.7,1X,G14.7,1X,G14.7,2X,F9.2)",
                        {c.layer, c.row, c.column, segment, reach, in, leak, out, stage});
      } else {
        write_formatted(iout, "(1X,5X,5I10,4X,G14.7,1X,G14.7,1X,G14.7)",
                        {c.layer, c.row, c.column, segment, reach, in, leak, out});
      }
    }
  }
}

}  // namespace

void str_reach_pass() {
  reach_pass([](int, const reach_result&) {});
}

void STR_FORMULATE() {
  if (str_state.reach_count < 1) return;
  reach_pass([](int, const reach_result& r) { add_matrix_terms(r); });
}

void STR_BUDGET(int kstp, int kper) {
  str_state_record& s = str_state;
  const auto& d = global_dimensions;
  auto& cells = global_cell_arrays;
  const int icbcfl = output_control.ICBCFL;
  const int leakage_unit = s.STR_BUDGET_UNITS[0];
  const int flow_out_unit = s.STR_BUDGET_UNITS[1];
  const int mode = leakage_unit <= 0 ? 0 : icbcfl;

  if (mode == 2) {
    const int naux = output_control.AUX_SAVE_FLAG != 0 ? s.row_width - STR_FIXED_COLUMNS : 0;
    write_list_header(kstp, kper, budget_term_labels::STREAM_LEAKAGE, naux, leakage_unit, s.reach_count);
  }
  float rate_in = 0.0f, rate_out = 0.0f;
  // The leakage of a reach that follows the head is formed in single
  // precision from the single-precision head, while its equation holds the
  // conductance times the stage rounded to single and the double head: the
  // roundings of the head and of the difference (each times the
  // conductance) and of the equation's product, all known as they are, move
  // the leakage against its equation. The leakage's own rounding is one of
  // the figure itself.
  double single_roundings = 0.0;
  if (s.reach_count != 0) {
    if (mode == 1) clear_budget_buffer(d.NEQS);
    const int naux = output_control.AUX_SAVE_FLAG != 0 ? s.row_width - STR_FIXED_COLUMNS : 0;
    reach_pass([&](int l, const reach_result& r) {
      const float leakage = r.leakage;
      // The leakage is booked and saved, the flow out saved: both finite.
      if (!std::isfinite(leakage) || !std::isfinite(s.reach_values(9, l))) {
        const std::string row = row_text(s, l);
        require_finite_figure("STR", "STREAM LEAKAGE" + row, leakage, kper, kstp);
        require_finite_figure("STR", "FLOW OUT OF STREAM REACH" + row, s.reach_values(9, l), kper, kstp);
      }
      if (mode == 1) cells.WORK_BUFFER(r.node) += leakage;
      if (r.head_dependent) single_roundings += leakage_rounding(r, cells.HNEW(r.node));
      if (leakage >= 0.0f) {
        rate_in += leakage;
      } else {
        rate_out -= leakage;
      }
      cells.NODE_FLOW_BALANCE(r.node) += widen(leakage);
      if (mode == 2)
        write_list_entry(leakage_unit, r.node, leakage,
                         std::span<const float>(&s.reach_values(1, l), static_cast<std::size_t>(s.row_width)),
                         s.row_width, naux);
    });
    if (mode == 1) write_array(kstp, kper, budget_term_labels::STREAM_LEAKAGE, leakage_unit);
  }
  add_flow_round_off(single_roundings);
  add_budget_row(budget_term_labels::STREAM_LEAKAGE, widen(rate_in), widen(rate_out));

  if (icbcfl != 0 && flow_out_unit > 0) {
    if (mode == 1) {
      clear_budget_buffer(d.NEQS);
      for (int l = 1; l <= s.reach_count; ++l) {
        const int n = s.reach_location(1, l);
        if (cells.IBOUND(n) > 0) cells.WORK_BUFFER(n) += s.reach_values(9, l);
      }
      write_array(kstp, kper, budget_term_labels::STR_FLOW_OUT, flow_out_unit);
    } else if (mode == 2) {
      write_list_header(kstp, kper, budget_term_labels::STR_FLOW_OUT, 0, flow_out_unit, s.reach_count);
      for (int l = 1; l <= s.reach_count; ++l)
        write_list_entry(flow_out_unit, s.reach_location(1, l), s.reach_values(9, l),
                         std::span<const float>(&s.reach_values(1, l), static_cast<std::size_t>(s.row_width)),
                         s.row_width, 0);
    }
  }

  if (leakage_unit < 0 && icbcfl > 0 && s.period_output_print_flag <= 0) print_reach_listing(s, kper, kstp);
}

}  // namespace sim
