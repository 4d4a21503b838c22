#pragma once

// Small models with a simple stream package file ("STR 30 m.str" in the
// driver's name file) over the grid of sfr_fixture: the basic input, then
// STR_ALLOCATE_READ and STR_READ_PERIOD for the first periods; `inspect`
// runs inside the run (units open) with the state in `sim::str_state`.

#include <functional>
#include <string>
#include <vector>

#include "sfr_fixture.h"
#include "simulator/core/model_state.h"
#include "simulator/streams/str_state.h"

namespace str_fixture {

using sfr_fixture::grid;

struct options {
  int periods = 1;
  bool fixed_format = false;  // the basic file without FREE
  std::function<void()> inspect;
};

inline std::vector<sim_test::fixture_file> files(const grid& g, const std::string& str, bool fixed_format) {
  std::vector<sim_test::fixture_file> f = sfr_fixture::grid_files(g, str);
  const auto replace = [](std::string& text, const std::string& from, const std::string& to) {
    text.replace(text.find(from), from.size(), to);
  };
  replace(f[0].content, "SFRT 30 m.sfr", "STR 30 m.str");
  f[3].name = "m.str";
  if (fixed_format) replace(f[1].content, "FREE\n", "\n");
  return f;
}

// `before` runs after the basic input, before the package's.
inline sim_test::basic_input_run read(const grid& g, const std::string& str, const options& o = {},
                                      const std::function<void()>& before = {}) {
  using namespace sim;
  return sim_test::run_model_files(
      files(g, str, o.fixed_format), "m.nam", sim_test::name_file_variant::driver, [&] {
        if (before) before();
        int& unit = PACKAGE_UNITS(18);
        STR_ALLOCATE_READ(unit);
        for (int p = 1; p <= o.periods; ++p) STR_READ_PERIOD(unit);
        if (o.inspect) o.inspect();
      });
}

// A grid of one layer and one row of `columns` cells, top 20, bottom 0,
// starting heads `head`.
inline grid row_grid(int columns, double head) {
  grid g;
  g.layers = 1;
  g.rows = 1;
  g.columns = columns;
  g.top = 20.0;
  g.thickness = 20.0;
  g.head = head;
  g.periods = {"1.0 1 1.0 SS", "1.0 1 1.0 SS"};
  return g;
}

}  // namespace str_fixture
