#include "editor/render/rich_text_layout.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <deque>
#include <limits>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/gbk.h"
#include "platform/render/led_font.h"
#include "platform/render/qt_text.h"

namespace {

// n / d rounded to the nearest integer, halves to even (d > 0, n >= 0).
int RoundHalfEven(long long n, long long d) {
  long long q = n / d;
  const long long r2 = 2 * (n % d);
  if (r2 > d || (r2 == d && (q & 1))) ++q;
  return static_cast<int>(q);
}

std::size_t HashMix(std::size_t seed, std::size_t v) {
  return seed ^ (v + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2));
}

constexpr std::array<QRgb, 16> kStandardColours = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                                   0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                                   0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

constexpr int kTabStop = 48;  // the box's default tab stops: 720 twips

bool IsClosingMark(char32_t c) {
  static const QString marks = QStringLiteral("，。、；：？！）」』】〉》”’…—·%,.;:?!)]}");
  return c <= 0xFFFF && marks.contains(QChar(static_cast<char16_t>(c)));
}
bool IsOpeningMark(char32_t c) {
  static const QString marks = QStringLiteral("（「『【〈《“‘([{");
  return c <= 0xFFFF && marks.contains(QChar(static_cast<char16_t>(c)));
}
bool IsBlank(QChar c) {
  return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}
bool IsBlank(char32_t c) {
  return c == ' ' || c == '\t';
}

// What a character is to the word wrap.
enum class CharKind : std::uint8_t {
  Other,  // letters of scripts written with blanks, digits, ASCII marks
  Blank,
  // Scripts written without blanks and the East Asian marks and forms: a
  // line may end beside one where Unicode's line-break rules allow it.
  EastAsian,
  // Marks, symbols and numerals that belong to no script (quotes, dashes,
  // circled numbers, box drawing). The line-break rules leave their class
  // to the context (quotation or ambiguous); in text of this code page
  // they are ideographic, and a line may end on either side of one, except
  // beside a letter or digit of an alphabetic script.
  Symbol,
};

bool InRange(char32_t u, char32_t first, char32_t last) {
  return u >= first && u <= last;
}

// Characters whose place in Unicode's line-break rules needs no context:
// ideographs, and ASCII letters and digits. A line may end between an
// ideograph and any of them, after a closing mark before an ideograph and
// before an opening mark after one.
bool IsIdeograph(char32_t u) {
  return InRange(u, 0x4E00, 0x9FFF) || InRange(u, 0x3400, 0x4DBF) || InRange(u, 0xF900, 0xFAFF);
}
bool IsPlainWordChar(char32_t c) {
  return IsIdeograph(c) || (c < 0x80 && QChar::isLetterOrNumber(c));
}

CharKind KindOf(char32_t u) {
  if (IsBlank(u)) return CharKind::Blank;
  if (u < 0x80) return CharKind::Other;
  // Not Hangul: Korean is written with blanks between its words, and breaks
  // at them.
  switch (QChar::script(u)) {
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Bopomofo:
    case QChar::Script_Yi: return CharKind::EastAsian;
    default: break;
  }
  // Blocks whose characters the script property leaves common or Latin:
  // CJK radicals, CJK marks and the kana length mark, enclosed and
  // compatibility CJK, vertical and small forms, full-width forms.
  if (InRange(u, 0x2E80, 0x2FFF) || InRange(u, 0x3000, 0x30FF) || InRange(u, 0x3190, 0x33FF) ||
      InRange(u, 0xFE10, 0xFE1F) || InRange(u, 0xFE30, 0xFE6F) || InRange(u, 0xFF00, 0xFFEF))
    return CharKind::EastAsian;
  // Roman numerals are letters of no alphabet.
  if (QChar::category(u) == QChar::Number_Letter) return CharKind::Symbol;
  if (QChar::script(u) != QChar::Script_Common) return CharKind::Other;
  switch (QChar::category(u)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Separator_Space: return CharKind::Other;
    default: return CharKind::Symbol;
  }
}

}  // namespace

