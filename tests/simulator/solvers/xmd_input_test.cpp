// XMD settings input and echo, preprocessing (row check, orderings,
// red-black split, regrouping of the private JA copy), structure check, the
// input stops, and the release routines.

#include <climits>
#include <string>
#include <vector>

#include "simulator/solvers/orderings.h"
#include "simulator/solvers/sms_fixture.h"
#include "simulator/solvers/xmd.h"
#include "simulator/solvers/xmd_state.h"

namespace {

using sim::xmd_factor_storage;
using sim::xmd_options;

// A structure given row by row, each row as its JA entries.
void set_structure(const std::vector<std::vector<int>>& rows) {
  // The entries are counted before IA and JA are allocated, because NJA sizes JA. CHAIN5 has rows
  // of 2, 3, 3, 3 and 2 entries, so NJA is 13 and NEQS is 5.
  int nja = 0;
  for (const auto& r : rows) nja += static_cast<int>(r.size());
  sim::global_dimensions.NEQS = static_cast<int>(rows.size());
  sim::global_dimensions.NJA = nja;
  sim::global_connectivity.IA.allocate(rows.size() + 1, 0);
  sim::global_connectivity.JA.allocate(static_cast<std::size_t>(nja), 0);
  int k = 1;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Row i + 1 starts at the next free 1-based JA position, so IA has to be written before the
    // inner loop moves k on. An empty row would simply share its start with the following one.
    sim::global_connectivity.IA(static_cast<std::ptrdiff_t>(i) + 1) = k;
    for (int column : rows[i]) sim::global_connectivity.JA(k++) = column;
  }
  // The closing entry is NJA + 1, which lets the last row end at IA(n + 1) - 1 like the others.
  // For CHAIN5, IA becomes 1, 3, 6, 9, 12, 14.
  sim::global_connectivity.IA(static_cast<std::ptrdiff_t>(rows.size()) + 1) = k;
}

// Returns an independent copy, so a snapshot taken before a call still holds the old entries when
// the array is changed or released afterwards.
std::vector<int> values(const sim::model_array<int>& a) { return {a.begin(), a.end()}; }

// Chain 1-2-3-4-5, each row the node, its lower and its upper neighbour.
const std::vector<std::vector<int>> CHAIN5 = {{1, 2}, {2, 1, 3}, {3, 2, 4}, {4, 3, 5}, {5, 4}};
// Triangle 1-2-3 with node 4 hanging on 3.
const std::vector<std::vector<int>> TRIANGLE = {{1, 2, 3}, {2, 1, 3}, {3, 1, 2, 4}, {4, 3}};
// Star: centre 1, leaves 2, 3, 4.
const std::vector<std::vector<int>> STAR = {{1, 2, 3, 4}, {2, 1}, {3, 1}, {4, 1}};

// Fixture for tests that either go through the whole SMS input with read_sms or call the
// preprocessing and the structure check directly on a structure from set_structure. The XMD
// records are shared by all tests of the program, so they are released both before and after each
// one.
class XmdInput : public sms_test_base {
 protected:
  void SetUp() override {
    sms_test_base::SetUp();
    sim::XMD_DEALLOCATE();
    sim::XMD_DEALLOCATE_WORK();
    set_structure(CHAIN5);
    // Set after the releases, as StructureCheckFindings does again after its own release; the
    // direct calls of xmdprpc and xmdcheck write their findings to this unit.
    xmd_factor_storage.XMD_LIST_UNIT = LIST;
  }
  void TearDown() override {
    sim::XMD_DEALLOCATE();
    sim::XMD_DEALLOCATE_WORK();
    sms_test_base::TearDown();
  }
  // Runs xmdprpc on the model structure; the error flag.
  int preprocess(int norder, bool reduced) {
    // No test expects -99, so a result of 0 shows that xmdprpc set the flag itself and did not
    // just leave it alone.
    int flag = -99;
    sim::xmdprpc(sim::global_connectivity.IA.span(), sim::global_connectivity.JA.span(),
                 sim::global_dimensions.NJA, sim::global_dimensions.NEQS, norder, flag, reduced);
    return flag;
  }
  // Releases the SMS state and starts an empty list file.
  void start_again() {
    // The SMS state goes first, then both units are closed. Reopening the list with status replace
    // empties it, so each table row sees only the lines of its own read.
    sim::SMS_DEALLOCATE();
    sim::close_unit(SMS_UNIT);
    sim::close_unit(LIST);
    sim::open_unit(LIST, "sms.lst", sim::unit_form::formatted, sim::unit_status::replace,
                   sim::unit_action::write);
  }
  // Checks the regrouped copy, not the model's JA, against the model's IA. It therefore needs a
  // preprocess call before it, which fills REGROUPED_JA.
  int check() {
    int flag = -99;
    sim::xmdcheck(sim::global_connectivity.IA.span(), xmd_factor_storage.REGROUPED_JA.span(),
                  sim::global_dimensions.NEQS, sim::global_dimensions.NJA, flag);
    return flag;
  }
};

