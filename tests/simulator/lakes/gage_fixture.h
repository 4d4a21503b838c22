#pragma once

// Fixture of the gage tests: the lake tests' folder, list file and grid, the
// gage file on unit 12, gage output files opened for writing on their units,
// and lakes and stream reaches set up directly in the lake and stream state.

#include <array>
#include <string>
#include <vector>

#include "lake_fixture.h"
#include "simulator/core/model_state.h"
#include "simulator/lakes/gage_state.h"
#include "simulator/streams/gage_streams.h"
#include "simulator/streams/sfr_input.h"

class gage_test : public lake_test {
 protected:
  static constexpr int gage_in = 12;

  void SetUp() override {
    lake_test::SetUp();
    sim::GAGE_DEALLOCATE();
    sim::SFR_DEALLOCATE();
  }
  void TearDown() override {
    sim::GAGE_DEALLOCATE();
    sim::SFR_DEALLOCATE();
    lake_test::TearDown();
  }

  // Reads the gage file `text` with the given stream and lake units; returns
  // what became of the gage unit.
  int read_gages(const std::string& text, int stream_unit = 44, int lake_unit = 22) {
    package(text, gage_in);
    int unit = gage_in;
    sim::GAGE_ALLOCATE_READ(unit, stream_unit, lake_unit);
    return unit;
  }

  // A text file for writing on `unit` ("gage<unit>.out").
  void open_output(int unit) {
    sim::open_unit(unit, path(output_name(unit)), sim::unit_form::formatted, sim::unit_status::replace,
                   sim::unit_action::write);
  }
  static std::string output_name(int unit) { return "gage" + std::to_string(unit) + ".out"; }
  // The lines written to the file of `unit` so far, as they are (blanks kept).
  std::vector<std::string> output(int unit) {
    sim::flush_all_units();
    return read_lines(output_name(unit));
  }

  // `count` lakes: stage 5.25, initial stage 5.25, volume 1234.5, every
  // per-step value 0.
  static void lakes_in_state(int count) {
    auto& s = sim::lak_state;
    s.NLAKES = count;
    s.LAK_ARRAY_SIZE = count;
    const auto n = static_cast<std::size_t>(count);
    s.LAK_STAGE_NEW.allocate(n, 5.25);
    s.LAK_STAGE_INITIAL.allocate(n, 5.25f);
    s.LAK_VOLUME.allocate(n, 1234.5f);
    s.LAK_VOLUME_INITIAL.allocate(n, 1234.5f);
    s.LAK_CONCENTRATION.allocate(n * 3, 0.0f);
    for (auto* a : {&s.LAK_PRECIP_RATE, &s.LAK_PRECIP, &s.LAK_EVAP, &s.LAK_WITHDRAWAL, &s.LAK_UZF_FROM_LAKE,
                    &s.LAK_SURFACE_AREA})
      a->allocate(n, 0.0);
    for (auto* a : {&s.LAK_RUNOFF_RATE, &s.LAK_RUNOFF_AREA, &s.LAK_UZF_RUNOFF, &s.LAK_STREAM_INFLOW,
                    &s.LAK_STREAM_OUTFLOW, &s.LAK_GW_INFLOW, &s.LAK_GW_OUTFLOW, &s.LAK_CONNECTED_INFLUX,
                    &s.LAK_CONDUCTANCE_SUM, &s.LAK_STAGE_CHANGE, &s.LAK_STAGE_CHANGE_TOTAL, &s.LAK_VOLUME_CHANGE,
                    &s.LAK_PERCENT_DISCREPANCY, &s.LAK_CUM_PERCENT_DISCREPANCY, &s.LAK_VOLUME_START})
      a->allocate(n, 0.0f);
  }

  // Stream reaches {layer, row, column, segment, reach in segment} in list
  // order, over `segments` segments (ICALC 1, no diversions); 21 profile
  // points when `profile`.
  static void reaches_in_state(const std::vector<std::array<int, 5>>& reaches, int segments,
                               bool profile = false) {
    auto& s = sim::sfr_state;
    const int n = static_cast<int>(reaches.size());
    s.NSTRM = n;
    s.NSS = segments;
    s.reach_location.allocate(7, n);
    s.reach_data.allocate(30, n);
    s.reach_flows.allocate(5, n);
    for (int j = 1; j <= n; ++j)
      for (int c = 1; c <= 5; ++c) s.reach_location(c, j) = reaches[static_cast<std::size_t>(j - 1)][static_cast<std::size_t>(c - 1)];
    s.segment_divert.allocate(2, segments);
    s.segment_flags.allocate(4, segments);
    s.segment_data.allocate(26, segments);
    s.segment_outflow_rate.allocate(segments);
    for (int g = 1; g <= segments; ++g) s.segment_flags(1, g) = 1;
    s.unsat_profile_points = profile ? 21 : 1;
    const int u = profile ? n : 1;
    s.unsat_profile_a.allocate(s.unsat_profile_points, u);
    s.unsat_profile_b.allocate(s.unsat_profile_points, u);
    s.unsat_profile_c.allocate(s.unsat_profile_points, u);
  }

  // Lakes 1 and 2, segments 1 to 5 of three reaches each, and output files
  // on units 40 to 42: every gage of the reading tests can be placed.
  void places_for_gages() {
    lakes_in_state(2);
    std::vector<std::array<int, 5>> reaches;
    for (int segment = 1; segment <= 5; ++segment)
      for (int reach = 1; reach <= 3; ++reach) reaches.push_back({1, 1, reach, segment, reach});
    reaches_in_state(reaches, 5);
    for (int unit : {40, 41, 42}) open_output(unit);
  }

  // The gage table filled directly, one {location, reach, unit, OUTTYPE} row
  // per gage: gages the reader refuses or warns of (on a unit that takes no
  // lines, on a missing lake or reach) still meet the header and line
  // writers' own handling this way.
  static void gages_in_state(const std::vector<std::array<int, 4>>& rows) {
    auto& g = sim::gage_state;
    g = sim::gage_state_record{};
    g.count_allocated = true;
    g.NUMGAGE = static_cast<int>(rows.size());
    for (const auto& row : rows) g.gage_table.insert(g.gage_table.end(), row.begin(), row.end());
  }

  // Gage i's row: location, reach, unit, OUTTYPE.
  static std::vector<int> gage_row(int i) {
    auto& g = sim::gage_state;
    return {g.gage_location(i), g.gage_reach(i), g.gage_unit(i), g.OUTTYPE(i)};
  }

  // The list file's lines from the first holding `text` on (all when "").
  std::vector<std::string> listed_from(const std::string& text) {
    std::vector<std::string> all = listing();
    std::size_t k = 0;
    while (!text.empty() && k < all.size() && all[k].find(text) == std::string::npos) ++k;
    return {all.begin() + static_cast<std::ptrdiff_t>(k), all.end()};
  }
};

// The words of a line and the column (1-based) where each ends.
inline std::vector<std::pair<std::string, std::size_t>> word_ends(const std::string& line) {
  std::vector<std::pair<std::string, std::size_t>> out;
  std::size_t k = 0;
  while (k < line.size()) {
    while (k < line.size() && line[k] == ' ') ++k;
    const std::size_t start = k;
    while (k < line.size() && line[k] != ' ') ++k;
    if (k > start) out.emplace_back(line.substr(start, k - start), k);
  }
  return out;
}
