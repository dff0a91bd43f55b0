#include "support/ui/window_walk.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>
#include <cstdlib>

#include "platform/render/qt_text.h"
#include "support/ui/heard.h"

namespace {

// Roles of what a user works with or reads as a whole: each needs a name.
bool IsControl(QAccessible::Role r) {
  switch (r) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::SpinBox:
    case QAccessible::EditableText:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::ButtonDropGrid:
    case QAccessible::Slider:
    case QAccessible::Dial:
    case QAccessible::ProgressBar:
    case QAccessible::List:
    case QAccessible::Tree:
    case QAccessible::Table:
    case QAccessible::PageTab:
    case QAccessible::Graphic:
    case QAccessible::HotkeyField:
    case QAccessible::MenuItem: return true;
    default: return false;
  }
}

// Items of a list, tree or table are named by their own text; a scroll
// bar is the scroll area's.
bool WalkChildren(QAccessible::Role r) {
  switch (r) {
    case QAccessible::List:
    case QAccessible::Tree:
    case QAccessible::Table:
    case QAccessible::ScrollBar: return false;
    default: return true;
  }
}

std::string Describe(QAccessibleInterface* a) {
  QObject* o = a->object();
  std::string d = o ? o->metaObject()->className() : "(item)";
  if (o && !o->objectName().isEmpty()) d += " " + ToUtf8(o->objectName());
  return d;
}

// A caption beside it: a label whose buddy it is (Linux screen readers take
// a list box's caption from this relation, not from its name).
QString CaptionOf(QAccessibleInterface* a) {
  for (const auto& [label, relation] : a->relations(QAccessible::Label)) {
    if (label && qobject_cast<QLabel*>(label->object()) && !label->text(QAccessible::Name).isEmpty()) {
      return label->text(QAccessible::Name);
    }
  }
  return {};
}

// A caption as read: no mnemonic, no colon after it.
QString Bare(QString text) {
  text.remove(QLatin1Char('&'));
  text = text.trimmed();
  while (text.endsWith(QLatin1Char(':')) || text.endsWith(QChar(0xFF1A))) text.chop(1);
  return text.trimmed();
}

// A shown label right before the control on its line: what a sighted user
// reads as its caption.
QLabel* CaptionBeside(QWidget* control) {
  if (!control->isVisible()) return nullptr;
  QWidget* window = control->window();
  const QRect c(control->mapTo(window, QPoint(0, 0)), control->size());
  for (QLabel* l : window->findChildren<QLabel*>()) {
    if (!l->isVisible() || l->text().trimmed().isEmpty() || (l->buddy() && l->buddy() != control)) continue;
    const QRect r(l->mapTo(window, QPoint(0, 0)), l->size());
    const bool before =
        r.right() < c.left() && c.left() - r.right() <= 40 && r.bottom() > c.top() && r.top() < c.bottom();
    if (before) return l;
  }
  return nullptr;
}

void Walk(QAccessibleInterface* a, std::vector<std::string>& faults) {
  const QAccessible::Role role = a->role();
  const QString name = a->text(QAccessible::Name).trimmed();
  auto* widget = qobject_cast<QWidget*>(a->object());
  if ((role == QAccessible::ComboBox || role == QAccessible::SpinBox) && widget) {
    // Linux screen readers hear a list box by its value and take what it is
    // for from the label it is the buddy of; a spin box is heard by its name.
    const QString related = Bare(CaptionOf(a));
    const bool byValue = name == a->text(QAccessible::Value).trimmed();
    const QString heard = byValue ? related : Bare(name);
    QLabel* beside = CaptionBeside(widget);
    if (heard.isEmpty()) {
      faults.push_back(Describe(a) + ": named only by its value \"" + ToUtf8(name) + "\"");
    } else if (beside && heard != Bare(beside->text())) {
      faults.push_back(Describe(a) + ": heard as \"" + ToUtf8(heard) + "\", not by its caption \"" +
                       ToUtf8(Bare(beside->text())) + "\"");
    }
  } else if (IsControl(role) && name.isEmpty() && CaptionOf(a).isEmpty()) {
    faults.push_back(Describe(a) + ": has no accessible name");
  }
  if (!WalkChildren(role)) return;
  for (int i = 0; i < a->childCount(); ++i) {
    QAccessibleInterface* c = a->child(i);
    if (!c) continue;
    // A list box's own drop-down list is Qt's; its edit is the user's.
    if (role == QAccessible::ComboBox && c->role() != QAccessible::EditableText) continue;
    Walk(c, faults);
  }
}

}  // namespace

