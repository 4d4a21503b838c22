/*
 * Registers the flow model first, then lets the tracker's result become the exit status.
 */
#include "loader/quarlen_model.h"
#include "shell/program.h"

int main(int argc, char** argv) {
  register_quarlen_flow_model();
  return kvtxi::run_tracker(argc, argv);
}
