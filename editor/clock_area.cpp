/*
 * Encodes a screen's clock and temperature settings into the byte packets written as work files,
 * and reads such files back into dialog choices. Times go out as a seven-byte BCD block; format
 * codes put an alignment nibble above a format number, and colour codes depend on the module
 * style, which swaps the codes of the first and third colour items. Clock packets take one of
 * three layouts chosen by model and command, model 4 has its own fixed-size packet, and each
 * reader looks at the offsets its builder writes, falling back to the first list entry for unknown
 * codes.
 */
#include "editor/clock_area.h"

#include <algorithm>

#include "editor/screen_view.h"
#include "editor/text_helpers.h"
#include "editor/work_files.h"
#include "platform/work_folder.h"

namespace {

// Keeps only the low byte, so a screen number of 300 becomes 44.
std::uint8_t Low(int v) {
  return static_cast<std::uint8_t>(v & 0xFF);
}

void AppendTimeBlock(Bytes& f, const LocalDateTime& t) {
  const auto block = ClockTimeBlock(t);
  f.insert(f.end(), block.begin(), block.end());
}

// The format number (low nibble) of each entry of ClockFormatTexts, which
// runs short to long; the card numbers them long to short.
constexpr std::array<std::uint8_t, 7> kFormatNibbleOfText = {4, 7, 6, 3, 5, 2, 1};

// Comb_DateTime item of each format number 1..7 (index 0 unused).
constexpr std::array<int, 8> kFormatItemModels123 = {-1, 6, 5, 3, 0, 4, 2, 1};
// Model 0 knows only format numbers 1 to 4; the -1 entries make ReadClockSettings set no format.
constexpr std::array<int, 8> kFormatItemModel0 = {-1, 3, 2, 1, 0, -1, -1, -1};

std::uint8_t AlignmentNibble(BandAlignment a) {
  return static_cast<std::uint8_t>(a);
}

// Model 4's alignment byte: left and centre as chosen, anything else right.
std::uint8_t Model4Alignment(BandAlignment a) {
  return a == BandAlignment::Left ? 1 : a == BandAlignment::Centre ? 2 : 3;
}

std::optional<BandAlignment> AlignmentOfNibble(int nibble) {
  if (nibble >= 1 && nibble <= 3) return static_cast<BandAlignment>(nibble);
  return std::nullopt;
}

// An item read back from a file names an entry of a list as it is shown now;
// one the list does not hold selects the first entry.
int CheckedItem(int item, int count) {
  return item >= 0 && item < count ? item : 0;
}

// Colour code -> item of a "红", "黄", "绿" list: the inverse of the
// module-style rule of the clock and temperature colour codes.
int ColourItemOfCode(int code, int moduleStyle) {
  // Example on module style 1: code 1 gives item 2 and code 2 item 0, undoing ClockColourCode for
  // that style. Unknown codes, 0 included, give item 0.
  switch (code) {
    case 1: return moduleStyle == 1 ? 2 : 0;
    case 2: return moduleStyle == 1 ? 0 : 2;
    case 3: return 1;
    default: return 0;
  }
}

}  // namespace

std::uint8_t BcdOf(int value) {
  // Reduced to 0..99 first, negatives included: 2024 gives 0x24 and -1 gives 0x99.
  const int v = ((value % 100) + 100) % 100;
  return static_cast<std::uint8_t>(((v / 10) << 4) | (v % 10));
}

std::optional<int> FromBcd(std::uint8_t bcd) {
  const int hi = bcd >> 4, lo = bcd & 0x0F;
  // A nibble above 9 is not BCD: 0x3A is rejected, 0x59 reads as 59.
  if (hi > 9 || lo > 9) return std::nullopt;
  return hi * 10 + lo;
}

std::array<std::uint8_t, 7> ClockTimeBlock(const LocalDateTime& t) {
  return {BcdOf(t.second), BcdOf(t.minute),  BcdOf(t.hour),      BcdOf(t.day),
          BcdOf(t.month),  BcdOf(t.weekday), BcdOf(t.year % 100)};
}

