// The main window's send commands: each one runs under the command guard,
// settles pending page edits, and hands the current screen to its sender
// with the window's SendContext.
#include <QListWidget>

#include "editor/config_settings.h"
#include "editor/ui/screen_groups.h"
#include "editor/ui/screen_tree_panel.h"
#include "editor/ui/subtitle_panel.h"
#include "editor/ui/tfrm_main.h"
#include "editor/work_files.h"
#include "link/area_senders.h"
#include "link/auto_clock_set.h"
#include "link/control_senders.h"
#include "link/ui/qt_link_coordinator.h"
#include "platform/command_guard.h"
#include "platform/render/qt_text.h"
#include "platform/work_folder.h"

namespace {

// The window keeps its change flags per screen; a sender sees the four of
// the screen it sends.
AreaChangeFlags FlagsOf(const ChangeFlags& changes, int index) {
  AreaChangeFlags f;
  f.MainAreaChanged = changes.Is(index, ChangedArea::MainArea);
  f.SubtitleChanged = changes.Is(index, ChangedArea::Subtitle);
  f.ClockChanged = changes.Is(index, ChangedArea::Clock);
  f.TemperatureChanged = changes.Is(index, ChangedArea::Temperature);
  return f;
}

void StoreFlags(ChangeFlags& changes, int index, const AreaChangeFlags& f) {
  auto put = [&](ChangedArea area, std::int32_t v) {
    if (v)
      changes.Raise(index, area);
    else
      changes.Clear(index, area);
  };
  put(ChangedArea::MainArea, f.MainAreaChanged);
  put(ChangedArea::Subtitle, f.SubtitleChanged);
  put(ChangedArea::Clock, f.ClockChanged);
  put(ChangedArea::Temperature, f.TemperatureChanged);
}

}  // namespace

SendContext TFrm_Main::MakeSendContext(AreaChangeFlags& flags) {
  SendContext ctx;
  ctx.doc = &doc_;
  ctx.folder = &folder_;
  ctx.prompter = &prompter_;
  ctx.link = link_ ? &link_->Coordinator() : nullptr;
  ctx.broadcast = N_GroupFlag->isChecked();
  ctx.ipDelay = doc_.IPDelay;
  ctx.flags = &flags;
  ctx.showStatus = [this](const std::string& text) { SetStatusText(2, FromUtf8(text)); };
  ctx.confirmSaveImageEdits = [this] { ConfirmSaveImageEdits(); };
  ctx.updateTimeTemperaturePreview = [this] { UpdateTimeTemperaturePreview(); };
  ctx.notify = [this](const TransferResult& result) { TransferEnded(result); };
  return ctx;
}

bool TFrm_Main::TableLoadedOrTell() {
  if (tableLoaded_) return true;
  // The error box of the failed load has said what is wrong; the table in
  // memory describes no real screen.
  prompter_.Warn("提示", "屏幕参数文件 SysSetup 未能读入，无法发送！");
  return false;
}

void TFrm_Main::RunSender(const std::function<void(SendContext&, int)>& send) {
  GuardCommand(prompter_, [&] {
    if (!TableLoadedOrTell()) return;
    if (!doc_.IsStoredScreen(doc_.CurrentScreenIndex) || !link_) return;
    ConfirmSaveImageEdits();
    const int index = doc_.CurrentScreenIndex;
    AreaChangeFlags flags = FlagsOf(changes_, index);
    SendContext ctx = MakeSendContext(flags);
    send(ctx, index);
    StoreFlags(changes_, index, flags);
  });
}

void TFrm_Main::SendMainArea(const std::string& fileName, const TScreenRecord&, int index) {
  RunSender([&](SendContext& ctx, int) { ::SendMainArea(ctx, fileName, index); });
}

void TFrm_Main::SendClock(const std::string& fileName, const TScreenRecord& record, int index) {
  RunSender([&](SendContext& ctx, int) { ::SendClock(ctx, fileName, record, index); });
}

void TFrm_Main::SendTimeTemperature(const std::string& clockFile, const std::string& temperatureFile,
                                    const TScreenRecord& record, int index) {
  RunSender(
      [&](SendContext& ctx, int) { ::SendTimeTemperature(ctx, clockFile, temperatureFile, index, record); });
}

void TFrm_Main::SendGlyphData(const std::string& fileName, const TScreenRecord& record, int index) {
  RunSender([&](SendContext& ctx, int) { ::SendGlyphData(ctx, fileName, record, index); });
}

