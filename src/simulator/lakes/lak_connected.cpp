/*
 * Levels the stages of lakes joined over sills and moves the matching water volumes between them.
 * A set grows from one system's centre lake, taking in sublakes whose sill is under water and then
 * later systems whose centre is already among those sublakes. The set's lakes get a first stage
 * correction towards a common level. Sublakes that would fall below their sill are held there and
 * the rest is shared out again, until the corrections stand and are applied. The functions pass
 * their state through the shared lak_state record, so the steps depend on stages, surface areas
 * and volumes already being in it.
 */
#include <cmath>
#include <utility>

#include "simulator/core/model_state.h"
#include "simulator/core/output_control.h"
#include "simulator/lakes/lak_solution.h"
#include "simulator/lakes/lak_step_common.h"
#include "simulator/utilities/figures.h"
#include "simulator/utilities/records.h"
#include "simulator/utilities/single_precision.h"

namespace sim {

namespace {

using namespace lak_step;

// Stands in as the sill of a set's starting centre, which has none of its own. It lies so low that
// a corrected stage does not fall below it, so the centre is not held.
constexpr float START_SILL = -99999.0f;

// Links of one system position in the step: 0 none, 1 in the set being
// built, 2 in an earlier set.
enum : int { NOT_LINKED = 0, LINKED_NOW = 1, LINKED_BEFORE = 2 };

// The sum is formed in double and rounded once to single, so a running total built with this is
// rounded after each term and depends on the order of the terms.
float add_single(float a, double b) { return to_single(widen(a) + b); }

// Sill of sublake position j (2..size) of system `system`: the input keeps
// it one place earlier, at the sublake's position among the sublakes.
float sill_of(lak_state_record& s, int system, int position) { return s.sill(system, position - 1); }

// Step 3 for one system: its sublakes above their sill join its centre.
void link_sublakes(lak_state_record& s, int system) {
  // Place 1 of a system holds its centre; the sublakes start at place 2.
  const int centre = s.system_lake(system, 1);
  for (int j = 2; j <= s.LAK_SYSTEM_SIZE(system); ++j) {
    const int b = s.system_lake(system, j);
    // A lake number below 1 ends the list, so sublakes placed after a gap are not linked.
    if (b < 1) break;
    const float z = sill_of(s, system, j);
    // Water on either side is enough: with a sill at 11.5, stages of 12 and 10 link the two lakes
    // whichever of them is the centre. A stage exactly at the sill does not link.
    if (widen(z) < s.LAK_STAGE_NEW(centre) || widen(z) < s.LAK_STAGE_NEW(b)) {
      s.system_linked(system, j) = LINKED_NOW;
      s.LAK_SET_FLAG(b) = 1;
      s.LAK_SET_SILL(b) = z;
    }
  }
}

// Whether `lake` is a sublake linked in the set being built in a system
// before `system`.
bool linked_sublake_before(lak_state_record& s, int lake, int system) {
  for (int u = 1; u < system; ++u)
    for (int j = 2; j <= s.LAK_SYSTEM_SIZE(u); ++j)
      if (s.system_lake(u, j) == lake && s.system_linked(u, j) == LINKED_NOW) return true;
  return false;
}

}  // namespace

// The stages, volumes, influxes and stage changes in lak_state are overwritten in place, so a
// second call for the same step would start from the corrected stages.
void lak_connected_lakes(int period, int step) {
  lak_state_record& s = lak_state;
  const int iout = global_dimensions.LIST_UNIT;
  const int icbcfl = output_control.ICBCFL;
  const bool print = s.LAK_PRINT_FLAG < 1 && icbcfl > 0;
  const bool steady = steady_period(period);
  const int systems = s.LAK_SYSTEM_COUNT;
  s.LAK_SET_COUNT = 0;
  s.LAK_SYSTEM_LINKED.fill(NOT_LINKED);
  double set_volume = 0.0;
  for (int system = 1; system <= systems; ++system) {
    // 1.
    for (int lake = 1; lake <= s.NLAKES; ++lake) {
      s.LAK_SET_SILL(lake) = 0.0f;
      s.LAK_SILL_FIXED(lake) = 0;
      s.LAK_SET_FLAG(lake) = 0;
    }
    // Marks left by an earlier set in this or a later system become LINKED_BEFORE. If system 1
    // drew in system 3, system 3 is then skipped when its turn comes, and its lakes are not
    // corrected a second time.
    for (int t = system; t <= systems; ++t)
      for (int j = 1; j <= s.LAK_SYSTEM_SIZE(t); ++j)
        if (s.system_linked(t, j) == LINKED_NOW) s.system_linked(t, j) = LINKED_BEFORE;
    // 2.
    if (s.system_linked(system, 1) == LINKED_BEFORE) continue;
    // 3.
    const int centre = s.system_lake(system, 1);
    s.LAK_SET_SILL(centre) = START_SILL;
    s.LAK_SET_FLAG(centre) = 1;
    s.system_linked(system, 1) = LINKED_NOW;
    link_sublakes(s, system);
    // 4.
    for (int t = system + 1; t <= systems; ++t) {
      // Going upwards through the systems lets links chain: a sublake added by system 2 can be the
      // centre that brings in system 3.
      if (s.system_linked(t, 1) == LINKED_BEFORE) continue;
      const int c = s.system_lake(t, 1);
      if (!linked_sublake_before(s, c, t)) continue;
      s.system_linked(t, 1) = LINKED_NOW;
      // LAK_SET_SILL is left alone here, so a centre that came in as a sublake keeps that sill and
      // can still be held at it.
      s.LAK_SET_FLAG(c) = 1;
      link_sublakes(s, t);
    }
    // 5.
    int n = 0;
    float area = 0.0f;
    for (int lake = 1; lake <= s.NLAKES; ++lake)
      if (s.LAK_SET_FLAG(lake) == 1) {
        s.LAK_SET_MEMBERS(++n) = lake;
        area = add_single(area, s.LAK_SURFACE_AREA(lake));
      }
    // A centre with no linked sublake has nothing to exchange, so it gets no set number and no
    // correction.
    if (n <= 1) continue;
    const int set = ++s.LAK_SET_COUNT;
    s.LAK_SET_SIZES(set) = n;
    // LAK_SET_MEMBERS is refilled for the next set; this copy is the one that lasts.
    for (int k = 1; k <= n; ++k) s.set_member(k, set) = s.LAK_SET_MEMBERS(k);
    // 6.
    lake_figure(area, "CONNECTED-SET AREA", s.LAK_SET_MEMBERS(1), period, step);
    if (print)
      write_formatted(iout,
                      "(/1X,80('-'),/1X,'TIME STEP ',I3,5X,'NUMBER OF CONNECTED LAKES IS',I3,5X,'TOTAL AREA = ',"
                      "D16.9,/)",
                      {step, n, area});
    // 7. A set without area (its free lakes all dry) takes no correction.
    int last = 0;
    for (int k = 1; k <= n; ++k) {
      const int i = s.LAK_SET_MEMBERS(k);
      float sum = 0.0f;
      for (int m = 1; m <= n; ++m) {
        const int j = s.LAK_SET_MEMBERS(m);
        if (j == i) continue;
        // Volume lake j would give up if it moved to the stage of lake i. Two lakes of constant
        // area 100 at stages 10 and 12 give 200 for the lower and -200 for the upper; divided by
        // the total area of 200, the corrections are +1 and -1, and both end at 11.
        sum = add_single(sum, LAK_VOLUME_FROM_STAGE(s.LAK_STAGE_NEW(j), j) -
                                  LAK_VOLUME_FROM_STAGE(s.LAK_STAGE_NEW(i), j));
      }
      s.LAK_STAGE_CORRECTION(i) = area > 0.0f ? to_single(widen(sum) / widen(area)) : 0.0f;
      last = i;
    }
    // 8, 9.
    for (;;) {
      // A repeat needs a newly held lake, and a held lake is not examined again, so the loop ends.
      bool held = false;
      const auto examine = [&](int b, int centre_of_later) {
        if (s.LAK_SILL_FIXED(b) == 1 || s.LAK_SET_FLAG(b) == 0) return;
        const double h = s.LAK_STAGE_NEW(b);
        float z = s.LAK_SET_SILL(b);
        const int before = last;
        last = b;
        // A sublake whose own stage is below the sill was linked by its centre's water and is not
        // held; its correction may carry it up.
        if (!(widen(z) <= h)) return;
        // When the centre of a later system is itself held at a higher sill, that higher level
        // limits the sublake too.
        if (centre_of_later > 0 && s.LAK_SET_FLAG(centre_of_later) == 2 &&
            s.LAK_SET_SILL(centre_of_later) > z)
          z = s.LAK_SET_SILL(centre_of_later);
        // With stage 12, sill 11.5 and correction -1, the lake would end at 11, so it is held and
        // its correction becomes -0.5.
        if (!(h + widen(s.LAK_STAGE_CORRECTION(b)) < widen(z))) return;
        held = true;
        s.LAK_SILL_FIXED(b) = 1;
        // The value 2 is still nonzero, so a held lake keeps its part in the sums below and its
        // system is still searched.
        s.LAK_SET_FLAG(b) = 2;
        const double zz = widen(z);
        // Taken before LAK_STAGE_NEW is overwritten, since the influx is the volume between the
        // old stage and the sill.
        s.LAK_CONNECTED_INFLUX(b) = to_single(LAK_VOLUME_FROM_STAGE(zz, b) - LAK_VOLUME_FROM_STAGE(h, b));
        s.LAK_STAGE_CORRECTION(b) = to_single(zz - h);
        s.LAK_STAGE_NEW(b) = zz;
        s.LAK_VOLUME(b) = add_single(s.LAK_VOLUME(b), widen(s.LAK_CONNECTED_INFLUX(b)));
        // A held lake no longer shares in the levelling, so later corrections are spread over the
        // area of the free lakes only.
        area = to_single(widen(area) - s.LAK_SURFACE_AREA(b));
        lake_figure(s.LAK_STAGE_CORRECTION(b), "STAGE CORRECTION", b, period, step);
        if (centre_of_later == 0) {
          write_formatted(iout, "(1X,'READJUST STAGE OF LAKE ',I3,' TO LAKE ',I3,' SILL ELEVATION BY ',F5.2,' TO ',F7.2)",
                          {b, b, s.LAK_STAGE_CORRECTION(b), z});
        } else if (print) {
          // Affects the printed line only: names whichever of this lake and the one handled just
          // before has the higher sill.
          const int other = before > 0 && s.LAK_SET_SILL(b) > s.LAK_SET_SILL(before) ? b : (before > 0 ? before : b);
          write_formatted(iout, "(1X,'READJUST STAGE OF LAKE ',I3,' TO LAKE ',I3,' SILL ELEVATION BY ',F5.2,' TO ',F7.2)",
                          {b, other, s.LAK_STAGE_CORRECTION(b), z});
        }
      };
      for (int j = 2; j <= s.LAK_SYSTEM_SIZE(system); ++j) {
        const int b = s.system_lake(system, j);
        if (b >= 1) examine(b, 0);
      }
      for (int t = system + 1; t <= systems; ++t) {
        const int c = s.system_lake(t, 1);
        if (c < 1 || s.LAK_SET_FLAG(c) == 0) continue;
        for (int j = 2; j <= s.LAK_SYSTEM_SIZE(t); ++j) {
          const int b = s.system_lake(t, j);
          if (b >= 1) examine(b, c);
        }
      }
      if (!held) break;
      bool again = false;
      for (int k = 1; k <= n; ++k) {
        const int i = s.LAK_SET_MEMBERS(k);
        if (s.LAK_SET_FLAG(i) == 0 || s.LAK_SILL_FIXED(i) == 1) continue;
        float sum = 0.0f;
        for (int m = 1; m <= n; ++m) {
          const int j = s.LAK_SET_MEMBERS(m);
          if (j == i || s.LAK_SET_FLAG(j) == 0) continue;
          // Free lakes are compared by stage as before, while a held lake passes on the fixed
          // volume it gave up. Continuing the example, 0.5 over an area of 100 gives 50, which
          // raises the one free lake of area 100 by 0.5, from 10 to 10.5.
          if (s.LAK_SILL_FIXED(j) == 0)
            sum = add_single(sum, LAK_VOLUME_FROM_STAGE(s.LAK_STAGE_NEW(j), j) -
                                      LAK_VOLUME_FROM_STAGE(s.LAK_STAGE_NEW(i), j));
          else
            sum = add_single(sum, -widen(s.LAK_STAGE_CORRECTION(j)) * s.LAK_SURFACE_AREA(j));
        }
        s.LAK_STAGE_CORRECTION(i) = area > 0.0f ? to_single(widen(sum) / widen(area)) : 0.0f;
        last = i;
        // The new correction may push another free lake below its sill, which calls for one more
        // pass.
        if (s.LAK_STAGE_NEW(i) + widen(s.LAK_STAGE_CORRECTION(i)) < widen(s.LAK_SET_SILL(i))) again = true;
      }
      if (!again) break;
    }
    // 10.
    if (print && icbcfl >= 1)
      write_formatted(iout,
                      "(//11X,'SURFACE',7X,'SILL',3X,'WATER BUDGET',2X,'STAGE',2X,'CORRECTED',3X,'LAKE VOLUME',/2X,"
                      "'LAKE',7X,'AREA',6X,'ELEVATION',3X,'STAGE',3X,'CORRECTION',2X,'STAGE',5X,'CORRECTION')",
                      {});
    set_volume = 0.0;
    for (int k = 1; k <= n; ++k) {
      const int lake = s.LAK_SET_MEMBERS(k);
      double budget_stage = 0.0;
      if (s.LAK_SILL_FIXED(lake) == 1) {
        // Held lakes had stage, volume and influx updated when they were held; only the stage
        // before correction is recovered, for the report. Applying the correction here would count
        // it twice.
        budget_stage = s.LAK_STAGE_NEW(lake) - widen(s.LAK_STAGE_CORRECTION(lake));
      } else {
        const double h = s.LAK_STAGE_NEW(lake);
        const double moved = h + widen(s.LAK_STAGE_CORRECTION(lake));
        // The influx comes from the volume table at both stages, so it follows the lake's shape
        // rather than correction times area.
        s.LAK_CONNECTED_INFLUX(lake) =
            to_single(LAK_VOLUME_FROM_STAGE(moved, lake) - LAK_VOLUME_FROM_STAGE(h, lake));
        s.LAK_STAGE_NEW(lake) = moved;
        s.LAK_VOLUME(lake) = add_single(s.LAK_VOLUME(lake), widen(s.LAK_CONNECTED_INFLUX(lake)));
        budget_stage = h;
        write_formatted(iout, "(1X,80('-'),/)", {});
      }
      set_volume += widen(s.LAK_VOLUME(lake));
      for (const auto& [value, figure] :
           {std::pair{s.LAK_SURFACE_AREA(lake), "SURFACE AREA"}, {budget_stage, "WATER-BUDGET STAGE"},
            {widen(s.LAK_STAGE_CORRECTION(lake)), "STAGE CORRECTION"}, {s.LAK_STAGE_NEW(lake), "CORRECTED STAGE"},
            {widen(s.LAK_CONNECTED_INFLUX(lake)), "CONNECTED-LAKE INFLUX"}})
        lake_figure(value, figure, lake, period, step);
      if (print && icbcfl >= 1)
        write_formatted(iout, "(1X,I3,1X,G15.5,4F10.2,G15.5)",
                        {lake, s.LAK_SURFACE_AREA(lake), s.LAK_SET_SILL(lake), budget_stage,
                         s.LAK_STAGE_CORRECTION(lake), s.LAK_STAGE_NEW(lake), s.LAK_CONNECTED_INFLUX(lake)});
    }
    // 11.
    if (!steady)
      for (int k = 1; k <= n; ++k) {
        const int lake = s.LAK_SET_MEMBERS(k);
        // Recomputed because the correction has just moved the new stage.
        s.LAK_STAGE_CHANGE(lake) = to_single(s.LAK_STAGE_NEW(lake) - widen(to_single(s.LAK_STAGE_OLD(lake))));
        s.LAK_STAGE_CHANGE_TOTAL(lake) = to_single(s.LAK_STAGE_NEW(lake) - widen(s.LAK_STAGE_INITIAL(lake)));
      }
  }
  if (s.NLAKES >= 1) {
    // What one lake gains others lose, so the influxes should nearly cancel; what remains measures
    // the imbalance.
    float influx = 0.0f;
    for (int lake = 1; lake <= s.NLAKES; ++lake) influx = add_single(influx, widen(s.LAK_CONNECTED_INFLUX(lake)));
    if (widen(influx) > set_volume / 1.0e6) {
      require_finite_figure("LAK", "SUM OF INTERLAKE FLUXES", influx, period, step);
      write_formatted(iout, "(/10X,'WARNING -- SUM OF INTERLAKE FLUXES ',F10.0,' EXCEEDS10**6 OF THE TOTAL VOLUME',/)",
                      {influx});
    }
  }
}

}  // namespace sim
