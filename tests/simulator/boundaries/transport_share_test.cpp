// What the areal packages keep for solute transport: the ET packages'
// per-species solute fractions (EVT's solute flag, ETS's ESFRACTION), the
// recharge concentrations of the flagged species, and each column's flow at
// the last budget.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "simulator/boundaries/ets_package.h"
#include "simulator/boundaries/evt_package.h"
#include "simulator/boundaries/recharge.h"
#include "simulator/boundaries/return_flow_lists_fixture.h"
#include "simulator/transport/bct_state.h"
#include "simulator/utilities/stop.h"

namespace {

// A nonzero unit passed to the allocate, budget and deallocate calls switches on the transport
// arrays; passing 0 to the EVT allocation leaves them empty, as the first test shows.
constexpr int transport_unit = 15;

// Gives each test a grid of four columns, so per-column transport arrays have four entries. A test
// sets the species count before it calls an allocate routine, because that count decides how many
// fractions or flags are read.
class transport_share_test : public boundary_grid_test {
 protected:
  void SetUp() override {
    boundary_grid_test::SetUp();
    make_grid(1, 1, 4);
  }
  void TearDown() override {
    // Both ET packages are released after every test, including tests that allocated only one of
    // them or neither.
    sim::EVT_DEALLOCATE(transport_unit);
    sim::ETS_DEALLOCATE(transport_unit);
    // The species count is shared global state, so it is reset here to keep it from reaching the
    // next test.
    sim::bct_transport = sim::bct_transport_record{};
    boundary_grid_test::TearDown();
  }
  static void species(int count) { sim::bct_transport.MCOMP = count; }
  // Fractions as a fixed-format file holds them: 20 fields of 10 a line.
  static std::string fixed_fractions(int count) {
    std::string out;
    for (int s = 1; s <= count; ++s) {
      // Species s gets s hundredths: 22 becomes "22.0E-2", which reads as 0.22, so a value shows
      // which field it came from.
      const std::string v = std::to_string(s) + ".0E-2";
      out += std::string(10 - v.size(), ' ') + v;
      // The last species also ends its line; a count of exactly 20 still gives one line break, not
      // two.
      if (s % 20 == 0 || s == count) out += "\n";
    }
    return out;
  }
};

TEST_F(transport_share_test, evt_solute_flag_sets_or_reads_the_fractions) {
  struct row {
    std::string header;
    std::vector<float> expected;
  };
  species(2);
  // The third word picks the source: -1 sets all fractions to 1, 0 sets them to 0, and a positive
  // value reads them from the next line. The 3 is no count: two values are read because there are
  // two species.
  const row rows[] = {{"1 0 -1\n", {1.0f, 1.0f}}, {"1 0 0\n", {0.0f, 0.0f}}, {"1 0 3\n0.25 0.5\n", {0.25f, 0.5f}}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.header);
    package(r.header);
    sim::EVT_ALLOCATE_READ(in, transport_unit);
    EXPECT_EQ(sim::evt_state.EVT_SOLUTE_FRACTION, r.expected);
    EXPECT_EQ(sim::evt_state.EVT_TRANSPORT_FLOW.size(), 4u);
    sim::close_unit(in);
  }
  // Without a transport unit a third word is not read.
  package("1 0 -1\n");
  sim::EVT_ALLOCATE_READ(in, 0);
  // The last pass of the loop left both arrays filled, so this also shows that allocating without
  // transport clears them.
  EXPECT_TRUE(sim::evt_state.EVT_SOLUTE_FRACTION.empty());
  EXPECT_TRUE(sim::evt_state.EVT_TRANSPORT_FLOW.empty());
}

TEST_F(transport_share_test, fixed_format_fractions_are_read_twenty_a_line) {
  sim::global_options.FREE_FORMAT_FLAG = 0;
  species(22);
  package("         1         0         1\n" + fixed_fractions(22));
  sim::EVT_ALLOCATE_READ(in, transport_unit);
  ASSERT_EQ(sim::evt_state.EVT_SOLUTE_FRACTION.size(), 22u);
  // Index 19 is the last field of the first line and index 21 the last of the second, so both the
  // line change and the field widths are covered.
  EXPECT_EQ(sim::evt_state.EVT_SOLUTE_FRACTION[19], 0.2f);
  EXPECT_EQ(sim::evt_state.EVT_SOLUTE_FRACTION[21], 0.22f);
  sim::close_unit(in);
  // ETS: the flag is the fifth field; the fractions are echoed 20 a line.
  const std::size_t mark = listing().size();
  package("         1         0         0         1         1\n" + fixed_fractions(22));
  sim::GWF2ETS8U1AR(in, transport_unit);
  ASSERT_EQ(sim::ets_state.ESFRACTION.size(), 22u);
  EXPECT_EQ(sim::ets_state.ESFRACTION[0], 0.01f);
  EXPECT_EQ(sim::ets_state.ESFRACTION[21], 0.22f);
  // Only lines listed since the mark are searched, so the earlier EVT output cannot satisfy these
  // checks.
  const std::vector<std::string> tail = lines_from(mark);
  const auto at = std::find(tail.begin(), tail.end(), " ESFRACTION ARRAY FOR COMPONENTS 1 TO MCOMP");
  ASSERT_NE(at, tail.end());
  EXPECT_NE(std::find(tail.begin(), tail.end(),
                      " ESFRACTION ARRAY WILL BE READ FOR SOLUTE FRACTION LEAVING WITH WATER"),
            tail.end());
  // Heading, rule and two lines of values must exist before the offsets below are dereferenced.
  ASSERT_GE(tail.end() - at, 4);
  EXPECT_EQ(*(at + 1), std::string(" ").append(44, '-'));
  // A full line is 20 fields of 10 characters; species 21 and 22 go to the next one.
  EXPECT_EQ((at + 2)->size(), 200u);
  EXPECT_EQ(*(at + 3), "    0.2100    0.2200");
}

