#pragma once
// QImage side of the LED page codec (editor/page_codec.h, editor/page_file.h):
// pixel views over a QImage's own scanlines, and the three page operations of
// the main window in the form TFrm_Main calls them.
//
//   TFrm_Main::EncodePage(Screen, Canvas, Dest, Width, Height, PageNumber)
//       -> EncodePageImage(Screen, Canvas image, Dest, Width, Height)
//   TFrm_Main::DecodeImfPage(Screen, FileName, Page, Bitmap)
//       -> DecodeImfPageImage(Screen, FileName, Page, Bitmap), then the window
//          applies the returned entry to its controls (signals blocked) and,
//          unless status is NoFile or EmptyFile, clears the undo list, pushes
//          the shown page and opens the time tool window on the time page.
//   LoadTitlePageBitmap (subtitle strip)
//       -> LoadImfPageImage(SubtitlePageFormat(Screen), FileName, Page, Bitmap)
//   TFrm_Main::WritePageEffect -> WriteImfPageEffect (editor/page_file.h).
#include <QImage>
#include <cstdint>
#include <span>
#include <string_view>

#include "editor/page_codec.h"
#include "editor/page_file.h"

class TScreenRecord;
class WorkFolder;

// Views of a Format_RGB32 / Format_ARGB32 image. The read view does not
// detach the image; the writable view does (QImage::bits()).
PixelView PixelsOf(const QImage& image);
MutablePixelView MutablePixelsOf(QImage& image);

// Encodes the top-left Width × Height pixels of `canvas` with the screen's
// settings into the first PageSize bytes of `dest`. An image of another
// format is converted first; pixels outside a smaller image count as unlit.
void EncodePageImage(const PageFormat& format, const QImage& canvas, std::span<std::uint8_t> dest);
void EncodePageImage(const TScreenRecord& screen, const QImage& canvas, std::span<std::uint8_t> dest,
                     int width, int height);

// Makes `image` a Format_RGB32 image of the page's size (reusing its buffer
// when it already is one) and draws the page into it.
void DecodePageImage(const PageFormat& format, std::span<const std::uint8_t> page, QImage& image);

// Reads page `page` of the page-data file `fileName` in the program folder
// `folder` and, when it is there, draws it into `bitmap`. `bitmap` is left as
// it was unless status is Read. The result carries the page's entry and the
// file's page count; nothing is written anywhere. A short file throws IoError
// before `bitmap` is touched.
ImfPageRead LoadImfPageImage(const WorkFolder& folder, const PageFormat& format, std::string_view fileName,
                             int page, QImage& bitmap);

// The main window's DecodeImfPage: a main-area page (MainWidth × MainHeight)
// of `fileName` in `folder`.
ImfPageRead DecodeImfPageImage(const WorkFolder& folder, const TScreenRecord& screen,
                               std::string_view fileName, int page, QImage& bitmap);
