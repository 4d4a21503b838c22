#include "simulator/solvers/pcgu.h"

#include "simulator/utilities/words.h"

namespace sim {

void PCGU7AR(int, int, int, int, double, int, int, int, int&) {
  STOP_WITH_MESSAGE("PCGU7AR: NOT AVAILABLE YET");
}
void PCGU_PRECONDITIONER_STRUCTURE(int, int, std::span<const int>, std::span<const int>,
                                   std::span<int>, std::span<int>, std::span<int>) {}
void PCGU_SOLVE(std::span<double>, std::span<double>, std::span<double>, std::span<const int>,
                std::span<const int>, int& convergence_flag, int& inner_iteration_count, int) {
  convergence_flag = 0;
  inner_iteration_count = 0;
}
void PCGU_DEALLOCATE() {}
void PCGU_SAVE_POINTERS(int) {}
void PCGU_RESTORE_POINTERS(int) {}
pcgu_state* pcgu_current_state() { return nullptr; }
pcgu_state* pcgu_grid_slot(int) { return nullptr; }
std::vector<double>& pcgu_work::CG_WORK(int) { return SOLUTION; }
std::vector<double>& pcgu_work::BCGS_WORK(int) { return BCGS_SHADOW_RESIDUAL; }

}  // namespace sim
