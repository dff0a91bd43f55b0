#pragma once
// The subtitle group of the main window (inside GrpDownTitle): the text edit
// Edt_Title with its byte count, style, speed, stay time, font and colour,
// the import button and the send button, and the drawing of the subtitle
// strip Img_Title. It owns the subtitle's work files through editor/subtitle.h
// and the conversions of editor/render/subtitle_render.h; what belongs to the
// window (change flags, send controls, the main page, sending) is asked for
// through signals, connected directly so they run before the handler goes on.
#include <QImage>
#include <QWidget>
#include <functional>
#include <string>

#include "platform/command_guard.h"
#include "platform/prompter.h"
#include "platform/work_folder.h"

class QComboBox;
class ScreenDocument;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;
struct SubtitleTextStyle;

class SubtitlePanel : public QWidget {
  Q_OBJECT

 public:
  // The panel edits the subtitle of screens of `doc`, which outlives it.
  SubtitlePanel(ScreenDocument& doc, const WorkFolder& folder, Prompter& prompter, QWidget* parent = nullptr);

  // The strip the panel draws into (Img_Title of the work area). The work
  // area makes it anew for some screens, so the window hands over a source
  // that names the strip of the moment, never a pointer kept from before.
  void SetTitleStrip(QLabel* strip) {
    strip_ = [strip] { return strip; };
  }
  void SetTitleStripSource(std::function<QLabel*()> source) { strip_ = std::move(source); }

  // TFrm_Main.LoadTitleArea: the panel from Title<N>.Txt and Title<N>.imf of
  // screen `screenIndex`. Runs no change handler and raises no change flag.
  void LoadTitleArea(int screenIndex);
  // BitBtn5Click, the conversion step.
  void BitBtn5Click();
  // The handlers, also callable by the window and by tests.
  void Edt_TitleKeyUp();
  void Edt_TitleExit();
  void Comb_TitleStyleChange();
  void Comb_TitleSpeedChange();
  void SpinEdt_TitleShowTimeChange();
  void Comb_FontChange();
  void SpedBtn_TitleAddClick();
  void SpeedButton1Click();
  // ApplyTitleStyle: the controls of the style, page 1 onto the strip, and
  // every entry of Title<N>.imf rewritten from the controls.
  void ApplyTitleStyle();

  // The subtitle display mode of the last load (16 until a file says else).
  int DisplayMode() const { return displayMode_; }
  int ScreenIndex() const { return screenIndex_; }

  QLineEdit* Edt_Title = nullptr;
  QLabel* Lbl_TitleLength = nullptr;
  QComboBox* Comb_TitleStyle = nullptr;
  QLabel* Label11 = nullptr;  // "运行速度"
  QComboBox* Comb_TitleSpeed = nullptr;
  QLabel* Label7 = nullptr;  // "停留时间"
  // Its own arrows stand for SpinButton1.
  QSpinBox* SpinEdt_TitleShowTime = nullptr;
  QComboBox* Comb_Font = nullptr;
  QComboBox* Comb_TitleColor = nullptr;
  QToolButton* SpedBtn_TitleAdd = nullptr;
  // The window connects it to its send (BitBtn_TitleClick).
  QPushButton* BitBtn_Title = nullptr;
  // Hidden, as they were: the conversion, its twin and the text save.
  QPushButton* BitBtn5 = nullptr;
  QPushButton* transition = nullptr;
  QPushButton* SpeedButton1 = nullptr;

 signals:
  // SubtitleChanged := 1.
  void subtitleChanged();
  // TFrm_Main.UpdateTitleSendControls for the current screen.
  void titleSendControlsRequested();
  // Before a conversion: ApplyScreenToView for the current screen.
  void viewRefreshRequested();
  // After a conversion: LoadTimeTemperatureSettings, page 1 of Ping<N>.imf
  // onto Img_Screen, UpdateMainSendControls.
  void conversionFinished();
  // Comb_TitleStyleChange also reloads the main file list.
  void mainFileListRequested();
  // Status panel 2 is cleared by every conversion.
  void statusCleared();
  // UpdateMainSendControls alone (a failed import).
  void mainSendControlsRequested();
  // A stored subtitle page was decoded: the page-edit undo history starts
  // again from the page image as it is now.
  void titlePageDecoded();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Edt_TitleChange();
  void SaveTitleText();
  bool TextIsBlank() const;
  std::string TextGbk() const;
  SubtitleTextStyle TextStyle() const;
  void ShowStrip(const QImage& image);
  void ShowStoredPage();
  void ApplyColourList(int colourMode);
  void ShowStyleControls(int style);

  ScreenDocument& doc_;
  QLabel* Strip() const { return strip_ ? strip_() : nullptr; }

  std::function<QLabel*()> strip_;
  int screenIndex_ = 0;
  int displayMode_ = 16;
  // A save that fails is shown once per run of failures, not on every key.
  RepeatingGuard saveGuard_;

  const WorkFolder& folder_;
  Prompter& prompter_;
};
