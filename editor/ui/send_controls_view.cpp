/*
 * Pushes send-control decisions onto the window's actions and buttons. The enabled flag of the
 * main and title decisions is applied on every call, while each optional field changes its control
 * only when it is set.
 */
#include "editor/ui/send_controls_view.h"

#include "platform/render/qt_text.h"

void SendControlsView::ApplyLock(const LockDecision& d) const {
  if (d.showTemperatureItem) N_Temperature->setVisible(*d.showTemperatureItem);
  if (d.visible) Btn_LockDivide->setVisible(*d.visible);
  if (d.enabled) Btn_LockDivide->setEnabled(*d.enabled);
  if (d.caption) {
    Btn_LockDivide->setText(FromUtf8(*d.caption));
    // The button's accessible name follows its new caption.
    Btn_LockDivide->setAccessibleName(Btn_LockDivide->text());
  }
}

void SendControlsView::ApplyMain(const MainSendDecision& d) const {
  N8->setEnabled(d.enabled);
  TlBtn_Main->setEnabled(d.enabled);
  BitBtn_Main->setEnabled(d.enabled);
  ApplyLock(d.lock);
  // TolBtn_Preview is also set by ApplyTitle, so whichever decision is applied last decides its
  // state.
  if (d.preview) TolBtn_Preview->setEnabled(*d.preview);
  if (d.modify) TolBtn_Modify->setEnabled(*d.modify);
  if (d.save) {
    MN_Save->setEnabled(*d.save);
    TlBtn_Save->setEnabled(*d.save);
  }
}

void SendControlsView::ApplyTitle(const TitleSendDecision& d) const {
  N11->setEnabled(d.enabled);
  TlBtn_Title->setEnabled(d.enabled);
  BitBtn_Title->setEnabled(d.enabled);
  if (d.preview) TolBtn_Preview->setEnabled(*d.preview);
}

void SendControlsView::ApplyTime(bool enabled) const {
  N6->setEnabled(enabled);
  TlBtn_Time->setEnabled(enabled);
  BitBtn_Time->setEnabled(enabled);
  // Both clock groups' send buttons follow the one flag, whichever group is shown.
  BitBtn_TimeE->setEnabled(enabled);
}

void SendControlsView::ApplyTemperature(bool enabled) const {
  N_Temperature->setEnabled(enabled);
  BlBtn_Temperature->setEnabled(enabled);
}
