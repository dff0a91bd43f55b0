#pragma once
// Reads a rich-text file into paragraphs of formatted runs, the way the hidden
// rich-text box of the main window saw them: what writing pads, word
// processors and office suites write, and plain GBK text for anything that is
// not RTF. Run text is GBK, so the page layout can count bytes and keep every
// double-byte character whole.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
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
  // Kept for the writing pad, which saves and reopens it; the page layout
  // draws no strike-out and does not split a run at one.
  bool strikeOut = false;
  RtfColour colour;
  // The point size as the box reported it: whole points, halves dropped.
  int Points() const { return halfPoints / 2; }
  bool operator==(const RtfCharFormat&) const = default;
};

// A character of the document that the run's GBK text shows as another:
// the "?" of a character GBK lacks, or a sign GBK holds standing in for a
// bullet or for a sign of a symbol font. Lines break by the characters the
// document holds, so a word that starts with a letter GBK lacks is still a
// word.
struct RtfHeldChar {
  std::size_t at = 0;  // the byte of the run's text where the shown character starts
  char32_t ch = 0;
  bool operator==(const RtfHeldChar&) const = default;
};

struct RtfRun {
  RtfCharFormat format;
  std::string text;  // GBK
  // Only where the text shows another character than the document holds,
  // in the order of the text: most runs have none.
  std::vector<RtfHeldChar> held = {};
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
  // A piece of a very long paragraph: its text goes on in the next one, and
  // the properties are those known so far. A reader never holds more than a
  // piece of text at a time.
  bool continues = false;
  bool Empty() const;
};

struct RtfDocument {
  std::vector<RtfParagraph> paragraphs;
};

// Reads rich text paragraph by paragraph from a stream of bytes, so a reader
// that stops early has read (and kept) no more of the file than it used.
// RTF when the data looks like RTF, else GBK plain text.
class RichTextReader {
 public:
  // Fills the buffer with up to `size` bytes; 0 at the end.
  using ReadFn = std::function<std::size_t(char* buffer, std::size_t size)>;
  enum class Kind { Detect, Rtf, PlainText };
  explicit RichTextReader(ReadFn read, Kind kind = Kind::Detect);
  // The data must outlive the reader.
  explicit RichTextReader(std::string_view data, Kind kind = Kind::Detect);
  ~RichTextReader();
  RichTextReader(const RichTextReader&) = delete;
  RichTextReader& operator=(const RichTextReader&) = delete;

  // The next paragraph (or piece of one); false after the last.
  bool Next(RtfParagraph& out);
  // Bytes of input taken so far.
  std::uint64_t Consumed() const;

  // Text of a paragraph past this many bytes goes out in pieces.
  static constexpr std::size_t kPieceBytes = 16 * 1024;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Bounds of values as they are read: a size above 1,638 points is that size,
// and a line spacing is held to a value still taller than any area, so a
// hostile value is refused as too tall instead of overflowing.
constexpr int kMaxHalfPoints = 1638 * 2;
constexpr int kMaxSpacingTwips = 65536 * 15;

// True when the data starts (after blanks) with "{\rtf".
bool LooksLikeRtf(std::string_view data);
// The whole document at once (pieces of long paragraphs joined). Reads RTF.
// Unbalanced groups and unknown control words are tolerated the
// way the box tolerated them: what can be read is kept.
RtfDocument ReadRtf(std::string_view data);
// Reads GBK plain text: one paragraph per line, in the default format.
RtfDocument ReadPlainText(std::string_view gbk);
// RTF when it looks like RTF, else plain GBK text.
RtfDocument ReadRichText(std::string_view data);

// The code page of an RTF font charset (0 when the charset has none).
int CodePageOfCharset(int charset);

// True when text in a font of this face reads as the signs the Symbol font
// draws, whatever charset the document gives it: a byte is the sign at that
// code (Greek letters, the signs of mathematics), never the Western letter
// it is typed with.
bool DrawsSymbolSigns(std::string_view face);
// The code (0x20..0xFF) at which the Symbol font draws a character, the
// first of two where it draws it twice; 0 where it draws it nowhere.
unsigned char SymbolCodeOf(char32_t ch);