Bytes BuildClockPacket(const TScreenRecord& rec, int screenIndex, std::uint8_t command,
                       const LocalDateTime& t, std::uint8_t format, std::uint8_t colour,
                       std::uint8_t areaMode, std::uint8_t temperatureFlag) {
  const std::uint8_t n = Low(ScreenNumber(screenIndex));
  const int model = rec.Model();
  const bool models234 = model >= 2 && model <= 4;
  Bytes f;
  // Models 2 to 4 send an 11-byte set-time packet or a 15-byte area packet with area mode, format,
  // colour and temperature flag at bytes 3 to 6; every other case is 14 bytes with colour at byte
  // 3, time at 5 to 11 and format at 12, the offsets ReadClockSettings reads.
  if (models234 && command == kClockSetCode) {
    f = {n, kClockSetCode, 0x07};
    AppendTimeBlock(f, t);
  } else if (models234 && command == kClockAreaCode) {
    f = {n, kClockAreaCode, 0x0B, areaMode, format, colour, temperatureFlag};
    AppendTimeBlock(f, t);
  } else {
    f = {n, command, 0x00, colour, 0x08};
    AppendTimeBlock(f, t);
    f.push_back(format);
  }
  f.push_back(0xAA);
  return f;
}

std::uint8_t ClockFormatCode(std::string_view formatText, BandAlignment alignment) {
  // No alignment or an unknown format text gives 0. Example: the first format text with an
  // alignment of value 2 gives (2 << 4) | 4 = 0x24.
  if (alignment == BandAlignment::None) return 0;
  const std::string_view text = TrimBlanks(formatText);
  const auto& texts = ClockFormatTexts();
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (texts[i] == text)
      return static_cast<std::uint8_t>((AlignmentNibble(alignment) << 4) | kFormatNibbleOfText[i]);
  }
  return 0;
}

std::uint8_t ClockColourCode(int colourItem, int moduleStyle) {
  // Any other module style yields 0. Item 1 is 3 on both styles; item 0 is 1 on style 0 and 2 on
  // style 1, item 2 the reverse.
  if (moduleStyle != 0 && moduleStyle != 1) return 0;
  switch (colourItem) {
    case 1: return 3;
    case 2: return moduleStyle == 0 ? 2 : 1;
    default: return moduleStyle == 0 ? 1 : 2;  // "红" and no selection
  }
}

Bytes BuildClockFile(int screenIndex, const TScreenRecord& rec, const LocalDateTime& t, std::uint8_t format,
                     std::uint8_t colour) {
  // With temperature also on, area mode 3 and temperature flag 1 are sent, otherwise 1 and 0.
  if (rec.Model() >= 2) {
    const bool both = rec.HasTemperature() == 1;
    return BuildClockPacket(rec, screenIndex, kClockAreaCode, t, format, colour, both ? 3 : 1, both ? 1 : 0);
  }
  Bytes f = BuildClockPacket(rec, screenIndex, kClockAreaCode01, t, format, colour, 1, 0);
  // Models 0 and 1 use the 14-byte layout, whose byte 2 becomes the low byte of the layout code.
  f[2] = Low(rec.LayoutCode());
  return f;
}

void WriteClockFile(const WorkFolder& folder, int screenIndex, const TScreenRecord& rec,
                    const LocalDateTime& t, std::uint8_t format, std::uint8_t colour) {
  folder.WriteWhole(WorkFiles::SetTime(ScreenNumber(screenIndex)),
                    BuildClockFile(screenIndex, rec, t, format, colour));
}

Bytes BuildModel4ClockPacket(int screenIndex, const TScreenRecord& rec, const Model4ClockChoice& c,
                             const LocalDateTime& t) {
  // Bytes not written below keep kModel4Off, so parts switched off, or the whole clock on a screen
  // without one, stay off.
  Bytes f(kModel4ClockPacketSize, kModel4Off);
  f[0] = Low(ScreenNumber(screenIndex));
  f[1] = kClockAreaCode;
  f[2] = 0x10;
  const bool clock = rec.HasClock() == 1;
  if (clock) {
    const ClockPartChoice* parts[] = {&c.date, &c.week, &c.time};
    for (std::size_t k = 0; k < 3; ++k) {
      if (!parts[k]->on) continue;
      // Items are stored plus one, as date, week and time pairs at bytes 3 to 8;
      // ReadModel4Settings subtracts the one.
      f[3 + 2 * k] = Low(parts[k]->formatItem + 1);
      f[4 + 2 * k] = Low(parts[k]->colourItem + 1);
    }
  }
  if (rec.HasTemperature() == 1) {
    f[9] = Low(c.temperatureUnitItem + 1);
    // Comb_Temperature lists "红", "黄", "绿"; the card numbers red, green, yellow.
    f[10] = c.temperatureColourItem == 1 ? 3 : c.temperatureColourItem == 2 ? 2 : 1;
  }
  // One alignment byte serves the band: the clock's when the clock is on, otherwise the
  // temperature's.
  f[11] = Model4Alignment(clock ? c.clockAlignment : c.temperatureAlignment);
  const auto block = ClockTimeBlock(t);
  std::copy(block.begin(), block.end(), f.begin() + 12);
  f[19] = 0xAA;
  return f;
}

