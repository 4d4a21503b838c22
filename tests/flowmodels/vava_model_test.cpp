// The VAVA flow model's section, grid, time steps and master timing.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "cells/cell.h"
#include "cells/point.h"
#include "flowmodels/flowmodel_factory.h"
#include "flowmodels/vava_grid_files.h"
#include "flowmodels/vava_model.h"
#include "support/flow_files.h"
#include "support/log_helpers.h"
#include "support/vava_files.h"

namespace {

using vava_files::rect_grid;

// A refusal is reported in the model's log instead of being thrown, so the tests read it from
// there. Through the const reference a missing entry reads as null, hence as an empty text, and
// nothing is inserted into the log by asking.
std::string error_message(const cls_flowmodel& model) { return model.log["Error(s)"]["Message"].asString(); }

// GoogleTest makes a new fixture object for each test, so a test may change or add files under dir
// without another one seeing it. The member order matters: dir comes first and is therefore
// destroyed last.
struct vava_fixture : ::testing::Test {
  flow_files::temp_dir dir{"vava_model"};
  // Left at its defaults, which the expected numbers below depend on: 5 columns by 5 rows of
  // square cells of side 10, so 25 cells over an extent of 50 by 50.
  rect_grid grid;
  std::string gsf;
  std::string heads;

  void SetUp() override {
    gsf = dir.file("grid.gsf");
    heads = dir.file("heads.asc");
    vava_files::write_gsf(gsf, grid);
    // Six header lines go with the .asc ending, since the form of a head grid is told by its
    // extension; under a .grd name the same file would be read with five. The 25 values match the
    // 25 cells.
    vava_files::write_values(heads, 6, std::vector<double>(25, 1.0), 5);
  }
  // Returns a fresh section by value, valid as it stands, which a test then spoils or extends in
  // its own copy. The cells read 2.0 back as hk and 0.25 as porosity; the files in the last list
  // become the events E1, E2 and so on, in their order.
  Json::Value section() const { return vava_files::section(gsf, grid, 2.0, 0.25, 10.0, {heads}); }
};

// Each case: what the section lacks or holds wrongly, and the error it gives.
struct section_case {
  const char* name;
  // Applied to a valid section just before the model is made, so that one case differs from a
  // working input in one respect.
  std::function<void(Json::Value&)> change;
  const char* message;
  const char* action;
};

// A table of single faults against the constructor alone; read_model is not called. Message and
// action are compared as whole texts, so a change of wording in the model has to be repeated here.
TEST_F(vava_fixture, SectionErrorsStopTheConstructorWithTheirTexts) {
  const char* manual = "See manual for details.";
  const std::vector<section_case> cases = {
      {"no GSF_FILE", [](Json::Value& s) { s.removeMember("GSF_FILE"); }, "GSF_FILE must be specified.", manual},
      {"no TYPE", [](Json::Value& s) { s["GSF_FILE"].removeMember("TYPE"); }, "TYPE must be specified for GSF_FILE.",
       manual},
      {"lower-case TYPE", [](Json::Value& s) { s["GSF_FILE"]["TYPE"] = "gsf_v.1.1.0"; },
       "This program only supports GSF v.1.1.0.", "Please convert using program ravizAVERUV.exe. See manual for details."},
      {"TYPE with more", [](Json::Value& s) { s["GSF_FILE"]["TYPE"] = "XGSF_V.1.1.0"; },
       "This program only supports GSF v.1.1.0.", "Please convert using program ravizAVERUV.exe. See manual for details."},
      {"no FILE_NAME", [](Json::Value& s) { s["GSF_FILE"].removeMember("FILE_NAME"); },
       "FILE_NAME must be specified for GSF_FILE.", manual},
      {"OPTIONS not an array", [](Json::Value& s) { s["OPTIONS"] = "krige_only"; },
       "VAVA OPTIONS must be specified as an array.", manual},
      {"DRIFTS not an array", [](Json::Value& s) { s["DRIFTS"] = Json::objectValue; },
       "When DRIFTS is specified it must be a vector.", manual},
      {"no grid", [](Json::Value& s) { s.removeMember("GRID"); },
       "GRID or GRID_GRD (incl. NCOLS, NROWS) must be specified for VAVA flow model type.", manual},
      {"no NCOLS", [](Json::Value& s) { s["GRID"].removeMember("NCOLS"); }, "NCOLS must be specified for VAVA GRID.",
       manual},
      {"no NROWS in GRID_GRD",
       [](Json::Value& s) {
         // GRID has to go as well, so that GRID_GRD is the one grid object left; the message must
         // then name GRID_GRD and not GRID.
         s["GRID_GRD"]["NCOLS"] = 5;
         s.removeMember("GRID");
       },
       "NROWS must be specified for VAVA GRID_GRD.", manual},
      {"NCOLS 0", [](Json::Value& s) { s["GRID"]["NCOLS"] = 0; },
       "NCOLS of VAVA GRID must be a whole number of 1 or more.", manual},
      {"NROWS negative", [](Json::Value& s) { s["GRID"]["NROWS"] = -3; },
       "NROWS of VAVA GRID must be a whole number of 1 or more.", manual},
      {"no HHK", [](Json::Value& s) { s.removeMember("HHK"); }, "HHK must be specified for VAVA flow model type.",
       manual},
      {"HHK without value", [](Json::Value& s) { s["HHK"] = Json::objectValue; },
       "HHK must hold a CONSTANT or a FILE_NAME for VAVA flow model type.", manual},
      {"no POROSITY", [](Json::Value& s) { s.removeMember("POROSITY"); },
       "POROSITY must be specified for VAVA flow model type.", manual},
      {"POROSITY without value", [](Json::Value& s) {
         // Assigning an empty object drops the CONSTANT the section came with. The UNIT member
         // then makes the object non-empty, which shows that having some member is not enough: it
         // must be one that gives a value.
         s["POROSITY"] = Json::objectValue;
         s["POROSITY"]["UNIT"] = 1;
       },
       "POROSITY must hold a CONSTANT or a FILE_NAME for VAVA flow model type.", manual},
      {"POROSITY 0", [](Json::Value& s) { s["POROSITY"]["CONSTANT"] = 0.0; },
       "CONSTANT of POROSITY must be a number greater than 0.", manual},
      {"no EVENTS", [](Json::Value& s) { s.removeMember("EVENTS"); },
       "EVENTS must be specified for VAVA flow model type.", manual},
      {"EVENTS an object", [](Json::Value& s) { s["EVENTS"] = Json::objectValue; },
       "EVENTS must be listed in a JSON vector/array.", manual},
      {"DRIFTS entry not an object", [](Json::Value& s) { s["DRIFTS"].append("WELL"); },
       "DRIFTS entry 1 must be an object with one member named NOFLOW, LINESINK or WELL.", manual},
      {"SEARCH_RADIUS 0", [](Json::Value& s) { s["SEARCH_RADIUS"] = 0; },
       "SEARCH_RADIUS must be a number greater than 0.", manual},
      {"DURATION a text", [](Json::Value& s) { s["EVENTS"][0]["E1"]["DURATION"] = "10"; },
       "DURATION of EVENT E1 must be a number greater than 0.", manual},
      {"DURATION negative", [](Json::Value& s) { s["EVENTS"][0]["E1"]["DURATION"] = -1.0; },
       "DURATION of EVENT E1 must be a number greater than 0.", manual},
      // Texts: a number is read in the log's number forms, an array or an
      // object is refused with the value model's reason.
      {"TYPE a number", [](Json::Value& s) { s["GSF_FILE"]["TYPE"] = 1.1; },
       "This program only supports GSF v.1.1.0.", "Please convert using program ravizAVERUV.exe. See manual for details."},
      {"TYPE an array", [](Json::Value& s) { s["GSF_FILE"]["TYPE"] = Json::arrayValue; },
       "GSF_FILE: TYPE cannot be read as a text: Type is not convertible to string.", manual},
      {"FILE_NAME an object", [](Json::Value& s) { s["GSF_FILE"]["FILE_NAME"] = Json::objectValue; },
       "GSF_FILE: FILE_NAME cannot be read as a text: Type is not convertible to string.", manual},
      {"OUTPUT_PRECISION an array", [](Json::Value& s) { s["OUTPUT_PRECISION"].append("DOUBLE"); },
       "OUTPUT_PRECISION cannot be read as a text: Type is not convertible to string.", manual},
      {"OPTIONS entry an object", [](Json::Value& s) { s["OPTIONS"].append(Json::objectValue); },
       "An entry of VAVA OPTIONS cannot be read as a text: Type is not convertible to string.", manual},
      {"HHK FILE_NAME an array", [](Json::Value& s) { s["HHK"] = parse_json(R"({"FILE_NAME": ["k.grd"]})"); },
       "FILE_NAME of HHK cannot be read as a text: Type is not convertible to string.", manual},
      {"event FILE_NAME an object", [](Json::Value& s) { s["EVENTS"][0]["E1"]["FILE_NAME"] = Json::objectValue; },
       "FILE_NAME of EVENT E1 cannot be read as a text: Type is not convertible to string.", manual},
      {"drift key an array",
       [](Json::Value& s) {
         // The other six attributes are present as texts, so TERM, made an array by the append, is
         // the one thing that can be refused. The model wraps the reason in a sentence giving the
         // drift type and the entry's position, counted from 1.
         Json::Value well;
         for (const char* key : {"FILE_NAME", "XCOORDS", "YCOORDS", "VAL", "EVENT", "NAME"}) well["WELL"][key] = "x";
         well["WELL"]["TERM"].append("T");
         s["DRIFTS"].append(well);
       },
       "The WELL drift section (DRIFTS entry 1) cannot be used: TERM cannot be read as a text: Type is not "
       "convertible to string.",
       "Update input file and try again."},
      {"drift section without TERM",
       [](Json::Value& s) {
         // The same six attributes with TERM left out. The message lists the full set of seven
         // attributes instead of the one that is absent, so it would be the same for another
         // missing key.
         Json::Value well;
         for (const char* key : {"FILE_NAME", "XCOORDS", "YCOORDS", "VAL", "EVENT", "NAME"}) well["WELL"][key] = "x";
         s["DRIFTS"].append(well);
       },
       "The WELL drift section (DRIFTS entry 1) cannot be used: Required attributes are not present. Include: "
       "FILE_NAME, XCOORDS, YCOORDS, VAL, EVENT, TERM, and NAME.",
       "Update input file and try again."},
  };
  for (const section_case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case; reusing one section would let the fault of an earlier case hide
    // the one under test.
    Json::Value s = section();
    c.change(s);
    // Deleting a model whose constructor failed waits for no thread.
    cls_vava model(s);
    EXPECT_TRUE(model.error_flag);
    EXPECT_EQ(error_message(model), c.message);
    EXPECT_EQ(model.log["Error(s)"]["Possible Action(s)"].asString(), c.action);
  }
}

// The factory hands back a pointer to the base class, so the dynamic_cast is what shows that the
// type text "VAVA" led to this model. The section is valid, so the constructor must also have
// finished without an error.
TEST_F(vava_fixture, TheFactoryMakesAVavaModel) {
  auto model = create_flow_model("VAVA", section());
  ASSERT_NE(model, nullptr);
  EXPECT_NE(dynamic_cast<cls_vava*>(model.get()), nullptr);
  EXPECT_FALSE(model->error_flag) << model->log.toStyledString();
}

// One valid section carries several optional keys at once, and the log is checked beside the
// model's members, because the user sees the first while the calculation uses the second.
TEST_F(vava_fixture, OptionsDriftTypesDefaultsAndConstantsAreLogged) {
  Json::Value s = section();
  // Without the key the radius falls back to 1000, which is both logged and stored. The tests of
  // the search neighbours keep the key, as 1000 would take in the whole 50 by 50 grid.
  s.removeMember("SEARCH_RADIUS");
  // FAST is not a known option: it is passed over and does not appear in the logged list. The next
  // entry is recognised by the text krige_only inside it, whatever its case, and is logged in
  // lower case as a whole.
  s["OPTIONS"].append("FAST");
  s["OPTIONS"].append("use_KRIGE_ONLY_please");
  s["HHK"]["FILE_NAME"] = dir.file("missing.txt");  // the constant wins
  // Retardation and the longitudinal dispersivity have no entry in the basic section. They are set
  // here to values that differ from each other and from the rest, so a value put in the wrong cell
  // member would show.
  s["RETARDATION"] = 2.5;
  s["DISPERSION"]["LONGITUDINAL"] = 3.0;
  // An unrecognised drift type is a warning and no error. Its file is not taken into drift_files
  // either, so p.csv need not exist.
  Json::Value point;
  point["POINT"]["FILE_NAME"] = "p.csv";
  s["DRIFTS"].append(point);
  cls_vava model(s);
  ASSERT_FALSE(model.error_flag) << model.log.toStyledString();
  EXPECT_TRUE(model.krige_only);
  EXPECT_EQ(model.log["Option(s)"], parse_json(R"(["use_krige_only_please"])"));
  EXPECT_EQ(model.log["HHK"].asString(), "Constant");
  EXPECT_EQ(model.log["Search Radius"].asDouble(), 1000.0);
  EXPECT_EQ(model.search_radius, 1000.0);
  EXPECT_EQ(model.log["Warnings(s)"]["Message"], parse_json(R"(["Unrecognized drift type: POINT"])"));
  EXPECT_TRUE(model.drift_files.empty());
  EXPECT_EQ(model.log["Model type"].asString(), "VAVA");
  EXPECT_EQ(model.log["Output precision"].asString(), "double");
  EXPECT_EQ(model.log["GSF file"].asString(), gsf);
  ASSERT_EQ(model.cells.size(), 25u);
  // Index 7 holds node 8: nodes count from 1 while the vector counts from 0. The cell is an
  // arbitrary inner one, as constants go to the whole grid alike.
  const cls_cell& cell = *model.cells[7];
  EXPECT_EQ(cell.node, 8);
  EXPECT_EQ(cell.hk, 2.0);
  EXPECT_EQ(cell.porosity, 0.25);
  EXPECT_EQ(cell.retardation, 2.5);
  EXPECT_EQ(cell.dl, 3.0);
  // Giving LONGITUDINAL alone leaves the horizontal transverse dispersivity at 0.
  EXPECT_EQ(cell.dth, 0.0);
  // The section gives no elevations, so top and bottom keep these wide limits.
  EXPECT_EQ(cell.top, 99999.0);
  EXPECT_EQ(cell.bottom, -99999.0);
}

// Every file the model reads is one of its input files: the grid, the
// property grids, the drift files and each event's head grid, once each.
TEST_F(vava_fixture, EveryFileItReadsIsAnInputFile) {
  const std::string hk_file = dir.file("hk.txt");
  const std::string porosity_file = dir.file("porosity.txt");
  // Property grids are written with 0 header lines, unlike head grids: the first word of the file
  // is already the value of a cell.
  vava_files::write_values(hk_file, 0, std::vector<double>(25, 2.0), 5);
  vava_files::write_values(porosity_file, 0, std::vector<double>(25, 0.3), 5);
  // The same head grid stands for the first and the third event, to show that a repeated file is
  // listed once. The file later.asc is never written; the constructor lists the head grids without
  // needing them to exist.
  Json::Value s = vava_files::section(gsf, grid, 2.0, 0.25, 10.0, {heads, dir.file("later.asc"), heads});
  s["HHK"] = Json::objectValue;
  s["HHK"]["FILE_NAME"] = hk_file;
  s["POROSITY"] = Json::objectValue;
  s["POROSITY"]["FILE_NAME"] = porosity_file;
  // wells.csv does not exist at this point either, and the constructor still succeeds: the drift
  // file is noted here, not read.
  s["DRIFTS"].append(vava_files::well_drift(dir.file("wells.csv")));
  cls_vava model(s);
  ASSERT_FALSE(model.error_flag) << model.log.toStyledString();
  // The order is that in which the constructor meets the files, not that of the keys in the
  // section: the grid, the drifts, conductivity, porosity, then the events. The vectors are
  // compared with their order, so moving a step of the constructor changes this list.
  EXPECT_EQ(model.input_files, (std::vector<std::string>{gsf, dir.file("wells.csv"), hk_file, porosity_file, heads,
                                                         dir.file("later.asc")}));

  // A refused key keeps what was read before it.
  s["SEARCH_RADIUS"] = -1.0;
  // The list ends after the porosity grid, so SEARCH_RADIUS is checked after the properties are
  // read and before the events are gone through: the head grids are absent.
  cls_vava refused(s);
  ASSERT_TRUE(refused.error_flag);
  EXPECT_EQ(refused.input_files,
            (std::vector<std::string>{gsf, dir.file("wells.csv"), hk_file, porosity_file}));
}

// The cells are made before the GSF file is read: a grid that the file
// could not describe (a record of 20 bytes a cell at the least), or that
// no memory could hold, is refused before any cell is made.
TEST_F(vava_fixture, AGridLargerThanItsFileOrTheMemoryIsRefused) {
  const std::uintmax_t gsf_size = std::filesystem::file_size(gsf);
  Json::Value s = section();
  // The smallest side that is sure to ask for too many cells. With a file of 1000 bytes, 1000 / 20
  // = 50 records could fit; the root is 7.07, cut to 7, plus 1 is 8, and 8 x 8 = 64 is more than
  // 50.
  const int side = static_cast<int>(std::sqrt(static_cast<double>(gsf_size / 20))) + 1;
  s["GRID"]["NCOLS"] = side;
  s["GRID"]["NROWS"] = side;
  cls_vava too_large(s);
  EXPECT_TRUE(too_large.error_flag);
  EXPECT_TRUE(too_large.cells.empty());
  EXPECT_EQ(error_message(too_large), "The VAVA GRID of " + std::to_string(side) + " x " + std::to_string(side) +
                                          " = " + std::to_string(side * side) + " cells cannot be described by the "
                                          "GSF file (" + gsf + ") of " + std::to_string(gsf_size) +
                                          " bytes: each cell takes a record of 20 bytes at the least.");

  // Without a GSF file to size it, the memory bounds the grid: 46000 x
  // 46000 cells of some hundred bytes each are far beyond any computer's.
  s["GSF_FILE"]["FILE_NAME"] = dir.file("absent.gsf");
  // The product, 2116000000, is still below the largest 32-bit int, 2147483647, so the refusal
  // comes from the size of the grid and not from a count that has overflowed.
  s["GRID"]["NCOLS"] = 46000;
  s["GRID"]["NROWS"] = 46000;
  cls_vava beyond_memory(s);
  EXPECT_TRUE(beyond_memory.error_flag);
  EXPECT_TRUE(beyond_memory.cells.empty());
  // Compared as a prefix: what follows is the estimated amount of memory, which this test does not
  // fix.
  EXPECT_EQ(error_message(beyond_memory).rfind("The VAVA GRID of 46000 x 46000 = 2116000000 cells would need about ", 0),
            0u)
      << error_message(beyond_memory);
}

// Porosity, retardation and dispersivities follow the ranges of every
// kind of model: named with the value and, for a grid file, the cell.
TEST_F(vava_fixture, CellPropertiesOutsideTheirRangesAreRefused) {
  const std::string porosity_file = dir.file("porosity.txt");
  std::vector<double> porosity(25, 0.3);
  // Index 6 is the seventh value of the file. One bad value among good ones shows that a grid file
  // is checked cell by cell, where a constant is reported for "every cell".
  porosity[6] = 1.5;
  vava_files::write_values(porosity_file, 0, porosity, 5);
  struct range_case {
    const char* name;
    std::function<void(Json::Value&)> change;
    std::string message;
    // Empty for a constant: the log then holds no File entry, and a missing entry reads as an
    // empty text.
    std::string file;  // the grid file named beside the message
  };
  for (const range_case& c :
       {range_case{"porosity above 1", [](Json::Value& s) { s["POROSITY"]["CONSTANT"] = 1.2; },
                   "The VAVA section gives every cell a POROSITY of 1.2; it must be above 0 and at most 1.", ""},
        range_case{"porosity grid above 1",
                   [&](Json::Value& s) {
                     // The whole object is replaced because a CONSTANT left beside FILE_NAME would
                     // win, and the grid file with its bad value would not be read.
                     s["POROSITY"] = Json::objectValue;
                     s["POROSITY"]["FILE_NAME"] = porosity_file;
                   },
                   // Value 7 of the file is its row 2, column 2; rows go last first, so grid row
                   // 3 (of 0 to 4): cell 3 x 5 + 2 = 17.
                   "The VAVA section gives cell 17 a POROSITY of 1.5; it must be above 0 and at most 1.",
                   porosity_file}}) {
    SCOPED_TRACE(c.name);
    Json::Value s = section();
    c.change(s);
    cls_vava model(s);
    EXPECT_TRUE(model.error_flag);
    // The refusal leaves no half-filled cells behind, for a constant as for a grid file.
    EXPECT_TRUE(model.cells.empty());
    EXPECT_EQ(error_message(model), c.message);
    EXPECT_EQ(model.log["Error(s)"]["File"].asString(), c.file);
  }
}

// The retardation and the dispersivities act only in a simulation with the
// retard or the dispersion option: the model takes any value, and a
// simulation with the option finds the one it cannot use.
TEST_F(vava_fixture, RetardationAndDispersivitiesAreLeftToTheSimulationsThatUseThem) {
  struct use_case {
    const char* name;
    std::function<void(Json::Value&)> change;
    // These two flags are what a simulation would pass, not part of the section. They are set
    // apart from the value so that a bad value can be paired with the option that ignores it.
    bool retard;
    bool dispersion;
    std::string refusal;  // "" when the simulation may use the values
    std::string option;
  };
  // The end of the sentence shared by the two retardation refusals. The limit is above 0 and not
  // 1: with a porosity of 0.25, a retardation of 0.5 still gives a usable effective porosity of
  // 0.125, whereas 0 would give none.
  const std::string retard_rule =
      "; with the retard option it must be above 0 (the effective porosity is the porosity times the retardation).";
  for (const use_case& c :
       {use_case{"retardation below 1 with retard", [](Json::Value& s) { s["RETARDATION"] = 0.5; }, true, false, "",
                 ""},
        use_case{"retardation 0 without retard", [](Json::Value& s) { s["RETARDATION"] = 0.0; }, false, true, "", ""},
        use_case{"retardation 0 with retard", [](Json::Value& s) { s["RETARDATION"] = 0.0; }, true, false,
                 "The VAVA section gives every cell a RETARDATION of 0" + retard_rule, "retard"},
        use_case{"negative retardation with retard", [](Json::Value& s) { s["RETARDATION"] = -1.5; }, true, true,
                 "The VAVA section gives every cell a RETARDATION of -1.5" + retard_rule, "retard"},
        use_case{"negative dispersivity without dispersion",
                 [](Json::Value& s) { s["DISPERSION"]["TRANSVERSE_HORIZONTAL"] = -2.0; }, true, false, "", ""},
        use_case{"negative dispersivity with dispersion",
                 [](Json::Value& s) { s["DISPERSION"]["TRANSVERSE_HORIZONTAL"] = -2.0; }, false, true,
                 "The VAVA section gives every cell a TRANSVERSE HORIZONTAL DISPERSIVITY of -2; with the dispersion "
                 "option it must be 0 or more.",
                 "dispersion"}}) {
    SCOPED_TRACE(c.name);
    Json::Value s = section();
    c.change(s);
    cls_vava model(s);
    ASSERT_FALSE(model.error_flag) << model.log.toStyledString();
    EXPECT_EQ(model.cells.size(), 25u);
    // The refusal is a returned value and no error of the model, so one model can serve a
    // simulation without the option and be refused by another that has it.
    const cls_flowmodel::property_refusal refusal = model.used_property_refusal(c.retard, c.dispersion);
    EXPECT_EQ(refusal.message, c.refusal);
    EXPECT_EQ(std::string(refusal.option), c.option);
    // No file is named, because the values come from constants in the section.
    EXPECT_TRUE(model.property_file.empty());
  }
}

TEST_F(vava_fixture, PropertyGridsFillRowsInTheOrderOfTheGridObject) {
  // A 3 x 2 grid: the file's first row is grid row 1 under GRID and grid
  // row 0 under GRID_GRD.
  const std::string hk_file = dir.file("hk.txt");
  // Six different values, so that the place of each in the result tells which row and column it
  // was put in.
  vava_files::write_values(hk_file, 0, {1, 2, 3, 4, 5, 6}, 3);
  for (const bool grd : {false, true}) {
    SCOPED_TRACE(grd ? "GRID_GRD" : "GRID");
    Json::Value s = section();
    // The basic section has a GRID, which must be removed for the GRID_GRD pass; in the GRID pass
    // the next two lines build it again with the new size.
    s.removeMember("GRID");
    s[grd ? "GRID_GRD" : "GRID"]["NCOLS"] = 3;
    // The GSF file still describes 25 cells while the grid has 6. The constructor allows this,
    // since the file is large enough for the grid; the difference is an error of read_model, which
    // is not called here.
    s[grd ? "GRID_GRD" : "GRID"]["NROWS"] = 2;
    s["HHK"] = Json::objectValue;
    s["HHK"]["FILE_NAME"] = hk_file;
    cls_vava model(s);
    ASSERT_FALSE(model.error_flag) << model.log.toStyledString();
    EXPECT_EQ(model.log["HHK"].asString(), grd ? "Grid_GRD" : "Grid");
    std::vector<double> hk;
    for (const cls_cell* c : model.cells) hk.push_back(c->hk);
    // Under GRID the first line of the file, 1 2 3, belongs to grid row 1, the cells at index 3 to
    // 5, and the second line, 4 5 6, to row 0, the cells at index 0 to 2. Read in cell order this
    // gives 4 5 6 1 2 3. Under GRID_GRD file order and cell order agree.
    EXPECT_EQ(hk, grd ? std::vector<double>({1, 2, 3, 4, 5, 6}) : std::vector<double>({4, 5, 6, 1, 2, 3}));
  }
}

// Each case fails in another step: opening the file, running out of words, turning a word into a
// number, and checking the range. The text begins with the key POROSITY so that the user knows
// which of several grids is meant.
TEST_F(vava_fixture, APropertyGridThatIsMissingShortOrNotNumericIsAnError) {
  const std::string short_file = dir.file("short.txt");
  vava_files::write_values(short_file, 0, std::vector<double>(24, 0.3), 5);
  const std::string word_file = dir.file("word.txt");
  {
    std::ofstream out(word_file);
    // Far fewer than 25 words as well, but the error is about the third: a word is checked as it
    // is read, before the end of the file is reached.
    out << "0.3 0.3 abc";
  }
  const std::string zero_file = dir.file("zero.txt");
  {
    // Index 21 is row 21 / 5 = 4 and column 21 - 20 = 1 of the file. Row 4 is the last, which
    // under GRID is grid row 0, so the cell is 0 x 5 + 1 + 1 = 2, and the message must give that
    // number and not 22.
    std::vector<double> values(25, 0.3);
    values[21] = 0.0;  // the first value of the file's last row: grid row 0, cell 2
    vava_files::write_values(zero_file, 0, values, 5);
  }
  const std::string missing = dir.file("none.txt");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {missing, "POROSITY: The grid file (" + missing + ") cannot be opened. It does not exist or cannot be read."},
      {short_file, "POROSITY: The grid file (" + short_file +
                       ") of 5 x 5 values cannot be read: it ends before value 25 of 25; it holds only 24."},
      {word_file, "POROSITY: The grid file (" + word_file +
                      ") of 5 x 5 values cannot be read: value 3 of 25 (\"abc\") is not a finite number."},
      {zero_file, "POROSITY: the value of cell 2 in the grid file (" + zero_file + ") must be a number greater than 0."},
  };
  for (const auto& [file, message] : cases) {
    Json::Value s = section();
    // Emptied first, as the constant of the basic section would otherwise be used in place of the
    // file.
    s["POROSITY"] = Json::objectValue;
    s["POROSITY"]["FILE_NAME"] = file;
    cls_vava model(s);
    EXPECT_TRUE(model.error_flag);
    EXPECT_EQ(error_message(model), message);
    EXPECT_TRUE(model.cells.empty());
  }
}

