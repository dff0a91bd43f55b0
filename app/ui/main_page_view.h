#pragma once
// The main area's page view in the main window: the file-list panel's
// requests, the page shown on Img_Screen (EditedPage) and the effect group
// that edits the selected page's entry. The formats are in editor/page_file.h
// and editor/render/page_image.h; this maps the window's controls to them.
#include <QImage>
#include <QObject>
#include <cstdint>
#include <span>
#include <string>

#include "editor/main_area_selection.h"
#include "editor/page_file.h"
#include "editor/screen_document.h"
#include "platform/prompter.h"
#include "platform/work_folder.h"

class TFrm_Main;

class MainPageView : public QObject {
 public:
  // `window` holds the panel, the effect group and the page image; it and
  // `doc` outlive the view.
  MainPageView(TFrm_Main& window, ScreenDocument& doc, const WorkFolder& folder, Prompter& prompter);

  // Wires the file-list panel's requests and the effect group's edits to the
  // window's handlers; once, when the panes are built.
  void Connect();

  // The page of the current screen shown on Img_Screen (0: none).
  int EditedPage() const { return editedPage_; }
  // The canvas no longer belongs to a page of the screen shown.
  void ForgetEditedPage() { editedPage_ = 0; }

  void ShowFirstPage(int index);
  // Page k of Ping<N>.imf of the panel's screen onto Img_Screen; its entry
  // fills the effect controls without raising their change handlers. k = 0
  // fills the page image black.
  void ShowPage(int page);
  ImfPageRead DecodeImfPage(const TScreenRecord& screen, const std::string& fileName, int page,
                            QImage& bitmap);
  void WritePageEffect(int inEffect, int outEffect, int runSpeed, int stayTime);

  // The effect group's change handlers.
  void InModeChanged();
  void RunSpeedChanged();
  void ShowTimeChanged();
  void SpreadClicked();

 private:
  void ApplyPageSelection(const MainSelectionView& view);
  void OpenOrCloseTimeTool(int page);
  void FitWindowToTimeTool();

  TFrm_Main& window_;
  ScreenDocument& doc_;
  int editedPage_ = 0;

  const WorkFolder& folder_;
  Prompter& prompter_;
};
