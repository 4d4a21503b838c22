#pragma once

// The header lines of the gage files as data: each line a run of pieces,
// n blanks and then a text. Texts in brackets stand for lists built per
// call: "[C]", "[T]" and "[M]" the solute column names (each right-justified
// in 12 columns), "[N]" the solute count in 3 columns. A line ends after its
// last piece; no blank follows it.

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

}  // namespace sim
