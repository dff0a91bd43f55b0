// The screen-parameter dialog as a user looks around in it: a screen shown is
// a screen left as it was, the address fields keep the caret where the user
// typed, and the clock-set row belongs to the screen on show.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <map>
#include <memory>

#include "editor/screen_table.h"
#include "platform/render/qt_text.h"
#include "platform/ui/ip_edit.h"
#include "platform/ui/ip_field_edit.h"
#include "settings/ui/tfrm_preset.h"
#include "support/temp_program_folder.h"
#include "support/ui/address_keys.h"
#include "support/ui/user_input.h"

namespace {

// A record with the derived fields the dialog computes for it, so that a
// look that changes nothing leaves its bytes as they are.
TScreenRecord Screen(int model, int w, int h, int pages) {
  TScreenRecord r = DefaultScreenRecord();
  r.SetModel(static_cast<std::uint8_t>(model));
  r.SetCommType(kCommRS485);
  r.SetWidth(w);
  r.SetHeight(h);
  r.SetMainWidth(w);
  r.SetMainHeight(h);
  r.SetMemoryKB(model == 4 ? 2048 : 512);
  r.SetDividerCode(model == 4 ? 1 : model == 0 ? 2 : 4);
  r.SetMaxPages(pages);
  r.SetTimedPowerEnabled(model == 0 ? 0 : 1);
  if (model == 4) {
    r.SetIPAddress("192.168.0.175");
    r.SetPort(1026);
  }
  return r;
}

// The accessible value, as a screen reader reads it, or an empty string when the widget has no
// interface.
QString Value(QWidget* w) {
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
  return a ? a->text(QAccessible::Value) : QString();
}

bool Disabled(QWidget* w) {
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
  // Reads the disabled state screen readers report. A widget without an interface counts as not
  // disabled.
  return a && a->state().disabled;
}

class PresetLookTest : public TempProgramFolderTest {
 protected:
  ScreenListRefs Refs() { return {table_, last_, current_}; }
  PresetHooks Hooks() {
    PresetHooks h;
    h.serialPorts = [] { return std::vector<std::string>{"COM1"}; };
    return h;
  }
  // Writes the setup with the given current screen and the fixture's last_ as it is.
  void Save(std::int32_t current) {
    current_ = current;
    SaveScreenSetup(folder_, last_, current_, table_);
  }
  // One model-2 screen on the network at 192.168.0.9, port 1030.
  void SaveNetworkScreen() {
    table_[0] = Screen(2, 256, 128, 104);
    table_[0].SetCommType(kCommNetwork);
    table_[0].SetIPAddress("192.168.0.9");
    table_[0].SetPort(1030);
    // Gives the screen a 12-byte parameter file to open with.
    WriteFile("SetPIng1", Bytes(12, 0));
    Save(0);
  }
  // The dialog open and active, as the menu item leaves it.
  std::unique_ptr<TFrm_Preset> Open() {
    auto d = std::make_unique<TFrm_Preset>(nullptr, Refs(), folder_, prompter_, Hooks());
    d->show();
    // Both activation calls and the event pass leave the window active with focus settled, so
    // later key presses reach it.
    QApplication::setActiveWindow(d.get());
    d->activateWindow();
    QApplication::processEvents();
    return d;
  }
  void Close(TFrm_Preset& d) {
    d.ListV_Page->setFocus();
    // Escape closes the dialog. The ASSERT returns only from this helper, so callers keep running
    // after a failure.
    PressKey(Qt::Key_Escape);
    ASSERT_FALSE(d.isVisible());
  }
  void Click(QListWidget* list, int row) {
    // The click lands on the centre of the row's rectangle in viewport coordinates. The press
    // carries LeftButton among its buttons and the release carries none, as a real click does.
    const QPoint at = list->visualItemRect(list->item(row)).center();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent e(type, at, list->viewport()->mapToGlobal(at), Qt::LeftButton,
                    type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(list->viewport(), &e);
    }
  }

