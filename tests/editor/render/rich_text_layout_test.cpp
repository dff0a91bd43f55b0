#include "editor/render/rich_text_layout.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QString>
#include <climits>
#include <set>
#include <string_view>

#include "platform/gbk.h"
#include "platform/rtf_reader.h"
#include "support/ui/rich_text_pages.h"

namespace {

RtfCharFormat Format(int points, RtfColour colour = {}) {
  RtfCharFormat f;
  f.halfPoints = points * 2;
  f.colour = colour;
  return f;
}

RtfParagraph Para(std::vector<RtfRun> runs, int rule = 0, int value = 0, RtfAlign align = RtfAlign::Left) {
  RtfParagraph p;
  p.runs = std::move(runs);
  p.lineRule = rule;
  p.lineValue = value;
  p.align = align;
  p.endFormat = p.runs.empty() ? Format(12) : p.runs.back().format;
  return p;
}

RtfRun TextRun(const std::string& utf8, int points = 12, RtfColour colour = {}) {
  return RtfRun{Format(points, colour), Utf8ToGbk(utf8)};
}

// A document of 12-point paragraphs in a Chinese font, one for each line of
// `utf8`, in the form word processors write: characters past ASCII as \uN.
std::string Rtf(std::string_view utf8) {
  std::string out =
      "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}}"
      "\\uc1\\pard\\plain\\f0\\fs24 ";
  for (const QChar c : QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()))) {
    if (c == QLatin1Char('\n')) {
      out += "\\par ";
    } else if (c.unicode() >= 0x80) {
      out += "\\u" + std::to_string(static_cast<std::int16_t>(c.unicode())) + "?";
    } else {
      if (c == QLatin1Char('\\') || c == QLatin1Char('{') || c == QLatin1Char('}')) out += '\\';
      out += static_cast<char>(c.unicode());
    }
  }
  return out + "\\par}";
}

// Read and laid out: the pages, and the display lines as UTF-8.
std::vector<QImage> PagesOf(std::string_view utf8, int width, int height) {
  return PagesOfRtf(Rtf(utf8), width, height);
}
std::vector<std::string> LinesOf(std::string_view utf8, int width) {
  RichTextLayout layout(width, 16);
  std::vector<std::string> out;
  for (const std::string& l : layout.LineTexts(ReadRichText(Rtf(utf8)))) out.push_back(GbkToUtf8(l));
  return out;
}

std::set<QRgb> Colours(const QImage& image) {
  std::set<QRgb> out;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) out.insert(image.pixel(x, y) & 0xFFFFFF);
  return out;
}

// Leftmost and topmost lit pixel of a column range.
int FirstLitColumn(const QImage& image) {
  for (int x = 0; x < image.width(); ++x)
    for (int y = 0; y < image.height(); ++y)
      if ((image.pixel(x, y) & 0xFFFFFF) != 0) return x;
  return -1;
}
int FirstLitRow(const QImage& image, int x0, int x1) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = x0; x < x1; ++x)
      if ((image.pixel(x, y) & 0xFFFFFF) != 0) return y;
  return -1;
}

TEST(RichTextLayoutTest, LineHeightsFollowTheSpacingRule) {
  struct Case {
    int points, rule, value, height;
  } cases[] = {
      {12, 0, 0, 16},                      // round(15.66)
      {9, 0, 0, 12},                       // round(11.745)
      {12, 2, 0, 31},                      // round(31.32)
      {12, 1, 0, 31},   {12, 3, 240, 16},  // at least 12 pt: the single-spaced line
      {12, 3, 600, 40},                    // at least 30 pt: 600 twips
      {24, 3, 240, 31}, {12, 5, 20, 21},   // round(20.88)
      {12, 4, 240, 16},                    // exactly 12 pt: a 16-pixel line
      {12, 4, 480, 32},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RichTextLineHeight(c.points, c.rule, c.value), c.height)
        << c.points << "/" << c.rule << "/" << c.value;
  EXPECT_EQ(RichTextFontPixels(12), 16);
  // Values beyond any line are still heights, not overflows.
  EXPECT_GT(RichTextLineHeight(INT_MAX, 5, INT_MAX), 65535);
  EXPECT_GT(RichTextLineHeight(12, 4, INT_MAX), 65535);
  EXPECT_GT(RichTextFontPixels(INT_MAX), 2000);
}

