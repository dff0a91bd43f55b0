/*
 * Turns a serial job snapshot into everything the send procedure varies by window class: the
 * header bytes, how long to wait for answers or pause before data, which reply chunk counts as an
 * answer, the UTF-8 status text of each step, and the screen-record changes that go with a result.
 * Most functions switch on the job's window class and read command bytes through FrameByte, so a
 * short frame yields zeros instead of reading past its end. ClassifySerialCommand feeds both
 * BuildStatusText and RecordEffectFor, so lock, unlock and brightness commands get matching texts
 * and record changes. ApplySerialRecordEffect is the only function here that writes the screen
 * table; the control functions only return steps and names for the main window to apply.
 */
#include "link/serial_protocol.h"

#include <algorithm>
#include <charconv>

#include "editor/screen_table.h"
#include "editor/send_controls.h"
#include "platform/gbk.h"

namespace {

using K = SendWindowClass;

// Keeps only the low byte, so an address of 0x155 gives the same byte as 0x55, and -1 gives 0xFF.
std::uint8_t Low(std::int32_t v) {
  return static_cast<std::uint8_t>(v & 0xFF);
}

// Only the 40MN single-card class names its screen by number alone ("N号显示屏") instead of number and
// name; BuildStatusText uses this to pick that text set.
bool NamesByNumber(K kind) {
  return kind == K::SendComm40MN;
}

}  // namespace

const char* SerialKindName(SendWindowClass kind) {
  switch (kind) {
    case K::SendComm: return "TFrm_SendComm";
    case K::SendComm40P: return "TFrm_SendComm40P";
    case K::SendCommGroup: return "TFrm_SendCommGroup";
    case K::SendComm40PN: return "TFrm_SendComm40PN";
    case K::SendCommGroup40PN: return "TFrm_SendCommGroup40PN";
    case K::SendCommGroup40MN: return "TFrm_SendCommGroup40MN";
    case K::SendComm40MN: return "TFrm_SendComm40MN";
  }
  // Reached only for a value outside the seven enumerators.
  return "?";
}

SerialScreenFacts ScreenFactsOf(const TScreenRecord& record) {
  return SerialScreenFacts{record.Name(), record.Width(), record.Height(), record.ColourMode(),
                           record.LayoutCode()};
}

// Only an index inside [0, kScreenSlots) reads the table, so address 0 leaves screen at its
// defaults (colour mode 1, everything else zero or empty); selectedModel is stored in every case.
void CompleteSerialJob(SerialJob& job, const TScreenTable& table, int selectedModel) {
  job.screenIndex = job.address - 1;
  if (job.screenIndex >= 0 && job.screenIndex < kScreenSlots) {
    job.screen = ScreenFactsOf(table[static_cast<std::size_t>(job.screenIndex)]);
  }
  job.selectedModel = selectedModel;
}

bool IsFpgaDownload(const SerialJob& job) {
  return job.window == K::SendComm && job.address == BroadcastAddress && job.extra == 0xBB;
}

std::uint8_t FrameByte(std::span<const std::uint8_t> frame, std::size_t i) {
  return i < frame.size() ? frame[i] : std::uint8_t{0};
}

