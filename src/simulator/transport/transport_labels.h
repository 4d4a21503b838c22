#pragma once

// The 16-character labels of the solute-mass terms: rows of a species' mass
// budget and texts of the cell-by-cell records that the transport budgets
// write, some of them on the flow packages' own budget units. They are
// masses per time, not water: the tracker's budget loading passes them over.

#include <array>
#include <string_view>

namespace sim {

struct transport_mass_labels {
  static constexpr std::string_view CHD = "CNST H MASS FLUX";
  static constexpr std::string_view WEL = "  WELL MASS FLUX";
  static constexpr std::string_view GHB = "   GHB MASS FLUX";
  static constexpr std::string_view DRN = "   DRN MASS FLUX";
  static constexpr std::string_view DRT = "   DRT MASS FLUX";
  static constexpr std::string_view QRT = "   QRT MASS FLUX";
  static constexpr std::string_view RIV = "   RIV MASS FLUX";
  static constexpr std::string_view EVT = "   EVT MASS FLUX";
  static constexpr std::string_view ETS = "   ETS MASS FLUX";
  static constexpr std::string_view RCH = "   RCH MASS FLUX";
  static constexpr std::string_view PRESCRIBED = "PRESCRIBED CONCS";
  static constexpr std::string_view STORAGE = "    MASS STORAGE";
  static constexpr std::string_view CLN_STORAGE = "CLN MASS STORAGE";
  static constexpr std::string_view DECAY = "      MASS DECAY";
  static constexpr std::string_view CLN_DECAY = "  CLN MASS DECAY";
  static constexpr std::string_view IMMOBILE_STORAGE = " IM MASS STORAGE";
  static constexpr std::string_view IMMOBILE_DECAY = "   IM MASS DECAY";

  // Every label that a mass record on a budget file can carry.
  static constexpr std::array<std::string_view, 17> all = {
      CHD,        WEL,     GHB,         DRN,   DRT,       QRT,
      RIV,        EVT,     ETS,         RCH,   PRESCRIBED, STORAGE,
      CLN_STORAGE, DECAY,  CLN_DECAY,   IMMOBILE_STORAGE, IMMOBILE_DECAY};
};

// Whether a record text, with or without its blanks, is a solute-mass label.
constexpr bool is_transport_mass_text(std::string_view text) {
  const auto trim = [](std::string_view t) {
    const std::size_t first = t.find_first_not_of(' ');
    if (first == std::string_view::npos) return std::string_view{};
    return t.substr(first, t.find_last_not_of(' ') - first + 1);
  };
  const std::string_view wanted = trim(text);
  for (std::string_view label : transport_mass_labels::all)
    if (trim(label) == wanted) return true;
  return false;
}

}  // namespace sim