// Five entries of which two can be used. The number of a period is the position of its entry in
// EVENTS, so a skipped entry leaves a gap in the numbers but none in time.
TEST_F(vava_fixture, EventsBecomeStepsAndSkippedEntriesKeepTheirPositions) {
  Json::Value s = section();
  // A stands at position 1, the bare 7 at 2, B without DURATION at 3, C at 4 and D without
  // FILE_NAME at 5.
  s["EVENTS"] = parse_json(R"([{"A": {"DURATION": 10, "FILE_NAME": "a.asc"}}, 7,
                               {"B": {"FILE_NAME": "b.asc"}}, {"C": {"DURATION": 2, "FILE_NAME": "c.asc"}},
                               {"D": {"DURATION": 1}}])");
  cls_vava model(s);
  ASSERT_FALSE(model.error_flag) << model.log.toStyledString();
  // Counts the entries of EVENTS, including the three that give no step; master_time_steps holds
  // the two that do.
  EXPECT_EQ(model.log["Stress period(s)"]["Number of periods"].asInt(), 5);
  ASSERT_EQ(model.master_time_steps.size(), 2u);
  const time_step_record& a = *model.master_time_steps[0];
  const time_step_record& c = *model.master_time_steps[1];
  EXPECT_EQ(a.name, "A");
  EXPECT_EQ(a.SPER, 1);
  EXPECT_EQ(a.TSTP, 1);
  EXPECT_EQ(a.start_time, 0.0);
  EXPECT_EQ(a.TOTIM, 10.0);
  EXPECT_EQ(a.DELT, 10.0);
  EXPECT_EQ(a.file_name, "a.asc");
  EXPECT_EQ(c.name, "C");
  // C is the second step but the fourth entry, hence period 4. It starts at 10, where A ended, and
  // ends at 10 + 2 = 12: the skipped B adds nothing to the time.
  EXPECT_EQ(c.SPER, 4);
  EXPECT_EQ(c.start_time, 10.0);
  EXPECT_EQ(c.TOTIM, 12.0);
  EXPECT_EQ(model.event_grid_files, (std::vector<std::string>{"a.asc", "c.asc"}));
  // The entry 7 has no name to report and is passed over without a warning, so there are two
  // messages and not three.
  EXPECT_EQ(model.log["Warnings(s)"]["Message"],
            parse_json(R"(["EVENT B does not contain DURATION, ignoring.",
                           "EVENT D does not contain FILE_NAME, ignoring."])"));
  // The first row holds the column names. TSTP is 1 in both rows, as an event is one step; SPER
  // tells them apart.
  EXPECT_EQ(model.log["Stress period(s)"]["Periods"],
            parse_json(R"([["TSTP", "SPER", "DELT", "TOTIM", "EVENT"], [1, 1, 10.0, 10.0, "A"],
                           [1, 4, 2.0, 12.0, "C"]])"));
}