TEST(RichTextLayoutTest, AtLeastTwelvePointFitsAThirtyTwoRowSign) {
  RichTextLayout layout(64, 32);
  Pages pages;
  RichTextLayoutResult r = layout.Run(RtfDocument{{Para({TextRun("中文")}, 3, 240)}}, pages);
  EXPECT_FALSE(r.refused) << r.message;
  EXPECT_EQ(r.pages, 1);
  r = layout.Run(RtfDocument{{Para({TextRun("中文")}, 3, 600)}}, pages);
  EXPECT_TRUE(r.refused);
}

TEST(RichTextLayoutTest, AnEmptyLineTakesTheFormatOfTheBreakBeforeIt) {
  // Where a 12-point glyph starts below its line's top.
  RichTextLayout layout(256, 128);
  Pages alone;
  layout.Run(RtfDocument{{Para({TextRun("国")})}}, alone);
  const int offset = FirstLitRow(alone.pages.at(0), 0, 16);

  // The heading's 24-point break gives the empty line 31 rows, not the
  // empty 12-point paragraph's 16: the body starts at 31 + 31 = 62.
  Pages pages;
  RtfParagraph empty = Para({});
  empty.endFormat = Format(12);
  layout.Run(RtfDocument{{Para({TextRun("国", 24)}), empty, Para({TextRun("国")})}}, pages);
  ASSERT_EQ(pages.pages.size(), 1u);
  EXPECT_EQ(FirstLitRow(pages.pages[0].copy(0, 40, 16, 88), 0, 16) + 40, 62 + offset);

  // The first line's break is the start of the text.
  RtfParagraph first = Para({});
  first.endFormat = Format(24);
  Pages top;
  layout.Run(RtfDocument{{first, Para({TextRun("国")})}}, top);
  EXPECT_EQ(FirstLitRow(top.pages.at(0), 0, 16), 31 + offset);
}

TEST(RichTextLayoutTest, TheSourceIsReadOnlyAsFarAsPagesAreLaidOut) {
  int pulled = 0;
  const RtfParagraphSource endless = [&](RtfParagraph& out) {
    ++pulled;
    out = Para({TextRun("x")});
    return pulled < 1'000'000;
  };
  RichTextLayout layout(64, 16);
  Pages pages(3);
  const RichTextLayoutResult r = layout.Run(endless, pages);
  EXPECT_EQ(r.pages, 3);
  EXPECT_LE(pulled, 5);
}

TEST(RichTextLayoutTest, APieceOfALongParagraphWrapsAsTheWholeWould) {
  RichTextLayout layout(64, 16);
  RtfParagraph head = Para({TextRun("一二三四五")});
  head.continues = true;
  const auto pieces =
      layout.LineTexts(RtfDocument{{head, Para({TextRun("六七八九")}), Para({TextRun("a")})}});
  const auto whole =
      layout.LineTexts(RtfDocument{{Para({TextRun("一二三四五六七八九")}), Para({TextRun("a")})}});
  EXPECT_EQ(pieces, whole);
  ASSERT_EQ(pieces.size(), 4u);
  EXPECT_EQ(GbkToUtf8(pieces[1]), "五六七八");
}

TEST(RichTextLayoutTest, TooTallLinesRefuseTheFileWithTheirOwnMessages) {
  RichTextLayout layout(64, 16);
  Pages pages;
  RtfDocument doc{{Para({TextRun("中文")}, 2)}};
  RichTextLayoutResult r = layout.Run(doc, pages);
  EXPECT_TRUE(r.refused);
  EXPECT_EQ(r.message, "欲添加文件中有字体高度大于显示主区域高度！");

  RtfDocument empty{{Para({}, 2), Para({TextRun("x")})}};
  r = layout.Run(empty, pages);
  EXPECT_TRUE(r.refused);
  EXPECT_EQ(r.message, "添加文件中有字体高度大于显示主区域高度！");
  EXPECT_TRUE(pages.pages.empty());

  // Exactly 12 pt is an ordinary line, not a refusal.
  RtfDocument exact{{Para({TextRun("中文")}, 4, 240)}};
  r = layout.Run(exact, pages);
  EXPECT_FALSE(r.refused);
  EXPECT_EQ(r.pages, 1);
}

