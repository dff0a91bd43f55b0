/*
 * Checks the screen tree built from the screen table: one node per stored screen, labelled with
 * its one-based number and name, and optional area children in a fixed order. It also covers
 * parsing a screen index back from node text, and the hint, status and caption texts. Last, it
 * checks whether leaving a screen asks about sending its changed areas. ChangeFlags is kept per
 * screen index, and DecideLeavePrompt reads it without clearing it when it asks nothing.
 */
#include "editor/screen_tree_model.h"

#include <gtest/gtest.h>

#include "platform/gbk.h"

namespace {

TScreenRecord Named(const char* utf8Name) {
  TScreenRecord r = DefaultScreenRecord();
  r.SetName(Utf8ToGbk(utf8Name));
  return r;
}

TEST(ScreenTree, NodesListScreensWithTheirAreasInFixedOrder) {
  TScreenTable table{};
  table[0] = Named("显示屏");
  table[1] = Named("A-B");
  table[1].SetHasClock(1);
  table[1].SetHasTemperature(1);
  table[1].SetHasSubtitle(1);
  table[2] = Named("空");
  table[2].SetHasMainArea(0);
  // Last index 2 gives three nodes, numbered from 1.
  const auto nodes = BuildScreenNodes(2, table);
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_EQ(nodes[0].text, "1-显示屏");
  EXPECT_EQ(nodes[1].text, "2-A-B");
  EXPECT_EQ(nodes[1].kind, NodeKind::Screen);
  // Screen 2 sets clock, temperature and subtitle and keeps the default main area, giving four
  // children.
  ASSERT_EQ(nodes[1].children.size(), 4u);
  const std::pair<const char*, NodeKind> expected[] = {{"时钟", NodeKind::Clock},
                                                       {"温度", NodeKind::Temperature},
                                                       {"主区域", NodeKind::MainArea},
                                                       {"游走字幕", NodeKind::Subtitle}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(nodes[1].children[i].text, expected[i].first);
    EXPECT_EQ(nodes[1].children[i].kind, expected[i].second);
  }
  // Screen 3 has its main area switched off and no other area, so it gets no children.
  EXPECT_TRUE(nodes[2].children.empty());
  // The numeric value of NodeKind::Temperature is fixed at 5.
  EXPECT_EQ(static_cast<int>(NodeKind::Temperature), 5);
}

TEST(ScreenTree, TheNumberBeforeTheFirstDashNamesTheScreen) {
  // The number is one-based, so "2-" gives index 1. "3-" with nothing after the dash still parses,
  // and a non-number gives nullopt.
  EXPECT_EQ(ScreenIndexOfNodeText("2-A-B"), 1);
  EXPECT_EQ(ScreenIndexOfNodeText("12-显示屏"), 11);
  EXPECT_EQ(ScreenIndexOfNodeText("3-"), 2);
  EXPECT_EQ(ScreenIndexOfNodeText("x-y"), std::nullopt);
}

TEST(ScreenTree, HintAndStatusTexts) {
  TScreenRecord r = Named("大厅");
  r.SetModel(1);
  r.SetColourMode(2);
  // Over the serial link the hint names the port, and screen index 2 is shown as "3-".
  EXPECT_EQ(ScreenTreeHint(r), "QK-M40P,串口1,256×128,双色");
  EXPECT_EQ(ScreenStatusText(2, r), "3-大厅,QK-M40P,256×128,双色");
  r.SetCommType(kCommNetwork);
  r.SetIPAddress("192.168.1.9");
  r.SetPort(5005);
  EXPECT_EQ(ScreenTreeHint(r), "QK-M40P,IP:192.168.1.9,Port:5005,256×128,双色");
  // For model 1 the status text keeps size and colour even on a network link. Model 4 shows the
  // address and port instead.
  EXPECT_EQ(ScreenStatusText(2, r), "3-大厅,QK-M40P,256×128,双色");
  r.SetModel(4);
  EXPECT_EQ(ScreenStatusText(2, r), "3-大厅,QK-V,IP:192.168.1.9,Port:5005");
  r.SetColourMode(3);
  r.SetCommType(7);
  // Colour mode 3 with comm type 7 gives no hint at all.
  EXPECT_EQ(ScreenTreeHint(r), std::nullopt);
  EXPECT_EQ(ScreenGroupCaptions(2, r).primary, "3-大厅－主区域属性");
  EXPECT_EQ(ScreenGroupCaptions(2, r).screen, "3-大厅");
}

TEST(ScreenTree, LeavingAScreenAsksOnceForItsFirstChangedArea) {
  TScreenRecord sent = Named("大厅");
  sent.SetMainAreaSent(1);
  ChangeFlags flags;
  EXPECT_EQ(DecideLeavePrompt(flags, 0, sent), std::nullopt);
  flags.Raise(0, ChangedArea::Clock);
  flags.Raise(0, ChangedArea::Subtitle);
  auto prompt = DecideLeavePrompt(flags, 0, sent);
  ASSERT_TRUE(prompt);
  // With clock and subtitle both changed, the prompt is about the subtitle; once the main area is
  // also changed, it takes precedence.
  EXPECT_EQ(prompt->area, ChangedArea::Subtitle);
  EXPECT_EQ(prompt->text, "1-大厅游走字幕区域信息已修改，是否发送?");
  flags.Raise(0, ChangedArea::MainArea);
  EXPECT_EQ(DecideLeavePrompt(flags, 0, sent)->text, "1-大厅主区域信息已修改，是否发送?");

  // Never sent: no question, and the flags stay for later.
  TScreenRecord unsent = sent;
  unsent.SetMainAreaSent(0);
  EXPECT_EQ(DecideLeavePrompt(flags, 0, unsent), std::nullopt);
  EXPECT_TRUE(flags.Is(0, ChangedArea::MainArea));
}

TEST(ScreenTree, ChangesOfOneScreenAreNeverOfferedWhenLeavingAnother) {
  TScreenRecord sent = Named("B");
  sent.SetMainAreaSent(1);
  ChangeFlags flags;
  flags.Raise(0, ChangedArea::MainArea);
  // Flags raised for screen 0 do not count when leaving screen 1.
  EXPECT_EQ(DecideLeavePrompt(flags, 1, sent), std::nullopt);
  flags.Raise(1, ChangedArea::Temperature);
  EXPECT_EQ(DecideLeavePrompt(flags, 1, sent)->text, "2-B温度区域信息已修改，是否发送?");
  // Clearing screen 1 leaves screen 0's flags raised.
  flags.ClearScreen(1);
  EXPECT_FALSE(flags.Any(1));
  EXPECT_TRUE(flags.Any(0));
}

}  // namespace