// Single-card classes start with the address byte twice; 40P ends with Extra where 40PN and 40MN
// send frame byte 4. Group classes send BroadcastAddress twice, then the screen geometry, colour
// mode and layout code, then frame bytes 1 to 4, except that 40MN repeats the layout code where
// the others send frame byte 2.
Bytes BuildSerialHeader(const SerialJob& job) {
  const auto& f = job.frame;
  const std::uint8_t a = Low(job.address);
  const std::uint8_t x = Low(job.extra);
  switch (job.window) {
    case K::SendComm:
      // The FPGA download announces its slot in place of the second address.
      return {a, job.extra == 0xBB ? FrameByte(f, 1) : a};
    case K::SendComm40P: return {a, a, FrameByte(f, 1), FrameByte(f, 2), FrameByte(f, 3), x};
    case K::SendComm40PN:
    case K::SendComm40MN: return {a, a, FrameByte(f, 1), FrameByte(f, 2), FrameByte(f, 3), FrameByte(f, 4)};
    case K::SendCommGroup:
    case K::SendCommGroup40PN:
    case K::SendCommGroup40MN: {
      // Width and height in 16-pixel units less one; a width below 16 wraps to 0xFF.
      const std::uint8_t w = Low(job.screen.width / 16 - 1);
      // Height 64 gives 64 / 16 - 1 = 3; the division drops any remainder, so 72 also gives 3.
      const std::uint8_t h = Low(job.screen.height / 16 - 1);
      const std::uint8_t c = Low(job.screen.colourMode);
      const std::uint8_t l = Low(job.screen.layoutCode);
      const std::uint8_t b7 = job.window == K::SendCommGroup40MN ? l : FrameByte(f, 2);
      return {BroadcastAddress, BroadcastAddress, w, h, c, l, FrameByte(f, 1), b7,
              FrameByte(f, 3),  FrameByte(f, 4)};
    }
  }
  // Reached only for a class outside the switch; the header is then empty.
  return {};
}

// The product is taken in 64 bits before the division, so large screens do not overflow int: 256 x
// 128 x colour mode 2 x Extra 4 is 262144, giving 32768 bytes.
std::int64_t PagesBytes(const SerialJob& job) {
  return static_cast<std::int64_t>(job.screen.width) * job.screen.height * job.screen.colourMode *
         Low(job.extra) / 8;
}

// Whole 4096-byte units with a floor of one: 32768 bytes give 8, and anything below 8192 bytes
// gives 1.
std::int64_t PagesK(const SerialJob& job) {
  return std::max<std::int64_t>(PagesBytes(job), 4096) / 4096;
}

// For 40P with byte 1 0xC2, or 40PN and 40MN with byte 1 0xD1, the wait grows by 50 ms per unit of
// PagesK: K = 8 gives 2400 ms.
int HeaderWaitMs(const SerialJob& job) {
  const std::uint8_t f1 = FrameByte(job.frame, 1);
  switch (job.window) {
    case K::SendComm: return 1000;
    case K::SendComm40P: return f1 == 0xC2 ? static_cast<int>(2000 + 50 * PagesK(job)) : 2000;
    case K::SendComm40PN:
    case K::SendComm40MN: return f1 == 0xD1 ? static_cast<int>(2000 + 50 * PagesK(job)) : 2000;
    default: return 0;
  }
}

int FinalWaitMs(SendWindowClass kind) {
  if (kind == K::SendComm) return 1000;
  // Model-0 window waits 1 s, other single-card classes 3 s; broadcast classes get 0.
  return IsBroadcastWindow(kind) ? 0 : 3000;
}

// Group classes get no header answer, so this fixed pause stands in for the wait. SendCommGroup
// with byte 1 0xC2 grows by 100 ms per unit: K = 8 gives 900 ms. For 40MN any selected model other
// than 4 pauses a full second, while model 4 with a byte 1 other than 0xD1 or 0xD2 pauses not at
// all.
int BroadcastPauseMs(const SerialJob& job) {
  const std::uint8_t f1 = FrameByte(job.frame, 1);
  switch (job.window) {
    case K::SendCommGroup:
      if (f1 == 0xC2) return static_cast<int>(100 + 100 * PagesK(job));
      return f1 == 0xC5 ? 600 : 200;
    case K::SendCommGroup40PN:
      if (f1 == 0xD1) return static_cast<int>(200 + 50 * PagesK(job));
      return f1 == 0xC5 ? 600 : 200;
    case K::SendCommGroup40MN:
      // The pause depends on the screen selected in the main window, not on
      // the addressed one: that is how the cards in the field were tuned.
      if (job.selectedModel == 4) return f1 == 0xD1 ? 580 : f1 == 0xD2 ? 110 : 0;
      return 1000;
    default: return 0;
  }
}

