// The transport savers: concentrations saved in single precision under
// "            CONC" with the notice's unit in four columns and step and
// period in eight, the transport boundary array under "          ICBUND"
// (layered) or "          IBOUND" (node form), and printing on request.

#include <string>
#include <vector>

#include "simulator/core/model_state.h"
#include "simulator/core/output_control.h"
#include "simulator/transport/bct_savers.h"
#include "simulator/transport/bct_state.h"
#include "simulator/transport/transport_fixture.h"
#include "simulator/utilities/array_savers.h"
#include "simulator/utilities/units.h"

namespace {

using sim::bct_transport;

// Runs the transport savers on one row of three cells and checks their output from both ends: the
// notices in the listing, and the saved files. The fixture fills the shared output control record,
// reads a small transport input and opens unit 52 as binary and unit 53 as text, both for writing.
// The two file tests call the saver, close both units and only then read the same paths back. The
// last test sets both units to 0 and looks at printing alone.
class bct_savers_test : public transport_test {
 protected:
  void SetUp() override {
    transport_test::SetUp();
    sim::output_control = sim::output_control_record{};
    // The record was just reset, so the single layer needs its row of flags before the indexed
    // assignments below can reach it.
    sim::output_control.LAYER_OUTPUT_FLAGS.rows.assign(1, {});
    grid(1, 1, 3);
    // The input read next holds no boundary array, only 0.25 and the concentrations, so the 0 in
    // the expected saved row 1 0 1 has to come from here.
    sim::global_cell_arrays.IBOUND(2) = 0;
    read("1 0 1 1\nCONSTANT 0.25\nINTERNAL 1 (FREE) 0\n0.1 0.2 0.3\n");
    auto& oc = sim::output_control;
    oc.CONC_SAVE_UNIT = 52;
    oc.IBOUUN = 53;
    oc.IBOUND_SAVE_LABEL_FLAG = 1;  // a label line names the array
    oc.LAYER_OUTPUT_FLAGS(1, sim::OC_CONC_SAVE) = 1;
    oc.LAYER_OUTPUT_FLAGS(1, sim::OC_IBOUND_SAVE) = 1;
    sim::open_unit(52, path("c.ucn"), sim::unit_form::binary, sim::unit_status::replace, sim::unit_action::write);
    sim::open_unit(53, path("c.ibd"), sim::unit_form::formatted, sim::unit_status::replace, sim::unit_action::write);
  }
};

TEST_F(bct_savers_test, layered_records_and_their_notices) {
  // A five-digit step shows the padding: 12345 in eight columns leaves three blanks, plus the one
  // separating it from the words before.
  sim::BCT_SAVE_SPECIES_OUTPUT(12345, 3, 0, 1);
  sim::close_unit(52);
  sim::close_unit(53);
  EXPECT_TRUE(listed(" CONC WILL BE SAVED ON UNIT   52 AT END OF TIME STEP    12345, STRESS PERIOD        3"));
  EXPECT_TRUE(listed(" ICBUND WILL BE SAVED ON UNIT   53 AT END OF TIME STEP    12345, STRESS PERIOD        3"));
  sim::open_unit(52, path("c.ucn"), sim::unit_form::binary, sim::unit_status::old_file, sim::unit_action::read);
  std::vector<float> conc(3);
  std::string text;
  int kstp = 0, kper = 0, ilay = 0;
  double pertim = 0.0, totim = 0.0;
  sim::READ_ARRAY_REAL_LAYER_BINARY(conc, text, kstp, kper, pertim, totim, 3, 1, ilay, 52);
  EXPECT_EQ(text, "            CONC");
  EXPECT_EQ(kstp, 12345);
  EXPECT_EQ(kper, 3);
  EXPECT_EQ(ilay, 1);
  // Single precision; the inactive node holds what the state holds (the
  // run's first step gives it CINACT).
  EXPECT_EQ(conc, (std::vector<float>{0.1f, 0.2f, 0.3f}));
  const std::string icbund = read_file("c.ibd");
  EXPECT_NE(icbund.find("ICBUND"), std::string::npos);
  // Four columns a value, with the middle 0 being the inactive cell.
  EXPECT_NE(icbund.find("   1   0   1"), std::string::npos);
}

TEST_F(bct_savers_test, node_form_saves_the_boundary_array_as_ibound) {
  // Set after the grid is built, so the same three cells go through the node form.
  sim::global_dimensions.UNSTRUCTURED_FLAG = 1;
  sim::global_cell_arrays.WORK_BUFFER.allocate(3, 0.0f);  // the shared node buffer
  sim::BCT_SAVE_SPECIES_OUTPUT(2, 1, 0, 1);
  sim::close_unit(52);
  sim::close_unit(53);
  EXPECT_TRUE(listed(" CONC WILL BE SAVED ON UNIT   52 AT END OF TIME STEP        2, STRESS PERIOD        1"));
  EXPECT_TRUE(listed(" IBOUND WILL BE SAVED ON UNIT   53 AT END OF TIME STEP        2, STRESS PERIOD        1"));
  sim::open_unit(52, path("c.ucn"), sim::unit_form::binary, sim::unit_status::old_file, sim::unit_action::read);
  std::vector<float> conc(3);
  std::string text;
  int kstp = 0, kper = 0, first = 0, last = 0, ilay = 0;
  double pertim = 0.0, totim = 0.0;
  sim::READ_ARRAY_REAL_NODES_BINARY(conc, text, kstp, kper, pertim, totim, first, last, ilay, 52);
  EXPECT_EQ(text, "            CONC");
  // The node record carries its first and last node, here 1 to 3 for the whole layer.
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 3);
  EXPECT_EQ(conc, (std::vector<float>{0.1f, 0.2f, 0.3f}));
  EXPECT_NE(read_file("c.ibd").find("IBOUND"), std::string::npos);
}

TEST_F(bct_savers_test, printing_follows_its_own_column) {
  auto& oc = sim::output_control;
  // The save flags from SetUp are still 1, so a unit of 0 must be enough to stop the saving.
  oc.CONC_SAVE_UNIT = 0;
  oc.IBOUUN = 0;
  oc.CONC_PRINT_CODE = 1;
  oc.LAYER_OUTPUT_FLAGS(1, sim::OC_CONC_PRINT) = 1;
  int printed = 0;
  sim::BCT_SAVE_CONC(1, 1, printed, 1, 1);
  EXPECT_EQ(printed, 1);
  bool headed = false;
  for (const std::string& l : trimmed_listing()) headed = headed || l.find("CONC IN LAYER") != std::string::npos;
  EXPECT_TRUE(headed);
  // Nothing saved, no notice.
  for (const std::string& l : trimmed_listing()) EXPECT_EQ(l.find("WILL BE SAVED"), std::string::npos) << l;
  // Without the print request nothing is printed.
  printed = 0;
  // The layer's print flag is still 1, so the 0 passed as fourth argument must hold the printing
  // back by itself.
  sim::BCT_SAVE_CONC(1, 1, printed, 0, 1);
  EXPECT_EQ(printed, 0);
}

}  // namespace
