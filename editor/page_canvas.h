#pragma once
// The page canvas: the editor of the shown main-area page (Img_Screen) with
// its marked rectangle, the floating selection lifted out of it (Img_Select),
// the decorations, the colour inversion and the undo history. Qt-free; the
// canvas widget (editor/ui/page_canvas_widget.h) draws it and feeds it mouse
// and key events in page coordinates.
//
// The focus rectangle around a marked or floating selection is something the
// widget draws over the page (FocusRect()); it is never part of the page's
// pixels, so neither an undo step nor a saved page can hold it.
//
// How the main window maps onto this file:
//   Img_ScreenMouseDown/Move/Up   PageMouseDown / PageMouseMove / PageMouseUp
//   Img_SelectMouseDown/Move/Up   SelectMouseDown / SelectMouseMove / SelectMouseUp
//   DropSelection(Paste)          DropSelection
//   N_SelectClick                 SelectAll
//   FormKeyDown (Esc)             Escape
//   DrawHollow/DrawOutline/DrawShadow and N_Float/N_Adumbration/N_SolidClick
//                                 Decorate (the routines: DrawHollow, ... below)
//   ToolButton4Click              InvertColours
//   PushUndoSnapshot / ClearUndoList / TlBtn_DoneClick / TlBtn_UpClick
//                                 PushUndoSnapshot / ClearUndoList / Undo / Redo
//   SetImageModified              SetImageModified
//   DecodeImfPage, its last step  ShowPage
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "editor/page_pixels.h"

// Kinds of undo step.
enum class DoneKind : std::uint8_t {
  ShowPage = 0,  // a page shown (decoded from its file)
  Move = 1,      // a drag that moved the floating selection
  Invert = 5,
  Hollow = 6,
  Outline = 7,
  Shadow = 8,
};

// One undo step: its kind and a copy of the page as it then looked.
struct TDone {
  DoneKind Kind = DoneKind::ShowPage;
  PagePixels Snapshot;
  void CopyFrom(const TDone& other) { *this = other; }
};

// The undo history: at most six steps, CurrentIndex the step shown (−1 when
// empty).
class TDoneList {
 public:
  static constexpr int kMaxSteps = 6;

  int CurrentIndex = -1;

  int Count() const { return static_cast<int>(steps_.size()); }
  const TDone& Step(int index) const { return steps_.at(static_cast<std::size_t>(index)); }
  void Clear();
  // Removes one step; the current index follows the step it pointed at, or
  // moves back when that was the last one.
  void DeleteStep(int index);
  // Drops the redo tail, then the oldest step when the history is full, and
  // a move step at the current index (consecutive moves keep only the last),
  // and appends the new step as the current one.
  void Push(DoneKind kind, PagePixels snapshot);
  bool CanUndo() const { return CurrentIndex > 0; }
  bool CanRedo() const { return CurrentIndex >= 0 && CurrentIndex < Count() - 1; }

 private:
  std::vector<TDone> steps_;
};

// The screen and page an edit belongs to (EditedScreenIndex, EditedPage).
struct CanvasPageRef {
  int screenIndex = -1;
  int page = 0;  // 1..C; 0: no page of the file
  bool operator==(const CanvasPageRef&) const = default;
};

// The decoration routines, on the area (left, top, width, height) of
// `target`. Pixels are visited column by column; nothing outside the target
// changes.
void DrawHollow(PagePixels& target, int left, int top, int height, int width);
void DrawOutline(PagePixels& target, int left, int top, int height, int width, std::uint32_t outlineColour);
void DrawShadow(PagePixels& target, int left, int top, int height, int width, std::uint32_t outlineColour);

enum class Decoration { Hollow, Outline, Shadow };
// The decoration menu offers "轮廓" and "阴影" only on two-colour screens.
bool DecorationOffered(Decoration d, int colourMode);

class PageCanvasModel {
 public:
  // The decoration colour the window starts with: yellow.
  static constexpr std::uint32_t kDefaultOutlineColour = kLedYellow;

  // `mainAreaChanged` runs when an edit marks the main area as changed.
  explicit PageCanvasModel(std::function<void()> mainAreaChanged = {})
      : mainAreaChanged_(std::move(mainAreaChanged)) {}

  // Shows a page freshly decoded from its file: any selection goes without
  // being pasted, and the undo history restarts with this page as step 0.
  void ShowPage(PagePixels page, CanvasPageRef ref);
  // A blank page image (no page to show); not an undo step.
  void ShowBlank(int width, int height);

  const PagePixels& Page() const { return page_; }
  PagePixels& MutablePage() { return page_; }
  // The page as it would be saved: with a floating selection pasted at its
  // place.
  PagePixels Composed() const;
  const CanvasPageRef& Shown() const { return shown_; }
  const CanvasPageRef& Edited() const { return edited_; }

  // --- selection ---
  bool SelectionActive() const { return selectionActive_; }
  bool Floating() const { return floating_.has_value(); }
  bool Dragging() const { return dragging_; }
  bool RubberBand() const { return rubberBand_; }
  const PixelRect& SelectionRect() const { return selectionRect_; }
  const PagePixels* FloatingPicture() const { return floating_ ? &*floating_ : nullptr; }
  // Where the widget draws the focus rectangle; nullopt while there is none
  // (also while dragging).
  std::optional<PixelRect> FocusRect() const;

  // Mouse on the page image, in page coordinates.
  void PageMouseDown(int x, int y);
  void PageMouseMove(int x, int y);
  // Lifts a marked rectangle into the floating selection. True when it did.
  bool PageMouseUp();
  // Mouse on the floating selection (left button only), in page coordinates.
  void SelectMouseDown(int x, int y);
  void SelectMouseMove(int x, int y);
  void SelectMouseUp();

  void DropSelection(bool paste);
  void SelectAll();
  void Escape();

  // --- edits ---
  void Decorate(Decoration d);
  // Swaps the colour of the target's top-left pixel with red (black on a
  // one-colour screen); the swap colour becomes the decoration colour.
  void InvertColours(int colourMode);
  std::uint32_t OutlineColour() const { return outlineColour_; }

  // --- undo ---
  void PushUndoSnapshot(DoneKind kind);
  void ClearUndoList() { undo_.Clear(); }
  const TDoneList& UndoList() const { return undo_; }
  // Undo drops a floating selection without pasting it, but only when there
  // is a step to go back to: the lifted picture is not in any step.
  bool Undo();
  bool Redo();

  bool Modified() const { return modified_; }
  void SetImageModified(bool value);

  // Status-bar panels 2 and 3 as the last mouse event left them.
  const std::string& StatusPanel2() const { return status2_; }
  const std::string& StatusPanel3() const { return status3_; }

 private:
  void RecordEdited() { edited_ = shown_; }
  PagePixels& Target() { return floating_ ? *floating_ : page_; }

  std::function<void()> mainAreaChanged_;
  PagePixels page_;
  std::optional<PagePixels> floating_;
  PixelRect selectionRect_;
  bool selectionActive_ = false;
  bool rubberBand_ = false;
  bool dragging_ = false;
  bool moved_ = false;
  bool selectAllFocus_ = false;
  int dragOriginX_ = 0, dragOriginY_ = 0;  // within the selection
  bool modified_ = false;
  CanvasPageRef shown_, edited_;
  std::uint32_t outlineColour_ = kDefaultOutlineColour;
  TDoneList undo_;
  std::string status2_, status3_;
};
