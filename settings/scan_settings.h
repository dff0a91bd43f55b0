#pragma once
// Scan mode and data-flow pattern of model-4 screens. The patterns of each
// scan mode come from DataFlyTo.ini beside the program; each entry begins
// with its scan-mode number, ".", its pattern number and a blank, then a
// description. A picture of each pattern lies in "Bmp Units/".
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class IniFile;
class TScreenRecord;
class WorkFolder;

struct ScanModeInfo {
  const char* radio;    // caption of its radio button
  const char* section;  // of DataFlyTo.ini
  int picturePrefix;    // S of "<S>-<k>.bmp"
};
inline constexpr std::array<ScanModeInfo, 5> kScanModes{{
    {"1/16", "SixTeen", 16},
    {"1/8", "Eight", 8},
    {"1/4", "Four", 4},
    {"1/2", "Two", 2},
    {"静态", "Satic", 1},
}};
inline constexpr char kDataFlowFile[] = "DataFlyTo.ini";
inline constexpr char kScanPictureFolder[] = "Bmp Units";
inline constexpr char kNoPattern[] = "\xd4\xdd\xce\xde";  // "暂无" in GBK, a missing entry

// The patterns of scan mode `mode` (0..4), GBK texts in key order: "FlyToCount"
// entries (1 when missing), "暂无" for a missing key. Empty for a count of 0
// or an unknown mode.
std::vector<std::string> DataFlowList(const IniFile& ini, int mode);
// DataFlowList of the program folder's file (a missing file reads as empty).
std::vector<std::string> DataFlowList(const WorkFolder& folder, int mode);

// The entry up to its first blank, split at every ".".
std::vector<std::string> SplitScanItem(std::string_view text);
// Scan-mode and pattern numbers of an entry; nullopt when it does not begin
// with two whole numbers 0..255 ("暂无", a damaged file).
struct ScanKey {
  int scanMode = 0;
  int pattern = 0;
};
std::optional<ScanKey> ScanKeyOf(std::string_view text);
// The first entry whose key is scanMode.pattern as a whole ("2.1" is not
// "2.10"); -1 when none is.
int FindPatternItem(int scanMode, int pattern, const std::vector<std::string>& items);

// "Bmp Units/<S>-<k>.bmp" when it exists, else "Bmp Units/None.bmp"; k counts
// from 1.
std::string ScanPictureName(const WorkFolder& folder, int mode, int position);

// What the scan tab shows for a model-4 record.
struct ScanView {
  int mode = -1;  // radio button checked; -1: the tab is left as it is
  std::vector<std::string> items;
  int chosen = -1;
  std::string picture;  // program-folder name of the picture
};
// The display of a record: its scan mode's list and the entry of its
// pattern; a pattern the list lacks becomes the first entry's (when that
// entry has one). A ScanMode above 4 shows nothing new.
ScanView ShowScanSettings(TScreenRecord& record, const WorkFolder& folder);
// A radio button clicked: ScanMode from the first entry of the mode's list;
// the pattern is kept.
void ApplyScanMode(TScreenRecord& record, const WorkFolder& folder, int mode);
// An entry of the list chosen: ScanMode and DataFlowPattern from it.
void ApplyScanPattern(TScreenRecord& record, const std::vector<std::string>& items, int position);
