/*
 * Saves an edited page picture into its screen's page-data file and settles pending canvas edits.
 * SaveEditedPage runs its checks in a fixed order: modified flag, page reference, file head, page
 * count, file length. The first check that fails sets the status, and only when all pass are the
 * bytes encoded and written. SaveCanvasEdits pastes a floating selection, looks up the screen and
 * clears the modified flag only on Written or NotModified. ConfirmSaveImageEdits puts an OK/Cancel
 * prompt around that and then redecodes the page. ReadPagePicture is the reading direction.
 */
#include "editor/page_save.h"

#include "editor/page_codec.h"
#include "editor/page_file.h"
#include "editor/screen_table.h"
#include "editor/work_files.h"
#include "platform/prompter.h"
#include "platform/work_folder.h"

PageSaveResult SaveEditedPage(const WorkFolder& folder, const TScreenRecord& screen, int screenIndex,
                              int page, const PagePixels& picture, bool modified) {
  // Starts as NotModified so the early return reports nothing to save; screenIndex and page ride
  // along for the refusal text.
  PageSaveResult r{PageSaveStatus::NotModified, screenIndex, page};
  if (!modified) return r;
  // Page numbers count from 1; a negative screen index means the edits belong to no file.
  if (screenIndex < 0 || page < 1) {
    r.status = PageSaveStatus::NoPage;
    return r;
  }
  const std::string name = WorkFiles::PingImf(ScreenNumber(screenIndex));
  const auto head = ReadImfHead(folder, name);
  if (!head) {
    r.status = PageSaveStatus::NoFile;
    return r;
  }
  if (page > head->pageCount) {
    r.status = PageSaveStatus::PageNotInFile;
    return r;
  }
  const PageFormat format = MainPageFormat(screen);
  const std::size_t pageSize = PageSize(format);
  // A file of another page size (the screen's size or colours changed since
  // it was written) would take the bytes across a page boundary.
  const std::uint64_t full = ImfFileSize(head->pageCount, pageSize);
  const auto size = folder.SizeOf(name).value_or(0);
  // A file of full length or one byte short passes. A missing file reads as size 0. A picture
  // larger than the format passes; only a smaller one is refused.
  if (pageSize == 0 || (size != full && size != full - 1) || picture.Width() < format.width ||
      picture.Height() < format.height) {
    r.status = PageSaveStatus::SizeMismatch;
    return r;
  }
  Bytes bytes(pageSize);
  EncodePageData(format, picture.View(), bytes);
  // A false from WriteImfPage is reported as PageNotInFile.
  r.status =
      WriteImfPage(folder, name, page, bytes) ? PageSaveStatus::Written : PageSaveStatus::PageNotInFile;
  return r;
}

std::string SaveRefusalText(const PageSaveResult& r) {
  const std::string name = WorkFiles::PingImf(ScreenNumber(r.screenIndex));
  switch (r.status) {
    case PageSaveStatus::Written:
    case PageSaveStatus::NotModified: return {};
    case PageSaveStatus::NoPage: return "修改不属于主区域数据文件中的页面, 未保存";
    case PageSaveStatus::NoFile: return "请先加载主区域数据文件 ";
    case PageSaveStatus::PageNotInFile:
      return name + " 中没有第 " + std::to_string(r.page) + " 页, 修改未保存";
    case PageSaveStatus::SizeMismatch: return name + " 的页面大小与屏幕参数不符, 修改未保存";
  }
  // Reached only for a status value outside the enumerators.
  return {};
}

PageSaveResult SaveCanvasEdits(PageCanvasModel& canvas, const WorkFolder& folder,
                               const ScreenLookup& screenOf) {
  // Pasting first makes a floating selection part of canvas.Page() before it is encoded.
  canvas.DropSelection(true);
  const CanvasPageRef ref = canvas.Edited();
  // No lookup function, or an index outside the table, leaves the status at NoPage.
  const TScreenRecord* screen = screenOf ? screenOf(ref.screenIndex) : nullptr;
  PageSaveResult r{PageSaveStatus::NoPage, ref.screenIndex, ref.page};
  if (!canvas.Modified()) {
    r.status = PageSaveStatus::NotModified;
  } else if (screen) {
    r = SaveEditedPage(folder, *screen, ref.screenIndex, ref.page, canvas.Page(), true);
  }
  // Any refusal keeps the flag set, so the edits stay pending.
  if (r.status == PageSaveStatus::Written || r.status == PageSaveStatus::NotModified) {
    canvas.SetImageModified(false);
  }
  return r;
}

void ConfirmSaveImageEdits(PageCanvasModel& canvas, const WorkFolder& folder, const ScreenLookup& screenOf,
                           Prompter& prompter, const std::function<void(const CanvasPageRef&)>& redecode) {
  if (!canvas.Modified()) {
    canvas.DropSelection(false);
    return;
  }
  if (prompter.ConfirmOkCancel(kSaveEditsTitle, kSaveEditsQuestion)) {
    const PageSaveResult r = SaveCanvasEdits(canvas, folder, screenOf);
    const std::string why = SaveRefusalText(r);
    if (!why.empty()) prompter.Warn(kSaveRefusalTitle, why);
  } else {
    canvas.DropSelection(false);
  }
  // Runs after OK and after Cancel, and after a refused save too; the flag is then cleared in
  // every case.
  if (redecode) redecode(canvas.Edited());
  canvas.SetImageModified(false);
}

std::optional<PagePixels> ReadPagePicture(const WorkFolder& folder, const TScreenRecord& screen,
                                          int screenIndex, int page) {
  const PageFormat format = MainPageFormat(screen);
  const ImfPageRead read =
      ReadImfPage(folder, WorkFiles::PingImf(ScreenNumber(screenIndex)), PageSize(format), page);
  // A missing file or page gives nullopt.
  if (read.status != ImfReadStatus::Read) return std::nullopt;
  // Sized to the format so that DecodePageData fills the whole picture.
  PagePixels picture(format.width, format.height);
  DecodePageData(format, read.page, picture.MutableView());
  return picture;
}
