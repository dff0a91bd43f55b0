/*
 * Checks, stores and sends a screen's timed power periods. Typed times are corrected digit by
 * digit and tested as times of day. CheckGroupTimes compares one edited time with its group's
 * other time and with the other complete groups, and tells the dialog whether to rebuild the
 * frame. CheckBeforeSend repeats the order, gap and overlap tests over all complete groups before
 * a send. TmeImage and ParseTme write and read the 39-byte settings image, TimedPowerCommand turns
 * complete groups into the card's frame, and TimedPowerRequest picks the serial window or network
 * intro by model for SendTimedPower.
 */
#include "settings/timed_power.h"

#include <algorithm>
#include <cstdlib>

#include "editor/screen_table.h"
#include "link/command_frame.h"
#include "link/net_link.h"
#include "link/net_send_thread.h"
#include "platform/prompter.h"

using namespace SendSteps;

namespace {

// ParseTme takes a group's texts only when its first byte equals this value, so any other nonzero
// byte gives a checked group with blank times.
constexpr std::uint8_t kEnabledByte = 1;
constexpr std::uint8_t kTextLengthByte = 5;

bool InRange(char c, char lo, char hi) {
  return c >= lo && c <= hi;
}

// Group g (0-based) of time number k, and whether k is its on time.
struct EditedTime {
  int group;
  bool isOn;
};
// Example: time number 4 gives (4 - 1) / 2 = group 1, the second one, and because 4 is even it is
// that group's off time.
EditedTime EditedOf(int timeNumber) {
  return {(timeNumber - 1) / 2, timeNumber % 2 == 1};
}

struct Period {
  int on, off;
};
// Only a checked group with two valid texts yields a period, so an unchecked or half-typed group
// is left out of every comparison and of the frame.
std::optional<Period> PeriodOf(const PowerGroup& g) {
  if (!g.checked) return std::nullopt;
  const auto on = MinutesOfTime(g.on), off = MinutesOfTime(g.off);
  if (!on || !off) return std::nullopt;
  return Period{*on, *off};
}

// The record of one group: enabled, length, on text, length, off text.
void PutRecord(Bytes& image, std::size_t at, const PowerGroup& g) {
  const bool complete = IsCompleteGroup(g);
  const std::string& on = complete ? g.on : std::string(kEmptyTime);
  const std::string& off = complete ? g.off : std::string(kEmptyTime);
  // Offsets from at: 0 enabled, 1 length, 2 to 6 on text, 7 length, 8 to 12 off text, which makes
  // thirteen bytes per record.
  image[at] = complete ? kEnabledByte : 0;
  image[at + 1] = kTextLengthByte;
  std::copy_n(on.begin(), kTimeTextLength, image.begin() + static_cast<long>(at + 2));
  image[at + 7] = kTextLengthByte;
  std::copy_n(off.begin(), kTimeTextLength, image.begin() + static_cast<long>(at + 8));
}

std::string TextAt(std::span<const std::uint8_t> file, std::size_t at) {
  return std::string(file.begin() + static_cast<long>(at),
                     file.begin() + static_cast<long>(at + kTimeTextLength));
}

}  // namespace

bool IsValidTimeText(std::string_view t) {
  if (t.size() != kTimeTextLength || t[2] != ':') return false;
  if (!InRange(t[0], '0', '2') || !InRange(t[1], '0', '9') || !InRange(t[3], '0', '5') ||
      !InRange(t[4], '0', '9'))
    return false;
  // The digit ranges alone let "24" to "29" through, so "23:59" passes and "24:00" fails only
  // here.
  return (t[0] - '0') * 10 + (t[1] - '0') < 24;
}

std::optional<int> MinutesOfTime(std::string_view t) {
  if (!IsValidTimeText(t)) return std::nullopt;
  // Example: "07:30" gives 7 * 60 + 30 = 450.
  return ((t[0] - '0') * 10 + (t[1] - '0')) * 60 + (t[3] - '0') * 10 + (t[4] - '0');
}

