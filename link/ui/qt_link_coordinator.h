#pragma once
// The link coordinator as the program runs it: the real serial ports, the
// main window's TCP socket of models 0 to 3 driven by socket notifiers and
// the 700 ms Timer6, the model-4 threads, and the transports' events handed
// to the UI thread as queued calls on this object.
//
// Create it on the UI thread, after the main window's LinkView exists, and
// destroy it before the view: its destructor stops the model-4 threads and
// closes the send windows, and calls still queued are dropped with it.
#include <QObject>
#include <memory>

#include "link/link_coordinator.h"
#include "link/net_link_socket.h"
#include "link/ui/net_link_driver.h"

class QtLinkCoordinator final : public QObject {
  Q_OBJECT
 public:
  // `ports` may name other lines and streams (tests); its netTransport is
  // replaced by this object's socket.
  QtLinkCoordinator(LinkView& view, ScreenDocument& doc, const WorkFolder& folder, Prompter& prompter,
                    LinkPorts ports = {}, QObject* parent = nullptr);
  ~QtLinkCoordinator() override;

  // What the senders take as SendContext::link.
  LinkCoordinator& Coordinator() { return *coordinator_; }
  // The TCP link of models 0 to 3 (Timer6Timer right after a screen
  // selection; ConnectScreen goes through Coordinator()).
  NetLink& Link() { return coordinator_->Link(); }
  // Timer6 runs from the start of the main window to its close.
  void StartTimer6() { driver_->StartTimer6(); }
  void StopTimer6() { driver_->StopTimer6(); }
  // The glyph cells of a model-4 glyph download; the main window sets it
  // once, with the clock tool window's font, size and delay box.
  void SetGlyphSource(GlyphSource source) { coordinator_->SetGlyphSource(std::move(source)); }

 private:
  NetLinkSocket socket_;
  std::unique_ptr<LinkCoordinator> coordinator_;
  std::unique_ptr<NetLinkDriver> driver_;
};
