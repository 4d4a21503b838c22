#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <sstream>

#include "cells/R-Tree/RTreeTemplate/RTree.h"
#include "cells/cell.h"
#include "cells/point.h"
#include "cells/polygon.h"
#include "flowmodels/framework_reader.h"
#include "flowmodels/path_package.h"
#include "flowmodels/veva_model.h"
#include "flowmodels/framework_test_support.h"
#include "support/framework_files.h"
#include "support/log_helpers.h"

namespace {

using framework_files::period;

Json::Value section_for(const std::string& dir, const std::string& gsf_type = "GSF_V.1.1.0") {
  Json::Value s;
  s["GRB_FILE"] = dir + "/model.grb";
  s["TDIS_FILE"] = dir + "/model.tdis";
  s["HDS_FILE"] = dir + "/model.hds";
  s["CBB_FILE"] = dir + "/model.cbb";
  s["PATH_FILE"] = dir + "/model.path";
  s["GSF_FILE"]["TYPE"] = gsf_type;
  s["GSF_FILE"]["FILE_NAME"] = dir + "/model.gsf";
  s["THREAD_COUNT"] = 2;
  return s;
}

std::string file_bytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string dir_of(const framework_dir& d) {
  const std::string f = d.file("x");
  return f.substr(0, f.size() - 2);
}

TEST(VevaModel, UniformFlowModelIsReadTimedAndLoadedStepByStep) {
  framework_dir d("veva_uniform");
  const std::string dir = dir_of(d);
  const std::vector<double> flows = framework_files::write_uniform_model(dir, {});
  std::ostringstream console_text;

  cls_veva model(section_for(dir));
  ASSERT_FALSE(model.error_flag) << model.log.toStyledString();
  EXPECT_EQ(model.log["Model type"].asString(), "NARG Hydrologic Framework");
  EXPECT_EQ(model.log["Output precision"].asString(), "double");
  model.read_model();
  ASSERT_FALSE(model.error_flag) << model.log.toStyledString();
  expect_face_flows_in_one_block(model);
  model.set_master_timing();
  ASSERT_FALSE(model.error_flag) << model.log.toStyledString();

  const Json::Value notes = parse_json(
      R"(["Successfully read NARG Framework files.", "Successfully copied necessary QUARLEN values/arrays.",
          "Successfully indexed head-save file.", "Successfully indexed cell-by-cell flow file."])");
  EXPECT_EQ(model.log["Note(s)"], notes);
  EXPECT_EQ(model.log["Grid"]["Last node-number in layer"], parse_json("[10]"));
  EXPECT_EQ(model.log["Stress period(s)"]["Periods"][3], parse_json("[3, 1, 9.0, 19.0]"));
  EXPECT_EQ(model.log["Master Timing Info"]["Table"].size(), 3u);
  EXPECT_EQ(model.log["Master Timing Info"]["Table"][2]["MASTER"]["TSTP"].asInt(), 3);
  EXPECT_EQ(model.cell_count, 10);
  EXPECT_EQ(model.layer_count, 1);
  EXPECT_EQ(model.log["Grid"]["Type"].asString(), "Structured");
  EXPECT_EQ(model.log["Grid"]["Number of nodes"].asInt(), 10);
  EXPECT_DOUBLE_EQ(model.x_extent, 100.0);
  EXPECT_DOUBLE_EQ(model.y_extent, 10.0);
  EXPECT_DOUBLE_EQ(model.vertical_extent, 10.0);

  // TSMULT 1.5, NSTP 3, PERLEN 19: 19 x 0.5 / (1.5^3 - 1) = 4, then 6 and 9.
  ASSERT_EQ(model.master_time_steps.size(), 3u);
  const double lengths[] = {4.0, 6.0, 9.0};
  const double ends[] = {4.0, 10.0, 19.0};
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_NEAR(model.master_time_steps[k]->DELT, lengths[k], 1e-12);
    EXPECT_NEAR(model.master_time_steps[k]->TOTIM, ends[k], 1e-12);
    EXPECT_NEAR(model.master_time_steps[k]->start_time, ends[k] - lengths[k], 1e-12);
    EXPECT_EQ(model.master_time_steps[k]->TSTP, static_cast<int>(k + 1));
  }

  double end_time = 19.0;
  model.set_tracking_time_steps("forward", &end_time, 0.0, 0.0);
  for (std::size_t k = 0; k < 3; ++k) {
    for (cls_cell* c : model.cells) c->reset_flows();
    const time_step_record* step = model.advance_time_step();
    ASSERT_NE(step, nullptr) << model.log.toStyledString();
    for (int n = 0; n < 10; ++n) {
      cls_cell* c = model.cells[static_cast<std::size_t>(n)];
      EXPECT_DOUBLE_EQ(c->head, 100.0 - n);
      if (n > 0) {
        EXPECT_DOUBLE_EQ(c->face_flow.at(model.cells[n - 1]), flows[k]);
      }
      if (n < 9) {
        EXPECT_DOUBLE_EQ(c->face_flow.at(model.cells[n + 1]), -flows[k]);
      }
    }
  }
}

TEST(VevaModel, FileNamesLongerThan200CharactersAreUsedWhole) {
  framework_dir d("veva_long_names");
  const std::string dir = dir_of(d) + "/" + std::string(120, 'a') + "/" + std::string(120, 'b');
  std::filesystem::create_directories(dir);
  framework_files::write_uniform_model(dir, {});
  ASSERT_GT((dir + "/model.grb").size(), 200u);
  cls_veva model(section_for(dir));
  model.read_model();
  EXPECT_FALSE(model.error_flag) << model.log.toStyledString();
  EXPECT_EQ(model.cell_count, 10);
}

struct constructor_case {
  const char* name;
  std::function<void(Json::Value&)> change;
  const char* message;
  const char* action;
};

