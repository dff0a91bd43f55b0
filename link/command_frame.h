#pragma once
// Command frames: every instruction to a controller card is one byte string
// [card address, command code, count or layout, payload ..., FrameEnd].
// No checksum, no length word and no escaping: 0xAA and 0x55 may stand
// anywhere in a payload, and the length follows from the command. Multi-byte
// numbers are big-endian (except the port of CmdSetNetAddress), times and
// dates BCD. The same code means different commands on different models, so
// a frame is always built for one screen's model.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "editor/screen_table.h"
#include "platform/bytes.h"

inline constexpr std::uint8_t FrameEnd = 0xAA;

// Controller models (TScreenRecord.Model).
inline constexpr std::uint8_t kModelM40 = 0, kModelM40P = 1, kModelM40PN = 2, kModelM40N = 3, kModelV = 4;

// Command codes by model.
std::uint8_t ScreenParamsCode(int model);  // 0xC0 (0-1), 0xC1 (2-4)
std::uint8_t MainAreaCode(int model);      // 0xC2 (0-1), 0xD1 (2-4)
std::uint8_t SubtitleCode(int model);      // 0xC5 (0-1), 0xD2 (2-4)
std::uint8_t ClockAreaCode(int model);     // 0xC1 (0-1), 0xC2 (2-4)
std::uint8_t TemperatureCode(int model);   // 0xCB (0-1), 0xC2 (2-4)
inline constexpr std::uint8_t kCmdTimedPower = 0xC3, kCmdForcePower = 0xC4, kCmdSignTime = 0xC7,
                              kCmdBrightness = 0xC8, kCmdLockM40P = 0xC9, kCmdUnlockM40P = 0xCA,
                              kCmdClockTemperatureM40P = 0xCC, kCmdClockSet = 0xCD, kCmdResetM40P = 0xCD,
                              kCmdLock = 0xC5, kCmdReset = 0xCF, kCmdGlyphData = 0xD5,
                              kCmdSetNetAddress = 0xD6;
inline constexpr std::uint8_t kGlyphCellCount = 0x2A;  // 42 cells in a glyph file

// BCD of 0..99: the decimal digits read as hexadecimal (59 -> 0x59).
std::uint8_t Bcd(int value);

// A moment as the frames carry it. Weekday: Monday 1 .. Sunday 7.
struct FrameDateTime {
  int year = 2000, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  int weekday = 6;
  // Takes the weekday from the calendar.
  static FrameDateTime Of(int year, int month, int day, int hour, int minute, int second);
  static FrameDateTime Now();  // local time
};
// Seven BCD bytes: second, minute, hour, day, month, weekday, year (last two digits).
std::array<std::uint8_t, 7> DateTimeBlock(const FrameDateTime& t);

// CmdScreenParams: 12 bytes, 15 on model 4 (scan mode, pattern, data flow).
Bytes ScreenParamsFrame(const TScreenRecord& rec, int n);
// The main-area frame of a screen without pages: one page count, no pages.
Bytes EmptyMainAreaFrame(const TScreenRecord& rec, int n);
// CmdForcePower [N, 0xC4, 0x01, 0x00 on / 0xFF off, 0xAA]; any value but 0 is off.
Bytes ForcePowerFrame(int n, int value);
// CmdLockPage / CmdUnlockPage; empty on model 0, which has no lock.
Bytes LockFrame(int model, int n, int page);
Bytes UnlockFrame(int model, int n);
// CmdSystemReset; empty on model 0, which has no reset.
Bytes SystemResetFrame(int model, int n);
// Models 2-4: the 11-byte CmdClockSet. Models 0-1 set their clock with the
// 14-byte clock-area frame (0xC1, colour 1, format 0x0E, byte 2 = LayoutCode).
Bytes ClockSetFrame(const TScreenRecord& rec, int n, const FrameDateTime& t);
// The 14-byte clock-area frame of models 0-1:
// [N, command, layout, colour, 0x08, date-time, format, 0xAA].
Bytes ClockAreaFrame01(int n, std::uint8_t command, std::uint8_t layout, std::uint8_t colour,
                       const FrameDateTime& t, std::uint8_t format);
// The 15-byte clock-area frame of models 2-3:
// [N, 0xC2, 0x0B, area mode, format, colour, temperature flag, date-time, 0xAA].
Bytes ClockAreaFrame23(int n, std::uint8_t areaMode, std::uint8_t format, std::uint8_t colour,
                       std::uint8_t temperatureFlag, const FrameDateTime& t);
inline constexpr std::uint8_t AreaModeClock = 1, AreaModeTemperature = 2, AreaModeBoth = 3;
inline constexpr std::size_t kTemperatureFileSize = 7;
// The temperature-only frame of models 2-3, built at send time from the
// 7-byte Temperature<N>: area mode 2 (3 on the broadcast windows), its
// alignment in byte 4 and its unit and colour in byte 6. Nullopt for a file
// shorter than 7 bytes.
std::optional<Bytes> TemperatureOnlyFrame23(int n, std::span<const std::uint8_t> temperatureFile,
                                            const FrameDateTime& t, bool broadcastWindow);
// The clock-and-temperature frame merged from SetTime<N> (C) and
// Temperature<N> (T): model 1 [N, 0xCC, clock colour, T3, 0x08, date-time,
// format, 0xAA]; models 2-3 C with byte 6 := T3. Nullopt when a file is too
// short for the bytes the merge uses or the model has no such frame.
std::optional<Bytes> ClockTemperatureFrame(int model, std::span<const std::uint8_t> clockFile,
                                           std::span<const std::uint8_t> temperatureFile);

// One count-time area in CmdSignTime: 21 bytes from a 40-byte TTimeAreaRecord
// (slot, mode, Y and X big-endian, colour, record bytes 24..37).
inline constexpr std::size_t kTimeAreaRecordSize = 40, kSignTimeItemSize = 21;
// CmdSignTime [N, 0xC7, count, items..., 0xAA].
Bytes SignTimeFrame(int n, std::span<const std::array<std::uint8_t, kSignTimeItemSize>> items);
// CmdGlyphData [N, 0xD5, 0x2A, glyph file..., 0xAA].
Bytes GlyphDataFrame(int n, std::span<const std::uint8_t> glyphFile);

// Frames built by the settings dialogs, here so every code has one home.
struct TimedPowerGroup {
  bool used = false;
  int onHour = 0, onMinute = 0, offHour = 0, offMinute = 0;
};
// CmdTimedPower, 16 bytes; unused groups keep their place as FF FF FF FF.
Bytes TimedPowerFrame(int n, const std::array<TimedPowerGroup, 3>& groups);
struct BrightnessGroup {
  bool used = false;
  int hour = 0, minute = 0, level = 0;
};
// CmdBrightness, 15 bytes; groups carry values only in mode 1 (timed).
Bytes BrightnessFrame(int n, int mode, int level, const std::array<BrightnessGroup, 3>& groups);
// CmdSetNetAddress, 10 bytes; the port goes low byte first.
Bytes SetNetAddressFrame(int n, const std::array<std::uint8_t, 4>& ip, int port);
// FpgaFrame [0x55, slot, image..., 0xAA].
Bytes FpgaFrame(int slot, std::span<const std::uint8_t> image);
