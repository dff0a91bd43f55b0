#pragma once
// A page sink of the conversion benchmarks: pages go to memory, since the
// file write is not what is measured, and it is full at the area's 255 pages;
// and the screen they convert for.
#include <cstddef>
#include <cstdint>
#include <span>

#include "editor/main_area_conversion.h"
#include "editor/screen_table.h"

class MemorySink final : public MainAreaPageSink {
 public:
  explicit MemorySink(std::size_t pageSize) : pageSize_(pageSize) {}
  std::size_t PageSize() const override { return pageSize_; }
  bool Full() const override { return pages_ >= 255; }
  bool EmitPage(std::span<const std::uint8_t> page) override {
    if (Full()) return false;
    last_.assign(page.begin(), page.end());
    ++pages_;
    return true;
  }
  int Pages() const { return pages_; }

 private:
  std::size_t pageSize_;
  int pages_ = 0;
  Bytes last_;
};

// A model-3 sign whose main area is the whole sign, of up to 255 pages.
inline TScreenRecord ConversionScreen(int width, int height, int colourMode) {
  TScreenRecord r = DefaultScreenRecord();
  r.SetModel(3);
  r.SetWidth(width);
  r.SetMainWidth(width);
  r.SetHeight(height);
  r.SetMainHeight(height);
  r.SetColourMode(colourMode);
  r.SetMaxPages(255);
  return r;
}