TEST(VevaModel, ConstructorErrorTableOneRowPerMessage) {
  const char* const manual = "See manual for details.";
  const auto remove = [](const char* key) { return [key](Json::Value& s) { s.removeMember(key); }; };
  const std::vector<constructor_case> cases = {
      {"GRB", remove("GRB_FILE"), "GRB_FILE must be specified for FRAMEWORK models.", manual},
      {"TDIS", remove("TDIS_FILE"), "TDIS_FILE must be specified for FRAMEWORK models.", manual},
      {"HDS", remove("HDS_FILE"), "HDS_FILE must be specified for FRAMEWORK models.", manual},
      {"CBB", [](Json::Value& s) { s["CBB_FILE"] = "NOT_SET"; }, "CBB_FILE must be specified for FRAMEWORK models.",
       manual},
      {"PATH and no GSF",
       [](Json::Value& s) {
         s.removeMember("PATH_FILE");
         s.removeMember("GSF_FILE");
       },
       "PATH_FILE must be specified for FRAMEWORK models.", manual},
      {"GSF", remove("GSF_FILE"), "GSF_FILE must be specified.", manual},
      {"GSF TYPE", [](Json::Value& s) { s["GSF_FILE"].removeMember("TYPE"); }, "TYPE must be specified for GSF_FILE.",
       manual},
      {"GSF version", [](Json::Value& s) { s["GSF_FILE"]["TYPE"] = "GSF_V.1.0.0"; },
       "This version of kor-VANTEXI only supports GSF v.1.1.0.",
       "Please convert using program ravizAVERUV.exe. See manual for details."},
      {"GSF FILE_NAME", [](Json::Value& s) { s["GSF_FILE"].removeMember("FILE_NAME"); },
       "FILE_NAME must be specified for GSF_FILE.", manual},
      {"IFACE not an array", [](Json::Value& s) { s["IFACE"]["WEL"] = 0; },
       "When IFACE is specified it must be a vector.", manual},
      {"IFACE value",
       [](Json::Value& s) {
         Json::Value e;
         e["WEL"] = 3;
         s["IFACE"].append(e);
       },
       "Unknown IFACE value. IFACE must be one of 0, 2, 5, 6, or 7.", manual},
      {"IFACE key",
       [](Json::Value& s) {
         Json::Value e;
         e["LAK"] = 7;
         s["IFACE"].append(e);
       },
       "Unsupported IFACE key: LAK.", "See manual for supported IFACE options."},
      {"OPTIONS", [](Json::Value& s) { s["OPTIONS"] = "provide_connection"; },
       "QUARLEN OPTIONS must be specified as an array.", manual},
      // A file name, the precision or an option that is an array or an
      // object is refused with the value model's reason.
      {"HDS an array", [](Json::Value& s) { s["HDS_FILE"] = Json::arrayValue; },
       "HDS_FILE cannot be read as a text: Type is not convertible to string.", manual},
      {"GSF FILE_NAME an object", [](Json::Value& s) { s["GSF_FILE"]["FILE_NAME"] = Json::objectValue; },
       "GSF_FILE: FILE_NAME cannot be read as a text: Type is not convertible to string.", manual},
      {"precision an object", [](Json::Value& s) { s["OUTPUT_PRECISION"] = Json::objectValue; },
       "OUTPUT_PRECISION cannot be read as a text: Type is not convertible to string.", manual},
      {"option an array", [](Json::Value& s) { s["OPTIONS"].append(Json::arrayValue); },
       "An entry of OPTIONS cannot be read as a text: Type is not convertible to string.", manual},
  };
  for (const constructor_case& c : cases) {
    Json::Value section = section_for("d");
    c.change(section);
    cls_veva model(section);
    EXPECT_TRUE(model.error_flag) << c.name;
    EXPECT_EQ(model.log["Error(s)"]["Message"].asString(), c.message) << c.name;
    EXPECT_EQ(model.log["Error(s)"]["Possible Action(s)"].asString(), c.action) << c.name;
    EXPECT_TRUE(model.worker_threads.empty() || !model.log.isMember("Model type")) << c.name;
  }
}

TEST(VevaModel, PrecisionIfaceAndOptions) {
  Json::Value section = section_for("d");
  section["OUTPUT_PRECISION"] = "SINGLE";
  Json::Value wel, drn;
  wel["wel"] = 7;
  drn["DRN"] = 0;
  section["IFACE"].append(wel);
  section["IFACE"].append(drn);
  section["OPTIONS"].append("Provide_Connection");
  section["OPTIONS"].append("Fast");
  section["OPTIONS"].append(12);
  cls_veva model(section);
  ASSERT_FALSE(model.error_flag) << model.log.toStyledString();
  EXPECT_EQ(model.log["Warning"]["Message"].asString(), "SINGLE OUTPUT_PRECISION specified. Ignoring. FRAMEWORK is double.");
  EXPECT_EQ(model.output_precision, "double");
  EXPECT_EQ(model.iface_by_budget_text.at("WELLS"), 7);
  EXPECT_EQ(model.iface_by_budget_text.at("DRAINS"), 0);
  EXPECT_TRUE(model.provide_connection);
  EXPECT_EQ(model.log["Option(s)"][0].asString(), "provide_connection");
  EXPECT_EQ(model.log["Option(s)"][1].asString(), "Ignoring unknown option fast");
  EXPECT_EQ(model.log["Option(s)"][2].asString(), "Ignoring unknown option 12");
  EXPECT_EQ(model.log["GSF file"].asString(), "d/model.gsf");
  EXPECT_EQ(model.worker_threads.size(), 2u);
}

struct read_case {
  const char* name;
  std::function<void(const std::string& dir, Json::Value& section)> prepare;
  const char* message_part;
};

TEST(VevaModel, ReadModelErrors) {
  const std::vector<read_case> cases = {
      {"GSF type with more text",
       [](const std::string&, Json::Value& s) { s["GSF_FILE"]["TYPE"] = "GSF_V.1.1.0 (converted)"; },
       "Unknown GSF_FILE TYPE."},
      {"FRAMEWORK files",
       [](const std::string& dir, Json::Value&) { std::filesystem::remove(dir + "/model.tdis"); },
       "There was a problem reading the FRAMEWORK files."},
      {"zero porosity",
       [](const std::string& dir, Json::Value&) {
         framework_files::write_text(dir + "/model.path", framework_files::path_text(1, {0, 0.0, 1.0, 0, 0, 0}));
         std::filesystem::remove(dir + "/model.hds");
       },
       "There are cells with zero porosity in the active part of the model domain."},
      {"head file", [](const std::string& dir, Json::Value&) { std::filesystem::remove(dir + "/model.hds"); },
       "There was a problem opening the QUARLEN head-save file ("},
      {"truncated head file",
       [](const std::string& dir, Json::Value&) { std::filesystem::resize_file(dir + "/model.hds", 30); },
       "There was a problem indexing the QUARLEN head-save file ("},
      {"budget indexing",
       [](const std::string& dir, Json::Value&) { std::filesystem::resize_file(dir + "/model.cbb", 20); },
       "There was a problem indexing the QUARLEN cell-by-cell flow file ("},
      // A file without records would leave every particle where it started.
      {"empty head file",
       [](const std::string& dir, Json::Value&) { std::filesystem::resize_file(dir + "/model.hds", 0); },
       "There was a problem indexing the QUARLEN head-save file ("},
      {"empty budget file",
       [](const std::string& dir, Json::Value&) { std::filesystem::resize_file(dir + "/model.cbb", 0); },
       "There was a problem indexing the QUARLEN cell-by-cell flow file ("},
      {"GSF file", [](const std::string& dir, Json::Value&) { std::filesystem::remove(dir + "/model.gsf"); },
       ""},
      {"unusable steps",
       [](const std::string& dir, Json::Value&) {
         framework_files::write_text(dir + "/model.tdis", framework_files::tdis_text({{10.0, 3000, 1.5}}));
       },
       "The time steps of stress period 1"},
      // Two billion steps: their records alone would fill any memory.
      {"steps beyond the memory",
       [](const std::string& dir, Json::Value&) {
         framework_files::write_text(dir + "/model.tdis", framework_files::tdis_text({{10.0, 2000000000, 1.0}}));
       },
       "gives 2000000000 time steps in all; their records alone would need about "},
      // The properties of an active cell outside their ranges.
      {"porosity above 1",
       [](const std::string& dir, Json::Value&) {
         framework_files::write_text(dir + "/model.path", framework_files::path_text(1, {0, 2.5, 1.0, 0, 0, 0}));
       },
       " (layer 1) a POROSITY of 2.5; it must be above 0 and at most 1."},
  };
  for (const read_case& c : cases) {
    framework_dir d("veva_read_errors");
    const std::string dir = dir_of(d);
    framework_files::write_uniform_model(dir, {});
    Json::Value section = section_for(dir);
    c.prepare(dir, section);
    cls_veva model(section);
    ASSERT_FALSE(model.error_flag) << c.name;
    model.read_model();
    EXPECT_TRUE(model.error_flag) << c.name;
    EXPECT_NE(model.log["Error(s)"]["Message"].asString().find(c.message_part), std::string::npos)
        << c.name << ": " << model.log["Error(s)"].toStyledString();
  }
  // The reader's own message goes with the flow model's error, in its own
  // words, and the file it is about in a member of its own.
  struct reason_case {
    const char* file;
    const char* reason;
  };
  for (const reason_case& c : {reason_case{"model.grb", "FRAMEWORK GRB file does not exist. Terminating."},
                               reason_case{"model.tdis", "FRAMEWORK TDIS file does not exist. Terminating."},
                               reason_case{"model.path", "KVTXI PATH file does not exist. Terminating."}}) {
    SCOPED_TRACE(c.file);
    framework_dir d("veva_read_reason");
    framework_files::write_uniform_model(dir_of(d), {});
    std::filesystem::remove(d.file(c.file));
    cls_veva model(section_for(dir_of(d)));
    model.read_model();
    EXPECT_EQ(model.log["Error(s)"]["Message"].asString(), "There was a problem reading the FRAMEWORK files.");
    EXPECT_EQ(model.log["Error(s)"]["Reason"].asString(), c.reason);
    EXPECT_EQ(model.log["Error(s)"]["File"].asString(), d.file(c.file));
  }
  // A GSF file that cannot be read: its own message, the file beside it.
  {
    framework_dir g("veva_read_reason_gsf");
    framework_files::write_uniform_model(dir_of(g), {});
    std::filesystem::remove(g.file("model.gsf"));
    cls_veva grid_model(section_for(dir_of(g)));
    grid_model.read_model();
    EXPECT_EQ(grid_model.log["Error(s)"]["Message"].asString(), "Unable to open GSF file. It does not exist or is empty.");
    EXPECT_EQ(grid_model.log["Error(s)"]["File"].asString(), g.file("model.gsf"));
  }
  // A file that is there but cannot be read is named too.
  framework_dir d("veva_read_reason_path");
  framework_files::write_uniform_model(dir_of(d), {});
  framework_files::write_text(d.file("model.path"), "# nothing but a comment\n");
  cls_veva model(section_for(dir_of(d)));
  model.read_model();
  EXPECT_EQ(model.log["Error(s)"]["Reason"].asString(), "Unexpected end-of-file reading PATH file.");
  EXPECT_EQ(model.log["Error(s)"]["File"].asString(), d.file("model.path"));
}

