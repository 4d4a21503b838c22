#pragma once

// The tables of the mass each species holds at the start of the run, domain
// by domain (the grid's mobile water and sorbed mass, then the network's
// water), written at the run's first transport step. The same pass gives
// every inactive node the concentration CINACT.

namespace sim {

void BCT_INITIAL_MASS_MOBILE();
void BCT_INITIAL_MASS_CLN();

// The tables in their order: mobile, (dual porosity), network when the model
// has one.
void BCT_INITIAL_MASS_TABLES();

}  // namespace sim
