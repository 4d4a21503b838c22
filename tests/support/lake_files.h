#pragma once

// Lake input files for tests and fuzz seeds, read through a package table
// whose row 22 has the type "LAKT" (driver_table_with_test_rows()).

#include <string>
#include <vector>

#include "support/basic_input_run.h"

namespace sim_test {

// The lake file of a one-layer 3 x 3 model (top 10, bottom 0) with a steady
// first and a transient second period: the centre cell is lake 1 at stage
// 5, lakebed leakance 0.1; the second period reuses everything.
inline const std::string& layered_lake_file() {
  static const std::string text =
      "# one lake in the centre cell\n1 0\n0.7 0 0\n5.0 4.0 9.0\n1 0 0\n"
      "INTERNAL 1 (FREE) 0\n0 0 0\n0 1 0\n0 0 0\nCONSTANT 0.1\n0\n0.0 0.001 0.0 0.0\n-1 -1 0\n";
  return text;
}

// An unstructured model of two layers of four nodes (2 x 2, area 1; layer 1
// from 10 to 5, layer 2 from 5 to 0), confined BCF with vertical leakance
// 0.1, one steady period, and a lake in node 1 at stage 9.
inline std::vector<fixture_file> disu_lake_model() {
  return {
      {"d.nam", "LIST 7 d.lst\nBAS6 8 d.bas\nDISU 11 d.dis\nBCF6 13 d.bcf\nOC 12 d.oc\nSMS 16 d.sms\nLAKT 17 d.lak\n"},
      {"d.bas", "# two layers of four nodes\nFREE\nINTERNAL 1 (FREE) 0\n0 1 1 1\nCONSTANT 1\n-999.0\nCONSTANT 8.0\n"
                "CONSTANT 8.0\n"},
      {"d.dis", "8 2 32 -1 1 4 2 0\n0 0\nCONSTANT 4\nCONSTANT 10.0\nCONSTANT 5.0\nCONSTANT 5.0\nCONSTANT 0.0\n"
                "CONSTANT 1.0\nCONSTANT 4\nINTERNAL 1 (FREE) -1\n"
                "1 2 3 5 2 1 4 6 3 1 4 7 4 2 3 8 5 1 6 7 6 2 5 8 7 3 5 8 8 4 6 7\n"
                "CONSTANT 0.5\nCONSTANT 1.0\n1.0 1 1.0 SS\n"},
      {"d.bcf", "50 -1.0 0 0 0 0 0 0\n0 0\nCONSTANT 1.0\nCONSTANT 8.0\nCONSTANT 0.1\nCONSTANT 8.0\n"},
      {"d.oc", "HEAD SAVE UNIT 51\nCOMPACT BUDGET\nPERIOD 1 STEP 1\nSAVE HEAD\n"},
      {"d.sms", "1.0E-9 1.0E-11 100 500 0 0 2\nCG 2 0 0 1.0E-11\n"},
      {"d.lak", "1 0\n0.7 0 0\n9.0 5.0 12.0\n1 0 0\nINTERNAL 1 (FREE) 0\n1 0 0 0\nCONSTANT 0\nCONSTANT 0.1\n"
                "CONSTANT 0.1\n0\n0.0 0.0 0.0 0.0\n"},
  };
}

}  // namespace sim_test
