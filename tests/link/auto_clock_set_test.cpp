/*
 * Tests the automatic clock set against a fake coordinator. On each Tick with a minute string, it
 * sends a clock-set request to screens whose model and link allow one and whose set time matches,
 * once per minute. While a transfer runs, the due screens are held as pending and are then sent
 * one at a time. The file also checks the helpers that read a screen index from a node's text and
 * list a screen's broadcast group.
 */
#include "link/auto_clock_set.h"

#include <gtest/gtest.h>

#include "fake_coordinator.h"

class AutoClockSetTest : public SenderTest {
 protected:
  AutoClockSet timer;
  // Lists the first frame byte of each request made; in these tests it is one more than the screen
  // index.
  std::vector<int> SentTo() const {
    std::vector<int> n;
    for (const auto& r : link.requests) n.push_back(r.frame[0]);
    return n;
  }
};

TEST_F(AutoClockSetTest, FiresOncePerMinuteForModels2To4Only) {
  Configure(0, 2, kCommRS232);
  Rec(0).SetAutoTimeCheck("08:30");
  Configure(1, 1, kCommRS232);
  Rec(1).SetAutoTimeCheck("08:30");  // model 1: never set automatically
  Configure(2, 4, kCommRS232);
  Rec(2).SetAutoTimeCheck("08:30");
  Configure(3, 3, kCommRS232);
  Rec(3).SetAutoTimeCheck("00:00");
  // 08:29 sends nothing and the three 08:30 ticks send once, to screens 0 and 2; model 1 and the
  // time 00:00 are passed over.
  for (const char* now : {"08:29", "08:30", "08:30", "08:30"}) timer.Tick(ctx, now);
  EXPECT_EQ(SentTo(), (std::vector<int>{1, 3}));
  EXPECT_EQ(link.Last().frame[1], 0xCD);
  EXPECT_EQ(link.Last().caption, "校时");
  EXPECT_EQ(timer.LastClockCheckMinute(), "08:30");
  // AutoClockSetTime drops blanks: all spaces give no time, and a leading space is trimmed away.
  Rec(3).SetAutoTimeCheck("     ");
  EXPECT_EQ(AutoClockSetTime(Rec(3)), "");
  Rec(3).SetAutoTimeCheck(" 8:30");
  EXPECT_EQ(AutoClockSetTime(Rec(3)), "8:30");
  Rec(3).SetAutoTimeCheck("00:00");

  // "00:00" is no time at all, even at midnight.
  link = FakeCoordinator{};
  timer.Tick(ctx, "00:00");
  EXPECT_TRUE(link.requests.empty());
  // A fresh 08:30 tick after a different minute fires again for the same two screens.
  timer.Tick(ctx, "08:30");  // the next day
  EXPECT_EQ(SentTo(), (std::vector<int>{1, 3}));
  EXPECT_EQ(confirmed, 0);
  EXPECT_TRUE(prompter_.Messages().empty());
}

TEST_F(AutoClockSetTest, WaitsForTheLinkAndSendsDueScreensOneAtATime) {
  for (int i : {0, 2}) {
    Configure(i, 2, kCommRS232);
    Rec(i).SetAutoTimeCheck("12:00");
  }
  link.running = true;  // a main-area transfer is on the line
  link.runAfterStart = true;
  timer.Tick(ctx, "12:00");
  timer.Tick(ctx, "12:00");
  EXPECT_TRUE(link.calls.empty()) << "a running transfer must not be abandoned";
  // Both due screens wait as pending while the link runs, and the second 12:00 tick does not add
  // them twice.
  EXPECT_EQ(timer.Pending().size(), 2u);

  link.running = false;
  timer.Tick(ctx, "12:00");
  EXPECT_EQ(SentTo(), (std::vector<int>{1}));
  timer.Tick(ctx, "12:01");  // the first clock set is still on the line
  EXPECT_EQ(SentTo(), (std::vector<int>{1}));
  // running is cleared again because runAfterStart set it when the first clock set started.
  link.running = false;
  timer.Tick(ctx, "12:01");
  EXPECT_EQ(SentTo(), (std::vector<int>{1, 3}));
  EXPECT_TRUE(timer.Pending().empty());
}

TEST_F(AutoClockSetTest, NetworkModels2And3OnlyReachTheConnectedScreen) {
  Configure(0, 2, kCommNetwork);
  Rec(0).SetIPAddress("127.0.0.2");
  Configure(1, 3, kCommNetwork);
  Rec(1).SetIPAddress("127.0.0.3");
  Configure(2, 4, kCommNetwork);  // model 4 opens its own socket
  Rec(2).SetIPAddress("127.0.0.4");
  for (int i = 0; i <= 2; ++i) Rec(i).SetAutoTimeCheck("06:15");
  link.connectedIp = "127.0.0.3";
  // Screen 0 (model 2, not the connected address) is skipped. Screen 1 (model 3 at the connected
  // address) goes by handshake and screen 2 (model 4) by its own transport, so requests go to 2
  // and 3.
  timer.Tick(ctx, "06:15");
  EXPECT_EQ(SentTo(), (std::vector<int>{2, 3}));
  EXPECT_EQ(link.requests[0].transport, Transport::NetHandshake);
  EXPECT_EQ(link.requests[1].transport, Transport::NetModel4);
}

TEST_F(AutoClockSetTest, BroadcastGroupListsTheSameKindOfScreen) {
  Configure(0, 2, kCommRS232);
  Configure(1, 3, kCommRS232);
  Configure(2, 2, kCommRS232);
  Rec(2).SetHeight(64);
  Configure(3, 1, kCommRS232);
  doc.LastScreenIndex = 3;
  // The number before the dash is one-based, so "12-…" gives index 11, and text without a leading
  // number gives -1.
  EXPECT_EQ(ScreenIndexOfNodeText("12-" + Rec(0).Name()), 11);
  // Screens 0 and 1 (models 2 and 3) form a group, while screen 2 is left out for its 64-pixel
  // height. Screen 3 (model 1) lists only itself, and with model 0 it lists nothing.
  const auto list = BroadcastGroupList(ScreenIndexOfNodeText("1-屏1"), doc.LastScreenIndex, doc.ScreenTable);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(GbkToUtf8(list[0]), "1-屏1");
  EXPECT_EQ(GbkToUtf8(list[1]), "2-屏2");
  EXPECT_EQ(BroadcastGroupList(3, doc.LastScreenIndex, doc.ScreenTable).size(), 1u);
  Configure(3, 0, kCommRS232);
  EXPECT_TRUE(BroadcastGroupList(3, doc.LastScreenIndex, doc.ScreenTable).empty());
  EXPECT_EQ(ScreenIndexOfNodeText("x-1"), -1);
}
