// Hand-over of one assembled linear system to the linear solver, and the
// change tables printed at the end of a time step.

#include <vector>

#include "simulator/core/model_state.h"
#include "simulator/solvers/pcgu.h"
#include "simulator/solvers/sms.h"
#include "simulator/utilities/records.h"

namespace sim {

void SMS_LINEAR_SOLVE(int list_unit, int KITER, int& convergence_flag, int KSTP, int KPER,
                      std::span<double> A, std::span<double> x, std::span<double> b,
                      std::span<const int> IBOUND, double HICLOSE, int NEQS, int NJA,
                      int new_factorisation, int& inner_iterations) {
  (void)KITER, (void)KSTP, (void)KPER, (void)IBOUND, (void)HICLOSE, (void)new_factorisation;
  inner_iterations = 0;
  if (sms_controls.LINMETH != 2) return;  // no other solver is built in this version
  const auto& c = global_connectivity;
  PCGU_SOLVE(A.first(static_cast<std::size_t>(NJA)), b.first(static_cast<std::size_t>(NEQS)),
             x.first(static_cast<std::size_t>(NEQS)), c.IA.span(), c.JA.span(), convergence_flag,
             inner_iterations, list_unit);
}

namespace {

const std::string& dashes(std::size_t n) {
  static const std::string d132(132, '-'), d138(138, '-');
  return n == 132 ? d132 : d138;
}

// Rows of (change, node) pairs, five iterations to a line.
void write_change_node_rows(int list_unit, std::span<const double> changes,
                            std::span<const int> nodes, int stride, int n) {
  std::vector<format_item> items;
  items.reserve(static_cast<std::size_t>(2 * (n > 0 ? n : 0)));
  for (int k = 0; k < n; ++k) {
    items.emplace_back(changes[static_cast<std::size_t>(k)]);
    items.emplace_back(nodes[static_cast<std::size_t>(stride * k)]);
  }
  if (!items.empty()) write_formatted(list_unit, cached_format("(1X,5(G13.5,', ',I10))"), items);
}

}  // namespace

void SMS_PRINT_CHANGE_SUMMARY(std::span<const double> changes, std::span<const int> locations,
                              int n, int list_unit, int unstructured_flag) {
  write_formatted(list_unit, "(/,1X,'TOTAL OF ',I7,'OUTER ITERATIONS')", {n});
  write_record(list_unit, "  MAXIMUM CHANGE FOR EACH ITERATION:");
  if (unstructured_flag == 1) {
    write_formatted(list_unit, "(1X,5('  MAX. CHANGE        NODE'))", {});
    write_record(list_unit, " " + dashes(132));
    write_change_node_rows(list_unit, changes, locations, 3, n);
    return;
  }
  write_formatted(list_unit, "(1X,5(' MAX. CHANGE   LAYER,  ROW,  COL'))", {});
  write_record(list_unit, " " + dashes(138));
  std::vector<format_item> items;
  items.reserve(static_cast<std::size_t>(4 * (n > 0 ? n : 0)));
  for (int k = 0; k < n; ++k) {
    const auto at = static_cast<std::size_t>(k);
    items.emplace_back(changes[at]);
    for (std::size_t i = 0; i < 3; ++i) items.emplace_back(locations[3 * at + i]);
  }
  if (!items.empty())
    write_formatted(list_unit, cached_format("(1X,5(G12.4,' (',I5,',',I5,',',I5,')'))"), items);
}

void SMS_PRINT_CLN_CHANGE_SUMMARY(int n, int list_unit, std::span<const double> changes,
                                  std::span<const int> nodes, int network_present) {
  if (network_present == 0) return;
  write_record(list_unit, "");
  write_record(list_unit, "  MAXIMUM CHANGE FOR CLN NODE AT EACH ITERATION:");
  write_formatted(list_unit, "(1X,5('  MAX. CHANGE    CLN-CELL'))", {});
  write_record(list_unit, " " + dashes(132));
  write_change_node_rows(list_unit, changes, nodes, 1, n);
}

}  // namespace sim