int RichTextLineHeight(int points, int rule, int value) {
  // Sizes and values come bounded from the reader; the bounds here keep the
  // arithmetic sound for any caller.
  const long long s = std::clamp(points, 0, kMaxHalfPoints / 2);
  const long long v = std::clamp(value, 0, kMaxSpacingTwips);
  const auto single = [&] { return RoundHalfEven(s * 174 * 15, 2000); };
  switch (rule) {
    case 1:
    case 2: return RoundHalfEven(s * 174 * 30, 2000);
    // "At least": the line's own single-spaced height, or the value in
    // twips when that is taller.
    case 3: return std::max(single(), RoundHalfEven(v, 15));
    case 4: return RoundHalfEven(v, 15);
    case 5: return RoundHalfEven(s * 174 * v, 2000);
    default: return single();
  }
}

int RichTextFontPixels(int points) {
  return PointsToPixels(std::clamp(points, 0, kMaxHalfPoints / 2));
}

QColor RichTextRunColour(const RtfColour& c) {
  if (c.automatic || (c.red == 0 && c.green == 0 && c.blue == 0)) return QColor(255, 0, 0);
  int best = 0;
  long best_d = std::numeric_limits<long>::max();
  for (int i = 0; i < 16; ++i) {
    const long dr = c.red - qRed(kStandardColours[i]), dg = c.green - qGreen(kStandardColours[i]),
               db = c.blue - qBlue(kStandardColours[i]);
    const long d = dr * dr + dg * dg + db * db;
    if (d < best_d) best_d = d, best = i;
  }
  return QColor::fromRgb(kStandardColours[best]);
}

// One font of the page with its metrics and a cache of advances. Every
// format that draws alike shares it: colour is no part of a font, and a
// document that gives each run its own colour has one font for them all.
struct FontSlot {
  QFont font;
  int ascent = 0;
  int points = 0;
  // Advances by UTF-16 unit in blocks of 256, made when first used: a
  // document may use many fonts, each for a few characters.
  std::array<std::unique_ptr<std::array<std::int16_t, 256>>, 256> advance;
  std::unique_ptr<QFontMetrics> metrics;

  int Advance(QChar c) {
    auto& block = advance[c.unicode() >> 8];
    if (!block) {
      block = std::make_unique<std::array<std::int16_t, 256>>();
      block->fill(-1);
    }
    std::int16_t& a = (*block)[c.unicode() & 0xFF];
    if (a < 0) a = static_cast<std::int16_t>(std::clamp(metrics->horizontalAdvance(c), 0, 32767));
    return a;
  }
};

// What makes two formats draw alike.
struct FontKey {
  QString family;  // as drawn: a face this machine lacks is the stand-in
  int points = 0;
  bool bold = false, italic = false, underline = false;
  bool operator==(const FontKey&) const = default;
};

struct FontKeyHash {
  std::size_t operator()(const FontKey& k) const {
    std::size_t h = qHash(k.family);
    h = HashMix(h, static_cast<std::size_t>(k.points));
    return HashMix(h, (k.bold ? 1u : 0u) | (k.italic ? 2u : 0u) | (k.underline ? 4u : 0u));
  }
};

struct FormatHash {
  std::size_t operator()(const RtfCharFormat& f) const {
    std::size_t h = std::hash<std::string>()(f.face);
    h = HashMix(h, static_cast<std::size_t>(f.charset));
    h = HashMix(h, static_cast<std::size_t>(f.halfPoints));
    h = HashMix(h, (f.bold ? 1u : 0u) | (f.italic ? 2u : 0u) | (f.underline ? 4u : 0u) |
                       (f.strikeOut ? 8u : 0u) | (f.colour.automatic ? 16u : 0u));
    return HashMix(h, static_cast<std::size_t>(f.colour.red) << 16 | f.colour.green << 8 | f.colour.blue);
  }
};