TEST_F(transport_share_test, recharge_concentrations_of_the_flagged_species) {
  species(3);
  // With unit areas, a recharge rate of 2.0 gives a flow of 2.0 in each column.
  sim::global_cell_arrays.AREA.fill(1.0);
  // IRCHCONC 1 0 1: two columns, species 1 and 3.
  package("1 0 CONC\n1 0 1\n1 INCONC\nCONSTANT 2.0\n"
          "INTERNAL 1.0 (FREE) 0\n1 2 3 4\nCONSTANT 7.0\n");
  sim::RCH_ALLOCATE_READ(in, transport_unit);
  sim::GWF2RCH8U1RPLL(in, 0, 1);
  // A reference, not a copy, so the flows stored by the later budget call are visible through it.
  const sim::rch_state_record& r = sim::rch_state;
  EXPECT_EQ(r.IRCHCONC, (std::vector<int>{1, 0, 1}));
  // Storage is packed by flagged species: 2 x 4 columns. Species 3 therefore starts at index 4,
  // with no gap for species 2.
  ASSERT_EQ(r.RECH_CONCENTRATION.size(), 8u);
  EXPECT_EQ(r.RECH_CONCENTRATION, (std::vector<float>{1, 2, 3, 4, 7, 7, 7, 7}));
  // A line per species, an array for the flagged ones only.
  const std::vector<std::string> lines = lines_from(0);
  const auto count = [&](const std::string& text) {
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& l) { return l.find(text) != std::string::npos; });
  };
  EXPECT_EQ(count("READING FOR COMPONENT NUMBER"), 3);
  EXPECT_EQ(count("READING FOR COMPONENT NUMBER 2"), 1);
  // The budget keeps each column's flow for transport.
  sim::budget_accumulators.BUDGET_TERM_COUNT = 1;
  sim::RCH_BUDGET(1, 1, transport_unit);
  EXPECT_EQ(r.RECH_TRANSPORT_FLOW, (std::vector<float>{2.0f, 2.0f, 2.0f, 2.0f}));
}

TEST_F(transport_share_test, recharge_concentration_flags_other_than_0_or_1_stop) {
  species(3);
  package("1 0 CONC\n1 2 1\n");
  try {
    sim::RCH_ALLOCATE_READ(in, transport_unit);
    // Reached only if the read returns normally; a stop arrives as an exception.
    ADD_FAILURE() << "no stop";
  } catch (const sim::simulator_stop& stop) {
    const std::string what = stop.what();
    EXPECT_NE(what.find("IRCHCONC OF SPECIES 2 IS 2"), std::string::npos) << what;
    EXPECT_NE(what.find("package11.txt"), std::string::npos) << what;
  }
}

TEST_F(transport_share_test, et_budgets_keep_each_columns_flow) {
  species(1);
  // Surface 10, rate 2, depth 4; heads 10, 8, 6 (beyond: none) and 9.
  package("1 0 0\n0 0 0\nCONSTANT 10\nCONSTANT 2\nCONSTANT 4\n");
  sim::EVT_ALLOCATE_READ(in, transport_unit);
  sim::GWF2EVT8U1RPSS(in, 0, 1);
  auto& h = sim::global_cell_arrays.HNEW;
  h(1) = 10.0;
  h(2) = 8.0;
  h(3) = 5.0;
  h(4) = 9.0;
  sim::budget_accumulators.BUDGET_TERM_COUNT = 1;
  sim::EVT_BUDGET(1, 1, transport_unit);
  // Uptake falls linearly from 2 at the surface to 0 at 10 - 4 = 6, and is negative because it
  // leaves the aquifer. Head 8 gives 2 x (8 - 6) / 4 = 1, head 9 gives 1.5, and head 5 lies below
  // the limit. The flows are kept even though the solute flag is 0.
  EXPECT_EQ(sim::evt_state.EVT_TRANSPORT_FLOW, (std::vector<float>{-2.0f, -1.0f, 0.0f, -1.5f}));
}

}  // namespace
