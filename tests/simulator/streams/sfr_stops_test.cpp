// Every stop of the stream input, with the text it leaves on the list file
// (or, for this system's own checks, names the file and the record).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sfr_fixture.h"
#include "simulator/core/value_ranges.h"
#include "simulator/core/model_state.h"
#include "simulator/lakes/lak_state.h"

namespace {

using sfr_fixture::grid;

// Reach records give layer, row, column, segment, reach number and length. These two put segment 1
// in row 3, first 100 long in column 4, then 300 long in column 5, so the dimension line before
// them has to announce two reaches.
const std::string two_reaches = "1 3 4 1 1 100.0\n1 3 5 1 2 300.0\n";
// The period line "1 0 0" announces one segment record. That record has segment 1, ICALC 1, no
// outflow segment and no upstream segment, and ends in the roughness 0.03. The upstream and
// downstream rows each give conductivity, thickness, elevation and width, so the bed drops from 10
// to 6 and the slope is positive. Cases with a fault elsewhere append this text so that the
// segment data cannot be what stops them.
const std::string icalc1 = "1 0 0\n1 1 0 0 0.0 40.0 0.0 0.0 0.03\n2.0 1.0 10.0 10.0\n1.0 1.0 6.0 20.0\n";
// Dimension line for two reaches in one segment, without parameters. The fifth value is the
// Manning constant and the last is the stream output unit, 0 here. It ends in a newline, so a case
// can append its reach records directly.
const std::string plain = "2 1 0 0 1.0 0.0001 0 0\n";

// Period line, then one ICALC 2 segment with its section rows.
std::string icalc2(const std::string& x, const std::string& z, const std::string& roughness = "0.03 0.05") {
  // With ICALC 2 the roughness field holds two numbers, channel then bank, which is why the M17
  // and M18 cases pass pairs such as "0.0 0.05". The end rows stop after the elevation, with no
  // width, because the width follows from the eight-point section in the x and z rows.
  return "1 0 0\n1 2 0 0 0.0 0.0 0.0 0.0 " + roughness + "\n2.0 1.0 10.0\n1.0 1.0 6.0\n" + x + "\n" + z + "\n";
}
std::string icalc4(int points, const std::string& q, const std::string& d, const std::string& w) {
  // The point count is written as given and is not derived from the rows, so the two can disagree.
  // The 51-point case uses this: it passes one value per row and still expects the message about
  // the count, which therefore has to be checked before the rows are read in full. The rows follow
  // in the order flow, depth, width.
  return "1 0 0\n1 4 0 0 " + std::to_string(points) + " 0.0 0.0 0.0 0.0\n2.0 1.0 10.0\n1.0 1.0 6.0\n" + q + "\n" + d +
         "\n" + w + "\n";
}
// A valid section: x starts at 0 and never decreases, and no z is negative. The M13 to M15 cases
// each alter one number of it. Points are counted through x and then z, so a negative last z is
// reported as point 8 + 8 = 16.
const std::string x8 = "0 10 20 21 31 32 42 52", z8 = "4 3 2 0 0 2 3 4";

// ISFROPT 2 reach records (unsaturated flow, one wave set of one column).
std::string isfropt2(const std::string& reach_tail) {
  // The negative reach count makes the reader take the extra fields at the end of the dimension
  // line: ISFROPT, trailing waves, columns and wave sets, here 2 1 1 1. After the length, the
  // reach record holds streambed top, slope, thickness and conductivity. The tail adds saturated
  // content, initial content and the Brooks-Corey exponent, so "0.3 0.4 3.5" starts wetter than
  // saturation. The segment's end rows hold just a width, as the reach supplies the rest.
  return "-1 1 0 0 1.0 0.0001 0 0 2 1 1 1\n1 3 4 1 1 100.0 19.5 0.01 1.0 2.0 " + reach_tail +
         "\n1 0 0\n1 1 0 0 0.0 0.0 0.0 0.0 0.03\n10.0\n20.0\n";
}

// Three segments of one reach each, their first records' numbers as given
// (segment, ICALC 1, outflow, upstream[, IPRIOR]).
std::string three_segments(const std::string& first, const std::string& second, const std::string& third) {
  // The three reaches lie side by side in row 3, columns 4 to 6, one per segment, and the period
  // line announces three segment records to match the three arguments.
  std::string sfr = "3 3 0 0 1.0 0.0001 0 0\n1 3 4 1 1 100.0\n1 3 5 2 1 100.0\n1 3 6 3 1 100.0\n3 0 0\n";
  // Each segment gets the same valid flows, roughness and end rows, so the routes in the arguments
  // are the one thing that differs between the loop cases. A segment with a positive upstream
  // number needs the fifth value, IPRIOR: "2 1 1 1 0" is segment 2 flowing into segment 1 while
  // also diverting from it.
  for (const std::string& numbers : {first, second, third})
    sfr += numbers + " 0.0 40.0 0.0 0.0 0.03\n2.0 1.0 10.0 10.0\n1.0 1.0 6.0 20.0\n";
  return sfr;
}

// ISFROPT 3 reach records (as isfropt2, with the zone's conductivity).
std::string isfropt3(const std::string& reach_tail) {
  // The tail needs four values here: saturated content, initial content, exponent and vertical
  // conductivity. With "0.3 0.2 3.5 -0.5" the last one is the fault, and with "1.5 0.2 3.5 0.5"
  // the first.
  return "-1 1 0 0 1.0 0.0001 0 0 3 1 1 1\n1 3 4 1 1 100.0 19.5 0.01 1.0 2.0 " + reach_tail +
         "\n1 0 0\n1 1 0 0 0.0 0.0 0.0 0.0 0.03\n10.0\n20.0\n";
}

// One row of the table: a complete stream file that ends in a stop, and the text the stop must
// leave. Rows are filled by position, so a row that sets a later field has to spell out the ones
// before it, as the altitude case does with "grid{}, 1, true".
struct stop_case {
  const char* name;
  std::string sfr;
  // Matched as a substring, so a row may give just the telling part of a long message. Blanks and
  // line breaks inside it count, and the part after its last newline must also appear on the
  // console.
  std::string expected;  // in the list file
  // The surrounding model. A row replaces the default when its stop depends on other packages, on
  // open units or on the heads.
  grid g = grid{};
  int periods = 1;
  // Marks the transmissivity of the layers as varying before the stream file is read. The altitude
  // case needs it for its stop on a streambed below the cell bottom.
  bool head_dependent = false;
};

// Builds the table of stops. Each file should be valid up to its one fault, because the first stop
// reached ends the reading: a second fault placed earlier would bring a different message and hide
// the check under test. A new row should therefore start from the shared fragments above and
// change as little as possible.
std::vector<stop_case> cases() {
  // Puts a BCF6 entry in the name file for the ISFROPT 2 conflict. The test adds the m.bcf file
  // that the entry refers to.
  grid bcf;
  bcf.extra_name_lines = "BCF6 13 m.bcf\n";
  // Opens unit 40 as text and unit 41 as binary. The cases pick units against this pair: 41 is
  // open but of the wrong kind for text, -40 asks for binary on a text file, and 42 and 77 are not
  // open at all.
  grid with_output;
  with_output.extra_name_lines = "DATA 40 out.txt\nDATA(BINARY) 41 out.bin\n";
  // A head of 5 in a steady-state period lies below the streambed bottom of the rows that use this
  // grid, 19.5 - 1.0 = 18.5. An unsaturated zone therefore exists under the reach, and its missing
  // conductivity or exponent matters.
  grid dry;
  dry.head = 5.0;
  dry.periods = {"1.0 1 1.0 SS"};
  // Several rows rest on arithmetic. In the altitude case reach 2 has its bottom at 15.5 - 1.0 =
  // 14.5, under the cell bottom of 15, and its cell number is 2 x 20 + 5 = 45. Wave slots per
  // reach are 50000 x 50000 x 1 = 2500000000, above the int limit of 2147483647. In the next row
  // 1000 x 1000 x 1000 still fits for one reach, but three reaches need 3000000000. The parameter
  // case multiplies its value -1.0 by the factor 2.0 and so reports -2.00000.
  std::vector<stop_case> c = {
      {"slope not positive (R1)", "-2 1 0 0 1.0 0.0001 0 0 1\n1 3 4 1 1 100.0 10.0 0.0 1.0 2.0\n",
       " ***ERROR***  SLOPE IS SPECIFIED LESS THAN OR EQUAL TO ZERO FOR SEGMENT       1 REACH       1\n"
       " PROGRAM IS STOPPING"},
      {"segment above NSS (R3)", plain + "1 3 4 1 1 100.0\n1 3 5 2 1 300.0\n",
       " SEGMENT MUST BE GREATER THAN 0 AND LESS THAN NSS"},
      {"first reach in segment 2 (R4)", "2 2 0 0 1.0 0.0001 0 0\n1 3 4 2 1 100.0\n",
       " SEGMENTS MUST BE IN ORDER FROM 1 THROUGH NSS"},
      {"segment 2 starting at reach 2 (R5)", "3 2 0 0 1.0 0.0001 0 0\n" + two_reaches + "1 3 6 2 2 100.0\n",
       " EACH SEGMENT MUST START WITH REACH 1, AND\n REACHES MUST BE NUMBERED CONSECUTIVELY"},
      {"residual content not below saturated (R6)", isfropt2("0.0 0.0 3.5"),
       " RESIDUAL WATER CONTENT IS EQUAL OR GREATER THAN SATURATED WATER CONTENT. CHECK INPUT DATA FOR SPECIFIC "
       "YIELD AND SATURATED WATER CONTENT"},
      {"initial content above saturated (R7)", isfropt2("0.3 0.4 3.5"),
       " INITIAL WATER CONTENT IS GREATER THAN SATURATED WATER CONTENT. CHECK INPUT DATA"},
      {"REACHINPUT with parameters (M6)", "REACHINPUT\n2 1 1 1 1.0 0.0001 0 0 0\n",
       "KEYWORD \"REACHINPUT\" IS SPECIFIED AND NSFRPAR IS GREATER THAN  ZERO \n  ALTERNATE SFR7 OPTIONS DO NOT "
       "SUPPORT PARAMETERS--PROGRAM STOPPING"},
      {"BCF with ISFROPT 2 (M7)", "-2 1 0 0 1.0 0.0001 0 0 2 1 1 1\n",
       "If the BCF Package is used and unsaturated flow is active then ISFROPT must equal 3 or 5. --PROGRAM "
       "STOPPING", bcf},
      {"last reach below its cell (A1 to A3)",
       "-2 1 0 0 1.0 0.0001 0 0 1\n1 3 4 1 1 100.0 17.0 0.01 1.0 2.0\n1 3 5 1 2 300.0 15.5 0.01 1.0 2.0\n",
       // A1 and A3 are list-directed: one blank before each text.
       "  REACHES WITH ALTITUDE ERRORS:\n    NRCH    SEG  REACH      STR.ELEV.      CELL-BOT.\n     45      1      2     "
       "14.5000000     15.0000000\n  MODEL STOPPING DUE TO REACH ALTITUDE ERROR",
       grid{}, 1, true},
      {"segment out of range in a period (item 6A)", plain + two_reaches + "1 0 0\n2 1 0 0 0.0 0.0 0.0 0.0 0.03\n",
       " SEGMENT NUMBER (NSEG) OUT OF RANGE:      2\n READING ENTRY      1 OF ITEM 6A"},
      {"segment out of range in a parameter (item 4A)",
       "2 1 1 1 1.0 0.0001 0 0\n" + two_reaches + "SP1 SFR 1.0 1\n-2 1 0 0 0.0 0.0 0.0 0.0 0.03\n",
       " SEGMENT NUMBER (NSEG) OUT OF RANGE:     -2\n READING ENTRY      1 OF ITEM 4A"},
      {"table of 1 point", plain + two_reaches + icalc4(1, "1", "1", "1"),
       " NUMBER OF POINTS USED TO RELATE STREAMFLOW WITH STREAM DEPTH AND WIDTH FOR SEGMENT      1 IS LESS THAN TWO"},
      {"table of 51 points", plain + two_reaches + icalc4(51, "1", "1", "1"),
       " FOR SEGMENT      1 NUMBER OF POINTSUSED TO RELATE STREAMFLOW WITH DEPTH AND WIDTH IS    51\n\n WHICH IS MORE "
       "THAN MAXIMUM NUMBER OF 50 POINTS"},
      {"segment defined twice (M5)",
       "2 2 0 0 1.0 0.0001 0 0\n1 3 4 1 1 100.0\n1 3 5 2 1 300.0\n2 0 0\n1 1 0 0 0.0 0.0 0.0 0.0 0.03\n2.0 1.0 "
       "10.0 10.0\n1.0 1.0 6.0 20.0\n1 1 0 0 0.0 0.0 0.0 0.0 0.03\n2.0 1.0 10.0 10.0\n1.0 1.0 6.0 20.0\n",
       "     *** ERROR ***  DATA FOR SEGMENT     1 WERE DEFINED  2 TIMES (INSTEAD OF ONCE)"},
      {"downstream end higher with ICALC 1 (M7)",
       plain + two_reaches + "1 0 0\n1 1 0 0 0.0 0.0 0.0 0.0 0.03\n2.0 1.0 6.0 10.0\n1.0 1.0 10.0 20.0\n",
       "     *** ERROR ***  SLOPE IS ZERO OR NEGATIVE FOR SEGMENT No.    1   SLOPE MUST BE POSITIVE WHEN ICALC IS  1"},
      {"section not starting at 0 (M13)", plain + two_reaches + icalc2("0.001 10 20 21 31 32 42 52", z8),
       " *** ERROR *** EIGHT POINT CROSS SECTION FOR STREAM SEGMENT      1 DOES NOT BEGIN WITH ZERO FOR FIRST VALUE "
       "--PROGRAM STOPPING"},
      {"negative x (M14)", plain + two_reaches + icalc2("0 10 -20 21 31 32 42 52", z8),
       " *** ERROR *** STREAM SEGMENT      1 HAS A NEGATIVE X DISTANCE FOR POINT     3 INPUT VALUE IS -0.200E+02"},
      {"negative z (M15)", plain + two_reaches + icalc2(x8, "4 3 2 0 0 2 3 -4"),
       " *** ERROR *** STREAM SEGMENT      1 HAS A NEGATIVE Z DISTANCE FOR POINT    16 INPUT VALUE IS -0.400E+01"},
      {"ICALC 1 roughness 0 (M16)",
       plain + two_reaches + "1 0 0\n1 1 0 0 0.0 0.0 0.0 0.0 0.0\n2.0 1.0 10.0 10.0\n1.0 1.0 6.0 20.0\n",
       "*** ERROR *** ROUGHNESS COEFFICIENT WHEN ICALC = 1 IS LESS THAN OR EQUAL TO ZERO\n\n VALUE IS  0.000E+00"},
      {"channel roughness 0 (M17)", plain + two_reaches + icalc2(x8, z8, "0.0 0.05"),
       "*** ERROR *** ROUGHNESS COEFFICIENT FOR CHANNEL WHEN ICALC =2 IS LESS THAN OR EQUAL TO ZERO"},
      {"bank roughness 0 (M18)", plain + two_reaches + icalc2(x8, z8, "0.03 -1.0"),
       "*** ERROR *** ROUGHNESS COEFFICIENT FOR BANK WHEN ICALC =2 IS LESS THAN OR EQUAL TO ZERO\n\n VALUE IS -1.000E+00"},
      {"flows not increasing (M22)", plain + two_reaches + icalc4(3, "1 1 2", "0.1 0.2 0.3", "1 2 3"),
       " *** ERROR *** SEGMENT NUMBER      1HAS SPECIFIED FLOW VALUE OF   1.00E+00 IN LOCATION     2 THAT IS LESS "
       "THAN OR EQUAL TO PRECEDING VALUE"},
      {"depths not increasing (M23)", plain + two_reaches + icalc4(3, "1 2 3", "0.1 0.3 0.3", "1 2 3"),
       " *** ERROR *** SEGMENT NUMBER      1HAS SPECIFIED DEPTH VALUE OF   3.00E-01 IN LOCATION     3 THAT IS LESS "
       "THAN OR EQUAL TO PRECEDING VALUE"},
      {"more segment records than NSS", plain + two_reaches + "2 0 0\n",
       " CANNOT SPECIFY MORE THAN NSS STREAM SEGMENTS"},
      {"no segment records in period 1", plain + two_reaches + "-1 0 0\n",
       "  ***  STREAM SEGMENTS MUST BE DEFINED FOR FIRST STRESS PERIOD; CODE STOPPING ***"},
      // This system's own checks: file and record named.
      {"reach cell below the grid", plain + "3 3 4 1 1 100.0\n",
       "SFR INPUT (UNIT 30 (FILE m.sfr)): REACH RECORD 1: CELL (LAYER 3, ROW 3, COLUMN 4) IS OUTSIDE THE GRID"},
      {"reach cell beyond the columns", plain + "1 3 4 1 1 100.0\n1 3 21 1 2 300.0\n",
       "REACH RECORD 2: CELL (LAYER 1, ROW 3, COLUMN 21) IS OUTSIDE THE GRID"},
      {"reach length 0", plain + "1 3 4 1 1 0.0\n", "SFR INPUT: RCHLEN OF SEGMENT 1 REACH 1 (REACH RECORD 1) IS 0.00000; IT MUST BE ABOVE 0"},
      {"ISFROPT 6", "-2 1 0 0 1.0 0.0001 0 0 6\n", "DIMENSION LINE: ISFROPT 6 IS NOT ONE OF 0 TO 5"},
      {"ISFROPT -1", "-2 1 0 0 1.0 0.0001 0 0 -1\n", "DIMENSION LINE: ISFROPT -1 IS NOT ONE OF 0 TO 5"},
      {"ICALC 5", plain + two_reaches + "1 0 0\n1 5 0 0 0.0 0.0 0.0 0.0\n",
       "ITEM 6A ENTRY 1: ICALC 5 OF SEGMENT 1 IS NOT ONE OF 0 TO 4"},
      {"ICALC -1", plain + two_reaches + "1 0 0\n1 -1 0 0 0.0 0.0 0.0 0.0\n",
       "ITEM 6A ENTRY 1: ICALC -1 OF SEGMENT 1 IS NOT ONE OF 0 TO 4"},
      {"wave slots beyond int", "-3 1 0 0 1.0 0.0001 0 0 2 50000 50000 1\n",
       "DIMENSION LINE: WAVE SLOTS PER REACH (2500000000)"},
      {"wave slots of all reaches beyond int", "-3 1 0 0 1.0 0.0001 0 0 2 1000 1000 1000\n",
       "DIMENSION LINE: WAVE SLOTS OF ALL REACHES (3000000000)"},
      {"segment rows beyond int", "2 2147483647 1 2 1.0 0.0001 0 0\n", "DIMENSION LINE: NSS + NPARSEG (2147483649)"},
      {"no unsaturated columns", "-2 1 0 0 1.0 0.0001 0 0 2 1 0 1\n",
       "DIMENSION LINE: WITH UNSATURATED FLOW THE NUMBER OF COLUMNS (0) AND OF WAVE SETS (1) MUST BE AT LEAST 1"},
      {"no wave sets", "-2 1 0 0 1.0 0.0001 0 0 2 1 1 0\n", "AND OF WAVE SETS (0) MUST BE AT LEAST 1"},
      {"tabular files without rows", "TABFILES 2 0\n" + plain,
       "TABFILES LINE: 2 INFLOW FILES NEED A ROW COUNT OF AT LEAST 1"},
      {"more tabular files than segments", "TABFILES 2 2\n" + plain + two_reaches + icalc1,
       "TABFILES LINE: 2 INFLOW FILES ARE MORE THAN THE NUMBER OF SEGMENTS (NSS = 1)"},
      {"tabular segment out of range", "TABFILES 1 2\n" + plain + two_reaches + icalc1 + "5 2 40\n",
       "TABULAR INFLOW RECORD 1: SEGMENT 5 IS NOT ONE OF 1 TO NSS", with_output},
      {"tabular rows beyond the maximum", "TABFILES 1 2\n" + plain + two_reaches + icalc1 + "1 3 40\n",
       "TABULAR INFLOW RECORD 1: ROW COUNT 3 IS NOT ONE OF 1 TO 2", with_output},
      {"tabular unit is the stream file", "TABFILES 1 2\n" + plain + two_reaches + icalc1 + "1 2 30\n",
       "TABULAR INFLOW RECORD 1: UNIT 30 IS NOT AN OPEN TEXT FILE OTHER THAN THIS ONE", with_output},
      {"tabular unit binary", "TABFILES 1 2\n" + plain + two_reaches + icalc1 + "1 2 41\n",
       "UNIT 41 IS NOT AN OPEN TEXT FILE", with_output},
      {"tabular unit not open", "TABFILES 1 2\n" + plain + two_reaches + icalc1 + "1 2 77\n",
       "UNIT 77 IS NOT AN OPEN TEXT FILE", with_output},
      {"output unit not open", "2 1 0 0 1.0 0.0001 0 42\n" + two_reaches + icalc1,
       "DIMENSION LINE: STREAM OUTPUT UNIT 42 IS NOT AN OPEN TEXT FILE", with_output},
      {"output unit binary", "2 1 0 0 1.0 0.0001 0 41\n" + two_reaches + icalc1,
       "DIMENSION LINE: STREAM OUTPUT UNIT 41 IS NOT AN OPEN TEXT FILE", with_output},
      {"negative output unit on a text file", "2 1 0 0 1.0 0.0001 0 -40\n" + two_reaches + icalc1,
       "DIMENSION LINE: STREAM OUTPUT UNIT -40 IS NOT AN OPEN BINARY FILE", with_output},
      {"ICALC 3 CDPTH 0",
       plain + two_reaches + "1 0 0\n1 3 0 0 0.0 0.0 0.0 0.0 0.0 0.4 2.0 0.3\n2.0 1.0 10.0\n1.0 1.0 6.0\n",
       "SFR INPUT: CDPTH OF SEGMENT 1 IS 0.00000; IT MUST BE ABOVE 0", grid{}},
      {"ICALC 3 FDPTH negative",
       plain + two_reaches + "1 0 0\n1 3 0 0 0.0 0.0 0.0 0.0 0.5 -0.4 2.0 0.3\n2.0 1.0 10.0\n1.0 1.0 6.0\n",
       "SFR INPUT: FDPTH OF SEGMENT 1 IS -0.400000; IT MUST BE ABOVE 0"},
      {"ICALC 3 AWDTH 0",
       plain + two_reaches + "1 0 0\n1 3 0 0 0.0 0.0 0.0 0.0 0.5 0.4 0.0 0.3\n2.0 1.0 10.0\n1.0 1.0 6.0\n",
       "SFR INPUT: AWDTH OF SEGMENT 1 IS 0.00000; IT MUST BE ABOVE 0"},
      {"table width 0 after the first", plain + two_reaches + icalc4(3, "1 2 3", "0.1 0.2 0.3", "1 0 3"),
       "SFR INPUT: WDTHTAB OF LOCATION 2 OF THE TABLE OF SEGMENT 1 IS 0.00000; IT MUST BE ABOVE 0", grid{}},
      {"diversion from the last segment",
       "2 2 0 0 1.0 0.0001 0 0\n1 3 4 1 1 100.0\n1 3 5 2 1 300.0\n2 0 0\n"
       "1 1 0 2 0 0.0 0.0 0.0 0.0 0.03\n2.0 1.0 10.0 10.0\n1.0 1.0 6.0 20.0\n"
       "2 1 0 0 0.0 0.0 0.0 0.0 0.03\n2.0 1.0 10.0 10.0\n1.0 1.0 6.0 20.0\n",
       "SEGMENT 1 DIVERTS FROM SEGMENT 2; A DIVERSION MUST TAKE ITS WATER FROM A SEGMENT BEFORE THE LAST"},
      {"no conductivity under an unsaturated zone", isfropt2("0.3 0.2 3.5"),
       "SEGMENT 1 REACH 1: THE UNSATURATED ZONE NEEDS A VERTICAL CONDUCTIVITY AND A BROOKS-COREY EXPONENT", dry},
      {"negative streambed conductivity of a reach",
       "-2 1 0 0 1.0 0.0001 0 0 1\n1 3 4 1 1 100.0 10.0 0.01 1.0 -2.0\n",
       "SFR INPUT: STRHC1 OF SEGMENT 1 REACH 1 (REACH RECORD 1) IS -2.00000; IT MUST BE 0 OR MORE"},
      {"negative streambed conductivity upstream",
       plain + two_reaches + "1 0 0\n1 1 0 0 0.0 40.0 0.0 0.0 0.03\n-2.0 1.0 10.0 10.0\n1.0 1.0 6.0 20.0\n",
       "SFR INPUT: HCOND1 OF THE UPSTREAM END OF SEGMENT 1 IS -2.00000; IT MUST BE 0 OR MORE"},
      {"negative streambed conductivity downstream",
       plain + two_reaches + "1 0 0\n1 1 0 0 0.0 40.0 0.0 0.0 0.03\n2.0 1.0 10.0 10.0\n-0.5 1.0 6.0 20.0\n",
       "SFR INPUT: HCOND2 OF THE DOWNSTREAM END OF SEGMENT 1 IS -0.500000; IT MUST BE 0 OR MORE"},
      // The parameter's factor is positive, its value negative: the product
      // is refused when the instance is activated.
      {"negative streambed conductivity of a parameter",
       "2 1 1 1 1.0 0.0001 0 0\n" + two_reaches +
           "SP1 SFR -1.0 1\n1 1 0 0 0.0 0.0 0.0 0.0 0.03\n2.0 1.0 10.0 10.0\n1.0 1.0 6.0 20.0\n0 0 0 1\nSP1\n",
       "SFR INPUT: HCOND1 OF THE UPSTREAM END OF SEGMENT 1 IS -2.00000; IT MUST BE 0 OR MORE"},
      {"outflow segment above NSS",
       plain + two_reaches + "1 0 0\n1 1 3 0 0.0 40.0 0.0 0.0 0.03\n2.0 1.0 10.0 10.0\n1.0 1.0 6.0 20.0\n",
       "ITEM 6A ENTRY 1: OUTFLOW SEGMENT 3 OF SEGMENT 1 IS ABOVE THE NUMBER OF SEGMENTS (NSS = 1)"},
      {"more reaches than the file holds", "100000 1 0 0 1.0 0.0001 0 0\n" + two_reaches,
       "DIMENSION LINE: NSTRM (100000) IS MORE REACH RECORDS THAN THE FILE (" +
           std::to_string(("100000 1 0 0 1.0 0.0001 0 0\n" + two_reaches).size()) + " BYTES) CAN HOLD"},
      // Outflow and diversion routes that lead water back into a segment it
      // has left: named in route order, from the record that closes them.
      {"segment flowing into itself",
       plain + two_reaches + "1 0 0\n1 1 1 0 0.0 40.0 0.0 0.0 0.03\n2.0 1.0 10.0 10.0\n1.0 1.0 6.0 20.0\n",
       "STRESS PERIOD 1: THE OUTFLOW AND DIVERSION ROUTES OF SEGMENTS 1 -> 1 FORM A LOOP; A STREAM NETWORK MUST NOT "
       "LEAD WATER BACK INTO A SEGMENT IT HAS LEFT"},
      {"two segments flowing into each other", three_segments("1 1 2 0", "2 1 1 0", "3 1 0 0"),
       "STRESS PERIOD 1: THE OUTFLOW AND DIVERSION ROUTES OF SEGMENTS 1 -> 2 -> 1 FORM A LOOP"},
      {"a diversion fed by its own outflow", three_segments("1 1 0 0", "2 1 1 1 0", "3 1 0 0"),
       "STRESS PERIOD 1: THE OUTFLOW AND DIVERSION ROUTES OF SEGMENTS 1 -> 2 -> 1 FORM A LOOP"},
      {"a loop through three segments", three_segments("1 1 3 0", "2 1 1 0", "3 1 2 0"),
       "STRESS PERIOD 1: THE OUTFLOW AND DIVERSION ROUTES OF SEGMENTS 1 -> 3 -> 2 -> 1 FORM A LOOP"},
      // Without a lake package no lake takes or gives water.
      {"outflow into a lake without lakes",
       plain + two_reaches + "1 0 0\n1 1 -1 0 0.0 40.0 0.0 0.0 0.03\n2.0 1.0 10.0 10.0\n1.0 1.0 6.0 20.0\n",
       "SFR INPUT (UNIT 30 (FILE m.sfr)): SEGMENT 1 FLOWS INTO LAKE 1, BUT THE MODEL HAS NO LAKE PACKAGE WITH LAKES"},
      {"inflow from a lake without lakes",
       plain + two_reaches + "1 0 0\n1 1 0 -2 0.0 40.0 0.0 0.0 0.03\n2.0 1.0 10.0 10.0\n1.0 1.0 6.0 20.0\n",
       "SFR INPUT (UNIT 30 (FILE m.sfr)): SEGMENT 1 DRAWS FROM LAKE 2, BUT THE MODEL HAS NO LAKE PACKAGE WITH LAKES"},
      // The range rules of the stream's physical inputs, one row each.
      {"saturated content above 1", isfropt3("1.5 0.2 3.5 0.5"),
       "SFR INPUT: THTS OF SEGMENT 1 REACH 1 IS 1.50000; IT MUST BE ABOVE 0 AND AT MOST 1"},
      {"negative vertical conductivity of the zone", isfropt3("0.3 0.2 3.5 -0.5"),
       "SFR INPUT: UHC OF SEGMENT 1 REACH 1 IS -0.500000; IT MUST BE ABOVE 0"},
      // ISFROPT 5: the values of the segment's ends, interpolated to the reach.
      {"negative vertical conductivity at the segment's ends",
       "-1 1 0 0 1.0 0.0001 0 0 5 1 1 1\n1 3 4 1 1 100.0\n1 0 0\n1 1 0 0 0.0 0.0 0.0 0.0 0.03\n"
       "1.0 1.0 19.5 10.0 0.3 0.2 3.5 -1.0\n1.0 1.0 19.0 10.0 0.3 0.2 3.5 -1.0\n",
       "SFR INPUT: UHC OF SEGMENT 1 REACH 1 IS -1.00000; IT MUST BE ABOVE 0"},
      {"ICALC 1 width of 0",
       plain + two_reaches + "1 0 0\n1 1 0 0 0.0 40.0 0.0 0.0 0.03\n2.0 1.0 10.0 0.0\n1.0 1.0 6.0 20.0\n",
       "SFR INPUT: WIDTH1 OF THE UPSTREAM END OF SEGMENT 1 IS 0.00000; IT MUST BE ABOVE 0"},
      {"ICALC 0 negative width",
       plain + two_reaches + "1 0 0\n1 0 0 0 0.0 40.0 0.0 0.0\n2.0 1.0 10.0 5.0 1.0\n1.0 1.0 6.0 -5.0 1.0\n",
       "SFR INPUT: WIDTH2 OF THE DOWNSTREAM END OF SEGMENT 1 IS -5.00000; IT MUST BE 0 OR MORE"},
      {"ICALC 0 negative depth",
       plain + two_reaches + "1 0 0\n1 0 0 0 0.0 40.0 0.0 0.0\n2.0 1.0 10.0 5.0 -1.0\n1.0 1.0 6.0 5.0 1.0\n",
       "SFR INPUT: DEPTH1 OF THE UPSTREAM END OF SEGMENT 1 IS -1.00000; IT MUST BE 0 OR MORE"},
      {"Manning constant of 0 under an ICALC 1 segment",
       "2 1 0 0 0.0 0.0001 0 0\n" + two_reaches + icalc1,
       "SFR INPUT: CONST OF THE DIMENSION LINE (SEGMENT 1 HAS ICALC 1) IS 0.00000; IT MUST BE ABOVE 0"},
      {"no exponent under an unsaturated zone",
       "-1 1 0 0 1.0 0.0001 0 0 3 1 1 1\n1 3 4 1 1 100.0 19.5 0.01 1.0 2.0 0.3 0.2 0.0 0.5\n1 0 0\n"
       "1 1 0 0 0.0 0.0 0.0 0.0 0.03\n10.0\n20.0\n",
       "SFR INPUT: EPS OF SEGMENT 1 REACH 1 IS 0.00000; IT MUST BE ABOVE 0", dry},
  };
  c[c.size() - 1].periods = 1;
  return c;
}

// Runs each row through the fixture as a model of its own and looks for the text in both outputs.
// The checks are EXPECT, not ASSERT, so one failing row does not keep the later ones from running.
TEST(SfrStops, EachStopWritesItsMessage) {
  for (const stop_case& sc : cases()) {
    // Adds the row's name to a failure, since the checks sit on the same lines for the whole
    // table.
    SCOPED_TRACE(sc.name);
    sfr_fixture::options o;
    o.periods = sc.periods;
    // The lambda captures nothing and writes to a global array, so it is handed over as a hook for
    // the fixture to run rather than executed here, ahead of the fixture's own set-up.
    if (sc.head_dependent) o.before = [] { sim::global_cell_arrays.LAYER_TRANSMISSIVITY_VARIES.fill(1); };
    std::vector<sim_test::fixture_file> files = sfr_fixture::grid_files(sc.g, sc.sfr);
    // The name file of the BCF case lists m.bcf, so the file has to exist. Its content does not
    // matter, because the expected stop comes from the dimension line of the stream file.
    if (sc.g.extra_name_lines.find("BCF6") != std::string::npos) files.push_back({"m.bcf", "unused\n"});
    const auto run = sfr_fixture::read(files, o);
    EXPECT_TRUE(run.stopped);
    // On failure the whole list file is printed, which shows which other stop, if any, was reached
    // first.
    EXPECT_NE(run.list_file.find(sc.expected), std::string::npos) << run.list_file;
    // The stop's own text is on the console too (its last line at least:
    // a report before it, such as the altitude listing, is the list file's).
    const std::string last = sc.expected.substr(sc.expected.rfind('\n') + 1);
    // For a text without a newline rfind returns npos, and npos + 1 wraps to 0, so the whole text
    // is looked for. For the slope case the part after the newline is " PROGRAM IS STOPPING".
    EXPECT_NE(run.console.find(last), std::string::npos) << run.console;
  }
}

// A segment ending in, or drawing from, a lake the lake input does not
// declare is named in the stream file before the lakes list their segments.
TEST(SfrStops, LakeNumbersAboveTheLakesStopNamingTheSegment) {
  // One lake in the model; segment 1's first record as given.
  const auto run_with_one_lake = [](const std::string& segment_record) {
    // A lake unit and a lake count are both set, so the model counts as having a lake package with
    // one lake. Without them the reader would give the "NO LAKE PACKAGE WITH LAKES" message that
    // the table above expects.
    sfr_fixture::options o;
    o.lake_unit = 25;
    o.before = [] { sim::lak_state.NLAKES = 1; };
    const auto run = sfr_fixture::read(
        sfr_fixture::grid_files(grid{}, plain + two_reaches + "1 0 0\n" + segment_record +
                                            "\n2.0 1.0 10.0 10.0\n1.0 1.0 6.0 20.0\n"),
        o);
    // The lake count is global and outlives the reading. It is reset before returning so that the
    // next run, and tests that expect a model without lakes, do not find one lake left over.
    sim::reset_lak_state();
    return run;
  };
  struct lake_case {
    // Segment, ICALC, outflow and upstream number, then the flows and roughness. A negative
    // outflow or upstream number means a lake: -2 in third place flows into lake 2, -3 in fourth
    // place draws from lake 3.
    const char* segment_record;
    // The complete stop text, compared for equality, unlike the substrings of the table above.
    const char* message;
  };
  // One row for each direction, as the outflow and the upstream number have messages of their own.
  // Both lake numbers exceed the single lake of the model.
  const lake_case lake_cases[] = {
      {"1 1 -2 0 0.0 40.0 0.0 0.0 0.03", "SFR INPUT (UNIT 30 (FILE m.sfr)): SEGMENT 1 FLOWS INTO LAKE 2, NOT ONE OF LAKES 1 TO 1"},
      {"1 1 0 -3 0.0 40.0 0.0 0.0 0.03", "SFR INPUT (UNIT 30 (FILE m.sfr)): SEGMENT 1 DRAWS FROM LAKE 3, NOT ONE OF LAKES 1 TO 1"},
  };
  for (const lake_case& c : lake_cases) {
    SCOPED_TRACE(c.segment_record);
    const auto run = run_with_one_lake(c.segment_record);
    EXPECT_TRUE(run.stopped);
    EXPECT_EQ(run.stop_text, c.message);
    EXPECT_NE(run.console.find(c.message), std::string::npos) << run.console;
  }
  // Lake 1 of 1 is no error.
  const auto run = run_with_one_lake("1 1 -1 0 0.0 40.0 0.0 0.0 0.03");
  // The highest declared lake is still valid, so the bound is inclusive. This run also shows that
  // the rest of the shared input reads without a stop, which leaves the lake number as the cause
  // in the two rows above.
  EXPECT_FALSE(run.stopped) << run.stop_text;
}

}  // namespace