bool IsCompleteGroup(const PowerGroup& g) {
  return g.checked && IsValidTimeText(g.on) && IsValidTimeText(g.off);
}

std::optional<TimeCorrection> CorrectTimeDigits(std::string_view text) {
  // The text is cut or padded with blanks to five characters, so positions that were never typed
  // count as blank and pass.
  std::string s(text.substr(0, kTimeTextLength));
  s.resize(kTimeTextLength, ' ');
  auto allowed = [](char c, char hi) { return c == ' ' || InRange(c, '0', hi); };
  // The hour units may reach 9 only after a "0" or "1": "24" to "29" are no hour.
  const char hourUnitsMax = (s[0] == '0' || s[0] == '1') ? '9' : '3';
  const struct {
    int position;
    char max;
  } checks[] = {{0, '2'}, {1, hourUnitsMax}, {3, '5'}, {4, '9'}};
  for (const auto& c : checks) {
    if (allowed(s[static_cast<std::size_t>(c.position)], c.max)) continue;
    // Only the first failing position is replaced, and ':' is always put at position 2. Example:
    // "27:15" has units limit '3', so '7' fails and the result is "20:15" with caret 1.
    std::string fixed{s[0], s[1], ':', s[3], s[4]};
    fixed[static_cast<std::size_t>(c.position)] = '0';
    return TimeCorrection{fixed, c.position};
  }
  return std::nullopt;
}

bool IsCompleteTimeText(std::string_view text) {
  // Blanks are trimmed only at the ends. " 2:30" spans four characters and fails, and a text of
  // blanks alone fails at once.
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return false;
  const auto last = text.find_last_not_of(' ');
  return last - first + 1 == kTimeTextLength;
}

Bytes TmeImage(const PowerGroups& groups) {
  Bytes image(kTmeFileSize);
  // Group g's record starts at g * 13, so the three records begin at 0, 13 and 26 and fill all 39
  // bytes.
  for (std::size_t g = 0; g < groups.size(); ++g) PutRecord(image, g * kTmeRecordSize, groups[g]);
  return image;
}

std::optional<PowerGroups> ParseTme(std::span<const std::uint8_t> file) {
  // Bytes past the first 39 are ignored. A group whose byte is 0 keeps the default unchecked state
  // and blank texts.
  if (file.size() < kTmeFileSize) return std::nullopt;
  PowerGroups groups;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const std::size_t at = g * kTmeRecordSize;
    groups[g].checked = file[at] != 0;
    if (file[at] == kEnabledByte) {
      groups[g].on = TextAt(file, at + 2);
      groups[g].off = TextAt(file, at + 8);
    }
  }
  return groups;
}

Bytes TimedPowerCommand(int screenNumber, const PowerGroups& groups) {
  std::array<TimedPowerGroup, kPowerGroupCount> frameGroups;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const auto p = PeriodOf(groups[g]);
    if (!p) continue;
    // Example: on 450 and off 1080 minutes give 7, 30, 18, 0. A skipped group leaves its slot as
    // constructed.
    frameGroups[g] = {true, p->on / 60, p->on % 60, p->off / 60, p->off % 60};
  }
  return TimedPowerFrame(screenNumber, frameGroups);
}

