#pragma once
// A page picture in memory, Qt-free: 32-bit 0xAARRGGBB pixels in the layout
// of QImage::Format_RGB32, so the codec's views (editor/page_codec.h) read and
// write it directly and the window copies it to and from a QImage row by row.
// The page canvas, its undo steps and the effect preview hold their pictures
// in it.
#include <cstdint>
#include <vector>

#include "editor/page_codec.h"

// A rectangle of pixels, right and bottom exclusive.
struct PixelRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool Empty() const { return right <= left || bottom <= top; }
  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
  bool operator==(const PixelRect&) const = default;
};

// An LED is lit when its colour is anything but black; alpha does not count.
constexpr bool IsLit(std::uint32_t argb) {
  return (argb & 0x00FFFFFFu) != 0;
}
constexpr bool SameColour(std::uint32_t a, std::uint32_t b) {
  return ((a ^ b) & 0x00FFFFFFu) == 0;
}

class PagePixels {
 public:
  PagePixels() = default;
  PagePixels(int width, int height, std::uint32_t fill = kLedBlack);

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Empty() const { return width_ <= 0 || height_ <= 0; }
  PixelRect Rect() const { return {0, 0, width_, height_}; }

  std::uint32_t At(int x, int y) const { return pixels_[Index(x, y)]; }
  void Set(int x, int y, std::uint32_t argb) { pixels_[Index(x, y)] = argb; }
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

  PixelView View() const;
  MutablePixelView MutableView();

  void Fill(std::uint32_t argb);
  // Fills the part of `r` that lies inside the picture.
  void Fill(PixelRect r, std::uint32_t argb);
  // The part of `r` inside the picture, as a picture of r's size (black
  // where r lies outside).
  PagePixels Copy(PixelRect r) const;
  // Draws `picture` with its top-left corner at (x, y), clipped.
  void Paste(const PagePixels& picture, int x, int y);

  bool operator==(const PagePixels&) const = default;

 private:
  std::size_t Index(int x, int y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x);
  }
  int width_ = 0, height_ = 0;
  std::vector<std::uint32_t> pixels_;
};
