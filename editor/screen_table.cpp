#include "editor/screen_table.h"

#include <algorithm>

#include "editor/work_files.h"
#include "platform/gbk.h"
#include "platform/io_error.h"
#include "platform/work_folder.h"

std::string TScreenRecord::Text(std::size_t at, std::size_t room) const {
  // A length byte above the field's room (a damaged or foreign record) is
  // read only up to the room, never into the next field.
  const std::size_t len = std::min<std::size_t>(bytes[at], room);
  return std::string(reinterpret_cast<const char*>(bytes.data() + at + 1), len);
}

void TScreenRecord::SetText(std::size_t at, std::size_t room, std::string_view gbk) {
  const std::size_t len = GbkCutLength(gbk, room);
  bytes[at] = static_cast<std::uint8_t>(len);
  std::copy_n(gbk.data(), len, bytes.begin() + static_cast<std::ptrdiff_t>(at + 1));
}

TScreenRecord DefaultScreenRecord() {
  TScreenRecord r;
  r.SetModel(2);
  r.SetName(Utf8ToGbk("显示屏"));
  r.SetCommType(kCommRS232);
  r.SetComPort(1);
  r.SetBaudRate(9600);
  r.SetColourMode(1);
  r.SetModuleStyle(0);
  r.SetWidth(256);
  r.SetHeight(128);
  r.SetMainWidth(256);
  r.SetMainHeight(128);
  r.SetMemoryKB(512);
  r.SetDividerCode(4);
  r.SetDataFlow(0);
  r.SetMaxPages(111);
  r.SetLockedPage(0);
  r.SetHasMainArea(1);
  r.SetHasClock(0);
  r.SetHasSubtitle(0);
  r.SetLayoutCode(0);
  r.SetChanged(0);
  r.SetTimedPowerEnabled(1);
  r.SetMainAreaSent(0);
  r.SetAutoTimeCheck("");
  r.SetReplyPending(0);
  r.SetBrightness(15);
  r.SetI32(ScreenField::Reserved380, 0);
  r.SetScanMode(0);
  r.SetDataFlowPattern(0);
  return r;
}

Bytes ScreenParameterFrame(const TScreenRecord& r) {
  const std::uint8_t code = (r.Model() == 0 || r.Model() == 1) ? 0xC0 : 0xC1;
  const auto w = static_cast<std::uint32_t>(r.Width());
  const auto h = static_cast<std::uint32_t>(r.Height());
  return Bytes{1,
               code,
               0x08,
               static_cast<std::uint8_t>(w >> 8),
               static_cast<std::uint8_t>(w),
               static_cast<std::uint8_t>(h >> 8),
               static_cast<std::uint8_t>(h),
               static_cast<std::uint8_t>(r.ColourMode()),
               static_cast<std::uint8_t>(r.DividerCode()),
               static_cast<std::uint8_t>(r.MemoryKB() / 512),
               0xFF,
               0xAA};
}

std::string ScreenSizeFault(const TScreenRecord& r) {
  auto text = [](std::int64_t w, std::int64_t h) { return std::to_string(w) + " x " + std::to_string(h); };
  const std::int64_t w = r.Width(), h = r.Height();
  if (w < 1 || w > kScreenWidthMost || h < 1 || h > kScreenHeightMost || w * h > kScreenPixelsMost)
    return "尺寸 " + text(w, h) + " 超出所有控制卡型号的范围";
  // Two 16-row bands taken from a screen lower than 32 rows leave a negative
  // main height; nothing the program writes goes lower.
  const std::int64_t mw = r.MainWidth(), mh = r.MainHeight();
  if (mw < 0 || mw > kScreenWidthMost || mh < -32 || mh > kScreenHeightMost ||
      (mh > 0 && mw * mh > kScreenPixelsMost))
    return "主区域尺寸 " + text(mw, mh) + " 超出所有控制卡型号的范围";
  return {};
}

std::int32_t CheckScreenSetup(const Bytes& data, const std::string& name) {
  if (data.size() < kSysSetupHeaderSize) throw IoError("屏幕参数文件 " + name + " 已损坏: 文件太短", name);
  // The header's fields are read into zeroed 32-bit numbers, so they are
  // unsigned 16-bit values.
  const std::int32_t storedMax = GetU16LE(data, 0);
  const std::size_t records = static_cast<std::size_t>(storedMax) + 1;
  if (records > static_cast<std::size_t>(kScreenSlots)) {
    throw IoError("屏幕参数文件 " + name + " 已损坏: 记录数 " + std::to_string(records) + " 超过 " +
                      std::to_string(kScreenSlots),
                  name);
  }
  if (data.size() < kSysSetupHeaderSize + records * kScreenRecordSize) {
    throw IoError("屏幕参数文件 " + name + " 已损坏: 文件太短, 应有 " + std::to_string(records) + " 个记录",
                  name);
  }
  // A size no card can have would size every picture of the screen: refused
  // here, before a window tries to paint gigapixel pages.
  for (std::size_t i = 0; i < records; ++i) {
    TScreenRecord r;
    std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(kSysSetupHeaderSize + i * kScreenRecordSize),
                kScreenRecordSize, r.bytes.begin());
    if (const std::string fault = ScreenSizeFault(r); !fault.empty())
      throw IoError("屏幕参数文件 " + name + " 已损坏: 第 " + std::to_string(i + 1) + " 屏的" + fault, name);
  }
  return storedMax;
}

