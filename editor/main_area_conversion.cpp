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

int MainPageLimit(const TScreenRecord& screen) { return std::clamp(screen.MaxPages(), 0, kMaxMainPages); }

ImfWorkingCopy ImfWorkingCopy::LoadOrStart(const TScreenRecord& screen, int screenNumber) {
  ImfWorkingCopy w;
  w.pageSize_ = MainPageSize(screen);
  const std::string name = WorkFiles::PingImf(screenNumber);
  if (w.pageSize_ == 0) throw IoError("颜色模式无效，无法生成主区域页面", name);
  const auto file = ProgramFolder().ReadIfExists(name);
  if (!file) {
    const std::uint8_t code = screen.Model() >= 2 ? 0xD1 : 0xC2;
    w.head_ = {static_cast<std::uint8_t>(screenNumber), code, static_cast<std::uint8_t>(screen.LayoutCode()), 2, 0};
    return w;
  }
  // The file is rewritten from these copies, so it must hold exactly what its
  // count promises; anything else would be carried into the new file.
  const Bytes& f = *file;
  if (f.size() < 6) throw IoError("主区域数据文件已损坏", name);
  const std::size_t c = f[4];
  const std::size_t headSize = 5 + 4 * c;
  if (f.size() != headSize + c * w.pageSize_ + 1 || f.back() != 0xAA)
    throw IoError("主区域数据文件已损坏或与显示屏尺寸不符", name);
  w.head_.assign(f.begin(), f.begin() + static_cast<std::ptrdiff_t>(headSize));
  w.pages_.assign(f.begin() + static_cast<std::ptrdiff_t>(headSize), f.end() - 1);
  return w;
}

ImfEntry ImfWorkingCopy::Entry(int k) const {
  const std::size_t at = 5 + 4 * static_cast<std::size_t>(k - 1);
  return {head_[at], head_[at + 1], head_[at + 2], head_[at + 3]};
}

void ImfWorkingCopy::SetEntry(int k, ImfEntry e) {
  const std::size_t at = 5 + 4 * static_cast<std::size_t>(k - 1);
  head_[at] = e.inEffect;
  head_[at + 1] = e.outEffect;
  head_[at + 2] = e.runSpeed;
  head_[at + 3] = e.stayTime;
}

void ImfWorkingCopy::Append(ImfEntry e, std::span<const std::uint8_t> page) {
  head_[4] = static_cast<std::uint8_t>(Count() + 1);
  head_.insert(head_.end(), {e.inEffect, e.outEffect, e.runSpeed, e.stayTime});
  pages_.insert(pages_.end(), page.begin(), page.end());
}

void ImfWorkingCopy::Remove(int first, int count) {
  const auto e0 = static_cast<std::ptrdiff_t>(5 + 4 * static_cast<std::size_t>(first - 1));
  head_.erase(head_.begin() + e0, head_.begin() + e0 + 4 * count);
  const auto p0 = static_cast<std::ptrdiff_t>(pageSize_ * static_cast<std::size_t>(first - 1));
  pages_.erase(pages_.begin() + p0, pages_.begin() + p0 + static_cast<std::ptrdiff_t>(pageSize_) * count);
  head_[4] = static_cast<std::uint8_t>(Count() - count);
}

Bytes ImfWorkingCopy::Whole() const {
  Bytes out;
  out.reserve(head_.size() + pages_.size() + 1);
  out.insert(out.end(), head_.begin(), head_.end());
  out.insert(out.end(), pages_.begin(), pages_.end());
  out.push_back(0xAA);
  return out;
}

namespace {

std::uint8_t Low(std::int32_t v) { return static_cast<std::uint8_t>(v); }

class AddSink final : public MainAreaPageSink {
 public:
  AddSink(ImfWorkingCopy& copy, TPageTable& table, MainFileNode& node, const std::string& path, int image,
          const EntryValues& values, int limit)
      : copy_(copy), table_(table), node_(node), path_(path), image_(image), values_(values), limit_(limit) {}

  std::size_t PageSize() const override { return copy_.PageSize(); }
  bool Full() const override { return copy_.Count() >= limit_; }

  bool EmitPage(std::span<const std::uint8_t> page) override {
    // Checked before the page goes in: a full area takes nothing, and the
    // one-byte count never wraps.
    if (Full()) {
      limitReached_ = true;
      return false;
    }
    if (page.size() != copy_.PageSize()) throw IoError("页面数据长度错误");
    const int k = copy_.Count() + 1;
    TPageRecord& r = table_[static_cast<std::size_t>(k)];
    ImfEntry e;
    if (!TrimBlanks(r.SourceName).empty()) {
      e = {Low(r.InEffect), Low(values_.outEffect), Low(r.RunSpeed), Low(r.StayTime)};
    } else {
      e = {Low(values_.inEffect), Low(values_.outEffect), Low(values_.runSpeed), Low(values_.stayTime)};
      r.SourceName = image_ == kImageRichText ? PageSourceName(path_) : std::string();
      r.InEffect = values_.inEffect;
      r.RunSpeed = values_.runSpeed;
      r.StayTime = values_.stayTime;
    }
    copy_.Append(e, page);
    node_.pages.push_back(MainPageNode::Plain(k));
    if (Full()) limitReached_ = true;
    return true;
  }

  bool LimitReached() const { return limitReached_; }

 private:
  ImfWorkingCopy& copy_;
  TPageTable& table_;
  MainFileNode& node_;
  const std::string& path_;
  int image_;
  EntryValues values_;
  int limit_;
  bool limitReached_ = false;
};

void SaveSetup() { SaveScreenSetup(LastScreenIndex, CurrentScreenIndex, ScreenTable); }

void ClampMarks(TScreenRecord& screen, int count) {
  if (screen.TimePage() > count) screen.SetTimePage(0);
  if (screen.LockedPage() > count) screen.SetLockedPage(0);
}

}  // namespace

