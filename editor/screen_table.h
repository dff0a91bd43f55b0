#pragma once
// The screen table: one TScreenRecord per sign, held in memory for the whole
// run and stored in SysSetup in the program folder. The record is a file
// format (written byte for byte), so it is a 388-byte array with accessors at
// fixed offsets. Text fields are a length byte followed by GBK bytes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/bytes.h"
#include "platform/work_folder.h"

inline constexpr std::size_t kScreenRecordSize = 388;
inline constexpr int kScreenSlots = 128;  // room in the screen table
inline constexpr int kMaxScreens = 64;    // screens a user may create
inline constexpr char kSysSetupName[] = "SysSetup";
inline constexpr std::size_t kSysSetupHeaderSize = 4;

// The largest screen any controller model drives: the widest, the highest and
// the most pixels of all the models. A stored size beyond these no card can
// have; every picture of a screen is made from its record's sizes.
inline constexpr std::int32_t kScreenWidthMost = 4096, kScreenHeightMost = 512, kScreenPixelsMost = 1048576;

// Field offsets of TScreenRecord.
namespace ScreenField {
inline constexpr std::size_t Model = 0, Name = 1, CommType = 257, ComPort = 258, BaudRate = 260,
                             IPAddress = 264, Port = 280, OldIPAddress = 284, OldPort = 300, ColourMode = 304,
                             ModuleStyle = 308, Width = 312, Height = 316, MainWidth = 320, MainHeight = 324,
                             MemoryKB = 332, DividerCode = 336, DataFlow = 344, MaxPages = 348,
                             LockedPage = 352, TimePage = 356, HasMainArea = 360, HasClock = 361,
                             HasTemperature = 362, HasSubtitle = 363, LayoutCode = 364, Changed = 368,
                             TimedPowerEnabled = 369, MainAreaSent = 370, AutoTimeCheck = 371,
                             ReplyPending = 377, Brightness = 378, Reserved380 = 380, ScanMode = 384,
                             DataFlowPattern = 385;
// Room of the text fields, not counting the length byte.
inline constexpr std::size_t NameRoom = 255, IPAddressRoom = 15, AutoTimeCheckRoom = 5;
}  // namespace ScreenField

// Communication types.
inline constexpr std::uint8_t kCommRS232 = 0, kCommRS485 = 1, kCommNetwork = 2;

class TScreenRecord {
 public:
  std::array<std::uint8_t, kScreenRecordSize> bytes{};