const std::string BANNER_1 = " XMD -- LINEAR SOLUTION BY XMD PACKAGE VERSION 1.30";
const std::string BANNER_3 = "                 INPUT READ FROM UNIT 13";
const std::vector<std::string> WARNING = {
    "", "     *** WARNING: REDUCED SYSTEM (IREDSYS=1) SHOULD NOT BE USED WITH QUARLEN-ZEB. ***",
    "     IREDSYS=1  REQUIRES ASCENDING ORDER OF JA COLUMNS AND GNC CONNECTIONS"};

// The eight echo lines in the order they are listed. The two real values come as finished text
// whose first character is the sign column, a blank or a minus, as in " 0.100000E-01" and
// "-0.100000E+00".
std::vector<std::string> echo(int iacl, int norder, int level, int north, int iredsys,
                              const char* rrctol, int idroptol, const char* epsrn) {
  // Right-justifies in nine columns: -1 becomes seven blanks and "-1". The text must not be longer
  // than nine characters, since the subtraction is unsigned and would wrap round to a huge count.
  auto i9 = [](int v) {
    std::string t = std::to_string(v);
    return std::string(9 - t.size(), ' ') + t;
  };
  return {" ACCELERATION METHOD                    (IACL) = " + i9(iacl),
          " EQUATION ORDERING FLAG               (NORDER) = " + i9(norder),
          " LEVEL OF FILL                         (LEVEL) = " + i9(level),
          " MAXIMUM NUMBER OF ORTHOGONALIZATIONS  (NORTH) = " + i9(north),
          " INDEX FOR USING REDUCED SYSTEM      (IREDSYS) = " + i9(iredsys),
          std::string(" RESID. REDUCTION CONVERGE CRITERION  (RRCTOL) = ") + rrctol,
          " INDEX FOR USING DROP TOLERANCE     (IDROPTOL) = " + i9(idroptol),
          std::string(" DROP TOLERANCE VALUE                 ((EPSRN) = ") + epsrn};
}