TEST_F(vava_fixture, TenEventsLogTheFirstThreeAndTheLastFourUnlessVerbose) {
  Json::Value s = section();
  s["EVENTS"] = Json::arrayValue;
  for (int i = 0; i < 10; ++i) {
    Json::Value e;
    // Each event needs a name of its own, as the name is the key of its object; the two lines must
    // therefore build it from the same i.
    e[vava_files::event_name(static_cast<std::size_t>(i))]["DURATION"] = 1.0;
    e[vava_files::event_name(static_cast<std::size_t>(i))]["FILE_NAME"] = heads;
    s["EVENTS"].append(e);
  }
  for (const bool verbose : {false, true}) {
    verbose_guard guard(verbose);
    // Made inside the life of the guard, because the constructor writes the table and looks at the
    // verbose setting while doing so.
    cls_vava model(s);
    const Json::Value& periods = model.log["Stress period(s)"]["Periods"];
    // Verbose gives the title row and ten periods, 11. Otherwise it is the title row, three
    // periods, one line of text for the gap and four periods: 1 + 3 + 1 + 4 = 9.
    ASSERT_EQ(periods.size(), verbose ? 11u : 9u);
    if (verbose) continue;
    std::vector<int> spers;
    // Starts at 1 to pass over the titles. The text line is no array and is noted as 0, a value no
    // period has, so the position of the gap is checked together with the numbers around it.
    for (Json::ArrayIndex k = 1; k < periods.size(); ++k)
      spers.push_back(periods[k].isArray() ? periods[k][1].asInt() : 0);
    // Periods 4, 5 and 6 are the ones left out.
    EXPECT_EQ(spers, (std::vector<int>{1, 2, 3, 0, 7, 8, 9, 10}));
    EXPECT_EQ(periods[4].asString(), "... Skipped periods - use the VERBOSE command line switch to see all ...");
  }
}

