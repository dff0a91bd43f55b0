/*
 * Tests pixel decorations on PagePixels, the six-step undo list TDoneList, and the PageCanvasModel
 * editing model built on both. Marking with the page mouse lifts a rectangle into a floating
 * selection and leaves black behind it. Composed shows the page with the floating picture laid
 * back over it. Select-mouse drags move the floating picture, and a click elsewhere, Escape or
 * DropSelection pastes it back. Each edit pushes a snapshot onto the undo list, and ShowPage
 * restarts that list with a single ShowPage step.
 */
#include "editor/page_canvas.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr std::uint32_t B = kLedBlack, R = kLedRed, Y = kLedYellow, G = kLedGreen;

// A picture from rows of characters: '.' black, 'R' red, 'G' green, 'Y' yellow.
PagePixels Art(const std::vector<std::string>& rows) {
  // Width comes from the first row and height from the row count, so every row must be as long as
  // the first and the list must not be empty.
  PagePixels p(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
  for (int y = 0; y < p.Height(); ++y) {
    for (int x = 0; x < p.Width(); ++x) {
      const char c = rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
      p.Set(x, y, c == 'R' ? R : c == 'G' ? G : c == 'Y' ? Y : B);
    }
  }
  return p;
}

std::vector<std::string> ArtOf(const PagePixels& p) {
  std::vector<std::string> rows;
  for (int y = 0; y < p.Height(); ++y) {
    std::string row;
    for (int x = 0; x < p.Width(); ++x) {
      const std::uint32_t v = p.At(x, y);
      // Any colour outside the four becomes '?', so a stray colour, such as a focus-frame pixel,
      // fails the comparison visibly.
      row += v == R ? 'R' : v == G ? 'G' : v == Y ? 'Y' : v == B ? '.' : '?';
    }
    rows.push_back(row);
  }
  return rows;
}

// A single red pixel at the centre: hollowing lights its eight neighbours in red and turns the
// pixel itself black.
TEST(Decorations, HollowOfOnePixelIsARingAroundABlackCentre) {
  PagePixels p(11, 11);
  p.Set(5, 5, R);
  DrawHollow(p, 0, 0, 11, 11);
  int lit = 0;
  for (int y = 0; y < 11; ++y) {
    for (int x = 0; x < 11; ++x) {
      const bool ring = std::abs(x - 5) <= 1 && std::abs(y - 5) <= 1 && !(x == 5 && y == 5);
      EXPECT_EQ(p.At(x, y), ring ? R : B) << x << "," << y;
      lit += IsLit(p.At(x, y));
    }
  }
  EXPECT_EQ(lit, 8);
}

TEST(Decorations, HollowKeepsTheContourOutsideAShape) {
  PagePixels p = Art({
      ".....",
      ".GG..",
      ".GG..",
      ".....",
  });
  // The call passes Height() before Width(), the same order the other decoration calls in this
  // file use.
  DrawHollow(p, 0, 0, p.Height(), p.Width());
  // The 2x2 green block goes dark and the ring of its neighbours lights green. Column 4 is not
  // next to the block, so it stays black.
  EXPECT_EQ(ArtOf(p), (std::vector<std::string>{
                          "GGGG.",
                          "G..G.",
                          "G..G.",
                          "GGGG.",
                      }));
}

TEST(Decorations, OutlineGivesARedSquareAYellowBorder) {
  PagePixels p = Art({
      "......",
      ".RR...",
      ".RR...",
      "......",
  });
  DrawOutline(p, 0, 0, p.Height(), p.Width(), Y);
  EXPECT_EQ(ArtOf(p), (std::vector<std::string>{
                          "YYYY..",
                          "YRRY..",
                          "YRRY..",
                          "YYYY..",
                      }));
  // With argument 1, only the hollow decoration of the three is offered. With 2, outline is
  // offered too.
  EXPECT_FALSE(DecorationOffered(Decoration::Outline, 1));
  EXPECT_FALSE(DecorationOffered(Decoration::Shadow, 1));
  EXPECT_TRUE(DecorationOffered(Decoration::Hollow, 1));
  EXPECT_TRUE(DecorationOffered(Decoration::Outline, 2));
}

TEST(Decorations, ShadowFallsTowardTheUpperRight) {
  PagePixels p = Art({
      "......",
      "......",
      "......",
      ".R....",
      "......",
  });
  DrawShadow(p, 0, 0, p.Height(), p.Width(), Y);
  // From the red pixel at (1,3), yellow runs diagonally up and to the right through (2,3), (3,2)
  // and (4,1), and one more yellow pixel lands directly above at (1,2).
  EXPECT_EQ(ArtOf(p), (std::vector<std::string>{
                          "......",
                          "....Y.",
                          ".Y.Y..",
                          ".RY...",
                          "......",
                      }));
}

TEST(Decorations, NothingOutsideTheAreaChanges) {
  PagePixels p(6, 6);
  p.Set(2, 2, R);
  // The area covers (2,2) to (3,3). The red pixel goes dark and its neighbour (3,3) lights, but
  // (1,1) is outside the area and stays black even though it touches the pixel.
  DrawHollow(p, 2, 2, 2, 2);  // the 2x2 area at (2, 2)
  EXPECT_EQ(p.At(1, 1), B);
  EXPECT_EQ(p.At(3, 3), R);
  EXPECT_EQ(p.At(2, 2), B);
}

// --------------------------------------------------------------- undo list

TEST(UndoList, HoldsSixStepsAndDropsTheOldest) {
  // Seven pushes into six slots: the ShowPage step is dropped, the snapshots numbered 1 to 6 move
  // to indexes 0 to 5, and the current index points at the newest.
  TDoneList list;
  list.Push(DoneKind::ShowPage, PagePixels(1, 1, 0xFF000000));
  for (std::uint32_t i = 1; i <= 6; ++i) list.Push(DoneKind::Hollow, PagePixels(1, 1, 0xFF000000 + i));
  EXPECT_EQ(list.Count(), 6);
  EXPECT_EQ(list.CurrentIndex, 5);
  EXPECT_EQ(list.Step(0).Kind, DoneKind::Hollow);  // the page's step 0 went at the seventh push
  EXPECT_EQ(list.Step(0).Snapshot.At(0, 0), 0xFF000001u);
  EXPECT_EQ(list.Step(5).Snapshot.At(0, 0), 0xFF000006u);
}

TEST(UndoList, PushDropsTheRedoTailAndMergesMoves) {
  TDoneList list;
  list.Push(DoneKind::ShowPage, PagePixels(1, 1));
  list.Push(DoneKind::Outline, PagePixels(1, 1));
  list.Push(DoneKind::Shadow, PagePixels(1, 1));
  // Setting the index back by one stands in for an undo, so the next push discards the Shadow step
  // after it.
  list.CurrentIndex = 1;  // one undo
  list.Push(DoneKind::Move, PagePixels(1, 1, R));
  EXPECT_EQ(list.Count(), 3);
  // A move straight after a move replaces that step's snapshot instead of adding a step, so the
  // count stays at 3.
  list.Push(DoneKind::Move, PagePixels(1, 1, G));
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Step(2).Kind, DoneKind::Move);
  EXPECT_EQ(list.Step(2).Snapshot.At(0, 0), G);
  // A decoration after a move keeps the move's step.
  list.Push(DoneKind::Hollow, PagePixels(1, 1));
  EXPECT_EQ(list.Count(), 4);
  EXPECT_EQ(list.Step(2).Kind, DoneKind::Move);
}

