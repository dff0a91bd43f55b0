#pragma once
// Lays a rich-text document out into main-area pages: paragraphs are broken
// into display lines at the area's width, lines fill a page top down by their
// line height, and each line is drawn run by run with its top at the line's y.
// Pages are 16-colour bitmaps in effect: black, text without antialiasing,
// every colour reduced to the nearest of the standard 16.
#include <QColor>
#include <QImage>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtf_reader.h"

// Line height of a character of `points` in a paragraph with line-spacing
// rule `rule` and value `value` (rich-text box units): round(s × 1.74 × k / 20)
// with halves to even. "Exactly" (rule 4) stores twips; it is taken as the
// line's own height, twips / 15 pixels at 96 dpi, so 12-point exact spacing
// is a 16-pixel line as in the document. "At least" (rule 3) is the taller of
// the single-spaced height and that twips height.
int RichTextLineHeight(int points, int rule, int value);
// The pixel height of a font of `points` at 96 dpi.
int RichTextFontPixels(int points);
// The colour a run is drawn in: red for automatic and black text, else the
// nearest of the 16 standard colours.
QColor RichTextRunColour(const RtfColour& colour);

// The layout's view of where pages go.
class RichTextPageTarget {
 public:
  virtual ~RichTextPageTarget() = default;
  // No room for another page.
  virtual bool Full() const = 0;
  // Takes a finished page; false when it could not (the area is full).
  virtual bool Emit(const QImage& page) = 0;
};

// Gives the next paragraph (or piece of one, RtfParagraph::continues) of a
// document; false after the last.
using RtfParagraphSource = std::function<bool(RtfParagraph&)>;

struct RichTextLayoutOptions {
  bool draw = true;  // false: measure and break only (the benchmark's split)
  // After each line: the lines laid out and the pages emitted so far.
  std::function<void(int lines, int pages)> progress;
};

struct RichTextLayoutResult {
  bool refused = false;
  std::string message;  // UTF-8, for a refusal
  int lines = 0;        // display lines laid out
  int pages = 0;        // pages emitted
};

class RichTextLayout {
 public:
  RichTextLayout(int width, int height);
  ~RichTextLayout();
  RichTextLayout(const RichTextLayout&) = delete;
  RichTextLayout& operator=(const RichTextLayout&) = delete;

  // A document without display lines is refused with "该文件内容为空！".
  RichTextLayoutResult Run(const RtfDocument& document, RichTextPageTarget& target,
                           const RichTextLayoutOptions& options = {});
  // Pulls paragraphs from the source only as far as lines are laid out, so
  // a document past the page limit is never read whole.
  RichTextLayoutResult Run(const RtfParagraphSource& source, RichTextPageTarget& target,
                           const RichTextLayoutOptions& options = {});

  // The display lines of a document at this width (exposed for tests).
  std::vector<std::string> LineTexts(const RtfDocument& document);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