void LoadScreenSetup(const WorkFolder& folder, std::int32_t& maxIndex, std::int32_t& currentIndex,
                     TScreenTable& table) {
  // Far more than the 128 records the file holds, and far less than what a
  // device in its place would pour out.
  const auto data = folder.ReadIfExists(kSysSetupName, 1 << 20);
  if (!data) {
    // First start: one default screen, its parameter file and SysSetup. The
    // slot keeps whatever it held in the fields the default leaves alone.
    maxIndex = 0;
    currentIndex = 0;
    TScreenRecord& slot = table[0];
    const TScreenRecord def = DefaultScreenRecord();
    TScreenRecord merged = slot;
    for (std::size_t i = 0; i < kScreenRecordSize; ++i) {
      const bool kept = (i >= ScreenField::IPAddress && i < ScreenField::ColourMode) ||
                        (i >= ScreenField::TimePage && i < ScreenField::TimePage + 4) ||
                        i == ScreenField::HasTemperature || i == 259 || (i >= 309 && i < 312) ||
                        (i >= 328 && i < 332) || (i >= 340 && i < 344) || i == 379 || i >= 386;
      if (!kept) merged.bytes[i] = def.bytes[i];
    }
    // The address fields are not part of the default, but their length bytes
    // are: an empty address.
    merged.bytes[ScreenField::IPAddress] = 0;
    merged.bytes[ScreenField::OldIPAddress] = 0;
    folder.WriteWhole(WorkFiles::SetPIng(1), ScreenParameterFrame(merged));
    slot = merged;
    SaveScreenSetup(folder, maxIndex, currentIndex, table);
    return;
  }

  const std::string name = folder.PathOf(kSysSetupName).string();
  const std::int32_t storedMax = CheckScreenSetup(*data, name);
  const std::int32_t storedCurrent = GetU16LE(*data, 2);
  const std::size_t records = static_cast<std::size_t>(storedMax) + 1;
  // Commit only now that the whole file was read: a half-loaded table would
  // be written over the user's file at the next close.
  for (std::size_t i = 0; i < records; ++i) {
    std::copy_n(data->begin() + static_cast<std::ptrdiff_t>(kSysSetupHeaderSize + i * kScreenRecordSize),
                kScreenRecordSize, table[i].bytes.begin());
  }
  maxIndex = storedMax;
  // The stored current index is only a memory of the last session: every
  // start selects screen 1 whatever it says, so one beyond the records
  // spoils nothing. It reads as screen 1, the screen the start shows.
  currentIndex = storedCurrent <= storedMax ? storedCurrent : 0;
}

Bytes ScreenSetupBytes(std::int32_t maxIndex, std::int32_t currentIndex, const TScreenTable& table) {
  const std::size_t records =
      maxIndex < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(maxIndex) + 1, kScreenSlots);
  Bytes out(kSysSetupHeaderSize + records * kScreenRecordSize);
  PutU16LE(out, 0, static_cast<std::uint16_t>(maxIndex));
  PutU16LE(out, 2, static_cast<std::uint16_t>(currentIndex));
  for (std::size_t i = 0; i < records; ++i) {
    std::copy(table[i].bytes.begin(), table[i].bytes.end(),
              out.begin() + static_cast<std::ptrdiff_t>(kSysSetupHeaderSize + i * kScreenRecordSize));
  }
  return out;
}

void SaveScreenSetup(const WorkFolder& folder, std::int32_t maxIndex, std::int32_t currentIndex,
                     const TScreenTable& table) {
  folder.WriteWhole(kSysSetupName, ScreenSetupBytes(maxIndex, currentIndex, table));
}

void RewriteScreenRecord(const WorkFolder& folder, const TScreenTable& table, int index) {
  if (index < 0 || index >= kScreenSlots) throw IoError("屏号超出范围: " + std::to_string(index + 1));
  const auto& slot = table[static_cast<std::size_t>(index)];
  folder.PatchAt(kSysSetupName, kSysSetupHeaderSize + static_cast<std::uint64_t>(index) * kScreenRecordSize,
                 slot.bytes);
}