TEST(UndoList, DeleteStepMovesTheCurrentIndex) {
  TDoneList list;
  for (int i = 0; i < 4; ++i) list.Push(DoneKind::Hollow, PagePixels(1, 1));
  list.CurrentIndex = 2;
  // Deleting a step before the current one shifts the current index down. Deleting one after it
  // leaves the index alone. Deleting the current step when it is the last moves the index to the
  // step before.
  list.DeleteStep(0);
  EXPECT_EQ(list.CurrentIndex, 1);
  list.DeleteStep(2);  // after the current one
  EXPECT_EQ(list.CurrentIndex, 1);
  list.DeleteStep(1);  // the current one, and the last
  EXPECT_EQ(list.CurrentIndex, 0);
  list.Clear();
  EXPECT_EQ(list.CurrentIndex, -1);
  EXPECT_EQ(list.Count(), 0);
}

// ----------------------------------------------------------------- canvas

class CanvasTest : public ::testing::Test {
 protected:
  CanvasTest() {
    PagePixels page(16, 8);
    page.Fill({2, 2, 6, 5}, R);
    original = page;
    canvas.ShowPage(page, {0, 3});
  }
  // Press, move and release on the page mark a rectangle between the two points.
  void Mark(int x0, int y0, int x1, int y1) {
    canvas.PageMouseDown(x0, y0);
    canvas.PageMouseMove(x1, y1);
    canvas.PageMouseUp();
  }
  // The select-mouse events move a floating selection, not the page.
  void Drag(int fromX, int fromY, int toX, int toY) {
    canvas.SelectMouseDown(fromX, fromY);
    canvas.SelectMouseMove(toX, toY);
    canvas.SelectMouseUp();
  }

  // Counts the calls of the callback given to the model.
  int changed = 0;
  PageCanvasModel canvas{[this] { ++changed; }};
  PagePixels original;
};

