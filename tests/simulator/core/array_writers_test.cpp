// Head and drawdown writers: what they copy, print and save, and when.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "simulator/core/array_writers.h"
#include "simulator/core/model_state.h"
#include "simulator/core/output_control.h"
#include "simulator/flow/flow_properties.h"
#include "simulator/utilities/unit_fixture.h"
#include "simulator/utilities/units.h"

namespace {

using namespace sim;

// Unit numbers for the text listing and the binary save file; the listing's notices print the save
// unit, so 51 also appears in the expected lines.
constexpr int LIST = 7, SAVE = 51;

// One record decoded from the binary save file. The eight header bytes between kper and the text
// are skipped, so no test here checks them.
struct saved_record {
  int kstp = 0, kper = 0;
  std::string text;
  int ncol = 0, nrow = 0, ilay = 0;
  std::vector<float> values;
};

// Builds a model of two layers with two nodes each, where every node has its own head, so a wrong
// node or layer shows up in the saved values.
class ArrayWriters : public unit_test_base {
 protected:
  void SetUp() override {
    unit_test_base::SetUp();
    reset_model_state();
    auto& d = global_dimensions;
    d.LIST_UNIT = LIST;
    d.NLAY = 2;
    d.NROW = 1;
    d.NCOL = 2;
    d.NODES = d.NEQS = 4;
    auto& c = global_connectivity;
    // Layer k runs from the last node of layer k - 1 plus one up to its own last node: with 2 and
    // 4 here, layer 2 is nodes 3 and 4.
    c.LAST_NODE_IN_LAYER.allocate(3, 0, 0);
    c.LAST_NODE_IN_LAYER(1) = 2;
    c.LAST_NODE_IN_LAYER(2) = 4;
    auto& cells = global_cell_arrays;
    cells.IBOUND.allocate(4, 1);
    // Node 2 is inactive so that the drawdown test meets both an active and an inactive node in
    // layer 1.
    cells.IBOUND(2) = 0;
    cells.HNEW.allocate(4, 0.0);
    // Heads become 1.1, 1.2, 1.3 and 1.4 for nodes 1 to 4.
    for (int n = 1; n <= 4; ++n) cells.HNEW(n) = 1.0 + 0.1 * n;
    cells.STRT.allocate(4, 5.0f);
    // The reference points at the starting heads, so drawdowns are measured from 5.0 unless a test
    // changes it.
    cells.DRAWDOWN_REFERENCE.refer_to(cells.STRT);
    cells.CELL_SATURATION.allocate(4, 0.75);
    cells.WORK_BUFFER.allocate(4, 0.0f);
    output_control = output_control_record{};
    // One row of zero flags per layer, so nothing is printed or saved until a test sets a flag. It
    // must follow the reset above, which would discard the rows.
    output_control.LAYER_OUTPUT_FLAGS.rows.assign(2, std::array<int, OC_FLAG_COLUMNS>{});
    bcf_flow_properties = bcf_flow_properties_record{};
    bcf_flow_properties.LAYCON.allocate(2, 0);
    time_discretization.PERTIM = 1.5;
    time_discretization.TOTIM = 2.5;
    open_unit(LIST, path("list.lst"), unit_form::formatted, unit_status::replace, unit_action::write);
    open_unit(SAVE, path("save.bin"), unit_form::binary, unit_status::replace, unit_action::write);
  }
  // The model records are globals shared by the tests in this program, so they are put back before
  // the next test starts.
  void TearDown() override {
    reset_model_state();
    output_control = output_control_record{};
    bcf_flow_properties = bcf_flow_properties_record{};
    unit_test_base::TearDown();
  }
  // Layer records hold NCOL x NROW values; node-range records (unstructured
  // grids) carry the first and last node in those two fields instead.
  std::vector<saved_record> saved(bool node_ranges = false) {
    // The unit is closed first so that everything written is in the file before it is read. A test
    // must therefore call this after its last write.
    close_unit(SAVE);
    const std::string bytes = read_file("save.bin");
    std::vector<saved_record> out;
    std::size_t at = 0;
    // Copies the bytes instead of casting the pointer, because an offset in the string need not be
    // aligned for an integer.
    const auto i32 = [&](std::size_t p) { std::int32_t v; std::memcpy(&v, bytes.data() + p, 4); return v; };
    // A header takes 44 bytes: two integers (8), eight skipped bytes, 16 of text and three
    // integers (12).
    while (at + 44 <= bytes.size()) {
      saved_record r;
      r.kstp = i32(at);
      r.kper = i32(at + 4);
      r.text = bytes.substr(at + 16, 16);
      r.ncol = i32(at + 32);
      r.nrow = i32(at + 36);
      r.ilay = i32(at + 40);
      at += 44;
      // Nodes 3 to 4 give 4 - 3 + 1 = 2 values, and a layer of 2 columns by 1 row gives 2 x 1 = 2.
      const long long count = node_ranges ? static_cast<long long>(r.nrow) - r.ncol + 1
                                          : static_cast<long long>(r.ncol) * r.nrow;
      // A reversed node range counts as no values, which keeps the conversion to an unsigned size
      // from wrapping to a huge number.
      const std::size_t n = static_cast<std::size_t>(count < 0 ? 0 : count);
      // A record running past the end of the file is a writer fault, not data.
      if (at + 4 * n > bytes.size()) {
        ADD_FAILURE() << "record " << out.size() + 1 << " runs past the end of the file";
        break;
      }
      r.values.resize(n);
      std::memcpy(r.values.data(), bytes.data() + at, 4 * n);
      at += 4 * n;
      out.push_back(r);
    }
    return out;
  }
};

// Layer 1 asks for printing and layer 2 for saving, while the last argument, 0, tells the writer
// there is no solution. Only the save happens.
TEST_F(ArrayWriters, HeadsAreSavedWithoutASolutionButNotPrinted) {
  output_control.IHEDUN = SAVE;
  output_control.HEAD_PRINT_CODE = 1;
  output_control.LAYER_OUTPUT_FLAGS(1, OC_HEAD_PRINT) = 1;
  output_control.LAYER_OUTPUT_FLAGS(2, OC_HEAD_SAVE) = 1;
  int printed = 0;
  BAS_WRITE_HEAD_LAYERED(3, 2, printed, 0);
  EXPECT_EQ(printed, 0);
  const auto records = saved();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].kstp, 3);
  EXPECT_EQ(records[0].kper, 2);
  EXPECT_EQ(records[0].text, "            HEAD");
  EXPECT_EQ(records[0].ilay, 2);
  EXPECT_EQ(records[0].values, (std::vector<float>{1.3f, 1.4f}));
  close_unit(LIST);
  EXPECT_EQ(read_lines("list.lst"),
            (std::vector<std::string>{" ", " HEAD WILL BE SAVED ON UNIT   51 AT END OF TIME STEP    3, STRESS PERIOD    2"}));
}

