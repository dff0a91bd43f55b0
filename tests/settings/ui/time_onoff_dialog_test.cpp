// The timed power dialog driven by keys and clicks as a user drives it: the
// settings file it opens with, the digit correction, the rules' refusals,
// the send button between rules and link, and the send of what it shows,
// against a link that records what it is asked.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "link/fake_coordinator.h"
#include "platform/render/qt_text.h"
#include "settings/timed_power.h"
#include "settings/ui/tfrm_time_onoff.h"
#include "support/ui/heard.h"
#include "support/ui/user_input.h"

namespace {

// displayText rather than text, so the comparison sees the mask's blanks and separator as the user
// sees them, for example "0 :  " or kEmptyTime.
std::string Shown(QLineEdit* e) {
  return ToUtf8(e->displayText());
}

// A click: the box takes the focus first, as under the mouse.
void ClickBox(QCheckBox* box) {
  // QAbstractButton::click() moves no focus by itself, so without this line no check the dialog
  // runs when a time edit loses the focus would happen.
  box->setFocus(Qt::MouseFocusReason);
  box->click();
}

// A checkbox acts on the release of Space after its press, so both events are sent. sendEvent
// delivers them synchronously, so their effects can be checked on return.
void Key(QWidget* w, Qt::Key key, const QString& text = {}) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(w, &release);
}

// Each test starts from the sender fixture configured by Configure(0, 2, kCommRS485); Open builds
// a fresh dialog over the same folder_ and prompter_, so files written by one dialog are what the
// next one opens with.
class TimeOnOffDialogTest : public SenderTest {
 protected:
  void SetUp() override {
    SenderTest::SetUp();
    Configure(0, 2, kCommRS485);
  }
  std::unique_ptr<TFrm_TimeONOFF> Open(bool withLink = true) {
    TimeOnOffHooks hooks;
    // Without withLink the hook stays empty; the last part of
    // TheSendButtonNeedsBothTheRulesAndTheLink shows that the send button then never comes on.
    if (withLink) hooks.sendContext = [this] { return ctx; };
    auto d = std::make_unique<TFrm_TimeONOFF>(nullptr, 0, "屏1", folder_, prompter_, hooks);
    d->show();
    d->activateWindow();
    // Activation and an event pass are needed before hasFocus() is asserted, since keyboard focus
    // is only reported inside the active window.
    QApplication::setActiveWindow(d.get());
    QApplication::processEvents();
    return d;
  }
  // Two valid times for group g, typed.
  static void SetGroup(TFrm_TimeONOFF& d, QCheckBox* box, QLineEdit* on, QLineEdit* off, const char* onDigits,
                       const char* offDigits) {
    // Order matters: the click enables the group and puts the focus in its empty on time, and four
    // accepted digits move the focus on to the off time.
    ClickBox(box);
    Type(on, onDigits);
    Type(off, offDigits);
  }
};

TEST_F(TimeOnOffDialogTest, WithoutSettingsEverythingIsOffAndTwoGroupsAreSetByKeys) {
  auto d = Open();
  // The title is the index plus one, a dash, the name, then the fixed suffix: index 0 and 屏1 give
  // "1-屏1定时设置".
  EXPECT_EQ(d->GroupBox1->title(), FromUtf8("1-屏1定时设置"));
  for (QLineEdit* e : {d->MaskEdt_On1, d->MaskEdt_Off1, d->MaskEdt_On3, d->MaskEdt_Off3}) {
    EXPECT_FALSE(e->isEnabled());
    EXPECT_EQ(Shown(e), kEmptyTime);
  }
  EXPECT_FALSE(d->Btn_SendTimeONFF->isEnabled());
  EXPECT_FALSE(FileExists("TimeONOFF1.tme")) << "opening writes nothing";

  ClickBox(d->Check_No1);
  ASSERT_TRUE(d->MaskEdt_On1->hasFocus()) << "an empty on time takes the focus";
  Type(d->MaskEdt_On1, "0800");
  EXPECT_TRUE(d->MaskEdt_Off1->hasFocus()) << "a complete accepted time moves on";
  EXPECT_FALSE(d->Btn_SendTimeONFF->isEnabled()) << "the off time is still missing";
  Type(d->MaskEdt_Off1, "0900");
  EXPECT_TRUE(d->Btn_SendTimeONFF->isEnabled());
  SetGroup(*d, d->Check_No2, d->MaskEdt_On2, d->MaskEdt_Off2, "1200", "1300");
  EXPECT_TRUE(d->Btn_SendTimeONFF->isEnabled());
  EXPECT_TRUE(prompter_.Messages().empty());

  // No send was pressed: each accepted edit already rewrote both the command file and the .tme
  // image, so they hold exactly the two groups typed so far.
  PowerGroups want;
  want[0] = {true, "08:00", "09:00"};
  want[1] = {true, "12:00", "13:00"};
  EXPECT_EQ(ReadFile("TimeONOFF1"), TimedPowerCommand(1, want));
  EXPECT_EQ(ReadFile("TimeONOFF1.tme"), TmeImage(want));

  // Unchecking by keyboard runs the rules as a click does.
  d->Check_No2->setFocus();
  // Space on the focused box toggles it without click(), proving the keyboard path clears the
  // times and rewrites both files too.
  Key(d->Check_No2, Qt::Key_Space, " ");
  EXPECT_FALSE(d->Check_No2->isChecked());
  EXPECT_EQ(Shown(d->MaskEdt_On2), kEmptyTime);
  // An unchecked group is stored as a default, empty group.
  want[1] = {};
  EXPECT_EQ(ReadFile("TimeONOFF1.tme"), TmeImage(want));
  EXPECT_EQ(ReadFile("TimeONOFF1"), TimedPowerCommand(1, want));
}

