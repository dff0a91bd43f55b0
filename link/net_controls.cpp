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
