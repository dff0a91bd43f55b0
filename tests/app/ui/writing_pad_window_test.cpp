// The writing pad as a user reaches it from the main window: written there,
// saved, added to the main area, and shown on the pages in its colours.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QComboBox>
#include <QImage>
#include <QKeyEvent>
#include <QTextEdit>
#include <QToolButton>

#include "app/ui/main_area_panel.h"
#include "editor/render/page_image.h"
#include "main_window_fixture.h"
#include "platform/gbk.h"
#include "support/ui/user_input.h"
#include "tools/ui/tfrm_tablet.h"

namespace {

struct Lit {
  int red = 0, green = 0;
  int lastRedRow = -1, firstGreenRow = -1;
};

// Lit red and green LEDs of a page picture, and the rows they reach.
Lit Count(const QImage& page) {
  Lit n;
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x) {
      const QColor c = page.pixelColor(x, y);
      if (c.red() >= 0x80 && c.green() < 0x80) ++n.red, n.lastRedRow = y;
      if (c.green() >= 0x80 && c.red() < 0x80) {
        ++n.green;
        if (n.firstGreenRow < 0) n.firstGreenRow = y;
      }
    }
  return n;
}

TEST_F(MainWindowTest, TwoColouredLinesWrittenInThePadShowOnThePagesInTheirColours) {
  TScreenRecord screen = NamedScreen("大厅", 2);
  screen.SetColourMode(2);
  screen.SetMainWidth(128);
  screen.SetMainHeight(32);
  WriteSysSetup({screen}, 0);
  TFrm_Main& w = Open();
  const std::string saved = (Dir() / "Documents" / "Ping1-1.rtf").string();

  QString caption, colours, editorName;
  int editorWidth = 0;
  QTimer::singleShot(0, [&] {
    auto* pad = qobject_cast<TFrm_Tablet*>(QApplication::activeModalWidget());
    ASSERT_NE(pad, nullptr);
    caption = QAccessible::queryAccessibleInterface(pad)->text(QAccessible::Name);
    editorWidth = pad->RichEdit1->width();
    colours = QString::number(pad->ComboBox3->count());
    Type(pad->RichEdit1, QStringLiteral("红红红红"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(pad->RichEdit1, &enter);
    Choose(pad->ComboBox3, QStringLiteral("绿"));
    Type(pad->RichEdit1, QStringLiteral("绿绿绿绿"));
    prompter_.ChooseFile(saved);
    pad->Action1->trigger();  // untitled: asks for the name
    pad->N_Exit->trigger();
  });
  w.ToolButton3->trigger();
  EXPECT_EQ(w.Frm_Tablet, nullptr) << "the pad is gone once closed";
  EXPECT_EQ(caption, QStringLiteral("未命名 - 写字板"));
  EXPECT_EQ(editorWidth, 128 + 25);
  EXPECT_EQ(colours, QStringLiteral("3"));
  ASSERT_TRUE(std::filesystem::exists(saved));
  ASSERT_FALSE(prompter_.Dialogs().empty());
  EXPECT_EQ(prompter_.Dialogs().back().fileName, "Ping1-1.rtf");

  prompter_.ChooseFile(saved);
  w.MainPanel->SpedBtn_Add->click();
  ASSERT_EQ(w.TrVew_File->topLevelItemCount(), 1);
  QImage page;
  ASSERT_EQ(DecodeImfPageImage(folder_, doc.CurrentScreen(), "Ping1.imf", 1, page).status,
            ImfReadStatus::Read);
  ASSERT_EQ(page.size(), QSize(128, 32));
  // The first line in red above the second in green; nothing yellow.
  const Lit lit = Count(page);
  EXPECT_GT(lit.red, 40);
  EXPECT_GT(lit.green, 40);
  EXPECT_LT(lit.lastRedRow, lit.firstGreenRow);
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x)
      ASSERT_NE(page.pixelColor(x, y), QColor(255, 255, 0)) << x << "," << y;
}

}  // namespace
