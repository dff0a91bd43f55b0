// The IP-address edit as a user types into it, and the delay box.
#include "platform/ui/ip_edit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include "platform/render/qt_text.h"
#include "platform/ui/delay_box.h"
#include "platform/ui/ip_field_edit.h"

namespace {

// Fixture: a window holding one TIPEdit with a plain line edit below it, so a test can move the
// focus out of the address edit and watch what leaving a field does.
class IPEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.resize(300, 100);
    edit = new TIPEdit(&window);
    other = new QLineEdit(&window);
    other->move(0, 50);
    window.show();
    // setFocus() only makes a widget the focus widget of an active window, so the window is shown
    // and activated first, and processEvents lets the activation settle before any test sets the
    // focus.
    QApplication::setActiveWindow(&window);
    window.activateWindow();
    QApplication::processEvents();
  }
  // A key as the user presses it, to whatever has the focus.
  void Key(int key, const QString& text = {}) {
    // Sending to whatever has the focus, rather than to a fixed field, lets a test follow the
    // edit's own focus moves: after "192" the next key lands in field 1.
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    // Key 0 with a text is a typed character; keys such as Key_Left or Key_Home carry no text.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
  }
  void Type(const QString& text) {
    // Each character goes out as key 0 with its text, so the field sees typed input and not a key
    // code.
    for (QChar c : text) Key(0, QString(c));
  }
  // The index 0 to 3 of the octet field holding the focus, or -1 when none of them has it.
  int Focused() const {
    for (int k = 0; k < 4; ++k)
      if (edit->Field(k)->hasFocus()) return k;
    return -1;
  }
  QWidget window;
  TIPEdit* edit = nullptr;
  QLineEdit* other = nullptr;
};

// SetIPString is a program assignment: it emits no OnChange, and an input that does not split into
// four parts ("10", "1.2.3") leaves the address as it was.
TEST_F(IPEditTest, AnAssignmentSetsTheFieldsAndRaisesNothing) {
  int changes = 0;
  QObject::connect(edit, &TIPEdit::OnChange, [&] { ++changes; });
  edit->SetIPString("192.168.0.175");
  EXPECT_EQ(edit->IPString(), "192.168.0.175");
  EXPECT_EQ(edit->Field(2)->text(), "0");
  edit->SetIPString("10");
  edit->SetIPString("1.2.3");
  EXPECT_EQ(edit->IPString(), "192.168.0.175");
  edit->SetIPString("1.2.3.4abc");
  EXPECT_EQ(edit->IPString(), "1.2.3.255");
  EXPECT_EQ(changes, 0);
}

TEST_F(IPEditTest, TypingMovesOnAfterThreeDigitsAndAtADot) {
  int changes = 0;
  QObject::connect(edit, &TIPEdit::OnChange, [&] { ++changes; });
  edit->Field(0)->setFocus();
  edit->Field(0)->selectAll();
  // The third digit moves the focus to field 1 with its whole text ("0") selected, so the next
  // digit replaces it.
  Type("192");
  EXPECT_EQ(Focused(), 1) << "the third digit moves on";
  EXPECT_EQ(edit->Field(1)->selectedText(), "0");
  // Two digits leave room for a third, so the focus stays until "." moves it on early.
  Type("16");
  EXPECT_EQ(Focused(), 1);
  Type(".");
  EXPECT_EQ(Focused(), 2);
  // Letters and "-" are dropped, so field 2's selected "0" stays untouched.
  Type("abc-");
  EXPECT_EQ(edit->Field(2)->selectedText(), "0") << "letters are ignored";
  Type("7.");
  EXPECT_EQ(Focused(), 3);
  Type("255");
  EXPECT_EQ(Focused(), 3) << "the last field keeps the focus";
  EXPECT_EQ(edit->IPString(), "192.16.7.255");
  // Only a lower bound is fixed; how many changes each typed digit raises is left open.
  EXPECT_GE(changes, 4);
  // "." in an empty field does nothing.
  edit->Field(3)->clear();
  Type(".");
  EXPECT_EQ(Focused(), 3);
}

TEST_F(IPEditTest, AnOctetAbove255IsAnErrorThen255) {
  edit->SetIPString("1.2.3.4");
  std::vector<int> errors;
  QString seenDuringError;
  // The handler records the field index and the address as it reads while the error is being
  // reported.
  QObject::connect(edit, &TIPEdit::OnError, [&](int field) {
    errors.push_back(field);
    seenDuringError = edit->IPString();
  });
  int changes = 0;
  QObject::connect(edit, &TIPEdit::OnChange, [&] { ++changes; });
  edit->Field(1)->setFocus();
  edit->Field(1)->selectAll();
  // Over the selected "2", "2" then "25" then "256" are typed; the third digit overflows the
  // octet.
  Type("256");
  EXPECT_EQ(errors, std::vector<int>{1});
  EXPECT_EQ(seenDuringError, "255") << "while the error is reported the address reads 255";
  EXPECT_EQ(edit->Field(1)->text(), "255");
  EXPECT_EQ(edit->IPString(), "1.255.3.4");
  // The error state is over once the field reads 255 again.
  EXPECT_FALSE(edit->Error());
  EXPECT_EQ(Focused(), 1) << "the replacement is the program's: the focus stays";
  // 25 was accepted on the way (2 was there already), then 255.
  EXPECT_EQ(changes, 2);
  // A program-made change never moves the focus.
  edit->Field(1)->setText("123");
  EXPECT_EQ(Focused(), 1);
}