// Address 3 accepts {3} and {3, 0, 0}, since only the bytes before the first zero are compared,
// but not {3, 3}; an empty chunk fails both tests.
bool IsAcceptedAnswer(SendWindowClass kind, std::int32_t address, std::int32_t extra,
                      std::span<const std::uint8_t> chunk) {
  const auto zero = std::find(chunk.begin(), chunk.end(), std::uint8_t{0});
  const std::span<const std::uint8_t> s1(chunk.begin(), zero);
  const std::uint8_t first = IsBroadcastWindow(kind) ? BroadcastAddress : Low(address);
  if (s1.size() == 1 && s1[0] == first) return true;
  return chunk.size() == 1 && chunk[0] == Low(extra);
}

// The size check keeps a frame without a real byte 3, whose padded byte reads 0, from counting as
// an unlock. 40PN never reports Brightness, and every class outside this switch, including
// SendComm, SendCommGroup and SendCommGroup40PN, gives Other.
SerialCommandClass ClassifySerialCommand(SendWindowClass kind, std::span<const std::uint8_t> frame) {
  const std::uint8_t f1 = FrameByte(frame, 1);
  const std::uint8_t f3 = FrameByte(frame, 3);
  switch (kind) {
    case K::SendComm40P:
      if (f1 == 0xC9) return SerialCommandClass::Lock;
      if (f1 == 0xCA) return SerialCommandClass::Unlock;
      return SerialCommandClass::Other;
    case K::SendComm40PN:
    case K::SendComm40MN:
    case K::SendCommGroup40MN:
      if (f1 == 0xC5 && frame.size() > 3 && f3 == 0xFF) return SerialCommandClass::Lock;
      if (f1 == 0xC5 && frame.size() > 3 && f3 == 0x00) return SerialCommandClass::Unlock;
      if (f1 == 0xC8 && kind != K::SendComm40PN) return SerialCommandClass::Brightness;
      return SerialCommandClass::Other;
    default: return SerialCommandClass::Other;
  }
}

