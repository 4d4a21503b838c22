#pragma once

// Reads back what the stand-alone simulator saved: heads and compact budget
// records, found through the tracker's own indexes of the two files and
// decoded here (single-precision saves: reals of 4 bytes).
//
//   sim_test::simulator_outputs out(dir + "/m.hds", dir + "/m.cbb", 1, 50);
//   ASSERT_TRUE(out.error.empty()) << out.error;
//   std::vector<double> h = out.heads(1, 1);
//   auto chd = out.budget_list(1, 1, "CONSTANT HEAD");   // {node, value}

#include <memory>
#include <string>
#include <utility>
#include <vector>

class quarlen_hds_file;
class quarlen_cbb_file;

namespace sim_test {

// One array record of a binary save file written layer by layer (a header
// of step, period, times, 16-character text, NCOL, NROW and layer, then
// NCOL x NROW single-precision values): compaction, subsidence and
// network-head saves, read in file order.
struct saved_array {
  int step = 0, period = 0;
  double pertim = 0.0, totim = 0.0;
  std::string text;  // all 16 characters, blanks kept
  int columns = 0, rows = 0, layer = 0;
  std::vector<double> values;
};
// Every record of the file; a record cut short ends the list.
std::vector<saved_array> read_saved_arrays(const std::string& path);

class simulator_outputs {
 public:
  simulator_outputs(const std::string& head_file, const std::string& budget_file, int periods,
                    int cells_per_layer);
  ~simulator_outputs();

  // "" when both files were indexed; otherwise what went wrong.
  std::string error;

  // Every saved head of the step, layer after layer.
  std::vector<double> heads(int period, int step) const;
  // A budget record of the step by its text (blanks around it dropped):
  // an array record's values (a layer record's values without their
  // layers), or a list record's (node, first value) pairs.
  std::vector<double> budget_array(int period, int step, const std::string& text) const;
  std::vector<std::pair<int, double>> budget_list(int period, int step, const std::string& text) const;
  // The texts of the step's budget records, in file order.
  std::vector<std::string> budget_texts(int period, int step) const;

 private:
  std::unique_ptr<quarlen_hds_file> heads_;
  std::unique_ptr<quarlen_cbb_file> budget_;
};

}  // namespace sim_test
