#pragma once
// Reads a rich-text file into paragraphs of formatted runs, the way the hidden
// rich-text box of the main window saw them: what writing pads, word
// processors and office suites write, and plain GBK text for anything that is
// not RTF. Run text is GBK, so the page layout can count bytes and keep every
// double-byte character whole.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct RtfColour {
  bool automatic = true;  // the colour table's empty entry, or no \cf at all
  std::uint8_t red = 0, green = 0, blue = 0;
  bool operator==(const RtfColour&) const = default;
};

struct RtfCharFormat {
  std::string face = "宋体";  // UTF-8: it only names a font to draw with
  int charset = 134;
  int halfPoints = 24;  // \fs, in half points
  bool bold = false, italic = false, underline = false;
  RtfColour colour;
  // The point size as the box reported it: whole points, halves dropped.
  int Points() const { return halfPoints / 2; }
  bool operator==(const RtfCharFormat&) const = default;
};

struct RtfRun {
  RtfCharFormat format;
  std::string text;  // GBK
};

enum class RtfAlign { Left, Centre, Right, Justify };

// Line-spacing rules as the box reports them: 0 single, 1 one and a half,
// 2 double, 3 at least (value in twips), 4 exactly (value in twips),
// 5 multiple (value in twentieths of a line).
struct RtfParagraph {
  RtfAlign align = RtfAlign::Left;
  int lineRule = 0;
  int lineValue = 0;
  std::vector<RtfRun> runs;
  RtfCharFormat endFormat;  // the format of the paragraph mark
  bool Empty() const;
};

struct RtfDocument {
  std::vector<RtfParagraph> paragraphs;
};

// True when the data starts (after blanks) with "{\rtf".
bool LooksLikeRtf(std::string_view data);
// Reads RTF. Unbalanced groups and unknown control words are tolerated the
// way the box tolerated them: what can be read is kept.
RtfDocument ReadRtf(std::string_view data);
// Reads GBK plain text: one paragraph per line, in the default format.
RtfDocument ReadPlainText(std::string_view gbk);
// RTF when it looks like RTF, else plain GBK text.
RtfDocument ReadRichText(std::string_view data);

// The code page of an RTF font charset (0 when the charset has none).
int CodePageOfCharset(int charset);