TEST_F(vava_fixture, ReadModelConnectsNeighboursIndexesCellsAndFindsSearchNeighbours) {
  cls_vava model(section());
  // The constructor has made the cells and their properties; read_model adds what comes from the
  // GSF file: extents, layers, connections, the index for lookups and the search neighbours.
  model.read_model();
  ASSERT_FALSE(model.error_flag) << model.log.toStyledString();
  EXPECT_EQ(model.x_extent, 50.0);
  EXPECT_EQ(model.y_extent, 50.0);
  EXPECT_EQ(model.vertical_extent, 1.0);
  EXPECT_EQ(model.layer_count, 1);
  // The leading 0 lets the nodes of layer k run from entry k - 1 plus 1 up to entry k, so layer 1
  // is 1 to 25 without a special case. The log leaves this 0 out.
  EXPECT_EQ(model.layer_last_node, (std::vector<std::int32_t>{0, 25}));
  EXPECT_EQ(model.log["Grid"]["Last node-number in layer"], parse_json("[25]"));
  EXPECT_EQ(model.log["GSF"][0]["TYPE"].asString(), "kor-vantexiv110");
  // Corner, border and inner cells.
  EXPECT_EQ(model.cells[0]->connections.size(), 2u);
  // Index 2 is row 0, column 2, a cell on the border but not in a corner; index 12 is row 2,
  // column 2, the middle of the grid. Neighbours across a corner do not count as connections.
  EXPECT_EQ(model.cells[2]->connections.size(), 3u);
  EXPECT_EQ(model.cells[12]->connections.size(), 4u);
  // Radius 10 on cells of side 10: the square reaches the boxes of the eight
  // cells around, and of no cell further away.
  EXPECT_EQ(model.cells[12]->vava->search_neighbours.size(), 9u);
  // The corner cell keeps itself and the three cells around it that exist: 2 x 2 = 4, as against 3
  // x 3 = 9 in the middle.
  EXPECT_EQ(model.cells[0]->vava->search_neighbours.size(), 4u);
  // Lookups: cell 14 (row 2, column 3) holds (35, 25).
  cls_cell* found = model.find_cell_in_layer(35.0, 25.0, 1);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->node, 14);
  // x = 55 lies beyond the extent of 50. A point outside the grid gives a null pointer and not the
  // nearest cell, so callers have to test the result.
  EXPECT_EQ(model.find_cell_in_layer(55.0, 25.0, 1), nullptr);
}

