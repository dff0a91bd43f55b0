#pragma once
// The rules behind the screen-parameter dialog. An edit of one control is
// stored into the screen's record with the cascade it causes (a width or
// height the user raises is stepped down to the model's pixel limit), and
// the record is then normalised: every value the dialog's controls cannot
// show at all is brought back to one they can (a width below the edit's
// range, a port below 1024), and derived fields are recomputed. Showing a
// record is no edit: a size beyond its model's limits stays as stored. The
// dialog shows the normalised record with its signals blocked, so what the
// user sees is always what is stored.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "editor/screen_table.h"
#include "settings/auto_time.h"
#include "settings/model_table.h"
#include "settings/scan_settings.h"

class WorkFolder;
class Prompter;

// The controls whose user edits are stored into the record.
enum class PresetControl {
  Refresh,  // nothing edited: normalise only
  Select,   // a screen chosen in the list: its model's fixed settings again
  Model,
  Width,
  Height,
  ColourMode,
  ModuleStyle,
  Memory,
  Divider,
  RowOrder,
  DataFlow,
  Name,
  SendType,
  SendMode,
  ComPort,
  BaudRate,
  IPAddress,
  Port,
};

struct PresetEdit {
  PresetControl control = PresetControl::Refresh;
  int value = 0;     // list position or edit value
  std::string text;  // Name (GBK), IPAddress, ComPort ("COM12")
};

// What the dialog holds beside the record.
struct PresetContext {
  int screenCount = 1;  // lines of the screen list
};

// The record after the edit and the cascade it causes. A model number the
// table lacks is stored as it is and normalised no further.
TScreenRecord ApplyPresetEdit(const TScreenRecord& record, const PresetEdit& edit,
                              const PresetContext& context);
// What every display of a record runs: no cascade, only what the controls
// cannot show and the derived fields.
TScreenRecord NormaliseScreenRecord(const TScreenRecord& record, const PresetContext& context);

// The greatest value the size edits offer for a record: the model's own
// greatest width or height, or the stored one when a model change left it
// above that, so it is shown as it is and the arrows only lower it.
std::int32_t WidthEditMax(const TScreenRecord& record);
std::int32_t HeightEditMax(const TScreenRecord& record);

// What the first tab shows for a normalised record. Texts are UTF-8 except
// `name`, which is the record's GBK.
struct PresetView {
  bool known = false;  // a model of the table: otherwise the controls stay as they were
  int model = -1;
  std::vector<std::string> baudItems, memoryItems, dividerItems, rowOrderItems;
  int baudIndex = -1, memoryIndex = -1, dividerIndex = -1, rowOrderIndex = 0;
  int colourIndex = -1, moduleStyleIndex = -1, dataFlowIndex = -1;
  int sendTypeIndex = 1, sendModeIndex = 0;
  bool moduleStyleEnabled = false, memoryEnabled = true, dividerEnabled = true;
  bool rowOrderVisible = false, scanTabVisible = false, networkTabVisible = false, networkGroupVisible = true;
  std::string memoryLabel;
  bool addEnabled = true, removeEnabled = false, serialEnabled = true, networkEnabled = false;
  bool connectVisible = false;
  bool showAddressOnFirstTab = false;  // models 0 to 3 on a network screen
  std::string ipAddress;
  std::int32_t port = 0;
  std::string comPortText;
  std::string addressSwitches, baudSwitches;
  std::string maxPixelText, pixelText, frequencyText, refreshText, maxPageText;
  bool refreshRed = false;
  std::int32_t width = 0, height = 0, widthMax = kWidthMax, heightMax = 512;
  std::string name;
  // The network tab of model 4 shows the address and port as the card's old
  // and new ones alike.
  bool model4Address = false;
  // The bottom row: models 2 to 4 edit the time; models 0 and 1 only show
  // the screen's own time, disabled.
  bool autoTimeEnabled = false;
  AutoTimeView autoTime;
  ScanView scan;  // model 4, filled by ShowScreenParams
};
PresetView DescribeScreenParams(const TScreenRecord& record, int index, const PresetContext& context);

// SetPIng<index + 1> rewritten from the record: the existing file's bytes 0
// and 2 are kept, the rest comes from the record (12 bytes, 15 on model 4).
// False, with nothing written, when the file is missing or shorter than 12
// bytes: the screen's parameter file is gone and must be made anew.
bool RewriteParameterFile(const WorkFolder& folder, int index, const TScreenRecord& record);

// ShowScreenParams: normalises the record at `index` in the table, rewrites
// its SetPIng<N> (a missing one is reported through the prompter) and
// SysSetup. Returns the view to show.
PresetView ShowScreenParams(TScreenTable& table, std::int32_t lastIndex, std::int32_t currentIndex, int index,
                            const WorkFolder& folder, Prompter& prompter);
// Its two halves, for a window that shows the view before the files are
// written, so a write that throws IoError leaves the record on screen. The
// first normalises the record and describes it, writing nothing; the second
// writes SetPIng<N> and SysSetup from the table.
PresetView DescribeShownScreen(TScreenTable& table, std::int32_t lastIndex, int index,
                               const WorkFolder& folder);
void SaveShownScreen(const TScreenTable& table, std::int32_t lastIndex, std::int32_t currentIndex, int index,
                     const WorkFolder& folder, Prompter& prompter);

// The screen's name as the name edit stores it: blanks around it removed,
// cut to 255 bytes on a character boundary.
std::string NormalisedName(std::string_view gbk);

inline constexpr char kParameterFileMissing[] = "找不到该显示屏相关文件！ ";
inline constexpr char kNoticeTitle[] = "提示";
