/*
 * Holds a page image as width × height 32-bit pixels in one row-major buffer, and hands out views
 * of it to the effect code. It also offers fill, copy and paste. Negative sizes become 0, and each
 * rectangle operation clips to the image, so parts outside it are skipped rather than written.
 */
#include "editor/page_pixels.h"

#include <algorithm>
#include <cstring>

PagePixels::PagePixels(int width, int height, std::uint32_t fill)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), fill) {}

PixelView PagePixels::View() const {
  // The row stride is width × 4 bytes, with no padding between rows.
  return {reinterpret_cast<const std::uint8_t*>(pixels_.data()), static_cast<std::ptrdiff_t>(width_) * 4,
          width_, height_};
}

MutablePixelView PagePixels::MutableView() {
  return {reinterpret_cast<std::uint8_t*>(pixels_.data()), static_cast<std::ptrdiff_t>(width_) * 4, width_,
          height_};
}

void PagePixels::Fill(std::uint32_t argb) {
  std::fill(pixels_.begin(), pixels_.end(), argb);
}

void PagePixels::Fill(PixelRect r, std::uint32_t argb) {
  const int left = std::max(r.left, 0), right = std::min(r.right, width_);
  const int top = std::max(r.top, 0), bottom = std::min(r.bottom, height_);
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) Set(x, y, argb);
  }
}

PagePixels PagePixels::Copy(PixelRect r) const {
  // Parts of r outside this image keep the new image's fill.
  PagePixels out(r.Width(), r.Height());
  const int left = std::max(r.left, 0), right = std::min(r.right, width_);
  const int top = std::max(r.top, 0), bottom = std::min(r.bottom, height_);
  for (int y = top; y < bottom; ++y) {
    // Destination coordinates are shifted by r's corner, so r.left maps to column 0.
    for (int x = left; x < right; ++x) out.Set(x - r.left, y - r.top, At(x, y));
  }
  return out;
}

void PagePixels::Paste(const PagePixels& picture, int x0, int y0) {
  const int left = std::max(x0, 0), right = std::min(x0 + picture.Width(), width_);
  const int top = std::max(y0, 0), bottom = std::min(y0 + picture.Height(), height_);
  // No horizontal overlap; when rows do not overlap, the loop does not run.
  if (right <= left) return;
  for (int y = top; y < bottom; ++y) {
    // The source column is left − x0; x0 −3 gives left 0 and reads from picture column 3.
    std::memcpy(&pixels_[Index(left, y)], &picture.pixels_[picture.Index(left - x0, y - y0)],
                static_cast<std::size_t>(right - left) * 4);
  }
}
