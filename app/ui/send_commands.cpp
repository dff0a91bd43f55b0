#include "app/ui/send_commands.h"

#include <QAction>
#include <QTreeWidget>

#include "app/ui/screen_groups.h"
#include "app/ui/tfrm_main.h"
#include "editor/work_files.h"
#include "link/ui/qt_link_coordinator.h"
#include "platform/command_guard.h"
#include "platform/prompter.h"
#include "platform/render/qt_text.h"
#include "platform/work_folder.h"

namespace {

// The commands keep the change flags per screen; a sender sees the four of
// the screen it sends.
AreaChangeFlags FlagsOf(const ChangeFlags& changes, int index) {
  AreaChangeFlags f;
  f.MainAreaChanged = changes.Is(index, ChangedArea::MainArea);
  f.SubtitleChanged = changes.Is(index, ChangedArea::Subtitle);
  f.ClockChanged = changes.Is(index, ChangedArea::Clock);
  f.TemperatureChanged = changes.Is(index, ChangedArea::Temperature);
  return f;
}

// Only the flags the sender cleared: the page edits it settled on its way
// may have raised others meanwhile, and those must stay raised.
void StoreClearedFlags(ChangeFlags& changes, int index, const AreaChangeFlags& before,
                       const AreaChangeFlags& after) {
  auto put = [&](ChangedArea area, std::int32_t AreaChangeFlags::*flag) {
    if (before.*flag && !(after.*flag)) changes.Clear(index, area);
  };
  put(ChangedArea::MainArea, &AreaChangeFlags::MainAreaChanged);
  put(ChangedArea::Subtitle, &AreaChangeFlags::SubtitleChanged);
  put(ChangedArea::Clock, &AreaChangeFlags::ClockChanged);
  put(ChangedArea::Temperature, &AreaChangeFlags::TemperatureChanged);
}

}  // namespace

void SendCommands::SetAreaChanged(ChangedArea area, bool changed) {
  if (changed)
    changes_.Raise(doc_.CurrentScreenIndex, area);
  else
    changes_.Clear(doc_.CurrentScreenIndex, area);
}

SendContext SendCommands::MakeContext(AreaChangeFlags& flags) {
  SendContext ctx;
  ctx.doc = &doc_;
  ctx.folder = &folder_;
  ctx.prompter = &prompter_;
  QtLinkCoordinator* link = window_.Link();
  ctx.link = link ? &link->Coordinator() : nullptr;
  ctx.broadcast = window_.N_GroupFlag->isChecked();
  ctx.flags = &flags;
  ctx.showStatus = [this](const std::string& text) { window_.SetStatusText(2, FromUtf8(text)); };
  ctx.confirmSaveImageEdits = [this] { window_.ConfirmSaveImageEdits(); };
  ctx.updateTimeTemperaturePreview = [this] { window_.UpdateTimeTemperaturePreview(); };
  ctx.notify = [this](const TransferResult& result) { window_.TransferEnded(result); };
  return ctx;
}

SendContext SendCommands::DialogContext() {
  AreaChangeFlags unused;
  SendContext ctx = MakeContext(unused);
  ctx.flags = nullptr;
  return ctx;
}

bool SendCommands::TableLoadedOrTell() {
  if (window_.TableLoaded()) return true;
  // The error box of the failed load has said what is wrong; the table in
  // memory describes no real screen.
  prompter_.Warn("提示", "屏幕参数文件 SysSetup 未能读入，无法发送！");
  return false;
}

void SendCommands::Run(const std::function<void(SendContext&, int)>& send) {
  GuardCommand(prompter_, [&] {
    if (!TableLoadedOrTell()) return;
    if (!doc_.IsStoredScreen(doc_.CurrentScreenIndex) || !window_.Link()) return;
    // Pending image edits are settled by the senders that ask about them,
    // each at its own point (the temperature send after the sensor
    // question); the others go out without the question.
    const int index = doc_.CurrentScreenIndex;
    const AreaChangeFlags before = FlagsOf(changes_, index);
    AreaChangeFlags flags = before;
    SendContext ctx = MakeContext(flags);
    send(ctx, index);
    StoreClearedFlags(changes_, index, before, flags);
  });
}

void SendCommands::MainArea(const std::string& fileName, int index) {
  Run([&](SendContext& ctx, int) { ::SendMainArea(ctx, fileName, index); });
}

void SendCommands::Clock(const std::string& fileName, const TScreenRecord& record, int index) {
  Run([&](SendContext& ctx, int) { ::SendClock(ctx, fileName, record, index); });
}

void SendCommands::TimeTemperature(const std::string& clockFile, const std::string& temperatureFile,
                                   const TScreenRecord& record, int index) {
  Run([&](SendContext& ctx, int) { ::SendTimeTemperature(ctx, clockFile, temperatureFile, index, record); });
}

void SendCommands::GlyphData(const std::string& fileName, const TScreenRecord& record, int index) {
  Run([&](SendContext& ctx, int) { ::SendGlyphData(ctx, fileName, record, index); });
}

void SendCommands::Subtitle() {
  // The text as it stands now is converted first, so the card gets what
  // the panel shows, not a Title<N>.imf of an earlier edit.
  Run([this](SendContext& ctx, int index) {
    window_.Groups->ConvertSubtitle();
    ::SendSubtitle(ctx, WorkFiles::TitleImf(ScreenNumber(index)), ctx.doc->Screen(index), index);
  });
}

void SendCommands::Temperature() {
  Run([](SendContext& ctx, int index) { TemperatureClick(ctx, index); });
}

void SendCommands::ClockArea() {
  Run([](SendContext& ctx, int index) { SendClockAreaOf(ctx, index); });
}

void SendCommands::CountTime() {
  Run([](SendContext& ctx, int index) {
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

void SendCommands::ScreenParams() {
  Run([](SendContext& ctx, int index) { ScreenParamsClick(ctx, index); });
}

void SendCommands::ClockSet() {
  Run([](SendContext& ctx, int index) { ClockSetClick(ctx, index); });
}

void SendCommands::Reset() {
  Run([](SendContext& ctx, int index) { SendResetCommand(ctx, 0, ctx.doc->Screen(index), index); });
}

void SendCommands::Power(std::uint8_t value) {
  Run([value](SendContext& ctx, int index) { SendPowerCommand(ctx, value, index, ctx.doc->Screen(index)); });
}

void SendCommands::RawFrame(RawFrameFile which) {
  Run([which](SendContext& ctx, int index) { SendRawFrameFile(ctx, which, index); });
}

void SendCommands::LockDivide() {
  Run([this](SendContext& ctx, int index) {
    const QTreeWidgetItem* node = window_.TrVew_File->currentItem();
    const int page = node ? PageOfNodeText(ToUtf8(node->text(0))) : 0;
    std::string caption = window_.Groups->LockCaption();
    SendLockCommand(ctx, index, page, caption);
    window_.SetLockCaption(caption);
  });
}

void SendCommands::AutoClockTick() {
  if (!window_.Link() || !window_.TableLoaded()) return;
  GuardCommand(prompter_, [this] {
    AreaChangeFlags flags = FlagsOf(changes_, doc_.CurrentScreenIndex);
    SendContext ctx = MakeContext(flags);
    // The automatic set sends no change flag and settles no page edit: it
    // runs unattended.
    ctx.flags = nullptr;
    ctx.confirmSaveImageEdits = nullptr;
    autoClock_.Tick(ctx, LocalTimeHHmm());
  });
}