  TScreenTable table_{};
  std::int32_t last_ = 0, current_ = 0;
};

TEST_F(PresetLookTest, LookingAtScreensBeyondTheirLimitsChangesNoFile) {
  // What a model change from model 4 and an imported backup leave behind.
  table_[0] = Screen(0, 1024, 512, 6);
  table_[1] = Screen(2, 4096, 16, 26);
  table_[2] = Screen(4, 1024, 512, 31);
  last_ = 2;
  WriteFile("SetPIng1", Bytes{0x01, 0xC0, 0x08, 0x04, 0x00, 0x02, 0x00, 0x01, 0x02, 0x01, 0xFF, 0xAA});
  WriteFile("SetPIng2", Bytes{0x02, 0xC1, 0x08, 0x10, 0x00, 0x00, 0x10, 0x01, 0x04, 0x01, 0xFF, 0xAA});
  WriteFile("SetPIng3",
            Bytes{0x03, 0xC1, 0x08, 0x04, 0x00, 0x02, 0x00, 0x01, 0x01, 0x04, 0xFF, 0x00, 0x00, 0x00, 0xAA});
  const char* kept[] = {"SetPIng1",  "Ping1.imf", "ping1.lis", "SetPIng2", "Ping2.imf",
                        "ping2.lis", "SetPIng3",  "Ping3.imf", "ping3.lis"};
  for (const char* name : kept)
    if (std::string(name).rfind("SetPIng", 0) != 0) WriteFile(name, std::string(name) + " pages");
  std::map<std::string, Bytes> before;
  for (const char* name : kept) before[name] = ReadFile(name);

  for (std::int32_t screen = 0; screen <= 2; ++screen) {
    // Traces number the screens from 1.
    SCOPED_TRACE(screen + 1);
    Save(screen);
    const Bytes setup = ReadFile("SysSetup");
    auto d = Open();
    EXPECT_EQ(d->SpEd_Width->value(), table_[static_cast<std::size_t>(screen)].Width());
    EXPECT_EQ(d->SpEd_High->value(), table_[static_cast<std::size_t>(screen)].Height());
    Close(*d);
    // Opening and closing without a change must leave SysSetup and every screen file byte-equal.
    EXPECT_EQ(ReadFile("SysSetup"), setup);
    for (const char* name : kept) EXPECT_EQ(ReadFile(name), before[name]) << name;
  }

  // Walking the list by keys and back to where it began is a look as well.
  Save(0);
  const Bytes setup = ReadFile("SysSetup");
  auto d = Open();
  d->ListV_Page->setFocus();
  // Two rows down and two back ends on screen 0 again.
  for (int key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Up}) PressKey(key);
  EXPECT_EQ(current_, 0);
  Close(*d);
  EXPECT_EQ(ReadFile("SysSetup"), setup);
  for (const char* name : kept) EXPECT_EQ(ReadFile(name), before[name]) << name;
  EXPECT_TRUE(prompter_.Messages().empty());
}

TEST_F(PresetLookTest, ClickingTheSelectedLineAppliesItsModelAgain) {
  table_[0] = Screen(0, 256, 128, 101);
  WriteFile("SetPIng1", Bytes(12, 0));
  Save(0);
  auto d = Open();
  // Changing the divider to 8 is stored at once.
  ASSERT_TRUE(Choose(d->Comb_Freqy, "8"));
  EXPECT_EQ(table_[0].DividerCode(), 8);
  // Clicking the row that is already selected applies model 0's values again, so the divider
  // returns to 2 in both the record and the box.
  Click(d->ListV_Page, 0);
  EXPECT_EQ(table_[0].DividerCode(), 2);
  EXPECT_EQ(d->Comb_Freqy->currentText(), "2");
  Close(*d);
}

