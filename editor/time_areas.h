#pragma once
// The time areas of a screen's time page: up to eight rectangles that the
// card fills with a clock part (date, weekday or time of day) or with a
// count-up or count-down from a target moment. The main window keeps them in
// eight slots; SignTime<N> stores them with the font of the clock glyphs, and
// the count-time send turns each into a 21-byte item.
//
// A label sits 3 pixels right of and below its area's X and Y (the image's
// margin on the sign panel): one rule for adding, dragging and loading, so
// the stored place is the one the user sees.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/bytes.h"
#include "platform/clock.h"
#include "platform/work_folder.h"

inline constexpr int kTimeAreaSlotCount = 8;
inline constexpr int kTimeLabelMargin = 3;

// Record bytes 24..30: the display format of each part.
enum TimeFormatByte : std::size_t {
  kSecondFormat = 24,
  kMinuteFormat = 25,
  kHourFormat = 26,
  kDayFormat = 27,
  kMonthFormat = 28,
  kWeekFormat = 29,
  kYearFormat = 30
};
inline constexpr std::uint8_t kClockStyle1 = 0x11, kClockStyle2 = 0x21;

enum class TimeAreaMode : std::uint8_t { Clock = 0, CountUp = 1, CountDown = 2 };
enum class CountUnit { None, Second, Minute, Hour, Day, Week };

// 40 bytes, little-endian; the same bytes are a record of SignTime<N>.
struct TTimeAreaRecord {
  static constexpr std::size_t kSize = 40;
  std::array<std::uint8_t, kSize> bytes{};

  std::int32_t ScreenNumber() const { return GetI32LE(bytes, 0); }
  void SetScreenNumber(std::int32_t v) { PutI32LE(bytes, 0, v); }
  std::int32_t AreaIndex() const { return GetI32LE(bytes, 4); }
  void SetAreaIndex(std::int32_t v) { PutI32LE(bytes, 4, v); }
  std::uint8_t Mode() const { return bytes[8]; }
  void SetMode(TimeAreaMode m) { bytes[8] = static_cast<std::uint8_t>(m); }
  std::int32_t X() const { return GetI32LE(bytes, 12); }
  void SetX(std::int32_t v) { PutI32LE(bytes, 12, v); }
  std::int32_t Y() const { return GetI32LE(bytes, 16); }
  void SetY(std::int32_t v) { PutI32LE(bytes, 16, v); }
  std::int32_t Colour() const { return GetI32LE(bytes, 20); }
  void SetColour(std::int32_t v) { PutI32LE(bytes, 20, v); }
  std::uint8_t Format(TimeFormatByte b) const { return bytes[b]; }
  void SetFormat(TimeFormatByte b, std::uint8_t v) { bytes[b] = v; }
  std::uint8_t Century() const { return bytes[38]; }
  // Bytes 31..38: BCD second .. year, then the century.
  void SetMoment(const LocalDateTime& t);
  // Nullopt when the bytes are not BCD or name no valid date and time.
  std::optional<LocalDateTime> Moment() const;

  bool Used() const { return ScreenNumber() != 0; }
  bool IsCountTime() const { return Mode() != 0; }
  // The unit byte of a count-time area, checked second, minute, hour, day,
  // week.
  CountUnit Unit() const;
};

// Slots 1..8.
class TimeAreaSlots {
 public:
  TTimeAreaRecord& operator[](int slot) { return areas_[static_cast<std::size_t>(slot - 1)]; }
  const TTimeAreaRecord& operator[](int slot) const { return areas_[static_cast<std::size_t>(slot - 1)]; }
  static bool IsSlot(std::int32_t slot) { return slot >= 1 && slot <= kTimeAreaSlotCount; }
  int UsedCount() const;
  void Clear() { areas_ = {}; }

 private:
  std::array<TTimeAreaRecord, kTimeAreaSlotCount> areas_{};
};

// The item of one area in the count-time frame: slot, mode, Y and X
// big-endian (Y first), colour, record bytes 24..37. The century stays home.
using SignTimeItem = std::array<std::uint8_t, 21>;
SignTimeItem BuildSignTimeItem(const TTimeAreaRecord& area);

// v rounded to a multiple of 8: remainders 1..4 down, 5..7 up.
int SnapToGrid8(int v);
// A label released at `left` on the sign panel: its distance from the
// image's edge snapped to the grid, the margin added back.
int SnapLabelLeft(int left);