// Picks one of three text sets: broadcast classes, the 40MN class that names screens by number
// only, and all others, which use number and name. Within each set the command class swaps in
// lock, unlock or brightness wording. For the FPGA download the number is screenIndex + 1, the
// slot SerialJobOf takes from the request.
std::string BuildStatusText(const SerialJob& job, SerialStatus code) {
  // Address 0x55 of the FPGA download is no screen: "85-..." would name one.
  const std::string n = std::to_string(IsFpgaDownload(job) ? job.screenIndex + 1 : job.address);
  const std::string name = GbkToUtf8(job.screen.name);
  const std::string& cap = job.caption;
  const SerialCommandClass cls = ClassifySerialCommand(job.window, job.frame);
  const bool lock = cls == SerialCommandClass::Lock;
  const bool unlock = cls == SerialCommandClass::Unlock;
  const bool brightness = cls == SerialCommandClass::Brightness;
  const std::string nn = n + "-" + name;  // "3-门口屏"
  const std::string screen = n + "号显示屏";

  if (IsBroadcastWindow(job.window)) {
    switch (code) {
      case SerialStatus::Connecting:
        // The 40PN group class shows only the bare number here, without the screen suffix.
        return job.window == K::SendCommGroup40PN ? "正在连接" + n + "..." : "正在连接" + screen + "...";
      case SerialStatus::Sending: return "正在向该类显示屏广播" + cap + "...";
      case SerialStatus::Done:
        if (job.window == K::SendCommGroup40MN) {
          if (lock) return "向" + screen + "锁定操作完毕！";
          if (unlock) return "向" + screen + "解锁操作完毕！";
          if (brightness) return "向" + screen + "亮度调节操作完毕！";
        }
        return "向所有显示屏广播" + cap + "完毕！";
      default:
        // Only a failing port gets here (a broadcast waits for no answer).
        if (job.window == K::SendCommGroup40MN) return "发送" + screen + "数据过程中错误，发送失败！";
        return "发送" + nn + "数据过程中错误，发送失败！";
    }
  }

  if (NamesByNumber(job.window)) {
    switch (code) {
      case SerialStatus::Connecting: return "正在连接" + screen + "...";
      case SerialStatus::Sending:
        if (lock) return "正在向" + screen + "发送锁定操作...";
        if (unlock) return "正在向" + screen + "发送解锁操作...";
        return "正在向" + screen + cap + "...";
      case SerialStatus::NoHeaderAnswer:
        if (lock) return screen + "没有应答，锁定操作失败，请重试！";
        if (unlock) return screen + "没有应答，解锁操作失败，请重试！";
        return screen + "没有应答，请重试！";
      case SerialStatus::Done:
        if (lock) return "向" + screen + "锁定操作成功！";
        if (unlock) return "向" + screen + "解锁操作成功！";
        if (brightness) return "向" + screen + "亮度调节操作成功！";
        return "向" + screen + cap + "成功！";
      case SerialStatus::NoFinalAnswer: return "发送" + screen + "数据过程中错误，发送失败！";
    }
  }

  switch (code) {
    case SerialStatus::Connecting: return "正在连接" + nn + "...";
    case SerialStatus::Sending:
      if (lock) return "正在向" + nn + "发送锁定操作...";
      if (unlock) return "正在向" + nn + "发送解锁操作...";
      return "正在向" + nn + cap + "...";
    case SerialStatus::NoHeaderAnswer:
      if (lock) return nn + "没有应答，锁定操作失败，请重试！";
      if (unlock) return nn + "没有应答，解锁操作失败，请重试！";
      return nn + "没有应答，请重试！";
    case SerialStatus::Done:
      if (lock) return "向" + nn + "锁定操作成功！";
      if (unlock) return "向" + nn + "解锁操作成功！";
      return "向" + nn + cap + "成功！";
    case SerialStatus::NoFinalAnswer: return "发送" + nn + "数据过程中错误，发送失败！";
  }
  // Reached only for a code outside the enumerators, giving an empty text.
  return {};
}

namespace {

// The whole text must parse as a decimal int32; trailing characters or an out-of-range value give
// 0, e.g. "12" gives 12 but "12a" gives 0.
std::int32_t LockValueNumber(const std::string& text) {
  std::int32_t v = 0;
  const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  return ec == std::errc() && p == text.data() + text.size() ? v : 0;
}

}  // namespace

// Only Done and the two no-answer codes produce effects; Connecting and Sending, and every code of
// the FPGA download, give an empty one. A single-card lock stores the page parsed from the job's
// lock value and, unlike an unlock, leaves the reply flag as it is.
SerialRecordEffect RecordEffectFor(const SerialJob& job, SerialStatus code) {
  SerialRecordEffect e;
  const SerialCommandClass cls = ClassifySerialCommand(job.window, job.frame);
  const bool failed = code == SerialStatus::NoHeaderAnswer || code == SerialStatus::NoFinalAnswer;
  if (code != SerialStatus::Done && !failed) return e;
  // The record of slot 85 is no card's, and the download changes nothing of
  // the screen whose line carried it.
  if (IsFpgaDownload(job)) return e;

  // Broadcasts change the record only on Done: they clear the reply flag, and the 40MN group class
  // also rewrites the record for lock, unlock and brightness.
  if (IsBroadcastWindow(job.window)) {
    if (failed) return e;
    e.clearReplyPending = true;
    if (job.window != K::SendCommGroup40MN) return e;
    switch (cls) {
      case SerialCommandClass::Lock:
        e.rewriteRecord = true;
        e.lockCaption = kUnlockButtonCaption;
        break;
      case SerialCommandClass::Unlock:
        e.lockedPage = 0;
        e.rewriteRecord = true;
        e.lockCaption = kLockButtonCaption;
        break;
      case SerialCommandClass::Brightness: e.rewriteRecord = true; break;
      case SerialCommandClass::Other: break;
    }
    return e;
  }

  // Single-card failures, and every result of the model-0 window, only clear the reply flag.
  if (failed || job.window == K::SendComm) {
    e.clearReplyPending = true;
    return e;
  }
  switch (cls) {
    case SerialCommandClass::Lock:
      e.lockedPage = LockValueNumber(job.lockValue);
      e.rewriteRecord = true;
      e.lockCaption = kUnlockButtonCaption;
      break;
    case SerialCommandClass::Unlock:
      e.lockedPage = 0;
      e.clearReplyPending = true;
      e.rewriteRecord = true;
      e.lockCaption = kLockButtonCaption;
      break;
    case SerialCommandClass::Brightness:
      // The brightness dialog stored the new level before sending.
      e.rewriteRecord = job.window == K::SendComm40MN;
      break;
    case SerialCommandClass::Other: break;
  }
  return e;
}

