#include "app/ui/main_link_view.h"

#include <QAction>
#include <QApplication>
#include <QProgressBar>
#include <utility>

#include "app/ui/screen_groups.h"
#include "app/ui/tfrm_main.h"
#include "platform/render/qt_text.h"
#include "settings/ui/tfrm_preset.h"

namespace {

// A control under `root` by its objectName: an action or a widget.
void EnableChildren(QObject* root, const QString& name, bool enabled) {
  for (QObject* o : root->findChildren<QObject*>(name)) {
    if (auto* a = qobject_cast<QAction*>(o))
      a->setEnabled(enabled);
    else if (auto* w = qobject_cast<QWidget*>(o))
      w->setEnabled(enabled);
  }
}

// The open top-level dialog of that objectName, or nullptr.
QObject* DialogOf(const QString& form) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == form && w->isVisible()) return w;
  return nullptr;
}

}  // namespace

FocusKeeper::FocusKeeper(QWidget& window) : window_(window) {
  connect(qApp, &QApplication::focusChanged, this, &FocusKeeper::FocusChanged);
}

FocusKeeper::~FocusKeeper() {
  Forget();
}

void FocusKeeper::Forget() {
  if (parked_) parked_->removeEventFilter(this);
  parked_ = nullptr;
}

void FocusKeeper::FocusChanged(QWidget* old, QWidget* now) {
  if (moving_) return;
  if (old && !old->isEnabled() && old->window() == &window_) {
    // The focus left a control because it went off (its own command, the
    // tool bar around it, the connection timer).
    Forget();
    parked_ = old;
    old->installEventFilter(this);
    moving_ = true;
    window_.setFocus(Qt::OtherFocusReason);
    moving_ = false;
    return;
  }
  // The user put the focus somewhere in the window: it stays there. A
  // message box or dialog of the send takes the focus only for a while.
  if (parked_ && now && now != &window_ && now->window() == &window_) Forget();
}

bool FocusKeeper::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parked_ && event->type() == QEvent::EnabledChange && parked_->isEnabled()) {
    QWidget* control = parked_;
    Forget();
    QWidget* focus = window_.focusWidget();
    if (!focus || focus == &window_) {
      moving_ = true;
      control->setFocus(Qt::OtherFocusReason);
      moving_ = false;
    }
  }
  return false;
}

MainLinkView::MainLinkView(TFrm_Main& window, ScreenDocument& doc, const WorkFolder& folder,
                           Prompter& prompter)
    : window_(window), doc_(doc), focus_(window), folder_(folder), prompter_(prompter) {}

void MainLinkView::ShowConnectionText(const std::string& text) {
  window_.SetStatusText(1, FromUtf8(text));
}

void MainLinkView::ShowStatusText(const std::string& text) {
  window_.SetStatusText(2, FromUtf8(text));
}

void MainLinkView::ShowProgress(std::size_t max, std::size_t position) {
  QProgressBar* bar = window_.ProgressB_State;
  bar->setMaximum(static_cast<int>(max));
  bar->setValue(static_cast<int>(position));
  bar->show();
}

void MainLinkView::SetProgressPosition(std::size_t position) {
  window_.ProgressB_State->setValue(static_cast<int>(position));
}

void MainLinkView::HideProgress() {
  window_.ProgressB_State->setValue(0);
  window_.ProgressB_State->hide();
}

void MainLinkView::SetLockCaption(const std::string& caption) {
  window_.Groups->SetLockCaption(caption);
}

void MainLinkView::EnableNamed(const QString& name, bool enabled) {
  if (const int dot = name.indexOf(QLatin1Char('.')); dot >= 0) {
    if (QObject* dialog = DialogOf(name.left(dot))) EnableChildren(dialog, name.mid(dot + 1), enabled);
  } else if (name == window_.objectName()) {
    window_.setEnabled(enabled);
  } else {
    EnableChildren(&window_, name, enabled);
  }
}

void MainLinkView::ApplySendControls(const ControlSteps& steps) {
  const bool running = window_.TransferRunning();
  // A transfer that ended without telling (an exchange whose reply never
  // came) hands its held controls back at the next tick.
  if (!running && !heldEnables_.isEmpty()) ApplyHeldEnables();
  bool mainEnabled = false;
  for (const ControlStep& step : steps) {
    const QString name = QString::fromLatin1(step.control.data(), static_cast<int>(step.control.size()));
    switch (step.kind) {
      case ControlStep::Kind::Enable:
      case ControlStep::Kind::Disable: {
        const bool enable = step.kind == ControlStep::Kind::Enable;
        if (enable && running) {
          // A tick or a give-back while a transfer still runs must not hand
          // a send control back; it is enabled when the transfer ends.
          heldEnables_.insert(name);
          break;
        }
        if (!enable) heldEnables_.remove(name);
        EnableNamed(name, enable);
        break;
      }
      case ControlStep::Kind::Run: {
        if (!doc_.HasCurrentSlot()) break;
        const int index = doc_.CurrentScreenIndex;
        const TScreenRecord& r = doc_.CurrentScreen();
        switch (step.rule) {
          case SendRule::Main: mainEnabled = window_.UpdateMainSendControls(index); break;
          case SendRule::Time: window_.UpdateTimeSendControls(index, r); break;
          case SendRule::Temperature: window_.UpdateTemperatureSendControls(index, r); break;
          case SendRule::Title: window_.UpdateTitleSendControls(index); break;
          case SendRule::LockButton: window_.UpdateLockButton(r); break;
          case SendRule::LockButtonIfMain:
            if (mainEnabled) window_.UpdateLockButton(r);
            break;
        }
        break;
      }
    }
  }
}

void MainLinkView::ApplyHeldEnables() {
  const QSet<QString> held = std::exchange(heldEnables_, {});
  for (const QString& name : held) EnableNamed(name, true);
}

bool MainLinkView::ShowNewCardAddress(const std::string&, int) {
  // The card answers at its new address from now on, so its record follows
  // whether or not the screen-parameter dialog is still open; an open one
  // shows the record again once it holds the new address.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* dialog = qobject_cast<TFrm_Preset*>(w)) dialog->ShowNewCardAddress();
  return true;
}

void MainLinkView::TransferEnded(const TransferResult&) {
  // What a tick or a give-back offered during the transfer, then the send
  // commands re-decided for the screen shown now.
  ApplyHeldEnables();
  if (!doc_.HasCurrentSlot()) return;
  const int index = doc_.CurrentScreenIndex;
  window_.RefreshSendControls(index);
  const TScreenRecord& r = doc_.CurrentScreen();
  if (r.Model() >= 1 && window_.UpdateMainSendControls(index)) window_.UpdateLockButton(r);
}
