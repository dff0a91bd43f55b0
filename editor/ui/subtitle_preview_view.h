#pragma once
// The subtitle band's turn in the main window's preview, on the window's
// event loop: one single-shot timer armed for the preview's next due time
// (editor/subtitle_preview.h holds the sequence), and each frame drawn 1:1
// into the strip Img_Title.
//
// The main-area preview drives it: Start() when the preview starts (and the
// screen has a subtitle area), HandOver() after each main page's entry effect
// in place of enabling Timer4, and it goes on with its next page when
// handedBack() arrives (in place of Timer1 being enabled); Stop() when the
// preview is stopped.
#include <QObject>
#include <QTimer>
#include <functional>

#include "editor/subtitle_preview.h"
#include "platform/prompter.h"
#include "platform/work_folder.h"

class QLabel;
class ScreenDocument;

class SubtitlePreviewView : public QObject {
  Q_OBJECT

 public:
  // `doc` and `clock` must outlive the view; the program passes
  // TheSystemClock().
  SubtitlePreviewView(ScreenDocument& doc, Clock& clock, const WorkFolder& folder, QObject* parent = nullptr);

  // The strip of the moment (the work area may make Img_Title anew).
  void SetTitleStripSource(std::function<QLabel*()> source) { strip_ = std::move(source); }
  void Start(int screenIndex);
  void HandOver();
  void Stop();
  // Timer4Timer and Timer5Timer: runs the loads and steps whose time has
  // come and arms the timer for the next one.
  void RunDue();
  bool Running() const { return preview_.Running(); }
  const SubtitlePreview& Preview() const { return preview_; }

 signals:
  void handedBack();

 private:
  void Arm();
  void Draw();

  ScreenDocument& doc_;
  Clock& clock_;
  SubtitlePreview preview_;
  QTimer timer_;
  std::function<QLabel*()> strip_;

  const WorkFolder& folder_;
};
