/*
 * Runs short lake package headers through the reader and compares the global record lak_state, the
 * unit number and the listing text with expected values. Each test lays out a grid first, because
 * the node count bounds the number of lakes and sizes the interface list. The tests then hand over
 * the text, mostly through the fixture's `header`; the lake count cases call GWF2LAK7U1AR
 * directly, with a stream view set beforehand. Refused input is caught as a stop, whose text must
 * name the package file.
 */
#include <cmath>
#include <string>
#include <utility>

#include "lake_fixture.h"
#include "simulator/utilities/records.h"

namespace {

using sim::lak_state;

// The format flag, the kind and the text go in; table_flag and the fields after it are the values
// lak_state must hold once the header is read.
struct header_case {
  const char* name;
  int free_format;
  int simulation_kind;  // 1 transient, -1 with a steady period
  const char* text;
  int table_flag;
  int nlakes;
  float theta;
  int nssitr;
  float sscncr;
  float depth;
};

class LakeHeader : public lake_test, public ::testing::WithParamInterface<header_case> {};

// One body serves free and fixed format, so a case differs from its neighbour in its numbers
// alone. A THETA read as negative is expected back as positive: -0.7 gives 0.7, and -1.5 is first
// made positive and then held at 1.
TEST_P(LakeHeader, ReadsTheHeaderAsTheLayoutSays) {
  const header_case& c = GetParam();
  grid(1, 4, 4);
  // Set before the header is read, since the same text splits differently: in fixed format 70 in
  // the THETA field means 0.70.
  sim::global_options.FREE_FORMAT_FLAG = c.free_format;
  header(c.text, c.simulation_kind);
  EXPECT_EQ(lak_state.LAK_TABLE_INPUT_FLAG, c.table_flag);
  EXPECT_EQ(lak_state.NLAKES, c.nlakes);
  EXPECT_FLOAT_EQ(lak_state.THETA, c.theta);
  EXPECT_EQ(lak_state.NSSITR, c.nssitr);
  EXPECT_FLOAT_EQ(lak_state.SSCNCR, c.sscncr);
  EXPECT_FLOAT_EQ(lak_state.LAK_SURFACE_DEPTH, c.depth);
  // Half the nodes, 1 x 4 x 4 / 2 = 8, whatever the text of the case says.
  EXPECT_EQ(lak_state.MXLKND, 8);
  // The unit keeps its number while there is at least one lake; a count of 0 sets it to 0.
  EXPECT_EQ(lake_unit, in);
}

// Fixed fields: THETA and the first SSCNCR carry two implied decimals, the
// re-read of a negative THETA five.
INSTANTIATE_TEST_SUITE_P(
    Cases, LakeHeader,
    ::testing::Values(
        header_case{"KeywordSetsTheTableFlag", 1, 1, "# lakes\nTABLEINPUT\n2 0\n0.7\n", 1, 2, 0.7f, 100, 0.0001f, 0.0f},
        header_case{"KeywordInLowerCase", 1, 1, "tableinput\n1 0\n0.7\n", 1, 1, 0.7f, 100, 0.0001f, 0.0f},
        header_case{"TransientDefaults", 1, 1, "3 0\n0.7\n", 0, 3, 0.7f, 100, 0.0001f, 0.0f},
        header_case{"SteadyDefaultsWhenNssitrZero", 1, -1, "1 0\n0.6 0 0.5\n", 0, 1, 0.6f, 100, 0.0001f, 0.0f},
        header_case{"SteadyKeepsNssitr", 1, -1, "1 0\n0.6 7 0.5\n", 0, 1, 0.6f, 7, 0.5f, 0.0f},
        header_case{"SmallThetaBecomesZero", 1, 1, "1 0\n0.3\n", 0, 1, 0.0f, 100, 0.0001f, 0.0f},
        header_case{"LargeThetaBecomesOne", 1, 1, "1 0\n1.5\n", 0, 1, 1.0f, 100, 0.0001f, 0.0f},
        header_case{"NegativeLargeThetaBecomesOne", 1, 1, "1 0\n-1.5 30 0.01 2.5\n", 0, 1, 1.0f, 30, 0.01f, 2.5f},
        header_case{"FixedNegativeTheta", 0, -1,
                    "         1         0\n      -0.7        20     0.001\n", 0, 1, 0.7f, 20, 0.001f, 0.0f},
        header_case{"FixedFortyColumnsReadTheDepth", 0, -1,
                    "         1         0\n      -0.7        20     0.001       2.5\n", 0, 1, 0.7f, 20, 0.001f, 2.5f},
        header_case{"FixedImpliedDecimals", 0, -1,
                    "         1         0\n       -70        20       100       250\n", 0, 1, 0.7f, 20, 0.001f, 0.0025f},
        header_case{"FixedTransientTheta", 0, 1, "         1         0\n        70\n", 0, 1, 0.7f, 100, 0.0001f,
                    0.0f},
        // Transient only, THETA 0.3 made 0: every stage comes from its
        // volume balance and the count is never used.
        header_case{"NegativeCountUnusedWithoutStageIterations", 1, 1, "1 0\n-0.3 -5 0.001\n", 0, 1, 0.0f, -5,
                    0.001f, 0.0f}),
    [](const ::testing::TestParamInfo<header_case>& i) { return std::string(i.param.name); });

TEST_F(lake_test, FreeNegativeThetaTakesTheDepthFromItsOwnLineOnly) {
  // Three values: no depth, and the line after stays unread.
  grid(1, 4, 4);
  // The second line begins with a number on purpose: a reader that ran on past the line end would
  // take 5.25 as the depth, and the expected 0 below would fail.
  header("1 0\n-0.7 20 0.001\n   5.25 next\n", -1);
  EXPECT_FLOAT_EQ(lak_state.THETA, 0.7f);
  EXPECT_EQ(lak_state.NSSITR, 20);
  EXPECT_FLOAT_EQ(lak_state.SSCNCR, 0.001f);
  EXPECT_FLOAT_EQ(lak_state.LAK_SURFACE_DEPTH, 0.0f);
  // The next record comes back whole, leading blanks included, which shows that the header used up
  // its own two lines and nothing more.
  EXPECT_EQ(sim::read_required_record(in), "   5.25 next");
}

// The middle pair is the telling one: THETA -0.3 with a negative count stops in a steady model,
// while the transient header case with -0.3 and -5 is accepted and keeps the -5.
TEST_F(lake_test, NegativeIterationCountStopsNamingTheFileWhereTheStageIterates) {
  // A steady period iterates whatever THETA says; a transient one with
  // THETA 0.5 or more.
  const std::pair<const char*, int> cases[] = {{"1 0\n-0.7 -3 0.001\n", -1},
                                               {"1 0\n-0.3 -3 0.001\n", -1},
                                               {"1 0\n-0.7 -3 0.001\n", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.first) + std::to_string(c.second));
    grid(1, 4, 4);
    // Where nothing stops, the returned text holds neither the file name nor the count, so both
    // searches below fail and print it.
    const std::string text = stop_message([&] { header(c.first, c.second); });
    EXPECT_NE(text.find("package11.txt"), std::string::npos) << text;
    EXPECT_NE(text.find("NSSITR) IS NEGATIVE: -3"), std::string::npos) << text;
  }
}

