// Per-period boundary codes of network nodes: nodes made inactive, made
// active, or given a prescribed head at the start of a stress period. Offered
// for a driver that reads them; this system's stress-period loop does not.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "simulator/cln/cln_flow.h"
#include "simulator/cln/cln_network.h"
#include "simulator/core/model_state.h"
#include "simulator/utilities/array_readers.h"
#include "simulator/utilities/records.h"
#include "simulator/utilities/single_precision.h"
#include "simulator/utilities/stop_report.h"

namespace sim {

namespace {

constexpr int LINE_LENGTH = 200;

// The records go to the list file and to the console.
[[noreturn]] void stop_after_list_records(int iout, std::initializer_list<std::string> records) {
  std::vector<std::string> lines;
  for (const std::string& r : records) lines.push_back(" " + r);
  STOP_WITH_REPORT(iout, lines);
}

// A node number of the records must be a network node.
void check_node_number(int iout, int n) {
  const int count = cln_network.NCLNNDS;
  if (n >= 1 && n <= count) return;
  stop_after_list_records(iout, {"ERROR IN TRANSIENT CLN NODE SPECIFICATION.", "CLN NODE NUMBER NOT BETWEEN 1 AND NCLNNDS.",
                                 "CLN NODE NUMBER: " + std::to_string(n), "NCLNNDS: " + std::to_string(count)});
}

// What the activation and prescribed-head records differ in.
struct head_records {
  int new_code;                     // IBOUND given to the node
  const char* none_text;            // count below 1
  const char* average_failure;      // AVHEAD without an active partner
  const char* missing_head_target;  // inactive node given no head
};

constexpr head_records ACTIVATION = {1, "NO CLN CELLS ACTIVATED FROM LAST STRESS PERIOD", "ERROR ACTIVATING CLN CELL: ",
                                     "ACTIVE FOR CELL "};
constexpr head_records PRESCRIPTION = {-1, "NO CLN CELLS PRESCRIBED HEAD FROM LAST STRESS PERIOD",
                                       "ERROR CONVERTING CLN TO CONSTANT: ", "PRESCRIBED HEAD FOR CELL "};

// Mean head of the active partners of global node N.
bool average_partner_head(int N, double& head) {
  const auto& c = global_connectivity;
  const auto& cells = global_cell_arrays;
  double sum = 0.0;
  int active = 0;
  for (int p = c.IA(N) + 1; p < c.IA(N + 1); ++p) {
    const int m = c.JA(p);
    if (cells.IBOUND(m) == 0) continue;
    sum += cells.HNEW(m);
    ++active;
  }
  if (active == 0) return false;
  head = sum / active;
  return true;
}

// Steps 4 and 5: one record per node, the node number then HEAD value or
// AVHEAD (or nothing, for a node that is active already).
void read_head_records(int in, int iout, int count, const head_records& kind) {
  auto& cells = global_cell_arrays;
  if (count < 1) {
    write_record(iout, "");
    write_record(iout, std::string(" ") + kind.none_text);
    return;
  }
  const bool free_format = global_options.FREE_FORMAT_FLAG != 0;
  for (int r = 0; r < count; ++r) {
    std::string line(LINE_LENGTH, ' ');
    READ_LINE_SKIP_COMMENTS(in, iout, line);
    word_reader words{line, in, iout};
    int n = 0;
    if (free_format) {
      n = words.next_integer();
    } else {
      text_records source({line.substr(0, 10)});
      read_formatted(source, cached_format("(I10)"), std::vector<input_target>{n});
      words.column = 11;
    }
    check_node_number(iout, n);
    const int N = cln_network.global_node(n);
    const int previous = cells.IBOUND(N);
    cells.IBOUND(N) = kind.new_code;
    const std::string word = words.next(1);
    if (word == "HEAD") {
      cells.HNEW(N) = widen(words.next_real());
    } else if (word == "AVHEAD") {
      double head = 0.0;
      if (!average_partner_head(N, head))
        stop_after_list_records(iout, {kind.average_failure + std::to_string(n), "CANNOT CALCULATE AN AVERAGE STARTING HEAD.",
                                       "BECAUSE NO CONNECTED CELLS ARE ACTIVE.", "STOPPING..."});
      cells.HNEW(N) = head;
    } else if (previous == 0) {
      stop_after_list_records(iout, {"*** NEED TO SET HEAD IF INACTIVE CELL IS MADE " + std::string(kind.missing_head_target) +
                                     edit_integer(N, 9) + ", STOPPING ***"});
    }
  }
}

}  // namespace

void CLN_READ_TRANSIENT_IBOUND(int in) {
  cln_network_record& net = cln_network;
  if (net.CLN_TRANSIENT_IBOUND_FLAG != 1) return;
  auto& cells = global_cell_arrays;
  const int iout = global_dimensions.LIST_UNIT;

  std::string line(LINE_LENGTH, ' ');
  if (!read_fixed_record(in, line, iout))
    stop_after_list_records(iout, {"ERROR READING TRANSIENT IBOUND RECORD FOR CLN.", "STOPPING..."});
  int counts[3] = {0, 0, 0};  // made inactive, made active, given a prescribed head
  if (global_options.FREE_FORMAT_FLAG != 0) {
    word_reader words{line, in, iout};
    for (int& v : counts) v = words.next_integer();
  } else {
    text_records source({line});
    read_formatted(source, cached_format("(3I10)"), std::vector<input_target>{counts[0], counts[1], counts[2]});
  }

  // A node made inactive twice is made inactive once: the list is no
  // longer than the network.
  if (counts[0] > net.NCLNNDS)
    stop_after_list_records(iout, {"TRANSIENT CLN RECORD NAMES MORE NODES TO INACTIVATE THAN THE NETWORK HOLDS.",
                                   "NUMBER OF CLN NODES TO INACTIVATE: " + std::to_string(counts[0]),
                                   "NCLNNDS: " + std::to_string(net.NCLNNDS)});
  if (counts[0] > 0) {
    std::vector<std::int32_t> zeroed(static_cast<std::size_t>(counts[0]), 0);
    READ_ARRAY_INTEGER_1D(zeroed, "     ZEROED IBOUND CELLS", counts[0], 0, in, iout);
    for (const std::int32_t n : zeroed) {
      check_node_number(iout, n);
      const int N = net.global_node(n);
      cells.IBOUND(N) = 0;
      cells.HNEW(N) = widen(global_options.NO_FLOW_HEAD);
    }
  } else {
    write_record(iout, "");
    write_record(iout, " NO CLN CELLS INACTIVATED FROM LAST STRESS PERIOD");
  }
  read_head_records(in, iout, counts[1], ACTIVATION);
  read_head_records(in, iout, counts[2], PRESCRIPTION);
}

}  // namespace sim