// The porosity of an active cell is refused when the model is read, naming
// the PATH file; the retardation and the dispersivities act only in a
// simulation with the retard or the dispersion option, which finds the one
// it cannot use.
TEST(VevaModel, PathPropertiesAreCheckedWhereTheyAreUsed) {
  struct property_case {
    const char* name;
    framework_files::path_constants values;
    std::string read_error;   // the model's error, "" when it reads
    std::string retard;       // what a simulation with retard refuses, "" for nothing
    std::string dispersion;   // and one with dispersion
  };
  const std::string cell = " gives the active cell 1 (layer 1) a ";
  for (const property_case& c : std::vector<property_case>{
           {"porosity above 1", {0, 2.5, 1.0, 0, 0, 0}, cell + "POROSITY of 2.5; it must be above 0 and at most 1.",
            "", ""},
           {"zero porosity", {0, 0.0, 1.0, 0, 0, 0},
            "There are cells with zero porosity in the active part of the model domain.", "", ""},
           {"retardation below 1", {0, 0.3, 0.5, 0, 0, 0}, "", "", ""},
           {"retardation 0", {0, 0.3, 0.0, 0, 0, 0}, "",
            cell + "RETARDATION of 0; with the retard option it must be above 0 (the effective porosity is the "
                   "porosity times the retardation).",
            ""},
           {"negative dispersivity", {0, 0.3, 1.0, 0, 0, -1}, "", "",
            cell + "TRANSVERSE VERTICAL DISPERSIVITY of -1; with the dispersion option it must be 0 or more."}}) {
    SCOPED_TRACE(c.name);
    framework_dir d("veva_path_properties");
    const std::string dir = dir_of(d);
    framework_files::write_uniform_model(dir, {});
    framework_files::write_text(dir + "/model.path", framework_files::path_text(1, c.values));
    cls_veva model(section_for(dir));
    model.read_model();
    const std::string path = dir + "/model.path";
    if (!c.read_error.empty()) {
      EXPECT_TRUE(model.error_flag);
      const std::string message = model.log["Error(s)"]["Message"].asString();
      EXPECT_TRUE(message == c.read_error || message == "The PATH file (" + path + ")" + c.read_error) << message;
      EXPECT_EQ(model.log["Error(s)"]["File"].asString(), path);
      continue;
    }
    ASSERT_FALSE(model.error_flag) << model.log.toStyledString();
    EXPECT_EQ(model.property_file, path);
    const auto expected = [&](const std::string& text) { return text.empty() ? text : "The PATH file (" + path + ")" + text; };
    EXPECT_EQ(model.used_property_refusal(false, false).message, "");
    EXPECT_EQ(model.used_property_refusal(true, false).message, expected(c.retard));
    EXPECT_EQ(model.used_property_refusal(false, true).message, expected(c.dispersion));
  }
}

// The files the model reads are its input files from the constructor on;
// the list file the read writes in the run folder must be none of them.
TEST(VevaModel, InputFilesAndTheListFileOfTheRead) {
  framework_dir d("veva_input_files");
  const std::string dir = dir_of(d);
  framework_files::write_uniform_model(dir, {});
  cls_veva model(section_for(dir));
  ASSERT_FALSE(model.error_flag);
  EXPECT_EQ(model.input_files, (std::vector<std::string>{dir + "/model.grb", dir + "/model.tdis", dir + "/model.hds",
                                                         dir + "/model.cbb", dir + "/model.path",
                                                         dir + "/model.gsf"}));

  // A refused key after the file keys: those read before it are known.
  Json::Value section = section_for(dir);
  section["IFACE"] = 7;
  const cls_veva refused(section);
  ASSERT_TRUE(refused.error_flag);
  EXPECT_EQ(refused.input_files.size(), 6u);

  // The PATH file is the list file of the read (in the run folder, which
  // is the model's folder here): refused, and left as it was.
  std::filesystem::rename(d.file("model.path"), d.file(sim::FRAMEWORK_LIST_FILE));
  const std::string before = file_bytes(d.file(sim::FRAMEWORK_LIST_FILE));
  section = section_for(dir);
  section["PATH_FILE"] = std::string(sim::FRAMEWORK_LIST_FILE);
  cls_veva listed(section);
  ASSERT_FALSE(listed.error_flag);
  listed.read_model();
  EXPECT_TRUE(listed.error_flag);
  EXPECT_EQ(listed.log["Error(s)"]["Message"].asString(),
            "The input file (KVTXI_NARG-VEVA.lst) of the FRAMEWORK model is the list file KVTXI_NARG-VEVA.lst that "
            "reading the model writes in the run folder (" +
                (std::filesystem::current_path() / sim::FRAMEWORK_LIST_FILE).string() + "): it would be replaced.");
  EXPECT_EQ(file_bytes(d.file(sim::FRAMEWORK_LIST_FILE)), before);
}

// The message of a missing budget file is appended to the error's
// "Message", which is then an array; the head file's stays a text.
TEST(VevaModel, MissingBudgetFileMessageIsAppended) {
  framework_dir d("veva_missing_budget");
  const std::string dir = dir_of(d);
  framework_files::write_uniform_model(dir, {});
  std::filesystem::remove(dir + "/model.cbb");
  cls_veva model(section_for(dir));
  ASSERT_FALSE(model.error_flag);
  model.read_model();
  EXPECT_TRUE(model.error_flag);
  Json::Value messages(Json::arrayValue);
  messages.append("There was a problem opening the QUARLEN cell-by-cell flow file (" + dir + "/model.cbb).");
  EXPECT_EQ(model.log["Error(s)"]["Message"], messages);
  EXPECT_EQ(model.log["Error(s)"]["Possible Action(s)"].asString(),
            "Ensure file is specified in QUARLEN NAM file and that it exists.");
  EXPECT_FALSE(model.log.isMember("Cell-by-cell flow file"));
  EXPECT_TRUE(model.budget_readers.empty());

  // An earlier error text stays as the first entry of the array.
  struct recording_model : cls_veva {
    using cls_veva::cls_veva;
    using cls_veva::append_error;
    using cls_veva::set_error;
  } other(section_for(dir));
  other.set_error("first", "none");
  other.append_error("second", "see both");
  other.append_error("third", "see all");
  EXPECT_EQ(other.log["Error(s)"]["Message"], parse_json(R"(["first", "second", "third"])"));
  EXPECT_EQ(other.log["Error(s)"]["Possible Action(s)"].asString(), "see all");
  EXPECT_TRUE(other.error_flag);
}

