#pragma once
// The writing pad's rules that need no window: how its form is sized to the
// editor, the steps of its line spacing, the size list's text, and the name
// its saves offer.
#include <cstdint>
#include <string>

// Where the pad's form goes for an editor of the given size, inside a scroll
// box whose client area is `boxClientWidth` wide.
struct PadFormPlacement {
  int formWidth = 0;
  int formHeight = 0;
  bool centre = false;  // centred on the screen; else the position stays
  int editorLeft = 0;   // the editor's left edge in the scroll box
};
PadFormPlacement FitPadFormToEditor(int editorWidth, int editorHeight, int boxClientWidth);

// Line spacing in twentieths of a line (rule 5). The down button stops at
// 0.75 lines; the up button stops at 12.75, the most that the one-byte
// spacing parameter holds (one step more would wrap to no spacing at all).
inline constexpr int kPadSpacingStart = 15;
inline constexpr int kPadSpacingFloor = 15;
inline constexpr int kPadSpacingCeiling = 255;
int PadSpacingUp(int twentieths);
int PadSpacingDown(int twentieths);
// The line-spacing edit's text for a spacing ("0.75", "0.8", "1", "12.75").
std::string PadSpacingText(int twentieths);
// The spacing the edit's text stands for: round(value × 20), held to the
// floor and the ceiling; -1 for a text that is no number.
int PadSpacingOfText(const std::string& text);
// The byte the editor's paragraph format takes: SetLineSpacing's parameter.
std::uint8_t PadSpacingByte(int twentieths);

// The size list's text as the pad takes it: a text that is no whole number
// of points the editor can show (1 to 1638) becomes "12".
std::string PadSizeText(const std::string& text);
// True for the keys the size list and the spacing edit let through:
// backspace, Enter, "." and the digits.
bool PadAcceptsKey(char32_t key);

// "Ping" + N + "-1.rtf" for the screen of index `screenIndex`.
std::string PadSaveName(int screenIndex);
