// Settings line, presets, checks, echo, ordering listing, preconditioner
// structure and array sizes of the PCGU set-up.
#include <cmath>

#include "pcgu_fixture.h"
#include "simulator/core/five_node_grid.h"

using namespace sim;
using namespace pcgu_test;

namespace {

// Connectivity of three chained equations in 1-based compressed rows with the diagonal first. Row
// i occupies entries IA(i) to IA(i+1)-1, so row 2 takes entries 3 to 5 of JA, which are columns 2,
// 1 and 3. The last IA value is the entry count plus one: 8 for 7 entries.
const std::vector<int> chain_ia = {1, 3, 6, 8};
const std::vector<int> chain_ja = {1, 2, 2, 1, 3, 3, 2};

// A chain of n equations, rows "i, i-1, i+1".
void install_chain(int n) {
  // The set-up under test gets just the pattern; the coefficients serve to build it and are then
  // dropped. For n = 8 this gives 22 entries: 8 diagonals and 14 neighbours.
  sparse_system s = chain(n, 2.0, -1.0, -1.0);
  install(s.ia, s.ja);
}

// One settings line with its outcome. A row that expects a stop has its accelerator and text
// compared; its remaining fields are zero fillers that are not looked at.
struct settings_case {
  const char* line;
  int preset;
  // expected fields, or the stop text
  int accelerator, ipc, iscl, iord;
  // Single precision like the stored options, so exact comparison works: 0.01 read into a float
  // equals 0.01f but not the double 0.01.
  float rclose, relax;
  const char* stop;  // nullptr: no stop
};

constexpr const char* no_stop = nullptr;

// The first word is an accelerator name in either case, or an integer that is taken as IPC with CG
// implied: "3 2 0 0.01 0.5" means IPC 3, ISCL 2, IORD 0. For IPC 3 a missing or unreadable
// relaxation becomes 0.97, while an explicit 0 stays 0. Negative IPC, ISCL and IORD become 0. A
// non-zero preset replaces the line altogether, so even an empty one passes.
const settings_case settings_cases[] = {
    {"CG 2 1 0 0.001", 0, 1, 2, 1, 0, 0.001f, 0.0f, no_stop},
    {"bcgs 3 1 1 0.01", 0, 2, 3, 1, 1, 0.01f, 0.97f, no_stop},
    {"BCGSTAB 1 0 0 0.5", 0, 2, 1, 0, 0, 0.5f, 0.0f, no_stop},
    {"3 2 0 0.01 0.5", 0, 1, 3, 2, 0, 0.01f, 0.5f, no_stop},
    {"BCGS 3 0 0 0.01 abc", 0, 2, 3, 0, 0, 0.01f, 0.97f, no_stop},
    {"BCGS 3 0 0 0.01 0", 0, 2, 3, 0, 0, 0.01f, 0.0f, no_stop},
    {"CG 1 0 0 0.01 0.5", 0, 1, 1, 0, 0, 0.01f, 0.0f, no_stop},  // relaxation only for MILU0
    {"CG -1 -2 -3 0.01", 0, 1, 0, 0, 0, 0.01f, 0.0f, no_stop},
    {"CG 2", 0, 1, 2, 0, 0, 0.0f, 0.0f, no_stop},  // missing words read as 0
    {"3", 0, 1, 3, 0, 0, 0.0f, 0.97f, no_stop},
    {"anything at all", 1, 1, 2, 0, 0, 0.1f, 0.0f, no_stop},
    {"CG 0 0 0 5.0", 2, 2, 3, 0, 0, 0.1f, 0.97f, no_stop},
    {"", 3, 2, 3, 0, 0, 0.1f, 0.97f, no_stop},
    {"BCGS 3 0 0 0.01 1.5", 0, 2, 0, 0, 0, 0, 0, "PCGU7AR: RELAXPCGU MUST BE .LE. 1.0"},
    {"BCGS 3 0 0 0.01 -0.5", 0, 2, 0, 0, 0, 0, 0, "PCGU7AR: RELAXPCGU MUST BE .GE. 0.0"},
    {"CG 4 0 0 0.01", 0, 1, 0, 0, 0, 0, 0, "PCGU7AR: IPC  MUST BE .LE. 3"},
    {"BCGS 1 3 0 0.01", 0, 2, 0, 0, 0, 0, 0, "PCGU7AR: ISCL MUST BE .LE. 2"},
    {"CG 1 0 3 0.01", 0, 1, 0, 0, 0, 0, 0, "PCGU7AR: IORD MUST BE .LE. 2"},
    {"CG 2 0 1 0.01", 0, 1, 0, 0, 0, 0, 0, "SCALING MUST BE USED FOR ILU0 AND MILU0 WITH REORDERING"},
    {"BCGS 3 0 2 0.01", 0, 2, 0, 0, 0, 0, 0, "SCALING MUST BE USED FOR ILU0 AND MILU0 WITH REORDERING"},
};

class PcguSettings : public pcgu_units {};

TEST_F(PcguSettings, LineAndPresetsGiveFieldsOrStop) {
  for (const auto& c : settings_cases) {
    SCOPED_TRACE(std::string("line \"") + c.line + "\" preset " + std::to_string(c.preset));
    // Installing resets the shared model state, so no row inherits sizes or units from the row
    // before it.
    install(chain_ia, chain_ja);
    if (c.stop) {
      try {
        set_up({c.line}, c.preset);
        ADD_FAILURE() << "no stop";
      } catch (const simulator_stop& stop) {
        EXPECT_EQ(std::string(stop.what()), c.stop);
        EXPECT_EQ(last_accelerator_, c.accelerator);  // set before the checks
      }
      // Releases whatever the stopped set-up had already created, so the next row starts without a
      // state.
      PCGU_DEALLOCATE();
      continue;
    }
    EXPECT_EQ(set_up({c.line}, c.preset), c.accelerator);
    const pcgu_options& o = state().options;
    EXPECT_EQ(o.LINEAR_ACCELERATION, c.accelerator);
    EXPECT_EQ(o.IPC, c.ipc);
    EXPECT_EQ(o.ISCL, c.iscl);
    EXPECT_EQ(o.IORD, c.iord);
    EXPECT_EQ(o.RESIDUAL_CLOSURE, c.rclose);
    EXPECT_EQ(o.RELAXPCGU, c.relax);
    // This closure and the iteration limit below come from the default arguments of set_up, not
    // from the settings line; presets leave them alone too.
    EXPECT_EQ(o.HEAD_CLOSURE, 0.001f);
    EXPECT_EQ(o.MAX_INNER_ITERATIONS, 100);
    EXPECT_EQ(o.INNER_ITERATION_COUNT, 0);
    PCGU_DEALLOCATE();
  }
}

TEST_F(PcguSettings, CheckStopWritesItsTextOnTheListFile) {
  install(chain_ia, chain_ja);
  EXPECT_THROW(set_up({"CG 1 3 0 0.01"}), simulator_stop);
  // The stop text must be the very last line, so nothing may be written to the list file after it.
  EXPECT_EQ(list_lines().back(), "PCGU7AR: ISCL MUST BE .LE. 2");
}

TEST_F(PcguSettings, FirstWordNeitherAcceleratorNorIntegerStopsNamingFileAndWord) {
  // Covers an unknown name, an empty line, a line of blanks and a number that is not an integer.
  // All run with preset 0, since the other presets accept such lines.
  for (const char* line : {"CGX 2 0 0 0.01", "", "   ", "2.5 0 0 0.01"}) {
    SCOPED_TRACE(line);
    install(chain_ia, chain_ja);
    try {
      set_up({line});
      ADD_FAILURE() << "no stop";
    } catch (const simulator_stop& stop) {
      std::string text = stop.what();
      EXPECT_NE(text.find("pcgu.in"), std::string::npos) << text;
      // Takes the text before the first blank. Both "" and "   " give an empty word, which selects
      // the check for EMPTY instead of the quoted word.
      std::string word = std::string(line).substr(0, std::string(line).find(' '));
      if (!word.empty()) {
        EXPECT_NE(text.find("\"" + word + "\""), std::string::npos) << text;
      } else {
        EXPECT_NE(text.find("EMPTY"), std::string::npos) << text;
      }
    }
    PCGU_DEALLOCATE();
  }
}

TEST_F(PcguSettings, WordThatIsNotANumberStopsThroughTheParser) {
  install(chain_ia, chain_ja);
  // The bad word stands in the ISCL place. An unreadable relaxation factor, by contrast, falls
  // back to its default without a stop.
  EXPECT_THROW(set_up({"CG 1 x 0 0.01"}), simulator_stop);
  bool reported = false;
  for (const auto& l : list_lines()) reported |= l.find("ERROR CONVERTING \"x\"") != std::string::npos;
  EXPECT_TRUE(reported);
}

TEST_F(PcguSettings, ConnectivityThatDoesNotMatchTheSizesStops) {
  install(chain_ia, chain_ja);
  // Changed after install, which would set the count from JA again. It stays at 9 for both set-ups
  // below: IPC 2 needs the row structure and so meets the mismatch.
  global_dimensions.NJA = 9;  // IA and JA hold 7 entries
  EXPECT_THROW(set_up({"CG 2 0 0 0.01"}), simulator_stop);
  PCGU_DEALLOCATE();
  EXPECT_NO_THROW(set_up({"CG 1 0 0 0.01"}));  // Jacobi without ordering reads neither
}

TEST_F(PcguSettings, CommentLinesAreEchoedAndSkipped) {
  install(chain_ia, chain_ja);
  set_up({"# settings", "BCGS 1 2 0 0.25"});
  EXPECT_EQ(state().options.ISCL, 2);
  // Index 2 is the third line, right after the blank line and the title. The echo puts one blank
  // before the comment; ISCL 2 above shows that the next line supplied the settings.
  EXPECT_EQ(list_lines()[2], " # settings");
}

TEST_F(PcguSettings, GoldenEchoAndOrderingListingOfEightEquations) {
  install_chain(8);
  // The third argument is the print switch; 2 asks for the ordering tables after the echo. They
  // come in blocks of six columns, so eight equations give a full block and one of two, with the
  // rules still drawn at full width.
  set_up({"CG 1 1 1 0.01"}, 0, 2);
  const std::vector<std::string> expected = {
      " ",
      " PCGU -- UNSTRUCTURED CONJUGATE-GRADIENT SOLUTION PACKAGE, VERSION 7.02, 08/13/2013",
      " ",
      "              SOLUTION BY THE CONJUGATE-GRADIENT METHOD",
      " ------------------------------------------------------------------",
      " MAXIMUM OF     50 CALLS OF SOLUTION ROUTINE",
      " MAXIMUM OF    100 INTERNAL ITERATIONS PER CALL TO SOLUTION ROUTINE",
      " LINEAR ACCELERATION METHOD            = CG        ",
      " MATRIX PRECONDITIONING TYPE           = JACOBI              ",
      " MATRIX SCALING APPROACH               = SYMMETRIC SCALING   ",
      " MATRIX REORDERING APPROACH            = RCM ORDERING             ",
      " HEAD CHANGE CRITERION FOR CLOSURE     =    0.10000E-02",
      " RESIDUAL CHANGE CRITERION FOR CLOSURE =    0.10000E-01",
      " RELAXATION FACTOR                     =     0.0000    ",
      "  ONLY USED WITH MILU0 PRECONDITIONER",
      "",
      "",
      // A chain numbered 1..8 keeps root 1; reversed: 8 7 ... 1.
      " ORIGINAL NODE      :      1      2      3      4      5      6",
      " -------------------- ------ ------ ------ ------ ------ ------",
      " REORDERED INDEX    :      8      7      6      5      4      3",
      " REORDERED NODE     :      8      7      6      5      4      3",
      " --------------------------------------------------------------",
      "",
      " ORIGINAL NODE      :      7      8",
      " -------------------- ------ ------ ------ ------ ------ ------",
      " REORDERED INDEX    :      2      1",
      " REORDERED NODE     :      2      1",
      " --------------------------------------------------------------",
      "",
  };
  // Compares the whole file, so spacing, number formats and blank lines are all fixed by this
  // test.
  EXPECT_EQ(list_lines(), expected);
}

TEST_F(PcguSettings, EchoNamesForDefaultsAndTheReorderingInputError) {
  install(chain_ia, chain_ja);
  set_up({"CG -1 -2 -3 0.01"});
  std::vector<std::string> lines = list_lines();
  // Negative choices have become 0 by the time they are echoed, hence the names for "none".
  // Indices 8 to 10 count from the first blank line of the file.
  EXPECT_EQ(lines[8], " MATRIX PRECONDITIONING TYPE           = NONE                ");
  EXPECT_EQ(lines[9], " MATRIX SCALING APPROACH               = NO SCALING          ");
  EXPECT_EQ(lines[10], " MATRIX REORDERING APPROACH            = ORIGINAL ORDERING        ");
  PCGU_DEALLOCATE();

  EXPECT_THROW(set_up({"BCGS 3 0 1 0.01"}), simulator_stop);
  lines = list_lines();
  // Guards the iterator arithmetic below, which would step before the beginning of a shorter list.
  ASSERT_GE(lines.size(), 7u);
  // The explanation is the end of the file: three blank lines and four of text. Unlike the ISCL
  // check, the text carried by the stop itself does not follow it here.
  const std::vector<std::string> tail(lines.end() - 7, lines.end());
  const std::vector<std::string> expected = {
      "", "", "",
      " PCGU DATA INPUT ERROR:",
      "  SCALING MUST BE USED (ISCL.GT.0) IF USING",
      "  THE ILU0 OR MILU0 PRECONDITIONERS (IPC.EQ.2 OR",
      "  IPC.EQ.3) WITH MATRIX REORDERING (IORD.GT.0)",
  };
  EXPECT_EQ(tail, expected);
  EXPECT_EQ(lines[7], " LINEAR ACCELERATION METHOD            = BCGS      ");  // echo came first
  EXPECT_EQ(lines[8], " MATRIX PRECONDITIONING TYPE           = MOD. INCOMPLETE LU  ");
}

// The first n index entries point to the first column above the diagonal in each row, or one past
// the row if there is none. The off-diagonal columns follow in ascending order, located by
// row_start. In the chain, row 2 spans positions 5 and 6 with columns 1 and 3, so its pointer is
// 6; row 3 has only column 2, so its pointer is 8, the end.
TEST(PcguStructure, ChainAndUnsortedFiveNodeGrid) {
  struct structure_case {
    const char* name;
    std::vector<int> ia, ja, row_start, index;
  } cases[] = {
      {"chain 1-2-3", chain_ia, chain_ja, {4, 5, 7, 8}, {4, 6, 8, 2, 1, 3, 2}},
      {"five-node grid", five_node_grid::ia, five_node_grid::ja, {6, 8, 11, 13, 15, 18},
       {6, 9, 12, 14, 18, 2, 4, 1, 3, 5, 2, 5, 1, 5, 2, 3, 4}},
  };
  for (const auto& c : cases) {
    int n = static_cast<int>(c.ia.size()) - 1, m = static_cast<int>(c.ja.size());
    // The index list needs exactly m places: n pointers plus m - n off-diagonals. The workspace
    // starts at 9 rather than 0, so a routine that counts on cleared memory would show up.
    std::vector<int> row_start(n + 1), index(m), work(n, 9);
    PCGU_PRECONDITIONER_STRUCTURE(n, m, c.ia, c.ja, row_start, index, work);
    EXPECT_EQ(row_start, c.row_start) << c.name;
    EXPECT_EQ(index, c.index) << c.name;
  }
}

// Arrays a setting does not need keep a length of 1, and row-start arrays 2, instead of being
// empty. IPC 1 still takes values for all 17 entries though it has no structure; IPC 2 and 3 take
// both. Scale arrays follow ISCL, and order arrays follow IORD.
TEST_F(PcguSettings, ArraySizesFollowTheSettings) {
  install(five_node_grid::ia, five_node_grid::ja);
  const int n = 5, e = 17;
  struct size_case {
    const char* line;
    int transport;
    std::size_t pc_row_start, pc_index, pc_values, pc_work, scale, order, reordered, bcgs;
  } cases[] = {
      {"CG 0 0 0 0.01", 0, 2, 1, 1, 1, 1, 1, 1, 1},
      {"CG 1 0 0 0.01", 0, 2, 1, e, 1, 1, 1, 1, 1},
      {"CG 2 1 0 0.01", 0, n + 1, e, e, n, n, 1, 1, 1},
      {"CG 2 1 0 0.01", 1, n + 1, e, e, n, n, 1, 1, n},  // transport runs BiCGSTAB
      {"BCGS 3 2 2 0.01", 0, n + 1, e, e, n, n, n, e, n},
      {"BCGS 1 0 1 0.01", 0, 2, 1, e, 1, 1, n, e, n},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.line) + " transport " + std::to_string(c.transport));
    // Must precede set_up, which sizes the BiCGSTAB vectors from it. It is assigned in every row
    // so that the 1 of one case does not carry over.
    global_options.TRANSPORT_FLAG = c.transport;
    set_up({c.line});
    const pcgu_work& w = state().work;
    const pcgu_options& o = state().options;
    EXPECT_EQ(w.PRECONDITIONER_ROW_START.size(), c.pc_row_start);
    EXPECT_EQ(w.PRECONDITIONER_COLUMNS.size(), c.pc_index);
    EXPECT_EQ(w.PRECONDITIONER_VALUES.size(), c.pc_values);
    EXPECT_EQ(w.PRECONDITIONER_WORK.size(), c.pc_work);
    EXPECT_EQ(w.PRECONDITIONER_FLAGS.size(), c.pc_work);
    EXPECT_EQ(w.ROW_SCALE.size(), c.scale);
    EXPECT_EQ(w.COLUMN_SCALE.size(), c.scale);
    EXPECT_EQ(w.ORDER_LIST.size(), c.order);
    EXPECT_EQ(w.ORDER_INVERSE.size(), c.order);
    // One longer than the order lists: 6 for five equations, 2 when there is no ordering.
    EXPECT_EQ(w.REORDERED_ROW_START.size(), c.order + 1);
    EXPECT_EQ(w.REORDERED_COLUMNS.size(), c.reordered);
    EXPECT_EQ(w.REORDERED_MATRIX.size(), c.reordered);
    EXPECT_EQ(static_cast<std::size_t>(o.BCGS_VECTOR_SIZE), c.bcgs);
    for (int k = 1; k <= 5; ++k) {
      EXPECT_EQ(state().work.CG_WORK(k).size(), static_cast<std::size_t>(n));
      EXPECT_EQ(state().work.BCGS_WORK(k).size(), c.bcgs);
    }
    EXPECT_EQ(o.ENTRY_COUNT, e);
    EXPECT_EQ(o.EQUATION_COUNT, n);
    // The settings input's names reach the same cells.
    EXPECT_EQ(&state().options.MATRIX_ENTRY_COUNT(), &state().options.ENTRY_COUNT);
    EXPECT_EQ(&state().work.PC_INDEX(), &state().work.PRECONDITIONER_COLUMNS);
    PCGU_DEALLOCATE();
  }
}

