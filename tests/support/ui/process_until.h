#pragma once
// Plays the Qt event loop (queued calls, socket notifiers, timers) until a
// condition holds.
#include <functional>

// Runs the event loop until `done` holds; false after 8 s.
bool ProcessUntil(const std::function<bool()>& done);
