/*
 * Turns subtitle text into black 16-row pixel strips, and those strips into the subtitle page file
 * of a screen. Both conversions draw GBK text at the strip's top left in the same 12-point face,
 * hand the pixels to a page builder and then write the finished file whole through
 * WriteConversion. The scrolling one draws the trimmed text as one long strip for
 * BuildScrollSubtitle. The static one wraps the untrimmed text and redraws one reused strip for
 * each line. The preview draws the same strip and shows its right end, and loading a stored page
 * decodes it with the screen's subtitle page format.
 */
#include "editor/render/subtitle_render.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "editor/render/page_image.h"
#include "editor/render/rich_text_layout.h"
#include "editor/screen_table.h"
#include "editor/text_helpers.h"
#include "editor/work_files.h"
#include "platform/render/led_font.h"
#include "platform/render/qt_text.h"
#include "platform/rtf_reader.h"
#include "platform/work_folder.h"

namespace {

// Point size used both for drawing and for the rich-text run that wraps static lines, so wrapping
// and drawing measure the same face.
constexpr int kPoints = 12;
// Strip width per text byte: a text of 3 double-byte characters is 6 bytes, so its strip is 48
// pixels wide.
constexpr int kPixelsPerByte = 8;

QFont SubtitleFont(const QString& name) {
  // A face this machine lacks is drawn with the "宋体" stand-in, as the page
  // layout does, so the strip does not depend on the system's fallback.
  const QString family =
      name.isEmpty() || name == kSongTiFamily || !QFontDatabase::hasFamily(name) ? kSongTiFamily : name;
  // Kerning is turned off so each character keeps its own advance, as on the LED face the strip is
  // sized for.
  QFont font = LedFont(family, kPoints);
  font.setKerning(false);
  return font;
}

// TextOut at (0, 0): the top of the text cell at the image's top edge.
void DrawTextAtTopLeft(QImage& image, std::string_view gbk, const SubtitleTextStyle& style) {
  if (gbk.empty() || image.isNull()) return;
  QPainter painter(&image);
  const QFont font = SubtitleFont(style.fontName);
  painter.setFont(font);
  painter.setPen(style.colour);
  // The baseline sits at the font's ascent, so the text cell's top is image row 0.
  painter.drawText(0, QFontMetrics(font).ascent(), FromGbk(gbk));
}

QImage BlackImage(int width, int height) {
  // A zero or negative size gives a null image, and every drawer here skips a null image instead
  // of painting into it.
  if (width <= 0 || height <= 0) return {};
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::black);
  return image;
}

void WriteConversion(const WorkFolder& folder, int screenNumber, const SubtitleConversion& conversion) {
  folder.WriteWhole(WorkFiles::TitleImf(screenNumber), conversion.file.ToBytes());
}

}  // namespace

QColor SubtitleColour(int colourIndex) {
  switch (colourIndex) {
    case 1: return QColor(255, 255, 0);
    case 2: return QColor(0, 255, 0);
    default: return QColor(255, 0, 0);
  }
}

QColor SubtitlePreviewColour(int colourIndex) {
  switch (colourIndex) {
    case 0: return QColor(255, 0, 0);
    case 1: return QColor(255, 255, 0);
    default: return QColor(0, 255, 0);
  }
}

QImage DrawSubtitleStrip(std::string_view gbk, const SubtitleTextStyle& style) {
  // An empty text gives width 0 and so a null strip, which callers turn into an empty PixelView.
  QImage strip = BlackImage(kPixelsPerByte * static_cast<int>(gbk.size()), kSubtitleRows);
  DrawTextAtTopLeft(strip, gbk, style);
  return strip;
}

SubtitleConversion ConvertSubtitleScroll(const WorkFolder& folder, const TScreenRecord& screen,
                                         int screenNumber, const ImfPageEntry& entry, std::string_view text,
                                         const SubtitleTextStyle& style) {
  const QImage strip = DrawSubtitleStrip(TrimBlanks(text), style);
  const SubtitleConversion conversion =
      BuildScrollSubtitle(screenNumber, screen, entry, strip.isNull() ? PixelView{} : PixelsOf(strip));
  WriteConversion(folder, screenNumber, conversion);
  return conversion;
}

SubtitleConversion ConvertSubtitleStatic(const WorkFolder& folder, const TScreenRecord& screen,
                                         int screenNumber, const ImfPageEntry& entry, std::string_view text,
                                         const SubtitleTextStyle& style) {
  // The builder counts pages against the screen's MaxPages, and its Format gives the page width
  // used for each strip.
  SubtitlePageBuilder builder(screenNumber, screen, entry, screen.MaxPages());
  const PageFormat& format = builder.Format();

  // The subtitle is one paragraph of plain text in the 12-point face.
  RtfDocument document;
  RtfParagraph paragraph;
  RtfRun run;
  run.format.face = ToUtf8(style.fontName.isEmpty() ? kSongTiFamily : style.fontName);
  // Half-points, so 12 points is stored as 24.
  run.format.halfPoints = 2 * kPoints;
  run.text = std::string(text);
  paragraph.runs.push_back(run);
  // The paragraph's end mark gets the run's face and size, so the end of the paragraph is measured
  // like its text.
  paragraph.endFormat = run.format;
  document.paragraphs.push_back(paragraph);
  std::vector<std::string> lines = RichTextLayout(screen.MainWidth() + 7, kSubtitleRows).LineTexts(document);
  // A text without a display line still leaves the box one empty line, and
  // that is one black page.
  if (lines.empty()) lines.emplace_back();

  SubtitleConversion conversion{builder.File(), {}};
  // One strip is made for all lines; a null strip comes from a page format with no width.
  QImage strip = BlackImage(format.width, kSubtitleRows);
  for (const std::string& line : lines) {
    if (strip.isNull()) {
      builder.Append({});
    } else {
      // Cleared before each line so the previous line's pixels do not remain under the new one.
      strip.fill(Qt::black);
      DrawTextAtTopLeft(strip, line, style);
      builder.Append(PixelsOf(strip));
    }
    // The limit ends the conversion as soon as it is reached, also when the
    // text ended there.
    if (builder.Full()) {
      conversion.message = PageLimitMessage(builder.Limit());
      break;
    }
  }
  // Taken again after the appends: the copy made when `conversion` was built holds only the
  // builder's starting file.
  conversion.file = builder.File();
  WriteConversion(folder, screenNumber, conversion);
  return conversion;
}

QImage TitleTextPreview(std::string_view gbk, const SubtitleTextStyle& style, int width, int height) {
  QImage shown = BlackImage(width, height);
  const QImage text = DrawSubtitleStrip(gbk, style);
  if (shown.isNull() || text.isNull()) return shown;
  QPainter painter(&shown);
  // Left edge of the copied part: a 400-pixel text in a 256-pixel view gives 144, so columns 144
  // to 399 show; a narrower text gives 0 and is copied whole at the left.
  const int from = std::max(text.width() - width, 0);
  painter.drawImage(QPoint(0, 0), text, QRect(from, 0, std::min(text.width(), width), text.height()));
  return shown;
}

ImfPageRead LoadTitlePageImage(const WorkFolder& folder, const TScreenRecord& screen,
                               std::string_view fileName, int page, QImage& bitmap) {
  return LoadImfPageImage(folder, SubtitlePageFormat(screen), fileName, page, bitmap);
}
