// End-of-step arrays of the network nodes: what is printed, what is saved
// (read back with the record layer's head-record reader), the notices, and
// the calls of the core's end-of-step output through the network's hooks.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simulator/cln/cln_budget.h"
#include "simulator/cln/cln_network.h"
#include "simulator/cln/network_state_fixture.h"
#include "simulator/core/cln_hooks.h"
#include "simulator/core/model_state.h"
#include "simulator/core/output_control.h"
#include "simulator/core/step_output.h"
#include "simulator/utilities/array_printers.h"
#include "simulator/utilities/array_savers.h"
#include "simulator/utilities/stop.h"
#include "simulator/utilities/units.h"

namespace {

using namespace sim;

// Units 30 to 33 stay open for the code under test, with files named after the number. Some tests
// spell the names out, such as u33, and the expected notices contain the numbers, so a changed
// value has to be changed there too.
constexpr int HEADS = 30;
constexpr int BALANCE = 31;
constexpr int DRAWDOWNS = 32;
constexpr int CODES = 33;
constexpr int EXPECTED = 8;

// One record as read back: the header gives ncol and nrow, and values holds their product in
// floats, so three network nodes in one row give three values.
struct saved_array {
  head_record_header header;
  std::vector<float> values;
};

// The tests work on global state, so each starts from the small network built in SetUp. A test
// that needs a second round calls TearDown and SetUp itself, because reading a unit back closes
// it.
class ClnOutput : public cln_test::network_state_test {
 protected:
  void SetUp() override {
    network_state_test::SetUp();
    build({.grid_nodes = 2, .grid_pairs = {{1, 2}}, .network_nodes = 3, .network_pairs = {{1, 2}, {2, 3}},
           .exchanges = {{1, 1}, {3, 2}}});
    auto& cells = global_cell_arrays;
    // Network nodes follow the two grid cells in the numbering, so 10 and 0 belong to the grid and
    // 8, 5 and 1 to the network. With starting heads of 20 the network's drawdowns are 12, 15 and
    // 19.
    const double heads[] = {10, 0, 8, 5, 1};
    for (int n = 1; n <= 5; ++n) {
      cells.HNEW(n) = heads[n - 1];
      cells.STRT(n) = 20.0f;
    }
    // Network node 2 gets no value here; the balance test expects it to come out as zero between
    // 0.25 and -0.5.
    cells.NODE_FLOW_BALANCE(N(1)) = 0.25;
    cells.NODE_FLOW_BALANCE(N(3)) = -0.5;
    time_discretization.PERTIM = 2.0;
    time_discretization.TOTIM = 3.0;
    for (const int unit : {HEADS, BALANCE, DRAWDOWNS})
      open_unit(unit, path("u" + std::to_string(unit)), unit_form::binary, unit_status::replace, unit_action::write);
    open_unit(CODES, path("u33"), unit_form::formatted, unit_status::replace, unit_action::write);
    // Only the head and drawdown units are set here. Tests of the balance errors and the boundary
    // array set their own unit, so that they can also check the case without one.
    cln_network.ICLNHD = HEADS;
    cln_network.ICLNDD = DRAWDOWNS;
  }
  void TearDown() override {
    // The hooks are global and one test installs them; left in place they would still be called by
    // a later test that runs the end-of-step output.
    cln_output_hooks = cln_output_hooks_record{};
    network_state_test::TearDown();
  }
  // Returned by reference so that a test can switch an output on by assignment; the network tests
  // use row 1 throughout.
  static int& flag(int column) { return output_control.LAYER_OUTPUT_FLAGS(1, column); }

