/*
 * Builds the byte frames sent to the cards. Most frames begin with the screen number's low byte
 * and a command code and end with FrameEnd. The per-model code helpers choose one code for models
 * 0 and 1 and another for later models. Times travel as a seven-byte BCD block from DateTimeBlock.
 * Frames with a variable tail reserve their whole size through FrameHead. Some builders return an
 * empty frame or nullopt for a model or file they cannot serve.
 */
#include "link/command_frame.h"

#include <chrono>
#include <ctime>

namespace {
// The block size is taken from DateTimeBlock's return type, so it follows any change to that
// array.
constexpr std::size_t kDateTimeBlockSize = std::tuple_size_v<decltype(DateTimeBlock(FrameDateTime{}))>;

std::uint8_t Low(int v) {
  // Keeps the low byte only: 300 (0x12C) becomes 0x2C.
  return static_cast<std::uint8_t>(v & 0xFF);
}
bool Models01(int model) {
  // Negative models also count as models 0 and 1 here.
  return model <= 1;
}
// A frame's head, with room for the `rest` bytes that follow it: the frame
// is built in place and never moves.
Bytes FrameHead(std::initializer_list<std::uint8_t> head, std::size_t rest) {
  Bytes f;
  f.reserve(head.size() + rest);
  f.assign(head);
  return f;
}
void AppendBlock(Bytes& f, const FrameDateTime& t) {
  const auto block = DateTimeBlock(t);
  f.insert(f.end(), block.begin(), block.end());
}
}  // namespace

std::uint8_t ScreenParamsCode(int model) {
  return Models01(model) ? 0xC0 : 0xC1;
}
std::uint8_t MainAreaCode(int model) {
  return Models01(model) ? 0xC2 : 0xD1;
}
std::uint8_t SubtitleCode(int model) {
  return Models01(model) ? 0xC5 : 0xD2;
}
std::uint8_t ClockAreaCode(int model) {
  return Models01(model) ? 0xC1 : 0xC2;
}
std::uint8_t TemperatureCode(int model) {
  return Models01(model) ? 0xCB : 0xC2;
}

std::uint8_t Bcd(int value) {
  // Keeps the last two digits and wraps negatives: 2024 gives 0x24, and -3 gives 97, which becomes
  // 0x97.
  const int v = ((value % 100) + 100) % 100;
  return static_cast<std::uint8_t>(((v / 10) << 4) | (v % 10));
}

FrameDateTime FrameDateTime::Of(int year, int month, int day, int hour, int minute, int second) {
  using namespace std::chrono;
  const sys_days d{std::chrono::year{year} / std::chrono::month{static_cast<unsigned>(month)} /
                   std::chrono::day{static_cast<unsigned>(day)}};
  const unsigned wd = std::chrono::weekday{d}.c_encoding();  // Sunday 0
  FrameDateTime t;
  t.year = year;
  t.month = month;
  t.day = day;
  t.hour = hour;
  t.minute = minute;
  t.second = second;
  // c_encoding counts Sunday as 0; mapping it to 7 gives Monday 1 through Sunday 7.
  t.weekday = wd == 0 ? 7 : static_cast<int>(wd);
  return t;
}

