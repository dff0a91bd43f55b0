#include "link/ui/qt_link_coordinator.h"

#include <QMetaObject>

QtLinkCoordinator::QtLinkCoordinator(LinkView& view, ScreenDocument& doc, const WorkFolder& folder,
                                     Prompter& prompter, LinkPorts ports, QObject* parent)
    : QObject(parent) {
  ports.netTransport = &socket_;
  // Any thread may post; the call runs on this object's (the UI) thread, in
  // order, and the poster never waits for it.
  PostToUi post = [this](std::function<void()> call) {
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
  };
  coordinator_ =
      std::make_unique<LinkCoordinator>(view, doc, folder, prompter, std::move(post), std::move(ports));
  socket_.SetLink(&coordinator_->Link());
  driver_ = std::make_unique<NetLinkDriver>(coordinator_->Link(), socket_, prompter);
}

QtLinkCoordinator::~QtLinkCoordinator() {
  driver_.reset();
  // Stops the threads before the QObject goes, so nothing posts to it after.
  coordinator_.reset();
  socket_.SetLink(nullptr);
}