TEST_F(TimeOnOffDialogTest, BadDigitsAreCorrectedAsTheyAreTyped) {
  auto d = Open();
  ClickBox(d->Check_No1);
  // A first hour digit above 2 is replaced by 0 and the cursor goes back to position 0; in "24"
  // the 4 would make hour 24, so it becomes 0 and the cursor returns to position 1.
  Type(d->MaskEdt_On1, "3");
  EXPECT_EQ(Shown(d->MaskEdt_On1), "0 :  ");
  EXPECT_EQ(d->MaskEdt_On1->cursorPosition(), 0);
  d->MaskEdt_On1->clear();
  Type(d->MaskEdt_On1, "24");
  EXPECT_EQ(Shown(d->MaskEdt_On1), "20:  ");
  EXPECT_EQ(d->MaskEdt_On1->cursorPosition(), 1);
  d->MaskEdt_On1->clear();
  Type(d->MaskEdt_On1, "19");
  EXPECT_EQ(Shown(d->MaskEdt_On1), "19:  ");
  EXPECT_TRUE(d->MaskEdt_On1->hasFocus()) << "an incomplete time keeps the focus";
}

TEST_F(TimeOnOffDialogTest, RefusedTimesAreEmptiedAndTheReasonIsShown) {
  auto d = Open();
  SetGroup(*d, d->Check_No1, d->MaskEdt_On1, d->MaskEdt_Off1, "0800", "0900");
  const Bytes before = ReadFile("TimeONOFF1");
  ClickBox(d->Check_No2);
  // 09:04 starts 4 minutes after group 1 ends at 09:00, so it is emptied with the gap warning;
  // 09:05, 5 minutes after, is accepted below.
  Type(d->MaskEdt_On2, "0904");
  EXPECT_EQ(Shown(d->MaskEdt_On2), kEmptyTime);
  EXPECT_TRUE(d->Lbl_Warn->isVisible());
  EXPECT_EQ(Heard(d->Lbl_Warn), TimedPowerText::kGapWarning);
  EXPECT_FALSE(d->Btn_SendTimeONFF->isEnabled());
  EXPECT_EQ(ReadFile("TimeONOFF1"), before) << "a refused edit builds nothing";

  // 08:30 falls inside 08:00–09:00, so this refusal comes as a prompt with kNested rather than as
  // the label.
  Type(d->MaskEdt_On2, "0830");
  ASSERT_EQ(prompter_.Messages().size(), 1u);
  EXPECT_EQ(prompter_.Messages()[0].text, TimedPowerText::kNested);
  EXPECT_EQ(Shown(d->MaskEdt_On2), kEmptyTime);

  Type(d->MaskEdt_On2, "0905");
  EXPECT_EQ(Heard(d->Lbl_Warn), "");
  EXPECT_TRUE(d->MaskEdt_Off2->hasFocus());
  // Accepted, but the check of the still empty off time that follows an on
  // time keeps the send off.
  EXPECT_FALSE(d->Btn_SendTimeONFF->isEnabled());
  Type(d->MaskEdt_Off2, "1000");
  EXPECT_TRUE(d->Btn_SendTimeONFF->isEnabled());
}

TEST_F(TimeOnOffDialogTest, ADamagedSettingsFileIsToldAndKeptUntilTheUserChangesSomething) {
  // Twenty bytes of 1 are reported once with a warning, every group opens unchecked, and Button2
  // closes without touching the file; only the first change in the next dialog replaces it with
  // the empty image.
  const Bytes damaged(20, 1);
  WriteFile("TimeONOFF1.tme", damaged);
  auto d = Open();
  ASSERT_EQ(prompter_.Messages().size(), 1u);
  EXPECT_EQ(prompter_.Messages()[0].text, "找不到文件TimeONOFF1.tme");
  EXPECT_EQ(prompter_.Messages()[0].icon, MsgIcon::Warning);
  EXPECT_FALSE(d->Check_No1->isChecked());
  EXPECT_FALSE(d->Btn_SendTimeONFF->isEnabled());
  d->Button2->click();
  EXPECT_EQ(ReadFile("TimeONOFF1.tme"), damaged);

  auto again = Open();
  ClickBox(again->Check_No3);
  EXPECT_EQ(ReadFile("TimeONOFF1.tme"), TmeImage({}));
}

