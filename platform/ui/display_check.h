#pragma once
// Without a display the Qt platform plugin aborts with a terse message; the
// programs check first and say what to do instead.

// True when a display (or an explicit Qt platform such as offscreen) is set.
// Otherwise prints to standard error how to run `program` under a virtual
// display or without one, and returns false.
bool CheckDisplay(const char* program, const char* argv0);
