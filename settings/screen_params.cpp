/*
 * Turns the screen-parameter dialog's edits into a screen record and the record into the view the
 * dialog shows. ApplyPresetEdit changes the one field its control names and then passes the result
 * through NormaliseScreenRecord, which brings the record back within what its model allows;
 * DescribeScreenParams reads a record into a PresetView. DescribeShownScreen normalises a table
 * slot in place and, for model 4, takes the scan tab from ShowScanSettings; SaveShownScreen then
 * rewrites that screen's SetPIng file from the record and saves SysSetup, and ShowScreenParams
 * runs the two in that order. A record whose model ModelOf does not find is left as it is.
 */
#include "settings/screen_params.h"

#include <algorithm>

#include "editor/area_layout.h"
#include "editor/work_files.h"
#include "platform/gbk.h"
#include "platform/io_error.h"
#include "platform/prompter.h"
#include "platform/work_folder.h"

namespace {

// Port range of network screens other than model 4: NormaliseScreenRecord clamps a port of 80 up
// to 1024, and choosing the network send mode raises a lower port to 1024.
constexpr std::int32_t kPortMin = 1024, kPortMax = 2048;
// The BaudRate control stores the rate at the chosen position, as long as that position is below
// the model's baudCount.
constexpr std::array<std::int32_t, 4> kBaudRates{9600, 28800, 57600, 115200};

// The rate's position in the model's own list, or -1 when the model does not offer it;
// NormaliseScreenRecord then stores 9600, and DescribeScreenParams takes switch code 0 for -1.
int BaudPosition(const ModelInfo& info, std::int32_t rate) {
  for (int i = 0; i < info.baudCount; ++i)
    if (info.bauds[static_cast<std::size_t>(i)] == rate) return i;
  return -1;
}

// Only the model's first memoryCount sizes count, so a size beyond them yields -1 and leaves the
// memory list unselected.
int MemoryPosition(const ModelInfo& info, std::int32_t kb) {
  for (int i = 0; i < info.memoryCount; ++i)
    if (kMemorySizes[static_cast<std::size_t>(i)] == kb) return i;
  return -1;
}

// Only RS485 screens take the model table's timed-power value; every other comm type gets 1.
std::uint8_t TimedPowerFor(const TScreenRecord& r) {
  if (r.CommType() == kCommRS485) return ModelOf(r.Model())->timedPowerOnRS485;
  return 1;
}

// The fixed settings a model brings with it, applied whenever the model is
// chosen and whenever its screen is selected in the list. Sizes are not
// among them: a screen keeps its size through a look and a model change.
void ApplyModel(TScreenRecord& r, int model) {
  // The changed mark is set only on a real model change; Select passes the same model, so it
  // reapplies the fixed settings without marking the screen.
  if (model != r.Model()) r.SetChanged(1);
  r.SetModel(static_cast<std::uint8_t>(model));
  switch (model) {
    case 0:
    case 1:
      // Models 0 and 1 cap memory at 1024 KB (2048 becomes 1024) and fix the divider: 2 for model
      // 0, 4 for model 1.
      r.SetMemoryKB(std::min(r.MemoryKB(), 1024));
      r.SetTimePage(0);
      r.SetDividerCode(model == 0 ? 2 : 4);
      break;
    case 2:
    case 3:
      r.SetHasMainArea(1);
      // A divider code below 4 is raised to 4; higher codes stay.
      if (r.DividerCode() < 4) r.SetDividerCode(4);
      r.SetMemoryKB(std::min(r.MemoryKB(), 1024));
      break;
    case 4:
      r.SetHasMainArea(1);
      // Model 4 always gets 2048 KB, but the default address and port fill in only an empty
      // address or a zero port, so the user's own values survive a reselection.
      r.SetMemoryKB(2048);
      if (r.IPAddress().empty()) r.SetIPAddress("192.168.0.175");
      if (r.Port() == 0) r.SetPort(1026);
      break;
  }
}

// The product is taken in 64 bits so that two large 32-bit sizes cannot overflow before the
// comparison.
bool OverLimit(const TScreenRecord& r, const ModelInfo& info) {
  return static_cast<std::int64_t>(r.Width()) * r.Height() > info.pixelLimit;
}

// Declared ahead because StoreWidth and StoreHeight call each other for model 4.
void StoreHeight(TScreenRecord& r, const ModelInfo& info, std::int32_t value);

// ApplyWidth: the user's width, stepped down by 16 until the model's pixel
// limit holds. Only widths up to the greatest one the model is tested for
// are stepped: a wider screen (one a model change left) is the user's to
// narrow.
void StoreWidth(TScreenRecord& r, const ModelInfo& info, std::int32_t value) {
  // After clamping, an unchanged width returns at once, without marking the screen changed.
  value = std::clamp(value, kWidthMin, WidthEditMax(r));
  if (value == r.Width()) return;
  r.SetChanged(1);
  r.SetWidth(value);
  // Example: with a pixel limit of 262144 and a height of 512, a width of 640 gives 327680 pixels;
  // the loop steps down 16 at a time until 512 × 512 = 262144 holds.
  if (value > info.maxWidth) return;
  while (OverLimit(r, info) && r.Width() - kSizeStep >= kWidthMin) r.SetWidth(r.Width() - kSizeStep);
  // Model 4 drives at most 1024 columns beyond 256 rows: the width just
  // chosen stays and the height gives way.
  if (r.Model() == 4 && r.Width() > 1024 && r.Height() > 256) StoreHeight(r, info, 256);
}

// ApplyHeight, the same for the height; on model 4 the width gives way.
void StoreHeight(TScreenRecord& r, const ModelInfo& info, std::int32_t value) {
  value = std::clamp(value, kHeightMin, HeightEditMax(r));
  if (value == r.Height()) return;
  r.SetChanged(1);
  r.SetHeight(value);
  if (value > info.maxHeight) return;
  while (OverLimit(r, info) && r.Height() - kSizeStep >= kHeightMin) r.SetHeight(r.Height() - kSizeStep);
  // The mutual call ends after one step: StoreWidth with 1024 leaves a width that is not above
  // 1024, so it does not call StoreHeight again, and likewise for a height of 256.
  if (r.Model() == 4 && r.Height() > 256 && r.Width() > 1024) StoreWidth(r, info, 1024);
}

}  // namespace

