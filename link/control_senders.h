#pragma once
// The main window's senders of card commands that carry no display area:
// forced power, clock set, screen parameters, lock and unlock, reset, the
// count-time areas, the glyph set and the two raw frame files. They follow the
// pattern of the area senders (link/area_senders.h).
#include <optional>
#include <string>

#include "editor/send_controls.h"
#include "link/area_senders.h"

namespace SenderText {
inline constexpr char kPowerWarning[] =
    "使用软件强制开关机后，定时开关功能将失效。\n如仍需定时开关功能，请重新加载！";
inline constexpr char kScreenParamsWarning[] =
    "重新加载显示屏参数后，原显示内容将被清除.\n需重新发送显示屏内容！";
inline constexpr char kResetWarning[] = "使用系统复位功能后，显示屏数据将全部清空。";
inline constexpr char kFileNotFound[] = "找不到文件";
inline constexpr char kGlyphFileNotFound[] = "没有找到相关文件！";
}  // namespace SenderText

// SendPowerCommand: value 0x00 forces power on, anything else off. Screens
// with timed power ask first, since the forced state overrides the schedule.
void SendPowerCommand(SendContext& ctx, int value, int screenIndex, TScreenRecord rec);

// ToolButton10Click, the clock-set button of the current screen: models 0-1
// that have a SetTime<N> send their clock area instead.
void ClockSetClick(SendContext& ctx, int screenIndex);
// SendClockSet: the clock-set frame with the current time. Returns true when
// a transfer started.
bool SendClockSet(SendContext& ctx, TScreenRecord rec, int screenIndex);

// N22Click: asks, then SendScreenParams for the screen (the current one).
void ScreenParamsClick(SendContext& ctx, int screenIndex);
// SendScreenParams: sends SetPIng<N>; after a start the record copy with
// LockedPage 0 is written over the screen's record in SysSetup (the record
// in memory stays as it is).
void SendScreenParams(SendContext& ctx, const std::string& fileName, TScreenRecord rec, int screenIndex);

// The page number of a page node's text ("Page3" gives 3; 0 without digits).
int PageOfNodeText(const std::string& text);
// SendLockCommand: lockCaption is the caption of the lock button, "锁定"
// (press to lock) or "解锁" (press to unlock). A broadcast switches the lock
// state and the caption at once; single cards switch it when they answer.
void SendLockCommand(SendContext& ctx, int screenIndex, int page, std::string& lockCaption);

// SendResetCommand (models 1-4; model 0 has no reset): asks first.
void SendResetCommand(SendContext& ctx, int value, TScreenRecord rec, int screenIndex);

// SendSignTime (models 2-4): builds SendSignTime<N> from SignTime<N> and
// sends it. Returns the area count read from the file (for TimeAreaCount),
// nullopt when the file is missing or does not hold what it claims. A frame
// file that cannot be written throws IoError.
std::optional<int> SendSignTime(SendContext& ctx, TScreenRecord rec, int screenIndex);

// SendGlyphData (models 2-4): the glyph file Code-<size> in one frame.
void SendGlyphData(SendContext& ctx, const std::string& fileName, TScreenRecord rec, int screenIndex);

// N26Click / N25Click: the raw frame files, serial only, models 2-4, to the
// screen (the current one).
enum class RawFrameFile { SetCountTime, SetWordMode };
void SendRawFrameFile(SendContext& ctx, RawFrameFile which, int screenIndex);