namespace {

// Each tabular inflow file feeds a segment of its own: the rows of a table
// are kept by segment, and a second file for the same segment would write
// over the first one's.
TEST(SfrStops, TwoTabularFilesForOneSegmentStop) {
  // Starts with a blank because the segment number is put directly in front of it, which lets both
  // segments share the same valid data.
  const std::string segment = " 1 0 0 0.0 0.0 0.0 0.0 0.03\n2.0 1.0 10.0 10.0\n1.0 1.0 6.0 20.0\n";
  // "TABFILES 2 2" announces two inflow files of at most two rows. Two segments are declared so
  // that the number of files is acceptable. Both closing records then name segment 1 with two rows
  // on unit 40, and the second one is the fault.
  const std::string sfr = "TABFILES 2 2\n2 2 0 0 1.0 0.0001 0 0\n1 3 4 1 1 100.0\n1 3 5 2 1 300.0\n2 0 0\n1" +
                          segment + "2" + segment + "1 2 40\n1 2 40\n";
  grid g;
  // Unit 40 must be an open text file, or record 1 would already stop on its unit.
  g.extra_name_lines = "DATA 40 tab.txt\n";
  std::vector<sfr_fixture::fixture_file> files = sfr_fixture::grid_files(g, sfr);
  // Four rows, two for each record, so that running out of data cannot be the reason for a stop.
  files.push_back({"tab.txt", "0.0 5.0\n1.0 6.0\n0.0 7.0\n1.0 8.0\n"});
  const auto run = sfr_fixture::read(files);
  // ASSERT, since the text checks below mean nothing without a stop.
  ASSERT_TRUE(run.stopped);
  EXPECT_NE(run.stop_text.find("TABULAR INFLOW RECORD 2: SEGMENT 1 ALREADY TAKES ITS INFLOW FROM TABULAR INFLOW "
                               "RECORD 1"),
            std::string::npos)
      << run.stop_text;
  EXPECT_NE(run.stop_text.find("m.sfr"), std::string::npos) << run.stop_text;
}

}  // namespace