// Taking the larger of the model's maximum and the current width keeps a width that a model change
// left above that maximum reachable in the edit; an unknown model gets the absolute maximum.
std::int32_t WidthEditMax(const TScreenRecord& r) {
  const ModelInfo* info = ModelOf(r.Model());
  if (!info) return kWidthMax;
  return std::clamp(std::max(info->maxWidth, r.Width()), kWidthMin, kWidthMax);
}

std::int32_t HeightEditMax(const TScreenRecord& r) {
  const ModelInfo* info = ModelOf(r.Model());
  if (!info) return kHeightMax;
  return std::clamp(std::max(info->maxHeight, r.Height()), kHeightMin, kHeightMax);
}

// Control bytes and blanks are trimmed from both ends before the name is cut to the record's name
// room.
std::string NormalisedName(std::string_view gbk) {
  // Bytes up to the blank never occur inside a double-byte character.
  while (!gbk.empty() && static_cast<unsigned char>(gbk.front()) <= ' ') gbk.remove_prefix(1);
  while (!gbk.empty() && static_cast<unsigned char>(gbk.back()) <= ' ') gbk.remove_suffix(1);
  return GbkCut(gbk, ScreenField::NameRoom);
}

TScreenRecord NormaliseScreenRecord(const TScreenRecord& record, const PresetContext& context) {
  TScreenRecord r = record;
  const ModelInfo* info = ModelOf(r.Model());
  if (!info) return r;
  // A size the edits cannot show at all comes back as the nearest one they
  // can, as a change of the screen. Nothing else is done to the size here:
  // the model's limits are the rule of the user's own edits, and a record
  // that a model change or a backup left beyond them is shown as it is.
  const std::int32_t w0 = r.Width(), h0 = r.Height();
  // Only the absolute bounds are applied here; the model's pixel limit is left to the user's own
  // edits.
  r.SetWidth(std::clamp(r.Width(), kWidthMin, kWidthMax));
  r.SetHeight(std::clamp(r.Height(), kHeightMin, kHeightMax));
  if (r.Width() != w0 || r.Height() != h0) r.SetChanged(1);

  r.SetName(NormalisedName(r.Name()));
  // Timed power is reset on each normalisation for comm types up to kCommNetwork.
  if (r.CommType() <= kCommNetwork) r.SetTimedPowerEnabled(TimedPowerFor(r));
  if (BaudPosition(*info, r.BaudRate()) < 0) r.SetBaudRate(9600);
  // Model 4's port is not clamped; its network tab holds the address and port.
  if (r.CommType() == kCommNetwork && r.Model() != 4) r.SetPort(std::clamp(r.Port(), kPortMin, kPortMax));
  // A height above 32 always forces a main area; a lower height leaves the flag as it was.
  if (r.Height() > 32) r.SetHasMainArea(1);
  ApplyAreaLayout(r);
  // MaxPages is recomputed from the layout just applied, so it follows every size or area change.
  r.SetMaxPages(PageCapacity(r));
  (void)context;
  return r;
}

