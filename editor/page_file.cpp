/*
 * Reads, builds and rewrites page-data files in the layout set out in page_file.h. PageDataFile
 * holds a whole file in memory as a four-byte head, one entry per page and the joined page bytes,
 * and its page count is the size of the entry list. Parse splits file bytes into these parts and
 * ToBytes joins them back with the count and end byte. The free functions work on the file on disk
 * by offset instead: ImfReader reads only the pieces needed, and the writers patch those bytes in
 * place. Every offset follows from the count byte, so each path either checks that count against
 * the file size or clamps page numbers to entries that lie inside the file.
 */
#include "editor/page_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "editor/screen_table.h"
#include "platform/io_error.h"
#include "platform/work_folder.h"

namespace {

std::string NameText(std::string_view name) {
  return std::string(name);
}

// pageCount 0 is used when the file cannot even hold its header.
IoError ShortFile(std::string_view name, int pageCount) {
  return IoError(
      "页面数据文件 " + NameText(name) + " 已损坏: 文件太短, 不足 " + std::to_string(pageCount) + " 页",
      NameText(name));
}

// Byte order in the file: inEffect, outEffect, runSpeed, stayTime; PutEntry writes the same order.
ImfPageEntry EntryAt(std::span<const std::uint8_t> b, std::size_t at) {
  return {b[at], b[at + 1], b[at + 2], b[at + 3]};
}

void PutEntry(std::span<std::uint8_t> b, std::size_t at, ImfPageEntry e) {
  b[at] = e.inEffect;
  b[at + 1] = e.outEffect;
  b[at + 2] = e.runSpeed;
  b[at + 3] = e.stayTime;
}

// Reads pieces of an existing file at their offsets: a page is found by
// seeking, so showing one page never loads the other 254.
class ImfReader {
 public:
  // The size comes from the caller, not from the open file, so Size() reports what the caller
  // measured.
  ImfReader(const WorkFolder& folder, std::string_view name, std::uint64_t size)
      : path_(folder.PathOf(name)), size_(size), fd_(OpenRegularForReading(path_)) {}
  ~ImfReader() { ::close(fd_); }
  ImfReader(const ImfReader&) = delete;
  ImfReader& operator=(const ImfReader&) = delete;
  std::uint64_t Size() const { return size_; }
  void ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
      // pread reads at an absolute offset without moving a shared file position; the loop finishes
      // short reads.
      const ssize_t n = ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      // A return of 0 means the file ended before `out` was filled, which is treated as a read
      // failure.
      if (n <= 0) throw IoError("读文件 " + path_.string() + " 失败", path_.string());
      done += static_cast<std::size_t>(n);
    }
  }
  std::uint8_t ByteAt(std::uint64_t offset) {
    std::uint8_t b = 0;
    ReadAt(offset, {&b, 1});
    return b;
  }

 private:
  std::filesystem::path path_;
  std::uint64_t size_;
  int fd_;
};

// The page count of a non-empty file; IoError when the file ends before it.
int PageCountOf(ImfReader& reader, std::string_view name) {
  // Fewer than 5 bytes means byte 4, the count C, is absent.
  if (reader.Size() < kImfHeadSize) throw ShortFile(name, 0);
  return reader.ByteAt(4);
}

// Every page must be there before one is shown; the end byte may be missing.
void CheckPagesPresent(std::uint64_t size, int pageCount, std::size_t pageSize, std::string_view name) {
  // ImfFileSize − 1 is the size without the end byte. With C 2 and S 10 that is 33: a 33-byte file
  // passes, a 32-byte one throws.
  if (size < ImfFileSize(pageCount, pageSize) - 1) throw ShortFile(name, pageCount);
}

}  // namespace

// Head bytes: screen number, command code by card model, low byte of LayoutCode (the cast
// truncates), area kind.
PageDataFile PageDataFile::NewMainArea(int screenNumber, const TScreenRecord& screen, std::size_t pageSize) {
  return PageDataFile({static_cast<std::uint8_t>(screenNumber), MainAreaCommand(screen.Model()),
                       static_cast<std::uint8_t>(screen.LayoutCode()), kAreaKindMain},
                      pageSize);
}

PageDataFile PageDataFile::NewSubtitle(int screenNumber, const TScreenRecord& screen, std::size_t pageSize) {
  return PageDataFile({static_cast<std::uint8_t>(screenNumber), SubtitleCommand(screen.Model()),
                       static_cast<std::uint8_t>(screen.LayoutCode()), kAreaKindSubtitle},
                      pageSize);
}