TEST(VevaModel, PeriodTableLogsTheFirstAndLastPeriods) {
  framework_dir d("veva_periods");
  const std::string dir = dir_of(d);
  framework_files::uniform_model m;
  m.periods.assign(10, period{2.0, 1, 1.0});
  framework_files::write_uniform_model(dir, m);
  {
    verbose_guard quiet(false);
    cls_veva model(section_for(dir));
    model.read_model();
    ASSERT_FALSE(model.error_flag) << model.log.toStyledString();
    const Json::Value& periods = model.log["Stress period(s)"]["Periods"];
    EXPECT_EQ(model.log["Stress period(s)"]["Number of periods"].asInt(), 10);
    // The column row, periods 1 to 3, the marker, periods 7 to 10.
    ASSERT_EQ(periods.size(), 9u);
    EXPECT_EQ(periods[0][4].asString(), "TYPE");
    EXPECT_EQ(periods[3][1].asInt(), 3);
    EXPECT_EQ(periods[4].asString(), "... Skipped periods - use the VERBOSE command line switch to see all ...");
    EXPECT_EQ(periods[5][1].asInt(), 7);
    EXPECT_EQ(periods[8][1].asInt(), 10);
    EXPECT_DOUBLE_EQ(periods[8][3].asDouble(), 20.0);
  }
  {
    verbose_guard loud(true);
    cls_veva model(section_for(dir));
    model.read_model();
    EXPECT_EQ(model.log["Stress period(s)"]["Periods"].size(), 11u);
  }
}

// GSF text of cells given by their vertex rings (no edge neighbours).
std::string gsf_text(const std::vector<double>& vertices, const std::vector<std::vector<int>>& rings,
                     const std::vector<std::pair<double, double>>& centres) {
  std::ostringstream t;
  t << "kor-vantexiv110\n" << vertices.size() / 2 << "\n";
  for (std::size_t k = 0; k < vertices.size() / 2; ++k)
    t << k + 1 << " " << vertices[2 * k] << " " << vertices[2 * k + 1] << "\n";
  for (std::size_t c = 0; c < rings.size(); ++c) {
    t << c + 1 << " " << centres[c].first << " " << centres[c].second << " " << rings[c].size();
    for (int v : rings[c]) t << " " << v;
    for (std::size_t e = 0; e < rings[c].size(); ++e) t << " 0";
    t << "\n";
  }
  return t.str();
}

// A DISV GRB of two layers of two triangles over the unit square (cell 1
// below the diagonal, cell 2 above it), node 1 above node 3 and node 2
// above node 4, one step of 5 days; the GSF file gives the four nodes the
// rings `rings` over `gsf_vertices` (x, y of each). Returns the step's flow.
std::vector<double> write_two_layers_of_triangles(const std::string& dir, const std::vector<double>& gsf_vertices,
                                                  const std::vector<std::vector<int>>& rings) {
  framework_files::disv_grid g;
  g.nlay = 2;
  g.ncpl = 2;
  g.top = {10, 10};
  g.bot = {5, 5, 0, 0};
  g.vertices = {0, 0, 1, 0, 1, 1, 0, 1};
  g.centre_x = {2.0 / 3, 1.0 / 3};
  g.centre_y = {1.0 / 3, 2.0 / 3};
  g.iavert = {1, 5, 9};
  g.javert = {1, 2, 3, 1, 1, 3, 4, 1};
  framework_files::layered_connectivity(2, 1, 2, g.ia, g.ja);
  framework_files::disv_grb(g).save(dir + "/model.grb");
  framework_files::write_text(dir + "/model.tdis", framework_files::tdis_text({{5.0, 1, 1.0}}));
  framework_files::write_text(dir + "/model.path", framework_files::path_text(2, {}));
  const std::pair<double, double> c1{2.0 / 3, 1.0 / 3}, c2{1.0 / 3, 2.0 / 3};
  framework_files::write_text(dir + "/model.gsf", gsf_text(gsf_vertices, rings, {c1, c2, c1, c2}));
  framework_files::flow_outputs o;
  o.ia = g.ia;
  o.ja = g.ja;
  o.unstructured = true;
  o.heads = {9, 9, 8, 8};
  o.periods = {{5.0, 1, 1.0}};
  return framework_files::write_flow_outputs(dir, o);
}

TEST(VevaModel, DisvModelOfTwoLayersOfTriangles) {
  framework_dir d("veva_disv");
  const std::string dir = dir_of(d);
  const std::vector<double> flows =
      write_two_layers_of_triangles(dir, {0, 0, 1, 0, 1, 1, 0, 1}, {{1, 2, 3}, {1, 3, 4}, {1, 2, 3}, {1, 3, 4}});

  cls_veva model(section_for(dir));
  model.read_model();
  ASSERT_FALSE(model.error_flag) << model.log.toStyledString();
  model.set_master_timing();
  EXPECT_EQ(model.log["Grid"]["Type"].asString(), "Unstructured");
  EXPECT_EQ(model.layer_count, 2);
  EXPECT_EQ(model.layer_last_node, (std::vector<std::int32_t>{0, 2, 4}));
  // Node 1 lies above node 3 and beside node 2.
  cls_cell* top = model.cells[0];
  EXPECT_EQ(top->lower_neighbours, std::vector<cls_cell*>{model.cells[2]});
  EXPECT_EQ(top->horizontal_neighbours, std::vector<cls_cell*>{model.cells[1]});
  EXPECT_EQ(model.cells[3]->upper_neighbours, std::vector<cls_cell*>{model.cells[1]});
  EXPECT_EQ(model.find_cell_in_layer(0.8, 0.2, 2), model.cells[2]);
  EXPECT_EQ(model.find_cell_xyz(0.2, 0.8, 7.0), model.cells[1]);

  double end_time = 5.0;
  model.set_tracking_time_steps("forward", &end_time, 0.0, 0.0);
  for (cls_cell* c : model.cells) c->reset_flows();
  ASSERT_NE(model.advance_time_step(), nullptr) << model.log.toStyledString();
  EXPECT_DOUBLE_EQ(model.cells[2]->head, 8.0);
  EXPECT_DOUBLE_EQ(model.cells[2]->face_flow.at(model.cells[0]), flows[0]);
  EXPECT_DOUBLE_EQ(model.cells[0]->face_flow.at(model.cells[2]), -flows[0]);
}

