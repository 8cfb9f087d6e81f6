// Global operator new and delete replaced for one test executable (link
// AllocationHooks.cpp into it): the nothrow forms the core uses can be made to
// fail after a countdown, and live blocks and the largest request are counted.
#pragma once

#include <cstddef>

namespace vqtest {

// The nothrow allocation after this many more fails (once); -1 never.
extern int gFailNothrowAfter;
// Blocks allocated and not yet freed, through any form.
extern long gLiveBlocks;
// The largest size asked for since it was last set to 0.
extern std::size_t gLargestRequest;

}  // namespace vqtest