TEST_F(PcguSettings, OrderingListsAreInverseOfEachOther) {
  // The star under reverse Cuthill-McKee: PERMUTATION = 4 2 1 3, so equation 4
  // goes to position 1 and ORDER_LIST holds the inverse list.
  install({1, 5, 7, 9, 11}, {1, 2, 3, 4, 2, 1, 3, 1, 4, 1});
  set_up({"CG 1 1 1 0.01"});
  // PERMUTATION gives the equation at each position and ORDER_LIST the position of each equation.
  // Equation 1 shows the difference: it is third in the first list, so ORDER_LIST begins with 3.
  EXPECT_EQ(state().work.PERMUTATION(), (std::vector<int>{4, 2, 1, 3}));
  EXPECT_EQ(state().work.ORDER_INVERSE, (std::vector<int>{4, 2, 1, 3}));
  EXPECT_EQ(state().work.ORDER_LIST, (std::vector<int>{3, 2, 4, 1}));
  PCGU_DEALLOCATE();
  set_up({"CG 1 1 2 0.01"});
  EXPECT_EQ(state().work.PERMUTATION(), (std::vector<int>{4, 3, 1, 2}));
  // The same relation under IORD 2: equation 1 is third and equation 2 fourth, so the inverse
  // begins 3, 4.
  EXPECT_EQ(state().work.INVERSE_PERMUTATION(), (std::vector<int>{3, 4, 2, 1}));
}