TEST_F(XmdInput, SettingsEchoAndStoredValues) {
  struct row {
    const char* name;
    std::string sms;  // SMS file: optional preset word, settings, XMD line
    bool warning;
    std::vector<std::string> echo;
    // The values kept after input, which can differ from the echoed ones: the row with IREDSYS 2
    // echoes 2 and stores 0. NORTH 0, by contrast, is already echoed as 7.
    int iacl, norder, level, north, iredsys, idroptol;
    // Compared exactly, so the rows spell them as a float widened to double. 1.0e-4f widened is
    // not the double 1.0e-4, and writing the latter would make the test fail.
    double rrctol, epsrn;
    // Expected to be 1 in the rows with IACL 0 and 0 in the rows with IACL 1 or 2.
    int isymflg;
  };
  // The last number selects the solver: 1 is XMD, while the release test puts 2 there to change to
  // another one. A row with a preset word before this line has no XMD line after it; the word
  // alone supplies the eight values.
  const std::string settings = "0.001 0.01 5 5 0 0 1\n";
  const row rows[] = {
      {"explicit line, NORTH 0 becomes 7", settings + "2 1 3 0 0 0.0 1 1.0E-4\n", false,
       echo(2, 1, 3, 7, 0, " 0.000000E+00", 1, " 0.100000E-03"), 2, 1, 3, 7, 0, 1, 0.0,
       static_cast<double>(1.0e-4f), 0},
      {"IREDSYS 2 echoed, stored 0", settings + "0 0 1 4 2 0.01 0 0.001\n", false,
       echo(0, 0, 1, 4, 2, " 0.100000E-01", 0, " 0.100000E-02"), 0, 0, 1, 4, 0, 0,
       static_cast<double>(0.01f), static_cast<double>(0.001f), 1},
      {"four words", settings + "1 2 2 3\n", false, echo(1, 2, 2, 3, 0, " 0.000000E+00", 0, " 0.000000E+00"),
       1, 2, 2, 3, 0, 0, 0.0, 0.0, 0},
      {"explicit reduced system", settings + "0 0 0 1 1 0.5 0 0.0\n", true,
       echo(0, 0, 0, 1, 1, " 0.500000E+00", 0, " 0.000000E+00"), 0, 0, 0, 1, 1, 0, 0.5, 0.0, 1},
      // Values below 0 keep the meanings they have: LEVEL no fill, RRCTOL a
      // residual test that never passes, EPSRN every fill within LEVEL.
      {"settings below 0", settings + "1 0 -1 0 0 -0.1 1 -1.0E-3\n", false,
       echo(1, 0, -1, 7, 0, "-0.100000E+00", 1, "-0.100000E-02"), 1, 0, -1, 7, 0, 1,
       static_cast<double>(-0.1f), static_cast<double>(-1.0e-3f), 0},
      {"SIMPLE", "SIMPLE\n" + settings, true, echo(1, 0, 3, 5, 1, " 0.000000E+00", 0, " 0.100000E-02"), 1,
       0, 3, 5, 1, 0, 0.0, static_cast<double>(0.001f), 0},
      {"MODERATE", "MODERATE\n" + settings, true,
       echo(2, 0, 3, 5, 1, " 0.000000E+00", 1, " 0.100000E-02"), 2, 0, 3, 5, 1, 1, 0.0,
       static_cast<double>(0.001f), 0},
      {"COMPLEX", "COMPLEX\n" + settings, true, echo(2, 1, 5, 7, 1, " 0.000000E+00", 1, " 0.100000E-04"),
       2, 1, 5, 7, 1, 1, 0.0, static_cast<double>(1.0e-5f), 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    start_again();
    // read_sms gives back the message of a stop, so an empty string means the input ran through.
    // InputStopsNameTheSmsFile compares the same result with the full message.
    ASSERT_EQ(read_sms(r.sms), "");
    std::vector<std::string> got = list_lines_from(BANNER_1);
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got[2], BANNER_3);
    // The credit line names no one: a plain description.
    EXPECT_EQ(got[1].rfind(" INCOMPLETE FACTORISATION", 0), 0u) << got[1];
    std::vector<std::string> expected;
    if (r.warning) expected = WARNING;
    expected.insert(expected.end(), r.echo.begin(), r.echo.end());
    expected.push_back("");  // SMS's empty line after the solver input
    // The three banner lines were checked one by one above; what remains starts at the warning, if
    // there is one, or else at the echo.
    got.erase(got.begin(), got.begin() + 3);
    // Cuts off whatever is listed after the solver input. The minimum matters: growing a list that
    // is too short would pad it with empty strings, and a missing final empty line would then pass
    // unnoticed.
    got.resize(std::min(got.size(), expected.size()));
    EXPECT_EQ(got, expected);
    EXPECT_EQ(xmd_options.IACL, r.iacl);
    EXPECT_EQ(xmd_options.NORDER, r.norder);
    EXPECT_EQ(xmd_options.LEVEL, r.level);
    EXPECT_EQ(xmd_options.NORTH, r.north);
    EXPECT_EQ(xmd_options.IREDSYS, r.iredsys);
    EXPECT_EQ(xmd_options.REDUCED_SYSTEM, r.iredsys == 1);
    EXPECT_EQ(xmd_options.IDROPTOL, r.idroptol);
    EXPECT_EQ(xmd_options.RRCTOL, r.rrctol);
    EXPECT_EQ(xmd_options.EPSRN, r.epsrn);
    EXPECT_FALSE(xmd_options.FACTOR_STRUCTURE_DONE);
    // The level-of-fill structure exists after input; the drop-tolerance one
    // waits for the first matrix.
    EXPECT_EQ(xmd_factor_storage.FACTOR_COLUMN.allocated(), r.idroptol == 0);
    EXPECT_EQ(xmd_options.XMD_PRINT_FLAG, 0 - 1);  // IPRSMS 0
    EXPECT_EQ(xmd_factor_storage.XMD_LIST_UNIT, LIST);
    EXPECT_EQ(sim::global_options.ISYMFLG, r.isymflg);
    // The chain splits into red 1, 3, 5 and black 2, 4 when reduced.
    EXPECT_EQ(xmd_factor_storage.BLACK_COUNT, r.iredsys == 1 ? 2 : 5);
  }
  // The line naming the solver comes just before the banner.
  std::vector<std::string> all = list_lines();
  auto banner = std::find(all.begin(), all.end(), BANNER_1);
  // Also keeps the step back to banner - 1 inside the vector.
  ASSERT_NE(banner, all.begin());
  EXPECT_EQ(*(banner - 1), " ***XMD linear solver will be used***");
}

