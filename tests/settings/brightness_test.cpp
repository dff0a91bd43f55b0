// The brightness command, SetLight<N>.ini, the schedule's order and the
// send's route per model and line.
#include "settings/brightness.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "link/fake_coordinator.h"
#include "platform/ini_file.h"
#include "platform/work_folder.h"

namespace {

// The frame's first byte is the screen index plus one and byte 3 the mode: 0 manual, 1 timed, 2
// automatic. Manual fills the nine group bytes with 0xFF whatever the groups hold. Timed writes
// each checked group as minute, hour, level, so 7:30 at level 3 gives 0x30, 0x07, 0x03, while the
// unchecked group stays 0xFF.
TEST(BrightnessCommand, CarriesTheGroupsOnlyInTimedMode) {
  LightSettings manual;
  manual.level = 9;
  EXPECT_EQ(
      BrightnessCommand(0, LightMode::Manual, manual),
      (Bytes{0x01, 0xC8, 0x0B, 0x00, 0x09, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xAA}));

  // The level is left at its default, which shows as 0x0F in byte 4 of the timed frame.
  LightSettings timed;
  timed.groups[0] = {true, {7, 30}, 3};
  timed.groups[1] = {false, {11, 30}, 15};
  timed.groups[2] = {true, {19, 5}, 12};
  EXPECT_EQ(
      BrightnessCommand(1, LightMode::Timed, timed),
      (Bytes{0x02, 0xC8, 0x0B, 0x01, 0x0F, 0x30, 0x07, 0x03, 0xFF, 0xFF, 0xFF, 0x05, 0x19, 0x0C, 0xAA}));

  // The card's own control: the manual frame but for the mode, whatever the groups hold.
  Bytes automatic = BrightnessCommand(0, LightMode::Manual, timed);
  automatic[3] = 2;
  EXPECT_EQ(BrightnessCommand(0, LightMode::Automatic, timed), automatic);
}

class LightIniTest : public TempProgramFolderTest {};

// Screen index 2 reads and writes SetLight3.ini, and a file already spelled setlight3.ini is
// updated under that name; SetLight1.ini, index 0's file, is not created.
TEST_F(LightIniTest, MissingFileGivesTheDefaultsAndWhatIsWrittenReadsBack) {
  EXPECT_EQ(ReadLightSettings(folder_, 0), LightSettings{});

  LightSettings s;
  s.mode = LightMode::Timed;
  s.level = 4;
  s.groups[0] = {false, {0, 5}, 0};
  s.groups[1] = {true, {12, 0}, 7};
  s.groups[2] = {true, {23, 59}, 15};
  WriteFile("setlight3.ini", std::string("; kept\r\n[9]\r\niLightMode=2\r\n"));
  WriteLightSettings(folder_, 2, s);
  EXPECT_EQ(ReadLightSettings(folder_, 2), s);
  EXPECT_FALSE(folder_.Exists("SetLight1.ini"));

  // One section per screen, named by its 0-based index, in the spelling
  // that was there; other sections and lines stay.
  const IniFile ini = IniFile::Load(folder_, "setlight3.ini");
  // Timed is stored as 1, the unchecked first group as 0 and times in the long h:mm:ss form.
  EXPECT_EQ(ini.ReadInteger("2", "iLightMode", -1), 1);
  EXPECT_EQ(ini.ReadInteger("2", "iLightBool1", -1), 0);
  EXPECT_EQ(ini.ReadString("2", "iLightTime3", ""), "23:59:00");
  EXPECT_EQ(ini.ReadInteger("9", "iLightMode", -1), 2);
  EXPECT_EQ(ini.Text().rfind("; kept\r\n", 0), 0u);
}

// Each key falls back on its own: mode 3 gives Manual, levels 16 and -1 give 15 while 0 and 6 are
// kept, and hour 25 or a word gives the group's default time. A missing iLightBool2 leaves the
// second group checked.
TEST_F(LightIniTest, ValuesThatDoNotFitGiveTheirDefaults) {
  WriteFile("SetLight1.ini", std::string("[0]\r\niLightMode=3\r\niLightPosition=16\r\n"
                                         "iLightTime1=7:45\r\niLightTime2=25:00\r\niLightTime3=noon\r\n"
                                         "iLightPosition1=-1\r\niLightPosition2=6\r\niLightBool3=0\r\n"));
  const LightSettings s = ReadLightSettings(folder_, 0);
  EXPECT_EQ(s.mode, LightMode::Manual);
  EXPECT_EQ(s.level, 15);
  EXPECT_EQ(s.groups[0].time, (LightTime{7, 45})) << "the short form reads too";
  EXPECT_EQ(s.groups[1].time, (LightTime{11, 30}));
  EXPECT_EQ(s.groups[2].time, (LightTime{17, 0}));
  EXPECT_EQ(s.groups[0].level, 15);
  EXPECT_EQ(s.groups[1].level, 6);
  EXPECT_TRUE(s.groups[1].used);
  EXPECT_FALSE(s.groups[2].used);
}

// A rejected time gives the group's default, 8:00 for the first group and 17:00 for the third.
TEST_F(LightIniTest, ASignedTimeFieldIsNotATime) {
  // Found by fuzzing: "-7:00:00" read as hour -7 and went into the command.
  std::ifstream in(std::string(TV_FIXTURE_DIR) + "/fuzz/set_light_negative_hour.ini", std::ios::binary);
  WriteFile("SetLight1.ini", std::string(std::istreambuf_iterator<char>(in), {}));
  const LightSettings s = ReadLightSettings(folder_, 0);
  EXPECT_EQ(s.groups[2].time, (LightTime{17, 0}));
  EXPECT_EQ(s.groups[0].time, (LightTime{8, 0}));
  for (const char* text : {"-7:00", "+7:00", "07:-5", "7:00:-1"})
    EXPECT_EQ(ParseLightTime(text), std::nullopt) << text;
}

// The changed group's time is set to the nearest checked neighbour it is out of order with, and
// one message is returned for each correction. Unchecked groups are skipped, so 18:00 in the first
// group is pulled to 11:30 by the second group, or to the third group's 17:00 when the second is
// off.
TEST(LightSchedule, TheChangedGroupIsKeptBetweenTheCheckedOthers) {
  struct Case {
    const char* name;
    std::array<bool, 3> used;
    std::array<LightTime, 3> times;
    int changed;
    LightTime want;
    std::vector<std::string> messages;
  } cases[] = {
      {"group 2 before group 1",
       {true, true, true},
       {{{8, 0}, {6, 0}, {17, 0}}},
       1,
       {8, 0},
       {"第二组时间设定不能小于第一组的时间设定。"}},
      {"group 1 unchecked: the change stays",
       {false, true, true},
       {{{8, 0}, {6, 0}, {17, 0}}},
       1,
       {6, 0},
       {}},
      {"equal times are in order", {true, true, true}, {{{8, 0}, {8, 0}, {8, 0}}}, 1, {8, 0}, {}},
      {"group 1 after both others",
       {true, true, true},
       {{{18, 0}, {11, 30}, {17, 0}}},
       0,
       {11, 30},
       {"第一组时间设定不能大于第二组的时间设定。"}},
      {"group 1 past group 3 with group 2 off",
       {true, false, true},
       {{{18, 0}, {11, 30}, {17, 0}}},
       0,
       {17, 0},
       {"第一组时间设定不能大于第三组的时间设定。"}},
      {"group 2 past group 3",
       {true, true, true},
       {{{8, 0}, {18, 0}, {17, 0}}},
       1,
       {17, 0},
       {"第二组时间设定不能大于第三组的时间设定。"}},
      // The second comparison sees the first one's correction.
      {"group 3 before groups 2 and 1",
       {true, true, true},
       {{{9, 0}, {8, 0}, {7, 0}}},
       2,
       {9, 0},
       {"第三组时间设定不能小于第二组的时间设定。", "第三组时间设定不能小于第一组的时间设定。"}},
  };
  for (const Case& c : cases) {
    std::array<LightGroup, 3> groups{};
    for (std::size_t g = 0; g < 3; ++g) groups[g] = {c.used[g], c.times[g], 15};
    EXPECT_EQ(KeepScheduleInOrder(groups, c.changed), c.messages) << c.name;
    EXPECT_EQ(groups[static_cast<std::size_t>(c.changed)].time, c.want) << c.name;
  }
}

// Level changes only the level from the defaults, so the frame depends on mode and level alone.
class BrightnessSendTest : public SenderTest {
 protected:
  LightSettings Level(int level) {
    LightSettings s;
    s.level = level;
    return s;
  }
};

// On a serial line only broadcast picks the window and extra value, for models 3 and 4 and for
// RS232 and RS485 alike. Screen index 1 goes to address 2.
TEST_F(BrightnessSendTest, TheRouteFollowsModelLineAndBroadcast) {
  struct Case {
    int model;
    std::uint8_t comm;
    bool broadcast;
    SendWindowClass window;
    int extra;
  } serial[] = {
      {3, kCommRS485, false, SendWindowClass::SendComm40MN, 11},
      {4, kCommRS232, false, SendWindowClass::SendComm40MN, 11},
      {3, kCommRS485, true, SendWindowClass::SendCommGroup40MN, 1},
      {4, kCommRS485, true, SendWindowClass::SendCommGroup40MN, 1},
  };
  for (const Case& c : serial) {
    Configure(1, c.model, c.comm);
    ctx.broadcast = c.broadcast;
    link.calls.clear();
    ASSERT_TRUE(SendBrightness(ctx, 1, LightMode::Manual, Level(6)));
    const TransferRequest& r = link.Last();
    ASSERT_EQ(r.Via(), Transport::Serial);
    EXPECT_EQ(r.Serial().window, c.window);
    EXPECT_EQ(r.Serial().extra, c.extra);
    EXPECT_EQ(r.Serial().address, 2);
    EXPECT_EQ(r.Serial().lockValue, "0");
    EXPECT_EQ(r.caption, "发送亮度调节");
    EXPECT_EQ(r.frame, BrightnessCommand(1, LightMode::Manual, Level(6)));
    // A transfer that runs is refused, not closed for this one.
    EXPECT_EQ(link.calls, std::vector<std::string>{"Start"});
  }

  ctx.broadcast = true;  // not looked at on the network
  Configure(1, 3, kCommNetwork);
  ASSERT_TRUE(SendBrightness(ctx, 1, LightMode::Timed, Level(6)));
  // Model 3 on the network goes through a handshake whose header ends with mode 1 for Timed and
  // level 6.
  EXPECT_EQ(link.Last().Handshake().netHeader, (Bytes{2, 2, 0xC8, 0x0B, 1, 6}));
  EXPECT_EQ(link.Last().Handshake().expectedReply, 2);
  EXPECT_EQ(link.Last().Handshake().netOpCode, 15);

  // Model 4 on the network uses its own transfer, with its delay taken from the document's
  // IPDelay, here 70 ms.
  Configure(1, 4, kCommNetwork);
  ctx.doc->IPDelay = 70;
  ASSERT_TRUE(SendBrightness(ctx, 1, LightMode::Manual, Level(6)));
  EXPECT_EQ(link.Last().Model4().introByte, 6);
  EXPECT_EQ(link.Last().Model4().timeoutMs, 6000);
  EXPECT_EQ(link.Last().Model4().delayMs, 70);
  EXPECT_EQ(link.Last().caption, "亮度调节命令");
  EXPECT_EQ(Rec(1).Brightness(), 6);
  EXPECT_TRUE(Messages().empty());
}

// Models 0 to 2 have no brightness command: the send returns false, starts no transfer and prompts
// once, yet the record still takes the new level, 15 becoming 3.
TEST_F(BrightnessSendTest, AModelWithoutTheCommandIsToldAndKeepsTheLevel) {
  for (int model : {0, 1, 2}) {
    Configure(0, model, kCommRS485);
    Rec(0).SetBrightness(15);
    prompter_.Clear();
    EXPECT_FALSE(SendBrightness(ctx, 0, LightMode::Manual, Level(3)));
    EXPECT_EQ(Rec(0).Brightness(), 3);
    EXPECT_EQ(Messages(), std::vector<std::string>{kNoBrightnessCommand}) << model;
  }
  EXPECT_TRUE(link.calls.empty());
}

// A port that would not open is reported as a fixed prefix plus the link's detail, and a busy link
// as a fixed text. The prompter is not cleared between the two calls, so both messages appear in
// order.
TEST_F(BrightnessSendTest, ARefusedStartIsTold) {
  Configure(0, 3, kCommRS485);
  link.refuse = StartRefusal::PortNotOpened;
  link.refusalDetail = "COM3: 没有那个文件或目录";
  EXPECT_FALSE(SendBrightness(ctx, 0, LightMode::Manual, Level(3)));
  link.refuse = StartRefusal::Busy;
  EXPECT_FALSE(SendBrightness(ctx, 0, LightMode::Manual, Level(3)));
  EXPECT_EQ(Messages(), (std::vector<std::string>{"无法打开串口 COM3: 没有那个文件或目录",
                                                  "正在发送数据，请稍后再试！"}));
}

}  // namespace
