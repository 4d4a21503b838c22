#pragma once

// Values that are not finite (NaN, an infinity) in a linear system and its
// unknowns.
//
// A comparison with a closure is false for NaN, and a linear solver that
// breaks down on such values hands back its start values, a change of 0:
// either way a system gone non-finite could pass for a converged one. The
// flow's outer iteration and the transport passes look for them before and
// after every solve with these routines and stop, naming the node.
//
// Arrays are the shared model arrays' 0-based views of 1-based data: node n
// is element n - 1; IA and JA hold 1-based positions and nodes.

#include <span>
#include <string>

#include "simulator/core/model_state.h"
#include "simulator/utilities/format.h"

namespace sim {

// True when every value is finite: one pass without branches, cheap next to
// a solve; a caller that gets false then looks for the place.
bool all_finite(std::span<const double> values);

// Which rows of a system take part in the solve as they stand.
enum class rows_taking_part {
  positive_codes,  // the flow: rows of fixed heads (code < 0) are identity rows
  nonzero_codes,   // transport: the row of every active node
};

// A system about to be solved: A x = b in compressed rows over the nodes of
// b, with the boundary codes of its nodes (0: inactive) and x the values
// the solve starts from.
struct linear_system_view {
  std::span<const double> A, b, x;
  std::span<const int> ia, ja, codes;
  rows_taking_part rows = rows_taking_part::positive_codes;
};

// True when the residual b(n) - sum A(p) x(JA(p)) of every row is finite
// (rows that take no part included). One product of the matrix with x and
// no branch on the values: the test made before every solve. A coefficient,
// right-hand side or start value that is not finite makes its row's
// residual so (an infinity times 0 gives NaN), and so does a residual that
// overflows, which a solver would meet in its first step.
bool residuals_finite(const linear_system_view& system);

// A value that is not finite in node n's equation or unknown.
struct non_finite_value {
  enum class kind { unknown, right_hand_side, coefficient, unknown_read, residual };
  int node = 0;  // 0: none found
  kind what = kind::unknown;
  int column = 0;  // the column node of a coefficient or of an unknown the row reads
  double value = 0.0;
};

// The first node n (1..size of x) with codes(n) != 0 whose value x(n) is not
// finite.
non_finite_value first_non_finite_unknown(std::span<const double> x, std::span<const int> codes);

// The first node whose row takes part and whose right-hand side, one of its
// coefficients, one of the unknowns it reads (an inactive node's too: 0
// times NaN is NaN) or else its residual is not finite.
non_finite_value first_non_finite_equation(const linear_system_view& system);

// After residuals_finite() said no: stops on the first unknown of an active
// node that is not finite ("NON-FINITE <unknown> AT <node> <when>: NaN"),
// else on the first equation that takes part and is not finite ("NON-FINITE
// RESIDUAL AT <node> <when>: " and the equation_value_text() below).
// Returns when the values that are not finite lie where nothing reads them.
void stop_on_non_finite_system(const linear_system_view& system, const char* unknown, const std::string& when);

// Stops on the first unknown of an active node that is not finite (as
// above); returns when there is none.
void stop_on_non_finite_unknown(std::span<const double> x, std::span<const int> codes, const char* unknown,
                                const std::string& when);

// Stops the run: "NON-FINITE <what> AT <node> <when>: <detail>", on the
// console and in the list file.
[[noreturn]] void stop_not_finite(const std::string& what, int node, const std::string& when,
                                  const std::string& detail);

// What is not finite in an equation, the unknowns named `unknown`: "ITS
// EQUATION HOLDS A RIGHT-HAND SIDE OF NaN", "... A DIAGONAL COEFFICIENT OF
// NaN", "... A COEFFICIENT OF Infinity TOWARD NODE 13 (LAYER 1, ROW 3,
// COLUMN 3)", "ITS EQUATION READS THE HEAD OF NODE 13 (...), NaN", or "THE
// RESIDUAL OF ITS EQUATION AT THE VALUES THE SOLVE STARTS FROM IS
// -Infinity".
std::string equation_value_text(const non_finite_value& place, const char* unknown);

}  // namespace sim
