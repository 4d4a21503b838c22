// Whole models through the basic input and the flow-property entry, as the
// tracker's loader reads them: what the loader copies afterwards, and the
// release of both records followed by a second model read in the same
// process.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "simulator/core/bas_deallocate.h"
#include "simulator/core/model_state.h"
#include "simulator/core/mult_zone_arrays.h"
#include "simulator/core/package_table.h"
#include "simulator/flow/flow_properties.h"
#include "simulator/utilities/parameters.h"
#include "simulator/utilities/stop.h"
#include "simulator/core/basic_fixture.h"
#include "support/basic_input_run.h"

namespace {

using namespace sim;
using sim_test::fixture_file;
using sim_test::name_file_variant;

// Rows of the unit table the flow-property entry takes.
constexpr int LAK_ROW = 22, LPF_ROW = 23, TVM_ROW = 64;

// Two layers of 2 x 2 cells 10 x 5, tops 100..103 over 50 over 0; a steady
// and a transient period.
const std::string layered_dis =
    "2 2 2 2 4 2\n0 0\nCONSTANT 10.0\nCONSTANT 5.0\n"
    "INTERNAL 1.0 (FREE) 0\n100.0 101.0\n102.0 103.0\n"
    "CONSTANT 50.0\nCONSTANT 0.0\n1.0 1 1.0 SS\n100.0 10 1.2 tr\n";
const std::string layered_bas = "# layered\n# model\nFREE\nCONSTANT 1\nCONSTANT 1\n-999.0\nCONSTANT 60.0\nCONSTANT 40.0\n";

// A chain 1 - 2 - 3: nodes 1 and 2 in layer 1 (10 to 6 and 10 to 4), node 3
// beneath (4 to 0); one steady period.
const std::string chain_disu =
    "3 2 7 0 1 4 2 0\n0 0\nINTERNAL 1 (FREE) -1\n2 1\nINTERNAL 1 (FREE) -1\n10 10\nCONSTANT 4.0\n"
    "INTERNAL 1 (FREE) -1\n6 4\nCONSTANT 0.0\nCONSTANT 1.0\nCONSTANT 1.0\n"
    "INTERNAL 1 (FREE) -1\n2 3 2\nINTERNAL 1 (FREE) -1\n1 2 2 -1 3 3 2\n"
    "INTERNAL 1 (FREE) -1\n0 5 0 5 1 0 3\nINTERNAL 1 (FREE) -1\n0 20 0 20 20 0 20\n1.0 1 1.0 SS\n";
const std::string chain_bas = "# chain\n# model\nFREE\nCONSTANT 1\nCONSTANT 1\n-999.0\nCONSTANT 8.0\nCONSTANT 3.0\n";

struct model {
  const char* title;
  std::vector<fixture_file> files;
};

const model bcf_layered{
    "BCF layered",
    {{"m.nam", "LIST 7 m.lst\nBAS6 8 m.bas\nDIS 11 m.dis\nBCF6 13 m.bcf\n"},
     {"m.bas", layered_bas},
     {"m.dis", layered_dis},
     {"m.bcf",
      "0 -888.0 0 1.0 1 0 0\n1 2\nCONSTANT 1.0\n"
      "CONSTANT 0.001\nCONSTANT 5.0\nCONSTANT 0.02\n"
      "CONSTANT 0.002\nCONSTANT 500.0\nCONSTANT 0.15\n"}}};

const model lpf_layered{
    "LPF layered with parameters, multiplier and zone arrays",
    {{"m.nam", "LIST 7 m.lst\nBAS6 8 m.bas\nDIS 11 m.dis\nMULT 15 m.mlt\nZONE 16 m.zon\nLPF 14 m.lpf\n"},
     {"m.bas", layered_bas},
     {"m.dis", layered_dis},
     {"m.mlt", "1\nM1\nINTERNAL 1.0 (FREE) -1\n1.0 2.0\n3.0 4.0\n"},
     {"m.zon", "1\nZ1\nINTERNAL 1 (FREE) -1\n1 2\n2 1\n"},
     {"m.lpf",
      "-1 -1.0E30 3\n1 0\n0 0\n1.0 0.5\n0 1\n0 0\n"
      "KH HK 2.0 3\n1 M1 Z1 1\n1 NONE Z1 2\n2 NONE ALL\n"
      "KV VK 0.5 1\n1 NONE ALL\n"
      "AV VANI 4.0 1\n2 NONE ALL\n"
      "0\n0\nCONSTANT 1.0E-5\nCONSTANT 0.2\n"
      "0\n0\nCONSTANT 2.0E-5\n"}}};

const model lpf_unstructured{
    "LPF unstructured with Richards arrays and anisotropy",
    {{"m.nam", "LIST 7 m.lst\nBAS6 8 m.bas\nDISU 11 m.dis\nLPF 14 m.lpf\n"},
     {"m.bas", chain_bas},
     {"m.dis", chain_disu},
     {"m.lpf",
      "0 -1.0 0 0 BUBBLEPT\n5 0\n0 0\n0.0 1.0\n0 0\n0 0\n"
      "INTERNAL 1.0 (FREE) -1\n0.0 0.0 0.0 0.0 0.0 0.0 0.0\n"
      "INTERNAL 1.0 (FREE) -1\n3.0 4.0\nCONSTANT 0.5\nCONSTANT 1.0\n"
      "CONSTANT 0.1\nCONSTANT 2.0\nCONSTANT 0.2\nCONSTANT 3.0\nCONSTANT -0.5\n"
      "CONSTANT 6.0\nCONSTANT 1.0\n"}}};

const model bcf_unstructured{
    "BCF unstructured",
    {{"m.nam", "LIST 7 m.lst\nBAS6 8 m.bas\nDISU 11 m.dis\nBCF6 13 m.bcf\n"},
     {"m.bas", chain_bas},
     {"m.dis", chain_disu},
     {"m.bcf",
      "30 -1.0 0 0 0 0 0 0\n0 0\nCONSTANT 1.0\n"
      "INTERNAL 1.0 (FREE) -1\n8.0 12.0\nCONSTANT 0.1\nCONSTANT 8.0\n"}}};

const model lpf_stopping{
    "LPF stopping in its arrays",
    {{"m.nam", "LIST 7 m.lst\nBAS6 8 m.bas\nDIS 11 m.dis\nLPF 14 m.lpf\n"},
     {"m.bas", layered_bas},
     {"m.dis", layered_dis},
     {"m.lpf", "0 -1.0 0 BUBBLEPT\n5 0\n0 0\n0.5 1.0\n0 0\n0 0\nCONSTANT 1.0\n"}}};

// Reads the model as the loader does: basic input, then the flow-property
// entry with the BCF row by reference.
sim_test::basic_input_run read(const model& m) {
  return sim_test::run_model_files(m.files, "m.nam", name_file_variant::loader, [] {
    BCF_ALLOCATE_READ(PACKAGE_UNITS(BCF_ROW), PACKAGE_UNITS(LAK_ROW), PACKAGE_UNITS(LPF_ROW),
                      PACKAGE_UNITS(TVM_ROW));
  });
}

// The loader's release after its copies (its units are closed by the run).
void release() {
  if (PACKAGE_UNITS(1) > 0) BCF_DEALLOCATE(PACKAGE_UNITS(LPF_ROW));
  BAS_DEALLOCATE();
}

using basic_fixture::state_value;

TEST(FlowModel, LoaderFindsWhatItCopies) {
  // Per model: the fields the loader copies (the layer types, HK, the
  // vertical array, the anisotropy, the budget unit; "" = not allocated) and
  // the unit it then finds under the BCF row.
  struct row {
    const model& m;
    std::vector<std::pair<const char*, const char*>> fields;
    int bcf_row_unit;
  };
  const row rows[] = {
      {bcf_layered,
       {{"LAYCON", "1 2"}, {"LAYTYP", ""}, {"HK", "5 5 5 5 10 10 10 10"},  // layer 2: 500 over 50
        {"VKA", ""}, {"VERTICAL_LEAKANCE", "0.02 0.02 0.02 0.02 0 0 0 0"}, {"CHANI", "1 1"},
        {"BCF_CBC_UNIT", "0"}},
       13},
      {bcf_unstructured,
       {{"LAYCON", "0 0"}, {"HK", "2 2 2"},  // 8, 12 and 8 over 4, 6 and 4
        {"VERTICAL_LEAKANCE", "0.1 0.1 0"}, {"CHANI", "1 1"}, {"BCF_CBC_UNIT", "30"}},
       13},
      {lpf_layered,
       {{"LAYTYP", "1 0"}, {"HK", "2 2 2 8 2 2 2 2"},  // zone 1 times the multipliers 1 and 4
        {"VKA", "0.5 0.5 0.5 0.5 4 4 4 4"}, {"VERTICAL_LEAKANCE", ""}, {"CHANI", "1 0.5"},
        {"ANISOTROPY_FLAG", "1"}, {"BCF_CBC_UNIT", "-1"}},
       14},
      {lpf_unstructured,
       {{"LAYTYP", "1 0"}, {"LAYCON", "5 0"}, {"HK", "3 4 6"}, {"CHANI", "-1 1"},
        {"HANI", "0.5 0.5 0"}, {"BUBBLING_POINT_HEAD", "-0.5 -0.5 0"}},
       14},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.m.title);
    const auto run = read(r.m);
    ASSERT_FALSE(run.stopped) << run.stop_text << run.list_file;
    for (const auto& [name, value] : r.fields) EXPECT_EQ(state_value(run.state, name), value) << name;
    EXPECT_EQ(PACKAGE_UNITS(1), r.bcf_row_unit);
    release();
  }
}

