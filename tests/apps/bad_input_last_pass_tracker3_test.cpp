// The tracker's last pass, through the real kor-vantexi, on the simulator's
// boundary-package examples (lake, STR and SFR streams, subsidence) run by
// zeb-transport first, their budget files then damaged:
//   - a saved step written in compact form that lacks a record which a
//     package of the model writes into that file in every such step (the
//     lake's seepage, the streams' leakage and flow out of each reach) is
//     refused, naming the file, the step and the text, also when the file
//     holds no other step to compare it with (such a record renamed or
//     claiming another step had been tracked without it, with exit status
//     0);
//   - a step of a budget file without the subsidence package's interbed
//     storage that its other steps hold is refused;
//   - a step of a transport model's budget file that holds the solute
//     masses alone (its concentrations saved, its flows not) is a step
//     without flows, tracked as when the file does not hold it at all (it
//     had been refused as a step that lost its face flows); a step with
//     flows that lost its face flows is still refused;
//   - a particle count beyond bounds that comes from a period of the TDIS
//     file (the releases repeat up to the model's end) names that file.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <json/json.h>

#include "example_variant.h"
#include "support/process_run.h"
#include "tracker_flow_files.h"
#include "tracker_table.h"
#include "tracker_variant.h"

namespace {

using namespace sim_test;
namespace fs = std::filesystem;

// Lays the simulator's example `example` (examples/simulator_<example>,
// whose name file is <name>.nam) into the test folder in place of the
// tracker input, runs zeb-transport on it in "out", and applies `change`
// to its budget file out/<name>.cbb.
std::function<void(const fs::path&)> boundary_example(const std::string& example, const std::string& name,
                                                      const byte_change& change) {
  return [example, name, change](const fs::path& folder) {
    const fs::path source = fs::path(KVTXI_SOURCE_DIR) / "examples";
    fs::copy(source / ("simulator_" + example), folder / ("simulator_" + example), fs::copy_options::recursive);
    fs::copy_file(source / ("simulator_" + example + "_tracking.json"), folder / "example.json",
                  fs::copy_options::overwrite_existing);
    const process_result run = run_command("cd '" + (folder / "out").string() + "' && '" KVTXI_SIMULATOR_EXE
                                           "' ../simulator_" + example + "/" + name +
                                           ".nam < /dev/null > /dev/null 2>&1");
    ASSERT_EQ(run.status, 0) << example;
    fs::remove(folder / "out" / "kvtxi_quarlen.lst");
    const std::string budget = "out/" + name + ".cbb";
    ASSERT_TRUE(fs::exists(folder / budget));
    std::string bytes = read_whole_file(folder / budget);
    change(bytes);
    std::ofstream(folder / budget, std::ios::binary | std::ios::trunc) << bytes;
  };
}

// The header of the first record whose 16-character text is `text`: its
// step number at `at - 8`, its period at `at - 4`.
std::size_t text_at(const std::string& bytes, const std::string& text) {
  const std::size_t at = bytes.find(text);
  EXPECT_NE(at, std::string::npos) << text;
  return at == std::string::npos ? 8 : at;
}

byte_change claims_step(const std::string& text, std::int32_t tstp, std::int32_t sper) {
  return [text, tstp, sper](std::string& b) {
    const std::size_t at = text_at(b, text);
    put_i32(b, at - 8, tstp);
    put_i32(b, at - 4, sper);
  };
}

byte_change renamed_once(const std::string& text, const std::string& to) {
  return [text, to](std::string& b) { b.replace(text_at(b, text), text.size(), to); };
}

// The message of a step that lacks a package's record, as the run log holds
// it.
std::string lacking(const std::string& file, const std::string& text, const std::string& step,
                    const std::string& package) {
  return "The cell-by-cell flow file (" + file + ") holds no " + text + " record for " + step + ", which the model's " +
         package + " package writes into this file in every step it saves: a record of that step is damaged or missing";
}

// The simulator example (examples/simulator) with output control saving the
// heads and budget of every step but period 2 step 2. With `transport` it
// is a transport model: BCT with one species, PCB holding the cells of row
// 1, columns 5 to 8, at 1.0, and the concentrations of every step saved, so
// that the budget file's period 2 step 2 holds the solute masses alone. Run
// again by zeb-transport in "out"; then `change` applied to its budget file.
std::function<void(const fs::path&)> saved_without_flows(bool transport, const byte_change& change) {
  return [transport, change](const fs::path& folder) {
    std::string oc = transport ? "HEAD SAVE UNIT 51\nCONCENTRATION SAVE UNIT 52\nCOMPACT BUDGET\n"
                               : "HEAD SAVE UNIT 51\nCOMPACT BUDGET\n";
    for (const auto& [period, step] : std::vector<std::pair<int, int>>{{1, 1}, {2, 1}, {2, 2}, {2, 3}, {2, 4}, {2, 5}}) {
      oc += "PERIOD " + std::to_string(period) + " STEP " + std::to_string(step) + "\n";
      if (period != 2 || step != 2) oc += "PRINT BUDGET\nSAVE HEAD\nSAVE BUDGET\n";
      if (transport) oc += "SAVE CONC\n";
    }
    std::ofstream(folder / "simulator/example.oc", std::ios::binary | std::ios::trunc) << oc;
    if (transport) {
      std::ofstream(folder / "simulator/example.nam", std::ios::binary | std::ios::app)
          << "BCT 26 ../simulator/example.bct\nPCB 27 ../simulator/example.pcb\nDATA(BINARY) 52 example.ucn\n";
      std::ofstream(folder / "simulator/example.bct", std::ios::binary)
          << "1 0 1 1 0 0 0 0.0 1.0E-8 1 0 0.0 0 0 0\nCONSTANT 0.25\nCONSTANT 10.0\nCONSTANT 1.0\nCONSTANT 0.0\n";
      std::ofstream(folder / "simulator/example.pcb", std::ios::binary)
          << "4 0\n4\n1 5 1 1 1.0\n1 6 1 1 1.0\n1 7 1 1 1.0\n1 8 1 1 1.0\n-1\n";
    }
    const process_result run = run_command("cd '" + (folder / "out").string() + "' && '" KVTXI_SIMULATOR_EXE
                                           "' ../simulator/example.nam < /dev/null > /dev/null 2>&1");
    ASSERT_EQ(run.status, 0);
    fs::remove(folder / "out" / "kvtxi_quarlen.lst");
    change_bytes(simulator_budget, change)(folder);
  };
}

// The budget file's record of `text` (16 characters) in step `tstp` of
// period `sper` renamed to `to`.
byte_change renamed_in_step(const std::string& text, std::int32_t tstp, std::int32_t sper, const std::string& to) {
  return [text, tstp, sper, to](std::string& b) {
    for (const std::size_t at : budget_record_starts(b, 4, false, 600))
      if (budget_text(b, at) == text && i32_at(b, at) == tstp && i32_at(b, at + 4) == sper) {
        b.replace(at + 8, to.size(), to);
        return;
      }
    ADD_FAILURE() << text << " is not in step " << tstp << " of period " << sper;
  };
}

class TrackerBoundaryRecords : public ::testing::TestWithParam<tracker_row> {};

TEST_P(TrackerBoundaryRecords, EndsAsTheRowSaysNamingTheFile) { check_tracker_row(GetParam()); }

std::vector<tracker_row> rows() {
  return {
      // ---- The lake example: one period of one step, its seepage list the
      // only term of the cell beneath the lake.
      {"the lake seepage claiming a step the model lacks is refused", tracker_example::simulator, {},
       boundary_example("lake", "lake", claims_step("   LAKE  SEEPAGE", 2, 1)), 1,
       {"The file (lake.cbb) holds records of time steps that the model does not have. They are not used: TSTP 2, "
        "SPER 1.",
        lacking("lake.cbb", "LAKE  SEEPAGE", "TSTP 1, SPER 1", "LAK")},
       "lake.cbb"},
      {"the lake seepage claiming a period the model lacks is refused", tracker_example::simulator, {},
       boundary_example("lake", "lake", claims_step("   LAKE  SEEPAGE", 1, 2)), 1,
       {"They are not used: TSTP 1, SPER 2.", lacking("lake.cbb", "LAKE  SEEPAGE", "TSTP 1, SPER 1", "LAK")},
       "lake.cbb"},
      // Renamed, the package's text is in no step of the file at all.
      {"the lake seepage renamed is refused", tracker_example::simulator, {},
       boundary_example("lake", "lake", renamed_once("   LAKE  SEEPAGE", "   LAKE  SEEPAGX")), 1,
       {"Unable to find Binary_Header (LAKE  SEEPAGE) in QUARLEN output file."}, "lake.cbb"},
      // ---- The stream examples, one step each: the flow out of each reach
      // stays in the channel, and renamed it would be booked as a term of
      // the cells beneath.
      {"the STR flow out of the reaches renamed is refused", tracker_example::simulator, {},
       boundary_example("str", "str", renamed_once("STREAM FLOW OUT ", "STREAM FLOW OUX ")), 1,
       {lacking("str.cbb", "STREAM FLOW OUT", "TSTP 1, SPER 1", "STR")}, "str.cbb"},
      {"the SFR flow out of the reaches renamed is refused", tracker_example::simulator, {},
       boundary_example("stream", "stream", renamed_once("STREAMFLOW OUT  ", "STREAMFLOW OUX  ")), 1,
       {lacking("stream.cbb", "STREAMFLOW OUT", "TSTP 1, SPER 1", "SFR")}, "stream.cbb"},
      {"the SFR flow out of the reaches claiming a step the model lacks is refused", tracker_example::simulator, {},
       boundary_example("stream", "stream", claims_step("STREAMFLOW OUT  ", 3, 1)), 1,
       {"They are not used: TSTP 3, SPER 1.", lacking("stream.cbb", "STREAMFLOW OUT", "TSTP 1, SPER 1", "SFR")},
       "stream.cbb"},
      {"the STR leakage renamed is refused", tracker_example::simulator, {},
       boundary_example("str", "str", renamed_once("  STREAM LEAKAGE", "  STREAM LEAKAGX")), 1,
       {"Unable to find Binary_Header (STREAM LEAKAGE) in QUARLEN output file."}, "str.cbb"},
      // ---- The subsidence example: fifteen steps, each with the interbed
      // storage of both kinds of bed.
      {"the first step's instantaneous interbed storage renamed is refused", tracker_example::simulator, {},
       boundary_example("subsidence", "subsidence", renamed_once("INST. IB STORAGE", "INST. IB STORAGX")), 1,
       {"The cell-by-cell flow file (subsidence.cbb) holds no INST. IB STORAGE record for TSTP 1, SPER 1, while its "
        "other time steps do"},
       "subsidence.cbb"},
      {"the first step's delayed interbed storage claiming a step the model lacks is refused",
       tracker_example::simulator, {},
       boundary_example("subsidence", "subsidence", claims_step("DELAY IB STORAGE", 99, 1)), 1,
       {"They are not used: TSTP 99, SPER 1.",
        "The cell-by-cell flow file (subsidence.cbb) holds no DELAY IB STORAGE record for TSTP 1, SPER 1, while its "
        "other time steps do"},
       "subsidence.cbb"},
      // ---- The simulator example cut to its first period (one step) after
      // its run: the second period's records are not used. Step 1's well
      // list renamed, its recharge array (the step's last record) made to
      // claim step 254.
      {"the one step's well list renamed is refused", tracker_example::simulator,
       {{"simulator/example.dis", "1 20 30 2 4 2", "1 20 30 1 4 2"}},
       change_bytes(simulator_budget, renamed_once("           WELLS", "           WELLX")), 1,
       {lacking("example.cbb", "WELLS", "TSTP 1, SPER 1", "WEL")}, "example.cbb"},
      {"the one step's recharge claiming a step the model lacks is refused", tracker_example::simulator,
       {{"simulator/example.dis", "1 20 30 2 4 2", "1 20 30 1 4 2"}},
       change_bytes(simulator_budget, claims_step("        RECHARGE", 254, 1)), 1,
       {"They are not used: TSTP 254, SPER 1; TSTP 1, SPER 2", lacking("example.cbb", "RECHARGE", "TSTP 1, SPER 1", "RCH")},
       "example.cbb"},
      // Unchanged, each runs (the new requirement holds of what the
      // simulator writes).
      {"the lake example runs", tracker_example::simulator, {}, boundary_example("lake", "lake", [](std::string&) {}),
       0, {}, ""},
      {"the stream example runs", tracker_example::simulator, {},
       boundary_example("stream", "stream", [](std::string&) {}), 0, {}, ""},
      // ---- A transport model whose output control saves no flows at
      // period 2 step 2 but the concentrations of every step: that step of
      // the budget file holds the solute masses ("CNST H MASS FLUX" and the
      // others) alone.
      {"a transport model's step of solute masses only is tracked", tracker_example::simulator, {},
       saved_without_flows(true, [](std::string& b) {
         ASSERT_NE(b.find("CNST H MASS FLUX"), std::string::npos);
       }),
       0, {}, ""},
      // Step 3 of period 2, with its flows, losing its FLOW FRONT FACE.
      {"a transport model's step of flows without its face flows is refused", tracker_example::simulator, {},
       saved_without_flows(true, renamed_in_step("FLOW FRONT FACE ", 3, 2, "FLOW FRONT FACX ")), 1,
       {"The cell-by-cell flow file (example.cbb) holds no FLOW FRONT FACE record for TSTP 3, SPER 2, while its "
        "other time steps do: the flows between the cells of that step are not in the file"},
       "example.cbb"},
      // ---- Particle counts from the time discretization. The FRAMEWORK
      // example's period of 1e300 days: each of the 5 starting locations of
      // both simulations repeats its release every REPEAT_DT (1e30 by
      // default) up to the model's end, 1e270 + 1 times.
      {"a TDIS period far too long names the TDIS file in the particle count's error", tracker_example::framework,
       {{"model/example.tdis", "  5000 10 1", "  1e300 10 1"}}, {}, 1,
       {"The simulation example_forward would have about 5e+270 particles",
        "Without REPEAT_DT_STOP the releases repeat every REPEAT_DT (1e+30) up to the end of the model's time, "
        "1e+300, which the time steps of the TDIS file (../model/example.tdis) give."},
       "../model/example.tdis", 2},
      // With REPEAT_DT_STOP given the count is the simulation's own: no file.
      {"a particle count from REPEAT_DT_STOP names no file", tracker_example::framework,
       {{"example.json", "\"REPEAT\": 1,", "\"REPEAT\": 1, \"REPEAT_DT\": 1e-6, \"REPEAT_DT_STOP\": 5000,"}}, {}, 1,
       {"The simulation example_forward would have "}, ""},
  };
}

// A step of solute masses only is a step the budget file does not hold:
// the transport model is tracked through exactly the flows of the same
// model without transport, whose files lack that step (period 2 step 2
// uses the file's next step, 3, in both), and writes the same particle
// files, byte for byte.
TEST(TrackerTransportSteps, AStepOfSoluteMassesOnlyIsTrackedAsAStepTheFileDoesNotHold) {
  const auto keep = [](std::string&) {};
  temp_folder with, without;
  const tracker_run transport = run_tracker_variant(with, tracker_example::simulator, {}, saved_without_flows(true, keep));
  const tracker_run flow_only =
      run_tracker_variant(without, tracker_example::simulator, {}, saved_without_flows(false, keep));
  expect_tracker_success(transport);
  expect_tracker_success(flow_only);
  const std::string budget_with = read_whole_file(with.path() / simulator_budget);
  const std::string budget_without = read_whole_file(without.path() / simulator_budget);
  EXPECT_NE(budget_with.find("CNST H MASS FLUX"), std::string::npos);
  EXPECT_EQ(budget_without.find("MASS FLUX"), std::string::npos);
  for (const tracker_run* run : {&transport, &flow_only}) {
    const Json::Value row = parse_json(run->log)[2]["Flow Model"]["Master Timing Info"]["Table"][2];
    EXPECT_EQ(row["MASTER"]["TSTP"].asInt(), 2) << row;
    EXPECT_EQ(row["MASTER"]["SPER"].asInt(), 2) << row;
    EXPECT_EQ(row["example.cbb"]["TSTP"].asInt(), 3) << row;
    EXPECT_EQ(row["example.cbb"]["SPER"].asInt(), 2) << row;
  }
  for (const char* output : {"out/simulator_forward_PATHLINE.bin", "out/simulator_endpoints_ENDPOINT.bin"}) {
    const std::string bytes = read_whole_file(with.path() / output);
    EXPECT_FALSE(bytes.empty()) << output;
    EXPECT_TRUE(bytes == read_whole_file(without.path() / output)) << output;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, TrackerBoundaryRecords, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<tracker_row>& info) {
                           return title_test_name(info.param.title);
                         });

}  // namespace