TEST_F(PresetLookTest, AddressesTypedByKeysAreStoredAsTheFieldsShowThem) {
  for (const int model : {2, 4}) {
    for (const AddressKeys& c : AddressKeyCases()) {
      SCOPED_TRACE(std::string(c.what) + " on model " + std::to_string(model));
      table_[0] = Screen(model, 256, 128, model == 4 ? 255 : 104);
      table_[0].SetCommType(kCommNetwork);
      table_[0].SetIPAddress(kAddressKeysStart);
      table_[0].SetPort(1026);
      WriteFile("SetPIng1", Bytes(12, 0));
      Save(0);
      auto d = Open();
      // Model 4 keeps the card's address on the network tab.
      TIPEdit* edit = model == 4 ? d->IPEdit_Old : d->IPEdit;
      if (model == 4) d->RzPageControl1->setCurrentWidget(d->TabShet_IP);
      ASSERT_TRUE(edit->isVisible());
      PressAddressKeys(edit, c);
      EXPECT_EQ(ToUtf8(edit->IPString()), c.address);
      EXPECT_EQ(table_[0].IPAddress(), c.address);
      QString shown;
      // Joins the four fields' accessible values with dots, without a leading dot.
      for (int k = 0; k < 4; ++k) shown += (k ? "." : "") + Value(edit->Field(k));
      EXPECT_EQ(ToUtf8(shown), c.address) << "the fields show what is stored";
      Close(*d);
      TScreenTable stored{};
      std::int32_t last = 0, current = 0;
      // Reloading from disk shows that the closed dialog saved the typed address.
      LoadScreenSetup(folder_, last, current, stored);
      EXPECT_EQ(stored[0].IPAddress(), c.address);
    }
  }
}

TEST_F(PresetLookTest, ModelsZeroAndOneShowTheirOwnClockSetRowDisabled) {
  table_[0] = Screen(2, 256, 128, 104);
  table_[0].SetAutoTimeCheck("07:30");
  table_[1] = Screen(1, 256, 128, 112);
  table_[2] = Screen(0, 256, 128, 101);
  table_[2].SetAutoTimeCheck("06:15");  // left from an earlier model 2
  last_ = 2;
  for (const char* name : {"SetPIng1", "SetPIng2", "SetPIng3"}) WriteFile(name, Bytes(12, 0));
  Save(0);
  auto d = Open();
  // Model 2 leaves the clock-set row live and shows its stored 07:30.
  EXPECT_FALSE(Disabled(d->Check_AutoRevT));
  EXPECT_TRUE(d->Check_AutoRevT->isChecked());
  EXPECT_EQ(Value(d->Edt_Hour), "07");
  d->ListV_Page->setFocus();
  PressKey(Qt::Key_Down);
  ASSERT_EQ(current_, 1);
  // Every control of the clock-set row, each checked for the disabled state on models 0 and 1.
  QWidget* row[] = {d->Check_AutoRevT,   d->Edt_Hour,         d->Edt_Minute,        d->SpinBtn_HourUp,
                    d->SpinBtn_HourDown, d->SpinBtn_MinuteUp, d->SpinBtn_MinuteDown};
  for (QWidget* w : row) EXPECT_TRUE(Disabled(w)) << w->objectName().toStdString();
  EXPECT_FALSE(d->Check_AutoRevT->isChecked());
  // Model 1 with no stored time shows the box unchecked with 00 and 00.
  EXPECT_EQ(Value(d->Edt_Hour), "00");
  EXPECT_EQ(Value(d->Edt_Minute), "00");
  PressKey(Qt::Key_Down);
  ASSERT_EQ(current_, 2);
  for (QWidget* w : row) EXPECT_TRUE(Disabled(w)) << w->objectName().toStdString();
  // Model 0 still shows its leftover 06:15 and the checked box, but disabled.
  EXPECT_TRUE(d->Check_AutoRevT->isChecked());
  EXPECT_EQ(Value(d->Edt_Hour), "06");
  EXPECT_EQ(Value(d->Edt_Minute), "15");
  Close(*d);
  // Only looking at screen 3 leaves its 06:15 in the record.
  EXPECT_EQ(table_[1].AutoTimeCheck(), "");
  EXPECT_EQ(table_[2].AutoTimeCheck(), "06:15");
}

