#pragma once
// The main window's send commands. Each one runs under the command guard
// and hands the current screen to its sender with a SendContext made here;
// the senders that settle pending page edits do it through that context.
// The commands own the change flags of every screen (the editing parts
// raise them, a started send clears those of the screen it sent) and the
// automatic clock set of Timer8.
#include <cstdint>
#include <functional>
#include <string>

#include "editor/screen_document.h"
#include "editor/screen_tree_model.h"
#include "link/area_senders.h"
#include "link/auto_clock_set.h"
#include "link/control_senders.h"
#include "platform/prompter.h"
#include "platform/work_folder.h"

class TFrm_Main;

class SendCommands {
 public:
  // `window` shows the sends' texts and holds the controls they read; both
  // outlive the commands.
  SendCommands(TFrm_Main& window, ScreenDocument& doc, const WorkFolder& folder, Prompter& prompter)
      : window_(window), doc_(doc), folder_(folder), prompter_(prompter) {}

  ChangeFlags& Changes() { return changes_; }
  // A change flag of the current screen.
  void SetAreaChanged(ChangedArea area, bool changed);

  // A context for the window's link with `flags` as the change flags the
  // sender may clear.
  SendContext MakeContext(AreaChangeFlags& flags);
  // A dialog's context: the window's link and end of a
  // transfer, no change flag.
  SendContext DialogContext();
  // False, and the user told, when SysSetup did not load: nothing may be sent.
  bool TableLoadedOrTell();
  // Runs `send` for the current screen (its index is the second argument);
  // the flags it clears are cleared for that screen.
  void Run(const std::function<void(SendContext&, int)>& send);

  void MainArea(const std::string& fileName, int index);
  void Clock(const std::string& fileName, const TScreenRecord& record, int index);
  void TimeTemperature(const std::string& clockFile, const std::string& temperatureFile,
                       const TScreenRecord& record, int index);
  void GlyphData(const std::string& fileName, const TScreenRecord& record, int index);
  void Subtitle();
  void Temperature();
  void ClockArea();
  void CountTime();
  void ScreenParams();
  void ClockSet();
  void Reset();
  void Power(std::uint8_t value);
  void RawFrame(RawFrameFile which);
  void LockDivide();
  // Timer7 and Timer8: the automatic clock set of the minute.
  void AutoClockTick();

 private:
  TFrm_Main& window_;
  ScreenDocument& doc_;
  ChangeFlags changes_;
  AutoClockSet autoClock_;

  const WorkFolder& folder_;
  Prompter& prompter_;
};
