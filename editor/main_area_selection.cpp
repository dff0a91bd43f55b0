/*
 * Maps a selected tree node to the state of the controls around it. No node, or a page reference
 * that has no node, leaves every control as it is. A file root enables delete and hides lock and
 * the time menu. A page node gets lock and time-menu settings by the screen's model and its time
 * page.
 */
#include "editor/main_area_selection.h"

#include "editor/send_controls.h"

MainSelectionView ComputeMainSelection(const TScreenRecord& screen, const MainFileList& list,
                                       MainNodeRef node) {
  MainSelectionView v;
  if (node.IsNone()) return v;
  if (node.IsFile()) {
    if (!list.Empty()) v.deleteEnabled = true;
    v.lockEnabled = false;
    v.timeMenuVisible = false;
    return v;
  }
  const MainPageNode* page = list.Page(node);
  if (!page) return v;
  const int k = page->Number();
  v.page = k;
  v.deleteEnabled = false;
  const int model = screen.Model();
  const int timePage = screen.TimePage();
  const bool twoNodes = list.NodeCount() == 2;
  v.effectsEnabled = true;
  v.inModeEnabled = true;
  if (model >= 1) {
    v.lockEnabled = true;
    v.lockCaption = k == screen.LockedPage() ? kUnlockButtonCaption : kLockButtonCaption;
  }
  // From model 2 up, the time menu offers setting only while the screen has no time page and
  // cancelling only on the time page itself. With one file and one page (two nodes), effects are
  // off beside any time page.
  if (model >= 2) {
    if (timePage == 0) {
      v.timeMenuVisible = true;
      v.setTimeEnabled = true;
    } else if (k == timePage) {
      v.timeMenuVisible = true;
      v.cancelTimeEnabled = true;
      v.effectsEnabled = !twoNodes;
      v.inModeEnabled = false;
    } else {
      v.timeMenuVisible = false;
      v.effectsEnabled = !twoNodes;
      v.inModeEnabled = !twoNodes;
    }
  }
  v.showTimeTool = timePage != 0 && k == timePage;
  return v;
}