// Node numbers of a cell's links, in their order.
template <class List>
std::vector<int> nodes_of(const List& cells) {
  // Two models hold different cell objects, so their pointers can't be compared; the numbers can.
  // A null link becomes 0, which is free because nodes start at 1, and keeps its place in the
  // list.
  std::vector<int> nodes;
  for (const cls_cell* c : cells) nodes.push_back(c ? c->node : 0);
  return nodes;
}

// A grid large enough that its cells, connections and tree are built in
// several blocks on four threads: every cell must come out as on one
// thread (links, face flows and search neighbours in the same order), and
// as its place in the grid says.
TEST(vava_model_threads, BuildOnFourThreadsGivesTheCellsOfOneThread) {
  flow_files::temp_dir dir{"vava_threads"};
  rect_grid grid;
  // 100 x 101 = 10100 cells. The two sides differ, so that a mix-up of rows and columns would
  // change the expected counts.
  grid.ncols = 100;
  grid.nrows = 101;
  const std::string gsf = dir.file("grid.gsf");
  const std::string heads = dir.file("heads.asc");
  vava_files::write_gsf(gsf, grid);
  // Written ten to a line although a grid row has 100 cells. Line ends have no meaning among the
  // values, which are read as words.
  vava_files::write_values(heads, 6, std::vector<double>(static_cast<std::size_t>(grid.ncols * grid.nrows), 1.0), 10);
  Json::Value one_thread = vava_files::section(gsf, grid, 2.0, 0.25, 10.0, {heads});
  // Copied before THREAD_COUNT is set, so the two sections differ in that key alone and a
  // difference in the cells can come from nothing else.
  Json::Value four_threads = one_thread;
  four_threads["THREAD_COUNT"] = 4;
  cls_vava serial(one_thread);
  cls_vava threaded(four_threads);
  serial.read_model();
  threaded.read_model();
  ASSERT_FALSE(serial.error_flag) << serial.log.toStyledString();
  ASSERT_FALSE(threaded.error_flag) << threaded.log.toStyledString();
  ASSERT_EQ(threaded.cells.size(), serial.cells.size());
  for (std::size_t n = 0; n < serial.cells.size(); ++n) {
    const cls_cell* x = serial.cells[n];
    const cls_cell* y = threaded.cells[n];
    SCOPED_TRACE("node " + std::to_string(n + 1));
    // Cells run along a row first: index 205 in rows of 100 is row 2, column 5. The expected
    // counts are worked out from this place, so an error shared by both models would still be
    // found.
    const int row = static_cast<int>(n) / grid.ncols;
    const int column = static_cast<int>(n) % grid.ncols;
    // How many neighbours a cell has along one axis: 1 at either end, 2 in between. The
    // comparisons give 0 or 1 and are added.
    const auto sides = [](int at, int last) { return (at > 0) + (at < last); };
    // Edge neighbours within the grid; the square of half side 10 reaches
    // the boxes of the cells around (corners included) and the cell itself.
    const int across = sides(column, grid.ncols - 1), along = sides(row, grid.nrows - 1);
    // An inner cell has 2 + 2 = 4 connections and (2 + 1) x (2 + 1) = 9 search neighbours; a
    // corner has 1 + 1 = 2 and 2 x 2 = 4. The sizes are asserted before the lists, to make a
    // failure short to read.
    ASSERT_EQ(y->connections.size(), static_cast<std::size_t>(across + along));
    ASSERT_EQ(y->vava->search_neighbours.size(), static_cast<std::size_t>((across + 1) * (along + 1)));
    ASSERT_EQ(y->node, x->node);
    ASSERT_EQ(nodes_of(y->connections), nodes_of(x->connections));
    ASSERT_EQ(nodes_of(y->vava->search_neighbours), nodes_of(x->vava->search_neighbours));
    // Equal sizes are required first, because the loop below advances both iterators but tests
    // just that of x for the end.
    ASSERT_EQ(y->face_flow.size(), x->face_flow.size());
    // The entries are keyed by cell pointer, so again the nodes are compared, pair by pair in the
    // order of the containers.
    for (auto i = x->face_flow.begin(), j = y->face_flow.begin(); i != x->face_flow.end(); ++i, ++j)
      ASSERT_EQ(j->first->node, i->first->node);
  }
  // First, middle and last column, and in the next line the same for the rows: 101 rows of 10
  // reach 1010, so 1005 lies in the last. The y of 501 is off the centre of its cell, which a
  // lookup by area must not mind.
  for (const double x : {5.0, 505.0, 995.0})
    for (const double y : {5.0, 501.0, 1005.0}) {
      const cls_cell* found = threaded.find_cell_in_layer(x, y, 1);
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(found->node, serial.find_cell_in_layer(x, y, 1)->node);
    }
}