TEST(RichTextLayoutTest, TwentyLinesOfTwelvePointOnSixtyFourRowsGiveFivePages) {
  RtfDocument doc;
  for (int i = 0; i < 20; ++i) doc.paragraphs.push_back(Para({TextRun("行" + std::to_string(i))}));
  RichTextLayout layout(64, 64);
  Pages pages;
  const RichTextLayoutResult r = layout.Run(doc, pages);
  EXPECT_FALSE(r.refused);
  EXPECT_EQ(r.lines, 20);
  EXPECT_EQ(pages.pages.size(), 5u);
  // The fourth line is on the page (rows 48-63), the fifth starts page 2.
  EXPECT_GE(FirstLitRow(pages.pages[0].copy(0, 48, 64, 16), 0, 64), 0);
}

TEST(RichTextLayoutTest, APageNeverBreaksBeforeItsFirstLine) {
  // 61 pt: line height 80 fits an 80-row area, the font's 81 pixels do not.
  RichTextLayout layout(128, 80);
  Pages pages;
  const RichTextLayoutResult r = layout.Run(RtfDocument{{Para({TextRun("A", 61)})}}, pages);
  EXPECT_FALSE(r.refused);
  EXPECT_EQ(pages.pages.size(), 1u);
  EXPECT_NE(FirstLitColumn(pages.pages[0]), -1);
}

TEST(RichTextLayoutTest, PageLimitStopsTheLayout) {
  RtfDocument doc;
  for (int i = 0; i < 20; ++i) doc.paragraphs.push_back(Para({TextRun("x")}));
  RichTextLayout layout(64, 16);
  Pages pages(3);
  layout.Run(doc, pages);
  EXPECT_EQ(pages.pages.size(), 3u);
}

TEST(RichTextLayoutTest, RunsKeepTheirColoursSnappedToTheSixteenStandardOnes) {
  RichTextLayout layout(128, 16);
  Pages pages;
  const RtfColour black{false, 0, 0, 0}, blue{false, 0, 0, 255}, darkish{false, 100, 100, 100};
  layout.Run(RtfDocument{{Para({TextRun("国"), TextRun("国", 12, black), TextRun("国", 12, blue),
                                TextRun("国", 12, darkish)})}},
             pages);
  ASSERT_EQ(pages.pages.size(), 1u);
  const QImage& p = pages.pages[0];
  EXPECT_EQ(Colours(p.copy(0, 0, 32, 16)), (std::set<QRgb>{0x000000, 0xFF0000}));
  EXPECT_EQ(Colours(p.copy(32, 0, 16, 16)), (std::set<QRgb>{0x000000, 0x0000FF}));
  EXPECT_EQ(Colours(p.copy(48, 0, 16, 16)), (std::set<QRgb>{0x000000, 0x808080}));
  EXPECT_EQ(RichTextRunColour(RtfColour{false, 200, 0, 0}), QColor(255, 0, 0));
}

// A strike-out the writing pad kept draws nothing on the sign.
TEST(RichTextLayoutTest, AStruckRunDrawsAsThePlainOne) {
  RtfRun struck = TextRun("国a");
  struck.format.strikeOut = true;
  Pages plain, marked;
  RichTextLayout(128, 16).Run(RtfDocument{{Para({TextRun("国a"), TextRun("国a")})}}, plain);
  RichTextLayout(128, 16).Run(RtfDocument{{Para({TextRun("国a"), struck})}}, marked);
  ASSERT_EQ(plain.pages.size(), 1u);
  ASSERT_EQ(marked.pages.size(), 1u);
  EXPECT_EQ(marked.pages[0], plain.pages[0]);
}

TEST(RichTextLayoutTest, MixedSizesShareTheLineTopAndTheTallestHeight) {
  RichTextLayout layout(128, 64);
  Pages pages;
  layout.Run(RtfDocument{{Para({TextRun("国", 24), TextRun("国", 12)}), Para({TextRun("国")})}}, pages);
  ASSERT_EQ(pages.pages.size(), 1u);
  const QImage& p = pages.pages[0];
  const int big = FirstLitRow(p.copy(0, 0, 32, 31), 0, 32);
  const int small = FirstLitRow(p.copy(32, 0, 16, 31), 0, 16);
  // Tops, not baselines, line up: on a common baseline the 12-point glyph
  // would start some ten rows lower.
  EXPECT_LE(std::abs(big - small), 4) << big << " " << small;
  // The next line starts at 24-point single spacing: round(31.32) = 31.
  EXPECT_EQ(FirstLitRow(p.copy(0, 31, 16, 33), 0, 16), small);
}