// Caption metrics of a time label by its font size: cell height and the
// width of a single-byte character ("宋体" 12 pt is 16 high, 8 per byte).
struct LabelSize {
  int width = 0, height = 0;
  bool operator==(const LabelSize&) const = default;
};
struct CharKinds {
  int doubleByte = 0, singleByte = 0;
};
CharKinds CountCharKinds(std::string_view utf8);
// Sizes 12, 18, 24 and 48; any other gives 0 x 0.
LabelSize SizeTimeLabel(int fontSize, std::string_view captionUtf8);

// Where a label sits for its area's place, and back.
inline int TimeLabelPos(std::int32_t areaPos) {
  return areaPos + kTimeLabelMargin;
}
inline std::int32_t TimeAreaPos(int labelPos) {
  return labelPos - kTimeLabelMargin;
}

// The editors' range for a label of `size` on the image at (left, top).
struct TimeAreaLimits {
  int minX = 0, maxX = 0, minY = 0, maxY = 0;
};
TimeAreaLimits LimitsForLabel(int imageLeft, int imageTop, int imageWidth, int imageHeight, LabelSize size);
// The editors' range of one axis: a label larger than the image has only its
// least place.
inline int LeastX(const TimeAreaLimits& lim) {
  return lim.minX;
}
inline int MostX(const TimeAreaLimits& lim) {
  return std::max(lim.minX, lim.maxX);
}
inline int LeastY(const TimeAreaLimits& lim) {
  return lim.minY;
}
inline int MostY(const TimeAreaLimits& lim) {
  return std::max(lim.minY, lim.maxY);
}
// A place (x, y) held to the limits.
inline std::pair<int, int> HeldToLimits(int x, int y, const TimeAreaLimits& lim) {
  return {std::clamp(x, LeastX(lim), MostX(lim)), std::clamp(y, LeastY(lim), MostY(lim))};
}

// Dragging a label by (dx, dy) over the image at `image` (sign-panel
// coordinates): each axis moves only while the label stays inside the image,
// and a negative place becomes the margin.
struct LabelPlace {
  int left = 0, top = 0;
  bool operator==(const LabelPlace&) const = default;
};
LabelPlace DragTimeLabel(LabelPlace place, LabelSize size, int dx, int dy, int imageLeft, int imageTop,
                         int imageWidth, int imageHeight);

// Colour lists of the tool window ("红", "绿", "黄") and the record's code.
int TimeAreaColourCode(int colourItem);
int TimeAreaColourItem(std::int32_t code);

// A count-time caption: the whole units between now and the target, and
// whether it counts up (the target has passed) or down.
struct CountCaption {
  TimeAreaMode mode = TimeAreaMode::CountDown;
  std::string text;  // UTF-8
};
CountCaption CountTimeCaption(CountUnit unit, const LocalDateTime& now, const LocalDateTime& target);

// A new area from the tool window's choices.
struct TimeAreaRequest {
  std::int32_t screenNumber = 0, areaIndex = 0;
  bool countTime = false;
  CountUnit unit = CountUnit::None;
  int colourItem = 0;
  int x = 0, y = 0;      // the position editors: the area's place on the sign
  LocalDateTime moment;  // now for a clock, the target for a count-time
};
struct NewTimeArea {
  TTimeAreaRecord record;
  std::string caption;  // count-time only; a clock's caption is its caller's
};
NewTimeArea MakeTimeArea(const TimeAreaRequest& request, const LocalDateTime& now);

// SignTime<N>: [N, 0xC7, count, font block (28), records (40 each), 0xAA].
struct SignTimeFont {
  std::string name;  // GBK, at most 20 bytes stored
  std::int32_t size = 12;
};
inline constexpr std::size_t kSignTimeHeadSize = 31, kSignTimeFontRoom = 20;
inline constexpr std::uint8_t kSignTimeCode = 0xC7;
Bytes BuildSignTimeFile(int screenNumber, const TimeAreaSlots& slots, const SignTimeFont& font);
// Writes the file whole through a temporary file. A file error leaves the
// old file as it was and returns false.
bool WriteSignTimeFile(const WorkFolder& folder, int screenNumber, const TimeAreaSlots& slots,
                       const SignTimeFont& font);

struct SignTimeContent {
  SignTimeFont font;
  int count = 0;
  TimeAreaSlots areas;  // not "slots": Qt takes that word
};
// Nullopt for a file shorter than its head, with a count above eight or one
// its size does not hold. Records are put into the slot of their AreaIndex,
// a later one replacing an earlier; other indexes are dropped.
std::optional<SignTimeContent> ParseSignTime(std::span<const std::uint8_t> file);
// Reads SignTime<N>; nullopt when it is missing or unreadable as above.
std::optional<SignTimeContent> LoadSignTime(const WorkFolder& folder, int screenNumber);
