#pragma once
// Drawing the subtitle: its text in the 12-point face into strips, the two
// conversions into Title<N>.imf, the edit's live preview and the decoding of
// a stored page for the panel's strip `Img_Title`.
//
// How the main window maps onto this file (N, Rec of the current screen):
//   ConvertSubtitleScroll(Rec, N, Mode, 0, Speed, 0, FontName)
//       -> ConvertSubtitleScroll(folder, Rec, N, entry, trimmed text, style)
//   ConvertSubtitleStatic(Rec, N, Mode, 0, Speed, Stay, FontName)
//       -> ConvertSubtitleStatic(folder, Rec, N, entry, text, style)
//   Edt_TitleChange's drawing      -> TitleTextPreview
//   LoadTitlePageBitmap(Rec, FileName, Bitmap, Page)
//       -> LoadTitlePageImage(folder, Rec, FileName, Page, Bitmap)
#include <QColor>
#include <QImage>
#include <QString>
#include <string>
#include <string_view>

#include "editor/page_file.h"
#include "editor/subtitle.h"

class TScreenRecord;
class WorkFolder;

// The colour of the conversion by the item of `Comb_TitleColor`: 0 red,
// 1 yellow, 2 green, anything else red.
QColor SubtitleColour(int colourIndex);
// The live preview's colour: 0 red, 1 yellow, anything else green.
QColor SubtitlePreviewColour(int colourIndex);

struct SubtitleTextStyle {
  QString fontName = QStringLiteral("宋体");  // the text of `Comb_Font`
  QColor colour = QColor(255, 0, 0);
};

// The text drawn at the top left of a black strip 8 pixels per text byte
// wide and 16 high (a null image for an empty text).
QImage DrawSubtitleStrip(std::string_view gbk, const SubtitleTextStyle& style);

// Scrolling: the trimmed text as one strip, cut into pages. Writes
// Title<N>.imf whole and returns the conversion (its message, when not
// empty, is for the window to show).
SubtitleConversion ConvertSubtitleScroll(const WorkFolder& folder, const TScreenRecord& screen,
                                         int screenNumber, const ImfPageEntry& entry, std::string_view text,
                                         const SubtitleTextStyle& style);

// Static: the untrimmed text broken into display lines at the main-area width
// + 7 pixels (the width of the hidden rich edit that did the wrapping), one
// line per page at the strip's top left, up to the screen's MaxPages (and
// 255). Writes Title<N>.imf whole; at the limit the message is
// "最多可编辑<MaxPages>页内容".
SubtitleConversion ConvertSubtitleStatic(const WorkFolder& folder, const TScreenRecord& screen,
                                         int screenNumber, const ImfPageEntry& entry, std::string_view text,
                                         const SubtitleTextStyle& style);

// What `Img_Title` shows while the text is typed: the text drawn 8 pixels per
// byte, and when it is wider than the strip its right-most `width` columns, so
// the end of the text stays in view.
QImage TitleTextPreview(std::string_view gbk, const SubtitleTextStyle& style, int width, int height = 16);

// One stored page of a subtitle page-data file, drawn into `bitmap`
// (Width × 16). `bitmap` is left as it was unless status is Read; a damaged
// file throws IoError before it is touched.
ImfPageRead LoadTitlePageImage(const WorkFolder& folder, const TScreenRecord& screen,
                               std::string_view fileName, int page, QImage& bitmap);
