#include "simulator/core/model_state.h"

#include <string>

#include "simulator/core/value_ranges.h"
#include "simulator/processes/dpf_package.h"
#include "simulator/transport/bct_state.h"
#include "simulator/transport/dpt_immobile_state.h"

namespace sim {

grid_cell cell_of_node(int node) {
  const auto& d = global_dimensions;
  const int per_layer = d.NROW * d.NCOL;
  grid_cell c;
  if (per_layer <= 0) return c;
  c.layer = (node - 1) / per_layer + 1;
  c.row = ((node - 1) % per_layer) / d.NCOL + 1;
  c.column = (node - 1) % d.NCOL + 1;
  return c;
}

std::string node_description(int node) {
  const global_dimensions_record& d = global_dimensions;
  const std::string number = "NODE " + std::to_string(node);
  if (node > d.NODES) return "CLN NODE " + std::to_string(node - d.NODES) + " (" + number + ")";
  if (d.UNSTRUCTURED_FLAG != 0 || d.NROW <= 0 || d.NCOL <= 0) return number;
  const grid_cell c = cell_of_node(node);
  return number + " (LAYER " + std::to_string(c.layer) + ", ROW " + std::to_string(c.row) + ", COLUMN " +
         std::to_string(c.column) + ")";
}

void reset_model_state() {
  global_dimensions = global_dimensions_record{};
  global_options = global_options_record{};
  global_connectivity = global_connectivity_record{};
  global_cell_arrays = global_cell_arrays_record{};
  time_discretization = time_discretization_record{};
  PACKAGE_UNITS = package_unit_table{};
  budget_accumulators = budget_accumulators_record{};
  discretization_origins = discretization_origins_record{};
  // The cells that can wet belong to the model read that recorded them.
  forget_rewettable_nodes();
  forget_values_until_used();
  // MCOMP 0: without a BCT file the packages that size concentration input
  // by it read none.
  bct_transport = bct_transport_record{};
  // The dual-domain states go with the model state too, so that a stop that
  // left them behind cannot reach the next model read (DPF_DEALLOCATE also
  // clears the dual-porosity package's solver hooks).
  dpf_immobile_state = dpf_immobile_state_record{};
  dpt_immobile_transport = dpt_immobile_transport_record{};
}

namespace {

// Checks that IA and JA describe NEQS well-formed rows over NJA positions:
// every row begins with its own node, every connected node lies in 1..NEQS.
std::string check_rows(int neqs, int nja, const model_array<int>& ia, const model_array<int>& ja) {
  if (neqs < 0) return "NEQS IS NEGATIVE: " + std::to_string(neqs);
  if (nja < neqs) {
    return "NJA (" + std::to_string(nja) + ") IS SMALLER THAN NEQS (" +
                    std::to_string(neqs) + ")";
  }
  if (ia.size() < static_cast<std::size_t>(neqs) + 1) {
    return "IA HOLDS " + std::to_string(ia.size()) + " ENTRIES, NEQS + 1 = " +
                    std::to_string(neqs + 1) + " ARE NEEDED";
  }
  if (ja.size() < static_cast<std::size_t>(nja)) {
    return "JA HOLDS " + std::to_string(ja.size()) + " ENTRIES, NJA = " +
                    std::to_string(nja) + " ARE NEEDED";
  }
  if (ia(1) != 1) return "IA(1) IS " + std::to_string(ia(1)) + ", NOT 1";
  if (ia(neqs + 1) != nja + 1) {
    return "IA(NEQS+1) IS " + std::to_string(ia(neqs + 1)) + ", NOT NJA + 1 = " +
                    std::to_string(nja + 1);
  }
  for (int n = 1; n <= neqs; ++n) {
    if (ia(n + 1) <= ia(n) || ia(n + 1) > nja + 1) {
      return "ROW OF NODE " + std::to_string(n) + " IS EMPTY OR OUT OF RANGE: IA(" +
                      std::to_string(n) + ") = " + std::to_string(ia(n)) + ", IA(" +
                      std::to_string(n + 1) + ") = " + std::to_string(ia(n + 1));
    }
    if (ja(ia(n)) != n) {
      return "ROW OF NODE " + std::to_string(n) + " BEGINS WITH NODE " +
                      std::to_string(ja(ia(n))) + ", NOT WITH ITSELF";
    }
    for (int k = ia(n) + 1; k < ia(n + 1); ++k) {
      const int m = ja(k);
      if (m < 1 || m > neqs || m == n) {
        return "NODE " + std::to_string(n) + " IS CONNECTED TO NODE " +
                        std::to_string(m) + " AT POSITION " + std::to_string(k) +
                        " (NODES RUN FROM 1 TO " + std::to_string(neqs) +
                        ", A NODE IS NOT CONNECTED TO ITSELF)";
      }
    }
  }
  return {};
}

}  // namespace

connection_map_result build_connection_maps() {
  connection_map_result result;
  global_dimensions_record& d = global_dimensions;
  global_connectivity_record& c = global_connectivity;
  const int neqs = d.NEQS;
  const int nja = d.NJA;

  result.structure_error = check_rows(neqs, nja, c.IA, c.JA);
  if (!result.structure_error.empty()) return result;

  const model_array<int>& ia = c.IA;
  const model_array<int>& ja = c.JA;
  c.TRANSPOSE_POSITION.allocate(static_cast<std::size_t>(nja), 0);
  model_array<int>& transpose = c.TRANSPOSE_POSITION;

  // Transposes by a linear search of the partner's row: rows are a node's
  // neighbours, so they are short.
  for (int n = 1; n <= neqs; ++n) {
    transpose(ia(n)) = ia(n);
    for (int k = ia(n) + 1; k < ia(n + 1); ++k) {
      const int m = ja(k);
      int found = 0;
      for (int p = ia(m) + 1; p < ia(m + 1); ++p) {
        if (ja(p) == n) {
          found = p;
          break;
        }
      }
      if (found == 0) {
        result.asymmetric.emplace_back(n, m);
      } else {
        transpose(k) = found;
      }
    }
  }
  if (!result.asymmetric.empty()) return result;

  // A connection listed twice in one row makes two positions share one
  // transpose; the pair numbers would then run past NJAS.
  for (int n = 1; n <= neqs; ++n) {
    for (int k = ia(n) + 1; k < ia(n + 1); ++k) {
      if (transpose(transpose(k)) != k) {
        result.structure_error = "NODE " + std::to_string(n) + " LISTS NODE " +
                                 std::to_string(ja(k)) + " MORE THAN ONCE";
        return result;
      }
    }
  }

  d.NJAS = (nja - neqs) / 2;
  c.SYMMETRIC_INDEX.allocate(static_cast<std::size_t>(nja), 0);
  model_array<int>& pair = c.SYMMETRIC_INDEX;
  int next = 0;
  for (int n = 1; n <= neqs; ++n) {
    for (int k = ia(n) + 1; k < ia(n + 1); ++k) {
      if (ja(k) > n) pair(k) = ++next;
    }
  }
  for (int n = 1; n <= neqs; ++n) {
    for (int k = ia(n) + 1; k < ia(n + 1); ++k) {
      if (ja(k) < n) pair(k) = pair(transpose(k));
    }
  }
  return result;
}

}  // namespace sim
