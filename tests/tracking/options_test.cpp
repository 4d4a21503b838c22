/*
 * Feeds JSON sections to simulation_record::read_options and checks what comes back: the error
 * flag, the settings, the particles made, the log filed under the simulation's name and the text
 * printed to the console. The fixture holds a small stepped grid model and a folder of shapefiles,
 * and its read() makes a new record for each section. The model and the console capture are shared
 * by the reads of one test, so cell properties and the model's time step queue carry over from
 * read to read unless the test resets them. Larger tests walk a table of cases, changing one valid
 * section or cell at a time. The last test calls read_run_settings, which needs no model.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>

#include "cells/cell.h"
#include "shell/console.h"
#include "shell/temp_folder.h"
#include "support/console_capture.h"
#include "support/log_helpers.h"
#include "support/shapefile_writer.h"
#include "support/stepped_grid_model.h"
#include "tracking/particle.h"
#include "tracking/simulation_options.h"
#include "tracking_helpers.h"

namespace {

// Three columns by two rows of 10 x 10 cells, one layer; steps end at 10,
// 20 and 30.
grid_flow_model::layout small_grid() {
  // Cells are numbered from 1 along each row, top row first: cell 4 is column 1 of row 2, and cell
  // 6 spans x 20 to 30 and y 0 to 10. The coordinates and cell numbers in the tests below depend
  // on these sizes.
  grid_flow_model::layout g;
  g.ncol = 3;
  g.nrow = 2;
  g.dx = 10.0;
  g.dy = 10.0;
  g.dz = 5.0;
  g.top = 5.0;
  return g;
}

// GoogleTest builds a new fixture for each test, so changes to the cells or the queue never reach
// another test, but they do last from one read to the next within a test.
class OptionsTest : public ::testing::Test {
 protected:
  // Each start location is x, y, cell number, release time and, where given, local z. The two
  // defaults release at 0 and at 12, in cells 1 and 6; the backward test relies on both times.
  OptionsTest() : model(small_grid(), uniform_velocity, {10.0, 20.0, 30.0}) {
    // Cell 1 is column 1 of row 1 (the top row): x 0..10, y 10..20.
    write_start_locations(folder.file("start"), {{5.0, 15.0, 1, 0.0, 0.5}, {25.0, 5.0, 6, 12.0, 0.25}});
  }

  // A section that reads without error as it stands, which the tests then change in one place. The
  // attribute names differ in case from the CELLID, TIME and ZLOC fields that some tests write, so
  // reading also depends on names matching whatever their case.
  Json::Value section_with_points(const std::string& file = "start.shp") {
    Json::Value s;
    s["NAME"] = "sim";
    s["PARTICLE_START_LOCATIONS"]["SHAPEFILE"]["FILE_NAME"] = folder.file(file);
    s["PARTICLE_START_LOCATIONS"]["SHAPEFILE"]["CELLID_ATTR"] = "CellID";
    s["PARTICLE_START_LOCATIONS"]["SHAPEFILE"]["TIME_ATTR"] = "time";
    s["PARTICLE_START_LOCATIONS"]["SHAPEFILE"]["ZLOC_ATTR"] = "ZLOC";
    return s;
  }

  // Returns the record whether or not reading failed; the caller looks at error_flag. The model
  // goes in by pointer and is changed by the read: its cells' effective porosity and its time step
  // queue are both affected.
  std::unique_ptr<simulation_record> read(const Json::Value& section) {
    auto record = std::make_unique<simulation_record>();
    record->read_options(section, &model);
    return record;
  }

  temp_folder folder;
  stepped_grid_model model;
  // Gathers the output of all reads since the fixture was built, so a search made after a loop can
  // be satisfied by any turn of it.
  console_capture console;
};

// Since the record is const, looking up a missing key gives a null value instead of adding the
// key, and a null value reads as an empty text. The result is therefore "" when no error was
// logged, which makes it usable as the extra text of an assertion.
std::string error_message(const simulation_record& r) { return r.log[r.name]["Error(s)"]["Message"].asString(); }

// Empties one attribute of one record of a shapefile's table (a NULL value).
void write_null_attribute(const std::string& base, int record, int field) {
  // The base path comes without extension, and "r+b" opens the existing table for update. Records
  // and fields count from 0, while the messages under test count locations from 1: record 1 is
  // "Starting location 2". A failed ASSERT leaves only this helper, not the test that called it.
  DBFHandle table = DBFOpen((base + ".dbf").c_str(), "r+b");
  ASSERT_NE(table, nullptr);
  DBFWriteNULLAttribute(table, record, field);
  DBFClose(table);
}

// Writes `text` as it stands into one attribute of one record of a
// shapefile's table, whatever the field's type: a numeric field holding
// something that is no number.
void write_attribute_text(const std::string& base, int record, int field, std::string text) {
  // The text is a copy of the caller's, so data() gives a writable buffer. The direct write puts
  // the characters in the field without formatting them as a number, which is how "abc" can end up
  // in a numeric field.
  DBFHandle table = DBFOpen((base + ".dbf").c_str(), "r+b");
  ASSERT_NE(table, nullptr);
  DBFWriteAttributeDirectly(table, record, field, text.data());
  DBFClose(table);
}

// Cuts the last record (and the end-of-file mark) off a shapefile's table,
// leaving its header as it was; returns the table's record length.
int cut_last_record(const std::string& base) {
  DBFHandle table = DBFOpen((base + ".dbf").c_str(), "rb");
  // Read before DBFClose, which frees the handle and its fields with it.
  const int length = table->nRecordLength;
  DBFClose(table);
  const std::string file = base + ".dbf";
  // The last record is followed by one byte, the end-of-file mark, hence the extra 1. After the
  // cut a table of two records still announces two in its header but holds the bytes of one.
  std::filesystem::resize_file(file, std::filesystem::file_size(file) - 1 - static_cast<std::uintmax_t>(length));
  return length;
}
std::string error_action(const simulation_record& r) {
  return r.log[r.name]["Error(s)"]["Possible Action(s)"].asString();
}

}  // namespace

TEST_F(OptionsTest, DefaultsOfAnAlmostEmptySection) {
  Json::Value s;
  s["NAME"] = "plain";
  auto r = read(s);
  EXPECT_FALSE(r->error_flag);
  EXPECT_FALSE(r->backward);
  EXPECT_EQ(r->initial_step, 0.1);
  EXPECT_EQ(r->stagnation_dt, 1e-15);
  // Compared to within a few units in the last place, whereas the neighbouring defaults must match
  // to the bit.
  EXPECT_DOUBLE_EQ(r->euler_dt, 1e-16);
  EXPECT_EQ(r->adaptive_step_error, 1e-6);
  EXPECT_EQ(r->capture_radius, 10.0);
  EXPECT_FALSE(r->dispersion || r->retard || r->dopri || r->instant_capture || r->do_not_drop);
  const Json::Value& log = r->log["plain"];
  EXPECT_EQ(log["Tracking_Direction"].asString(), "Forward");
  EXPECT_EQ(log["Initial_Stepsize"].asDouble(), 0.1);
  EXPECT_FALSE(log.isMember("Euler_DT"));
  EXPECT_EQ(log["Simulation_End_Time"].asDouble(), 30.0);  // end of the last step
  EXPECT_TRUE(r->particles.empty());
  const std::string out = console.str();
  EXPECT_NE(out.find("Forward tracking"), std::string::npos);
  EXPECT_NE(out.find("4th-order Runge-Kutta Step-doubling Scheme"), std::string::npos);
  EXPECT_NE(out.find("No particles specified. Nothing to do."), std::string::npos);
  EXPECT_TRUE(model.time_step_queue.empty());  // the flow model was not asked
}

TEST_F(OptionsTest, NameDefaultIsAnnounced) {
  // An empty object, which is a valid section; a section that is a plain number is refused, as
  // OptionErrors shows.
  auto r = read(Json::Value(Json::objectValue));
  EXPECT_EQ(r->name, "NOTSET");
  EXPECT_NE(console.str().find("NAME KEY not specified. Setting to default: NOTSET"), std::string::npos);
}

// A name need not be a JSON string, but it becomes the key of the log entry, so the form in which
// a number is turned into text has to stay the same. Reals get eight decimals and an exponent of
// at least three digits: 2.5 becomes 2.50000000e+000. Whole numbers stay plain.
TEST_F(OptionsTest, NumbersGivenForTextsAreReadInTheLogsNumberForms) {
  struct name_case {
    const char* json;
    const char* name;
  };
  // 18446744073709551615 is the largest unsigned 64-bit value and does not fit a signed one, so it
  // checks that big whole numbers are neither wrapped to a negative nor turned into the exponent
  // form.
  for (const name_case& c : {name_case{"5", "5"}, name_case{"2.5", "2.50000000e+000"}, name_case{"-12", "-12"},
                             name_case{"1e-7", "1.00000000e-007"}, name_case{"18446744073709551615",
                                                                             "18446744073709551615"},
                             name_case{"true", "true"}}) {
    SCOPED_TRACE(c.json);
    Json::Value s;
    // Parsed from text so that the JSON itself decides the type: 5 is a whole number, 2.5 a real,
    // true a boolean.
    s["NAME"] = parse_json(c.json);
    s["DIRECTION"] = 7;  // neither "back" nor "rev": forward
    s["OPTIONS"] = parse_json("[3]");
    auto r = read(s);
    EXPECT_FALSE(r->error_flag);
    EXPECT_EQ(r->name, c.name);
    ASSERT_TRUE(r->log.isMember(c.name));
    EXPECT_EQ(r->log[c.name]["Tracking_Direction"].asString(), "Forward");
    EXPECT_EQ(r->log[c.name]["Option(s)"][0].asString(), "Ignoring unknown option 3");
    EXPECT_NE(console.str().find(c.name), std::string::npos);
  }
}

TEST_F(OptionsTest, EulerDtGivenOrNot) {
  Json::Value s;
  s["NAME"] = "e";
  // A value this far below 0 counts as not given: the default applies and no Euler_DT is logged. A
  // small negative value such as -1e-3 is an error instead, as OptionErrors shows, so the two must
  // be told apart.
  s["EULER_DT"] = -998.5;
  auto r = read(s);
  EXPECT_DOUBLE_EQ(r->euler_dt, 1e-16);
  EXPECT_FALSE(r->log["e"].isMember("Euler_DT"));
  s["EULER_DT"] = 1e-16;
  // The sign is dropped: -1e-15 is kept as 1e-15. EULER_DT at 1e-16 is then the smaller of the
  // two, which gives a warning and does not stop the reading.
  s["STAGNATION_DT"] = -1e-15;
  r = read(s);
  EXPECT_DOUBLE_EQ(r->euler_dt, 1e-16);
  EXPECT_EQ(r->stagnation_dt, 1e-15);
  EXPECT_EQ(r->log["e"]["Warning"].asString(), "Specified EULER_DT is less than STAGNATION_DT.");
}

TEST_F(OptionsTest, BackwardDirectionsAndTheirDefaults) {
  for (const char* direction : {"Backward", "reverse"}) {
    SCOPED_TRACE(direction);
    Json::Value s = section_with_points();
    s["DIRECTION"] = direction;
    // The record keeps the negative step that backward tracking uses, while the log shows its
    // size, 5.
    s["INITIAL_STEPSIZE"] = -5.0;
    s["PARTICLE_START_LOCATIONS"]["REPEAT_DT"] = 10.0;
    auto r = read(s);
    ASSERT_FALSE(r->error_flag) << error_message(*r);
    EXPECT_TRUE(r->backward);
    EXPECT_EQ(r->initial_step, -5.0);
    EXPECT_EQ(r->log["sim"]["Initial_Stepsize"].asDouble(), 5.0);
    EXPECT_EQ(r->log["sim"]["Tracking_Direction"].asString(), "Backward");
    EXPECT_EQ(r->log["sim"]["Simulation_End_Time"].asDouble(), 0.0);  // start of the first step
    // REPEAT_DT_STOP defaults to the model start: releases at 0; 12 and 2.
    ASSERT_EQ(r->particles.size(), 3u);
    // Particles are ordered by location first and by release second. Index 0 is the first
    // location, released at 0; indices 1 and 2 are both the second one, at 12 and 12 - 10 = 2. The
    // next release would be at -8, past the stop at 0.
    EXPECT_EQ(r->particles[1]->release_time, 12.0);
    EXPECT_EQ(r->particles[2]->release_time, 2.0);
    EXPECT_LT(r->particles[0]->next_step, 0.0);
  }
  EXPECT_NE(console.str().find("Backward tracking"), std::string::npos);
}

TEST_F(OptionsTest, OptionWordsFirstWordDecides) {
  Json::Value s;
  s["NAME"] = "o";
  // Mixed case on purpose of the check: the entries are compared without regard to case and logged
  // in lower case. "Dispersion_Retard" counts as dispersion alone, which is why retard stays off
  // below.
  for (const char* o : {"No_Dispersion", "Dispersion_Retard", "DOPRI", "instant_capture", "do_not_drop", "track_to",
                        "fancy"})
    s["OPTIONS"].append(o);
  auto r = read(s);
  EXPECT_TRUE(r->dispersion);
  EXPECT_FALSE(r->retard);
  EXPECT_TRUE(r->dopri);
  EXPECT_TRUE(r->instant_capture);
  EXPECT_TRUE(r->do_not_drop);
  const Json::Value& listed = r->log["o"]["Option(s)"];
  // Each entry given leaves one line in the log, in the order given, known or not: "no_dispersion"
  // at index 0 is listed as a recognised option, and "fancy" at index 6 as ignored without an
  // error.
  ASSERT_EQ(listed.size(), 7u);
  EXPECT_EQ(listed[0].asString(), "no_dispersion");
  EXPECT_EQ(listed[6].asString(), "Ignoring unknown option fancy");
  // With track_to the end of the simulation is no longer the end of the last flow step, 30.
  EXPECT_EQ(r->log["o"]["Simulation_End_Time"].asDouble(), 1e12);  // track_to
  EXPECT_NE(console.str().find("4/5th-order Dormand-Prince Runge-Kutta Scheme"), std::string::npos);
}

// Reading a section writes the effective porosity into the shared cells: 0.3 x 2 = 0.6 with the
// retard option. The second read, without the option, must put back 0.3, or a plain simulation
// would inherit the retardation of the one read before it.
TEST_F(OptionsTest, RetardSetsAndAPlainSimulationRestoresPorosity) {
  for (cls_cell* c : model.cells) c->retardation = 2.0;
  Json::Value s;
  s["NAME"] = "r";
  s["OPTIONS"].append("retard");
  read(s);
  for (cls_cell* c : model.cells) EXPECT_DOUBLE_EQ(c->effective_porosity, 0.6);
  s.removeMember("OPTIONS");
  read(s);
  for (cls_cell* c : model.cells) EXPECT_DOUBLE_EQ(c->effective_porosity, 0.3);
}

// The retardation acts only with the retard option and the dispersivities
// only with the dispersion option: a simulation checks them where it uses
// them, in the cells that take part (IBOUND not 0), and refuses naming the
// file, the cell, the value and the option; any value passes elsewhere.
TEST_F(OptionsTest, RetardationAndDispersivitiesAreCheckedWhereASimulationUsesThem) {
  // NaN compares false with every number, so a check that asks whether the value is below 0 would
  // let it pass. The NaN case below holds the reader to refusing it.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Infinity is above 0 and would meet the stated rule taken literally, yet it has to be refused
  // too, since the porosity multiplied by it would be infinite.
  const double inf = std::numeric_limits<double>::infinity();
  // One change to one cell, the options in force and the expected outcome. An empty message marks
  // a case in which the simulation must go on.
  struct use_case {
    const char* name;
    std::vector<const char*> options;
    std::function<void(cls_cell&)> change;  // of cell 4 (row 2, column 1)
    std::string message;                    // "" when the simulation goes on
    // The option that the possible action tells the user to leave out. It is the one that uses the
    // bad value, not simply the first one given: with dopri and retard it is retard.
    const char* option;
  };
  // The expected messages are put together from these pieces. The opening words must agree with
  // property_source, which is set on the model further down.
  const std::string cell = "The PATH file (m.path) gives the active cell 4 (layer 1) a ";
  const std::string retard_rule =
      "; with the retard option it must be above 0 (the effective porosity is the porosity times the retardation).";
  const std::string dispersion_rule = "; with the dispersion option it must be 0 or more.";
  const std::vector<use_case> table = {
      // A factor below 1 is physical: part of the pores is closed to the solute.
      {"retardation 0.5 with retard", {"retard"}, [](cls_cell& c) { c.retardation = 0.5; }, "", ""},
      {"values no option uses", {"dopri"},
       [&](cls_cell& c) {
         // With dopri alone neither retardation nor dispersivities are used, so even -1 and NaN
         // must pass.
         c.retardation = -1.0;
         c.dl = -1.0;
         c.dtv = nan;
       },
       "", ""},
      {"retardation 0 with retard", {"retard"}, [](cls_cell& c) { c.retardation = 0.0; },
       cell + "RETARDATION of 0" + retard_rule, "retard"},
      {"infinite retardation with retard", {"dopri", "retard"}, [&](cls_cell& c) { c.retardation = inf; },
       cell + "RETARDATION of Infinity" + retard_rule, "retard"},
      {"negative retardation of an inactive cell with retard", {"retard"},
       [](cls_cell& c) {
         // Inactive cells may hold fill values such as -999; the check must pass over them
         // although the retard option is on.
         c.retardation = -999.0;
         c.ibound = 0;
       },
       "", ""},
      {"negative retardation with dispersion alone", {"dispersion"}, [](cls_cell& c) { c.retardation = -1.0; }, "",
       ""},
      {"negative horizontal dispersivity with dispersion", {"dispersion"}, [](cls_cell& c) { c.dth = -0.5; },
       cell + "TRANSVERSE HORIZONTAL DISPERSIVITY of -0.5" + dispersion_rule, "dispersion"},
      {"vertical dispersivity that is no number with dispersion", {"dispersion"}, [&](cls_cell& c) { c.dtv = nan; },
       cell + "TRANSVERSE VERTICAL DISPERSIVITY of NaN" + dispersion_rule, "dispersion"},
      {"negative dispersivity of an inactive cell with dispersion", {"dispersion"},
       [](cls_cell& c) {
         c.dl = -999.0;
         c.ibound = 0;
       },
       "", ""},
  };
  model.property_source = "The PATH file (m.path)";
  model.property_file = "m.path";
  for (const use_case& c : table) {
    SCOPED_TRACE(c.name);
    // The cells outlive each case, so all of them go back to harmless values first. Without this a
    // negative retardation or an IBOUND of 0 left by one case would decide the result of the next.
    for (cls_cell* each : model.cells) {
      each->ibound = 1;
      each->retardation = 1.0;
      each->dl = each->dth = each->dtv = 0.0;
    }
    // Cell 4 is at index 3, as cell numbers start at 1. No starting location lies in it, so the
    // cases that make it inactive still produce their particles.
    c.change(*model.cells[3]);
    Json::Value s = section_with_points();
    for (const char* option : c.options) s["OPTIONS"].append(option);
    auto r = read(s);
    if (c.message.empty()) {
      EXPECT_FALSE(r->error_flag) << r->log.toStyledString();
      // Particles exist only if reading went on past the property check, so this shows more than
      // the missing error flag does.
      EXPECT_FALSE(r->particles.empty());
      continue;
    }
    EXPECT_TRUE(r->error_flag);
    EXPECT_EQ(error_message(*r), c.message);
    EXPECT_EQ(error_action(*r), "Correct the value in the PATH file, or leave out the " + std::string(c.option) +
                                    " option, and try again.");
    EXPECT_EQ(r->log[r->name]["Error(s)"]["File"].asString(), "m.path");
    EXPECT_TRUE(r->particles.empty());
  }
  // With the retard option the factor below 1 scales the porosity.
  for (cls_cell* each : model.cells) each->retardation = 1.0;
  // Porosity 0.3 x 0.5 = 0.15. The last case of the table left cell 4 with an IBOUND of 0 and only
  // the retardation was reset, so this also shows that the factor is applied in an inactive cell.
  model.cells[3]->retardation = 0.5;
  Json::Value s = section_with_points();
  s["OPTIONS"].append("retard");
  read(s);
  EXPECT_DOUBLE_EQ(model.cells[3]->effective_porosity, 0.15);

  // Properties every cell holds alike (a VAVA section), in no file: the
  // message says so, and no file is named.
  model.property_source = "The VAVA section";
  // With no property file the error must have no "File" entry at all. The section s still carries
  // the retard option, so the retardation of 0 is checked and refused.
  model.property_file.clear();
  // Makes the message speak of every cell rather than name the first one that fails, which would
  // point the user to a cell number that appears nowhere in the input.
  model.uniform_properties = true;
  for (cls_cell* each : model.cells) each->retardation = 0.0;
  auto r = read(s);
  EXPECT_EQ(error_message(*r), "The VAVA section gives every cell a RETARDATION of 0" + retard_rule);
  EXPECT_EQ(error_action(*r),
            "Correct the value in the flow model's section, or leave out the retard option, and try again.");
  EXPECT_FALSE(r->log[r->name]["Error(s)"].isMember("File"));
}

TEST_F(OptionsTest, RepeatedReleasesForwardWithMass) {
  // The record gives x, y, the attributes in field order and a vertex count. The mass of 8 is
  // chosen to divide evenly by the REPEAT of 4 set below.
  write_point_shapefile(folder.file("mass"), {{"CELLID", FTInteger}, {"TIME", FTDouble}, {"ZLOC", FTDouble}, {"M", FTDouble}, {"TAG", FTString}},
                        {{5.0, 15.0, {1, 0.0, 0.5, 8.0, std::string("a")}, 1}});
  Json::Value s = section_with_points("mass.shp");
  s["PARTICLE_START_LOCATIONS"]["REPEAT"] = 4;
  s["PARTICLE_START_LOCATIONS"]["REPEAT_DT"] = 10.0;
  // Releases fall at 0, 10 and 20; the next, at 30, is past the stop at 25. Three releases of 4
  // particles make the 12 expected.
  s["PARTICLE_START_LOCATIONS"]["REPEAT_DT_STOP"] = 25.0;
  s["PARTICLE_START_LOCATIONS"]["SHAPEFILE"]["MASS_ATTR"] = "m";
  s["PARTICLE_START_LOCATIONS"]["SHAPEFILE"]["ADDTL_ATTR"].append("tag");
  auto r = read(s);
  ASSERT_FALSE(r->error_flag) << error_message(*r);
  ASSERT_EQ(r->particles.size(), 12u);
  for (std::size_t i = 0; i < 12; ++i) {
    EXPECT_EQ(r->particles[i]->id, static_cast<int>(i + 1));
    // Whole-number division gives the release an index belongs to: particles 0 to 3 leave at 0, 4
    // to 7 at 10 and 8 to 11 at 20. The ids run on from 1 without a gap across releases.
    EXPECT_EQ(r->particles[i]->release_time, 10.0 * static_cast<double>(i / 4));
    EXPECT_TRUE(r->particles[i]->has_mass);
    // The mass is shared among the particles of one release, 8 / 4 = 2, and not among the
    // releases: each of the three carries the full 8.
    EXPECT_EQ(r->particles[i]->mass, 2.0);
    EXPECT_TRUE(r->particles[i]->string_attrs.empty());  // mass wins over attributes
  }
  const Json::Value& start = r->log["sim"]["Particle_Start_Locations"];
  EXPECT_EQ(start["Number_of_Particles"].asInt(), 12);
  EXPECT_EQ(start["Minimum_Release_Time"].asDouble(), 0.0);
  EXPECT_EQ(start["Attributes"]["Mass_Attr"].asString(), "m");
  EXPECT_NE(console.str().find("12 particles"), std::string::npos);
  // The flow model was given the sequence: releases from 0, to the end.
  EXPECT_EQ(model.time_step_queue.size(), 3u);
}

TEST_F(OptionsTest, RepeatedReleasesBackward) {
  // Time 100 lies after the end of the last flow step, 30, and particles are still made for it:
  // REPEAT_DT_STOP bounds the releases here, not the model's time.
  write_start_locations(folder.file("back"), {{5.0, 15.0, 1, 100.0}});
  Json::Value s = section_with_points("back.shp");
  s["DIRECTION"] = "backward";
  s["PARTICLE_START_LOCATIONS"]["REPEAT_DT"] = 30.0;
  s["PARTICLE_START_LOCATIONS"]["REPEAT_DT_STOP"] = 0.0;
  auto r = read(s);
  ASSERT_EQ(r->particles.size(), 4u);
  // Steps of 30 down from 100; the next would be -20, past the stop at 0.
  const double want[] = {100.0, 70.0, 40.0, 10.0};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(r->particles[i]->release_time, want[i]);
}

// Cell numbers 0 and 7 lie just outside the valid 1 to 6. Their times, -50 and -60, are lower than
// any other, so they would show up in the logged minimum if skipped locations were counted.
TEST_F(OptionsTest, SkippedAndLateLocations) {
  write_start_locations(folder.file("odd"),
                        {{5.0, 15.0, 0, -50.0}, {5.0, 15.0, 7, -60.0}, {5.0, 15.0, 1, 40.0}, {15.0, 15.0, 2, 3.0}});
  auto r = read(section_with_points("odd.shp"));
  ASSERT_FALSE(r->error_flag) << error_message(*r);
  ASSERT_EQ(r->particles.size(), 1u);  // time 40 lies after the model's end
  EXPECT_EQ(r->particles[0]->cell, model.cells[1]);
  // The start is moved in x by 1/8388608, which is 2 to the power -23. That sum has an exact
  // double value, so an exact comparison is sound.
  EXPECT_EQ(r->particles[0]->location.x, 15.0 + 1.0 / 8388608.0);
  const Json::Value& start = r->log["sim"]["Particle_Start_Locations"];
  EXPECT_EQ(start["Minimum_Release_Time"].asDouble(), 3.0);  // skipped cells do not count
  // The location at 40 releases no particle, yet its time still counts here, because its cell
  // number is valid.
  EXPECT_EQ(start["Maximum_Release_Time"].asDouble(), 40.0);
  EXPECT_EQ(r->log["sim"]["Warning(s)"][0].asString(),
            "2 starting location(s) skipped: their cell number lies outside 1 to 6.");
  // The model's steps run from 0 to 30: time 40 is outside, time 3 is not.
  EXPECT_EQ(r->log["sim"]["Warning(s)"][1].asString(),
            "1 starting location(s) have a release time outside the flow model's time, 0 to 30.");
  EXPECT_NE(console.str().find("1 starting location(s) have a release time outside"), std::string::npos);
  // REPEAT_DT_STOP is the model's end by default.
  EXPECT_EQ(r->log["sim"]["Warning(s)"][2].asString(),
            "1 starting location(s) release no particle: their release time lies beyond REPEAT_DT_STOP, 30.");
  EXPECT_EQ(r->log["sim"]["Warning(s)"].size(), 3u);
}

// A start on the edge or corner of its own cell is in that cell, whichever
// neighbour the half-open lookup would give the point to. Cell 1 spans x 0
// to 10 and y 10 to 20.
TEST_F(OptionsTest, StartsOnTheEdgesAndCornersOfTheirCellAreTaken) {
  struct place {
    const char* label;
    double x;
    double y;
    bool taken;
  };
  for (const place& c : {place{"west face", 0.0, 15.0, true}, place{"east face", 10.0, 15.0, true},
                         place{"south face", 5.0, 10.0, true}, place{"north face", 5.0, 20.0, true},
                         place{"south-west corner", 0.0, 10.0, true}, place{"north-east corner", 10.0, 20.0, true},
                         place{"north-west corner", 0.0, 20.0, true}, place{"south-east corner", 10.0, 10.0, true},
                         // Within what rounding the grid's coordinates to a
                         // thousandth of the 10 m cell's width moves its
                         // edges, sqrt(2) x 0.01 = 0.014, or beyond.
                         place{"a millimetre east", 10.001, 15.0, true},
                         place{"a millimetre north", 5.0, 20.001, true},
                         place{"a centimetre beyond the north-east corner", 10.007, 20.007, true},
                         place{"two centimetres east", 10.02, 15.0, false},
                         place{"two centimetres north", 5.0, 20.02, false},
                         place{"a tenth of the cell west", -1.0, 15.0, false}}) {
    SCOPED_TRACE(c.label);
    write_start_locations(folder.file("edge"), {{c.x, c.y, 1, 0.0}});
    auto r = read(section_with_points("edge.shp"));
    // A point is either taken or the whole read fails; a start beyond the tolerance is not quietly
    // dropped.
    EXPECT_EQ(r->error_flag, !c.taken) << error_message(*r);
    if (c.taken) {
      ASSERT_EQ(r->particles.size(), 1u);
      // The point at x 10, y 15 also touches cell 2. The particle must stay in the cell named by
      // its attribute, not in the one a lookup by coordinates would choose.
      EXPECT_EQ(r->particles[0]->cell, model.cells[0]);
    }
  }
}

// ZLOC is the place within the cell's saturated thickness: from 0 to 1.
// In an inactive cell the particle ends at once, and its height is not used.
TEST_F(OptionsTest, LocalZFromBottomToTop) {
  struct height {
    double zloc;
    bool active;
    bool taken;
  };
  for (const height& c : {height{0.0, true, true}, height{1.0, true, true}, height{0.25, true, true},
                          height{-0.001, true, false}, height{1.001, true, false}, height{5.0, true, false},
                          height{5.0, false, true}}) {
    SCOPED_TRACE(testing::Message() << "ZLOC " << c.zloc << (c.active ? " active" : " inactive"));
    model.cells[0]->ibound = c.active ? 1 : 0;
    // The first location is valid in every case. The error must therefore name location 2, and a
    // refusal must leave no particle at all, not the one from location 1.
    write_start_locations(folder.file("high"), {{5.0, 15.0, 1, 0.0, 0.5}, {5.0, 15.0, 1, 0.0, c.zloc}});
    auto r = read(section_with_points("high.shp"));
    EXPECT_EQ(r->error_flag, !c.taken);
    EXPECT_EQ(r->particles.size(), c.taken ? 2u : 0u);
    if (!c.taken) {
      char value[32];
      // The same number form as in the message: 5.0 prints as 5 and -0.001 in full.
      std::snprintf(value, sizeof value, "%.10g", c.zloc);
      EXPECT_EQ(error_message(*r), "Starting location 2 of " + folder.file("high.dbf") + " has the local z " + value +
                                       " (ZLOC_ATTR zloc); it must be from 0 (the cell's bottom) to 1 (its "
                                       "saturated top).");
      EXPECT_EQ(r->log[r->name]["Error(s)"]["File"].asString(), folder.file("high.dbf"));
    }
    // Both locations lie in cell 1, so the warning counts 2, and the local z of 5 is accepted
    // because the cell is inactive.
    if (!c.active) {
      EXPECT_EQ(r->log["sim"]["Warning(s)"][0].asString(),
                "2 starting location(s) lie in inactive cells: their particles end at once, with the status "
                "Inactive_Cell.");
    }
  }
  model.cells[0]->ibound = 1;
}

// More particles than the memory the process may have are refused before
// any is made, naming the simulation, the count and the memory.
TEST_F(OptionsTest, ParticlesBeyondTheMemoryAreRefusedBeforeAnyIsMade) {
#ifdef KVTXI_ADDRESS_SANITIZER
  GTEST_SKIP() << "the address sanitizer needs an address space without a limit";
#else
  write_start_locations(folder.file("many"), {{5.0, 15.0, 1, 0.0}, {15.0, 15.0, 2, 0.0}});
  Json::Value s = section_with_points("many.shp");
  // Spread over 5 million particles, 64 MB leaves about 13 bytes for each, so the request cannot
  // fit whatever the exact size of a particle.
  s["PARTICLE_START_LOCATIONS"]["REPEAT"] = 2500000;  // 5 million particles, far above 64 MB
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
  // The first number in this Linux file is the size of the process's address space in pages, the
  // quantity that RLIMIT_AS limits.
  std::ifstream statm("/proc/self/statm");
  unsigned long long pages = 0;
  ASSERT_TRUE(statm >> pages);
  rlimit held = saved;
  // The limit is what the process holds already plus 64 x 2^20 bytes. Only the soft limit is
  // lowered; the hard one keeps its value, so the process may raise the soft limit again
  // afterwards.
  held.rlim_cur = pages * static_cast<unsigned long long>(sysconf(_SC_PAGESIZE)) + (64ull << 20);
  ASSERT_EQ(setrlimit(RLIMIT_AS, &held), 0);
  auto r = read(s);
  // Restored before any assertion: a failing ASSERT returns from the test at once, and the rest of
  // the process would then run under the small limit.
  setrlimit(RLIMIT_AS, &saved);
  ASSERT_TRUE(r->error_flag);
  const std::string message = error_message(*r);
  // Searching backwards from position 0 tests for a prefix. The sizes in GB that follow depend on
  // the machine and the build, so only the words around them are compared.
  EXPECT_EQ(message.rfind("The simulation sim would have 5000000 particles, which need about ", 0), 0u) << message;
  EXPECT_NE(message.find(" GB of memory; only "), std::string::npos) << message;
  EXPECT_EQ(error_action(*r), fewer_particles_action);
  EXPECT_TRUE(r->particles.empty());
  EXPECT_EQ(r->particles.capacity(), 0u);  // nothing was even reserved
  EXPECT_TRUE(model.time_step_queue.empty());
  // The section keeps what was read before.
  EXPECT_EQ(r->log["sim"]["Particle_Start_Locations"]["File"].asString(), folder.file("many"));
#endif
}

TEST_F(OptionsTest, AShapefileWithoutPointsIsWarnedOf) {
  write_start_locations(folder.file("none"), {});
  auto r = read(section_with_points("none.shp"));
  // An existing shapefile with no records is only warned of, whereas one that cannot be opened is
  // an error.
  EXPECT_FALSE(r->error_flag);
  EXPECT_TRUE(r->particles.empty());
  EXPECT_EQ(r->log["sim"]["Warning(s)"][0].asString(),
            "The Starting Locations shapefile " + folder.file("none.shp") + " holds no points.");
}

TEST_F(OptionsTest, AdditionalAttributesByFieldType) {
  write_point_shapefile(folder.file("attr"),
                        {{"CELLID", FTInteger}, {"TIME", FTDouble}, {"ZLOC", FTDouble}, {"WELL", FTString},
                         {"N", FTInteger}, {"DEPTH", FTDouble}},
                        {{5.0, 15.0, {1, 0.0, 0.5, std::string("W-1"), 7, 2.5}, 1}});
  Json::Value s = section_with_points("attr.shp");
  // The values are sorted by the type of their field into three lists, and the names into three
  // matching ones in lower case. An unknown name is only reported, unlike a missing CELLID_ATTR,
  // TIME_ATTR or ZLOC_ATTR, which stops the reading.
  for (const char* a : {"depth", "WELL", "n", "missing"}) s["PARTICLE_START_LOCATIONS"]["SHAPEFILE"]["ADDTL_ATTR"].append(a);
  auto r = read(s);
  ASSERT_EQ(r->particles.size(), 1u);
  const cls_particle& p = *r->particles[0];
  EXPECT_EQ(p.double_attrs, std::vector<double>{2.5});
  EXPECT_EQ(p.string_attrs, std::vector<std::string>{"W-1"});
  EXPECT_EQ(p.int_attrs, std::vector<std::int32_t>{7});
  EXPECT_EQ(r->double_attr_names, std::vector<std::string>{"depth"});
  EXPECT_EQ(r->string_attr_names, std::vector<std::string>{"well"});
  EXPECT_EQ(r->int_attr_names, std::vector<std::string>{"n"});
  const Json::Value& listed = r->log["sim"]["Particle_Start_Locations"]["Attributes"]["Additional"];
  // The log keeps one entry for each name asked for, in that order, so the note on the missing one
  // is at index 3.
  EXPECT_EQ(listed[3].asString(), "Unable to find ATTR: missing in supplied shapefile. Ignoring.");
}

TEST_F(OptionsTest, NoShapefileStillSetsTheSequenceNotSetFileNameDoesNot) {
  Json::Value s;
  s["NAME"] = "n";
  s["PARTICLE_START_LOCATIONS"]["REPEAT"] = 1;
  auto r = read(s);
  EXPECT_FALSE(r->error_flag);
  EXPECT_TRUE(r->particles.empty());
  // Emptied because the model is shared: an empty queue at the end then speaks for the second read
  // alone.
  model.time_step_queue.clear();
  // The text NOTSET counts as no file name: reading ends early with a note on the console and no
  // error.
  s["PARTICLE_START_LOCATIONS"]["SHAPEFILE"]["FILE_NAME"] = "NOTSET";
  r = read(s);
  EXPECT_FALSE(r->error_flag);
  EXPECT_TRUE(model.time_step_queue.empty());
  EXPECT_NE(console.str().find("SHP FILE_NAME not specified. Nothing to do."), std::string::npos);
}

// Folder and base name the POSIX way, and the files they open.
TEST(ShapefilePath, SplitAtTheLastSeparatorAndTheLastDot) {
  // Only the part after the last dot goes, whatever its case, so start.points.shp keeps ".points"
  // and the dot in the folder data.v2 does no harm. A backslash counts as a separator and comes
  // out as a slash.
  const std::pair<const char*, const char*> cases[] = {
      {"./in/start.shp", "./in/start"},
      {"data.v2/start.shp", "data.v2/start"},
      {"data.v2/start.points.shp", "data.v2/start.points"},
      {"runs\\start.points.shp", "runs/start.points"},
      {"/abs/path/start", "/abs/path/start"},
      {"start.SHP", "start"},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(shapefile_base_path(name), want) << name;
}

TEST_F(OptionsTest, DottedFoldersOpenTheRightFiles) {
  std::filesystem::create_directories(folder.file("data.v2"));
  write_start_locations(folder.file("data.v2/start"), {{5.0, 15.0, 1, 0.0}, {15.0, 15.0, 2, 0.0}});
  auto r = read(section_with_points("data.v2/start.shp"));
  ASSERT_FALSE(r->error_flag) << error_message(*r);
  EXPECT_EQ(r->particles.size(), 2u);
  // The log holds the path without its extension, the common base of the .shp, .shx and .dbf
  // files.
  EXPECT_EQ(r->log["sim"]["Particle_Start_Locations"]["File"].asString(), folder.file("data.v2/start"));
}

// Every option error: its message and possible action, and nothing after it
// is read (no particles, no tracking sequence).
TEST_F(OptionsTest, OptionErrors) {
  write_start_locations(folder.file("ok"), {{5.0, 15.0, 1, 0.0}});
  write_start_locations(folder.file("noshp"), {{5.0, 15.0, 1, 0.0}});
  // Shape files come in threes. Removing one file after writing a complete set leaves the
  // attribute table readable, so the reader gets as far as opening the points.
  std::filesystem::remove(folder.file("noshp.shp"));
  write_start_locations(folder.file("noshx"), {{5.0, 15.0, 1, 0.0}});
  std::filesystem::remove(folder.file("noshx.shx"));
  write_point_shapefile(folder.file("line"), {{"CELLID", FTInteger}, {"TIME", FTDouble}, {"ZLOC", FTDouble}},
                        {{5.0, 15.0, {1, 0.0, 0.5}, 1}}, SHPT_ARC);
  write_point_shapefile(folder.file("empty"), {{"CELLID", FTInteger}, {"TIME", FTDouble}, {"ZLOC", FTDouble}},
                        {{5.0, 15.0, {1, 0.0, 0.5}, 0}});
  // The point (25, 5) lies in cell 6, but its attribute says cell 1.
  write_start_locations(folder.file("wrongcell"), {{25.0, 5.0, 1, 0.0}});
  write_start_locations(folder.file("late"), {{5.0, 15.0, 1, 5.0}});
  write_start_locations(folder.file("nan"), {{std::nan(""), 15.0, 1, 0.0}});
  write_point_shapefile(folder.file("textcell"), {{"CELLID", FTString}, {"TIME", FTDouble}, {"ZLOC", FTDouble}},
                        {{5.0, 15.0, {std::string("1"), 0.0, 0.5}}});
  write_point_shapefile(folder.file("halfcell"), {{"CELLID", FTDouble}, {"TIME", FTDouble}, {"ZLOC", FTDouble}},
                        {{5.0, 15.0, {1.5, 0.0, 0.5}}});
  write_start_locations(folder.file("nullcell"), {{5.0, 15.0, 1, 0.0}, {5.0, 15.0, 1, 0.0}});
  // Record 1, field 0 is the cell number of the second location. The first stays valid, so the
  // message has to count up to 2.
  write_null_attribute(folder.file("nullcell"), 1, 0);
  write_start_locations(folder.file("nulltime"), {{5.0, 15.0, 1, 0.0}});
  write_null_attribute(folder.file("nulltime"), 0, 1);
  write_start_locations(folder.file("texttime"), {{5.0, 15.0, 1, 0.0}});
  write_attribute_text(folder.file("texttime"), 0, 1, "abc");
  write_start_locations(folder.file("hugezloc"), {{5.0, 15.0, 1, 0.0}});
  // 1e999 is written like a number but exceeds the largest double, about 1.8e308. It has to be
  // told apart from "abc": the one is "no finite number", the other "no number".
  write_attribute_text(folder.file("hugezloc"), 0, 2, "1e999");
  write_point_shapefile(folder.file("mass"),
                        {{"CELLID", FTInteger}, {"TIME", FTDouble}, {"ZLOC", FTDouble}, {"KG", FTDouble}},
                        {{5.0, 15.0, {1, 0.0, 0.5, -2.0}}});
  write_start_locations(folder.file("cut"), {{5.0, 15.0, 1, 0.0}, {5.0, 15.0, 1, 0.0}});
  // The record length depends on the field widths chosen by the writer, so the expected message
  // takes it from the table itself.
  const int cut_record_length = cut_last_record(folder.file("cut"));

  const std::string attr_action = "Check starting locations shapefile and verify attr. is specified correctly.";
  // Each case makes one change to a section that is otherwise valid, so the error found can only
  // come from that change.
  struct error_case {
    const char* label;
    std::function<void(Json::Value&)> change;
    std::string message;
    std::string action;
    // The default lets a case leave out the file. The empty text then equals what a missing "File"
    // entry reads as, so such a case also checks that no file is named.
    std::string file = {};  // the entry's "File", when it names one
  };
  // The return type has to be written out: a lambda without it would return a copy, and the
  // changes made through it would be lost.
  auto shp = [](Json::Value& s) -> Json::Value& { return s["PARTICLE_START_LOCATIONS"]["SHAPEFILE"]; };
  // The file expected is the one to correct: the .dbf for attribute values, the .shp for shapes
  // and the .shx when the index is missing. A shapefile that does not exist at all is reported by
  // its .dbf. Positions in a text count bytes from 1, so "run" followed by a bad byte fails at
  // byte 4.
  const std::vector<error_case> cases = {
      {"options not an array", [](Json::Value& s) { s["OPTIONS"] = "dispersion"; },
       "SIMULATION OPTIONS must be specified as an array.", "See manual for details."},
      {"no attribute table", [&](Json::Value& s) { shp(s)["FILE_NAME"] = folder.file("none.shp"); },
       "Unable to open Starting Locations shapefile.", "Check file name and try again.", folder.file("none.dbf")},
      {"cellid missing", [&](Json::Value& s) { shp(s).removeMember("CELLID_ATTR"); },
       "CELLID_ATTR not specified or not present in SHP file.", attr_action, folder.file("ok.dbf")},
      {"time not a field", [&](Json::Value& s) { shp(s)["TIME_ATTR"] = "when"; },
       "TIME_ATTR not specified or not present in SHP file.", attr_action, folder.file("ok.dbf")},
      {"zloc missing", [&](Json::Value& s) { shp(s).removeMember("ZLOC_ATTR"); },
       "ZLOC_ATTR not specified or not present in SHP file.", attr_action, folder.file("ok.dbf")},
      {"mass not a field", [&](Json::Value& s) { shp(s)["MASS_ATTR"] = "kg"; },
       "MASS_ATTR not specified or not present in SHP file.", attr_action, folder.file("ok.dbf")},
      {"additional not an array", [&](Json::Value& s) { shp(s)["ADDTL_ATTR"] = "time"; },
       "Particle ADDTL_ATTRS must be specified as an array.", "See manual for details."},
      {"polylines", [&](Json::Value& s) { shp(s)["FILE_NAME"] = folder.file("line.shp"); },
       "Only POINT shapefiles are supported.", "Check Starting Locations shapefile. See manual for details.",
       folder.file("line.shp")},
      {"no .shp", [&](Json::Value& s) { shp(s)["FILE_NAME"] = folder.file("noshp.shp"); },
       "Unable to open the points (.shp) or their index (.shx) of the Starting Locations shapefile.",
       "Check that the .shp and .shx files lie beside the .dbf file and try again.", folder.file("noshp.shp")},
      {"no .shx", [&](Json::Value& s) { shp(s)["FILE_NAME"] = folder.file("noshx.shp"); },
       "Unable to open the points (.shp) or their index (.shx) of the Starting Locations shapefile.",
       "Check that the .shp and .shx files lie beside the .dbf file and try again.", folder.file("noshx.shx")},
      {"shape without a point", [&](Json::Value& s) { shp(s)["FILE_NAME"] = folder.file("empty.shp"); },
       "Starting location 1 of the shapefile " + folder.file("empty.shp") + " has no point.",
       "Check the starting locations shapefile.", folder.file("empty.shp")},
      {"point outside its cell", [&](Json::Value& s) { shp(s)["FILE_NAME"] = folder.file("wrongcell.shp"); },
       "Starting location 1 at (25, 5) does not lie in cell 1 of its cellid attribute.",
       "Check the coordinates and the CELLID_ATTR values of the starting locations.", folder.file("wrongcell.shp")},
      {"point that is no place", [&](Json::Value& s) { shp(s)["FILE_NAME"] = folder.file("nan.shp"); },
       "Starting location 1 of " + folder.file("nan.shp") + " lies at (nan, 15), which is not a place.",
       "Check the starting locations shapefile.", folder.file("nan.shp")},
      {"cell number a text field", [&](Json::Value& s) { shp(s)["FILE_NAME"] = folder.file("textcell.shp"); },
       "The attribute cellid (CELLID_ATTR) of " + folder.file("textcell.dbf") +
           " is a text field; it must hold numbers.",
       attr_action, folder.file("textcell.dbf")},
      {"cell number not whole", [&](Json::Value& s) { shp(s)["FILE_NAME"] = folder.file("halfcell.shp"); },
       "Starting location 1 of " + folder.file("halfcell.dbf") +
           " has the cell number 1.5 (CELLID_ATTR cellid); a cell number is a whole number.",
       "Check the starting locations shapefile.", folder.file("halfcell.dbf")},
      {"empty cell number", [&](Json::Value& s) { shp(s)["FILE_NAME"] = folder.file("nullcell.shp"); },
       "Starting location 2 of " + folder.file("nullcell.dbf") + " has no value of its CELLID_ATTR attribute cellid.",
       "Check the starting locations shapefile.", folder.file("nullcell.dbf")},
      {"empty release time", [&](Json::Value& s) { shp(s)["FILE_NAME"] = folder.file("nulltime.shp"); },
       "Starting location 1 of " + folder.file("nulltime.dbf") + " has no value of its TIME_ATTR attribute time.",
       "Check the starting locations shapefile.", folder.file("nulltime.dbf")},
      {"release time that is no number", [&](Json::Value& s) { shp(s)["FILE_NAME"] = folder.file("texttime.shp"); },
       "Starting location 1 of " + folder.file("texttime.dbf") +
           " has the value \"abc\" of its TIME_ATTR attribute time, which is no number.",
       "Check the starting locations shapefile.", folder.file("texttime.dbf")},
      {"local z beyond any number", [&](Json::Value& s) { shp(s)["FILE_NAME"] = folder.file("hugezloc.shp"); },
       "Starting location 1 of " + folder.file("hugezloc.dbf") +
           " has the value \"1e999\" of its ZLOC_ATTR attribute zloc, which is no finite number.",
       "Check the starting locations shapefile.", folder.file("hugezloc.dbf")},
      {"negative mass",
       [&](Json::Value& s) {
         // The mass is read only when MASS_ATTR names a field, so the file alone would not bring
         // out the error.
         shp(s)["FILE_NAME"] = folder.file("mass.shp");
         shp(s)["MASS_ATTR"] = "KG";
       },
       "Starting location 1 of " + folder.file("mass.dbf") + " has the mass -2 (MASS_ATTR kg); it must be 0 or more.",
       "Check the starting locations shapefile.", folder.file("mass.dbf")},
      {"attribute table cut short", [&](Json::Value& s) { shp(s)["FILE_NAME"] = folder.file("cut.shp"); },
       "The attribute table " + folder.file("cut.dbf") +
           " of the Starting Locations shapefile is cut short: its header gives 2 records of " +
           std::to_string(cut_record_length) + " bytes, but the file holds 1 of them.",
       "Check Starting Locations shapefile. See manual for details.", folder.file("cut.dbf")},
      {"file name holding a zero byte",
       [&](Json::Value& s) { shp(s)["FILE_NAME"] = std::string(folder.file("ok") + std::string("\0.shp", 5)); },
       "FILE_NAME holds a zero byte (\\u0000, byte " + std::to_string(folder.file("ok").size() + 1) +
           " of the text), which no text of the input may hold: a file name would end there.",
       "See manual for details."},
      {"name not UTF-8", [&](Json::Value& s) { s["NAME"] = "run\xff\xfe"; },
       "NAME is not valid UTF-8 text (byte 0xFF, byte 4 of the text); save the input file in UTF-8.",
       "See manual for details."},
      {"capture radius below 0", [](Json::Value& s) { s["CAPTURE_RADIUS"] = -5.0; },
       "CAPTURE_RADIUS must be 0 or more.", "See manual for details."},
      {"repeat 0", [](Json::Value& s) { s["PARTICLE_START_LOCATIONS"]["REPEAT"] = 0; },
       "REPEAT must be at least 1.", "See manual for details."},
      {"repeat_dt 0", [](Json::Value& s) { s["PARTICLE_START_LOCATIONS"]["REPEAT_DT"] = 0.0; },
       "REPEAT_DT must be greater than 0.", "See manual for details."},
      {"repeat_dt negative", [](Json::Value& s) { s["PARTICLE_START_LOCATIONS"]["REPEAT_DT"] = -10.0; },
       "REPEAT_DT must be greater than 0.", "See manual for details."},
      {"repeat_dt lost in rounding",
       [&](Json::Value& s) {
         // Doubles near 5 lie about 9e-16 apart, so 5 + 1e-20 is 5 again and stepping from release
         // to release would never end. The stop equals the release time, so the interval is
         // refused even where no second release is due.
         shp(s)["FILE_NAME"] = folder.file("late.shp");
         s["PARTICLE_START_LOCATIONS"]["REPEAT_DT"] = 1e-20;
         s["PARTICLE_START_LOCATIONS"]["REPEAT_DT_STOP"] = 5.0;
       },
       "REPEAT_DT 1e-20 is too small to advance the release time 5.", "Increase REPEAT_DT."},
      {"releases beyond counting",
       [](Json::Value& s) {
         // The location releases at 0, giving 10 / 1e-9 = 10000000000 releases after the first
         // one. The count must be worked out beforehand, as it is far beyond the largest 32-bit
         // int, 2147483647.
         s["PARTICLE_START_LOCATIONS"]["REPEAT_DT"] = 1e-9;
         s["PARTICLE_START_LOCATIONS"]["REPEAT_DT_STOP"] = 10.0;
       },
       // 10 / 1e-9 releases after the first one.
       "The simulation sim would have 10000000001 particles: its starting locations and their REPEAT settings give "
       "more than 2147483647 particles.",
       fewer_particles_action},
      {"releases without end",
       [](Json::Value& s) {
         // 1e308 / 1e-300 would be 1e608, which overflows a double to infinity. The message must
         // still be readable, hence "more than 1e308" in place of a count.
         s["PARTICLE_START_LOCATIONS"]["REPEAT_DT"] = 1e-300;
         s["PARTICLE_START_LOCATIONS"]["REPEAT_DT_STOP"] = 1e308;
       },
       "The simulation sim would have more than 1e308 particles: its starting locations and their REPEAT settings "
       "give more than 2147483647 particles.",
       fewer_particles_action},
      {"section not an object", [](Json::Value& s) { s = Json::Value(5); },
       "The simulation's section must be an object of its settings (NAME, DIRECTION, PARTICLE_START_LOCATIONS ...).",
       "See manual for details."},
      {"a REPEAT beyond counting",
       [](Json::Value& s) { s["PARTICLE_START_LOCATIONS"]["REPEAT"] = Json::Int64(9223372036854775807LL); },
       "The simulation sim would have about 9.223372037e+18 particles: its starting locations and their REPEAT "
       "settings give more than 2147483647 particles.",
       fewer_particles_action},
      {"initial step 0", [](Json::Value& s) { s["INITIAL_STEPSIZE"] = 0.0; }, "INITIAL_STEPSIZE must not be 0.",
       "See manual for details."},
      {"step error 0", [](Json::Value& s) { s["ADAPTIVE_STEP_ERROR"] = 0; }, "ADAPTIVE_STEP_ERROR must not be 0.",
       "See manual for details."},
      {"stagnation 0", [](Json::Value& s) { s["STAGNATION_DT"] = 0; }, "STAGNATION_DT must not be 0.",
       "See manual for details."},
      {"euler negative", [](Json::Value& s) { s["EULER_DT"] = -1e-3; }, "EULER_DT must be greater than 0.",
       "See manual for details."},
      {"euler 0", [](Json::Value& s) { s["EULER_DT"] = 0.0; }, "EULER_DT must be greater than 0.",
       "See manual for details."},
      {"step of the wrong type", [](Json::Value& s) { s["INITIAL_STEPSIZE"] = "big"; },
       "INITIAL_STEPSIZE must be a finite number.", "See manual for details."},
      {"repeat not whole", [](Json::Value& s) { s["PARTICLE_START_LOCATIONS"]["REPEAT"] = 2.5; },
       "REPEAT must be a whole number.", "See manual for details."},
      // Texts: an array or an object is refused with the value model's reason.
      {"name an array", [](Json::Value& s) { s["NAME"] = parse_json(R"(["sim"])"); },
       "NAME cannot be read as a text: Type is not convertible to string.", "See manual for details."},
      {"direction an object", [](Json::Value& s) { s["DIRECTION"] = Json::Value(Json::objectValue); },
       "DIRECTION cannot be read as a text: Type is not convertible to string.", "See manual for details."},
      {"option an array", [](Json::Value& s) { s["OPTIONS"] = parse_json(R"(["dispersion", ["retard"]])"); },
       "An entry of SIMULATION OPTIONS cannot be read as a text: Type is not convertible to string.",
       "See manual for details."},
      {"shapefile name an array", [&](Json::Value& s) { shp(s)["FILE_NAME"] = parse_json("[1]"); },
       "FILE_NAME cannot be read as a text: Type is not convertible to string.", "See manual for details."},
      {"cellid an object", [&](Json::Value& s) { shp(s)["CELLID_ATTR"] = parse_json(R"({"a": 1})"); },
       "CELLID_ATTR cannot be read as a text: Type is not convertible to string.", "See manual for details."},
      {"additional entry an array", [&](Json::Value& s) { shp(s)["ADDTL_ATTR"] = parse_json(R"([["time"]])"); },
       "An entry of ADDTL_ATTR cannot be read as a text: Type is not convertible to string.",
       "See manual for details."},
  };
  for (const error_case& c : cases) {
    SCOPED_TRACE(c.label);
    // A queue left by an earlier case would make the check at the end of this one fail, or hide
    // which case filled it.
    model.time_step_queue.clear();
    Json::Value s = section_with_points("ok.shp");
    c.change(s);
    auto r = read(s);
    EXPECT_TRUE(r->error_flag);
    EXPECT_EQ(error_message(*r), c.message);
    EXPECT_EQ(error_action(*r), c.action);
    // Looked up under the record's own name and not under "sim", because some cases spoil the NAME
    // or the whole section.
    EXPECT_EQ(r->log[r->name]["Error(s)"]["File"].asString(), c.file);
    EXPECT_TRUE(r->particles.empty());
    // An error must stop the reading before the flow model is given its tracking sequence.
    EXPECT_TRUE(model.time_step_queue.empty());
  }
  EXPECT_NE(console.str().find("Bad file name."), std::string::npos);
}

// These settings are read by a method of their own that takes no flow model, so plain records will
// do. A text is refused as not whole, while 0 and -3 are whole numbers outside the range, which is
// why the messages differ.
TEST(RunSettings, ThreadCountAndLargestStep) {
  struct setting_case {
    Json::Value section;
    bool error;
    std::string message;
  };
  // Builds a section with a single key; the other settings keep their defaults.
  auto with = [](const char* key, Json::Value v) {
    Json::Value s;
    s[key] = v;
    return s;
  };
  const std::vector<setting_case> cases = {
      {Json::Value(Json::objectValue), false, ""},
      {with("THREAD_COUNT", 4), false, ""},
      {with("THREAD_COUNT", 0), true, "THREAD_COUNT must be a whole number from 1 to 1024."},
      {with("THREAD_COUNT", -3), true, "THREAD_COUNT must be a whole number from 1 to 1024."},
      {with("THREAD_COUNT", "four"), true, "THREAD_COUNT must be a whole number."},
      {with("MAX_STEPSIZE", 0.0), true, "MAX_STEPSIZE must be greater than 0."},
      {with("MAX_STEPSIZE", 2.5), false, ""},
      // The default STAGNATION_DT is 1e-15: no step could be longer.
      {with("MAX_STEPSIZE", 1e-15), true,
       "STAGNATION_DT (1e-15) must be smaller than MAX_STEPSIZE (1e-15): every step would count as stagnation."},
      {with("MAX_STEPSIZE", 2e-15), false, ""},
  };
  for (const setting_case& c : cases) {
    // A new record for each case, so that an error flag set by one cannot carry over to the next.
    simulation_record r;
    r.read_run_settings(c.section);
    EXPECT_EQ(r.error_flag, c.error) << c.section.toStyledString();
    if (c.error) {
      // The sections have no NAME, so the error is filed under the name the record starts with.
      EXPECT_EQ(r.log[r.name]["Error(s)"]["Message"].asString(), c.message);
    }
  }
  simulation_record r;
  r.read_run_settings(with("THREAD_COUNT", 4));
  EXPECT_EQ(r.thread_count, 4);
  // MAX_STEPSIZE was not given, so this is its default.
  EXPECT_EQ(r.max_stepsize, 1e6);
}