// Left and Right cross to a neighbouring field only from the edge of the text, and Backspace at
// column 0 moves back without erasing anything.
TEST_F(IPEditTest, ArrowsAndBackspaceMoveBetweenFields) {
  edit->SetIPString("1.22.3.4");
  edit->Field(0)->setFocus();
  edit->Field(0)->setCursorPosition(0);
  Key(Qt::Key_Left);
  EXPECT_EQ(Focused(), 0) << "nothing before octet 1";
  Key(Qt::Key_Right);
  EXPECT_EQ(Focused(), 0) << "the caret moves within the text first";
  Key(Qt::Key_Right);
  EXPECT_EQ(Focused(), 1);
  EXPECT_EQ(edit->Field(1)->cursorPosition(), 0);
  Key(Qt::Key_Left);
  EXPECT_EQ(Focused(), 0);
  EXPECT_EQ(edit->Field(0)->cursorPosition(), 1) << "the caret goes to the end";
  edit->Field(3)->setFocus();
  edit->Field(3)->setCursorPosition(1);
  // At the end of the last field Right has nowhere to go.
  Key(Qt::Key_Right);
  EXPECT_EQ(Focused(), 3);
  edit->Field(1)->setFocus();
  edit->Field(1)->setCursorPosition(0);
  // Field 1's "22" stays whole: the Backspace only moves the focus to field 0.
  Key(Qt::Key_Backspace, "\b");
  EXPECT_EQ(Focused(), 0);
  EXPECT_EQ(edit->IPString(), "1.22.3.4");
}

TEST_F(IPEditTest, EditingInsideAFieldAndDelete) {
  edit->SetIPString("192.168.0.175");
  struct Step {
    int key;
    QString text;
  };
  auto press = [&](std::initializer_list<Step> steps) {
    for (const Step& s : steps) Key(s.key, s.text);
  };
  // An assignment of the address it already holds, as a window's refresh
  // after every accepted digit makes, must leave the caret where it is.
  QObject::connect(edit, &TIPEdit::OnChange, [&] { edit->SetIPString(edit->IPString()); });
  edit->Field(0)->setFocus();
  // Home and two Rights put the caret after "19"; Backspace removes the "9" and "7" goes in its
  // place: 192 -> 12 -> 172.
  press({{Qt::Key_Home, {}}, {Qt::Key_Right, {}}, {Qt::Key_Right, {}}, {Qt::Key_Backspace, "\b"}, {0, "7"}});
  EXPECT_EQ(edit->IPString(), "172.168.0.175");
  edit->Field(3)->setFocus();
  // Home, then two Deletes leave the "5" of "175", and "9" typed at column 0 gives "95".
  press({{Qt::Key_Home, {}}, {Qt::Key_Delete, "\x7f"}, {Qt::Key_Delete, "\x7f"}, {0, "9"}});
  EXPECT_EQ(edit->Field(3)->text(), "95");
  EXPECT_EQ(edit->IPString(), "172.168.0.95");
}

// After "10." the focus is in field 1 with "168" selected from column 0. Right ends at the text's
// end, where a fourth digit is refused; Left returns to the end of field 0, where "5" completes
// "105" and moves on again.
TEST_F(IPEditTest, AfterMovingOnTheArrowsActFromTheStartOfTheSelection) {
  struct Case {
    int arrow;
    const char* digit;
    const char* address;
    int focused;
  } cases[] = {
      {Qt::Key_Right, "9", "10.168.0.175", 1},  // the caret goes to the end; a fourth digit has no room
      {Qt::Key_Left, "5", "105.168.0.175", 1},  // back to octet 1, whose third digit moves on again
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    edit->SetIPString("192.168.0.175");
    edit->Field(0)->setFocus();
    edit->Field(0)->selectAll();
    Type("10.");
    ASSERT_EQ(Focused(), 1);
    // The caret sits at the start of the selection, which is what the arrows then act from.
    EXPECT_EQ(edit->Field(1)->CaretColumn(), 0);
    Key(c.arrow);
    Type(c.digit);
    EXPECT_EQ(edit->IPString(), c.address);
    EXPECT_EQ(Focused(), c.focused);
  }
}