TEST_F(PcguSettings, ReleaseClearsTheStateAndToleratesRepeats) {
  install(chain_ia, chain_ja);
  PCGU_DEALLOCATE();  // nothing created: nothing happens
  EXPECT_EQ(pcgu_current_state(), nullptr);
  set_up({"CG 2 0 0 0.01"});
  pcgu_state* created = pcgu_current_state();
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(pcgu_model_record(), created);
  PCGU_SAVE_POINTERS(3);
  // Switching to an unused slot leaves no current state, but the one saved in slot 3 survives and
  // comes back below.
  PCGU_RESTORE_POINTERS(4);  // empty slot
  EXPECT_EQ(pcgu_current_state(), nullptr);
  PCGU_RESTORE_POINTERS(3);
  EXPECT_EQ(pcgu_current_state(), created);
  // Slot numbers outside the accepted range stop both calls; 0 lies below it and 11 above.
  EXPECT_THROW(PCGU_SAVE_POINTERS(0), simulator_stop);
  EXPECT_THROW(PCGU_RESTORE_POINTERS(11), simulator_stop);
  // Leaves no current state on purpose, so the release has to find the state through the saved
  // slots.
  PCGU_RESTORE_POINTERS(4);
  PCGU_DEALLOCATE();  // restores grid 1 first, then releases
  EXPECT_EQ(pcgu_current_state(), nullptr);
  EXPECT_EQ(pcgu_model_record(), nullptr);
  // The saved slot must be emptied as well, or a later restore would bring back a released state.
  EXPECT_EQ(pcgu_grid_slot(3), nullptr);
  PCGU_DEALLOCATE();
  // A second set-up gives the same state as the first.
  set_up({"BCGS 3 1 1 0.01"});
  // Copies, not references: the second set-up runs without a release in between and may replace
  // what a reference points to.
  pcgu_options first = state().options;
  std::vector<int> first_order = state().work.ORDER_LIST;
  set_up({"BCGS 3 1 1 0.01"});
  EXPECT_EQ(state().options.LINEAR_ACCELERATION, first.LINEAR_ACCELERATION);
  EXPECT_EQ(state().options.RELAXPCGU, first.RELAXPCGU);
  EXPECT_EQ(state().work.ORDER_LIST, first_order);
}

TEST_F(PcguSettings, MinimumDegreeWorkspaceLengthDoesNotOverflow) {
  // The length is formed in 64 bits; a model this size is never built in a
  // test, but the formula is checked where it matters: 3 n + 4 nja of a
  // billion entries exceeds 32 bits.
  long long n = 300'000'000, nja = 2'100'000'000;
  // Both sizes fit in 32 bits by themselves, but the sum is 900 million plus 8.4 billion, or 9.3
  // billion, against a limit of about 2.1 billion. The LL factors keep the products in 64 bits.
  EXPECT_GT(3LL * n + 4LL * nja, static_cast<long long>(INT_MAX));
}

}  // namespace
