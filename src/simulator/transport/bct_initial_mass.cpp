/*
 * Adds up concentration times water volume, plus sorbed mass where sorption is on, over the active
 * nodes of a domain and lists one total per species. BCT_INITIAL_MASS_TABLES runs the passes, each
 * of which zeroes its totals, sums and prints before the next begins. The grid and network passes
 * share bct_transport.INITIAL_MASS, so the network's totals replace the grid's there, while the
 * immobile pass keeps its own array. The form of the water volume depends on whether the first
 * stress period is steady.
 */
#include "simulator/transport/bct_initial_mass.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>

#include "simulator/cln/cln_network.h"
#include "simulator/core/model_state.h"
#include "simulator/flow/flow_properties.h"
#include "simulator/processes/dpf_package.h"
#include "simulator/transport/bct_state.h"
#include "simulator/transport/dpt_immobile_state.h"
#include "simulator/transport/dpt_package.h"
#include "simulator/utilities/figures.h"
#include "simulator/utilities/records.h"
#include "simulator/utilities/single_precision.h"

namespace sim {

namespace {

// The underline length is passed in, not taken from the title: the 43-character mobile title gets
// 44 dashes, so a changed title needs a new number.
void write_heading(std::string_view title, std::size_t rule) {
  const int iout = global_dimensions.LIST_UNIT;
  write_record(iout, "");
  write_record(iout, std::string(5, ' ') + std::string(title));
  write_record(iout, std::string(5, ' ') + std::string(rule, '-'));
  write_record(iout, std::string(5, ' ') + "COMPONENT INDEX" + std::string(5, ' ') + "INITIAL MASS");
  write_record(iout, std::string(5, ' ') + std::string(15, '-') + std::string(5, ' ') + std::string(12, '-'));
}

// E15.6 without a scale factor: 0.ddddddE+ee. The masses belong to the
// run's first transport step.
void write_masses(const model_array<double>& masses) {
  const bct_transport_record& t = bct_transport;
  for (int k = 1; k <= t.MCOMP; ++k) {
    // One infinite or NaN node value carries through the sum, so testing the total here covers
    // every node before the figure is printed.
    if (!std::isfinite(masses(k)))
      require_finite_figure("TRANSPORT", "INITIAL MASS OF COMPONENT " + std::to_string(k), masses(k),
                            t.CURRENT_PERIOD, t.CURRENT_TIME_STEP);
    write_formatted(global_dimensions.LIST_UNIT, "(I15,5X,E15.6)", {k, masses(k)});
  }
}
void write_masses() { write_masses(bct_transport.INITIAL_MASS); }

void set_inactive(int n) {
  bct_transport_record& t = bct_transport;
  for (int k = 1; k <= t.MCOMP; ++k) t.conc(n, k) = widen(t.CINACT);
}

bool first_period_steady() { return time_discretization.STEADY_STATE_FLAGS(1) == 1; }

}  // namespace

void BCT_INITIAL_MASS_MOBILE() {
  bct_transport_record& t = bct_transport;
  const global_cell_arrays_record& g = global_cell_arrays;
  const bcf_flow_properties_record& f = bcf_flow_properties;
  write_heading("INITIAL MASS OF COMPONENTS IN MOBILE DOMAIN", 44);
  for (int k = 1; k <= t.MCOMP; ++k) t.INITIAL_MASS(k) = 0.0;
  const bool steady = first_period_steady();
  for (int n = 1; n <= global_dimensions.NODES; ++n) {
    if (t.ICBUND(n) == 0) {
      set_inactive(n);
      continue;
    }
    // Thickness and volume are each rounded to single precision before use; keeping them in double
    // can shift the listed masses.
    const float b = to_single(g.TOP(n) - g.BOT(n));
    const float V = to_single(widen(b) * g.AREA(n));
    const double phi = widen(t.POROSITY(n));
    double W = 0.0;
    if (steady) {
      W = phi * g.CELL_SATURATION(n) * widen(V);
    } else {
      // A node outside a storage array counts as having no storage of that kind; with both zero, W
      // below is phi * V at any saturation.
      const float sc2 = f.SECONDARY_STORAGE.in_range(n) ? f.SECONDARY_STORAGE(n) : 0.0f;
      const double y = widen(sc2 * b);
      const double sc1 = f.PRIMARY_STORAGE.in_range(n) ? widen(f.PRIMARY_STORAGE(n)) : 0.0;
      // Only the part y of the pore water follows the saturation; the rest stays in the cell, and
      // head above the top adds stored water. With V = 100, phi = 0.3, y = 20, saturation 0.5 and
      // head below the top, W = 10 + (30 - 20) + 0 = 20.
      W = g.CELL_SATURATION_OLD(n) * y + (phi * widen(V) - y) + sc1 * std::max(g.HEAD_OLD(n) - g.TOP(n), 0.0);
    }
    for (int k = 1; k <= t.MCOMP; ++k) {
      const double C = t.conc(n, k);
      double mass = C * W;
      if (t.IADSORB != 0) {
        // Sorption arrays hold grid nodes only, so the stride is t.nodes, not neqs: with 10 grid
        // nodes, species 2 at node 3 is entry 13.
        const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(k - 1) * t.nodes + n;
        const double Kd = widen(t.ADSORPTION_COEFFICIENT(at));
        // The input has already multiplied Kd by bulk density, so Kd * V * C is a mass over the
        // whole cell, whatever its saturation. With Kd = 0.5, V = 100 and C = 4, the linear form
        // gives 200 and an exponent of 0.5 gives 100.
        if (t.IADSORB == 2)
          mass += Kd * widen(V) * std::pow(C, widen(t.FREUNDLICH_EXPONENT(at)));
        else
          mass += Kd * widen(V) * C;
      }
      t.INITIAL_MASS(k) += mass;
    }
  }
  write_masses();
}

void BCT_INITIAL_MASS_CLN() {
  bct_transport_record& t = bct_transport;
  const global_cell_arrays_record& g = global_cell_arrays;
  write_heading("INITIAL MASS OF COMPONENTS IN CLN DOMAIN", 41);
  for (int k = 1; k <= t.MCOMP; ++k) t.INITIAL_MASS(k) = 0.0;
  const bool steady = first_period_steady();
  const int nodes = global_dimensions.NODES;
  for (int n = nodes + 1; n <= global_dimensions.NEQS; ++n) {
    if (t.ICBUND(n) == 0) {
      set_inactive(n);
      continue;
    }
    // Network nodes follow the grid nodes, while CLN_LENGTH counts from 1: with 100 grid nodes,
    // node 103 takes length 3. AREA multiplies the length here, so it acts as the node's
    // cross-section.
    const float length = to_single(cln_network.CLN_LENGTH(n - nodes));
    const double V = widen(to_single(widen(length) * g.AREA(n)));
    const double S = steady ? g.CELL_SATURATION(n) : g.CELL_SATURATION_OLD(n);
    for (int k = 1; k <= t.MCOMP; ++k) t.INITIAL_MASS(k) += t.conc(n, k) * V * S;
  }
  write_masses();
}

void DPT_INITIAL_MASS() {
  dpt_immobile_transport_record& t = dpt_immobile_transport;
  const global_cell_arrays_record& g = global_cell_arrays;
  const bct_transport_record& m = bct_transport;
  write_heading("INITIAL MASS OF COMPONENTS IN IMMOBILE DOMAIN", 46);
  for (int k = 1; k <= m.MCOMP; ++k) t.IMMOBILE_INITIAL_MASS(k) = 0.0;
  // Without dual-porosity flow the immobile water is constant: the steady
  // form holds in every period.
  const bool constant_water = first_period_steady() || global_options.DPF_FLAG == 0;
  const dpf_immobile_state_record& s = dpf_immobile_state;
  for (int n = 1; n <= t.nodes; ++n) {
    // Unlike the other two passes, this one leaves the concentration of an inactive node as it is.
    if (t.IMMOBILE_ICBUND(n) == 0) continue;
    const float b = to_single(g.TOP(n) - g.BOT(n));
    const float V = to_single(widen(b) * g.AREA(n));
    const double phi = widen(t.IMMOBILE_POROSITY(n));
    double W = 0.0;
    // The range test must stay ahead of the IMMOBILE_IBOUND lookup, which it guards. Nodes without
    // active immobile flow use porosity times saturation, and the storage arrays are read only in
    // the other branch.
    if (constant_water || !s.IMMOBILE_IBOUND.in_range(n) || s.IMMOBILE_IBOUND(n) == 0) {
      W = phi * t.IMMOBILE_SATURATION_OLD(n) * widen(V);
    } else {
      const double y = widen(s.SECONDARY_STORAGE(n) * b);
      W = t.IMMOBILE_SATURATION_OLD(n) * y + (phi * widen(V) - y) +
          widen(s.PRIMARY_STORAGE(n)) * std::max(s.IMMOBILE_HEAD_OLD(n) - g.TOP(n), 0.0);
    }
    for (int k = 1; k <= m.MCOMP; ++k) {
      const double C = t.conc(n, k);
      double mass = C * W;
      if (t.IADSORBIM != 0) {
        const double K = widen(t.IMMOBILE_ADSORPTION_COEFFICIENT(t.at(n, k)));
        if (t.IADSORBIM == 2)
          mass += K * widen(V) * std::pow(C, widen(t.IMMOBILE_FREUNDLICH_EXPONENT(t.at(n, k))));
        else
          mass += K * widen(V) * C;
      }
      t.IMMOBILE_INITIAL_MASS(k) += mass;
    }
  }
  write_masses(t.IMMOBILE_INITIAL_MASS);
}

void BCT_INITIAL_MASS_TABLES() {
  BCT_INITIAL_MASS_MOBILE();
  if (global_options.DPT_FLAG > 0) DPT_INITIAL_MASS();
  if (global_options.CLN_UNIT != 0) BCT_INITIAL_MASS_CLN();
}

}  // namespace sim
