#pragma once
// Rich text read and laid out into pages, and pages compared, for the tests
// that hold one form of a document to the pages of another.
#include <gtest/gtest.h>

#include <QImage>
#include <string_view>
#include <vector>

#include "editor/render/rich_text_layout.h"
#include "platform/rtf_reader.h"

// The pages a layout emits, up to `limit` of them.
class Pages final : public RichTextPageTarget {
 public:
  explicit Pages(int limit = 255) : limit_(limit) {}
  bool Full() const override { return static_cast<int>(pages.size()) >= limit_; }
  bool Emit(const QImage& page) override {
    if (Full()) return false;
    pages.push_back(page.copy());
    return true;
  }
  std::vector<QImage> pages;

 private:
  int limit_;
};

inline std::vector<QImage> PagesOfRtf(std::string_view rtf, int width, int height) {
  RichTextLayout layout(width, height);
  Pages pages;
  const RichTextLayoutResult r = layout.Run(ReadRichText(rtf), pages);
  EXPECT_FALSE(r.refused) << r.message;
  return pages.pages;
}

// Pages compared with a readable account of where they differ.
inline ::testing::AssertionResult SamePages(const std::vector<QImage>& a, const std::vector<QImage>& b) {
  if (a.size() != b.size()) return ::testing::AssertionFailure() << a.size() << " pages against " << b.size();
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return ::testing::AssertionFailure() << "page " << i + 1 << " differs";
  return ::testing::AssertionSuccess();
}
