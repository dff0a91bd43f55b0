// A Word document added to the main area while the office suite takes its
// time: the window goes on handling events and says what it does, and what
// the user presses meanwhile starts nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest/QTest>
#include <fstream>

#include "app/ui/main_area_panel.h"
#include "main_window_fixture.h"
#include "platform/render/qt_text.h"
#include "platform/word_converter.h"
#include "support/ui/user_input.h"

namespace {

namespace fs = std::filesystem;

// Stands in for the office suite: takes a second, then writes the rich text
// of the document named last into the folder after --outdir.
constexpr char kSlowConverter[] = R"(#!/bin/sh
sleep 1
while [ $# -gt 1 ]; do if [ "$1" = --outdir ]; then out=$2; fi; shift; done
b=$(basename "$1"); printf '{\\rtf1 converted\\par}' > "$out/${b%.*}.rtf"
)";

// Counts the paints a widget gets while the panel converts.
class PaintsWhileConverting : public QObject {
 public:
  explicit PaintsWhileConverting(const MainAreaPanel& panel) : panel_(panel) {}
  int count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && panel_.Converting()) ++count;
    return false;
  }

 private:
  const MainAreaPanel& panel_;
};

class WordConversionWindowTest : public MainWindowTest {};

TEST_F(WordConversionWindowTest, TheWindowStaysAliveAndTakesNoSecondAddWhileADocumentIsConverted) {
  TScreenRecord r = NamedScreen("屏1", 2);
  r.SetWidth(128);
  r.SetMainWidth(128);
  r.SetHeight(32);
  r.SetMainHeight(32);
  r.SetColourMode(1);
  r.SetHasMainArea(1);
  WriteSysSetup({r}, 0);
  const fs::path office = Dir() / "slow-office";
  { std::ofstream(office) << kSlowConverter; }
  ::chmod(office.c_str(), 0755);
  WriteFile("Documents/report.docx", std::string("a Word document"));

  TFrm_Main& w = Open();
  Click(ScreenNode(0)->child(0));
  MainAreaPanel* panel = w.MainPanel;
  panel->SetWordConverter(WordConverter(office.string()));
  PaintsWhileConverting paints(*panel);
  w.StatusPanels[2]->installEventFilter(&paints);

  struct Seen {
    int ticks = 0;
    bool enabled = false, waitCursor = false, closed = true;
    QStringList statuses;
  } seen;
  QTimer tick;
  tick.setInterval(50);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    if (!panel->Converting()) return;
    if (seen.ticks++ == 0) {
      // Pressed again, by the button and by the command itself, as a menu
      // item would run it; and the window asked to close.
      QTest::keyClick(panel->SpedBtn_Add, Qt::Key_Space);
      panel->SpedBtn_AddClick();
      seen.closed = w.close();
    }
    seen.enabled = seen.enabled || w.isEnabled();
    if (!seen.statuses.contains(w.StatusText(2))) seen.statuses << w.StatusText(2);
    seen.waitCursor =
        QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
  });
  tick.start();

  prompter_.ChooseFile((Dir() / "Documents" / "report.docx").string());
  Activate(&w);
  panel->SpedBtn_Add->setFocus();
  QTest::keyClick(panel->SpedBtn_Add, Qt::Key_Space);
  tick.stop();

  EXPECT_GT(seen.ticks, 1) << "timers ran while the converter worked";
  EXPECT_GT(paints.count, 0) << "the status bar was repainted meanwhile";
  EXPECT_TRUE(seen.statuses.contains(QStringLiteral("正在转换Word文档...")))
      << ToUtf8(seen.statuses.join(QLatin1Char('|')));
  EXPECT_TRUE(seen.waitCursor);
  EXPECT_FALSE(seen.enabled);
  EXPECT_FALSE(seen.closed);
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(terminated_, 0);
  // One dialog, no question to quit, no error.
  EXPECT_EQ(prompter_.Dialogs().size(), 1u);
  EXPECT_TRUE(prompter_.Messages().empty()) << prompter_.Messages()[0].text;

  // The conversion went on to its end: the .rtf beside the document is the
  // one file of the list, and the window works again.
  ASSERT_EQ(w.TrVew_File->topLevelItemCount(), 1);
  EXPECT_EQ(ToUtf8(w.TrVew_File->topLevelItem(0)->text(0)), (Dir() / "Documents" / "report.rtf").string());
  EXPECT_EQ(w.TrVew_File->topLevelItem(0)->childCount(), 1);
  EXPECT_TRUE(w.isEnabled());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_TRUE(w.StatusText(2).isEmpty());
  EXPECT_FALSE(panel->Converting());
  w.StatusPanels[2]->removeEventFilter(&paints);
}

}  // namespace