TScreenRecord ApplyPresetEdit(const TScreenRecord& record, const PresetEdit& edit,
                              const PresetContext& context) {
  TScreenRecord r = record;
  const ModelInfo* info = ModelOf(r.Model());
  // Every case except Model dereferences info, so for an unknown model only a Model edit goes on.
  if (!info && edit.control != PresetControl::Model) return r;
  const int pos = edit.value;
  switch (edit.control) {
    case PresetControl::Refresh: break;
    case PresetControl::Select: ApplyModel(r, r.Model()); break;
    case PresetControl::Model:
      // A position that names no model changes nothing, yet the record is still normalised below.
      if (const ModelInfo* chosen = ModelOf(pos)) {
        ApplyModel(r, pos);
        // The height edit takes the new model's maximum; a height above it
        // comes down as the user's own edit would bring it.
        if (r.Height() > chosen->maxHeight) StoreHeight(r, *chosen, chosen->maxHeight);
      }
      break;
    case PresetControl::Width: StoreWidth(r, *info, pos); break;
    case PresetControl::Height: StoreHeight(r, *info, pos); break;
    case PresetControl::ColourMode:
      if (pos >= 0 && pos <= 2) {
        // Positions 0..2 become colour modes 1..3; the screen is marked only when the mode
        // differs.
        if (pos + 1 != r.ColourMode()) r.SetChanged(1);
        r.SetColourMode(pos + 1);
      }
      break;
    case PresetControl::ModuleStyle:
      if (pos == 0 || pos == 1) {
        r.SetModuleStyle(static_cast<std::uint8_t>(pos));
        // The module style marks the screen changed even when the same style is chosen again.
        r.SetChanged(1);
      }
      break;
    case PresetControl::Memory:
      // A memory choice does not mark the screen changed.
      if (pos >= 0 && pos < info->memoryCount) r.SetMemoryKB(kMemorySizes[static_cast<std::size_t>(pos)]);
      break;
    case PresetControl::Divider:
      if (pos >= 0 && static_cast<std::size_t>(pos) < DividerItems(r.Model()).size()) {
        // Models 2 and 3 return the row order to "正常"; model 4 keeps it.
        const auto shown = DecodeDivider(r.Model(), r.DividerCode());
        const int row = r.Model() == 4 && shown ? shown->rowOrderIndex : 0;
        r.SetDividerCode(EncodeDivider(r.Model(), pos, row));
      }
      break;
    case PresetControl::RowOrder:
      // The row order applies only from model 2 up; an undecodable code keeps divider position 0.
      if (r.Model() >= 2 && pos >= 0 && static_cast<std::size_t>(pos) < RowOrderItems(r.Model()).size()) {
        const auto shown = DecodeDivider(r.Model(), r.DividerCode());
        r.SetDividerCode(EncodeDivider(r.Model(), shown ? shown->dividerIndex : 0, pos));
      }
      break;
    case PresetControl::DataFlow:
      if (pos == 0 || pos == 1) {
        if (pos != r.DataFlow()) r.SetChanged(1);
        r.SetDataFlow(pos);
      }
      break;
    case PresetControl::Name: r.SetName(NormalisedName(edit.text)); break;
    case PresetControl::SendType: {
      if (pos != 0 && pos != 1) break;
      // RS232 serves one screen only.
      const int type = context.screenCount > 1 ? 1 : pos;
      if (type != r.CommType()) r.SetChanged(1);
      r.SetCommType(static_cast<std::uint8_t>(type));
      break;
    }
    case PresetControl::SendMode:
      if (pos == 0) {
        // One screen gets RS232, several get RS485.
        r.SetCommType(context.screenCount == 1 ? kCommRS232 : kCommRS485);
      } else if (pos == 1) {
        r.SetCommType(kCommNetwork);
        if (r.Port() < kPortMin) r.SetPort(kPortMin);
      }
      break;
    case PresetControl::ComPort: {
      std::string digits;
      for (char c : edit.text)
        if (c >= '0' && c <= '9') digits += c;
      // A port name without a number names no port: nothing is stored.
      if (!digits.empty() && digits.size() <= 3) {
        // At most three digits reach stoi, so it cannot overflow: "COM12" stores 12, and "COM1000"
        // stores nothing.
        const int n = std::stoi(digits);
        if (n >= 1 && n <= 255) r.SetComPort(static_cast<std::uint8_t>(n));
      }
      break;
    }
    case PresetControl::BaudRate:
      if (pos >= 0 && pos < info->baudCount) r.SetBaudRate(kBaudRates[static_cast<std::size_t>(pos)]);
      break;
    case PresetControl::IPAddress: r.SetIPAddress(edit.text); break;
    case PresetControl::Port: r.SetPort(pos); break;
  }
  // Every control, Refresh included, ends in normalisation, so the returned record always meets
  // the model's rules.
  return NormaliseScreenRecord(r, context);
}