FrameDateTime FrameDateTime::Now() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  // std::tm counts years from 1900 and months from 0, hence the offsets.
  return Of(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

std::array<std::uint8_t, 7> DateTimeBlock(const FrameDateTime& t) {
  // The block runs second, minute, hour, day, month, weekday and two-digit year, each in BCD.
  return {Bcd(t.second), Bcd(t.minute),  Bcd(t.hour),      Bcd(t.day),
          Bcd(t.month),  Bcd(t.weekday), Bcd(t.year % 100)};
}

Bytes ScreenParamsFrame(const TScreenRecord& rec, int n) {
  // The four zero bytes are replaced just below by the width and height, each big-endian.
  Bytes f{Low(n), ScreenParamsCode(rec.Model()), 0x08, 0, 0, 0, 0};
  PutU16BE(f, 3, static_cast<std::uint16_t>(rec.Width()));
  PutU16BE(f, 5, static_cast<std::uint16_t>(rec.Height()));
  f.push_back(Low(rec.ColourMode()));
  f.push_back(Low(rec.DividerCode()));
  // Memory goes in 512 KB units: 1024 KB is sent as 2.
  f.push_back(Low(rec.MemoryKB() / 512));
  f.push_back(0xFF);
  // Only model V screens carry the three extra bytes of scan mode and data flow.
  if (rec.Model() == kModelV) {
    f.push_back(rec.ScanMode());
    f.push_back(rec.DataFlowPattern());
    f.push_back(Low(rec.DataFlow()));
  }
  f.push_back(FrameEnd);
  return f;
}

Bytes EmptyMainAreaFrame(const TScreenRecord& rec, int n) {
  return {Low(n),  MainAreaCode(rec.Model()), Low(rec.LayoutCode()), 0x02, 0x01, 0x00, 0x00, 0x00, 0x01,
          FrameEnd};
}

Bytes ForcePowerFrame(int n, int value) {
  return {Low(n), kCmdForcePower, 0x01, static_cast<std::uint8_t>(value == 0 ? 0x00 : 0xFF), FrameEnd};
}

Bytes LockFrame(int model, int n, int page) {
  // For model M40 an empty frame is returned; the same holds for unlock and reset below.
  if (model == kModelM40) return {};
  if (model == kModelM40P) return {Low(n), kCmdLockM40P, 0x01, Low(page), FrameEnd};
  return {Low(n), kCmdLock, 0x02, 0xFF, Low(page), FrameEnd};
}

Bytes UnlockFrame(int model, int n) {
  if (model == kModelM40) return {};
  if (model == kModelM40P) return {Low(n), kCmdUnlockM40P, 0x01, 0x00, FrameEnd};
  return {Low(n), kCmdLock, 0x02, 0x00, 0x00, FrameEnd};
}

Bytes SystemResetFrame(int model, int n) {
  if (model == kModelM40) return {};
  if (model == kModelM40P) return {Low(n), kCmdResetM40P, 0x01, 0x00, FrameEnd};
  return {Low(n), kCmdReset, 0x00, FrameEnd};
}

Bytes ClockAreaFrame01(int n, std::uint8_t command, std::uint8_t layout, std::uint8_t colour,
                       const FrameDateTime& t, std::uint8_t format) {
  Bytes f = FrameHead({Low(n), command, layout, colour, 0x08}, kDateTimeBlockSize + 2);
  AppendBlock(f, t);
  f.push_back(format);
  f.push_back(FrameEnd);
  return f;
}

Bytes ClockAreaFrame23(int n, std::uint8_t areaMode, std::uint8_t format, std::uint8_t colour,
                       std::uint8_t temperatureFlag, const FrameDateTime& t) {
  Bytes f =
      FrameHead({Low(n), 0xC2, 0x0B, areaMode, format, colour, temperatureFlag}, kDateTimeBlockSize + 1);
  AppendBlock(f, t);
  f.push_back(FrameEnd);
  return f;
}

Bytes ClockSetFrame(const TScreenRecord& rec, int n, const FrameDateTime& t) {
  if (!Models01(rec.Model())) {
    Bytes f{Low(n), kCmdClockSet, 0x07};
    AppendBlock(f, t);
    f.push_back(FrameEnd);
    return f;
  }
  // Models 0 and 1 set the clock through a clock area frame: command 0xC1, colour 1 and format
  // 0x0E.
  return ClockAreaFrame01(n, 0xC1, Low(rec.LayoutCode()), 1, t, 0x0E);
}

std::optional<Bytes> TemperatureOnlyFrame23(int n, std::span<const std::uint8_t> temperatureFile,
                                            const FrameDateTime& t, bool broadcastWindow) {
  if (temperatureFile.size() < kTemperatureFileSize) return std::nullopt;
  Bytes f = ClockAreaFrame23(n, AreaModeTemperature, 0x0E, 1, 0, t);
  // The broadcast windows of models 2-3 have always sent area mode 3 here.
  f[3] = broadcastWindow ? AreaModeBoth : AreaModeTemperature;
  // Offsets 5 and 3 of the temperature file are read; the size check above keeps them in range.
  f[4] = temperatureFile[5];  // alignment
  f[6] = temperatureFile[3];  // unit and colour
  return f;
}

std::optional<Bytes> ClockTemperatureFrame(int model, std::span<const std::uint8_t> clockFile,
                                           std::span<const std::uint8_t> temperatureFile) {
  // Only byte 3 of the temperature file is read, so four bytes are enough.
  if (temperatureFile.size() < 4) return std::nullopt;
  Bytes c(clockFile.begin(), clockFile.end());
  if (model == kModelM40P) {
    if (c.size() < 14) return std::nullopt;
    // For M40P, byte 3 moves to byte 2 and the temperature byte takes its place before the command
    // is replaced; this needs at least 14 bytes.
    c[2] = c[3];
    c[3] = temperatureFile[3];
    c[1] = kCmdClockTemperatureM40P;
    return c;
  }
  if (model == kModelM40PN || model == kModelM40N) {
    if (c.size() < 15) return std::nullopt;
    // For M40PN and M40N the temperature byte goes to byte 6 and the command becomes 0xC2; this
    // needs at least 15 bytes.
    c[6] = temperatureFile[3];
    c[1] = 0xC2;
    return c;
  }
  return std::nullopt;
}

Bytes SignTimeFrame(int n, std::span<const std::array<std::uint8_t, kSignTimeItemSize>> items) {
  // The count is only a low byte: 256 items would be sent as 0.
  Bytes f{Low(n), kCmdSignTime, Low(static_cast<int>(items.size()))};
  for (const auto& item : items) f.insert(f.end(), item.begin(), item.end());
  f.push_back(FrameEnd);
  return f;
}

Bytes GlyphDataFrame(int n, std::span<const std::uint8_t> glyphFile) {
  Bytes f = FrameHead({Low(n), kCmdGlyphData, kGlyphCellCount}, glyphFile.size() + 1);
  f.insert(f.end(), glyphFile.begin(), glyphFile.end());
  f.push_back(FrameEnd);
  return f;
}

Bytes TimedPowerFrame(int n, const std::array<TimedPowerGroup, 3>& groups) {
  // Byte 2 holds the group count and is filled after the loop. Each unused group is sent as four
  // 0xFF bytes.
  Bytes f{Low(n), kCmdTimedPower, 0};
  int count = 0;
  for (const auto& g : groups) {
    if (g.used) {
      ++count;
      // Each used group is written minute before hour, on time then off time.
      f.insert(f.end(), {Bcd(g.onMinute), Bcd(g.onHour), Bcd(g.offMinute), Bcd(g.offHour)});
    } else {
      f.insert(f.end(), {0xFF, 0xFF, 0xFF, 0xFF});
    }
  }
  f[2] = Low(count);
  f.push_back(FrameEnd);
  return f;
}

Bytes BrightnessFrame(int n, int mode, int level, const std::array<BrightnessGroup, 3>& groups) {
  Bytes f{Low(n), kCmdBrightness, 0x0B, Low(mode), Low(level)};
  for (const auto& g : groups) {
    // Groups carry times only in mode 1; in any other mode every group is sent as 0xFF bytes.
    if (mode == 1 && g.used)
      f.insert(f.end(), {Bcd(g.minute), Bcd(g.hour), Low(g.level)});
    else
      f.insert(f.end(), {0xFF, 0xFF, 0xFF});
  }
  f.push_back(FrameEnd);
  return f;
}

Bytes SetNetAddressFrame(int n, const std::array<std::uint8_t, 4>& ip, int port) {
  // The port goes little-endian: 8080 (0x1F90) is sent as 0x90 then 0x1F.
  return {Low(n), kCmdSetNetAddress, 0x06, ip[0], ip[1], ip[2], ip[3], Low(port), Low(port >> 8), FrameEnd};
}

Bytes FpgaFrame(int slot, std::span<const std::uint8_t> image) {
  // This frame has no screen number: it begins with 0x55 and the slot.
  Bytes f = FrameHead({0x55, Low(slot)}, image.size() + 1);
  f.insert(f.end(), image.begin(), image.end());
  f.push_back(FrameEnd);
  return f;
}
