// The data lines of the gage files: a lake line per time step by output type
// (volumes over the step, rates, changes, the unsaturated-zone forms), a
// stream line per routing sub-step by output type (channel values, exchange,
// diversion rates, the profile beneath the reach).

#include <gtest/gtest.h>

#include <limits>

#include "gage_fixture.h"

namespace {

using lines = std::vector<std::string>;

// A data line from its fields as typed: 4 blanks, then each field
// right-justified in 14 columns, `gap` blanks between fields.
std::string data_line(const std::vector<std::string>& fields, int gap) {
  std::string out = "    ";
  for (std::size_t k = 0; k < fields.size(); ++k) {
    if (k > 0) out += std::string(static_cast<std::size_t>(gap), ' ');
    out += std::string(14 - fields[k].size(), ' ') + fields[k];
  }
  return out;
}

class gage_lake_records : public gage_test {
 protected:
  // Lake 1 of 2 with a time step of length 2 and these rates: precipitation
  // 3, evaporation 0.5, runoff a fraction 0.5 of precipitation 0.01 on 200
  // (1), stream inflow 4 and outflow 2, withdrawal 0.75, unsaturated runoff
  // 0.5 and seepage into the unsaturated zone 0.125; ground-water inflow 1.5
  // and outflow 0.25, connected influx 6 over the step; volume 110 from 100
  // at the start of the step and 90 at the start of the run.
  void SetUp() override {
    gage_test::SetUp();
    lakes_in_state(2);
    auto& s = sim::lak_state;
    sim::time_discretization.DELT = 2.0;
    s.LAK_PRECIP(1) = 3.0;
    s.LAK_EVAP(1) = 0.5;
    s.LAK_PRECIP_RATE(1) = 0.01;
    s.LAK_WITHDRAWAL(1) = 0.75;
    s.LAK_UZF_FROM_LAKE(1) = 0.125;
    const std::pair<sim::model_array<float>*, float> singles[] = {
        {&s.LAK_RUNOFF_RATE, -0.5f},        {&s.LAK_RUNOFF_AREA, 200.0f},      {&s.LAK_STREAM_INFLOW, 4.0f},
        {&s.LAK_STREAM_OUTFLOW, 2.0f},      {&s.LAK_UZF_RUNOFF, 0.5f},         {&s.LAK_CONDUCTANCE_SUM, 12.5f},
        {&s.LAK_PERCENT_DISCREPANCY, 0.125f}, {&s.LAK_STAGE_CHANGE, 0.5f},     {&s.LAK_VOLUME_CHANGE, 10.0f},
        {&s.LAK_STAGE_CHANGE_TOTAL, 1.25f}, {&s.LAK_CUM_PERCENT_DISCREPANCY, -0.5f}, {&s.LAK_VOLUME, 110.0f},
        {&s.LAK_VOLUME_INITIAL, 90.0f}};
    for (auto [field, value] : singles) (*field)(1) = value;
    s.LAK_STAGE_NEW(1) = 6.5;
  }
  void write(int uzf_unit) {
    const float inflow[] = {1.5f, 0.0f}, outflow[] = {0.25f, 0.0f}, influx[] = {6.0f, 0.0f},
                start[] = {100.0f, 0.0f};
    sim::GAGE_WRITE_LAKE(uzf_unit, 10.0f, inflow, outflow, influx, start, 1, 1);
  }
  // The lines of unit 40 after the identification, header and initial line.
  lines records() {
    lines out = output(40);
    return out.size() > 3 ? lines(out.begin() + 3, out.end()) : lines{};
  }
  void gage(int outtype, int uzf_unit = 0) {
    open_output(40);
    read_gages("1\n-1 -40 " + std::to_string(outtype) + "\n");
    sim::GAGE_WRITE_HEADERS(0, 22, uzf_unit, 1);
    write(uzf_unit);
  }
  const std::vector<std::string> start = {"1.0000000E+01", "6.5000000", "1.1000000E+02"};
  static std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }
};

