/*
 * Implements the undo history, the three decoration routines and the canvas model that ties them
 * to mouse and menu events. A press and drag on the page marks a rubber-band rectangle. Releasing
 * lifts the marked pixels into a floating picture and blacks out their place. Drags on that
 * picture move it within the page, and DropSelection either pastes it back or discards it.
 * Decorations and colour inversion work on the floating picture when there is one, otherwise on
 * the page, and each pushes the composed page (page plus pasted picture) as an undo step that Undo
 * and Redo copy back into the page.
 */
#include "editor/page_canvas.h"

#include <algorithm>

// ------------------------------------------------------------ undo list

void TDoneList::Clear() {
  steps_.clear();
  // −1 marks an empty history; CanUndo needs an index above 0, so step 0 is never undone.
  CurrentIndex = -1;
}

void TDoneList::DeleteStep(int index) {
  if (index < 0 || index >= Count()) return;
  const bool last = index == Count() - 1;
  steps_.erase(steps_.begin() + index);
  // Example with four steps and current 2: deleting step 1 gives current 1, still the same step;
  // deleting step 3 while current is 3 gives 2; deleting the current step when it is not last
  // keeps the index on the step that slides into its place.
  if (index < CurrentIndex || (index == CurrentIndex && last)) --CurrentIndex;
}

void TDoneList::Push(DoneKind kind, PagePixels snapshot) {
  while (Count() - 1 > CurrentIndex) DeleteStep(Count() - 1);
  // With the tail gone, a full history means six steps and current 5; every step shifts down over
  // the oldest, and deleting the duplicate last step moves current to 4, so the new step lands at
  // 5.
  if (CurrentIndex == kMaxSteps - 1) {
    for (int i = 1; i < kMaxSteps; ++i)
      steps_[static_cast<std::size_t>(i - 1)].CopyFrom(steps_[static_cast<std::size_t>(i)]);
    DeleteStep(kMaxSteps - 1);
  }
  // Only a move that follows a move replaces it: a drag made of several
  // drops is one step, but a decoration after a move keeps the move's step
  // to go back to.
  if (kind == DoneKind::Move && CurrentIndex >= 0 && Step(CurrentIndex).Kind == DoneKind::Move) {
    // The current step is the last one here, so deleting it also moves CurrentIndex back one
    // before the new move is appended in its place.
    DeleteStep(CurrentIndex);
  }
  steps_.push_back(TDone{kind, std::move(snapshot)});
  CurrentIndex = Count() - 1;
}

// ----------------------------------------------------------- decorations

namespace {

// All eight neighbours, diagonals included.
constexpr int kNeighbours[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 1}, {0, 1}, {1, 1}, {-1, 0}, {1, 0}};

struct Area {
  int left, top, right, bottom;
  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// Height comes before width; the area is clipped to the target with exclusive right and bottom,
// e.g. left −2, width 10 on an 8-wide target gives 0..8.
Area AreaOf(const PagePixels& t, int left, int top, int height, int width) {
  return {std::max(left, 0), std::max(top, 0), std::min(left + width, t.Width()),
          std::min(top + height, t.Height())};
}

void CopyArea(const PagePixels& from, PagePixels& to, const Area& a) {
  for (int x = a.left; x < a.right; ++x) {
    for (int y = a.top; y < a.bottom; ++y) to.Set(x, y, from.At(x, y));
  }
}

}  // namespace

void DrawHollow(PagePixels& target, int left, int top, int height, int width) {
  const Area a = AreaOf(target, left, top, height, width);
  // Results gather in a separate picture so every test reads the unchanged target; CopyArea then
  // replaces the whole area with it.
  PagePixels work(target.Width(), target.Height());
  for (int x = a.left; x < a.right; ++x) {
    for (int y = a.top; y < a.bottom; ++y) {
      const std::uint32_t v = target.At(x, y);
      if (!IsLit(v)) continue;
      for (const auto& d : kNeighbours) {
        const int nx = x + d[0], ny = y + d[1];
        if (!a.Contains(nx, ny)) continue;
        // Lit neighbours go black and unlit ones take this pixel's colour, so a filled shape turns
        // into a ring just outside its former edge; later writes in the column-by-column visit
        // win.
        work.Set(nx, ny, IsLit(target.At(nx, ny)) ? kLedBlack : v);
      }
    }
  }
  CopyArea(work, target, a);
}

void DrawOutline(PagePixels& target, int left, int top, int height, int width, std::uint32_t outlineColour) {
  const Area a = AreaOf(target, left, top, height, width);
  for (int x = a.left; x < a.right; ++x) {
    for (int y = a.top; y < a.bottom; ++y) {
      const std::uint32_t v = target.At(x, y);
      // Works in place: outline pixels written earlier in this loop are lit in the outline colour,
      // so they are skipped and never spread a second ring.
      if (!IsLit(v) || SameColour(v, outlineColour)) continue;
      for (const auto& d : kNeighbours) {
        const int nx = x + d[0], ny = y + d[1];
        if (a.Contains(nx, ny) && !IsLit(target.At(nx, ny))) target.Set(nx, ny, outlineColour);
      }
    }
  }
}