TEST(RichTextLayoutTest, AlignmentPlacesTheLineAndAnOverlongOneStartsAtTheLeft) {
  Pages pages;
  RichTextLayout layout(128, 16);
  layout.Run(RtfDocument{{Para({TextRun("国国")}, 0, 0, RtfAlign::Centre)}}, pages);
  layout.Run(RtfDocument{{Para({TextRun("国国")}, 0, 0, RtfAlign::Right)}}, pages);
  // Blanks hang at the end of a line, so with them the text is wider than
  // the area: the line starts at the left edge.
  RichTextLayout narrow(64, 16);
  narrow.Run(RtfDocument{{Para({TextRun("国国国国        ")}, 0, 0, RtfAlign::Right)}}, pages);
  ASSERT_EQ(pages.pages.size(), 3u);
  EXPECT_NEAR(FirstLitColumn(pages.pages[0]), 48, 2);
  EXPECT_NEAR(FirstLitColumn(pages.pages[1]), 96, 2);
  EXPECT_LE(FirstLitColumn(pages.pages[2]), 2);
}

TEST(RichTextLayoutTest, WrappingBreaksAtBlanksAndBetweenDoubleByteCharactersButNeverInsideOne) {
  RichTextLayout layout(64, 16);
  const auto lines = layout.LineTexts(
      RtfDocument{{Para({TextRun("一二三四五六七八九")}), Para({}), Para({TextRun("ab cd")})}});
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(GbkToUtf8(lines[0]), "一二三四");
  EXPECT_EQ(GbkToUtf8(lines[1]), "五六七八");
  EXPECT_EQ(GbkToUtf8(lines[2]), "九");
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(lines[4], "ab cd");

  // A closing mark does not start a line: the character before it goes along.
  const auto marks = layout.LineTexts(RtfDocument{{Para({TextRun("一二三四。五")})}});
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_EQ(GbkToUtf8(marks[0]), "一二三");
  EXPECT_EQ(GbkToUtf8(marks[1]), "四。五");

  RichTextLayout narrow(24, 16);
  const auto words = narrow.LineTexts(RtfDocument{{Para({TextRun("ab cd")})}});
  ASSERT_EQ(words.size(), 2u);
  EXPECT_EQ(words[0], "ab ");
  EXPECT_EQ(words[1], "cd");
}

// At 12 points a double-byte character is 16 pixels wide and a letter 8: a
// 96-pixel line holds six of the one or twelve of the other.
TEST(RichTextLayoutTest, AWordAfterADoubleByteCharacterMovesWholeAsAfterAParagraphBreak) {
  RichTextLayout layout(96, 32);
  const RtfDocument wrapped{{Para({TextRun("一二三四、Grutatext")})}};
  const RtfDocument broken{{Para({TextRun("一二三四、")}), Para({TextRun("Grutatext")})}};
  Pages a, b;
  const RichTextLayoutResult ra = layout.Run(wrapped, a);
  const RichTextLayoutResult rb = layout.Run(broken, b);
  EXPECT_FALSE(ra.refused);
  EXPECT_EQ(ra.lines, rb.lines);
  ASSERT_EQ(a.pages.size(), b.pages.size());
  for (std::size_t i = 0; i < a.pages.size(); ++i) EXPECT_TRUE(a.pages[i] == b.pages[i]) << "page " << i;

  // The same when the word is split between pieces of the paragraph.
  RtfParagraph head = Para({TextRun("一二三四、Gru")});
  head.continues = true;
  EXPECT_EQ(layout.LineTexts(RtfDocument{{head, Para({TextRun("tatext")})}}), layout.LineTexts(wrapped));
}

