#pragma once
// The clock and count-time tool window: places clock and count-time areas
// on the current screen's time page and downloads the clock glyphs to the
// card. The areas are the main window's eight slots (TimeAreaLabels); every
// edit changes the current slot, its label, and rewrites SignTime<N>.
//
// It is a dock widget of the main window: docked beside the screen view, or
// floated off as a tool window above the main window and docked back. A
// dock widget is also what screen readers announce as a window.
#include <QDockWidget>
#include <atomic>
#include <memory>

#include "editor/time_tool.h"
#include "editor/ui/time_area_labels.h"
#include "platform/prompter.h"
#include "platform/work_folder.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QKeyEvent;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTimeEdit;
class TFrm_Main;

// The glyph font lives in this window's own font and size lists: each visit
// starts from "宋体" 12 and takes the screen's stored choice, if any.
class TFrm_Time : public QDockWidget, private GlyphFontHolder {
  Q_OBJECT
 public:
  TFrm_Time(TFrm_Main& main, const WorkFolder& folder, Prompter& prompter, QWidget* parent = nullptr);
  ~TFrm_Time() override;

  // Copies slot `slot` into the controls (the label was clicked or added).
  void ShowTimeAreaSettings(int slot);

  QTabWidget* PageControl1;
  QWidget *TabSheet1, *TabSheet2, *TabSheet3;
  // Clock tab.
  QCheckBox *CheckBox_Day, *CheckBox_Week, *CheckBox_Hour;
  QComboBox *ComboBox_Day, *ComboBox_Week, *ComboBox_Hour, *Comb_TimeColor;
  QSpinBox *SpEdt_X, *SpEdt_Y;
  // Count-time tab.
  QDateEdit* DateTime_Rockon;
  QTimeEdit* DateTime_Rockon2;
  QPushButton *BitBtn_Rockon, *BitBtn_DelRockon;
  QRadioButton *Radio_Second, *Radio_Minute, *Radio_Hour, *Radio_Day, *Radio_Week;
  QComboBox* Comb_RockonColor;
  QSpinBox *SpEdt_X2, *SpEdt_Y2;
  // Glyph tab.
  QComboBox *Comb_Font, *Comb_FontSize, *edt_IPDelay;
  QPushButton* Button1;
  QLabel *Label9, *Label10;
  QPushButton* BitBtn_Send;

  void CheckBoxClick(ClockPart part);
  void ComboBoxPartChange(ClockPart part);
  void Comb_TimeColorChange();
  void Comb_RockonColorChange();
  void PositionChange(bool countTime);
  void BitBtn_RockonClick();
  void BitBtn_DelRockonClick();
  void DateTime_RockonChange();
  void RadioUnitClick();
  void Comb_FontClick();
  void Comb_FontSizeClick();
  void Button1Click();
  void BitBtn_SendClick();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void FormCreate();
  QWidget* BuildClockTab();
  QWidget* BuildCountTab();
  QWidget* BuildGlyphTab();
  int ScreenNumber() const;
  QCheckBox* BoxOf(ClockPart part) const;
  QComboBox* ListOf(ClockPart part) const;
  CountUnit ChosenUnit() const;
  LocalDateTime Target() const;
  // The current slot when it has a label of the wanted kind, else 0.
  int CurrentOf(bool countTime) const;
  int FreeSlot() const;
  bool RefuseWhenFull();
  SignTimeFont GlyphFont() const override;
  // The font block of SignTime<N> as loaded: shown in the glyph tab.
  void ShowGlyphFont(const SignTimeFont& font) override;
  // The position editors of the slot's kind get the range of its label and
  // show its place; showing writes nothing.
  void ShowPlace(int slot);
  // After an edit that added or resized the slot's label: a place beyond its
  // range is held to it, in the record and the file.
  void HoldPlace(int slot);
  // A resized label: the selected one's editors follow, and any label is
  // kept on the image.
  void LabelResized(int slot);

  TFrm_Main& main_;
  TimeAreaLabels& areas_;
  bool filling_ = false;  // the program fills controls: no handler runs
  std::shared_ptr<std::atomic<int>> glyphDelay_;

  const WorkFolder& folder_;
  Prompter& prompter_;
};
