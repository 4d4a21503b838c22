// The package step's budget-file names, the copy of the arrays, the master
// steps and the checks that read_model makes of what was copied.
#include <gtest/gtest.h>

#include <array>

#include "loader/loader_support.h"
#include "loader/model_loader.h"
#include "simulator/streams/sfr_state.h"
#include "simulator/lakes/gage_state.h"
#include "simulator/streams/str_state.h"
#include "simulator/utilities/single_precision.h"
#include "support/framework_files.h"
#include "support/log_helpers.h"

namespace {

using loader_test::expect_simulator_released;
using loader_test::load;
using quarlen_fixture::model;

// The first two loader steps on the model in the current folder.
struct loaded_steps {
  int nlay = 0, ncol = 0, nrow = 0, nja = 0, nper = 0, highest = 0, ncln = -1, error = -1;
  std::vector<int> last;
  sim::package_unit_table units;
  sim::budget_file_name_table names;
};

// The first two loader steps on the name file in the current folder; a
// stop is a test failure, after which the simulator is released.
loaded_steps run_steps(const std::string& name_file) {
  loaded_steps s;
  loader_test::simulator_console quiet;
  console_capture console;
  try {
    sim::LOAD_MODEL_BASIC(name_file, s.nlay, s.ncol, s.nrow, s.nja, s.last, s.nper, s.highest, s.units, s.ncln,
                          s.error);
    EXPECT_EQ(s.error, 0) << console.str();
    if (s.error == 0) sim::LOAD_MODEL_PACKAGES(s.names, s.error);
    EXPECT_EQ(s.error, 0) << console.str();
  } catch (const sim::simulator_stop& stop) {
    ADD_FAILURE() << "stopped: " << stop.what() << "\n" << quiet.str();
    sim::release_loaded_model();
    s.error = 1;
  }
  return s;
}

loaded_steps load_steps(const model& m) {
  quarlen_fixture::write_model(std::filesystem::current_path(), m);
  return run_steps("model.nam");
}

// The copy of the model in the current folder.
sim::loaded_model_arrays copy_model(const model& m) {
  const loaded_steps s = load_steps(m);
  sim::loaded_model_arrays a;
  a.allocate(s.nlay, s.ncol, s.nrow, s.nja, s.nper, s.ncln, s.last.back());
  sim::COPY_MODEL_AND_RELEASE(a);
  EXPECT_EQ(a.error, 0);
  return a;
}

model with_wells_and_multi_node_wells(int well_unit) {
  model m;
  m.extra_name_lines = {"WEL 16 model.wel", "MNW2 17 model.mnw2"};
  m.extra_files = {{"model.wel", "1 " + std::to_string(well_unit) + "\n"}, {"model.mnw2", "1 -50\n"}};
  m.extra_budget_texts = {"           WELLS", "            MNW2"};
  return m;
}

TEST(PackageStep, EveryPackageOfOneBudgetFileNamesIt) {
  framework_dir d("loader_budget_names");
  const loaded_steps s = load_steps(with_wells_and_multi_node_wells(50));
  EXPECT_EQ(s.ncln, 0);
  EXPECT_EQ(s.highest, 199);
  EXPECT_EQ(s.last, (std::vector<int>{0, 100}));
  // The LPF unit moves into the BCF row: both name the flow package's file;
  // CHD names the flow package's file; MNW2's unit -50 names unit 50's.
  for (int row : {1, 23, 2, 20, 50}) EXPECT_EQ(s.names[static_cast<std::size_t>(row - 1)], "model.cbb") << row;
  for (int row : {3, 4, 5, 7, 8, 22, 29, 52}) EXPECT_EQ(s.names[static_cast<std::size_t>(row - 1)], "") << row;
  EXPECT_EQ(s.units(50), 17);
  EXPECT_EQ(s.units(52), 0);
  sim::release_loaded_model();
  expect_simulator_released();

  const auto loaded = load(quarlen_fixture::section());
  const cls_quarlen& m = *loaded.model;
  ASSERT_FALSE(m.error_flag) << m.log.toStyledString();
  EXPECT_EQ(m.budget_files.size(), 1u);
  EXPECT_EQ(m.budget_file_by_name.size(), 1u);
  for (const char* package : {"WEL", "MNW2", "CHD"})
    EXPECT_EQ(m.log["Boundary_Packages"][package]["Binary_File"].asString(), "model.cbb") << package;
  EXPECT_EQ(m.log["Boundary_Packages"]["MNW2"]["Binary_Header"].asString(), "MNW2");
  EXPECT_EQ(m.log["Boundary_Packages"]["WEL"]["IFACE"].asString(),
            "Not specified. Defaulting to 7, unless specified through AUX IFACE in QUARLEN input file.");
  expect_simulator_released();
}

// A stream file: its budget unit names row 44's file while the package
// stays on; a file with no reaches turns the package off and names
// nothing. Either way nothing of the stream state outlives the load.
TEST(PackageStep, StreamBudgetFileNamedWhileThePackageStaysOn) {
  struct stream_case {
    const char* name;
    std::string sfr;
    std::string expected;
  };
  const std::string reaches =
      "REACHINPUT\n2 1 0 0 1.0 0.0001 50 0 1\n1 3 5 1 1 10.0 5.0 0.001 1.0 1.0\n1 3 6 1 2 10.0 4.99 0.001 1.0 1.0\n"
      "1 0 0\n1 1 0 0 5.0 0.0 0.0 0.0 0.03\n2.0\n2.0\n";
  const stream_case cases[] = {
      {"two reaches", reaches, "model.cbb"},
      {"no reaches", "0 0 0 0 1.0 0.0001 50 0\n", ""},
  };
  for (const stream_case& c : cases) {
    SCOPED_TRACE(c.name);
    framework_dir d("loader_stream_names");
    model m;
    m.extra_name_lines = {"SFR 61 model.sfr"};
    m.extra_files = {{"model.sfr", c.sfr}};
    const loaded_steps s = load_steps(m);
    EXPECT_EQ(s.names[43], c.expected);
    EXPECT_EQ(sim::PACKAGE_UNITS(44) > 0, !c.expected.empty());
    sim::release_loaded_model();
    expect_simulator_released();
    EXPECT_EQ(sim::sfr_state.NSTRM, 0);
    EXPECT_FALSE(sim::sfr_state.reach_data.allocated());
  }
  // The copy's own release frees the stream state as well.
  framework_dir d("loader_stream_copy");
  model m;
  m.extra_name_lines = {"SFR 61 model.sfr"};
  m.extra_files = {{"model.sfr", cases[0].sfr}};
  copy_model(m);
  expect_simulator_released();
  EXPECT_FALSE(sim::sfr_state.reach_data.allocated());
}

// The loader reads no solver input, but a run earlier in the same process
// may have left XMD state: both releases free it after the basic state.
TEST(PackageStep, BothReleasesFreeSolverStateLeftInTheProcess) {
  framework_dir d("loader_xmd_release");
  for (const bool copy : {false, true}) {
    SCOPED_TRACE(copy ? "copy and release" : "release after the package step");
    sim::xmd_options.created = true;
    sim::xmd_factor_storage.NEW_POSITION.allocate(3, 1);
    if (copy) {
      copy_model(model{});
    } else {
      load_steps(model{});
      sim::release_loaded_model();
    }
    expect_simulator_released();
  }
}

// The loader never reads a gage list; one left in the process by an
// earlier simulator run goes with the release of a load.
TEST(PackageStep, ReleaseFreesAGageListLeftInTheProcess) {
  framework_dir d("loader_gage_release");
  sim::gage_state.count_allocated = true;
  sim::gage_state.NUMGAGE = 2;
  sim::gage_state.gage_table.assign(8, 1);
  load_steps(model{});
  sim::release_loaded_model();
  EXPECT_FALSE(sim::gage_state_allocated());
  EXPECT_FALSE(sim::gage_state.table_allocated());
  expect_simulator_released();
}

TEST(PackageStep, PackageWithoutBudgetFileIsAnErrorNamingIt) {
  framework_dir d("loader_no_budget_unit");
  quarlen_fixture::write_model(std::filesystem::current_path(), with_wells_and_multi_node_wells(0));
  const auto loaded = load(quarlen_fixture::section());
  const cls_quarlen& m = *loaded.model;
  EXPECT_TRUE(m.error_flag);
  const std::string message =
      "The WEL package saves no cell-by-cell flows: its budget unit is 0 or is not connected to a file in the "
      "QUARLEN NAM file.";
  EXPECT_EQ(m.log["Error(s)"]["Message"].asString(), message);
  EXPECT_EQ(m.log["Boundary_Packages"]["WEL"]["Error(s)"].asString(), message);
  EXPECT_TRUE(m.cells.empty());
  expect_simulator_released();
}

TEST(PackageStep, MissingBudgetTextMarksOnlyThatPackage) {
  framework_dir d("loader_missing_header");
  model m = with_wells_and_multi_node_wells(50);
  m.extra_budget_texts = {"            MNW2"};  // no "WELLS" records
  const auto loaded = load(m);
  const cls_quarlen& q = *loaded.model;
  EXPECT_TRUE(q.error_flag);
  const std::string message =
      "Unable to find Binary_Header (WELLS) in QUARLEN output file. Check files. If this is the CLN package - "
      "ensure you are running at least v.1.4.00 of QUARLEN-ZEB.";
  // The model's own error gives the same text and names the budget file.
  EXPECT_EQ(q.log["Error(s)"]["Message"].asString(), message);
  EXPECT_EQ(q.log["Error(s)"]["File"].asString(), "model.cbb");
  const Json::Value& packages = q.log["Boundary_Packages"];
  EXPECT_EQ(packages["WEL"]["Error(s)"].asString(), message);
  EXPECT_TRUE(packages["WEL"].isMember("IFACE"));
  for (const char* package : {"CHD", "MNW2"}) {
    EXPECT_FALSE(packages[package].isMember("Error(s)")) << package;
    EXPECT_TRUE(packages[package].isMember("IFACE")) << package;
  }
  expect_simulator_released();
}

TEST(CopyStep, BlockCentredModelGivesLeakanceAndLayerCodes) {
  framework_dir d("loader_copy_bcf");
  model m;
  m.flow_package = "BCF6";
  m.nlay = 2;
  m.k = 3.0;  // layers 5 thick: leakance 0.6, transmissivity 15
  const sim::loaded_model_arrays a = copy_model(m);
  expect_simulator_released();
  EXPECT_EQ(a.layer_type, (std::vector<int>{0, 0}));
  ASSERT_EQ(a.VKA.size(), 200u);
  EXPECT_EQ(a.VKA[0], sim::widen(0.6f));
  EXPECT_EQ(a.VKA[99], sim::widen(0.6f));
  EXPECT_EQ(a.VKA[100], 0.0) << "no leakance below the last layer";
  EXPECT_EQ(a.HANI[150], 1.0);
  EXPECT_EQ(a.IA.size(), 201u);
  EXPECT_EQ(a.IA.front(), 1);
  EXPECT_EQ(a.JA[0], 1);
  EXPECT_EQ(a.head_file_name, "model.hds");
  EXPECT_EQ(a.unstructured, 0);
  EXPECT_EQ(a.adaptive, 0);
  EXPECT_EQ(a.DELR, std::vector<double>(20, 10.0));
  EXPECT_EQ(a.DELC, std::vector<double>(5, 10.0));
  EXPECT_EQ(a.TOP[0], 10.0);
  EXPECT_EQ(a.BOT[150], 0.0);
  EXPECT_EQ(a.IBOUND[0], -1);
  EXPECT_EQ(a.IBOUND[1], 1);
}

TEST(CopyStep, LayerAnisotropyPeriodsAndPathValuesAreWidened) {
  framework_dir d("loader_copy_lpf");
  model m;
  m.chani = 0.5;
  m.porosity = 0.1;
  m.periods = {{0.1, 1, 1.0}, {7.0, 3, 1.2, false}};
  m.outputs = false;
  const sim::loaded_model_arrays a = copy_model(m);
  expect_simulator_released();
  EXPECT_EQ(a.HANI, std::vector<double>(100, 0.5));
  EXPECT_EQ(a.PERLEN[0], 0.10000000149011612);
  EXPECT_EQ(a.TSMULT[1], 1.2000000476837158);
  EXPECT_EQ(a.NSTP, (std::vector<int>{1, 3}));
  EXPECT_EQ(a.steady_state, (std::vector<int>{1, 0}));
  EXPECT_EQ(a.POROSITY[37], 0.10000000149011612);
  EXPECT_EQ(a.RETARDATION[37], 1.0);
  EXPECT_EQ(a.layer_type, std::vector<int>{0});
  // A layered grid's areas are its widths': no AREA array is made.
  EXPECT_TRUE(a.AREA.empty());
}

TEST(CopyStep, UnstructuredGridLeavesRowAndColumnWidthsAloneAndGivesItsAreas) {
  framework_dir d("loader_copy_disu");
  // A chain 1 - 2 - 3: nodes 1 and 2 in layer 1, node 3 beneath.
  loader_test::write_three_node_disu("2.5 0.1", "3.0");
  const loaded_steps s = run_steps("m.nam");
  ASSERT_EQ(s.error, 0);
  EXPECT_EQ(s.last, (std::vector<int>{0, 2, 3}));
  sim::loaded_model_arrays a;
  a.allocate(s.nlay, 2, 2, s.nja, s.nper, s.ncln, 3);
  a.DELR = {7.0, 7.0};
  a.DELC = {9.0, 9.0};
  sim::COPY_MODEL_AND_RELEASE(a);
  ASSERT_EQ(a.error, 0);
  expect_simulator_released();
  EXPECT_EQ(a.unstructured, 1);
  EXPECT_EQ(a.DELR, (std::vector<double>{7.0, 7.0}));
  EXPECT_EQ(a.DELC, (std::vector<double>{9.0, 9.0}));
  // The areas as the DISU file gives them, per node, single precision
  // widened: the GSF outlines are held against them.
  EXPECT_EQ(a.AREA, (std::vector<double>{2.5, sim::widen(0.1f), 3.0}));
  EXPECT_EQ(a.IA, (std::vector<int>{1, 3, 6, 8}));
  EXPECT_EQ(a.JA, (std::vector<int>{1, 2, 2, 1, 3, 3, 2}));
  EXPECT_EQ(a.POROSITY, (std::vector<double>(3, sim::widen(0.2f))));
  EXPECT_EQ(a.ICXNS, std::vector<int>(7, 0));
}

TEST(MasterSteps, StepLengthsGrowByTheMultiplier) {
  framework_dir d("loader_master_steps");
  model m;
  m.periods = {{10.0, 2, 1.5}, {7.0, 3, 2.0, false}};
  const auto loaded = load(m);
  const cls_quarlen& q = *loaded.model;
  ASSERT_FALSE(q.error_flag) << q.log.toStyledString() << loaded.console;
  // 10 (1 - 1.5) / (1 - 1.5^2) = 4, then 6; 7 (1 - 2) / (1 - 2^3) = 1, 2, 4.
  const double delt[] = {4.0, 6.0, 1.0, 2.0, 4.0};
  const double totim[] = {4.0, 10.0, 11.0, 13.0, 17.0};
  ASSERT_EQ(q.master_time_steps.size(), 5u);
  for (std::size_t k = 0; k < 5; ++k) {
    EXPECT_NEAR(q.master_time_steps[k]->DELT, delt[k], 1e-12) << k;
    EXPECT_NEAR(q.master_time_steps[k]->TOTIM, totim[k], 1e-12) << k;
  }
  EXPECT_EQ(q.master_time_steps[3]->SPER, 2);
  EXPECT_EQ(q.master_time_steps[3]->TSTP, 2);
  const Json::Value& periods = q.log["Stress period(s)"]["Periods"];
  EXPECT_EQ(periods[0], parse_json(R"(["TSTP", "SPER", "DELT", "TOTIM", "TYPE"])"));
  EXPECT_EQ(periods[3][4].asString(), "Transient");
  EXPECT_EQ(periods[1][4].asString(), "Steady-state");
}

TEST(MasterSteps, PeriodLogSkipsTheMiddleOfLongModels) {
  verbose_guard quiet(false);
  for (const int nper : {10, 7}) {
    framework_dir d("loader_period_log_" + std::to_string(nper));
    model m;
    m.periods.assign(static_cast<std::size_t>(nper), {1.0, 1, 1.0});
    const auto loaded = load(m);
    const cls_quarlen& q = *loaded.model;
    ASSERT_FALSE(q.error_flag) << q.log.toStyledString();
    EXPECT_EQ(q.log["Stress period(s)"]["Number of periods"].asInt(), nper);
    const Json::Value& periods = q.log["Stress period(s)"]["Periods"];
    std::vector<int> logged;
    int skipped = 0;
    for (Json::ArrayIndex i = 1; i < periods.size(); ++i) {
      if (periods[i].isString()) {
        EXPECT_EQ(periods[i].asString(), "... Skipped periods - use the VERBOSE command line switch to see all ...");
        ++skipped;
      } else {
        logged.push_back(periods[i][1].asInt());
      }
    }
    if (nper == 10) {
      EXPECT_EQ(logged, (std::vector<int>{1, 2, 3, 7, 8, 9, 10}));
      EXPECT_EQ(skipped, 1);
      EXPECT_TRUE(periods[4].isString());
    } else {
      EXPECT_EQ(logged, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
      EXPECT_EQ(skipped, 0);
    }
    EXPECT_EQ(q.master_time_steps.size(), static_cast<std::size_t>(nper));
  }
}

// A PATH file whose porosity of node 2 is `value`.
std::string path_with_porosity_of_node_2(const char* value) {
  std::string text = "# PATH\nheading\nCONSTANT 0\nINTERNAL 1.0 (FREE) 0\n";
  for (int n = 1; n <= 100; ++n) text += std::string(n == 2 ? value : "0.25") + (n % 20 == 0 ? "\n" : " ");
  return text + "CONSTANT 1.0\nCONSTANT 0\nCONSTANT 0\nCONSTANT 0\n";
}

TEST(ZeroPorosity, CountsOnlyInActiveCells) {
  const char* const message = "There are cells with zero porosity in the active part of the model domain.";
  {
    framework_dir d("loader_zero_porosity_active");
    model m;
    m.path_text = path_with_porosity_of_node_2("1e-8");
    const auto loaded = load(m);
    EXPECT_TRUE(loaded.model->error_flag);
    EXPECT_EQ(loaded.model->log["Error(s)"]["Message"].asString(), message);
    EXPECT_EQ(loaded.model->log["Error(s)"]["Possible Action(s)"].asString(),
              "Ensure porosity is appropriately set and try again.");
    expect_simulator_released();
  }
  {
    framework_dir d("loader_zero_porosity_inactive");
    model m;
    m.path_text = path_with_porosity_of_node_2("0.0");
    for (int r = 0; r < 5; ++r)
      for (int c = 1; c <= 20; ++c) m.ibound.push_back(c == 1 || c == 20 ? -1 : 1);
    m.ibound[1] = 0;
    const auto loaded = load(m);
    EXPECT_FALSE(loaded.model->error_flag) << loaded.model->log.toStyledString();
  }
}

}  // namespace

namespace {

// The simple stream package is read and released by the loader; its
// leakage unit (the first of its two) names the package's budget file.
TEST(PackageStep, StreamPackageNamesItsLeakageFile) {
  framework_dir d("loader_str_names");
  model m;
  m.extra_name_lines = {"STR 33 model.str"};
  std::string dimensions;
  for (const char* v : {"1", "1", "0", "0", "0", "0.0", "50", "51"})
    dimensions += std::string(10 - std::char_traits<char>::length(v), ' ') + v;
  m.extra_files = {{"model.str", dimensions + "\n"}};
  const loaded_steps s = load_steps(m);
  EXPECT_EQ(s.units(18), 33);
  EXPECT_EQ(s.names[17], "model.cbb");
  EXPECT_TRUE(sim::str_state.created);
  EXPECT_EQ(sim::str_state.STR_BUDGET_UNITS, (std::array<int, 2>{50, 51}));
  sim::release_loaded_model();
  EXPECT_FALSE(sim::str_state.created);
  expect_simulator_released();
}

// A simulator run with simple streams and gages leaves a gage list and the
// gages' time series beside the model. The loader reads neither (the gage
// row is only released) and leaves both exactly as they were.
TEST(PackageStep, GageFilesOfAStreamModelKeepTheirBytes) {
  framework_dir d("loader_str_gage_files");
  model m;
  m.extra_name_lines = {"STR 33 model.str", "GAGE 34 model.gage", "DATA 71 model.gage71"};
  std::string dimensions;
  for (const char* v : {"1", "1", "0", "0", "0", "0.0", "50", "51"})
    dimensions += std::string(10 - std::char_traits<char>::length(v), ' ') + v;
  const std::string gage_list = "1\n1 1 71 0\n";
  const std::string series = " \"GAGE No.  1:  K =   1,  I =   1,  J =   1 \"\n"
                             " \"DATA:   Time      Stage       Flow \"\n"
                             "     1.0000000E+00  5.5000000E+00  2.0000000E+00\n";
  m.extra_files = {{"model.str", dimensions + "\n"}, {"model.gage", gage_list}, {"model.gage71", series}};
  const loaded_steps s = load_steps(m);
  EXPECT_EQ(s.error, 0);
  EXPECT_EQ(s.units(18), 33);
  EXPECT_FALSE(sim::gage_state_allocated());
  sim::release_loaded_model();
  expect_simulator_released();
  EXPECT_EQ(loader_test::bytes_of("model.gage"), gage_list);
  EXPECT_EQ(loader_test::bytes_of("model.gage71"), series);
}

}  // namespace
