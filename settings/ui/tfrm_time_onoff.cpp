/*
 * Edits the timed power on/off settings of one screen: three groups, each a checkbox with an
 * on-time and an off-time edit. Each check click, and each key release in or focus exit from a
 * time edit, runs the group rules through CheckGroupsAndBuildCommand. That may warn, empty the
 * edited time, update the warning label and the send button, and on acceptance write the command
 * file and the settings file. The settings file is read once in FormCreate; while it is
 * unreadable, keepUnreadFile_ stops every save until the user edits something. The send button's
 * state combines what the rules allow with what the main window's link allows, and a send rewrites
 * both files from the shown values first.
 */
#include "settings/ui/tfrm_time_onoff.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include "editor/screen_table.h"
#include "editor/work_files.h"
#include "platform/command_guard.h"
#include "platform/prompter.h"
#include "platform/render/qt_text.h"
#include "platform/ui/led_input_style.h"
#include "platform/work_folder.h"

namespace {

// A label whose text the program changes: screen readers read the shown
// text, the description says what it is for.
QLabel* Figure(const char* name, const char* purpose, QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setObjectName(name);
  l->setAccessibleDescription(FromUtf8(purpose));
  return l;
}

QLabel* Caption(const char* name, const char* text, QWidget* parent) {
  auto* l = new QLabel(FromUtf8(text), parent);
  l->setObjectName(name);
  return l;
}

}  // namespace

// ------------------------------------------------------------ send button

void TimedSendButton::SetRulesAllow(bool allow) {
  // Rules are one of three conditions that Refresh combines, so a false here keeps the button off
  // whatever the link says.
  rules_ = allow;
  Refresh();
}

void TimedSendButton::LinkReleased() {
  // Set back to true from the notify of this dialog's own send; the running query in Refresh still
  // holds the button off while a transfer runs.
  link_ = true;
  Refresh();
}

void TimedSendButton::Refresh() {
  // Enabled only when rules and link both allow and no transfer is running; without a running
  // query, no transfer counts as running.
  const bool want = rules_ && link_ && !(running_ && running_());
  // Nothing to do when the state already matches: forced-disabled with want false, or not forced
  // with want true.
  if (testAttribute(Qt::WA_ForceDisabled) != want) return;
  // applying_ marks the change as the button's own, so changeEvent does not take it for the link's
  // word and overwrite link_.
  applying_ = true;
  setEnabled(want);
  applying_ = false;
}

void TimedSendButton::changeEvent(QEvent* e) {
  // A change the button did not make itself is the link's word: remember
  // it, then show what rules and link allow together.
  if (e->type() == QEvent::EnabledChange && !applying_) {
    // Example: the link calls setEnabled(false) during a transfer, link_ becomes false, and the
    // button stays off until LinkReleased or an outside setEnabled(true).
    link_ = !testAttribute(Qt::WA_ForceDisabled);
    Refresh();
  }
  QPushButton::changeEvent(e);
}

// ------------------------------------------------------------ dialog