// A drift row is used in the event it names only: rows of events the model
// does not have are warned of, naming the file and the events; rows of its
// own events are not.
TEST_F(vava_fixture, DriftRowsOfEventsTheModelLacksAreWarnedOf) {
  const std::string wells = dir.file("wells.csv");
  Json::Value s = section();
  s["DRIFTS"].append(vava_files::well_drift(wells));
  for (const bool stray : {false, true}) {
    SCOPED_TRACE(stray);
    // The stream is a temporary, closed at the end of this statement, so the rows are on disk
    // before the model is made. Opening it again in the second pass replaces the file.
    std::ofstream(wells) << "X,Y,Q,EVENT,TERM,NAME\n25,25,1,E1,1,Pump\n"
                         << (stray ? "15,15,2,E7,1,Old\n35,35,2,e1,1,Lower\n25,15,1,E7,2,Other\n" : "");
    cls_vava model(s);
    model.read_model();
    ASSERT_FALSE(model.error_flag) << model.log.toStyledString();
    if (!stray) {
      // The row of E1 names an event of the model, so there must be no warnings at all, not merely
      // none about this file.
      EXPECT_FALSE(model.log.isMember("Warnings(s)")) << model.log.toStyledString();
      continue;
    }
    // E7 stands in two rows but is named once, which is why the count is 2. The row of e1 is a
    // stray too: names are compared with their case, and the model's event is E1.
    EXPECT_EQ(model.log["Warnings(s)"]["Message"],
              parse_json("[\"The drift file (" + wells +
                         ") holds rows of 2 EVENT name(s) that no EVENT of the model has (E7, e1): those rows are not "
                         "used. Check the EVENT column against the names of EVENTS.\"]"));
  }
}

