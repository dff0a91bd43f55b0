#include "link/ui/net_link_driver.h"

NetLinkDriver::NetLinkDriver(NetLink& link, NetLinkSocket& socket, Prompter& prompter, QObject* parent)
    : QObject(parent), link_(link), socket_(socket), prompter_(prompter), timer6Guard_(prompter) {
  socket_.SetOnStateChanged([this] { Sync(); });
  timer6_.setInterval(700);
  connect(&timer6_, &QTimer::timeout, this, [this] { timer6Guard_.Run([this] { link_.Timer6Timer(); }); });
  Sync();
}

NetLinkDriver::~NetLinkDriver() {
  socket_.SetOnStateChanged({});
  DropNotifiers();
}

void NetLinkDriver::DropNotifiers() {
  // A notifier may be the one whose signal is running right now: it is
  // disabled at once and deleted when control is back in the event loop.
  for (QSocketNotifier* n : {read_, write_}) {
    if (!n) continue;
    n->setEnabled(false);
    n->deleteLater();
  }
  read_ = write_ = nullptr;
  fd_ = -1;
}

void NetLinkDriver::Sync() {
  const int fd = socket_.Fd();
  if (fd != fd_) {
    DropNotifiers();
    if (fd >= 0) {
      fd_ = fd;
      read_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
      write_ = new QSocketNotifier(fd, QSocketNotifier::Write, this);
      connect(read_, &QSocketNotifier::activated, this,
              [this] { GuardCommand(prompter_, [this] { socket_.OnReadable(); }); });
      connect(write_, &QSocketNotifier::activated, this,
              [this] { GuardCommand(prompter_, [this] { socket_.OnWritable(); }); });
    }
  }
  if (write_) write_->setEnabled(socket_.WantsWrite());
}