TFrm_TimeONOFF::TFrm_TimeONOFF(QWidget* owner, int screenIndex, std::string screenNameUtf8,
                               const WorkFolder& folder, Prompter& prompter, TimeOnOffHooks hooks)
    : QDialog(owner),
      screenIndex_(screenIndex),
      screenName_(std::move(screenNameUtf8)),
      hooks_(std::move(hooks)),
      folder_(folder),
      prompter_(prompter) {
  setObjectName("Frm_TimeONOFF");
  setWindowTitle(FromUtf8("定时开关"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setFont(QFont(FromUtf8("宋体")));
  // BuildControls must run first: FormCreate reads the checkboxes and edits that it creates.
  BuildControls();
  FormCreate();
}

void TFrm_TimeONOFF::BuildControls() {
  GroupBox1 = new QGroupBox(FromUtf8("定时设置"), this);
  GroupBox1->setObjectName("GroupBox1");
  GroupBox1->setAccessibleName(GroupBox1->title());
  auto* grid = new QGridLayout(GroupBox1);
  // Tables of field addresses let one loop fill the named fields group by group.
  QCheckBox** checks[] = {&Check_No1, &Check_No2, &Check_No3};
  QLineEdit** ons[] = {&MaskEdt_On1, &MaskEdt_On2, &MaskEdt_On3};
  QLineEdit** offs[] = {&MaskEdt_Off1, &MaskEdt_Off2, &MaskEdt_Off3};
  QLabel** labels[] = {&Label1, &Label2, &Label3, &Label4, &Label5, &Label6};
  for (int g = 1; g <= kPowerGroupCount; ++g) {
    const QString group = FromUtf8("第%1组").arg(g);
    auto* box = new QCheckBox(GroupBox1);
    box->setObjectName(QStringLiteral("Check_No%1").arg(g));
    box->setAccessibleName(group);
    *checks[g - 1] = box;
    grid->addWidget(box, g - 1, 0);
    for (int side = 0; side < 2; ++side) {
      const bool on = side == 0;
      // Time numbers run 1 to 6, odd for on and even for off: group 2, off side gives k = 2*2-1+1
      // = 4, so Label4 and MaskEdt_Off2, the same numbering TimeEdit uses.
      const int k = 2 * g - 1 + side;
      auto* label = new QLabel(FromUtf8(on ? "开机" : "关机"), GroupBox1);
      label->setObjectName(QStringLiteral("Label%1").arg(k));
      *labels[k - 1] = label;
      auto* edit = new QLineEdit(GroupBox1);
      edit->setObjectName(QStringLiteral("MaskEdt_%1%2").arg(on ? "On" : "Off").arg(g));
      edit->setAccessibleName(group + label->text());
      // The mask lets a blank stand in place of a digit, which is why TimeText reads displayText
      // and SetTimeText writes digit by digit.
      edit->setInputMask("99:99");
      edit->setMaxLength(static_cast<int>(kTimeTextLength));
      edit->setFixedWidth(56);
      edit->setStyleSheet(LedInputStyle("QLineEdit"));
      label->setBuddy(edit);
      (on ? *ons[g - 1] : *offs[g - 1]) = edit;
      grid->addWidget(label, g - 1, 1 + 2 * side);
      grid->addWidget(edit, g - 1, 2 + 2 * side);
    }
  }

  Panel1 = new QFrame(this);
  Panel1->setObjectName("Panel1");
  Panel1->setFrameShape(QFrame::StyledPanel);
  auto* help = new QVBoxLayout(Panel1);
  Image1 = new QLabel(Panel1);
  Image1->setObjectName("Image1");
  Shape1 = new QFrame(Panel1);
  Shape1->setObjectName("Shape1");
  Shape1->setFrameShape(QFrame::HLine);
  Label8 = Caption("Label8", ".每组开关机时间", Panel1);
  Label9 = Caption("Label9", ".每组开关机时间", Panel1);
  Label10 = Caption("Label10", "值之间不得互相嵌套；", Panel1);
  Label11 = Caption("Label11", "间隔须大于5分钟；", Panel1);
  // The gap refusal leaves no message box: this label is where the user
  // learns why the time was emptied, so it is shown.
  Lbl_Warn = Figure("Lbl_Warn", "设定警告", Panel1);
  Lbl_Warn->setStyleSheet("QLabel { color: red; }");
  Lbl_Warn->setWordWrap(true);
  for (QWidget* w :
       std::initializer_list<QWidget*>{Image1, Label8, Label9, Shape1, Label10, Label11, Lbl_Warn})
    help->addWidget(w);
  help->addStretch();

  Lbl_State = Figure("Lbl_State", "发送结果", this);
  Btn_SendTimeONFF = new TimedSendButton(FromUtf8("发送"), this);
  Btn_SendTimeONFF->setObjectName("Btn_SendTimeONFF");
  Btn_SendTimeONFF->setAccessibleName(Btn_SendTimeONFF->text());
  Button2 = new QPushButton(FromUtf8("关闭"), this);
  Button2->setObjectName("Button2");
  Button2->setAccessibleName(Button2->text());
  Button2->setAutoDefault(false);
  Btn_SendTimeONFF->setAutoDefault(false);

  auto* top = new QHBoxLayout;
  top->addWidget(GroupBox1, 3);
  top->addWidget(Panel1, 2);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(Lbl_State, 1);
  bottom->addWidget(Btn_SendTimeONFF);
  bottom->addWidget(Button2);
  auto* root = new QVBoxLayout(this);
  root->addLayout(top);
  root->addLayout(bottom);
  setFixedSize(411, 190);

  QWidget* order[] = {Check_No1, MaskEdt_On1, MaskEdt_Off1, Check_No2,        MaskEdt_On2, MaskEdt_Off2,
                      Check_No3, MaskEdt_On3, MaskEdt_Off3, Btn_SendTimeONFF, Button2};
  // Chains the tab order in the listed sequence, each widget after the one before it.
  for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

  // Without the main window's link there is nothing to send through.
  if (hooks_.sendContext)
    Btn_SendTimeONFF->SetRunningQuery([this] {
      const SendContext ctx = hooks_.sendContext();
      return ctx.link && ctx.link->IsTransferRunning();
    });
  else
    Btn_SendTimeONFF->SetRulesAllow(false);

  for (int g = 1; g <= kPowerGroupCount; ++g) {
    // clicked comes from the mouse and from the keyboard alike, and only
    // from the user: both run the rules.
    connect(Check(g), &QCheckBox::clicked, this, [this, g] {
      GuardCommand(prompter_, [&] {
        // A user click counts as an edit: from here on the settings file may be overwritten even
        // if it was unreadable at load.
        keepUnreadFile_ = false;
        // CheckClick first enables or empties the group's edits, so the rules in CheckMouseUp see
        // the new state.
        CheckClick(g);
        CheckMouseUp(g);
      });
    });
  }
  for (int k = 1; k <= 2 * kPowerGroupCount; ++k) {
    // The filter sends the key releases and focus exits of the six edits to TimeKeyUp and
    // TimeExit.
    TimeEdit(k)->installEventFilter(this);
    connect(TimeEdit(k), &QLineEdit::textEdited, this, [this] { keepUnreadFile_ = false; });
  }
  connect(Btn_SendTimeONFF, &QPushButton::clicked, this, &TFrm_TimeONOFF::Btn_SendTimeONFFClick);
  connect(Button2, &QPushButton::clicked, this, &TFrm_TimeONOFF::Button2Click);
}

void TFrm_TimeONOFF::FormCreate() {
  tmeName_ = WorkFiles::TimeOnOffTme(ScreenNumber(screenIndex_));
  // image_ starts as the image of default groups and is replaced when groups are loaded or saved.
  image_ = TmeImage({});
  GuardCommand(prompter_, [&] {
    if (folder_.Exists(tmeName_)) {
      LoadSettings();
    } else {
      // No settings file: the boxes are unchecked as built, so this disables and empties every
      // time edit.
      for (int g = 1; g <= kPowerGroupCount; ++g) CheckClick(g);
    }
  });
  const PowerGroups groups = Groups();
  // With no group checked there is nothing to send, so the rules side of the button starts off.
  if (std::none_of(groups.begin(), groups.end(), [](const PowerGroup& p) { return p.checked; }))
    Btn_SendTimeONFF->SetRulesAllow(false);
}

void TFrm_TimeONOFF::LoadSettings() {
  std::optional<PowerGroups> groups;
  try {
    // Only the first kTmeFileSize bytes are read; a missing file or a thrown read or parse error
    // leaves groups empty.
    if (const auto file = folder_.ReadHeadIfExists(tmeName_, kTmeFileSize)) groups = ParseTme(*file);
  } catch (const std::exception&) {
    // Told below like a short file.
  }
  if (!groups) {
    // The unreadable file is kept: SaveSettings skips until a user edit clears this flag, so
    // opening and closing the dialog does not overwrite it.
    keepUnreadFile_ = true;
    for (int g = 1; g <= kPowerGroupCount; ++g) CheckClick(g);
    prompter_.Warn(TimedPowerText::kTitle, SenderText::kFileNotFound + tmeName_);
    return;
  }
  image_ = TmeImage(*groups);
  for (int g = 1; g <= kPowerGroupCount; ++g) {
    const PowerGroup& p = (*groups)[static_cast<std::size_t>(g - 1)];
    {
      // Blocked so that setting the box raises no signal while the loaded values are put in.
      const QSignalBlocker block(Check(g));
      Check(g)->setChecked(p.checked);
    }
    SetTimeText(2 * g - 1, p.on);
    SetTimeText(2 * g, p.off);
    // Enables the two edits of a checked group; for an unchecked group it also empties them,
    // dropping any times the file held.
    CheckClick(g);
  }
}

void TFrm_TimeONOFF::SaveSettings() {
  if (keepUnreadFile_) return;
  // The file is written from what the dialog shows, and image_ keeps the last image written.
  image_ = TmeImage(Groups());
  folder_.WriteWhole(tmeName_, image_);
}

bool TFrm_TimeONOFF::CheckTimeText(const std::string& text) {
  if (IsValidTimeText(text)) return true;
  prompter_.Warn(TimedPowerText::kInvalidTitle, TimedPowerText::kInvalidInput);
  return false;
}

bool TFrm_TimeONOFF::CheckGroupsAndBuildCommand(int screenIndex, int timeNumber) {
  // Each field of the outcome acts on its own: a message box, emptying the edited time, the
  // warning label text, the rules side of the send button, and writing the files.
  const RuleOutcome r = CheckGroupTimes(Groups(), timeNumber);
  if (!r.message.empty()) prompter_.Warn(TimedPowerText::kTitle, r.message);
  if (r.clearEdited) SetTimeText(timeNumber, kEmptyTime);
  if (r.warning) Lbl_Warn->setText(FromUtf8(*r.warning));
  // sendEnabled is optional: when absent, the rules side is left as it was; when present, it is
  // still false without a send hook.
  if (r.sendEnabled) Btn_SendTimeONFF->SetRulesAllow(*r.sendEnabled && static_cast<bool>(hooks_.sendContext));
  if (r.build) {
    // Built from the groups as shown, after any emptying done above.
    WriteCommandFile(screenIndex, TimedPowerCommand(ScreenNumber(screenIndex), Groups()));
    SaveSettings();
  }
  // The callers use the result to place the focus: a refused time keeps or regains it.
  return r.accepted;
}

void TFrm_TimeONOFF::WriteCommandFile(int screenIndex, const Bytes& bytes) {
  folder_.WriteWhole(WorkFiles::TimeOnOff(ScreenNumber(screenIndex)), bytes);
}

PowerGroups TFrm_TimeONOFF::Groups() const {
  PowerGroups groups;
  for (int g = 1; g <= kPowerGroupCount; ++g) {
    PowerGroup& p = groups[static_cast<std::size_t>(g - 1)];
    p.checked = Check(g)->isChecked();
    p.on = TimeText(2 * g - 1);
    p.off = TimeText(2 * g);
  }
  return groups;
}

void TFrm_TimeONOFF::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!shown_) {
    shown_ = true;
    FormShow();
  }
}

