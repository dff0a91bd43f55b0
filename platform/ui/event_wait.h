#pragma once
// A window waiting on a program it started (the office suite converting a
// Word document takes seconds) goes on handling its events, so it repaints
// and its status says what it does instead of looking hung.
#include <chrono>

// Handles the events that come within `slice`, back as soon as some came,
// at the latest when the slice is over. Input reaches only enabled
// widgets: the caller disables what must not start meanwhile.
void HandleEventsFor(std::chrono::milliseconds slice);