void TFrm_Main::ConnectScreen(const TScreenRecord& record) {
  if (link_) link_->Coordinator().ConnectScreen(record);
}

void TFrm_Main::BitBtn_TitleClick() {
  // The text as it stands now is converted first, so the card gets what
  // the panel shows, not a Title<N>.imf of an earlier edit.
  RunSender([this](SendContext& ctx, int index) {
    Groups->Title->BitBtn5Click();
    ::SendSubtitle(ctx, WorkFiles::TitleImf(ScreenNumber(index)), ctx.doc->Screen(index), index);
  });
}

void TFrm_Main::N_TemperatureClick() {
  RunSender([](SendContext& ctx, int index) { TemperatureClick(ctx, index); });
}

void TFrm_Main::TlBtn_TimeClick() {
  RunSender([](SendContext& ctx, int index) { SendClockAreaOf(ctx, index); });
}

void TFrm_Main::N27Click() {
  RunSender([](SendContext& ctx, int index) {
    const TScreenRecord& rec = ctx.doc->Screen(index);
    if (rec.Model() < 2) return;                // models 0 and 1 have no count-time areas
    if (SendSignTime(ctx, rec, index)) return;  // the transfer tells its end
    // Nothing went out: say why instead of leaving the user to wait.
    const std::string name = WorkFiles::SignTime(ScreenNumber(index));
    if (!ctx.folder->Exists(name))
      ctx.prompter->Warn(SenderText::kTitle, SenderText::kFileNotFound + name);
    else
      ctx.prompter->Warn(SenderText::kTitle, name + "内容有误，未发送！");
  });
}

void TFrm_Main::N22Click() {
  RunSender([](SendContext& ctx, int index) { ScreenParamsClick(ctx, index); });
}

void TFrm_Main::N21Click() {
  ToolButton10Click();
}

void TFrm_Main::ToolButton10Click() {
  RunSender([](SendContext& ctx, int index) { ClockSetClick(ctx, index); });
}

void TFrm_Main::N_ResetClick() {
  RunSender([](SendContext& ctx, int index) { SendResetCommand(ctx, 0, ctx.doc->Screen(index), index); });
}

void TFrm_Main::N14Click() {
  RunSender([](SendContext& ctx, int index) { SendPowerCommand(ctx, 0x00, index, ctx.doc->Screen(index)); });
}

void TFrm_Main::N15Click() {
  RunSender([](SendContext& ctx, int index) { SendPowerCommand(ctx, 0xFF, index, ctx.doc->Screen(index)); });
}

void TFrm_Main::ToolButton7Click() {
  N14Click();
}

void TFrm_Main::TlBtn_OFFClick() {
  N15Click();
}

void TFrm_Main::N25Click() {
  RunSender([](SendContext& ctx, int index) { SendRawFrameFile(ctx, RawFrameFile::SetWordMode, index); });
}

void TFrm_Main::N26Click() {
  RunSender([](SendContext& ctx, int index) { SendRawFrameFile(ctx, RawFrameFile::SetCountTime, index); });
}

void TFrm_Main::Btn_LockDivideClick() {
  RunSender([this](SendContext& ctx, int index) {
    const QTreeWidgetItem* node = TrVew_File->currentItem();
    const int page = node ? PageOfNodeText(ToUtf8(node->text(0))) : 0;
    std::string caption = ToUtf8(Groups->Btn_LockDivide->text());
    SendLockCommand(ctx, index, page, caption);
    SetLockCaption(caption);
  });
}

void TFrm_Main::Timer8Timer() {
  if (!link_ || !tableLoaded_) return;
  GuardCommand(prompter_, [this] {
    AreaChangeFlags flags = FlagsOf(changes_, doc_.CurrentScreenIndex);
    SendContext ctx = MakeSendContext(flags);
    // The automatic set sends no change flag and settles no page edit: it
    // runs unattended.
    ctx.flags = nullptr;
    ctx.confirmSaveImageEdits = nullptr;
    autoClock_.Tick(ctx, LocalTimeHHmm());
  });
}

void TFrm_Main::FillScreenGroupList(std::int32_t maxIndex, const TScreenTable& table) {
  LstBox_PingGroup->clear();
  // The screen of the tree's selected node (an area node's parent).
  const int selected = ScreenTreePanel::ScreenIndexOf(TreV_Ping->currentItem());
  if (selected < 0) return;
  for (const std::string& text : BroadcastGroupList(selected, maxIndex, table))
    LstBox_PingGroup->addItem(FromGbk(text));
}