void TFrm_TimeONOFF::FormShow() {
  GroupBox1->setTitle(QString::number(ScreenNumber(screenIndex_)) + "-" + FromUtf8(screenName_) +
                      FromUtf8("定时设置"));
  GroupBox1->setAccessibleName(GroupBox1->title());
}

void TFrm_TimeONOFF::CheckClick(int g) {
  const bool on = Check(g)->isChecked();
  for (int k : {2 * g - 1, 2 * g}) {
    TimeEdit(k)->setEnabled(on);
    // An unchecked group's times are emptied, so Groups and the files carry no time for it.
    if (!on) SetTimeText(k, kEmptyTime);
  }
}

void TFrm_TimeONOFF::CheckMouseUp(int g) {
  QLineEdit* onEdit = TimeEdit(2 * g - 1);
  QLineEdit* offEdit = TimeEdit(2 * g);
  // The on-time is checked first; only if it passes is the off-time checked, with the focus moved
  // to the off edit before that.
  if (CheckGroupsAndBuildCommand(screenIndex_, 2 * g - 1)) {
    if (offEdit->isEnabled()) offEdit->setFocus(Qt::OtherFocusReason);
    CheckGroupsAndBuildCommand(screenIndex_, 2 * g);
  } else if (onEdit->isEnabled()) {
    onEdit->setFocus(Qt::OtherFocusReason);
  }
  // Saved whether the rules passed or not, unless the unreadable file is being kept.
  SaveSettings();
}

