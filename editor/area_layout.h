#pragma once
// The areas of a screen: the geometry derived from its four area flags, the
// add and delete items its tree popup offers, and the add/delete commands
// themselves as one transaction on the screen table, SysSetup and the work
// files.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "editor/screen_table.h"
#include "editor/screen_tree_model.h"
#include "editor/set_aside.h"

class WorkFolder;

// MainHeight: Height less 16 for a top band (clock; or temperature on models
// 1 to 4; model 0 shows no temperature band) and 16 for a subtitle band; 0
// without a main area.
std::int32_t DeriveMainHeight(const TScreenRecord& record);
// 0 no extra area, 1 top band and subtitle, 2 subtitle only, 3 top band only.
// The top band counts here whenever the clock or temperature flag is set,
// model 0 included.
std::int32_t DeriveLayoutCode(const TScreenRecord& record);
// Sets MainWidth, MainHeight and LayoutCode from the flags.
void ApplyAreaLayout(TScreenRecord& record);

// Mode of the layout reset: the subtitle's own files go only when the
// subtitle is deleted.
inline constexpr int kResetKeepSubtitle = 1;
inline constexpr int kResetDeleteSubtitle = 2;
// The work files a layout reset of screen `index` erases, in order.
std::vector<std::string> FilesErasedByLayoutReset(int index, int mode);

// ResetAreaLayout: erases the work files the new layout invalidates, then
// derives the record's geometry. The files go first, so a file that cannot be
// erased (IoError) leaves the record as it was.
void ResetAreaLayout(const WorkFolder& folder, int index, TScreenRecord& record, int mode);

// The eight items of the screen tree's popup, in menu order.
enum class AreaCommand : int {
  AddMain = 0,
  DelMain,
  AddClock,
  DelClock,
  AddTemperature,
  DelTemperature,
  AddSubtitle,
  DelSubtitle
};
inline constexpr int kAreaCommandCount = 8;
using AreaItems = std::array<bool, kAreaCommandCount>;

// The items offered for a screen (AreaMenuVisibility).
AreaItems OfferedAreaItems(const TScreenRecord& record);

struct AreaCommandInfo {
  const char* objectName;  // N_Main ...
  const char* caption;     // "添加主区" ...
  const char* question;    // asked in a box titled kAreaQuestionTitle
  NodeKind selectAfter;    // the node selected once the tree is rebuilt
  int resetMode;
};
inline constexpr char kAreaQuestionTitle[] = "显示区域设置";
const AreaCommandInfo& InfoOf(AreaCommand command);

// The record as the command leaves it: the flag changed, the sent mark, the
// locked page and the time page forgotten, the geometry derived anew.
TScreenRecord RecordAfterAreaCommand(AreaCommand command, const TScreenRecord& record);

// Runs an add or delete command for screen `index` once the user agreed:
// the invalidated work files are moved aside first (if one cannot be moved,
// those already moved go back and IoError is thrown), then the record is
// committed to the table and SysSetup is rewritten (if that fails, the old
// record and the files come back), and only then are the moved files
// removed. So a failure leaves memory and disk as they were, and a kill at
// any point leaves what the next start (FinishInterruptedChanges) turns into
// the old screen with its files or the new one without them.
void RunAreaCommand(AreaCommand command, int index, const WorkFolder& folder, TScreenTable& table,
                    std::int32_t maxIndex, std::int32_t currentIndex, const FileRenamer& rename = RenameFile);
