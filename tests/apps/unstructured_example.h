#pragma once

// The layered example's folder ("simulator") turned into a small model on an
// unstructured grid, for edited-example runs of packages on such a grid:
// two layers of three nodes (IVSD 0, so each layer gives its own areas), node
// 1 and node 6 at a fixed head, one steady and one transient stress period,
// the example's SMS file, and one package file added through the name file.
//
//   unstructured_example("RCH 17", "disu.rch", "2 0\n3\n1 -1\nCONSTANT 0.001\n")

#include <string>
#include <vector>

#include "example_variant.h"

namespace sim_test {

// `entry` is the package's name-file type and unit ("ETS 17"), `file` its
// file in the example's folder and `text` its content.
inline std::vector<file_edit> unstructured_example(const std::string& entry, const std::string& file,
                                                   const std::string& text) {
  return {{"example.nam", "",
           "LIST 7 example.lst\nBAS6 8 ../simulator/disu.bas\nDISU 11 ../simulator/disu.dis\n"
           "LPF 14 ../simulator/disu.lpf\nOC 15 ../simulator/disu.oc\nSMS 16 ../simulator/example.sms\n"
           "DATA(BINARY) 51 disu.hds\nDATA(BINARY) 50 disu.cbb\n" +
               entry + " ../simulator/" + file + "\n"},
          {"disu.bas", "",
           "# an unstructured grid of two layers of three nodes\nFREE\nINTERNAL 1 (FREE) 0\n-1 1 1\n"
           "INTERNAL 1 (FREE) 0\n1 1 -1\n-999.0\nINTERNAL 1.0 (FREE) 0\n10 5 5\nINTERNAL 1.0 (FREE) 0\n5 5 0\n"},
          {"disu.dis", "",
           "6 2 20 0 2 4 2 0\n0 0\nCONSTANT 3\nCONSTANT 20.0\nCONSTANT 10.0\nCONSTANT 10.0\nCONSTANT 0.0\n"
           "CONSTANT 1.0\nCONSTANT 1.0\nINTERNAL 1 (FREE) -1\n3 4 3 3 4 3\n"
           "INTERNAL 1 (FREE) -1\n1 2 4 2 1 3 5 3 2 6 4 1 5 5 2 4 6 6 3 5\n"
           "INTERNAL 1.0 (FREE) -1\n0 0.5 5 0 0.5 0.5 5 0 0.5 5 0 5 0.5 0 5 0.5 0.5 0 5 0.5\n"
           "INTERNAL 1.0 (FREE) -1\n0 1 1 0 1 1 1 0 1 1 0 1 1 0 1 1 1 0 1 1\n1.0 1 1.0 SS\n2.0 2 1.0 TR\n"},
          {"disu.lpf", "",
           "50 -1.0E30 0\n0 0\n0 0\n1.0 1.0\n0 0\n0 0\n"
           "CONSTANT 1.0\nCONSTANT 0.1\nCONSTANT 0.001\nCONSTANT 1.0\nCONSTANT 0.1\nCONSTANT 0.001\n"},
          {"disu.oc", "", "HEAD SAVE UNIT 51\nCOMPACT BUDGET\nPERIOD 1 STEP 1\nPRINT BUDGET\nSAVE HEAD\nSAVE BUDGET\n"},
          {file, "", text}};
}

}  // namespace sim_test
