#pragma once
// The writing pad ("写字板"): a small rich-text editor, sized to the current
// screen's main area, in which the user writes main-area text in the LED
// colours and saves it as rich text for the main area's file list. The main
// window creates it for each use and shows it modally.
#include <QColor>
#include <QDialog>
#include <QString>
#include <QTextDocument>
#include <memory>
#include <string>

#include "platform/prompter.h"
#include "platform/rtf_reader.h"
#include "platform/word_converter.h"
#include "platform/work_folder.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QScrollArea;
class QTextCharFormat;
class QTextEdit;
class QToolBar;
class QToolButton;
class QWidget;

// The pad's text as the rich-text document it saves, and back. A document
// read from a file loses the empty paragraph after its last paragraph mark,
// as a rich-text box never shows it.
RtfDocument PadToRtf(const QTextDocument& doc);
void RtfToPad(const RtfDocument& rtf, QTextDocument& doc);

// Sets the paragraph line spacing of the editor's selection: `spacing`
// twentieths of a line for rule 5, nothing else of the paragraph changes.
void SetLineSpacing(QTextEdit* editor, std::uint8_t spacing, std::uint8_t rule);

class TFrm_Tablet : public QDialog {
  Q_OBJECT
 public:
  // `screenIndex`: the current screen (N - 1); `colourMode`: its ColourMode.
  // `folder` is the program folder, `prompter` asks and tells; both outlive
  // the pad.
  TFrm_Tablet(int screenIndex, int colourMode, const WorkFolder& folder, Prompter& prompter,
              QWidget* parent = nullptr);
  ~TFrm_Tablet() override;

  // The main window's placing of the editor in the scroll box.
  void PlaceEditor(int editorWidth, int editorHeight, int boxClientWidth, int boxClientHeight);
  void FitFormToEditor();
  void SetToolBarColour(const QColor& colour);
  // The converter for Word documents (tests put a stand-in here).
  void SetWordConverter(WordConverter converter);

  void ResetEditor();
  void LoadDocument(const QString& fileName);
  // Asks whether to save unsaved changes before the text is replaced. True
  // when the command may go on: nothing unsaved, No, or Yes and the text
  // saved; false on Cancel or when the save dialog is cancelled.
  bool ConfirmSaveChanges();
  void SetDocumentName(const QString& name);

  // Find and replace, as the find and replace dialogs run them. False when
  // the text is not found (the "not found" message has been shown).
  bool FindNext(const QString& text);
  bool FindFirst(const QString& text);
  bool ReplaceNext(const QString& text, const QString& with);
  int ReplaceAll(const QString& text, const QString& with);

  // Controls (names as in the form).
  QScrollArea* ScrollBox1;
  QWidget* ScrollContent;
  QTextEdit* RichEdit1;
  QWidget* Panel2;
  QComboBox *ComboBox1, *ComboBox3, *ComboBox2;
  QLabel* Label_LineSpace;
  QLineEdit* Edt_LineSpace;
  QWidget* SpinBtn_LineSpac;
  QToolButton *SpinBtn_Up, *SpinBtn_Down;
  QToolBar *ToolActionBar3, *ToolActionBar1, *ToolActionBar2;
  QMenuBar* MainMenu1;
  QMenu* PopupMenu1;
  // Tool-bar actions.
  QAction *FileOpen1, *Action1, *EditCut1, *EditCopy1, *EditPaste1, *EditSelectAll1, *EditUndo1, *EditDelete1;
  QAction *RichEditBold1, *RichEditItalic1, *RichEditUnderline1, *RichEditStrikeOut1, *RichEditBullets1,
      *RichEditAlignLeft1, *RichEditAlignRight1, *RichEditAlignCenter1;
  QAction *SearchFind1, *SearchFindNext1, *SearchReplace1, *SearchFindFirst1;
  QAction* FileSaveAs1;
  // Menu items.
  QAction *N_New, *N_Open, *N_Save, *N_SaveAs, *N_Exit;
  QAction *N_SelectAll, *N_Undo, *N_Cut, *N_Copy, *N_Paste, *N_Delete;
  QAction *P_Undo, *P_Delete, *P_Cut, *P_Copy, *P_Paste, *P_SelectAll;

  QString DocumentName;
  QString TabletSaveName;
  int TabletDocNumber = 1;
  bool TabletUntitled = false;
  int TabletCharset = 134;
  QString TabletTitle;  // set by the main window; the pad does not use it

  // The untitled name, and the caption's tail.
  static const QString kUntitled;
  static const QString kCaption;

 protected:
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 public slots:
  void reject() override;

 private:
  void BuildControls();
  void BuildActions();
  void SetPasteItems();
  void RichEdit1SelectionChange();
  void ScrollCaretIntoView(int mode);
  void ApplyLineSpacing();
  void StepLineSpacing(int delta);
  void ComboBox1Change();
  void ComboBox2Change();
  void ComboBox3Change();
  void FillColourList();
  void MergeFormat(const QTextCharFormat& f);

  void FileOpen1Accept();
  void SaveClick();
  // Writes the document to a chosen file only; `suggested` is the dialog's
  // first name.
  bool SaveAsClick(const QString& suggested);
  void ExitClick();
  bool FormCloseQuery();
  // "新建" and "打开": each asks about unsaved changes first
  // (ConfirmSaveChanges) and goes on only when it answers true.
  void NewWithConfirmation();
  void OpenWithConfirmation();
  // Opens the chosen file; a Word document is converted first. Empty when
  // nothing was opened.
  QString OpenChosen(const std::string& chosen);
  void WriteDocument(const QString& path);
  std::string DocumentsFolder() const;
  std::string AskSaveName(const std::string& title, const QString& suggested);
  void ShowFind(bool replace);
  bool Find(const QString& text, bool fromStart, bool report);

  int screenIndex_;
  int colourMode_;
  int spacing_ = 15;  // twentieths of a line, as Edt_LineSpace shows it
  // True while the format buttons are set to show the format at the caret.
  bool showingFormat_ = false;
  bool converting_ = false;  // a Word document is being converted
  QString findText_;
  WordConverter converter_;
  QDialog* findDialog_ = nullptr;

  const WorkFolder& folder_;
  Prompter& prompter_;
};
