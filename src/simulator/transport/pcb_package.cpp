#include "simulator/transport/pcb_package.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>

#include "simulator/boundaries/boundary_common.h"
#include "simulator/core/budget_table.h"
#include "simulator/core/model_state.h"
#include "simulator/core/output_control.h"
#include "simulator/processes/node_use.h"
#include "simulator/processes/record_shape.h"
#include "simulator/transport/bct_mass_budgets.h"
#include "simulator/transport/bct_state.h"
#include "simulator/transport/bct_terms.h"
#include "simulator/transport/dpt_package.h"
#include "simulator/transport/held_values.h"
#include "simulator/transport/transport_budget_row.h"
#include "simulator/utilities/budget_writers.h"
#include "simulator/utilities/list_readers.h"
#include "simulator/utilities/parameter_activation.h"
#include "simulator/utilities/parameters.h"
#include "simulator/utilities/records.h"
#include "simulator/utilities/single_precision.h"
#include "simulator/utilities/stop_report.h"
#include "simulator/utilities/words.h"

namespace sim {

namespace {

constexpr int WIDTH = 5;
constexpr int MAX_AUX = 20;
constexpr std::string_view BANNER =
    "(1X,/1X,'PCB -- PRESCRIBED CONCENTRATION PACKAGE,',1X,"
    "'VERSION 7, 2/2/2010 INPUT READ FROM UNIT ',I4)";
constexpr std::string_view DEFINITION_HEADING =
    "  PCB NO.  LAYER   ROW   COL   SPECIES NO.  STRESS FACTOR";
constexpr std::string_view PERIOD_HEADING_LAYERED =
    "PCB  NO.  LAYER   ROW   COL  COMPONENT NO.  STRESS RATE";
constexpr std::string_view PERIOD_HEADING_NODES =
    "PCB  NO.  LAYER   ROW   COL  COMPONENT NO.  STRESS FACTOR";
constexpr std::string_view ACTIVATION_HEADING =
    "PCB  NO.  LAYER   ROW   COL  COMPONENT NO.  STRESS RATE";

float& value(int row, int column) {
  return pcb_state.PCB_LIST[static_cast<std::size_t>(row - 1) * WIDTH + static_cast<std::size_t>(column - 1)];
}
int row_node(int row) { return static_cast<int>(value(row, 1)); }
int row_species(int row) { return static_cast<int>(value(row, 4)); }

std::size_t saved_at(int row, int species) {
  return static_cast<std::size_t>(species - 1) * static_cast<std::size_t>(pcb_state.list_rows) +
         static_cast<std::size_t>(row - 1);
}

void read_rows(int count, int first_row, std::string_view heading, int in) {
  const global_dimensions_record& d = global_dimensions;
  pcb_state_record& p = pcb_state;
  if (count <= 0) return;
  if (d.UNSTRUCTURED_FLAG != 0)
    READ_LIST_NODE(count, p.PCB_LIST.span(), first_row, WIDTH, p.list_rows, 0, in, d.LIST_UNIT, heading,
                   p.PCB_AUX_NAMES, MAX_AUX, 0, global_options.FREE_FORMAT_FLAG, d.NEQS, 5, 5,
                   p.PCB_PRINT_FLAG);
  else
    READ_LIST_LAYER_ROW_COLUMN(count, p.PCB_LIST.span(), first_row, WIDTH, p.list_rows, 0, in, d.LIST_UNIT,
                               heading, p.PCB_AUX_NAMES, MAX_AUX, 0, global_options.FREE_FORMAT_FLAG,
                               d.NCOL, d.NROW, d.NLAY, 5, 5, p.PCB_PRINT_FLAG);
}

int fixed_integer(const std::string& line, int field, int in) {
  const std::string text = line.substr(static_cast<std::size_t>(field) * 10, 10);
  std::int32_t v = 0;
  if (!parse_integer_field(text, v))
    stop_boundary_input("ERROR READING THE FIRST RECORD OF THE PCB INPUT (" + input_file_text(in) +
                        "): FIELD " + std::to_string(field + 1) + " \"" + text + "\" IS NOT AN INTEGER");
  return v;
}

// A row's species must be one the transport carries: a row of no species
// would hold nothing, and its data would be lost without a word. Only rows
// the transport uses: at a node active for transport (a row at another
// node is passed over) in a run that solves transport.
void check_species(int in) {
  const pcb_state_record& p = pcb_state;
  const int mcomp = bct_transport.MCOMP;
  if (!run_solves_transport()) return;
  const model_array<int>& icbund = bct_transport.ICBUND;
  for (int i = 1; i <= p.PCB_COUNT; ++i) {
    const int s = row_species(i);
    const int n = row_node(i);
    if (icbund.in_range(n) && icbund(n) == 0) continue;
    if (s < 1 || s > mcomp)
      stop_boundary_input("PCB INPUT (" + input_file_text(in) + "): STRESS PERIOD " +
                          std::to_string(p.periods_read) + ", ACTIVE ROW " + std::to_string(i) +
                          " NAMES SPECIES " + std::to_string(s) + ", OUTSIDE 1 TO " + std::to_string(mcomp));
  }
}

// The period's count line holds ITMP (and NP): a row of the list holds three
// numbers or more (node, species and concentration; layer, row, column,
// species and concentration). A line like that in its place is a row left
// over from the period before (more rows than its ITMP), which would be
// read as this period's counts and the lines after it as its rows.
void refuse_row_as_count_line(const watched_records& source, int in) {
  const int numbers = leading_numbers_in_record(source.last_record());
  if (numbers < 3) return;
  const int period = pcb_state.periods_read;
  std::string text = "PCB INPUT (" + input_file_text(in) + "): THE LINE OF ITMP FOR STRESS PERIOD " +
                     std::to_string(period) + " HOLDS " + std::to_string(numbers) + " NUMBERS, AS A ROW OF THE LIST DOES";
  if (period > 1) text += "; THE PERIOD BEFORE MAY HOLD MORE ROWS THAN ITS ITMP";
  STOP_WITH_MESSAGE_AT(text, source.first_position());
}

}  // namespace

void PCB_ALLOCATE_READ(int& input_unit) {
  if (global_options.TRANSPORT_FLAG == 0) {
    input_unit = 0;
    return;
  }
  pcb_state = pcb_state_record{};
  pcb_state_record& p = pcb_state;
  const int in = input_unit;
  const int iout = global_dimensions.LIST_UNIT;
  p.input_unit = in;
  write_formatted(iout, BANNER, {in});

  std::string line(LIST_LINE_LENGTH, ' ');
  READ_LINE_SKIP_COMMENTS(in, iout, line);
  int np = 0, mxl = 0;
  READ_LIST_PARAMETER_COUNT(in, iout, line, np, mxl);
  p.PCB_PARAMETER_COUNT = np;

  int column = 1, start = 0, end = 0, mx = 0, unit = 0;
  float real = 0.0f;
  if (global_options.FREE_FORMAT_FLAG != 0) {
    PARSE_NEXT_WORD(line, column, start, end, 2, mx, real, iout, in);
    PARSE_NEXT_WORD(line, column, start, end, 2, unit, real, iout, in);
  } else {
    mx = fixed_integer(line, 0, in);
    unit = fixed_integer(line, 1, in);
    column = 21;
  }
  p.MXPCB = mx;
  p.IPCBCB = unit;
  write_formatted(iout, "(1X,'MAXIMUM OF ',I6,' ACTIVE PRESCRIBED CONCS AT ONE TIME')", {mx});
  if (unit < 0) write_formatted(iout, "(1X,'CELL-BY-CELL FLUXES WILL BE PRINTED WHEN ISPCFL NOT 0')", {});
  if (unit > 0) write_formatted(iout, "(1X,'CELL-BY-CELL FLOXES WILL BE SAVED ON UNIT ',I4)", {unit});
  p.PCB_AUX_NAMES.assign(MAX_AUX, std::string(AUXILIARY_NAME_LENGTH, ' '));
  p.PCB_PRINT_FLAG = 1;
  for (;;) {
    int v = 0;
    PARSE_NEXT_WORD(line, column, start, end, 1, v, real, iout, in);
    if (word_text(line, start, end) != "NOPRINT") break;
    write_formatted(iout, "(1X,'LIST OF PRESCRIBED CONC CELLS WILL NOT BE PRINTED')", {});
    p.PCB_PRINT_FLAG = 0;
  }

  // The capacity and the arrays it sizes, counted in 64 bits: five values a
  // row, and a saved diagonal and right-hand side per row and species, each
  // array within the 32-bit counts that index it.
  const std::int64_t rows = static_cast<std::int64_t>(mx) + static_cast<std::int64_t>(mxl);
  const std::int64_t species_count = std::max(bct_transport.MCOMP, 1);
  const std::int64_t int_limit = std::numeric_limits<int>::max();
  if (static_cast<std::int64_t>(mx) + 1 > int_limit || rows * WIDTH > int_limit || rows * species_count > int_limit)
    stop_boundary_input("PCB INPUT (" + input_file_text(in) + "): THE MAXIMUM NUMBER OF ROWS " +
                        std::to_string(rows) + " (MXPCB " + std::to_string(mx) + " AND " + std::to_string(mxl) +
                        " PARAMETER ROWS) IS TOO LARGE: " + std::to_string(WIDTH) + " VALUES AND " +
                        std::to_string(species_count) + " SAVED EQUATIONS A ROW MUST STAY WITHIN " +
                        std::to_string(int_limit));
  p.PCB_FIRST_PARAMETER_ROW = mx + 1;
  p.MXPCB = static_cast<int>(rows);
  if (p.MXPCB < 1) {
    write_formatted(iout, "(1X,'Deactivating the PCBl Package because MXPCB=0')", {});
    input_unit = 0;
  }
  p.PCB_ROW_WIDTH = WIDTH;
  p.list_rows = std::max(p.MXPCB, 0);
  const std::size_t species = static_cast<std::size_t>(std::max(bct_transport.MCOMP, 0));
  // Zeroed storage that only the rows in use touch: a generous capacity
  // costs no memory until rows are read into it.
  p.PCB_LIST.allocate(static_cast<std::size_t>(p.list_rows) * WIDTH, 0.0f);
  p.PCB_SAVED_DIAGONAL.allocate(static_cast<std::size_t>(p.list_rows) * species, 0.0f);
  p.PCB_SAVED_RHS.allocate(static_cast<std::size_t>(p.list_rows) * species, 0.0f);
  p.kept_rounding.assign(species, 0.0);
  p.checked_stamp.allocate(static_cast<std::size_t>(std::max(global_dimensions.NEQS, 0)), 0);

  write_formatted(iout, "(/,/,I5,' PCB parameters')", {np});
  int next_row = p.PCB_FIRST_PARAMETER_ROW;
  for (int k = 1; k <= np; ++k) {
    const int first_row = next_row;
    int ip = 0, instances = 0;
    UPARLSTRP(next_row, p.list_rows, in, iout, ip, "PCB", "Q", 1, instances);
    const int reserved = next_row - first_row;
    if (instances <= 0) {
      read_rows(reserved, first_row, DEFINITION_HEADING, in);
    } else {
      const int block = reserved / instances;
      for (int j = 1; j <= instances; ++j) {
        UINSRP(j, in, iout, ip, p.PCB_PRINT_FLAG);
        read_rows(block, first_row + (j - 1) * block, DEFINITION_HEADING, in);
      }
    }
  }
}

void PCB_READ_PERIOD(int input_unit) {
  pcb_state_record& p = pcb_state;
  const global_dimensions_record& d = global_dimensions;
  const int in = input_unit;
  const int iout = d.LIST_UNIT;
  ++p.periods_read;
  write_formatted(iout, BANNER, {in});
  std::int32_t itmp = 0, np = 0;
  if (global_options.FREE_FORMAT_FLAG != 0) {
    watched_records source(in);
    const input_target targets[] = {itmp, np};
    read_list(source, std::span<const input_target>(targets).first(p.PCB_PARAMETER_COUNT > 0 ? 2 : 1));
    refuse_row_as_count_line(source, in);
  } else {
    if (p.PCB_PARAMETER_COUNT > 0)
      read_formatted(in, "(2I10)", {itmp, np});
    else
      read_formatted(in, "(I10)", {itmp});
  }
  const int echo_unit = p.PCB_PRINT_FLAG == 0 ? -iout : iout;
  if (itmp < 0)
    write_formatted(iout, "(1X,/1X,'REUSING NON-PARAMETER PCBS FROM LAST STRESS PERIOD')", {});
  else
    p.PCB_NONPARAMETER_COUNT = itmp;
  p.MXPCB = p.PCB_FIRST_PARAMETER_ROW - 1;
  if (itmp > 0) {
    if (p.PCB_NONPARAMETER_COUNT > p.MXPCB) {
      STOP_WITH_REPORT(iout, "(1X,/1X,'THE NUMBER OF ACTIVE PCBs (',I6,') IS GREATER THAN MXPCB(',I6,')')",
                       {p.PCB_NONPARAMETER_COUNT, p.MXPCB});
    }
    const read_position before = last_read_position();
    read_rows(itmp, 1, d.UNSTRUCTURED_FLAG != 0 ? PERIOD_HEADING_NODES : PERIOD_HEADING_LAYERED, in);
    p.origins.note_rows(before, last_read_position(), itmp);
  } else if (itmp == 0) {
    p.origins.note_rows({}, {}, 0);
  }
  p.PCB_COUNT = p.PCB_NONPARAMETER_COUNT;
  RESET_PARAMETER_ACTIVE_FLAGS("Q");
  for (int k = 1; k <= np; ++k)
    UPARLSTSUB(in, "PCB", echo_unit, "Q", p.PCB_LIST.span(), WIDTH, p.list_rows, WIDTH, p.MXPCB, p.PCB_COUNT, 5, 5,
               ACTIVATION_HEADING, p.PCB_AUX_NAMES, MAX_AUX, 0);
  p.origins.period_end = last_read_position();
  write_formatted(iout, p.PCB_COUNT == 1 ? "(1X,/1X,I6,' PCBS ')" : "(1X,/1X,I6,' PCBs ')", {p.PCB_COUNT});
  if (itmp > 0 && d.UNSTRUCTURED_FLAG == 0) {
    for (int r = 1; r <= itmp; ++r) {
      const int layer = static_cast<int>(value(r, 1));
      const int row = static_cast<int>(value(r, 2));
      const int col = static_cast<int>(value(r, 3));
      value(r, 1) = static_cast<float>(col + (row - 1) * d.NCOL + (layer - 1) * d.NCOL * d.NROW);
    }
  }
  check_species(in);
}

namespace {

// A prescribed concentration times what the node's storage term moves per
// unit of it (its pore volume over the step) must be held in single
// precision, as the mass budget's storage and boundary figures are: beyond
// it they are not numbers. Stops naming the row's line. Network nodes (no
// porosity) take their volume.
[[gnu::cold, gnu::noinline]] void stop_prescribed_mass_beyond_single_precision(int row, int node, double rate) {
  const pcb_state_record& p = pcb_state;
  const read_position origin = p.origins.of_row(row);
  STOP_WITH_MESSAGE_AT("PCB INPUT: CONCENTRATION OF ROW " + std::to_string(row) + " AT " + node_description(node) +
                           product_too_large_text(value(row, 5),
                                                  "THE NODE'S PORE VOLUME OVER THE TIME STEP " + value_text(rate),
                                                  to_single(rate * widen(value(row, 5)))),
                       origin);
}

void check_prescribed_mass(int row, int node) {
  const bct_transport_record& t = bct_transport;
  const bool grid = node <= global_dimensions.NODES;
  const double volume = transport_node_thickness(node) * global_cell_arrays.AREA(node);
  const double rate = (grid ? widen(t.POROSITY(node)) * volume : volume) / time_discretization.DELT;
  if (!std::isfinite(to_single(rate * widen(value(row, 5)))))
    stop_prescribed_mass_beyond_single_precision(row, node, rate);
}

}  // namespace

void PCB_FORMULATE(int species) {
  pcb_state_record& p = pcb_state;
  const bct_transport_record& t = bct_transport;
  global_cell_arrays_record& g = global_cell_arrays;
  const model_array<int>& ia = global_connectivity.IA;
  // The flux that holds a node comes from its equation kept in single
  // precision: what that keeping moved, at the concentration it holds, is
  // known here exactly (each pass keeps its own).
  double kept_rounding = 0.0;
  for (int i = 1; i <= p.PCB_COUNT; ++i) {
    const int n = row_node(i);
    if (t.ICBUND(n) == 0 || row_species(i) != species) continue;
    check_prescribed_mass(i, n);
    double& diagonal = g.MATRIX_COEFFICIENTS(ia(n));
    // A node already held by an earlier row keeps that row's saved
    // equation; only its concentration changes.
    if (diagonal != -PRESCRIBED_DIAGONAL) {
      const float kept_diagonal = to_single(diagonal), kept_rhs = to_single(g.RIGHT_HAND_SIDE(n));
      p.PCB_SAVED_DIAGONAL[saved_at(i, species)] = kept_diagonal;
      p.PCB_SAVED_RHS[saved_at(i, species)] = kept_rhs;
      kept_rounding += std::fabs(widen(kept_diagonal) - diagonal) * std::fabs(widen(value(i, 5))) +
                       std::fabs(widen(kept_rhs) - g.RIGHT_HAND_SIDE(n));
    }
    diagonal = -PRESCRIBED_DIAGONAL;
    g.RIGHT_HAND_SIDE(n) = -PRESCRIBED_DIAGONAL * widen(value(i, 5));
  }
  if (species >= 1 && static_cast<std::size_t>(species) <= p.kept_rounding.size())
    p.kept_rounding[static_cast<std::size_t>(species - 1)] = kept_rounding;
}

void PCB_CHECK_HELD(int species, held_value_check& held, int iteration, int time_step, int period) {
  pcb_state_record& p = pcb_state;
  const bct_transport_record& t = bct_transport;
  // The stamps are sized by the input, once per run.
  if (p.checked_stamp.size() < static_cast<std::size_t>(global_dimensions.NEQS)) return;
  if (p.check_stamp == std::numeric_limits<int>::max()) {
    p.checked_stamp.fill(0);
    p.check_stamp = 0;
  }
  const int stamp = ++p.check_stamp;
  for (int i = p.PCB_COUNT; i >= 1; --i) {
    const int n = row_node(i);
    if (t.ICBUND(n) == 0 || row_species(i) != species || p.checked_stamp(n) == stamp) continue;
    p.checked_stamp(n) = stamp;
    const double prescribed = widen(value(i, 5));
    if (!held.kept_prescribed(prescribed, t.conc(n, species))) {
      // The row was read long before the solve: its own line is named.
      const read_position origin = p.origins.of_row(i);
      const stop_origin_scope named(&origin);
      stop_value_not_held("PRESCRIBED BY ROW " + std::to_string(i) + " OF THE PCB INPUT, " +
                              input_file_text(p.input_unit),
                          n, species, prescribed, t.conc(n, species), iteration, time_step, period);
    }
  }
}

void PCB_BUDGET(int time_step, int period, int species) {
  pcb_state_record& p = pcb_state;
  bct_transport_record& t = bct_transport;
  const global_dimensions_record& d = global_dimensions;
  const global_cell_arrays_record& g = global_cell_arrays;
  const global_connectivity_record& c = global_connectivity;
  const time_discretization_record& td = time_discretization;
  const int iout = d.LIST_UNIT;
  const int ibd = transport_budget_output_mode(p.IPCBCB);
  const int unit = p.IPCBCB;
  if (ibd == 2) {
    const int naux = output_control.AUX_SAVE_FLAG == 0 ? 0 : p.PCB_ROW_WIDTH - WIDTH;
    if (d.UNSTRUCTURED_FLAG != 0)
      UBDSV4U(time_step, period, PCB_BUDGET_LABEL, naux, p.PCB_AUX_NAMES, unit, d.NEQS, p.PCB_COUNT, iout,
              td.DELT, td.PERTIM, td.TOTIM);
    else
      UBDSV4(time_step, period, PCB_BUDGET_LABEL, naux, p.PCB_AUX_NAMES, unit, d.NCOL, d.NROW, d.NLAY,
             p.PCB_COUNT, iout, td.DELT, td.PERTIM, td.TOTIM);
  }
  // Over every node, the network's included: a flag left from another
  // species or step must not hold a node out of the boundary budgets.
  clear_budget_buffer(d.NEQS);
  model_array<float>& buff = global_cell_arrays.WORK_BUFFER;
  for (int n = 1; n <= d.NEQS; ++n) t.PCB_NODE_FLAG(n) = 0;
  double rate_in = 0.0, rate_out = 0.0;
  bool headed = false;
  for (int i = 1; i <= p.PCB_COUNT; ++i) {
    const int n = row_node(i);
    float flux = 0.0f;
    // A node named again for the species was booked by its first row.
    if (t.ICBUND(n) != 0 && row_species(i) == species && t.PCB_NODE_FLAG(n) == 0) {
      t.PCB_NODE_FLAG(n) = 1;
      double q = widen(p.PCB_SAVED_RHS[saved_at(i, species)]) -
                 widen(p.PCB_SAVED_DIAGONAL[saved_at(i, species)]) * t.conc(n, species);
      for (int j = c.IA(n) + 1; j <= c.IA(n + 1) - 1; ++j)
        q -= g.MATRIX_COEFFICIENTS(j) * t.conc(c.JA(j), species);
      // The kept equation predates the dual-porosity terms: the mass that
      // the node's immobile domain takes (or gives) is held by this flux too.
      q -= DPT_MOBILE_EXCHANGE_RATE(n, species);
      flux = to_single(q);
      require_finite_node_figure(PCB_BUDGET_LABEL, n, flux, period, time_step);
      if (ibd < 0) {
        if (!headed) {
          write_formatted(iout, "(1X,/1X,A,'   PERIOD ',I5,'   STEP ',I5)", {PCB_BUDGET_LABEL, period, time_step});
          headed = true;
        }
        if (d.UNSTRUCTURED_FLAG == 0) {
          const grid_cell cell = cell_of_node(n);
          write_formatted(iout,
                          "(1X,'PCB  ',I6,'   LAYER ',I3,'   ROW ',I5,'   COL ',I5,'   FLUX ',1PG15.6)",
                          {i, cell.layer, cell.row, cell.column, flux});
        } else {
          write_formatted(iout, "(1X,'PCB  ',I6,'    NODE ',I8,'   FLUX ',1PG15.6)", {i, n, flux});
        }
      }
      if (q >= 0.0)
        rate_in += q;
      else
        rate_out -= q;
      buff(n) += flux;
    }
    if (ibd == 2) {
      const std::span<const float> row(p.PCB_LIST.data() + static_cast<std::size_t>(i - 1) * WIDTH, WIDTH);
      if (d.UNSTRUCTURED_FLAG != 0) {
        WRITE_BUDGET_LIST_ENTRY_NODE_AUX(unit, d.NEQS, n, flux, row, WIDTH, 0, WIDTH + 1);
      } else {
        const grid_cell cell = cell_of_node(n);
        WRITE_BUDGET_LIST_ENTRY_CELL_AUX(unit, d.NCOL, d.NROW, cell.column, cell.row, cell.layer, flux, row, WIDTH,
                                         0, WIDTH + 1);
      }
    }
  }
  if (ibd == 1 && p.PCB_COUNT != 0) {
    const std::span<const float> grid = buff.span().first(static_cast<std::size_t>(d.NODES));
    if (d.UNSTRUCTURED_FLAG != 0)
      UBUDSVU(time_step, period, PCB_BUDGET_LABEL, unit, grid, d.NODES, iout);
    else
      UBUDSV(time_step, period, PCB_BUDGET_LABEL, unit, grid, d.NCOL, d.NROW, d.NLAY, iout);
  }
  // The kept equations moved each flux by the rounding of their two terms.
  if (species >= 1 && static_cast<std::size_t>(species) <= p.kept_rounding.size())
    add_species_round_off(species, p.kept_rounding[static_cast<std::size_t>(species - 1)]);
  book_transport_budget_row(species, PCB_BUDGET_LABEL, rate_in, rate_out);
}

void PCB_DEALLOCATE() { pcb_state = pcb_state_record{}; }

}  // namespace sim
