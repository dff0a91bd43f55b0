#pragma once
// The automatic clock set and the broadcast group list, two small duties of
// the main window beside the senders.
#include <deque>
#include <string>
#include <vector>

#include "link/area_senders.h"

// The stored time of day of a screen's automatic clock set, trimmed; empty
// when the screen has none (empty, blank or "00:00").
std::string AutoClockSetTime(const TScreenRecord& rec);

// Timer8Timer, run by two timers about twice a second. Each minute is
// examined once; every screen of model 2, 3 or 4 whose stored time equals it
// is due. Due screens are sent one at a time, each only while the link is
// idle, so an automatic set never abandons a transfer that is running (a
// serial start closes the send windows) and several screens due in the same
// minute all get their clock. On the TCP path of models 2 and 3 only the
// screen the connection is made to can be reached; the others are skipped.
class AutoClockSet {
 public:
  // `nowHHmm`: the local time as "HH:mm".
  void Tick(SendContext& ctx, const std::string& nowHHmm);
  const std::string& LastClockCheckMinute() const { return lastMinute_; }
  const std::deque<int>& Pending() const { return pending_; }

 private:
  std::string lastMinute_;
  std::deque<int> pending_;
};
// "HH:mm" of the local time now.
std::string LocalTimeHHmm();

// The screen index named by a screen node's text "N-Name" (N - 1), or -1.
int ScreenIndexOfNodeText(const std::string& text);
// FillScreenGroupList: "N-Name" (GBK) for every screen that a broadcast from
// the selected one reaches: model 1 screens with the same colour mode,
// layout, width and height as a model 1 selection; screens of models 2 to 4
// with those values for a selection of model 2, 3 or 4; nothing for model 0.
std::vector<std::string> BroadcastGroupList(int selectedIndex, int lastIndex, const TScreenTable& table);
