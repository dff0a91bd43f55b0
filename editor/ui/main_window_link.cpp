// The main window as the link coordinator's view: status panels, the
// progress bar, the lock caption and the send controls by name.
#include <QApplication>
#include <QPushButton>

#include "editor/ui/main_area_panel.h"
#include "editor/ui/screen_groups.h"
#include "editor/ui/tfrm_main.h"
#include "link/ui/qt_link_coordinator.h"
#include "platform/render/qt_text.h"
#include "settings/ui/tfrm_preset.h"

namespace {

// A control of the main window by its objectName: an action or a widget.
void EnableNamed(QObject* root, const QString& name, bool enabled) {
  for (QObject* o : root->findChildren<QObject*>(name)) {
    if (auto* a = qobject_cast<QAction*>(o))
      a->setEnabled(enabled);
    else if (auto* w = qobject_cast<QWidget*>(o))
      w->setEnabled(enabled);
  }
}

// "Form.Control": the control of an open top-level dialog, or nullptr when
// that dialog is not open.
QObject* DialogOf(const QString& form) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == form && w->isVisible()) return w;
  return nullptr;
}

}  // namespace

void TFrm_Main::StartLink() {
  link_ = std::make_unique<QtLinkCoordinator>(*this, doc_, folder_, prompter_);
  SetTransferRunningQuery([this] { return link_ && link_->Coordinator().IsTransferRunning(); });
  // The glyph cells of a model-4 glyph download come from the clock tool
  // window, which the main window does not have yet; the download is only
  // started from that window. The 700 ms connection tick is the window's
  // Timer6, so the link's own timer stays off.
}

void TFrm_Main::ShowConnectionText(const std::string& text) {
  SetStatusText(1, FromUtf8(text));
}

void TFrm_Main::ShowStatusText(const std::string& text) {
  SetStatusText(2, FromUtf8(text));
}

void TFrm_Main::ShowProgress(std::size_t max, std::size_t position) {
  ProgressB_State->setMaximum(static_cast<int>(max));
  ProgressB_State->setValue(static_cast<int>(position));
  ProgressB_State->show();
}

void TFrm_Main::SetProgressPosition(std::size_t position) {
  ProgressB_State->setValue(static_cast<int>(position));
}

void TFrm_Main::HideProgress() {
  ProgressB_State->setValue(0);
  ProgressB_State->hide();
}

void TFrm_Main::SetLockCaption(const std::string& caption) {
  Groups->Btn_LockDivide->setText(FromUtf8(caption));
  Groups->Btn_LockDivide->setAccessibleName(Groups->Btn_LockDivide->text());
}

void TFrm_Main::ApplySendControls(const ControlSteps& steps) {
  const bool running = TransferRunning();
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
        if (const int dot = name.indexOf(QLatin1Char('.')); dot >= 0) {
          if (QObject* dialog = DialogOf(name.left(dot))) EnableNamed(dialog, name.mid(dot + 1), enable);
        } else if (name == objectName()) {
          setEnabled(enable);
        } else {
          EnableNamed(this, name, enable);
        }
        break;
      }
      case ControlStep::Kind::Run: {
        if (!doc_.HasCurrentSlot()) break;
        const TScreenRecord& r = doc_.CurrentScreen();
        switch (step.rule) {
          case SendRule::Main: mainEnabled = UpdateMainSendControls(doc_.CurrentScreenIndex); break;
          case SendRule::Time: UpdateTimeSendControls(doc_.CurrentScreenIndex, r); break;
          case SendRule::Temperature: UpdateTemperatureSendControls(doc_.CurrentScreenIndex, r); break;
          case SendRule::Title: UpdateTitleSendControls(doc_.CurrentScreenIndex); break;
          case SendRule::LockButton: UpdateLockButton(r); break;
          case SendRule::LockButtonIfMain:
            if (mainEnabled) UpdateLockButton(r);
            break;
        }
        break;
      }
    }
  }
}

void TFrm_Main::ApplyHeldEnables() {
  const QSet<QString> held = std::exchange(heldEnables_, {});
  for (const QString& name : held) {
    if (const int dot = name.indexOf(QLatin1Char('.')); dot >= 0) {
      if (QObject* dialog = DialogOf(name.left(dot))) EnableNamed(dialog, name.mid(dot + 1), true);
    } else if (name == objectName()) {
      setEnabled(true);
    } else {
      EnableNamed(this, name, true);
    }
  }
}

bool TFrm_Main::ShowNewCardAddress(const std::string&, int) {
  // The card answers at its new address from now on, so its record follows
  // whether or not the screen-parameter dialog is still open; an open one
  // shows the record again once it holds the new address.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* dialog = qobject_cast<TFrm_Preset*>(w)) dialog->ShowNewCardAddress();
  return true;
}

void TFrm_Main::TransferEnded(const TransferResult&) {
  // What a tick or a give-back offered during the transfer, then the send
  // commands re-decided for the screen shown now.
  ApplyHeldEnables();
  if (!doc_.HasCurrentSlot()) return;
  RefreshSendControls(doc_.CurrentScreenIndex);
  const TScreenRecord& r = doc_.CurrentScreen();
  if (r.Model() >= 1 && UpdateMainSendControls(doc_.CurrentScreenIndex)) UpdateLockButton(r);
}
