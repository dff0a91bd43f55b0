#pragma once
// How the main window adapts to one screen, without widgets: which commands
// the model and connection offer, where the sign and its strips sit in the
// work area, and the two choice lists that depend on the sign's size.
#include <optional>
#include <string>
#include <vector>

#include "editor/screen_table.h"

struct ViewRect {
  int left = 0, top = 0, width = 0, height = 0;
  bool operator==(const ViewRect&) const = default;
};

struct ScreenViewState {
  // Broadcast is offered on serial lines of models 1 to 4 only; hiding the
  // item also clears its check mark.
  bool groupFlagVisible = false;
  bool hideScreenGroupPanel = false;  // model 0: the tree takes the whole pane
  bool temperatureVisible = false;    // N_Temperature
  bool resetVisible = false;          // N_Reset
  bool timePageItemsVisible = false;  // N28, N29
  bool setTimePageEnabled = false;    // N28 (shown items only)
  bool lightVisible = false;          // N_Light, TolBtn_Light
  bool lockButtonHidden = false;      // model 0 hides Btn_LockDivide
  bool updateLockButton = false;      // models 1 to 4 re-decide the lock button
  std::string statusPanel2;           // UTF-8
  bool timeOnOffEnabled = false;      // N_TimeONOFF

  // Work area, in the coordinates of the sign panel Pnl_Screen.
  int panelWidth = 0, panelHeight = 0;  // Pnl_Screen and ScrBx_Screen's client size
  ViewRect richEdit;                    // REdt_Screen
  ViewRect screenImage;                 // Img_Screen
  bool timeStripShown = false;          // Img_TimeTemperature made anew and shown, else hidden
  ViewRect timeStrip;
  bool titleStripNew = false;  // Img_Title made anew and shown; else moved, visibility kept
  ViewRect titleStrip;
};

ScreenViewState DecideScreenView(const TScreenRecord& record, int index);

// Where ScrBx_Screen sits in the client area of Scr_WorkArea: centred, or 4
// from the edge where the box is larger.
int CentredOffset(int clientExtent, int boxExtent);

// The designed entries of Comb_InMode (UTF-8), index = stored effect byte.
const std::vector<std::string>& DesignedEffects();
// Brings the effect list to what the screen offers by inserting and removing
// the moving entries (12 to 19). It works on the list as the previously shown
// screen left it, because model 3 only inserts and keeps what it finds.
void AdjustEffectList(std::vector<std::string>& entries, const TScreenRecord& record);

// The clock formats F1 to F7 (UTF-8).
const std::vector<std::string>& ClockFormatTexts();
// The formats Comb_DateTime offers for the screen, short to long.
std::vector<std::string> ClockFormats(const TScreenRecord& record);
// Position to select after the rebuild: the remembered one, or 0 when out of
// range.
int ReselectPosition(int remembered, int count);

// The writing pad's editor and scroll box for the screen's main area.
struct PadGeometry {
  int editorWidth, editorHeight, boxClientWidth, boxClientHeight;
};
PadGeometry WritingPadGeometry(const TScreenRecord& record);
