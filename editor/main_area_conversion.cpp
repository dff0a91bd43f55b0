#include "editor/main_area_conversion.h"

#include <algorithm>
#include <utility>
#include <vector>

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

bool HasMainAreaPages(const TScreenRecord& screen) {
  return screen.HasMainArea() == 1 && screen.MainWidth() > 0 && screen.MainHeight() > 0;
}

int MainPageLimit(const TScreenRecord& screen) {
  return std::clamp(screen.MaxPages(), 0, kMaxMainPages);
}

PageDataFile LoadOrStartMainFile(const WorkFolder& folder, const TScreenRecord& screen, int screenNumber) {
  const std::size_t pageSize = MainPageSize(screen);
  const std::string name = WorkFiles::PingImf(screenNumber);
  // A screen without a main area has a height of 0 and so no page size; it
  // is told as such, not as the colour mode it does not get to.
  if (!HasMainAreaPages(screen)) throw IoError(kNoMainAreaText, name);
  if (pageSize == 0) throw IoError("颜色模式无效，无法生成主区域页面", name);
  auto file = PageDataFile::Load(folder, name, pageSize);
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

void SaveSetup(const MainAreaState& state) {
  const ScreenDocument& doc = state.document;
  SaveScreenSetup(state.folder, doc.LastScreenIndex, doc.CurrentScreenIndex, doc.ScreenTable);
}

void ClampMarks(TScreenRecord& screen, int count) {
  if (screen.TimePage() > count) screen.SetTimePage(0);
  if (screen.LockedPage() > count) screen.SetLockedPage(0);
}

}  // namespace

AddReport ConvertMainAreaAdd(MainAreaState& state, const std::string& pathGbk, int image,
                             const EntryValues& values, const PageRenderer& render) {
  const int n = state.ScreenNumberOf();
  PageDataFile copy = LoadOrStartMainFile(state.folder, state.screen, n);
  TPageTable table = state.table;
  MainFileNode node{pathGbk, image, {}};
  const int limit = MainPageLimit(state.screen);
  AddSink sink(copy, table, node, pathGbk, image, values, limit);

  AddReport report;
  report.firstPage = copy.PageCount() + 1;
  RenderOutcome outcome;
  if (!sink.Full()) outcome = render(sink);
  report.pageLimitReached = sink.LimitReached() || sink.Full();
  Prompter& prompter = state.prompter;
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
  const Bytes pages = copy.ToBytes();
  SaveMainAreaFiles(state.folder, n, list, &pages);
  state.list = std::move(list);
  state.table = table;
  ClampMarks(state.screen, copy.PageCount());
  SaveSetup(state);
  report.result = AddResult::Added;
  return report;
}

namespace {

// Which data page each page node shows: its number when the data file holds
// it, 0 for a phantom. Two nodes claiming one page (a list that disagreed
// with its data file took new pages under numbers it already listed) leave
// it to the later node: pages are always appended, so the later claim is the
// one made against the real file.
std::vector<std::vector<int>> ClaimDataPages(const MainFileList& list, int dataPages) {
  std::vector<std::vector<int>> claims(list.files.size());
  std::vector<std::pair<int, int>> owner(static_cast<std::size_t>(dataPages) + 1, {-1, -1});
  for (std::size_t f = 0; f < list.files.size(); ++f) {
    const auto& pages = list.files[f].pages;
    claims[f].assign(pages.size(), 0);
    for (std::size_t p = 0; p < pages.size(); ++p) {
      const int k = pages[p].Number();
      if (k < 1 || k > dataPages) continue;
      auto& [of, op] = owner[static_cast<std::size_t>(k)];
      if (of >= 0) claims[static_cast<std::size_t>(of)][static_cast<std::size_t>(op)] = 0;
      of = static_cast<int>(f);
      op = static_cast<int>(p);
      claims[f][p] = k;
    }
  }
  return claims;
}

// `copy` with its pages (and their entries) in the order of `order`.
PageDataFile Reordered(const PageDataFile& copy, const std::vector<int>& order) {
  PageDataFile out({copy.HeadByte(0), copy.HeadByte(1), copy.HeadByte(2), copy.HeadByte(3)}, copy.PageSize());
  for (const int k : order) {
    const auto src = copy.Page(k);
    const auto dest = out.AppendPage(copy.Entry(k));
    std::copy(src.begin(), src.end(), dest.begin());
  }
  return out;
}

}  // namespace

