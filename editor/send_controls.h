#pragma once
// Which send commands of the main window are enabled, decided from the work
// files that exist and the screen record. Each decision names only the
// controls its rule touches; a control left out keeps its state.
//
// A running transfer wins over the files: while the link reports one, no
// decision enables a send control, so re-deciding (a screen selection, the
// connection timer) can never start a second transfer beside the first.
#include <optional>
#include <string>

#include "editor/screen_table.h"

class WorkFolder;

// The lock button's caption.
inline constexpr char kLockButtonCaption[] = "锁定";
inline constexpr char kUnlockButtonCaption[] = "解锁";

// What the page tree shows, as the lock rule reads it.
struct PageTreeInfo {
  bool empty = true;
  std::string selectedText;  // text of the selected node, UTF-8
};

struct LockDecision {
  std::optional<bool> enabled;
  std::optional<bool> visible;
  std::optional<std::string> caption;  // UTF-8
  std::optional<bool> showTemperatureItem;
};

struct MainSendDecision {
  bool enabled = false;  // N8, TlBtn_Main, BitBtn_Main; also the result
  LockDecision lock;
  std::optional<bool> preview, modify, save;  // TolBtn_Preview; TolBtn_Modify; MN_Save and TlBtn_Save
};

struct TitleSendDecision {
  bool enabled = false;  // N11, TlBtn_Title, BitBtn_Title; also the result
  std::optional<bool> preview;
};

// UpdateLockButton.
LockDecision DecideLockButton(const TScreenRecord& record, const PageTreeInfo& pages, bool transferRunning);
MainSendDecision DecideMainSend(const WorkFolder& folder, int index, const TScreenRecord& record,
                                const PageTreeInfo& pages, bool transferRunning);
TitleSendDecision DecideTitleSend(const WorkFolder& folder, int index, const TScreenRecord& record,
                                  bool transferRunning);
// N6, TlBtn_Time, BitBtn_Time.
bool DecideTimeSend(const TScreenRecord& record, bool transferRunning);
// N_Temperature, BlBtn_Temperature.
bool DecideTemperatureSend(const TScreenRecord& record, bool transferRunning);

// ToggleBroadcastMode: the new check state and the left pane's layout.
struct BroadcastLayout {
  bool checked;
  bool groupPanelShown;
  int treeHeight;  // 0: the tree fills the pane
};
BroadcastLayout ToggleBroadcast(bool checkedBefore);
inline constexpr int kBroadcastTreeHeight = 305;