TEST_F(vava_fixture, ACellSharingTwoEdgesWithANeighbourIsConnectedOnce) {
  // A 2 x 1 grid whose shared side is split in two edges: each cell names
  // the other on both.
  const std::string path = dir.file("split.gsf");
  {
    std::ofstream out(path);
    // Seven corner points. Points 2, 3 and 4 lie on the line x = 10, so the side between the two
    // cells consists of the edges 2-3 and 3-4.
    out << "kor-vantexiv110\n7\n1 0 0\n2 10 0\n3 10 5\n4 10 10\n5 0 10\n6 20 0\n7 20 10\n";
    // Cell 1 has centre (5, 5) and the five points 1 2 3 4 5. The last five numbers give the
    // neighbour across each edge in turn: 0 for none, 2 on the edges 2-3 and 3-4, then none twice.
    out << "1 5 5 5 1 2 3 4 5 0 2 2 0 0\n";
    // The same for cell 2 with the points 2 6 7 4 3: its last two edges, 4-3 and 3-2, lie against
    // cell 1.
    out << "2 15 5 5 2 6 7 4 3 0 0 0 1 1\n";
  }
  Json::Value s = section();
  s["GSF_FILE"]["FILE_NAME"] = path;
  // The grid has to be 2 by 1 to match the two records, as a file with more cells than the grid is
  // refused.
  s["GRID"]["NCOLS"] = 2;
  s["GRID"]["NROWS"] = 1;
  cls_vava model(s);
  model.read_model();
  ASSERT_FALSE(model.error_flag) << model.log.toStyledString();
  // One entry on each side in spite of two shared edges. A second entry would make the same
  // neighbour count twice in whatever goes through the connections.
  EXPECT_EQ(model.cells[0]->connections, std::vector<cls_cell*>{model.cells[1]});
  EXPECT_EQ(model.cells[1]->connections, std::vector<cls_cell*>{model.cells[0]});
}

TEST_F(vava_fixture, AFailedGsfFileIsAnErrorAndLeavesNoIndex) {
  Json::Value s = section();
  s["GSF_FILE"]["FILE_NAME"] = dir.file("absent.gsf");
  cls_vava model(s);
  model.read_model();
  EXPECT_TRUE(model.error_flag);
  // The same text is found twice: in the log entry of the GSF file and, in the next check, as the
  // error of the model itself.
  EXPECT_EQ(model.log["GSF"][0]["Error(s)"]["Message"].asString(),
            "Unable to open GSF file. It does not exist or is empty.");
  EXPECT_EQ(error_message(model), "Unable to open GSF file. It does not exist or is empty.");
  // Reading stops before anything is built on the geometry: no lookup trees, no variogram, no
  // search neighbours. The cells themselves were made by the constructor and are still there to be
  // asked.
  EXPECT_TRUE(model.layer_rtrees.empty());
  EXPECT_EQ(model.kriging_variogram, nullptr);
  EXPECT_TRUE(model.cells[12]->vava->search_neighbours.empty());
}

// NCOLS 4 over a GSF file of 5 x 5 cells: its first 20 records would be
// taken as a grid 4 wide, each cell's values landing on another cell.
TEST_F(vava_fixture, AGsfFileWithMoreCellsThanTheGridIsRefused) {
  Json::Value s = section();
  // NROWS stays 5, giving 20 cells for 25 records. The constructor accepts this because it refuses
  // a grid too large for its file, not one too small; the records are counted by read_model.
  s["GRID"]["NCOLS"] = 4;
  cls_vava model(s);
  ASSERT_FALSE(model.error_flag) << model.log.toStyledString();
  model.read_model();
  EXPECT_TRUE(model.error_flag);
  EXPECT_EQ(error_message(model), "The GSF file (" + gsf +
                                      ") holds more cell records than the 4 x 5 = 20 cells of the VAVA grid; it "
                                      "must describe exactly these cells.");
  EXPECT_EQ(model.log["Error(s)"]["File"].asString(), gsf);
  // The refusal comes before the index is built, so no point can be looked up in a grid of the
  // wrong shape.
  EXPECT_TRUE(model.layer_rtrees.empty());
}

TEST_F(vava_fixture, MasterTimingListsEveryStepAndOpensItsGridFile) {
  Json::Value s = section();
  s["EVENTS"] = Json::arrayValue;
  for (int i = 0; i < 8; ++i) {
    Json::Value e;
    // Durations of 1 to 8, so that the last column of a row tells which event it belongs to.
    e[vava_files::event_name(static_cast<std::size_t>(i))]["DURATION"] = 1.0 + i;
    e[vava_files::event_name(static_cast<std::size_t>(i))]["FILE_NAME"] = heads;
    s["EVENTS"].append(e);
  }
  cls_vava model(s);
  // The order of use: constructor, read_model, then set_master_timing, which is the step that
  // opens the head grids.
  model.read_model();
  model.set_master_timing();
  ASSERT_FALSE(model.error_flag) << model.log.toStyledString();
  const Json::Value& table = model.log["Master Timing Info"]["Table"];
  // The titles and eight steps. Unlike the list of periods in the constructor's log, this table is
  // not shortened.
  ASSERT_EQ(table.size(), 9u);
  EXPECT_EQ(table[0], parse_json(R"(["EVENT_TSTP", "EVENT_SPER", "TSTP_DELT"])"));
  // The eighth event: its one step, period 8, lasting 1 + 7 = 8.
  EXPECT_EQ(table[8], parse_json("[1, 8, 8.0]"));
  EXPECT_EQ(model.log["Master Timing Info"]["Description"].size(), 4u);
  for (const auto& step : model.master_time_steps) {
    ASSERT_EQ(step->items.size(), 1u);
    const binary_record_item& item = *step->items[0];
    EXPECT_EQ(item.text, "VAVA_EVENT");
    EXPECT_EQ(item.kind, 1);
    EXPECT_EQ(item.counts, std::vector<std::int64_t>{-999});
    // A step has one item for its whole grid file, with no positions noted in it: the file is read
    // from its start.
    EXPECT_TRUE(item.positions.empty());
    ASSERT_NE(item.stream, nullptr);
    EXPECT_TRUE(item.stream->good());
  }
}

