#pragma once

// Fixture of the boundary package tests: a temporary working folder, the
// list file on unit 6, package files on unit 11, a small layered grid set up
// directly in the shared model state (all cells active, a structured
// connectivity), the named-parameter table, and every package released after
// each test.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simulator/boundaries/list_package.h"
#include "simulator/boundaries/recharge.h"
#include "simulator/core/model_state.h"
#include "simulator/core/output_control.h"
#include "simulator/utilities/array_test_fixture.h"
#include "simulator/utilities/budget_writers.h"
#include "simulator/utilities/parameters.h"

class boundary_test : public array_reader_test {
 protected:
  void SetUp() override {
    array_reader_test::SetUp();
    sim::create_named_parameter_table();
    sim::discard_budget_lists();
    sim::release_output_control();
    sim::global_dimensions.LIST_UNIT = list;
    sim::global_options.FREE_FORMAT_FLAG = 1;
  }
  void TearDown() override {
    release_packages();
    sim::discard_budget_lists();
    sim::release_output_control();
    sim::release_named_parameter_table();
    array_reader_test::TearDown();
  }
  static void release_packages() {
    sim::WEL_DEALLOCATE();
    sim::GHB_DEALLOCATE();
    sim::DRN_DEALLOCATE();
    sim::RIV_DEALLOCATE();
    sim::CHD_DEALLOCATE();
    sim::SGB_DEALLOCATE();
    sim::RCH_DEALLOCATE();
  }

  // A layered grid of nlay x nrow x ncol cells of area 1: layer k spans
  // elevations[k] (bottom) to elevations[k-1] (top); every cell active, heads
  // 0; the connectivity of a structured grid (vertical pairs marked 1). With
  // network_nodes > 0 that many equations follow the grid's (NEQS = NODES +
  // network_nodes), each a row of its own diagonal only.
  void grid(int nlay, int nrow, int ncol, std::vector<double> elevations = {}, int network_nodes = 0);

  // Puts `h` into every head.
  static void heads(double h);
  // The diagonal and right-hand side of node n.
  static double diagonal(int n);
  static double rhs(int n);
  // Clears the matrix and the right-hand side.
  static void clear_equations();

  // The list file's lines from `first` (0-based) on, trailing blanks dropped.
  std::vector<std::string> lines_from(std::size_t first = 0);
  // Reads a package file given as text with `allocate` (WEL_ALLOCATE_READ ...).
  int open_package(const std::string& text) {
    package(text);
    return in;
  }
};

// Trailing blanks dropped.
std::string rtrim(std::string s);
