#pragma once
// What selecting a node of the main area's file tree does to the controls
// around it, by the screen's model and its time page. Values left empty keep
// the control as it is (model 0 has no lock and no time page).
#include <optional>
#include <string>

#include "editor/main_file_list.h"
#include "editor/screen_table.h"

struct MainSelectionView {
  int page = 0;                         // k of a selected page node, else 0
  std::optional<bool> deleteEnabled;    // SpedBtn_Del
  std::optional<bool> lockEnabled;      // Btn_LockDivide
  std::string lockCaption;              // "锁定" / "解锁"; empty: unchanged
  std::optional<bool> timeMenuVisible;  // N28 and N29
  bool setTimeEnabled = false;          // N28, when visible
  bool cancelTimeEnabled = false;       // N29, when visible
  std::optional<bool> effectsEnabled;   // SpinButton2, SpinButton3, SpEdt_RunSpeed, SpEdt_ShowTime
  std::optional<bool> inModeEnabled;    // Comb_InMode
  bool showTimeTool = false;            // k is the screen's time page
};

MainSelectionView ComputeMainSelection(const TScreenRecord& screen, const MainFileList& list,
                                       MainNodeRef node);
