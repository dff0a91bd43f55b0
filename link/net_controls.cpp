/*
 * Builds the fixed step lists that the main window applies when the network link gives the send
 * controls back, either after a model-4 transfer or after an answered exchange.
 */
#include "link/net_controls.h"

ControlSteps NetEndSteps() {
  using S = ControlStep;
  return {S::Run(SendRule::Main),    S::Run(SendRule::Time),
          S::Run(SendRule::Title),   S::Enable("ToolButton7"),
          S::Enable("TlBtn_OFF"),    S::Enable("N12"),
          S::Enable("N21"),          S::Enable("N22"),
          S::Enable("ToolButton10"), S::Enable(kPresetSendButton),
          S::Enable("ScrollBox1"),   S::Enable("ScrollBox2"),
          S::Enable("Scr_WorkArea"), S::Enable("ToolBar1"),
          S::Enable("N_Reset")};
}

ControlSteps NetAnsweredSteps() {
  using S = ControlStep;
  // Unlike NetEndSteps, this list also runs the temperature and lock-button rules and enables the
  // timed power and temperature controls. LockButtonIfMain sits right after Main because it reads
  // what that rule enabled.
  ControlSteps steps = {S::Run(SendRule::Main), S::Run(SendRule::LockButtonIfMain), S::Run(SendRule::Time),
                        S::Run(SendRule::Temperature), S::Run(SendRule::Title)};
  for (std::string_view c : {"ToolButton7", "TlBtn_OFF", "N12", "N21", "N22", "ToolButton10"})
    steps.push_back(S::Enable(c));
  steps.push_back(S::Enable(kPresetSendButton));
  steps.push_back(S::Enable(kTimedPowerSendButton));
  steps.push_back(S::Enable("N_Temperature"));
  steps.push_back(S::Run(SendRule::LockButton));
  for (std::string_view c :
       {"BlBtn_Temperature", "N_Reset", "ScrollBox1", "ScrollBox2", "Scr_WorkArea", "ToolBar1"})
    steps.push_back(S::Enable(c));
  return steps;
}
