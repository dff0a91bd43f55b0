/*
 * Decides before Qt starts whether a display exists: a non-empty QT_QPA_PLATFORM counts, and so
 * does DISPLAY or WAYLAND_DISPLAY that is set, even if empty.
 */
#include "platform/ui/display_check.h"

#include <cstdio>
#include <cstdlib>

bool CheckDisplay(const char* program, const char* argv0) {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if ((platform && *platform) || std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY")) return true;
  std::fprintf(stderr,
               "%s needs a display. None was found (DISPLAY is not set).\n"
               "Run it under a virtual display:   xvfb-run -a %s\n"
               "or without any display:           QT_QPA_PLATFORM=offscreen %s\n",
               program, argv0, argv0);
  return false;
}
