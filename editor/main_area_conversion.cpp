#include "editor/main_area_conversion.h"

#include <algorithm>

#include "editor/work_files.h"
#include "platform/io_error.h"
#include "platform/prompter.h"
#include "platform/work_folder.h"

std::size_t MainPageSize(const TScreenRecord& screen) {
  const int cm = screen.ColourMode();
  if ((cm != 1 && cm != 2) || screen.MainWidth() <= 0 || screen.MainHeight() <= 0) return 0;
  return static_cast<std::size_t>(screen.MainWidth()) * static_cast<std::size_t>(screen.MainHeight()) /
         static_cast<std::size_t>(8 / cm);
}

int MainPageLimit(const TScreenRecord& screen) {
  return std::clamp(screen.MaxPages(), 0, kMaxMainPages);
}

PageDataFile LoadOrStartMainFile(const TScreenRecord& screen, int screenNumber) {
  const std::size_t pageSize = MainPageSize(screen);
  const std::string name = WorkFiles::PingImf(screenNumber);
  if (pageSize == 0) throw IoError("颜色模式无效，无法生成主区域页面", name);
  auto file = PageDataFile::Load(ProgramFolder(), name, pageSize);
  return file ? std::move(*file) : PageDataFile::NewMainArea(screenNumber, screen, pageSize);
}

namespace {

std::uint8_t Low(std::int32_t v) {
  return static_cast<std::uint8_t>(v);
}

class AddSink final : public MainAreaPageSink {
 public:
  AddSink(PageDataFile& copy, TPageTable& table, MainFileNode& node, const std::string& path, int image,
          const EntryValues& values, int limit)
      : copy_(copy), table_(table), node_(node), path_(path), image_(image), values_(values), limit_(limit) {}

  std::size_t PageSize() const override { return copy_.PageSize(); }
  bool Full() const override { return copy_.PageCount() >= limit_; }

  bool EmitPage(std::span<const std::uint8_t> page) override {
    // Checked before the page goes in: a full area takes nothing, and the
    // one-byte count never wraps.
    if (Full()) {
      limitReached_ = true;
      return false;
    }
    if (page.size() != copy_.PageSize()) throw IoError("页面数据长度错误");
    const int k = copy_.PageCount() + 1;
    TPageRecord& r = table_[static_cast<std::size_t>(k)];
    ImfPageEntry e;
    if (!TrimBlanks(r.SourceName).empty()) {
      e = {Low(r.InEffect), Low(values_.outEffect), Low(r.RunSpeed), Low(r.StayTime)};
    } else {
      e = {Low(values_.inEffect), Low(values_.outEffect), Low(values_.runSpeed), Low(values_.stayTime)};
      r.SourceName = image_ == kImageRichText ? PageSourceName(path_) : std::string();
      r.InEffect = values_.inEffect;
      r.RunSpeed = values_.runSpeed;
      r.StayTime = values_.stayTime;
    }
    const auto dest = copy_.AppendPage(e);
    std::copy(page.begin(), page.end(), dest.begin());
    node_.pages.push_back(MainPageNode::Plain(k));
    if (Full()) limitReached_ = true;
    return true;
  }

  bool LimitReached() const { return limitReached_; }

 private:
  PageDataFile& copy_;
  TPageTable& table_;
  MainFileNode& node_;
  const std::string& path_;
  int image_;
  EntryValues values_;
  int limit_;
  bool limitReached_ = false;
};

// Ping<N>.imf and ping<N>.lis change together or not at all. The list is
// small, so it goes first and is put back when the data file cannot be
// replaced (or erased); the data file, up to 65 MB, is never rewritten twice.
template <class WriteImf>
void CommitMainAreaFiles(int n, const MainFileList& list, WriteImf&& writeImf) {
  const WorkFolder& folder = ProgramFolder();
  const std::string lisName = WorkFiles::PingLis(n);
  const auto oldLis = folder.ReadIfExists(lisName);
  if (list.Empty())
    folder.Erase(lisName);
  else
    SaveMainFileList(n, list);
  try {
    writeImf(folder);
  } catch (...) {
    try {
      if (oldLis)
        folder.WriteWhole(lisName, *oldLis);
      else
        folder.Erase(lisName);
    } catch (...) {
      // The first error is the one to report.
    }
    throw;
  }
}

void SaveSetup(const ScreenDocument& doc) {
  SaveScreenSetup(doc.LastScreenIndex, doc.CurrentScreenIndex, doc.ScreenTable);
}

void ClampMarks(TScreenRecord& screen, int count) {
  if (screen.TimePage() > count) screen.SetTimePage(0);
  if (screen.LockedPage() > count) screen.SetLockedPage(0);
}

}  // namespace

