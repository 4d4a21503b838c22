#pragma once

// The header lines of the gage files as data: each line a run of pieces,
// n blanks and then a text. Texts in brackets stand for lists built per
// call: "[C]", "[T]" and "[M]" the solute column names (each right-justified
// in 12 columns), "[N]" the solute count in 3 columns. A line ends after its
// last piece; no blank follows it.

#include <cmath>
#include <span>
#include <string>
#include <string_view>

namespace sim {

struct gage_piece {
  int blanks;
  std::string_view text;
};

// The solute column names of one lake gage.
struct gage_solute_names {
  std::string concentration, step_change, total_change;  // each name in 12 columns
  int count = 0;
};

// The line of `pieces`, the lists filled from `names`.
std::string gage_header_line(std::span<const gage_piece> pieces, const gage_solute_names& names = {});

// Every figure of a gage line passes here before the line is written: one
// that is not a finite number stops the run naming the gage, the column, the
// period and the step. One comparison when it is finite.
void stop_gage_figure(int gage, std::string_view column, double value, int period, int step);
inline void gage_figure(int gage, std::string_view column, double value, int period, int step) {
  if (!std::isfinite(value)) stop_gage_figure(gage, column, value, period, step);
}

}  // namespace sim
