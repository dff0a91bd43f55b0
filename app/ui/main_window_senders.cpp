// The main window's send commands by their handler names: each forwards to
// SendCommands (send_commands.h), which owns the change flags.
#include <QListWidget>

#include "app/ui/send_commands.h"
#include "app/ui/tfrm_main.h"
#include "editor/ui/screen_tree_panel.h"
#include "link/auto_clock_set.h"
#include "link/ui/qt_link_coordinator.h"
#include "platform/render/qt_text.h"

ChangeFlags& TFrm_Main::Changes() {
  return senders_->Changes();
}

void TFrm_Main::SetAreaChanged(ChangedArea area, bool changed) {
  senders_->SetAreaChanged(area, changed);
}

// The record is not passed on; SendCommands::MainArea works from the file name and the screen
// index.
void TFrm_Main::SendMainArea(const std::string& fileName, const TScreenRecord&, int index) {
  senders_->MainArea(fileName, index);
}

void TFrm_Main::SendClock(const std::string& fileName, const TScreenRecord& record, int index) {
  senders_->Clock(fileName, record, index);
}

void TFrm_Main::SendTimeTemperature(const std::string& clockFile, const std::string& temperatureFile,
                                    const TScreenRecord& record, int index) {
  senders_->TimeTemperature(clockFile, temperatureFile, record, index);
}

void TFrm_Main::SendGlyphData(const std::string& fileName, const TScreenRecord& record, int index) {
  senders_->GlyphData(fileName, record, index);
}

void TFrm_Main::ConnectScreen(const TScreenRecord& record) {
  // Before StartLink there is no coordinator and the request is dropped. After RestartLink it goes
  // to the new one.
  if (link_) link_->Coordinator().ConnectScreen(record);
}

void TFrm_Main::BitBtn_TitleClick() {
  senders_->Subtitle();
}

void TFrm_Main::N_TemperatureClick() {
  senders_->Temperature();
}

void TFrm_Main::TlBtn_TimeClick() {
  senders_->ClockArea();
}

void TFrm_Main::N27Click() {
  senders_->CountTime();
}

void TFrm_Main::N22Click() {
  senders_->ScreenParams();
}

void TFrm_Main::N21Click() {
  // The menu item and the tool button share one path, so the clock set is changed in
  // ToolButton10Click only.
  ToolButton10Click();
}

void TFrm_Main::ToolButton10Click() {
  senders_->ClockSet();
}

void TFrm_Main::N_ResetClick() {
  senders_->Reset();
}

void TFrm_Main::N14Click() {
  // ToolButton7 and TlBtn_OFF below reach these two menu handlers, so each power byte is written
  // in one place.
  senders_->Power(0x00);
}

void TFrm_Main::N15Click() {
  senders_->Power(0xFF);
}

void TFrm_Main::ToolButton7Click() {
  N14Click();
}

void TFrm_Main::TlBtn_OFFClick() {
  N15Click();
}

void TFrm_Main::N25Click() {
  senders_->RawFrame(RawFrameFile::SetWordMode);
}

void TFrm_Main::N26Click() {
  senders_->RawFrame(RawFrameFile::SetCountTime);
}

void TFrm_Main::Btn_LockDivideClick() {
  senders_->LockDivide();
}

void TFrm_Main::Timer8Timer() {
  // Each Timer8 tick lets SendCommands check the automatic clock set.
  senders_->AutoClockTick();
}

void TFrm_Main::FillScreenGroupList(std::int32_t maxIndex, const TScreenTable& table) {
  // The list is cleared first, so a tree selection with no screen (selected < 0) leaves it empty
  // instead of keeping the previous screen's groups.
  LstBox_PingGroup->clear();
  // The screen of the tree's selected node (an area node's parent).
  const int selected = ScreenTreePanel::ScreenIndexOf(TreV_Ping->currentItem());
  if (selected < 0) return;
  // BroadcastGroupList gives each line as GBK text, and FromGbk converts it for the list widget.
  for (const std::string& text : BroadcastGroupList(selected, maxIndex, table))
    LstBox_PingGroup->addItem(FromGbk(text));
}
