#pragma once

// Specified gradients (SGB): at each listed node a flow equal to the given
// gradient (column 4) times the node's conductivity and its relative
// permeability at the head, so that the flow follows the node's saturation.
// The term is nonlinear in the head and enters the equations linearised with
// a numerical derivative. Lists are always in node form.

namespace sim {

void SGB_FORMULATE();
void SGB_BUDGET(int kstp, int kper);

// Flow into grid node n (positive in) for gradient G at head h.
double sgb_flow(int node, double gradient, double head);

}  // namespace sim
