#pragma once
// Applies the send-control decisions to the main window's controls. A
// control a decision leaves out keeps its state.
#include <QAction>
#include <QPushButton>

#include "editor/send_controls.h"

struct SendControlsView {
  // Main area.
  QAction *N8 = nullptr, *TlBtn_Main = nullptr;
  QPushButton* BitBtn_Main = nullptr;
  // Canvas and preview.
  QAction *TolBtn_Preview = nullptr, *TolBtn_Modify = nullptr, *TlBtn_Save = nullptr, *MN_Save = nullptr;
  // Lock.
  QPushButton* Btn_LockDivide = nullptr;
  // Subtitle.
  QAction *N11 = nullptr, *TlBtn_Title = nullptr;
  QPushButton* BitBtn_Title = nullptr;
  // Clock (both clock groups' buttons).
  QAction *N6 = nullptr, *TlBtn_Time = nullptr;
  QPushButton *BitBtn_Time = nullptr, *BitBtn_TimeE = nullptr;
  // Temperature.
  QAction* N_Temperature = nullptr;
  QPushButton* BlBtn_Temperature = nullptr;

  void ApplyLock(const LockDecision& d) const;
  void ApplyMain(const MainSendDecision& d) const;
  void ApplyTitle(const TitleSendDecision& d) const;
  void ApplyTime(bool enabled) const;
  void ApplyTemperature(bool enabled) const;
};