  // Every head-save record of a binary unit's file.
  std::vector<saved_array> saved(int unit) {
    // The unit is closed before its file is opened for reading and is not reopened, so nothing
    // more can be written to it until the next SetUp.
    close_unit(unit);
    const int in = 60;
    open_unit(in, path("u" + std::to_string(unit)), unit_form::binary, unit_status::old_file, unit_action::read);
    std::vector<saved_array> out;
    const std::size_t size = read_file("u" + std::to_string(unit)).size();
    // The loop counts bytes instead of testing for end of file: a record of three nodes advances
    // it by the header size plus 12. An empty file gives an empty vector.
    for (std::size_t at = 0; at < size;) {
      saved_array a;
      a.header = read_head_record_header(in);
      a.values.resize(static_cast<std::size_t>(a.header.ncol) * static_cast<std::size_t>(a.header.nrow));
      read_float32(in, a.values);
      at += HEAD_RECORD_HEADER_BYTES + 4 * a.values.size();
      out.push_back(std::move(a));
    }
    close_unit(in);
    return out;
  }
  // The lines a printer writes for `values`, as the network writers should
  // call it (NCLNNDS columns, one row, layer 1).
  std::vector<std::string> printed_by(bool strip, const std::vector<float>& values, const std::string& label,
                                      int code) {
    // The file is replaced on each call, so the lines returned come from this one print only.
    open_unit(EXPECTED, path("expected.lst"), unit_form::formatted, unit_status::replace, unit_action::write);
    if (strip)
      PRINT_ARRAY_REAL_STRIP(values, label, 1, 2, 3, 1, 1, code, EXPECTED);
    else
      PRINT_ARRAY_REAL_WRAP(values, label, 1, 2, 3, 1, 1, code, EXPECTED);
    close_unit(EXPECTED);
    return read_lines("expected.lst");
  }
};

TEST_F(ClnOutput, HeadsArePrintedOnlyWithASolutionAndSavedEither) {
  struct row {
    int solution_active, print_code;
    bool strip;
  };
  // The rows cover a save without a solution, a print in wrap form and a print in strip form. A
  // negative print code selects the strip form, and its absolute value is the format code, so -3
  // prints with code 3.
  for (const row r : {row{0, 2, false}, row{1, 2, false}, row{1, -3, true}}) {
    // The trace numbers are 2, 12 and 7, which tells the three rows apart in a failure message.
    SCOPED_TRACE(r.solution_active * 10 + r.print_code);
    flag(OC_HEAD_PRINT) = 1;
    flag(OC_HEAD_SAVE) = 1;
    output_control.HEAD_PRINT_CODE = r.print_code;
    int printed = 0;
    CLN_SAVE_HEADS(1, 2, printed, r.solution_active);
    EXPECT_EQ(printed, r.solution_active);
    std::vector<std::string> expected;
    // Printed lines come before the blank line and the save notice. Without an active solution
    // only those last two are expected, while the record is still saved.
    if (r.solution_active != 0)
      expected = printed_by(r.strip, {8, 5, 1}, "       CLN HEADS", r.strip ? -r.print_code : r.print_code);
    expected.push_back(" ");
    expected.push_back(" CLN HEAD WILL BE SAVED ON UNIT   30 AT END OF TIME STEP    1, STRESS PERIOD    2");
    EXPECT_EQ(listing(), expected);
    const std::vector<saved_array> records = saved(HEADS);
    ASSERT_EQ(records.size(), 1u);
    const head_record_header& h = records[0].header;
    EXPECT_EQ(h.text, "       CLN HEADS");
    EXPECT_EQ(h.kstp, 1);
    EXPECT_EQ(h.kper, 2);
    EXPECT_EQ(h.pertim, 2.0);
    EXPECT_EQ(h.totim, 3.0);
    EXPECT_EQ(h.ncol, 3);
    EXPECT_EQ(h.nrow, 1);
    EXPECT_EQ(h.ilay, 1);
    EXPECT_EQ(records[0].values, (std::vector<float>{8, 5, 1}));
    // The next row needs an open head unit and an empty listing. The flags are set again at the
    // top of the loop, and after the last row the fresh setup is what the framework tears down.
    TearDown();
    SetUp();
  }
}

// A head above the single-precision range (finite as a double) would be
// saved as Infinity: the writer stops instead, naming the node, the period
// and the step, and writes nothing; a head of 3e38 is written.
TEST_F(ClnOutput, AHeadThatIsNoFiniteSingleIsNotWritten) {
  flag(OC_HEAD_SAVE) = 1;
  // The largest finite single is about 3.4e38, so 3.0e38 still fits, while 1.0e39 below would
  // overflow in the conversion.
  global_cell_arrays.HNEW(N(2)) = 3.0e38;
  int printed = 0;
  CLN_SAVE_HEADS(1, 2, printed, 1);
  EXPECT_EQ(saved(HEADS)[0].values[1], 3.0e38f);
  TearDown();
  SetUp();
  flag(OC_HEAD_SAVE) = 1;
  global_cell_arrays.HNEW(N(2)) = 1.0e39;
  std::string text;
  // If no stop is thrown, text stays empty and the comparison below fails, so a missing stop does
  // not pass unnoticed.
  try {
    CLN_SAVE_HEADS(1, 2, printed, 1);
  } catch (const simulator_stop& stop) {
    text = stop.what();
  }
  EXPECT_EQ(text,
            "NON-FINITE RESULT: CLN HEAD OF CLN NODE 2 IS Infinity IN STRESS PERIOD 2, TIME STEP 1; NOTHING THAT IS "
            "NOT A FINITE NUMBER IS WRITTEN AS A RESULT");
  EXPECT_TRUE(saved(HEADS).empty());
}

TEST_F(ClnOutput, NothingWithoutTheFlagsOrTheUnit) {
  int printed = 0;
  // This first call has a unit but no flag; the second has the save flag but unit 0. Either one
  // missing must suppress the record and the notice.
  CLN_SAVE_HEADS(1, 1, printed, 1);
  cln_network.ICLNHD = 0;
  flag(OC_HEAD_SAVE) = 1;
  CLN_SAVE_HEADS(1, 1, printed, 1);
  EXPECT_EQ(printed, 0);
  EXPECT_TRUE(listing().empty());
  EXPECT_TRUE(read_file("u30").empty());
}

TEST_F(ClnOutput, DrawdownFromTheStartingHeadAndTheHeadItselfWhereInactive) {
  // Node 3 is made inactive, so its saved value is its head of 1 and not the drawdown 20 - 1 = 19;
  // the active nodes give 12 and 15.
  global_cell_arrays.IBOUND(N(3)) = 0;
  flag(OC_DRAWDOWN_SAVE) = 1;
  int printed = 0;
  CLN_SAVE_DRAWDOWN(1, 2, printed, 1);
  const std::vector<saved_array> records = saved(DRAWDOWNS);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].header.text, "    CLN DRAWDOWN");
  EXPECT_EQ(records[0].values, (std::vector<float>{12, 15, 1}));
  EXPECT_EQ(listing()[1], " CLN DRAWDOWN WILL BE SAVED ON UNIT   32 AT END OF TIME STEP    1, STRESS PERIOD    2");
}

