// Timed power on/off: time texts, the settings file, the command frame, the
// rules of an edited time, the check before a send and the routing of the
// send, against a link that records what it is asked.
#include "settings/timed_power.h"

#include <gtest/gtest.h>

#include "link/fake_coordinator.h"

namespace {

// A checked group with the given on and off texts.
PowerGroup Group(const char* on, const char* off) {
  return {true, on, off};
}

// g is 1-based; all other groups stay default-constructed.
PowerGroups Only(int g, PowerGroup p) {
  PowerGroups groups;
  groups[static_cast<std::size_t>(g - 1)] = std::move(p);
  return groups;
}

// Filler for group slots that an expected frame leaves empty.
Bytes Ff(std::size_t n) {
  return Bytes(n, 0xFF);
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST(TimedPowerTime, ValidTextsAndTheDigitCorrection) {
  for (const char* good : {"00:00", "08:30", "19:59", "23:59"}) EXPECT_TRUE(IsValidTimeText(good)) << good;
  // Rejected forms: an hour of 24 or more, minute 60, a one-digit hour, a missing colon, blanks
  // mixed with digits and an extra character.
  for (const char* bad : {"24:00", "29:59", "08:60", "8:30", "08 30", "0 :30", "  :  ", "08:3 ", "08:300"})
    EXPECT_FALSE(IsValidTimeText(bad)) << bad;
  // 17 x 60 + 45 = 1065.
  EXPECT_EQ(MinutesOfTime("17:45"), 17 * 60 + 45);

  // The first position that may not hold its character becomes "0".
  const struct {
    const char* typed;
    std::optional<TimeCorrection> fixed;
  } cases[] = {
      {"3 :  ", TimeCorrection{"0 :  ", 0}},
      {"24:  ", TimeCorrection{"20:  ", 1}},
      {" 7:  ", TimeCorrection{" 0:  ", 1}},  // a blank hour tens allows 0-3 only
      {"39:99", TimeCorrection{"09:99", 0}},  // one position per release
      {"12:6 ", TimeCorrection{"12:0 ", 3}},
      {"12:5x", TimeCorrection{"12:50", 4}},
      {"19:  ", std::nullopt},
      {"23:59", std::nullopt},
      {"  :  ", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(CorrectTimeDigits(c.typed), c.fixed) << c.typed;
  // Complete means all four digits are present; blanks anywhere fail.
  EXPECT_TRUE(IsCompleteTimeText("08:30"));
  EXPECT_FALSE(IsCompleteTimeText("08:3 "));
  EXPECT_FALSE(IsCompleteTimeText("  :  "));
}

TEST(TimedPowerFile, SettingsRoundTripAndItsRecords) {
  PowerGroups groups;
  groups[0] = Group("08:30", "17:45");
  // Group 2 is checked but lacks its off time, so it must not be stored as enabled.
  groups[1] = Group("18:00", "  :  ");  // checked, incomplete: stored as off
  const Bytes image = TmeImage(groups);
  ASSERT_EQ(image.size(), kTmeFileSize);
  const std::string head(image.begin(), image.begin() + 13);
  EXPECT_EQ(head, std::string("\x01\x05"
                              "08:30"
                              "\x05"
                              "17:45",
                              13));
  // Group 2 is written with enabled byte 0, and its on time is blanked to "  :  " as well.
  EXPECT_EQ(image[13], 0);
  EXPECT_EQ(std::string(image.begin() + 15, image.begin() + 20), "  :  ");

  const auto back = ParseTme(image);
  ASSERT_TRUE(back);
  EXPECT_EQ((*back)[0], groups[0]);
  // It parses back as a default group, and rebuilding from the parsed groups reproduces the image
  // exactly.
  EXPECT_EQ((*back)[1], PowerGroup{});
  EXPECT_EQ(TmeImage(*back), image);

  // An enabled byte of 2: checked, with empty times.
  Bytes two = image;
  two[0] = 2;
  EXPECT_EQ((*ParseTme(two))[0], (PowerGroup{true, kEmptyTime, kEmptyTime}));
  // An image one byte short of kTmeFileSize is rejected.
  EXPECT_FALSE(ParseTme(Bytes(image.begin(), image.end() - 1)));
}

TEST(TimedPowerFrameTest, GroupsKeepTheirPlacesInBcd) {
  // The frame is the address argument, 0xC3, the count of groups sent, three 4-byte slots and a
  // final 0xAA. Each time is two BCD bytes, minute first, so "08:30" becomes 0x30 0x08. A group
  // keeps its slot, and missing slots stay 0xFF.
  EXPECT_EQ(TimedPowerCommand(1, Only(1, Group("08:30", "17:45"))),
            Cat({{0x01, 0xC3, 0x01, 0x30, 0x08, 0x45, 0x17}, Ff(8), {0xAA}}));
  EXPECT_EQ(TimedPowerCommand(2, Only(2, Group("06:00", "07:00"))),
            Cat({{0x02, 0xC3, 0x01}, Ff(4), {0x00, 0x06, 0x00, 0x07}, Ff(4), {0xAA}}));
  // Unchecked or incomplete groups are absent.
  PowerGroups groups = Only(3, Group("23:05", "23:59"));
  groups[0] = {false, "08:00", "09:00"};
  groups[1] = Group("10:00", "  :  ");
  // Only group 3 counts; the unchecked group 1 and the incomplete group 2 leave their slots 0xFF.
  EXPECT_EQ(TimedPowerCommand(3, groups), Cat({{0x03, 0xC3, 0x01}, Ff(8), {0x05, 0x23, 0x59, 0x23, 0xAA}}));
  // With no groups the count is 0 and all 12 slot bytes are 0xFF, 16 bytes in all.
  EXPECT_EQ(TimedPowerCommand(1, {}), Cat({{0x01, 0xC3, 0x00}, Ff(12), {0xAA}}));
}

TEST(TimedPowerRules, AnEditedTimeAgainstItsGroupAndTheOthers) {
  const RuleOutcome accepted{true, true, false, true, "", ""};
  // A gap result clears the edited time and disables sending with the gap warning; a refusal does
  // the same with a message instead.
  auto gap = [] {
    RuleOutcome r;
    r.clearEdited = true;
    r.sendEnabled = false;
    r.warning = TimedPowerText::kGapWarning;
    return r;
  };
  auto refused = [](const char* message) {
    RuleOutcome r;
    r.clearEdited = true;
    r.sendEnabled = false;
    r.message = message;
    return r;
  };
  const PowerGroup first = Group("08:00", "09:00");
  auto withSecond = [&](PowerGroup second) {
    PowerGroups g = Only(1, first);
    g[1] = std::move(second);
    return g;
  };
  const struct {
    const char* what;
    PowerGroups groups;
    int time;
    RuleOutcome want;
  } cases[] = {
      {"five minutes after group 1", withSecond(Group("09:05", "  :  ")), 3, accepted},
      {"four minutes after group 1", withSecond(Group("09:04", "  :  ")), 3, gap()},
      {"inside group 1", withSecond(Group("08:30", "  :  ")), 3, refused(TimedPowerText::kNested)},
      {"just before group 1", withSecond(Group("07:00", "07:56")), 4, gap()},
      {"around group 1", withSecond(Group("07:00", "10:00")), 4, refused(TimedPowerText::kNested)},
      {"no gap in one group", Only(1, Group("10:00", "10:00")), 2, gap()},
      {"on after off", Only(1, Group("10:00", "09:00")), 1, refused(TimedPowerText::kOnAfterOff)},
      {"off before on", Only(1, Group("10:00", "09:00")), 2, refused(TimedPowerText::kOffBeforeOn)},
      {"the other group incomplete", withSecond(Group("12:00", "  :  ")), 2, accepted},
      {"an invalid edited time", Only(1, Group("25:00", "09:00")), 1,
       RuleOutcome{false, false, false, false, std::nullopt, ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(CheckGroupTimes(c.groups, c.time), c.want) << c.what;

  // An on time without its off time is accepted but cannot be sent alone;
  // a checked group far enough away enables the send again.
  const RuleOutcome alone = CheckGroupTimes(Only(1, Group("08:00", "  :  ")), 1);
  EXPECT_TRUE(alone.accepted);
  EXPECT_TRUE(alone.build);
  EXPECT_EQ(alone.sendEnabled, false);
  // The complete group 1 (06:00-07:00) is far enough from group 2's 08:00 start, so sending is
  // enabled again.
  PowerGroups far = Only(2, Group("08:00", "  :  "));
  far[0] = Group("06:00", "07:00");
  EXPECT_EQ(CheckGroupTimes(far, 3).sendEnabled, true);

  // An unchecked group passes; with no group checked nothing is accepted,
  // but the frame (count 0) is still written.
  PowerGroups none;
  // The outcome with no checked group still asks for the frame to be built, which
  // TimedPowerCommand writes with count 0.
  EXPECT_EQ(CheckGroupTimes(none, 3), (RuleOutcome{false, true, false, false, "", ""}));
  EXPECT_EQ(CheckGroupTimes(Only(1, first), 3), accepted);
}

TEST(TimedPowerRules, ThreeDisjointGroupsPassWhicheverTimeIsEditedLast) {
  PowerGroups groups;
  // The groups are not in time order, so every edited index 1 to 6 must pass regardless of
  // position.
  groups[0] = Group("08:00", "09:00");
  groups[1] = Group("20:00", "21:00");
  groups[2] = Group("12:00", "13:00");
  for (int k = 1; k <= 6; ++k) {
    const RuleOutcome r = CheckGroupTimes(groups, k);
    EXPECT_TRUE(r.accepted && r.build && r.sendEnabled == true) << k;
  }
  EXPECT_EQ(CheckBeforeSend(groups), std::nullopt);
}

TEST(TimedPowerRules, TheSendChecksEveryCompleteGroup) {
  PowerGroups close = Only(1, Group("08:00", "09:00"));
  close[1] = Group("09:03", "10:00");
  // A 3-minute gap is refused with the gap warning shown as a question.
  EXPECT_EQ(CheckBeforeSend(close), (SendRefusal{TimedPowerText::kGapWarning, MsgIcon::Question}));
  // Periods from a settings file that no edit has checked.
  PowerGroups nested = Only(1, Group("08:00", "12:00"));
  nested[2] = Group("09:00", "10:00");
  EXPECT_EQ(CheckBeforeSend(nested), SendRefusal{TimedPowerText::kNested});
  EXPECT_EQ(CheckBeforeSend(Only(2, Group("12:00", "10:00"))), SendRefusal{TimedPowerText::kOnAfterOff});
  // Incomplete and unchecked groups are not sent, so not compared.
  PowerGroups partial = Only(1, Group("08:00", "09:00"));
  // Group 2 lacks its off time and group 3 is unchecked even though it overlaps group 1, so
  // neither is compared.
  partial[1] = Group("09:01", "  :  ");
  partial[2] = {false, "08:30", "08:31"};
  EXPECT_EQ(CheckBeforeSend(partial), std::nullopt);
}

// The fixture supplies Configure, ctx, link, Messages and the file helpers.
class TimedPowerSendTest : public SenderTest {};

TEST_F(TimedPowerSendTest, RoutingFollowsModelBroadcastAndLine) {
  const Bytes frame = TimedPowerCommand(3, Only(1, Group("08:30", "17:45")));  // count 1
  const struct {
    int model;
    bool broadcast;
    SendWindowClass window;
    int extra;
  } serial[] = {
      {0, true, SendWindowClass::SendComm, 1},          {1, true, SendWindowClass::SendCommGroup, 1},
      {1, false, SendWindowClass::SendComm40P, 1},      {2, true, SendWindowClass::SendCommGroup40PN, 0},
      {3, true, SendWindowClass::SendCommGroup40MN, 0}, {4, true, SendWindowClass::SendCommGroup40MN, 0},
      {2, false, SendWindowClass::SendComm40PN, 1},     {3, false, SendWindowClass::SendComm40PN, 1},
      {4, false, SendWindowClass::SendComm40PN, 1},
  };
  for (const auto& c : serial) {
    // Reconfigured for each row, so the request reflects that row's model on an RS485 line.
    Configure(2, c.model, kCommRS485);
    const auto r = TimedPowerRequest(2, Rec(2), c.broadcast, frame, 50);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->Via(), Transport::Serial);
    EXPECT_EQ(r->Serial().window, c.window) << c.model << c.broadcast;
    EXPECT_EQ(r->Serial().extra, c.extra) << c.model << c.broadcast;
    EXPECT_EQ(r->Serial().address, 3);
    EXPECT_EQ(r->Serial().comPort, 3);
    EXPECT_EQ(r->Serial().lockValue, "0");
    EXPECT_EQ(r->caption, "发送定时开关命令");
    EXPECT_EQ(r->frame, frame);
  }
  // TCP: the command code three times and the count; models 0 and 1 answer
  // the count, 2 and 3 their address.
  const struct {
    int model;
    Bytes intro;
    int reply;
  } net[] = {{0, {3, 3}, 1},
             {1, {3, 3, 0xC3, 0xC3, 0xC3, 1}, 1},
             {2, {3, 3, 0xC3, 0xC3, 0xC3, 1}, 3},
             {3, {3, 3, 0xC3, 0xC3, 0xC3, 1}, 3}};
  for (const auto& c : net) {
    Configure(2, c.model, kCommNetwork);
    const auto r = TimedPowerRequest(2, Rec(2), true, frame, 50);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Handshake().netHeader, c.intro) << c.model;
    EXPECT_EQ(r->Handshake().expectedReply, c.reply) << c.model;
    EXPECT_EQ(r->Handshake().netOpCode, NetOpCode::TimedPower);
  }
  Configure(2, 4, kCommNetwork);
  // Model 4 over the network takes the separate path. Its delay comes from the last argument, and
  // its caption differs from the serial one.
  const auto m4 = TimedPowerRequest(2, Rec(2), false, frame, 65);
  ASSERT_TRUE(m4);
  EXPECT_EQ(m4->Model4().introByte, 3);
  EXPECT_EQ(m4->Model4().timeoutMs, 6000);
  EXPECT_EQ(m4->Model4().delayMs, 65);
  EXPECT_EQ(m4->caption, "定时开关命令");
  // A frame one byte short produces no request.
  EXPECT_FALSE(TimedPowerRequest(2, Rec(2), false, Bytes(frame.begin(), frame.end() - 1), 0));
}

TEST_F(TimedPowerSendTest, AMissingFileOrARefusedStartIsTold) {
  Configure(0, 2, kCommRS485);
  // With the file absent, the send fails with a message and never reaches the link.
  EXPECT_FALSE(SendTimedPower(ctx, "TimeONOFF1", Rec(0), 0));
  EXPECT_EQ(Messages(), std::vector<std::string>{"找不到文件TimeONOFF1"});
  EXPECT_TRUE(link.calls.empty());

  WriteFile("TimeONOFF1", TimedPowerCommand(1, Only(1, Group("08:30", "17:45"))));
  // A refused start is reported either as the port error with the link's detail appended, or as
  // the busy message.
  link.refuse = StartRefusal::PortNotOpened;
  link.refusalDetail = "COM3: 没有那个文件或目录";
  EXPECT_FALSE(SendTimedPower(ctx, "TimeONOFF1", Rec(0), 0));
  link.refuse = StartRefusal::Busy;
  EXPECT_FALSE(SendTimedPower(ctx, "TimeONOFF1", Rec(0), 0));
  EXPECT_EQ(Messages(),
            (std::vector<std::string>{"找不到文件TimeONOFF1", "无法打开串口 COM3: 没有那个文件或目录",
                                      "正在发送数据，请稍后再试！"}));

  link.refuse = StartRefusal::None;
  EXPECT_TRUE(SendTimedPower(ctx, "TimeONOFF1", Rec(0), 0));
  // On success the link sees BeginTransfer and then Start last, and the frame sent equals the
  // file's bytes.
  EXPECT_EQ(link.calls.back(), "Start");
  EXPECT_EQ(link.calls[link.calls.size() - 2], "BeginTransfer");
  EXPECT_EQ(link.Last().frame, ReadFile("TimeONOFF1"));
}

}  // namespace