  std::uint8_t Model() const { return bytes[ScreenField::Model]; }
  void SetModel(std::uint8_t v) { bytes[ScreenField::Model] = v; }
  std::string Name() const { return Text(ScreenField::Name, ScreenField::NameRoom); }
  void SetName(std::string_view gbk) { SetText(ScreenField::Name, ScreenField::NameRoom, gbk); }
  std::uint8_t CommType() const { return bytes[ScreenField::CommType]; }
  void SetCommType(std::uint8_t v) { bytes[ScreenField::CommType] = v; }
  std::uint8_t ComPort() const { return bytes[ScreenField::ComPort]; }
  void SetComPort(std::uint8_t v) { bytes[ScreenField::ComPort] = v; }
  std::int32_t BaudRate() const { return I32(ScreenField::BaudRate); }
  void SetBaudRate(std::int32_t v) { SetI32(ScreenField::BaudRate, v); }
  std::string IPAddress() const { return Text(ScreenField::IPAddress, ScreenField::IPAddressRoom); }
  void SetIPAddress(std::string_view s) { SetText(ScreenField::IPAddress, ScreenField::IPAddressRoom, s); }
  std::int32_t Port() const { return I32(ScreenField::Port); }
  void SetPort(std::int32_t v) { SetI32(ScreenField::Port, v); }
  std::string OldIPAddress() const { return Text(ScreenField::OldIPAddress, ScreenField::IPAddressRoom); }
  void SetOldIPAddress(std::string_view s) {
    SetText(ScreenField::OldIPAddress, ScreenField::IPAddressRoom, s);
  }
  std::int32_t OldPort() const { return I32(ScreenField::OldPort); }
  void SetOldPort(std::int32_t v) { SetI32(ScreenField::OldPort, v); }
  std::int32_t ColourMode() const { return I32(ScreenField::ColourMode); }
  void SetColourMode(std::int32_t v) { SetI32(ScreenField::ColourMode, v); }
  std::uint8_t ModuleStyle() const { return bytes[ScreenField::ModuleStyle]; }
  void SetModuleStyle(std::uint8_t v) { bytes[ScreenField::ModuleStyle] = v; }
  std::int32_t Width() const { return I32(ScreenField::Width); }
  void SetWidth(std::int32_t v) { SetI32(ScreenField::Width, v); }
  std::int32_t Height() const { return I32(ScreenField::Height); }
  void SetHeight(std::int32_t v) { SetI32(ScreenField::Height, v); }
  std::int32_t MainWidth() const { return I32(ScreenField::MainWidth); }
  void SetMainWidth(std::int32_t v) { SetI32(ScreenField::MainWidth, v); }
  std::int32_t MainHeight() const { return I32(ScreenField::MainHeight); }
  void SetMainHeight(std::int32_t v) { SetI32(ScreenField::MainHeight, v); }
  std::int32_t MemoryKB() const { return I32(ScreenField::MemoryKB); }
  void SetMemoryKB(std::int32_t v) { SetI32(ScreenField::MemoryKB, v); }
  std::int32_t DividerCode() const { return I32(ScreenField::DividerCode); }
  void SetDividerCode(std::int32_t v) { SetI32(ScreenField::DividerCode, v); }
  std::int32_t DataFlow() const { return I32(ScreenField::DataFlow); }
  void SetDataFlow(std::int32_t v) { SetI32(ScreenField::DataFlow, v); }
  std::int32_t MaxPages() const { return I32(ScreenField::MaxPages); }
  void SetMaxPages(std::int32_t v) { SetI32(ScreenField::MaxPages, v); }
  std::int32_t LockedPage() const { return I32(ScreenField::LockedPage); }
  void SetLockedPage(std::int32_t v) { SetI32(ScreenField::LockedPage, v); }
  std::int32_t TimePage() const { return I32(ScreenField::TimePage); }
  void SetTimePage(std::int32_t v) { SetI32(ScreenField::TimePage, v); }
  std::uint8_t HasMainArea() const { return bytes[ScreenField::HasMainArea]; }
  void SetHasMainArea(std::uint8_t v) { bytes[ScreenField::HasMainArea] = v; }
  std::uint8_t HasClock() const { return bytes[ScreenField::HasClock]; }
  void SetHasClock(std::uint8_t v) { bytes[ScreenField::HasClock] = v; }
  std::uint8_t HasTemperature() const { return bytes[ScreenField::HasTemperature]; }
  void SetHasTemperature(std::uint8_t v) { bytes[ScreenField::HasTemperature] = v; }
  std::uint8_t HasSubtitle() const { return bytes[ScreenField::HasSubtitle]; }
  void SetHasSubtitle(std::uint8_t v) { bytes[ScreenField::HasSubtitle] = v; }
  std::int32_t LayoutCode() const { return I32(ScreenField::LayoutCode); }
  void SetLayoutCode(std::int32_t v) { SetI32(ScreenField::LayoutCode, v); }
  std::uint8_t Changed() const { return bytes[ScreenField::Changed]; }
  void SetChanged(std::uint8_t v) { bytes[ScreenField::Changed] = v; }
  std::uint8_t TimedPowerEnabled() const { return bytes[ScreenField::TimedPowerEnabled]; }
  void SetTimedPowerEnabled(std::uint8_t v) { bytes[ScreenField::TimedPowerEnabled] = v; }
  std::uint8_t MainAreaSent() const { return bytes[ScreenField::MainAreaSent]; }
  void SetMainAreaSent(std::uint8_t v) { bytes[ScreenField::MainAreaSent] = v; }
  std::string AutoTimeCheck() const {
    return Text(ScreenField::AutoTimeCheck, ScreenField::AutoTimeCheckRoom);
  }
  void SetAutoTimeCheck(std::string_view s) {
    SetText(ScreenField::AutoTimeCheck, ScreenField::AutoTimeCheckRoom, s);
  }
  std::uint8_t ReplyPending() const { return bytes[ScreenField::ReplyPending]; }
  void SetReplyPending(std::uint8_t v) { bytes[ScreenField::ReplyPending] = v; }
  std::uint8_t Brightness() const { return bytes[ScreenField::Brightness]; }
  void SetBrightness(std::uint8_t v) { bytes[ScreenField::Brightness] = v; }
  std::uint8_t ScanMode() const { return bytes[ScreenField::ScanMode]; }
  void SetScanMode(std::uint8_t v) { bytes[ScreenField::ScanMode] = v; }
  std::uint8_t DataFlowPattern() const { return bytes[ScreenField::DataFlowPattern]; }
  void SetDataFlowPattern(std::uint8_t v) { bytes[ScreenField::DataFlowPattern] = v; }

