/*
 * Builds the clock tool's style captions from one moment and maps each style item to and from the
 * format bytes of a time-area record. ClockStyleItems makes the captions. SetClockPartFormats
 * writes an item's bytes, and ClockPartItem reads them back as the same item index.
 * ClockAreaCaption combines those reads to pick a caption from lists built earlier, and
 * SetCountUnit clears every unit byte before setting one, so a count-time area shows a single
 * unit.
 */
#include "editor/time_tool.h"

// At most one zero is added: PadZero("7", 2) gives "07", PadZero("7", 3) also gives "07", and text
// already at `width` or longer comes back unchanged.
std::string PadZero(std::string_view text, int width) {
  std::string s(text);
  if (static_cast<int>(s.size()) < width) s.insert(s.begin(), '0');
  return s;
}

ClockStyleLists ClockStyleItems(const LocalDateTime& now) {
  // Month, day and the time fields are padded to two digits (3 becomes "03"); the year is used as
  // it stands.
  auto two = [](int v) { return PadZero(std::to_string(v), 2); };
  const std::string yyyy = std::to_string(now.year), mm = two(now.month), dd = two(now.day);
  const std::string hh = two(now.hour), nn = two(now.minute), ss = two(now.second);
  // LocalDateTime counts Sunday as 0.
  static const std::array<const char*, 7> kChinese = {"日", "一", "二", "三", "四", "五", "六"};
  static const std::array<const char*, 7> kEnglish = {"Sun", "Mon", "Tues", "Wed", "Thu", "Fri", "Sat"};
  // Weekday 7 wraps to index 0, the same as Sunday; values 0 to 6 index the tables directly.
  const std::size_t wd = static_cast<std::size_t>(now.weekday % 7);
  ClockStyleLists l;
  // The order of each list is the item index that SetClockPartFormats and ClockPartItem use: even
  // items are style 1, odd items style 2, and hour items 2 and 3 are the forms without seconds.
  l.day = {yyyy + "年" + mm + "月" + dd + "日", yyyy + "-" + mm + "-" + dd};
  l.week = {std::string("星期") + kChinese[wd], kEnglish[wd]};
  l.hour = {hh + "时" + nn + "分" + ss + "秒", hh + ":" + nn + ":" + ss, hh + "点" + nn + "分",
            hh + ":" + nn};
  return l;
}

// The date is told by its day byte here; the value after the switch covers a part outside the
// three enumerators.
TimeFormatByte PartFormatByte(ClockPart part) {
  switch (part) {
    case ClockPart::Day: return kDayFormat;
    case ClockPart::Week: return kWeekFormat;
    case ClockPart::Hour: return kHourFormat;
  }
  return kHourFormat;
}

void SetClockPartFormats(TTimeAreaRecord& a, ClockPart part, int item) {
  // The item's parity picks the style, so hour item 3 gets style 2 with its seconds byte set to 0,
  // and item 0 gets style 1 on all three bytes.
  const std::uint8_t style = item % 2 == 0 ? kClockStyle1 : kClockStyle2;
  switch (part) {
    case ClockPart::Day:
      // All three date bytes get the same style, so reading any one of them gives the item back.
      for (TimeFormatByte b : {kDayFormat, kMonthFormat, kYearFormat}) a.SetFormat(b, style);
      break;
    case ClockPart::Week: a.SetFormat(kWeekFormat, style); break;
    case ClockPart::Hour:
      // Items 2 and 3 leave the seconds out.
      a.SetFormat(kHourFormat, style);
      a.SetFormat(kMinuteFormat, style);
      a.SetFormat(kSecondFormat, item < 2 ? style : 0);
      break;
  }
}

int ClockPartItem(const TTimeAreaRecord& a, ClockPart part) {
  // Any byte other than the two style values, 0 included, maps to -1.
  auto styleItem = [](std::uint8_t v) { return v == kClockStyle1 ? 0 : v == kClockStyle2 ? 1 : -1; };
  switch (part) {
    case ClockPart::Day: return styleItem(a.Format(kYearFormat));
    case ClockPart::Week: return styleItem(a.Format(kWeekFormat));
    case ClockPart::Hour: {
      const std::uint8_t hour = a.Format(kHourFormat), second = a.Format(kSecondFormat);
      const int item = styleItem(hour);
      if (item < 0) return -1;
      // Seconds equal to the hour byte means items 0 or 1; seconds 0 adds 2, so hour style 2 with
      // seconds 0 reads as item 3; any other mix is -1.
      if (second == hour) return item;
      return second == 0 ? item + 2 : -1;
    }
  }
  return -1;
}

std::string ClockAreaCaption(const TTimeAreaRecord& a, const ClockStyleLists& styles) {
  auto styleItem = [](std::uint8_t v) { return v == kClockStyle1 ? 0 : v == kClockStyle2 ? 1 : -1; };
  std::string caption;
  // A loaded date is known by its day byte (the editors go by its year
  // byte); the three are written alike.
  if (const int i = styleItem(a.Format(kDayFormat)); i >= 0)
    caption = styles.day[static_cast<std::size_t>(i)];
  // Each later part overwrites the caption, so an area that shows both date and time gets the time
  // caption.
  if (const int i = ClockPartItem(a, ClockPart::Week); i >= 0)
    caption = styles.week[static_cast<std::size_t>(i)];
  if (const int i = ClockPartItem(a, ClockPart::Hour); i >= 0)
    caption = styles.hour[static_cast<std::size_t>(i)];
  return caption;
}

std::vector<std::string> TimeColourItems(int colourMode) {
  // Colour mode 1 offers red alone; every other mode offers the three colours.
  if (colourMode == 1) return {"红"};
  return {"红", "绿", "黄"};
}

void SetCountUnit(TTimeAreaRecord& a, CountUnit unit) {
  // All seven unit bytes are cleared first so no earlier unit stays set; CountUnit::None leaves
  // them all 0.
  for (TimeFormatByte b :
       {kSecondFormat, kMinuteFormat, kHourFormat, kDayFormat, kMonthFormat, kWeekFormat, kYearFormat})
    a.SetFormat(b, 0);
  switch (unit) {
    case CountUnit::Second: a.SetFormat(kSecondFormat, 1); break;
    case CountUnit::Minute: a.SetFormat(kMinuteFormat, 1); break;
    case CountUnit::Hour: a.SetFormat(kHourFormat, 1); break;
    case CountUnit::Day: a.SetFormat(kDayFormat, 1); break;
    case CountUnit::Week: a.SetFormat(kWeekFormat, 1); break;
    case CountUnit::None: break;
  }
}
