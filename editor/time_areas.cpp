/*
 * Packs and reads the 40-byte time-area records and turns them into count-time items and the
 * SignTime<N> file, and back again. MakeTimeArea fills a record from the tool window's choices,
 * taking the caption and mode from CountTimeCaption. BuildSignTimeFile appends the used slots
 * after a 31-byte head, and ParseSignTime puts each record back into the slot of its area index.
 * The label helpers map an area's place to its label, snap it to an 8-pixel grid, size captions by
 * GBK bytes and keep labels on the image.
 */
#include "editor/time_areas.h"

#include <algorithm>
#include <chrono>

#include "editor/clock_area.h"
#include "editor/text_helpers.h"
#include "editor/work_files.h"
#include "platform/gbk.h"
#include "platform/io_error.h"
#include "platform/work_folder.h"

namespace {

constexpr std::size_t kMomentAt = 31;

// 0 means there is no unit byte. Byte 0 belongs to the screen number, so MakeTimeArea tests for 0
// before writing.
std::size_t UnitByte(CountUnit unit) {
  switch (unit) {
    case CountUnit::Second: return kSecondFormat;
    case CountUnit::Minute: return kMinuteFormat;
    case CountUnit::Hour: return kHourFormat;
    case CountUnit::Day: return kDayFormat;
    case CountUnit::Week: return kWeekFormat;
    case CountUnit::None: break;
  }
  return 0;
}

// Code points; every character GBK holds is one UTF-16 unit, so this is the
// length of the text as wide text.
int CodePoints(std::string_view utf8) {
  int n = 0;
  // Counts the bytes that are not UTF-8 continuation bytes: "时1" is 4 bytes and 2 code points.
  for (unsigned char c : utf8)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace

void TTimeAreaRecord::SetMoment(const LocalDateTime& t) {
  const auto block = ClockTimeBlock(t);
  std::copy(block.begin(), block.end(), bytes.begin() + kMomentAt);
  // Written after the copy, in plain binary: the year 2024 gives 20.
  bytes[38] = static_cast<std::uint8_t>(t.year / 100);
}

std::optional<LocalDateTime> TTimeAreaRecord::Moment() const {
  std::array<int, 7> v{};
  for (std::size_t i = 0; i < v.size(); ++i) {
    const auto d = FromBcd(bytes[kMomentAt + i]);
    if (!d) return std::nullopt;
    v[i] = *d;
  }
  const int second = v[0], minute = v[1], hour = v[2], day = v[3], month = v[4];
  // v[5] is checked as BCD but not used. Century 20 with byte 37 at 0x24 gives 2024.
  const int year = Century() * 100 + v[6];
  using namespace std::chrono;
  const year_month_day ymd{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                           std::chrono::day{static_cast<unsigned>(day)}};
  // ok() rejects month 0, day 0 and days past the month's end, such as 30 February.
  if (!ymd.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  return LocalDateTime::Of(year, month, day, hour, minute, second);
}

CountUnit TTimeAreaRecord::Unit() const {
  for (CountUnit u : {CountUnit::Second, CountUnit::Minute, CountUnit::Hour, CountUnit::Day, CountUnit::Week})
    if (bytes[UnitByte(u)] == 1) return u;
  return CountUnit::None;
}

int TimeAreaSlots::UsedCount() const {
  return static_cast<int>(
      std::count_if(areas_.begin(), areas_.end(), [](const auto& a) { return a.Used(); }));
}

SignTimeItem BuildSignTimeItem(const TTimeAreaRecord& area) {
  SignTimeItem item{};
  const std::int32_t x = area.X(), y = area.Y();
  // Byte 4 is the low byte of the little-endian area index. Y and X keep only their low 16 bits,
  // so Y = 300 gives 0x01, 0x2C.
  item[0] = area.bytes[4];
  item[1] = area.bytes[8];
  item[2] = static_cast<std::uint8_t>(y >> 8);
  item[3] = static_cast<std::uint8_t>(y);
  item[4] = static_cast<std::uint8_t>(x >> 8);
  item[5] = static_cast<std::uint8_t>(x);
  item[6] = area.bytes[20];
  // Format bytes 24..30 and moment bytes 31..37 fill items 7..20 exactly; the century at byte 38
  // is left out.
  std::copy(area.bytes.begin() + 24, area.bytes.begin() + 38, item.begin() + 7);
  return item;
}

int SnapToGrid8(int v) {
  // A negative remainder never rounds up, so -3 gives 0; 12 gives 8 and 13 gives 16.
  const int r = v % 8;
  if (r == 0) return v;
  return r > 4 ? (v / 8 + 1) * 8 : (v / 8) * 8;
}

int SnapLabelLeft(int left) {
  const int fromEdge = TimeAreaPos(left);
  if (fromEdge < 0) return kTimeLabelMargin;
  const int r = fromEdge % 8;
  if (r == 0) return left;
  // Left 16 is 13 from the edge, remainder 5, so the result is 16 + 3 = 19; left 15 gives 8 + 3 =
  // 11.
  return (fromEdge / 8 - (r < 5 ? 1 : 0)) * 8 + 8 + kTimeLabelMargin;
}

CharKinds CountCharKinds(std::string_view utf8) {
  const int bytes = static_cast<int>(Utf8ToGbk(utf8).size());
  CharKinds k;
  // Each GBK byte beyond the code points marks a double-byte character: "12时" is 4 bytes and 3
  // code points, so 1 double-byte and 2 single-byte characters.
  k.doubleByte = bytes - CodePoints(utf8);
  k.singleByte = bytes - 2 * k.doubleByte;
  return k;
}

LabelSize SizeTimeLabel(int fontSize, std::string_view captionUtf8) {
  int h = 0, w = 0;
  switch (fontSize) {
    case 12: h = 16, w = 8; break;
    case 18: h = 24, w = 16; break;
    case 24: h = 32, w = 16; break;
    case 48: h = 64, w = 32; break;
    default: return {};
  }
  const CharKinds k = CountCharKinds(TrimBlanks(captionUtf8));
  // A double-byte character is h wide: size 12 with "12时" gives 16 + 2 × 8 = 32 wide by 16 high.
  return {h * k.doubleByte + w * k.singleByte, h};
}

TimeAreaLimits LimitsForLabel(int imageLeft, int imageTop, int imageWidth, int imageHeight, LabelSize size) {
  // maxX comes from the image's width alone, rounded to the grid: width 128 and a 32-wide label
  // give SnapToGrid8(99) = 96.
  return {TimeAreaPos(imageLeft), SnapToGrid8(imageWidth - size.width + kTimeLabelMargin),
          TimeAreaPos(imageTop), imageTop + imageHeight - size.height - kTimeLabelMargin};
}

LabelPlace DragTimeLabel(LabelPlace p, LabelSize size, int dx, int dy, int imageLeft, int imageTop,
                         int imageWidth, int imageHeight) {
  const int top = p.top + dy, left = p.left + dx;
  // A move that an axis cannot make leaves that axis where it was.
  if (top >= imageTop && top + size.height < imageTop + imageHeight - 1) p.top = top;
  if (left >= imageLeft && left + size.width < imageLeft + imageWidth) p.left = left;
  // Checked after the moves, so a negative place becomes the margin even when the label did not
  // move.
  if (p.left < 0) p.left = kTimeLabelMargin;
  if (p.top < 0) p.top = kTimeLabelMargin;
  return p;
}

int TimeAreaColourCode(int colourItem) {
  // Items 1 and 2 give codes 2 and 3, and any other item gives 1. TimeAreaColourItem maps back, so
  // items 0..2 round-trip.
  return colourItem == 1 ? 2 : colourItem == 2 ? 3 : 1;
}

int TimeAreaColourItem(std::int32_t code) {
  return code == 2 ? 1 : code == 3 ? 2 : 0;
}

CountCaption CountTimeCaption(CountUnit unit, const LocalDateTime& now, const LocalDateTime& target) {
  // Whole seconds in 64 bits: a target thousands of years away still counts
  // without overflow in any unit.
  const std::int64_t n = now.Seconds(), t = target.Seconds();
  CountCaption c;
  // Equal times count up from 0. Units are whole and truncated, so 90 seconds shows 1分钟, and no
  // unit leaves the text empty.
  c.mode = n >= t ? TimeAreaMode::CountUp : TimeAreaMode::CountDown;
  const std::int64_t d = n >= t ? n - t : t - n;
  switch (unit) {
    case CountUnit::Second: c.text = std::to_string(d) + "秒"; break;
    case CountUnit::Minute: c.text = std::to_string(d / 60) + "分钟"; break;
    case CountUnit::Hour: c.text = std::to_string(d / 3600) + "小时"; break;
    case CountUnit::Day: c.text = std::to_string(d / 86400) + "天"; break;
    case CountUnit::Week: c.text = std::to_string(d / (7 * 86400)) + "周"; break;
    case CountUnit::None: break;
  }
  return c;
}

NewTimeArea MakeTimeArea(const TimeAreaRequest& q, const LocalDateTime& now) {
  NewTimeArea a;
  TTimeAreaRecord& r = a.record;
  r.SetScreenNumber(q.screenNumber);
  r.SetAreaIndex(q.areaIndex);
  r.SetColour(TimeAreaColourCode(q.colourItem));
  r.SetX(q.x);
  r.SetY(q.y);
  if (q.countTime) {
    const CountCaption c = CountTimeCaption(q.unit, now, q.moment);
    r.SetMode(c.mode);
    a.caption = c.text;
    if (const std::size_t b = UnitByte(q.unit); b != 0) r.bytes[b] = 1;
  } else {
    r.SetMode(TimeAreaMode::Clock);
  }
  // Stored for both kinds: the target for a count-time area, the request's time for a clock. `now`
  // only feeds the caption.
  r.SetMoment(q.moment);
  return a;
}

Bytes BuildSignTimeFile(int screenNumber, const TimeAreaSlots& slots, const SignTimeFont& font) {
  // GbkCut limits the name to the 20 bytes of room, so f[3] and the copied bytes agree.
  const std::string name = GbkCut(TrimBlanks(font.name), kSignTimeFontRoom);
  Bytes f(kSignTimeHeadSize, 0);
  f[0] = static_cast<std::uint8_t>(screenNumber);
  f[1] = kSignTimeCode;
  // Uses the same Used() test as the loop below, so the count matches the records appended. A file
  // is 31 + 40 × used + 1 bytes long.
  f[2] = static_cast<std::uint8_t>(slots.UsedCount());
  f[3] = static_cast<std::uint8_t>(name.size());
  std::copy(name.begin(), name.end(), f.begin() + 4);
  PutI32LE(f, 27, font.size);
  for (int slot = 1; slot <= kTimeAreaSlotCount; ++slot) {
    if (!slots[slot].Used()) continue;
    f.insert(f.end(), slots[slot].bytes.begin(), slots[slot].bytes.end());
  }
  f.push_back(0xAA);
  return f;
}

bool WriteSignTimeFile(const WorkFolder& folder, int screenNumber, const TimeAreaSlots& slots,
                       const SignTimeFont& font) {
  try {
    folder.WriteWhole(WorkFiles::SignTime(screenNumber), BuildSignTimeFile(screenNumber, slots, font));
    return true;
  } catch (const IoError&) {
    return false;
  }
}

std::optional<SignTimeContent> ParseSignTime(std::span<const std::uint8_t> file) {
  if (file.size() < kSignTimeHeadSize) return std::nullopt;
  SignTimeContent c;
  c.count = file[2];
  if (c.count > kTimeAreaSlotCount) return std::nullopt;
  if (file.size() < kSignTimeHeadSize + TTimeAreaRecord::kSize * static_cast<std::size_t>(c.count))
    return std::nullopt;
  // Clamped to 20, so the name never reads into the font size at byte 27.
  const std::size_t length = std::min<std::size_t>(file[3], kSignTimeFontRoom);
  // Blanks (NULs among them) are trimmed and the name is cut so that it ends
  // on a whole character; the byte after the name stands in for what
  // follows, so a last byte that starts a double-byte character is dropped.
  // Trimming can leave a new last lead byte (a lead byte paired with a NUL
  // is no character), so both steps repeat until the name stays as it is.
  std::string name(file.begin() + 4, file.begin() + 4 + static_cast<std::ptrdiff_t>(length));
  for (;;) {
    std::string trimmed(TrimBlanks(name));
    const std::size_t whole = trimmed.size();
    trimmed.push_back('\0');
    std::string cut = GbkCut(trimmed, whole);
    if (cut == name) break;
    name = std::move(cut);
  }
  c.font.name = std::move(name);
  c.font.size = GetI32LE(file, 27);
  for (int k = 0; k < c.count; ++k) {
    TTimeAreaRecord r;
    const auto at =
        file.begin() + static_cast<std::ptrdiff_t>(kSignTimeHeadSize + TTimeAreaRecord::kSize * k);
    std::copy(at, at + TTimeAreaRecord::kSize, r.bytes.begin());
    if (TimeAreaSlots::IsSlot(r.AreaIndex())) c.areas[r.AreaIndex()] = r;
  }
  return c;
}

std::optional<SignTimeContent> LoadSignTime(const WorkFolder& folder, int screenNumber) {
  try {
    // A head and eight records, a few hundred bytes.
    const auto file = folder.ReadIfExists(WorkFiles::SignTime(screenNumber), 64 << 10);
    if (!file) return std::nullopt;
    return ParseSignTime(*file);
  } catch (const IoError&) {
    return std::nullopt;
  }
}