TEST_F(CanvasTest, AClickWithoutMovingMarksNothing) {
  canvas.PageMouseDown(4, 4);
  EXPECT_TRUE(canvas.FocusRect().has_value());
  // Releasing without moving returns false and clears the focus rectangle that appeared on the
  // press. The status panel still shows the pressed point.
  EXPECT_FALSE(canvas.PageMouseUp());
  EXPECT_FALSE(canvas.SelectionActive());
  EXPECT_FALSE(canvas.FocusRect().has_value());
  EXPECT_EQ(canvas.Page(), original);
  EXPECT_FALSE(canvas.Modified());
  EXPECT_EQ(canvas.StatusPanel2(), "4,4");
}

TEST_F(CanvasTest, MarkingLiftsTheRectangleAndAClickPastesItBack) {
  canvas.PageMouseDown(2, 2);
  canvas.PageMouseMove(6, 5);
  EXPECT_EQ(canvas.StatusPanel2(), "2,2");
  // With the pointer at (6,5), panel 3 reads 6×5.
  EXPECT_EQ(canvas.StatusPanel3(), "6×5");
  EXPECT_TRUE(canvas.Modified());
  EXPECT_TRUE(canvas.PageMouseUp());
  ASSERT_TRUE(canvas.Floating());
  EXPECT_EQ(*canvas.FloatingPicture(), PagePixels(4, 3, R));
  EXPECT_EQ(canvas.Page(), PagePixels(16, 8));  // a black hole where it was
  EXPECT_EQ(canvas.Composed(), original);
  // The focus rectangle is the selection {2,2,6,5} grown by one pixel on every side.
  EXPECT_EQ(canvas.FocusRect(), (PixelRect{1, 1, 7, 6}));
  canvas.PageMouseDown(12, 1);  // elsewhere: pasted back where it is
  EXPECT_FALSE(canvas.Floating());
  canvas.PageMouseUp();
  EXPECT_EQ(canvas.Page(), original);
}

TEST_F(CanvasTest, MarkingStopsAtThePageEdge) {
  canvas.PageMouseDown(10, 4);
  canvas.PageMouseMove(400, 300);
  // The far corner is clamped to the 16x8 page.
  EXPECT_EQ(canvas.SelectionRect(), (PixelRect{10, 4, 16, 8}));
}

TEST_F(CanvasTest, DragMovesTheSelectionInsideThePageAndDropsIt) {
  Mark(2, 2, 6, 5);
  Drag(3, 3, 100, 3);  // far beyond the right edge: stops at it
  // The selection is 4 wide, so its left edge stops at 16 - 4 = 12. The next drag stops its top
  // edge at 0.
  EXPECT_EQ(canvas.SelectionRect(), (PixelRect{12, 2, 16, 5}));
  Drag(13, 3, 13, -50);  // and at the top edge
  EXPECT_EQ(canvas.SelectionRect(), (PixelRect{12, 0, 16, 3}));
  EXPECT_EQ(canvas.StatusPanel2(), "12,0");
  // Two drags, one step of kind 1.
  EXPECT_EQ(canvas.UndoList().Count(), 2);
  EXPECT_EQ(canvas.UndoList().Step(1).Kind, DoneKind::Move);
  // Escape pastes the selection where it now is, so the red block ends at {12,0,16,3} and black is
  // left where it began.
  canvas.Escape();
  PagePixels expected(16, 8);
  expected.Fill({12, 0, 16, 3}, R);
  EXPECT_EQ(canvas.Page(), expected);
  EXPECT_TRUE(canvas.Modified());
  EXPECT_GT(changed, 0);
}

TEST_F(CanvasTest, DecorationsWorkOnTheFloatingSelection) {
  canvas.SelectAll();
  // Select all on the 16x8 page puts the frame 2 pixels outside the left and top edges and 1 pixel
  // outside the right and bottom edges.
  EXPECT_EQ(canvas.FocusRect(), (PixelRect{-2, -2, 17, 9}));
  canvas.Decorate(Decoration::Outline);
  EXPECT_EQ(canvas.Page(), PagePixels(16, 8));  // the page under it is still black
  EXPECT_EQ(canvas.FloatingPicture()->At(1, 1), Y);
  EXPECT_EQ(canvas.UndoList().Step(1).Kind, DoneKind::Outline);
  // The snapshot holds the composed view, with the floating outline on top, not the black page
  // under it.
  EXPECT_EQ(canvas.UndoList().Step(1).Snapshot.At(1, 1), Y);
  canvas.DropSelection(true);
  EXPECT_EQ(canvas.Page().At(1, 1), Y);
  EXPECT_EQ(canvas.Page().At(2, 2), R);
}

