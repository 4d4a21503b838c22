// The heads of the gage files: identification lines, the header of every
// form, the initial lake line, the warnings of gages that cannot be placed or
// whose diversion output is refused, the transport forms, and the check of
// the output units.

#include <gtest/gtest.h>

#include "gage_fixture.h"

namespace {

using lines = std::vector<std::string>;

// Fits only a table whose first gage is on lake 2 (location -2), so the tests that compare with it
// set up two lakes although only one is gaged.
const std::string LAKE_ID = " \"GAGE No.  1:  Lake No. =   2 \"";
// Time 0, the initial stage 5.25 (F14.7) and the volume 1234.5 (1PE14.7).
const std::string LAKE_START = "     0.0000000E+00      5.2500000  1.2345000E+03";
// One number field of 15 columns, two blanks and 13 characters. Tests append it once for each
// header column that follows the volume and whose value is still zero at the start.
const std::string ZERO = "  0.0000000E+00";

TEST_F(gage_test, lake_gage_of_output_type_0) {
  lakes_in_state(2);
  open_output(40);
  // The unit is positive and the row has no third value, which gives output type 0. Rows that
  // carry an output type write the unit negative, as in "-2 -40 4".
  read_gages("1\n-2 40\n");
  // The arguments are the transport unit, the lake unit, the UZF unit and the number of solutes. A
  // zero unit means that package is absent, so this call has lakes but neither transport nor UZF.
  sim::GAGE_WRITE_HEADERS(0, 22, 0, 1);
  EXPECT_EQ(output(40), (lines{LAKE_ID, "    \"DATA: Time       Stage(H)         Volume \"", LAKE_START}));
}

TEST_F(gage_test, lake_gage_rate_form_spells_total_cond_without_the_point) {
  lakes_in_state(2);
  open_output(40);
  read_gages("1\n-2 -40 4\n");
  sim::GAGE_WRITE_HEADERS(0, 22, 0, 1);
  std::string start = LAKE_START;
  // Twelve zeros for the twelve columns from Vol.Change to Percent-Err. Adding a column to the
  // rate form changes this count as well as the header text.
  for (int k = 0; k < 12; ++k) start += ZERO;
  EXPECT_EQ(output(40),
            (lines{LAKE_ID,
                   "    \"DATA: Time       Stage(H)         Volume     Vol.Change        Precip.          Evap."
                   "         Runoff       GW-Inflw      GW-Outflw       SW-Inflw      SW-Outflw     Withdrawal"
                   "     Lake-Inflx     Total-Cond    Percent-Err \"",
                   start}));
}

// Every lake form without transport: the column names in order, each ending
// in a column that is a multiple of 15, the closing quote two columns after
// the last, and as many zeros on the initial line as the header has
// columns after the volume.
TEST_F(gage_test, every_lake_form_without_transport) {
  struct form {
    int outtype;
    bool uzf;
    std::vector<std::string> columns;  // after "DATA: Time", "Stage(H)", "Volume"
  };
  // The ten budget columns without UZF. Types 1 and 3 share them and differ in what follows:
  // Percent-Err for type 1, the change columns for type 3.
  const std::vector<std::string> budget = {"Precip.",   "Evap.",     "Runoff",     "GW-Inflw",
                                           "GW-Outflw", "SW-Inflw",  "SW-Outflw",  "Withdrawal",
                                           "Lake-Inflx", "Total-Cond."};
  // With UZF there are twelve columns: Runoff is split into LAK-Runoff and UZF-Runoff, and
  // LAK-to-UZF is inserted after GW-Outflw.
  const std::vector<std::string> budget_uzf = {"Precip.",   "Evap.",     "LAK-Runoff", "UZF-Runoff",
                                               "GW-Inflw",  "GW-Outflw", "LAK-to-UZF", "SW-Inflw",
                                               "SW-Outflw", "Withdrawal", "Lake-Inflx", "Total-Cond."};
  const std::vector<std::string> changes = {"Del-H-TS", "Del-V-TS", "Del-H-Cum", "Del-V-Cum", "Cum-Prcnt-Err"};
  // Takes its first list by value, so the shared column lists stay unchanged while several forms
  // are built from them.
  const auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // Type 4 without UZF is spelled out rather than joined from the budget list because its
  // Total-Cond has no closing point. With UZF the point is there, so the shared list serves.
  const form forms[] = {
      {0, false, {}},
      {0, true, {}},
      {1, false, join(budget, {"Percent-Err"})},
      {1, true, join(budget_uzf, {"Percent-Err"})},
      {2, false, changes},
      {2, true, changes},
      {3, false, join(budget, changes)},
      {3, true, join(budget_uzf, changes)},
      {4, false, join({"Vol.Change"}, {"Precip.", "Evap.", "Runoff", "GW-Inflw", "GW-Outflw", "SW-Inflw",
                                       "SW-Outflw", "Withdrawal", "Lake-Inflx", "Total-Cond", "Percent-Err"})},
      {4, true, join(join({"Vol.Change"}, budget_uzf), {"Percent-Err"})},
  };
  lakes_in_state(1);
  // Each of the ten forms writes to its own unit, 40 to 49, so the lines read back belong to one
  // form alone.
  int unit = 40;
  for (const form& f : forms) {
    open_output(unit);
    // The gage table and unit 12 are both given up before the next read, so each pass starts from
    // its own one-gage text instead of the state left by the previous form.
    sim::GAGE_DEALLOCATE();
    sim::close_unit(gage_in);
    read_gages("1\n-1 -" + std::to_string(unit) + " " + std::to_string(f.outtype) + "\n");
    sim::GAGE_WRITE_HEADERS(0, 22, f.uzf ? 55 : 0, 1);
    const lines out = output(unit);
    // Identification, header and initial line. This has to be an ASSERT because the checks below
    // index out[1] and out[2].
    ASSERT_EQ(out.size(), 3u) << f.outtype << f.uzf;
    const auto words = word_ends(out[1]);
    std::vector<std::string> names;
    for (std::size_t k = 0; k < words.size(); ++k) {
      names.push_back(words[k].first);
      // The first word, "DATA: with its opening quote, and the lone closing quote are not columns
      // and are left out. Time is checked too: four blanks, the six characters of the first word,
      // a blank and Time end at column 15.
      if (k >= 1 && k + 1 < words.size()) {
        EXPECT_EQ(words[k].second % 15, 0u) << f.outtype << f.uzf << " " << words[k].first;
      }
    }
    EXPECT_EQ(names, join(join({"\"DATA:", "Time", "Stage(H)", "Volume"}, f.columns), {"\""}))
        << f.outtype << f.uzf;
    // The word before the closing quote is the last column name. Its end plus a blank and the
    // quote must be the whole line, so nothing may trail.
    EXPECT_EQ(out[1].size(), words[words.size() - 2].second + 2) << f.outtype << f.uzf;
    // Three values for time, stage and volume, then one per further column. Type 0 therefore has 3
    // words and type 1 without UZF has 3 + 11 = 14.
    EXPECT_EQ(word_ends(out[2]).size(), 3 + f.columns.size()) << f.outtype << f.uzf;
    ++unit;
  }
}

TEST_F(gage_test, an_unknown_lake_output_type_writes_the_identification_line_only) {
  lakes_in_state(2);
  open_output(40);
  // Type 7 is put straight into the table, past the reader. The negative unit is kept as a table
  // row would hold it, and the output still lands on unit 40.
  gages_in_state({{-2, 0, -40, 7}});
  sim::GAGE_WRITE_HEADERS(0, 22, 0, 1);
  EXPECT_EQ(output(40), lines{LAKE_ID});
}

TEST_F(gage_test, lake_gages_that_cannot_be_placed_warn_on_the_list_file) {
  lakes_in_state(2);
  open_output(40);
  open_output(41);
  // Gage 1 asks for lake 3 of two and gage 2 for an existing lake, so the first call below warns
  // of gage 1 only.
  gages_in_state({{-3, 0, 40, 0}, {-1, 0, -41, 2}});
  // Lakes present, lake 3 missing.
  sim::GAGE_WRITE_HEADERS(0, 22, 0, 1);
  // listed_from returns everything up to the end of the list file, so this comparison also proves
  // that gage 2 added no warning after that of gage 1.
  EXPECT_EQ(listed_from("GAGE   1 NOT LOCATED"),
            (lines{"  *** WARNING ***   GAGE   1 NOT LOCATED ON ACTIVE LAKE",
                   "          NO DATA WILL BE WRITTEN TO UNIT  40", ""}));
  // Not even the identification line is written for a gage that has no lake.
  EXPECT_EQ(output(40), lines{});
  // Lakes absent: each lake gage warns, naming its unit.
  sim::GAGE_WRITE_HEADERS(0, 0, 0, 1);
  // The table row holds unit -41, but the warning prints 41 without the sign.
  EXPECT_EQ(listed_from("GAGE   2 SPECIFIED"),
            (lines{"  *** WARNING ***   GAGE   2 SPECIFIED, YET LAKES NOT ACTIVE",
                   "          NO DATA WILL BE WRITTEN TO UNIT  41", ""}));
}

TEST_F(gage_test, stream_gages_are_placed_on_the_first_matching_reach) {
  // Segment 2 reach 1 appears twice; the gage takes the first (position 3).
  reaches_in_state({{1, 1, 1, 1, 1}, {1, 1, 2, 1, 2}, {1, 2, 3, 2, 1}, {2, 4, 5, 2, 1}}, 2);
  open_output(41);
  // Gage 2 asks for reach 3 of segment 1, which has only reaches 1 and 2.
  gages_in_state({{2, 1, 41, 0}, {1, 3, 41, 1}});
  sim::GAGE_WRITE_HEADERS(0, 0, 0, 1);
  // The header writer replaces the reach number within the segment by the position in the reach
  // list, here 1 by 3, and stores 0 for a gage it cannot place. The printed REACH is still the
  // number within the segment.
  EXPECT_EQ(sim::gage_state.gage_reach(1), 3);
  EXPECT_EQ(sim::gage_state.gage_reach(2), 0);
  EXPECT_EQ(output(41), (lines{" \"GAGE No.  1:  K,I,J Coord. =   1,  2,  3;  STREAM SEGMENT =   2;  REACH =   1 \"",
                               "     \"DATA: Time           Stage            Flow\""}));
  EXPECT_EQ(listed_from("GAGE   2 NOT LOCATED"),
            (lines{"  *** WARNING ***   GAGE   2 NOT LOCATED ON ACTIVE STREAM REACH",
                   "          NO DATA WILL BE WRITTEN TO UNIT  41", ""}));
}

TEST_F(gage_test, two_gages_on_one_unit_write_in_gage_order_and_unknown_types_only_identify) {
  reaches_in_state({{1, 1, 1, 1, 1}}, 1);
  lakes_in_state(2);
  open_output(41);
  // The stream gage's type 9 matches no form, so its identification line is followed directly by
  // the lake gage's three lines.
  gages_in_state({{1, 1, 41, 9}, {-2, 0, 41, 0}});
  sim::GAGE_WRITE_HEADERS(0, 22, 0, 1);
  EXPECT_EQ(output(41), (lines{" \"GAGE No.  1:  K,I,J Coord. =   1,  1,  1;  STREAM SEGMENT =   1;  REACH =   1 \"",
                               " \"GAGE No.  2:  Lake No. =   2 \"",
                               "    \"DATA: Time       Stage(H)         Volume \"", LAKE_START}));
}

// The stream headers without transport: names and the column where each
// ends, as the forms lay them out.
TEST_F(gage_test, every_stream_form_without_transport) {
  struct form {
    int outtype;
    bool uzf;
    std::string header;
  };
  // Without transport, type 3 has the same header as type 0. UZF matters only where runoff is
  // printed, in types 1 and 4, where Runoff becomes SFR-Runoff and UZF-Runoff.
  const form forms[] = {
      {0, false, "     \"DATA: Time           Stage            Flow\""},
      {3, true, "     \"DATA: Time           Stage            Flow\""},
      {1, false,
       "     \"DATA: Time           Stage            Flow           Depth           Width      Midpt-Flow"
       "         Precip.              ET          Runoff\""},
      {1, true,
       "     \"DATA: Time           Stage            Flow           Depth           Width      Midpt-Flow"
       "         Precip.              ET      SFR-Runoff      UZF-Runoff\""},
      {2, false, "     \"DATA: Time           Stage            Flow     Conductance        HeadDiff       Hyd.Grad.\""},
      {4, false,
       "     \"DATA: Time           Stage            Flow           Depth           Width      Midpt-Flow"
       "         Precip.              ET          Runoff     Conductance        HeadDiff       Hyd.Grad.\""},
      {4, true,
       "     \"DATA: Time           Stage            Flow           Depth           Width      Midpt-Flow"
       "         Precip.              ET      SFR-Runoff      UZF-Runoff     Conductance        HeadDiff"
       "       Hyd.Grad. \""},
      {6, false,
       "     \"DATA: Time           Stage           Depth         GW-Head    Midpt-Flow       Stream-Loss"
       "        GW-Rech.  Chnge-UZ-Stor.   Vol.-UZ-Stor.\""},
      {7, false, "     \"DATA: Time           Depth       Width-Ave.-Water-Content     Cell-Water-Content\""},
  };
  reaches_in_state({{1, 1, 1, 1, 1}}, 1);
  for (const form& f : forms) {
    sim::GAGE_DEALLOCATE();
    sim::close_unit(gage_in);
    sim::close_unit(41);
    // Unit 41 is used again for every form. Opening it with replace empties the file, so the two
    // lines expected below are those of the current form.
    open_output(41);
    // A stream row gives segment, reach, unit and output type, with the unit positive even when a
    // type follows. A lake row has no reach.
    read_gages("1\n1 1 41 " + std::to_string(f.outtype) + "\n");
    sim::GAGE_WRITE_HEADERS(0, 0, f.uzf ? 55 : 0, 1);
    const lines out = output(41);
    ASSERT_EQ(out.size(), 2u) << f.outtype;
    EXPECT_EQ(out[1], f.header) << f.outtype << f.uzf;
  }
}

TEST_F(gage_test, diversion_output_is_kept_only_at_the_head_of_a_diversion) {
  // Segment 2 is diverted from segment 1 (IPRIOR -2), segment 3 from none.
  reaches_in_state({{1, 1, 1, 1, 1}, {1, 1, 2, 2, 1}, {1, 1, 3, 2, 2}, {1, 1, 4, 3, 1}}, 3);
  auto& s = sim::sfr_state;
  // For a segment in the second index, the first entry is the upstream segment and the second is
  // IPRIOR. Segment 3 keeps zeros in both and so is no diversion.
  s.segment_divert(1, 2) = 1;
  s.segment_divert(2, 2) = -2;
  for (int u : {41, 42, 43}) open_output(u);
  // One gage for each outcome: the first reach of the diversion, its second reach, and the first
  // reach of an ordinary segment. Only the first may keep type 5.
  read_gages("3\n2 1 41 5\n2 2 42 5\n3 1 43 5\n");
  sim::GAGE_WRITE_HEADERS(0, 0, 0, 1);
  const std::string diversion = "     \"DATA: Time           Stage       Max.-Rate   Rate-Diverted   Upstream-Flow \"";
  const std::string plain = "     \"DATA: Time           Stage            Flow\"";
  EXPECT_EQ(output(41)[1], " \"STREAM SEGMENT   2 IS DIVERTED FROM SEGMENT   1 DIVERSION TYPE IS IPRIOR OF  -2 \"");
  EXPECT_EQ(output(41)[2], diversion);
  const lines second = output(42), third = output(43);
  // The identification line is skipped. These warnings go to the gage's own file, not the list
  // file, and the type 0 header follows them because the reset happens before the header is
  // chosen.
  EXPECT_EQ(lines(second.begin() + 1, second.end()),
            (lines{"", "  *** WARNING ***  GAGE   2 ON STREAM SEGMENT   2 REACH NO.   2 IS NOT LOCATED ON FIRST REACH OF A DIVERSION",
                   "           RESETTING OUTTYPE FROM 5 TO 0", plain}));
  EXPECT_EQ(lines(third.begin() + 1, third.end()),
            (lines{"",
                   "  *** WARNING ***  GAGE   3 ON STREAM SEGMENT   3 NOT A DIVERSION AS THERE IS NO UPSTREAM SEGMENT OR "
                   " DIVERSION TYPE (IPRIOR)",
                   "           RESETTING OUTTYPE FROM 5 TO 0", plain}));
  // The reset is stored in the gage table, so whatever reads OUTTYPE afterwards sees 0 for the two
  // refused gages.
  EXPECT_EQ(sim::gage_state.OUTTYPE(1), 5);
  EXPECT_EQ(sim::gage_state.OUTTYPE(2), 0);
  EXPECT_EQ(sim::gage_state.OUTTYPE(3), 0);
}

TEST_F(gage_test, header_lines_end_without_blanks) {
  reaches_in_state({{1, 1, 1, 1, 1}}, 1);
  lakes_in_state(1);
  for (int u : {41, 42}) open_output(u);
  // With UZF active, stream type 4 and lake type 3 have the most columns of the forms without
  // transport.
  read_gages("2\n1 1 41 4\n-1 -42 3\n");
  sim::GAGE_WRITE_HEADERS(0, 22, 55, 1);
  for (int u : {41, 42})
    for (const std::string& l : output(u)) EXPECT_NE(l.back(), ' ') << l;
}

// ---- transport forms (direct calls: the lake input stops on transport) --------

TEST_F(gage_test, lake_transport_form_with_one_solute) {
  lakes_in_state(2);
  open_output(40);
  read_gages("1\n-2 -40 2\n");
  sim::GAGE_WRITE_HEADERS(15, 22, 0, 1);
  std::string start = "     0.0000000E+00      5.2500000  1.2345000E+03";
  // The terms follow the header: one concentration, two step changes, one concentration change,
  // two cumulative changes, one cumulative concentration change and the percent error, eight zeros
  // in all.
  for (int k = 0; k < 1 + 2 + 1 + 2 + 1 + 1; ++k) start += ZERO;
  EXPECT_EQ(output(40), (lines{LAKE_ID,
                               " \"DATA: Time         Stage(H)       Volume        Conc_01       Del-H-TS       "
                               "Del-V-TS        Del-C_01-     Del-H-Cum      Del-V-Cum      Del-C_01-C   "
                               "Cum-Prcnt-Err  \"",
                               start}));
}

TEST_F(gage_test, lake_transport_rate_form_narrows_the_stage_and_names_every_solute) {
  lakes_in_state(1);
  // With a single lake, entries 1 and 2 are the concentrations of solutes 1 and 2. Both values are
  // exact in single precision, so the printed digits are exact too.
  sim::lak_state.LAK_CONCENTRATION(1) = 2.5f;
  sim::lak_state.LAK_CONCENTRATION(2) = 0.125f;
  open_output(40);
  read_gages("1\n-1 -40 4\n");
  sim::GAGE_WRITE_HEADERS(15, 22, 55, 2);
  const lines out = output(40);
  ASSERT_EQ(out.size(), 3u);
  const std::string names = " \"DATA: Time        Stage(H)       Volume        Conc_01     Conc_02      Vol.Change";
  EXPECT_EQ(out[1].substr(0, names.size()), names);
  // Stage in 13 columns, the concentrations after the volume, 12 zeros.
  std::string start = "     0.0000000E+00     5.2500000  1.2345000E+03  2.5000000E+00  1.2500000E-01";
  // The count is that of the rate form without UZF, although a UZF unit is passed: under transport
  // the UZF columns are left out and the list file gets a warning instead.
  for (int k = 0; k < 12; ++k) start += ZERO;
  EXPECT_EQ(out[2], start);
  EXPECT_EQ(listed_from("*****WARNING"),
            (lines{" *****WARNING  UZF PACKAGE ACTIVE WITH TRANSPORT ",
                   " TRANSPORT PROCESS DOES NOT SUPPORT THE UZF PACKAGE",
                   " RUNOFF FROM UZF TO GAGED LAKE WILL NOT BE PRINTED"}));
}

TEST_F(gage_test, stream_transport_forms_for_one_and_several_solutes) {
  // Reach 1 of segment 2 heads a diversion from segment 1.
  reaches_in_state({{1, 1, 1, 1, 1}, {1, 1, 2, 2, 1}}, 2);
  // Needed by the type 5 form only, which would otherwise be reset to type 0. The other types
  // ignore the diversion.
  sim::sfr_state.segment_divert(1, 2) = 1;
  sim::sfr_state.segment_divert(2, 2) = -1;
  struct form {
    int outtype, solutes;
    std::string header;
  };
  // A single solute gets plain column names, while several are announced by their count. Unlike
  // the forms without transport, type 3 has a header of its own here, adding the load.
  const form forms[] = {
      {0, 1, "  \"DATA: Time         Stage           Flow     Concentration\""},
      {0, 3, "  \"DATA: Time         Stage           Flow     Concentration of   3 Solutes \""},
      {3, 1, "  \"DATA: Time         Stage           Flow     Concentration      Load \""},
      {3, 2, "  \"DATA: Time         Stage           Flow    Concentration  &  Load of   2 Solutes \""},
      {5, 2,
       "  \"DATA: Time         Stage        Max.-Rate     Rate-Diverted   Upstream-Flow   Concentration & Load of"
       "   2 Solutes \""},
  };
  for (const form& f : forms) {
    sim::GAGE_DEALLOCATE();
    sim::close_unit(gage_in);
    sim::close_unit(41);
    open_output(41);
    read_gages("1\n2 1 41 " + std::to_string(f.outtype) + "\n");
    sim::GAGE_WRITE_HEADERS(15, 0, 0, f.solutes);
    const lines out = output(41);
    // A diversion gage has its diversion line before the header.
    ASSERT_EQ(out.size(), f.outtype == 5 ? 3u : 2u) << ::testing::PrintToString(out);
    EXPECT_EQ(out.back(), f.header) << f.outtype << " " << f.solutes;
  }
}

// OUTTYPE 6 to 8 under transport get the notice in place of a header; a
// value beyond the forms gets nothing after the identification line.
TEST_F(gage_test, stream_transport_refuses_unsaturated_output_and_needs_a_solute) {
  reaches_in_state({{1, 1, 1, 1, 1}}, 1);
  const lines notice = {" \"****Warning: Gage     1 was specified with an unsaturated flow option beneath stream.",
                        " The transport process does not support unsaturated flow beneath streams, no output will "
                        "be printed to gage."};
  for (const int outtype : {6, 7, 8, 9, -1}) {
    sim::GAGE_DEALLOCATE();
    sim::close_unit(gage_in);
    sim::close_unit(41);
    open_output(41);
    read_gages("1\n1 1 41 " + std::to_string(outtype) + "\n");
    sim::GAGE_WRITE_HEADERS(15, 0, 0, 1);
    const lines out = output(41);
    ASSERT_FALSE(out.empty()) << outtype;
    EXPECT_EQ(lines(out.begin() + 1, out.end()), outtype <= 8 && outtype >= 6 ? notice : lines{}) << outtype;
  }
  // The table still holds the stream gage of the last pass, with type -1. Zero solutes stop the
  // run even for a type that has no header form.
  EXPECT_NE(stop_message([] { sim::GAGE_WRITE_HEADERS(15, 0, 0, 0); }), "no stop");
  EXPECT_EQ(listed_from("*** ERROR ***"),
            (lines{"  *** ERROR ***   NSOL NEEDED BUT NOT DEFINED IN GAGE PACKAGE.  PROGRAM TERMINATING."}));
}

TEST_F(gage_test, a_lake_output_type_beyond_the_transport_forms_writes_the_identification_line_only) {
  lakes_in_state(2);
  open_output(40);
  read_gages("1\n-2 -40 5\n");
  sim::GAGE_WRITE_HEADERS(15, 22, 0, 1);
  EXPECT_EQ(output(40), lines{LAKE_ID});
}

TEST_F(gage_test, a_hundred_solutes_are_too_many_for_a_lake_gage) {
  lakes_in_state(1);
  open_output(40);
  read_gages("1\n-1 40\n");
  // Solute numbers in the column names have two digits, as in Conc_01, and 100 is the first count
  // that does not fit. The gage is of type 0, so the limit does not depend on the larger forms.
  EXPECT_NE(stop_message([] { sim::GAGE_WRITE_HEADERS(15, 22, 0, 100); }), "no stop");
  EXPECT_EQ(listing().back(), " ***ERROR***  NSOL TOO BIG");
}

// ---- the output units ----------------------------------------------------------

TEST_F(gage_test, a_gage_unit_must_be_a_text_file_open_for_writing) {
  lakes_in_state(1);
  reaches_in_state({{1, 1, 1, 1, 1}}, 1);
  // Three ways for a unit to be unfit: 50 is open for writing but binary, 51 is text but open for
  // reading, and 52 is not open at all.
  sim::open_unit(50, path("budget.cbb"), sim::unit_form::binary, sim::unit_status::replace,
                 sim::unit_action::write);
  write_file("input.txt", "x\n");
  sim::open_unit(51, path("input.txt"), sim::unit_form::formatted, sim::unit_status::old_file,
                 sim::unit_action::read);
  // The reader refuses such units (gage_input_test); the header writer
  // still does when the table comes otherwise.
  struct refused {
    std::array<int, 4> row;
    std::string message;
  };
  // Lake and stream gages both appear, so the check is exercised for each kind. The message names
  // unit 50 although the row holds -50.
  const refused cases[] = {
      {{-1, 0, -50, 0}, "GAGE 1: UNIT 50 IS NOT OPEN AS A TEXT FILE FOR WRITING"},
      {{1, 1, 51, 0}, "GAGE 1: UNIT 51 IS NOT OPEN AS A TEXT FILE FOR WRITING"},
      {{-1, 0, 52, 0}, "GAGE 1: UNIT 52 IS NOT OPEN AS A TEXT FILE FOR WRITING"},
  };
  for (const refused& c : cases) {
    gages_in_state({c.row});
    const std::string stop = stop_message([] { sim::GAGE_WRITE_HEADERS(0, 22, 0, 1); });
    // Only the beginning of the stop text is compared; more may follow the message.
    EXPECT_EQ(stop.substr(0, c.message.size()), c.message) << c.message;
    EXPECT_TRUE(listed(c.message)) << c.message;
  }
  // A gage that is not placed writes nothing and needs no file.
  gages_in_state({{-2, 0, 52, 0}});
  // There is only one lake, so gage location -2 finds none. Unit 52 stopped the run in the last
  // case above, which shows that the unit is checked only for a gage that has been placed.
  EXPECT_EQ(stop_message([] { sim::GAGE_WRITE_HEADERS(0, 22, 0, 1); }), "no stop");
}

TEST_F(gage_test, a_gage_on_the_list_file_writes_its_head_there) {
  lakes_in_state(1);
  // No output file is opened here: the list file's own unit must pass the check for a text file
  // open for writing.
  gages_in_state({{-1, 0, sim::global_dimensions.LIST_UNIT, 0}});
  EXPECT_EQ(stop_message([] { sim::GAGE_WRITE_HEADERS(0, 22, 0, 1); }), "no stop");
  EXPECT_EQ(listed_from(" \"GAGE No.  1"),
            (lines{" \"GAGE No.  1:  Lake No. =   1 \"", "    \"DATA: Time       Stage(H)         Volume \"",
                   LAKE_START}));
}

}  // namespace
