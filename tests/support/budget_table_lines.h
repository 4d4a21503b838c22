#pragma once

// The fixed lines of a printed budget table (the flow's and each transport
// species'), written out by hand for the listing goldens.

#include <string>
#include <vector>

namespace sim_test {

// "    label =" and a value right-justified in 17 columns, twice: the
// cumulative column, then the rate column.
inline std::string budget_table_row(const std::string& label, const std::string& cumulative,
                                    const std::string& rate) {
  const auto right = [](const std::string& v) {
    return std::string(v.size() < 17 ? 17 - v.size() : 0, ' ') + v;
  };
  return "    " + label + " =" + right(cumulative) + "      " + label + " =" + right(rate);
}

// The lines from the page break to the "IN:" underline, for the step and
// period given as they are printed (right-justified in 8 columns).
inline std::vector<std::string> budget_table_heading(const std::string& step8, const std::string& period8) {
  return {"1",
          "  VOLUMETRIC BUDGET FOR ENTIRE MODEL AT END OF TIME STEP" + step8 + " IN STRESS PERIOD" + period8,
          "  " + std::string(87, '-'),
          " ",
          "     CUMULATIVE VOLUMES      L**3       RATES FOR THIS TIME STEP      L**3/T",
          "     ------------------                 ------------------------",
          "",
          "           IN:                                      IN:",
          "           ---                                      ---"};
}

}  // namespace sim_test