RuleOutcome CheckGroupTimes(const PowerGroups& groups, int timeNumber) {
  RuleOutcome r;
  // A time number outside 1 to 6 returns the default outcome, which accepts, builds and changes
  // nothing.
  if (timeNumber < 1 || timeNumber > 2 * kPowerGroupCount) return r;
  const EditedTime e = EditedOf(timeNumber);
  const PowerGroup& g = groups[static_cast<std::size_t>(e.group)];

  auto pass = [&] {
    r.warning = "";
    r.sendEnabled = true;
    r.accepted = true;
  };
  // A refusal empties the edited time and builds nothing. The gap warning
  // goes to Lbl_Warn, the other reasons to a message box.
  auto refuse = [&](std::string_view reason) {
    r = RuleOutcome{};
    if (reason == TimedPowerText::kGapWarning)
      r.warning = std::string(reason);
    else
      r.message = std::string(reason);
    r.clearEdited = true;
    r.sendEnabled = false;
    return r;
  };

  // An unchecked edited group needs no comparison, and the frame is rebuilt. When no group is
  // checked at all, the edit is not accepted and sending is disabled.
  if (!g.checked) {
    pass();
    if (std::none_of(groups.begin(), groups.end(), [](const PowerGroup& x) { return x.checked; })) {
      r.accepted = false;
      r.sendEnabled = false;
    }
    r.build = true;
    return r;
  }
  const auto edited = MinutesOfTime(e.isOn ? g.on : g.off);
  // An invalid or half-typed edited time only disables sending. Nothing is accepted, cleared or
  // built.
  if (!edited) {
    r.sendEnabled = false;
    return r;
  }
  const int E = *edited;
  const auto other = MinutesOfTime(e.isOn ? g.off : g.on);
  std::optional<Period> own;
  if (other) {
    own = Period{e.isOn ? E : *other, e.isOn ? *other : E};
    if (own->on > own->off)
      return refuse(e.isOn ? TimedPowerText::kOnAfterOff : TimedPowerText::kOffBeforeOn);
    if (own->off - own->on < kMinPowerGapMinutes) return refuse(TimedPowerText::kGapWarning);
    pass();
  } else {
    r.sendEnabled = false;
    r.accepted = true;
  }

  // Only the edited time E is tested against each other period: it must be at least five minutes
  // before that period's on time or after its off time, and never inside it. Example: against
  // 08:00 to 09:00 (480 to 540), E = 09:03 (543) is refused with the gap warning.
  for (int h = 0; h < kPowerGroupCount; ++h) {
    if (h == e.group) continue;
    const auto p = PeriodOf(groups[static_cast<std::size_t>(h)]);
    if (!p) continue;
    if (p->on > E) {
      if (p->on - E < kMinPowerGapMinutes) return refuse(TimedPowerText::kGapWarning);
    } else if (p->off >= E) {
      return refuse(TimedPowerText::kNested);
    } else if (E - p->off < kMinPowerGapMinutes) {
      return refuse(TimedPowerText::kGapWarning);
    }
    pass();
  }

  // The loop above misses a period lying wholly inside the edited one. Example: for own 08:00 to
  // 14:00 with E = 840 and another period of 10:00 to 11:00, E passes the gap test, but that
  // period is neither wholly after nor wholly before, so it is refused as nested.
  if (own) {
    for (int h = 0; h < kPowerGroupCount; ++h) {
      if (h == e.group) continue;
      const auto p = PeriodOf(groups[static_cast<std::size_t>(h)]);
      if (!p) continue;
      const bool after = p->on > own->on && p->on > own->off;
      const bool before = p->off < own->on && p->off < own->off;
      if (!after && !before) return refuse(TimedPowerText::kNested);
    }
  }
  r.build = true;
  return r;
}

std::optional<SendRefusal> CheckBeforeSend(const PowerGroups& groups) {
  std::array<std::optional<Period>, kPowerGroupCount> periods;
  for (std::size_t g = 0; g < groups.size(); ++g) periods[g] = PeriodOf(groups[g]);
  // Gap refusals carry the question icon; the refusals below keep SendRefusal's default icon.
  const SendRefusal gap{TimedPowerText::kGapWarning, MsgIcon::Question};
  for (std::size_t g = 0; g < periods.size(); ++g) {
    if (!periods[g]) continue;
    const Period& p = *periods[g];
    // The difference is taken as an absolute value, so an on time ten minutes after its off time
    // passes here and is refused below as on after off.
    if (std::abs(p.off - p.on) < kMinPowerGapMinutes) return gap;
    for (std::size_t h = 0; h < periods.size(); ++h)
      if (h != g && periods[h] && std::abs(p.on - periods[h]->off) < kMinPowerGapMinutes) return gap;
  }
  // A loaded settings file was never checked by the editing rules; the card
  // must not get periods out of order or over one another.
  for (std::size_t g = 0; g < periods.size(); ++g) {
    if (!periods[g]) continue;
    if (periods[g]->on > periods[g]->off) return SendRefusal{TimedPowerText::kOnAfterOff};
    for (std::size_t h = g + 1; h < periods.size(); ++h) {
      if (!periods[h]) continue;
      // Touching periods never reach this test, because the gap loop has already refused equal end
      // points.
      if (!(periods[h]->on > periods[g]->off || periods[h]->off < periods[g]->on))
        return SendRefusal{TimedPowerText::kNested};
    }
  }
  return std::nullopt;
}

