#include "platform/rtf_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/gbk.h"
#include "support/rtf_held_text.h"

namespace {

std::string Utf8(const RtfRun& r) {
  return GbkToUtf8(r.text);
}

// Each paragraph's text, in UTF-8.
std::vector<std::string> Texts(const RtfDocument& doc) {
  std::vector<std::string> out;
  for (const RtfParagraph& p : doc.paragraphs) {
    std::string text;
    for (const RtfRun& r : p.runs) text += Utf8(r);
    out.push_back(text);
  }
  return out;
}

// Fonts of the fixtures below: f0 a Chinese font, f1 and f2 the symbol
// fonts Word draws bullets from.
constexpr char kFonts[] =
    "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}"
    "{\\f1\\fnil\\fcharset2 Symbol;}{\\f2\\fnil\\fcharset2 Wingdings;}}";

// What the writing pad and small rich-text editors write.
constexpr char kWritingPad[] =
    "{\\rtf1\\ansi\\ansicpg936\\deff0\\deflang1033\\deflangfe2052{\\fonttbl{\\f0\\fnil\\fcharset134 "
    "\\'cb\\'ce\\'cc\\'e5;}{\\f1\\fswiss\\fcharset0 Arial;}}\r\n"
    "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}\r\n"
    "{\\*\\generator Msftedit 5.41.21.2510;}\\viewkind4\\uc1\\pard\\qc\\lang2052\\f0\\fs24 "
    "\\'c4\\'e3\\'ba\\'c3\\cf2\\b\\f1 World\\cf0\\b0\\par\r\n"
    "\\pard\\sl480\\slmult1\\f0\\fs36 big\\strike  same\\strike0\\par\r\n"
    "}\r\n";

TEST(RtfReaderTest, WritingPadStyleGivesParagraphsOfRuns) {
  const RtfDocument doc = ReadRtf(kWritingPad);
  ASSERT_EQ(doc.paragraphs.size(), 3u);  // the text after the last \par is an empty paragraph
  const RtfParagraph& p0 = doc.paragraphs[0];
  EXPECT_EQ(p0.align, RtfAlign::Centre);
  ASSERT_EQ(p0.runs.size(), 2u);
  EXPECT_EQ(Utf8(p0.runs[0]), "你好");
  EXPECT_EQ(p0.runs[0].format.face, "宋体");
  EXPECT_EQ(p0.runs[0].format.Points(), 12);
  EXPECT_TRUE(p0.runs[0].format.colour.automatic);
  EXPECT_EQ(Utf8(p0.runs[1]), "World");
  EXPECT_EQ(p0.runs[1].format.face, "Arial");
  EXPECT_TRUE(p0.runs[1].format.bold);
  EXPECT_EQ(p0.runs[1].format.colour, (RtfColour{false, 0, 0, 255}));

  const RtfParagraph& p1 = doc.paragraphs[1];
  EXPECT_EQ(p1.lineRule, 2);  // \sl480\slmult1 reads back as double
  // The strike-out is kept for the pad; the page layout draws both alike.
  ASSERT_EQ(p1.runs.size(), 2u);
  EXPECT_EQ(Utf8(p1.runs[0]), "big");
  EXPECT_FALSE(p1.runs[0].format.strikeOut);
  EXPECT_EQ(Utf8(p1.runs[1]), " same");
  EXPECT_TRUE(p1.runs[1].format.strikeOut);
  EXPECT_EQ(p1.runs[1].format.Points(), 18);
  EXPECT_TRUE(doc.paragraphs[2].Empty());
}

// What a word processor writes: style sheet, info, panose and alternative
// names in the font table, \loch/\hich/\dbch, \uN with two fallback bytes,
// fields, bookmarks.
constexpr char kWordStyle[] =
    "{\\rtf1\\adeflang1025\\ansi\\ansicpg936\\uc2\\adeff0\\deff0\\deflang1033\\deflangfe2052"
    "{\\fonttbl{\\f0\\froman\\fcharset0\\fprq2{\\*\\panose 02020603050405020304}Times New Roman;}"
    "{\\f13\\fnil\\fcharset134\\fprq2{\\*\\panose 02010600030101010101}\\'cb\\'ce\\'cc\\'e5{\\*\\falt "
    "SimSun};}}\r\n"
    "{\\colortbl;\\red0\\green0\\blue0;\\red255\\green0\\blue0;}\r\n"
    "{\\stylesheet{\\ql \\fs21\\lang1033\\loch\\f0\\hich\\af0\\dbch\\af13 \\snext0 Normal;}}\r\n"
    "{\\*\\rsidtbl \\rsid1}{\\info{\\author x}{\\operator x}{\\creatim\\yr2024\\mo1\\dy1}}\r\n"
    "{\\*\\xmlnstbl {\\xmlns1 http://schemas.microsoft.com/office/word/2003/wordml}}\r\n"
    "\\paperw11906\\paperh16838 \\pard\\plain \\ltrpar\\qr \\li0\\ri0\\sl-240\\slmult0\\widctlpar "
    "\\rtlch\\fcs1 \\af0\\afs24 \\ltrch\\fcs0 \\fs24\\lang1033\\loch\\af0\\hich\\af0\\dbch\\af13 "
    "{\\rtlch\\fcs1 \\af0 \\ltrch\\fcs0 \\cf2\\insrsid1 \\hich\\af13\\dbch\\af13\\loch\\f13 "
    "\\'d6\\'d0\\'ce\\'c4}"
    "{\\rtlch\\fcs1 \\af0 \\ltrch\\fcs0 \\b\\insrsid1 \\hich\\af0\\dbch\\af13\\loch\\f0 Bold}"
    "{\\field{\\*\\fldinst {HYPERLINK \"http://x/\"}}{\\fldrslt {\\ul link}}}{\\*\\bkmkstart a}{\\*\\bkmkend "
    "a}"
    "{\\f13 \\u20320\\'c4\\'e3}\\par }";

TEST(RtfReaderTest, WordStyleSkipsDestinationsAndReadsFieldsThroughTheirResult) {
  const RtfDocument doc = ReadRtf(kWordStyle);
  ASSERT_GE(doc.paragraphs.size(), 1u);
  const RtfParagraph& p = doc.paragraphs[0];
  EXPECT_EQ(p.align, RtfAlign::Right);
  EXPECT_EQ(p.lineRule, 4);
  EXPECT_EQ(p.lineValue, 240);
  ASSERT_EQ(p.runs.size(), 4u);
  EXPECT_EQ(Utf8(p.runs[0]), "中文");
  EXPECT_EQ(p.runs[0].format.face, "宋体");
  EXPECT_EQ(p.runs[0].format.colour, (RtfColour{false, 255, 0, 0}));
  EXPECT_EQ(Utf8(p.runs[1]), "Bold");
  EXPECT_EQ(p.runs[1].format.face, "Times New Roman");
  EXPECT_TRUE(p.runs[1].format.bold);
  EXPECT_EQ(Utf8(p.runs[2]), "link");
  EXPECT_TRUE(p.runs[2].format.underline);
  EXPECT_EQ(Utf8(p.runs[3]), "你");  // \u20320 once, its two fallback bytes skipped
}

TEST(RtfReaderTest, BytesFollowTheFontsCharsetAndDoubleByteTrailsMayBeLiteral) {
  const RtfDocument doc = ReadRtf(
      "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0\\fcharset0 Arial;}{\\f1\\fcharset134 SimSun;}}"
      "\\f0 caf\\'e9 \\f1 \\'b0@\\'c4\\'e3\\par}");
  ASSERT_EQ(doc.paragraphs[0].runs.size(), 2u);
  EXPECT_EQ(Utf8(doc.paragraphs[0].runs[0]), "café ");
  // 0xB0 0x40 is one GBK character whose trail byte was written as "@".
  EXPECT_EQ(doc.paragraphs[0].runs[1].text, "\xB0@\xC4\xE3");
}

TEST(RtfReaderTest, SpacingRulesReadBackAsTheBoxReportsThem) {
  struct Case {
    const char* control;
    int rule, value;
  } cases[] = {{"", 0, 0},
               {"\\sl240\\slmult1", 0, 0},
               {"\\sl360\\slmult1", 1, 0},
               {"\\sl480\\slmult1", 2, 0},
               {"\\sl300\\slmult1", 5, 25},
               {"\\sl300\\slmult0", 3, 300},
               {"\\sl-320\\slmult0", 4, 320}};
  for (const auto& c : cases) {
    const RtfDocument doc = ReadRtf(std::string("{\\rtf1\\pard") + c.control + " x\\par}");
    EXPECT_EQ(doc.paragraphs[0].lineRule, c.rule) << c.control;
    EXPECT_EQ(doc.paragraphs[0].lineValue, c.value) << c.control;
  }
}

TEST(RtfReaderTest, GroupsRestoreTheFormatAndBrokenFilesKeepWhatCanBeRead) {
  const RtfDocument doc = ReadRtf("{\\rtf1 a{\\b b}c\\fs48 {\\i d");
  ASSERT_EQ(doc.paragraphs.size(), 1u);
  const auto& runs = doc.paragraphs[0].runs;
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_FALSE(runs[0].format.bold);
  EXPECT_TRUE(runs[1].format.bold);
  EXPECT_FALSE(runs[2].format.bold);
  EXPECT_TRUE(runs[3].format.italic);
  EXPECT_EQ(runs[3].format.Points(), 24);
  EXPECT_EQ(doc.paragraphs[0].endFormat.Points(), 24);
}

TEST(RtfReaderTest, AFileThatIsNotRtfIsGbkPlainText) {
  EXPECT_FALSE(LooksLikeRtf("hello {\\rtf"));
  EXPECT_TRUE(LooksLikeRtf("\xEF\xBB\xBF {\\rtf1}"));
  const RtfDocument doc = ReadRichText("\xB5\xDA\xD2\xBB\r\nsecond\n");
  ASSERT_EQ(doc.paragraphs.size(), 3u);
  EXPECT_EQ(Utf8(doc.paragraphs[0].runs[0]), "第一");
  EXPECT_EQ(Utf8(doc.paragraphs[1].runs[0]), "second");
  EXPECT_TRUE(doc.paragraphs[2].Empty());
  EXPECT_TRUE(ReadRichText("").paragraphs[0].Empty());
}

TEST(RtfReaderTest, HostileValuesAreBoundedWhenRead) {
  const RtfDocument doc = ReadRtf(
      "{\\rtf1\\pard\\sl-2147483648\\slmult0 a\\par\\pard\\sl99999999999 b\\par"
      "\\fs2000000000 c\\par\\fs-5 d\\par\\dbch\\afs2147483647 \\'d6\\'d0\\u-2147483648 e\\par}");
  ASSERT_GE(doc.paragraphs.size(), 5u);
  EXPECT_EQ(doc.paragraphs[0].lineRule, 4);
  EXPECT_EQ(doc.paragraphs[0].lineValue, kMaxSpacingTwips);
  EXPECT_EQ(doc.paragraphs[1].lineRule, 3);
  EXPECT_EQ(doc.paragraphs[1].lineValue, kMaxSpacingTwips);
  EXPECT_EQ(doc.paragraphs[2].runs.at(0).format.Points(), 1638);
  EXPECT_EQ(doc.paragraphs[3].runs.at(0).format.Points(), 12);
  EXPECT_EQ(doc.paragraphs[4].runs.at(0).format.Points(), 1638);
}

TEST(RtfReaderTest, AdjacentRunsOfOneFormatMergeAndOthersStaySeparate) {
  const RtfDocument doc = ReadRtf(
      "{\\rtf1{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}"
      "{\\b a}{\\b b}\\b c\\b0\\b d\\cf1 e\\cf1 f\\cf2 g\\cf1 h\\par}");
  const auto& runs = doc.paragraphs.at(0).runs;
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(runs[0].text, "abcd");
  EXPECT_EQ(runs[1].text, "ef");
  EXPECT_EQ(runs[2].text, "g");
  EXPECT_EQ(runs[3].text, "h");
}

TEST(RtfReaderTest, ALongParagraphComesInPiecesAndTheReaderReadsOnlyWhatIsAsked) {
  // Letters alternating between two colours: one run a letter, in a
  // paragraph of 400 KB.
  std::string rtf = "{\\rtf1{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}";
  for (int i = 0; i < 100'000; ++i) rtf += i % 2 ? "\\cf1 a" : "\\cf2 b";
  rtf += "\\par tail\\par}";
  std::size_t requested = 0;
  std::size_t at = 0;
  RichTextReader reader([&](char* buffer, std::size_t size) {
    const std::size_t n = std::min(size, rtf.size() - at);
    std::copy_n(rtf.data() + at, n, buffer);
    at += n;
    requested += n;
    return n;
  });
  RtfParagraph piece;
  ASSERT_TRUE(reader.Next(piece));
  EXPECT_TRUE(piece.continues);
  std::size_t text = 0;
  for (const RtfRun& r : piece.runs) text += r.text.size();
  EXPECT_LE(text, RichTextReader::kPieceBytes);
  EXPECT_LT(requested, rtf.size() / 2);
  EXPECT_LE(reader.Consumed(), requested);

  // Read whole, the pieces join into the one paragraph they were.
  const RtfDocument doc = ReadRtf(rtf);
  ASSERT_EQ(doc.paragraphs.size(), 3u);
  EXPECT_FALSE(doc.paragraphs[0].continues);
  EXPECT_EQ(doc.paragraphs[0].runs.size(), 100'000u);
  EXPECT_EQ(GbkToUtf8(doc.paragraphs[1].runs.at(0).text), "tail");

  // Plain text too, without splitting a double-byte character.
  std::string plain(RichTextReader::kPieceBytes - 1, 'x');
  plain += "\xD6\xD0\xCE\xC4";
  const RtfDocument text2 = ReadPlainText(plain);
  ASSERT_EQ(text2.paragraphs.size(), 1u);
  EXPECT_EQ(text2.paragraphs[0].runs.at(0).text, plain);
}

TEST(RtfReaderTest, AListLabelIsTextAtTheStartOfItsParagraph) {
  struct Case {
    const char* body;
    std::vector<std::string> texts;
  } cases[] = {
      // What Word writes for a numbered list, the office converter's too.
      {"{\\listtext\\pard\\plain\\f0 1.\\tab}\\pard\\f0 A Numbered Header.\\par plain\\par",
       {"1.\tA Numbered Header.", "plain", ""}},
      {"{\\listtext\\f0 \\'d2\\'bb\\'a1\\'a2}one\\par{\\listtext\\f0 \\'b6\\'fe\\'a1\\'a2}two\\par",
       {"一、one", "二、two", ""}},
      // WordPad's bullet: the older label, in a symbol font.
      {"{\\pntext\\f1\\'b7\\tab}{\\*\\pn\\pnlvlblt\\pnf1\\pnindent0{\\pntxtb\\'b7}}\\f0 item\\par",
       {"·\titem", ""}},
      // Where both are written the list's own label is the one shown,
      // whichever comes first.
      {"{\\listtext 1.\\tab}{\\pntext 2.\\tab}a\\par{\\pntext 3.\\tab}{\\listtext 4.\\tab}b\\par",
       {"1.\ta", "4.\tb", ""}},
      // A list item without text is its label alone.
      {"{\\listtext 5.\\tab}\\par after\\par", {"5.\t", "after", ""}},
      // Symbol-font bullets as Word writes them: a byte, a sign of the
      // private range with its fallback, Wingdings' squares and diamonds,
      // and a sign without a bullet of GBK's own.
      {"{\\listtext\\f1\\u-3913\\'b7\\tab}a\\par{\\listtext\\f1\\uc0\\u61623 \\tab}b\\par"
       "{\\listtext\\f2 \\'a7\\tab}c\\par{\\listtext\\f2 v\\tab}d\\par{\\listtext\\f2 \\'4a\\tab}e\\par",
       {"·\ta", "·\tb", "■\tc", "◆\td", "●\te", ""}},
  };
  for (const Case& c : cases) {
    const RtfDocument doc = ReadRtf(std::string(kFonts) + c.body + "}");
    EXPECT_EQ(Texts(doc), c.texts) << c.body;
  }
}

TEST(RtfReaderTest, AListLabelKeepsItsOwnFormat) {
  const RtfDocument doc =
      ReadRtf(std::string(kFonts) +
              "{\\listtext\\pard\\plain\\f1\\b\\fs20 \\'b7\\tab}\\pard\\plain\\f0\\fs28 x\\par}");
  const auto& runs = doc.paragraphs.at(0).runs;
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(Utf8(runs[0]), "·\t");
  EXPECT_EQ(runs[0].format.face, "Symbol");
  EXPECT_TRUE(runs[0].format.bold);
  EXPECT_EQ(runs[0].format.Points(), 10);
  EXPECT_EQ(Utf8(runs[1]), "x");
  EXPECT_EQ(runs[1].format.face, "宋体");
  EXPECT_FALSE(runs[1].format.bold);
  EXPECT_EQ(runs[1].format.Points(), 14);
}

TEST(RtfReaderTest, BulletsGbkLacksBecomeBulletsItHolds) {
  const RtfDocument doc =
      ReadRtf(std::string(kFonts) + "\\bullet  a {\\f1\\u61623?} b \\u9642?\\par{\\f1 \\'b7 a}\\par}");
  // The letter after the bullet is in the symbol font too: Greek.
  EXPECT_EQ(Texts(doc), (std::vector<std::string>{"· a · b ■", "· α", ""}));
}

TEST(RtfReaderTest, SymbolFontsNamedWithoutTheirCharsetAndUnicodeBulletsGiveBulletsGbkHolds) {
  struct Case {
    const char* font;  // entry of f3
    const char* body;
    const char* text;
  } cases[] = {
      // Word 95's bullet: a symbol font with no charset in a Chinese document.
      {"{\\f3\\froman Symbol;}", "{\\pntext\\f3 \\'b7\\tab}a", "·\ta"},
      {"{\\f3\\froman\\fcharset0 Symbol;}", "{\\pntext\\f3 \\'b7\\tab}a", "·\ta"},
      {"{\\f3\\froman Symbol;}", "{\\f3 \\'b7} a", "· a"},
      {"{\\f3\\fnil WINGDINGS;}", "{\\listtext\\f3 \\'6c\\tab}a", "●\ta"},
      {"{\\f3\\fnil Wingdings;}", "{\\listtext\\f3 \\u61548?\\tab}a", "●\ta"},
      {"{\\f3\\fnil Wingdings;}", "{\\listtext\\f3 \\'a4\\tab}a{\\f3 \\'6d\\'70\\'74}", "◎\ta○□◆"},
      {"{\\f3\\fnil Webdings;}", "{\\listtext\\f3 =\\tab}a", "●\ta"},
      // Unicode's bullets, in any font.
      {"{\\f3\\fnil Arial;}", "\\u8259?\\u9702?\\u8227?\\u8729?\\u9658?\\u9899?\\u9726?\\u10007?",
       "-○··→●■×"},
  };
  for (const Case& c : cases) {
    const RtfDocument doc =
        ReadRtf(std::string("{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 "
                            "\\'cb\\'ce\\'cc\\'e5;}") +
                c.font + "}\\f0 " + c.body + "\\par}");
    EXPECT_EQ(Texts(doc).at(0), c.text) << c.font << c.body;
  }
}

TEST(RtfReaderTest, NothingAfterTheDocumentsClosingBraceIsRead) {
  // WordPad ends its files with a NUL.
  const std::string wordPad = std::string(kWritingPad) + '\0';
  EXPECT_EQ(Texts(ReadRtf(wordPad)), Texts(ReadRtf(kWritingPad)));
  // Stepped over, it still counts as taken: the file was read to its end.
  RichTextReader reader(wordPad);
  RtfParagraph p;
  while (reader.Next(p)) {
  }
  EXPECT_EQ(reader.Consumed(), wordPad.size());
  EXPECT_EQ(Texts(ReadRtf("{\\rtf1 a\\par b}c\\par d}{\\rtf1 e}")), (std::vector<std::string>{"a", "b"}));
  // A stray brace before the document still closes nothing.
  EXPECT_EQ(Texts(ReadRtf("}{\\rtf1 a}")), (std::vector<std::string>{"a"}));
}

TEST(RtfReaderTest, NestedTablesAreReadOnceWithoutTheirFlatCopyAndEachNestedRowEnds) {
  struct Case {
    const char* rowEnd;  // how each nested row is ended
    std::vector<std::string> texts;
  } cases[] = {
      // As Word writes it: the row's end among the row's properties.
      {"{\\*\\nesttableprops\\trowd\\cellx900\\nestrow}", {"outer in1 in2 ", "in3 in4 ", " ", "after", ""}},
      {"\\nestrow", {"outer in1 in2 ", "in3 in4 ", " ", "after", ""}},
      // Those properties inside the flat copy end nothing.
      {"{\\nonesttables{\\*\\nesttableprops\\nestrow}}", {"outer in1 in2 in3 in4  ", "after", ""}},
  };
  for (const Case& c : cases) {
    const std::string rowEnd = c.rowEnd;
    const RtfDocument doc =
        ReadRtf("{\\rtf1\\pard\\intbl outer\\cell{\\pard\\intbl\\itap2 in1\\nestcell in2\\nestcell" + rowEnd +
                "}{\\nonesttables\\par flat1 flat2\\par}in3\\nestcell in4\\nestcell" + rowEnd +
                "{\\nonesttables\\par flat3\\par}\\cell\\row after\\par}");
    EXPECT_EQ(Texts(doc), c.texts) << c.rowEnd;
  }
}

TEST(RtfReaderTest, ACrOrLfWrittenAsACharacterEndsTheParagraph) {
  struct Case {
    const char* body;
    std::vector<std::string> texts;
  } cases[] = {
      {"foo\\'0dbar", {"foo", "bar"}},
      {"foo\\'0abar", {"foo", "bar"}},
      {"foo\\u13?bar", {"foo", "bar"}},  // a form field's paragraph mark
      {"foo\\u10?bar", {"foo", "bar"}},
      {"foo\\'0d\\'0abar", {"foo", "bar"}},  // CR LF ends it once
      {"foo\\u13?\\u10?bar", {"foo", "bar"}},
      {"foo\\'0d\\'0d\\'0abar", {"foo", "", "bar"}},
      {"foo\\'0a\\'0dbar", {"foo", "", "bar"}},
      {"foo\\'0dx\\'0abar", {"foo", "x", "bar"}},
      {"foo\\'0d\\par bar", {"foo", "", "bar"}},
      {"foo{\\v \\'0d}bar", {"foobar"}},  // hidden, as all hidden text
  };
  for (const Case& c : cases) {
    const RtfDocument doc = ReadRtf(std::string("{\\rtf1\\ansi\\ansicpg1252 ") + c.body + "}");
    EXPECT_EQ(Texts(doc), c.texts) << c.body;
  }
}

TEST(RtfReaderTest, BytesAreReadInTheCodePageThatHoldsThem) {
  struct Case {
    const char* rtf;
    const char* text;
  } cases[] = {
      // Text outside any font is in the document's code page.
      {"{\\rtf1\\ansi\\ansicpg1252 caf\\'e9s}", "cafés"},
      {"{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0\\fcharset0 Arial;}}\\f5 caf\\'e9s}", "cafés"},
      {"{\\rtf1\\ansi caf\\'c4\\'e3}", "caf你"},
      // A byte the code page lacks is one "?", and the next letter stays.
      {"{\\rtf1\\ansi\\ansicpg1252 a\\'81s}", "a?s"},
      {"{\\rtf1\\ansi\\ansicpg932 \\'82\\'a0\\'82!}", "あ?!"},
      {"{\\rtf1\\ansi\\ansicpg1252 a\\'81\\'e9}", "a?é"},
      // The Mac's code pages, under the names the converter knows.
      {"{\\rtf1\\ansi\\ansicpg10000 caf\\'8es}", "cafés"},
      {"{\\rtf1\\mac caf\\'8es}", "cafés"},
      {"{\\rtf1\\ansi\\ansicpg10001 \\'82\\'a0}", "あ"},
      {"{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0\\fcharset77 Times;}}\\f0 caf\\'8es}", "cafés"},
      {"{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0\\fcharset89 Times;}}\\f0 \\'e0}", "а"},
      // The PC's code pages: 0x9E is "₧" in 437, "×" in 850.
      {"{\\rtf1\\pc \\'82\\'9e}", "é?"},
      {"{\\rtf1\\pca \\'82\\'9e}", "é×"},
      // A code page that combines accents gives its last letter too.
      {"{\\rtf1\\ansi\\ansicpg1258 caf\\'e9}", "café"},
  };
  for (const Case& c : cases) {
    const RtfDocument doc = ReadRtf(c.rtf);
    EXPECT_EQ(Texts(doc).at(0), c.text) << c.rtf;
  }
}

// GBK has no form for these; they show as what they are, not as "?".
TEST(RtfReaderTest, SpacesAndInvisibleMarksGbkLacksShowAsWhatTheyAre) {
  struct Case {
    const char* body;
    const char* text;
  } cases[] = {
      {"a\\u160?b c\\'a0d e\\~f", "a b c d e f"},                     // no-break spaces
      {"co\\u173?op co\\'adop co\\-op", "coop coop coop"},            // optional hyphens
      {"a\\u8194?b\\u8195?c\\u8201?d\\u8239?e", "a b c d e"},         // en, em, thin, narrow
      {"a\\u8203?b\\u8205?c\\u8288?d\\u65279?e\\u8206?f", "abcdef"},  // zero-width marks
      {"e\\u8209?mail", "e-mail"},                                    // non-breaking hyphen
  };
  for (const Case& c : cases)
    EXPECT_EQ(Texts(ReadRtf(std::string("{\\rtf1\\ansi\\ansicpg1252 ") + c.body + "}")).at(0), c.text)
        << c.body;
  // In the Chinese code page the byte 0x80 is the euro sign.
  EXPECT_EQ(Texts(ReadRtf("{\\rtf1\\ansi\\ansicpg936 \\'805 \\u8364?5}")).at(0), "€5 €5");
}

TEST(RtfReaderTest, AFontNameWrittenInUnicodeOrInGroupsIsTheFontsName) {
  struct Case {
    const char* entry;
    const char* face;
  } cases[] = {
      {"{\\f1\\fnil\\fcharset134 {\\uc1 \\u24494 ?}{\\uc1 \\u36719 ?}{\\uc1 \\u38597 ?}{\\uc1 \\u40657 ?};}",
       "微软雅黑"},
      {"{\\f1\\fnil\\fcharset0 \\u23435?\\u20307?;}", "宋体"},
      {"{\\f1\\fnil\\fcharset134 {\\'cb\\'ce}{\\'cc\\'e5};}", "宋体"},
      {"{\\f1\\fnil\\fcharset134 {\\uc2\\u24494\\'a1\\'a2}\\u36719?;}", "微软"},
      {"{\\f1\\fnil\\fcharset134 {\\u24494?}{\\'c8\\'ed}}", "微软"},  // no ';': the group ends it
      {"{\\f1\\froman\\fcharset0 Times {\\*\\falt Roman}New;}", "Times New"},
  };
  for (const Case& c : cases) {
    const RtfDocument doc =
        ReadRtf(std::string("{\\rtf1\\ansi\\ansicpg936{\\fonttbl") + c.entry + "}\\f1 x\\par}");
    EXPECT_EQ(doc.paragraphs.at(0).runs.at(0).format.face, c.face) << c.entry;
  }
}

TEST(RtfReaderTest, TextInTheSymbolFontIsReadAsTheSignsItDraws) {
  struct Case {
    const char* body;
    const char* text;  // "?" where GBK lacks the sign
    const char* held;  // the signs themselves
  } cases[] = {
      {"{\\f1 ABGDEZHQIKLMNXOPRSTUFCYW}", "ΑΒΓΔΕΖΗΘΙΚΛΜΝΞΟΠΡΣΤΥΦΧΨΩ", "ΑΒΓΔΕΖΗΘΙΚΛΜΝΞΟΠΡΣΤΥΦΧΨΩ"},
      {"{\\f1 abgdezhqiklmnxoprstufcyw}", "αβγδεζηθικλμνξοπρστυφχψω", "αβγδεζηθικλμνξοπρστυφχψω"},
      // Final sigma and the variant forms.
      {"{\\f1 VJjv\\'a1}", "?????", "ςϑϕϖϒ"},
      {"{\\f1 \\'a3\\'b3\\'b1\\'b4\\'b8\\'b9\\'bb\\'a5\\'e5\\'d6\\'b6\\'f2\\'a2\\'b2\\'b0}",
       "≤≥±×÷≠≈∞∑√?∫′″°", "≤≥±×÷≠≈∞∑√∂∫′″°"},
      {"{\\f1 \\'ac\\'ad\\'ae\\'af\\'ab}", "←↑→↓?", "←↑→↓↔"},
      // The bullets and arrows lists use, as signs GBK holds.
      {"{\\f1 \\'b7\\'a8\\'de\\'e0}", "·◆→◇", "•♦⇒◊"},
      // Digits, brackets and the keys whose maths forms GBK lacks.
      {"{\\f1 (1+2)*3-4=~5}", "(1+2)*3-4=~5", "(1+2)∗3−4=∼5"},
      // A code the font draws nothing at.
      {"{\\f1 \\'80}", "?", "\xEF\x82\x80"},
      // The same written as the private-use characters, also in a font that
      // is not the symbol font, and as Unicode in the symbol font.
      {"{\\f1\\u-3987\\'6d\\u-3933\\'a3}\\u-3999\\'61{\\f1\\uc0\\u109 \\u8804 }", "μ≤αμ≤", "μ≤αμ≤"},
      // In a list label a sign GBK lacks is a bullet.
      {"{\\listtext\\f1 \\'a7\\tab}a", "●\ta", "♣\ta"},
      // Wingdings keeps its bullets, and its other signs their letters.
      {"{\\f2 \\'6cJ}", "●J", "●J"},
  };
  for (const Case& c : cases) {
    const RtfDocument doc = ReadRtf(std::string(kFonts) + c.body + "\\par}");
    EXPECT_EQ(Texts(doc).at(0), c.text) << c.body;
    EXPECT_EQ(HeldText(doc.paragraphs.at(0)), c.held) << c.body;
  }
}

TEST(RtfReaderTest, ASymbolFieldInsertsItsCharacterInPlaceOfItsResult) {
  struct Case {
    const char* field;
    const char* text;
    const char* face;
    int points;
  } cases[] = {
      {"{\\field{\\*\\fldinst SYMBOL 109 \\\\f \"Symbol\" \\\\s 12}{\\fldrslt {\\f1 m}}}", "μ", "Symbol", 12},
      // The size and the font as Word also writes them.
      {"{\\field{\\*\\fldinst {\\f0\\fs20 SYMBOL 0x57 \\\\f Symbol \\\\s10.5}}{\\fldrslt}}", "Ω", "Symbol",
       10},
      {"{\\field{\\*\\fldinst {\\fs32  SYMBOL 0XF061 \\\\f \"Symbol\"}}}", "α", "Symbol", 16},
      // A font of text: its code page, or Unicode.
      {"{\\field{\\*\\fldinst SYMBOL 215 \\\\f \"Arial\" \\\\a}{\\fldrslt x}}", "×", "Arial", 12},
      {"{\\field{\\*\\fldinst SYMBOL 8804 \\\\u}{\\fldrslt x}}", "≤", "宋体", 12},
      {"{\\field{\\*\\fldinst SYMBOL 33440 \\\\f \"MS Mincho\" \\\\j}{\\fldrslt x}}", "あ", "MS Mincho", 12},
      // What is not a SYMBOL field is read through its result.
      {"{\\field{\\*\\fldinst SYMBOL x109 \\\\f \"Symbol\"}{\\fldrslt x}}", "x", "宋体", 12},
      {"{\\field{\\*\\fldinst SYMBOL 13}{\\fldrslt x}}", "x", "宋体", 12},
      // A NUL in the instruction is a character of its word, not its end.
      {"{\\field{\\*\\fldinst SYMBOL\\'00 109}{\\fldrslt x}}", "x", "宋体", 12},
      {"{\\field{\\*\\fldinst SYMBOL 109\\'00 \\\\f Symbol}{\\fldrslt x}}", "x", "宋体", 12},
      {"{\\field{\\*\\fldinst PAGE}{\\fldrslt 7}}", "7", "宋体", 12},
  };
  // The symbol fonts, and Arial as f3.
  std::string fonts = kFonts;
  fonts.insert(fonts.size() - 1, "{\\f3\\fswiss\\fcharset0 Arial;}");
  for (const Case& c : cases) {
    const RtfDocument doc = ReadRtf(fonts + "\\f0 a" + c.field + "b\\par}");
    ASSERT_EQ(Texts(doc).at(0), std::string("a") + c.text + "b") << c.field;
    const auto& runs = doc.paragraphs[0].runs;
    const auto inserted = std::find_if(runs.begin(), runs.end(), [](const RtfRun& r) {
      return r.text != "a" && r.text != "b" && r.text != "ab";
    });
    ASSERT_NE(inserted, runs.end()) << c.field;
    EXPECT_EQ(inserted->format.face, c.face) << c.field;
    EXPECT_EQ(inserted->format.Points(), c.points) << c.field;
  }
  // Hidden, it inserts nothing; the text after the field keeps its format.
  EXPECT_EQ(Texts(ReadRtf(std::string(kFonts) +
                          "{\\v{\\field{\\*\\fldinst SYMBOL 109 \\\\f Symbol}}}x{\\fldrslt y}\\par}"))
                .at(0),
            "xy");
}

TEST(RtfReaderTest, EachCharacterGbkLacksIsKeptBesideTheCharacterShownForIt) {
  struct Case {
    const char* rtf;
    const char* text;
    const char* held;
  } cases[] = {
      {"{\\rtf1\\ansi\\ansicpg1252 Heute neue \\'d6ffnungszeiten, \\'abvoil\\'e0\\'bb}",
       "Heute neue ?ffnungszeiten, ?voilà?", "Heute neue Öffnungszeiten, «voilà»"},
      {"{\\rtf1\\ansi\\ansicpg1250 \\'a3\\'f3d\\'9f}", "?ód?", "Łódź"},
      {"{\\rtf1\\ansi\\ansicpg936 \\u201?tats \\u8226?a \\u9642?b \\u55357?\\u56832?}", "?tats ·a ■b ?",
       "États •a ▪b 😀"},
      // Spaces GBK lacks are blanks, and a hyphen is a hyphen, as they show.
      {"{\\rtf1\\ansi\\ansicpg1252 a\\u160?b\\'a0c\\u8209?d}", "a b c-d", "a b c-d"},
      // Double-byte characters in a size of their own go in runs of their
      // own, each with its characters.
      {"{\\rtf1\\ansi\\ansicpg936 \\dbch\\afs32 \\u201?\\'d6\\'d0\\u352?x\\u381?}", "?中?x?", "É中ŠxŽ"},
  };
  for (const Case& c : cases) {
    const RtfDocument doc = ReadRtf(c.rtf);
    EXPECT_EQ(Texts(doc).at(0), c.text) << c.rtf;
    EXPECT_EQ(HeldText(doc.paragraphs.at(0)), c.held) << c.rtf;
  }

  // A list label's characters, and a paragraph that came in pieces, keep
  // their places.
  std::string rtf = std::string(kFonts) + "{\\listtext\\f1 \\'b7\\tab}";
  std::string held = "•\t";
  for (int i = 0; i < 12'000; ++i) {
    rtf += i % 2 ? "\\u321?x" : "y\\u346?";
    held += i % 2 ? "Łx" : "yŚ";
  }
  rtf += "\\par}";
  // Compared whole: the texts are too long to show.
  EXPECT_TRUE(HeldText(ReadRtf(rtf).paragraphs.at(0)) == held);
  RichTextReader reader(rtf);
  RtfParagraph piece;
  std::string pieces;
  int count = 0;
  while (reader.Next(piece) && !piece.Empty()) {
    pieces += HeldText(piece);
    ++count;
  }
  EXPECT_GT(count, 1);
  EXPECT_TRUE(pieces == held);
}

}  // namespace
