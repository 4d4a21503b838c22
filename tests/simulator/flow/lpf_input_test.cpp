// The layer-property input on grids installed directly: layer codes and
// their converted forms, the two tables, options, parameters, the stops,
// elimination, storage scaling and per-connection input.
#include <gtest/gtest.h>

#include <functional>
#include <numbers>
#include <string>

#include "flow_grid_fixture.h"
#include "flow_list_fixture.h"
#include "simulator/flow/flow_properties.h"
#include "simulator/utilities/parameters.h"
#include "simulator/utilities/single_precision.h"

namespace {

using namespace sim;
using flow_grid::layout;

// The tests of this fixture hand over a whole LPF input as one string. Its record order is fixed:
// optional # comment lines, the options record, then one record each for LAYTYP, LAYAVG, CHANI,
// LAYVKA and LAYWET with one value per layer, then the wetting record if a layer wets, the
// parameters, and the arrays layer by layer. A value too many or too few shifts everything read
// after it.
class lpf_input : public flow_list_test {
 protected:
  static constexpr int lpf_unit = 11;
  // Installs the grid, writes the LPF text and reads it through the entry.
  // `prepare` adjusts the shared state before the read.
  void read(const layout& g, const std::string& text, std::function<void()> prepare = {}) {
    // The entry returns the unit the package was read from. Comparing it with the LPF unit shows
    // that the LPF reader did the work, not the BCF one.
    EXPECT_EQ(read_flow_package(g, false, lpf_unit, text, prepare), lpf_unit);
  }
  // For input that must end the run. The stop leaves `read` before its comparison of the unit is
  // reached, so that check plays no part here; the result is the list text, in which the callers
  // look for the message.
  std::string read_stopping(const layout& g, const std::string& text,
                            std::function<void()> prepare = {}) {
    return expect_stop([&] { read(g, text, prepare); });
  }
};

// Checks the same four layers twice: in the shared arrays, where the codes have been converted,
// and in the list file, where they stand as typed. Each layer has its own mix of type, averaging
// and anisotropy, so the number of arrays read differs from layer to layer.
TEST_F(lpf_input, LayerCodesEndAsOrdinalsAndTablesEchoAsRead) {
  const std::string text =
      "# a comment line\n"
      "0 -1.0E30 0\n"
      "1 2 0 5\n"
      "0 1 2 4\n"
      "1.0 0.0 -3.0 2.0\n"
      "0 1 0 0\n"
      "0 0 0 0\n"
      // layer 1: HK VKA; layers 2, 3: HK HANI VKA; layer 4: HK VKA + Richards
      "CONSTANT 1.0\nCONSTANT 1.0\n"
      "CONSTANT 2.0\nCONSTANT 0.5\nCONSTANT 4.0\n"
      "CONSTANT 3.0\nCONSTANT 0.25\nCONSTANT 1.0\n"
      "CONSTANT 5.0\nCONSTANT 1.0\n"
      "CONSTANT 0.5\nCONSTANT 2.0\nCONSTANT 0.1\nCONSTANT 3.5\n";
  read(flow_grid::layers(4), text);
  const auto& f = bcf_flow_properties;
  // LAYTYP ends as a running number over the layers whose type is not 0: the input 1 2 0 5 becomes
  // 1 2 0 3, the 5 of layer 4 being the third such layer. The kind of layer survives in LAYCON, 3
  // for the convertible layers and 5 for the Richards one.
  const int laytyp[] = {1, 2, 0, 3}, laycon[] = {3, 3, 0, 5};
  // A CHANI not above 0 is replaced by minus a running number over the layers that read a HANI
  // array: 0.0 in layer 2 becomes -1 and -3.0 in layer 3 becomes -2. The size of the negative
  // input is lost. Values above 0 stay as the anisotropy itself.
  const float chani[] = {1.0f, -1.0f, -2.0f, 2.0f};
  for (int k = 1; k <= 4; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(f.LAYTYP(k), laytyp[k - 1]);
    EXPECT_EQ(f.LAYCON(k), laycon[k - 1]);
    EXPECT_EQ(f.CHANI(k), chani[k - 1]);
    EXPECT_EQ(f.FINITE_ELEMENT_LAYER(k), k == 4 ? 1 : 0);
    EXPECT_EQ(global_cell_arrays.LAYER_TRANSMISSIVITY_VARIES(k), k == 3 ? 0 : 1);
  }
  // CHANI differs from 1 in some layers, so anisotropy is on and there is one face angle per
  // connection. The next test has CHANI 1 throughout and expects the flag 0 and no angles.
  EXPECT_EQ(f.ANISOTROPY_FLAG, 1);
  EXPECT_EQ(f.FACE_ANGLE.size(), static_cast<std::size_t>(global_dimensions.NJAS));
  EXPECT_EQ(f.STORAGECOEFFICIENT, 0);
  EXPECT_EQ(f.WETTING_FLAG, 0);
  // Nodes are numbered layer by layer, two to a layer, so 3 is the first node of layer 2, 5 of
  // layer 3 and 7 of layer 4.
  EXPECT_EQ(f.HANI(3), 0.5f);
  EXPECT_EQ(f.HANI(5), 0.25f);
  EXPECT_EQ(f.alpha(7), 0.5f);
  EXPECT_EQ(f.brook(8), 3.5f);
  EXPECT_EQ(f.alpha(1), 0.0f);  // outside the Richards layer: initial values
  EXPECT_EQ(f.sr(1), 0.999f);
  // Steady state: one-element storage arrays.
  EXPECT_EQ(f.PRIMARY_STORAGE.size(), 1u);
  EXPECT_EQ(f.SECONDARY_STORAGE.size(), 1u);

  const std::string list = list_text();
  EXPECT_NE(list.find("\n LPF -- LAYER-PROPERTY FLOW PACKAGE, VERSION 7, 5/2/2005\n"
                      "         INPUT READ FROM UNIT   11\n"
                      " # a comment line\n"
                      " HEAD AT CELLS THAT CONVERT TO DRY= -1.00000E+30\n"
                      " No named parameters\n"),
            std::string::npos)
      << list;
  const std::string dashes(75, '-');
  // The table shows LAYTYP 5 and CHANI 0 and -3 although the arrays above hold 3, -1 and -2 by
  // now, so it cannot be printed from the converted codes.
  EXPECT_NE(list.find("\n   LAYER FLAGS:\n"
                      " LAYER       LAYTYP        LAYAVG         CHANI        LAYVKA        LAYWET\n"
                      " " + dashes + "\n"
                      "    1             1             0     1.000E+00             0             0\n"
                      "    2             2             1     0.000E+00             1             0\n"
                      "    3             0             2    -3.000E+00             0             0\n"
                      "    4             5             4     2.000E+00             0             0\n"),
            std::string::npos)
      << list;
  EXPECT_NE(list.find("\n   INTERPRETATION OF LAYER FLAGS:\n"
                      "                        INTERBLOCK     HORIZONTAL    DATA IN\n"
                      "         LAYER TYPE   TRANSMISSIVITY   ANISOTROPY   ARRAY VKA   WETTABILITY\n"
                      " LAYER      (LAYTYP)      (LAYAVG)       (CHANI)      (LAYVKA)      (LAYWET)\n"
                      " " + dashes + "\n"
                      "    1  CONVERTIBLE       HARMONIC     1.000E+00    VERTICAL K  NON-WETTABLE\n"
                      "    2  CONVERTIBLE    LOGARITHMIC      VARIABLE    ANISOTROPY  NON-WETTABLE\n"
                      "    3     CONFINED    LOG+ARITHM       VARIABLE    VERTICAL K  NON-WETTABLE\n"
                      "    4     UPSTREAM FINITE ELEMENT     2.000E+00    VERTICAL K  NON-WETTABLE\n"
                      "\n WETTING CAPABILITY IS NOT ACTIVE IN ANY LAYER\n"),
            std::string::npos)
      << list;
  // This title belongs to layer 2, the one layer with LAYVKA not 0: its VKA array holds a ratio
  // instead of a vertical conductivity.
  EXPECT_NE(list.find("HORIZ. TO VERTICAL ANI."), std::string::npos);
}

// The RICHARDS option turns the convertible layer 1 into type 5, which then needs four more arrays
// in the text. The option word is accepted in lower case, and the unknown word after it does not
// stop the run.
TEST_F(lpf_input, RichardsOptionAfterTheTablesAndThickstrt) {
  layout g;
  g.nlay = 3;
  const std::string text =
      "0 -999.0 0 thickstrt Bogus\n"
      "1 -1 0\n0 0 0\n1.0 1.0 1.0\n0 0 0\n0 0 0\n"
      "CONSTANT 1.0\nCONSTANT 1.0\n"
      "CONSTANT 0.25\nCONSTANT 1.5\nCONSTANT 0.2\nCONSTANT 2.0\n"  // layer 1's Richards arrays
      "CONSTANT 1.0\nCONSTANT 1.0\n"
      "CONSTANT 1.0\nCONSTANT 1.0\n";
  read(g, text, [] { global_options.RICHARDS_FLAG = 1; });
  const auto& f = bcf_flow_properties;
  EXPECT_EQ(f.THICKSTRT, 1);
  EXPECT_EQ(f.LAYCON(1), 5);
  EXPECT_EQ(f.LAYCON(2), 0);   // negative LAYTYP with THICKSTRT: confined
  EXPECT_EQ(f.LAYTYP(2), 0);
  EXPECT_EQ(f.THICKSTRT_LAYER(2), 1);
  EXPECT_EQ(f.LAYCON(3), 0);
  EXPECT_EQ(f.ANISOTROPY_FLAG, 0);
  EXPECT_FALSE(f.FACE_ANGLE.allocated());
  EXPECT_EQ(f.beta(1), 1.5f);
  EXPECT_EQ(f.sr(3), 0.999f);  // layer 2 reads no Richards arrays
  const std::string list = list_text();
  EXPECT_NE(list.find(" THICKSTRT OPTION:\n Negative LAYTYP indicates confined layer with thickness"
                      " computed from STRT-BOT\n"), std::string::npos);
  EXPECT_NE(list.find(" Layer    2 is confined because LAYTYP<0 and THICKSTRT option is active\n"),
            std::string::npos);
  // The interpretation table still calls layer 1 convertible, while LAYCON is already 5: the
  // option changes the type only after the tables are printed.
  EXPECT_NE(list.find("    1  CONVERTIBLE       HARMONIC"), std::string::npos) << list;
  // Heads at the top of the cells: the Richards layer starts saturated.
  EXPECT_EQ(global_cell_arrays.CELL_SATURATION(1), 1.0);
}

// The layers differ in what they read: layer 1, convertible and wetting, takes HK, VKA, both
// storage arrays and WETDRY; the confined layer 2 takes HK, VKA and the primary storage only.
TEST_F(lpf_input, OptionsWettingAndStorage) {
  layout g;
  g.nlay = 2;
  const std::string text =
      "-1 -1.0 0 storagecoefficient CONSTANTCV NOVFC BUBBLEPT BUBBLEPT\n"
      "1 0\n0 0\n1.0 1.0\n0 0\n1 0\n"
      "0.5 0 1\n"
      "CONSTANT 1.0\nCONSTANT 1.0\nCONSTANT 1.0E-5\nCONSTANT 0.2\nCONSTANT -1.5\n"
      "CONSTANT 1.0\nCONSTANT 1.0\nCONSTANT 2.0E-5\n";
  // Storage arrays are read only in a transient run. Without this setting the storage lines of the
  // text would be taken for the arrays that follow them.
  read(g, text, [] { global_dimensions.SIMULATION_KIND = 1; });
  const auto& f = bcf_flow_properties;
  EXPECT_EQ(f.STORAGECOEFFICIENT, 1);
  EXPECT_EQ(global_options.CONSTANTCV, 1);
  EXPECT_EQ(global_options.NOVFC, 1);
  // No word in the text names this flag, yet it has to be on once these options are read.
  EXPECT_EQ(global_options.NOCVCORRECTION, 1);
  EXPECT_EQ(f.BUBBLEPT, 1);
  EXPECT_EQ(f.WETTING_FLAG, 1);
  EXPECT_EQ(f.WETTING_FACTOR, 0.5f);
  EXPECT_EQ(f.WETTING_INTERVAL, 1);  // 0 raised to 1
  EXPECT_EQ(f.LAYWET(1), 1);
  EXPECT_EQ(f.WETDRY(2), -1.5f);
  // Storage coefficient: area only (cells of 10 x 10).
  EXPECT_EQ(f.PRIMARY_STORAGE(1), to_single(widen(1.0e-5f) * 100.0));
  // Node 3 is the first of layer 2: 2.0E-5 times an area of 100 gives 2.0E-3. With
  // STORAGECOEFFICIENT the thickness of 10 stays out; the next test has it in.
  EXPECT_EQ(f.PRIMARY_STORAGE(3), to_single(widen(2.0e-5f) * 100.0));
  EXPECT_EQ(f.SECONDARY_STORAGE(1), to_single(widen(0.2f) * 100.0));
  const std::string list = list_text();
  EXPECT_NE(list.find(" CONSTANT-HEAD CELL-BY-CELL FLOWS WILL BE PRINTED WHEN ICBCFL IS NOT 0\n"),
            std::string::npos);
  // The repeated BUBBLEPT is one option.
  EXPECT_EQ(list.find("BUBBLEPT  OPTION:"), list.rfind("BUBBLEPT  OPTION:"));
  // The list reports the interval after it was raised to 1, not the 0 of the input.
  EXPECT_NE(list.find("\n WETTING CAPABILITY IS ACTIVE IN   1 LAYERS\n WETTING FACTOR= 0.5\n"
                      " WETTING ITERATION INTERVAL= 1\n IHDWET= 1\n"),
            std::string::npos)
      << list;
}

TEST_F(lpf_input, SpecificStorageScalesByThicknessAndArea) {
  const std::string text =
      "0 -1.0 0\n1\n0\n1.0\n0\n0\n"
      "CONSTANT 1.0\nCONSTANT 1.0\nCONSTANT 1.0E-5\nCONSTANT 0.1\n";
  read(layout{}, text, [] { global_dimensions.SIMULATION_KIND = -1; });
  // 1.0E-5 in a cell 10 thick and 100 in area.
  EXPECT_EQ(bcf_flow_properties.PRIMARY_STORAGE(2), to_single(widen(10.0f * 1.0e-5f) * 100.0));
  EXPECT_NEAR(bcf_flow_properties.PRIMARY_STORAGE(2), 1.0e-2f, 1.0e-9f);
}

TEST_F(lpf_input, ConductancesAndEliminationAtTheEnd) {
  layout g;
  g.nlay = 2;
  g.ncol = 1;
  g.delr = g.delc = 2.0f;
  g.tops = {10, 6};
  g.bottoms = {6, 0};
  const std::string text =
      "0 -1.0 0\n0 0\n0 0\n1.0 1.0\n0 0\n0 0\n"
      "CONSTANT 0.0\nCONSTANT 1.0\n"
      "CONSTANT 3.0\nCONSTANT 2.0\n";
  read(g, text);
  // Node 1 has no horizontal conductivity but an open path down: it stays.
  EXPECT_EQ(global_cell_arrays.IBOUND(1), 1);
  // Area 2 x 2 = 4 over the two half-cell resistances: 2 / 1 in layer 1 (4 thick, VK 1) and 3 / 2
  // in layer 2 (6 thick, VK 2), together 3.5.
  EXPECT_EQ(global_connectivity.GEOMETRIC_FACTOR(flow_grid::pair_of(1, 2)), 4.0 / 3.5);

  // One layer: a cell without HK is eliminated.
  const std::string one = "0 -1.0 0\n0\n0\n1.0\n0\n0\nINTERNAL 1.0 (FREE) -1\n0.0 2.0\nCONSTANT 1.0\n";
  // With a single layer there is no vertical path to keep node 1, so its HK of 0 leaves it without
  // any connection that conducts.
  read(layout{}, one);
  EXPECT_EQ(global_cell_arrays.IBOUND(1), 0);
  // The head given to an eliminated cell is 888.88 held in single precision and then widened,
  // hence the long tail of digits.
  EXPECT_EQ(global_cell_arrays.HNEW(1), 888.8800048828125);
  EXPECT_NE(list_text().find(" NODE (LAYER,ROW,COL)        1 ELIMINATED BECAUSE ALL HYDRAULIC\n"
                             " CONDUCTIVITIES TO NODE ARE 0\n"),
            std::string::npos);
  // Fixed horizontal conductance of the confined layer: T = 2 x 10 for the
  // eliminated cell's neighbour, 0 for it: harmonic 0.
  EXPECT_EQ(global_connectivity.GEOMETRIC_FACTOR(1), 0.0);
}

// Once a parameter of a type exists, the array's place in the text holds just a print flag. NONE
// and ALL mean no multiplier and no zones, so the parameter's value fills the whole layer. VK and
// VANI both end in VKA; LAYVKA of the layer, 0 and 1 here, decides which of the two may be used.
TEST_F(lpf_input, ParametersDefineArrays) {
  layout g;
  g.nlay = 2;
  const std::string text =
      "0 -1.0 3\n0 0\n0 0\n1.0 1.0\n0 1\n0 0\n"
      "KH HK 4.0 2\n1 NONE ALL\n2 NONE ALL\n"
      "KV VK 0.5 1\n1 NONE ALL\n"
      "AV VANI 2.0 1\n2 NONE ALL\n"
      "1\n1\n"      // layer 1: HK and VK from parameters (print flags)
      "1\n0\n";     // layer 2: HK and VANI from parameters
  read(g, text);
  const auto& f = bcf_flow_properties;
  EXPECT_EQ(f.HK(1), 4.0f);
  EXPECT_EQ(f.HK(4), 4.0f);
  EXPECT_EQ(f.VKA(2), 0.5f);
  EXPECT_EQ(f.VKA(3), 2.0f);
  EXPECT_EQ(f.parameter_flag(FLAG_SLOT_HK, 1), 1);
  // The flag is the 0 on the last line of the text, the same one the list reports below for layer
  // 2.
  EXPECT_EQ(f.parameter_flag(FLAG_SLOT_VKA, 2), 0);
  const std::string list = list_text();
  EXPECT_NE(list.find("\n PARAMETERS DEFINED IN THE LPF PACKAGE\n"), std::string::npos);
  EXPECT_NE(list.find("\n  HORIZ. TO VERTICAL ANI. FOR LAYER   2 WILL BE DEFINED BY PARAMETERS\n"
                      " (PRINT FLAG=   0)\n"),
            std::string::npos)
      << list;
}

// One HK parameter makes HK of both layers come from parameters, so layer 2 also reads a print
// flag instead of an array. No cluster names layer 2, which leaves its cells without a value.
TEST_F(lpf_input, ParameterCoverage) {
  layout g;
  g.nlay = 2;
  // HK parameters cover layer 1 only.
  const std::string text =
      "0 -1.0 1 OPTIONS\n0 0\n0 0\n1.0 1.0\n0 0\n0 0\n"
      "KH HK 4.0 1\n1 NONE ALL\n"
      "1\nCONSTANT 1.0\n"
      "1\nCONSTANT 1.0\n";
  const std::string list = read_stopping(g, text);
  EXPECT_NE(list.find(" ROW:     1, COLUMN:     1 IN LAYER   2 NOT DEFINED FOR PARAMETER TYPE HK\n"),
            std::string::npos)
      << list;
  // NOPARCHECK: layer 2 keeps 0 and the run goes on.
  std::string no_check = text;
  // OPTIONS is only a placeholder word on the first record. Swapping it for the real option keeps
  // the rest of the input identical, so the check is the one difference between the two runs.
  no_check.replace(no_check.find("OPTIONS"), 7, "NOPARCHECK");
  read(g, no_check);
  EXPECT_EQ(bcf_flow_properties.HK(3), 0.0f);
}

// Each row has one wrong entry in an otherwise minimal one-layer input. The rows about parameters
// end with the cluster and hold no arrays, so those stops must come before the first array is
// read.
TEST_F(lpf_input, StopsWithTheirTexts) {
  const std::string arrays = "CONSTANT 1.0\nCONSTANT 1.0\n";
  struct row {
    const char* what;
    std::string text;
    std::string expected;
  };
  const row rows[] = {
      {"LAYTYP above 5", "0 1.0 0\n6\n0\n1.0\n0\n0\n" + arrays,
       "        6 IS AN INVALID LAYTYP VALUE FOR LAYER   1 -- MUST BE 5 OR LESS\n"},
      {"LAYWET on a confined layer", "0 1.0 0\n0\n0\n1.0\n0\n1\n" + arrays,
       " LAYWET is not 0 and LAYTYP is 0 for layer: 1\n LAYWET must be 0 if LAYTYP is 0\n"},
      {"LAYAVG 5", "0 1.0 0\n0\n5\n1.0\n0\n0\n" + arrays,
       "        5 IS AN INVALID LAYAVG VALUE -- MUST BE 0, 1, 2, 3 or 4\n"},
      {"parameter type", "0 1.0 1\n0\n0\n1.0\n0\n0\nP1 RCH 1.0 1\n1 NONE ALL\n",
       " Invalid parameter type for LPF Package\n"},
      {"HANI with CHANI above 0", "0 1.0 1\n0\n0\n1.0\n0\n0\nP1 HANI 1.0 1\n1 NONE ALL\n",
       "\n ERROR: WHEN A HANI PARAMETER IS USED, CHANI FOR ALL LAYERS\n"
       " MUST BE LESS THAN OR EQUAL TO 0.0 -- STOP EXECUTION (GWF2LPFU1AR)\n"},
      {"VK on an anisotropy layer", "0 1.0 1\n0\n0\n1.0\n1\n0\nKV VK 1.0 1\n1 NONE ALL\n",
       "\n LAYVKA entered for layer   1 is:   1; however, layer   1 is\n"
       " listed in a cluster for parameter \"KV        \" of type VK and\n"
       " parameters of type VK can apply only to layers for which\n"
       " LAYVKA is specified as zero -- STOP EXECUTION (SGWF2LPFU1CK)\n"},
      {"VANI on a vertical-K layer", "0 1.0 1\n0\n0\n1.0\n0\n0\nAV VANI 1.0 1\n1 NONE ALL\n",
       "\n LAYVKA entered for layer   1 is:   0; however, layer   1 is\n"
       " listed in a cluster for parameter \"AV        \" of type VANI and\n"
       " parameters of type VANI can apply only to layers for which\n"
       " LAYVKA is not specified as zero -- STOP EXECUTION (SGWF2LPFU1CK)\n"},
      {"residual saturation 1", "0 1.0 0\n5\n0\n1.0\n0\n0\n" + arrays +
           "CONSTANT 1.0\nCONSTANT 2.0\nCONSTANT 1.0\nCONSTANT 1.0\n",
       " RESIDUAL SATURATION sr OF NODE        1 IN LAYER   1 IS   1.0000    "
       " -- IT MUST BE BELOW 1 IN AN ACTIVE CELL\n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    close_unit(list_unit);
    const std::string list = read_stopping(layout{}, r.text);
    // Guards the subtraction below: with a list shorter than the message the unsigned difference
    // would wrap, and substr would throw instead of showing the list.
    ASSERT_GE(list.size(), r.expected.size()) << list;
    // The message is compared with the end of the list, so nothing may be written after it before
    // the run stops.
    EXPECT_EQ(list.substr(list.size() - r.expected.size()), r.expected) << list;
  }
}

TEST_F(lpf_input, ConnectionConductivitiesOfAnUnstructuredGrid) {
  // Two layers of two nodes; per-connection input, IKCFLAG 1 and -1.
  layout g;
  g.nlay = 2;
  // The reader takes per-connection input for an unstructured grid, so the structured grid is only
  // flagged as one. The text then gives one value per connection, four in all, not one for each
  // direction.
  auto unstructured = [] {
    global_dimensions.UNSTRUCTURED_FLAG = 1;
    global_dimensions.IDSYMRD = 1;
  };
  // Pairs in order: 1-2, 1-3, 2-4, 3-4 (values 2, 1, 1, 4).
  const std::string text =
      "0 -1.0 0 1\n0 0\n0 0\n1.0 1.0\n0 0\n0 0\n"
      "INTERNAL 1.0 (FREE) -1\n2.0 1.0 1.0 4.0\n";
  read(g, text, unstructured);
  const auto& gf = global_connectivity.GEOMETRIC_FACTOR;
  // Factor 1 (10 wide over 10), conductivity 2, mean thickness 10: 20.
  EXPECT_EQ(gf(flow_grid::pair_of(1, 2)), 20.0);
  // Vertical: factor 100/10 = 10, conductivity 1, thickness 10.
  EXPECT_EQ(gf(flow_grid::pair_of(1, 3)), 100.0);
  // HK of node 1: mean of 20/10*5 and 100/10*5 = 30. Node 4 has no higher
  // neighbour: its lower connections (3-4: 40/10*5 = 20; 2-4: 100/10*5 = 50).
  EXPECT_EQ(bcf_flow_properties.HK(1), 30.0f);
  EXPECT_EQ(bcf_flow_properties.HK(4), 35.0f);

  std::string conductance = text;
  // The first match is the end of the options record, where IKCFLAG stands; it goes from 1 to -1
  // and the four values stay the same.
  conductance.replace(conductance.find("0 1\n"), 4, "0 -1\n");
  read(g, conductance, unstructured);
  // A conductance is stored as read. Taken as a conductivity, the same 4 would give 1 x 4 x 10 =
  // 40 for this connection.
  EXPECT_EQ(gf(flow_grid::pair_of(3, 4)), 4.0);
  EXPECT_NE(list_text().find(" IKCFLAG=-1, CONNECTIVITY INPUT OF CONDUCTANCE\n"), std::string::npos);
}

}  // namespace

namespace {

using namespace sim;
using flow_grid::layout;

class lpf_face_angles : public flow_list_test {};

// CHANI 0.5 makes the grid anisotropic, without which no angles are kept. In 2 x 2 x 2 cells node
// 1 meets node 2 along the row, node 3 in the next row and node 5 in the layer below.
TEST_F(lpf_face_angles, ByDirectionAlsoInOneColumn) {
  const float column = static_cast<float>(std::numbers::pi / 2.0);
  // Two layers of 2 x 2: along a row 0, to the next row or layer pi/2.
  layout g = flow_grid::layers(2);
  g.nrow = 2;
  const std::string text =
      "0 -1.0 0\n0 0\n0 0\n0.5 0.5\n0 0\n0 0\nCONSTANT 1.0\nCONSTANT 1.0\nCONSTANT 1.0\nCONSTANT 1.0\n";
  read_flow_package(g, false, 11, text, [] { global_options.PRINTFV_FLAG = 1; });
  const auto& angle = bcf_flow_properties.FACE_ANGLE;
  EXPECT_EQ(angle(flow_grid::pair_of(1, 2)), 0.0f);
  EXPECT_EQ(angle(flow_grid::pair_of(3, 4)), 0.0f);
  EXPECT_EQ(angle(flow_grid::pair_of(1, 3)), column);
  EXPECT_EQ(angle(flow_grid::pair_of(1, 5)), column);
  // One value per JA position, the diagonal 0: row 1 is (1, 2, 3, 5).
  const std::string list = list_text();
  EXPECT_NE(list.find(" FACE ANGLE IS BELOW, 22G15.6, UNSYMMETRIC\n"
                      "    0.00000        0.00000        1.57080        1.57080        0.00000    "),
            std::string::npos)
      << list;

  // One column of two rows: node 2's neighbour n - 1 is the previous row.
  layout one_column;
  // Usually neighbours numbered one apart lie in the same row. With one column they lie in
  // successive rows, so the angle must be pi/2 and not 0.
  one_column.ncol = 1;
  one_column.nrow = 2;
  close_unit(list_unit);
  read_flow_package(one_column, false, 11, "0 -1.0 0\n0\n0\n0.5\n0\n0\nCONSTANT 1.0\nCONSTANT 1.0\n", {});
  EXPECT_EQ(bcf_flow_properties.FACE_ANGLE(1), column);
}

TEST_F(lpf_face_angles, ConfiningBedAndRichardsLayerWithoutTheOption) {
  // A bed below layer 1 (its top 4, bottom of layer 1 at 6): VKCB read.
  layout g = flow_grid::layers(2);
  g.ncol = 1;
  g.delr = g.delc = 2.0f;
  g.tops = {10, 4};
  g.bottoms = {6, 0};
  g.laycbd = {1, 0};
  const std::string text =
      "0 -1.0 0\n4 0\n0 0\n1.0 1.0\n0 0\n0 0\n"
      "CONSTANT 1.0\nCONSTANT 1.0\nCONSTANT 0.5\n"
      "CONSTANT 1.0\nCONSTANT 2.0\n";
  // The head is set before the read because the starting saturation is computed from it during the
  // read.
  read_flow_package(g, false, 11, text, [] { global_cell_arrays.HNEW(1) = 8.0; });
  // Area 4 over three resistances in series: half of layer 1, 2 / 1 = 2; the bed, 2 / 0.5 = 4;
  // half of layer 2, 2 / 2 = 1.
  EXPECT_EQ(global_connectivity.GEOMETRIC_FACTOR(flow_grid::pair_of(1, 2)), 4.0 / 7.0);
  const auto& f = bcf_flow_properties;
  EXPECT_EQ(f.VKCB(1), 0.5f);
  // LAYTYP 4 without the RICHARDS option: no Richards arrays, yet a starting
  // saturation from the smoothed linear curve (head 8 in a cell 6 to 10).
  EXPECT_EQ(f.LAYCON(1), 4);
  EXPECT_FALSE(f.alpha.allocated());
  // Head 8 is halfway between the bottom 6 and the top 10, where the smoothed curve meets the
  // straight line: (8 - 6) / 4 = 0.5. The old saturation starts equal to the new one.
  EXPECT_EQ(global_cell_arrays.CELL_SATURATION(1), 0.5);
  EXPECT_EQ(global_cell_arrays.CELL_SATURATION_OLD(1), 0.5);
  EXPECT_EQ(global_cell_arrays.CELL_SATURATION(2), 1.0);
}

// Calls the entry itself with both unit numbers set. The BCF file is the only one that can be
// read, and the LPF unit must come back unchanged.
TEST_F(lpf_face_angles, BcfWinsOverLpf) {
  flow_grid::install(flow_grid::layers(1));
  open_list();
  write_file("m.bcf", "0 -1.0 0 0 0 0\n0\nCONSTANT 1.0\nCONSTANT 20.0\n");
  open_unit(12, path("m.bcf"), unit_form::formatted, unit_status::old_file, unit_action::read);
  // The BCF record is written with single spaces; in fixed ten-column fields its values would be
  // split wrongly.
  global_options.FREE_FORMAT_FLAG = 1;
  int bcf = 12, lak = 0, lpf = 14, tvm = 0;  // unit 14 is not even open
  BCF_ALLOCATE_READ(bcf, lak, lpf, tvm);
  EXPECT_EQ(bcf, 12);
  EXPECT_EQ(lpf, 14);
  // BCF gives a transmissivity, 20, which is kept as a conductivity: 20 over the cell's thickness
  // of 10.
  EXPECT_EQ(bcf_flow_properties.HK(1), 2.0f);
}

}  // namespace
