/*
 * Turns the work files present, the screen record and the page-tree selection into enable, show
 * and caption decisions for the send and lock controls. DecideMainSend calls DecideLockButton for
 * models 1 to 4 and carries its result. Each enable that depends on files also requires that no
 * transfer is running.
 */
#include "editor/send_controls.h"

#include "editor/text_helpers.h"
#include "editor/work_files.h"
#include "platform/work_folder.h"

LockDecision DecideLockButton(const TScreenRecord& r, const PageTreeInfo& pages, bool transferRunning) {
  LockDecision d;
  // An empty page tree sets nothing, so the lock button stays as it was.
  if (pages.empty) return d;
  // "TimePage" nodes and file nodes fail this test; only page nodes lock.
  if (pages.selectedText.compare(0, 4, "Page") != 0) {
    d.enabled = false;
    return d;
  }
  const std::string digits = DigitsOnly(pages.selectedText);
  // Models outside 1 to 4 get a decision with every field unset here.
  if (r.Model() >= 1 && r.Model() <= 4) {
    d.showTemperatureItem = true;
    d.visible = true;
    d.enabled = !transferRunning;
    // For example, a selection "Page3" on a screen locked at page 3 shows the unlock caption,
    // while "Page2" shows the lock caption.
    d.caption = (IsIntegerText(digits) && std::stoi(digits) == r.LockedPage()) ? kUnlockButtonCaption
                                                                               : kLockButtonCaption;
  }
  return d;
}

MainSendDecision DecideMainSend(const WorkFolder& folder, int index, const TScreenRecord& r,
                                const PageTreeInfo& pages, bool transferRunning) {
  MainSendDecision d;
  const int n = ScreenNumber(index);
  // Exists() ignores case: "ping1.lis" and "Ping1.LIS" both count.
  if (folder.Exists(WorkFiles::PingLis(n)) && folder.Exists(WorkFiles::PingImf(n))) {
    d.enabled = !transferRunning;
    if (r.Model() >= 1 && r.Model() <= 4) {
      d.lock = DecideLockButton(r, pages, transferRunning);
    } else {
      d.lock.enabled = false;
    }
    // With a subtitle, preview, modify and save also need the Title imf. When it is missing, only
    // preview is turned off, and modify and save keep their state.
    if (r.HasSubtitle() != 1 || folder.Exists(WorkFiles::TitleImf(n))) {
      d.preview = d.modify = d.save = true;
    } else {
      d.preview = false;
    }
    return d;
  }
  d.enabled = false;
  d.lock.enabled = false;
  d.preview = d.modify = d.save = false;
  return d;
}

TitleSendDecision DecideTitleSend(const WorkFolder& folder, int index, const TScreenRecord& r,
                                  bool transferRunning) {
  TitleSendDecision d;
  const int n = ScreenNumber(index);
  if (folder.Exists(WorkFiles::TitleTxt(n))) {
    d.enabled = !transferRunning;
    // A subtitle area without its page data cannot be previewed, whichever
    // of the main-area and subtitle rules ran last.
    d.preview = folder.Exists(WorkFiles::PingImf(n)) &&
                (r.HasSubtitle() != 1 || folder.Exists(WorkFiles::TitleImf(n)));
    return d;
  }
  d.enabled = false;
  // Without the Title Txt, preview is turned off only on screens that have a subtitle; other
  // screens keep it.
  if (r.HasSubtitle() == 1) d.preview = false;
  return d;
}

bool DecideTimeSend(const TScreenRecord& r, bool transferRunning) {
  return r.HasClock() == 1 && !transferRunning;
}

bool DecideTemperatureSend(const TScreenRecord& r, bool transferRunning) {
  return r.Model() >= 1 && r.Model() <= 4 && r.HasTemperature() == 1 && !transferRunning;
}

BroadcastLayout ToggleBroadcast(bool checkedBefore) {
  // Unchecking hides the group panel and lets the tree fill the pane (height 0). Checking shows
  // the panel with the tree 305 high.
  if (checkedBefore) return {false, false, 0};
  return {true, true, kBroadcastTreeHeight};
}