TEST_F(gage_lake_records, volumes_of_the_step) {
  gage(1);
  // P, E, R, GI, GO, SI, SO, W over the step of 2; LI as given; TC; PE.
  EXPECT_EQ(records(), lines{data_line(with(start, {"6.0000000E+00", "1.0000000E+00", "2.0000000E+00",
                                                    "3.0000000E+00", "5.0000000E-01", "8.0000000E+00",
                                                    "4.0000000E+00", "1.5000000E+00", "6.0000000E+00",
                                                    "1.2500000E+01", "1.2500000E-01"}),
                                           1)});
}

TEST_F(gage_lake_records, volumes_with_the_unsaturated_zone_end_with_the_extra_value) {
  gage(1, 55);
  // Runoff from the unsaturated zone after R, seepage to it after GO, and a
  // last value the header has no column for.
  const lines out = records();
  EXPECT_EQ(out, lines{data_line(with(start, {"6.0000000E+00", "1.0000000E+00", "2.0000000E+00", "1.0000000E+00",
                                              "3.0000000E+00", "5.0000000E-01", "2.5000000E-01", "8.0000000E+00",
                                              "4.0000000E+00", "1.5000000E+00", "6.0000000E+00", "1.2500000E+01",
                                              "1.2500000E-01", "0.0000000E+00"}),
                                 1)});
  EXPECT_EQ(word_ends(out[0]).size(), 3u + 14u);
  EXPECT_EQ(word_ends(output(40)[1]).size(), 1u + 3u + 13u + 1u);  // "DATA: Time" is two words, and the quote
}

TEST_F(gage_lake_records, changes_of_stage_and_volume) {
  gage(2);
  // Del-V-Cum is the volume less the run's initial volume: 110 - 90.
  EXPECT_EQ(records(), lines{data_line(with(start, {"5.0000000E-01", "1.0000000E+01", "1.2500000E+00",
                                                    "2.0000000E+01", "-5.0000000E-01"}),
                                           1)});
}

TEST_F(gage_lake_records, volumes_and_changes) {
  gage(3);
  EXPECT_EQ(records(), lines{data_line(with(start, {"6.0000000E+00", "1.0000000E+00", "2.0000000E+00",
                                                    "3.0000000E+00", "5.0000000E-01", "8.0000000E+00",
                                                    "4.0000000E+00", "1.5000000E+00", "6.0000000E+00",
                                                    "1.2500000E+01", "5.0000000E-01", "1.0000000E+01",
                                                    "1.2500000E+00", "2.0000000E+01", "-5.0000000E-01"}),
                                           1)});
}

TEST_F(gage_lake_records, rates) {
  gage(4);
  // Vol.Change (110 - 100) / 2 = 5; the rates as they are; the influx 6
  // over a step of 2 is 3.
  EXPECT_EQ(records(), lines{data_line(with(start, {"5.0000000E+00", "3.0000000E+00", "5.0000000E-01",
                                                    "1.0000000E+00", "1.5000000E+00", "2.5000000E-01",
                                                    "4.0000000E+00", "2.0000000E+00", "7.5000000E-01",
                                                    "3.0000000E+00", "1.2500000E+01", "1.2500000E-01"}),
                                           1)});
}

TEST_F(gage_lake_records, a_positive_runoff_rate_is_the_runoff) {
  sim::lak_state.LAK_RUNOFF_RATE(1) = 0.25f;
  gage(4);
  EXPECT_EQ(word_ends(records().at(0)).at(6).first, "2.5000000E-01");
}

