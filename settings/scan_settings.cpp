/*
 * Reads each scan mode's data-flow list and maps between list positions and the scan mode and
 * pattern bytes of a screen record. ScanKeyOf takes an item's leading "mode.pattern" text;
 * ShowScanSettings finds the record's item, falling back to the first and storing its pattern,
 * while ApplyScanMode and ApplyScanPattern store the numbers of a chosen item. ScanPictureName
 * picks the illustration for a 1-based position.
 */
#include "settings/scan_settings.h"

#include <algorithm>

#include "editor/screen_table.h"
#include "platform/ini_file.h"
#include "platform/ip_text.h"
#include "platform/work_folder.h"

std::vector<std::string> DataFlowList(const IniFile& ini, int mode) {
  if (mode < 0 || mode >= static_cast<int>(kScanModes.size())) return {};
  const char* section = kScanModes[static_cast<std::size_t>(mode)].section;
  // A missing count gives one item; zero or a negative count gives an empty list, and a missing
  // numbered key reads as kNoPattern.
  const int count = ini.ReadInteger(section, "FlyToCount", 1);
  std::vector<std::string> items;
  // A count far beyond what a list can show is a damaged file.
  for (int k = 1; k <= std::min(count, 1000); ++k)
    items.push_back(ini.ReadString(section, std::to_string(k), kNoPattern));
  return items;
}

std::vector<std::string> DataFlowList(const WorkFolder& folder, int mode) {
  return DataFlowList(IniFile::Load(folder, kDataFlowFile), mode);
}

std::vector<std::string> SplitScanItem(std::string_view text) {
  // Only text before the first blank counts: "3.12 x" gives {"3", "12"}; text without a dot gives
  // one part, which ScanKeyOf refuses.
  if (const auto blank = text.find(' '); blank != std::string_view::npos) text = text.substr(0, blank);
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (;;) {
    const auto dot = text.find('.', from);
    parts.emplace_back(
        text.substr(from, dot == std::string_view::npos ? std::string_view::npos : dot - from));
    if (dot == std::string_view::npos) break;
    from = dot + 1;
  }
  return parts;
}

std::optional<ScanKey> ScanKeyOf(std::string_view text) {
  const auto parts = SplitScanItem(text);
  if (parts.size() < 2) return std::nullopt;
  // Both numbers travel to the card as one byte each.
  const auto mode = OctetValue(parts[0]), pattern = OctetValue(parts[1]);
  if (!mode || !pattern) return std::nullopt;
  return ScanKey{*mode, *pattern};
}

int FindPatternItem(int scanMode, int pattern, const std::vector<std::string>& items) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto key = ScanKeyOf(items[i]);
    // With duplicate keys the first matching item wins.
    if (key && key->scanMode == scanMode && key->pattern == pattern) return static_cast<int>(i);
  }
  return -1;
}

std::string ScanPictureName(const WorkFolder& folder, int mode, int position) {
  const std::string folderName = std::string(kScanPictureFolder) + "/";
  if (mode >= 0 && mode < static_cast<int>(kScanModes.size())) {
    const std::string name = folderName +
                             std::to_string(kScanModes[static_cast<std::size_t>(mode)].picturePrefix) + "-" +
                             std::to_string(position) + ".bmp";
    // The mode's prefix and the position name the file; a mode out of range or a missing file
    // falls back to None.bmp.
    if (folder.Exists(name)) return name;
  }
  return folderName + "None.bmp";
}

ScanView ShowScanSettings(TScreenRecord& record, const WorkFolder& folder) {
  ScanView v;
  // A mode above 4 returns an empty view and leaves the record unchanged.
  if (record.ScanMode() > 4) return v;
  v.mode = record.ScanMode();
  v.items = DataFlowList(folder, v.mode);
  v.chosen = FindPatternItem(record.ScanMode(), record.DataFlowPattern(), v.items);
  // The first item is chosen and its pattern stored so the record agrees with what is shown; the
  // scan mode itself is not changed.
  if (v.chosen < 0 && !v.items.empty()) {
    v.chosen = 0;
    if (const auto key = ScanKeyOf(v.items[0]))
      record.SetDataFlowPattern(static_cast<std::uint8_t>(key->pattern));
  }
  // chosen is 0-based, so an empty list (-1) asks for position 0.
  v.picture = ScanPictureName(folder, v.mode, v.chosen + 1);
  return v;
}

void ApplyScanMode(TScreenRecord& record, const WorkFolder& folder, int mode) {
  const auto items = DataFlowList(folder, mode);
  if (items.empty()) return;
  // The number the entry carries, which is what the card is told.
  if (const auto key = ScanKeyOf(items[0])) record.SetScanMode(static_cast<std::uint8_t>(key->scanMode));
}

void ApplyScanPattern(TScreenRecord& record, const std::vector<std::string>& items, int position) {
  // A position outside the list changes nothing.
  if (position < 0 || position >= static_cast<int>(items.size())) return;
  const auto key = ScanKeyOf(items[static_cast<std::size_t>(position)]);
  if (!key) return;  // "暂无" and the like carry no numbers to store
  record.SetScanMode(static_cast<std::uint8_t>(key->scanMode));
  record.SetDataFlowPattern(static_cast<std::uint8_t>(key->pattern));
}