void TFrm_TimeONOFF::TimeExit(int k, QWidget* nextFocus) {
  // The group of a time number: k = 3 or 4 gives g = 2.
  const int g = (k + 1) / 2;
  // Leaving for the group's own checkbox or for the close button is no exit: the click runs the
  // rules itself, and a close is not held back by a refusal.
  if (nextFocus != Check(g) && nextFocus != Button2) {
    QLineEdit* edit = TimeEdit(k);
    if (!CheckTimeText(TimeText(k)) || !CheckGroupsAndBuildCommand(screenIndex_, k)) {
      // After the focus change that is under way, not inside it.
      QTimer::singleShot(0, edit, [edit] {
        if (edit->isEnabled()) edit->setFocus(Qt::OtherFocusReason);
      });
    }
  }
  SaveSettings();
}

void TFrm_TimeONOFF::TimeKeyUp(int k) {
  QLineEdit* edit = TimeEdit(k);
  const std::string text = TimeText(k);
  // When CorrectTimeDigits returns a corrected text and caret, that text is put in and the rules
  // wait for a later key.
  if (const auto fix = CorrectTimeDigits(text)) {
    SetTimeText(k, fix->text);
    edit->setCursorPosition(fix->caret);
    return;
  }
  // A time still missing digits keeps the focus, and the send button stays off until the time is
  // complete.
  if (!IsCompleteTimeText(text)) {
    edit->setFocus(Qt::OtherFocusReason);
    Btn_SendTimeONFF->SetRulesAllow(false);
    return;
  }
  if (!CheckGroupsAndBuildCommand(screenIndex_, k)) return;
  // Accepted: the focus moves on, and an on-time also rechecks its off-time, as CheckMouseUp does.
  if (edit->hasFocus()) focusNextChild();
  if (k % 2 == 1) CheckGroupsAndBuildCommand(screenIndex_, k + 1);
}

