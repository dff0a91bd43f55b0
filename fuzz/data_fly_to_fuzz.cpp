// DataFlyTo.ini, the scan patterns of model-4 screens: the list of each scan
// mode, the entries' keys, and what the scan tab shows and stores for a
// record, from a damaged or hostile file.
#include "editor/screen_table.h"
#include "fuzz/fuzz_support.h"
#include "platform/ini_file.h"
#include "settings/scan_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzBytes in(data, size);
  const std::uint8_t scanMode = in.Byte(), pattern = in.Byte();
  const auto file = in.Rest();
  PutFuzzFile(kDataFlowFile, file);

  const IniFile ini = IniFile::FromText(TextOf(file));
  for (int mode = 0; mode < static_cast<int>(kScanModes.size()); ++mode) {
    const auto items = DataFlowList(ini, mode);
    for (const auto& item : items) (void)ScanKeyOf(item);
    (void)FindPatternItem(mode, pattern, items);
  }

  TScreenRecord record = DefaultScreenRecord();
  record.SetModel(4);
  record.SetScanMode(scanMode % 6);
  record.SetDataFlowPattern(pattern);
  const ScanView view = ShowScanSettings(record, FuzzFolder());
  FUZZ_CHECK(view.chosen < static_cast<int>(view.items.size()));
  if (view.chosen >= 0) ApplyScanPattern(record, view.items, view.chosen);
  ApplyScanMode(record, FuzzFolder(), scanMode % 5);
  return 0;
}