TEST_F(TimeOnOffDialogTest, StoredGroupsOpenAsSavedAndAnEnabledTwoOpensEmpty) {
  PowerGroups stored;
  stored[0] = {true, "06:00", "07:00"};
  Bytes file = TmeImage(stored);
  // Only the byte marked as group 3 is changed, so group 3 opens checked with empty but enabled
  // times, and send is still allowed.
  file[26] = 2;  // group 3
  WriteFile("TimeONOFF1.tme", file);
  auto d = Open();
  EXPECT_TRUE(d->Check_No1->isChecked());
  EXPECT_EQ(Shown(d->MaskEdt_On1), "06:00");
  EXPECT_TRUE(d->MaskEdt_Off1->isEnabled());
  EXPECT_TRUE(d->Check_No3->isChecked());
  EXPECT_EQ(Shown(d->MaskEdt_On3), kEmptyTime);
  EXPECT_TRUE(d->MaskEdt_On3->isEnabled());
  EXPECT_FALSE(d->Check_No2->isChecked());
  EXPECT_TRUE(d->Btn_SendTimeONFF->isEnabled());
}

TEST_F(TimeOnOffDialogTest, TheSendButtonNeedsBothTheRulesAndTheLink) {
  auto d = Open();
  SetGroup(*d, d->Check_No1, d->MaskEdt_On1, d->MaskEdt_Off1, "0800", "0900");
  ASSERT_TRUE(d->Btn_SendTimeONFF->isEnabled());
  // The link holds it by name (a transfer begins): an accepted edit does
  // not free it.
  d->Btn_SendTimeONFF->setEnabled(false);
  d->MaskEdt_Off1->clear();
  Type(d->MaskEdt_Off1, "0930");
  const Bytes tme = ReadFile("TimeONOFF1.tme");
  // Bytes 8 to 12 of the image hold group 1's off time as text.
  EXPECT_EQ(std::string(tme.begin() + 8, tme.begin() + 13), "09:30") << "the edit was accepted";
  EXPECT_FALSE(d->Btn_SendTimeONFF->isEnabled());
  d->Btn_SendTimeONFF->LinkReleased();
  EXPECT_TRUE(d->Btn_SendTimeONFF->isEnabled());
  // The link gives it back by name; the rules still say no.
  ClickBox(d->Check_No2);
  ASSERT_FALSE(d->Btn_SendTimeONFF->isEnabled());
  // Enabling from outside while the rules refuse (group 2 checked, no times) leaves the button
  // off.
  d->Btn_SendTimeONFF->setEnabled(true);
  EXPECT_FALSE(d->Btn_SendTimeONFF->isEnabled());
  ClickBox(d->Check_No2);
  ASSERT_TRUE(d->Btn_SendTimeONFF->isEnabled());
  // With the link reporting a transfer, Refresh turns the button off even though the rules allow
  // it.
  link.running = true;
  d->Btn_SendTimeONFF->Refresh();
  EXPECT_FALSE(d->Btn_SendTimeONFF->isEnabled()) << "never while a transfer runs";

  auto unlinked = Open(false);
  ClickBox(unlinked->Check_No2);
  Type(unlinked->MaskEdt_On2, "0800");
  Type(unlinked->MaskEdt_Off2, "0900");
  EXPECT_FALSE(unlinked->Btn_SendTimeONFF->isEnabled()) << "no link, nothing to send through";
}