TEST_F(gage_lake_records, stage_volume_only_and_what_writes_nothing) {
  // Gage 1: three values; gage 2 on lake 5 of 2 and gage 3 of type 6 write
  // nothing, and say nothing.
  open_output(40);
  open_output(41);
  open_output(42);
  gages_in_state({{-1, 0, 40, 0}, {-5, 0, 41, 0}, {-2, 0, -42, 6}});  // the reader warns of gage 2
  sim::GAGE_WRITE_HEADERS(0, 22, 0, 1);
  const std::size_t listed_before = listing().size();
  write(0);
  write(0);
  EXPECT_EQ(records(), (lines{data_line(start, 1), data_line(start, 1)}));
  EXPECT_EQ(output(41), lines{});
  EXPECT_EQ(output(42), lines{" \"GAGE No.  3:  Lake No. =   2 \""});
  EXPECT_EQ(listing().size(), listed_before);
}

// Read from the gage file, an OUTTYPE beyond 0 to 4 at either end gives the
// lake gage its identification line and no further line, step after step.
TEST_F(gage_lake_records, an_output_type_without_a_form_writes_the_identification_line_only) {
  for (const int outtype : {5, -1}) {
    sim::GAGE_DEALLOCATE();
    sim::close_unit(gage_in);
    sim::close_unit(40);
    gage(outtype);
    write(0);
    EXPECT_EQ(output(40), lines{" \"GAGE No.  1:  Lake No. =   1 \""}) << outtype;
  }
}

TEST_F(gage_lake_records, a_stage_of_a_million_fills_its_field_with_asterisks) {
  sim::lak_state.LAK_STAGE_NEW(1) = 1.0e6;
  gage(0);
  EXPECT_EQ(records(), lines{data_line({"1.0000000E+01", std::string(14, '*'), "1.1000000E+02"}, 1)});
}

// A figure that is not finite (precipitation of 3e38 over a step of 2)
// stops before the line is written, naming the column, the gage, its lake,
// the period and the step.
TEST_F(gage_lake_records, a_figure_that_is_not_finite_stops_before_the_line) {
  sim::lak_state.LAK_PRECIP(1) = 3.0e38;
  const std::string text = stop_message([this] { gage(1); });
  EXPECT_EQ(text, "NON-FINITE RESULT: GAGE PRECIP. OF GAGE 1 (LAKE 1) IS Infinity IN STRESS PERIOD 1, TIME STEP 1; "
                  "NOTHING THAT IS NOT A FINITE NUMBER IS WRITTEN AS A RESULT");
  EXPECT_EQ(records(), lines{});
}

TEST(gage_fields, an_exponent_past_99_drops_its_letter) {
  std::string line;
  sim::gage_append_exponent(line, 0, 1.5e120);
  sim::gage_append_exponent(line, 1, -2.0e-150);
  sim::gage_append_exponent(line, 1, 0.0);
  EXPECT_EQ(line, " 1.5000000+120 -2.0000000-150  0.0000000E+00");
}

// ---- stream lines ---------------------------------------------------------------

