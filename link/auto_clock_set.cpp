/*
 * Runs the timed clock set and helpers for the main window's screen list. AutoClockSet::Tick
 * examines each new "HH:mm" minute once, queues the index of every screen whose stored time equals
 * it, and sends the queued screens while the link is idle. LocalTimeHHmm gives the string Tick
 * compares against. ScreenIndexOfNodeText and BroadcastGroupList map screen-node text and group
 * lists to screen indices.
 */
#include "link/auto_clock_set.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "link/control_senders.h"

namespace {
std::string Trim(std::string s) {
  const auto first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(' ');
  // Only spaces are trimmed: " 08:30 " gives "08:30", and a string of spaces gives an empty
  // string.
  return s.substr(first, last - first + 1);
}
bool AutoSetModel(const TScreenRecord& rec) {
  return rec.Model() >= 2 && rec.Model() <= 4;
}
}  // namespace

std::string AutoClockSetTime(const TScreenRecord& rec) {
  std::string t = Trim(rec.AutoTimeCheck());
  return t == "00:00" ? std::string() : t;
}

std::string LocalTimeHHmm() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d:%02d", tm.tm_hour, tm.tm_min);
  return buf;
}

void AutoClockSet::Tick(SendContext& ctx, const std::string& nowHHmm) {
  // The screens are scanned only on the first tick of a new minute, so the second timer and later
  // ticks in the same minute add nothing.
  if (nowHHmm != lastMinute_) {
    lastMinute_ = nowHHmm;
    for (int k = 0; k <= ctx.doc->LastScreenIndex && k < kScreenSlots; ++k) {
      const TScreenRecord& rec = ctx.doc->Screen(k);
      const std::string t = AutoClockSetTime(rec);
      if (t.empty() || t != nowHHmm || !AutoSetModel(rec)) continue;
      // A screen already waiting is not queued again.
      if (std::find(pending_.begin(), pending_.end(), k) == pending_.end()) pending_.push_back(k);
    }
  }
  // The link is checked before each send, so a queued screen waits through later ticks until no
  // transfer is running.
  while (!pending_.empty() && !ctx.link->IsTransferRunning()) {
    const int k = pending_.front();
    pending_.pop_front();
    if (k > ctx.doc->LastScreenIndex) continue;  // the screen went away while it waited
    // The record is read again at send time, so a model change made while the screen waited is
    // honoured.
    const TScreenRecord rec = ctx.doc->Screen(k);
    if (!AutoSetModel(rec)) continue;
    // The one connection of models 0-3 reaches one card only; a header sent
    // on it for another screen would set the wrong card's clock.
    if (rec.CommType() == kCommNetwork && rec.Model() != kModelV && !ctx.link->NetLinkReaches(rec)) continue;
    SendClockSet(ctx, rec, k);
  }
}

int ScreenIndexOfNodeText(const std::string& text) {
  const auto dash = text.find('-');
  const std::string head = text.substr(0, dash);
  // With no dash the whole text is the head. "12-Hall" gives 11; a head of more than four
  // characters or with any non-digit gives -1.
  if (head.empty() || head.size() > 4) return -1;
  int n = 0;
  for (char c : head) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  // Only 1 to kScreenSlots map to an index; "0-x" gives -1.
  return n >= 1 && n <= kScreenSlots ? n - 1 : -1;
}

std::vector<std::string> BroadcastGroupList(int selectedIndex, int lastIndex, const TScreenTable& table) {
  std::vector<std::string> items;
  if (selectedIndex < 0 || selectedIndex >= kScreenSlots) return items;
  const TScreenRecord& sel = table[static_cast<std::size_t>(selectedIndex)];
  const int model = sel.Model();
  if (model < 1 || model > 4) return items;
  // A model 1 selection groups only with model 1 screens; models 2 to 4 group together.
  const bool family1 = model == 1;
  for (int k = 0; k <= lastIndex && k < kScreenSlots; ++k) {
    const TScreenRecord& r = table[static_cast<std::size_t>(k)];
    const bool sameFamily = family1 ? r.Model() == 1 : (r.Model() >= 2 && r.Model() <= 4);
    if (!sameFamily) continue;
    if (r.ColourMode() != sel.ColourMode() || r.LayoutCode() != sel.LayoutCode() ||
        r.Width() != sel.Width() || r.Height() != sel.Height())
      continue;
    items.push_back(std::to_string(k + 1) + "-" + r.Name());
  }
  return items;
}
