/*
 * Turns lakebed leakances into conductances between lakes and the aquifer cells they touch, and
 * lists the figures row by row. A vertical interface (type 6) joins lakebed and cell in series
 * over the cell's area; a horizontal one works over the width of the shared face, with or without
 * the aquifer's share according to the layer's flag. The results stay in lak_state, where the
 * budget's seepage passes read them. The interface table, leakances, grid connections and flow
 * properties must therefore be filled before the call.
 */
#include <cmath>
#include <initializer_list>
#include <string>

#include "simulator/core/model_state.h"
#include "simulator/flow/flow_properties.h"
#include "simulator/lakes/lak_grid.h"
#include "simulator/lakes/lak_records.h"
#include "simulator/lakes/lak_state.h"
#include "simulator/utilities/format.h"
#include "simulator/utilities/records.h"
#include "simulator/utilities/single_precision.h"

namespace sim {

namespace {

// Position of m in row n of JA, 0 when n does not list m.
int connection_position(int n, int m) {
  const auto& c = global_connectivity;
  // The row's first entry, by the usual IA/JA layout the cell itself, is skipped, so a cell is not
  // found as its own neighbour.
  for (int pos = c.IA(n) + 1; pos < c.IA(n + 1); ++pos)
    if (c.JA(pos) == m) return pos;
  return 0;
}

// These captions and the row formats in LAK_INTERFACE_CONDUCTANCES are separate strings chosen by
// the same grid flag; a change to one needs the other.
void write_heading(int iout, bool unstructured) {
  write_formatted(iout,
                  "(//1X,'INTERFACE CONDUCTANCES BETWEEN LAKE AND AQUIFER CELLS',/3X,'(IF TYPE = 6, CONDUCTANCE "
                  "(L^2/T) IS BETWEEN AQUIFER CELL AND OVERLYING LAKE CELL.)',/3X,'(IF TYPE = 1 TO 4, "
                  "CONDUCTANCES ARE PER UNIT SATURATED THICKNESS (L/T).)')",
                  {});
  if (!unstructured) {
    write_formatted(iout,
                    "(/48X,'LAKEBED',6X,'C O N D U C T A N C E S',/3X,'L  R  C  L  T',/3X,'A  O  O  A  Y',/3X,"
                    "'Y  W  L  K  P',/3X,'E     U  E  E',/3X,'R     M',/3X,'      N',3X,'DELTA Y',3X,'DELTA X',"
                    "2X,'LEAKANCE',3X,'LAKEBED',3X,'AQUIFER',2X,'COMBINED',/1X,79('_'))",
                    {});
  } else {
    write_formatted(iout,
                    "(/48X,'LAKEBED',6X,'C O N D U C T A N C E S',/3X,'N  L  L  T',/3X,'O  A  A  Y',/3X,"
                    "'D  Y  K  P',/3X,'E  E  E  E',/3X,'   R',11X,'AREA',2X,'LEAKANCE',3X,'LAKEBED',3X,'AQUIFER',"
                    "2X,'COMBINED',/1X,80('_'))",
                    {});
  }
}

}  // namespace

void LAK_INTERFACE_CONDUCTANCES() {
  lak_state_record& s = lak_state;
  const auto& d = global_dimensions;
  const auto& c = global_connectivity;
  const auto& cells = global_cell_arrays;
  const auto& flow = bcf_flow_properties;
  const int iout = d.LIST_UNIT;
  const bool unstructured = d.UNSTRUCTURED_FLAG != 0;
  // 1, 2.
  write_heading(iout, unstructured);
  // The heading is already out, so a run without interfaces shows it with no rows or notes below.
  if (s.LAK_INTERFACE_COUNT < 1) return;
  bool vertical_note = false, confined_note = false;
  for (int i = 1; i <= s.LAK_INTERFACE_COUNT; ++i) {
    // 3.
    const int n = s.interface(1, i), k = s.interface(2, i), lake = s.interface(4, i);
    const int type = s.interface(5, i), m = s.interface(6, i);
    // Such an interface gets no row, and its stored conductance is not touched.
    if (n <= 0) continue;
    int ir = 0, jc = 0;
    if (!unstructured) {
      const grid_cell cell = cell_of_node(n);
      ir = cell.row;
      jc = cell.column;
    }
    float& conductance = s.LAK_INTERFACE_CONDUCTANCE(i);
    // Cleared before a path is chosen, so an interface without a connection ends at 0 instead of
    // an earlier value.
    conductance = 0.0f;
    const float leakance = s.LAK_INTERFACE_LEAKANCE(i);
    // The conductances are printed and used: an absurd leakance, HK or face
    // area that overflows them stops here, naming the interface.
    const read_position leakance_at = lak_leakance_origin(s, i);
    const auto require_finite = [&](std::initializer_list<double> figures) {
      for (const double v : figures)
        if (!std::isfinite(v))
          stop_lake_input_at("INTERFACE " + std::to_string(i) + " OF LAKE " + std::to_string(lake) + " AT " +
                                 node_description(n) + ": A CONDUCTANCE FORMED FROM ITS LEAKANCE " +
                                 value_text(leakance) + " IS " + value_text(v) + ", NOT A FINITE NUMBER",
                             leakance_at.file.empty() ? nullptr : &leakance_at);
    };
    // Serves the rows that have no separate aquifer figure: 10X leaves that column blank. The
    // check runs before the row is written and sees single-precision values, so an overflow in the
    // narrowing is caught too.
    const auto write_single = [&](float bed, float combined) {
      require_finite({bed, combined});
      if (!unstructured)
        write_formatted(iout, "(1X,5I3,1P,4E10.2,10X,E10.2)",
                        {k, ir, jc, lake, type, cells.DELC(ir), cells.DELR(jc), leakance, bed, combined});
      else
        write_formatted(iout, "(1X,I8,I3,I8,1P,3E10.2,10X,E10.2)",
                        {n, lake, type, cells.AREA(n), leakance, bed, combined});
    };
    // 4. A vertical interface is known by its type: on one layer its lake
    // cell is the interface's own cell.
    if (type == 6) {
      double bed = 0.0;
      // When this test fails the row is still written, with zeros for lakebed and combined
      // conductance.
      if (!(k == d.NLAY && s.LKARR(n) > 0) && leakance > 0.0f) {
        bed = widen(leakance) * cells.AREA(n);
        const int pos = connection_position(m, n);
        // Without a link the factor is 0: the conductance stays 0 while the row still shows the
        // lakebed figure.
        const double cell = pos > 0 ? c.GEOMETRIC_FACTOR(c.SYMMETRIC_INDEX(pos)) : 0.0;
        // Resistances add, the cell counting for half of its connection. Leakance 0.1 on area 100
        // gives a bed of 10; with a factor of 5 the result is 1 / (0.1 + 0.5 / 5) = 5.
        if (bed > 0.0 && cell > 0.0) conductance = to_single(1.0 / (1.0 / bed + 0.5 / cell));
        vertical_note = true;
      }
      write_single(to_single(bed), conductance);
      continue;
    }
    // 5.
    const int pos = connection_position(n, m);
    if (pos == 0) {
      write_single(0.0f, 0.0f);
      continue;
    }
    const int j = c.SYMMETRIC_INDEX(pos);
    if (cells.LAYER_TRANSMISSIVITY_VARIES(k) != 0) {
      // Both directions of a connection share one entry j with two lengths; n takes CL2 when it is
      // the higher-numbered cell.
      const float distance = m < n ? c.CL2(j) : c.CL1(j);
      const float width = c.FAHL(j);
      // No thickness enters, hence the heading's "per unit saturated thickness". HK 10, width 100
      // and distance 50 give 20.
      float aquifer = flow.HK(n) * width / distance;
      // Toward the next row the column-to-row anisotropy applies; LPF's
      // codes (-1, -2: HANI given per cell) make it negative, and such an
      // interface gets no conductance.
      if (!unstructured && std::abs(n - m) == d.NCOL && flow.CHANI.allocated()) aquifer *= flow.CHANI(k);
      const float bed = width * leakance;
      // Continuing that example, leakance 0.2 gives a bed of 20 and a result of 1 / (1/20 + 1/20)
      // = 10. The guard also keeps zeros out of the divisions.
      if (aquifer > 0.0f && bed > 0.0f) conductance = 1.0f / (1.0f / aquifer + 1.0f / bed);
      require_finite({bed, aquifer, conductance});
      if (!unstructured)
        write_formatted(iout, "(1X,5I3,1P,6E10.2)",
                        {k, ir, jc, lake, type, cells.DELC(ir), cells.DELR(jc), leakance, bed, aquifer, conductance});
      else
        write_formatted(iout, "(1X,I8,I3,I8,1P,5E10.2)",
                        {n, lake, type, cells.AREA(n), leakance, bed, aquifer, conductance});
    } else {
      // The aquifer adds no resistance here, so the lakebed and combined columns show the same
      // number.
      conductance = leakance * c.FAHL(j);
      confined_note = true;
      write_single(conductance, conductance);
    }
  }
  // 6.
  if (!vertical_note && !confined_note) return;
  // Horizontal interfaces in layers of varying transmissivity set neither flag, so a run with only
  // those ends without notes.
  write_formatted(iout,
                  "(//5X,'NOTE: INFORMATION ABOUT CALCULATED LAKE/AQUIFER CONDUCTANCES WHEN USING BCF PACKAGE "
                  "FOLLOWS: ')",
                  {});
  if (confined_note)
    write_formatted(iout,
                    "(1X,'NODE(S) ADJACENT TO LAKE IN CONFINED LAYER:',/1X,'LAKE/AQUIFER CONDUCTANCES BASED SOLELY "
                    "ON LAKEBED LEAKANCE')",
                    {});
  if (vertical_note)
    write_formatted(iout,
                    "(1X,'IF WETDRY FLAG NOT TURNED ON, VERTICAL LEAKANCES ARE NOT SAVED:',/1X,'THEREFORE, "
                    "LAKE/AQUIFER CONDUCTANCES ARE BASED SOLELY ON LAKEBED LEAKANCE')",
                    {});
  write_formatted(iout, "(//)", {});
}

}  // namespace sim
