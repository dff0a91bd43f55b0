// The layout on documents at the edges of what a file can hold: lines far
// wider than any number of pixels an int counts, more formats than a 16-bit
// index tells apart, and long paragraphs that come in many pieces.
#include <gtest/gtest.h>

#include <QImage>
#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "editor/render/rich_text_layout.h"
#include "platform/gbk.h"
#include "platform/rtf_reader.h"
#include "support/ui/rich_text_pages.h"

namespace {

std::set<QRgb> Colours(const QImage& image) {
  std::set<QRgb> out;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) out.insert(image.pixel(x, y) & 0xFFFFFF);
  return out;
}

// A centred paragraph of `blanks` blanks at the largest size, spaced exactly
// 12 points so that the line fits a small sign, then "x" at 12 points.
std::string WideBlanks(std::size_t blanks) {
  return "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}}"
         "\\pard\\qc\\sl-240\\slmult0\\f0\\fs3276 " +
         std::string(blanks, ' ') + "\\fs24 x\\par}";
}

// Two million blanks of 1,092 pixels each are wider than an int counts: the
// width must not wrap round to a negative one that lets the word after them
// onto their line.
TEST(RichTextLayoutLimitsTest, BlanksWiderThanAnIntCountsHangPastTheEdgeAndTheWordGoesOn) {
  constexpr std::size_t kBlanks = 2'000'000;
  const RtfDocument doc = ReadRichText(WideBlanks(kBlanks));
  const auto lines = RichTextLayout(64, 32).LineTexts(doc);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::string(kBlanks, ' '));
  EXPECT_EQ(lines[1], "x");

  // Drawn, the line of blanks shows nothing, as ten of them would not.
  const auto wide = PagesOfRtf(WideBlanks(kBlanks), 64, 32);
  ASSERT_EQ(wide.size(), 1u);
  EXPECT_TRUE(SamePages(wide, PagesOfRtf(WideBlanks(10), 64, 32)));
  EXPECT_EQ(Colours(wide[0]), (std::set<QRgb>{0x000000, 0xFF0000}));
}

// Each blank of the first line has a format of its own; the word on the next
// line has the 65,537th, a larger size in blue. A 16-bit index would give it
// the first blank's 12-point red.
TEST(RichTextLayoutLimitsTest, AFormatPastTheSixtyFiveThousandFiveHundredAndThirtySixthDrawsAsItself) {
  constexpr int kFormats = 65'536;
  auto run = [](int points, RtfColour colour, const char* text) {
    RtfRun r;
    r.format.halfPoints = points * 2;
    r.format.colour = colour;
    r.text = Utf8ToGbk(text);
    return r;
  };
  const RtfColour blue{false, 0, 0, 255};
  RtfParagraph blanks, word;
  blanks.runs.push_back(run(12, {}, " "));
  for (int i = 1; i < kFormats; ++i)
    blanks.runs.push_back(
        run(12, {false, static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i), 7}, " "));
  word.runs.push_back(run(24, blue, "国"));
  RtfParagraph plain;
  plain.runs.push_back(run(12, {}, std::string(kFormats, ' ').c_str()));

  Pages many, one;
  const RichTextLayoutResult r = RichTextLayout(64, 64).Run(RtfDocument{{blanks, word}}, many);
  ASSERT_FALSE(r.refused) << r.message;
  ASSERT_EQ(r.lines, 2);
  RichTextLayout(64, 64).Run(RtfDocument{{plain, word}}, one);
  ASSERT_EQ(many.pages.size(), 1u);
  EXPECT_EQ(Colours(many.pages[0]), (std::set<QRgb>{0x000000, 0x0000FF}));
  EXPECT_TRUE(SamePages(many.pages, one.pages));
}

// A run of text as the reader gives it: characters GBK lacks show as '?'
// and are held beside it.
RtfRun RunOf(const std::string& utf8) {
  RtfRun run;
  run.text = Utf8ToGbk(utf8, [&run](std::size_t at, char32_t ch) { run.held.push_back({at, ch}); });
  return run;
}

// A long paragraph comes in pieces; each is judged for its break places
// once, and the lines must be those of the whole paragraph wherever the
// pieces end: inside a word, beside a mark, among the rules' context. The
// rules look back past the line being filled: a combining mark (a control
// character such as U+0080 is one) takes the class of the character before
// it, which may stand on a line already made.
TEST(RichTextLayoutLimitsTest, ALongParagraphInPiecesOfAnySizeWrapsAsTheWhole) {
  // U+0080 as many times as asked: a combining mark GBK lacks.
  const auto marks = [](int n) {
    std::string out;
    while (n-- > 0) out += "\u0080";
    return out;
  };
  const std::vector<std::vector<std::string>> cases = {
      {"一二三、", "Grutatext ", "“你好”", "25°C ", "l’arbre ", "ひらがなー", "①②", "………", "（六）", "abc，",
       "€100 ", "Müller ", "       ", "10×20 ", "\t"},
      {"?" + marks(10), marks(15), "3", "x", "12 ", "?" + marks(20), "7", marks(4)},
  };
  for (const auto& words : cases) {
    std::string text;
    for (int i = 0; text.size() < 6000; ++i) text += words[(i * 7) % words.size()];
    const QString all = QString::fromUtf8(text.c_str());
    RichTextLayout layout(96, 16);
    RtfParagraph whole;
    whole.runs.push_back(RunOf(text));
    const auto expected = layout.LineTexts(RtfDocument{{whole}});
    ASSERT_GT(expected.size(), 200u) << words.front();
    for (qsizetype piece : {1, 5, 63, 64, 65, 700, 1500}) {
      RtfDocument doc;
      for (qsizetype at = 0; at < all.size(); at += piece) {
        RtfParagraph p;
        p.runs.push_back(RunOf(all.mid(at, piece).toStdString()));
        p.continues = at + piece < all.size();
        doc.paragraphs.push_back(std::move(p));
      }
      EXPECT_EQ(layout.LineTexts(doc), expected) << words.front() << " in pieces of " << piece;
    }
  }
}

}  // namespace
