/*
 * Builds the band preview of a screen's clock and temperature and refreshes the files behind it.
 * UpdateTimeTemperatureBand takes one of two paths by model. On model 4 it writes the SetTime<N>
 * packet and lays out its settings with Model4BandRuns. On other models it writes the clock file
 * (when the screen has a clock) and the temperature file, renders the clock with ClockPreviewText
 * and places both texts with PlaceBandTexts. Every x is a count of Utf8ToGbk bytes times 8 pixels.
 */
#include "editor/time_band.h"

#include <array>

#include "editor/text_helpers.h"
#include "editor/work_files.h"
#include "platform/gbk.h"
#include "platform/work_folder.h"

namespace {

std::string Two(int v) {
  // The last two decimal digits, zero-padded: 7 gives "07".
  const char s[3] = {static_cast<char>('0' + v / 10 % 10), static_cast<char>('0' + v % 10), 0};
  return s;
}

// Sunday first, as the calendar counts; LocalDateTime counts Monday 1 ..
// Sunday 7, so Sunday is index 7 % 7 = 0.
constexpr std::array<const char*, 7> kWeekdayShort = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<const char*, 7> kWeekdayChinese = {"日", "一", "二", "三", "四", "五", "六"};

int AlignedX(BandAlignment a, int width, int textWidth) {
  switch (a) {
    case BandAlignment::Left: return 0;
    case BandAlignment::Centre: return (width - textWidth) / 2;
    // Right is the default branch. A text wider than the band gets a negative x, and Centre on 128
    // pixels with a 40-pixel text gives 44.
    default: return width - textWidth;
  }
}

LedColour Model4Colour(std::uint8_t code) {
  switch (code) {
    case 1: return LedColour::Red;
    case 2: return LedColour::Green;
    case 3: return LedColour::Yellow;
    default: return LedColour::Black;
  }
}

std::string Model4PartText(int part, std::uint8_t code) {
  static const std::array<std::vector<std::string>, 4> kTexts = {{
      {"YYYY年MM月DD日", "YY年MM月DD日", "MM/DD/YYYY", "YYYY/MM/DD", "YYYY-MM-DD", "YY.MM.DD"},
      {"星期一", "Mon"},
      {"HH时mm分ss秒", "HH时mm分", "HH:mm:ss", "HH:mm"},
      {"温度:25℃", "温度:25℉"},
  }};
  const auto& texts = kTexts[static_cast<std::size_t>(part)];
  // Codes index each list from 1. Code 0, or one past the list, gives empty text and drops the
  // part; part 2 with code 3 is "HH:mm:ss".
  if (code < 1 || code > texts.size()) return {};
  return texts[code - 1u];
}

}  // namespace

int BandTextBytes(std::string_view utf8) {
  return static_cast<int>(Utf8ToGbk(utf8).size());
}

std::string ClockPreviewText(std::string_view formatText, const LocalDateTime& t) {
  const std::string yyyy = std::to_string(t.year), mm = Two(t.month), dd = Two(t.day), hh = Two(t.hour),
                    mi = Two(t.minute);
  const std::size_t wd = static_cast<std::size_t>(t.weekday % 7);
  // Only these exact formats, after trimming, are known, and seconds never appear in a preview.
  const std::string_view f = TrimBlanks(formatText);
  if (f == "00:00") return hh + ":" + mi;
  if (f == "01-01 00:00") return mm + "-" + dd + " " + hh + ":" + mi;
  if (f == "2004-01-01 00:00") return yyyy + "-" + mm + "-" + dd + " " + hh + ":" + mi;
  if (f == "2004年01月01日 00:00") return yyyy + "年" + mm + "月" + dd + "日 " + hh + ":" + mi;
  if (f == "2004-01-01 Thu 00:00")
    return yyyy + "-" + mm + "-" + dd + " " + kWeekdayShort[wd] + " " + hh + ":" + mi;
  if (f == "2004年01月01日 00时00分") return yyyy + "年" + mm + "月" + dd + "日  " + hh + "时" + mi + "分";
  if (f == "2004年01月01日 星期四 00时00分")
    return yyyy + "年" + mm + "月" + dd + "日 星期" + kWeekdayChinese[wd] + " " + hh + "时" + mi + "分";
  return {};
}

LedColour BandColourOfItem(int item) {
  return item == 0 ? LedColour::Red : item == 1 ? LedColour::Yellow : LedColour::Green;
}