// The GRB file gives each triangle of either layer the area 1/2. A GSF
// file whose node 4 (plan cell 2 in layer 2) reaches up to (0, 2), twice
// that, is refused naming both files, the node and both areas, while the
// same ring in plan cell 2 of layer 1 is compared with the same triangle.
// What rounding each coordinate to a thousandth of its cell's width can
// make of twice the area: per unit of rounding |y_i+1 - y_i-1| +
// |x_i+1 - x_i-1| at each vertex, 2 + 2 + 2 for (0, 0), (1, 1), (0, 2) and
// 1 + 1 + 2 for (0, 0), (1, 1), (0, 1); their widths (four times the area
// over the perimeter) are 4 / (2 + 2 sqrt(2)) and 2 / (2 + sqrt(2)), so
// 1e-3 x (0.8284 x 6 + 0.5858 x 4) / 2 = 0.0037.
// With node 4 given node 3's ring (a triangle of the right area in the
// wrong place: it still meets node 3 and node 2 at the diagonal, sharing
// its vertices), every area and contact holds, but node 4 no longer lies
// under node 2: the centroids (2/3, 1/3) and (1/3, 2/3) of the two
// triangles lie sqrt(2)/3 = 0.471 apart where the GRB file puts them one
// above the other. Rounding moves a triangle's centroid by at most 1e-3 x
// (2 sqrt(2) x its area 0.5 / its box's diagonal sqrt(2) + that diagonal)
// = 1e-3 x (1 + sqrt(2)) = 0.00241, in either file: 2 x (0.00241 +
// 0.00241) = 0.0097 for the two.
TEST(VevaModel, DisvGsfCellOfAnotherAreaOrPlaceInTheLowerLayerIsRefused) {
  struct trial {
    const char* name;
    std::vector<double> vertices;
    std::vector<std::vector<int>> rings;
    std::string message;  // after "The GSF file (<dir>/model.gsf) does not "; "" when taken
  };
  const std::vector<trial> trials = {
      {"veva_disv_area", {0, 0, 1, 0, 1, 1, 0, 1, 0, 2}, {{1, 2, 3}, {1, 3, 4}, {1, 2, 3}, {1, 3, 5}},
       "describe the cells of the GRB file (<dir>/model.grb): cell 4 (layer 2) has an area of 1 in the GSF file and "
       "of 0.5 in the GRB file (the area of its vertices), a difference of 0.5, more than rounding the numbers of both "
       "to a thousandth of the cell's width could make (0.0037)."},
      {"veva_disv_same_area", {0, 0, 1, 0, 1, 1, 0, 1}, {{1, 2, 3}, {1, 3, 4}, {1, 2, 3}, {1, 2, 3}},
       "lay the cells out as the GRB file (<dir>/model.grb) does: cell 2 (layer 1) and cell 4 (layer 2), connected in "
       "the GRB file, lie 0.471404521 apart centre to centre in the GSF file and 0 in the GRB file; with the grid "
       "turned and moved as the GSF file places it, cell 4 lies 0.471404521 from where the GRB file puts it as seen "
       "from cell 2, more than rounding the coordinates of both to a thousandth of the cells' widths could make "
       "(0.0097)."},
      // Each triangle in its own place: taken.
      {"veva_disv_in_place", {0, 0, 1, 0, 1, 1, 0, 1}, {{1, 2, 3}, {1, 3, 4}, {1, 2, 3}, {1, 3, 4}}, ""},
  };
  for (const trial& t : trials) {
    SCOPED_TRACE(t.name);
    framework_dir d(t.name);
    const std::string dir = dir_of(d);
    write_two_layers_of_triangles(dir, t.vertices, t.rings);
    cls_veva model(section_for(dir));
    model.read_model();
    if (t.message.empty()) {
      EXPECT_FALSE(model.error_flag) << model.log.toStyledString();
      continue;
    }
    ASSERT_TRUE(model.error_flag);
    std::string message = "The GSF file (" + dir + "/model.gsf) does not " + t.message;
    message.replace(message.find("<dir>"), 5, dir);
    EXPECT_EQ(model.log["Error(s)"]["Message"].asString(), message);
    EXPECT_EQ(model.log["Error(s)"]["File"].asString(), dir + "/model.gsf");
  }
}

TEST(VevaModel, DisuModelIsLayeredByElevation) {
  framework_dir d("veva_disu");
  const std::string dir = dir_of(d);
  // Three stacked cells of one square, numbered from the top, and a fourth
  // beside the top one, numbered last.
  framework_files::disu_grid g;
  g.ncells = 4;
  g.top = {30, 20, 10, 30};
  g.bot = {20, 10, 0, 20};
  g.ia = {1, 4, 7, 9, 11};
  g.ja = {1, 2, 4, 2, 1, 3, 3, 2, 4, 1};
  g.vertices = {0, 0, 1, 0, 1, 1, 0, 1, 2, 0, 2, 1};
  g.centre_x = {0.5, 0.5, 0.5, 1.5};
  g.centre_y = {0.5, 0.5, 0.5, 0.5};
  g.iavert = {1, 6, 11, 16, 21};
  g.javert = {1, 2, 3, 4, 1, 1, 2, 3, 4, 1, 1, 2, 3, 4, 1, 2, 5, 6, 3, 2};
  framework_files::disu_grb(g).save(dir + "/model.grb");
  framework_files::write_text(dir + "/model.tdis", framework_files::tdis_text({{5.0, 1, 1.0}}));
  framework_files::write_text(dir + "/model.path", framework_files::path_text(1, {}));
  const std::pair<double, double> left{0.5, 0.5}, right{1.5, 0.5};
  framework_files::write_text(
      dir + "/model.gsf",
      gsf_text(g.vertices, {{1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}, {2, 5, 6, 3}}, {left, left, left, right}));
  framework_files::flow_outputs o;
  o.ia = g.ia;
  o.ja = g.ja;
  o.unstructured = true;
  o.heads = {25, 25, 25, 25};
  o.periods = {{5.0, 1, 1.0}};
  framework_files::write_flow_outputs(dir, o);

  cls_veva model(section_for(dir));
  model.read_model();
  ASSERT_FALSE(model.error_flag) << model.log.toStyledString();
  EXPECT_EQ(model.cells[0]->layer, 1);
  EXPECT_EQ(model.cells[1]->layer, 2);
  EXPECT_EQ(model.cells[2]->layer, 3);
  EXPECT_EQ(model.cells[3]->layer, 1);
  EXPECT_EQ(model.layer_count, 3);
  EXPECT_EQ(model.layer_last_node, (std::vector<std::int32_t>{0, 4, 2, 3}));
  // Each layer's tree holds the cells of that layer, wherever they are
  // numbered: node 4 of layer 1 is found although nodes 2 and 3 lie between.
  EXPECT_EQ(model.find_cell_in_layer(1.5, 0.5, 1), model.cells[3]);
  EXPECT_EQ(model.find_cell_in_layer(0.5, 0.5, 3), model.cells[2]);
  EXPECT_EQ(model.find_cell_xyz(0.5, 0.5, 15.0), model.cells[1]);
}

TEST(VevaModel, ProvideConnectionWithoutConnectionCodesSortsByLayer) {
  framework_dir d("veva_connections");
  const std::string dir = dir_of(d);
  framework_files::dis_grid g;
  g.nlay = 2;
  g.ncol = 2;
  g.delr = {1, 1};
  framework_files::dis_grb(g).save(dir + "/model.grb");
  framework_files::write_text(dir + "/model.tdis", framework_files::tdis_text({{1.0, 1, 1.0}}));
  framework_files::write_text(dir + "/model.path", framework_files::path_text(2, {1, 0.3, 1, 0, 0, 0}));
  framework_files::write_text(dir + "/model.gsf", framework_files::gsf_rect_text(2, {1, 1}, {1}));
  framework_files::flow_outputs o;
  framework_files::layered_connectivity(2, 1, 2, o.ia, o.ja);
  o.ncol = 2;
  o.nlay = 2;
  o.heads = {5, 5, 5, 5};
  o.periods = {{1.0, 1, 1.0}};
  framework_files::write_flow_outputs(dir, o);
  Json::Value section = section_for(dir);
  section["OPTIONS"].append("provide_connection");
  cls_veva model(section);
  model.read_model();
  ASSERT_FALSE(model.error_flag) << model.log.toStyledString();
  EXPECT_EQ(model.cells[0]->lower_neighbours, std::vector<cls_cell*>{model.cells[2]});
  EXPECT_EQ(model.cells[2]->upper_neighbours, std::vector<cls_cell*>{model.cells[0]});
  EXPECT_EQ(model.log["Warning(s)"].size(), 1u);
  bool pollock_note = false;
  for (const Json::Value& note : model.log["Note(s)"])
    pollock_note = pollock_note || note.asString() == "The Pollock method is being used for at least one cell.";
  EXPECT_TRUE(pollock_note);
  // FRAMEWORK cells hold defined conductivities.
  EXPECT_EQ(model.cells[0]->hk, 0.0);
  EXPECT_EQ(model.cells[0]->layer_type, 4);

  std::ostringstream summary;
  model.print_summary(summary);
  EXPECT_NE(summary.str().find("NARG Hydrologic Framework"), std::string::npos);
  EXPECT_NE(summary.str().find(" - KVTXI VTX file"), std::string::npos);
}

