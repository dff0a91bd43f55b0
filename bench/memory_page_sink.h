#pragma once
// A page sink of the conversion benchmarks: pages go to memory, since the
// file write is not what is measured, and it is full at the area's 255 pages.
#include <cstddef>
#include <cstdint>
#include <span>

#include "editor/main_area_conversion.h"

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
