// The block-centred flow input on grids installed directly: fixed and free
// first records, layer codes with their echo and stops, conversions into
// conductivities, conductances and storage capacities, the release mode and
// per-connection input.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "flow_grid_fixture.h"
#include "flow_list_fixture.h"
#include "simulator/flow/flow_properties.h"
#include "simulator/utilities/single_precision.h"

namespace {

using namespace sim;
using flow_grid::layout;

// Ten-column fields, right-aligned, then the rest of the line as given.
std::string fixed_record(const std::vector<std::string>& fields, const std::string& rest = "") {
  std::string line;
  for (const std::string& f : fields) line += std::string(10 - f.size(), ' ') + f;
  return line + rest + "\n";
}

class bcf_input : public flow_list_test {
 protected:
  static constexpr int bcf_unit = 12;
  int lak = 0, tvm = 0;
  void read(const layout& g, const std::string& text, std::function<void()> prepare = {}) {
    read_flow_package(g, true, bcf_unit, text, prepare, lak, tvm);
  }
  std::string read_stopping(const layout& g, const std::string& text, std::function<void()> prepare = {}) {
    close_unit(list_unit);
    return expect_stop([&] { read(g, text, prepare); });
  }
};

TEST_F(bcf_input, TransientLayeredModel) {
  const std::string text =
      fixed_record({"50", "-1.", "0", "100", "0", "0", "0"}) +
      "1130\n"
      "INTERNAL 1.0 (FREE) -1\n1.0 1.0\n"  // CHANI
      // layer 1: storage, conductivity, leakance
      "CONSTANT 1.0E-4\nCONSTANT 3.0\nCONSTANT 0.01\n"
      // layer 2: storage, transmissivity
      "CONSTANT 2.0E-4\nINTERNAL 1.0 (FREE) -1\n20.0 40.0\n";
  read(flow_grid::layers(2), text, [] { global_dimensions.SIMULATION_KIND = 1; });
  const auto& f = bcf_flow_properties;
  EXPECT_EQ(f.BCF_CBC_UNIT, 50);
  EXPECT_EQ(f.DRY_CELL_HEAD, -1.0f);
  EXPECT_EQ(f.WETTING_FACTOR, 0.1f);  // "100" with three implied decimals
  EXPECT_EQ(f.LAYCON(1), 1);
  EXPECT_EQ(f.LAYAVG(1), 3);
  EXPECT_EQ(f.LAYCON(2), 0);
  EXPECT_EQ(f.LAYAVG(2), 1);
  EXPECT_EQ(f.STORAGECOEFFICIENT, 1);
  EXPECT_FALSE(f.LAYTYP.allocated());
  EXPECT_EQ(global_cell_arrays.LAYER_TRANSMISSIVITY_VARIES(1), 1);
  EXPECT_EQ(global_cell_arrays.LAYER_STORAGE_VARIES(1), 0);
  EXPECT_EQ(global_cell_arrays.LAYER_TRANSMISSIVITY_VARIES(2), 0);
  // Transmissivities over the thickness 10.
  EXPECT_EQ(f.HK(1), 3.0f);
  EXPECT_EQ(f.HK(3), 2.0f);
  EXPECT_EQ(f.HK(4), 4.0f);
  const auto& gf = global_connectivity.GEOMETRIC_FACTOR;
  // Leakance times the face area.
  EXPECT_EQ(gf(flow_grid::pair_of(1, 3)), widen(0.01f) * 100.0);
  // Logarithmic mean of the transmissivities 20 and 40, factor 10/10.
  EXPECT_DOUBLE_EQ(gf(flow_grid::pair_of(3, 4)), 20.0 / std::log(2.0));
  // The convertible layer's connection keeps its geometric factor.
  EXPECT_EQ(gf(flow_grid::pair_of(1, 2)), 1.0);
  EXPECT_EQ(f.PRIMARY_STORAGE(1), to_single(widen(1.0e-4f) * 100.0));
  EXPECT_EQ(f.SECONDARY_STORAGE.size(), 1u);
  EXPECT_EQ(global_options.CONDUCTIVITY_RELEASE_MODE, 0);
  const std::string list = list_text();
  EXPECT_NE(list.find(" \n BCF -- BLOCK-CENTERED FLOW PACKAGE, VERSION 7, 5/2/2005\n"
                      "         INPUT READ FROM UNIT 12\n"
                      " TRANSIENT SIMULATION\n"
                      " CELL-BY-CELL FLOWS WILL BE SAVED ON UNIT 50\n"
                      " HEAD AT CELLS THAT CONVERT TO DRY=  -1.0000    \n"
                      " WETTING CAPABILITY IS NOT ACTIVE\n"
                      " IKVFLAG=0, NODAL INPUT OF CV\n"
                      "      LAYER  LAYER-TYPE CODE     INTERBLOCK T\n"
                      "      --------------------------------------------\n"
                      "         1            1         10 -- ARITHMETIC  \n"
                      "         2            0         20 -- LOGARITHMIC \n"),
            std::string::npos)
      << list;
}

TEST_F(bcf_input, FixedFieldsAndOptionColumns) {
  // Reals without a point take three implied decimals, also with an
  // exponent: "-1E30" reads as -1.0E27; blanks inside a field are ignored.
  struct row {
    const char* field;
    float expected;
  };
  const row rows[] = {{"100", 0.1f}, {"-1E30", -1.0e27f}, {"-1.E30", -1.0e30f}, {"1 0 0", 0.1f}, {"2.5", 2.5f}};
  layout g;
  for (const row& r : rows) {
    SCOPED_TRACE(r.field);
    read(g, fixed_record({"0", r.field, "0", "0", "0", "0", "0"}, "BUBBLEPT") + "0\nCONSTANT 1.0\nCONSTANT 1.0\n");
    EXPECT_EQ(bcf_flow_properties.DRY_CELL_HEAD, r.expected);
    EXPECT_EQ(bcf_flow_properties.BUBBLEPT, 1);  // from column 71
  }
  // In an unstructured model columns 71-80 hold IKCFLAG: the word there is
  // an input error.
  const std::string list = read_stopping(
      g, fixed_record({"0", "1.0", "0", "0", "0", "0", "0"}, "BUBBLEPT") + "0\nCONSTANT 1.0\nCONSTANT 1.0\n",
      [] { global_dimensions.UNSTRUCTURED_FLAG = 1; });
  EXPECT_NE(list.find("BCF --"), std::string::npos);
}

TEST_F(bcf_input, FreeFormMissingValuesAndVerticalConductivity) {
  const std::string text =
      "0 -1.0 0 0.5 0 0\n"  // six values: IKVFLAG 0
      "0 0\nCONSTANT 1.0\nCONSTANT 1.0\nCONSTANT 0.02\nCONSTANT 1.0\n";
  read(flow_grid::layers(2), text, [] { global_options.FREE_FORMAT_FLAG = 1; });
  EXPECT_EQ(bcf_flow_properties.IKVFLAG, 0);
  EXPECT_EQ(global_connectivity.GEOMETRIC_FACTOR(flow_grid::pair_of(2, 4)), widen(0.02f) * 100.0);
  EXPECT_EQ(global_options.CONDUCTIVITY_RELEASE_MODE, 1);

  // IKVFLAG 1: vertical conductivities 1 and 2 of cells 10 thick:
  // resistances 5 and 2.5; a 0 closes the connection.
  const std::string kv =
      "0 -1.0 0 0.5 0 0 1\n"
      "0 0\nCONSTANT 1.0\n"
      "CONSTANT 1.0\nINTERNAL 1.0 (FREE) -1\n1.0 0.0\n"
      "CONSTANT 1.0\nCONSTANT 2.0\n";
  read(flow_grid::layers(2), kv, [] { global_options.FREE_FORMAT_FLAG = 1; });
  EXPECT_EQ(global_connectivity.GEOMETRIC_FACTOR(flow_grid::pair_of(1, 3)), 100.0 / widen(2.5f + 5.0f));
  EXPECT_EQ(global_connectivity.GEOMETRIC_FACTOR(flow_grid::pair_of(2, 4)), 0.0);
  EXPECT_NE(list_text().find(" IKVFLAG=1, NODAL INPUT OF KV\n"), std::string::npos);
}

TEST_F(bcf_input, InactiveConfinedCellKeepsItsTransmissivity) {
  const std::string text = "0 -1.0 0 0 0 0\n0\nCONSTANT 1.0\nINTERNAL 1.0 (FREE) -1\n20.0 30.0\n";
  read(layout{}, text, [] {
    global_options.FREE_FORMAT_FLAG = 1;
    global_cell_arrays.IBOUND(2) = 0;
  });
  EXPECT_EQ(bcf_flow_properties.HK(1), 2.0f);
  EXPECT_EQ(bcf_flow_properties.HK(2), 30.0f);
}

TEST_F(bcf_input, RichardsOptionAndReleaseModes) {
  // Code 3 with the RICHARDS option: type 5, Richards arrays, no WETDRY.
  const std::string text =
      "0 -1.0 1 1.0 1 0\n3\nCONSTANT 1.0\n"
      "CONSTANT 2.0\nCONSTANT 0.5\nCONSTANT 2.0\nCONSTANT 0.25\nCONSTANT 3.0\n";
  read(layout{}, text, [] {
    global_options.FREE_FORMAT_FLAG = 1;
    global_options.RICHARDS_FLAG = 1;
  });
  const auto& f = bcf_flow_properties;
  EXPECT_EQ(f.LAYCON(1), 5);
  EXPECT_EQ(f.WETDRY.size(), 2u);  // type 3 as read wets; none read for type 5
  EXPECT_EQ(f.WETDRY(1), 0.0f);
  EXPECT_EQ(f.sr(2), 0.25f);
  EXPECT_EQ(f.brook(1), 3.0f);
  // Fixed conductance of the Richards layer: K 2, face height 10, factor 1.
  EXPECT_EQ(global_connectivity.GEOMETRIC_FACTOR(1), 20.0);

  struct row {
    const char* what;
    std::function<void()> prepare;
    int lak;
    int mode;
  };
  const std::string confined = "0 -1.0 0 0 0 0\n0\nCONSTANT 1.0\nCONSTANT 1.0\n";
  const row rows[] = {
      {"nothing", [] {}, 0, 1},
      {"network", [] { global_options.CLN_UNIT = 30; }, 0, 2},
      {"specified gradient", [] { global_options.SGB_FLAG = 1; }, 0, 0},
      // SGB reads HK in every formulate step: the network input must not
      // free it, so SGB keeps mode 0 with a network too.
      {"network and specified gradient",
       [] {
         global_options.CLN_UNIT = 30;
         global_options.SGB_FLAG = 1;
       },
       0, 0},
      {"lake", [] {}, 40, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    lak = r.lak;
    read(layout{}, confined, [&] {
      global_options.FREE_FORMAT_FLAG = 1;
      r.prepare();
    });
    EXPECT_EQ(global_options.CONDUCTIVITY_RELEASE_MODE, r.mode);
    // The release takes HK in every mode, and the whole record with it; an
    // LPF row of 0 and the LPF-only fields never created are no obstacle.
    BCF_DEALLOCATE(0);
    EXPECT_FALSE(bcf_flow_properties.HK.allocated());
    EXPECT_FALSE(bcf_flow_properties.VERTICAL_LEAKANCE.allocated());
    EXPECT_FALSE(bcf_flow_properties.LAYCON.allocated());
    BCF_DEALLOCATE(0);
  }
}

TEST_F(bcf_input, StopsWithTheirTexts) {
  struct row {
    const char* what;
    std::string text;
    std::string expected;  // the list file's end
    std::function<void()> prepare;
  };
  const std::string first = fixed_record({"0", "1.0", "0", "0", "0", "0", "0"});
  const row rows[] = {
      {"tens digit 4", first + " 041\n", "         1            0          0 -- HARMONIC    \n INVALID INTERBLOCK T CODE:  40\n", {}},
      {"negative type", first + " 0-1\n", "         2           -1          0 -- HARMONIC    \n INVALID LAYER TYPE:  -1\n", {}},
      {"type 6", first + " 0 6\n", "         2            6          0 -- HARMONIC    \n INVALID LAYER TYPE:   6\n", {}},
      {"type 1 below the top", first + " 011\n",
       "         2            1         10 -- ARITHMETIC  \n \n LAYER TYPE 1 IS ONLY ALLOWED IN TOP LAYER\n", {}},
      {"anisotropy 0", first + " 0 0\nINTERNAL 1.0 (FREE) -1\n1.0 0.0\n",
       " COLUMN TO ROW ANISOTROPY OF LAYER   2 IS   0.0000     -- IT MUST BE ABOVE 0 IN THE BCF PACKAGE\n", {}},
      {"IKVFLAG 2", fixed_record({"0", "1.0", "0", "0", "0", "0", "2"}) + " 0 0\n",
       " IKVFLAG=2 IS NOT VALID -- IT MUST BE 0 OR 1\n", {}},
      {"confined cell without thickness", first + " 0 0\nCONSTANT 1.0\nCONSTANT 1.0\nCONSTANT 1.0\nCONSTANT 1.0\nCONSTANT 1.0\n",
       " ACTIVE CELL        3 OF CONFINED LAYER   2 HAS TOP   10.000     NOT ABOVE ITS BOTTOM   10.000    "
       ": ITS TRANSMISSIVITY CANNOT BE CONVERTED\n",
       [] { global_cell_arrays.BOT(3) = 10.0; }},
      {"neither package", "", "BCF OR LPF SHOULD BE ON, STOPPING.\n", {}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    std::string list;
    if (r.text.empty()) {
      close_unit(list_unit);
      flow_grid::install(flow_grid::layers(2));
      open_list();
      list = expect_stop([] {
        int none = 0, lak0 = 0, lpf = 0, tvm0 = 0;
        BCF_ALLOCATE_READ(none, lak0, lpf, tvm0);
      });
    } else {
      list = read_stopping(flow_grid::layers(2), r.text, r.prepare);
    }
    ASSERT_GE(list.size(), r.expected.size()) << list;
    EXPECT_EQ(list.substr(list.size() - r.expected.size()), r.expected) << list;
  }
}

TEST_F(bcf_input, ConnectionInputOfAnUnstructuredGrid) {
  // IKCFLAG 1 with confined layers: K per connection times the mean
  // thickness; CHANI and the vertical array are not read.
  const std::string text =
      "0 -1.0 0 0 0 0 0 1\n0 0\n"
      "INTERNAL 1.0 (FREE) -1\n2.0 1.0 1.0 4.0\n";
  read(flow_grid::layers(2), text, [] {
    global_options.FREE_FORMAT_FLAG = 1;
    global_dimensions.UNSTRUCTURED_FLAG = 1;
    global_dimensions.IDSYMRD = 1;
  });
  const auto& f = bcf_flow_properties;
  const auto& gf = global_connectivity.GEOMETRIC_FACTOR;
  EXPECT_EQ(gf(flow_grid::pair_of(1, 2)), 20.0);
  EXPECT_EQ(gf(flow_grid::pair_of(1, 3)), 100.0);
  EXPECT_EQ(f.CHANI(1), 1.0f);
  EXPECT_EQ(f.VERTICAL_LEAKANCE(1), 0.0f);
  // HK over every grid connection: node 1: (20/10*5 + 100/10*5)/2 = 30,
  // then divided by the thickness as a confined layer's transmissivity.
  EXPECT_EQ(f.HK(1), 3.0f);
  EXPECT_NE(list_text().find(" IKCFLAG=1, CONNECTIVITY INPUT OF HY  (OR TRAN FOR CONFINED) AND CV\n"),
            std::string::npos);
}

}  // namespace