// A head grid that cannot be opened, or that holds no value after its
// header lines, is an error of the master timing naming the file: loaded
// later, the event would leave every particle where it started.
TEST_F(vava_fixture, AnEventGridFileWithoutHeadsIsAnErrorOfTheMasterTiming) {
  // The two tails complete "The head grid file (" and the path, as put together in the loop. They
  // tell a file that can't be opened from one that opens but has nothing to give.
  const std::string unreadable = ") of EVENT E2 cannot be opened. It does not exist or cannot be read.";
  const std::string no_heads = ") of EVENT E2 holds no head values: it is empty or ends within its header lines.";
  std::ofstream(dir.file("empty.asc")).close();
  // Six lines are just the header of an .asc file, so the first value is missing. The next file
  // has the .grd ending, where five are expected, and stops after three, within the header.
  vava_files::write_values(dir.file("header_only.asc"), 6, {}, 0);
  vava_files::write_values(dir.file("short_header.grd"), 3, {}, 0);
  // Five header lines for a .grd file, then lines of a blank and a tab. The file goes on after its
  // header, yet has no word that could be a value.
  std::ofstream(dir.file("blank.grd")) << "a\nb\nc\nd\ne\n  \n\t\n";
  const struct {
    std::string file;
    std::string message_tail;
  } cases[] = {
      {dir.file("gone.asc"), unreadable},
      {dir.file("empty.asc"), no_heads},
      {dir.file("header_only.asc"), no_heads},
      {dir.file("short_header.grd"), no_heads},
      {dir.file("blank.grd"), no_heads},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // E1 gets a good file and the bad one comes second, so the message has to name the event at
    // fault and not just the first.
    cls_vava model(vava_files::section(gsf, grid, 2.0, 0.25, 10.0, {heads, c.file}));
    model.read_model();
    // Nothing is wrong yet: the constructor and read_model don't look into the head grids, so the
    // error below belongs to set_master_timing.
    ASSERT_FALSE(model.error_flag);
    model.set_master_timing();
    EXPECT_TRUE(model.error_flag);
    EXPECT_EQ(error_message(model), "The head grid file (" + c.file + c.message_tail);
  }
  // One value after the header is enough here; its reading is the load's.
  vava_files::write_values(dir.file("one_value.asc"), 6, {1.0}, 0);
  cls_vava model(vava_files::section(gsf, grid, 2.0, 0.25, 10.0, {heads, dir.file("one_value.asc")}));
  model.read_model();
  model.set_master_timing();
  EXPECT_FALSE(model.error_flag) << model.log.toStyledString();
  // The check leaves each stream clear at its start for the loader threads.
  for (const auto& step : model.master_time_steps) {
    EXPECT_TRUE(step->items[0]->stream->good());
    EXPECT_EQ(step->items[0]->stream->tellg(), 0);
  }
}

TEST(vava_grid_files, TheHeadGridFormIsToldByTheExtensionInAnyCase) {
  struct form_case {
    const char* name;
    int header_lines;
    bool first_row_first;
  };
  for (const form_case& c : std::vector<form_case>{{"heads.grd", 5, true},
                                                  {"heads.GRD", 5, true},
                                                  {"heads.Grd", 5, true},
                                                  {"dir.grd/heads.asc", 6, false},
                                                  {"heads.grd.txt", 6, false},
                                                  {"heads.asc", 6, false},
                                                  {"grd", 6, false}}) {
    SCOPED_TRACE(c.name);
    const head_grid_form form = head_grid_form_of(c.name);
    EXPECT_EQ(form.header_lines, c.header_lines);
    // The enumeration is compared down to a bool because the table tells two orders apart; a third
    // would need a column of its own.
    EXPECT_EQ(form.order == grid_row_order::first_row_first, c.first_row_first);
  }
}

TEST(vava_grid_files, ValuesAreWordsOfAnyWhiteSpaceAndMustAllBeNumbers) {
  std::vector<double> values;
  // Seven words with 6 asked for. Reading stops after the sixth, so the 7 is left and a longer
  // file is no error. Tabs, an empty line, a plus sign and a carriage return before the line end
  // are all accepted.
  std::istringstream mixed("1 2.5\t-3e2\n\n+4 5E-1\r\n6 7");
  EXPECT_EQ(read_grid_numbers(mixed, 6, values), "");
  EXPECT_EQ(values, (std::vector<double>{1, 2.5, -300, 4, 0.5, 6}));
  // The word must be a number to its end; taking the 3 and dropping the x would hide a damaged
  // file.
  std::istringstream glued("1 2 3x");
  EXPECT_EQ(read_grid_numbers(glued, 3, values), "value 3 of 3 (\"3x\") is not a finite number.");
  // Well formed as a number, but beyond the range of a double, so it would become infinite; it is
  // refused with the same text as a word that is no number.
  std::istringstream huge("1 1e999");
  EXPECT_EQ(read_grid_numbers(huge, 2, values), "value 2 of 2 (\"1e999\") is not a finite number.");
}

// A file that is no text grid (a device that never ends, a binary file) is
// refused at a bounded length instead of being read forever or into the
// memory: a header line without an end, a word without a blank.
TEST(vava_grid_files, EndlessLinesAndWordsAreRefusedAtABoundedLength) {
  // The form is given directly, since the test reads from memory and has no file name to tell it
  // by.
  const head_grid_form asc{6, grid_row_order::last_row_first};
  struct grid_case {
    const char* title;
    std::string bytes;
    std::string problem;
  };
  const std::string endless_header = "header line 1 runs on for more than 65536 characters without a line end";
  // The cases cover a header that never ends, the same in the second line, a word too long after a
  // complete header, a header with nothing behind it, and a line of exactly 65536 characters,
  // which is still accepted.
  for (const grid_case& c : std::vector<grid_case>{
           {"zeros without a line end", std::string(100000, '\0'), "cannot be read: " + endless_header},
           {"a long second header line", "h\n" + std::string(70000, 'x') + "\n",
            "cannot be read: header line 2 runs on for more than 65536"},
           {"a first value of 2000 characters", "1\n2\n3\n4\n5\n6\n" + std::string(2000, '7') + " 1",
            "cannot be read: its first value runs on for more than 1024 characters without a blank"},
           {"header lines only", "1\n2\n3\n4\n5\n6\n", "holds no head values"},
           {"a header line at the longest", std::string(65536, 'h') + "\n2\n3\n4\n5\n6\n1", ""}}) {
    SCOPED_TRACE(c.title);
    std::istringstream in(c.bytes);
    const std::string problem = head_grid_problem(in, asc);
    if (c.problem.empty()) {
      EXPECT_EQ(problem, "");
    } else {
      // Compared from the start of the text, so the cases need to give just as much as tells one
      // refusal from another.
      EXPECT_EQ(problem.rfind(c.problem, 0), 0u) << problem;
    }
    // Checked for the refused streams too. After reading to the end, the stream must have been
    // cleared before going back, as a failed stream gives -1 here.
    EXPECT_EQ(in.tellg(), 0) << "the stream is left at its start";
  }
  // The count and character form of the constructor is needed: a text literal would end at its
  // first zero character.
  std::istringstream zeros(std::string(100000, '\0'));
  // The same finding one level lower: header_lines_problem gives the bare reason, to which
  // head_grid_problem adds "cannot be read: ".
  EXPECT_EQ(header_lines_problem(zeros, 6).rfind(endless_header, 0), 0u);
  std::vector<double> values;
  // 1025 characters, one more than allowed, and as the second word, so the message has to count
  // its position rather than speak of the first value.
  std::istringstream long_word("1 " + std::string(1025, '2'));
  EXPECT_EQ(read_grid_numbers(long_word, 2, values),
            "value 2 of 2 runs on for more than 1024 characters without a blank; is it a text grid?");
  // 1023 zeros and a 1 are 1024 characters, just at the limit, and still read as the number 1.
  std::istringstream longest_word(std::string(1023, '0') + "1");
  EXPECT_EQ(read_grid_numbers(longest_word, 1, values), "");
  // The vector was handed to the failed read before; it now holds this one value, so a read
  // replaces what the vector held instead of adding to it.
  EXPECT_EQ(values, std::vector<double>{1.0});
}

}  // namespace