TEST_F(ClnOutput, FormattedSaveUsesTheFormatAndLabelFlag) {
  flag(OC_DRAWDOWN_SAVE) = 1;
  output_control.DRAWDOWN_SAVE_FORMAT = "(3F8.2)             ";
  output_control.DRAWDOWN_SAVE_LABEL_FLAG = 1;
  // Drawdowns are redirected to the unit opened as formatted, since the default one is opened as
  // binary. The format puts three values of eight columns on one line, below the label line.
  cln_network.ICLNDD = CODES;
  int printed = 0;
  CLN_SAVE_DRAWDOWN(1, 2, printed, 0);
  close_unit(CODES);
  const std::vector<std::string> lines = read_lines("u33");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("    CLN DRAWDOWN     3     1     1 (3F8.2)"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1], "   12.00   15.00   19.00");
}

TEST_F(ClnOutput, BalanceErrorsSavedOnlyOnTheTransportInputsUnit) {
  // Balance errors follow the head flags and the head print code. With the save flag on but no
  // balance unit set, the listing must hold the print alone, without a notice.
  flag(OC_HEAD_PRINT) = 1;
  flag(OC_HEAD_SAVE) = 1;
  output_control.HEAD_PRINT_CODE = 2;
  int printed = 0;
  CLN_SAVE_BALANCE_ERROR(1, 2, printed, 1);
  EXPECT_EQ(printed, 1);
  EXPECT_EQ(listing(), printed_by(false, {0.25f, 0, -0.5f}, " CLN FLX BAL ERR", 2));
  EXPECT_TRUE(read_file("u31").empty());

  global_options.MBECLNUNF = BALANCE;
  // The solution argument is 0 here, so nothing more is printed. The listing still holds the first
  // call's print, which is why only its last line is compared.
  CLN_SAVE_BALANCE_ERROR(1, 2, printed, 0);
  const std::vector<saved_array> records = saved(BALANCE);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].header.text, " CLN FLX BAL ERR");
  EXPECT_EQ(records[0].values, (std::vector<float>{0.25f, 0, -0.5f}));
  EXPECT_EQ(listing().back(), " CLN FMBE WILL BE SAVED ON UNIT   31 AT END OF TIME STEP    1, STRESS PERIOD    2");
}