// The keyword has to match as a whole word. With one letter more the line is no keyword line, so
// it is read as the line with the number of lakes.
TEST_F(lake_test, LongerWordIsTheLakeCountLine) {
  grid(1, 4, 4);
  // Fixed format makes the message predictable: the count field is ten columns wide, so the X in
  // column 11 is left out of the quoted text.
  sim::global_options.FREE_FORMAT_FLAG = 0;
  EXPECT_THROW(header("TABLEINPUTX\n         1         0\n        70\n"), sim::simulator_stop);
  EXPECT_EQ(lak_state.LAK_TABLE_INPUT_FLAG, 0);
  // Columns 1-10 of that line are the lake count field.
  EXPECT_TRUE(listed("\"TABLEINPUT\" IS NOT AN INTEGER"));
}

// The second record gives THETA alone, so the 100 iterations and the closure of 1.0E-04 in the
// listing are the defaults. The 12 cell faces are 25 nodes halved and rounded down.
TEST_F(lake_test, HeaderEchoOfATransientModel) {
  grid(1, 5, 5);
  header("2 40\n0.7\n");
  EXPECT_TRUE(listed(" LAK7 -- LAKE PACKAGE, VERSION 7, 6/28/2006 INPUT READ FROM UNIT 11"));
  EXPECT_TRUE(listed(" Model grid will be used to develop "));
  EXPECT_TRUE(listed(" SPACE ALLOCATION FOR     12 GRID CELL FACES ADJACENT TOLAKES"));
  EXPECT_TRUE(listed(" MAXIMUM NUMBER OF LAKES IS  2 FOR THIS SIMULATION"));
  EXPECT_TRUE(listed(" CELL-BY-CELL FLOWS WILL BE RECORDED ON UNIT   40"));
  EXPECT_TRUE(listed(" THETA =  0.700"));
  EXPECT_TRUE(listed(" MAXIMUM NUMBER OF ITERATIONS (NSSITR) =   100"));
  EXPECT_TRUE(listed(" CLOSURE CRITERIA FOR LAKE STAGE (SSCNCR) =   1.000000E-04"));
  EXPECT_FALSE(listed("STEADY-STATE ITERATIONS"));
  EXPECT_EQ(lak_state.LAK_BUDGET_UNIT, 40);
}