TEST_F(TimeOnOffDialogTest, TheSendChecksAndSendsWhatTheDialogShows) {
  // Nested periods from a settings file: refused, nothing sent.
  PowerGroups stored;
  stored[0] = {true, "08:00", "12:00"};
  stored[1] = {true, "09:00", "10:00"};
  WriteFile("TimeONOFF1.tme", TmeImage(stored));
  // The command file is stale and short, so a send that matched it would prove nothing; the checks
  // below run on the times loaded from the .tme.
  WriteFile("TimeONOFF1", Bytes{1, 0xC3, 0});  // stale and short
  {
    auto d = Open();
    ASSERT_TRUE(d->Btn_SendTimeONFF->isEnabled());
    d->Btn_SendTimeONFF->click();
    ASSERT_EQ(prompter_.Messages().size(), 1u);
    EXPECT_EQ(prompter_.Messages()[0].text, TimedPowerText::kNested);
    EXPECT_TRUE(link.calls.empty());
  }
  prompter_.Clear();
  // 12:03 is 3 minutes after group 1 ends at 12:00, under the 5 minutes; the send asks a question
  // and nothing reaches the link.
  stored[1] = {true, "12:03", "13:00"};
  WriteFile("TimeONOFF1.tme", TmeImage(stored));
  {
    auto d = Open();
    d->Btn_SendTimeONFF->click();
    ASSERT_EQ(prompter_.Messages().size(), 1u);
    EXPECT_EQ(prompter_.Messages()[0].text, TimedPowerText::kGapWarning);
    EXPECT_EQ(prompter_.Messages()[0].icon, MsgIcon::Question);
    EXPECT_TRUE(link.calls.empty());
  }
  prompter_.Clear();
  stored[1] = {true, "12:05", "13:00"};
  WriteFile("TimeONOFF1.tme", TmeImage(stored));
  auto d = Open();
  // The fake link then reports a running transfer once started, which is why the button is off
  // right after the click.
  link.runAfterStart = true;
  d->Btn_SendTimeONFF->click();
  EXPECT_TRUE(prompter_.Messages().empty());
  ASSERT_EQ(link.requests.size(), 1u);
  EXPECT_EQ(link.Last().frame, TimedPowerCommand(1, stored));
  // The send also rewrites the stale command file with the frame it sent.
  EXPECT_EQ(ReadFile("TimeONOFF1"), TimedPowerCommand(1, stored));
  EXPECT_EQ(link.Last().Serial().window, SendWindowClass::SendComm40PN);
  EXPECT_FALSE(d->Btn_SendTimeONFF->isEnabled()) << "off while the transfer runs";

  // The serial end shows in the dialog and frees the button.
  link.running = false;
  // The fake link delivers the end result through the request's own notify; the failure text shows
  // in Lbl_State and the button comes back.
  link.Last().notify(TransferResult{link.lastId, 1, TransferOutcome::NoHeaderAnswer});
  EXPECT_EQ(Heard(d->Lbl_State), "1-屏1定时开关数据发送失败！");
  EXPECT_TRUE(d->Btn_SendTimeONFF->isEnabled());
}

TEST_F(TimeOnOffDialogTest, LeavingAnIncompleteTimeIsRefusedExceptToCloseOrToItsOwnBox) {
  auto d = Open();
  ClickBox(d->Check_No1);
  Type(d->MaskEdt_On1, "08");
  // Focus moving to the close button by mouse skips the time checks, yet the incomplete "08" is
  // not stored: the saved image is still the empty one.
  d->Button2->setFocus(Qt::MouseFocusReason);
  EXPECT_TRUE(prompter_.Messages().empty()) << "closing skips the checks";
  EXPECT_EQ(ReadFile("TimeONOFF1.tme"), TmeImage({})) << "but saves";

  Type(d->MaskEdt_On1, "");
  // Tabbing to another group's box runs the checks and prompts kInvalidInput under kInvalidTitle.
  d->Check_No2->setFocus(Qt::TabFocusReason);
  ASSERT_EQ(prompter_.Messages().size(), 1u);
  EXPECT_EQ(prompter_.Messages()[0].text, TimedPowerText::kInvalidInput);
  EXPECT_EQ(prompter_.Messages()[0].title, TimedPowerText::kInvalidTitle);
  // The focus returns only after pending events run, so hasFocus() is checked after this pass.
  QApplication::processEvents();
  EXPECT_TRUE(d->MaskEdt_On1->hasFocus()) << "the focus comes back to the time";
}

TEST_F(TimeOnOffDialogTest, EveryControlReadsOutItsCaptionAndTheTextsAsShown) {
  auto d = Open();
  const std::pair<QWidget*, const char*> named[] = {
      {d->Check_No1, "第1组"},         {d->Check_No3, "第3组"},       {d->MaskEdt_On1, "第1组开机"},
      {d->MaskEdt_Off3, "第3组关机"},  {d->Btn_SendTimeONFF, "发送"}, {d->Button2, "关闭"},
      {d->GroupBox1, "1-屏1定时设置"},
  };
  for (const auto& [w, name] : named) EXPECT_EQ(Heard(w), name) << name;
  // 08:00 to 08:03 is a 3 minute period, under the 5 minutes, so the warning label fills and
  // carries a description for screen readers.
  SetGroup(*d, d->Check_No1, d->MaskEdt_On1, d->MaskEdt_Off1, "0800", "0803");
  EXPECT_EQ(Heard(d->Lbl_Warn), TimedPowerText::kGapWarning);
  EXPECT_FALSE(d->Lbl_Warn->accessibleDescription().isEmpty());
}

}  // namespace
