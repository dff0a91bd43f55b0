/*
 * Sizes the pad's form to its editor, converts line spacing between twentieths of a line, edit
 * text and the editor's byte, and checks the size list's text. Parsing holds spacing to the
 * header's floor and ceiling, and stepping up never passes the ceiling.
 */
#include "tools/writing_pad.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

PadFormPlacement FitPadFormToEditor(int editorWidth, int editorHeight, int boxClientWidth) {
  PadFormPlacement p;
  if (editorWidth >= 792) {
    p.formWidth = 804;
  } else if (editorWidth >= 339) {
    // A middle-sized editor gets a form just wider than itself, e.g. 500 gives 516, centred.
    p.formWidth = editorWidth + 16;
    p.centre = true;
  } else {
    p.formWidth = 352;
    p.centre = true;
  }
  p.formHeight = editorHeight + 206;
  // Centres the editor in the scroll box: box 900, editor 700 gives 100; a wider editor sits at 0.
  p.editorLeft = std::max(0, (boxClientWidth - editorWidth) / 2);
  return p;
}

int PadSpacingUp(int twentieths) {
  return std::min(twentieths + 1, kPadSpacingCeiling);
}

int PadSpacingDown(int twentieths) {
  return twentieths > kPadSpacingFloor ? twentieths - 1 : twentieths;
}

std::string PadSpacingText(int twentieths) {
  // Whole hundredths, written the shortest way: 15 → "0.75", 16 → "0.8".
  const int hundredths = twentieths * 5;
  std::string text = std::to_string(hundredths / 100);
  const int frac = hundredths % 100;
  if (frac != 0) {
    text += '.';
    text += static_cast<char>('0' + frac / 10);
    if (frac % 10) text += static_cast<char>('0' + frac % 10);
  }
  return text;
}

int PadSpacingOfText(const std::string& text) {
  if (text.empty()) return -1;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // Trailing text fails: "1.5x" gives -1.
  if (end != text.c_str() + text.size() || !std::isfinite(v)) return -1;
  // 0.8 × 20 gives 16; "0.1" gives 2, raised to the floor of 15.
  const double t = std::round(v * 20);
  return static_cast<int>(std::clamp<double>(t, kPadSpacingFloor, kPadSpacingCeiling));
}

std::uint8_t PadSpacingByte(int twentieths) {
  return static_cast<std::uint8_t>(std::clamp(twentieths, 0, 255));
}

std::string PadSizeText(const std::string& text) {
  if (text.empty()) return text;
  // A size the editor can show: whole points from 1 to 1638.
  if (text.size() > 4) return "12";
  // At most four digits here, so std::stoi cannot overflow; "0042" comes back as "42".
  for (char c : text)
    if (c < '0' || c > '9') return "12";
  const int v = std::stoi(text);
  return v >= 1 && v <= 1638 ? std::to_string(v) : "12";
}

bool PadAcceptsKey(char32_t key) {
  return key == 8 || key == 13 || key == '.' || (key >= '0' && key <= '9');
}

std::string PadSaveName(int screenIndex) {
  // Index 0 gives "Ping1-1.rtf".
  return "Ping" + std::to_string(screenIndex + 1) + "-1.rtf";
}
