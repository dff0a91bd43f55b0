/*
 * Turns the model table into what the parameter dialog lists and shows: divider and row-order
 * items, the packed divider code in both directions, the frequency and refresh texts, page
 * capacity and the address-switch pattern. ComputeScanFigures decodes the code first, formats the
 * frequency through FrequencyNumberText and derives the refresh from the unrounded frequency
 * through RefreshRate. A compile-time check ties the table to the screen table's size limits.
 */
#include "settings/model_table.h"

#include <cmath>
#include <cstdio>

#include "editor/screen_table.h"

// The screen table refuses sizes beyond the largest screen of all models: no
// model may drive more than that.
static_assert([] {
  // Evaluated at compile time over every row, so a row whose limits pass the screen table's stops
  // the build.
  for (const ModelInfo& m : kModels)
    if (m.maxWidth > kScreenWidthMost || m.maxHeight > kScreenHeightMost || m.pixelLimit > kScreenPixelsMost)
      return false;
  return kWidthMax == kScreenWidthMost;
}());

namespace {

// For models 0 to 3 the divider is recovered from the code by arithmetic; model 4 codes carry an
// item number, so its divider values need kDivider4Values.
constexpr std::array<const char*, 4> kDividers01{"2", "4", "6", "8"};
constexpr std::array<const char*, 3> kDividers23{"4", "6", "8"};
constexpr std::array<const char*, 5> kDividers4{"4", "6", "8", "10", "16"};
constexpr std::array<int, 5> kDivider4Values{4, 6, 8, 10, 16};
constexpr std::array<const char*, 3> kRowOrders{"正常", "+1", "-1"};
constexpr std::array<const char*, 4> kRowOrders4{"正常", "+1", "-1", "+2"};

// 64 bytes hold any "%.15g" or "%.4g" text of a double.
std::string Format(const char* format, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

}  // namespace

// A model outside 0 to 4 gets an empty list.
std::span<const char* const> DividerItems(int model) {
  if (model == 0 || model == 1) return kDividers01;
  if (model == 2 || model == 3) return kDividers23;
  if (model == 4) return kDividers4;
  return {};
}

std::span<const char* const> RowOrderItems(int model) {
  if (model == 4) return kRowOrders4;
  return kRowOrders;
}

std::optional<DividerChoice> DecodeDivider(int model, std::int32_t code) {
  if (model == 0 || model == 1) {
    // Models 0 and 1 store the divider itself: code 6 gives index 2 (6/2-1) and row order 0.
    if (code == 2 || code == 4 || code == 6 || code == 8) return DividerChoice{code / 2 - 1, 0, code};
    return std::nullopt;
  }
  if (model == 2 || model == 3) {
    // The row order sits in the high nibble: code 38 is row 2, divider 6, index 1 (6/2-2); the
    // sign test is needed because division truncates toward zero.
    const int row = code / 16, divider = code % 16;
    if (code < 0 || row > 2 || (divider != 4 && divider != 6 && divider != 8)) return std::nullopt;
    return DividerChoice{divider / 2 - 2, row, divider};
  }
  if (model == 4) {
    const int row = code / 16, item = code % 16;
    // The low nibble is a 1-based item: code 21 is row 1, item 5, divider 16.
    if (code < 0 || row > 3 || item < 1 || item > 5) return std::nullopt;
    return DividerChoice{item - 1, row, kDivider4Values[static_cast<std::size_t>(item - 1)]};
  }
  return std::nullopt;
}

// Indices are not range-checked, and any model other than 0 to 3 gets the model-4 packing.
std::int32_t EncodeDivider(int model, int dividerIndex, int rowOrderIndex) {
  if (model == 0 || model == 1) return 2 + 2 * dividerIndex;
  if (model == 2 || model == 3) return 4 + 2 * dividerIndex + 16 * rowOrderIndex;
  return 1 + dividerIndex + 16 * rowOrderIndex;
}

std::string FrequencyNumberText(float f) {
  // The second decimal of the fraction decides whether the tenth goes up:
  // the fraction's text is "0.dd...", so its fourth character is that digit.
  const double fraction = static_cast<double>(f) - std::floor(static_cast<double>(f));
  // For 22.1/4 the fraction text is "0.525...", its fourth character '5' lifts the figure to
  // 5.625, and "%.4g" then the cut give "5.6".
  const std::string fractionText = Format("%.15g", fraction);
  double shown = f;
  if (fraction > 0 && fractionText.size() >= 4 && fractionText[3] > '4' && fractionText[3] <= '9')
    shown += 0.1;
  std::string text = Format("%.4g", shown);
  // Four significant digits cut to one decimal: "11.15" loses its fifth
  // character, "5.525" its fourth and fifth.
  if (shown > 9) {
    if (text.size() >= 5) text.erase(4, 1);
  } else if (text.size() >= 4) {
    text.erase(3, 2);
  }
  return text;
}

std::optional<std::int32_t> RefreshRate(float f, std::int32_t width, std::int32_t height, bool doubled) {
  const double pixels = static_cast<double>(width) * height;
  if (pixels <= 0) return std::nullopt;
  // nearbyint rounds halves to even (the default rounding mode): 1562.5 is 1562.
  const auto r = static_cast<std::int32_t>(std::nearbyint(static_cast<double>(f) / pixels * 1000000.0));
  return doubled ? 2 * r : r;
}

ScanFigures ComputeScanFigures(int model, std::int32_t dividerCode, std::int32_t width, std::int32_t height) {
  ScanFigures out;
  const ModelInfo* info = ModelOf(model);
  if (!info) return out;
  // Model 3 has no divider: its texts are fixed whatever the code and size, and refresh stays
  // empty.
  if (info->clockMHz == 0.0f) {
    out.frequencyText = "扫描点频： 5MHz";
    out.refreshText = "刷新帧频：150 Hz";
    return out;
  }
  const auto choice = DecodeDivider(model, dividerCode);
  if (!choice) {
    out.frequencyText = "扫描点频：未知";
    out.refreshText = "刷新帧频：未知";
    out.refreshRed = true;
    return out;
  }
  // Refresh is computed from this unrounded f, not from the figure shown.
  const float f = info->clockMHz / static_cast<float>(choice->divider);
  const std::string number = FrequencyNumberText(f);
  // The prefix follows the figure shown: the rounding may lift it to 10.
  const double shown = std::strtod(number.c_str(), nullptr);
  out.frequencyText = (shown >= 10 ? "扫描点频：" : "扫描点频： ") + number + "MHz";
  out.refresh = RefreshRate(f, width, height, info->doubleRefresh);
  if (!out.refresh) {
    out.refreshText = "刷新帧频：未知";
    out.refreshRed = true;
    return out;
  }
  // The extra blank keeps two-digit refreshes aligned with three-digit ones.
  out.refreshText = "刷新帧频：" + std::to_string(*out.refresh) + (*out.refresh > 99 ? " Hz" : "  Hz");
  out.refreshRed = *out.refresh <= 60;
  return out;
}

std::int32_t PageCapacity(const TScreenRecord& r) {
  const ModelInfo* info = ModelOf(r.Model());
  if (!info) return 0;
  // Model 2, width 128, height 48, colour mode 2: 48 becomes 64, a page is 128 x 64 x 2 / 8 = 2048
  // bytes, and (512 - 96) KB holds 208 pages.
  std::int64_t h = r.Height();
  // Model 2 cards store a height that is not a multiple of 32 as the next
  // 16-row band up.
  if (r.Model() == 2 && h % 32 != 0) h += 16;
  const std::int64_t pageBytes = static_cast<std::int64_t>(r.Width()) * h * r.ColourMode() / 8;
  if (pageBytes <= 0) return 0;
  // What remains of the card memory after the model's kept-back part.
  const std::int64_t free = (static_cast<std::int64_t>(r.MemoryKB()) - info->keptBackKB) * 1024;
  if (free <= 0) return 0;
  const std::int64_t pages = free / pageBytes;
  return static_cast<std::int32_t>(pages > 255 ? 255 : pages);
}

std::string MaxPageText(std::int32_t pages) {
  // The blanks align one- and two-digit counts under three-digit ones.
  const char* prefix = pages > 99 ? "最多存储：" : pages >= 10 ? "最多存储： " : "最多存储：  ";
  return prefix + std::to_string(pages) + " 数据页";
}

std::string PixelCountText(std::int32_t width, std::int32_t height) {
  // 128 x 48 gives "6", 200 x 16 gives "3.125".
  return "当前象素：" + Format("%.15g", static_cast<double>(width) * height / 1024.0) + "K象素点";
}

std::string AddressBits(std::uint32_t value) {
  if (value == 0) return "0";
  std::string bits;
  // Each low bit is inserted at the front, so 5 gives "101".
  for (; value != 0; value >>= 1) bits.insert(bits.begin(), (value & 1) ? '1' : '0');
  return bits;
}

// A negative index counts as 0; index 5 gives "000101", reversed to "101000". Above 63 the result
// is longer than six characters.
std::string AddressSwitches(int index) {
  std::string bits = AddressBits(static_cast<std::uint32_t>(index < 0 ? 0 : index));
  while (bits.size() < 6) bits.insert(bits.begin(), '0');
  return std::string(bits.rbegin(), bits.rend());
}
