#pragma once
// Timed power on/off: up to three daily power periods of a screen, the
// settings file TimeONOFF<N>.tme that keeps them between openings of the
// dialog, the rules every edited time must pass, the command frame that the
// card stores (work file TimeONOFF<N>), and its sending.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "link/area_senders.h"
#include "link/control_senders.h"
#include "link/net_link.h"
#include "platform/prompter.h"

// A time as the masked edit shows it: hours, ":", minutes; blanks where no
// digit was typed.
inline constexpr char kEmptyTime[] = "  :  ";
inline constexpr std::size_t kTimeTextLength = 5;
inline constexpr int kPowerGroupCount = 3;
inline constexpr std::size_t kTmeFileSize = 39;
inline constexpr std::size_t kTmeRecordSize = 13;
inline constexpr std::size_t kTimedPowerFrameSize = 16;
// Two compared times closer than this are refused: the card needs the gap.
inline constexpr int kMinPowerGapMinutes = 5;

namespace TimedPowerText {
inline constexpr char kTitle[] = "提示";
inline constexpr char kInvalidTitle[] = "警告";
inline constexpr char kInvalidInput[] = "无效输入！";
inline constexpr char kGapWarning[] = "开关机设定间隔不得小于5分钟.";
inline constexpr char kOnAfterOff[] = "开机时间必须小于关机时间！";
inline constexpr char kOffBeforeOn[] = "关机时间必须大于开机时间！";
inline constexpr char kNested[] = "各组时间间隔设置不能嵌套！请重新设定。";
inline constexpr char kSerialCaption[] = "发送定时开关命令";
inline constexpr char kModel4Caption[] = "定时开关命令";
}  // namespace TimedPowerText

// One power period as the dialog holds it: its check box and its two texts.
struct PowerGroup {
  bool checked = false;
  std::string on = kEmptyTime;
  std::string off = kEmptyTime;
  bool operator==(const PowerGroup&) const = default;
};
using PowerGroups = std::array<PowerGroup, kPowerGroupCount>;

// The time test: digits "0-2", "0-9", ":", "0-5", "0-9", and a time of
// day (24:00 and later fail). Any blank fails.
bool IsValidTimeText(std::string_view text);
// Minutes since midnight of a valid time text; nullopt otherwise.
std::optional<int> MinutesOfTime(std::string_view text);
// A group that is checked and has two valid times: it takes part in the
// frame and in the comparisons with other groups.
bool IsCompleteGroup(const PowerGroup& group);

// The correction on each key release: the first digit position that holds
// a character it may not is replaced by "0", and the caret goes to that
// position (0-based). Nullopt when every position passes.
struct TimeCorrection {
  std::string text;
  int caret = 0;
  bool operator==(const TimeCorrection&) const = default;
};
std::optional<TimeCorrection> CorrectTimeDigits(std::string_view text);
// The text with its blanks trimmed is five characters: all four digits typed.
bool IsCompleteTimeText(std::string_view text);

// --- TimeONOFF<N>.tme ---
// The 39-byte image: per group enabled (1 when complete), 5, on text, 5, off
// text; incomplete groups are stored as 0 with empty texts.
Bytes TmeImage(const PowerGroups& groups);
// The groups a settings file holds: checked when its enabled byte is not 0,
// with its texts only when the byte is exactly 1. Nullopt for a file shorter
// than 39 bytes.
std::optional<PowerGroups> ParseTme(std::span<const std::uint8_t> file);

// --- CmdTimedPower ---
// The frame of the groups as the dialog holds them (link/command_frame.h):
// only complete groups are in it, each in its own place.
Bytes TimedPowerCommand(int screenNumber, const PowerGroups& groups);

// --- The rule check of an edited time ---
// The time number k (1..6): odd numbers are group (k+1)/2's on time, even
// ones group k/2's off time.
struct RuleOutcome {
  bool accepted = false;               // the edit was accepted
  bool build = false;                  // the frame is rebuilt and written, the settings saved
  bool clearEdited = false;            // the edited time is emptied
  std::optional<bool> sendEnabled;     // the send button's rule state, when the check sets it
  std::optional<std::string> warning;  // Lbl_Warn's new text ("" clears it)
  std::string message;                 // a message box (title "提示", warning icon)
  bool operator==(const RuleOutcome&) const = default;
};
// Groups other than the edited one that lack two valid times are left out
// of the comparisons: they are not in the frame either, and their own edit
// compares them once they are complete.
RuleOutcome CheckGroupTimes(const PowerGroups& groups, int timeNumber);

// --- The send button ---
// The final check of every complete group before a send: on before off, at
// least five minutes between each on time and every off time, and no
// period inside or across another. Nullopt when the groups may be sent.
struct SendRefusal {
  std::string message;
  MsgIcon icon = MsgIcon::Warning;
  bool operator==(const SendRefusal&) const = default;
};
std::optional<SendRefusal> CheckBeforeSend(const PowerGroups& groups);

// The request for the frame of screen index + 1: serial windows by model
// and broadcast flag, the TCP intro [N, N] on model 0 and [N, N, C3, C3,
// C3, count] on models 1 to 3, the model-4 thread with intro byte N.
// Nullopt for a frame that is not 16 bytes.
std::optional<TransferRequest> TimedPowerRequest(int screenIndex, const TScreenRecord& rec, bool broadcast,
                                                 Bytes frame, int ipDelay);

// SendTimeOnOff: reads the work file and sends it to screen index + 1. A
// missing or damaged file is told ("找不到文件" + name) and nothing is
// sent; a refusal of the link is told by StartTransfer. True when a
// transfer started.
bool SendTimedPower(SendContext& ctx, const std::string& fileName, const TScreenRecord& rec, int screenIndex);

// Lbl_State after the serial transfer's end (name UTF-8).
std::string TimedPowerResultText(int n, const std::string& nameUtf8, bool succeeded);
