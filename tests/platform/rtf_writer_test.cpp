#include "platform/rtf_writer.h"

#include <gtest/gtest.h>

#include "platform/gbk.h"
#include "support/rtf_held_text.h"

namespace {

RtfCharFormat Format(const char* face, int charset, int halfPoints, RtfColour colour, bool b = false,
                     bool i = false, bool u = false) {
  RtfCharFormat f;
  f.face = face;
  f.charset = charset;
  f.halfPoints = halfPoints;
  f.colour = colour;
  f.bold = b;
  f.italic = i;
  f.underline = u;
  return f;
}

RtfParagraph Para(RtfAlign align, int rule, int value, std::vector<RtfRun> runs) {
  RtfParagraph p;
  p.align = align;
  p.lineRule = rule;
  p.lineValue = value;
  p.endFormat = runs.empty() ? RtfCharFormat{} : runs.back().format;
  p.runs = std::move(runs);
  return p;
}

constexpr RtfColour kRed{false, 255, 0, 0};
constexpr RtfColour kYellow{false, 255, 255, 0};
constexpr RtfColour kGreen{false, 0, 255, 0};
constexpr RtfColour kBlack{false, 0, 0, 0};

RtfCharFormat Struck(RtfCharFormat f) {
  f.strikeOut = true;
  return f;
}

// What the writing pad saves is what the main-area conversion reads: every
// property the page layout uses survives the trip unchanged.
TEST(RtfWriterTest, WhatIsWrittenReadsBackAsTheSameDocument) {
  RtfDocument doc;
  doc.paragraphs.push_back(
      Para(RtfAlign::Left, 5, 15,
           {{Format("宋体", 134, 24, kRed), Utf8ToGbk("红色的中文")},
            {Format("宋体", 134, 24, kYellow, true), Utf8ToGbk("黄粗")},
            {Format("DejaVu Sans", 0, 36, kGreen, false, true), Utf8ToGbk("green italic 中")},
            {Format("黑体", 134, 16, kBlack, false, false, true), Utf8ToGbk("下划线 {x} \\ y\tz")},
            {Struck(Format("宋体", 134, 24, kRed)), Utf8ToGbk("删除线")},
            {Format("宋体", 134, 24, kRed), "plain"}}));
  doc.paragraphs.push_back(Para(RtfAlign::Centre, 5, 17, {{Format("宋体", 134, 144, kRed), "72"}}));
  doc.paragraphs.push_back(Para(RtfAlign::Right, 5, 255, {{Format("宋体", 134, 24, {}), "auto"}}));
  RtfParagraph empty = Para(RtfAlign::Justify, 3, 300, {});
  empty.endFormat = Format("宋体", 134, 48, kGreen, true);
  doc.paragraphs.push_back(empty);
  doc.paragraphs.push_back(Para(RtfAlign::Left, 4, 400, {{Format("宋体", 134, 20, kRed), "exact"}}));

  const std::string rtf = WriteRtf(doc);
  EXPECT_NE(rtf.find("\\strike\\"), std::string::npos) << rtf;
  const RtfDocument back = ReadRtf(rtf);
  ASSERT_EQ(back.paragraphs.size(), doc.paragraphs.size() + 1) << "the end of the text after the last mark";
  for (std::size_t i = 0; i < doc.paragraphs.size(); ++i) {
    SCOPED_TRACE(i);
    const RtfParagraph& want = doc.paragraphs[i];
    const RtfParagraph& got = back.paragraphs[i];
    EXPECT_EQ(got.align, want.align);
    EXPECT_EQ(got.lineRule, want.lineRule);
    EXPECT_EQ(got.lineValue, want.lineValue);
    EXPECT_EQ(got.endFormat, want.endFormat);
    ASSERT_EQ(got.runs.size(), want.runs.size());
    for (std::size_t r = 0; r < want.runs.size(); ++r) {
      EXPECT_EQ(got.runs[r].format, want.runs[r].format) << r;
      EXPECT_EQ(GbkToUtf8(got.runs[r].text), GbkToUtf8(want.runs[r].text)) << r;
    }
  }
  EXPECT_TRUE(back.paragraphs.back().Empty());
}

// Whole, one and a half and double lines are the reader's rules 0 to 2.
TEST(RtfWriterTest, RoundMultiplesOfALineReadBackAsTheirOwnRules) {
  const struct {
    int rule, value, wantRule, wantValue;
  } rows[] = {{5, 20, 0, 0}, {5, 30, 1, 0}, {5, 40, 2, 0}, {1, 0, 1, 0},
              {2, 0, 2, 0},  {0, 0, 0, 0},  {5, 16, 5, 16}};
  for (const auto& row : rows) {
    RtfDocument doc;
    doc.paragraphs.push_back(Para(RtfAlign::Left, row.rule, row.value, {{RtfCharFormat{}, "x"}}));
    const RtfParagraph got = ReadRtf(WriteRtf(doc)).paragraphs.at(0);
    EXPECT_EQ(got.lineRule, row.wantRule) << row.rule << "/" << row.value;
    EXPECT_EQ(got.lineValue, row.wantValue) << row.rule << "/" << row.value;
  }
}

// A run as the reader holds it: characters GBK lacks as "?", held beside.
RtfRun RunOf(const RtfCharFormat& format, const std::string& utf8) {
  RtfRun run{format, {}};
  run.text = Utf8ToGbk(utf8, [&](std::size_t at, char32_t c) { run.held.push_back({at, c}); });
  return run;
}

// The bytes of the Symbol font, and a \uN below 256 in it, read as the signs
// it draws at those codes: a sign it draws is saved as its code, so "×" and
// "÷" do not come back as the signs at 0xD7 and 0xF7, and a bullet or a sign
// GBK lacks comes back as the one the document held. Text in other fonts
// beside it keeps its characters.
TEST(RtfWriterTest, SignsOfTheSymbolFontReadBackAsTheSameSigns) {
  const struct {
    const char* what;
    std::string in, holds, shows;  // UTF-8; an empty `holds` or `shows` is `in`
  } rows[] = {
      {"Greek", "αβγδεζηθικλμνξοπρστυφχψω ΑΒΓΔΕΖΗΘΙΚΛΜΝΞΟΠΡΣΤΥΦΧΨΩ", "", ""},
      {"Greek GBK lacks", "ϑϕϖς", "", "????"},
      {"maths", "× ÷ ± ≤ ≥ ≠ ≈ ∞ ° ′ ″", "", ""},
      {"more maths", "∑∏√∫∝∠∧∨∩∪≡∈⊥…∴", "", ""},
      {"maths GBK lacks", "∀∃∂∇ℵ⊗∅⊂⊆∉¬®©", "", "???????????\?\?"},
      {"keys' maths forms", "−∗∼", "", "-*~"},
      {"arrows", "←↑→↓↔⇐⇒⇔", "", "←↑→↓??→?"},
      {"the bullet", "•", "", "·"},
      {"RTF's own signs", "{∴}", "", ""},
      {"the pad's bullet", "·", "•", "·"},
      {"digits and signs as typed", "1+2=3 (4)", "", ""},
      {"letters as the font draws them", "a-b", "α−β", "α-β"},
      {"a character the font does not draw", "中文", "", ""},
  };
  const RtfCharFormat symbol = Format("Symbol", 2, 24, kRed);
  const RtfCharFormat song = Format("宋体", 134, 24, kRed);
  RtfDocument doc;
  for (const auto& row : rows)
    doc.paragraphs.push_back(Para(RtfAlign::Left, 0, 0, {RunOf(song, "×÷a"), RunOf(symbol, row.in)}));
  const RtfDocument back = ReadRtf(WriteRtf(doc));
  const RtfDocument again = ReadRtf(WriteRtf(back));
  ASSERT_EQ(back.paragraphs.size(), doc.paragraphs.size() + 1);
  ASSERT_EQ(again.paragraphs.size(), back.paragraphs.size() + 1);
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const auto& row = rows[i];
    const std::vector<RtfRun>& runs = back.paragraphs[i].runs;
    ASSERT_EQ(runs.size(), 2u) << row.what;
    EXPECT_EQ(HeldText(runs[0]), "×÷a") << row.what;
    EXPECT_EQ(runs[1].format, symbol) << row.what;
    EXPECT_EQ(HeldText(runs[1]), row.holds.empty() ? row.in : row.holds) << row.what;
    EXPECT_EQ(GbkToUtf8(runs[1].text), row.shows.empty() ? row.in : row.shows) << row.what;
    // Saved again, it stays as it is.
    EXPECT_EQ(again.paragraphs[i].runs.at(1).text, runs[1].text) << row.what;
    EXPECT_EQ(again.paragraphs[i].runs.at(1).held, runs[1].held) << row.what;
  }
}

TEST(RtfWriterTest, AnEmptyDocumentIsStillRichText) {
  const std::string rtf = WriteRtf(RtfDocument{});
  EXPECT_TRUE(LooksLikeRtf(rtf));
  const RtfDocument back = ReadRtf(rtf);
  ASSERT_EQ(back.paragraphs.size(), 1u);
  EXPECT_TRUE(back.paragraphs[0].Empty());
}

}  // namespace
