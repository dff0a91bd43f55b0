/*
 * Drives a PageCanvasWidget over a 32×16 page that holds a red block at (4,4) by sending it mouse
 * and key events, then checks the model it edits. A drag marks a selection that floats. A later
 * drag moves the selection and stops it at the page edge. A click elsewhere or Escape drops it
 * into the page. A false edit gate keeps the drag from selecting or modifying anything, and the
 * widget carries an accessible name. The fixture declares the model before the widget, so the
 * model exists and already shows the page when the widget is built from it.
 */
#include "editor/ui/page_canvas_widget.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QMouseEvent>

namespace {

// Delivers one mouse event synchronously through sendEvent. On a release the held set is empty,
// and on a move the changed button is NoButton while the held set keeps the button, so a move
// after a press reads as a drag with the button down.
void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
  QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)),
                type == QEvent::MouseMove ? Qt::NoButton : button, held, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

class PageCanvasWidgetTest : public ::testing::Test {
 protected:
  PageCanvasWidgetTest() : widget(model) {
    PagePixels page(32, 16);
    page.Fill({4, 4, 8, 8}, kLedRed);
    model.ShowPage(page, {0, 1});
    widget.resize(32, 16);
    widget.show();
  }
  PageCanvasModel model;
  PageCanvasWidget widget;
};

TEST_F(PageCanvasWidgetTest, MarksDragsAndDropsWithTheMouse) {
  QString panel2, panel3;
  QObject::connect(&widget, &PageCanvasWidget::statusChanged, [&](const QString& a, const QString& b) {
    panel2 = a;
    panel3 = b;
  });
  // Press at (4,4) and a held move to (8,8) mark a selection; the size panel is checked before the
  // release ends the marking.
  Mouse(&widget, QEvent::MouseButtonPress, {4, 4});
  Mouse(&widget, QEvent::MouseMove, {8, 8});
  EXPECT_EQ(panel3, QStringLiteral("8×8"));
  Mouse(&widget, QEvent::MouseButtonRelease, {8, 8});
  ASSERT_TRUE(model.Floating());
  // Drag it by its inside, far to the right: it stops at the edge.
  Mouse(&widget, QEvent::MouseButtonPress, {5, 5});
  // The move goes far past the 32-pixel width, yet the selection must end with its right edge at
  // 32 and so its left edge at 28, whatever the drag distance.
  Mouse(&widget, QEvent::MouseMove, {200, 5});
  Mouse(&widget, QEvent::MouseButtonRelease, {200, 5});
  EXPECT_EQ(model.SelectionRect(), (PixelRect{28, 4, 32, 8}));
  EXPECT_EQ(panel2, QStringLiteral("28,4"));
  // The focus rectangle shows on the widget, not in the page.
  const QImage shot = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
  // Counts non-black pixels on row 3 just above the moved selection; they must appear in the
  // widget's paint while the composed page at (27,3) stays black.
  int framePixels = 0;
  for (int x = 27; x < 32; ++x) framePixels += shot.pixel(x, 3) != qRgb(0, 0, 0);
  EXPECT_GT(framePixels, 0);
  EXPECT_EQ(model.Composed().At(27, 3), kLedBlack);
  // A click elsewhere drops it there.
  Mouse(&widget, QEvent::MouseButtonPress, {1, 1});
  // The release at (1,1), outside the floating selection, drops it: its pixels land at the moved
  // place (30,5), and the place it was lifted from (5,5) is left black.
  Mouse(&widget, QEvent::MouseButtonRelease, {1, 1});
  EXPECT_FALSE(model.Floating());
  EXPECT_EQ(model.Page().At(30, 5), kLedRed);
  EXPECT_EQ(model.Page().At(5, 5), kLedBlack);
}

TEST_F(PageCanvasWidgetTest, TheEditGateStopsThePageHandlers) {
  // With the gate returning false, the same press, move and release that marked a selection in the
  // first test leave no selection and no modification.
  widget.SetEditGate([] { return false; });
  Mouse(&widget, QEvent::MouseButtonPress, {4, 4});
  Mouse(&widget, QEvent::MouseMove, {8, 8});
  Mouse(&widget, QEvent::MouseButtonRelease, {8, 8});
  EXPECT_FALSE(model.SelectionActive());
  EXPECT_FALSE(model.Modified());
}

TEST_F(PageCanvasWidgetTest, EscapeDropsTheSelectionWithPaste) {
  model.SelectAll();
  // Escape with the whole page selected ends the selection by pasting it back in place, so the red
  // pixel at (5,5) is still there.
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&widget, &esc);
  EXPECT_FALSE(model.SelectionActive());
  EXPECT_EQ(model.Page().At(5, 5), kLedRed);
}

TEST_F(PageCanvasWidgetTest, IsNamedForScreenReaders) {
  // Screen readers get the widget's interface from QAccessible; a non-empty name is all that is
  // required.
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&widget);
  ASSERT_NE(a, nullptr);
  EXPECT_FALSE(a->text(QAccessible::Name).isEmpty());
}

}  // namespace