PresetView DescribeScreenParams(const TScreenRecord& r, int index, const PresetContext& context) {
  PresetView v;
  const ModelInfo* info = ModelOf(r.Model());
  if (!info) return v;
  v.known = true;
  v.model = r.Model();
  for (int i = 0; i < info->baudCount; ++i)
    v.baudItems.push_back(std::to_string(info->bauds[static_cast<std::size_t>(i)]));
  for (int i = 0; i < info->memoryCount; ++i)
    v.memoryItems.push_back(std::to_string(kMemorySizes[static_cast<std::size_t>(i)]));
  for (const char* item : DividerItems(v.model)) v.dividerItems.push_back(item);
  for (const char* item : RowOrderItems(v.model)) v.rowOrderItems.push_back(item);
  v.baudIndex = BaudPosition(*info, r.BaudRate());
  v.baudSwitches = kBaudCodes[static_cast<std::size_t>(std::max(v.baudIndex, 0))];
  v.memoryIndex = MemoryPosition(*info, r.MemoryKB());
  if (const auto choice = DecodeDivider(v.model, r.DividerCode())) {
    v.dividerIndex = choice->dividerIndex;
    v.rowOrderIndex = choice->rowOrderIndex;
  }
  // Colour mode 3 has no colour position (-1), yet it enables the module style, as mode 2 does.
  v.colourIndex = r.ColourMode() == 1 ? 0 : r.ColourMode() == 2 ? 1 : -1;
  v.moduleStyleEnabled = r.ColourMode() == 2 || r.ColourMode() == 3;
  v.moduleStyleIndex = r.ModuleStyle() <= 1 ? r.ModuleStyle() : -1;
  v.dataFlowIndex = (r.DataFlow() == 0 || r.DataFlow() == 1) ? r.DataFlow() : -1;
  v.memoryEnabled = info->memoryUsable;
  v.memoryLabel = info->memoryLabel;
  v.dividerEnabled = info->dividerUsable;
  v.rowOrderVisible = info->rowOrderVisible;
  v.scanTabVisible = info->scanTab;
  v.networkGroupVisible = v.model != 4;
  v.networkTabVisible = v.model == 4 && r.CommType() == kCommNetwork;

  const bool several = context.screenCount > 1;
  switch (r.CommType()) {
    case kCommRS232:
      v.sendTypeIndex = 0;
      // RS232 serves one screen, so screens can be neither added nor removed.
      v.addEnabled = v.removeEnabled = false;
      break;
    case kCommRS485: v.removeEnabled = several; break;
    case kCommNetwork:
      v.sendModeIndex = 1;
      v.removeEnabled = several;
      v.serialEnabled = false;
      v.networkEnabled = true;
      v.connectVisible = v.model != 4;
      v.showAddressOnFirstTab = v.model != 4;
      break;
  }
  v.ipAddress = r.IPAddress();
  v.port = r.Port();
  v.comPortText = "COM" + std::to_string(r.ComPort());
  v.addressSwitches = AddressSwitches(index);
  v.maxPixelText = info->maxPixelText;
  v.pixelText = PixelCountText(r.Width(), r.Height());
  const ScanFigures figures = ComputeScanFigures(v.model, r.DividerCode(), r.Width(), r.Height());
  v.frequencyText = figures.frequencyText;
  v.refreshText = figures.refreshText;
  v.refreshRed = figures.refreshRed;
  v.maxPageText = MaxPageText(r.MaxPages());
  v.width = r.Width();
  v.height = r.Height();
  v.widthMax = WidthEditMax(r);
  v.heightMax = HeightEditMax(r);
  v.name = r.Name();
  v.model4Address = v.model == 4 && r.CommType() == kCommNetwork;
  v.autoTimeEnabled = v.model >= 2;
  v.autoTime = DescribeAutoTime(r);
  return v;
}

