// Budget and output of the subsidence package (sub_package.h).

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <span>
#include <string>

#include "simulator/core/budget_table.h"
#include "simulator/core/model_state.h"
#include "simulator/core/output_control.h"
#include "simulator/processes/sub_package.h"
#include "simulator/utilities/array_printers.h"
#include "simulator/utilities/array_savers.h"
#include "simulator/utilities/budget_writers.h"
#include "simulator/utilities/figures.h"
#include "simulator/utilities/format.h"
#include "simulator/utilities/single_precision.h"
#include "simulator/utilities/units.h"

namespace sim {

namespace {

std::span<float> node_buffer() {
  return global_cell_arrays.WORK_BUFFER.span().first(static_cast<std::size_t>(global_dimensions.NODES));
}

// Every figure the package writes is a finite number (figures.h): a term's
// rates before its budget row, an array before it is printed or saved.
void require_finite_rates(std::string_view label, double in, double out, int kstp, int kper) {
  require_finite_figure("SUB", std::string(label) + " RATE IN", in, kper, kstp);
  require_finite_figure("SUB", std::string(label) + " RATE OUT", out, kper, kstp);
}

void save_cell_terms(int kstp, int kper, std::string_view label) {
  require_finite_figures("SUB", label, node_buffer(), kper, kstp);
  const auto& d = global_dimensions;
  if (d.UNSTRUCTURED_FLAG != 0) {
    UBUDSVU(kstp, kper, label, sub_state.SUB_CBC_UNIT, node_buffer(), d.NODES, d.LIST_UNIT);
  } else {
    UBUDSV(kstp, kper, label, sub_state.SUB_CBC_UNIT, node_buffer(), d.NCOL, d.NROW, d.NLAY, d.LIST_UNIT);
  }
}

// The delay-bed restart: the reader's layout, rewritten from the start each
// step so that the file always holds the state after the last step.
void write_restart(int kstp, int kper) {
  const auto& s = sub_state;
  const int unit = s.RESTART_SAVE_UNIT;
  require_finite_figures("SUB", "DELAY-BED HEAD", s.DELAY_HEAD.span(), kper, kstp);
  require_finite_figures("SUB", "DELAY-BED PRECONSOLIDATION HEAD", s.DELAY_PRECONSOLIDATION_HEAD.span(), kper, kstp);
  rewind_unit(unit);
  write_int32(unit, s.DELAY_NODE_TOTAL);
  write_float32(unit, s.DELAY_HEAD.span());
  write_float32(unit, s.DELAY_PRECONSOLIDATION_HEAD.span());
}

// What a no-delay cell's release V = h_old x se + hc x (ss - se) - h x ss,
// formed in single precision from the heads rounded to single, has rounded
// that its equation has not (a rate). The equation holds r1 = se x tled and
// r2 = ss x tled rounded to single, the double heads, and hc x (r2 - r1)
// formed in single precision (0 above hc, where r2 is r1). Each rounding is
// the single-precision value less the double one it came from, known as it
// is (a product of two single-precision values is exact in double, and so
// is a sum or difference of two of like size), times what it multiplies:
// - the release's: the old head (times se), h_old x se, ss - se (times hc),
//   hc x (ss - se), their sum, the head (times ss), h x ss; over the step
//   (tled);
// - the equation's: r1 (times h_old - hc, or h_old - h above hc), r2
//   (times hc - h), r2 - r1 (times hc), and hc x (r2 - r1).
// A head that single precision carries across hc puts the release on the
// other storage than the equation: that moves (sv - se) x (hc - h) x tled.
// The release's own rounding is one of the figure itself.
double no_delay_release_rounding(double head, double old_head, float hc, float se, float sv, float tled) {
  const float h = to_single(head);
  const float h_old = to_single(old_head);
  const float ss = h < hc ? sv : se;
  const float old_volume = h_old * se;
  const float storage_difference = ss - se;
  const float preconsolidation = hc * storage_difference;
  const float held = old_volume + preconsolidation;
  const float head_volume = h * ss;
  const double release = std::fabs(widen(se)) * std::fabs(widen(h_old) - old_head) +
                         std::fabs(widen(old_volume) - widen(h_old) * widen(se)) +
                         std::fabs(widen(hc)) * std::fabs(widen(storage_difference) - (widen(ss) - widen(se))) +
                         std::fabs(widen(preconsolidation) - widen(hc) * widen(storage_difference)) +
                         std::fabs(widen(held) - (widen(old_volume) + widen(preconsolidation))) +
                         std::fabs(widen(ss)) * std::fabs(widen(h) - head) +
                         std::fabs(widen(head_volume) - widen(h) * widen(ss));

  const bool virgin = widen(hc) > head;  // as the equation sees the cell
  const float r1 = se * tled;
  const double r1_rounding = std::fabs(widen(r1) - widen(se) * widen(tled));
  double equation = 0.0;
  if (virgin) {
    const float r2 = sv * tled;
    const float rate_difference = r2 - r1;
    const float term = hc * rate_difference;
    equation = r1_rounding * std::fabs(old_head - widen(hc)) +
               std::fabs(widen(r2) - widen(sv) * widen(tled)) * std::fabs(widen(hc) - head) +
               std::fabs(widen(hc)) * std::fabs(widen(rate_difference) - (widen(r2) - widen(r1))) +
               std::fabs(widen(term) - widen(hc) * widen(rate_difference));
  } else {
    equation = r1_rounding * std::fabs(old_head - head);
  }
  const float equation_storage = virgin ? sv : se;
  const double crossing = ss == equation_storage ? 0.0
                                                 : std::fabs(widen(ss) - widen(equation_storage)) *
                                                       std::fabs(widen(hc) - head) * widen(tled);
  return widen(tled) * release + equation + crossing;
}

void no_delay_budget(int kstp, int kper, bool saving, bool transient, float tled) {
  auto& s = sub_state;
  const auto& cells = global_cell_arrays;
  float* buff = saving ? node_buffer().data() : nullptr;
  if (saving) std::fill(node_buffer().begin(), node_buffer().end(), 0.0f);
  double in = 0.0, out = 0.0;
  // The release is formed here in single precision from the heads rounded to
  // single, while its equation holds the storage rates times the double heads
  // and only its preconsolidation term in single: the roundings that move
  // the one against the other.
  double single_roundings = 0.0;
  if (transient) {
    for_each_active_no_delay_cell(cells.IBOUND, [&](int n, std::ptrdiff_t e) {
      const float h = to_single(cells.HNEW(n));
      const float hc = s.PRECONSOLIDATION_HEAD(e);
      const float se = s.ELASTIC_STORAGE(e);
      const float ss = h < hc ? s.VIRGIN_STORAGE(e) : se;
      const float h_old = to_single(cells.HEAD_OLD(n));
      const float v = h_old * se + hc * (ss - se) - h * ss;
      single_roundings +=
          no_delay_release_rounding(cells.HNEW(n), cells.HEAD_OLD(n), hc, se, s.VIRGIN_STORAGE(e), tled);
      float& compaction = s.NO_DELAY_COMPACTION(e);
      compaction = to_single(widen(compaction) + widen(v) / cells.AREA(n));
      if (saving) buff[n - 1] += tled * v;
      if (v > 0.0f) in += widen(v);
      else out -= widen(v);
    });
  }
  add_flow_round_off(single_roundings);
  require_finite_rates("INST. IB STORAGE", widen(tled) * in, widen(tled) * out, kstp, kper);
  if (saving) save_cell_terms(kstp, kper, "INST. IB STORAGE");
  add_budget_row_volumes("INST. IB STORAGE", widen(tled) * in, widen(tled) * out, in, out);
  for_each_active_no_delay_cell(cells.IBOUND, [&](int n, std::ptrdiff_t e) {
    float& hc = s.PRECONSOLIDATION_HEAD(e);
    hc = std::min(hc, to_single(cells.HNEW(n)));
  });
}

void delay_budget(int kstp, int kper, bool saving, bool transient, float tled) {
  auto& s = sub_state;
  const auto& cells = global_cell_arrays;
  const int per_layer = s.CELLS_PER_LAYER;
  const int nn = s.NN;
  float* buff = saving ? node_buffer().data() : nullptr;
  if (saving) std::fill(node_buffer().begin(), node_buffer().end(), 0.0f);
  double in = 0.0, out = 0.0;
  if (transient) {
    std::ptrdiff_t first = 0;
    for (int sys = 1; sys <= s.DELAY_SYSTEM_COUNT; ++sys) {
      const int first_node = (s.DELAY_LAYER(sys) - 1) * per_layer;
      const std::ptrdiff_t base = (sys - 1) * static_cast<std::ptrdiff_t>(per_layer);
      float vs = 0.0f, bs = 0.0f;
      for (int j = 1; j <= per_layer; ++j) {
        const float rnb = s.RNB(base + j);
        if (rnb < 1.0f) continue;
        const std::ptrdiff_t string = first;
        first += nn;
        const int n = first_node + j;
        if (cells.IBOUND(n) <= 0) continue;
        const int zone = s.MATERIAL_ZONE(base + j);
        const float se = s.ZONE_PROPERTIES((zone - 1) * 3 + 2);
        const float sv = s.ZONE_PROPERTIES((zone - 1) * 3 + 3);
        const float v = sub_string_release(s.DZ(base + j), rnb, se, sv, s.DELAY_HEAD.data() + string,
                                           s.DELAY_HEAD_START.data() + string,
                                           s.DELAY_PRECONSOLIDATION_HEAD.data() + string, nn);
        s.DELAY_COMPACTION(base + j) += v;
        // The node's own area (as in the terms of the step).
        const float vol = to_single(cells.AREA(n)) * v;
        vs += vol;
        const float rate = tled * vol;
        if (saving) buff[n - 1] += rate;
        bs -= rate;
        if (rate > 0.0f) in += widen(rate);
        else out -= widen(rate);
      }
      double* budget = &s.DELAY_VOLUME_BUDGET((sys - 1) * 4 + 1);
      budget[0] += widen(vs);
      budget[1] += widen(bs) * time_discretization.DELT;
      budget[2] = widen(vs * tled);
      budget[3] = widen(bs);
    }
  }
  require_finite_rates("DELAY IB STORAGE", in, out, kstp, kper);
  if (saving) save_cell_terms(kstp, kper, "DELAY IB STORAGE");
  add_budget_row("DELAY IB STORAGE", in, out);
  for (std::ptrdiff_t i = 1; i <= s.DELAY_NODE_TOTAL; ++i) {
    s.DELAY_HEAD_START(i) = s.DELAY_HEAD(i);
    s.DELAY_PRECONSOLIDATION_HEAD(i) = std::min(s.DELAY_PRECONSOLIDATION_HEAD(i), s.DELAY_HEAD(i));
  }
  if (s.RESTART_SAVE_UNIT > 0) write_restart(kstp, kper);
}

// Prints and saves one array of output kind `kind` by the package's rule:
// nodes first..last of `whole` (on layered grids the layer section starting
// at `first`).
void print_and_save(std::span<const float> whole, int first, int last, std::string_view text, int kind,
                    bool print, bool save, int kstp, int kper, int print_layer, int save_layer) {
  const auto& s = sub_state;
  const auto& d = global_dimensions;
  const auto& t = time_discretization;
  const int code = s.SUB_PRINT_FORMATS(kind);
  const int unit = s.SUB_SAVE_UNITS(kind);
  const std::string label(text);
  if (d.UNSTRUCTURED_FLAG != 0) {
    if ((print && code != 0) || (save && unit > 0))
      require_finite_figures("SUB", text,
                             whole.subspan(static_cast<std::size_t>(first - 1), static_cast<std::size_t>(last - first + 1)),
                             kper, kstp);
    if (print && code != 0) {
      PRINT_ARRAY_REAL_NODES(whole, label, kstp, kper, first, last, print_layer, std::abs(code), d.LIST_UNIT,
                             t.PERTIM, t.TOTIM, d.NODES);
    }
    if (save && unit > 0) {
      SAVE_ARRAY_REAL_NODES_BINARY(whole, text, kstp, kper, t.PERTIM, t.TOTIM, first, last, save_layer, unit);
    }
    return;
  }
  const std::span<const float> section =
      whole.subspan(static_cast<std::size_t>(first - 1), static_cast<std::size_t>(d.NCOL) * static_cast<std::size_t>(d.NROW));
  if (print || (save && unit > 0)) require_finite_figures("SUB", text, section, kper, kstp);
  if (print) {
    if (code < 0) {
      PRINT_ARRAY_REAL_STRIP(section, label, kstp, kper, d.NCOL, d.NROW, print_layer, -code, d.LIST_UNIT);
    } else {
      PRINT_ARRAY_REAL_WRAP(section, label, kstp, kper, d.NCOL, d.NROW, print_layer, code, d.LIST_UNIT);
    }
  }
  if (save && unit > 0) {
    SAVE_ARRAY_REAL_LAYER_BINARY(section, text, kstp, kper, t.PERTIM, t.TOTIM, d.NCOL, d.NROW, save_layer, unit);
  }
}

void heading(std::string_view text) {
  write_record(global_dimensions.LIST_UNIT, "");
  write_record(global_dimensions.LIST_UNIT, blanks_then(1, text));
}

std::string system_text(int s, bool delay) {
  std::string text = " SYSTEM";
  text.append(edit_integer(s, 4));
  text.append(delay ? " OF DELAY BEDS:" : " OF NO-DELAY BEDS:");
  return text;
}

void delay_budget_table(int kstp, int kper) {
  const auto& s = sub_state;
  const int iout = global_dimensions.LIST_UNIT;
  write_record(iout, "");
  write_record(iout, std::string(31, ' ') + "VOLUMETRIC BUDGET FOR SYSTEMS OF DELAY INTERBEDS");
  write_formatted(iout, "(42X,'AT END OF TIME STEP',I3,' IN ','STRESS PERIOD',I3)", {kstp, kper});
  write_record(iout, "");
  write_record(iout, "          |   C U M U L A T I V E   V O L U M E S   L**3           | R A T E S   F O R  T H I S"
                     "  T I M E  S T E P   L**3/T  |");
  write_record(iout, "   SYSTEM |    CHANGE IN     BOUNDARY                    PERCENT   |    CHANGE IN  "
                     "   BOUNDARY                    PERCENT   |");
  write_record(iout, "   NUMBER |     STORAGE        FLOW           SUM      DISCREPANCY |   "
                     "  STORAGE        FLOW           SUM      DISCREPANCY |");
  const std::string dashes = "  " + std::string(8, '-') + "|" + std::string(56, '-') + "|" + std::string(56, '-') + "|";
  write_record(iout, dashes);
  const auto percent = [](double storage, double boundary) {
    return storage == 0.0 ? 0.0 : 100.0 * (storage + boundary) / storage;
  };
  const auto row = [&](const double* v, const char* format, std::initializer_list<format_item> lead) {
    std::vector<format_item> items(lead);
    const double figures[8] = {v[0], v[1], v[0] + v[1], percent(v[0], v[1]),
                               v[2], v[3], v[2] + v[3], percent(v[2], v[3])};
    require_finite_figures("SUB", "VOLUMETRIC BUDGET FOR SYSTEMS OF DELAY INTERBEDS", figures, kper, kstp);
    for (double figure : figures) items.emplace_back(figure);
    write_formatted(iout, cached_format(format), items);
  };
  double totals[4] = {0, 0, 0, 0};
  for (int sys = 1; sys <= s.DELAY_SYSTEM_COUNT; ++sys) {
    const double* v = &s.DELAY_VOLUME_BUDGET((sys - 1) * 4 + 1);
    for (int c = 0; c < 4; ++c) totals[c] += v[c];
    row(v, "(I7,8G15.5)", {sys});
  }
  if (s.DELAY_SYSTEM_COUNT >= 2) {
    write_record(iout, dashes);
    row(totals, "(' TOTALS:',8G15.5)", {});
  }
}

}  // namespace

void SUB_BUDGET(int kstp, int kper) {
  auto& s = sub_state;
  if (!s.allocated) return;
  const auto& t = time_discretization;
  const bool saving = output_control.ICBCFL != 0 && s.SUB_CBC_UNIT > 0;
  const bool transient = t.STEADY_STATE_FLAGS(kper) != 1;
  const float tled = to_single(1.0 / t.DELT);
  if (s.HAS_NO_DELAY_BEDS) no_delay_budget(kstp, kper, saving, transient, tled);
  if (s.HAS_DELAY_BEDS) delay_budget(kstp, kper, saving, transient, tled);
}

void SUB_OUTPUT(int kstp, int kper) {
  auto& s = sub_state;
  if (!s.allocated) return;
  const auto& d = global_dimensions;
  const auto& t = time_discretization;
  const int per_layer = s.CELLS_PER_LAYER;
  const auto sw = [&](int i) { return s.output_switch(i, kper, kstp); };
  std::span<float> buff = node_buffer();

  if (sw(1) || sw(2)) {
    std::fill(buff.begin(), buff.end(), 0.0f);
    for (int sys = 1; sys <= s.NO_DELAY_SYSTEM_COUNT; ++sys) {
      for (int j = 1; j <= per_layer; ++j) buff[static_cast<std::size_t>(j - 1)] += s.NO_DELAY_COMPACTION((sys - 1) * static_cast<std::ptrdiff_t>(per_layer) + j);
    }
    for (int sys = 1; sys <= s.DELAY_SYSTEM_COUNT; ++sys) {
      for (int j = 1; j <= per_layer; ++j) buff[static_cast<std::size_t>(j - 1)] += s.DELAY_COMPACTION((sys - 1) * static_cast<std::ptrdiff_t>(per_layer) + j);
    }
    print_and_save(buff, 1, per_layer, "      SUBSIDENCE", 1, sw(1), sw(2), kstp, kper, 1, 1);
  }

  if (sw(5) || sw(6)) {
    for (int sys = 1; sys <= s.NO_DELAY_SYSTEM_COUNT; ++sys) {
      if (sw(5)) heading(system_text(sys, false));
      print_and_save(s.NO_DELAY_COMPACTION.span(), (sys - 1) * per_layer + 1, sys * per_layer, "NDSYS COMPACTION", 3,
                     sw(5), sw(6), kstp, kper, s.NO_DELAY_LAYER(sys), sys);
    }
    for (int sys = 1; sys <= s.DELAY_SYSTEM_COUNT; ++sys) {
      if (sw(5)) heading(system_text(sys, true));
      print_and_save(s.DELAY_COMPACTION.span(), (sys - 1) * per_layer + 1, sys * per_layer, " DSYS COMPACTION", 3,
                     sw(5), sw(6), kstp, kper, s.DELAY_LAYER(sys), sys);
    }
  }

  if (sw(3) || sw(4) || sw(7) || sw(8)) {
    s.LAYER_FLAGS.fill(0);
    std::fill(buff.begin(), buff.end(), 0.0f);
    const auto add = [&](int layer, const float* values) {
      s.LAYER_FLAGS(layer) = 1;
      float* target = buff.data() + static_cast<std::ptrdiff_t>(layer - 1) * per_layer;
      for (int j = 0; j < per_layer; ++j) target[j] += values[j];
    };
    for (int sys = 1; sys <= s.NO_DELAY_SYSTEM_COUNT; ++sys)
      add(s.NO_DELAY_LAYER(sys), &s.NO_DELAY_COMPACTION((sys - 1) * static_cast<std::ptrdiff_t>(per_layer) + 1));
    for (int sys = 1; sys <= s.DELAY_SYSTEM_COUNT; ++sys)
      add(s.DELAY_LAYER(sys), &s.DELAY_COMPACTION((sys - 1) * static_cast<std::ptrdiff_t>(per_layer) + 1));
    for (int pass = 0; pass < 2; ++pass) {
      const bool print = pass == 0, save = pass == 1;
      if ((print && !sw(3)) || (save && !sw(4))) continue;
      for (int layer = 1; layer <= d.NLAY; ++layer) {
        if (s.LAYER_FLAGS(layer) == 0) continue;
        print_and_save(buff, (layer - 1) * per_layer + 1, layer * per_layer, "LAYER COMPACTION", 2, print, save,
                       kstp, kper, layer, layer);
      }
    }
    if (sw(7) || sw(8)) {
      for (int layer = d.NLAY - 1; layer >= 1; --layer) {
        float* upper = buff.data() + static_cast<std::ptrdiff_t>(layer - 1) * per_layer;
        for (int j = 0; j < per_layer; ++j) upper[j] += upper[j + per_layer];
      }
      for (int pass = 0; pass < 2; ++pass) {
        const bool print = pass == 0, save = pass == 1;
        if ((print && !sw(7)) || (save && !sw(8))) continue;
        for (int layer = 1; layer <= d.NLAY; ++layer) {
          print_and_save(buff, (layer - 1) * per_layer + 1, layer * per_layer, "  Z DISPLACEMENT", 4, print, save,
                         kstp, kper, layer, layer);
        }
      }
    }
  }

  if (s.HAS_NO_DELAY_BEDS && (sw(9) || sw(10))) {
    s.LAYER_FLAGS.fill(1);
    for (int sys = 1; sys <= s.NO_DELAY_SYSTEM_COUNT; ++sys) {
      const int layer = s.NO_DELAY_LAYER(sys);
      if (s.LAYER_FLAGS(layer) == 0) continue;
      int count = 0;
      for (int other = sys; other <= s.NO_DELAY_SYSTEM_COUNT; ++other) {
        if (s.NO_DELAY_LAYER(other) == layer) s.SYSTEM_LIST(++count) = other;
      }
      s.LAYER_FLAGS(layer) = 0;
      if (sw(9)) {
        write_formatted_values(d.LIST_UNIT, "(/,1X,' SYSTEM OR SYSTEMS OF NO-DELAY BEDS:',20I3)",
                               s.SYSTEM_LIST.span().first(static_cast<std::size_t>(count)));
      }
      const int save_layer = d.UNSTRUCTURED_FLAG != 0 ? sys : layer;
      print_and_save(s.PRECONSOLIDATION_HEAD.span(), (sys - 1) * per_layer + 1, sys * per_layer, "ND CRITICAL HEAD", 5,
                     sw(9), sw(10), kstp, kper, layer, save_layer);
    }
  }

  if (s.HAS_DELAY_BEDS && (sw(11) || sw(12))) {
    std::ptrdiff_t string_end = 0;  // last node of the latest string
    for (int sys = 1; sys <= s.DELAY_SYSTEM_COUNT; ++sys) {
      for (int j = 1; j <= per_layer; ++j) {
        const float rnb = s.RNB((sys - 1) * static_cast<std::ptrdiff_t>(per_layer) + j);
        float value = 0.0f;
        if (rnb >= 1.0f) {
          string_end += s.NN;
          value = s.DELAY_PRECONSOLIDATION_HEAD(string_end);
        }
        buff[static_cast<std::size_t>(j - 1)] = value;
      }
      if (sw(11)) heading(system_text(sys, true));
      print_and_save(buff, 1, per_layer, " D CRITICAL HEAD", 6, sw(11), sw(12), kstp, kper, s.DELAY_LAYER(sys), sys);
    }
  }

  if (s.HAS_DELAY_BEDS && t.STEADY_STATE_FLAGS(kper) != 1 && (sw(13) || kstp == t.NSTP(kper))) {
    delay_budget_table(kstp, kper);
  }
}

}  // namespace sim
