#pragma once
// The main window's side of the subtitle area: the panel in GrpDownTitle
// asks for what belongs to the window (change flag, send controls, the main
// page, the status panel) through its signals, and the band takes its turns
// in the effect preview on Timer4 and Timer5.
#include <QObject>
#include <memory>

#include "editor/screen_document.h"
#include "platform/prompter.h"
#include "platform/work_folder.h"

class SubtitleTurns;
class TFrm_Main;

class MainSubtitleView : public QObject {
 public:
  // `window` holds the panel and the preview; it and `doc` outlive the view.
  MainSubtitleView(TFrm_Main& window, ScreenDocument& doc, const WorkFolder& folder, Prompter& prompter);
  ~MainSubtitleView() override;

  // Wires the panel's requests and makes the window's TitlePreview; once,
  // when the panes are built.
  void Connect();
  // Hands each main page's turn of the effect preview to the band; once the
  // preview exists.
  void ConnectPreview();
  // The panel from Title<N>.Txt and Title<N>.imf of screen `index`.
  void LoadTitleArea(int index);
  // The display mode back to scrolling, as at creation and at each show.
  void ResetMode() { mode_ = 16; }

 private:
  TFrm_Main& window_;
  ScreenDocument& doc_;
  // The subtitle's display mode (16: scrolling).
  int mode_ = 16;
  std::shared_ptr<SubtitleTurns> turns_;

  const WorkFolder& folder_;
  Prompter& prompter_;
};