bool TFrm_TimeONOFF::eventFilter(QObject* watched, QEvent* event) {
  // k is 0 for any watched object that is not one of the six time edits.
  const int k = TimeNumberOf(watched);
  // A closing dialog takes the focus away from its edits; that is no exit.
  if (k == 0 || !isVisible()) return QDialog::eventFilter(watched, event);
  if (event->type() == QEvent::KeyRelease) {
    GuardCommand(prompter_, [&] { TimeKeyUp(k); });
  } else if (event->type() == QEvent::FocusOut) {
    // The focus going to another window (a message box) is no exit from the
    // edit: the dialog's own focus stays in it.
    const auto reason = static_cast<QFocusEvent*>(event)->reason();
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
      GuardCommand(prompter_, [&] { TimeExit(k, QApplication::focusWidget()); });
  }
  return QDialog::eventFilter(watched, event);
}

void TFrm_TimeONOFF::Btn_SendTimeONFFClick() {
  // Without a send hook the button is kept off, and a click that arrives anyway does nothing.
  if (!hooks_.sendContext) return;
  GuardCommand(prompter_, [&] {
    const PowerGroups groups = Groups();
    // The refusal carries its own text and icon; nothing is written in that case.
    if (const auto refusal = CheckBeforeSend(groups)) {
      prompter_.Message(TimedPowerText::kTitle, refusal->message, refusal->icon, MsgButtons::Ok);
      return;
    }
    // What the card gets is what the dialog shows, not the file of an
    // earlier accepted edit.
    keepUnreadFile_ = false;
    SaveSettings();
    WriteCommandFile(screenIndex_, TimedPowerCommand(ScreenNumber(screenIndex_), groups));

    SendContext ctx = hooks_.sendContext();
    // The record is read at send time, so the choice between serial and network follows the
    // screen's current comm type.
    const TScreenRecord rec = ctx.doc->Screen(screenIndex_);
    // Only a serial send ends in this window's status label; the network
    // results are the main window's to show.
    const bool serial = rec.CommType() != kCommNetwork;
    QPointer<TFrm_TimeONOFF> self(this);
    // The main window's notify runs first in every case; the dialog's part runs only while the
    // dialog still exists, which QPointer reports after it is destroyed.
    ctx.notify = [self, serial, mainEnd = ctx.notify](const TransferResult& result) {
      if (mainEnd) mainEnd(result);
      if (!self) return;
      if (serial) self->WMSendDone(result);
      // Gives back the link side that an outside setEnabled(false) took away during the transfer.
      self->Btn_SendTimeONFF->LinkReleased();
    };
    SendTimedPower(ctx, WorkFiles::TimeOnOff(ScreenNumber(screenIndex_)), rec, screenIndex_);
    // Checked again right after the send starts, so the running query turns the button off at
    // once.
    Btn_SendTimeONFF->Refresh();
  });
}