// The build on several threads (cells, outlines, connections and the layer
// R-trees beside them) gives the cells and trees of the build on one: the
// same links, outlines and boxes, and the same hits in the same order.
TEST(VevaModel, BuildOnSeveralThreadsGivesTheCellsAndTreesOfOne) {
  framework_dir d("veva_threads");
  const std::string dir = dir_of(d);
  framework_files::dis_grid g;
  g.nlay = 3;
  g.nrow = 70;
  g.ncol = 90;
  for (std::int32_t j = 0; j < g.ncol; ++j) g.delr.push_back(1.0 + 0.25 * (j % 3));
  for (std::int32_t i = 0; i < g.nrow; ++i) g.delc.push_back(2.0 - 0.5 * (i % 2));
  framework_files::dis_grb(g).save(dir + "/model.grb");
  framework_files::write_text(dir + "/model.tdis", framework_files::tdis_text({{5.0, 1, 1.0}}));
  framework_files::write_text(dir + "/model.path", framework_files::path_text(g.nlay, {}));
  framework_files::write_text(dir + "/model.gsf", framework_files::gsf_rect_text(g.nlay, g.delr, g.delc));
  framework_files::flow_outputs o;
  framework_files::layered_connectivity(g.nlay, g.nrow, g.ncol, o.ia, o.ja);
  o.nlay = g.nlay;
  o.nrow = g.nrow;
  o.ncol = g.ncol;
  o.heads.assign(static_cast<std::size_t>(g.nlay * g.nrow * g.ncol), 5.0);
  o.periods = {{5.0, 1, 1.0}};
  framework_files::write_flow_outputs(dir, o);

  std::vector<std::unique_ptr<cls_veva>> models;
  for (const int threads : {1, 4}) {
    Json::Value section = section_for(dir);
    section["THREAD_COUNT"] = threads;
    models.push_back(std::make_unique<cls_veva>(section));
    models.back()->read_model();
    ASSERT_FALSE(models.back()->error_flag) << models.back()->log.toStyledString();
  }
  const cls_veva& one = *models[0];
  const cls_veva& four = *models[1];
  const std::size_t per_layer = static_cast<std::size_t>(g.nrow * g.ncol);
  ASSERT_EQ(one.cells.size(), 3 * per_layer);
  ASSERT_EQ(four.cells.size(), one.cells.size());
  const auto nodes = [](const auto& list) {
    std::vector<int> numbers;
    for (const cls_cell* c : list) numbers.push_back(c == nullptr ? 0 : c->node);
    return numbers;
  };
  const auto ring = [](const cls_cell& c) {
    std::vector<double> xy;
    for (const point* p : c.polygon->ring) xy.insert(xy.end(), {p->x, p->y});
    return xy;
  };
  int different = 0;
  for (std::size_t n = 0; n < one.cells.size(); ++n) {
    const cls_cell& a = *one.cells[n];
    const cls_cell& b = *four.cells[n];
    std::vector<std::pair<int, int>> below_a, below_b;
    for (const auto& [layer, c] : a.vertical_neighbour) below_a.emplace_back(layer, c->node);
    for (const auto& [layer, c] : b.vertical_neighbour) below_b.emplace_back(layer, c->node);
    const bool same = a.node == b.node && a.layer == b.layer && nodes(a.connections) == nodes(b.connections) &&
                      nodes(a.horizontal_neighbours) == nodes(b.horizontal_neighbours) &&
                      nodes(a.upper_neighbours) == nodes(b.upper_neighbours) &&
                      nodes(a.lower_neighbours) == nodes(b.lower_neighbours) &&
                      nodes(a.edge_neighbours) == nodes(b.edge_neighbours) && below_a == below_b &&
                      a.centre->x == b.centre->x && a.centre->y == b.centre->y && ring(a) == ring(b) &&
                      a.min_x == b.min_x && a.max_x == b.max_x && a.min_y == b.min_y && a.max_y == b.max_y;
    if (!same) ++different;
  }
  EXPECT_EQ(different, 0);

  // Node 1 (row 1, column 1, layer 1): beside nodes 2 and 91, above node
  // 6301, its outline the top-left cell of widths 1 and 2.
  const cls_cell& first = *four.cells[0];
  EXPECT_EQ(nodes(first.horizontal_neighbours), (std::vector<int>{2, 91}));
  EXPECT_EQ(nodes(first.lower_neighbours), (std::vector<int>{6301}));
  EXPECT_EQ(first.vertical_neighbour.at(2)->node, 6301);
  const double height = 35 * 2.0 + 35 * 1.5;
  EXPECT_EQ(ring(first), (std::vector<double>{0, height, 1, height, 1, height - 2, 0, height - 2, 0, height}));

  // Every layer's tree, queried over a band of boxes, gives the same hits
  // in the same order, each the cells whose boxes the query meets.
  ASSERT_EQ(one.layer_rtrees.size(), 3u);
  ASSERT_EQ(four.layer_rtrees.size(), 3u);
  for (std::size_t k = 0; k < 3; ++k) {
    for (double x = -0.5; x < 120.0; x += 7.3) {
      const double lo[2] = {x, 10.0 + 0.1 * x};
      const double hi[2] = {x + 3.0, 14.0 + 0.1 * x};
      std::vector<int> hits_one, hits_four;
      one.layer_rtrees[k]->search(lo, hi, [&](int id) {
        hits_one.push_back(id);
        return true;
      });
      four.layer_rtrees[k]->search(lo, hi, [&](int id) {
        hits_four.push_back(id);
        return true;
      });
      EXPECT_EQ(hits_one, hits_four);
      std::vector<int> expected;
      for (std::size_t n = k * per_layer; n < (k + 1) * per_layer; ++n) {
        const cls_cell& c = *one.cells[n];
        if (c.min_x <= hi[0] && c.max_x >= lo[0] && c.min_y <= hi[1] && c.max_y >= lo[1])
          expected.push_back(static_cast<int>(n));
      }
      std::vector<int> sorted = hits_one;
      std::sort(sorted.begin(), sorted.end());
      EXPECT_EQ(sorted, expected);
    }
  }
}

}  // namespace

// An irregular layered grid: a jittered lattice of quadrilaterals, every
// third of them cut into two triangles, stacked in layers whose interfaces
// vary from cell to cell; cells numbered layer by layer, each row of the
// connection list its diagonal first and its neighbours in a scrambled order
// or (sorted) in ascending node order, as a layered grid's rows usually are.
struct irregular_grid {
  static constexpr int columns = 5, rows = 4, layers = 3;
  std::vector<double> vertices;         // x, y
  std::vector<std::vector<int>> rings;  // 1-based vertices of each cell of a layer, open
  std::vector<std::vector<int>> edge_cells;  // 0-based plan cell across each edge, -1 for none
  std::vector<std::pair<double, double>> centres;
  std::vector<double> interface;  // (layers + 1) x plan cells, from the top down
  std::vector<std::int32_t> ia, ja;

