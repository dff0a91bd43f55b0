#pragma once
// The table editor ("表格"): a grid view over a table document fitted to the
// main area of the current screen, with its tool bars, the table properties
// dialog, saving and opening .bls files and a preview of the pages drawn by
// the same renderer the main-area conversion uses.
#include <QDialog>
#include <QImage>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>

#include "platform/prompter.h"
#include "platform/work_folder.h"
#include "tools/render/table_renderer.h"
#include "tools/table_edit.h"

class QAction;
class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QTableView;
class QToolBar;
class QToolButton;
class QScrollArea;
class TColorComboBox;
class TableGridModel;
class TFrmPara;

class TFrm_CellEdit : public QDialog {
  Q_OBJECT
 public:
  // For screen number `screenNumber` (from 1, names the saved file), a screen
  // `screenWidth` wide whose main area is `mainWidth` × `mainHeight`.
  // `folder` is the program folder, `prompter` asks and tells; both outlive
  // the editor.
  TFrm_CellEdit(int screenNumber, std::int32_t screenWidth, std::int32_t mainWidth, std::int32_t mainHeight,
                const WorkFolder& folder, Prompter& prompter, QWidget* parent = nullptr);
  ~TFrm_CellEdit() override;

  // --- Operations the main window and the properties dialog use. ---
  void SetPageGeometry(std::int32_t pageWidth, std::int32_t pageHeight, std::array<std::int32_t, 4> margins,
                       std::int32_t colourModel);
  TableSession::Geometry GetPageGeometry() const { return renderer_.Session().GetPageGeometry(); }
  const std::array<std::int32_t, 4>& Margins() const { return renderer_.Session().Margins(); }
  void LoadTableFile(const std::filesystem::path& path);
  // True once a table file was opened: the table then has line colour and
  // margins of its own, which the properties dialog shows.
  bool TableOpened() const { return tableOpened_; }
  int GetPageCount() { return renderer_.GetPageCount(); }
  void DrawPage(QPainter& painter, const QRect& rect, int page) { renderer_.DrawPage(painter, rect, page); }
  void FitGridToPage(int kind);
  TableDocument& Document() { return renderer_.Document(); }
  // After the document changed under the grid: counts, extents, spans.
  void SyncGrid();

  // --- Handlers. ---
  void TBOpenClick();
  void TBSaveClick();
  void TBColRowClick(int tag);
  void TBMergerClick(int tag);
  void TBAlgainClick(int tag);
  void ToolButtonBoldClick(int tag);
  void ColorComb_backdropColorChange();
  void ColorComb_FontColorChange();
  void Comb_FontNameChange();
  void Comb_FontSizeChange();
  void EasyGrid1SelectCell();
  void PasteClipboard();
  void SpinButton1Click(int step);  // row height
  void SpinButton2Click(int step);  // column width
  void ToolButton3Click();
  void ToolButton1Click();
  void ToolBtnPriorClick();  // previous page
  void ToolBtnNextClick();   // next page

  // The page shown by the preview (null while the preview is off).
  const QImage& PreviewImage() const { return previewImage_; }
  int PreviewPage() const { return page_; }
  bool PreviewOn() const { return previewOn_; }
  // The selected block of cells (the current cell when nothing is selected).
  TableRange Selection() const;

  // Controls, named as the window's designer named them.
  QTableView* EasyGrid1;
  TableGridModel* GridModel;
  QScrollArea* ScrollBox1;
  QWidget *Panel1, *Panel2;
  QLabel* Image1;
  QToolBar *ToolBar1, *ToolBar2, *ToolBar3, *ToolBar4;
  QAction *TBOpen, *TBSave, *TBColRow, *ToolButton22, *ToolButton26, *ToolButton27, *TBMerger, *ToolButton29;
  QAction *TBAlgain, *TBcenter, *TBright, *ToolButtonBold, *ToolButtonItalic, *ToolButton3;
  QAction *ToolBtnPrior, *ToolBtnNext, *ToolButton1;
  TColorComboBox *ColorComb_backdropColor, *ColorComb_FontColor;
  QComboBox *Comb_FontName, *Comb_FontSize;
  QLineEdit *Edt_Height, *Edt_Width;
  QToolButton *SpinButton1Up, *SpinButton1Down, *SpinButton2Up, *SpinButton2Down;
  std::array<QLabel*, 3> StatusPanels{};
  TFrmPara* FrmPara = nullptr;  // made on first use, lives with the editor

 public slots:
  // Every way the window closes but Escape (the close box, the program's
  // end) comes here, and asks first when the table has unsaved changes.
  void reject() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void BuildControls();
  // The text of a cell being typed goes into the table.
  void CommitCellEdit();
  // A cell is being typed and its text differs from the cell's.
  bool CellEditPending() const;
  // The save dialog, then the file; false when the dialog was cancelled.
  bool SaveTable();
  bool FormCloseQuery();
  void ApplyToSelection(const std::function<void(TableCell&)>& change);
  void ShowPreviewPage();
  void UpdatePreviewButtons();
  void StepExtent(QLineEdit* edit, int step, bool cols);

  mutable TableRenderer renderer_;  // its geometry getters are not const
  int screenNumber_;
  bool previewOn_ = false;
  // The table changed since it was opened or saved, or since the window
  // first showed it: Escape does not close the window then, and any other
  // close asks whether to save it.
  bool tableChanged_ = false;
  bool shown_ = false;
  bool tableOpened_ = false;
  // True while the tool bars are set to show the current cell.
  bool showingCell_ = false;
  int page_ = 0, pageCount_ = 0;
  // The table cannot change while the preview shows, so it is laid out once
  // when the preview opens and every page is drawn from that.
  TablePageLayout previewLayout_;
  QImage previewImage_;

  const WorkFolder& folder_;
  Prompter& prompter_;
};
