#include "editor/subtitle_preview.h"

#include <algorithm>

#include "editor/page_file.h"
#include "editor/subtitle.h"
#include "editor/work_files.h"
#include "platform/io_error.h"

void SubtitlePreview::Start(const TScreenRecord& screen, int screenNumber, const WorkFolder& folder) {
  screen_ = screen;
  screenNumber_ = screenNumber;
  folder_ = folder;
  format_ = SubtitlePageFormat(screen);
  width_ = std::max(format_.width, 0);
  const std::size_t pixels = static_cast<std::size_t>(width_) * kSubtitleRows;
  frame_.assign(pixels, kLedBlack);
  strip_.assign(pixels, kLedBlack);
  outgoing_.assign(pixels, kLedBlack);
  pageIndex_ = 1;
  pageCount_ = 0;
  pageMode_ = 0;
  scrollOffset_ = 0;
  loadInterval_ = kStep;
  loadDue_.reset();
  stepDue_.reset();
  steps_ = 0;
  Changed();
}

void SubtitlePreview::HandOver() {
  stepDue_.reset();
  loadDue_ = clock_.Now() + loadInterval_;
}

void SubtitlePreview::Stop() {
  loadDue_.reset();
  stepDue_.reset();
}

std::optional<Clock::TimePoint> SubtitlePreview::NextDue() const {
  if (loadDue_ && stepDue_) return std::min(*loadDue_, *stepDue_);
  return loadDue_ ? loadDue_ : stepDue_;
}

void SubtitlePreview::RunDue() {
  // Only one of the two timers runs at a time: a load starts the steps and a
  // step that ends a page starts the next load (or hands back).
  while (const auto due = NextDue()) {
    if (*due > clock_.Now()) break;
    if (loadDue_ && *loadDue_ == *due)
      LoadPage();
    else
      Step();
  }
}

void SubtitlePreview::LoadPage() {
  loadDue_.reset();
  ImfPageRead read;
  try {
    read = ReadImfPage(folder_, WorkFiles::TitleImf(screenNumber_), PageSize(format_), pageIndex_);
  } catch (const IoError&) {
    // A damaged file is reported where the user works on it, not by a
    // preview that shows it again and again; here it ends the band's turn.
    read.status = ImfReadStatus::NoFile;
  }
  if (read.status != ImfReadStatus::Read) {
    // Nothing to show: a missing, empty or damaged file, or a page the file no
    // longer holds (it was converted again). Start over at page 1 next time.
    pageIndex_ = 1;
    GiveBack();
    return;
  }
  pageCount_ = read.pageCount;
  pageMode_ = read.entry.inEffect;
  std::vector<std::uint32_t> page(frame_.size(), kLedBlack);
  if (width_ > 0)
    DecodePageData(format_, read.page,
                   {reinterpret_cast<std::uint8_t*>(page.data()), static_cast<std::ptrdiff_t>(width_) * 4,
                    width_, kSubtitleRows});
  if (pageMode_ >= 16 && pageMode_ <= 19) {
    outgoing_ = strip_;
  } else {
    std::fill(frame_.begin(), frame_.end(), kLedBlack);
    Changed();
  }
  strip_ = std::move(page);
  if (pageMode_ == kSubtitleScrollMode) scrollOffset_ = width_;
  if (pageMode_ != kSubtitleScrollMode && pageMode_ != kSubtitleStaticMode) {
    // A mode the band cannot show: skip the page and let the main area go on.
    AdvancePage();
    GiveBack();
    return;
  }
  stepDue_ = clock_.Now() + kStep;
}

void SubtitlePreview::Step() {
  ++steps_;
  const Clock::TimePoint now = clock_.Now();
  stepDue_ = now + kStep;  // a repeating timer goes on until it is stopped
  if (pageMode_ == kSubtitleStaticMode) {
    loadInterval_ = kStaticHold;
    frame_ = strip_;
    Changed();
    stepDue_.reset();
    AdvancePage();
    GiveBack();
    return;
  }
  // Scrolling.
  loadInterval_ = kStep;
  const int o = --scrollOffset_;
  if (o < 0) {
    stepDue_.reset();
    const bool more = pageIndex_ < pageCount_;
    AdvancePage();
    if (more)
      loadDue_ = now + loadInterval_;
    else
      GiveBack();
    return;
  }
  const int w = width_;
  for (int y = 0; y < kSubtitleRows; ++y) {
    const auto row = static_cast<std::ptrdiff_t>(y) * w;
    std::copy_n(outgoing_.begin() + row + (w - o), o, frame_.begin() + row);
    std::copy_n(strip_.begin() + row, w - o, frame_.begin() + row + o);
  }
  Changed();
}

void SubtitlePreview::AdvancePage() {
  ++pageIndex_;
  if (pageIndex_ > pageCount_) pageIndex_ = 1;
}

void SubtitlePreview::GiveBack() {
  if (handBack_) handBack_();
}

void SubtitlePreview::Changed() {
  if (frameChanged_) frameChanged_();
}