PageDataFile PageDataFile::Parse(std::span<const std::uint8_t> file, std::size_t pageSize,
                                 std::string_view name) {
  if (file.size() < kImfHeadSize) throw ShortFile(name, 0);
  const int count = file[4];
  // This guarantees that the page bytes read below lie inside `file`: their end is 5 + 4C + SC,
  // the size without the end byte.
  CheckPagesPresent(file.size(), count, pageSize, name);
  PageDataFile f({file[0], file[1], file[2], file[3]}, pageSize);
  f.entries_.reserve(static_cast<std::size_t>(count));
  for (int k = 1; k <= count; ++k) f.entries_.push_back(EntryAt(file, ImfEntryOffset(k)));
  const auto first = file.begin() + static_cast<std::ptrdiff_t>(ImfPageOffset(count, pageSize, 1));
  // The end byte, if present, is not kept; ToBytes writes it again.
  f.pages_.assign(first, first + static_cast<std::ptrdiff_t>(pageSize * static_cast<std::size_t>(count)));
  return f;
}

std::optional<PageDataFile> PageDataFile::Load(const WorkFolder& folder, std::string_view name,
                                               std::size_t pageSize) {
  // The page count is one byte: no page-data file is larger than 255 pages.
  const auto data = folder.ReadIfExists(name, ImfFileSize(255, pageSize));
  if (!data) return std::nullopt;
  return Parse(*data, pageSize, name);
}

ImfPageEntry PageDataFile::Entry(int page) const {
  // Pages are 1-based, so page k is entries_[k − 1].
  if (page < 1 || page > PageCount()) throw std::out_of_range("page not in the page-data file");
  return entries_[static_cast<std::size_t>(page - 1)];
}

void PageDataFile::SetEntry(int page, ImfPageEntry entry) {
  if (page < 1 || page > PageCount()) throw std::out_of_range("page not in the page-data file");
  entries_[static_cast<std::size_t>(page - 1)] = entry;
}

std::span<std::uint8_t> PageDataFile::Page(int page) {
  if (page < 1 || page > PageCount()) throw std::out_of_range("page not in the page-data file");
  // Page k starts (k − 1) × pageSize_ bytes into pages_.
  return std::span(pages_).subspan(pageSize_ * static_cast<std::size_t>(page - 1), pageSize_);
}

std::span<const std::uint8_t> PageDataFile::Page(int page) const {
  if (page < 1 || page > PageCount()) throw std::out_of_range("page not in the page-data file");
  return std::span(pages_).subspan(pageSize_ * static_cast<std::size_t>(page - 1), pageSize_);
}

std::span<std::uint8_t> PageDataFile::AppendPage(ImfPageEntry entry) {
  // C is stored in one byte, so a 256th page cannot be written.
  if (PageCount() >= kImfMaxPages) throw std::length_error("a page-data file holds at most 255 pages");
  entries_.push_back(entry);
  // The resize can move pages_, so spans from earlier Page calls must not be kept across an
  // append.
  pages_.resize(pages_.size() + pageSize_, 0);
  return Page(PageCount());
}

void PageDataFile::RemovePages(int first, int count) {
  // A count of 0 or less returns before `first` is checked.
  if (count <= 0) return;
  // first + count − 1 is the last page removed; first 3 and count 2 of 4 pages removes pages 3 and
  // 4.
  if (first < 1 || first + count - 1 > PageCount())
    throw std::out_of_range("pages not in the page-data file");
  const auto from = static_cast<std::size_t>(first - 1);
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(from),
                 entries_.begin() + static_cast<std::ptrdiff_t>(from + static_cast<std::size_t>(count)));
  // The same range, scaled by the page size, keeps entries and pages paired.
  pages_.erase(
      pages_.begin() + static_cast<std::ptrdiff_t>(from * pageSize_),
      pages_.begin() + static_cast<std::ptrdiff_t>((from + static_cast<std::size_t>(count)) * pageSize_));
}

Bytes PageDataFile::ToBytes() const {
  const int count = PageCount();
  Bytes out(ImfFileSize(count, pageSize_));
  std::copy(head_.begin(), head_.end(), out.begin());
  // C is taken from the entry list, which AppendPage and the one-byte count in Parse keep at 255
  // or below.
  out[4] = static_cast<std::uint8_t>(count);
  for (int k = 1; k <= count; ++k)
    PutEntry(out, ImfEntryOffset(k), entries_[static_cast<std::size_t>(k - 1)]);
  std::copy(pages_.begin(), pages_.end(),
            out.begin() + static_cast<std::ptrdiff_t>(ImfPageOffset(count, pageSize_, 1)));
  // The end byte goes last, at 5 + 4C + SC.
  out.back() = kImfEndByte;
  return out;
}

void PageDataFile::Save(const WorkFolder& folder, std::string_view name) const {
  folder.WriteWhole(name, ToBytes());
}

EntryControls EntryControlsFor(const ImfPageEntry& entry, bool singlePageTree, std::uint32_t randomBits) {
  EntryControls c;
  c.inModeIndex = entry.inEffect;
  c.runSpeed = entry.runSpeed;
  c.stayTime = entry.stayTime;
  // Same rule as PreviewEffectFor: a stored 0 previews as 1..15.
  if (entry.inEffect == 0) {
    c.previewInEffect = 1 + static_cast<int>(randomBits % 15);
  } else {
    c.previewInEffect = entry.inEffect;
    // Effect 1 of a lone page is the static display item at the list's end.
    c.staticText = entry.inEffect == 1 && singlePageTree;
  }
  return c;
}