// An assignment rewrites the fields around the one being edited but leaves that field's caret
// where it was.
TEST_F(IPEditTest, AnAssignmentLeavesTheFieldBeingTypedIn) {
  edit->SetIPString("192.168.0.175");
  edit->Field(1)->setFocus();
  edit->Field(1)->setCursorPosition(1);
  edit->SetIPString("192.168.0.176");
  EXPECT_EQ(edit->Field(1)->cursorPosition(), 1);
  EXPECT_EQ(edit->Field(3)->text(), "176");
  // An emptied field waits for its new digits; another value still shows.
  edit->Field(1)->clear();
  edit->SetIPString("192.168.0.176");
  EXPECT_EQ(edit->Field(1)->text(), "");
  edit->SetIPString("192.10.0.176");
  EXPECT_EQ(edit->Field(1)->text(), "10");
  // Octets written as integers read as the numbers they are.
  edit->SetIPString("0001.+1.-0.010");
  EXPECT_EQ(edit->IPString(), "1.1.0.10");
  EXPECT_EQ(edit->Field(0)->text(), "1");
}

// An erased field shows no text while IPString still reports its old octet, 30; leaving the field
// puts "30" back.
TEST_F(IPEditTest, AnErasedFieldKeepsItsValueAndShowsItWhenLeft) {
  edit->SetIPString("10.20.30.40");
  edit->Field(2)->setFocus();
  edit->Field(2)->selectAll();
  Key(Qt::Key_Backspace, "\b");
  EXPECT_EQ(edit->Field(2)->text(), "");
  EXPECT_EQ(edit->IPString(), "10.20.30.40");
  other->setFocus();
  EXPECT_EQ(edit->Field(2)->text(), "30");
}

// A default TIPEdit is 125 by 21 with a bold 9-point font; fields 27 wide with a 4-pixel gap put
// field k at 31*k: 0, 31, 62, 93.
TEST_F(IPEditTest, GeometryOfTheDefaultControl) {
  TIPEdit fresh;
  EXPECT_EQ(fresh.size(), QSize(125, 21));
  EXPECT_EQ(fresh.font().pointSize(), 9);
  EXPECT_TRUE(fresh.font().bold());
  const TIPEdit::Layout l = fresh.FieldLayout();
  EXPECT_EQ(l.fieldWidth, 27);
  EXPECT_EQ(l.gap, 4);
  EXPECT_EQ(l.left, 0);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(fresh.Field(k)->x(), 31 * k);
    EXPECT_EQ(fresh.Field(k)->width(), 27);
    EXPECT_EQ(fresh.Field(k)->maxLength(), 3);
  }
  fresh.show();
  fresh.resize(165, 21);
  // Widened to 165, the row of fields moves right so that field 0 starts at 20.
  EXPECT_EQ(fresh.Field(0)->x(), 20);
  // Each field's accessible name is the caption followed by the field's number counted from 1.
  fresh.SetCaption(FromUtf8("远程新IP"));
  EXPECT_EQ(fresh.Field(3)->accessibleName(), FromUtf8("远程新IP 4"));
}

// BindDelayBox fills the combo with 12 entries starting at "50" and keeps the rate label in step
// with the text. Typed letters are dropped, leaving the box clamps its value, an emptied box
// starts at 5, and "5." reports an error.
TEST(DelayBox, RateFollowsTheTextAndLeavingClamps) {
  QWidget window;
  auto* box = new QComboBox(&window);
  auto* rate = new QLabel(&window);
  auto* next = new QLineEdit(&window);
  std::vector<std::string> errors;
  BindDelayBox(box, rate, [&](const std::string& t) { errors.push_back(t); });
  EXPECT_EQ(box->currentText(), "50");
  EXPECT_EQ(box->count(), 12);
  EXPECT_EQ(ToUtf8(rate->text()), "通讯速率：28KB/S");
  window.show();
  QApplication::setActiveWindow(&window);
  box->setFocus();
  box->lineEdit()->selectAll();
  for (QChar c : QString("5x0a0")) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(box, &press);
  }
  EXPECT_EQ(box->currentText(), "500") << "letters do not appear";
  next->setFocus();
  // Leaving with 500 brings it down to 200 and the rate follows; "3" below is raised to 5 the same
  // way.
  EXPECT_EQ(box->currentText(), "200");
  EXPECT_EQ(ToUtf8(rate->text()), "通讯速率：7KB/S");
  box->setEditText("3");
  box->setFocus();
  next->setFocus();
  EXPECT_EQ(box->currentText(), "5");
  EXPECT_EQ(ToUtf8(rate->text()), "通讯速率：285KB/S");
  // A delay of 0 leaves the previous rate showing.
  box->setEditText("0");
  EXPECT_EQ(ToUtf8(rate->text()), "通讯速率：285KB/S") << "0 gives no rate";
  box->setEditText("");
  EXPECT_EQ(box->currentText(), "5") << "an emptied box starts at 5";
  box->setEditText("5.");
  box->setFocus();
  next->setFocus();
  // Of all the texts left here, only "5." reaches the error callback, and DelayOfBox then gives no
  // value.
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_EQ(DelayOfBox(box), std::nullopt);
}

}  // namespace
