// The main window's link: the coordinator of its senders, which shows its
// transfers through MainLinkView (main_link_view.h).
#include <utility>

#include "app/ui/main_link_view.h"
#include "app/ui/tfrm_main.h"
#include "link/ui/qt_link_coordinator.h"

void TFrm_Main::StartLink(LinkPorts ports) {
  if (!linkView_) linkView_ = std::make_unique<MainLinkView>(*this, doc_, folder_, prompter_);
  link_ = std::make_unique<QtLinkCoordinator>(*linkView_, doc_, folder_, prompter_, std::move(ports));
  SetTransferRunningQuery([this] { return link_ && link_->Coordinator().IsTransferRunning(); });
  // The glyph cells of a model-4 glyph download come from the clock tool
  // window, which the main window does not have yet; the download is only
  // started from that window. The 700 ms connection tick is the window's
  // Timer6, so the link's own timer stays off.
}

void TFrm_Main::RestartLink(LinkPorts ports) {
  // The old coordinator stops its threads before the new one exists.
  link_.reset();
  StartLink(std::move(ports));
}

void TFrm_Main::SetLockCaption(const std::string& caption) {
  linkView_->SetLockCaption(caption);
}

void TFrm_Main::TransferEnded(const TransferResult& result) {
  linkView_->TransferEnded(result);
}