namespace {

// The first stress period reads a record for every declared segment: a
// count far above the segments in use, and above the file's size in bytes,
// makes nothing of that size; the reading stops at the end of the file,
// naming it.
TEST(SfrStops, DeclaredSegmentsBeyondTheFileStopAtItsEnd) {
  // NSS is 100000, while the reaches use segment 1 alone and the period line announces a single
  // record. That record is complete, so the reading gets past it and runs out of file looking for
  // the others.
  const std::string sfr = "REACHINPUT\n2 100000 0 0 1.0 0.0001 0 0 1\n1 3 4 1 1 100.0 10.0 0.01 1.0 2.0\n"
                          "1 3 5 1 2 300.0 9.0 0.01 1.0 2.0\n1 0 0\n1 1 0 0 0.0 40.0 0.0 0.0 0.03\n10.0\n10.0\n";
  // Guards the premise of the test: the declared count must stay above the file's size in bytes,
  // even if the text is later extended.
  ASSERT_LT(sfr.size(), 100000u);
  const auto run = sfr_fixture::read(grid{}, sfr);
  ASSERT_TRUE(run.stopped);
  EXPECT_NE(run.stop_text.find("END OF FILE ON UNIT 30 (FILE m.sfr)"), std::string::npos) << run.stop_text;
  // The list file also has to hold the note that the period names fewer segments than NSS, which
  // tells the user why the reader ran into the end of the file.
  EXPECT_NE(run.list_file.find("NAMES      1 SEGMENTS, FEWER THAN NSS = 100000"), std::string::npos);
}

}  // namespace