// False when SetPIng is missing, unreadable or shorter than 12 bytes; an unknown model returns
// true without writing anything. The first 12 bytes of the old file are kept, byte 0 among them,
// and the fields below overwrite the rest at the model's file length.
bool RewriteParameterFile(const WorkFolder& folder, int index, const TScreenRecord& r) {
  const ModelInfo* info = ModelOf(r.Model());
  if (!info) return true;
  const std::string name = WorkFiles::SetPIng(ScreenNumber(index));
  std::optional<Bytes> old;
  try {
    old = folder.ReadHeadIfExists(name, 12);
  } catch (const IoError&) {
    return false;
  }
  if (!old || old->size() < 12) return false;
  Bytes out(static_cast<std::size_t>(info->parameterFileLength), 0);
  std::copy_n(old->begin(), 12, out.begin());
  const auto w = static_cast<std::uint32_t>(r.Width()), h = static_cast<std::uint32_t>(r.Height());
  out[1] = info->commandByte;
  out[3] = static_cast<std::uint8_t>(w >> 8);
  out[4] = static_cast<std::uint8_t>(w);
  out[5] = static_cast<std::uint8_t>(h >> 8);
  out[6] = static_cast<std::uint8_t>(h);
  out[7] = static_cast<std::uint8_t>(r.ColourMode());
  out[8] = static_cast<std::uint8_t>(r.DividerCode());
  // Memory is stored in 512 KB units: 2048 KB becomes 4.
  out[9] = static_cast<std::uint8_t>(r.MemoryKB() / 512);
  out[10] = 0xFF;
  // Model 4 writes its scan mode, pattern and data flow into bytes 11..13 and 0xAA at 14; the
  // other models write 0xAA at byte 11.
  if (r.Model() == 4) {
    out[11] = r.ScanMode();
    out[12] = r.DataFlowPattern();
    out[13] = static_cast<std::uint8_t>(r.DataFlow());
    out[14] = 0xAA;
  } else {
    out[11] = 0xAA;
  }
  // An IoError from this write is not caught here, so SaveShownScreen does not reach
  // SaveScreenSetup.
  folder.WriteWhole(name, out);
  return true;
}

PresetView DescribeShownScreen(TScreenTable& table, std::int32_t lastIndex, int index,
                               const WorkFolder& folder) {
  // An index outside the table yields a default view and leaves the table untouched.
  if (index < 0 || index > lastIndex || index >= kScreenSlots) return {};
  const PresetContext context{lastIndex + 1};
  TScreenRecord& record = table[static_cast<std::size_t>(index)];
  // The normalised record is written back into the table, so the view and the later save both see
  // the same record.
  record = NormaliseScreenRecord(record, context);
  // The scan tab may give the record its list's first pattern; the file
  // SaveShownScreen writes carries what the tab shows.
  ScanView scan;
  // This must run before the view is built and the screen is saved, since ShowScanSettings may
  // replace the record's pattern.
  if (record.Model() == 4) scan = ShowScanSettings(record, folder);
  PresetView view = DescribeScreenParams(record, index, context);
  view.scan = std::move(scan);
  return view;
}

void SaveShownScreen(const TScreenTable& table, std::int32_t lastIndex, std::int32_t currentIndex, int index,
                     const WorkFolder& folder, Prompter& prompter) {
  // A missing parameter file only brings a warning; SysSetup is still saved.
  if (index < 0 || index > lastIndex || index >= kScreenSlots) return;
  if (!RewriteParameterFile(folder, index, table[static_cast<std::size_t>(index)]))
    prompter.Message(kNoticeTitle, kParameterFileMissing, MsgIcon::Warning, MsgButtons::Ok);
  SaveScreenSetup(folder, lastIndex, currentIndex, table);
}

PresetView ShowScreenParams(TScreenTable& table, std::int32_t lastIndex, std::int32_t currentIndex, int index,
                            const WorkFolder& folder, Prompter& prompter) {
  // Describing first puts the normalised, scan-adjusted record into the table before the save
  // writes it.
  PresetView view = DescribeShownScreen(table, lastIndex, index, folder);
  SaveShownScreen(table, lastIndex, currentIndex, index, folder, prompter);
  return view;
}