TEST(FlowModel, ReleaseLeavesNothingBehind) {
  const auto run = read(lpf_layered);
  ASSERT_FALSE(run.stopped) << run.stop_text;
  // The end-of-step output may give the drawdown reference storage of its own.
  global_cell_arrays.DRAWDOWN_REFERENCE.allocate(static_cast<std::size_t>(global_dimensions.NODES), 1.0f);
  release();
  const std::string state = sim_test::dump_model_state();
  for (const char* name : {"IA", "JA", "IBOUND", "STRT", "DRAWDOWN_REFERENCE", "TOP", "DELR", "HK",
                           "LAYCON", "LAYTYP", "FACE_ANGLE", "PRIMARY_STORAGE"})
    EXPECT_EQ(state_value(state, name), "") << name;
  EXPECT_EQ(state_value(state, "PARAMETER_COUNT"), "0");
  EXPECT_EQ(state_value(state, "MULTIPLIER_COUNT"), "0");
  EXPECT_EQ(state_value(state, "ZONE_COUNT"), "0");
  EXPECT_EQ(state_value(state, "NODES"), "0");
  EXPECT_EQ(list_unit(), 0);
  // A second release finds nothing to do and does no harm.
  release();
  EXPECT_EQ(sim_test::dump_model_state(), state);
}

TEST(FlowModel, ReleaseAndReadAgainGivesTheSecondModelAlone) {
  struct pair {
    const model& first;
    const model& second;
  };
  const pair pairs[] = {
      {bcf_layered, lpf_unstructured},
      {lpf_unstructured, bcf_layered},
      {lpf_layered, bcf_layered},
      {bcf_layered, lpf_layered},
      {lpf_stopping, lpf_layered},
      {bcf_unstructured, lpf_layered},
      {lpf_layered, bcf_unstructured},
  };
  for (const pair& p : pairs) {
    SCOPED_TRACE(std::string(p.first.title) + " then " + p.second.title);
    release();
    const auto alone = read(p.second);
    ASSERT_FALSE(alone.stopped) << alone.stop_text << alone.list_file;
    release();
    const auto first = read(p.first);
    release();
    const auto again = read(p.second);
    EXPECT_EQ(again.stopped, false);
    EXPECT_EQ(again.state, alone.state);
    EXPECT_EQ(again.list_file, alone.list_file);
    release();
    static_cast<void>(first);
  }
  // The stopping model does stop, in its arrays.
  const auto stopped = read(lpf_stopping);
  EXPECT_TRUE(stopped.stopped);
  release();
}

}  // namespace
