// Documents as word processors and WordPad write them, read and laid out
// into pages: each form must give the pages of the same text written plainly.
#include <gtest/gtest.h>

#include <QImage>
#include <string>
#include <string_view>
#include <vector>

#include "support/ui/rich_text_pages.h"

namespace {

std::vector<QImage> PagesOf(std::string_view rtf, int width, int height) {
  return PagesOfRtf(rtf, width, height);
}

// f0 a Chinese font, f1 the symbol font of Word's bullets.
constexpr char kHead[] =
    "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}"
    "{\\f1\\fnil\\fcharset2 Symbol;}}\\uc1\\pard\\plain\\f0\\fs24 ";

TEST(RichTextDocumentsTest, AListLabelLaysOutAsTheSameCharactersTypedAtTheParagraphsStart) {
  struct Case {
    const char* listed;
    const char* typed;
    const char* unlabelled;
  } cases[] = {
      {"{\\listtext\\pard\\plain\\f0\\fs24 1.\\tab}\\pard\\plain\\f0\\fs24 A Numbered Header.\\par",
       "1.\\tab A Numbered Header.\\par", "A Numbered Header.\\par"},
      // The office converter's Chinese numbering, one item after another.
      {"{\\listtext\\f0 \\'d2\\'bb\\'a1\\'a2}\\'cc\\'e2\\par{\\listtext\\f0 "
       "\\'b6\\'fe\\'a1\\'a2}\\'cc\\'e2\\par",
       "\\'d2\\'bb\\'a1\\'a2\\'cc\\'e2\\par\\'b6\\'fe\\'a1\\'a2\\'cc\\'e2\\par",
       "\\'cc\\'e2\\par\\'cc\\'e2\\par"},
      // A bullet of the symbol font as Word writes it, beside the older
      // label it also writes: the bullet is drawn once.
      {"{\\listtext\\pard\\plain\\f1\\fs24\\u-3913\\'b7\\tab}{\\pntext\\f1\\'b7\\tab}\\pard\\plain\\f0\\fs24 "
       "item\\par",
       "{\\f1\\'b7\\tab}item\\par", "item\\par"},
      // WordPad's bullet, the older label alone.
      {"{\\pntext\\f1\\'b7\\tab}{\\*\\pn\\pnlvlblt\\pnf1\\pnindent0{\\pntxtb\\'b7}}item\\par",
       "{\\f1\\'b7\\tab}item\\par", "item\\par"},
  };
  const std::string head = kHead;
  for (const Case& c : cases) {
    const auto listed = PagesOf(head + c.listed + "}", 256, 64);
    ASSERT_FALSE(listed.empty()) << c.listed;
    EXPECT_TRUE(SamePages(listed, PagesOf(head + c.typed + "}", 256, 64))) << c.listed;
    // The label is drawn: without it the pages differ.
    EXPECT_FALSE(SamePages(listed, PagesOf(head + c.unlabelled + "}", 256, 64))) << c.listed;
  }
}

TEST(RichTextDocumentsTest, AWordPadFileLaysOutAsTheSameFileWithoutItsNul) {
  // Two lines that fill a page of two lines: the NUL after the closing
  // brace must not make a third.
  const std::string file =
      "{\\rtf1\\ansi\\ansicpg936\\deff0\\deflang1033\\deflangfe2052{\\fonttbl{\\f0\\fnil\\fcharset134 "
      "\\'cb\\'ce\\'cc\\'e5;}}\r\n{\\*\\generator Msftedit "
      "5.41.21.2510;}\\viewkind4\\uc1\\pard\\lang2052\\f0\\fs24 "
      "\\'b5\\'da\\'d2\\'bb\\'d0\\'d0\\par\r\n\\'b5\\'da\\'b6\\'fe\\'d0\\'d0\\par\r\n}\r\n";
  const auto plain = PagesOf(file, 64, 32);
  EXPECT_EQ(plain.size(), 1u);
  EXPECT_TRUE(SamePages(PagesOf(file + '\0', 64, 32), plain));
}

TEST(RichTextDocumentsTest, NestedRowsEndAtTheirEndWhereverWordWritesIt) {
  // Two nested rows in a cell, each followed by the flat copy Word writes
  // for readers without nested tables.
  const auto table = [](const std::string& rowEnd) {
    return std::string(kHead) + "outer\\cell{\\pard\\intbl\\itap2 one\\nestcell two\\nestcell" + rowEnd +
           "}{\\nonesttables\\par one two\\par}{\\pard\\intbl\\itap2 three\\nestcell four\\nestcell" +
           rowEnd + "}{\\nonesttables\\par three four\\par}\\cell\\row after\\par}";
  };
  const auto inProperties = PagesOf(table("{\\*\\nesttableprops\\trowd\\cellx900\\nestrow}"), 256, 64);
  EXPECT_TRUE(SamePages(inProperties, PagesOf(table("\\nestrow"), 256, 64)));
  // Each row is a line of its own, as a paragraph is.
  EXPECT_TRUE(SamePages(
      inProperties,
      PagesOf(std::string(kHead) + "outer one two \\par three four \\par  \\par after\\par}", 256, 64)));
}

TEST(RichTextDocumentsTest, ASymbolFontNamedWithoutItsCharsetDrawsAsOneNamedWithIt) {
  struct Case {
    const char* bare;  // the font entry as older writers give it
    const char* body;
  } cases[] = {
      {"{\\f1\\froman Symbol;}", "{\\pntext\\f1 \\'b7\\tab}item\\par"},  // Word 95
      {"{\\f1\\fnil Wingdings;}", "{\\listtext\\f1 \\'6c\\tab}item\\par"},
  };
  const auto withCharset = [](std::string entry) { return entry.insert(entry.find(' '), "\\fcharset2"); };
  const auto document = [](const std::string& font, const char* body) {
    return "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}" +
           font + "}\\uc1\\pard\\plain\\f0\\fs24 " + body + "}";
  };
  for (const Case& c : cases) {
    const auto bare = PagesOf(document(c.bare, c.body), 256, 64);
    EXPECT_TRUE(SamePages(bare, PagesOf(document(withCharset(c.bare), c.body), 256, 64))) << c.bare;
    EXPECT_FALSE(SamePages(bare, PagesOf(document(c.bare, "item\\par"), 256, 64))) << c.bare;
  }
}

}  // namespace