void TFrm_TimeONOFF::WMSendDone(const TransferResult& result) {
  Lbl_State->setText(FromUtf8(
      TimedPowerResultText(result.cardAddress, screenName_, result.result == TransferOutcome::Done)));
  // repaint draws the new text at once rather than on a later pass of the event loop.
  Lbl_State->repaint();
}

void TFrm_TimeONOFF::Button2Click() {
  close();
}

QCheckBox* TFrm_TimeONOFF::Check(int g) const {
  // Any g other than 1 or 2 gives the third box; callers pass 1 to 3.
  return g == 1 ? Check_No1 : g == 2 ? Check_No2 : Check_No3;
}

QLineEdit* TFrm_TimeONOFF::TimeEdit(int k) const {
  QLineEdit* const edits[] = {MaskEdt_On1,  MaskEdt_Off1, MaskEdt_On2,
                              MaskEdt_Off2, MaskEdt_On3,  MaskEdt_Off3};
  // k runs 1 to 6: odd numbers are on-times and even ones off-times, in group order.
  return edits[k - 1];
}

int TFrm_TimeONOFF::TimeNumberOf(const QObject* o) const {
  for (int k = 1; k <= 2 * kPowerGroupCount; ++k)
    if (TimeEdit(k) == o) return k;
  // 0 means the object is not a time edit; eventFilter passes such objects through.
  return 0;
}

std::string TFrm_TimeONOFF::TimeText(int k) const {
  // The shown text keeps a blank where no digit was typed; text() drops it.
  return ToUtf8(TimeEdit(k)->displayText());
}

void TFrm_TimeONOFF::SetTimeText(int k, const std::string& text) {
  // Digit by digit at its own position: the mask would move a digit that
  // follows a blank to the front.
  QLineEdit* edit = TimeEdit(k);
  const QSignalBlocker block(edit);
  edit->clear();
  const QString t = FromUtf8(text);
  // Example "1 :30": '1' goes to position 0, the blank at 1 and the colon at 2 are skipped, '3'
  // and '0' go to 3 and 4, and the blank stays in place.
  for (int i = 0; i < t.size() && i < static_cast<int>(kTimeTextLength); ++i) {
    if (i == 2 || !t[i].isDigit()) continue;
    edit->setCursorPosition(i);
    edit->insert(QString(t[i]));
  }
}