void ConvertMainAreaDelete(MainAreaState& state, int fileIndex) {
  if (fileIndex < 0 || fileIndex >= static_cast<int>(state.list.files.size())) return;
  const int n = state.ScreenNumberOf();
  const PageDataFile copy = LoadOrStartMainFile(state.folder, state.screen, n);
  const int c = copy.PageCount();
  TPageTable table = state.table;

  // The pages that stay are those the remaining nodes show, in tree order,
  // numbered 1.. again; the deleted file takes away only the pages the data
  // file holds for it. For a list that agrees with its file this is the
  // plain move of the later pages up. A list that does not agree (pages
  // beyond the file, numbers out of order or claimed twice, no data file)
  // loses its phantom nodes, so afterwards the tree shows every page it
  // lists and new pages get numbers no node holds. Data pages that no node
  // showed are kept behind the listed ones: only the chosen file's go.
  const auto claims = ClaimDataPages(state.list, c);
  std::vector<bool> kept(static_cast<std::size_t>(c) + 1, true);
  for (const int k : claims[static_cast<std::size_t>(fileIndex)])
    if (k > 0) kept[static_cast<std::size_t>(k)] = false;
  MainFileList list;
  std::vector<int> order;
  for (std::size_t f = 0; f < state.list.files.size(); ++f) {
    if (static_cast<int>(f) == fileIndex) continue;
    const MainFileNode& from = state.list.files[f];
    MainFileNode& to = list.files.emplace_back(MainFileNode{from.text, from.image, {}});
    for (std::size_t p = 0; p < from.pages.size(); ++p) {
      const int k = claims[f][p];
      if (k == 0) continue;
      order.push_back(k);
      kept[static_cast<std::size_t>(k)] = false;
      const int now = static_cast<int>(order.size());
      to.pages.push_back(from.pages[p].IsTimePage() ? MainPageNode::Time(now) : MainPageNode::Plain(now));
      // The moved time page's record follows it, as its entry does.
      if (from.pages[p].IsTimePage() && now != from.pages[p].Number()) {
        TPageRecord& r = table[static_cast<std::size_t>(now)];
        r.SourceName = PageSourceName(from.text);
        r.InEffect = 1;
        r.RunSpeed = 0;
        r.StayTime = 0;
      }
    }
  }
  for (int k = 1; k <= c; ++k)
    if (kept[static_cast<std::size_t>(k)]) order.push_back(k);

  // Only the tree and the new file are renumbered; the live file is
  // replaced whole below, so it never holds a half-renumbered state.
  const PageDataFile out = Reordered(copy, order);
  const int count = out.PageCount();
  const Bytes pages = !list.Empty() && count > 0 ? out.ToBytes() : Bytes{};
  SaveMainAreaFiles(state.folder, n, list, pages.empty() ? nullptr : &pages);
  state.list = std::move(list);
  state.table = table;
  // The time page is wherever its node now is: before the deleted file it
  // keeps its number, behind it it moved up, inside it it is gone.
  state.screen.SetTimePage(state.list.TimePageNumber());
  ClampMarks(state.screen, count);
  if (state.list.Empty()) {
    state.screen.SetLockedPage(0);
    state.screen.SetTimePage(0);
  }
  SaveSetup(state);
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

  WriteImfPageEffect(state.folder, WorkFiles::PingImf(state.ScreenNumberOf()),
                     ImfEntryEdit{k, entry, following, state.screen.TimePage()});
}

void SetTimePage(MainAreaState& state, MainNodeRef node) {
  MainPageNode* page = state.list.Page(node);
  if (!page) return;
  const int k = page->Number();
  WriteMainPageEntry(state, node, ImfPageEntry{1, 1, 0, 0}, false);
  *page = MainPageNode::Time(k);
  state.screen.SetTimePage(k);
  SaveSetup(state);
  SaveMainFileList(state.folder, state.ScreenNumberOf(), state.list);
}

void CancelTimePage(MainAreaState& state, MainNodeRef node, std::int32_t inEffect, std::int32_t runSpeed,
                    std::int32_t stayTime, bool following) {
  MainPageNode* page = state.list.Page(node);
  if (!page) return;
  const int k = page->Number();
  state.screen.SetTimePage(0);
  WriteMainPageEntry(state, node, ImfPageEntry{Low(inEffect), 0, Low(runSpeed), Low(stayTime)}, following);
  *page = MainPageNode::Plain(k);
  SaveSetup(state);
  SaveMainFileList(state.folder, state.ScreenNumberOf(), state.list);
  state.folder.Erase(WorkFiles::SignTime(state.ScreenNumberOf()));
}
