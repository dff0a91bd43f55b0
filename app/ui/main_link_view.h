#pragma once
// What the link coordinator shows of its transfers in the main window:
// status panels 1 and 2, the progress bar, the lock caption, and the send
// controls by name. It holds back the enables that a tick or a give-back
// offers while a transfer still runs, and hands them back when it ends.
#include <QSet>
#include <QString>

#include "editor/screen_document.h"
#include "link/link_coordinator.h"
#include "platform/prompter.h"
#include "platform/work_folder.h"

class TFrm_Main;

class MainLinkView final : public LinkView {
 public:
  // `window` holds the controls; it and `doc` outlive the view.
  MainLinkView(TFrm_Main& window, ScreenDocument& doc, const WorkFolder& folder, Prompter& prompter)
      : window_(window), doc_(doc), folder_(folder), prompter_(prompter) {}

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

  const WorkFolder& folder_;
  Prompter& prompter_;
};