TEST_F(ArrayWriters, DrawdownsAgainstTheStartHeadsAndSaturationsOfType5Layers) {
  output_control.IDDNUN = SAVE;
  output_control.LAYER_OUTPUT_FLAGS(1, OC_DRAWDOWN_SAVE) = 1;
  output_control.LAYER_OUTPUT_FLAGS(2, OC_DRAWDOWN_SAVE) = 1;
  // Type 5 makes the writer save the cell saturations, 0.75 here, for layer 2 under the same
  // DRAWDOWN text.
  bcf_flow_properties.LAYCON(2) = 5;
  int printed = 0;
  BAS_WRITE_DRAWDOWN_LAYERED(1, 1, printed, 1);
  const auto records = saved();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].text, "        DRAWDOWN");
  // STRT - HNEW where active; HNEW itself at the inactive node 2.
  EXPECT_EQ(records[0].values, (std::vector<float>{static_cast<float>(5.0 - 1.1), static_cast<float>(1.2)}));
  EXPECT_EQ(records[1].text, "        DRAWDOWN");
  EXPECT_EQ(records[1].values, (std::vector<float>{0.75f, 0.75f}));
  close_unit(LIST);
  // One notice for the two saved layers.
  EXPECT_EQ(read_lines("list.lst").size(), 2u);
}

TEST_F(ArrayWriters, NodeHeadsPrintWithTheAbsoluteCodeAndSaveNodeRanges) {
  global_dimensions.UNSTRUCTURED_FLAG = 1;
  output_control.IHEDUN = SAVE;
  output_control.HEAD_PRINT_CODE = -2;
  output_control.LAYER_OUTPUT_FLAGS(2, OC_HEAD_PRINT) = 1;
  output_control.LAYER_OUTPUT_FLAGS(2, OC_HEAD_SAVE) = 1;
  int printed = 0;
  BAS_WRITE_HEAD_NODES(1, 1, printed, 1);
  EXPECT_EQ(printed, 1);
  // Node ranges must be asked for: read as columns by rows, the fields 3 and 4 would claim 12
  // values where the record holds 2.
  const auto records = saved(true);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].text, "           HEADU");
  // Node form: NCOL and NROW carry the first and last node.
  EXPECT_EQ(records[0].ncol, 3);
  EXPECT_EQ(records[0].nrow, 4);
  EXPECT_EQ(records[0].values, (std::vector<float>{1.3f, 1.4f}));
  close_unit(LIST);
  const std::string listing = read_file("list.lst");
  EXPECT_NE(listing.find("HEADU"), std::string::npos);
  EXPECT_NE(listing.find(" HEAD WILL BE SAVED ON UNIT       51 AT END OF TIME STEP        1, STRESS PERIOD        1"),
            std::string::npos);
}

}  // namespace
