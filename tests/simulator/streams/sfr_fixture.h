#pragma once

// Small models with a streamflow-routing file, read as the driver will read
// them: the basic input (the SFR file on a spare row of a test package
// table), optionally the flow properties, then the stream allocate-and-read
// and the per-period input of the first periods. The stream state stays in
// `sim::sfr_state` for the test to inspect after the run.

#include <functional>
#include <string>
#include <vector>

#include "simulator/core/model_state.h"
#include "simulator/flow/flow_properties.h"
#include "simulator/streams/sfr_input.h"
#include "support/basic_input_run.h"

namespace sfr_fixture {

using sim_test::fixture_file;

// A layered grid of NLAY x NROW x NCOL cells of 1 x 1, tops at `top`, layer
// k's bottom at top - k * thickness, every cell active unless `ibound`
// lines (one per layer) are given, starting heads `head`; one stress period
// per entry of `periods` ("1.0 1 1.0 SS" or "... TR").
struct grid {
  int layers = 2, rows = 10, columns = 20;
  double top = 20.0, thickness = 5.0, head = 18.0;
  std::vector<std::string> ibound;  // per layer, an array control line and its values
  std::vector<std::string> periods = {"1.0 1 1.0 SS", "1.0 1 1.0 SS"};
  std::string extra_name_lines;     // further name-file lines (DATA units, a flow package)
};

inline std::vector<fixture_file> grid_files(const grid& g, const std::string& sfr) {
  std::string nam = "LIST 7 m.lst\nBAS6 8 m.bas\nDIS 9 m.dis\nSFRT 30 m.sfr\n" + g.extra_name_lines;
  std::string bas = "# stream test grid\nFREE\n";
  for (int k = 0; k < g.layers; ++k)
    bas += k < static_cast<int>(g.ibound.size()) ? g.ibound[static_cast<std::size_t>(k)] + "\n" : "CONSTANT 1\n";
  bas += "-999.0\n";
  for (int k = 0; k < g.layers; ++k) bas += "CONSTANT " + std::to_string(g.head) + "\n";
  std::string dis = std::to_string(g.layers) + " " + std::to_string(g.rows) + " " + std::to_string(g.columns) + " " +
                    std::to_string(g.periods.size()) + " 4 2\n";
  for (int k = 0; k < g.layers; ++k) dis += "0 ";
  dis += "\nCONSTANT 1.0\nCONSTANT 1.0\nCONSTANT " + std::to_string(g.top) + "\n";
  for (int k = 1; k <= g.layers; ++k) dis += "CONSTANT " + std::to_string(g.top - k * g.thickness) + "\n";
  for (const std::string& p : g.periods) dis += p + "\n";
  return {{"m.nam", nam}, {"m.bas", bas}, {"m.dis", dis}, {"m.sfr", sfr}};
}

// What a run reads: the flow properties when the name file has a flow
// package, then SFR_ALLOCATE_READ and SFR_READ_PERIOD for `periods`
// periods (as long as the package stays on); `inspect` runs inside the run
// (units still open) after the input.
struct options {
  int periods = 1;
  bool flow = false;
  int lake_unit = 0;
  int transport_unit = 0, solutes = 1;
  std::function<void()> before;  // after the basic (and flow) input
  std::function<void()> inspect;
};

inline sim_test::basic_input_run read(const std::vector<fixture_file>& files, const options& o = {}) {
  using namespace sim;
  sim_test::package_rows rows{&sim_test::driver_table_with_ghost_row(), sim_test::GHOST_NODE_ROW};
  return sim_test::run_model_files(
      files, "m.nam", sim_test::name_file_variant::driver,
      [&] {
        if (o.flow) BCF_ALLOCATE_READ(PACKAGE_UNITS(1), PACKAGE_UNITS(22), PACKAGE_UNITS(23), PACKAGE_UNITS(64));
        if (o.before) o.before();
        int& unit = PACKAGE_UNITS(sim_test::STREAM_INPUT_ROW);
        SFR_ALLOCATE_READ(unit, PACKAGE_UNITS(1), PACKAGE_UNITS(23), PACKAGE_UNITS(37), o.transport_unit,
                          o.solutes, global_dimensions.LIST_UNIT);
        for (int p = 1; p <= o.periods && unit > 0; ++p)
          SFR_READ_PERIOD(unit, o.transport_unit, o.lake_unit, p, o.solutes, global_dimensions.LIST_UNIT);
        if (o.inspect) o.inspect();
      },
      rows);
}

inline sim_test::basic_input_run read(const grid& g, const std::string& sfr, const options& o = {}) {
  return read(grid_files(g, sfr), o);
}

// The text from the first line holding `from` on, `lines` lines long.
inline std::string lines_from(const std::string& text, const std::string& from, int lines) {
  std::size_t start = text.find(from);
  if (start == std::string::npos) return "<" + from + " not found>";
  start = text.rfind('\n', start);
  start = start == std::string::npos ? 0 : start + 1;
  std::size_t end = start;
  for (int k = 0; k < lines && end != std::string::npos; ++k) end = text.find('\n', end + 1);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start + 1);
}

}  // namespace sfr_fixture
