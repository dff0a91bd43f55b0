#pragma once
// Drives the models 0 to 3 link from the Qt event loop: socket notifiers on
// the link's descriptor, and the 700 ms connection-state timer (Timer6).
// Every event runs under the command guard, so an I/O error of a record
// rewrite is shown once and never crosses the event loop.
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <memory>

#include "link/net_link.h"
#include "link/net_link_socket.h"
#include "platform/command_guard.h"

class NetLinkDriver : public QObject {
  Q_OBJECT
 public:
  // `prompter` shows what ends a socket event or a tick.
  NetLinkDriver(NetLink& link, NetLinkSocket& socket, Prompter& prompter, QObject* parent = nullptr);
  ~NetLinkDriver() override;

  // Timer6: interval 700 ms; the main window also calls link.Timer6Timer()
  // right after a screen is selected.
  void StartTimer6() { timer6_.start(); }
  void StopTimer6() { timer6_.stop(); }

 private:
  void Sync();
  void DropNotifiers();

  NetLink& link_;
  NetLinkSocket& socket_;
  Prompter& prompter_;
  QSocketNotifier* read_ = nullptr;
  QSocketNotifier* write_ = nullptr;
  int fd_ = -1;
  QTimer timer6_;
  RepeatingGuard timer6Guard_;
};