std::vector<BandRun> PlaceBandTexts(const std::string& clock, LedColour clockColour,
                                    const std::string& temperature, LedColour temperatureColour,
                                    BandAlignment clockAlignment, BandAlignment temperatureAlignment,
                                    int width) {
  const int k = BandTextBytes(clock) * kBandBytePixels, t = BandTextBytes(temperature) * kBandBytePixels;
  if (!clock.empty() && !temperature.empty()) {
    // Both texts keep an 8-pixel gap and follow the clock's alignment. "12:30" (40 px) and "25℃"
    // (32 px) give w = 80; on 128 pixels, Centre places them at 24 and 72, and Right at 48 and 96.
    const int w = k + t + kBandBytePixels;
    switch (clockAlignment) {
      case BandAlignment::Left:
        return {{clock, clockColour, 0}, {temperature, temperatureColour, k + kBandBytePixels}};
      case BandAlignment::Centre: {
        const int x0 = (width - w) / 2;
        return {{clock, clockColour, x0}, {temperature, temperatureColour, x0 + k + kBandBytePixels}};
      }
      default: return {{clock, clockColour, width - w}, {temperature, temperatureColour, width - t}};
    }
  }
  if (!clock.empty()) return {{clock, clockColour, AlignedX(clockAlignment, width, k)}};
  if (!temperature.empty())
    return {{temperature, temperatureColour, AlignedX(temperatureAlignment, width, t)}};
  return {};
}

std::vector<BandRun> Model4BandRuns(std::span<const std::uint8_t> s, int width) {
  struct Part {
    std::string text;
    LedColour colour;
  };
  std::vector<Part> parts;
  for (int p = 0; p < 4; ++p) {
    // The settings hold a code and a colour for each part at 2p and 2p + 1, and the alignment at
    // index 8, so at least nine bytes are read.
    std::string text = Model4PartText(p, s[static_cast<std::size_t>(2 * p)]);
    if (!text.empty())
      parts.push_back({std::move(text), Model4Colour(s[static_cast<std::size_t>(2 * p + 1)])});
  }
  int lineBytes = 0;
  // Each part after the first adds one byte for the space its run carries in front, so the line
  // equals the runs' total advance. Date code 5 (10 bytes) with time code 4 (5 bytes) gives 16
  // bytes, or 128 pixels.
  for (std::size_t i = 0; i < parts.size(); ++i) lineBytes += BandTextBytes(parts[i].text) + (i > 0 ? 1 : 0);
  const int line = lineBytes * kBandBytePixels;
  const std::uint8_t alignment = s[8];
  // Alignment 2 centres the line, 3 right-aligns it, and any other value starts at 0; the example
  // above, centred on 160 pixels, starts at 16.
  int x = alignment == 2 ? (width - line) / 2 : alignment == 3 ? width - line : 0;
  std::vector<BandRun> runs;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    std::string text = i == 0 ? parts[i].text : " " + parts[i].text;
    const int advance = BandTextBytes(text) * kBandBytePixels;
    runs.push_back({std::move(text), parts[i].colour, x});
    x += advance;
  }
  return runs;
}

BandRefresh UpdateTimeTemperatureBand(const WorkFolder& folder, const TScreenRecord& rec, int screenIndex,
                                      const BandControls& c, const LocalDateTime& now) {
  BandRefresh r;
  if (rec.Model() == 4) {
    const Bytes packet = BuildModel4ClockPacket(screenIndex, rec, c.model4, now);
    // The temperature controls stay usable only while packet bytes 3, 5 and 7 all hold kModel4Off.
    r.temperatureGroupEnabled = packet[3] == kModel4Off && packet[5] == kModel4Off && packet[7] == kModel4Off;
    folder.WriteWhole(WorkFiles::SetTime(ScreenNumber(screenIndex)), packet);
    r.width = rec.MainWidth();
    r.runs = Model4BandRuns(std::span(packet).subspan(kModel4SettingsAt, kModel4SettingsCount), r.width);
    return r;
  }
  r.width = rec.Width();
  // Model 0 offers no clock colour: its list is hidden and red stands.
  ClockChoice clock = c.clock;
  // Forced before both the colour code written to the file and the preview colour, so both are
  // red.
  if (rec.Model() == 0) clock.colourItem = 0;
  std::string k;
  if (rec.HasClock() == 1) {
    k = ClockPreviewText(clock.formatText, now);
    WriteClockFile(folder, screenIndex, rec, now, ClockFormatCode(clock.formatText, clock.alignment),
                   ClockColourCode(clock.colourItem, rec.ModuleStyle()));
  }
  // Written on every refresh, with or without a clock; an empty result places no temperature text.
  const std::string t = WriteTemperatureFile(folder, rec, screenIndex, c.temperature);
  // An unknown clock format leaves k empty even though the clock file was written, so
  // clockColourShown stays unset and the temperature group keeps its state.
  if (!k.empty()) {
    r.clockColourShown = rec.Model() != 0;
    // With a clock the clock's alignment governs the whole band.
    if (!t.empty()) r.temperatureGroupEnabled = false;
  }
  r.runs =
      PlaceBandTexts(k, BandColourOfItem(clock.colourItem), t, BandColourOfItem(c.temperature.colourItem),
                     clock.alignment, c.temperature.alignment, r.width);
  return r;
}