TEST_F(ClnOutput, BoundaryArrayIsSavedAsTextOnlyWithItsUnitAndFlag) {
  global_cell_arrays.IBOUND(N(2)) = -1;
  global_cell_arrays.IBOUND(N(3)) = 0;
  flag(OC_IBOUND_SAVE) = 1;
  CLN_SAVE_IBOUND(1, 2);  // ICLNIB 0
  cln_network.ICLNIB = CODES;
  // The second call has the unit but not the flag, the reverse of the first; the listing must
  // still be empty after both.
  flag(OC_IBOUND_SAVE) = 0;
  CLN_SAVE_IBOUND(1, 2);
  EXPECT_TRUE(listing().empty());
  flag(OC_IBOUND_SAVE) = 1;
  CLN_SAVE_IBOUND(1, 2);
  EXPECT_EQ(listing(), (std::vector<std::string>{
                           " ", " CLN IBOUND WILL BE SAVED ON UNIT   33 AT END OF TIME STEP    1, STRESS PERIOD    2"}));
  close_unit(CODES);
  EXPECT_EQ(read_lines("u33"), (std::vector<std::string>{"   1  -1   0"}));
}

TEST_F(ClnOutput, EndOfStepOutputCallsTheNetworkAfterTheGrid) {
  // The grid's heads and the network's on one unit; balance errors only
  // with the flux-balance flag.
  for (const int fmbe : {0, 1}) {
    SCOPED_TRACE(fmbe);
    auto& hooks = cln_output_hooks;
    hooks.save_heads = CLN_SAVE_HEADS;
    hooks.save_drawdown = CLN_SAVE_DRAWDOWN;
    hooks.save_balance_error = CLN_SAVE_BALANCE_ERROR;
    hooks.save_ibound = CLN_SAVE_IBOUND;
    global_options.CLN_UNIT = 29;
    global_options.FMBE_FLAG = fmbe;
    // The balance unit is set in both rounds, so the flux-balance flag alone decides whether a
    // balance record appears.
    global_options.MBECLNUNF = BALANCE;
    global_connectivity.LAST_NODE_IN_LAYER.allocate(2, 0, 0);
    // The single layer ends at cell 2, which limits the grid's record to the heads 10 and 0.
    global_connectivity.LAST_NODE_IN_LAYER(1) = 2;
    output_control.HEAD_OUTPUT_FLAG = 1;
    // The grid's heads go to the same unit as the network's, so the order of the two records in
    // the file shows the order of the calls.
    output_control.IHEDUN = HEADS;
    flag(OC_HEAD_SAVE) = 1;
    BAS_OUTPUT(1, 1, 1, 1);
    const std::vector<saved_array> heads = saved(HEADS);
    ASSERT_EQ(heads.size(), 2u);
    EXPECT_EQ(heads[0].header.text, "            HEAD");
    EXPECT_EQ(heads[0].values, (std::vector<float>{10, 0}));
    EXPECT_EQ(heads[1].header.text, "       CLN HEADS");
    // The expected count is the flag itself: no record in the first round and one in the second.
    EXPECT_EQ(saved(BALANCE).size(), static_cast<std::size_t>(fmbe));
    TearDown();
    SetUp();
  }
}

}  // namespace
