/*
 * Drives the rich-text pad window and its about box through GoogleTest, with real widgets, key
 * events and accessibility queries on a live QApplication. The TabletTest fixture builds one pad
 * at a time in a temporary program folder and hands it the base class's scripted prompter. Answers
 * and file choices are queued on that prompter before the action that asks for them, because each
 * command runs its dialogs synchronously inside the trigger or key press. Saved files are read
 * back as bytes and parsed with the RTF reader, with GBK text converted to UTF-8, so the tests
 * check what was written and not only what the pad shows.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "platform/gbk.h"
#include "platform/render/qt_text.h"
#include "platform/rtf_reader.h"
#include "support/temp_program_folder.h"
#include "support/ui/user_input.h"
#include "tools/ui/tabout_box.h"
#include "tools/ui/tfrm_tablet.h"

namespace {

// Returns an empty string when Qt has no accessible interface for the object, so a missing
// interface fails the comparison and does not crash.
QString AccessibleText(QObject* o, QAccessible::Text t = QAccessible::Name) {
  QAccessibleInterface* i = QAccessible::queryAccessibleInterface(o);
  return i ? i->text(t) : QString();
}

// Sends both the press and the release straight to the given widget, whatever has focus. sendEvent
// is synchronous, so the widget has handled both events when this returns.
void PressKey(QWidget* w, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QApplication::sendEvent(w, &release);
}

class TabletTest : public TempProgramFolderTest {
 protected:
  // The pad is destroyed before the base TearDown runs, so it is gone before the base class tears
  // down the folder and prompter it was given.
  void TearDown() override {
    pad_.reset();
    TempProgramFolderTest::TearDown();
  }
  // Each call replaces pad_, which destroys the previous pad, so a reference returned by an
  // earlier Open must not be used after the next one. With the default 64×16 area, PlaceEditor
  // gets 89, 23, 89, 23. A 320×64 area gives 345, 71, 345, 71. The third argument is capped at
  // 792, which only matters once the area is wider than 767.
  TFrm_Tablet& Open(int colourMode = 2, int areaWidth = 64, int areaHeight = 16) {
    pad_ = std::make_unique<TFrm_Tablet>(0, colourMode, folder_, prompter_);
    pad_->PlaceEditor(areaWidth + 25, areaHeight + 7, std::min(areaWidth + 25, 792), areaHeight + 7);
    pad_->FitFormToEditor();
    pad_->show();
    // Lets the show and layout events run, so sizes, focus and accessibility reflect the visible
    // window before the test looks.
    QApplication::processEvents();
    return *pad_;
  }
  // Reads a path relative to the fixture's folder byte for byte. The RTF the pad writes is GBK, so
  // callers pass run text through GbkToUtf8 before comparing it.
  std::string Saved(const std::string& name) const {
    const Bytes b = ReadFile(name);
    return std::string(b.begin(), b.end());
  }
  std::unique_ptr<TFrm_Tablet> pad_;
};

TEST_F(TabletTest, ANewPadIsUntitledRedTwelvePointAtThreeQuartersOfALine) {
  TFrm_Tablet& pad = Open();
  EXPECT_EQ(pad.windowTitle(), QStringLiteral("未命名 - 写字板"));
  EXPECT_EQ(AccessibleText(&pad), QStringLiteral("未命名 - 写字板"));
  EXPECT_EQ(pad.TabletSaveName, QStringLiteral("Ping1-1.rtf"));
  EXPECT_EQ(pad.ComboBox1->currentText(), QStringLiteral("宋体"));
  EXPECT_EQ(pad.ComboBox2->currentText(), QStringLiteral("12"));
  EXPECT_EQ(AccessibleText(pad.Edt_LineSpace, QAccessible::Value), QStringLiteral("0.75"));
  EXPECT_EQ(AccessibleText(pad.Edt_LineSpace), QStringLiteral("行高")) << "heard by its caption";
  // The line height is kept as a percentage: the caption's 0.75 is 75 here.
  EXPECT_EQ(pad.RichEdit1->textCursor().blockFormat().lineHeight(), 75);
  EXPECT_FALSE(pad.RichEdit1->document()->isModified());
  // The editor's 89 pixels is the 64-pixel area plus the 25 that Open adds.
  EXPECT_EQ(pad.width(), 352) << "a 64-pixel area";
  EXPECT_EQ(pad.RichEdit1->width(), 89);
  EXPECT_EQ(AccessibleText(pad.ToolActionBar3->widgetForAction(pad.FileOpen1)), QStringLiteral("打开"));
  EXPECT_EQ(AccessibleText(pad.ToolActionBar1->widgetForAction(pad.RichEditBold1)), QStringLiteral("粗体"));
  EXPECT_EQ(AccessibleText(pad.ToolActionBar2->widgetForAction(pad.SearchFind1)), QStringLiteral("查找..."));
}

// Tab is typed into the text; Ctrl+Tab leaves it for the tool bars and
// the format controls, where Tab reaches every button.
TEST_F(TabletTest, CtrlTabLeavesTheTextForTheFormatControls) {
  // The keyboard's keys, to the focused widget (not this file's PressKey).
  TFrm_Tablet& pad = Open();
  // Activation gives the pad keyboard focus, so the one-argument PressKey overload, which goes to
  // the focused widget, reaches the editor.
  Activate(&pad);
  ASSERT_TRUE(pad.RichEdit1->hasFocus());
  ::PressKey(Qt::Key_A);
  ::PressKey(Qt::Key_Tab);
  EXPECT_EQ(pad.RichEdit1->toPlainText(), QStringLiteral("a\t"));
  EXPECT_TRUE(pad.RichEdit1->hasFocus());

  ::PressKey(Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_FALSE(pad.RichEdit1->hasFocus());
  // TabTo walks the focus chain with Tab, so it only succeeds if the right-align button can be
  // reached by keyboard.
  ASSERT_TRUE(TabTo(pad.ToolActionBar1->widgetForAction(pad.RichEditAlignRight1)));
  ::PressKey(Qt::Key_Space);
  EXPECT_EQ(pad.RichEdit1->alignment(), Qt::AlignRight);
  ASSERT_TRUE(TabTo(pad.RichEdit1));
  ::PressKey(Qt::Key_Tab, Qt::ShiftModifier | Qt::ControlModifier);
  EXPECT_FALSE(pad.RichEdit1->hasFocus());
  EXPECT_EQ(pad.RichEdit1->toPlainText(), QStringLiteral("a\t"));
  // The tooltip carries the shortcut after the command name.
  EXPECT_EQ(pad.Action1->toolTip(), QStringLiteral("保存 (Ctrl+S)"));
}

// A screen reader presses the format buttons through their "Toggle" action;
// the marks the pad sets to show the caret's format change no text.
TEST_F(TabletTest, FormatButtonsRunThroughTheAccessibleToggleAndOnlyThen) {
  TFrm_Tablet& pad = Open(2, 320, 64);
  // Goes through the accessibility action interface, as a screen reader would, and not through
  // QAction::trigger. The ASSERTs inside the lambda only end the lambda, not the whole test.
  auto toggle = [&](QAction* a) {
    QAccessibleInterface* i = QAccessible::queryAccessibleInterface(pad.ToolActionBar1->widgetForAction(a));
    ASSERT_TRUE(i && i->actionInterface()) << a->objectName().toStdString();
    ASSERT_TRUE(i->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    i->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  };
  // QTextCursor::charFormat reports the character just before the position. So at(1) is "a", at(2)
  // is "b" and at(3) is "c": with "ab" selected, the first two must carry the mark and the third
  // must not.
  auto at = [&](int pos) {
    QTextCursor c(pad.RichEdit1->document());
    c.setPosition(pos);
    return c.charFormat();
  };
  Type(pad.RichEdit1, QStringLiteral("abcd"));
  QTextCursor head = pad.RichEdit1->textCursor();
  head.setPosition(0);
  head.setPosition(2, QTextCursor::KeepAnchor);
  pad.RichEdit1->setTextCursor(head);
  const struct {
    QAction* button;
    bool (*on)(const QTextCharFormat&);
  } marks[] = {
      {pad.RichEditBold1, [](const QTextCharFormat& f) { return f.fontWeight() == QFont::Bold; }},
      {pad.RichEditItalic1, [](const QTextCharFormat& f) { return f.fontItalic(); }},
      {pad.RichEditUnderline1, [](const QTextCharFormat& f) { return f.fontUnderline(); }},
      {pad.RichEditStrikeOut1, [](const QTextCharFormat& f) { return f.fontStrikeOut(); }},
  };
  // The marks stack up on "ab" one after another, so after the loop "a" and "b" are bold, italic,
  // underlined and struck, while "c" and "d" stay plain.
  for (const auto& m : marks) {
    const std::string name = m.button->objectName().toStdString();
    toggle(m.button);
    EXPECT_TRUE(m.button->isChecked()) << name;
    EXPECT_TRUE(m.on(at(1)) && m.on(at(2))) << name << ": the selection takes it";
    EXPECT_FALSE(m.on(at(3))) << name;
  }
  // The caret into the plain text, then "bc" selected from its end: the
  // marks show the plain text, then the struck "b", and "c" stays plain.
  QTextCursor tail = pad.RichEdit1->textCursor();
  // Position 4 is after the plain "d", so every format button must show unchecked.
  tail.setPosition(4);
  pad.RichEdit1->setTextCursor(tail);
  for (const auto& m : marks) EXPECT_FALSE(m.button->isChecked()) << m.button->objectName().toStdString();
  tail.setPosition(3);
  tail.setPosition(1, QTextCursor::KeepAnchor);
  pad.RichEdit1->setTextCursor(tail);
  for (const auto& m : marks) {
    EXPECT_TRUE(m.button->isChecked()) << m.button->objectName().toStdString();
    EXPECT_TRUE(m.on(at(2)) && !m.on(at(3))) << m.button->objectName().toStdString();
  }
  // Reselects "ab" and toggles bold off. Italic, set earlier, must survive, which shows a toggle
  // changes only its own property.
  pad.RichEdit1->setTextCursor(head);
  toggle(pad.RichEditBold1);
  EXPECT_FALSE(pad.RichEditBold1->isChecked());
  EXPECT_NE(at(2).fontWeight(), QFont::Bold);
  EXPECT_TRUE(at(2).fontItalic());

  // An alignment toggled on aligns the paragraph and lets the others go;
  // toggled off, the paragraph keeps it and the button shows it again.
  toggle(pad.RichEditAlignRight1);
  EXPECT_EQ(pad.RichEdit1->alignment(), Qt::AlignRight);
  EXPECT_FALSE(pad.RichEditAlignLeft1->isChecked());
  toggle(pad.RichEditAlignRight1);
  EXPECT_EQ(pad.RichEdit1->alignment(), Qt::AlignRight);
  EXPECT_TRUE(pad.RichEditAlignRight1->isChecked());
  toggle(pad.RichEditAlignCenter1);
  EXPECT_EQ(pad.RichEdit1->alignment(), Qt::AlignHCenter);
  EXPECT_FALSE(pad.RichEditAlignRight1->isChecked());
  // None of these toggles may raise a message through the prompter.
  EXPECT_TRUE(prompter_.Messages().empty());
}

// The colour list offers what the sign can show.
TEST_F(TabletTest, AOneColourSignOffersOnlyRedAndTurnsAnOpenedDocumentRed) {
  // Colour mode 1 gives a colour list with one entry. Mode 2 gives three, as checked at the end of
  // this test.
  TFrm_Tablet& pad = Open(1);
  ASSERT_EQ(pad.ComboBox3->count(), 1);
  EXPECT_EQ(pad.ComboBox3->itemText(0), QStringLiteral("红"));
  // The file asks for green through its colour table. The one-colour pad must show it in red and
  // mark the document modified, because the text no longer matches the file.
  WriteFile("Documents/g.rtf", std::string("{\\rtf1{\\colortbl ;\\red0\\green255\\blue0;}\\cf1 green\\par}"));
  prompter_.ChooseFile((Dir() / "Documents" / "g.rtf").string());
  pad.FileOpen1->trigger();
  EXPECT_EQ(pad.RichEdit1->toPlainText(), QStringLiteral("green"));
  QTextCursor c(pad.RichEdit1->document());
  c.setPosition(2);
  EXPECT_EQ(c.charFormat().foreground().color(), QColor(255, 0, 0));
  EXPECT_TRUE(pad.RichEdit1->document()->isModified());

  // Opening again destroys the one-colour pad, so pad is not used after this line.
  TFrm_Tablet& three = Open(2);
  EXPECT_EQ(three.ComboBox3->count(), 3);
}

TEST_F(TabletTest, TheSpinButtonsStepTheSpacingAndTheSizeListTakesOnlyDigits) {
  TFrm_Tablet& pad = Open();
  // 0.75 is the lowest value, so stepping down leaves it unchanged. Each step up adds 0.05: two
  // steps reach 0.85, which is line height 85.
  pad.SpinBtn_Down->click();
  EXPECT_EQ(pad.Edt_LineSpace->text(), QStringLiteral("0.75"));
  pad.SpinBtn_Up->click();
  pad.SpinBtn_Up->click();
  EXPECT_EQ(pad.Edt_LineSpace->text(), QStringLiteral("0.85"));
  EXPECT_EQ(pad.RichEdit1->textCursor().blockFormat().lineHeight(), 85);
  // Three hundred steps would pass 15, but the value stops at 12.75. The RTF line value is the
  // spacing times 20, so 12.75 gives 255, just as 0.75 gives 15 and 0.80 gives 16 further down.
  for (int i = 0; i < 300; ++i) pad.SpinBtn_Up->click();
  EXPECT_EQ(pad.Edt_LineSpace->text(), QStringLiteral("12.75"));
  EXPECT_EQ(PadToRtf(*pad.RichEdit1->document()).paragraphs.at(0).lineValue, 255);

  pad.ComboBox2->lineEdit()->selectAll();
  // The size box takes the digit "3". A letter typed after it puts the box back to "12" and does
  // not leave the text "3x".
  Type(pad.ComboBox2->lineEdit(), QStringLiteral("3"));
  EXPECT_EQ(pad.ComboBox2->currentText(), QStringLiteral("3"));
  Type(pad.ComboBox2->lineEdit(), QStringLiteral("x"));
  EXPECT_EQ(pad.ComboBox2->currentText(), QStringLiteral("12"));
}

// Closing a changed document asks; only Yes with a chosen name writes.
TEST_F(TabletTest, ClosingAChangedDocumentAsksAndKeepsThePadOpenUnlessAnswered) {
  TFrm_Tablet& pad = Open();
  Type(pad.RichEdit1, QStringLiteral("abc"));
  ASSERT_TRUE(pad.RichEdit1->document()->isModified());

  // Cancel must leave the pad open with its text, and the question must appear only once.
  prompter_.Answer(MsgAnswer::Cancel);
  pad.close();
  EXPECT_TRUE(pad.isVisible()) << "Cancel";
  EXPECT_EQ(pad.RichEdit1->toPlainText(), QStringLiteral("abc"));
  ASSERT_EQ(prompter_.Messages().size(), 1u);
  EXPECT_EQ(prompter_.Messages()[0].title, "存盘信息");
  EXPECT_EQ(prompter_.Messages()[0].text, "是否保存对文档的修改？");
  EXPECT_EQ(prompter_.Messages()[0].buttons, MsgButtons::YesNoCancel);

  prompter_.Answer(MsgAnswer::Yes);
  // An empty file choice stands for the user cancelling the save dialog. The pad then stays open,
  // and the dialog has proposed the pad's default save name.
  prompter_.ChooseFile("");  // the save dialog cancelled
  pad.close();
  EXPECT_TRUE(pad.isVisible()) << "Yes, then the dialog cancelled";
  ASSERT_EQ(prompter_.Dialogs().size(), 1u);
  EXPECT_EQ(prompter_.Dialogs()[0].title, "保存");
  EXPECT_EQ(prompter_.Dialogs()[0].fileName, "Ping1-1.rtf");

  // No closes the pad without writing anything.
  prompter_.Answer(MsgAnswer::No);
  pad.close();
  EXPECT_FALSE(pad.isVisible()) << "No";
  EXPECT_FALSE(FileExists("Documents/Ping1-1.rtf"));

  TFrm_Tablet& again = Open();
  Type(again.RichEdit1, QStringLiteral("xyz"));
  prompter_.Answer(MsgAnswer::Yes);
  // The chosen path is at the folder's top level, which is why Saved reads "Ping1-1.rtf" without
  // "Documents/".
  prompter_.ChooseFile((Dir() / "Ping1-1.rtf").string());
  again.close();
  EXPECT_FALSE(again.isVisible()) << "Yes, saved";
  EXPECT_EQ(GbkToUtf8(ReadRtf(Saved("Ping1-1.rtf")).paragraphs.at(0).runs.at(0).text), "xyz");
}

// "新建", "打开[&O]" and the tool bar's "打开" (Ctrl+O) replace the text, so
// each asks first when it is unsaved: Yes saves (and a cancelled save
// dialog keeps the text), No goes on, Cancel keeps the text.
TEST_F(TabletTest, CommandsThatReplaceTheTextAskFirstAboutUnsavedChanges) {
  enum class Command { New, MenuOpen, ToolOpen };
  const struct {
    Command command;
    const char* name;
  } commands[] = {
      {Command::New, "新建"}, {Command::MenuOpen, "打开[&O]"}, {Command::ToolOpen, "tool-bar 打开"}};
  struct Case {
    const char* name;
    bool typed;          // unsaved text before the command
    MsgAnswer answer;    // to the question, when it is asked
    const char* saveTo;  // the save dialog's choice on Yes ("" cancels it)
    bool openCancelled;  // the open dialog (of an open command) cancelled
    bool goesOn;         // the command replaces the text
  };
  // "gone/s.rtf" names a folder that does not exist, so the write fails. That case adds a second
  // message and keeps the text, even though the user answered Yes.
  const Case cases[] = {
      {"Yes saves, then goes on", true, MsgAnswer::Yes, "s.rtf", false, true},
      {"Yes with the save dialog cancelled keeps the text", true, MsgAnswer::Yes, "", false, false},
      {"Yes with a save that fails keeps the text", true, MsgAnswer::Yes, "gone/s.rtf", false, false},
      {"No goes on without saving", true, MsgAnswer::No, nullptr, false, true},
      {"No, then the open dialog cancelled, keeps the unsaved text", true, MsgAnswer::No, nullptr, true,
       false},
      {"Cancel keeps the text", true, MsgAnswer::Cancel, nullptr, false, false},
      {"nothing unsaved: no question", false, MsgAnswer::Cancel, nullptr, false, true},
  };
  WriteFile("Documents/other.rtf", std::string("{\\rtf1 other\\par}"));
  const std::string other = (Dir() / "Documents" / "other.rtf").string();
  for (const auto& command : commands) {
    for (const Case& c : cases) {
      const bool opens = command.command != Command::New;
      // New opens no file dialog, so the case where the open dialog is cancelled applies only to
      // the two open commands.
      if (c.openCancelled && !opens) continue;
      SCOPED_TRACE(std::string(command.name) + ": " + c.name);
      // Removes any s.rtf left by an earlier case and clears the prompter's records, so the file
      // check and the message and dialog counts below belong to this case alone.
      std::filesystem::remove(Dir() / "s.rtf");
      prompter_.Clear();
      TFrm_Tablet& pad = Open();
      Activate(&pad);
      if (c.typed) Type(pad.RichEdit1, QStringLiteral("draft"));
      ASSERT_EQ(pad.RichEdit1->document()->isModified(), c.typed);
      // Only the answers that are asked for: what is left over would answer
      // the next case.
      const bool openAsked = opens && (c.goesOn || c.openCancelled);
      if (c.typed) prompter_.Answer(c.answer);
      if (c.saveTo) prompter_.ChooseFile(*c.saveTo ? (Dir() / c.saveTo).string() : std::string());
      if (openAsked) prompter_.ChooseFile(c.openCancelled ? std::string() : other);
      switch (command.command) {
        // Alt+F opens the File menu, and the next key picks the item by its mnemonic, so the
        // command runs through the real menu.
        case Command::New:
          ::PressKey(Qt::Key_F, Qt::AltModifier);
          ::PressKey(Qt::Key_N);
          break;
        case Command::MenuOpen:
          ::PressKey(Qt::Key_F, Qt::AltModifier);
          ::PressKey(Qt::Key_O);
          break;
        case Command::ToolOpen: ::PressKey(Qt::Key_O, Qt::ControlModifier); break;
      }

      // Only the save to a missing folder has a file chosen and still stops the command. saveFails
      // is true for that case alone, and saved below is true only for "Yes saves, then goes on".
      const bool saveFails = c.saveTo && *c.saveTo && !c.goesOn;
      ASSERT_EQ(prompter_.Messages().size(), (c.typed ? 1u : 0u) + (saveFails ? 1u : 0u));
      if (c.typed) {
        EXPECT_EQ(prompter_.Messages()[0].text, "是否保存对文档的修改？");
        EXPECT_EQ(prompter_.Messages()[0].buttons, MsgButtons::YesNoCancel);
      }
      std::vector<std::string> dialogs, expected;
      for (const FileDialogRequest& r : prompter_.Dialogs()) dialogs.push_back(r.title);
      if (c.typed && c.answer == MsgAnswer::Yes) expected.push_back("保存");
      if (openAsked) expected.push_back("打开");
      EXPECT_EQ(dialogs, expected);
      const bool saved = c.saveTo && *c.saveTo && !saveFails;
      EXPECT_EQ(FileExists("s.rtf"), saved);
      if (saved) {
        EXPECT_EQ(GbkToUtf8(ReadRtf(Saved("s.rtf")).paragraphs.at(0).runs.at(0).text), "draft");
      }
      // The expected text traced through the expression. If the command stopped or the open dialog
      // was cancelled, the typed "draft" remains, or nothing if no text was typed. Otherwise an
      // open command shows "other" and New shows an empty pad.
      const QString after = !c.goesOn || c.openCancelled ? (c.typed ? QStringLiteral("draft") : QString())
                            : opens                      ? QStringLiteral("other")
                                                         : QString();
      EXPECT_EQ(pad.RichEdit1->toPlainText(), after);
      // Only kept, unsaved "draft" leaves the document modified. A freshly opened or new document
      // starts unmodified.
      EXPECT_EQ(pad.RichEdit1->document()->isModified(), after == QStringLiteral("draft") && !saved);
      if (c.goesOn && !c.openCancelled) {
        EXPECT_EQ(pad.windowTitle(),
                  opens ? QStringLiteral("other.rtf - 写字板") : QStringLiteral("未命名 - 写字板"));
      }
      // No case may write to the document that is opened, since each case's text is saved only to
      // s.rtf.
      EXPECT_EQ(Saved("Documents/other.rtf"), "{\\rtf1 other\\par}");
    }
  }

  // Yes on an opened document writes it back to its own file, unasked.
  TFrm_Tablet& pad = Open();
  Activate(&pad);
  prompter_.Clear();
  // Opens other.rtf, changes it, then answers Yes to New. The save goes back to other.rtf with no
  // save dialog, so the only dialog recorded is the open.
  prompter_.ChooseFile(other);
  ::PressKey(Qt::Key_O, Qt::ControlModifier);
  ASSERT_EQ(pad.RichEdit1->toPlainText(), QStringLiteral("other"));
  Type(pad.RichEdit1, QStringLiteral("!"));
  const QString changed = pad.RichEdit1->toPlainText();
  prompter_.Answer(MsgAnswer::Yes);
  ::PressKey(Qt::Key_F, Qt::AltModifier);
  ::PressKey(Qt::Key_N);
  EXPECT_EQ(prompter_.Dialogs().size(), 1u) << "only the open dialog";
  EXPECT_TRUE(pad.RichEdit1->toPlainText().isEmpty());
  const RtfDocument written = ReadRtf(Saved("Documents/other.rtf"));
  ASSERT_FALSE(written.paragraphs.empty());
  std::string text;
  // Joins every run of the first paragraph, because the appended "!" may be written as a separate
  // run.
  for (const RtfRun& run : written.paragraphs[0].runs) text += GbkToUtf8(run.text);
  EXPECT_EQ(FromUtf8(text), changed);

  // Nothing changed since the last save: no question.
  Type(pad.RichEdit1, QStringLiteral("new"));
  // The pad is untitled after New, so Ctrl+S asks for a name. Once it is saved, opening other.rtf
  // asks no question and shows the text written back above.
  prompter_.ChooseFile((Dir() / "Documents" / "new.rtf").string());
  ::PressKey(Qt::Key_S, Qt::ControlModifier);
  ASSERT_TRUE(FileExists("Documents/new.rtf"));
  prompter_.Clear();
  prompter_.ChooseFile(other);
  ::PressKey(Qt::Key_O, Qt::ControlModifier);
  EXPECT_TRUE(prompter_.Messages().empty());
  EXPECT_EQ(pad.RichEdit1->toPlainText(), changed) << "other.rtf as saved above";
}

// "另存为" writes the chosen file only: the open document's file keeps what
// it held until the user saves it.
TEST_F(TabletTest, SaveAsWritesOnlyTheChosenFile) {
  TFrm_Tablet& pad = Open();
  WriteFile("a.rtf", std::string("{\\rtf1 old\\par}"));
  // Loading sets the window title to the file's base name.
  pad.LoadDocument(QString::fromStdString((Dir() / "a.rtf").string()));
  EXPECT_EQ(pad.windowTitle(), QStringLiteral("a.rtf - 写字板"));
  Type(pad.RichEdit1, QStringLiteral("new "));
  prompter_.ChooseFile("");
  pad.N_SaveAs->trigger();
  EXPECT_EQ(Saved("a.rtf"), "{\\rtf1 old\\par}") << "cancelled";
  // A name typed without an extension is written as b.rtf, and the save dialog proposed "文档-1".
  // a.rtf keeps its old contents, and the pad's document name moves to b.rtf.
  prompter_.ChooseFile((Dir() / "b").string());
  pad.FileSaveAs1->trigger();
  EXPECT_EQ(Saved("a.rtf"), "{\\rtf1 old\\par}");
  EXPECT_EQ(prompter_.Dialogs().back().fileName, "文档-1");
  EXPECT_EQ(GbkToUtf8(ReadRtf(Saved("b.rtf")).paragraphs.at(0).runs.at(0).text), "oldnew ");
  EXPECT_EQ(pad.DocumentName.toStdString(), (Dir() / "b.rtf").string());
  // With the document name now b.rtf, a plain save writes there directly, so the dialog count
  // stays at two.
  pad.N_Save->trigger();  // now to the new name, without a dialog
  EXPECT_EQ(prompter_.Dialogs().size(), 2u);

  // A name typed without its extension is asked about again when the .rtf
  // exists: the dialog asked about the name as typed.
  Type(pad.RichEdit1, QStringLiteral("!"));
  prompter_.ChooseFile((Dir() / "a").string());
  // Cancel on the overwrite question leaves a.rtf untouched. The question's text must mention that
  // the file exists.
  prompter_.Answer(MsgAnswer::Cancel);
  pad.N_SaveAs->trigger();
  EXPECT_EQ(Saved("a.rtf"), "{\\rtf1 old\\par}");
  EXPECT_NE(prompter_.Messages().back().text.find("已存在"), std::string::npos);
}

// A document in the Symbol font, opened and saved, shows the same signs: the
// pad's text holds "×" and "÷", whose \uN would be codes of the font.
TEST_F(TabletTest, ADocumentInTheSymbolFontIsSavedWithTheSignsItShows) {
  TFrm_Tablet& pad = Open();
  WriteFile("sym.rtf", std::string("{\\rtf1{\\fonttbl{\\f0\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}"
                                   "{\\f1\\fnil\\fcharset2 Symbol;}}x {\\f1 a\\'b4b\\'b8\\'a3\\'b7}\\par}"));
  // The Symbol-font run is expected back as one run, with one entry in held for the bullet. Plain
  // text before it stays in its own run.
  pad.LoadDocument(QString::fromStdString((Dir() / "sym.rtf").string()));
  prompter_.ChooseFile((Dir() / "saved").string());
  pad.FileSaveAs1->trigger();
  const RtfDocument doc = ReadRtf(Saved("saved.rtf"));
  const std::vector<RtfRun>& runs = doc.paragraphs.at(0).runs;
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(GbkToUtf8(runs[0].text), "x ");
  EXPECT_EQ(runs[1].format.face, "Symbol");
  EXPECT_EQ(GbkToUtf8(runs[1].text), "α×β÷≤·");
  ASSERT_EQ(runs[1].held.size(), 1u);
  EXPECT_EQ(runs[1].held[0].ch, U'•') << "the bullet the pad shows as the dot GBK holds";
}

// What the pad saves, the main-area conversion reads with every property;
// the pad reopens it with the strike-out too.
TEST_F(TabletTest, TheSavedFileCarriesFacesSizesColoursStylesAlignmentAndSpacing) {
  TFrm_Tablet& pad = Open(2, 320, 64);
  Type(pad.RichEdit1, QStringLiteral("红字"));
  // Green and bold apply to the next typed text, "Gb", so paragraph 0 holds two runs, "红字" and
  // "Gb".
  ASSERT_TRUE(Choose(pad.ComboBox3, QStringLiteral("绿")));
  pad.RichEditBold1->trigger();
  Type(pad.RichEdit1, QStringLiteral("Gb"));
  PressKey(pad.RichEdit1, Qt::Key_Return);
  pad.RichEditAlignCenter1->trigger();
  // One step up from 0.75 gives 0.80, which is saved as 16. Paragraph 0 keeps 15.
  pad.SpinBtn_Up->click();
  ASSERT_TRUE(Choose(pad.ComboBox3, QStringLiteral("黄")));
  // Bold was on from the first paragraph, so this trigger turns it off. Italic, underline and
  // strike-out are turned on.
  pad.RichEditBold1->trigger();
  pad.RichEditItalic1->trigger();
  pad.RichEditUnderline1->trigger();
  pad.RichEditStrikeOut1->trigger();
  pad.ComboBox2->setEditText(QStringLiteral("24"));
  // setEditText does not emit activated, so the signal is emitted by hand to make the pad apply
  // size 24. It is saved as 48 half-points, just as the default 12 is saved as 24.
  emit pad.ComboBox2->activated(pad.ComboBox2->currentIndex());
  Type(pad.RichEdit1, QStringLiteral("黄y"));
  prompter_.ChooseFile((Dir() / "Documents" / "Ping1-1.rtf").string());
  // Saving clears the modified flag.
  pad.Action1->trigger();
  EXPECT_FALSE(pad.RichEdit1->document()->isModified());

  const std::string saved = Saved("Documents/Ping1-1.rtf");
  EXPECT_NE(saved.find("\\strike\\"), std::string::npos) << saved;
  const RtfDocument doc = ReadRtf(saved);
  // The reader finds three paragraphs in the saved file, but the pad reopens it as two blocks.
  // Only the first two paragraphs are checked.
  ASSERT_EQ(doc.paragraphs.size(), 3u);
  const RtfParagraph& p0 = doc.paragraphs[0];
  EXPECT_EQ(p0.align, RtfAlign::Left);
  EXPECT_EQ(p0.lineRule, 5);
  EXPECT_EQ(p0.lineValue, 15);
  ASSERT_EQ(p0.runs.size(), 2u);
  EXPECT_EQ(GbkToUtf8(p0.runs[0].text), "红字");
  EXPECT_EQ(p0.runs[0].format.face, "宋体");
  EXPECT_EQ(p0.runs[0].format.halfPoints, 24);
  EXPECT_EQ(p0.runs[0].format.colour, (RtfColour{false, 255, 0, 0}));
  EXPECT_FALSE(p0.runs[0].format.bold);
  EXPECT_FALSE(p0.runs[1].format.strikeOut);
  EXPECT_EQ(p0.runs[1].format.colour, (RtfColour{false, 0, 255, 0}));
  EXPECT_TRUE(p0.runs[1].format.bold);
  const RtfParagraph& p1 = doc.paragraphs[1];
  EXPECT_EQ(p1.align, RtfAlign::Centre);
  EXPECT_EQ(p1.lineValue, 16);
  ASSERT_EQ(p1.runs.size(), 1u);
  EXPECT_EQ(GbkToUtf8(p1.runs[0].text), "黄y");
  EXPECT_EQ(p1.runs[0].format.colour, (RtfColour{false, 255, 255, 0}));
  EXPECT_EQ(p1.runs[0].format.halfPoints, 48);
  EXPECT_FALSE(p1.runs[0].format.bold);
  EXPECT_TRUE(p1.runs[0].format.italic);
  EXPECT_TRUE(p1.runs[0].format.underline);
  EXPECT_TRUE(p1.runs[0].format.strikeOut);

  // And the pad opens it back as it was, the struck run struck.
  TFrm_Tablet& again = Open();
  again.LoadDocument(QString::fromStdString((Dir() / "Documents" / "Ping1-1.rtf").string()));
  EXPECT_EQ(again.RichEdit1->toPlainText(), QStringLiteral("红字Gb\n黄y"));
  EXPECT_EQ(again.RichEdit1->document()->blockCount(), 2);
  const RtfDocument reopened = PadToRtf(*again.RichEdit1->document());
  ASSERT_EQ(reopened.paragraphs.size(), 2u);
  EXPECT_FALSE(reopened.paragraphs[0].runs.at(0).format.strikeOut);
  EXPECT_TRUE(reopened.paragraphs[1].runs.at(0).format.strikeOut);
  QTextCursor inStruck(again.RichEdit1->document()->findBlockByNumber(1));
  // Moving one character into the second block puts the struck "黄" before the caret, so the
  // caret's format, and with it the strike-out button, shows strike-out.
  inStruck.movePosition(QTextCursor::NextCharacter);
  again.RichEdit1->setTextCursor(inStruck);
  EXPECT_TRUE(again.RichEditStrikeOut1->isChecked()) << "the tool button shows the struck run";
}

TEST_F(TabletTest, FindAndReplaceWorkOnTheText) {
  TFrm_Tablet& pad = Open();
  Type(pad.RichEdit1, QStringLiteral("ab ab ab"));
  // "ab ab ab" has matches at 0, 3 and 6. After FindNext selects the one at 3, ReplaceNext
  // replaces that one, and ReplaceAll then counts the two that remain.
  EXPECT_TRUE(pad.FindFirst(QStringLiteral("ab")));
  EXPECT_EQ(pad.RichEdit1->textCursor().selectionStart(), 0);
  EXPECT_TRUE(pad.FindNext(QStringLiteral("ab")));
  EXPECT_EQ(pad.RichEdit1->textCursor().selectionStart(), 3);
  EXPECT_TRUE(pad.ReplaceNext(QStringLiteral("ab"), QStringLiteral("X")));
  EXPECT_EQ(pad.RichEdit1->toPlainText(), QStringLiteral("ab X ab"));
  EXPECT_EQ(pad.ReplaceAll(QStringLiteral("ab"), QStringLiteral("Y")), 2);
  EXPECT_EQ(pad.RichEdit1->toPlainText(), QStringLiteral("Y X Y"));
  prompter_.Clear();
  // A search with no match returns false and reports through the prompter, quoting the search
  // text.
  EXPECT_FALSE(pad.FindFirst(QStringLiteral("zz")));
  ASSERT_EQ(prompter_.Messages().size(), 1u);
  EXPECT_EQ(prompter_.Messages()[0].text, "找不到\"zz\"");
}

// A Word document whose .rtf exists is converted over it only after a yes.
TEST_F(TabletTest, AWordImportAsksBeforeReplacingAnExistingRtf) {
  TFrm_Tablet& pad = Open();
  const auto script = Dir() / "fake-office";
  // The script stands in for the converter. It reads the value after --outdir and writes the
  // input's base name with .rtf into that folder, so w.doc becomes w.rtf.
  WriteFile(
      "fake-office",
      std::string("#!/bin/sh\nwhile [ $# -gt 1 ]; do if [ \"$1\" = --outdir ]; then out=$2; fi; shift; done\n"
                  "b=$(basename \"$1\"); printf '{\\\\rtf1 converted\\\\par}' > \"$out/${b%.*}.rtf\"\n"));
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  pad.SetWordConverter(WordConverter(script.string()));
  WriteFile("Documents/w.doc", std::string("doc"));
  WriteFile("Documents/w.rtf", std::string("{\\rtf1 mine\\par}"));

  prompter_.ChooseFile((Dir() / "Documents" / "w.doc").string());
  // w.rtf already exists, so the pad asks first. Cancel leaves the file and the pad untouched and
  // the pad untitled. Ok converts and opens the result, titled by the .rtf name.
  prompter_.Answer(MsgAnswer::Cancel);
  pad.N_Open->trigger();
  EXPECT_EQ(Saved("Documents/w.rtf"), "{\\rtf1 mine\\par}");
  EXPECT_TRUE(pad.RichEdit1->toPlainText().isEmpty());
  EXPECT_EQ(pad.DocumentName, TFrm_Tablet::kUntitled);

  prompter_.ChooseFile((Dir() / "Documents" / "w.doc").string());
  prompter_.Answer(MsgAnswer::Ok);
  pad.N_Open->trigger();
  EXPECT_EQ(pad.RichEdit1->toPlainText(), QStringLiteral("converted"));
  EXPECT_EQ(pad.windowTitle(), QStringLiteral("w.rtf - 写字板"));
}

// The office suite takes seconds: the pad goes on handling events, shows
// the busy cursor and takes no close or second open until the text is in.
TEST_F(TabletTest, AWordImportKeepsThePadAliveAndClosedToInputWhileItConverts) {
  TFrm_Tablet& pad = Open();
  const auto script = Dir() / "slow-office";
  WriteFile(
      "slow-office",
      std::string("#!/bin/sh\nsleep 1\nwhile [ $# -gt 1 ]; do if [ \"$1\" = --outdir ]; then out=$2; fi; "
                  "shift; done\nb=$(basename \"$1\"); printf '{\\\\rtf1 slow\\\\par}' > "
                  "\"$out/${b%.*}.rtf\"\n"));
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  pad.SetWordConverter(WordConverter(script.string()));
  WriteFile("Documents/s.doc", std::string("doc"));

  // Every 50 ms the timer counts the ticks on which the pad is disabled under the wait cursor, and
  // tries to close the pad. The ticks fire only while trigger() is still converting, which shows
  // the event loop keeps running.
  int ticks = 0, busyTicks = 0;
  QTimer tick;
  tick.setInterval(50);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    ++ticks;
    const QCursor* cursor = QApplication::overrideCursor();
    if (!pad.isEnabled() && cursor && cursor->shape() == Qt::WaitCursor) ++busyTicks;
    pad.reject();  // refused while converting
  });
  tick.start();
  prompter_.ChooseFile((Dir() / "Documents" / "s.doc").string());
  pad.N_Open->trigger();
  tick.stop();

  // At least five busy ticks means at least 250 ms of the one-second conversion were seen busy.
  // Afterwards the pad must be open, enabled, free of the override cursor and showing the
  // converted text.
  EXPECT_GE(busyTicks, 5) << ticks << " ticks in all";
  EXPECT_TRUE(pad.isVisible());
  EXPECT_TRUE(pad.isEnabled());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(pad.RichEdit1->toPlainText(), QStringLiteral("slow"));
}

class AboutBoxTest : public ::testing::Test {};

TEST_F(AboutBoxTest, EnterClosesItAndTheAddressOpensEachTimeItIsClicked) {
  TAboutBox box;
  QStringList started;
  // The runner records each program and its arguments instead of starting anything. It returns
  // true as if the start succeeded.
  box.SetRunner([&](const QString& program, const QStringList& args) {
    started << program + QLatin1Char(' ') + args.join(QLatin1Char(','));
    return true;
  });
  box.show();
  QApplication::processEvents();
  EXPECT_EQ(box.windowTitle(), QStringLiteral("关于Tessaview"));
  EXPECT_EQ(box.size(), QSize(336, 198));
  EXPECT_EQ(AccessibleText(box.Version), QStringLiteral("Version  4.91(06.06.29)"));
  EXPECT_EQ(AccessibleText(box.Label1), QStringLiteral("图文编辑系统"));
  EXPECT_EQ(AccessibleText(box.Comments), TAboutBox::kWebAddress);
  EXPECT_EQ(box.Comments->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_FALSE(box.ProgramIcon->pixmap().isNull());

  // Each click on the address starts the opener again, and the box stays open.
  box.Comments->click();
  box.Comments->click();
  ASSERT_EQ(started.size(), 2);
  EXPECT_EQ(started[0], QStringLiteral("xdg-open ") + TAboutBox::kWebAddress);
  EXPECT_TRUE(box.isVisible());

  box.Comments->setFocus();
  // Enter goes to the dialog's default button, so the box closes accepted and the focused address
  // is not opened a third time.
  PressKey(&box, Qt::Key_Return);
  EXPECT_FALSE(box.isVisible());
  EXPECT_EQ(box.result(), QDialog::Accepted);
  EXPECT_EQ(started.size(), 2) << "Enter is the default button's";
}

}  // namespace