std::vector<std::string> AccessibilityFaults(QWidget* window) {
  std::vector<std::string> faults;
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(window);
  if (!a) return {"no accessible interface"};
  // Linux screen readers hear a plain widget's role (Client) as "filler",
  // not as a window they can name and switch to.
  if (a->role() != QAccessible::Window && a->role() != QAccessible::Dialog) {
    faults.push_back(Describe(a) + ": top-level role " + std::to_string(a->role()) + " is no window");
  }
  if (a->text(QAccessible::Name).trimmed().isEmpty()) faults.push_back(Describe(a) + ": window has no name");
  for (int i = 0; i < a->childCount(); ++i) {
    if (QAccessibleInterface* c = a->child(i)) Walk(c, faults);
  }
  return faults;
}

std::vector<std::string> HeardButtons(QWidget* w) {
  static const QRegularExpression mnemonic(QStringLiteral("\\(&?[A-Za-z]\\)|&"));
  std::vector<std::string> out;
  for (QAbstractButton* b : w->findChildren<QAbstractButton*>()) {
    if (!b->isVisible() || !qobject_cast<QDialogButtonBox*>(b->parentWidget())) continue;
    out.push_back(ToUtf8(QString::fromStdString(Heard(b)).remove(mnemonic).trimmed()));
  }
  return out;
}

namespace {

std::string NameOf(QWidget* w) {
  return std::string(w->metaObject()->className()) + " " + ToUtf8(w->objectName());
}

// Cut by the edge of a parent: part of the widget is not drawn.
bool Clipped(QWidget* w) {
  return w->visibleRegion().boundingRect() != w->rect();
}

}  // namespace

std::vector<std::string> CutTexts(QWidget* window) {
  std::vector<std::string> cut;
  for (QLabel* l : window->findChildren<QLabel*>()) {
    if (!l->isVisible()) continue;
    // An empty panel (a status panel) still shows its frame.
    if (l->text().isEmpty() || Qt::mightBeRichText(l->text())) {
      if (l->frameShape() != QFrame::NoFrame && Clipped(l)) cut.push_back(NameOf(l) + ": cut by its holder");
      continue;
    }
    const QRect room = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
    const int flags = int(l->alignment()) | (l->wordWrap() ? int(Qt::TextWordWrap) : 0);
    const QRect need = l->fontMetrics().boundingRect(
        QRect(0, 0, l->wordWrap() ? room.width() : 100000, 100000), flags, l->text());
    // A line is lost when less than its glyphs' height fits; a pixel of
    // line gap below the last line is no loss.
    const bool lower = need.height() - room.height() >= l->fontMetrics().descent();
    if (need.width() > room.width() || lower || Clipped(l)) {
      cut.push_back(NameOf(l) + " \"" + ToUtf8(l->text()) + "\" needs " + std::to_string(need.width()) + "x" +
                    std::to_string(need.height()) + ", has " + std::to_string(room.width()) + "x" +
                    std::to_string(room.height()) + (Clipped(l) ? ", cut by its holder" : ""));
    }
  }
  for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
    if (!b->isVisible() || b->text().isEmpty()) continue;
    // A push button's size hint has the style's least width; its caption
    // needs its own width within the bevel.
    const int need = qobject_cast<QPushButton*>(b)
                         ? b->fontMetrics().horizontalAdvance(QString(b->text()).remove(QLatin1Char('&'))) + 8
                         : b->sizeHint().width();
    if (need > b->width() || Clipped(b)) {
      cut.push_back(NameOf(b) + " \"" + ToUtf8(b->text()) + "\" needs " + std::to_string(need) + ", has " +
                    std::to_string(b->width()) + (Clipped(b) ? ", cut by its holder" : ""));
    }
  }
  for (QToolBar* bar : window->findChildren<QToolBar*>()) {
    if (!bar->isVisible()) continue;
    for (QAction* a : bar->actions()) {
      QWidget* w = bar->widgetForAction(a);
      if (a->isVisible() && !a->isSeparator() && w && !w->isVisible()) {
        cut.push_back(NameOf(bar) + ": \"" + ToUtf8(a->text().trimmed()) +
                      "\" sits behind the overflow button");
      }
    }
  }
  return cut;
}