// A run's format as the page draws it: its font and its colour. Runs of
// different formats stay apart when drawn, as the box split them, even
// where they draw alike.
struct RunFont {
  FontSlot* slot = nullptr;
  QColor colour;
};

// A character of a paragraph: its UTF-16 unit as drawn, what it is to the
// word wrap and its run's font (RichTextLayout::Impl::runFonts). The wrap
// judges the character the document holds, which the drawn one may only
// stand for ("?" where GBK lacks it).
struct Char {
  QChar ch;
  CharKind kind;
  bool closing;  // never starts a line
  bool opening;  // never ends a line
  std::uint32_t font;
  char32_t held;
};

Char CharOf(QChar ch, char32_t held, decltype(Char::font) font) {
  const bool ideograph = IsIdeograph(held);
  return Char{ch,
              ideograph ? CharKind::EastAsian : KindOf(held),
              !ideograph && IsClosingMark(held),
              !ideograph && IsOpeningMark(held),
              font,
              held};
}

// A display line with what laying it out needs of its paragraph. Lines own
// their characters: the paragraph they came from is gone by the time the
// next paragraph is read.
struct Line {
  std::vector<Char> chars;
  RtfAlign align = RtfAlign::Left;
  int rule = 0, value = 0;
  int emptyHeight = 0;  // an empty line: its height
  bool Empty() const { return chars.empty(); }
};

// Pairs of characters this near the end of what is carried are judged again
// when the paragraph's next piece comes: Unicode's line-break rules may look
// past them. Those judged again see this much of the text before them.
constexpr std::size_t kRejudgedPairs = 64;
constexpr std::size_t kRulesContext = 1024;

struct RichTextLayout::Impl {
  int width = 0, height = 0;
  // Fonts by what draws alike, and the run formats met, each by a hashed
  // key: a document may hold a new format in every run.
  std::vector<std::unique_ptr<FontSlot>> fonts;
  std::unordered_map<FontKey, FontSlot*, FontKeyHash> fontIndex;
  std::unordered_map<std::string, QString> families;  // face → the family drawn
  std::vector<RunFont> runFonts;
  std::unordered_map<RtfCharFormat, std::uint32_t, FormatHash> runFontIndex;
  const RtfCharFormat* lastFormat = nullptr;  // a key of runFontIndex
  std::uint32_t lastFont = 0;

  // Reading the source: paragraphs are pulled only as lines are needed.
  const RtfParagraphSource* source = nullptr;
  bool sourceDone = false;
  std::vector<Char> carry;  // characters of the paragraph not yet in a line
  // The last held characters (up to kRulesContext) of the paragraph's lines
  // already made: the line-break rules still look back past the start of
  // carry (a combining mark takes the class of what stands before it), and
  // the paragraph laid out whole would have shown them that text.
  std::u32string madeTail;
  bool paraHasLines = false;  // the paragraph being read gave a line already
  bool firstParagraph = true;
  RtfCharFormat breakFormat;  // the format at the last paragraph break
  int breakRule = 0, breakValue = 0;
  std::deque<Line> queue;
  std::vector<std::uint8_t> breakBefore;  // by carried character, FindBreaks
  // How far the line being filled was measured when the carried text ran
  // out (from carry[0]): the next piece goes on from there.
  std::size_t fillAt = 0;
  std::int64_t fillX = 0;
  // How far FitsALine measured the word from carried character fitsFrom
  // when the carried text ran out (SIZE_MAX: no such word).
  std::size_t fitsFrom = SIZE_MAX, fitsAt = 0;
  std::int64_t fitsX = 0;