TEST_F(PresetLookTest, EachScreenShowsItsOwnPortAlsoOneWithoutADevice) {
  // The system offers COM1 only: COM7 and COM9 have no device now, yet they
  // are what each record stores and what its sends open.
  const int ports[] = {7, 1, 9};
  for (int i = 0; i < 3; ++i) {
    table_[static_cast<std::size_t>(i)] = Screen(2, 256, 128, 104);
    table_[static_cast<std::size_t>(i)].SetComPort(static_cast<std::uint8_t>(ports[i]));
  }
  last_ = 2;
  for (const char* name : {"SetPIng1", "SetPIng2", "SetPIng3"}) WriteFile(name, Bytes(12, 0));
  Save(0);
  auto d = Open();
  struct Step {
    int key;
    std::int32_t screen;
    const char* shown;
    // Steps with key 0 press nothing and check the opening state.
    int items;  // the ports found, and the record's own when it is not among them
  };
  const Step steps[] = {{0, 0, "COM7", 2},
                        {Qt::Key_Down, 1, "COM1", 1},
                        {Qt::Key_Down, 2, "COM9", 2},
                        {Qt::Key_Up, 1, "COM1", 1},
                        {Qt::Key_Up, 0, "COM7", 2}};
  d->ListV_Page->setFocus();
  for (const Step& s : steps) {
    if (s.key) PressKey(s.key);
    SCOPED_TRACE(s.shown);
    ASSERT_EQ(current_, s.screen);
    EXPECT_EQ(ToUtf8(Value(d->CombCOMM)), s.shown);
    EXPECT_EQ(d->CombCOMM->count(), s.items);
  }
  // Choosing a port that is there stores it, and the extra item goes.
  ASSERT_TRUE(Choose(d->CombCOMM, "COM1"));
  EXPECT_EQ(table_[0].ComPort(), 1);
  EXPECT_EQ(d->CombCOMM->count(), 1);
  Close(*d);
  TScreenTable stored{};
  std::int32_t last = 0, current = 0;
  LoadScreenSetup(folder_, last, current, stored);
  EXPECT_EQ(stored[0].ComPort(), 1);
  EXPECT_EQ(stored[1].ComPort(), 1);
  EXPECT_EQ(stored[2].ComPort(), 9) << "only looked at: kept as stored";
}

// The share of a widget's pixels, as drawn, that have exactly `colour`.
double Share(QWidget* w, QColor colour) {
  // Counts only exact colour matches in the rendered widget. max(1, …) avoids a division by zero
  // for an empty image.
  const QImage image = w->grab().toImage();
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += image.pixelColor(x, y) == colour;
  return static_cast<double>(n) / std::max(1, image.width() * image.height());
}

// The darkest pixel's lightness: a caption's text, on a light background.
int Darkest(QWidget* w) {
  const QImage image = w->grab().toImage();
  // Starts at 255, so an empty image reports the lightest value.
  int darkest = 255;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) darkest = std::min(darkest, image.pixelColor(x, y).lightness());
  return darkest;
}

