/*
 * Turns an apply function into a sink that posts every event to run later on the receiver's
 * thread.
 */
#include "link/ui/net_send_queue.h"

#include <QMetaObject>

NetSendSink QueuedNetSendSink(QObject* receiver, std::function<void(const NetSendEvent&)> apply) {
  return [receiver, apply = std::move(apply)](NetSendEvent event) {
    QMetaObject::invokeMethod(
        receiver, [apply, event = std::move(event)] { apply(event); }, Qt::QueuedConnection);
  };
}