namespace {

// A reach over a column of inactive cells exchanges nothing: its streambed
// conductivity (-999 here, as real data sets hold) is not checked, while the
// same value over an active column stops.
TEST(SfrStops, ConductivityOfReachesOverInactiveColumnsMayHoldAnything) {
  grid inactive_column;
  // Both layers of 10 rows of 20: the reach's column (row 3, column 4) inactive.
  std::string layer = "INTERNAL 1 (FREE) 0";
  // Writes one line per grid row under the array's control line, with a 0 at row 3, column 4 and a
  // 1 in the other 199 cells.
  for (int row = 1; row <= 10; ++row) {
    layer += "\n";
    for (int column = 1; column <= 20; ++column) layer += row == 3 && column == 4 ? "0 " : "1 ";
  }
  // The same array serves both layers. The zero has to be in each of them, as the exemption holds
  // for a column without any active cell.
  inactive_column.ibound = {layer, layer};
  // The reach lies in the cell made inactive above, and its last value, the streambed
  // conductivity, is -999. The remaining values are valid, so this file can be read to the end
  // once that check is skipped.
  const std::string sfr = "-1 1 0 0 1.0 0.0001 0 0 1\n1 3 4 1 1 100.0 10.0 0.01 1.0 -999.0\n1 0 0\n"
                          "1 1 0 0 40.0 0.0 0.0 0.0 0.03\n10.0\n10.0\n";
  const auto runs = sfr_fixture::read(inactive_column, sfr);
  EXPECT_FALSE(runs.stopped) << runs.stop_text;
  const std::string message = "SFR INPUT: STRHC1 OF SEGMENT 1 REACH 1 (REACH RECORD 1) IS -999.000; IT MUST BE 0 OR MORE";
  // The same stream text over the default grid. As the grid is the one difference, the stop shows
  // that the inactive column is what spared the first run.
  const auto stops = sfr_fixture::read(grid{}, sfr);
  EXPECT_TRUE(stops.stopped);
  EXPECT_EQ(stops.stop_text, message);
  // The column inactive, but its cell in layer 2 (node 244) able to wet: the
  // reach exchanges with it once it is active.
  sfr_fixture::options can_wet;
  // Set through the hook because the flags need one entry per node, and the node count belongs to
  // the grid being read.
  can_wet.before = [] {
    std::vector<unsigned char> flags(static_cast<std::size_t>(sim::global_dimensions.NODES), 0);
    // Node 244 is layer 2, row 3, column 4: 200 cells of layer 1, 2 x 20 for the two rows before
    // it, and 4. The vector counts from 0, hence 243.
    flags[243] = 1;
    sim::set_rewettable_nodes(std::move(flags));
  };
  const auto wets = sfr_fixture::read(inactive_column, sfr, can_wet);
  // The flags are global and would otherwise still mark node 244 as able to wet in whatever is
  // read next.
  sim::forget_rewettable_nodes();
  EXPECT_TRUE(wets.stopped);
  EXPECT_EQ(wets.stop_text, message);
}

}  // namespace
