#pragma once
// Screen records as the clock and temperature tests start from them.
// Header-only: the record lives in editor_core, which only the tests that
// include this link.
#include <cstdint>

#include "editor/screen_table.h"

// A screen of `model`, `width` pixels wide with a main area as wide, with or
// without the clock and temperature areas.
inline TScreenRecord ClockBandScreen(int model, bool clock, bool temperature, int width) {
  TScreenRecord r;
  r.SetModel(static_cast<std::uint8_t>(model));
  r.SetHasClock(clock ? 1 : 0);
  r.SetHasTemperature(temperature ? 1 : 0);
  r.SetWidth(width);
  r.SetMainWidth(width);
  return r;
}
