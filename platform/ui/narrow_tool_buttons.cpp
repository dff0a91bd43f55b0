/*
 * NarrowToolButtons gives every non-separator widget of the bar one shared proxy style; the bar is
 * its parent and so deletes it. The style trims the width that tool buttons request.
 */
#include "platform/ui/narrow_tool_buttons.h"

#include <QAction>
#include <QProxyStyle>
#include <QToolBar>
#include <algorithm>

namespace {

class NarrowToolButtonStyle final : public QProxyStyle {
 public:
  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget) const override {
    QSize s = QProxyStyle::sizeFromContents(type, option, size, widget);
    // The width drops by 4 but never below the contents width plus 2. Contents 50 and a style
    // width of 60 give 56; a style width of 53 gives 52.
    if (type == CT_ToolButton) s.setWidth(std::max(size.width() + 2, s.width() - 4));
    return s;
  }
};

}  // namespace

void NarrowToolButtons(QToolBar* bar) {
  auto* style = new NarrowToolButtonStyle;
  style->setParent(bar);
  for (QAction* a : bar->actions()) {
    if (QWidget* w = bar->widgetForAction(a); w && !a->isSeparator()) w->setStyle(style);
  }
}