  explicit irregular_grid(bool sorted) {
    unsigned seed = 12345;
    const auto next = [&seed] {
      seed = seed * 1103515245u + 12345u;
      return static_cast<double>((seed >> 8) % 1000) / 1000.0;
    };
    for (int j = 0; j <= rows; ++j)
      for (int i = 0; i <= columns; ++i) {
        const bool inner = i > 0 && i < columns && j > 0 && j < rows;
        vertices.push_back(10.0 * i + (inner ? 6.0 * next() - 3.0 : 0.0));
        vertices.push_back(10.0 * (rows - j) + (inner ? 6.0 * next() - 3.0 : 0.0));
      }
    const auto v = [](int i, int j) { return j * (columns + 1) + i + 1; };
    for (int j = 0; j < rows; ++j)
      for (int i = 0; i < columns; ++i) {
        if ((i + j) % 3 == 0) {
          rings.push_back({v(i, j), v(i + 1, j), v(i + 1, j + 1)});
          rings.push_back({v(i, j), v(i + 1, j + 1), v(i, j + 1)});
        } else {
          rings.push_back({v(i, j), v(i + 1, j), v(i + 1, j + 1), v(i, j + 1)});
        }
      }
    const int plan = static_cast<int>(rings.size());
    std::map<std::pair<int, int>, std::vector<int>> by_edge;
    for (int c = 0; c < plan; ++c) {
      const auto& r = rings[static_cast<std::size_t>(c)];
      double x = 0.0, y = 0.0;
      for (std::size_t e = 0; e < r.size(); ++e) {
        const int a = r[e], b = r[(e + 1) % r.size()];
        by_edge[{std::min(a, b), std::max(a, b)}].push_back(c);
        x += vertices[2 * static_cast<std::size_t>(a - 1)] / static_cast<double>(r.size());
        y += vertices[2 * static_cast<std::size_t>(a - 1) + 1] / static_cast<double>(r.size());
      }
      centres.emplace_back(x, y);
    }
    for (int c = 0; c < plan; ++c) {
      const auto& r = rings[static_cast<std::size_t>(c)];
      std::vector<int> across;
      for (std::size_t e = 0; e < r.size(); ++e) {
        const int a = r[e], b = r[(e + 1) % r.size()];
        int other = -1;
        for (const int d : by_edge[{std::min(a, b), std::max(a, b)}])
          if (d != c) other = d;
        across.push_back(other);
      }
      edge_cells.push_back(across);
    }
    for (int k = 0; k <= layers; ++k)
      for (int c = 0; c < plan; ++c) interface.push_back(40.0 - 10.0 * k - (k > 0 && k < layers ? 4.0 * next() : 0.0));
    ia.push_back(1);
    for (int k = 0; k < layers; ++k)
      for (int c = 0; c < plan; ++c) {
        std::vector<std::int32_t> row;
        for (const int d : edge_cells[static_cast<std::size_t>(c)])
          if (d >= 0) row.push_back(k * plan + d + 1);
        if (k > 0) row.push_back((k - 1) * plan + c + 1);
        if (k + 1 < layers) row.push_back((k + 1) * plan + c + 1);
        for (std::size_t s = row.size(); s > 1; --s)
          std::swap(row[s - 1], row[static_cast<std::size_t>(next() * static_cast<double>(s))]);
        if (sorted) std::sort(row.begin(), row.end());
        ja.push_back(k * plan + c + 1);
        ja.insert(ja.end(), row.begin(), row.end());
        ia.push_back(static_cast<std::int32_t>(ja.size()) + 1);
      }
  }
  int plan_cells() const { return static_cast<int>(rings.size()); }
  int cells() const { return layers * plan_cells(); }
  double top(int n) const { return interface[static_cast<std::size_t>(n)]; }  // n 0-based
  double bottom(int n) const { return interface[static_cast<std::size_t>(n + plan_cells())]; }

  std::string gsf() const {
    std::ostringstream t;
    t.precision(17);
    t << "kor-vantexiv110\n" << vertices.size() / 2 << "\n";
    for (std::size_t k = 0; k < vertices.size() / 2; ++k)
      t << k + 1 << " " << vertices[2 * k] << " " << vertices[2 * k + 1] << "\n";
    for (int n = 0; n < cells(); ++n) {
      const int k = n / plan_cells();
      const std::size_t c = static_cast<std::size_t>(n % plan_cells());
      t << n + 1 << " " << centres[c].first << " " << centres[c].second << " " << rings[c].size();
      for (const int v : rings[c]) t << " " << v;
      for (const int d : edge_cells[c]) t << " " << (d < 0 ? 0 : k * plan_cells() + d + 1);
      t << "\n";
    }
    return t.str();
  }
};

