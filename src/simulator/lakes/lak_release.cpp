#include "simulator/lakes/lak_solution.h"

namespace sim {

// The record has two groups of fields: the five per-lake arrays that exist
// whenever the allocate-and-read ran (streams read them), and the rest that a
// lake file brings. Both go here whatever the lake unit says: a file that
// declared no lakes turned the unit to 0 yet left fields of the second group
// behind, and a release must leave nothing for the next model read. Every
// field returns to its unallocated start value, so a second call finds
// nothing left to free.
void LAK_DEALLOCATE(int /*lake_unit*/) { reset_lak_state(); }

}  // namespace sim