TEST_F(XmdInput, OrderingsThroughThePreprocessing) {
  struct row {
    const char* name;
    std::vector<std::vector<int>> structure;
    int norder;
    // Node numbers listed by position, so {4, 2, 1, 3} puts node 4 first and node 3 last.
    std::vector<int> order;
  };
  // Ties decide much of these orders, so the expected lists pin the tie-breaking too. Reverse
  // Cuthill-McKee on the star visits 3, 1, 2, 4 and turns that round. Minimum degree takes leaves
  // 4 and 3; the centre then has one neighbour left, ties with leaf 2 and goes before it.
  const row rows[] = {
      {"star, model order", STAR, 0, {1, 2, 3, 4}},
      {"star, reverse Cuthill-McKee", STAR, 1, {4, 2, 1, 3}},
      {"star, minimum degree", STAR, 2, {4, 3, 1, 2}},
      {"chain 1-2-3, reverse Cuthill-McKee", {{1, 2}, {2, 1, 3}, {3, 2}}, 1, {3, 2, 1}},
      {"chain 1-2-3, minimum degree", {{1, 2}, {2, 1, 3}, {3, 2}}, 2, {3, 2, 1}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    set_structure(r.structure);
    const std::vector<int> ja_before = values(sim::global_connectivity.JA);
    ASSERT_EQ(preprocess(r.norder, false), 0);
    EXPECT_EQ(values(xmd_factor_storage.EQUATION_ORDER), r.order);
    // Without the reduced system positions follow the order exactly.
    EXPECT_EQ(values(xmd_factor_storage.NODE_AT_POSITION), r.order);
    EXPECT_EQ(xmd_factor_storage.BLACK_COUNT, static_cast<int>(r.order.size()));
    // NEW_POSITION is the inverse of the order. For the star's {4, 2, 1, 3}, nodes 4, 2, 1 and 3
    // get positions 1, 2, 3 and 4, all positive because no node is red.
    for (std::size_t p = 0; p < r.order.size(); ++p)
      EXPECT_EQ(xmd_factor_storage.NEW_POSITION(r.order[p]), static_cast<int>(p) + 1);
    EXPECT_EQ(values(xmd_factor_storage.REGROUPED_JA), ja_before);
    EXPECT_EQ(values(sim::global_connectivity.JA), ja_before);
    EXPECT_EQ(xmd_factor_storage.FACTOR_ROW_START.size(), r.order.size() + 1);
    EXPECT_EQ(xmd_factor_storage.FACTOR_DIAGONAL_POSITION.size(), r.order.size());
    EXPECT_EQ(check(), 0);
  }
}

TEST_F(XmdInput, RedBlackSplitAndRegroupedCopy) {
  struct row {
    const char* name;
    std::vector<std::vector<int>> structure;
    int black_count;
    // Black nodes count up from 1 in node order; red ones get -1, -2, ... and fill the positions
    // from the end backwards. In the chain of five, black 2 and 4 take positions 1 and 2, and red
    // 1, 3 and 5 take 5, 4 and 3.
    std::vector<int> new_position, node_at_position;
    std::vector<int> regrouped_ja, regrouped_position;
    // For each row, the last JA position of its leading part, the diagonal plus the black columns.
    // In the chain of five, row 2 starts at 3 and has only red partners, so it ends at 3; row 3
    // starts at 6 and has two black ones, so it ends at 8.
    std::vector<int> black_end;
  };
  const row rows[] = {
      // Red 1, 3, 5: the black rows hold only red partners, row 3 only black.
      {"chain 1-5", CHAIN5, 2, {-1, 1, -2, 2, -3}, {2, 4, 5, 3, 1},
       {1, 2, 2, 1, 3, 3, 2, 4, 4, 3, 5, 5, 4}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13},
       {2, 3, 8, 9, 13}},
      // Node 2 has two red partners: every row is regrouped, none overflows.
      {"chain 1-3", {{1, 2}, {2, 1, 3}, {3, 2}}, 1, {-1, 1, -2}, {2, 3, 1}, {1, 2, 2, 1, 3, 3, 2},
       {1, 2, 3, 4, 5, 6, 7}, {2, 3, 7}},
      // Red 1, 4; row 3 "3 1 2 4" becomes "3 2 1 4" in the copy only, row 2
      // "2 1 3" becomes "2 3 1"; each copy entry remembers its model place.
      {"triangle plus one", TRIANGLE, 2, {-1, 1, 2, -2}, {2, 3, 4, 1},
       {1, 2, 3, 2, 3, 1, 3, 2, 1, 4, 4, 3}, {1, 2, 3, 4, 6, 5, 7, 9, 8, 10, 11, 12},
       {3, 5, 8, 12}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    set_structure(r.structure);
    // IA and JA belong to the model and are read by others too, so the regrouping must leave both
    // as they were; only the copy may change.
    const std::vector<int> ia_before = values(sim::global_connectivity.IA);
    const std::vector<int> ja_before = values(sim::global_connectivity.JA);
    ASSERT_EQ(preprocess(0, true), 0);
    EXPECT_EQ(xmd_factor_storage.BLACK_COUNT, r.black_count);
    EXPECT_EQ(values(xmd_factor_storage.NEW_POSITION), r.new_position);
    EXPECT_EQ(values(xmd_factor_storage.NODE_AT_POSITION), r.node_at_position);
    EXPECT_EQ(values(xmd_factor_storage.REGROUPED_JA), r.regrouped_ja);
    EXPECT_EQ(values(xmd_factor_storage.REGROUPED_POSITION), r.regrouped_position);
    EXPECT_EQ(values(xmd_factor_storage.BLACK_END), r.black_end);
    EXPECT_EQ(values(sim::global_connectivity.IA), ia_before);
    EXPECT_EQ(values(sim::global_connectivity.JA), ja_before);
    // The factor covers the black rows alone, hence one start per black row plus the closing one,
    // whatever the number of equations.
    EXPECT_EQ(xmd_factor_storage.FACTOR_ROW_START.size(), static_cast<std::size_t>(r.black_count) + 1);
    EXPECT_EQ(check(), 0);
  }
  // Nothing about scratch space is ever reported.
  for (const std::string& line : list_lines()) EXPECT_EQ(line.find("need more space"), std::string::npos);
}

TEST_F(XmdInput, GatheredValuesFollowTheCopyAndKeepTheirStorage) {
  set_structure(TRIANGLE);
  ASSERT_EQ(preprocess(0, true), 0);
  std::vector<double> model(12);
  // Each value is 10 plus its 1-based model position, so a gathered value tells where it came
  // from. Copy entry 5 of the triangle comes from model position 6 and must be 16.
  for (std::size_t k = 0; k < model.size(); ++k) model[k] = 10.0 + static_cast<double>(k + 1);
  std::span<double> a = sim::xmd_gather_matrix(model);
  // Row 3 of the copy is 3, 2, 1, 4: the (3,2) value sits where (3,1) was.
  const std::vector<double> expected = {11, 12, 13, 14, 16, 15, 17, 19, 18, 20, 21, 22};
  EXPECT_EQ(std::vector<double>(a.begin(), a.end()), expected);
  const double* storage = a.data();
  // Index 8 is model position 9, the entry (3,2), which the copy holds at position 8; the new
  // value must therefore turn up at index 7.
  model[8] = -1.0;
  std::span<double> again = sim::xmd_gather_matrix(model);
  // The second gather reuses the first one's storage, so the earlier span now shows the new values
  // as well.
  EXPECT_EQ(again.data(), storage);
  EXPECT_EQ(again[7], -1.0);
  sim::XMD_DEALLOCATE_WORK();
  EXPECT_FALSE(xmd_factor_storage.REGROUPED_POSITION.allocated());
}

TEST_F(XmdInput, RowCheckMovesTheDiagonalToTheFrontOfTheCopyOnly) {
  set_structure({{2, 3, 1}, {2, 1}, {3, 1}});
  ASSERT_EQ(preprocess(0, false), 0);
  // The diagonal is exchanged with the entry in front, not shifted in: 2, 3, 1 becomes 1, 3, 2.
  // The position list 3, 2, 1 records the same exchange, so gathered values stay with their
  // columns.
  EXPECT_EQ(values(xmd_factor_storage.REGROUPED_JA), (std::vector<int>{1, 3, 2, 2, 1, 3, 1}));
  EXPECT_EQ(values(xmd_factor_storage.REGROUPED_POSITION), (std::vector<int>{3, 2, 1, 4, 5, 6, 7}));
  EXPECT_EQ(values(sim::global_connectivity.JA), (std::vector<int>{2, 3, 1, 2, 1, 3, 1}));
  EXPECT_EQ(check(), 0);
  EXPECT_EQ(list_lines(), std::vector<std::string>{});
}

TEST_F(XmdInput, StructureCheckFindings) {
  // A diagonal that is not first (xmdcheck on its own).
  set_structure({{1, 2}, {1, 2}});
  ASSERT_EQ(preprocess(0, false), 0);
  int flag = 0;
  // Given the model's JA on purpose. The preprocessing has already put row 2's diagonal first in
  // its copy, so only the model's own row 2, which begins with column 1, can trigger this finding.
  sim::xmdcheck(sim::global_connectivity.IA.span(), sim::global_connectivity.JA.span(), 2, 4, flag);
  EXPECT_EQ(flag, 50);
  EXPECT_EQ(list_lines(), (std::vector<std::string>{"error in xmdcheck",
                                                    "  diagonal entry is not placed at the first column",
                                                    "  row number:    2",
                                                    "  column number in the first entry:    1"}));
  // A red node joined to a red node.
  sim::XMD_DEALLOCATE_WORK();
  xmd_factor_storage.XMD_LIST_UNIT = LIST;
  set_structure({{1, 2}, {2, 1, 3}, {3, 2}});
  ASSERT_EQ(preprocess(0, true), 0);
  // The split had given nodes 1, 2 and 3 the values -1, 1 and -2. After these four assignments
  // node 1 is black at position 1 while nodes 2 and 3 are negative, so row 2 is a red row with the
  // red column 3. The unusual -5 makes the printed attribute easy to recognise.
  xmd_factor_storage.NEW_POSITION(3) = -5;  // as if node 3 were red as well as 1
  xmd_factor_storage.NEW_POSITION(1) = 1;
  xmd_factor_storage.NODE_AT_POSITION(1) = 1;
  xmd_factor_storage.NEW_POSITION(2) = -1;
  EXPECT_EQ(check(), 3);
  EXPECT_EQ(list_lines_from("  error in red-black ordering"),
            (std::vector<std::string>{"  error in red-black ordering",
                                      "  red node should have black node connections only",
                                      "  row number:    2", "  column number:    3",
                                      "  column number attribute:   -5"}));
}

TEST_F(XmdInput, InputStopsNameTheSmsFile) {
  struct row {
    const char* name;
    std::vector<std::vector<int>> structure;
    const char* xmd_line;
    std::string message;
    std::vector<std::string> list;  // lines just before the stop's line
  };
  const std::string file = "SMS file \"model.sms\": ";
  // The limit row multiplies NORTH by the equations: 500000000 * 5 = 2500000000, above 2147483647.
  // In the last row node 2 lists node 1 but node 1 does not list node 2, so the link cannot be
  // seen from row 1.
  const row rows[] = {
      {"IACL 3", CHAIN5, "3 0 0 0 0 0.0 0 0.0",
       file + "XMD acceleration method IACL = 3 is not 0 (CG), 1 (ORTHOMIN) or 2 (BiCGSTAB)", {}},
      {"IACL -1", CHAIN5, "-1 0 0 0 0 0.0 0 0.0",
       file + "XMD acceleration method IACL = -1 is not 0 (CG), 1 (ORTHOMIN) or 2 (BiCGSTAB)", {}},
      {"NORDER 3", CHAIN5, "0 3 0 0 0 0.0 0 0.0",
       file +
           "XMD equation ordering NORDER = 3 is not 0 (model order), 1 (reverse Cuthill-McKee) or 2 "
           "(minimum degree)",
       {}},
      // NORTH where an accelerator reads it: ORTHOMIN and BiCGSTAB.
      {"NORTH -1 with ORTHOMIN", CHAIN5, "1 0 0 -1 0 0.0 0 0.0",
       file + "XMD number of orthogonalizations NORTH = -1 must be at least 1 (0 means 7)", {}},
      {"NORTH -1 with BiCGSTAB", CHAIN5, "2 0 0 -1 0 0.0 0 0.0",
       file + "XMD number of orthogonalizations NORTH = -1 must be at least 1 (0 means 7)", {}},
      // Search directions of five equations beyond 32-bit counts.
      {"NORTH 500000000", CHAIN5, "1 0 0 500000000 0 0.0 0 0.0",
       file + "XMD number of orthogonalizations NORTH = 500000000 keeps 2500000000 values for 5 equations, more "
              "than 2147483647",
       {}},
      {"missing diagonal", {{2}, {2, 1}}, "0 0 0 0 0 0.0 0 0.0",
       file + "XMD preprocessing of the matrix structure failed (error flag 3)",
       {"  error in xmdprpc (xmdrowrg)", "    error flag       3"}},
      {"red partner of a red node (structure not symmetric)", {{1}, {2, 1}}, "0 0 0 0 1 0.0 0 0.0",
       file + "XMD preprocessing of the matrix structure failed (error flag 3)",
       {"  error in subroutine xmdRedBlack", "   sum of n_black and n_red <> n"}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    start_again();
    set_structure(r.structure);
    EXPECT_EQ(read_sms(std::string("0.001 0.01 5 5 0 0 1\n") + r.xmd_line + "\n"), r.message);
    const std::vector<std::string> lines = list_lines();
    // The list shows the message with one blank in front, whereas read_sms returns it without.
    const auto at = std::find(lines.begin(), lines.end(), " " + r.message);
    ASSERT_NE(at, lines.end());
    // Makes sure that stepping back by the number of expected lines stays inside the vector. With
    // an empty list the comparison below is between two empty ranges and holds whatever came
    // before.
    ASSERT_GE(at - lines.begin(), static_cast<std::ptrdiff_t>(r.list.size()));
    EXPECT_EQ(std::vector<std::string>(at - static_cast<std::ptrdiff_t>(r.list.size()), at), r.list);
  }
  // The missing diagonal's own lines come first.
  set_structure({{2}, {2, 1}});
  // Unlike start_again, this leaves the list file as it is, so the last table row's lines are
  // still in it and the wanted ones are found by their text. The message itself was checked in the
  // table, so the result of read_sms is not used.
  sim::SMS_DEALLOCATE();
  sim::close_unit(SMS_UNIT);
  read_sms("0.001 0.01 5 5 0 0 1\n0 0 0 0 0 0.0 0 0.0\n");
  std::vector<std::string> from = list_lines_from(" error in data structure!!");
  ASSERT_GE(from.size(), 3u);
  EXPECT_EQ(from[1].find(" on the row of"), 0u);
  EXPECT_NE(from[1].find(" 1"), std::string::npos);
  EXPECT_EQ(from[2], " the diagonal of this row is missing");
}

// Conjugate gradients never read NORTH, nor keep ORTHOMIN's directions;
// the transport solves take ORTHOMIN in their place, and read both.
TEST_F(XmdInput, NorthIsCheckedWhereAnAcceleratorUsesIt) {
  struct row {
    const char* name;
    int transport;
    const char* xmd_line;
    std::string message;
  };
  const std::string file = "SMS file \"model.sms\": ";
  // Added only to the message about NORTH below 1; the message about too many values reads the
  // same with and without transport.
  const std::string orthomin = ": the transport solves take ORTHOMIN in place of conjugate gradients";
  const row rows[] = {
      {"NORTH -1 with conjugate gradients", 0, "0 0 0 -1 0 0.0 0 0.0", ""},
      {"NORTH 500000000 with conjugate gradients", 0, "0 0 0 500000000 0 0.0 0 0.0", ""},
      {"NORTH -1 with conjugate gradients and transport", 1, "0 0 0 -1 0 0.0 0 0.0",
       file + "XMD number of orthogonalizations NORTH = -1 must be at least 1 (0 means 7)" + orthomin},
      {"NORTH 500000000 with conjugate gradients and transport", 1, "0 0 0 500000000 0 0.0 0 0.0",
       file + "XMD number of orthogonalizations NORTH = 500000000 keeps 2500000000 values for 5 equations, more "
              "than 2147483647"},
      // BiCGSTAB keeps no directions: NORTH is only its interval.
      {"NORTH 500000000 with BiCGSTAB", 0, "2 0 0 500000000 0 0.0 0 0.0", ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    start_again();
    // Has to be set before read_sms, because the check on NORTH during input depends on it when
    // IACL is 0.
    sim::global_options.TRANSPORT_FLAG = r.transport;
    EXPECT_EQ(read_sms(std::string("0.001 0.01 5 5 0 0 1\n") + r.xmd_line + "\n"), r.message);
  }
  // The flag is global and would change the input checks of later tests. The loop uses only
  // EXPECT, which does not leave the function on a mismatch, so this reset is still reached.
  sim::global_options.TRANSPORT_FLAG = 0;
}

TEST_F(XmdInput, AnUnsymmetricStructureIsOnlyAWarning) {
  set_structure({{1, 2}, {2}});
  ASSERT_EQ(read_sms("0.001 0.01 5 5 0 0 1\n0 0 0 0 0 0.0 0 0.0\n"), "");
  // The level-of-fill structure build that follows the check clears the flag.
  EXPECT_EQ(xmd_options.XMD_ERROR_FLAG, 0);
  // Two entries in row 1 and one in row 2: at level 0 the factor keeps the given pattern and does
  // not add the absent (2,1).
  EXPECT_EQ(xmd_factor_storage.FACTOR_ENTRY_COUNT, 3);
  const std::vector<std::string> from = list_lines_from("warning in xmdcheck");
  ASSERT_GE(from.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(from.begin(), from.begin() + 4),
            (std::vector<std::string>{"warning in xmdcheck", "  ia,ja data structure shows non-symmetric structure",
                                      "  row number:    1",
                                      "  column number which does not have symmetric part:    2"}));
}

TEST_F(XmdInput, ReleasesAreSafeUnreadTwiceAndAfterASolverChange) {
  // Never read: nothing happens, nothing is written.
  sim::XMD_DEALLOCATE();
  sim::XMD_DEALLOCATE_WORK();
  sim::XMD_DEALLOCATE();
  sim::XMD_DEALLOCATE_WORK();
  EXPECT_EQ(list_lines(), std::vector<std::string>{});
  EXPECT_EQ(console_.str(), "");

  // IREDSYS is 1 here, so the state to be released includes a red-black split.
  ASSERT_EQ(read_sms("0.001 0.01 5 5 0 0 1\n0 0 0 0 1 0.0 0 0.0\n"), "");
  EXPECT_TRUE(xmd_options.created);
  EXPECT_TRUE(xmd_factor_storage.NEW_POSITION.allocated());
  sim::SMS_DEALLOCATE();  // releases XMD after LINMETH 1
  EXPECT_FALSE(xmd_options.created);
  EXPECT_FALSE(xmd_options.REDUCED_SYSTEM);
  EXPECT_FALSE(xmd_factor_storage.NEW_POSITION.allocated());
  EXPECT_FALSE(xmd_factor_storage.REGROUPED_JA.allocated());
  EXPECT_FALSE(xmd_factor_storage.FACTOR_ROW_START.allocated());
  // Everything is already released at this point; the three calls must find nothing to do.
  sim::SMS_DEALLOCATE();
  sim::XMD_DEALLOCATE();
  sim::XMD_DEALLOCATE_WORK();

  // A fresh SMS record releases the XMD state of the one before.
  sim::close_unit(SMS_UNIT);
  ASSERT_EQ(read_sms("0.001 0.01 5 5 0 0 1\n0 0 0 0 1 0.0 0 0.0\n"), "");
  // Only the unit is closed, without SMS_DEALLOCATE, so the XMD state is still there when the next
  // read selects solver 2. That read must release it by itself.
  sim::close_unit(SMS_UNIT);
  ASSERT_EQ(read_sms("0.001 0.01 5 5 0 0 2\nCG 2 0 0 0.5\n"), "");
  EXPECT_FALSE(xmd_options.created);
  EXPECT_FALSE(xmd_factor_storage.BLACK_END.allocated());
}

TEST(XmdWorkspace, MinimumDegreeWorkspaceLengthIn64Bits) {
  // The length is three times the first argument plus four times the second: 3 * 3 + 4 * 7 = 37.
  EXPECT_EQ(sim::minimum_degree_workspace_length(3, 7), 37);
  EXPECT_EQ(sim::minimum_degree_workspace_length(0, 0), 0);
  // The formula would give -15; a negative length is raised to 0.
  EXPECT_EQ(sim::minimum_degree_workspace_length(-5, 0), 0);
  // 3 * 400e6 + 4 * 300e6 overflows 32 bits; the length saturates instead.
  EXPECT_EQ(sim::minimum_degree_workspace_length(400000000, 300000000), INT_MAX);
  // Each product fits in 32 bits, 300000000 and 2000000000, and only their sum passes INT_MAX, so
  // the addition needs the wider type as well.
  EXPECT_EQ(sim::minimum_degree_workspace_length(100000000, 500000000), INT_MAX);
  // 300000000 + 400000000 stays below the limit and must come back exact, not saturated.
  EXPECT_EQ(sim::minimum_degree_workspace_length(100000000, 100000000), 700000000);
}

}  // namespace