class gage_stream_records : public gage_test {
 protected:
  // Reach 1 on segment 1 (ICALC 0): stage 10.5 over a streambed top of 10,
  // flow out 7, in 9, width 4, mid-reach flow 8, precipitation 0.25, ET
  // 0.125, runoff 0.5, unsaturated runoff 0.75, conductance 2, head
  // difference 1.5, gradient 0.375, ground-water head 9, loss 3, recharge
  // 0.0625, storage change -0.5 and volume 12 beneath, and a computed depth
  // of 99 that ICALC 0 does not use. Reach 2 heads segment 2, a diversion
  // from segment 1 (IPRIOR -2, fraction 0.25) taking 3 of the 5 that segment
  // 1 passes on; stage 1.
  void SetUp() override {
    gage_test::SetUp();
    reaches_in_state({{1, 1, 1, 1, 1}, {1, 1, 2, 2, 1}}, 2, true);
    auto& s = sim::sfr_state;
    s.segment_flags(1, 1) = 0;
    const std::pair<int, float> reach1[] = {{15, 10.5f}, {3, 10.0f}, {9, 7.0f},   {10, 9.0f},     {5, 4.0f},
                                            {14, 0.25f}, {13, 0.125f}, {12, 0.5f}, {24, 0.75f},   {16, 2.0f},
                                            {17, 1.5f},  {18, 0.375f}, {19, 9.0f}, {11, 3.0f},    {21, 0.0625f},
                                            {22, -0.5f}, {23, 12.0f},  {7, 99.0f}};
    for (auto [column, value] : reach1) s.reach_data(column, 1) = value;
    s.reach_flows(1, 1) = 8.0f;
    s.reach_data(15, 2) = 1.0f;
    s.reach_data(10, 2) = 3.0f;
    s.segment_divert(1, 2) = 1;
    s.segment_divert(2, 2) = -2;
    s.segment_data(2, 2) = 0.25f;
    s.segment_outflow_rate(1) = 5.0f;
    for (int k = 1; k <= 21; ++k) {
      s.unsat_profile_a(k, 1) = 0.5f * static_cast<float>(k);
      s.unsat_profile_b(k, 1) = 0.25f;
      s.unsat_profile_c(k, 1) = 0.125f;
    }
  }
  // One gage record; its lines after the identification line and header.
  lines run(const std::string& record, int uzf_unit = 0, int leakage_mode = 1, int header_lines = 2) {
    open_output(41);
    read_gages("1\n" + record + "\n");
    sim::GAGE_WRITE_HEADERS(0, 0, uzf_unit, 1);
    sim::GAGE_WRITE_STREAM(uzf_unit, 10.0f, sim::sfr_state.reach_flows, leakage_mode, 1, 1);
    const lines out = output(41);
    return out.size() > static_cast<std::size_t>(header_lines)
               ? lines(out.begin() + header_lines, out.end())
               : lines{};
  }
};

TEST_F(gage_stream_records, a_figure_that_is_not_finite_stops_before_the_line) {
  sim::sfr_state.reach_data(13, 1) = std::numeric_limits<float>::quiet_NaN();  // ET
  const std::string text = stop_message([this] { run("1 1 41 1"); });
  EXPECT_EQ(text, "NON-FINITE RESULT: GAGE ET OF GAGE 1 (SEGMENT 1) IS NaN IN STRESS PERIOD 1, TIME STEP 1; NOTHING "
                  "THAT IS NOT A FINITE NUMBER IS WRITTEN AS A RESULT");
  EXPECT_EQ(output(41).size(), 2u);  // the identification line and the header only
}

TEST_F(gage_stream_records, every_output_type) {
  struct form {
    int outtype, uzf;
    std::vector<std::string> after_time;
  };
  const std::string stage = "1.0500000E+01", flow = "7.0000000E+00";
  const std::vector<std::string> channel = {"5.0000000E-01", "4.0000000E+00", "8.0000000E+00",
                                            "2.5000000E-01", "1.2500000E-01", "5.0000000E-01"};
  const std::vector<std::string> exchange = {"2.0000000E+00", "1.5000000E+00", "3.7500000E-01"};
  const auto cat = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const form forms[] = {
      {0, 0, {stage, flow}},
      {3, 55, {stage, flow}},
      {1, 0, cat({stage, flow}, channel)},
      {1, 55, cat(cat({stage, flow}, channel), {"7.5000000E-01"})},
      {2, 0, cat({stage, flow}, exchange)},
      {4, 0, cat(cat({stage, flow}, channel), exchange)},
      {4, 55, cat(cat(cat({stage, flow}, channel), {"7.5000000E-01"}), exchange)},
      {6, 0,
       {stage, "5.0000000E-01", "9.0000000E+00", "8.0000000E+00", "3.0000000E+00", "6.2500000E-02",
        "-5.0000000E-01", "1.2000000E+01"}},
  };
  for (const form& f : forms) {
    sim::GAGE_DEALLOCATE();
    sim::close_unit(gage_in);
    sim::close_unit(41);
    EXPECT_EQ(run("1 1 41 " + std::to_string(f.outtype), f.uzf),
              lines{data_line(cat({"1.0000000E+01"}, f.after_time), 2)})
        << f.outtype << " " << f.uzf;
  }
}