TEST(RichTextLayoutTest, WrappingKeepsWordsWholeAndMarksOffTheWrongEnds) {
  const RtfColour blue{false, 0, 0, 255};
  struct Case {
    const char* what;
    std::vector<RtfRun> runs;
    std::vector<std::string> lines;  // UTF-8
  };
  const std::vector<Case> cases = {
      {"a word after a double-byte character moves whole",
       {TextRun("一二三四、Grutatext")},
       {"一二三四、", "Grutatext"}},
      {"it moves though a blank comes earlier on the line",
       {TextRun("ab 一二三、Grutatext")},
       {"ab 一二三、", "Grutatext"}},
      {"a word wider than a line is cut where the line is full",
       {TextRun("一二、Grutatextabcd")},
       {"一二、Grutat", "extabcd"}},
      {"a blank after the double-byte character stays on the line",
       {TextRun("一二三 Grutatext")},
       {"一二三 ", "Grutatext"}},
      {"a closing mark goes with the word before it", {TextRun("一二三四五ab，")}, {"一二三四五", "ab，"}},
      {"a closing mark after a word moving whole",
       {TextRun("一二三四、Grutatext，")},
       {"一二三四、", "Grutatext，"}},
      {"an opening mark goes with the word after it",
       {TextRun("一二三四五（Gruta）")},
       {"一二三四五", "（Gruta）"}},
      {"an opening mark before a double-byte character",
       {TextRun("一二三四五（六）")},
       {"一二三四五", "（六）"}},
      {"a cut word keeps a closing mark off the next line's start",
       {TextRun("Grutatextabc，")},
       {"Grutatextab", "c，"}},
      {"a word of several runs moves whole",
       {TextRun("一二三四、"), TextRun("Gru", 12, blue), TextRun("tatext")},
       {"一二三四、", "Grutatext"}},
  };
  RichTextLayout layout(96, 16);
  for (const Case& c : cases) {
    std::vector<std::string> lines;
    for (const std::string& l : layout.LineTexts(RtfDocument{{Para(c.runs)}})) lines.push_back(GbkToUtf8(l));
    EXPECT_EQ(lines, c.lines) << c.what;
  }
}

TEST(RichTextLayoutTest, AWordOfAnAlphabeticScriptMovesWholeAsAfterAParagraphBreak) {
  // Each accented, Greek or Cyrillic letter is two bytes in the code page;
  // the line is full at one of them, and the word must still move whole.
  struct Case {
    const char* wrapped;
    const char* broken;  // the same text with a paragraph break at the blank
    int width;
  } cases[] = {
      {"一二三四五六 Précieuses", "一二三四五六 \nPrécieuses", 128},
      {"一二三四五六 Привет", "一二三四五六 \nПривет", 128},
      {"一二三四五六 ΑΘΗΝΑ", "一二三四五六 \nΑΘΗΝΑ", 128},
      {"R., Müller", "R., \nMüller", 64},
  };
  for (const Case& c : cases) {
    const auto wrapped = PagesOf(c.wrapped, c.width, 64);
    ASSERT_FALSE(wrapped.empty()) << c.wrapped;
    EXPECT_TRUE(SamePages(wrapped, PagesOf(c.broken, c.width, 64))) << c.wrapped;
  }
}

// A 128-column line holds sixteen letters.
TEST(RichTextLayoutTest, ASignInsideAWordOfAnAlphabeticScriptKeepsTheWordWhole) {
  struct Case {
    const char* text;
    std::vector<std::string> lines;
  } cases[] = {
      {"L’homme l’arbre d’accord", {"L’homme ", "l’arbre ", "d’accord"}},
      {"size 3×4 or 10×20 ok", {"size 3×4 or ", "10×20 ok"}},
      {"temperature: 25°C", {"temperature: ", "25°C"}},
  };
  for (const Case& c : cases) EXPECT_EQ(LinesOf(c.text, 128), c.lines) << c.text;
}

// The euro sign is the single byte 0x80 of the code page.
TEST(RichTextLayoutTest, NoCharacterAfterAEuroSignIsLost) {
  EXPECT_EQ(LinesOf("price €5", 256), (std::vector<std::string>{"price €5"}));
  EXPECT_EQ(LinesOf("一二三 €100 abc def ghi", 128),
            (std::vector<std::string>{"一二三 €100 abc ", "def ghi"}));
}

TEST(RichTextLayoutTest, ARunOfMarksWiderThanALineIsCutWhereTheLineIsFull) {
  // A 256-column area holds 32 marks a line and four lines a page.
  const std::string dots(80, '.');
  for (const std::string& text : {dots, std::string(60, '?'), "Chapter 1 " + std::string(40, '.') + " 5"})
    EXPECT_EQ(PagesOf(text, 256, 64).size(), 1u) << text;
  EXPECT_EQ(LinesOf(dots, 256),
            (std::vector<std::string>{dots.substr(0, 32), dots.substr(0, 32), dots.substr(0, 16)}));

  // Moving the cut back would still leave marks at the next line's start:
  // the word keeps the marks that fit.
  EXPECT_EQ(LinesOf("Grutatext" + std::string(20, '.'), 96),
            (std::vector<std::string>{"Grutatext...", std::string(12, '.'), "....."}));
}