std::uint8_t TemperatureColourCode(int colourItem, int moduleStyle) {
  // Unlike ClockColourCode, an unknown style gives 1, so byte 3 of a temperature file always falls
  // in 1..3 or 0x11..0x13 and TemperaturePreviewText always finds a text for it.
  if (moduleStyle != 0 && moduleStyle != 1) return 1;
  return ClockColourCode(colourItem, moduleStyle);
}

Bytes BuildTemperatureFile(const TScreenRecord& rec, int screenIndex, const TemperatureChoice& c) {
  const int model = rec.Model();
  // Fahrenheit needs a model that shows the unit and unit item 1; it adds 0x10, so item 2 on style
  // 0 becomes 0x12.
  const bool fahrenheit = TemperatureUnitShown(model) && c.unitItem == 1;
  const std::uint8_t unitAndColour = static_cast<std::uint8_t>(
      TemperatureColourCode(c.colourItem, rec.ModuleStyle()) + (fahrenheit ? 0x10 : 0));
  // Any alignment but left or centre is sent as right.
  const std::uint8_t alignment = c.alignment == BandAlignment::Left     ? 0x11
                                 : c.alignment == BandAlignment::Centre ? 0x21
                                                                        : 0x31;
  // ReadTemperatureSettings reads bytes 3 and 5 of this seven-byte file.
  return {Low(ScreenNumber(screenIndex)),
          static_cast<std::uint8_t>(model >= 2 ? 0xC2 : 0xCB),
          0x00,
          unitAndColour,
          0x01,
          alignment,
          0xAA};
}

std::string TemperaturePreviewText(std::uint8_t unitAndColour) {
  if (unitAndColour >= 1 && unitAndColour <= 3) return "温度:00℃";
  if (unitAndColour >= 0x11 && unitAndColour <= 0x13) return "温度:32℉";
  return {};
}

std::string WriteTemperatureFile(const WorkFolder& folder, const TScreenRecord& rec, int screenIndex,
                                 const TemperatureChoice& choice) {
  // Without a temperature area nothing is written and the preview is empty.
  if (rec.HasTemperature() != 1) return {};
  const Bytes f = BuildTemperatureFile(rec, screenIndex, choice);
  folder.WriteWhole(WorkFiles::Temperature(ScreenNumber(screenIndex)), f);
  return TemperaturePreviewText(f[3]);
}

std::optional<int> ColourItemsOffered(int colourMode) {
  if (colourMode == 1) return 1;
  if (colourMode == 2) return 3;
  return std::nullopt;
}

ClockSettingsRead ReadClockSettings(const TScreenRecord& rec, const std::optional<Bytes>& file,
                                    int formatItems, int colourItems) {
  ClockSettingsRead r;
  int format = 0, colour = 0;
  const bool models01 = rec.Model() <= 1;
  // An empty file, or one too short to reach its layout's format byte (12 on models 0 and 1) or
  // colour byte (5 later), returns with default choices. Without a file the zero codes give colour
  // item 0 and no format.
  if (file) {
    if (file->empty()) {
      r.file = SettingsFile::Empty;
      return r;
    }
    if (file->size() < (models01 ? 13u : 6u)) {
      r.file = SettingsFile::Unreadable;
      return r;
    }
    r.file = SettingsFile::Read;
    format = models01 ? (*file)[12] : (*file)[4];
    colour = models01 ? (*file)[3] : (*file)[5];
  }
  r.choice.colourItem = CheckedItem(ColourItemOfCode(colour, rec.ModuleStyle()), colourItems);
  // Example on model 1: format byte 0x24 gives nibble 4, item 0, and alignment nibble 2; on model
  // 0 nibble 5 sets nothing.
  const int nibble = format & 0x0F;
  const auto& items = rec.Model() == 0 ? kFormatItemModel0 : kFormatItemModels123;
  if (nibble >= 1 && nibble <= 7 && items[static_cast<std::size_t>(nibble)] >= 0) {
    r.choice.formatItem = CheckedItem(items[static_cast<std::size_t>(nibble)], formatItems);
    r.choice.alignment = AlignmentOfNibble(format >> 4);
  }
  return r;
}