TEST_F(gage_stream_records, diversion_rates) {
  // Upstream flow 3 + 5 = 8, at most 0.25 of it = 2, diverted 3.
  EXPECT_EQ(run("2 1 41 5", 0, 1, 3),
            lines{data_line({"1.0000000E+01", "1.0000000E+00", "2.0000000E+00", "3.0000000E+00", "8.0000000E+00"}, 2)});
  // The other priorities: the specified flow as it is, or what remains of
  // the upstream flow after it.
  for (auto [iprior, most] : {std::pair{0, "2.5000000E-01"}, std::pair{-1, "2.5000000E-01"},
                              std::pair{-3, "7.7500000E+00"}}) {
    sim::GAGE_DEALLOCATE();
    sim::close_unit(gage_in);
    sim::close_unit(41);
    sim::sfr_state.segment_divert(2, 2) = iprior;
    EXPECT_EQ(word_ends(run("2 1 41 5", 0, 1, 3).at(0)).at(2).first, most) << iprior;
  }
}

TEST_F(gage_stream_records, the_profile_beneath_the_reach_only_in_steps_that_list_or_save_leakage) {
  EXPECT_EQ(run("1 1 41 7", 0, 0), lines{});
  sim::GAGE_DEALLOCATE();
  sim::close_unit(gage_in);
  sim::close_unit(41);
  const lines out = run("1 1 41 7", 0, -1);
  ASSERT_EQ(out.size(), 21u);  // the time, then points 1 to 20 of 21
  EXPECT_EQ(out[0], "     1.0000000E+01");
  EXPECT_EQ(out[1], std::string(20, ' ') + " 5.0000000E-01" + std::string(17, ' ') + " 2.5000000E-01" +
                        std::string(11, ' ') + " 1.2500000E-01");
  EXPECT_EQ(word_ends(out[20]).at(0).first, "1.0000000E+01");  // point 20: depth 10
}

// Read from the gage file, an OUTTYPE beyond 0 to 7 at either end gives the
// stream gage its identification line and no data line, also in a step that
// lists the leakage (where OUTTYPE 7 writes its profile).
TEST_F(gage_stream_records, an_output_type_without_a_form_writes_the_identification_line_only) {
  for (const int outtype : {8, 9, -1}) {
    sim::GAGE_DEALLOCATE();
    sim::close_unit(gage_in);
    sim::close_unit(41);
    EXPECT_EQ(run("1 1 41 " + std::to_string(outtype), 55, 1, 0),
              lines{" \"GAGE No.  1:  K,I,J Coord. =   1,  1,  1;  STREAM SEGMENT =   1;  REACH =   1 \""})
        << outtype;
  }
}

TEST_F(gage_stream_records, sub_steps_each_add_a_line_to_the_unit_of_the_absolute_value) {
  open_output(41);
  gages_in_state({{1, 1, -41, 0}, {1, 5, 41, 0}});  // the second is on no reach (the reader refuses it)
  sim::GAGE_WRITE_HEADERS(0, 0, 0, 1);
  for (float t : {9.25f, 9.5f, 9.75f, 10.0f}) sim::GAGE_WRITE_STREAM(0, t, sim::sfr_state.reach_flows, 0, 1, 1);
  const lines out = output(41);
  ASSERT_EQ(out.size(), 6u);
  const char* times[] = {"9.2500000E+00", "9.5000000E+00", "9.7500000E+00", "1.0000000E+01"};
  for (int k = 0; k < 4; ++k)
    EXPECT_EQ(out[static_cast<std::size_t>(2 + k)], data_line({times[k], "1.0500000E+01", "7.0000000E+00"}, 2));
}

}  // namespace
