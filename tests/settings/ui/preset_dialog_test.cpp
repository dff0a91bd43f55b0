/*
 * Drives the screen-parameter dialog TFrm_Preset and its password prompt TPasswordDlg as a user
 * would, then checks three things: the in-memory screen table, the files left in the temporary
 * program folder and the messages the scripted prompter recorded. The PresetDialogTest fixture
 * writes a Config.ini and loads the first-start screen setup into table_, last_ and current_. Each
 * dialog gets those through Refs() and gets Hooks(), which logs every screensChanged label and
 * offers two serial ports. A single-shot watchdog closes any modal widget still open, so a failed
 * nested step cannot hang the run. PresetOnBadDiskTest opens a stored screen on a full or
 * read-only disk and compares every control with an open of the same screen on a working folder.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>

#include "editor/screen_table.h"
#include "editor/work_files.h"
#include "platform/gbk.h"
#include "platform/render/qt_text.h"
#include "platform/ui/ip_edit.h"
#include "settings/ui/tfrm_preset.h"
#include "settings/ui/tpassword_dlg.h"
#include "support/small_disk.h"
#include "support/temp_program_folder.h"
#include "support/ui/user_input.h"

namespace {

// Returns the widget's accessible name as a screen reader reads it, or an empty string when Qt
// gives no interface for the widget.
QString Accessible(QWidget* w) {
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
  return a ? a->text(QAccessible::Name) : QString();
}

// A list box reads out its value as its name on this platform; its caption
// comes through the label it is labelled by, as screen readers ask for it.
QString Caption(QWidget* w) {
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
  if (!a) return {};
  // For a combo box the first non-null label in its Label relations supplies the caption. The
  // result is empty when no label is related, so a box without a buddy label fails the comparison.
  if (qobject_cast<QComboBox*>(w)) {
    for (const auto& [label, relation] : a->relations(QAccessible::Label))
      if (label) return label->text(QAccessible::Name);
    return {};
  }
  return a->text(QAccessible::Name);
}

// A user's choice in a list; the list must hold it.
void Pick(QComboBox* c, const QString& item) {
  // An ASSERT in a void helper returns only from Pick, not from the test. The streamed item names
  // the missing entry in the failure.
  ASSERT_TRUE(Choose(c, item)) << item.toStdString();
}

// The fixture that every test here shares; PresetOnBadDiskTest also builds on it.
class PresetDialogTest : public TempProgramFolderTest {
 protected:
  void SetUp() override {
    TempProgramFolderTest::SetUp();
    WriteFile("Config.ini", std::string("[Main]\r\niIPDelay=50\r\n"));
    // Fills the table with the single screen of a first start. The first test counts exactly one
    // list row before adding.
    LoadScreenSetup(folder_, last_, current_, table_);  // the first-start screen
    // A watchdog: a step that failed must not leave a modal loop running.
    watchdog_.setSingleShot(true);
    // Closes modal widgets one after another until none is active, because closing the outer one
    // can leave a nested prompt or dialog still modal.
    QObject::connect(&watchdog_, &QTimer::timeout, [] {
      while (QWidget* w = QApplication::activeModalWidget()) w->close();
    });
    // The watchdog fires after 20000 ms, longer than any test here should need.
    watchdog_.start(20000);
  }
  // Tests read what the dialog did straight from table_, last_ and current_ after it returns.
  ScreenListRefs Refs() { return {table_, last_, current_}; }
  PresetHooks Hooks() {
    PresetHooks h;
    // Each change report the dialog makes is kept, so tests can count reports and read their
    // labels.
    h.screensChanged = [this](const QString& label) { labels_.push_back(label); };
    h.serialPorts = [] { return std::vector<std::string>{"COM1", "COM3"}; };
    return h;
  }

  TScreenTable table_{};
  std::int32_t last_ = 0, current_ = 0;
  std::vector<QString> labels_;
  QTimer watchdog_;
};

TEST_F(PresetDialogTest, UserAddsAScreenAndSetsItUp) {
  bool walked = false;
  // The prompt's handler types the password and arranges for the dialog's handler before it clicks
  // OK, so the nested handler runs once the dialog opens.
  WhenOpen<TPasswordDlg>([&](TPasswordDlg* prompt) {
    EXPECT_EQ(prompt->windowTitle(), FromUtf8("密码对话框"));
    Type(prompt->Password, "168");
    WhenOpen<TFrm_Preset>([&](TFrm_Preset* d) {
      EXPECT_EQ(d->ListV_Page->count(), 1);
      // One RS232 screen cannot have company: it becomes RS485 first.
      EXPECT_FALSE(d->SpBtn_Add->isEnabled());
      Pick(d->Comb_SendType, "RS485");
      ASSERT_TRUE(d->SpBtn_Add->isEnabled());
      d->SpBtn_Add->click();
      ASSERT_EQ(d->ListV_Page->count(), 2);
      EXPECT_EQ(d->ListV_Page->item(1)->text(), FromUtf8("2号显示屏"));
      EXPECT_EQ(d->ListV_Page->currentRow(), 1);
      EXPECT_TRUE(d->SpBtn_Dec->isEnabled());

      Pick(d->Comb_ConTrType, "QK-M40");
      EXPECT_EQ(d->Label6->text(), "RAM");
      EXPECT_EQ(d->Comb_Freqy->count(), 4);
      // Two steps of 16 take the width from 256 to 288, and four steps of -16 take the height from
      // 128 to 64. The area label then reads 288 × 64 = 18432 pixels, that is 18K.
      d->SpEd_Width->stepBy(2);  // 256 -> 288
      d->SpEd_High->stepBy(-4);  // 128 -> 64
      EXPECT_EQ(d->Lbl_ConArea->text(), FromUtf8("当前象素：18K象素点"));
      Pick(d->Comb_SendMode, FromUtf8("网络传输"));
      EXPECT_TRUE(d->IPEdit->isEnabled());
      EXPECT_TRUE(d->Btn_Connect->isVisibleTo(d));
      TypeAddress(d->IPEdit, "192.168.1.20");
      d->Edt_Port->stepBy(6);  // 1024 -> 1030
      d->Edt_Name->clear();
      // The typed trailing blank stays in the field, but the stored name is compared without it
      // below.
      Type(d->Edt_Name, FromUtf8("东门 "));
      EXPECT_EQ(d->Edt_Name->text(), FromUtf8("东门 "));  // the blank stays while typing
      EXPECT_EQ(d->Lbl_Bin1->text(), "100000");
      walked = true;
      // BitBtn2 is the close button, as the accessible-name test shows. Clicking it ends the
      // dialog and lets OpenScreenParams return.
      d->BitBtn2->click();
    });
    prompt->OKBtn->click();
  });
  // Blocks until both the prompt and the dialog have closed. All the checks inside run from the
  // WhenOpen handlers.
  OpenScreenParams(nullptr, Refs(), folder_, prompter_, Hooks());
  ASSERT_TRUE(walked);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

  // Two screens now exist: last_ holds the index of the last one, and current_ points to the new
  // screen.
  ASSERT_EQ(last_, 1);
  EXPECT_EQ(current_, 1);
  const TScreenRecord& r = table_[1];
  EXPECT_EQ(r.Model(), 0);
  EXPECT_EQ(r.Width(), 288);
  EXPECT_EQ(r.Height(), 64);
  EXPECT_EQ(r.CommType(), kCommNetwork);
  EXPECT_EQ(r.IPAddress(), "192.168.1.20");
  EXPECT_EQ(r.Port(), 1030);
  EXPECT_EQ(r.DividerCode(), 2);
  EXPECT_EQ(GbkToUtf8(r.Name()), "东门");
  EXPECT_EQ(r.Changed(), 0);  // consumed by the close
  // The RS485 choice made before Add stays on the first screen.
  EXPECT_EQ(table_[0].CommType(), kCommRS485);
  ASSERT_EQ(labels_.size(), 1u);
  // A single change report is made, on close, with the label screen number, dash and trimmed name.
  EXPECT_EQ(labels_[0], FromUtf8("2-东门"));

  // SysSetup holds a 4-byte header whose first little-endian u16 is last_ (1 here), followed by
  // one record per screen. The second record therefore starts at 4 + kScreenRecordSize.
  const Bytes setup = ReadFile("SysSetup");
  ASSERT_EQ(setup.size(), 4 + 2 * kScreenRecordSize);
  EXPECT_EQ(GetU16LE(setup, 0), 1);
  TScreenRecord stored;
  std::copy_n(setup.begin() + 4 + kScreenRecordSize, kScreenRecordSize, stored.bytes.begin());
  EXPECT_EQ(stored, r);
  // The 12-byte frame starts with the screen number 2. Its bytes 0x01 0x20 and 0x00 0x40 are 288
  // and 64, the width and height in big-endian order, and it ends with 0xAA.
  EXPECT_EQ(ReadFile("SetPIng2"),
            (Bytes{0x02, 0xC0, 0x08, 0x01, 0x20, 0x00, 0x40, 0x01, 0x02, 0x01, 0xFF, 0xAA}));
  EXPECT_TRUE(prompter_.Messages().empty());
}

TEST_F(PresetDialogTest, WrongPasswordKeepsThePromptOpenAndEmpty) {
  int opened = 0;
  TPasswordDlg prompt(nullptr, folder_, prompter_, [&](QWidget*) { ++opened; });
  prompt.show();
  // Both an empty password and the right digits with a trailing blank are refused, so the entry is
  // not trimmed before the comparison.
  for (const char* wrong : {"", "168 "}) {
    prompter_.Clear();
    Type(prompt.Password, wrong);
    prompt.OKBtn->click();
    ASSERT_EQ(prompter_.Messages().size(), 1u);
    EXPECT_EQ(prompter_.Messages()[0].text, kWrongPassword);
    EXPECT_EQ(prompter_.Messages()[0].title, "提示");
    // A refused entry clears the field, and the prompt stays shown for another try.
    EXPECT_TRUE(prompt.Password->text().isEmpty());
    EXPECT_TRUE(prompt.isVisible());
  }
  EXPECT_EQ(opened, 0);
  EXPECT_EQ(prompt.Password->echoMode(), QLineEdit::Password);
  Type(prompt.Password, "168");
  prompt.OKBtn->click();
  // The callback passed to the prompt runs only for an accepted password, and runs once.
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(prompt.result(), QDialog::Accepted);
}

TEST_F(PresetDialogTest, OpensOnTheMainWindowsScreenAndRemovesWithFiles) {
  // Each add needs screen 0 on RS485, and each call returns Added, giving three screens with last_
  // = 2.
  for (int i = 1; i <= 2; ++i) {
    table_[0].SetCommType(kCommRS485);
    ASSERT_EQ(AddScreen(Refs(), folder_, prompter_), AddScreenResult::Added);
  }
  table_[2].SetName("third");
  SaveScreenSetup(folder_, last_, current_, table_);
  // Screen 3's page file. Removing screen 2 renames it to Ping2.imf and rewrites its first byte
  // from 3 to 2.
  WriteFile("Ping3.imf", Bytes{3, 9});
  current_ = 2;
  TFrm_Preset d(nullptr, Refs(), folder_, prompter_, Hooks());
  d.show();
  EXPECT_EQ(d.ListV_Page->currentRow(), 2);
  EXPECT_EQ(d.Edt_Name->text(), "third");
  // Selecting a row updates current_ at once, before any close.
  d.ListV_Page->setCurrentRow(1);  // the user picks screen 2
  EXPECT_EQ(current_, 1);
  // Removes the selected screen (index 1). The old third screen moves into row 1 under the default
  // label "2号显示屏", still named "third", and its SetPIng3 goes away.
  d.SpBtn_DecClick();
  EXPECT_EQ(d.ListV_Page->count(), 2);
  EXPECT_EQ(d.ListV_Page->item(1)->text(), FromUtf8("2号显示屏"));
  EXPECT_EQ(d.Edt_Name->text(), "third");
  EXPECT_EQ(ReadFile("Ping2.imf"), (Bytes{2, 9}));
  EXPECT_FALSE(FileExists("SetPIng3"));
  d.close();
  EXPECT_EQ(labels_.size(), 1u);
}

TEST_F(PresetDialogTest, DamagedSysSetupIsReportedAndLeftAsItWas) {
  // The u16 header claims a last index of 5, so six records are expected, but only three bytes
  // follow.
  WriteFile("SysSetup", Bytes{5, 0, 0, 0, 1, 2, 3});  // claims six records
  const Bytes before = ReadFile("SysSetup");
  TFrm_Preset d(nullptr, Refs(), folder_, prompter_, Hooks());
  d.show();
  ASSERT_EQ(prompter_.Messages().size(), 1u);
  EXPECT_EQ(prompter_.Messages()[0].icon, MsgIcon::Error);
  // Pending events are processed first, so the check also covers a close that the dialog queues
  // rather than performs at once.
  QApplication::processEvents();
  EXPECT_FALSE(d.isVisible());
  // Nothing is rewritten and no change is reported for a setup the dialog could not read.
  EXPECT_EQ(ReadFile("SysSetup"), before);
  EXPECT_TRUE(labels_.empty());
}

TEST_F(PresetDialogTest, EveryControlHasItsCaptionAsAccessibleName) {
  TFrm_Preset d(nullptr, Refs(), folder_, prompter_, Hooks());
  const auto widgets = d.findChildren<QWidget*>();
  int controls = 0;
  for (QWidget* w : widgets) {
    // Unnamed widgets and the internals Qt names with "qt_" are skipped; only the form's own
    // controls are checked.
    if (w->objectName().isEmpty() || w->objectName().startsWith("qt_")) continue;
    if (!(qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) ||
          qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QLineEdit*>(w) ||
          qobject_cast<QListWidget*>(w) || qobject_cast<QTabWidget*>(w) || qobject_cast<QGroupBox*>(w)))
      continue;
    ++controls;
    EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
  }
  // A floor of 25 stops the loop from passing trivially if the type filter stopped matching.
  EXPECT_GT(controls, 25);
  const std::pair<QWidget*, const char*> named[] = {
      {d.Comb_ConTrType, "控制组件"},
      {d.Comb_SendMode, "通讯模式"},
      {d.Comb_SendType, "串行接口"},
      {d.CombCOMM, "串口"},
      {d.CombBaud, "波特率"},
      {d.Edt_Port, "屏幕端口"},
      {d.IPEdit, "IP地址"},
      {d.Edt_Name, "名称"},
      {d.SpEd_Width, "横向点数"},
      {d.SpEd_High, "纵向点数"},
      {d.Comb_Px, "屏型"},
      {d.Comb_MkStyle, "点阵"},
      {d.Combo_DataFlow, "数据"},
      {d.Comb_RAM, "Flash"},
      {d.Comb_Freqy, "分频倍数"},
      {d.Comb_DataOff, "行顺序"},
      {d.ListV_Page, "显示屏列表"},
      {d.BitBtn2, "关闭"},
      {d.BitBtn3, "加载"},
      {d.Btn_Connect, "连接"},
      {d.Check_AutoRevT, "自动校时"},
  };
  for (const auto& [w, name] : named) {
    EXPECT_EQ(w->accessibleName(), FromUtf8(name)) << name;
    // Caption checks what a screen reader hears, which for combo boxes comes from the related
    // label rather than from accessibleName.
    EXPECT_EQ(Caption(w), FromUtf8(name)) << name;
  }
  // The figures read as they are shown.
  EXPECT_EQ(Accessible(d.Lbl_Smdp), FromUtf8("扫描点频： 8.3MHz"));
  EXPECT_EQ(Accessible(d.Lbl_MaxPage), d.Lbl_MaxPage->text());
  EXPECT_FALSE(d.Lbl_MaxPage->accessibleDescription().isEmpty());

  // An empty callback, since this prompt is only inspected and never accepted.
  TPasswordDlg prompt(nullptr, folder_, prompter_, {});
  EXPECT_EQ(Accessible(prompt.Password), FromUtf8("键入密码"));
  EXPECT_EQ(Accessible(prompt.OKBtn), FromUtf8("确定"));
  EXPECT_EQ(Accessible(prompt.CancelBtn), FromUtf8("关闭"));
}

// What every named control of the dialog shows: its text or value, its
// items, whether it is enabled and shown.
std::map<std::string, std::string> Shown(TFrm_Preset& d) {
  std::map<std::string, std::string> shown;
  // Keys are object names, so a widget whose name repeats overwrites the earlier entry.
  // isVisibleTo(&d) keeps the result independent of whether the window is mapped.
  for (QWidget* w : d.findChildren<QWidget*>()) {
    if (w->objectName().isEmpty() || w->objectName().startsWith("qt_")) continue;
    QString s = QString("enabled=%1 visible=%2").arg(w->isEnabled()).arg(w->isVisibleTo(&d));
    if (auto* c = qobject_cast<QComboBox*>(w)) {
      s += " [" + c->currentText() + "] of";
      for (int i = 0; i < c->count(); ++i) s += " " + c->itemText(i);
    } else if (auto* sp = qobject_cast<QSpinBox*>(w)) {
      s += QString(" %1 up to %2").arg(sp->value()).arg(sp->maximum());
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
      s += " " + e->text();
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
      s += " " + l->text();
    } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
      s += QString(" checked=%1").arg(b->isChecked());
    } else if (auto* list = qobject_cast<QListWidget*>(w)) {
      s += QString(" row %1 of %2").arg(list->currentRow()).arg(list->count());
    } else if (auto* ip = qobject_cast<TIPEdit*>(w)) {
      s += " " + ip->IPString();
    }
    shown[w->objectName().toStdString()] = s.toStdString();
  }
  return shown;
}

enum class BadDisk { Full, ReadOnly };

// Runs each test once for a full disk and once for a read-only one.
class PresetOnBadDiskTest : public PresetDialogTest, public ::testing::WithParamInterface<BadDisk> {
 protected:
  // One RS485 screen far from the form's design values (QK-M40, 64 × 16,
  // empty lists), down to "−", which is off here and on in the bare form.
  static TScreenRecord Stored() {
    // Starts from the default record and changes each field it sets, then normalises the record
    // before returning it.
    TScreenRecord r = DefaultScreenRecord();
    r.SetModel(2);
    r.SetName(Utf8ToGbk("东门"));
    r.SetCommType(kCommRS485);
    r.SetBaudRate(28800);
    r.SetComPort(3);
    r.SetWidth(160);
    r.SetHeight(48);
    r.SetColourMode(2);
    r.SetModuleStyle(1);
    r.SetDataFlow(1);
    r.SetMemoryKB(1024);
    r.SetDividerCode(22);  // divider 6, row order "+1"
    return NormaliseScreenRecord(r, {1});
  }
  // Writes a setup with one screen (last 0, current 0) and its SetPIng1 frame, with the frame's
  // first byte set to screen number 1.
  static void WriteStored(const WorkFolder& folder) {
    TScreenTable table{};
    table[0] = Stored();
    SaveScreenSetup(folder, 0, 0, table);
    Bytes frame = ScreenParameterFrame(table[0]);
    frame[0] = 1;
    folder.WriteWhole(WorkFiles::SetPIng(1), frame);
  }
  // Snapshots every file in the folder by name and contents, so a later comparison catches any
  // write, creation or removal.
  std::map<std::string, Bytes> Files() const {
    std::map<std::string, Bytes> files;
    for (const auto& e : std::filesystem::directory_iterator(Dir()))
      files[e.path().filename().string()] = ReadFile(e.path().filename().string());
    return files;
  }
};

// The open's own write of the screen's files fails: the dialog still shows
// the stored screen as any open does, says why once, and writes nothing;
// with room again, "+" goes on from that screen.
TEST_P(PresetOnBadDiskTest, OpenShowsTheStoredScreenAndTheError) {
  std::map<std::string, std::string> normal;
  {
    // The reference open uses its own folder, table and prompter, and the braces destroy all of
    // them before the bad-disk part starts.
    TempDir elsewhere;
    const WorkFolder folder(elsewhere.Path());
    WriteStored(folder);
    TScreenTable table{};
    std::int32_t last = 0, current = 0;
    ScriptedPrompter prompter;
    TFrm_Preset d(nullptr, {table, last, current}, folder, prompter, Hooks());
    d.show();
    normal = Shown(d);
    ASSERT_TRUE(prompter.Messages().empty());
  }
  // The reference dialog must show the stored model before its controls are used as the expected
  // state.
  ASSERT_NE(normal["Comb_ConTrType"].find("[QK-M40PN]"), std::string::npos) << normal["Comb_ConTrType"];

  WriteStored(folder_);
  const auto stored = Files();
  SmallDisk disk(Dir());
  // The test is skipped when the small disk cannot be mounted.
  SKIP_UNLESS_MOUNTED(disk);
  const bool full = GetParam() == BadDisk::Full;
  if (full)
    disk.Fill();
  else
    disk.SetReadOnly(true);
  TFrm_Preset d(nullptr, Refs(), folder_, prompter_, Hooks());
  d.show();
  Activate(&d);

  ASSERT_EQ(prompter_.Messages().size(), 1u);
  const ShownMessage& error = prompter_.Messages()[0];
  EXPECT_EQ(error.icon, MsgIcon::Error);
  // The one error names the SetPIng1 path and the system's text for ENOSPC or EROFS.
  EXPECT_NE(error.text.find((Dir() / "SetPIng1").string()), std::string::npos) << error.text;
  EXPECT_NE(error.text.find(std::strerror(full ? ENOSPC : EROFS)), std::string::npos) << error.text;
  const auto shown = Shown(d);
  // at() throws if a control from the reference open is missing here, so a missing widget fails
  // the test too.
  for (const auto& [name, state] : normal) EXPECT_EQ(shown.at(name), state) << name;
  EXPECT_EQ(d.Edt_Name->text(), FromUtf8("东门"));
  EXPECT_EQ(d.CombBaud->currentText(), "28800");
  EXPECT_EQ(d.SpEd_Width->value(), 160);
  EXPECT_EQ(d.Comb_DataOff->currentText(), "+1");
  EXPECT_TRUE(d.SpBtn_Add->isEnabled());
  EXPECT_FALSE(d.SpBtn_Dec->isEnabled());
  // Byte-equal to the snapshot taken before the disk went bad: the failed open wrote nothing.
  EXPECT_EQ(Files(), stored);

  if (full)
    disk.Free();
  else
    disk.SetReadOnly(false);
  prompter_.Clear();
  // Presses "+" by keyboard: Tab reaches it and Space activates it.
  ASSERT_TRUE(TabTo(d.SpBtn_Add));
  PressKey(Qt::Key_Space, " ");
  ASSERT_EQ(d.ListV_Page->count(), 2);
  EXPECT_EQ(d.ListV_Page->currentRow(), 1);
  // A new screen behind an RS485 one takes its line and its baud rate.
  EXPECT_EQ(d.Comb_SendType->currentText(), "RS485");
  EXPECT_EQ(d.CombBaud->currentText(), "28800");
  const Bytes setup = ReadFile("SysSetup");
  ASSERT_EQ(setup.size(), 4 + 2 * kScreenRecordSize);
  TScreenRecord first;
  std::copy_n(setup.begin() + 4, kScreenRecordSize, first.bytes.begin());
  // Adding a screen rewrote the first record exactly as stored.
  EXPECT_EQ(first, Stored());
  EXPECT_TRUE(FileExists("SetPIng2"));
  EXPECT_TRUE(prompter_.Messages().empty());
}

INSTANTIATE_TEST_SUITE_P(FullAndReadOnly, PresetOnBadDiskTest,
                         ::testing::Values(BadDisk::Full, BadDisk::ReadOnly),
                         [](const auto& info) { return info.param == BadDisk::Full ? "Full" : "ReadOnly"; });

}  // namespace