// At 12 points a 96-column line holds six ideographs or twelve letters.
TEST(RichTextLayoutTest, WrappingBesideTheCharactersOfScriptsWrittenWithoutBlanks) {
  struct Case {
    const char* what;
    const char* text;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"kana break as ideographs do", "ひらがなカタカナ", {"ひらがなカタ", "カナ"}},
      {"the kana length mark does not start a line", "ひらがなカター", {"ひらがなカ", "ター"}},
      {"a full-width comma does not start a line", "一二三四五六，七", {"一二三四五", "六，七"}},
      {"a line may end after a full-width comma", "Grutatext，abc", {"Grutatext，", "abc"}},
      {"an accented word after ideographs moves whole", "一二三Précieuses", {"一二三", "Précieuses"}},
      {"a Cyrillic word after ideographs moves whole", "一二三四Привет", {"一二三四", "Привет"}},
      {"a currency sign stays with its number", "一二三四五￥100", {"一二三四五", "￥100"}},
      // Quotation marks take their side from the mark lists, not from the
      // line-break class, which would tie them to both neighbours.
      {"a line may end before an opening quote", "一二三四说：“你好”", {"一二三四说：", "“你好”"}},
      {"a line may end after a closing quote", "“一二三四”五六", {"“一二三四”", "五六"}},
      {"circled numbers break as ideographs do", "①②③④⑤⑥⑦", {"①②③④⑤⑥", "⑦"}},
      // The code page has no Hangul: it reads as "?", and breaks at blanks.
      {"Korean breaks at its blanks", "대한민국의 수도는 서울입니다", {"????? ??? ", "?????"}},
  };
  for (const Case& c : cases) EXPECT_EQ(LinesOf(c.text, 96), c.lines) << c.what;
}

// Letters GBK lacks are drawn as "?", a mark that may not start a line;
// the wrap judges the letters themselves. At 12 points a 160-column line
// holds twenty letters, a 96-column one twelve.
TEST(RichTextLayoutTest, AWordStartingWithALetterGbkLacksWrapsAtTheBlankBeforeIt) {
  struct Case {
    const char* text;
    int width;
    std::vector<std::string> lines;
  } cases[] = {
      {"Heute neue Öffnungszeiten", 160, {"Heute neue ", "?ffnungszeiten"}},
      {"Vive la République États-Unis", 160, {"Vive la République ", "?tats-Unis"}},
      {"Wczoraj w Łodzi świeciło słońce, a Żaneta śpiewała Ćmie",
       160,
       {"Wczoraj w ?odzi ", "?wieci?o s?ońce, a ", "?aneta ?piewa?a ?mie"}},
      {"Dnes je Čtvrtek a Šárka říká Žofii", 96, {"Dnes je ", "?tvrtek a ", "?árka ?íká ", "?ofii"}},
      // After a dash or an arrow the blank stays on the line.
      {"Berlin – Öhringen", 96, {"Berlin – ", "?hringen"}},
      {"Berlin → Öhringen", 96, {"Berlin → ", "?hringen"}},
      // Quotes and marks GBK lacks stay with their words.
      {"Il dit «Bonjour» et part", 96, {"Il dit ", "?Bonjour? et ", "part"}},
      {"Hola amigo ¿Qué tal?", 96, {"Hola amigo ", "?Qué tal?"}},
  };
  for (const Case& c : cases) EXPECT_EQ(LinesOf(c.text, c.width), c.lines) << c.text;
}

TEST(RichTextLayoutTest, ABulletAfterATabOrABlankMayStartALine) {
  // A bullet GBK lacks drawn as the middle dot, and the middle dot typed.
  for (const char* bullet : {"•", "·"}) {
    EXPECT_EQ(LinesOf(std::string("\t") + bullet + "Second item.", 96),
              (std::vector<std::string>{"\t", "·Second ", "item."}))
        << bullet;
    EXPECT_EQ(LinesOf(std::string("Items ") + bullet + "Second", 96),
              (std::vector<std::string>{"Items ", "·Second"}))
        << bullet;
  }
  // Between names the dot still does not start a line.
  EXPECT_EQ(LinesOf("约翰史密斯约·翰", 96), (std::vector<std::string>{"约翰史密斯", "约·翰"}));
}

TEST(RichTextLayoutTest, ADocumentWithoutLinesIsRefusedAsEmpty) {
  RichTextLayout layout(64, 16);
  Pages pages;
  const RichTextLayoutResult r = layout.Run(RtfDocument{{Para({})}}, pages);
  EXPECT_TRUE(r.refused);
  EXPECT_EQ(r.message, "该文件内容为空！");
}

}  // namespace