AddReport ConvertMainAreaAdd(MainAreaState& state, const std::string& pathGbk, int image,
                             const EntryValues& values, const PageRenderer& render) {
  const int n = state.ScreenNumberOf();
  PageDataFile copy = LoadOrStartMainFile(state.screen, n);
  TPageTable table = state.table;
  MainFileNode node{pathGbk, image, {}};
  const int limit = MainPageLimit(state.screen);
  AddSink sink(copy, table, node, pathGbk, image, values, limit);

  AddReport report;
  report.firstPage = copy.PageCount() + 1;
  RenderOutcome outcome;
  if (!sink.Full()) outcome = render(sink);
  report.pageLimitReached = sink.LimitReached() || sink.Full();
  Prompter& prompter = CurrentPrompter();
  if (outcome.refused) {
    prompter.Warn("提示", outcome.message);
    report.result = AddResult::Refused;
    return report;
  }
  if (report.pageLimitReached)
    prompter.Message("", "最多可编辑" + std::to_string(limit) + "页内容", MsgIcon::None, MsgButtons::Ok);
  report.pagesAdded = static_cast<int>(node.pages.size());
  if (report.pagesAdded == 0) {
    report.result = AddResult::NothingAdded;
    return report;
  }

  MainFileList list = state.list;
  list.files.push_back(std::move(node));
  CommitMainAreaFiles(
      n, list, [&](const WorkFolder& folder) { folder.WriteWhole(WorkFiles::PingImf(n), copy.ToBytes()); });
  state.list = std::move(list);
  state.table = table;
  ClampMarks(state.screen, copy.PageCount());
  SaveSetup(state.document);
  report.result = AddResult::Added;
  return report;
}

void ConvertMainAreaDelete(MainAreaState& state, int fileIndex) {
  if (fileIndex < 0 || fileIndex >= static_cast<int>(state.list.files.size())) return;
  const int n = state.ScreenNumberOf();
  PageDataFile copy = LoadOrStartMainFile(state.screen, n);
  MainFileList list = state.list;
  TPageTable table = state.table;
  const MainFileNode removed = list.files[static_cast<std::size_t>(fileIndex)];
  list.files.erase(list.files.begin() + fileIndex);

  const int u = static_cast<int>(removed.pages.size());
  if (u > 0) {
    const int f = removed.pages.front().Number();
    const int c = copy.PageCount();
    if (f < 1 || f + u - 1 > c) throw IoError("主区域文件列表与数据文件不符", WorkFiles::PingImf(n));
    // Only the tree and the new file are renumbered; the live file is
    // replaced whole below, so it never holds a half-renumbered state.
    for (auto& file : list.files) {
      for (auto& page : file.pages) {
        const int k = page.Number();
        if (k <= f + u - 1) continue;
        page = page.IsTimePage() ? MainPageNode::Time(k - u) : MainPageNode::Plain(k - u);
        if (page.IsTimePage()) {
          TPageRecord& r = table[static_cast<std::size_t>(k - u)];
          r.SourceName = PageSourceName(file.text);
          r.InEffect = 1;
          r.RunSpeed = 0;
          r.StayTime = 0;
        }
      }
    }
    copy.RemovePages(f, u);
  }
  // The time page is wherever its node now is: before the deleted file it
  // keeps its number, behind it it moved up, inside it it is gone.
  const int count = copy.PageCount();
  CommitMainAreaFiles(n, list, [&](const WorkFolder& folder) {
    if (!list.Empty() && count > 0)
      folder.WriteWhole(WorkFiles::PingImf(n), copy.ToBytes());
    else
      folder.Erase(WorkFiles::PingImf(n));
  });
  state.list = std::move(list);
  state.table = table;
  state.screen.SetTimePage(state.list.TimePageNumber());
  ClampMarks(state.screen, count);
  if (state.list.Empty()) {
    state.screen.SetLockedPage(0);
    state.screen.SetTimePage(0);
  }
  SaveSetup(state.document);
}

void WriteMainPageEntry(MainAreaState& state, MainNodeRef node, ImfPageEntry entry, bool following) {
  const MainPageNode* page = state.list.Page(node);
  const int k = page ? page->Number() : 0;
  if (k < 1 || k > kMaxMainPages) return;
  if (entry.outEffect == 1) state.screen.SetTimePage(k);
  TPageRecord& r = state.table[static_cast<std::size_t>(k)];
  r.SourceName = PageSourceName(state.list.files[static_cast<std::size_t>(node.file)].text);
  r.InEffect = entry.inEffect;
  r.RunSpeed = entry.runSpeed;
  r.StayTime = entry.stayTime;

  WriteImfPageEffect(ProgramFolder(), WorkFiles::PingImf(state.ScreenNumberOf()),
                     ImfEntryEdit{k, entry, following, state.screen.TimePage()});
}

void SetTimePage(MainAreaState& state, MainNodeRef node) {
  MainPageNode* page = state.list.Page(node);
  if (!page) return;
  const int k = page->Number();
  WriteMainPageEntry(state, node, ImfPageEntry{1, 1, 0, 0}, false);
  *page = MainPageNode::Time(k);
  state.screen.SetTimePage(k);
  SaveSetup(state.document);
  SaveMainFileList(state.ScreenNumberOf(), state.list);
}

void CancelTimePage(MainAreaState& state, MainNodeRef node, std::int32_t inEffect, std::int32_t runSpeed,
                    std::int32_t stayTime, bool following) {
  MainPageNode* page = state.list.Page(node);
  if (!page) return;
  const int k = page->Number();
  state.screen.SetTimePage(0);
  WriteMainPageEntry(state, node, ImfPageEntry{Low(inEffect), 0, Low(runSpeed), Low(stayTime)}, following);
  *page = MainPageNode::Plain(k);
  SaveSetup(state.document);
  SaveMainFileList(state.ScreenNumberOf(), state.list);
  ProgramFolder().Erase(WorkFiles::SignTime(state.ScreenNumberOf()));
}