// The kind passed is 0, neither of the two used in the header cases, and it too brings the
// steady-state wording. The THETA line reports the 0.600 that was read together with the change to
// 1.0.
TEST_F(lake_test, HeaderEchoWithASteadyPeriod) {
  grid(1, 5, 5);
  header("TABLEINPUT\n1 0\n0.6 12 0.25\n", 0);
  EXPECT_TRUE(listed(" Stage, volume and area relationship specified based on an external tabular input file"));
  EXPECT_TRUE(listed(" CELL-BY-CELL SEEPAGES WILL NOT BE PRINTED OR SAVED"));
  EXPECT_TRUE(listed(" SPECIFIED THETA OF 0.600 WILL BE AUTOMATICALLY CHANGED TO 1.0"));
  EXPECT_TRUE(listed(" MAXIMUM NUMBER OF STEADY-STATE ITERATIONS (NSSITR) =    12"));
  EXPECT_TRUE(listed(" CLOSURE CRITERIA FOR STEADY-STATE LAKE STAGE (SSCNCR) =   2.500000E-01"));
  // One lake, one entry for a table unit.
  EXPECT_EQ(lak_state.LAK_TABLE_UNIT.size(), 1u);
}

// A count of 0 is valid input, not an error. The budget unit beside it is still stored, two stage
// arrays get a single entry, and the cell and interface arrays stay unallocated.
TEST_F(lake_test, NoLakesTurnsThePackageOff) {
  grid(1, 4, 4);
  header("0 33\n0.7\n");
  EXPECT_EQ(lake_unit, 0);
  EXPECT_EQ(lak_state.NLAKES, 0);
  EXPECT_EQ(lak_state.LAK_BUDGET_UNIT, 33);
  EXPECT_TRUE(listed(" NUMBER OF LAKES=0,  SO LAKE PACKAGE IS BEING TURNED OFF"));
  EXPECT_FALSE(listed("SPACE ALLOCATION FOR"));
  EXPECT_EQ(lak_state.LAK_STAGE_OLD.size(), 1u);
  EXPECT_EQ(lak_state.LAK_STAGE_INITIAL.size(), 1u);
  EXPECT_FALSE(lak_state.LKARR.allocated());
  EXPECT_FALSE(lak_state.LAK_INTERFACE_LIST.allocated());
}

// With a lake unit of 0 there is no text to read, yet code that handles streams reads these
// per-lake arrays, so they must exist with one entry.
TEST_F(lake_test, StreamsAloneGetTheFivePerLakeArrays) {
  grid(1, 4, 4);
  int none = 0;
  sim::GWF2LAK7U1AR(none, 12, 0, 0, 1);
  EXPECT_EQ(lak_state.LAK_ARRAY_SIZE, 1);
  for (std::size_t size : {lak_state.LAK_VOLUME.size(), lak_state.LAK_STAGE_OLD.size(),
                           lak_state.LAK_STAGE_NEW.size(), lak_state.LAK_VOLUME_OLD.size(),
                           lak_state.LAK_STAGE_ITER.size()})
    EXPECT_EQ(size, 1u);
  // Differs from a lake file that names 0 lakes, where this array does get its one entry.
  EXPECT_FALSE(lak_state.LAK_STAGE_INITIAL.allocated());
}

// 1 / 2 is 0 in integers, so the smallest grid leaves no room for an interface even though its one
// lake is accepted.
TEST_F(lake_test, OneNodeGivesNoInterfaceRoomAndNoPeriodInput) {
  grid(1, 1, 1);
  header("1 0\n0.7\n");
  EXPECT_EQ(lak_state.MXLKND, 0);
  // The period reader returns at once: nothing more is read.
  sim::LAK_READ_PERIOD(in, 1, 0, 0, 0, 0, 0, 1, 1, 0);
  EXPECT_FALSE(listed("INITIAL LAKE STAGE"));
}

