#pragma once
// The screen-parameter dialog: the technician's window onto the screen
// table. Every user edit goes straight into the selected screen's record
// through the rules of settings/screen_params.h, and the window then shows
// the record as those rules left it, with its signals blocked, so nothing is
// ever pending in the window.
#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "link/area_senders.h"
#include "settings/screen_list.h"
#include "settings/screen_params.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class TIPEdit;
class QSpinBox;
class QTabWidget;
class QToolButton;
class WorkFolder;
class Prompter;

// What the dialog asks of the program around it.
struct PresetHooks {
  // After the close: the screens changed; rebuild the screen tree and select
  // the screen node with this label ("<N>-<name>").
  std::function<void(const QString& screenLabel)> screensChanged;
  // Empties the main window's eight time-area slots.
  std::function<void()> clearTimeAreas;
  // The serial ports offered, "COM<n>" (default: those of this system).
  std::function<std::vector<std::string>()> serialPorts;
  // The main window's link: a SendContext for the dialog's sends (its
  // notify is the main window's end of a transfer). Without it "加载" and
  // "设置" stay off.
  std::function<SendContext()> sendContext;
  // "连接": the main window connects its client socket to the record.
  std::function<void(const TScreenRecord&)> connectScreen;
  // After a screen was removed (the screens behind it moved down one index):
  // the link's running transfer follows its screen.
  std::function<void(int index)> screenRemoved;
  // IPDelay, which "设置" stores.
  std::int32_t* ipDelay = nullptr;
};

class TFrm_Preset : public QDialog {
  Q_OBJECT
 public:
  TFrm_Preset(QWidget* owner, ScreenListRefs screens, const WorkFolder& folder, Prompter& prompter,
              PresetHooks hooks = {});

  // ShowScreenParams: normalises the record of `index`, rewrites its files
  // and shows it.
  void ShowScreenParams(int index);

  // --- Controls, by their names ---
  QLabel* Label1;
  QListWidget* ListV_Page;
  QToolButton *SpBtn_Add, *SpBtn_Dec;
  QCheckBox* Chk_SelectAll;
  QCheckBox* Check_AutoRevT;
  QLineEdit *Edt_Hour, *Edt_Minute;
  QLabel *Lbl_Hour, *Lbl_Minute, *Lbl_State;
  QToolButton *SpinBtn_HourUp, *SpinBtn_HourDown, *SpinBtn_MinuteUp, *SpinBtn_MinuteDown;
  QPushButton *Btn_Connect, *BitBtn3, *BitBtn2;
  QTabWidget* RzPageControl1;
  QWidget *TabSheet1, *TabShet_IP, *TabSht_Scan;
  QComboBox *Comb_ConTrType, *Comb_SendMode, *Comb_SendType, *CombCOMM, *CombBaud;
  QLabel *Label28, *Lbl_Bin1, *Lbl_Bin2, *Lbl_MaxConArea;
  QGroupBox* GrpBox_IP;
  QSpinBox* Edt_Port;
  TIPEdit* IPEdit;
  // Network tab (model 4).
  TIPEdit *IPEdit_Old, *IPEdit_New;
  QSpinBox *Edt_OldPort, *Edt_NewPort;
  QComboBox* edt_ReIPDelay;
  QLabel *Lbl_Baud2, *RzLabel5;
  QPushButton* RzButton1;
  // Scan tab (model 4).
  QLabel* Img_Scan;
  QGroupBox *RzGroupBox1, *RzGroupBox2;
  QRadioButton *RadScan_Sixteen, *RadScan_Eight, *RadScan_Four, *RadScan_Two, *RadScan_One;
  QComboBox* Comb_Scan;
  QLabel* RzLabel6;
  QLineEdit* Edt_Name;
  QSpinBox *SpEd_Width, *SpEd_High;
  QComboBox *Comb_Px, *Comb_MkStyle, *Combo_DataFlow, *Comb_RAM, *Comb_Freqy, *Comb_DataOff;
  QLabel *Label6, *Lbl_DataOff, *Lbl_Freqy;
  QLabel *Lbl_Smdp, *Lbl_Sxzp, *Lbl_MaxPage, *Lbl_ConArea;
  // Labels of the serial and network controls, enabled with them.
  QLabel *Lbl_SendType, *Lbl_Comm, *Lbl_Baud, *Lbl_Port, *Lbl_IP;

 public slots:
  void ListV_PageClick();
  void SpBtn_AddClick();
  void SpBtn_DecClick();
  void BitBtn2Click();
  void BitBtn3Click();
  void Btn_ConnectClick();
  void RzButton1Click();
  void Check_AutoRevTClick();
  // A model-4 card took its new address: the record already holds it (the
  // link stored it), so the dialog shows its screen again.
  void ShowNewCardAddress();

 protected:
  void done(int result) override;

 private:
  void FormCreate();
  // False when SysSetup could not be read (the error was shown).
  bool LoadScreenList();
  void FormClose();
  void BuildControls();
  void ConnectControls();
  // Stores a user edit into the current record and shows the result.
  void Apply(const PresetEdit& edit);
  void ApplyMemory(int position);
  void ApplyBaudRate(int position);
  void ApplySendType(int position);
  void Render(const PresetView& view);
  // Puts a page's tab into the tab bar or takes it out.
  void ShowTab(QWidget* page, const QString& caption, bool shown);
  void RenderScan(const ScanView& scan);
  void RenderAutoTime(const PresetView& view);
  // CombCOMM shows the record's port, also one that has no device here.
  void ShowComPort(const QString& port);
  void BuildNetworkTab();
  void BuildScanTab();
  void ConnectTabs();
  // The end of the dialog's own serial send: Lbl_State.
  void WMSendDone(const TransferResult& result);
  void ApplyAutoTime();
  void TimeEdited(QLineEdit* edit, int max);
  void SpinTime(QLineEdit* edit, bool up, int max);
  void SetTimeControlsEnabled(bool enabled);
  QRadioButton* ScanRadio(int mode) const;
  void RenameListLines();
  TScreenRecord& Current();
  PresetContext Context() const;

  ScreenListRefs screens_;
  const WorkFolder& folder_;
  Prompter& prompter_;
  PresetHooks hooks_;
  bool closed_ = false;
  // The ports found on this system; an item after them is the record's own.
  int foundPorts_ = 0;
};

// The menu item "设置屏参": the password prompt, and on the right password the
// screen-parameter dialog, both modal over `owner`.
void OpenScreenParams(QWidget* owner, ScreenListRefs screens, const WorkFolder& folder, Prompter& prompter,
                      PresetHooks hooks = {});
