#pragma once
// What the link coordinator shows of its transfers in the main window:
// status panels 1 and 2, the progress bar, the lock caption, and the send
// controls by name. It holds back the enables that a tick or a give-back
// offers while a transfer still runs, and hands them back when it ends.
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include "editor/screen_document.h"
#include "link/link_coordinator.h"
#include "platform/prompter.h"
#include "platform/work_folder.h"

class TFrm_Main;

// Where the keyboard focus goes while a send has its button disabled. Qt
// moves the focus of a widget being disabled on to the next one in the tab
// chain (" 主区 " hands it to "表格", where the next Space opens the table
// editor), or drops it when the whole tool bar goes off. The focus is
// parked on the window instead, where no key runs a command, and goes back
// to the control when it is enabled again, unless the user has moved it.
class FocusKeeper final : public QObject {
 public:
  explicit FocusKeeper(QWidget& window);
  ~FocusKeeper() override;
  FocusKeeper(const FocusKeeper&) = delete;
  FocusKeeper& operator=(const FocusKeeper&) = delete;

  // The control waiting to take its focus back, or null.
  QWidget* Parked() const { return parked_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FocusChanged(QWidget* old, QWidget* now);
  void Forget();

  QWidget& window_;
  QPointer<QWidget> parked_;
  bool moving_ = false;  // the keeper's own focus moves
};

class MainLinkView final : public LinkView {
 public:
  // `window` holds the controls; it and `doc` outlive the view.
  MainLinkView(TFrm_Main& window, ScreenDocument& doc, const WorkFolder& folder, Prompter& prompter);

  void ShowConnectionText(const std::string& text) override;
  void ShowStatusText(const std::string& text) override;
  void ShowProgress(std::size_t max, std::size_t position) override;
  void SetProgressPosition(std::size_t position) override;
  void HideProgress() override;
  void SetLockCaption(const std::string& caption) override;
  void ApplySendControls(const ControlSteps& steps) override;
  bool ShowNewCardAddress(const std::string& ipAddress, int port) override;

  // The end of every transfer started by the window's senders.
  void TransferEnded(const TransferResult& result);

 private:
  void ApplyHeldEnables();
  // A control by name: "Form.Control" of an open dialog, the window itself,
  // or an action or widget of the window.
  void EnableNamed(const QString& name, bool enabled);

  TFrm_Main& window_;
  ScreenDocument& doc_;
  // Send controls a tick or a give-back enabled while a transfer still ran.
  QSet<QString> heldEnables_;
  FocusKeeper focus_;

  const WorkFolder& folder_;
  Prompter& prompter_;
};