TEST_F(CanvasTest, InversionSwapsTheCornerColourWithRed) {
  canvas.MutablePage().Set(0, 7, G);
  // The test has put green at (0,7) so it can show that only the two swapped colours change.
  canvas.InvertColours(2);
  EXPECT_EQ(canvas.Page().At(0, 0), R);  // black became red
  EXPECT_EQ(canvas.Page().At(3, 3), B);  // red became black
  EXPECT_EQ(canvas.Page().At(0, 7), G);  // other colours stay
  EXPECT_EQ(canvas.OutlineColour(), R);
  EXPECT_EQ(canvas.UndoList().Step(1).Kind, DoneKind::Invert);
}

TEST_F(CanvasTest, UndoAndRedoShowTheirSnapshots) {
  canvas.Decorate(Decoration::Hollow);
  const PagePixels hollow = canvas.Page();
  EXPECT_TRUE(canvas.Undo());
  EXPECT_EQ(canvas.Page(), original);
  // Only the ShowPage step is left, so a second undo fails. Redo fails in the same way at the
  // newest step.
  EXPECT_FALSE(canvas.Undo());
  EXPECT_TRUE(canvas.Redo());
  EXPECT_EQ(canvas.Page(), hollow);
  EXPECT_FALSE(canvas.Redo());
}

TEST_F(CanvasTest, UndoKeepsALiftedSelectionWhenThereIsNothingToUndo) {
  Mark(2, 2, 6, 5);
  // The history holds only the ShowPage step, so undo fails and the lifted rectangle stays
  // floating.
  EXPECT_FALSE(canvas.Undo());
  ASSERT_TRUE(canvas.Floating());
  EXPECT_EQ(canvas.Composed(), original);
  // With a step to go back to, undo drops the selection unpasted.
  canvas.Decorate(Decoration::Hollow);
  EXPECT_TRUE(canvas.Undo());
  EXPECT_FALSE(canvas.Floating());
  EXPECT_EQ(canvas.Page(), original);
}

TEST_F(CanvasTest, SixDecorationsDropThePagesStep) {
  // Six decorations plus the ShowPage step make seven pushes, one more than the list holds.
  for (int i = 0; i < 6; ++i) canvas.Decorate(i % 2 ? Decoration::Hollow : Decoration::Outline);
  EXPECT_EQ(canvas.UndoList().Count(), 6);
  EXPECT_NE(canvas.UndoList().Step(0).Kind, DoneKind::ShowPage);
}

TEST_F(CanvasTest, NoFocusRectanglePixelReachesThePage) {
  // Whatever the selection does, the page's pixels and every snapshot hold
  // only the page's own colours: the focus rectangle is an overlay.
  const auto onlyPageColours = [](const PagePixels& p) {
    for (int y = 0; y < p.Height(); ++y) {
      for (int x = 0; x < p.Width(); ++x) {
        const std::uint32_t v = p.At(x, y);
        if (v != B && v != R && v != Y) return false;
      }
    }
    return true;
  };
  canvas.PageMouseDown(1, 1);
  canvas.PageMouseMove(7, 6);
  EXPECT_TRUE(onlyPageColours(canvas.Page()));
  canvas.PageMouseUp();
  Drag(3, 3, 5, 4);
  canvas.Decorate(Decoration::Outline);
  canvas.SelectAll();
  // Pushing a snapshot while the whole page is selected must also store page colours only.
  canvas.PushUndoSnapshot(DoneKind::Move);
  EXPECT_TRUE(onlyPageColours(canvas.Page()));
  EXPECT_TRUE(onlyPageColours(canvas.Composed()));
  for (int i = 0; i < canvas.UndoList().Count(); ++i)
    EXPECT_TRUE(onlyPageColours(canvas.UndoList().Step(i).Snapshot));
  // The frame around (1,1)-(7,6) drawn into pixels would have lit (0, 0).
  canvas.DropSelection(true);
  EXPECT_EQ(canvas.UndoList().Step(1).Snapshot.At(0, 0), B);
}

TEST_F(CanvasTest, ShowingAPageRestartsTheHistory) {
  Mark(2, 2, 6, 5);
  canvas.Decorate(Decoration::Hollow);
  // Showing another page, referenced as {1,2}, discards the floating selection, restarts the
  // history and changes the page that Edited reports.
  canvas.ShowPage(PagePixels(16, 8, G), {1, 2});
  EXPECT_FALSE(canvas.Floating());
  EXPECT_EQ(canvas.UndoList().Count(), 1);
  EXPECT_EQ(canvas.UndoList().Step(0).Kind, DoneKind::ShowPage);
  EXPECT_EQ(canvas.Edited(), (CanvasPageRef{1, 2}));
}

}  // namespace
