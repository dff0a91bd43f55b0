#pragma once
// The page image of the main window: the page canvas it shows (selection,
// decorations, saving and settling pending edits, editor/page_save.h) and
// the effect preview (editor/effect_preview.h) that plays the main area's
// pages on it. The logic is in those files; this maps the window's controls.
#include <QObject>
#include <memory>

#include "editor/page_canvas.h"
#include "editor/page_save.h"
#include "editor/screen_document.h"
#include "platform/prompter.h"
#include "platform/work_folder.h"

class EffectPreviewDriver;
class TFrm_Main;

class MainCanvasView : public QObject {
 public:
  // `window` holds the page image and the tool bar; it and `doc` outlive
  // the view. The canvas exists from here on; the controls are wired by
  // Connect once they are built.
  MainCanvasView(TFrm_Main& window, ScreenDocument& doc, const WorkFolder& folder, Prompter& prompter);
  ~MainCanvasView() override;

  PageCanvasModel& Canvas() { return canvas_; }
  EffectPreviewDriver& PreviewDriver() { return *previewDriver_; }

  // The decorations' menu, "全选" of the image's menu, the image's status
  // texts and edit gate, and the effect preview.
  void Connect();
  // The preview's run ends before the widgets it plays on go.
  void StopPreview();

  // The page image shows the canvas as it is now.
  void CanvasChanged();
  // The edit gate of the page image: true while a page node is selected.
  bool IsPageSelected();
  void Decorate(Decoration d);
  // The decorations the current screen's colours allow, as menu states.
  void OfferDecorations();
  void InvertColours();
  void SelectAll();
  // Esc drops the selection; false when there was none to drop.
  bool Escape();
  PageSaveResult SaveEditedPage(const TScreenRecord& screen, int screenIndex, int page);
  // TlBtn_SaveClick.
  void Save();
  void ConfirmSaveImageEdits();
  // TolBtn_PreviewClick, as the button now stands.
  void TogglePreview();

 private:
  void BuildPreview();
  void SetPreviewControls(bool running);

  TFrm_Main& window_;
  ScreenDocument& doc_;
  PageCanvasModel canvas_;
  std::unique_ptr<EffectPreviewDriver> previewDriver_;
  bool previewBusyCursor_ = false;

  const WorkFolder& folder_;
  Prompter& prompter_;
};
