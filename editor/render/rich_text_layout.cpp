#include "editor/render/rich_text_layout.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <array>
#include <climits>
#include <deque>
#include <limits>
#include <optional>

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

constexpr std::array<QRgb, 16> kStandardColours = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                                   0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                                   0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

constexpr int kTabStop = 48;  // the box's default tab stops: 720 twips

bool IsClosingMark(QChar c) {
  static const QString marks = QStringLiteral("，。、；：？！）」』】〉》”’…—·%,.;:?!)]}");
  return marks.contains(c);
}
bool IsOpeningMark(QChar c) {
  static const QString marks = QStringLiteral("（「『【〈《“‘([{");
  return marks.contains(c);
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

// One font of the document with its metrics and a cache of advances.
struct FontSlot {
  RtfCharFormat format;
  QFont font;
  int ascent = 0;
  int points = 0;
  QColor colour;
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

// A character of a paragraph: its UTF-16 unit, its GBK length and its font.
struct Char {
  QChar ch;
  std::uint8_t bytes;
  std::uint16_t font;
};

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

struct RichTextLayout::Impl {
  int width = 0, height = 0;
  std::vector<std::unique_ptr<FontSlot>> fonts;
  std::uint16_t lastFont = 0;

  // Reading the source: paragraphs are pulled only as lines are needed.
  const RtfParagraphSource* source = nullptr;
  bool sourceDone = false;
  std::vector<Char> carry;    // characters of the paragraph not yet in a line
  bool paraHasLines = false;  // the paragraph being read gave a line already
  bool firstParagraph = true;
  RtfCharFormat breakFormat;  // the format at the last paragraph break
  int breakRule = 0, breakValue = 0;
  std::deque<Line> queue;

  std::uint16_t FontOf(RtfCharFormat f) {
    // Pages draw no strike-out: a struck run is one font with its neighbours.
    f.strikeOut = false;
    // Runs follow each other in few formats: try the last one first.
    if (lastFont < fonts.size() && fonts[lastFont]->format == f) return lastFont;
    for (std::size_t i = 0; i < fonts.size(); ++i)
      if (fonts[i]->format == f) return lastFont = static_cast<std::uint16_t>(i);
    auto slot = std::make_unique<FontSlot>();
    slot->format = f;
    const QString face = FromUtf8(f.face);
    // A face this machine lacks is drawn with the "宋体" stand-in, so pages
    // do not depend on whatever font the system would pick instead.
    const QString family = face == kSongTiFamily || !QFontDatabase::hasFamily(face) ? kSongTiFamily : face;
    slot->points = std::clamp(f.Points(), 0, kMaxHalfPoints / 2);
    slot->font = LedFont(family, std::max(slot->points, 1), f.bold, f.italic, f.underline);
    slot->font.setKerning(false);
    slot->metrics = std::make_unique<QFontMetrics>(slot->font);
    slot->ascent = slot->metrics->ascent();
    slot->colour = RichTextRunColour(f.colour);
    fonts.push_back(std::move(slot));
    return lastFont = static_cast<std::uint16_t>(fonts.size() - 1);
  }

  int AdvanceAt(QChar ch, std::uint16_t font, int x) {
    if (ch == QLatin1Char('\t')) return (x / kTabStop + 1) * kTabStop - x;
    return fonts[font]->Advance(ch);
  }

  void Start(const RtfParagraphSource& s) {
    source = &s;
    sourceDone = false;
    carry.clear();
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
      const std::uint16_t font = FontOf(run.format);
      const QString text = FromGbk(run.text);
      // GBK characters all lie in the basic plane, so each is one UTF-16
      // unit: walk both side by side.
      std::size_t b = 0;
      for (QChar ch : text) {
        if (b >= run.text.size()) break;
        const bool dbcs = static_cast<unsigned char>(run.text[b]) >= 0x80 && b + 1 < run.text.size();
        carry.push_back(Char{ch, static_cast<std::uint8_t>(dbcs ? 2 : 1), font});
        b += dbcs ? 2 : 1;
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

  static bool IsBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

  // Whether a line may end before carried character k (k > 0): after a blank
  // or on either side of a double-byte character, and never where a closing
  // mark would start the next line or an opening mark end this one.
  bool MayBreakBefore(std::size_t k) const {
    const Char& before = carry[k - 1];
    const Char& after = carry[k];
    if (!IsBlank(before.ch) && before.bytes != 2 && after.bytes != 2) return false;
    return !IsClosingMark(after.ch) && !IsOpeningMark(before.ch);
  }

  // Whether the text from carried character k up to the next place a line
  // may end fits a line of its own; empty while the paragraph may still go
  // on past what is carried. Blanks hang past the edge and take no room.
  std::optional<bool> FitsALine(std::size_t k, bool complete) {
    int x = 0;
    for (std::size_t j = k; j < carry.size(); ++j) {
      if (j > k && MayBreakBefore(j)) return true;
      if (IsBlank(carry[j].ch)) continue;
      x += AdvanceAt(carry[j].ch, carry[j].font, x);
      if (x > width) return false;
    }
    if (!complete) return std::nullopt;
    return true;
  }

  // Breaks the carried characters the way the box's word wrap does: at the
  // last place on the line where a line may end (MayBreakBefore). Blanks at
  // a break stay on the line. A word that follows a double-byte character
  // goes whole to the next line when it fits there; one wider than a line is
  // cut where the line is full, as is a word with no place to break before
  // it. Until the paragraph is `complete` its last line is kept back.
  void Wrap(const RtfParagraph& para, bool complete) {
    const auto& cs = carry;
    std::size_t start = 0;
    while (start < cs.size()) {
      int x = 0;
      std::size_t i = start;
      for (; i < cs.size(); ++i) {
        const Char& c = cs[i];
        const int w = AdvanceAt(c.ch, c.font, x);
        if (!IsBlank(c.ch) && i > start && x + w > width) break;
        x += w;
      }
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
          // Cut inside the word where the line is full, still keeping
          // closing marks off the line's start and opening marks off its end.
          breakAt = i;
          while (breakAt > start + 1 && (IsClosingMark(cs[breakAt].ch) || IsOpeningMark(cs[breakAt - 1].ch)))
            --breakAt;
        }
      } else if (!complete) {
        break;
      }
      Line line;
      line.chars.assign(cs.begin() + static_cast<std::ptrdiff_t>(start),
                        cs.begin() + static_cast<std::ptrdiff_t>(breakAt));
      line.align = para.align;
      line.rule = para.lineRule;
      line.value = para.lineValue;
      queue.push_back(std::move(line));
      paraHasLines = true;
      start = breakAt;
    }
    carry.erase(carry.begin(), carry.begin() + static_cast<std::ptrdiff_t>(start));
  }

  int LineWidthInFirstFont(const Line& l) {
    if (l.chars.empty()) return 0;
    const std::uint16_t font = l.chars.front().font;
    int x = 0;
    for (const Char& c : l.chars) x += AdvanceAt(c.ch, font, x);
    return x;
  }

  void DrawLine(QPainter& painter, const Line& l, int x, int y) {
    const auto& cs = l.chars;
    std::size_t i = 0;
    while (i < cs.size()) {
      // A run: the longest stretch of one font (face, size, style, colour).
      const std::uint16_t font = cs[i].font;
      std::size_t j = i;
      QString text;
      int runX = x;
      auto flush = [&] {
        if (text.isEmpty()) return;
        FontSlot& f = *fonts[font];
        painter.setFont(f.font);
        painter.setPen(f.colour);
        painter.drawText(runX, y + f.ascent, text);
        text.clear();
      };
      while (j < cs.size() && cs[j].font == font) {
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
        const int points = m.fonts[c.font]->points;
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