void DrawShadow(PagePixels& target, int left, int top, int height, int width, std::uint32_t outlineColour) {
  const Area a = AreaOf(target, left, top, height, width);
  PagePixels work(target.Width(), target.Height());
  // Passes 0 to 3 lay the shadow toward the upper right; pass 4 puts the
  // shape over it.
  constexpr int kShadowOffsets[4][2] = {{3, -2}, {2, -1}, {1, 0}, {0, -1}};
  // A lit pixel at (5,5) casts outline colour at (8,3), (7,4), (6,5) and (5,4) in passes 0 to 3;
  // pixels already in the outline colour are copied unchanged on every pass.
  for (int pass = 0; pass < 5; ++pass) {
    for (int x = a.left; x < a.right; ++x) {
      for (int y = a.top; y < a.bottom; ++y) {
        const std::uint32_t v = target.At(x, y);
        if (SameColour(v, outlineColour)) {
          work.Set(x, y, v);
          continue;
        }
        if (!IsLit(v)) continue;
        if (pass == 4) {
          work.Set(x, y, v);
          continue;
        }
        const int sx = x + kShadowOffsets[pass][0], sy = y + kShadowOffsets[pass][1];
        if (a.Contains(sx, sy)) work.Set(sx, sy, outlineColour);
      }
    }
  }
  CopyArea(work, target, a);
}

bool DecorationOffered(Decoration d, int colourMode) {
  // Colour mode 1 offers only Hollow; every other mode offers all three.
  return d == Decoration::Hollow || colourMode != 1;
}

// ---------------------------------------------------------------- canvas

void PageCanvasModel::ShowPage(PagePixels page, CanvasPageRef ref) {
  // Any floating picture is discarded, not pasted.
  floating_.reset();
  selectionActive_ = rubberBand_ = dragging_ = moved_ = selectAllFocus_ = false;
  page_ = std::move(page);
  // Edits from here on belong to this page, whatever page they were
  // recorded for before: a save never writes this picture over another page.
  shown_ = edited_ = ref;
  // The history restarts with this page as step 0.
  undo_.Clear();
  PushUndoSnapshot(DoneKind::ShowPage);
}

void PageCanvasModel::ShowBlank(int width, int height) {
  floating_.reset();
  selectionActive_ = rubberBand_ = dragging_ = moved_ = selectAllFocus_ = false;
  page_ = PagePixels(width, height);
  // Neither the undo history nor the modified flag changes here.
  shown_ = edited_ = CanvasPageRef{};
}

PagePixels PageCanvasModel::Composed() const {
  PagePixels out = page_;
  if (selectionActive_ && floating_) out.Paste(*floating_, selectionRect_.left, selectionRect_.top);
  return out;
}

std::optional<PixelRect> PageCanvasModel::FocusRect() const {
  const PixelRect& r = selectionRect_;
  // The rubber band is framed one pixel outside the rectangle; a select-all frame starts two
  // pixels left and above, e.g. a 64-wide page gives −2..65.
  if (rubberBand_) return PixelRect{r.left - 1, r.top - 1, r.right + 1, r.bottom + 1};
  if (!selectionActive_ || !floating_ || dragging_) return std::nullopt;
  if (selectAllFocus_) return PixelRect{r.left - 2, r.top - 2, r.right + 1, r.bottom + 1};
  return PixelRect{r.left - 1, r.top - 1, r.right + 1, r.bottom + 1};
}

void PageCanvasModel::PageMouseDown(int x, int y) {
  DropSelection(true);
  // The clamp allows Width and Height themselves because right and bottom are exclusive.
  x = std::clamp(x, 0, page_.Width());
  y = std::clamp(y, 0, page_.Height());
  selectionRect_ = {x, y, x, y};
  selectAllFocus_ = false;
  rubberBand_ = true;
  status2_ = std::to_string(x) + "," + std::to_string(y);
}

void PageCanvasModel::PageMouseMove(int x, int y) {
  x = std::min(x, page_.Width());
  y = std::min(y, page_.Height());
  PixelRect& r = selectionRect_;
  // The rectangle only grows right and down from the anchor; any other position just reports the
  // pointer. modified_ is set directly, so the callback does not run.
  if (rubberBand_ && x > r.left && y > r.top) {
    r.right = x;
    r.bottom = y;
    selectionActive_ = true;
    modified_ = true;
    status2_ = std::to_string(r.left) + "," + std::to_string(r.top);
    status3_ = std::to_string(r.right) + "×" + std::to_string(r.bottom);
  } else {
    status2_ = std::to_string(x) + "," + std::to_string(y);
    status3_.clear();
  }
}

bool PageCanvasModel::PageMouseUp() {
  const bool wasMarking = rubberBand_;
  rubberBand_ = false;
  // No lift when nothing was being marked, the pointer never passed the anchor, or a picture is
  // already floating.
  if (!wasMarking || !selectionActive_ || floating_) return false;
  // Copy then blacken: Composed() still looks the same, and no undo step is pushed.
  floating_ = page_.Copy(selectionRect_);
  page_.Fill(selectionRect_, kLedBlack);
  RecordEdited();
  return true;
}