// Ignores indexes outside the table, such as the one CompleteSerialJob derives from address 0. The
// in-memory changes come first, so the table passed to the rewrite already holds them.
void ApplySerialRecordEffect(const WorkFolder& folder, TScreenTable& table, int screenIndex,
                             const SerialRecordEffect& effect) {
  if (screenIndex < 0 || screenIndex >= kScreenSlots) return;
  TScreenRecord& r = table[static_cast<std::size_t>(screenIndex)];
  if (effect.lockedPage) r.SetLockedPage(*effect.lockedPage);
  if (effect.clearReplyPending) r.SetReplyPending(0);
  if (effect.rewriteRecord) RewriteScreenRecord(folder, table, screenIndex);
}

// Single-card classes other than model 0 run the lock-button rule twice, after Main and again
// between the temperature entries. Group classes skip the temperature rule, the timed-power button
// and the lock rule, and enable N_Reset only at the end.
ControlSteps ControlsOnClose(SendWindowClass kind) {
  ControlSteps steps;
  auto enable = [&](std::string_view c) { steps.push_back(ControlStep::Enable(c)); };
  auto run = [&](SendRule r) { steps.push_back(ControlStep::Run(r)); };
  const bool single = !IsBroadcastWindow(kind);
  const bool lockCapable = single && kind != K::SendComm;

  run(SendRule::Main);
  if (lockCapable) run(SendRule::LockButton);
  run(SendRule::Time);
  run(SendRule::Title);
  for (std::string_view c : {"ToolButton7", "TlBtn_OFF", "N12", "N21", "N22", "ToolButton10"}) enable(c);
  enable(kPresetSendButton);
  for (std::string_view c : {"ScrollBox1", "ScrollBox2", "Scr_WorkArea", "ToolBar1"}) enable(c);
  if (single) {
    run(SendRule::Temperature);
    enable(kTimedPowerSendButton);
  }
  if (lockCapable) {
    // These classes leave the temperature controls enabled whatever the
    // screen has; the lock button is re-evaluated around them.
    enable("N_Temperature");
    run(SendRule::LockButton);
    enable("BlBtn_Temperature");
    enable("N_Reset");
  }
  if (!single) enable("N_Reset");
  return steps;
}

// The function-local static array lives for the whole program, so the returned span stays valid
// after the call.
std::span<const std::string_view> BeginTransferDisabledControls() {
  static constexpr std::string_view kControls[] = {
      "BitBtn_Main",
      "BitBtn_Title",
      "BitBtn_Time",
      "N8",
      "N6",
      "N11",
      "N12",
      "N21",
      "N22",
      "Frm_TimeONOFF.Btn_SendTimeONFF",
      "N_Temperature",
      "Btn_LockDivide",
      "BlBtn_Temperature",
      "ScrollBox1",
      "ScrollBox2",
      "Scr_WorkArea",
      "ToolBar1",
      "N_Reset",
      "Frm_Preset.BitBtn3",
  };
  return kControls;
}
