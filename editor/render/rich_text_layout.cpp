#include "editor/render/rich_text_layout.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <array>
#include <limits>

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
  if (rule == 4) return RoundHalfEven(std::max(value, 0), 15);
  int k = 15;
  switch (rule) {
    case 1:
    case 2: k = 30; break;
    case 3: k = 40; break;
    case 5: k = std::max(value, 0); break;
    default: k = 15; break;
  }
  return RoundHalfEven(static_cast<long long>(std::max(points, 0)) * 174 * k, 2000);
}

int RichTextFontPixels(int points) {
  return PointsToPixels(points);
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
  std::vector<std::int16_t> advance;  // by UTF-16 unit, -1 = not measured yet
  std::unique_ptr<QFontMetrics> metrics;

  int Advance(QChar c) {
    std::int16_t& a = advance[c.unicode()];
    if (a < 0) a = static_cast<std::int16_t>(std::min(metrics->horizontalAdvance(c), 32767));
    return a;
  }
};

// A character of a paragraph: its UTF-16 unit, its GBK length and its font.
struct Char {
  QChar ch;
  std::uint8_t bytes;
  std::uint16_t font;
};

struct LineSpan {
  std::size_t para;
  std::size_t first, last;  // chars [first, last) of the paragraph
};

struct RichTextLayout::Impl {
  int width = 0, height = 0;
  std::vector<std::unique_ptr<FontSlot>> fonts;
  std::vector<std::vector<Char>> chars;  // per paragraph
  std::vector<LineSpan> lines;

  std::uint16_t FontOf(const RtfCharFormat& f) {
    for (std::size_t i = 0; i < fonts.size(); ++i)
      if (fonts[i]->format == f) return static_cast<std::uint16_t>(i);
    auto slot = std::make_unique<FontSlot>();
    slot->format = f;
    const QString face = FromUtf8(f.face);
    // A face this machine lacks is drawn with the "宋体" stand-in, so pages
    // do not depend on whatever font the system would pick instead.
    const QString family = face == kSongTiFamily || !QFontDatabase::hasFamily(face) ? kSongTiFamily : face;
    slot->points = f.Points();
    slot->font = LedFont(family, std::max(slot->points, 1), f.bold, f.italic, f.underline);
    slot->font.setKerning(false);
    slot->metrics = std::make_unique<QFontMetrics>(slot->font);
    slot->ascent = slot->metrics->ascent();
    slot->colour = RichTextRunColour(f.colour);
    slot->advance.assign(65536, -1);
    fonts.push_back(std::move(slot));
    return static_cast<std::uint16_t>(fonts.size() - 1);
  }

  int AdvanceAt(QChar ch, std::uint16_t font, int x) {
    if (ch == QLatin1Char('\t')) return (x / kTabStop + 1) * kTabStop - x;
    return fonts[font]->Advance(ch);
  }

  void Prepare(const RtfDocument& doc) {
    chars.assign(doc.paragraphs.size(), {});
    lines.clear();
    for (std::size_t p = 0; p < doc.paragraphs.size(); ++p) {
      auto& cs = chars[p];
      for (const RtfRun& run : doc.paragraphs[p].runs) {
        if (run.text.empty()) continue;
        const std::uint16_t font = FontOf(run.format);
        const QString text = FromGbk(run.text);
        // GBK characters all lie in the basic plane, so each is one UTF-16
        // unit: walk both side by side.
        std::size_t b = 0;
        for (QChar ch : text) {
          if (b >= run.text.size()) break;
          const bool dbcs = static_cast<unsigned char>(run.text[b]) >= 0x80 && b + 1 < run.text.size();
          cs.push_back(Char{ch, static_cast<std::uint8_t>(dbcs ? 2 : 1), font});
          b += dbcs ? 2 : 1;
        }
      }
      Wrap(p);
    }
    // The box does not count a last display line that is empty.
    if (!lines.empty() && lines.back().first == lines.back().last) lines.pop_back();
  }

