#include "platform/ui/event_wait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

// The single-shot timer posts an event when the slice ends, so the blocking wait returns by then.
void HandleEventsFor(std::chrono::milliseconds slice) {
  QTimer wake;
  wake.setSingleShot(true);
  wake.start(slice);
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}
