/*
 * Checks a sparse linear system and its unknowns for infinities and NaNs, and stops the run with a
 * message naming the node and the value at fault. Two kinds of check share the row arithmetic
 * here: quick yes-or-no passes over whole arrays, and slower searches that return the first
 * offending place. The stop functions run the searches, take a returned node of 0 to mean nothing
 * was found, and otherwise turn the place into text. Nothing is kept between calls, and the system
 * is only read.
 */
#include "simulator/solvers/finite_values.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "simulator/core/model_state.h"
#include "simulator/utilities/format.h"
#include "simulator/utilities/stop.h"
#include "simulator/utilities/words.h"

namespace sim {

namespace {

// A double whose exponent bits are all set is an infinity or a NaN.
constexpr std::uint64_t EXPONENT_BITS = 0x7ff0000000000000ULL;

std::size_t row_count(const linear_system_view& s) {
  // An empty IA has to be caught before the subtraction, since its unsigned size less 1 would wrap
  // to a huge row count.
  return std::min(s.b.size(), s.ia.empty() ? std::size_t{0} : s.ia.size() - 1);
}

// B less A times X for one row. IA and JA hold 1-based positions while the spans count from 0,
// hence each less 1: with IA starting 1, 4 the first row reads A[0] to A[2].
double row_residual(const linear_system_view& s, std::size_t i) {
  double r = s.b[i];
  for (int p = s.ia[i]; p < s.ia[i + 1]; ++p) {
    const auto k = static_cast<std::size_t>(p - 1);
    r -= s.A[k] * s.x[static_cast<std::size_t>(s.ja[k] - 1)];
  }
  return r;
}

}  // namespace

bool all_finite(std::span<const double> values) {
  // Integer work only, with no early exit, so that the loop vectorises.
  std::uint64_t found = 0;
  for (const double v : values)
    found |= static_cast<std::uint64_t>((std::bit_cast<std::uint64_t>(v) & EXPONENT_BITS) == EXPONENT_BITS);
  return found == 0;
}

// Takes in every row whatever its code, so it can return false for a row that the search by
// equation skips.
bool residuals_finite(const linear_system_view& system) {
  // r - r is 0 for a finite residual and NaN for any other; the sum stays 0
  // unless one of them was not finite.
  double sum = 0.0;
  const std::size_t rows = row_count(system);
  for (std::size_t i = 0; i < rows; ++i) {
    const double r = row_residual(system, i);
    sum += r - r;
  }
  return sum == 0.0;
}

// Nodes with code 0 are passed over, and the node returned counts from 1, which leaves 0 free for
// "none found".
non_finite_value first_non_finite_unknown(std::span<const double> x, std::span<const int> codes) {
  const std::size_t n = std::min(x.size(), codes.size());
  for (std::size_t i = 0; i < n; ++i)
    if (codes[i] != 0 && !std::isfinite(x[i])) return {static_cast<int>(i + 1), non_finite_value::kind::unknown, 0, x[i]};
  return {};
}

non_finite_value first_non_finite_equation(const linear_system_view& system) {
  using kind = non_finite_value::kind;
  const std::size_t rows = std::min(row_count(system), system.codes.size());
  const bool fixed_rows_take_part = system.rows == rows_taking_part::nonzero_codes;
  for (std::size_t i = 0; i < rows; ++i) {
    const int code = system.codes[i];
    // Rows with a negative code count only when the system asks for all nonzero codes.
    if (code == 0 || (code < 0 && !fixed_rows_take_part)) continue;
    const int node = static_cast<int>(i + 1);
    if (!std::isfinite(system.b[i])) return {node, kind::right_hand_side, 0, system.b[i]};
    for (int p = system.ia[i]; p < system.ia[i + 1]; ++p) {
      const auto k = static_cast<std::size_t>(p - 1);
      if (!std::isfinite(system.A[k])) return {node, kind::coefficient, system.ja[k], system.A[k]};
    }
    // X is checked at every column the row reads, which also catches a bad value at a node whose
    // own code is 0.
    for (int p = system.ia[i]; p < system.ia[i + 1]; ++p) {
      const int column = system.ja[static_cast<std::size_t>(p - 1)];
      const double x = system.x[static_cast<std::size_t>(column - 1)];
      if (!std::isfinite(x)) return {node, kind::unknown_read, column, x};
    }
    // Reached only when all the row's inputs are finite, so a bad residual here comes from
    // overflow, as when 1.0E200 multiplies 1.0E200.
    const double r = row_residual(system, i);
    if (!std::isfinite(r)) return {node, kind::residual, 0, r};
  }
  return {};
}

void stop_on_non_finite_unknown(std::span<const double> x, std::span<const int> codes, const char* unknown,
                                const std::string& when) {
  const non_finite_value place = first_non_finite_unknown(x, codes);
  if (place.node != 0) stop_not_finite(unknown, place.node, when, value_text(place.value));
}

void stop_on_non_finite_system(const linear_system_view& system, const char* unknown, const std::string& when) {
  // The unknowns go first, so that a bad value is reported at its own node and not at a neighbour
  // whose equation reads it.
  stop_on_non_finite_unknown(system.x, system.codes, unknown, when);
  const non_finite_value place = first_non_finite_equation(system);
  if (place.node != 0)
    stop_not_finite("RESIDUAL", place.node, when, equation_value_text(place, unknown));
}

void stop_not_finite(const std::string& what, int node, const std::string& when, const std::string& detail) {
  // Found during a solution: the file read last has nothing to do with it.
  const stop_trailer_scope computed(COMPUTED_FIGURE_TRAILER, stop_cause::run);
  STOP_WITH_MESSAGE("NON-FINITE " + what + " AT " + node_description(node) + " " + when + ": " + detail);
}

std::string equation_value_text(const non_finite_value& place, const char* unknown) {
  using kind = non_finite_value::kind;
  const std::string value = value_text(place.value);
  switch (place.what) {
    case kind::right_hand_side:
      return "ITS EQUATION HOLDS A RIGHT-HAND SIDE OF " + value;
    case kind::coefficient:
      if (place.column == place.node) return "ITS EQUATION HOLDS A DIAGONAL COEFFICIENT OF " + value;
      return "ITS EQUATION HOLDS A COEFFICIENT OF " + value + " TOWARD " + node_description(place.column);
    case kind::unknown_read:
      return "ITS EQUATION READS THE " + std::string(unknown) + " OF " + node_description(place.column) + ", " +
             value;
    case kind::residual:
      return "THE RESIDUAL OF ITS EQUATION AT THE VALUES THE SOLVE STARTS FROM IS " + value;
    case kind::unknown:
      break;
  }
  return value;
}

}  // namespace sim