TemperatureSettingsRead ReadTemperatureSettings(const TScreenRecord& rec, const std::optional<Bytes>& file,
                                                int colourItems) {
  TemperatureSettingsRead r;
  int code = 0, alignment = 0;
  if (file) {
    if (file->empty()) {
      r.file = SettingsFile::Empty;
      return r;
    }
    if (file->size() < 6) {
      r.file = SettingsFile::Unreadable;
      return r;
    }
    r.file = SettingsFile::Read;
    code = (*file)[3];
    alignment = (*file)[5];
  }
  // Fahrenheit codes drop their 0x10 first, so 0x12 and 0x02 give the same colour item.
  const int colourCode = code >= 0x11 && code <= 0x13 ? code - 0x10 : code;
  r.choice.colourItem = CheckedItem(ColourItemOfCode(colourCode, rec.ModuleStyle()), colourItems);
  // A Celsius code sets unit item 0 only where the unit is shown; a Fahrenheit code sets item 1 on
  // any model.
  if (code >= 1 && code <= 3 && TemperatureUnitShown(rec.Model())) r.choice.unitItem = 0;
  if (code >= 0x11 && code <= 0x13) r.choice.unitItem = 1;
  // Only the exact bytes BuildTemperatureFile writes restore an alignment; 0x12 leaves it unset.
  if (alignment == 0x11 || alignment == 0x21 || alignment == 0x31)
    r.choice.alignment = AlignmentOfNibble(alignment >> 4);
  return r;
}

Model4SettingsRead ReadModel4Settings(const std::optional<Bytes>& file, int partColourItems,
                                      int temperatureColourItems) {
  Model4SettingsRead r;
  std::array<std::uint8_t, kModel4SettingsCount> s;
  s.fill(kModel4Off);
  if (file) {
    if (file->empty()) {
      r.file = SettingsFile::Empty;
      return r;
    }
    // A short file keeps what it holds; the bytes it lacks stay off.
    r.file = SettingsFile::Read;
    // A short file still counts as read: copying stops at the file's end.
    for (std::size_t k = 0; k < s.size() && kModel4SettingsAt + k < file->size(); ++k)
      s[k] = (*file)[kModel4SettingsAt + k];
  }
  constexpr std::array<int, 3> kFormatItems = {6, 2, 4};  // Comb_Year, Comb_Week, Comb_Time
  ClockPartChoice* parts[] = {&r.date, &r.week, &r.time};
  bool anyPart = false;
  for (std::size_t k = 0; k < 3; ++k) {
    const std::uint8_t format = s[2 * k], colour = s[2 * k + 1];
    if (format == kModel4Off) continue;
    anyPart = true;
    parts[k]->on = true;
    // Format counts are those of the year, week and time lists; an out-of-range item falls back to
    // 0.
    parts[k]->formatItem = CheckedItem(format - 1, kFormatItems[k]);
    parts[k]->colourItem = CheckedItem(colour - 1, partColourItems);
  }
  const std::uint8_t unit = s[6], tempColour = s[7], alignment = s[8];
  if (unit != kModel4Off) {
    r.temperatureUnitItem = CheckedItem(unit - 1, 2);
    // Undoes the packet's colour byte: 3 is item 1, 2 is item 2, anything else item 0.
    const int item = tempColour == 2 ? 2 : tempColour == 3 ? 1 : 0;
    r.temperatureColourItem = CheckedItem(item, temperatureColourItems);
  }
  if (alignment != kModel4Off) {
    const BandAlignment a = alignment == 1   ? BandAlignment::Left
                            : alignment == 2 ? BandAlignment::Centre
                                             : BandAlignment::Right;
    // With no clock part on and no unit stored, the alignment is dropped.
    if (anyPart)
      r.clockAlignment = a;
    else if (unit != kModel4Off)
      r.temperatureAlignment = a;
  }
  return r;
}