AddReport ConvertMainAreaAdd(MainAreaState& state, const std::string& pathGbk, int image,
                             const EntryValues& values, const PageRenderer& render) {
  const int n = state.ScreenNumberOf();
  ImfWorkingCopy copy = ImfWorkingCopy::LoadOrStart(state.screen, n);
  TPageTable table = state.table;
  MainFileNode node{pathGbk, image, {}};
  const int limit = MainPageLimit(state.screen);
  AddSink sink(copy, table, node, pathGbk, image, values, limit);

  AddReport report;
  report.firstPage = copy.Count() + 1;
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
  const WorkFolder& folder = ProgramFolder();
  folder.WriteWhole(WorkFiles::PingImf(n), copy.Whole());
  SaveMainFileList(n, list);
  state.list = std::move(list);
  state.table = table;
  ClampMarks(state.screen, copy.Count());
  SaveSetup();
  report.result = AddResult::Added;
  return report;
}

void ConvertMainAreaDelete(MainAreaState& state, int fileIndex) {
  if (fileIndex < 0 || fileIndex >= static_cast<int>(state.list.files.size())) return;
  const int n = state.ScreenNumberOf();
  ImfWorkingCopy copy = ImfWorkingCopy::LoadOrStart(state.screen, n);
  MainFileList list = state.list;
  TPageTable table = state.table;
  const MainFileNode removed = list.files[static_cast<std::size_t>(fileIndex)];
  list.files.erase(list.files.begin() + fileIndex);

  const int u = static_cast<int>(removed.pages.size());
  if (u > 0) {
    const int f = removed.pages.front().Number();
    const int c = copy.Count();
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
    copy.Remove(f, u);
  }
  // The time page is wherever its node now is: before the deleted file it
  // keeps its number, behind it it moved up, inside it it is gone.
  const int count = copy.Count();
  const WorkFolder& folder = ProgramFolder();
  if (list.Empty()) {
    folder.Erase(WorkFiles::PingImf(n));
    folder.Erase(WorkFiles::PingLis(n));
  } else {
    if (count > 0)
      folder.WriteWhole(WorkFiles::PingImf(n), copy.Whole());
    else
      folder.Erase(WorkFiles::PingImf(n));
    SaveMainFileList(n, list);
  }
  state.list = std::move(list);
  state.table = table;
  state.screen.SetTimePage(state.list.TimePageNumber());
  ClampMarks(state.screen, count);
  if (state.list.Empty()) {
    state.screen.SetLockedPage(0);
    state.screen.SetTimePage(0);
  }
  SaveSetup();
}

void WriteMainPageEntry(MainAreaState& state, MainNodeRef node, ImfEntry entry, bool following) {
  const MainPageNode* page = state.list.Page(node);
  const int k = page ? page->Number() : 0;
  if (k < 1 || k > kMaxMainPages) return;
  if (entry.outEffect == 1) state.screen.SetTimePage(k);
  TPageRecord& r = state.table[static_cast<std::size_t>(k)];
  r.SourceName = PageSourceName(state.list.files[static_cast<std::size_t>(node.file)].text);
  r.InEffect = entry.inEffect;
  r.RunSpeed = entry.runSpeed;
  r.StayTime = entry.stayTime;

  const int n = state.ScreenNumberOf();
  const WorkFolder& folder = ProgramFolder();
  const std::string name = WorkFiles::PingImf(n);
  const auto size = folder.SizeOf(name);
  if (!size || *size == 0) return;
  const Bytes head = folder.ReadAll(name);
  const int c = head.size() > 4 ? head[4] : 0;
  auto patch = [&](int i, ImfEntry e) {
    const std::size_t at = 4 * static_cast<std::size_t>(i) + 1;
    if (i > c || at + 4 > head.size()) return;
    const std::uint8_t bytes[4] = {e.inEffect, e.outEffect, e.runSpeed, e.stayTime};
    folder.PatchAt(name, at, bytes);
  };
  patch(k, entry);
  if (entry.outEffect != 1 && following) {
    for (int i = k + 1; i <= c; ++i) {
      const bool timePage = state.screen.TimePage() != 0 && i == state.screen.TimePage();
      patch(i, timePage ? ImfEntry{1, 0, 0, 0} : entry);
    }
  }
}

void SetTimePage(MainAreaState& state, MainNodeRef node) {
  MainPageNode* page = state.list.Page(node);
  if (!page) return;
  const int k = page->Number();
  WriteMainPageEntry(state, node, ImfEntry{1, 1, 0, 0}, false);
  *page = MainPageNode::Time(k);
  state.screen.SetTimePage(k);
  SaveSetup();
  SaveMainFileList(state.ScreenNumberOf(), state.list);
}

void CancelTimePage(MainAreaState& state, MainNodeRef node, std::int32_t inEffect, std::int32_t runSpeed,
                    std::int32_t stayTime, bool following) {
  MainPageNode* page = state.list.Page(node);
  if (!page) return;
  const int k = page->Number();
  state.screen.SetTimePage(0);
  WriteMainPageEntry(state, node, ImfEntry{Low(inEffect), 0, Low(runSpeed), Low(stayTime)}, following);
  *page = MainPageNode::Plain(k);
  SaveSetup();
  SaveMainFileList(state.ScreenNumberOf(), state.list);
  ProgramFolder().Erase(WorkFiles::SignTime(state.ScreenNumberOf()));
}
