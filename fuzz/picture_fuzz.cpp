// Pictures: a bitmap the user adds to the main area, read by Qt's image
// readers and converted into a page of Ping<N>.imf exactly as the file list
// adds it; and the same bytes as a picture of "Bmp Units" that the scan tab
// loads and shows stretched into its frame. The first byte picks the
// screen's pixel settings and main-area size; the rest is the picture.
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QPixmapCache>
#include <QString>

#include "editor/main_area_conversion.h"
#include "editor/page_file.h"
#include "editor/render/main_area_files.h"
#include "editor/screen_document.h"
#include "editor/work_files.h"
#include "fuzz/fuzz_support.h"
#include "platform/io_error.h"

namespace {

constexpr char kPicture[] = "picture.bmp";

TScreenRecord ScreenOf(std::uint8_t pick) {
  TScreenRecord r = DefaultScreenRecord();
  r.SetModel(pick % 5);
  r.SetColourMode(1 + ((pick >> 3) & 1));
  r.SetModuleStyle((pick >> 4) & 1);
  r.SetDataFlow((pick >> 5) & 1);
  // Small areas keep a run fast; the widths are not all multiples of 16.
  static constexpr int kWidths[] = {8, 40, 64, 120};
  r.SetWidth(kWidths[(pick >> 6) & 3]);
  r.SetMainWidth(r.Width());
  r.SetHeight(16 * (1 + ((pick >> 2) & 1)));
  r.SetMainHeight(r.Height());
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The scan tab's picture is a pixmap, which wants a GUI application; the
  // offscreen platform needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt warns of every bad picture on the console; a run reads thousands.
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  static int argc = 1;
  static char name[] = "picture_fuzz";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = new QGuiApplication(argc, argv);
  (void)app;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzBytes in(data, size);
  const std::uint8_t pick = in.Byte();
  PutFuzzFile(kPicture, in.Rest());
  const WorkFolder& folder = FuzzFolder();
  EraseFuzzFile(WorkFiles::PingImf(1));
  EraseFuzzFile(WorkFiles::PingLis(1));

  ScreenDocument doc;
  doc.ScreenTable[0] = ScreenOf(pick);
  MainFileList list;
  MainAreaState state{doc.ScreenTable[0], 0, list, doc.PageTable, doc, folder, FuzzPrompter()};
  const std::string path = folder.PathOf(kPicture).string();
  try {
    const AddReport report = AddMainAreaFile(state, path, {0, 0, 0, 1});
    // A picture is one page, or nothing when no reader takes it.
    const auto imf = folder.SizeOf(WorkFiles::PingImf(1));
    if (report.result == AddResult::Added) {
      FUZZ_CHECK(report.pagesAdded == 1 && list.files.size() == 1);
      FUZZ_CHECK(imf && *imf == ImfFileSize(1, MainPageSize(doc.ScreenTable[0])));
    } else {
      FUZZ_CHECK(!imf && list.files.empty());
    }
  } catch (const IoError&) {
    FUZZ_CHECK(!folder.SizeOf(WorkFiles::PingImf(1)));
  }

  // The scan tab's frame is 324 x 130 and stretches its picture. The cache
  // knows a file by name, size and time: every input is read afresh.
  QPixmapCache::clear();
  const QPixmap scan(QString::fromStdString(path));
  if (!scan.isNull()) {
    const QImage shown = scan.scaled(324, 130).toImage();
    FUZZ_CHECK(shown.width() == 324 && shown.height() == 130);
  }
  return 0;
}