void PageCanvasModel::SelectMouseDown(int x, int y) {
  if (!floating_) return;
  dragging_ = true;
  // The grab offset inside the picture keeps the same point of it under the pointer.
  dragOriginX_ = x - selectionRect_.left;
  dragOriginY_ = y - selectionRect_.top;
}

void PageCanvasModel::SelectMouseMove(int x, int y) {
  if (!dragging_ || !floating_) return;
  moved_ = true;
  const int w = floating_->Width(), h = floating_->Height();
  // Keeps the picture whole on the page; e.g. page 64, picture 16, pointer 70 with offset 4 gives
  // 66, clamped to 48. A picture wider than the page pins to 0.
  const int left = std::clamp(x - dragOriginX_, 0, std::max(page_.Width() - w, 0));
  const int top = std::clamp(y - dragOriginY_, 0, std::max(page_.Height() - h, 0));
  selectionRect_ = {left, top, left + w, top + h};
  status2_ = std::to_string(left) + "," + std::to_string(top);
}

void PageCanvasModel::SelectMouseUp() {
  if (!dragging_) return;
  dragging_ = false;
  selectAllFocus_ = false;
  // A click without motion pushes no step but still marks the image modified.
  if (moved_) PushUndoSnapshot(DoneKind::Move);
  moved_ = false;
  SetImageModified(true);
}

void PageCanvasModel::DropSelection(bool paste) {
  if (!selectionActive_) return;
  if (floating_) {
    // Without paste the picture is lost and its place stays black.
    if (paste) page_.Paste(*floating_, selectionRect_.left, selectionRect_.top);
    floating_.reset();
  }
  selectionActive_ = dragging_ = moved_ = selectAllFocus_ = false;
}

void PageCanvasModel::SelectAll() {
  DropSelection(true);
  rubberBand_ = false;
  selectionRect_ = page_.Rect();
  // The whole page becomes the floating picture over a black page.
  floating_ = page_;
  page_.Fill(kLedBlack);
  RecordEdited();
  selectionActive_ = true;
  selectAllFocus_ = true;
}

void PageCanvasModel::Escape() {
  if (selectionActive_) DropSelection(true);
}

void PageCanvasModel::Decorate(Decoration d) {
  RecordEdited();
  // Decorations reach only the floating picture while one exists; the snapshot still records the
  // composed page.
  PagePixels& t = Target();
  switch (d) {
    case Decoration::Hollow:
      DrawHollow(t, 0, 0, t.Height(), t.Width());
      PushUndoSnapshot(DoneKind::Hollow);
      break;
    case Decoration::Outline:
      DrawOutline(t, 0, 0, t.Height(), t.Width(), outlineColour_);
      PushUndoSnapshot(DoneKind::Outline);
      break;
    case Decoration::Shadow:
      DrawShadow(t, 0, 0, t.Height(), t.Width(), outlineColour_);
      PushUndoSnapshot(DoneKind::Shadow);
      break;
  }
  SetImageModified(true);
}

void PageCanvasModel::InvertColours(int colourMode) {
  PagePixels& t = Target();
  // An empty picture changes nothing: no undo step, no modified flag.
  if (t.Empty()) return;
  // The top-left colour and the swap colour trade places; every other colour stays. The swap
  // colour then becomes the decoration colour.
  const std::uint32_t swap = colourMode == 1 ? kLedBlack : kLedRed;
  const std::uint32_t first = t.At(0, 0);
  for (int y = 0; y < t.Height(); ++y) {
    for (int x = 0; x < t.Width(); ++x) {
      const std::uint32_t v = t.At(x, y);
      if (SameColour(v, first)) {
        t.Set(x, y, swap);
      } else if (SameColour(v, swap)) {
        t.Set(x, y, first);
      }
    }
  }
  outlineColour_ = swap;
  PushUndoSnapshot(DoneKind::Invert);
  SetImageModified(true);
}

void PageCanvasModel::PushUndoSnapshot(DoneKind kind) {
  // The floating picture is pasted at its place inside the snapshot.
  undo_.Push(kind, Composed());
}

bool PageCanvasModel::Undo() {
  if (!undo_.CanUndo()) return false;
  // The floating picture is discarded because page_ is overwritten by the snapshot, which holds
  // the page as it was composed at that step.
  floating_.reset();
  selectionActive_ = dragging_ = moved_ = selectAllFocus_ = false;
  --undo_.CurrentIndex;
  page_ = undo_.Step(undo_.CurrentIndex).Snapshot;
  return true;
}

bool PageCanvasModel::Redo() {
  if (!undo_.CanRedo()) return false;
  ++undo_.CurrentIndex;
  page_ = undo_.Step(undo_.CurrentIndex).Snapshot;
  return true;
}

void PageCanvasModel::SetImageModified(bool value) {
  modified_ = value;
  // The callback runs only for true and only when one was given.
  if (value && mainAreaChanged_) mainAreaChanged_();
}
