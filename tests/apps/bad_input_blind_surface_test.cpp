// Surface water, processes and transport given input a new user might
// write, through the real program: each row edits one bundled example (some
// add a package the examples lack, built on the transport column) and the
// run must end with a clean stop that names the file, and the line where
// one is known, and gives its reason on the console and in the list file.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "example_variant.h"

namespace {

using bad_input_row = sim_test::variant_case;

// The transport column with dual-porosity flow (DPF) and transport (DPT)
// added: the immobile heads go to unit 53, the immobile transport has
// linear sorption and first-order decay. `dpf_record` and `dpt_record` are
// the first data lines of the two files.
// `transfer` is the immobile transport's mass-transfer rate.
std::vector<sim_test::file_edit> dual_column(const std::string& dpf_record, const std::string& dpt_record,
                                             const std::string& dpf_transfer = "0.01",
                                             const std::string& dpt_transfer = "0.001") {
  return {{"column.nam", "DATA(BINARY) 52 column.ucn\n",
           "DATA(BINARY) 52 column.ucn\nDPF 28 ../transport/column.dpf\nDPT 29 ../transport/column.dpt\n"
           "DATA(BINARY) 53 column.ihd\n"},
          {"column.dpf", "",
           "# immobile heads saved on unit 53\n" + dpf_record + "\nCONSTANT 1\nCONSTANT 10.0\nCONSTANT 0.3\nCONSTANT " +
               dpf_transfer + "\nCONSTANT 1.0E-4\n"},
          {"column.dpt", "",
           "# sorption and first-order decay in the immobile domain\n" + dpt_record +
               "\nCONSTANT 0.2\nCONSTANT 1.6\nCONSTANT " + dpt_transfer + "\nCONSTANT 0.1\nCONSTANT 0.001\nCONSTANT 0.0\n"}};
}

// The transport example's period made transient, with a specific storage.
std::vector<sim_test::file_edit> transient(std::vector<sim_test::file_edit> edits) {
  edits.push_back({"column.dis", "20 500 1 SS", "20 500 1 TR"});
  edits.push_back({"column.lpf", "CONSTANT 1\nCONSTANT 1\n", "CONSTANT 1\nCONSTANT 1\nCONSTANT 1.0E-5\n"});
  return edits;
}

const std::string BCT_OPTIONS = "1 0 1 1 0 0 0 0.0 1.0E-10 1 0 0.0 0 0 0\n";

const std::vector<bad_input_row>& rows() {
  static const std::vector<bad_input_row> table = {
      // A decay code above 3 reached the sorbed-phase terms, whose arrays only
      // codes 2 and 3 create: the run crashed.
      {"BCT zero-order decay code 4 with sorption", "transport", "column",
       {{"column.bct", BCT_OPTIONS, "1 0 1 1 0 1 0 0.0 1.0E-10 1 0 0.0 4 0 0\n"}},
       "column.bct",
       {"IZOD AND IFOD MUST EACH BE 0, 1, 2 OR 3 (IADSORB = 1, IZOD = 4, IFOD = 0, IDISP = 1)",
        "LINE 1 OF FILE \"../transport/column.bct\""}},
      {"BCT first-order decay code of two billion with sorption", "transport", "column",
       {{"column.bct", BCT_OPTIONS, "1 0 1 1 0 1 0 0.0 1.0E-10 1 0 0.0 0 2000000000 0\n"}},
       "column.bct", {"IZOD AND IFOD MUST EACH BE 0, 1, 2 OR 3"}},
      {"DPT zero-order decay code 4", "transport", "column", dual_column("0 53 0", "0 0 1 1 0 4 1"),
       "column.dpt",
       {"DPT: IZODIM = 4 IS NOT A DECAY CODE; IT MUST BE 0, 1, 2 OR 3",
        "LINE 2 OF FILE \"../transport/column.dpt\""}},
      {"DPT first-order decay code of two billion", "transport", "column",
       dual_column("0 53 0", "0 0 1 1 0 0 2000000000"), "column.dpt",
       {"DPT: IFODIM = 2000000000 IS NOT A DECAY CODE; IT MUST BE 0, 1, 2 OR 3"}},
      // Save units found before the first step, not at the first save.
      {"DPF immobile heads on a unit no file is open on", "transport", "column", dual_column("0 54 0", "0 0 1 1 0 0 1"),
       "column.dpf",
       {"DPF SAVES IMMOBILE HEADS ON UNIT 54, BUT NO FILE IS OPEN ON UNIT 54",
        "THE VALUE WAS READ AT FILE \"../transport/column.dpf\""}},
      {"DPF immobile drawdowns on the list file", "transport", "column", dual_column("0 53 7", "0 0 1 1 0 0 1"),
       "column.dpf", {"DPF SAVES IMMOBILE DRAWDOWNS ON UNIT 7, BUT UNIT 7 IS THE LIST FILE"}},
      {"DPT immobile concentrations on a unit no file is open on", "transport", "column",
       dual_column("0 53 0", "0 55 1 1 0 0 1"), "column.dpt",
       {"DPT SAVES IMMOBILE CONCENTRATIONS ON UNIT 55, BUT NO FILE IS OPEN ON UNIT 55"}},
      // The period's segment checks run after other packages have read
      // their input: the stop names the segment's own line.
      {"SFR channel roughness of 0", "simulator_stream", "stream",
       {{"stream.sfr", "1 1 0 0 300.0 0.0 0.0 0.0 0.03", "1 1 0 0 300.0 0.0 0.0 0.0 0.0"}}, "stream.sfr",
       {"ROUGHNESS COEFFICIENT WHEN ICALC = 1 IS LESS THAN OR EQUAL TO ZERO",
        "THE VALUE WAS READ AT LINE 20 OF FILE \"../simulator_stream/stream.sfr\""}},
      {"SFR roughness of a diversion read from its flow column", "simulator_stream", "stream",
       {{"stream.sfr", "2 1 0 1 0 40.0 0.0 0.0 0.0 0.03", "2 1 0 0 0 40.0 0.0 0.0 0.0 0.03"}}, "stream.sfr",
       {"ROUGHNESS COEFFICIENT WHEN ICALC = 1 IS LESS THAN OR EQUAL TO ZERO",
        "THE VALUE WAS READ AT LINE 23 OF FILE \"../simulator_stream/stream.sfr\""}},
      // Figures formed during the run from values read long before: the stop
      // names the line of those values, not the line read last (by then
      // another package's).
      {"lake precipitation of 1e30, a volume beyond single precision", "simulator_lake", "lake",
       {{"lake.lak", "0.0 0.001 0.0 0.0", "1.0E30 0.001 0.0 0.0"}}, "lake.lak",
       {"NON-FINITE RESULT: LAK PRECIP OF LAKE 1 IS Infinity IN STRESS PERIOD 1, TIME STEP 1",
        "THE VALUE WAS READ AT LINE 13 OF FILE \"../simulator_lake/lake.lak\""}},
      {"lake runoff of 3e38, an inflow sum beyond single precision", "simulator_lake", "lake",
       {{"lake.lak", "0.0 0.001 0.0 0.0", "0.0 0.001 3.0E38 0.0"}}, "lake.lak",
       {"NON-FINITE RESULT: LAK INFLOW SUM OF LAKE 1 IS Infinity",
        "THE VALUE WAS READ AT LINE 13 OF FILE \"../simulator_lake/lake.lak\""}},
      {"streambed conductivity of 3e38", "simulator_stream", "stream",
       {{"stream.sfr", "1 1 8 1 1 50.0 11 0.005 1.0 0.2", "1 1 8 1 1 50.0 11 0.005 1.0 3.0E38"}}, "stream.sfr",
       {"NON-FINITE RESULT: SFR STREAMBED CONDUCTANCE OF SEGMENT 1 REACH 1 IS Infinity",
        "THE VALUE WAS READ AT LINE 4 OF FILE \"../simulator_stream/stream.sfr\""}},
      {"channel width of 3e38", "simulator_stream", "stream", {{"stream.sfr", "5.0\n5.0\n", "3.0E38\n5.0\n"}},
       "stream.sfr",
       {"NON-FINITE RESULT: SFR DEPTH ITERATION OF SEGMENT 1 REACH 6 IS NaN",
        "THE VALUE WAS READ AT LINE 21 OF FILE \"../simulator_stream/stream.sfr\""}},
      // The cell's equation takes COND x STAGE in single precision.
      {"stream conductance of 3e38", "simulator_str", "str",
       {{"str.str", "1 1 8 1 1 300 11 50.0 9.5 10.5", "1 1 8 1 1 300 11 3.0E38 9.5 10.5"}}, "str.str",
       {"COND OF SEGMENT 1 REACH 1 (STRESS PERIOD 1, ROW 1) AT NODE 8 (LAYER 1, ROW 1, COLUMN 8) IS 0.300000E+39: "
        "ITS PRODUCT WITH STAGE (11.0000) IS BEYOND SINGLE PRECISION, NOT A FINITE NUMBER"}},
      // Coefficients the input takes times the cell's size in single
      // precision: near the largest single value they are no number at all,
      // found before at the solve, naming another package's line.
      {"interbed elastic storage of 3e38", "simulator_subsidence", "subsidence",
       {{"subsidence.sub", "CONSTANT 5.0E-5", "CONSTANT 3.0E38"}}, "subsidence.sub",
       {"SUB INPUT: ELASTIC INTERBED STORAGE OF NODE 2 (LAYER 1, ROW 1, COLUMN 2) TIMES THE CELL'S SIZE IS BEYOND "
        "SINGLE PRECISION, NOT A FINITE NUMBER",
        "THE VALUE WAS READ AT LINE 7 OF FILE \"../simulator_subsidence/subsidence.sub\""}},
      // In a transient period, where the rate enters the equations.
      {"dual-domain transfer rate of 3e38", "transport", "column",
       transient(dual_column("0 53 0", "0 0 1 1 0 0 1", "3.0E38")), "column.dpf",
       {"DPF INPUT: DUALDOMAIN TRANSFER RATE OF NODE 1 (LAYER 1, ROW 1, COLUMN 1) TIMES THE CELL'S SIZE IS BEYOND "
        "SINGLE PRECISION, NOT A FINITE NUMBER",
        "THE VALUE WAS READ AT LINE 6 OF FILE \"../transport/column.dpf\""}},
      {"immobile mass-transfer rate of 3e38", "transport", "column",
       dual_column("0 53 0", "0 0 1 1 0 0 1", "0.01", "3.0E38"), "column.dpt",
       {"DPT INPUT: DD MASS TRANSFER RATE OF NODE 1 (LAYER 1, ROW 1, COLUMN 1) TIMES THE CELL'S SIZE IS BEYOND "
        "SINGLE PRECISION, NOT A FINITE NUMBER",
        "THE VALUE WAS READ AT LINE 5 OF FILE \"../transport/column.dpt\""}},
      // A delay-bed thickness whose node spacing is 0 in single precision.
      {"delay-bed thickness of 1e-45", "simulator_subsidence", "subsidence",
       {{"subsidence.sub", "CONSTANT 2.0\nCONSTANT 1\n", "CONSTANT 1.0E-45\nCONSTANT 1\n"}}, "subsidence.sub",
       {"A VALUE OF ZERO WAS FOUND IN THE DZ ARRAY WHERE DELAY INTERBEDS OCCUR."}},
      {"fresh-water density of 1e-45", "transport", "column",
       {{"column.nam", "DATA(BINARY) 52 column.ucn\n", "DATA(BINARY) 52 column.ucn\nDDF 30 ../transport/column.ddf\n"},
        {"column.ddf", "", "1.0E-45 1025.0 35.0\n"}},
       "column.ddf",
       {"DDF INPUT: RECORD 1 GIVES A DENSITY RATIO RHOSTD / RHOFRESH OF",
        "BEYOND SINGLE PRECISION, NOT A FINITE NUMBER", "LINE 1 OF FILE \"../transport/column.ddf\""}},
      // An initial concentration 30 orders above the prescribed one: the
      // neighbours' terms swamp the 1.0E20 that holds the inflow cell, though
      // every coefficient is ordinary.
      {"initial concentration of 1e30 beside a prescribed 1", "transport", "column",
       {{"column.bct", "CONSTANT 0.0\nCONSTANT 0.0\n", "CONSTANT 0.0\nCONSTANT 1.0E30\n"}}, "column.pcb",
       {"CONCENTRATION NOT HELD: NODE 1 (LAYER 1, ROW 1, COLUMN 1) OF SPECIES 1 SHOULD HOLD 1.00000",
        "CHECK THE DISPERSIVITIES, POROSITIES, FLOWS AND CONCENTRATIONS AROUND IT"}},
  };
  return table;
}

TEST(BadInputBlindSurface, EachRowStopsCleanlyNamingTheFileAndTheReason) {
  for (const bad_input_row& row : rows()) {
    SCOPED_TRACE(row.title);
    temp_folder folder;
    const sim_test::variant_run run = sim_test::run_example_variant(folder, row.example, row.name, row.edits);
    sim_test::expect_clean_stop(run, row.file, row.reasons);
  }
}

}  // namespace