TEST_F(PresetLookTest, DisabledBoxesAndTheirCaptionsAreDrawnDisabled) {
  // Network mode disables the serial boxes; one colour disables "点阵".
  SaveNetworkScreen();
  auto d = Open();
  // The lambda is called at once and returns the last label whose buddy is the box.
  auto* caption = [&](QWidget* box) {
    QLabel* found = nullptr;
    for (QLabel* l : d->findChildren<QLabel*>())
      if (l->buddy() == box) found = l;
    return found;
  }(d->CombCOMM);
  ASSERT_NE(caption, nullptr);
  const QColor black(Qt::black);
  for (QWidget* live : std::initializer_list<QWidget*>{d->Comb_Px, d->Comb_SendMode, d->Edt_Port}) {
    ASSERT_TRUE(live->isEnabled()) << live->objectName().toStdString();
    // Live boxes must be more than 30% black as drawn.
    EXPECT_GT(Share(live, black), 0.3) << live->objectName().toStdString() << ": black, as designed";
  }
  for (QWidget* off :
       std::initializer_list<QWidget*>{d->CombCOMM, d->CombBaud, d->Comb_SendType, d->Comb_MkStyle}) {
    ASSERT_TRUE(Disabled(off)) << off->objectName().toStdString();
    // Disabled boxes must be under 5% black, and their disabled text colour must differ from the
    // active text colour of a live box.
    EXPECT_LT(Share(off, black), 0.05) << off->objectName().toStdString() << ": not drawn as a live box";
    EXPECT_NE(off->palette().color(QPalette::Disabled, QPalette::Text),
              d->Comb_Px->palette().color(QPalette::Active, QPalette::Text))
        << off->objectName().toStdString();
  }
  // Thresholds of 60 and 100 separate black caption text from grey.
  EXPECT_LT(Darkest(d->Lbl_Port), 60) << "a live caption in black";
  ASSERT_FALSE(caption->isEnabled());
  EXPECT_GT(Darkest(caption), 100) << "a disabled caption in grey";
  Close(*d);
}

TEST_F(PresetLookTest, EnterInTheAddressOrPortFieldConnectsNothingAndThePortStepsByKeys) {
  // The form names no default button: Enter in a field does nothing, and
  // "连接" is pressed by its own key.
  SaveNetworkScreen();
  int connects = 0;
  PresetHooks hooks = Hooks();
  hooks.connectScreen = [&](const TScreenRecord&) { ++connects; };
  TFrm_Preset d(nullptr, Refs(), folder_, prompter_, hooks);
  d.show();
  Activate(&d);
  ASSERT_TRUE(d.Btn_Connect->isVisible() && d.Btn_Connect->isEnabled());
  for (QWidget* field : std::initializer_list<QWidget*>{d.IPEdit->Field(0), d.IPEdit->Field(3), d.Edt_Port}) {
    field->setFocus();
    ASSERT_TRUE(field->hasFocus()) << field->objectName().toStdString();
    PressKey(Qt::Key_Return);
    // Keypad Enter comes with KeypadModifier, so both Enter keys are tried in each field.
    PressKey(Qt::Key_Enter, Qt::KeypadModifier);
  }
  EXPECT_EQ(connects, 0);
  EXPECT_TRUE(d.isVisible()) << "nor does Enter close the dialog";
  for (QPushButton* b : d.findChildren<QPushButton*>())
    EXPECT_FALSE(b->isDefault()) << b->objectName().toStdString();
  EXPECT_EQ(table_[0].IPAddress(), "192.168.0.9");
  // The port takes no typing; the keys step it.
  ASSERT_TRUE(d.Edt_Port->hasFocus());
  // From 1030, PageUp adds 10 to make 1040, Down takes 1 to make 1039 and PageDown takes 10 to
  // make 1029. Each step is stored at once.
  const std::pair<int, int> steps[] = {
      {Qt::Key_PageUp, 1040}, {Qt::Key_Down, 1039}, {Qt::Key_PageDown, 1029}};
  for (const auto& [key, port] : steps) {
    PressKey(key);
    EXPECT_EQ(table_[0].Port(), port);
  }
  PressKey(Qt::Key_5, "5");
  EXPECT_EQ(table_[0].Port(), 1029) << "typing changes nothing";
  ASSERT_TRUE(TabTo(d.Btn_Connect));
  // Space on the focused Connect button calls the connectScreen hook exactly once.
  PressKey(Qt::Key_Space, " ");
  EXPECT_EQ(connects, 1);
  Close(d);
}

}  // namespace