  std::uint32_t FontOf(RtfCharFormat f) {
    // Pages draw no strike-out: a struck run is one font with its neighbours.
    f.strikeOut = false;
    // Runs follow each other in few formats: try the last one first.
    if (lastFormat && *lastFormat == f) return lastFont;
    auto it = runFontIndex.find(f);
    if (it == runFontIndex.end()) {
      // Every format takes memory of its own, so the count is held far
      // below what would wrap the index long before.
      if (runFonts.size() >= std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
      runFonts.push_back(RunFont{&SlotOf(f), RichTextRunColour(f.colour)});
      it = runFontIndex.emplace(std::move(f), static_cast<std::uint32_t>(runFonts.size() - 1)).first;
    }
    lastFormat = &it->first;
    return lastFont = it->second;
  }

  FontSlot& SlotOf(const RtfCharFormat& f) {
    auto face = families.find(f.face);
    if (face == families.end()) {
      const QString name = FromUtf8(f.face);
      // A face this machine lacks is drawn with the "宋体" stand-in, so pages
      // do not depend on whatever font the system would pick instead.
      face = families
                 .emplace(f.face,
                          name == kSongTiFamily || !QFontDatabase::hasFamily(name) ? kSongTiFamily : name)
                 .first;
    }
    FontKey key{face->second, std::clamp(f.Points(), 0, kMaxHalfPoints / 2), f.bold, f.italic, f.underline};
    FontSlot*& found = fontIndex[key];
    if (found) return *found;
    auto slot = std::make_unique<FontSlot>();
    slot->points = key.points;
    slot->font = LedFont(key.family, std::max(slot->points, 1), f.bold, f.italic, f.underline);
    slot->font.setKerning(false);
    slot->metrics = std::make_unique<QFontMetrics>(slot->font);
    slot->ascent = slot->metrics->ascent();
    found = slot.get();
    fonts.push_back(std::move(slot));
    return *found;
  }

  // Widths add up in 64 bits: blanks hang past the edge without limit, and
  // two million of them at the largest size are already wider than an int.
  int AdvanceAt(QChar ch, std::uint32_t font, std::int64_t x) {
    if (ch == QLatin1Char('\t')) return static_cast<int>((x / kTabStop + 1) * kTabStop - x);
    return runFonts[font].slot->Advance(ch);
  }

  void Start(const RtfParagraphSource& s) {
    source = &s;
    sourceDone = false;
    carry.clear();
    madeTail.clear();
    breakBefore.clear();
    fillAt = 0;
    fillX = 0;
    fitsFrom = SIZE_MAX;
    paraHasLines = false;
    firstParagraph = true;
    queue.clear();
  }

  // Reads one paragraph (or piece) and breaks what it completes into lines.
  // False at the end of the source.
  bool Pull() {
    RtfParagraph para;
    if (!(*source)(para)) return false;
    if (firstParagraph) {
      // The first line's break format is the start of the text.
      breakFormat = para.endFormat;
      breakRule = para.lineRule;
      breakValue = para.lineValue;
      firstParagraph = false;
    }
    for (const RtfRun& run : para.runs) {
      if (run.text.empty()) continue;
      const std::uint32_t font = FontOf(run.format);
      // Every character decoded is laid out: the euro sign is the one byte
      // 0x80, so byte counts do not say where characters end.
      auto held = run.held.begin();
      std::size_t at = 0;
      for (QChar ch : FromGbk(run.text)) {
        while (held != run.held.end() && held->at < at) ++held;
        const char32_t c =
            held != run.held.end() && held->at == at && held->ch <= 0x10FFFF ? held->ch : ch.unicode();
        at += GbkCharBytes(run.text, at);
        carry.push_back(CharOf(ch, c, font));
      }
    }
    Wrap(para, !para.continues);
    if (!para.continues) {
      if (!paraHasLines) {
        // An empty line takes its height from the format at the break that
        // ends the line before it (the start of the text for the first).
        Line line;
        line.emptyHeight = RichTextLineHeight(breakFormat.Points(), breakRule, breakValue);
        queue.push_back(std::move(line));
      }
      breakFormat = para.endFormat;
      breakRule = para.lineRule;
      breakValue = para.lineValue;
      paraHasLines = false;
      madeTail.clear();
    }
    return true;
  }

  // Makes sure `n` lines wait, or the source has ended. An empty line at the
  // back may yet turn out to be the last one, which does not count: then one
  // more is read.
  void Fill(std::size_t n) {
    while (!sourceDone && (queue.size() < n || (queue.size() == n && queue.back().Empty()))) {
      if (!Pull()) {
        sourceDone = true;
        // The box does not count a last display line that is empty.
        if (!queue.empty() && queue.back().Empty()) queue.pop_back();
      }
    }
  }

  // Finds where a line may end in what is carried (breakBefore[k]: before
  // carried character k). A line may end after a blank, and beside a
  // character of the scripts written without blanks where Unicode's
  // line-break rules allow it, so kana length marks, small kana, the
  // ideographic space and currency signs before numbers stay where those
  // rules keep them; beside a mark or symbol of no script always, but where
  // its other neighbour is a letter or digit only as those rules allow. Never
  // inside a word of an alphabetic script, and never where a closing mark
  // would start the next line or an opening mark end this one. Only what a
  // piece added is judged (and the few pairs before it that the rules may
  // judge anew), so a long paragraph costs the same per piece.
  void FindBreaks() {
    const std::size_t from = std::max<std::size_t>(
        breakBefore.size() > kRejudgedPairs ? breakBefore.size() - kRejudgedPairs : 1, 1);
    breakBefore.resize(std::min(from, breakBefore.size()));
    breakBefore.resize(carry.size(), 0);
    bool askRules = false;
    for (std::size_t k = from; k < carry.size(); ++k) {
      const Char& before = carry[k - 1];
      const Char& after = carry[k];
      // Blanks hang at the end of a line: no line the wrap begins starts
      // with one.
      if (after.kind == CharKind::Blank) continue;
      // After a blank or tab a middle dot is a list's bullet, not the
      // mark between names that may not start a line.
      const bool bullet = before.kind == CharKind::Blank && after.held == 0xB7;
      if ((after.closing && !bullet) || before.opening) continue;
      if (before.kind == CharKind::Blank) {
        breakBefore[k] = 1;
      } else if (before.kind == CharKind::Symbol || after.kind == CharKind::Symbol) {
        // Beside a letter or digit of an alphabetic script a sign may be part
        // of the word ("l’arbre", "25°C", "10×20"): the line-break rules
        // tell.
        const Char& other = before.kind == CharKind::Symbol ? after : before;
        if (other.kind == CharKind::Other && QChar::isLetterOrNumber(other.held)) {
          breakBefore[k] = 2;
          askRules = true;
        } else {
          breakBefore[k] = 1;
        }
      } else if (before.kind == CharKind::EastAsian || after.kind == CharKind::EastAsian) {
        if ((IsPlainWordChar(before.held) && IsPlainWordChar(after.held)) ||
            (before.closing && IsIdeograph(after.held)) || (IsIdeograph(before.held) && after.opening)) {
          breakBefore[k] = 1;
        } else {
          breakBefore[k] = 2;  // if the line-break rules allow it
          askRules = true;
        }
      }
    }
    if (!askRules) return;
    const std::size_t context = from > kRulesContext ? from - kRulesContext : 0;
    // Short of kRulesContext characters before `from` in carry, the rules
    // also see the end of the lines already made.
    const std::size_t before = context == 0 ? std::min(madeTail.size(), kRulesContext - from) : 0;
    // The rules judge the document's characters; one beyond 16 bits is two
    // UTF-16 units of the text.
    QString text;
    text.reserve(static_cast<qsizetype>(before + carry.size() - context));
    for (const char32_t c : std::u32string_view(madeTail).substr(madeTail.size() - before))
      text.append(QChar::fromUcs4(c));
    const qsizetype shift = text.size();
    for (const Char& c : std::span(carry).subspan(context)) text.append(QChar::fromUcs4(c.held));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
    qsizetype at = shift;
    for (std::size_t k = context; k < carry.size(); ++k) {
      if (k > context) at += carry[k - 1].held > 0xFFFF ? 2 : 1;
      if (k < from || breakBefore[k] != 2) continue;
      finder.setPosition(at);
      breakBefore[k] = finder.isAtBoundary() ? 1 : 0;
    }
  }

  // Keeps the end of carry[0, n), which has gone into lines, in madeTail.
  void KeepMade(std::size_t n) {
    const std::size_t keep = std::min(n, kRulesContext);
    if (madeTail.size() + keep > kRulesContext) madeTail.erase(0, madeTail.size() + keep - kRulesContext);
    for (const Char& c : std::span(carry).subspan(n - keep, keep)) madeTail.push_back(c.held);
  }

  // Whether a line may end before carried character k (k > 0).
  bool MayBreakBefore(std::size_t k) const { return breakBefore[k] != 0; }

  // Whether the text from carried character k up to the next place a line
  // may end fits a line of its own; empty while the paragraph may still go
  // on past what is carried. Blanks hang past the edge and take no room.
  std::optional<bool> FitsALine(std::size_t k, bool complete) {
    std::size_t j = k;
    std::int64_t x = 0;
    // A word followed by millions of blanks is measured to the end of what
    // is carried at every piece: go on from where the last piece left it,
    // short of the pairs its successor judged anew.
    if (k == fitsFrom) j = fitsAt, x = fitsX;
    const std::size_t settled =
        std::max(k, carry.size() > kRejudgedPairs ? carry.size() - kRejudgedPairs : 0);
    std::size_t settledAt = j;
    std::int64_t settledX = x;
    for (; j < carry.size(); ++j) {
      if (j == settled) settledAt = j, settledX = x;
      if (j > k && MayBreakBefore(j)) return true;
      if (IsBlank(carry[j].ch)) continue;
      x += AdvanceAt(carry[j].ch, carry[j].font, x);
      if (x > width) return false;
    }
    if (!complete) {
      fitsFrom = k;
      fitsAt = settledAt;
      fitsX = settledX;
      return std::nullopt;
    }
    return true;
  }

  // Where a run that cannot break, from carried character `start`, is cut
  // when cs[i] no longer fits on the line: where the line is full, or a
  // little before so that a closing mark does not start the next line nor
  // an opening mark end this one; blanks at the cut stay on the line. The
  // cut moves back only when what it carries over, up to the end of the
  // closing marks at cs[i], then fits on the next line: a run of marks wider
  // than a line is cut where the line is full, never one mark a line. Empty
  // while the marks at the cut may go on past what is carried.
  std::optional<std::size_t> CutAt(std::size_t start, std::size_t i, bool complete) {
    const auto& cs = carry;
    const auto mayCut = [&](std::size_t p) { return !cs[p].closing && !cs[p - 1].opening; };
    std::size_t p = i;
    while (p > start && !mayCut(p)) --p;
    if (p == start) return i;
    while (p < i && IsBlank(cs[p].ch)) ++p;
    if (p == i) return i;
    std::int64_t x = 0;
    for (std::size_t j = p; j < cs.size(); ++j) {
      if (j >= i && !cs[j].closing) return p;
      x += AdvanceAt(cs[j].ch, cs[j].font, x);
      if (x > width) return i;
    }
    if (!complete) return std::nullopt;
    return p;
  }

  // Breaks the carried characters the way the box's word wrap does: at the
  // last place on the line where a line may end (MayBreakBefore). Blanks at
  // a break stay on the line. A word that follows an East Asian character
  // or a symbol goes whole to the next line when it fits there; one wider
  // than a line is cut where the line is full (CutAt), as is a word with no
  // place to break before it. Until the paragraph is `complete` its last
  // line is kept back.
  void Wrap(const RtfParagraph& para, bool complete) {
    FindBreaks();
    const auto& cs = carry;
    std::size_t start = 0;
    while (start < cs.size()) {
      std::int64_t x = 0;
      std::size_t i = start;
      if (start == 0) {
        // The line kept back from the last piece: measured as far as it went.
        i = fillAt;
        x = fillX;
      }
      for (; i < cs.size(); ++i) {
        const Char& c = cs[i];
        const int w = AdvanceAt(c.ch, c.font, x);
        if (!IsBlank(c.ch) && i > start && x + w > width) break;
        x += w;
      }
      fillAt = i - start;
      fillX = x;
      std::size_t breakAt = cs.size();
      if (i < cs.size()) {
        // cs[i] does not fit on the line.
        std::size_t k = i;
        while (k > start && !MayBreakBefore(k)) --k;
        breakAt = start;
        if (k > start && IsBlank(cs[k - 1].ch)) {
          breakAt = k;
        } else if (k > start) {
          const std::optional<bool> fits = FitsALine(k, complete);
          if (!fits) break;  // the word's end is still to come
          if (*fits) breakAt = k;
        }
        if (breakAt == start) {
          const std::optional<std::size_t> cut = CutAt(start, i, complete);
          if (!cut) break;  // the marks at the cut may go on
          breakAt = *cut;
        }
      } else if (!complete) {
        break;
      }
      Line line;
      if (start == 0 && breakAt == cs.size()) {
        // All that is carried makes the line: handed over, not copied, as
        // a line of blanks may hold millions.
        KeepMade(cs.size());
        line.chars.swap(carry);
        breakBefore.clear();
        breakAt = 0;
      } else {
        line.chars.assign(cs.begin() + static_cast<std::ptrdiff_t>(start),
                          cs.begin() + static_cast<std::ptrdiff_t>(breakAt));
      }
      line.align = para.align;
      line.rule = para.lineRule;
      line.value = para.lineValue;
      queue.push_back(std::move(line));
      paraHasLines = true;
      start = breakAt;
      fillAt = 0;
      fillX = 0;
    }
    if (start > 0 || carry.empty()) fitsFrom = SIZE_MAX;
    KeepMade(start);
    carry.erase(carry.begin(), carry.begin() + static_cast<std::ptrdiff_t>(start));
    breakBefore.erase(breakBefore.begin(), breakBefore.begin() + static_cast<std::ptrdiff_t>(start));
  }

  // The line's width in its first font, up to the area's width (all that
  // the alignment asks).
  int LineWidthInFirstFont(const Line& l) {
    if (l.chars.empty()) return 0;
    const std::uint32_t font = l.chars.front().font;
    std::int64_t x = 0;
    for (const Char& c : l.chars) {
      x += AdvanceAt(c.ch, font, x);
      if (x >= width) return width;
    }
    return static_cast<int>(x);
  }

  void DrawLine(QPainter& painter, const Line& l, int x0, int y) {
    const auto& cs = l.chars;
    // Nothing that starts this far right reaches back onto the page, not
    // even the largest italic glyph; the rest of a line of blanks that hang
    // past the edge is not drawn.
    const std::int64_t reach = std::int64_t{width} + 2 * RichTextFontPixels(kMaxHalfPoints / 2);
    std::int64_t x = x0;
    std::size_t i = 0;
    while (i < cs.size() && x <= reach) {
      // A run: the longest stretch of one format (face, size, style, colour).
      const std::uint32_t font = cs[i].font;
      std::size_t j = i;
      QString text;
      std::int64_t runX = x;
      auto flush = [&] {
        if (text.isEmpty()) return;
        const RunFont& f = runFonts[font];
        painter.setFont(f.slot->font);
        painter.setPen(f.colour);
        painter.drawText(static_cast<int>(runX), y + f.slot->ascent, text);
        text.clear();
      };
      while (j < cs.size() && cs[j].font == font && x <= reach) {
        const int w = AdvanceAt(cs[j].ch, font, x);
        if (cs[j].ch == QLatin1Char('\t')) {
          flush();
          runX = x + w;
        } else {
          text.append(cs[j].ch);
        }
        x += w;
        ++j;
      }
      flush();
      i = j;
    }
  }
};

namespace {

RtfParagraphSource SourceOf(const RtfDocument& document) {
  return [&document, i = std::size_t{0}](RtfParagraph& out) mutable {
    if (i >= document.paragraphs.size()) return false;
    out = document.paragraphs[i++];
    return true;
  };
}

}  // namespace

RichTextLayout::RichTextLayout(int width, int height) : impl_(std::make_unique<Impl>()) {
  impl_->width = width;
  impl_->height = height;
}

RichTextLayout::~RichTextLayout() = default;

std::vector<std::string> RichTextLayout::LineTexts(const RtfDocument& document) {
  Impl& m = *impl_;
  const RtfParagraphSource source = SourceOf(document);
  m.Start(source);
  std::vector<std::string> out;
  for (m.Fill(2); !m.queue.empty(); m.Fill(2)) {
    QString text;
    for (const Char& c : m.queue.front().chars) text.append(c.ch);
    out.push_back(ToGbk(text));
    m.queue.pop_front();
  }
  return out;
}

RichTextLayoutResult RichTextLayout::Run(const RtfDocument& document, RichTextPageTarget& target,
                                         const RichTextLayoutOptions& options) {
  return Run(SourceOf(document), target, options);
}

RichTextLayoutResult RichTextLayout::Run(const RtfParagraphSource& source, RichTextPageTarget& target,
                                         const RichTextLayoutOptions& options) {
  Impl& m = *impl_;
  RichTextLayoutResult result;
  m.Start(source);
  m.Fill(2);
  if (m.queue.empty()) {
    result.refused = true;
    result.message = "该文件内容为空！";
    return result;
  }
  QImage page(m.width, m.height, QImage::Format_RGB32);
  page.fill(Qt::black);
  std::unique_ptr<QPainter> painter;
  if (options.draw) painter = std::make_unique<QPainter>(&page);

  auto emitPage = [&]() -> bool {
    if (painter) painter->end();
    const bool ok = target.Emit(page);
    if (ok) ++result.pages;
    page.fill(Qt::black);
    if (painter) painter->begin(&page);
    return ok;
  };

  int y = 0;
  int fh = 0;
  int linesOnPage = 0;
  // Lines are read only as far as pages are laid out: the page limit stops
  // the reading too.
  for (; !m.queue.empty(); m.Fill(2)) {
    const Line l = std::move(m.queue.front());
    m.queue.pop_front();
    const bool last = m.queue.empty();
    ++result.lines;
    const bool empty = l.Empty();
    int h = 0;
    if (empty) {
      h = l.emptyHeight;
      if (h > m.height) {
        result.refused = true;
        result.message = "添加文件中有字体高度大于显示主区域高度！";
        return result;
      }
    } else {
      for (const Char& c : l.chars) {
        const int points = m.runFonts[c.font].slot->points;
        const int ch = RichTextLineHeight(points, l.rule, l.value);
        if (ch > h) {
          h = ch;
          fh = RichTextFontPixels(points);
          if (h > m.height) {
            result.refused = true;
            result.message = "欲添加文件中有字体高度大于显示主区域高度！";
            return result;
          }
        }
      }
    }
    int x0 = 0;
    if (!empty && (l.align == RtfAlign::Centre || l.align == RtfAlign::Right)) {
      const int w = std::min(m.LineWidthInFirstFont(l), m.width);
      x0 = l.align == RtfAlign::Centre ? (m.width - w) / 2 : m.width - w;
    }
    // A page holds at least one line: a page never breaks before its first.
    if (!empty && m.height - y < fh && linesOnPage > 0) {
      if (!emitPage()) return result;
      y = 0;
      linesOnPage = 0;
      if (target.Full()) return result;
    }
    if (painter && !empty) m.DrawLine(*painter, l, x0, y);
    ++linesOnPage;
    if (last) {
      if (!emitPage()) return result;
    }
    // Saturating: empty lines may run far past the bottom.
    y = static_cast<int>(std::min<long long>(static_cast<long long>(y) + h, INT_MAX / 2));
    if (options.progress) options.progress(result.lines, result.pages);
    if (target.Full()) return result;
  }
  return result;
}
