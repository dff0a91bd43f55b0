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

// "10 μm, α=5°, R=3 Ω, x≤y" as Word inserts it from the symbol font.
TEST(RichTextDocumentsTest, SymbolFontTextLaysOutAsTheSameCharactersWrittenInUnicode) {
  const std::string head = kHead;
  const char* unicode =
      "10 {\\f1\\u956?}m, {\\f1\\u945?}=5{\\f1\\u176?}, R=3 {\\f1\\u937?}, x{\\f1\\u8804?}y\\par}";
  const char* forms[] = {
      // Word 97 to 2003: the byte of the font.
      "10 {\\f1 m}m, {\\f1 a}=5{\\f1 \\'b0}, R=3 {\\f1 W}, x{\\f1 \\'a3}y\\par}",
      // Later Word: the private-use character, with the byte for readers
      // without Unicode.
      "10 {\\f1\\u-3987\\'6d}m, {\\f1\\u-3999\\'61}=5{\\f1\\u-3920\\'b0}, R=3 {\\f1\\u-4009\\'57}, "
      "x{\\f1\\u-3933\\'a3}y\\par}",
      // SYMBOL fields: with their result, an empty one, one in another font,
      // none; the code in decimal or hexadecimal, or as Unicode.
      "10 {\\field{\\*\\fldinst SYMBOL 109 \\\\f \"Symbol\" \\\\s 12}{\\fldrslt\\f1\\fs24 m}}m, "
      "{\\field{\\*\\fldinst {\\insrsid1 SYMBOL 0x61 \\\\f \"Symbol\" \\\\s 12}}{\\fldrslt}}=5"
      "{\\field{\\*\\fldinst SYMBOL 176 \\\\f Symbol \\\\s 12}{\\fldrslt {\\f0 ?}}}, R=3 "
      "{\\field{\\*\\fldinst SYMBOL 61527 \\\\f \"Symbol\" \\\\u}}, x"
      "{\\field{\\*\\fldinst SYMBOL 163 \\\\f \"Symbol\" \\\\s 12 \\\\h}{\\fldrslt\\f1\\fs24 \\'a3}}y\\par}",
  };
  const auto expected = PagesOf(head + unicode, 256, 64);
  ASSERT_FALSE(expected.empty());
  // Read as the Latin letters they are typed with, the pages differ.
  EXPECT_FALSE(SamePages(expected, PagesOf(head + "10 mm, a=5\\u176?, R=3 W, x?y\\par}", 256, 64)));
  for (const char* form : forms) EXPECT_TRUE(SamePages(PagesOf(head + form, 256, 64), expected)) << form;
}

// On a 96-column sign: the tab, then "·Second ", then "item.".
TEST(RichTextDocumentsTest, ABulletAfterATabWrapsAsAfterAParagraphBreak) {
  const char* bullets[] = {"{\\f1 \\'b7}", "{\\f1\\u-3913\\'b7}", "\\u8226?", "\\bullet "};
  for (const char* bullet : bullets) {
    const auto document = [&](const std::string& brk) {
      return std::string(kHead) + "\\tab " + brk + bullet + "Second " + brk + "item.\\par}";
    };
    const auto wrapped = PagesOf(document(""), 96, 64);
    ASSERT_FALSE(wrapped.empty()) << bullet;
    EXPECT_TRUE(SamePages(wrapped, PagesOf(document("\\par "), 96, 64))) << bullet;
  }
}

// Western and Central European documents as word processors write them, in
// their code pages; the letters GBK lacks are drawn as "?". A 160-column
// line holds twenty letters.
TEST(RichTextDocumentsTest, AWordStartingWithALetterGbkLacksWrapsAsAfterAParagraphBreakBeforeIt) {
  struct Case {
    const char* codePage;  // \ansicpg and the font's charset
    const char* wrapped;
    const char* broken;
  } cases[] = {
      {"1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0", "Heute neue \\'d6ffnungszeiten",
       "Heute neue \\par \\'d6ffnungszeiten"},
      {"1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0", "Vive la R\\'e9publique \\'c9tats-Unis",
       "Vive la R\\'e9publique \\par \\'c9tats-Unis"},
      {"1250\\deff0{\\fonttbl{\\f0\\fnil\\fcharset238",
       "Wczoraj w \\'a3odzi \\'9cwieci\\'b3o s\\'b3o\\'f1ce, a \\'afaneta \\'9cpiewa\\'b3a \\'c6mie",
       "Wczoraj w \\'a3odzi \\par \\'9cwieci\\'b3o s\\'b3o\\'f1ce, a \\par \\'afaneta \\'9cpiewa\\'b3a "
       "\\'c6mie"},
  };
  for (const Case& c : cases) {
    // The font is the Chinese one, named in Unicode.
    const auto document = [&](const char* body) {
      return std::string("{\\rtf1\\ansi\\ansicpg") + c.codePage +
             " \\u23435?\\u20307?;}}\\pard\\plain\\f0\\fs24 " + body + "\\par}";
    };
    const auto wrapped = PagesOf(document(c.wrapped), 160, 64);
    ASSERT_FALSE(wrapped.empty()) << c.wrapped;
    EXPECT_TRUE(SamePages(wrapped, PagesOf(document(c.broken), 160, 64))) << c.wrapped;
  }
}

}  // namespace
