// Density-dependent flow (ddf_package.h).

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <string>

#include "simulator/boundaries/boundary_common.h"
#include "simulator/cln/cln_network.h"
#include "simulator/cln/cln_sections.h"
#include "simulator/core/basic_input.h"
#include "simulator/core/budget_table.h"
#include "simulator/core/model_state.h"
#include "simulator/core/output_control.h"
#include "simulator/core/package_table.h"
#include "simulator/flow/flow_properties.h"
#include "simulator/processes/ddf_package.h"
#include "simulator/solvers/sms_controls.h"
#include "simulator/transport/bct_state.h"
#include "simulator/utilities/budget_writers.h"
#include "simulator/utilities/figures.h"
#include "simulator/utilities/format.h"
#include "simulator/utilities/single_precision.h"
#include "simulator/utilities/units.h"
#include "simulator/utilities/words.h"

namespace sim {

namespace {

constexpr std::size_t DDF_LINE_LENGTH = 400;
constexpr std::string_view LABEL_STORAGE = " DENSITY STORAGE";

double clipped(double c) { return std::min(std::max(c, 0.0), ddf_density.CSTD); }

// Concentration of species 1 of node n, now and at the start of the last
// transport step.
double concentration(int n) { return clipped(bct_transport.CONC(n)); }
double old_concentration(int n) { return clipped(bct_transport.CONC_OLD(n)); }

double node_elevation(int n) {
  const auto& d = global_dimensions;
  const auto& cells = global_cell_arrays;
  if (n <= d.NODES) return (cells.TOP(n) + cells.BOT(n)) * 0.5;
  const cln_network_record& net = cln_network;
  const int i = n - d.NODES;
  double v = 0.0;
  switch (net.ORIENTATION(i)) {
    case 2: v = std::sin(net.FANGLE(i)) * net.CLN_LENGTH(i); break;
    case 1: CLN_SECTION_RADIUS(net.CLNTYP(i), v); break;
    case 0: v = net.CLN_LENGTH(i); break;
    default: v = 0.0; break;
  }
  return net.BOT_ELEVATION(i) + 0.5 * v;
}

// The water volume whose density changes: pore volume of a grid node,
// conduit volume of a network node.
double water_volume(int n) {
  const auto& d = global_dimensions;
  const auto& cells = global_cell_arrays;
  if (n <= d.NODES) return cells.AREA(n) * (cells.TOP(n) - cells.BOT(n)) * widen(bct_transport.POROSITY(n));
  return cells.AREA(n) * cln_network.CLN_LENGTH(n - d.NODES);
}

// The density storage rate of node n, as added to the right-hand side.
double storage_term(int n) {
  const ddf_density_record& s = ddf_density;
  const auto& cells = global_cell_arrays;
  return (water_volume(n) * cells.CELL_SATURATION(n) / s.DENSITY_RATIO(n) / s.RHOFRESH) * s.DENSITY_SLOPE *
         (concentration(n) - old_concentration(n)) / time_discretization.DELT;
}

// Buoyancy of the pair (n, m) times the conductance C.
inline double buoyancy(double C, int n, int m, const double* h, const double* z, const double* r) {
  return ((h[n] + h[m]) - (z[n] + z[m])) * 0.5 * C * (r[n] - r[m]);
}

}  // namespace

double ddf_density_ratio(int n) {
  const ddf_density_record& s = ddf_density;
  return (s.DENSITY_SLOPE * global_cell_arrays.CELL_SATURATION(n) * concentration(n) + s.RHOFRESH) / s.RHOFRESH;
}

void DDF_ALLOCATE_READ(int in) {
  ddf_density_record& s = ddf_density;
  const auto& d = global_dimensions;
  const int iout = d.LIST_UNIT;
  s = ddf_density_record{};
  write_formatted(iout, "(1X,/1X,'DDF -- DENSITY DEPENDENT FLOW MODULE ','VERSION 1, 4/4/2016 INPUT READ FROM UNIT ',I4)",
                  {in});
  // The densities follow species 1 of the transport.
  // No line of the DDF file causes their absence: the stop names the name
  // file that lacks the transport package, or the transport's option
  // record that declares no species.
  if (bct_transport.MCOMP <= 0 || !bct_transport.CONC.allocated()) {
    const std::string text =
        "DDF: DENSITY-DEPENDENT FLOW NEEDS THE TRANSPORT PACKAGE WITH AT LEAST ONE SPECIES (" + describe_unit(in) + ")";
    const read_position& species_at = bct_transport.OPTION_RECORD_READ_AT;
    if (PACKAGE_UNITS(BCT_ROW) > 0 && !species_at.file.empty()) {
      const stop_origin_scope declared(species_at);
      stop_boundary_input(text + "; THE TRANSPORT PACKAGE DECLARES MCOMP = " + std::to_string(bct_transport.MCOMP));
    }
    const stop_trailer_scope named(name_file_trailer(name_file_read_last()));
    stop_boundary_input(text);
  }
  const auto neqs = static_cast<std::size_t>(d.NEQS > 0 ? d.NEQS : 0);
  s.DENSITY_RATIO.allocate(neqs, 1.0);
  s.CELL_ELEVATION.allocate(neqs, 0.0);

  std::string line(DDF_LINE_LENGTH, ' ');
  READ_LINE_SKIP_COMMENTS(in, iout, line);
  if (global_options.FREE_FORMAT_FLAG != 0) {
    word_reader w{line, in, iout};
    s.RHOFRESH = widen(w.next_real());
    s.RHOSTD = widen(w.next_real());
    s.CSTD = widen(w.next_real());
  } else {
    text_records record({line});
    // Fixed fields of 10 columns with 4 implied decimals (a value written
    // with a point keeps it), read in double precision.
    const input_target targets[] = {s.RHOFRESH, s.RHOSTD, s.CSTD};
    read_options implied;
    implied.implied_decimals = true;
    read_formatted(record, cached_format("(3F10.4)"), targets, implied);
  }
  write_formatted(iout, "(1X,'DENSITY OF FRESHWATER (RHOFRESH) =',F10.3)", {s.RHOFRESH});
  write_formatted(iout, "(1X,'DENSITY OF STANDARD SOLUTION (RHOSTD) =',F10.3)", {s.RHOSTD});
  write_formatted(iout, "(1X,'CONCENTRATION OF STANDARD SOLUTION (CSTD) =',F10.3)", {s.CSTD});
  check_value("DDF", DDF_RHOFRESH, s.RHOFRESH, "RECORD 1");
  check_value("DDF", DDF_RHOSTD, s.RHOSTD, "RECORD 1");
  check_value("DDF", DDF_CSTD, s.CSTD, "RECORD 1");
  // The density ratio of a node ranges from 1 to RHOSTD / RHOFRESH and
  // weights every conductance whose flows the budget writes in single
  // precision: a ratio beyond it (a fresh-water density of 1.0E-45) would
  // leave the budget no number, found only at its end.
  const double largest_ratio = s.RHOSTD / s.RHOFRESH;
  if (!(largest_ratio <= std::numeric_limits<float>::max()))
    STOP_WITH_MESSAGE("DDF INPUT: RECORD 1 GIVES A DENSITY RATIO RHOSTD / RHOFRESH OF " + value_text(largest_ratio) +
                      " (RHOSTD " + value_text(s.RHOSTD) + ", RHOFRESH " + value_text(s.RHOFRESH) +
                      "), BEYOND SINGLE PRECISION, NOT A FINITE NUMBER");
  s.DENSITY_SLOPE = (s.RHOSTD - s.RHOFRESH) / s.CSTD;
  for (int n = 1; n <= d.NEQS; ++n) {
    s.DENSITY_RATIO(n) = ddf_density_ratio(n);
    s.CELL_ELEVATION(n) = node_elevation(n);
  }
}

void DDF_UPDATE_DENSITY(int /*input_unit*/) {
  ddf_density_record& s = ddf_density;
  const int neqs = global_dimensions.NEQS;
  for (int n = 1; n <= neqs; ++n) s.DENSITY_RATIO(n) = ddf_density_ratio(n);
}

void DDF_FORMULATE(int /*time_step*/, int /*period*/) {
  const ddf_density_record& s = ddf_density;
  const auto& c = global_connectivity;
  auto& cells = global_cell_arrays;
  const int neqs = global_dimensions.NEQS;
  // 0-based views indexed by 1-based node numbers.
  const double* h = cells.HNEW.data() - 1;
  const double* z = s.CELL_ELEVATION.data() - 1;
  const double* r = s.DENSITY_RATIO.data() - 1;
  const int* ib = cells.IBOUND.data() - 1;
  const int* ia = c.IA.data() - 1;
  const int* ja = c.JA.data() - 1;
  double* A = cells.MATRIX_COEFFICIENTS.data() - 1;
  double* rhs = cells.RIGHT_HAND_SIDE.data() - 1;
  // 1. Buoyancy from the unweighted conductances; a constant-head partner
  // counts like an active one.
  for (int n = 1; n <= neqs; ++n) {
    if (ib[n] <= 0) continue;
    double sum = 0.0;
    for (int j = ia[n] + 1; j < ia[n + 1]; ++j) {
      const int m = ja[j];
      if (ib[m] == 0) continue;
      sum += buoyancy(A[j], n, m, h, z, r);
    }
    rhs[n] += sum;
  }
  // 2. Density-weighted conductances.
  for (int n = 1; n <= neqs; ++n) {
    if (ib[n] == 0) continue;
    double diagonal = 0.0;
    for (int j = ia[n] + 1; j < ia[n + 1]; ++j) {
      const int m = ja[j];
      if (ib[m] == 0) continue;
      const double C = A[j];
      const double w = (r[n] + r[m]) * 0.5;
      A[j] = C * w;
      diagonal += (1.0 - w) * C;
    }
    A[ia[n]] += diagonal;
  }
  // 3. Density storage.
  for (int n = 1; n <= neqs; ++n)
    if (ib[n] != 0) rhs[n] += storage_term(n);
}

void DDF_BUDGET(int kstp, int kper) {
  const ddf_density_record& s = ddf_density;
  const auto& d = global_dimensions;
  const auto& c = global_connectivity;
  auto& cells = global_cell_arrays;
  const auto& saved = sms_controls.SAVED_MATRIX_COEFFICIENTS;
  const auto& time = time_discretization;
  const double* h = cells.HNEW.data() - 1;
  const double* z = s.CELL_ELEVATION.data() - 1;
  const double* r = s.DENSITY_RATIO.data() - 1;
  const int* ib = cells.IBOUND.data() - 1;
  // 1. Buoyancy flows, from the unweighted conductances. Both rows of a pair
  // book the flow (with opposite signs) when either node is active, so that
  // a constant-head node balances the buoyancy it exchanges.
  for (int n = 1; n <= d.NEQS; ++n) {
    if (ib[n] == 0) continue;
    for (int j = c.IA(n) + 1; j < c.IA(n + 1); ++j) {
      const int m = c.JA(j);
      if (ib[m] == 0 || (ib[n] < 0 && ib[m] < 0)) continue;
      const double w = (r[n] + r[m]) * 0.5;
      cells.CONNECTION_FLOW(j) += buoyancy(saved(j) / w, n, m, h, z, r);
    }
  }
  // 2, 3. Density storage, a rate out where the density grew.
  const int ibd = bcf_flow_properties.BCF_CBC_UNIT < 1 ? 0 : output_control.ICBCFL;
  std::span<float> buff = cells.WORK_BUFFER.span().first(static_cast<std::size_t>(d.NEQS));
  std::fill(buff.begin(), buff.end(), 0.0f);
  double rate_in = 0.0, rate_out = 0.0;
  for (int n = 1; n <= d.NEQS; ++n) {
    if (ib[n] == 0) continue;
    const double q = -storage_term(n);
    // The value the record holds, single precision, is a finite number.
    const float saved = to_single(q);
    if (!std::isfinite(saved))
      require_finite_figure("DDF", std::string(LABEL_STORAGE.substr(1)) + " OF " + node_description(n), widen(saved),
                            kper, kstp);
    buff[static_cast<std::size_t>(n - 1)] = saved;
    cells.CONNECTION_FLOW(c.IA(n)) -= q;
    if (q < 0.0)
      rate_out -= q;
    else
      rate_in += q;
  }
  // 4. Grid nodes only.
  const int unit = bcf_flow_properties.BCF_CBC_UNIT;
  const std::span<const float> grid = buff.first(static_cast<std::size_t>(d.NODES));
  if (d.UNSTRUCTURED_FLAG == 0) {
    if (ibd == 1) UBUDSV(kstp, kper, LABEL_STORAGE, unit, grid, d.NCOL, d.NROW, d.NLAY, d.LIST_UNIT);
    if (ibd == 2)
      UBDSV1(kstp, kper, LABEL_STORAGE, unit, grid, d.NCOL, d.NROW, d.NLAY, d.LIST_UNIT, time.DELT, time.PERTIM,
             time.TOTIM);
  } else {
    if (ibd == 1) UBUDSVU(kstp, kper, LABEL_STORAGE, unit, grid, d.NODES, d.LIST_UNIT);
    if (ibd == 2) UBDSV1U(kstp, kper, LABEL_STORAGE, unit, grid, d.NODES, d.LIST_UNIT, time.DELT, time.PERTIM, time.TOTIM);
  }
  // 5.
  add_budget_row(LABEL_STORAGE, rate_in, rate_out);
}

void DDF_DEALLOCATE() { ddf_density = ddf_density_record{}; }

}  // namespace sim