ImfPageRead ReadImfPage(const WorkFolder& folder, std::string_view name, std::size_t pageSize, int page) {
  ImfPageRead result;
  const auto size = folder.SizeOf(name);
  // A missing file keeps the default status NoFile.
  if (!size) return result;
  if (*size == 0) {
    result.status = ImfReadStatus::EmptyFile;
    return result;
  }
  ImfReader reader(folder, name, *size);
  // Throws IoError before any entry or page is read.
  result.pageCount = PageCountOf(reader, name);
  CheckPagesPresent(*size, result.pageCount, pageSize, name);
  // An out-of-range page still reports pageCount.
  if (page < 1 || page > result.pageCount) {
    result.status = ImfReadStatus::NoPage;
    return result;
  }
  std::array<std::uint8_t, kImfEntrySize> entry{};
  reader.ReadAt(ImfEntryOffset(page), entry);
  Bytes bytes(pageSize);
  // The page offset depends on C: with C 3, S 100 and page 2 it is 5 + 12 + 100 = 117.
  reader.ReadAt(ImfPageOffset(result.pageCount, pageSize, page), bytes);
  result.entry = EntryAt(entry, 0);
  result.page = std::move(bytes);
  result.status = ImfReadStatus::Read;
  return result;
}

std::optional<ImfHead> ReadImfHead(const WorkFolder& folder, std::string_view name) {
  const auto size = folder.SizeOf(name);
  if (!size || *size == 0) return std::nullopt;
  ImfReader reader(folder, name, *size);
  ImfHead head;
  head.pageCount = PageCountOf(reader, name);
  // Counts only entries wholly inside the file: size 13 with C 5 gives (13 − 5) / 4 = 2.
  const int inside =
      static_cast<int>(std::min<std::uint64_t>(head.pageCount, (*size - kImfHeadSize) / kImfEntrySize));
  // ImfEntryOffset(inside + 1) is 5 + 4 × inside, the head plus those entries.
  Bytes bytes(ImfEntryOffset(inside + 1));
  reader.ReadAt(0, bytes);
  std::copy_n(bytes.begin(), 4, head.head.begin());
  for (int k = 1; k <= inside; ++k) head.entries.push_back(EntryAt(bytes, ImfEntryOffset(k)));
  return head;
}

int WriteImfPageEffect(const WorkFolder& folder, std::string_view name, const ImfEntryEdit& edit) {
  const auto size = folder.SizeOf(name);
  if (!size || *size == 0) return 0;
  int count = 0;
  {
    // The reader is closed at the end of this scope, before the file is patched.
    ImfReader reader(folder, name, *size);
    count = PageCountOf(reader, name);
  }
  // Only entries 1..C that lie wholly inside the file are written: page 0 or
  // a page beyond C would land on the header or on page data.
  const int inside = static_cast<int>(std::min<std::uint64_t>(count, (*size - kImfHeadSize) / kImfEntrySize));
  const int k = edit.page;
  if (k < 1 || k > inside) return 0;
  // OutEffect 1 marks the time page's entry, so that entry is never spread.
  const bool spread = edit.spreadToFollowing && edit.entry.outEffect != 1;
  const int last = spread ? inside : k;
  // The block k..last is read, changed and written back in one patch, so the
  // time page's own entry goes back as it was.
  Bytes block(kImfEntrySize * static_cast<std::size_t>(last - k + 1));
  {
    ImfReader reader(folder, name, *size);
    reader.ReadAt(ImfEntryOffset(k), block);
  }
  int written = 0;
  for (int i = k; i <= last; ++i) {
    // E.g. k 2, inside 5 and timePage 4 writes entries 2, 3 and 5 and returns 3.
    if (i != k && i == edit.timePage) continue;
    PutEntry(block, kImfEntrySize * static_cast<std::size_t>(i - k), edit.entry);
    ++written;
  }
  // One patch covers the whole block k..last.
  folder.PatchAt(name, ImfEntryOffset(k), block);
  return written;
}

bool WriteImfPage(const WorkFolder& folder, std::string_view name, int page,
                  std::span<const std::uint8_t> pageBytes) {
  const auto size = folder.SizeOf(name);
  if (!size || *size == 0) return false;
  int count = 0;
  {
    ImfReader reader(folder, name, *size);
    count = PageCountOf(reader, name);
  }
  // This check comes before the size check, so a bad page number returns false even on a short
  // file.
  if (page < 1 || page > count) return false;
  // The page size is taken from pageBytes.size().
  CheckPagesPresent(*size, count, pageBytes.size(), name);
  folder.PatchAt(name, ImfPageOffset(count, pageBytes.size(), page), pageBytes);
  return true;
}
