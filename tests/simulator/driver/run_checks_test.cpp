// What the driver checks around the stress periods: every output unit named
// by a package or by output control, before the first step, and the warning
// of a budget that did not close, at the end of the run.

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "simulator/boundaries/list_package.h"
#include "simulator/core/model_state.h"
#include "simulator/core/output_control.h"
#include "simulator/driver/driver.h"
#include "simulator/flow/flow_properties.h"
#include "simulator/solvers/sms_controls.h"
#include "simulator/utilities/figures.h"
#include "simulator/utilities/stop.h"
#include "simulator/utilities/unit_fixture.h"
#include "simulator/utilities/units.h"

namespace {

using namespace sim;

class OutputUnits : public unit_test_base {
 protected:
  void SetUp() override {
    unit_test_base::SetUp();
    reset_model_state();
    output_control = {};
    bcf_flow_properties = {};
    IWELCB() = 0;
    PACKAGE_UNITS(2) = 20;  // WEL
    // The well file, where its budget unit was read.
    write_file("model.wel", "2 50\n");
    open_unit(20, path("model.wel"), unit_form::formatted, unit_status::old_file, unit_action::read);
  }
  void TearDown() override {
    IWELCB() = 0;
    output_control = {};
    reset_model_state();
    unit_test_base::TearDown();
  }
  std::string stop_text() {
    console_.str("");
    try {
      check_output_units();
    } catch (const simulator_stop& stop) {
      return stop.what();
    }
    return "";
  }
  // The stop of a first write on `unit` after the check.
  std::string first_write_text(int unit) {
    console_.str("");
    try {
      write_int32(unit, 1);
    } catch (const simulator_stop& stop) {
      return stop.what();
    }
    return "";
  }
};

// A package's budget unit and output control's save units that have a file
// must take their records: open for writing, in the form of their records
// (binary budgets and head saves, a formatted head save when a format is
// given), and not the list file. Each refusal names who saves what on which
// unit and why; a unit of 0 or less names no file. A unit with no file open
// is no fault before it is written (a run may never save what it names);
// its first write stops with the same kind of message, naming where the
// unit was read.
TEST_F(OutputUnits, EveryUnitNamedForResultsMustTakeThemBeforeTheFirstStep) {
  IWELCB() = -1;  // printed in the list file: no unit
  EXPECT_EQ(stop_text(), "");
  IWELCB() = 50;
  EXPECT_EQ(stop_text(), "");
  const std::string no_file = "WEL SAVES ITS CELL-BY-CELL BUDGET ON UNIT 50, BUT NO FILE IS OPEN ON UNIT 50; NAME ONE "
                              "FOR IT IN THE NAME FILE (DATA(BINARY) 50 file) OR SET THE UNIT TO 0";
  EXPECT_EQ(first_write_text(50), no_file);
  EXPECT_NE(console_.str().find(no_file), std::string::npos) << console_.str();
  EXPECT_NE(console_.str().find(" THE VALUE WAS READ AT FILE \"" + path("model.wel") + "\" (UNIT 20)"),
            std::string::npos)
      << console_.str();
  // Forgotten with the run: a write then names only the unit.
  forget_expected_output_units();
  EXPECT_NE(first_write_text(50).find("ON UNIT 50, WHICH IS NOT OPEN"), std::string::npos);
  EXPECT_EQ(stop_text(), "");
  open_unit(50, path("model.cbb"), unit_form::formatted, unit_status::replace, unit_action::readwrite);
  EXPECT_EQ(stop_text(), "WEL SAVES ITS CELL-BY-CELL BUDGET ON UNIT 50, BUT UNIT 50 (FILE " + path("model.cbb") +
                             ") IS OPEN AS A TEXT FILE, BUT THESE RECORDS ARE BINARY (NAME IT DATA(BINARY) IN THE NAME "
                             "FILE)");
  close_unit(50);
  open_unit(50, path("model.cbb"), unit_form::binary, unit_status::replace, unit_action::readwrite);
  EXPECT_EQ(stop_text(), "");
  // A package absent from the name file names nothing, whatever its state.
  PACKAGE_UNITS(2) = 0;
  IWELCB() = 77;
  EXPECT_EQ(stop_text(), "");

  output_control.IHEDUN = 20;  // the well file, an input
  EXPECT_EQ(stop_text(), "OUTPUT CONTROL SAVES HEADS ON UNIT 20, BUT UNIT 20 (FILE " + path("model.wel") +
                             ") IS AN INPUT FILE, OPEN FOR READING ONLY; NO RUN CHANGES AN INPUT FILE");
  output_control.IHEDUN = 50;
  output_control.HEAD_SAVE_FORMAT = "(10F8.2)" + std::string(12, ' ');
  EXPECT_NE(stop_text().find("IS OPEN AS A BINARY FILE, BUT THESE RECORDS ARE TEXT"), std::string::npos);
  output_control.HEAD_SAVE_FORMAT = std::string(20, ' ');
  EXPECT_EQ(stop_text(), "");
  open_unit(7, path("model.lst"), unit_form::formatted, unit_status::replace, unit_action::write);
  global_dimensions.LIST_UNIT = 7;
  output_control.IBOUUN = 7;
  EXPECT_EQ(stop_text(), "OUTPUT CONTROL SAVES THE BOUNDARY ARRAY ON UNIT 7, BUT UNIT 7 IS THE LIST FILE");
}

// The driver's loop with recording stand-ins: the end of a run says in one
// warning when a budget did not close, on the console before " Normal
// termination" and in the list file, and a second run in the same process
// starts from nothing noted.
class RunEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_model_state();
    output_control = {};
    ats_controls = {};
    fst_controls = {};
    bcf_flow_properties = {};
    sms_controls.MXITER = 5;
    sms_controls.BACKTRACK_FLAG = 0;
    set_console_stream(&console);
    PACKAGE_UNITS(1) = 11;
    PACKAGE_UNITS(13) = 13;
    global_dimensions.NJA = 1;
    global_dimensions.NPER = 1;
    time_discretization.NSTP.allocate(1, 1);
    time_discretization.STEADY_STATE_FLAGS.allocate(1, 1);
  }
  void TearDown() override {
    set_console_stream(nullptr);
    forget_percent_discrepancies();
    reset_model_state();
    sms_controls.MXITER = 0;
  }
  // One run whose budget notes `percent`.
  std::string run(double percent) {
    simulation_driver driver;
    std::vector<std::string> log;
    driver.record_all(log);
    driver.replace("SMS_OUTER_ITERATION", [&driver] { driver.values.OUTER_CONVERGENCE_FLAG = 1; });
    driver.replace("BAS_OUTPUT", [percent] { note_percent_discrepancy("VOLUMETRIC BUDGET", percent, 1, 1); });
    console.str("");
    EXPECT_EQ(driver.run_model(), run_end::normal);
    return console.str();
  }
  std::ostringstream console;
};

TEST_F(RunEnd, ABudgetThatDidNotCloseIsSaidBeforeTheNormalEnd) {
  const std::string warned = run(-6.25);
  const std::string warning = " WARNING: THE VOLUMETRIC BUDGET DOES NOT CLOSE: ITS PERCENT DISCREPANCY REACHED -6.25 "
                              "IN STRESS PERIOD 1, TIME STEP 1 (THE LARGEST OF THE RUN); THE RESULTS CANNOT BE "
                              "TRUSTED -- CHECK THE INPUT\n";
  const std::size_t at = warned.find(warning);
  ASSERT_NE(at, std::string::npos) << warned;
  EXPECT_LT(at, warned.find("Normal termination of simulation"));
  // The next run notes 0.5 %: nothing of the first is left to warn about.
  EXPECT_EQ(run(0.5).find("WARNING"), std::string::npos);
}

}  // namespace