// The sizes follow from 2 x 3 x 4 = 24 nodes and 3 lakes: one lake number per node, 151 table rows
// per lake, and 3 x 3 = 9 entries for pairs of lakes.
TEST_F(lake_test, ActiveRecordSizesItsArrays) {
  grid(2, 3, 4);
  header("3 0\n0.7\n");
  EXPECT_EQ(lak_state.LKARR.size(), 24u);
  EXPECT_EQ(lak_state.LAK_STAGE_TABLE.size(), 3u * 151u);
  EXPECT_EQ(lak_state.LAK_SYSTEM_LAKES.size(), 9u);
  EXPECT_EQ(lak_state.LAK_INTERFACE_TRANSPORT_FLAG.size(), 1u);
  EXPECT_EQ(lak_state.LAK_INFLOW_STREAMS.size(), 3u);
  // The record is global, so the reset has to free the arrays and clear the count, or sizes would
  // carry over into a later test.
  sim::reset_lak_state();
  EXPECT_FALSE(lak_state.LKARR.allocated());
  EXPECT_EQ(lak_state.NLAKES, 0);
}

}  // namespace

namespace {

using sim::lak_state;

// A stream network of `count` segments, of which the lakes read only the
// count.
class many_segments : public fake_streams {
 public:
  explicit many_segments(int count) : count_(count) {}
  // Overriding the count alone lets a case claim 50000000 segments without building a list of that
  // length.
  int segment_count() const override { return count_; }

 private:
  int count_;
};

struct lake_count_case {
  const char* name;
  int ncol;      // a grid of one layer and one row
  int segments;  // stream segments (0: no stream file)
  const char* text;
  // Part of the stop text; it may break off early, as in the case with 2000000000 lakes.
  const char* message;
};

class LakeCount : public lake_test, public ::testing::WithParamInterface<lake_count_case> {};

// Every table the lake count sizes is refused before anything is allocated,
// naming the file; the budget unit read with the count is kept for the
// loader.
TEST_P(LakeCount, StopsBeforeAllocating) {
  const lake_count_case& c = GetParam();
  grid(1, 1, c.ncol);
  many_segments streams(c.segments);
  // The view has to be in place before the call, because the segment count it returns is
  // multiplied by the number of lakes.
  sim::set_lak_stream_view(&streams);
  sim::close_unit(in);
  package(c.text);
  int unit = in;
  // The stream unit is 44 only in a case with segments; 0 means that no stream file is in use.
  const std::string text = stop_message([&unit, &c] { sim::GWF2LAK7U1AR(unit, c.segments > 0 ? 44 : 0, 0, 0, 1); });
  EXPECT_NE(text.find(c.message), std::string::npos) << text;
  EXPECT_NE(text.find("LAK INPUT (FILE "), std::string::npos) << text;
  EXPECT_NE(text.find("package11.txt"), std::string::npos) << text;
  // 50 is the second number on the first line of every case, so it was stored before the stop.
  EXPECT_EQ(lak_state.LAK_BUDGET_UNIT, 50);
  EXPECT_FALSE(lak_state.LKARR.allocated());
  EXPECT_FALSE(lak_state.LAK_SYSTEM_LAKES.allocated());
}

// The two product cases use as many columns as lakes, so the check against the nodes passes and
// the later one is reached. The largest int is 2147483647: 46340 squared is 2147395600 and still
// fits, 46341 squared does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, LakeCount,
    ::testing::Values(
        lake_count_case{"MoreLakesThanNodes", 16, 0, "17 50\n0.7\n",
                        "THE NUMBER OF LAKES (NLAKES = 17) EXCEEDS THE NUMBER OF GRID NODES (NODES = 16)"},
        lake_count_case{"TwoBillionLakes", 16, 0, "2000000000 50\n0.7\n",
                        "THE NUMBER OF LAKES (NLAKES = 2000000000) EXCEEDS"},
        // 46341 x 46341 = 2147488281, one table entry per pair of lakes.
        lake_count_case{"PairsOfLakesBeyondInt", 46341, 0, "46341 50\n0.7\n", "NLAKES TIMES NLAKES (2147488281)"},
        // 50 lakes x 50000000 segments = 2500000000 list entries.
        lake_count_case{"LakesTimesSegmentsBeyondInt", 50, 50000000, "50 50\n0.7\n",
                        "NLAKES TIMES THE STREAM SEGMENTS (2500000000)"}),
    [](const ::testing::TestParamInfo<lake_count_case>& i) { return std::string(i.param.name); });

// The limit is inclusive: 4 lakes on 4 nodes pass, where 17 on 16 stop. The pair table then has 4
// x 4 = 16 entries.
TEST_F(lake_test, AsManyLakesAsNodesAreAllowed) {
  grid(1, 2, 2);
  header("4 0\n0.7\n");
  EXPECT_EQ(lak_state.NLAKES, 4);
  EXPECT_EQ(lak_state.LAK_SYSTEM_LAKES.size(), 16u);
}

}  // namespace