  // Length-prefixed text: a length byte above the room is read up to the room.
  std::string Text(std::size_t at, std::size_t room) const;
  // Stores at most `room` bytes, cut so no double-byte character is split.
  void SetText(std::size_t at, std::size_t room, std::string_view gbk);
  std::int32_t I32(std::size_t at) const { return GetI32LE(bytes, at); }
  void SetI32(std::size_t at, std::int32_t v) { PutI32LE(bytes, at, v); }

  bool operator==(const TScreenRecord&) const = default;
};

using TScreenTable = std::array<TScreenRecord, kScreenSlots>;

// The record of a new screen (the first-start default).
TScreenRecord DefaultScreenRecord();
// The 12-byte screen-parameter frame of a record, as stored in SetPIng<N>.
Bytes ScreenParameterFrame(const TScreenRecord& record);

// Fills the table from SysSetup; a missing file creates the default screen,
// its SetPIng1 and SysSetup. A file that is short, or claims more records than
// it holds or than the table has room for, is refused with IoError and leaves
// the table and both indexes as they were: the load commits only after the
// whole file was read. A stored current index beyond the records gives 0.
void LoadScreenSetup(const WorkFolder& folder, std::int32_t& maxIndex, std::int32_t& currentIndex,
                     TScreenTable& table);
// The checks LoadScreenSetup makes of SysSetup's bytes (`name` for the
// message): throws IoError when they would be refused, else returns the
// stored last index. Besides the file's shape, a record whose sizes no model
// can have (ScreenSizeFault) is refused.
std::int32_t CheckScreenSetup(const Bytes& data, const std::string& name);
// Why the record's screen or main-area size is one no card of any model can
// have, or empty when some model allows it. Sizes below a model's smallest
// are allowed: the parameter dialog brings them into range.
std::string ScreenSizeFault(const TScreenRecord& record);
// SysSetup's bytes for records 0..maxIndex.
Bytes ScreenSetupBytes(std::int32_t maxIndex, std::int32_t currentIndex, const TScreenTable& table);
// Rewrites SysSetup whole (through a temporary file) from records 0..maxIndex.
void SaveScreenSetup(const WorkFolder& folder, std::int32_t maxIndex, std::int32_t currentIndex,
                     const TScreenTable& table);
// Rewrites one record of SysSetup in place from table[index]; a missing
// SysSetup, or one that does not hold that record, throws IoError.
void RewriteScreenRecord(const WorkFolder& folder, const TScreenTable& table, int index);

// Screen number N (card address, work-file suffix) of a 0-based index.
inline int ScreenNumber(int index) {
  return index + 1;
}
// True when the index names a screen of a table whose last index is
// `lastIndex` (a screen deleted while a transfer of it ran no longer is one).
inline bool IsStoredScreen(std::int32_t index, std::int32_t lastIndex) {
  return index >= 0 && index <= lastIndex && index < kScreenSlots;
}
