// The immobile domain in the transport equations of one species
// (dpt_package.h): the immobile equation of every grid node, its exchange
// with the mobile row, the elimination and the recovery after the solve.
// Nothing here allocates: the four condensation arrays are sized at input.

#include <cmath>
#include <cstddef>

#include "simulator/boundaries/wells.h"
#include "simulator/core/model_state.h"
#include "simulator/flow/flow_properties.h"
#include "simulator/processes/dpf_package.h"
#include "simulator/transport/bct_state.h"
#include "simulator/transport/bct_terms.h"
#include "simulator/transport/dpt_immobile_state.h"
#include "simulator/transport/dpt_package.h"
#include "simulator/utilities/single_precision.h"

namespace sim {

namespace {

double thickness(int n) { return global_cell_arrays.TOP(n) - global_cell_arrays.BOT(n); }

double species_value(const model_array<float>& a, int n, int k) {
  return widen(a(dpt_immobile_transport.at(n, k)));
}

// The transfer coefficient of node n: the input rate in a layer of type 0,
// else scaled by the larger of the two domains' saturations.
double transfer_coefficient(int n) {
  const dpt_immobile_transport_record& t = dpt_immobile_transport;
  const double rate = widen(t.MASS_TRANSFER_RATE(n));
  if (bcf_flow_properties.LAYCON(global_connectivity.NODE_LAYER(n)) == 0) return rate;
  return rate * std::fmax(global_cell_arrays.CELL_SATURATION(n), t.IMMOBILE_SATURATION(n));
}

// The immobile water changes only with dual-porosity flow heads, in a
// transient period, where that package keeps an immobile domain.
bool immobile_water_changes(int n, int steady) {
  if (steady == 1 || global_options.DPF_FLAG == 0) return false;
  const dpf_immobile_state_record& s = dpf_immobile_state;
  return s.IMMOBILE_IBOUND.in_range(n) && s.IMMOBILE_IBOUND(n) != 0;
}

}  // namespace

void DPT_ADVANCE() {
  dpt_immobile_transport_record& t = dpt_immobile_transport;
  const std::size_t count = t.IMMOBILE_CONC.size();
  for (std::size_t i = 0; i < count; ++i) t.IMMOBILE_CONC_OLD[i] = t.IMMOBILE_CONC[i];
}

void DPT_WATER_STORAGE_TERM(int n, int species, double& a, double& c, double r, double V, double b,
                            int steady) {
  const dpt_immobile_transport_record& t = dpt_immobile_transport;
  const double phi = widen(t.IMMOBILE_POROSITY(n));
  const double S = t.IMMOBILE_SATURATION(n), So = t.IMMOBILE_SATURATION_OLD(n);
  const double Co = t.conc_old(n, species);
  if (!immobile_water_changes(n, steady)) {
    a -= S * phi * r;
    c -= So * phi * r * Co;
    return;
  }
  const dpf_immobile_state_record& s = dpf_immobile_state;
  const transport_water_state w{bcf_flow_properties.LAYCON(global_connectivity.NODE_LAYER(n)),
                                widen(s.PRIMARY_STORAGE(n)),
                                widen(s.SECONDARY_STORAGE(n)),
                                b,
                                S,
                                So,
                                s.IMMOBILE_HEAD(n),
                                s.IMMOBILE_HEAD_OLD(n),
                                global_cell_arrays.TOP(n),
                                phi * V};
  double wn = 0.0, wo = 0.0;
  if (!transport_water_volumes(w, wn, wo)) return;
  const double delt = time_discretization.DELT;
  a -= wn / delt;
  c -= wo / delt * Co;
}

void DPT_STORAGE_TERMS(int n, int species, double& a, double& c, int steady) {
  const dpt_immobile_transport_record& t = dpt_immobile_transport;
  const double b = thickness(n);
  const double V = b * global_cell_arrays.AREA(n);
  const double r = V / time_discretization.DELT;
  const double C = t.conc(n, species), Co = t.conc_old(n, species);
  if (bct_transport.ICT != 0) {
    a -= r;
    c -= r * Co;
    return;
  }
  if (t.IADSORBIM == 1) {
    const double K = species_value(t.IMMOBILE_ADSORPTION_COEFFICIENT, n, species);
    a -= K * r;
    c -= K * r * Co;
  } else if (t.IADSORBIM == 2) {
    // Linearised about the latest estimate; a non-positive concentration
    // holds no sorbed mass.
    const double K = species_value(t.IMMOBILE_ADSORPTION_COEFFICIENT, n, species);
    const double N = species_value(t.IMMOBILE_FREUNDLICH_EXPONENT, n, species);
    double g = 0.0, p = 0.0;
    if (Co > 0.0) p = -std::pow(Co, N);
    if (C > 0.0) {
      g = K * r * N * std::pow(C, N - 1.0);
      p += std::pow(C, N);
    }
    a -= g;
    c += -g * C + K * r * p;
  }
  DPT_WATER_STORAGE_TERM(n, species, a, c, r, V, b, steady);
}

void DPT_DECAY_TERMS(int n, int species, double& a, double& c) {
  const dpt_immobile_transport_record& t = dpt_immobile_transport;
  if (bct_transport.ICT != 0) return;
  const double V = thickness(n) * global_cell_arrays.AREA(n);
  const double S = t.IMMOBILE_SATURATION(n);
  const double C = t.conc(n, species);
  // A zero-order loss R (< 0), smoothed to vanish as C goes to 0 and
  // linearised about C by a forward difference.
  const auto zero_order = [&](double R) {
    const double t0 = R * decay_smoothing_fraction(C);
    const double t1 = R * decay_smoothing_fraction(C + DECAY_INCREMENT);
    const double d = (t1 - t0) / DECAY_INCREMENT;
    a += d;
    c += -t0 + d * C;
  };
  if (t.IZODIM >= 2 && t.IADSORBIM > 0)
    zero_order(-species_value(t.IMMOBILE_ZERO_ORDER_DECAY_SOIL, n, species) * V);
  if (t.IFODIM >= 2 && t.IADSORBIM > 0) {
    const double beta = -species_value(t.IMMOBILE_ADSORPTION_COEFFICIENT, n, species) * V *
                        species_value(t.IMMOBILE_FIRST_ORDER_DECAY_SOIL, n, species);
    if (t.IADSORBIM == 1) {
      a += beta;
    } else if (C > 0.0) {
      // As in the mobile domain: a non-positive concentration has no sorbed
      // mass to decay (and no power of it is taken).
      const double N = species_value(t.IMMOBILE_FREUNDLICH_EXPONENT, n, species);
      const double t0 = beta * std::pow(C, N);
      const double t1 = beta * std::pow(C + DECAY_INCREMENT, N);
      const double d = (t1 - t0) / DECAY_INCREMENT;
      a += d;
      c += -t0 + d * C;
    }
  }
  if (t.IZODIM == 1 || t.IZODIM == 3)
    zero_order(-S * V * species_value(t.IMMOBILE_ZERO_ORDER_DECAY_WATER, n, species));
  if (t.IFODIM == 1 || t.IFODIM == 3)
    a += -S * V * species_value(t.IMMOBILE_FIRST_ORDER_DECAY_WATER, n, species);
}

void DPT_FORMULATE(int period, int species, int steady) {
  (void)period;
  dpt_immobile_transport_record& t = dpt_immobile_transport;
  global_cell_arrays_record& g = global_cell_arrays;
  const model_array<int>& ia = global_connectivity.IA;
  const int nodes = t.nodes;
  double* A = t.IMMOBILE_DIAGONAL.data();
  double* B = t.IMMOBILE_RIGHT_HAND_SIDE.data();
  double* P = t.IMMOBILE_ROW_MOBILE_COEFFICIENT.data();
  double* Q = t.MOBILE_ROW_IMMOBILE_COEFFICIENT.data();
  for (int i = 0; i < nodes; ++i) A[i] = B[i] = P[i] = Q[i] = 0.0;
  for (int n = 1; n <= nodes; ++n) {
    if (t.IMMOBILE_ICBUND(n) == 0) continue;
    double a = 0.0, c = 0.0;
    DPT_STORAGE_TERMS(n, species, a, c, steady);
    DPT_DECAY_TERMS(n, species, a, c);
    A[n - 1] += a;
    B[n - 1] += c;
  }
  if (global_options.DPF_FLAG != 0) {
    const model_array<double>& rate = dpf_immobile_state.IMMOBILE_STORAGE_RATE;
    for (int n = 1; n <= nodes; ++n) {
      if (t.IMMOBILE_ICBUND(n) == 0) continue;
      const double q = rate(n);
      if (q > 0.0) {
        // Water leaving the immobile domain takes its solute along.
        A[n - 1] -= q;
        Q[n - 1] += q;
      } else {
        g.MATRIX_COEFFICIENTS(ia(n)) += q;
        P[n - 1] -= q;
      }
    }
  }
  const bct_transport_record& m = bct_transport;
  for (int n = 1; n <= nodes; ++n) {
    if (t.IMMOBILE_ICBUND(n) == 0 || m.ICBUND(n) == 0) continue;
    const double alpha = transfer_coefficient(n);
    Q[n - 1] += alpha;
    P[n - 1] += alpha;
    g.MATRIX_COEFFICIENTS(ia(n)) -= alpha;
    A[n - 1] -= alpha;
  }
}

void DPT_CONDENSE(int period) {
  (void)period;
  const dpt_immobile_transport_record& t = dpt_immobile_transport;
  global_cell_arrays_record& g = global_cell_arrays;
  const model_array<int>& ia = global_connectivity.IA;
  for (int n = 1; n <= t.nodes; ++n) {
    const double A = t.IMMOBILE_DIAGONAL(n);
    // A node without any immobile term has no equation to fold in.
    if (t.IMMOBILE_ICBUND(n) == 0 || A == 0.0) continue;
    const double Q = t.MOBILE_ROW_IMMOBILE_COEFFICIENT(n);
    g.MATRIX_COEFFICIENTS(ia(n)) -= t.IMMOBILE_ROW_MOBILE_COEFFICIENT(n) / A * Q;
    g.RIGHT_HAND_SIDE(n) -= t.IMMOBILE_RIGHT_HAND_SIDE(n) / A * Q;
  }
}

void DPT_FORMULATE_AND_CONDENSE(int period, int species, int steady) {
  DPT_FORMULATE(period, species, steady);
  DPT_CONDENSE(period);
}

void DPT_UPDATE_IMMOBILE_CONC(int period, int species) {
  (void)period;
  dpt_immobile_transport_record& t = dpt_immobile_transport;
  const bct_transport_record& m = bct_transport;
  for (int n = 1; n <= t.nodes; ++n) {
    const double A = t.IMMOBILE_DIAGONAL(n);
    if (t.IMMOBILE_ICBUND(n) == 0 || A == 0.0) continue;
    t.conc(n, species) = t.IMMOBILE_RIGHT_HAND_SIDE(n) / A - t.IMMOBILE_ROW_MOBILE_COEFFICIENT(n) * m.conc(n, species) / A;
  }
}

double DPT_MOBILE_EXCHANGE_RATE(int n, int species) {
  const dpt_immobile_transport_record& t = dpt_immobile_transport;
  if (global_options.DPT_FLAG <= 0 || n > t.nodes || t.IMMOBILE_ICBUND(n) == 0) return 0.0;
  const double Cm = bct_transport.conc(n, species), Cim = t.conc(n, species);
  double rate = 0.0;
  if (bct_transport.ICBUND(n) != 0) rate = transfer_coefficient(n) * (Cim - Cm);
  if (global_options.DPF_FLAG != 0) {
    const double q = dpf_immobile_state.IMMOBILE_STORAGE_RATE(n);
    rate += q > 0.0 ? q * Cim : q * Cm;
  }
  return rate;
}

double DPT_FOLDED_ROUND_OFF(int species) {
  const dpt_immobile_transport_record& t = dpt_immobile_transport;
  const bct_transport_record& m = bct_transport;
  if (global_options.DPT_FLAG <= 0) return 0.0;
  const bool flow = global_options.DPF_FLAG != 0;
  double products = 0.0;
  for (int n = 1; n <= t.nodes; ++n) {
    if (t.IMMOBILE_ICBUND(n) == 0 || m.ICBUND(n) == 0) continue;
    // The mobile diagonal takes the transfer coefficient away and gets
    // about as much back from the folded immobile row, so a diagonal of the
    // size of the storage is formed from products of the size of the
    // coefficient (and of the water the immobile domain exchanges); the
    // exchange rate multiplies it by both concentrations.
    const double exchange =
        transfer_coefficient(n) + (flow ? std::fabs(dpf_immobile_state.IMMOBILE_STORAGE_RATE(n)) : 0.0);
    products += exchange * (3.0 * std::fabs(m.conc(n, species)) + std::fabs(t.conc(n, species)));
  }
  return DOUBLE_PRECISION_DIGIT * products;
}

}  // namespace sim