std::optional<TransferRequest> TimedPowerRequest(int screenIndex, const TScreenRecord& rec, bool broadcast,
                                                 Bytes frame, int ipDelay) {
  // This size test comes before any byte is read, which keeps frame[2] in range.
  if (frame.size() != kTimedPowerFrameSize) return std::nullopt;
  const int n = ScreenNumber(screenIndex);
  // N is the screen number cast to one byte.
  const auto N = static_cast<std::uint8_t>(n);
  const std::uint8_t count = frame[2];
  const int model = rec.Model();

  TransferRequest r;
  r.screenIndex = screenIndex;
  r.screen = rec;
  if (rec.CommType() != kCommNetwork) {
    SerialParams s;
    s.address = n;
    s.comPort = rec.ComPort();
    s.baudRate = rec.BaudRate();
    s.extra = count;
    s.lockValue = "0";
    // Model 0 has no broadcast window: its screens get their own address.
    if (model == 0)
      s.window = SendWindowClass::SendComm;
    else if (model == 1)
      s.window = broadcast ? SendWindowClass::SendCommGroup : SendWindowClass::SendComm40P;
    else if (broadcast)
      s.window = model == 2 ? SendWindowClass::SendCommGroup40PN : SendWindowClass::SendCommGroup40MN;
    else
      s.window = SendWindowClass::SendComm40PN;
    // The group windows of models 2 and above get extra 0 in place of frame byte 2, while model
    // 1's broadcast window keeps that byte.
    if (s.window == SendWindowClass::SendCommGroup40PN || s.window == SendWindowClass::SendCommGroup40MN)
      s.extra = 0;
    r.caption = TimedPowerText::kSerialCaption;
    r.params = std::move(s);
  } else if (model == 4) {
    Model4Params m4;
    m4.introByte = N;
    m4.timeoutMs = kNetReplyTimeoutMs;
    m4.delayMs = ipDelay;
    r.caption = TimedPowerText::kModel4Caption;
    r.params = m4;
  } else {
    NetHandshakeParams net;
    net.netHeader = {N, N};
    // The card reads the command code three times, then the group count.
    if (model >= 1)
      net.netHeader.insert(net.netHeader.end(), {kCmdTimedPower, kCmdTimedPower, kCmdTimedPower, count});
    // Models 2 and above expect the screen byte back; models 0 and 1 expect frame byte 2.
    net.expectedReply = model >= 2 ? N : count;
    net.netOpCode = NetOpCode::TimedPower;
    r.caption = TimedPowerText::kSerialCaption;
    r.params = std::move(net);
  }
  r.frame = std::move(frame);
  return r;
}

bool SendTimedPower(SendContext& ctx, const std::string& fileName, const TScreenRecord& rec,
                    int screenIndex) {
  const auto file = ReadWorkFile(ctx, fileName);
  auto request =
      file ? TimedPowerRequest(screenIndex, rec, ctx.broadcast, *file, ctx.doc->IPDelay) : std::nullopt;
  // A missing work file and a frame of the wrong size both end in the same file-not-found warning,
  // and nothing is sent.
  if (!request) {
    ctx.prompter->Warn(TimedPowerText::kTitle, SenderText::kFileNotFound + fileName);
    return false;
  }
  return StartTransfer(ctx, std::move(*request));
}

std::string TimedPowerResultText(int n, const std::string& nameUtf8, bool succeeded) {
  // Example: screen 3 named "A" gives "3-A" followed by the success or failure text.
  return std::to_string(n) + "-" + nameUtf8 +
         (succeeded ? "定时开关数据发送成功！" : "定时开关数据发送失败！");
}