// The cells of a model keep their connections, neighbour lists, vertical
// links, edge links and outlines in blocks of the whole model; each cell's
// lists must still be those of cells built one by one (each list a block of
// its own) from the same files: for an irregular grid, read as DISV (sorted
// by layers, on four threads) and as DISU (sorted by elevations, which also
// gives the layers), its rows scrambled or sorted (where each sorted row's
// neighbours lie in runs and the neighbour lists share the connections'
// storage).
TEST(VevaModel, ModelWideListsEqualThoseOfCellsBuiltOneByOne) {
  for (const auto& [disu, sorted_rows] :
       {std::pair{false, false}, std::pair{false, true}, std::pair{true, false}, std::pair{true, true}}) {
    SCOPED_TRACE(std::string(disu ? "DISU" : "DISV") + (sorted_rows ? ", sorted rows" : ", scrambled rows"));
    const irregular_grid grid(sorted_rows);
    const int plan = grid.plan_cells();
    framework_dir d(std::string("veva_lists_") + (disu ? "disu" : "disv") + (sorted_rows ? "_sorted" : ""));
    const std::string dir = dir_of(d);
    if (disu) {
      framework_files::disu_grid g;
      g.ncells = grid.cells();
      for (int n = 0; n < grid.cells(); ++n) {
        g.top.push_back(grid.top(n));
        g.bot.push_back(grid.bottom(n));
      }
      g.ia = grid.ia;
      g.ja = grid.ja;
      g.vertices = grid.vertices;
      g.iavert = {1};
      for (int n = 0; n < grid.cells(); ++n) {
        const std::size_t c = static_cast<std::size_t>(n % plan);
        g.centre_x.push_back(grid.centres[c].first);
        g.centre_y.push_back(grid.centres[c].second);
        g.javert.insert(g.javert.end(), grid.rings[c].begin(), grid.rings[c].end());
        g.javert.push_back(grid.rings[c].front());
        g.iavert.push_back(static_cast<std::int32_t>(g.javert.size()) + 1);
      }
      framework_files::disu_grb(g).save(dir + "/model.grb");
    } else {
      framework_files::disv_grid g;
      g.nlay = irregular_grid::layers;
      g.ncpl = plan;
      for (int c = 0; c < plan; ++c) g.top.push_back(grid.top(c));
      for (int n = 0; n < grid.cells(); ++n) g.bot.push_back(grid.bottom(n));
      g.vertices = grid.vertices;
      g.iavert = {1};
      for (int c = 0; c < plan; ++c) {
        g.centre_x.push_back(grid.centres[static_cast<std::size_t>(c)].first);
        g.centre_y.push_back(grid.centres[static_cast<std::size_t>(c)].second);
        const auto& r = grid.rings[static_cast<std::size_t>(c)];
        g.javert.insert(g.javert.end(), r.begin(), r.end());
        g.javert.push_back(r.front());
        g.iavert.push_back(static_cast<std::int32_t>(g.javert.size()) + 1);
      }
      g.ia = grid.ia;
      g.ja = grid.ja;
      framework_files::disv_grb(g).save(dir + "/model.grb");
    }
    framework_files::write_text(dir + "/model.tdis", framework_files::tdis_text({{5.0, 1, 1.0}}));
    framework_files::write_text(dir + "/model.path", framework_files::path_text(disu ? 1 : irregular_grid::layers, {}));
    framework_files::write_text(dir + "/model.gsf", grid.gsf());
    framework_files::flow_outputs o;
    o.ia = grid.ia;
    o.ja = grid.ja;
    o.unstructured = true;
    o.heads.assign(static_cast<std::size_t>(grid.cells()), 35.0);
    o.periods = {{5.0, 1, 1.0}};
    framework_files::write_flow_outputs(dir, o);
    Json::Value section = section_for(dir);
    section["THREAD_COUNT"] = 4;
    cls_veva model(section);
    model.read_model();
    ASSERT_FALSE(model.error_flag) << model.log.toStyledString();
    ASSERT_EQ(model.cells.size(), static_cast<std::size_t>(grid.cells()));

    // The cells built one by one, from the same numbers, in node order.
    std::vector<std::unique_ptr<cls_bhlt_cell>> oracle;
    std::vector<point> corners;
    for (std::size_t k = 0; k < grid.vertices.size() / 2; ++k)
      corners.emplace_back(grid.vertices[2 * k], grid.vertices[2 * k + 1]);
    for (int n = 0; n < grid.cells(); ++n)
      oracle.push_back(std::make_unique<cls_bhlt_cell>(n + 1, disu ? 1 : n / plan + 1, 1, 0, grid.top(n),
                                                        grid.bottom(n), 0.0, 0.0, 0.0, 0.3, 1.0, 0.0, 0.0, 0.0));
    for (int n = 0; n < grid.cells(); ++n) {
      cls_cell& cell = *oracle[static_cast<std::size_t>(n)];
      for (std::int32_t k = grid.ia[static_cast<std::size_t>(n)]; k < grid.ia[static_cast<std::size_t>(n) + 1]; ++k)
        cell.add_connection(oracle[static_cast<std::size_t>(grid.ja[static_cast<std::size_t>(k - 1)] - 1)].get());
    }
    if (disu) {
      std::vector<cls_cell*> all;
      for (const auto& c : oracle) all.push_back(c.get());
      std::size_t ring = 0;
      ASSERT_TRUE(number_layers_by_elevation(all, ring));
    }
    for (int n = 0; n < grid.cells(); ++n) {
      cls_cell& cell = *oracle[static_cast<std::size_t>(n)];
      if (disu) {
        cell.link_vertical_by_elevation();
      } else {
        cell.classify_connections(false, nullptr);
      }
      const std::size_t c = static_cast<std::size_t>(n % plan);
      std::vector<point*> ring;
      std::vector<cls_cell*> across;
      for (std::size_t e = 0; e < grid.rings[c].size(); ++e) {
        ring.push_back(&corners[static_cast<std::size_t>(grid.rings[c][e] - 1)]);
        const int other = grid.edge_cells[c][e];
        across.push_back(other < 0 ? nullptr : oracle[static_cast<std::size_t>(n / plan * plan + other)].get());
      }
      ring.push_back(ring.front());
      cell.centre = new point(grid.centres[c].first, grid.centres[c].second);
      cell.set_polygon_with_edges(ring, across);
    }

    const auto nodes = [](const auto& list) {
      std::vector<int> numbers;
      for (const cls_cell* c : list) numbers.push_back(c == nullptr ? 0 : c->node);
      return numbers;
    };
    const auto links = [](const cls_cell& c) {
      std::vector<std::pair<int, int>> pairs;
      for (const auto& [layer, other] : c.vertical_neighbour) pairs.emplace_back(layer, other->node);
      return pairs;
    };
    const auto ring = [](const cls_cell& c) {
      std::vector<double> xy;
      for (const point* p : c.polygon->ring) xy.insert(xy.end(), {p->x, p->y});
      return xy;
    };
    for (int n = 0; n < grid.cells(); ++n) {
      SCOPED_TRACE("node " + std::to_string(n + 1));
      const cls_cell& got = *model.cells[static_cast<std::size_t>(n)];
      const cls_cell& want = *oracle[static_cast<std::size_t>(n)];
      EXPECT_EQ(got.layer, want.layer);
      EXPECT_EQ(nodes(got.connections), nodes(want.connections));
      EXPECT_EQ(nodes(got.lower_neighbours), nodes(want.lower_neighbours));
      EXPECT_EQ(nodes(got.horizontal_neighbours), nodes(want.horizontal_neighbours));
      EXPECT_EQ(nodes(got.upper_neighbours), nodes(want.upper_neighbours));
      EXPECT_EQ(links(got), links(want));
      EXPECT_EQ(nodes(got.edge_neighbours), nodes(want.edge_neighbours));
      EXPECT_EQ(ring(got), ring(want));
      EXPECT_EQ(got.centre->x, want.centre->x);
      EXPECT_EQ(got.centre->y, want.centre->y);
      EXPECT_EQ(got.perimeter, want.perimeter);
      EXPECT_EQ(got.scale_radius, want.scale_radius);
      EXPECT_EQ(got.min_x, want.min_x);
      EXPECT_EQ(got.max_y, want.max_y);
      // Face flows: the connected cells, in the model's key order (its
      // cells lie in node order in one block).
      std::vector<int> keys;
      for (const face_flow_entry& e : got.face_flow) keys.push_back(e.first->node);
      std::vector<int> sorted = nodes(want.connections);
      std::sort(sorted.begin(), sorted.end());
      EXPECT_EQ(keys, sorted);
      for (const cell_list* list : {&got.connections, &got.lower_neighbours, &got.horizontal_neighbours,
                                    &got.upper_neighbours, &got.edge_neighbours})
        EXPECT_TRUE(list->empty() || list->is_placed());
      EXPECT_TRUE(got.vertical_neighbour.empty() || got.vertical_neighbour.is_placed());
      if (sorted_rows && !disu) {
        for (const cell_list* list : {&got.lower_neighbours, &got.horizontal_neighbours, &got.upper_neighbours})
          EXPECT_TRUE(list->empty() ||
                      (list->begin() >= got.connections.begin() && list->end() <= got.connections.end()));
      }
    }
    // Sorted again without the model's room, a cell takes lists of its own
    // and leaves the connections (which its lists may share) as they are.
    for (cls_cell* cell : model.cells) {
      const std::vector<int> connected = nodes(cell->connections);
      const std::vector<int> below = nodes(cell->lower_neighbours);
      const std::vector<int> beside = nodes(cell->horizontal_neighbours);
      const std::vector<int> above = nodes(cell->upper_neighbours);
      // The layers as sorted; a DISU cell sorted again by layers gets the same lists.
      cell->classify_connections(false, nullptr);
      EXPECT_EQ(nodes(cell->connections), connected);
      EXPECT_EQ(nodes(cell->lower_neighbours), below);
      EXPECT_EQ(nodes(cell->horizontal_neighbours), beside);
      EXPECT_EQ(nodes(cell->upper_neighbours), above);
      EXPECT_FALSE(cell->horizontal_neighbours.is_placed());
    }
    // One block per kind of list: a cell's list follows the one before.
    for (const auto list : {&cls_cell::connections, &cls_cell::edge_neighbours}) {
      for (std::size_t n = 1; n < model.cells.size(); ++n)
        EXPECT_LE((model.cells[n - 1]->*list).end(), (model.cells[n]->*list).begin()) << "node " << n + 1;
    }
  }
}
