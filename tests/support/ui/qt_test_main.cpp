// main() of the render and widget tests: one QApplication for the whole run,
// on the offscreen platform unless the caller chose another, with the LED
// font substitution of the program.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "platform/render/led_font.h"

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  InstallLedFontSubstitutes();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