  // Breaks a paragraph the way the box's word wrap does: after blanks, on
  // either side of a double-byte character, and inside a word only when the
  // word alone is wider than the line. Blanks at a break stay on the line.
  void Wrap(std::size_t p) {
    const auto& cs = chars[p];
    if (cs.empty()) {
      lines.push_back({p, 0, 0});
      return;
    }
    std::size_t start = 0;
    while (start < cs.size()) {
      int x = 0;
      std::size_t breakAt = start;
      std::size_t i = start;
      for (; i < cs.size(); ++i) {
        const Char& c = cs[i];
        const int w = AdvanceAt(c.ch, c.font, x);
        if (c.ch == QLatin1Char(' ') || c.ch == QLatin1Char('\t')) {
          x += w;
          breakAt = i + 1;
          continue;
        }
        if (i > start && x + w > width) {
          if (c.bytes == 2 || cs[i - 1].bytes == 2) {
            breakAt = std::max(breakAt, i);
            // Chinese line-breaking rules, as the box keeps them: a closing
            // mark never starts a line and an opening mark never ends one.
            while (breakAt > start + 1 &&
                   (IsClosingMark(cs[breakAt].ch) || IsOpeningMark(cs[breakAt - 1].ch)))
              --breakAt;
          }
          if (breakAt <= start) breakAt = i;
          break;
        }
        x += w;
      }
      if (i >= cs.size()) breakAt = cs.size();
      lines.push_back({p, start, breakAt});
      start = breakAt;
    }
  }

  int LineWidthInFirstFont(const LineSpan& l) {
    const auto& cs = chars[l.para];
    if (l.first >= l.last) return 0;
    const std::uint16_t font = cs[l.first].font;
    int x = 0;
    for (std::size_t i = l.first; i < l.last; ++i) x += AdvanceAt(cs[i].ch, font, x);
    return x;
  }

  void DrawLine(QPainter& painter, const LineSpan& l, int x, int y) {
    const auto& cs = chars[l.para];
    std::size_t i = l.first;
    while (i < l.last) {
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
      while (j < l.last && cs[j].font == font) {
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

RichTextLayout::RichTextLayout(int width, int height) : impl_(std::make_unique<Impl>()) {
  impl_->width = width;
  impl_->height = height;
}

RichTextLayout::~RichTextLayout() = default;

std::vector<std::string> RichTextLayout::LineTexts(const RtfDocument& document) {
  impl_->Prepare(document);
  std::vector<std::string> out;
  for (const LineSpan& l : impl_->lines) {
    QString text;
    for (std::size_t i = l.first; i < l.last; ++i) text.append(impl_->chars[l.para][i].ch);
    out.push_back(ToGbk(text));
  }
  return out;
}

RichTextLayoutResult RichTextLayout::Run(const RtfDocument& document, RichTextPageTarget& target,
                                         const RichTextLayoutOptions& options) {
  Impl& m = *impl_;
  RichTextLayoutResult result;
  m.Prepare(document);
  result.lines = static_cast<int>(m.lines.size());
  if (m.lines.empty()) {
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
  const int total = result.lines;
  for (int li = 0; li < total; ++li) {
    if (options.progress) options.progress(li + 1, total);
    const LineSpan& l = m.lines[static_cast<std::size_t>(li)];
    const RtfParagraph& para = document.paragraphs[l.para];
    const auto& cs = m.chars[l.para];
    const bool empty = l.first == l.last;
    int h = 0;
    if (empty) {
      h = RichTextLineHeight(para.endFormat.Points(), para.lineRule, para.lineValue);
      if (h > m.height) {
        result.refused = true;
        result.message = "添加文件中有字体高度大于显示主区域高度！";
        return result;
      }
    } else {
      for (std::size_t i = l.first; i < l.last; ++i) {
        const int points = m.fonts[cs[i].font]->points;
        const int ch = RichTextLineHeight(points, para.lineRule, para.lineValue);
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
    if (!empty && (para.align == RtfAlign::Centre || para.align == RtfAlign::Right)) {
      const int w = std::min(m.LineWidthInFirstFont(l), m.width);
      x0 = para.align == RtfAlign::Centre ? (m.width - w) / 2 : m.width - w;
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
    if (li == total - 1) {
      if (!emitPage()) return result;
    }
    y += h;
    if (target.Full()) return result;
  }
  return result;
}
